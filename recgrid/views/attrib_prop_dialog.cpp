// Icon registration takes only files that are icons the suite can show: whatever is stored becomes
// a kind's picture everywhere the database is read, so a damaged or foreign file is refused with a
// beep and a message and nothing is stored. What is stored is the image data after the file's
// directory, as every database keeps its icons.
#include "recgrid/views/attrib_prop_dialog.h"

#include "recgrid/engine/dbm_engine.h"

#include "platform/art/art.h"
#include "platform/com/gui/icon.h"
#include "platform/com/gui/icon_resource.h"
#include "platform/framework/little_endian.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "platform/ui/wait_cursor.h"
#include "reclib/attrib_table.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace recgrid {

namespace {

// An .ico file opens with a 6 byte header of three 16-bit fields (reserved, type, image count),
// followed by one 16 byte entry for each image. iconDataOfIconFile works out its positions from
// these two sizes.
constexpr std::size_t kIconDirSize = 6;
constexpr std::size_t kIconDirEntrySize = 16;
constexpr int kListIconSide = 32;
constexpr int kButtonIconSide = 16;
// Larger files are no icons anyone draws for a kind; reading stops before holding them whole.
constexpr qint64 kMaxIconFileBytes = 4 * 1024 * 1024;
constexpr const char* kIconFileFilter = "アイコンファイル (*.ico)|*.ico|全てのファイル (*.*)|*.*||";

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// Draws the icon scaled to 32 by 32, so icons of other sizes still line up in the list. An empty
// handle leaves the picture fully transparent, so a row or label without a readable icon shows a
// blank square.
QPixmap listPixmap(const com::IconHandle& icon) {
    QImage image(kListIconSide, kListIconSide, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    if (icon) {
        QPainter p(&image);
        p.drawImage(QRect(0, 0, kListIconSide, kListIconSide), icon.image());
    }
    return QPixmap::fromImage(image);
}

// The buttons' pictures, icons 913 (register) and 912 (delete).
QIcon buttonIcon(bool add) {
    return QIcon(QPixmap::fromImage(art::picture(add ? "controls/add" : "controls/delete", kButtonIconSide,
                                                 kButtonIconSide)));
}

}  // namespace

// Checks the header and the whole directory before handing anything out, and gives an empty vector
// at the first thing that does not fit; registerIcon takes empty as a refusal. On success the
// result is a copy that holds every image of the file, not only the first one that is decoded as a
// test.
std::vector<uint8_t> iconDataOfIconFile(std::span<const uint8_t> file) {
    if (file.size() < kIconDirSize || framework::readU16LE(file.data()) != 0 ||
        framework::readU16LE(file.data() + 2) != 1)
        return {};
    const std::size_t count = framework::readU16LE(file.data() + 4);
    // count comes from a 16-bit field, so this is at most 6 + 65535 * 16 = 1048566 and cannot
    // overflow. One image gives 22, three give 54.
    const std::size_t directoryEnd = kIconDirSize + count * kIconDirEntrySize;
    if (count == 0 || directoryEnd > file.size()) return {};
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* entry = file.data() + kIconDirSize + i * kIconDirEntrySize;
        // The order of the tests below matters: file.size() - offset is only reached once offset
        // is known to lie inside the file, so it cannot wrap. In a 1000 byte file with one image,
        // offset 22 with size 978 just fits and size 979 is refused. An offset inside the
        // directory is refused too, because those bytes are cut from the result.
        const uint64_t size = framework::readU32LE(entry + 8);
        const uint64_t offset = framework::readU32LE(entry + 12);
        if (size == 0 || offset < directoryEnd || offset > file.size() || size > file.size() - offset) return {};
    }
    // The first image as the decoder reads it, and not a PNG: the stored data is read as an icon
    // resource image, which a PNG is not.
    const uint64_t firstOffset = framework::readU32LE(file.data() + kIconDirSize + 12);
    // The loop has already checked entry 0, so this range lies inside the file.
    const uint64_t firstSize = framework::readU32LE(file.data() + kIconDirSize + 8);
    const auto first = file.subspan(static_cast<std::size_t>(firstOffset), static_cast<std::size_t>(firstSize));
    if (com::imageOfIconResource(first).isNull()) return {};
    // The images move forward by the length of the directory: with one image, what stood at offset
    // 22 in the file stands at 0 in the result.
    return {file.begin() + static_cast<std::ptrdiff_t>(directoryEnd), file.end()};
}

// ---- the icon selection dialog

