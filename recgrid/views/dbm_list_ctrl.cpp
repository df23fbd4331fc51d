/*
 * Shows the spots and figures of a record database as a two-column list, name and lock, inside an
 * embeddable control. Rows come from the view queries, from search results or from the tree's
 * selection, and live in one row store that the table model reads directly. Large views are read
 * page by page: open segments remember which queries still have rows, and scrolling, key presses
 * or a call that needs the full list fetch the rest. The view passes keys, menus and drags to the
 * control, which asks the engine whether they are allowed. Closing the database empties the list.
 */
#include "recgrid/views/dbm_list_ctrl.h"

#include "recgrid/engine/about_box.h"
#include "recgrid/views/view_support.h"
#include "recgrid/views/dbm_list_values.h"

#include "chartview/shared/spot_clipboard.h"
#include "chartview/shared/spot_data_object.h"
#include "platform/art/art.h"
#include "platform/com/dispatch.h"
#include "platform/com/gui/icon.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_arrays.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "platform/ui/wait_cursor.h"
#include "platform/ui/widget_ids.h"
#include "reclib/mwdb_interface.h"
#include "reclib/mwdb_spot_object.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <map>
#include <optional>

namespace recgrid {

using list_values::boolElements;
using list_values::propertyOr;

namespace {

constexpr com::CLSID kPages[] = {CLSID_DBMListPropPage};
constexpr int kNameWidth = 170, kLockWidth = 40;

// A function-local static, so the vector exists before the first control adds itself. The
// constructor adds and the destructor removes, and ofWindow() searches it.
std::vector<DBMListCtrl*>& liveLists() {
    static std::vector<DBMListCtrl*> lists;
    return lists;
}

// ---- the images: the lock column's padlocks (icons 304 and 303)

QImage lockImage(bool locked) {
    return art::picture(locked ? "controls/lock-locked" : "controls/lock-unlocked", kListImageSide, kListImageSide)
        .convertToFormat(QImage::Format_ARGB32);
}

// Turns a one-bit type value into its bit position, so 4 gives 2. Zero, a combination such as 3,
// or a bit past the tenth gives -1, and callers then keep image 0.
int typeIndex(int32_t type) {
    for (int i = 0; i < 10; ++i) {
        if (type == (1 << i)) return i;
    }
    return -1;
}

}  // namespace

// ---- the model the list view reads: the rows themselves, nothing copied

class ListModel : public QAbstractTableModel {
public:
    // Reads the control's rows through heldRows(), not rows(), because rows() would read every
    // remaining page as soon as the view asked for a count. Changes to the row store must
    // therefore be announced through reset(), insertRows() or removeRows(), or the view keeps
    // stale positions.
    explicit ListModel(DBMListCtrl& list, QObject* parent) : QAbstractTableModel(parent), list_(list) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : list_.heldRows().size();
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    // The view asks for more as it scrolls to the last row it has.
    bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid() && list_.hasMoreRows(); }
    // Leads back into this model: the control's fetchRows() appends the new rows inside
    // insertRows(), so the view learns of them without a reset and keeps its selection and scroll
    // position.
    void fetchMore(const QModelIndex& parent) override {
        if (!parent.isValid()) list_.fetchMoreRows();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const ListRows& rows = list_.heldRows();
        if (!index.isValid() || index.row() >= rows.size()) return {};
        const auto r = static_cast<size_t>(index.row());
        if (index.column() == 0) {
            if (role == Qt::DisplayRole) return QString::fromStdString(rows.name[r]);
            if (role == Qt::DecorationRole) return imageAt(rows.image[r]);
        } else if (role == Qt::DecorationRole) {
            return imageAt(rows.lock[r] ? kImageLocked : kImageUnlocked);
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        return section == 0 ? QStringLiteral("名称") : QStringLiteral("ロック");
    }
    // Rows can be dragged, and only the space outside them is marked as accepting drops.
    // SpotListView answers drag and drop events itself without calling the base class, so its
    // answer does not depend on these flags.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::ItemIsDropEnabled;
    }
    void reset() {
        beginResetModel();
        endResetModel();
    }
    // Rows first..last added, or removed, by `change`.
    template <class F>
    void insertRows(int first, int last, F&& change) {
        // The range is given before the change and must match it exactly: first is the current row
        // count for an append, and last is inclusive. Adding 50 rows to 100 is announced as 100 to
        // 149.
        beginInsertRows({}, first, last);
        change();
        endInsertRows();
    }
    template <class F>
    void removeRows(int first, int last, F&& change) {
        beginRemoveRows({}, first, last);
        change();
        endRemoveRows();
    }

private:
    QVariant imageAt(int position) const {
        const auto& images = list_.images();
        // A position outside the image list falls back to the first image, which also covers a row
        // whose kind had an icon when it was loaded but has none after the images were rebuilt. An
        // empty list gives no image at all.
        if (position < 0 || position >= static_cast<int>(images.size())) position = 0;
        if (images.empty()) return {};
        return images[static_cast<size_t>(position)];
    }
    DBMListCtrl& list_;
};

