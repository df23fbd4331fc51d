/*
 * Lets the user replace the key of one profile by pressing the new one. keyPressEvent turns a Qt
 * key press into a virtual key with modifier bits and hands it to CaptureKey, which filters it,
 * tests it with IsHotKeyFree against both copied sets and switches OK to match. NewKey is
 * therefore meaningful to a caller once the dialog has been accepted, and the caller's own sets
 * are never written.
 */
#include "desktop/glance/hot_key_dialog.h"

#include "desktop/glance/hot_key_service.h"
#include "platform/ui/message_box.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace glance {
namespace {

constexpr int32_t VK_F9 = 0x78;
constexpr int32_t VK_F11 = 0x7A;

// The virtual key of a Qt key: F1 .. F24 map; anything else is 0 here, which capture refuses.
int32_t virtualKeyOf(int qtKey) {
    // Qt numbers F1 to F24 consecutively, as the virtual keys are, so the offset carries over:
    // Key_F5 lies 4 past Key_F1 and gives 0x70 + 4 = 0x74.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<int32_t>(VK_F1) + (qtKey - Qt::Key_F1);
    return 0;
}

QLabel* keyGroup(const char* title, QVBoxLayout* layout, QWidget* parent) {
    auto* group = new QGroupBox(QString::fromUtf8(title), parent);
    auto* label = new QLabel(group);
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(label);
    layout->addWidget(group);
    return label;
}

}  // namespace

CHotKeyDialog::CHotKeyDialog(int profileIndex, const HotKeyProfileSet& hotKeys,
                             const HotKeyProfileSet& customHotKeys, QWidget* parent)
    : QDialog(parent), profileIndex_(profileIndex), hotKeys_(hotKeys), customHotKeys_(customHotKeys) {
    setWindowTitle(QString::fromUtf8("検索ｷｰの変更"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8("検索ｷｰとして割り当てるｷｰを押して下さい。\n\n"
                                                   "割り当て可能なｷｰはﾌｧﾝｸｼｮﾝｷｰとShift, Ctrlｷｰの組み合わせです。"),
                                 this));
    currentKey_ = keyGroup("現在のｷｰ割り当て", layout, this);
    currentKey_->setObjectName("11006");
    newKeyText_ = keyGroup("新しいｷｰ割り当て", layout, this);
    newKeyText_->setObjectName("11030");
    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QString::fromUtf8("ｷｬﾝｾﾙ"), this);
    // The keys belong to the capture, so neither button takes the focus from the dialog.
    for (QPushButton* b : {ok_, cancel}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    ok_->setDefault(true);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setFocusPolicy(Qt::StrongFocus);

    // Nothing has been captured yet, so newKey_ holds no key that could be accepted.
    ok_->setEnabled(false);
    if (profileIndex_ >= 0 && profileIndex_ < hotKeys_.Count()) {
        HotKeyProfile& entry = hotKeys_.Entries()[profileIndex_];
        // A user-defined entry carries only the marker, so the real key comes from the custom
        // entry of the same index. The reference points into the dialog's copy, so IsHotKeyFree
        // later compares with the real key too.
        if (entry.IsUserDefined() && profileIndex_ < customHotKeys_.Count())
            entry = customHotKeys_.Entries()[profileIndex_];
        currentKey_->setText(QString::fromStdString(FormatHotKeyName(entry)));
    }
}

QString CHotKeyDialog::CurrentKeyText() const { return currentKey_->text(); }
QString CHotKeyDialog::NewKeyText() const { return newKeyText_->text(); }
bool CHotKeyDialog::OkEnabled() const { return ok_->isEnabled(); }

bool CHotKeyDialog::IsHotKeyFree(int32_t modifiers, int32_t virtualKey) const {
    // Entries without a key hold 0, so a lookup of 0 could match one of them; it is refused before
    // any search.
    if (virtualKey == 0)
        return false;
    const int used = hotKeys_.FindHotKey(modifiers, virtualKey);
    // A match at the profile's own index is no conflict, so its present key may be chosen again.
    if (used != -1 && used != profileIndex_)
        return false;
    const int custom = customHotKeys_.FindHotKey(modifiers, virtualKey);
    return custom == -1 || custom == profileIndex_;
}

void CHotKeyDialog::CaptureKey(int32_t virtualKey, int32_t modifiers) {
    ok_->setEnabled(false);
    // F10 (0x79) falls between the two tests and F12 (0x7B) lies past them.
    const bool accepted = (virtualKey >= static_cast<int32_t>(VK_F1) && virtualKey <= VK_F9) || virtualKey == VK_F11;
    if (!accepted)
        return;
    // Bits other than Ctrl and Shift are dropped, since FindHotKey compares modifiers exactly.
    // Ctrl+Shift+F5 becomes modifiers 2 | 4 = 6 with key 0x74.
    newKey_ = HotKeyProfile{{}, modifiers & static_cast<int32_t>(MOD_CONTROL | MOD_SHIFT), virtualKey};
    if (IsHotKeyFree(newKey_.ModifierKeys, newKey_.VirtualKeyCode)) {
        newKeyText_->setText(QString::fromStdString(FormatHotKeyName(newKey_)));
        ok_->setEnabled(true);
    } else {
        ui::messageBox("ホットキー設定は既に使用されています。別の設定を入力してください。", ui::Buttons::Ok,
                       ui::Icon::Warning);
    }
}

void CHotKeyDialog::keyPressEvent(QKeyEvent* event) {
    int32_t modifiers = 0;
    if (event->modifiers() & Qt::ControlModifier)
        modifiers |= static_cast<int32_t>(MOD_CONTROL);
    if (event->modifiers() & Qt::ShiftModifier)
        modifiers |= static_cast<int32_t>(MOD_SHIFT);
    CaptureKey(virtualKeyOf(event->key()), modifiers);
    // Comes after the capture, so the base class sees the new OK state: Enter finds OK disabled,
    // while Escape still cancels.
    QDialog::keyPressEvent(event);
}

void CHotKeyDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    setFocus();
}

}  // namespace glance