CAttribIconDialog::CAttribIconDialog(QWidget* parent, reclib::CAttribTable& kinds)
    : QDialog(parent), kinds_(kinds) {
    // The widgets are made first, then connected, and the list is filled last, because rebuild
    // ends in updateDeleteButton, which uses both list_ and delete_.
    setWindowTitle(text("種別アイコン選択"));
    auto* frame = new QGroupBox(text("種別アイコン一覧"), this);
    list_ = new QListWidget(frame);
    list_->setViewMode(QListView::IconMode);
    list_->setIconSize(QSize(kListIconSide, kListIconSide));
    list_->setResizeMode(QListView::Adjust);
    list_->setMovement(QListView::Static);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Each cell is 56 by 56, which leaves 24 pixels beyond the picture for the id and some space.
    list_->setGridSize(QSize(kListIconSide + 24, kListIconSide + 24));
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(list_);

    register_ = new QPushButton(this);
    register_->setIcon(buttonIcon(true));
    register_->setToolTip(text("ｱｲｺﾝ登録"));
    register_->setAccessibleName(text("ｱｲｺﾝ登録"));
    delete_ = new QPushButton(this);
    delete_->setIcon(buttonIcon(false));
    delete_->setToolTip(text("ｱｲｺﾝ削除"));
    delete_->setAccessibleName(text("ｱｲｺﾝ削除"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(text("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(text("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
    auto* side = new QVBoxLayout;
    side->addWidget(register_);
    side->addWidget(delete_);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(frame, 1);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    resize(360, 280);

    // accept is virtual, so OK runs this class's own accept, which takes over the selected id
    // before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(register_, &QPushButton::clicked, this, [this] { registerIcon(); });
    connect(delete_, &QPushButton::clicked, this, [this] { deleteIcon(); });
    // Both signals are needed: a row can lose its selection and still be the current one, and the
    // delete button depends on both states.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int) { updateDeleteButton(); });
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { updateDeleteButton(); });
    rebuild();
}

// Fills ids_ and the list side by side from the icon table. List row, index in ids_ and position
// in the icon table are the same number; appendItem, deleteIcon and accept rely on that, so a
// change to one must be made to the others.
void CAttribIconDialog::rebuild() {
    ui::WaitCursor wait;
    list_->clear();
    ids_.clear();
    reclib::CIconTable& icons = kinds_.GetIconTable();
    uint32_t count = 0;
    icons.GetIconNum(count);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        icons.GetIconID(i, id);
        // The id must be in ids_ before appendItem runs, which reads it back for the label.
        ids_.push_back(id);
        appendItem(static_cast<int>(i));
    }
    updateDeleteButton();
}

void CAttribIconDialog::appendItem(int position) {
    com::IconHandle icon;
    QSize size;
    kinds_.GetIconTable().GetIconHandle(static_cast<uint32_t>(position), icon, size);
    auto* item = new QListWidgetItem(QIcon(listPixmap(icon)), QString::number(ids_[static_cast<size_t>(position)]));
    list_->addItem(item);
}

void CAttribIconDialog::setIconId(int32_t id) {
    // The id is kept even when no row carries it. OK without a selected row then gives the caller
    // its own id back.
    iconId_ = id;
    const auto it = std::find(ids_.begin(), ids_.end(), id);
    if (it == ids_.end()) return;
    const int row = static_cast<int>(it - ids_.begin());
    list_->setCurrentRow(row);
    list_->scrollToItem(list_->item(row));
}

bool CAttribIconDialog::deletable(int32_t id) {
    // The kinds are walked anew on every call, since their icons may change while the dialog is
    // open. A kind whose icon cannot be read counts as a user of this one, so in doubt the icon
    // stays.
    if (id < kFirstUserIconId) return false;
    uint32_t count = 0;
    kinds_.GetAttribNum(count);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t used = 0;
        if (kinds_.GetAttribIcon(i, used) != reclib::kOk || used == id) return false;
    }
    return true;
}

void CAttribIconDialog::updateDeleteButton() {
    const int row = list_->currentRow();
    // currentRow is -1 when no row is current. The later test against ids_.size() covers the
    // moments when the list and ids_ differ in length, as while either is being refilled.
    const bool selected = row >= 0 && list_->item(row) && list_->item(row)->isSelected();
    delete_->setEnabled(selected && row < static_cast<int>(ids_.size()) && deletable(ids_[static_cast<size_t>(row)]));
}

void CAttribIconDialog::registerIcon() {
    const std::string path = ui::chooseFile({.filter = kIconFileFilter, .defaultSuffix = "ico", .owner = this});
    if (path.empty()) return;
    QFile file(QString::fromStdString(path));
    std::vector<uint8_t> data;
    // The size is tested before the bytes are read. A file that cannot be opened or is too large
    // leaves data empty, and so ends in the same refusal as a damaged one.
    if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxIconFileBytes) {
        const QByteArray bytes = file.readAll();
        data = iconDataOfIconFile(
            std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())));
    }
    reclib::CIconTable& icons = kinds_.GetIconTable();
    if (data.empty() || icons.CreateIcon(data) != reclib::kOk) {
        ui::beep(ui::Icon::Warning);
        CDBMEngine::instance().ShowMessage("アイコンファイルとして読み込めませんでした。");
        return;
    }
    // The new icon is taken to be the last in the table: with 8 icons now stored it is read from
    // position 7. It gets the last list row as well, which keeps rows and positions equal.
    uint32_t count = 0;
    icons.GetIconNum(count);
    int32_t id = 0;
    if (count == 0 || icons.GetIconID(count - 1, id) != reclib::kOk) return;
    ids_.push_back(id);
    appendItem(static_cast<int>(ids_.size()) - 1);
}