// The list view: a report of two columns over the rows, its keys, menu, drag and drop handed to
// the control.
class SpotListView : public QTableView {
public:
    SpotListView(DBMListCtrl& list, QWidget* parent) : QTableView(parent), list_(list) {}

protected:
    // Enter acts as a double click and goes no further. For other keys the order matters: the rows
    // ahead are read first, then the control sees the key while the caret is still on its old row,
    // and only then does the table move it. Were the table to go first, arriving on the last row
    // would already sound the beep meant for trying to pass it.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            list_.onDoubleClick();
            return;
        }
        if (list_.hasMoreRows()) readAheadFor(event);
        list_.onKey(event->key());
        QTableView::keyPressEvent(event);
    }
    // Home and End go to the list's first and last row, as in a list, not along the row's two
    // columns; End reads every row first.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        if (action != MoveHome && action != MoveEnd) return QTableView::moveCursor(action, modifiers);
        if (action == MoveEnd) list_.completeRows();
        const int rows = model()->rowCount();
        if (rows == 0) return {};
        // The caret stays in its column; with no current cell the first column is used.
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        return model()->index(action == MoveHome ? 0 : rows - 1, column);
    }
    void contextMenuEvent(QContextMenuEvent* event) override { list_.onContextMenu(event->globalPos()); }
    void startDrag(Qt::DropActions) override { list_.startDrag(); }
    void dragEnterEvent(QDragEnterEvent* event) override { dragMoveEvent(event); }
    void dragMoveEvent(QDragMoveEvent* event) override {
        answerDrop(event, event->mimeData() ? list_.dragOverAction(*event->mimeData(), event->modifiers())
                                            : Qt::IgnoreAction);
    }
    // Works out the action again from the keys held at the moment of the drop, as Ctrl may have
    // changed since the last move event. A drop the control turns down is answered as ignored, so
    // the drag's source is not told that its spots were taken.
    void dropEvent(QDropEvent* event) override {
        const Qt::DropAction a = event->mimeData() ? list_.dragOverAction(*event->mimeData(), event->modifiers())
                                                   : Qt::IgnoreAction;
        answerDrop(event, a != Qt::IgnoreAction && list_.drop(*event->mimeData(), a) ? a : Qt::IgnoreAction);
    }

private:
    // Selecting all needs every row first; keys that move down need the rows past the current
    // page before the control decides whether the caret is on the last row.
    void readAheadFor(QKeyEvent* event) {
        if (event->matches(QKeySequence::SelectAll)) {
            list_.completeRows();
            return;
        }
        if (event->key() != Qt::Key_PageDown && event->key() != Qt::Key_Down) return;
        // The lower bound of 1 keeps the division below valid. With a 400 pixel viewport and rows
        // of 20, a page is 21 rows; with the caret on row 90 of 100 held, 90 + 21 reaches past row
        // 99, so more is read until a full page lies below the caret or no rows remain.
        const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
        const int page = viewport()->height() / rowHeight + 1;
        const int current = currentIndex().isValid() ? currentIndex().row() : 0;
        while (list_.hasMoreRows() && current + page >= list_.heldRows().size() - 1) list_.fetchMoreRows();
    }

    DBMListCtrl& list_;
};

// ---- the control

const control::ControlInfo DBMListCtrl::controlInfo{
    .miscStatus = control::OLEMISC_SETCLIENTSITEFIRST | control::OLEMISC_ACTIVATEWHENVISIBLE |
                  control::OLEMISC_INSIDEOUT | control::OLEMISC_CANTLINKINSIDE | control::OLEMISC_RECOMPOSEONRESIZE,
    .toolboxBitmap = 3,
    .propertyPages = kPages};

