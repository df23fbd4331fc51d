#include "installers/chartsetup/map_views.h"

#include "appservices/file_helpers.h"
#include "devsync/files/file_helpers.h"
#include "installers/chartsetup/chartsetup_ids.h"
#include "installers/chartsetup/chartsetup_pictures.h"
#include "installers/chartsetup/install_steps.h"
#include "installers/chartsetup/main_window.h"
#include "installers/chartsetup/prefecture_areas.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "programkit/store_message.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QDrag>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <cerrno>
#include <filesystem>

namespace chartsetup {

namespace fs = std::filesystem;

// The prefecture rows: codes only, their names looked up when shown.
class PrefListModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    void setCodes(std::vector<int> codes) {
        beginResetModel();
        codes_ = std::move(codes);
        endResetModel();
    }
    const std::vector<int>& codes() const { return codes_; }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(codes_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(codes_.size())) return {};
        const int code = codes_[static_cast<size_t>(index.row())];
        if (role == Qt::DisplayRole) return QString::fromStdString(PrefectureName(code));
        if (role == Qt::UserRole) return code;
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole) return QStringLiteral("県名");
        return {};
    }

private:
    std::vector<int> codes_;
};

namespace {

int headingWidth(const QWidget& view, const char* heading) {
    return view.fontMetrics().horizontalAdvance(QString::fromUtf8(heading)) + 12;
}

// Deletes one file of a map set: 0 when it is gone (or was never there), else why it stays. A link
// is removed as a link: what it points at is never touched; a folder of the name is no map file.
int eraseSetFile(const fs::path& file) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(file, ec);
    if (status.type() == fs::file_type::not_found) return 0;
    if (ec) return ec.value();
    if (fs::is_directory(status)) return 0;
    // write-check remove: a link in a map set's place: the answer is why it stays, which the caller tells
    if (fs::is_symlink(status)) return fs::remove(file, ec) || !ec ? 0 : ec.value();
    errno = 0;
    if (appservices::ForceDeleteFile(file.string())) return 0;
    return errno != 0 ? errno : EIO;
}

// What an erase left: the path and why; `dataStays` when it is one of the map set's files (not
// only its emptied folder).
struct EraseFailure {
    fs::path path;
    int error = 0;
    bool dataStays = true;
};

// Removes the map set's three files and then its folder, when nothing else is left in it. A file
// that stays is passed over for the next, unless it is in use: that ends the deleting. The first
// that stayed is answered.
std::optional<EraseFailure> eraseMapSetData(const std::string& folder) {
    const fs::path dir(folder);
    std::optional<EraseFailure> failure;
    for (const char* name : {kControlFile, kSettingsFile, kTablesFile}) {
        const int error = eraseSetFile(dir / name);
        if (error == 0) continue;
        if (!failure) failure = EraseFailure{dir / name, error};
        if (error == EBUSY || error == ETXTBSY) break;
    }
    if (failure) return failure;
    std::error_code ec;
    if (fs::is_symlink(dir, ec) || !fs::is_directory(dir, ec)) return std::nullopt;
    // Anything else in the folder is the user's, and keeps it.
    if (fs::directory_iterator(dir, ec) != fs::directory_iterator() || ec) return std::nullopt;
    errno = 0;
    if (devsync::RemoveDirectoryTree(folder)) return std::nullopt;
    return EraseFailure{dir, errno != 0 ? errno : EIO, false};
}

