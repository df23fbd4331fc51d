/*
 * Lets the user name a map shortcut and pick its scale in a modal dialog. The caller sets the
 * public members; DoModal copies them into the controls and runs the dialog, and OnOK copies them
 * back once the name has passed its checks. The scale list follows the order of
 * ShortcutScaleLevels(), so a list index is also a level index, apart from one extra last entry
 * for a scale that is no level.
 */
#include "torvek/app/dialogs/add_favorite_dlg.h"

#include "platform/art/art.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "torvek/app/dialogs/dialog_units.h"
#include "torvek/app/dialogs/scale_names.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace torvek {

namespace {

constexpr const char* kTitle = "お気に入りに追加";
constexpr const char* kNote = "この場所へのショートカットが[お気に入り]メニューに作成されます。";
constexpr const char* kEmptyNameMessage = "名前を入力してください。";
constexpr const char* kForbiddenNameMessage = "名前には次の文字は使えません。\n";
constexpr const char* kDialogFace = "ＭＳ Ｐゴシック";
constexpr int kDialogPoints = 9;
constexpr int kTemplateWidth = 220;  // dialog units
constexpr int kIconSize = 32;

QString q(const char* text) { return QString::fromUtf8(text); }

// The id is kept as a dynamic property, so a control can be found by number without a member for
// it.
void setItemId(QWidget* widget, int id) { widget->setProperty("controlId", id); }

}  // namespace

QPixmap AddFavoriteIcon() { return QPixmap::fromImage(art::picture("torvek/add-favourite", kIconSize, kIconSize)); }

CAddFavoriteDlg::CAddFavoriteDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(q(kTitle));
    setFont(TemplateFont(kDialogFace, kDialogPoints));
    setProperty("templateId", kTemplateId);
    const DialogUnits units(font());
    setMinimumWidth(units.x(kTemplateWidth));

    auto* top = new QVBoxLayout(this);
    auto* noteRow = new QHBoxLayout;
    top->addLayout(noteRow);
    icon_ = new QLabel(this);
    icon_->setPixmap(AddFavoriteIcon());
    icon_->setFixedSize(kIconSize, kIconSize);
    setItemId(icon_, kIconId);
    noteRow->addWidget(icon_, 0, Qt::AlignTop);
    // The note is one sentence: it stays on one line, and the dialog grows to show it whole (a
    // wrapped Japanese line breaks anywhere, here before its last two characters).
    auto* note = new QLabel(q(kNote), this);
    note->setObjectName(QStringLiteral("note"));
    note->setWordWrap(false);
    noteRow->addWidget(note, 1);

    auto* grid = new QGridLayout;
    top->addLayout(grid);
    auto* nameLabel = new QLabel(q("名前(&N):"), this);
    nameEdit_ = new QLineEdit(this);
    setItemId(nameEdit_, kIdName);
    nameLabel->setBuddy(nameEdit_);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(nameEdit_, 0, 1);
    auto* scaleLabel = new QLabel(q("縮尺(&S):"), this);
    scaleBox_ = new QComboBox(this);
    scaleBox_->setEditable(false);
    setItemId(scaleBox_, kIdScale);
    scaleLabel->setBuddy(scaleBox_);
    grid->addWidget(scaleLabel, 1, 0);
    grid->addWidget(scaleBox_, 1, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(q("OK"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(q("キャンセル"), QDialogButtonBox::RejectRole);
    setItemId(ok, 1);
    setItemId(cancel, 2);
    ok->setDefault(true);
    // Enter and the OK button both arrive here through the default button, so the name is checked
    // either way.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);
}

int CAddFavoriteDlg::DoModal() {
    OnInitDialog();
    return ui::runDialog(*this);
}

void CAddFavoriteDlg::OnInitDialog() {
    scaleBox_->clear();
    for (const ScaleLevelEntry& entry : ShortcutScaleLevels())
        scaleBox_->addItem(QString::fromUtf8(entry.name.data(), static_cast<qsizetype>(entry.name.size())));
    // A negative index means that realScale is none of the levels. It then gets an entry of its
    // own at the end: with twelve levels and a scale of 12345, "1/12345" becomes item 12 and is
    // selected.
    int selected = ShortcutScaleLevelOf(realScale);
    if (selected < 0) {
        char text[32];
        std::snprintf(text, sizeof text, "1/%ld", static_cast<long>(realScale));
        scaleBox_->addItem(q(text));
        selected = scaleBox_->count() - 1;
    }
    scaleBox_->setCurrentIndex(selected);
    nameEdit_->setText(QString::fromStdString(name));
}

void CAddFavoriteDlg::OnOK() {
    const std::string text = nameEdit_->text().toStdString();
    // Both refusals return before any member is written, so the caller's values stay whole while
    // the dialog remains open, with the focus back in the name.
    if (text.empty()) {
        ui::messageBox(kEmptyNameMessage, ui::Buttons::Ok, ui::Icon::Warning);
        nameEdit_->setFocus();
        return;
    }
    if (text.find_first_of(kFavoriteNameForbidden) != std::string::npos) {
        ui::messageBox(std::string(kForbiddenNameMessage) + kFavoriteNameForbidden, ui::Buttons::Ok,
                       ui::Icon::Warning);
        nameEdit_->setFocus();
        return;
    }
    name = text;
    // The extra entry lies past the levels, so choosing it leaves realScale as the caller set it;
    // index 12 of twelve levels fails this test.
    const int index = scaleBox_->currentIndex();
    if (index >= 0 && index < kShortcutScaleLevelCount)
        realScale = ShortcutScaleLevels()[static_cast<size_t>(index)].realScale;
    // The qualified call is needed: this class's own accept() calls OnOK, so an unqualified one
    // would recurse without end.
    QDialog::accept();
}

}  // namespace torvek