DBMListCtrl::DBMListCtrl() { liveLists().push_back(this); }

// Work on spots is ended and joined first, then the engine lets go of the control, and last it
// leaves the live list, so all of this happens while the members still exist.
DBMListCtrl::~DBMListCtrl() {
    endSpotParts();
    joinSpotOrders();
    registerWithEngine(false);
    std::erase(liveLists(), this);
}

DBMListCtrl* DBMListCtrl::ofWindow(int32_t id) {
    // A control without a widget reports 0 as its list window, so a search for 0 could match it; 0
    // therefore means no list.
    if (id == 0) return nullptr;
    for (DBMListCtrl* list : liveLists()) {
        if (list->listWindow() == id || list->hWnd() == id) return list;
    }
    return nullptr;
}

void DBMListCtrl::aboutBox() { runAboutBox("qRC DBMList"); }

void DBMListCtrl::registerWithEngine(bool add) {
    // Repeated calls with the same value do nothing. Both the destroyed widget and the destructor
    // unregister, and the engine must hear of it once.
    if (registered_ == add) return;
    engine().RegisterList(add, this);
    registered_ = add;
}

QWidget* DBMListCtrl::createWidget(QWidget* parent) {
    // The control's own widget holds the list view, which fills it: the engine enables and
    // disables the list view, the host the control.
    auto* frame = new QWidget(parent);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* v = new SpotListView(*this, frame);
    layout->addWidget(v);
    // The model is a child of the view and is deleted with it, which is why other methods test
    // view_ before they use model_.
    model_ = new ListModel(*this, v);
    view_ = v;
    v->setModel(model_);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setShowGrid(false);
    v->setWordWrap(false);
    v->setIconSize(QSize(kListImageSide, kListImageSide));
    v->verticalHeader()->hide();
    // readAheadFor() divides the viewport by this height to learn how many rows a page holds, so
    // it relies on the rows being equally tall.
    v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 4);
    v->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    v->horizontalHeader()->setSectionsMovable(true);
    v->horizontalHeader()->setSectionsClickable(true);
    v->horizontalHeader()->resizeSection(0, kNameWidth);
    v->horizontalHeader()->resizeSection(1, kLockWidth);
    v->setDragEnabled(true);
    v->setAcceptDrops(true);
    v->setDropIndicatorShown(false);
    v->setDragDropMode(QAbstractItemView::DragDrop);
    v->setFont(com::toQFont(com::fontDescriptionOf(font().get())));
    QObject::connect(v->horizontalHeader(), &QHeaderView::sectionClicked, v,
                     [this](int logical) { onHeaderClicked(logical); });
    QObject::connect(v, &QAbstractItemView::clicked, v, [this](const QModelIndex&) { onClick(); });
    QObject::connect(v, &QAbstractItemView::doubleClicked, v, [this](const QModelIndex&) { onDoubleClick(); });
    QObject::connect(v->selectionModel(), &QItemSelectionModel::currentChanged, v,
                     [this](const QModelIndex& current, const QModelIndex&) { onCurrentChanged(current.isValid() ? current.row() : -1); });
    // The list hears from the engine exactly while its widget lives.
    QObject::connect(v, &QObject::destroyed, [this] { registerWithEngine(false); });
    // Registration comes after view_ and model_ are set, since from here on the engine holds this
    // control and may call it.
    registerWithEngine(true);
    rebuildImages();
    if (!open()) enableView(false);
    return frame;
}

void DBMListCtrl::firePropertyChangedEvent(com::DISPID id) {
    // The widget takes the new font before the base class passes the change on. Without a widget
    // nothing is lost: createWidget() applies the current font.
    if (id == control::DISPID_FONT && view_) view_->setFont(com::toQFont(com::fontDescriptionOf(font().get())));
    CObjectSafetyCtl::firePropertyChangedEvent(id);
}

// ---- properties

void DBMListCtrl::setContainerMenu(bool on) {
    containerMenu_ = on;
    setModified();
}

// Goes through rows(), so asking for the count reads all pages still outstanding; the number is
// that of the whole list, not of the rows scrolled into view so far.
int32_t DBMListCtrl::listNum() const { return open() ? rows().size() : 0; }

bool DBMListCtrl::dblCentering() const { return engine().dblCentering(); }

void DBMListCtrl::setDblCentering(bool on) {
    engine().setDblCentering(on);
    setModified();
}