// Dialogs 143 and 144: the remove confirmation, with or without the choice to erase the data.
int askRemove(QWidget* parent, bool offerErase) {
    QDialog dialog(parent);
    dialog.setObjectName(offerErase ? "RemoveDialog143" : "RemoveDialog144");
    dialog.setWindowTitle(QStringLiteral("参照先削除"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("選択された地図の参照を削除します。"), &dialog));
    if (offerErase)
        layout->addWidget(new QLabel(
            QStringLiteral("参照の削除とともに、ディスクにインストールされた地図データも消去できます。\n\n地図データも消去しますか？"),
            &dialog));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto add = [&](const char* text, int answer) {
        auto* button = new QPushButton(QString::fromUtf8(text), &dialog);
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, answer] { dialog.done(answer); });
        buttons->addWidget(button);
        return button;
    };
    if (offerErase) {
        add("参照のみ", CMapListView::kRemoveReference)->setDefault(true);
        add("データも消去", CMapListView::kRemoveWithData);
    } else {
        add("参照削除", CMapListView::kRemoveReference)->setDefault(true);
    }
    add("キャンセル", CMapListView::kRemoveCancel);
    layout->addLayout(buttons);
    return ui::runDialog(dialog);
}

}  // namespace

// ---- CChartSetupView

CChartSetupView::CChartSetupView(CChartSetupWnd& window) : QTreeView(&window), window_(window) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
}

bool CChartSetupView::HandleCommand(int) { return false; }

std::optional<bool> CChartSetupView::CommandEnabled(int) const { return std::nullopt; }

void CChartSetupView::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    window_.SetActivePane(this);
}

// ---- CMapListView

