/*
 * Shows the point information dialog and the two mark pickers. CNaviPointDlg owns its copy of the
 * model: a control's signal calls the model, and Show then writes the model's whole state back to
 * the controls, because one click can change several of them. Typed text takes a shorter path
 * through Edited, which rewrites just the field being typed in. The pickers list their marks in
 * number order, so the selected row is the mark itself, and the Choose functions return it or
 * nothing on Cancel.
 */
#include "devsync/app/navi_point_dialogs.h"

#include "devsync/app/navi_mark_icons.h"
#include "devsync/app/shared_pages.h"
#include "platform/ui/runners.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace devsync {

namespace {

// The 3-D mark button shows its picture at this size; the picker shows it whole.
constexpr int kMark3dButtonIcon = 48;

// The pickers' shared frame: an icon-mode list over OK and Cancel, a double click choosing.
QListWidget* pickerList(QDialog& dialog, int iconSize, int cell) {
    // Everything made here has the dialog as its parent, which deletes it, so the returned list is
    // valid as long as the dialog is.
    auto* column = new QVBoxLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    list->setViewMode(QListView::IconMode);
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Adjust);
    list->setWrapping(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setIconSize(QSize(iconSize, iconSize));
    // The cell is larger than the icon, which leaves room for the label under it.
    list->setGridSize(QSize(cell, cell));
    column->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    column->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The double click has already selected its item when this signal comes, so the result read
    // after accept is the item clicked.
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    return list;
}

// The row serves as the mark number, so the lists must be filled from 0 upwards without gaps. The
// selection is asked for rather than the current row, since a list can have a current item that is
// not selected.
int32_t selectedRow(const QListWidget* list, int32_t otherwise) {
    const QList<QListWidgetItem*> chosen = list->selectedItems();
    return chosen.isEmpty() ? otherwise : static_cast<int32_t>(list->row(chosen.front()));
}

}  // namespace

// ---- the pickers ---------------------------------------------------------------------------------------

CNaviMarkDlg::CNaviMarkDlg(int32_t mark, QWidget* parent) : QDialog(parent), given_(mark) {
    setWindowTitle(QString::fromUtf8("マーク選択"));
    list_ = pickerList(*this, kNaviMarkPickerSize, kNaviMarkPickerSize + 24);
    for (int m = 0; m < kNaviChoosableMarks; ++m) {
        char label[8];
        std::snprintf(label, sizeof label, "%02ld", static_cast<long>(m));
        const QPixmap icon = QPixmap::fromImage(WhiteToTransparent(NaviMarkImage(m, kNaviMarkPickerSize)));
        new QListWidgetItem(QIcon(icon), QString::fromLatin1(label), list_);
    }
    // A mark that is not on offer, such as the avoid mark 51, selects nothing, and Mark() gives it
    // back unchanged unless the user picks another.
    if (mark >= 0 && mark < kNaviChoosableMarks) list_->setCurrentRow(mark);
    // Room for eight columns and seven rows of 56 pixel cells, 56 places for the 49 marks, plus a
    // margin: 488 by 452.
    resize(8 * (kNaviMarkPickerSize + 24) + 40, 7 * (kNaviMarkPickerSize + 24) + 60);
}

int32_t CNaviMarkDlg::Mark() const { return selectedRow(list_, given_); }

CNavi3dMarkDlg::CNavi3dMarkDlg(int32_t mark3d, int model, QWidget* parent) : QDialog(parent), given_(mark3d) {
    setWindowTitle(QString::fromUtf8("立体マーク選択"));
    list_ = pickerList(*this, kNavi3dMarkPickerSize, kNavi3dMarkPickerSize + 36);
    // The labels here are names rather than two digits, so long ones need to wrap within the 116
    // pixel cell.
    list_->setWordWrap(true);
    const std::vector<std::string> names = Navi3dMarkNames(model);
    for (int m = 0; m < kNavi3dMarkCount; ++m) {
        const QPixmap icon = QPixmap::fromImage(WhiteToTransparent(Navi3dMarkImage(m, kNavi3dMarkPickerSize)));
        // at() throws if the model's name list is shorter than the number of 3-D marks.
        new QListWidgetItem(QIcon(icon), toQString(names.at(static_cast<std::size_t>(m))), list_);
    }
    if (mark3d >= 0 && mark3d < kNavi3dMarkCount) list_->setCurrentRow(mark3d);
    // Room for six columns and four rows; 35 marks at six to a row need six rows, so the rest is
    // reached by scrolling.
    resize(6 * (kNavi3dMarkPickerSize + 36) + 40, 4 * (kNavi3dMarkPickerSize + 36) + 60);
}