// Only stores the value; the rows change at the next refresh. In this code 2 takes search results,
// 3 shows spots and figures and follows the tree, 4 shows spots only and 5 figures only.
void DBMListCtrl::setViewPattern(int16_t pattern) {
    viewPattern_ = pattern;
    setModified();
}

com::Variant DBMListCtrl::selectAttrib() const { return open() ? kinds_ : com::Variant(); }
com::Variant DBMListCtrl::selectObjectType() const { return open() ? types_ : com::Variant(); }

void DBMListCtrl::setSelectAttrib(const com::Variant& value) {
    // Only an array of booleans is taken, and only while the database is open; otherwise the
    // earlier selection stays. The new flags take effect when load() next runs.
    if (open() && value.type() == (com::VT_ARRAY | com::VT_BOOL)) kinds_ = value;
    setModified();
}

void DBMListCtrl::setSelectObjectType(const com::Variant& value) {
    if (open() && value.type() == (com::VT_ARRAY | com::VT_BOOL)) types_ = value;
    setModified();
}

int32_t DBMListCtrl::listWindow() const { return view_ ? static_cast<int32_t>(ui::widgetId(view_)) : 0; }

// ---- images and loading

void DBMListCtrl::rebuildImages() {
    // Rows store positions in this vector, so the order is fixed: the open padlock, the closed
    // one, the ten figure types, then the kinds in table order. It has to agree with the kImage
    // constants used when rows are appended.
    images_.clear();
    images_.push_back(lockImage(false));
    images_.push_back(lockImage(true));
    for (int i = 0; i < 10; ++i) images_.push_back(objectTypeImage(i, kListImageSide));
    // The engine asks for the images while it opens, before it counts itself open: the
    // connection answers for the kinds (none while closed).
    appendKindIcons(images_, engine().connection().GetAttribTable(), kListImageSide);
    if (view_) view_->viewport()->update();
}

void DBMListCtrl::clearRows() {
    // Dropping the segments along with the rows keeps a later scroll from appending pages of the
    // old view to the new one. With the sort orders back at 0, the next click on a header sorts
    // ascending.
    endSpotParts();
    rows_.clear();
    segments_.clear();
    rowsAreView_ = false;
    sortOrders_[0] = sortOrders_[1] = 0;
    rowsChanged();
}

void DBMListCtrl::rowsChanged() {
    // The model lives as the view's child.
    if (view_ && model_) model_->reset();
}

QTableView* DBMListCtrl::listView() const { return view_; }

void DBMListCtrl::refreshList() {
    rebuildImages();
    if (!open()) {
        clearRows();
        return;
    }
    // Only these patterns are filled from the view queries. With others the rows were handed in
    // from outside and could not be read again here, so they stay and are merely repainted.
    if (viewPattern_ >= 3 && viewPattern_ <= 5) {
        clearRows();
        load();
    }
    if (view_) view_->viewport()->repaint();
}

void DBMListCtrl::storeKindFlags(uint32_t kindCount) {
    // Kinds past the array's end are not selected: their old flags would otherwise show them.
    reclib::CAttribTable& kinds = engine().connection().GetAttribTable();
    const std::vector<int16_t> kindFlags = boolElements(kinds_);
    for (uint32_t i = 0; i < kindCount; ++i) {
        // With three flags and five kinds, the kinds at 3 and 4 are stored as unselected.
        const int wanted = i < kindFlags.size() ? kindFlags[i] : 0;
        int stored = 0;
        // Writes only where the stored flag differs in truth value. If the stored flag cannot be
        // read, it is written anyway.
        if (kinds.GetAttribSelectFlag(i, stored) == reclib::kOk && (stored != 0) == (wanted != 0)) continue;
        kinds.SetAttribSelectFlag(i, wanted);
    }
}