CMapListView::CMapListView(CChartSetupWnd& window) : CChartSetupView(window) {
    setObjectName("MapList");
    model_ = new QStandardItemModel(0, 3, this);
    model_->setHorizontalHeaderLabels({QStringLiteral("タイトル"), QStringLiteral("パス"), QStringLiteral("サイズ")});
    model_->horizontalHeaderItem(2)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setModel(model_);
    const int unit = headingWidth(*this, "タイトル");
    setColumnWidth(0, 5 * unit);
    setColumnWidth(1, 3 * unit);
    setColumnWidth(2, 2 * unit);
    setIconSize(QSize(16, 16));
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

bool CMapListView::RefreshList(std::optional<int> select) {
    MapSetList& list = window_.List();
    const bool kept = list.Save();
    if (!kept) {
        // Every map program reads the store: what it did not take is not listed.
        ui::messageBox(torvek::StoreNotWrittenText(kListNotSavedText, list.Root(), list.SaveStatus()), ui::Buttons::Ok,
                       ui::Icon::Warning);
        list.Load(list.Root());
    }
    refilling_ = true;
    model_->removeRows(0, model_->rowCount());
    setColumnWidth(1, 400);
    for (int i = 0; i < MapSetList::kSlots; ++i) {
        if (list[i].IsEmpty()) continue;
        if (list[i].DriveType == kDriveCdRom || list[i].DriveType == kDriveRemovable) {
            // A disc or card may have been changed since.
            list.Refresh(i);
            const MapSetEntry now = list[i];
            list.Set(i, now, false);
        }
        const MapSetEntry& e = list[i];
        auto* title = new QStandardItem(DriveTypeImage(ImageOfEntry(e)), QString::fromStdString(e.Title));
        title->setData(ImageOfEntry(e), Qt::UserRole);
        auto* path = new QStandardItem(QString::fromStdString(e.Path));
        auto* size = new QStandardItem(QString::fromStdString(FormatSizeText(e.Size)));
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        for (QStandardItem* item : {title, path, size}) item->setDragEnabled(true);
        model_->appendRow({title, path, size});
    }
    // Without a row to select, no row is current either: the list shows nothing as chosen.
    selectionModel()->clear();
    refilling_ = false;
    if (kept && select && *select >= 0 && *select < model_->rowCount()) {
        const QModelIndex index = model_->index(*select, 0);
        scrollTo(index);
        setCurrentIndex(index);
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    window_.UpdateCommands();
    return kept;
}

void CMapListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    if (refilling_ || !current.isValid() || selectionModel()->isRowSelected(current.row(), current.parent())) return;
    selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::optional<int> CMapListView::SelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return rows.front().row();
}

std::optional<bool> CMapListView::CommandEnabled(int id) const {
    if (!window_.isEnabled()) {
        if (id == kIdUp || id == kIdDown || id == kIdRemove) return false;
        return std::nullopt;
    }
    const std::optional<int> row = SelectedRow();
    const int count = window_.List().Count();
    switch (id) {
    case kIdUp: return row && *row > 0 && count >= 2;
    case kIdDown: return row && *row < count - 1 && count >= 2;
    case kIdRemove: return row.has_value() && count >= 2;
    case kIdRefresh: return true;
    default: return std::nullopt;
    }
}

bool CMapListView::HandleCommand(int id) {
    switch (id) {
    case kIdUp:
        if (CommandEnabled(kIdUp).value_or(false)) Move(-1);
        return true;
    case kIdDown:
        if (CommandEnabled(kIdDown).value_or(false)) Move(+1);
        return true;
    case kIdRemove:
        if (CommandEnabled(kIdRemove).value_or(false)) Remove();
        return true;
    case kIdRefresh: {
        const std::optional<int> row = SelectedRow();
        RefreshList(row);
        window_.ShowPrefectures(row);
        return true;
    }
    default: return false;
    }
}

void CMapListView::Move(int delta) {
    const std::optional<int> row = SelectedRow();
    if (!row) return;
    window_.List().Move(*row, *row + delta);
    RefreshList(*row + delta);
}

void CMapListView::Remove() {
    const std::optional<int> row = SelectedRow();
    if (!row) return;
    MapSetList& list = window_.List();
    list.Refresh(*row);
    const MapSetEntry entry = list[*row];
    int choice = kRemoveCancel;
    // Data the install wizard may have put there (a RAM disk too) can be erased with the reference;
    // on a disc, a network share or a drive of no known kind only the reference goes. Every kind
    // asks: a remove that says nothing leaves the user guessing.
    switch (entry.DriveType) {
    case kDriveRemovable:
    case kDriveFixed:
    case kDriveRamDisk: choice = askRemove(&window_, true); break;
    default: choice = askRemove(&window_, false); break;
    }
    if (choice != kRemoveReference && choice != kRemoveWithData) return;
    list.RemoveAt(*row);
    // A list the store refused still names the set: its data stays with it.
    const bool removed = RefreshList();
    window_.ShowPrefectures(std::nullopt);
    if (!removed || choice != kRemoveWithData) return;
    const std::optional<EraseFailure> failure = eraseMapSetData(entry.Path);
    if (!failure) return;
    if (!failure->dataStays) {
        ui::messageBox(FileFailureMessage(kFolderNotErasedText, failure->path.string(), failure->error),
                       ui::Buttons::Ok, ui::Icon::Warning);
        return;
    }
    // What could not be erased is still the user's map data: its reference comes back to its row,
    // showing what the folder holds now, so that the user can try again or keep the reference alone.
    std::string text = FileFailureMessage(kDataNotErasedText, failure->path.string(), failure->error);
    const int back = list.Add(entry, false);
    list.Move(back, *row);
    list.Refresh(*row);
    if (RefreshList(*row)) text += std::string("\n") + kReferenceKeptText;
    ui::messageBox(text, ui::Buttons::Ok, ui::Icon::Warning);
}

void CMapListView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    struct Item {
        const char* text;
        int id;
    };
    static constexpr Item kItems[] = {{"上へ(&U)", kIdUp},           {"下へ(&L)", kIdDown},   {nullptr, 0},
                                      {"参照先を追加(&A)", kIdAdd},  {"参照先を削除(&D)", kIdRemove},
                                      {"ヘルプ(&H)", kIdHelp},       {nullptr, 0},           {"最新の情報に更新(&R)", kIdRefresh}};
    std::map<QAction*, int> ids;
    for (const Item& item : kItems) {
        if (!item.text) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromUtf8(item.text));
        action->setEnabled(window_.CommandEnabled(item.id));
        ids[action] = item.id;
    }
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(5, 5)) : event->globalPos();
    if (QAction* chosen = ui::runMenu(menu, at)) window_.Dispatch(ids[chosen]);
}

