/*
 * Turns a DisplaySettings value into check boxes and a colour-set list, and turns their present
 * state back into such a value. The constructor keeps the value it was given and fills the
 * controls from it; settings() starts from that kept value and overwrites what the controls cover.
 * Nothing is applied here: the buttons only end the dialog with accept or reject, so the caller
 * must look at that result before using settings().
 */
#include "chartview/control/display_settings.h"

#include "chartview/control/colour_sets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

namespace chartview {
namespace {

// Indexed by set number, so the order must follow the numbering of builtInColourSet. If
// kBuiltInColourSets grew without new names here, the extra entries would be null pointers and
// show as blank items.
const char* const kSetNames[kBuiltInColourSets] = {"標準", "淡色", "鮮明", "グレー", "セピア", "高コントラスト", "昼", "夜"};

QCheckBox* box(QVBoxLayout* layout, const char* text, bool on) {
    auto* b = new QCheckBox(QString::fromUtf8(text));
    b->setChecked(on);
    layout->addWidget(b);
    return b;
}

}  // namespace

DisplaySettingsDialog::DisplaySettingsDialog(const DisplaySettings& s, QWidget* parent)
    : QDialog(parent), initial_(s) {
    setWindowTitle(QString::fromUtf8("表示設定"));
    auto* layout = new QVBoxLayout(this);

    auto* map = new QGroupBox(QString::fromUtf8("地図"));
    auto* mapLayout = new QVBoxLayout(map);
    dispChar_ = box(mapLayout, "文字を表示する", s.switches.dispChar);
    dispMark_ = box(mapLayout, "記号と道路番号を表示する", s.switches.dispMark);
    dispKunsen_ = box(mapLayout, "陰影を表示する", s.switches.dispKunsen);
    hasCharEdge_ = box(mapLayout, "文字を縁取りする", s.switches.hasCharEdge);
    layout->addWidget(map);

    auto* colour = new QGroupBox(QString::fromUtf8("色"));
    auto* colourLayout = new QVBoxLayout(colour);
    dispMono_ = box(colourLayout, "白黒で表示する", s.switches.dispMono);
    invertColor_ = box(colourLayout, "色を反転する", s.switches.invertColor);
    auto* form = new QFormLayout;
    colourSet_ = new QComboBox;
    for (int i = 0; i < kBuiltInColourSets; ++i) colourSet_->addItem(QString::fromUtf8(kSetNames[i]), i);
    // The custom set sits at index 8 but carries -1, so the list is searched and read by item
    // data, not by index.
    if (s.hasCustomSet) colourSet_->addItem(QString::fromUtf8("ユーザー設定"), -1);
    // A number with no item, such as -1 while hasCustomSet is false, makes findData return -1 and
    // the list fall back to item 0; settings() then gives palette 0, not the number passed in.
    const int index = colourSet_->findData(s.paletteNumber);
    colourSet_->setCurrentIndex(index >= 0 ? index : 0);
    form->addRow(QString::fromUtf8("配色:"), colourSet_);
    colourLayout->addLayout(form);
    layout->addWidget(colour);

    auto* view = new QGroupBox(QString::fromUtf8("表示"));
    auto* viewLayout = new QVBoxLayout(view);
    cursor_ = box(viewLayout, "中心カーソルを表示する(&C)", s.switches.cursor);
    lGage_ = box(viewLayout, "縮尺ゲージを表示する(&G)", s.switches.lGage);
    drawInterrupt_ = box(viewLayout, "描画中の操作で描き直す(&R)", s.switches.drawInterrupt);
    layout->addWidget(view);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

DisplaySettings DisplaySettingsDialog::settings() const {
    // Starting from the copy carries over hasCustomSet, which has no control here.
    DisplaySettings s = initial_;
    s.switches.dispChar = dispChar_->isChecked();
    s.switches.dispMark = dispMark_->isChecked();
    s.switches.dispMono = dispMono_->isChecked();
    s.switches.dispKunsen = dispKunsen_->isChecked();
    s.switches.invertColor = invertColor_->isChecked();
    s.switches.hasCharEdge = hasCharEdge_->isChecked();
    s.switches.cursor = cursor_->isChecked();
    s.switches.lGage = lGage_->isChecked();
    s.switches.drawInterrupt = drawInterrupt_->isChecked();
    s.paletteNumber = colourSet_->currentData().toInt();
    return s;
}

}  // namespace chartview