// Expects an empty row store; callers run clearRows() first. It stores the selection in the kinds
// table, sorts the queries by name, and then either opens segments for paged reading or reads both
// results whole. Both ways put spots before figures. A query that fails to sort is left out while
// the other is still shown.
void DBMListCtrl::load() {
    reclib::CMWDBInterface& db = engine().connection();
    reclib::CAttribTable& kinds = db.GetAttribTable();
    // Maps a kind's id to its place in the table, which picks its icon. It is kept as a member
    // because pages fetched later need it too.
    kindPositions_.clear();
    uint32_t kindCount = 0;
    kinds.GetAttribNum(kindCount);
    for (uint32_t i = 0; i < kindCount; ++i) {
        int32_t id = 0;
        if (kinds.GetAttrib(i, id) == reclib::kOk) kindPositions_.emplace(id, static_cast<int>(i));
    }
    bool spots = (viewPattern_ == 3 || viewPattern_ == 4) && !boolElements(kinds_).empty();
    if (spots) {
        // The view query reads the kinds' flags, so the selection is stored before it runs.
        storeKindFlags(kindCount);
        spots = db.GetSpotViewQuery().SortList(0, "spot.name") == reclib::kOk;
    }
    const std::vector<int16_t> typeFlags = boolElements(types_);
    int32_t mask = 0;
    for (size_t i = 0; i < typeFlags.size() && i < 10; ++i) {
        // Flag i selects bit i, so flags set at 0 and 2 give a mask of 1 + 4 = 5. Flags past the
        // tenth are ignored.
        if (typeFlags[i] == 1) mask |= 1 << i;
    }
    // No type selected shows no figure (a mask of 0 would name none anyway).
    const bool figures = (viewPattern_ == 3 || viewPattern_ == 5) && !typeFlags.empty() && mask != 0 &&
                         db.GetObjectViewQuery().SortList(mask, 0, "object.name") == reclib::kOk;

    // A large view shows its first page at once and reads the rest as the list scrolls; the
    // queries' SQL is kept, since the tree re-sorts the same queries for its own commands.
    viewSpots_ = spots;
    viewFigureTypes_ = figures ? mask : 0;
    rowsAreView_ = true;
    std::optional<ListSource> spotSource, figureSource;
    if (spots) spotSource = listSourceOf(db.GetSpotViewQuery());
    if (figures) figureSource = listSourceOf(db.GetObjectViewQuery());
    dao::Database* dao = nullptr;
    db.GetDaoDatabase(dao);
    // Paging needs a first page size, an open database object and a source for each query in use.
    // If one source is missing, both results are read whole, so the list is not paged for one half
    // only.
    if (firstPage_ > 0 && dao && (!spots || spotSource) && (!figures || figureSource)) {
        if (spotSource) segments_.push_back({std::move(*spotSource), kKindSpot, 0});
        if (figureSource) segments_.push_back({std::move(*figureSource), kKindObject, 0});
        fetchRows(firstPage_);
        return;
    }
    // Each result is read once, in one statement, rather than counted first and then fetched row by row.
    ListData spotRows = spots ? readListData(db.GetSpotViewQuery()) : ListData{};
    ListData figureRows = figures ? readListData(db.GetObjectViewQuery()) : ListData{};
    rows_.reserve(spotRows.size() + figureRows.size());
    appendListData(rows_, kKindSpot, spotRows, 0, spotRows.size());
    appendListData(rows_, kKindObject, figureRows, 0, figureRows.size());
    rowsChanged();
}

// For spots data.kinds holds kind ids, for figures it holds type bits. Names are moved out of
// data, so a given range can be appended only once. A kind or type without a match gets image 0.
void DBMListCtrl::appendListData(ListRows& out, uint8_t kind, ListData& data, size_t from, size_t to) const {
    for (size_t i = from; i < to; ++i) {
        int image = 0;
        if (kind == kKindSpot) {
            const auto k = kindPositions_.find(data.kinds[i]);
            if (k != kindPositions_.end()) image = kImageFirstKind + k->second;
        } else if (const int t = typeIndex(data.kinds[i]); t >= 0) {
            image = kImageFirstType + t;
        }
        out.append(kind, data.ids[i], image, std::move(data.names[i]), data.locks[i] != 0);
    }
}