void CAttribIconDialog::deleteIcon() {
    const int row = list_->currentRow();
    if (row < 0 || row >= static_cast<int>(ids_.size()) || !list_->item(row)->isSelected()) return;
    // The button may stand enabled from before another kind took the icon.
    if (!deletable(ids_[static_cast<size_t>(row)])) {
        ui::beep(ui::Icon::Warning);
        updateDeleteButton();
        return;
    }
    // The table is changed first. If it refuses, the list and ids_ still match it; if it agrees,
    // the same index is taken out of both.
    if (kinds_.GetIconTable().DeleteIcon(static_cast<uint32_t>(row)) != reclib::kOk) {
        ui::beep(ui::Icon::Warning);
        return;
    }
    delete list_->takeItem(row);
    ids_.erase(ids_.begin() + row);
    for (int i = 0; i < list_->count(); ++i) list_->item(i)->setText(QString::number(ids_[static_cast<size_t>(i)]));
    if (list_->count() > 0) {
        // The row that moved up is selected, or the last one when the end was deleted: of 5 rows,
        // deleting row 4 leaves 4 rows and selects row 3.
        const int next = std::min(row, list_->count() - 1);
        list_->setCurrentRow(next);
        list_->item(next)->setSelected(true);
    }
    // Taking the item out can raise the list's signals while ids_ still holds the old id, so the
    // button is worked out again once both agree.
    updateDeleteButton();
}

void CAttribIconDialog::accept() {
    const int row = list_->currentRow();
    if (row >= 0 && row < static_cast<int>(ids_.size()) && list_->item(row)->isSelected())
        iconId_ = ids_[static_cast<size_t>(row)];
    QDialog::accept();
}

// ---- the kind properties dialog

CAttribPropDialog::CAttribPropDialog(QWidget* parent, reclib::CAttribTable& kinds)
    : QDialog(parent), kinds_(kinds) {
    setWindowTitle(text("種別のプロパティ"));
    tabs_ = new QTabWidget(this);
    auto* page = new QWidget(tabs_);
    tabs_->addTab(page, text("一般"));
    icon_ = new QLabel(page);
    icon_->setFixedSize(kListIconSide, kListIconSide);
    change_ = new QPushButton(text("アイコンの変更..."), page);
    nameEdit_ = new QLineEdit(page);
    memoEdit_ = new QLineEdit(page);
    auto* grid = new QGridLayout(page);
    grid->addWidget(icon_, 0, 0);
    grid->addWidget(change_, 0, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(text("種別名称："), page), 1, 0);
    grid->addWidget(nameEdit_, 1, 1);
    grid->addWidget(new QLabel(text("メモ："), page), 2, 0);
    grid->addWidget(memoEdit_, 2, 1);
    grid->setRowStretch(3, 1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(text("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(text("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);
    resize(340, 220);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(change_, &QPushButton::clicked, this, [this] { changeIcon(); });
}

void CAttribPropDialog::setName(const std::string& name) {
    // The member is set together with the field, so name() gives the caller's own value until OK.
    // Text typed before a Cancel never reaches it.
    name_ = name;
    nameEdit_->setText(QString::fromStdString(name));
}

void CAttribPropDialog::setMemo(const std::string& memo) {
    memo_ = memo;
    memoEdit_->setText(QString::fromStdString(memo));
}

void CAttribPropDialog::setIconId(int32_t id) {
    iconId_ = id;
    showIcon();
}

void CAttribPropDialog::showIcon() {
    com::IconHandle icon;
    QSize size;
    // The argument here is an icon id, signed, whereas appendItem passes a position cast to
    // unsigned. Keep the two types apart when changing either call.
    kinds_.GetIconTable().GetIconHandle(iconId_, icon, size);
    icon_->setPixmap(listPixmap(icon));
}

void CAttribPropDialog::changeIcon() {
    CAttribIconDialog dialog(this, kinds_);
    dialog.setIconId(iconId_);
    if (ui::runDialog(dialog) != QDialog::Accepted) return;
    iconId_ = dialog.iconId();
    showIcon();
}

void CAttribPropDialog::accept() {
    // No field is checked: an empty name is a name too.
    name_ = nameEdit_->text().toStdString();
    // Both texts are taken over before the dialog closes. Nothing is written to the kind table
    // here; the caller reads name(), memo() and iconId() and stores them.
    memo_ = memoEdit_->text().toStdString();
    QDialog::accept();
}

}  // namespace recgrid