int32_t CNavi3dMarkDlg::Mark3d() const { return selectedRow(list_, given_); }

// OK with nothing selected returns `current`, so a value does not prove that the mark changed;
// only Cancel gives nullopt.
std::optional<int32_t> ChooseNaviMark(QWidget* parent, int32_t current) {
    CNaviMarkDlg dialog(current, parent);
    if (ui::runDialog(dialog) != QDialog::Accepted) return std::nullopt;
    return dialog.Mark();
}

std::optional<int32_t> ChooseNavi3dMark(QWidget* parent, int32_t current, int model) {
    CNavi3dMarkDlg dialog(current, model, parent);
    if (ui::runDialog(dialog) != QDialog::Accepted) return std::nullopt;
    return dialog.Mark3d();
}

// ---- the point information dialog ----------------------------------------------------------------------

CNaviPointDlg::CNaviPointDlg(NaviPointDialogModel model, QWidget* parent) : QDialog(parent), model_(std::move(model)) {
    setWindowTitle(QString::fromUtf8("地点情報設定"));
    auto* column = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    column->addWidget(tabs);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QString::fromUtf8("情報"));
    auto* grid = new QGridLayout(page);

    // Makes one labelled line of the grid. The control's number becomes its object name, by which
    // it can be found among the page's children.
    auto edit = [&](int id, const char* label, int row) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), page), row, 0);
        auto* e = new QLineEdit(page);
        e->setObjectName(QString::number(id));
        grid->addWidget(e, row, 1, 1, 3);
        return e;
    };
    name_ = edit(kIdName, "名前", 0);
    reading_ = edit(kIdReading, "ふりがな", 1);
    phone_ = edit(kIdPhone, "TEL", 2);

    grid->addWidget(new QLabel(QString::fromUtf8("マーク"), page), 3, 0);
    mark_ = new QPushButton(page);
    mark_->setObjectName(QString::number(kIdMark));
    mark_->setIconSize(QSize(kNaviMarkPickerSize, kNaviMarkPickerSize));
    grid->addWidget(mark_, 3, 1);
    mark3d_ = new QPushButton(page);
    mark3d_->setObjectName(QString::number(kIdMark3d));
    mark3d_->setIconSize(QSize(kMark3dButtonIcon, kMark3dButtonIcon));
    mark3d_->setToolTip(QString::fromUtf8("立体マーク"));
    grid->addWidget(mark3d_, 3, 2);

    grid->addWidget(new QLabel(QString::fromUtf8("効果音"), page), 4, 0);
    sound_ = new QComboBox(page);
    sound_->setObjectName(QString::number(kIdSound));
    // Entries go in the model's order, because the combo box index is handed to SetSoundIndex as
    // it is.
    for (const std::string& s : model_.SoundNames()) sound_->addItem(toQString(s));
    grid->addWidget(sound_, 4, 1, 1, 3);

    home_ = new QCheckBox(QString::fromUtf8("自宅"), page);
    home_->setObjectName(QString::number(kIdHome));
    grid->addWidget(home_, 5, 1);
    avoid_ = new QCheckBox(QString::fromUtf8("回避地"), page);
    avoid_->setObjectName(QString::number(kIdAvoid));
    grid->addWidget(avoid_, 5, 2);
    number_ = new QComboBox(page);
    number_->setObjectName(QString::number(kIdAvoidNumber));
    // The number is also stored as item data, since its row says nothing about it: with the
    // choices 2 and 4, number 4 sits in row 1.
    for (int n : model_.avoidChoices()) number_->addItem(QString::number(n), n);
    grid->addWidget(number_, 5, 3);
    grid->setRowStretch(6, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CNaviPointDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // textEdited comes from the user's typing and not from setText, so writing the converted text
    // back does not call Edited again.
    connect(name_, &QLineEdit::textEdited, this, [this] { Edited(name_, &NaviPointDialogModel::SetName); });
    connect(reading_, &QLineEdit::textEdited, this, [this] { Edited(reading_, &NaviPointDialogModel::SetReading); });
    connect(phone_, &QLineEdit::textEdited, this, [this] { Edited(phone_, &NaviPointDialogModel::SetPhone); });
    // The sound affects no other control, so no Show() is needed here.
    connect(sound_, &QComboBox::activated, this, [this](int index) { model_.SetSoundIndex(index); });
    // clicked, unlike toggled, is not sent when setChecked changes the box, so Show() cannot set
    // off another SetHome or SetAvoid.
    connect(home_, &QCheckBox::clicked, this, [this](bool checked) {
        model_.SetHome(checked);
        Show();
    });
    connect(avoid_, &QCheckBox::clicked, this, [this](bool checked) {
        model_.SetAvoid(checked);
        Show();
    });
    connect(number_, &QComboBox::activated, this, [this](int index) {
        // The item data is passed on, not the row, which would be wrong as soon as a number is
        // missing from the list.
        model_.ChooseAvoidNumber(number_->itemData(index).toInt());
        Show();
    });
    connect(mark_, &QPushButton::clicked, this, [this] {
        // The model refuses first, with its beep, for the home mark and the avoid marks. After
        // that a cancelled picker returns nothing and the mark stays as it was.
        if (!model_.MarkButton()) return;
        if (const auto chosen = ChooseNaviMark(this, model_.fields().mark)) model_.SetMark(*chosen);
        Show();
    });
    connect(mark3d_, &QPushButton::clicked, this, [this] {
        if (!model_.Mark3dButton()) return;
        if (const auto chosen = ChooseNavi3dMark(this, model_.fields().mark3d, model_.model())) model_.SetMark3d(*chosen);
        Show();
    });
    Show();
}