// Reads until the list holds `want` rows in total, or everything when `want` is negative. Each
// segment is read again from its first row, checked against the rows already shown, and only the
// part beyond them is appended. For 200 rows with 150 spots in the view, the spots segment is used
// up and closed, then the figures segment supplies 50 and stays open.
void DBMListCtrl::fetchRows(int want) {
    reclib::CMWDBInterface& db = engine().connection();
    dao::Database* dao = nullptr;
    db.GetDaoDatabase(dao);
    if (!dao || !open()) {
        segments_.clear();
        return;
    }
    while (!segments_.empty() && (want < 0 || rows_.size() < want)) {
        Segment& s = segments_.front();
        // The front segment's rows are the last ones in the store, so this is where they begin.
        // That holds because sorting and appending spots first finish all segments.
        const int before = rows_.size() - s.held;
        const int need = want < 0 ? -1 : want - before;
        if (s.kind == kKindSpot) {
            uint32_t kindCount = 0;
            db.GetAttribTable().GetAttribNum(kindCount);
            // The query reads its selection from the shared kinds table, which may have been
            // changed since the last page, so this list's flags are put back before each read of
            // spots.
            storeKindFlags(kindCount);
        }
        // One row past those wanted tells whether more remain.
        std::optional<ListData> read = readListPage(*dao, s.source, need < 0 ? -1 : int64_t{need} + 1);
        if (!read) {
            // The rows cannot be read now: the list keeps those it shows and reads no further
            // until it is refreshed.
            segments_.clear();
            return;
        }
        ListData& page = *read;
        const auto held = static_cast<size_t>(s.held);
        // The page must begin with the ids already held, in the same order. A shorter page, or one
        // differing id, means that rows were removed, added or reordered. With no rows held yet
        // the test passes, so the removal below has at least one row to remove.
        bool same = page.size() >= held;
        for (size_t i = 0; same && i < held; ++i) same = page.ids[i] == rows_.id[static_cast<size_t>(before) + i];
        if (!same) {
            // The view changed under the list since its last page: its rows are taken afresh.
            const auto drop = [&] { rows_.truncate(before); };
            if (model_ && view_) {
                model_->removeRows(before, before + s.held - 1, drop);
            } else {
                drop();
            }
            s.held = 0;
        }
        // With 100 rows held and 400 needed, up to 401 are read, rows 100 to 399 are appended and
        // held becomes 400. The extra row is not shown; it only proves that the segment has more.
        const auto from = static_cast<size_t>(s.held);
        const size_t to = need < 0 ? page.size() : std::min(page.size(), static_cast<size_t>(need));
        if (to > from) {
            const auto add = [&] { appendListData(rows_, s.kind, page, from, to); };
            const int first = rows_.size();
            if (model_ && view_) {
                model_->insertRows(first, first + static_cast<int>(to - from) - 1, add);
            } else {
                add();
            }
            s.held = static_cast<int>(to);
        }
        // The extra row arrived, so the segment stays for the next call. Otherwise it is used up,
        // and the loop goes on to the next one if rows are still wanted.
        if (need >= 0 && page.size() > static_cast<size_t>(need)) return;
        segments_.erase(segments_.begin());
    }
}

void DBMListCtrl::fetchMoreRows() {
    if (segments_.empty()) return;
    ui::WaitCursor wait;
    // A read with a row limit keeps its rows in order one at a time, which past a few thousand rows
    // costs more than sorting the whole result: beyond that the rest is read whole.
    const int next = std::max(rows_.size() * 4, std::max(firstPage_, 1));
    fetchRows(next > kPagedRowsAtMost ? -1 : next);
}

void DBMListCtrl::completeRows() const {
    if (segments_.empty()) return;
    ui::WaitCursor wait;
    // The list's rows stay what they are: only how many of them are read yet changes.
    const_cast<DBMListCtrl*>(this)->fetchRows(-1);
}

// For callers that need the complete list. Code that runs while painting or scrolling should use
// heldRows(), as this may take a long read.
const ListRows& DBMListCtrl::rows() const {
    completeRows();
    return rows_;
}