bool CMapListView::OwnDrag(const QMimeData* data) const {
    return data && data == dragData_ && data->hasFormat(kDragFormat);
}

void CMapListView::setIndicator(int row) {
    if (row == indicator_) return;
    indicator_ = row;
    viewport()->update();
}

void CMapListView::startDrag(Qt::DropActions) {
    const std::optional<int> row = SelectedRow();
    if (!row || model_->rowCount() < 2 || !window_.isEnabled()) return;
    auto* data = new QMimeData;
    const auto d = static_cast<uint32_t>(*row);
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((d >> (8 * i)) & 0xFF);
    data->setData(kDragFormat, bytes);
    QDrag drag(this);
    drag.setMimeData(data);
    dragData_ = data;
    dragRow_ = *row;
    indicator_ = -1;
    const Qt::DropAction done = ui::runDrag(drag, Qt::MoveAction, Qt::MoveAction);
    dragData_ = nullptr;
    const int target = indicator_;
    setIndicator(-1);
    if (done == Qt::MoveAction && target >= 0 && target != dragRow_) {
        window_.List().Move(dragRow_, target);
        RefreshList(target);
    }
    dragRow_ = -1;
}

void CMapListView::dragEnterEvent(QDragEnterEvent* event) {
    // Drag data is the process's own: a drop from another program never reorders the list.
    if (!OwnDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    setIndicator(-1);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CMapListView::dragMoveEvent(QDragMoveEvent* event) {
    if (!OwnDrag(event->mimeData()) || model_->rowCount() == 0) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    int target = indexAt(at).row();
    if (target < 0) target = at.y() < visualRect(model_->index(0, 0)).top() ? 0 : model_->rowCount() - 1;
    setIndicator(target);
    if (target == dragRow_) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CMapListView::dragLeaveEvent(QDragLeaveEvent* event) {
    setIndicator(-1);
    event->accept();
}

void CMapListView::dropEvent(QDropEvent* event) {
    // The list itself changes when the drag has ended (startDrag).
    if (!OwnDrag(event->mimeData()) || indicator_ < 0 || indicator_ == dragRow_) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CMapListView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (indicator_ < 0 || indicator_ == dragRow_ || indicator_ >= model_->rowCount()) return;
    QRect row = visualRect(model_->index(indicator_, 0));
    row.setLeft(0);
    row.setRight(viewport()->width());
    const QRect band = IndicatorAtTop() ? QRect(row.left(), row.top(), row.width(), 4)
                                        : QRect(row.left(), row.bottom() - 3, row.width(), 4);
    QPainter painter(viewport());
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(band, QColor(128, 128, 128));
}

void CMapListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTreeView::selectionChanged(selected, deselected);
    if (!selected.isEmpty()) window_.ShowPrefectures(selected.indexes().front().row());
    window_.UpdateCommands();
}

// ---- CPrefListView

CPrefListView::CPrefListView(CChartSetupWnd& window) : CChartSetupView(window) {
    setObjectName("PrefList");
    model_ = new PrefListModel(this);
    setModel(model_);
    setColumnWidth(0, 27 * headingWidth(*this, "県名"));
}

void CPrefListView::ShowEntry(std::optional<int> slot) {
    const MapSetList& list = window_.List();
    if (!slot || *slot < 0 || *slot >= MapSetList::kSlots || list[*slot].IsEmpty()) {
        path_.clear();
        model_->setCodes({});
        return;
    }
    path_ = list[*slot].Path;
    model_->setCodes(list[*slot].Prefectures.Codes());
}

std::vector<int> CPrefListView::Codes() const { return model_->codes(); }

}  // namespace chartsetup