// Runs the given setter on the typed text, then compares the field the model stored with what the
// control shows. `set` has to belong to `edit`: the field to read back is chosen by the control
// alone, and anything but the name and reading counts as the phone number.
void CNaviPointDlg::Edited(QLineEdit* edit, void (NaviPointDialogModel::*set)(const std::string&)) {
    (model_.*set)(edit->text().toStdString());
    const NaviPointFields& f = model_.fields();
    const std::string& converted = edit == name_ ? f.name : edit == reading_ ? f.reading : f.phone;
    const QString shown = toQString(converted);
    // Text that needed no conversion is left alone, because setText would drop the selection and
    // the undo history at each key.
    if (shown == edit->text()) return;
    // The conversion keeps the count of characters before the cursor where it can.
    const int cursor = std::min(edit->cursorPosition(), static_cast<int>(shown.size()));
    // The cursor position is read before this, since setText moves the cursor to the end. If the
    // text shrinks from 10 characters to 8, a cursor at 10 lands at 8.
    edit->setText(shown);
    edit->setCursorPosition(cursor);
}

void CNaviPointDlg::Show() {
    const NaviPointFields& f = model_.fields();
    // The blockers hold back the controls' signals until the function returns, so filling the
    // controls cannot look like user input to anything connected to them.
    const QSignalBlocker blockName(name_), blockReading(reading_), blockPhone(phone_), blockSound(sound_),
        blockHome(home_), blockAvoid(avoid_), blockNumber(number_);
    name_->setText(toQString(f.name));
    reading_->setText(toQString(f.reading));
    phone_->setText(toQString(f.phone));
    name_->setReadOnly(model_.nameReadOnly());
    reading_->setReadOnly(model_.readingReadOnly());
    phone_->setReadOnly(model_.phoneReadOnly());
    sound_->setCurrentIndex(model_.soundIndex());
    sound_->setEnabled(model_.soundEnabled());
    home_->setChecked(model_.home());
    home_->setEnabled(model_.homeEnabled());
    avoid_->setChecked(model_.avoid());
    avoid_->setEnabled(model_.avoidEnabled());
    // With no avoid number chosen, findData finds no entry for 0 and returns -1, which leaves the
    // combo box blank.
    number_->setCurrentIndex(number_->findData(model_.avoidNumber()));
    number_->setEnabled(model_.avoidListEnabled());
    mark_->setIcon(QIcon(QPixmap::fromImage(NaviMarkImage(f.mark, kNaviMarkPickerSize))));
    mark3d_->setIcon(QIcon(QPixmap::fromImage(Navi3dMarkImage(f.mark3d, kMark3dButtonIcon))));
    // Model 1 has no 3-D mark button; the icon is still set, but the button stays hidden.
    mark3d_->setVisible(model_.mark3dButtonShown());
}

void CNaviPointDlg::accept() {
    // The base class closes the dialog with Accepted only if the model agrees; otherwise the
    // dialog stays open with its contents as they were.
    if (model_.Accept()) QDialog::accept();
}

}  // namespace devsync