void DBMListCtrl::appendSpots(const com::Variant& spots) {
    // The spots go after every row of a view still being read.
    completeRows();
    rowsAreView_ = false;
    reclib::CAttribTable& kinds = engine().connection().GetAttribTable();
    std::map<int32_t, int> kindPositions;
    uint32_t kindCount = 0;
    kinds.GetAttribNum(kindCount);
    for (uint32_t i = 0; i < kindCount; ++i) {
        int32_t id = 0;
        if (kinds.GetAttrib(i, id) == reclib::kOk) kindPositions.emplace(id, static_cast<int>(i));
    }
    for (const auto& spot : com::dispatchElements(spots)) {
        if (!spot) continue;
        // Type 0 is a spot, other values are figures. The default of -1 makes an object whose type
        // cannot be read a figure with image 0.
        const int32_t type = propertyOr<int32_t>(spot.get(), spotobj::Type, -1, &com::Variant::toInt32);
        const int kind = type == 0 ? kKindSpot : kKindObject;
        int refKind = 0;
        int32_t id = 0;
        CDBMEngine::GetCardReference(spot.get(), refKind, id);
        int image = 0;
        if (kind == kKindSpot) {
            reclib::CMwdbSpotObject record;
            record.SetSpotObjType(reclib::kSpotRecord);
            // The record is needed only for its kind id, which picks the icon. If loading it with
            // full detail fails, a load without that flag is tried; if both fail, the spot is
            // still listed with image 0.
            if (record.SetSpotObject(reclib::kFullDetail, spot.get()) || record.SetSpotObject(0, spot.get())) {
                const auto k = kindPositions.find(record.GetAttribID());
                if (k != kindPositions.end()) image = kImageFirstKind + k->second;
            }
        } else if (const int t = typeIndex(type); t >= 0) {
            image = kImageFirstType + t;
        }
        rows_.append(static_cast<uint8_t>(kind), id, image,
                     propertyOr<std::string>(spot.get(), spotobj::Label, {}, &com::Variant::toString),
                     propertyOr<bool>(spot.get(), spotobj::Lock, false, &com::Variant::toBool));
    }
    rowsChanged();
}

// ---- the engine's calls

void DBMListCtrl::enableView(bool on) {
    if (!on) clearRows();
    if (view_) view_->setEnabled(on);
}

void DBMListCtrl::refreshView(int flag) {
    refreshList();
    // Fired after the reload, so a container that handles the event finds the new rows.
    if (flag) fire(list::Reflection);
}

void DBMListCtrl::showSearchResults(const com::Variant& spots) {
    if (viewPattern_ != 2) return;
    rebuildImages();
    if (open()) clearRows();
    appendSpots(spots);
    fire(list::Reflection);
}

// Only a list with pattern 3 follows the tree. The arrays are swapped in rather than copied, which
// leaves the caller's variants empty; a null pointer leaves that half of the selection empty.
void DBMListCtrl::takeTreeSelection(com::Variant* kinds, com::Variant* types) {
    if (viewPattern_ != 3) return;
    rebuildImages();
    clearRows();
    kinds_ = com::Variant();
    types_ = com::Variant();
    if (kinds) std::swap(kinds_, *kinds);
    if (types) std::swap(types_, *types);
    if (open()) load();
    fire(list::Reflection);
}


// ---- mouse, keys, menu, sorting

void DBMListCtrl::onClick() {
    // The container hears of the click before the map is asked to move. The engine's setting
    // decides whether a single or a double click shows the spot, so one of the two handlers sends
    // the request and the other only fires its event.
    fireClick();
    if (!engine().dblCentering()) actionRequest(kActionShowOnMap);
}

void DBMListCtrl::onDoubleClick() {
    fireDblClick();
    if (engine().dblCentering()) actionRequest(kActionShowOnMap);
}

void DBMListCtrl::onCurrentChanged(int row) {
    // Qt reports an invalid current cell when the model is reset, which arrives here as -1 and is
    // no selection. Moving between the two columns of one row reports the same row again and fires
    // nothing.
    if (row == -1 || row == lastReported_) return;
    lastReported_ = row;
    fire(list::SelChange);
}

void DBMListCtrl::onKey(int key) {
    // Counts the held rows only. This is right for the end-of-list beep because readAheadFor() has
    // already read past the caret's page.
    const int count = rows_.size();
    const int focused = view_ && view_->currentIndex().isValid() ? view_->currentIndex().row() : -1;
    switch (key) {
    case Qt::Key_Delete:
        if (!engine().IsEditable()) {
            refuse(engine().NotEditableMessage().c_str());
        } else if (!cutRule()) {
            refuse("開かれている又はロックされています。\n処理が実行出来ません。");
        } else {
            deleteSelected();
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        // The caret has not moved yet, so this is the row the key starts from. A value of -1, no
        // current row, beeps as well.
        if (count == 0 || focused <= 0) ui::beep(ui::Icon::Warning);
        break;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        if (count == 0 || focused < 0 || focused == count - 1) ui::beep(ui::Icon::Warning);
        break;
    default: break;
    }
}

void DBMListCtrl::onContextMenu(const QPoint& screenPoint) {
    // The container shows its own menu: it gets the point in screen coordinates, and none of the
    // commands below are offered.
    if (containerMenu_) {
        fire(list::ContextMenuEvent, int32_t{screenPoint.x()}, int32_t{screenPoint.y()});
        return;
    }
    const size_t selected = selectedRows().size();
    const bool cutOk = open() && cutRule();
    const bool lockOk = open() && lockRule();
    // With one locked and one unlocked row selected, anyLocked is true and allLocked false, so
    // both Lock and Unlock are offered. Starting allLocked from the count keeps an empty selection
    // from passing as all locked.
    bool anyLocked = false, allLocked = selected > 0;
    for (int r : selectedRows()) {
        anyLocked = anyLocked || rows_.lock[static_cast<size_t>(r)];
        allLocked = allLocked && rows_.lock[static_cast<size_t>(r)];
    }
    QMenu menu(view_);
    const struct {
        int id;
        const char* text;
        bool enabled;
    } items[] = {{list_cmd::ShowOnMap, "地図表示(&M)", selected == 1},
                 {list_cmd::OpenCard, "カードを開く(&O)", selected == 1},
                 {list_cmd::Cut, "切り取り(&T)\tCtrl+X", cutOk},
                 {list_cmd::Copy, "コピー(&C)\tCtrl+C", selected > 0},
                 {list_cmd::Paste, "貼り付け(&P)\tCtrl+V", open() && pasteTest(QApplication::clipboard()->mimeData())},
                 {list_cmd::Delete, "削除(&D)\tDEL", cutOk},
                 {list_cmd::Lock, "ロック(&L)", lockOk && !allLocked},
                 {list_cmd::Unlock, "ロック解除(&U)", lockOk && anyLocked}};
    for (const auto& item : items) {
        QAction* a = menu.addAction(QString::fromUtf8(item.text));
        a->setData(item.id);
        a->setEnabled(item.enabled);
    }
    if (QAction* chosen = ui::runMenu(menu, screenPoint)) runCommand(chosen->data().toInt());
}

void DBMListCtrl::onHeaderClicked(int column) {
    if (column < 0 || column > 1) return;
    int& order = sortOrders_[column];
    // The first click gives 1, ascending, the next 2, descending, and then they alternate. Each
    // column remembers its own order.
    order = order == 1 ? 2 : 1;
    // All pages must be in before sorting: fetchRows() compares held rows with the query by
    // position, and a sorted store would no longer match.
    completeRows();
    rowsAreView_ = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    sortRows(rows_, column + 1, order == 1);
    if (view_) view_->clearSelection();
    rowsChanged();
    QApplication::restoreOverrideCursor();
}

// ---- drag and drop

void DBMListCtrl::startDrag() {
    if (!open() || selectedRows().empty()) return;
    const com::Variant spots = getSelectedSpotObject(true);
    // Set before the drag begins, so that dragOverAction() can recognise this list as the source
    // and refuse a drop onto itself.
    engine().setDragWindow(listWindow());
    engine().DragSpotObjects(cutRule(), spots);
}

Qt::DropAction DBMListCtrl::dragOverAction(const QMimeData& data, Qt::KeyboardModifiers modifiers) const {
    // A drag window of 0 means no list is the source. It is tested separately because listWindow()
    // is also 0 without a widget, and the two would otherwise compare equal.
    if (!open() || (engine().dragWindow() != 0 && engine().dragWindow() == listWindow())) return Qt::IgnoreAction;
    if (!pasteTest(&data)) return Qt::IgnoreAction;
    return (modifiers & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
}

bool DBMListCtrl::drop(const QMimeData& data, Qt::DropAction action) {
    if (action != Qt::CopyAction && action != Qt::MoveAction) return false;
    // Repeats the checks for callers that did not ask first. Modifiers do not matter here, since
    // only a refusal is looked for and the action was already chosen.
    if (dragOverAction(data, Qt::NoModifier) == Qt::IgnoreAction) return false;
    // Spots moved within their file keep their rows; a move stopped or refused moved nothing.
    if (action == Qt::MoveAction) {
        // An answer, true or false, means the move was dealt with and ends the drop. No answer
        // means it was not such a move, and the data is pasted as for a copy.
        if (const std::optional<bool> moved = moveDropped(data)) return *moved;
    }
    return pasteData(&data);
}

QWidget* DBMListPropPage::createPage(QWidget* parent) { return new QWidget(parent); }

}  // namespace recgrid
