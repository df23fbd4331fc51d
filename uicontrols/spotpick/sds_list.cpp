/*
 * Shows the entries of a spot container as a sortable table and reports the user's actions to the
 * host as events. fillItems reads the container into rows_, sortItems puts them into display
 * order, and the Qt model answers the view straight from rows_, columns_ and fields_, so a row
 * number means a place in the current display order. Row changes go through the model's reset,
 * which also drops the view's selection. Opening a folder or moving up ends in
 * setCurrentContainer, which refills the list before the host hears of it. Without a view,
 * refills, sorting and styling do nothing.
 */
#include "uicontrols/spotpick/sds_list.h"

#include "appservices/spot_container.h"
#include "chartview/shared/spot_data_object.h"
#include "platform/com/control/stock_font_page.h"
#include "platform/com/property_bag.h"
#include "platform/com/safearray.h"
#include "platform/text/ascii_case.h"
#include "platform/text/cp932.h"
#include "platform/ui/wait_cursor.h"
#include "uicontrols/common/row_look.h"
#include "uicontrols/spotpick/object_path_set.h"

#include <QAbstractTableModel>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <set>

namespace spotpick {

using dirclient::CObjectPathSet;
using dirclient::CSpotItemData;
using dirclient::OBJECTPATH;
using spotdir::ISpotContainer;

namespace {

constexpr control::StockProperty kPersistedStock[] = {control::StockProperty::BorderStyle,
                                                      control::StockProperty::Enabled,
                                                      control::StockProperty::Appearance, control::StockProperty::Font};
constexpr com::CLSID kPages[] = {CLSID_SdsListPropPage, control::CLSID_StockFontPage};
// Positions in the image lists used for a row whose object offers no picture of its own.
constexpr int kSpotImage = 0;
constexpr int kFolderImage = 1;
// How long the pointer rests on a row before hover selection takes it: the system's default
// mouse hover time.
constexpr int kHoverTimeMs = 400;

// Serves both as the test for a container and as the way to reach it: null comes back for a null
// object and for one without the interface.
Ptr<ISpotContainer> containerOf(com::IUnknown* object) {
    Ptr<ISpotContainer> c;
    if (!object || object->QueryInterface(ISpotContainer::iid, c.putVoid()) != com::S_OK) return nullptr;
    return c;
}


Qt::Alignment alignmentOf(int format) {
    switch (format) {
    case 1: return Qt::AlignHCenter | Qt::AlignVCenter;
    case 2: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Text columns sort on the texts' code-page bytes with ASCII letters folded; the second byte of a
// double-byte character is never folded.
int compareCp932Folded(const std::string& a, const std::string& b) {
    // Characters the code page lacks become '?', so two texts that differ only in such characters
    // compare as equal.
    const std::string x = text::utf8ToCp932(a, u'?'), y = text::utf8ToCp932(b, u'?');
    auto folded = [](const std::string& s) {
        std::string out;
        out.reserve(s.size());
        for (std::size_t i = 0; i < s.size();) {
            const std::size_t n = text::cp932CharLength(s, i);
            // Lead and second bytes are copied together: ア is 83 41 in hex, and folding its second
            // byte as the letter A would give 83 61, which is ヂ.
            out += n == 1 ? text::toLowerAscii(std::string_view(s).substr(i, 1)) : s.substr(i, n);
            i += n;
        }
        return out;
    };
    const std::string fx = folded(x), fy = folded(y);
    // std::string compares bytes as unsigned values, so double-byte characters sort after ASCII
    // ones.
    return fx < fy ? -1 : (fx > fy ? 1 : 0);
}

}  // namespace

const control::ControlInfo SdsList::controlInfo{.toolboxBitmap = 2,
                                                .propertyPages = kPages,
                                                .persistedStock = kPersistedStock};

// The rows as the view sees them: texts answered when the view asks.
class SdsListModel : public QAbstractTableModel {
public:
    SdsListModel(SdsList& control, QObject* parent) : QAbstractTableModel(parent), control_(control) {}
    // A valid parent means the view asks for children of a cell; a table has none, hence 0.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(control_.rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(control_.columns_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        if (role == Qt::DisplayRole) return QString::fromStdString(control_.cellText(index.row(), index.column()));
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(alignmentOf(control_.columns_.at(static_cast<std::size_t>(index.column())).alignment));
        const SdsList::Row& row = control_.rows_.at(static_cast<std::size_t>(index.row()));
        if (index.column() == 0 && role == Qt::DecorationRole && control_.images_.valid(row.image))
            return QPixmap::fromImage(control_.images_.image(row.image));
        if (index.column() == 0 && role == kImageRole) return row.image;
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
        const CListField& c = control_.columns_.at(static_cast<std::size_t>(section));
        if (role == Qt::DisplayRole) return QString::fromStdString(c.display);
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(alignmentOf(c.alignment));
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
    }
    // The change runs between the two reset calls so that the view does not ask for rows that are
    // half replaced. The reset also clears the selection without a selectionChanged signal, so a
    // caller that wants to keep the selection must save and restore it, as sortItems does.
    void reset(const std::function<void()>& change) {
        beginResetModel();
        change();
        endResetModel();
    }

private:
    SdsList& control_;
};

// The report view: opening rows by double click and Enter, the context menu point, the header's
// sort clicks and the drag of the selected spots; with hover selection, the row the pointer
// rests on is selected and one click opens it.
class SdsListWidget : public QTableView {
public:
    SdsListWidget(SdsList& control, QWidget* parent) : QTableView(parent), control_(control) {
        look_ = new uicontrols::RowLookDelegate(this);
        // Single shot and restarted by each move: with moves at 0 ms and 300 ms the timer fires
        // once, at 700 ms.
        hover_.setSingleShot(true);
        hover_.setInterval(kHoverTimeMs);
        connect(&hover_, &QTimer::timeout, this, [this] { selectRested(); });
        verticalHeader()->hide();
        // The row height follows the font in use at construction: a font height of 12 gives rows
        // of 18 pixels.
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
        setShowGrid(false);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setIconSize(kSmallImageSize);
        setWordWrap(false);
        setDragEnabled(true);
        setDragDropMode(QAbstractItemView::DragOnly);
        horizontalHeader()->setHighlightSections(false);
        horizontalHeader()->setMinimumSectionSize(8);  // the order column is 18 pixels wide
        connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { control_.headerClicked(c); });
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        // The base class is not called, so Qt's own double click handling does not run for the
        // list.
        if (e->button() != Qt::LeftButton) return;
        // With no selected row the double click is swallowed.
        if (control_.selectedRows().empty()) return;
        control_.openFirstSelected(true);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The base class goes first, so that the selection is settled by the time the host hears
        // of the click.
        QTableView::mouseReleaseEvent(e);
        const QPoint at = e->position().toPoint();
        if (e->button() != Qt::LeftButton || !viewport()->rect().contains(at)) return;
        ui::guarded(control::kHostEventHandler, [&] { control_.fireClick(); });
        if (control_.hoverSelect_) {
            // Looked up after the Click event, because the host's handler may have refilled or
            // sorted the list; the row opened is the one now under the pointer.
            const QModelIndex under = indexAt(at);
            if (under.isValid()) control_.activateRow(under.row());
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (control_.hoverSelect_ && e->buttons() == Qt::NoButton) {
            rested_ = e->position().toPoint();
            hover_.start();
        }
        QTableView::mouseMoveEvent(e);
    }
    bool viewportEvent(QEvent* e) override {
        // Without this, a rest begun on the last row would still select it after the pointer has
        // left the list.
        if (e->type() == QEvent::Leave) hover_.stop();
        return QTableView::viewportEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) control_.openFirstSelected(true);
        QTableView::keyPressEvent(e);
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        uicontrols::fireContextMenu(control_, sds_list_events::ContextMenu, *e);
        e->accept();
    }
    void startDrag(Qt::DropActions) override {
        QMimeData* data = control_.dragData();
        if (!data) return;  // nothing selected: no drag
        auto* drag = new QDrag(this);
        // The drag takes over the data, which ends the ownership dragData handed out.
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
    }

private:
    friend class SdsList;
    void selectRested() {
        // Checked again because the setting or the view's size may have changed while the timer
        // ran.
        if (!control_.hoverSelect_ || !viewport()->rect().contains(rested_)) return;
        const QModelIndex under = indexAt(rested_);
        // A row already selected is left alone: ClearAndSelect would reduce a selection of several
        // rows to this one and fire SelChanged for the others.
        if (!under.isValid() || selectionModel()->isRowSelected(under.row(), {})) return;
        selectionModel()->setCurrentIndex(under, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    SdsList& control_;
    uicontrols::RowLookDelegate* look_;
    QTimer hover_;
    QPoint rested_;
};

SdsList::SdsList() = default;

// The list's own part goes first; its selection model must not call back into it either.
SdsList::~SdsList() {
    if (auto* v = view()) v->selectionModel()->blockSignals(true);
}

// Null until createWidget has run and again once Qt has destroyed the widget, as the QPointer
// clears itself. The model belongs to the view, so a non-null view is also the condition for using
// model_.
QTableView* SdsList::view() const { return static_cast<QTableView*>(view_.data()); }

void SdsList::setCurrentContainer(const Ptr<com::IUnknown>& value) {
    // A null value passes this test on purpose: it clears the current container and empties the
    // list.
    if (value && !containerOf(value.get())) return;  // not a container: ignored
    // Kept by identity, so the same object handed over through another interface is the same.
    Ptr<com::IUnknown> identity;
    if (value) value->QueryInterface(com::IUnknown::iid, identity.putVoid());
    changeContainer(identity);
}

void SdsList::changeContainer(const Ptr<com::IUnknown>& value) {
    if (value.get() == container_.get()) return;  // the same pointer: nothing
    container_ = value;
    // The rows are replaced before the change is announced, so a host that reads Items in its
    // handler gets the new container's objects.
    refill();
    setModified();
    firePropertyChangedEvent(sds_list::CurrentContainer);
}

void SdsList::setShowFolder(bool on) {
    showFolder_ = on;
    refill();
    setModified();
    firePropertyChangedEvent(sds_list::ShowFolder);
}

void SdsList::addField(const std::string& field, const std::string& display, int32_t width, int32_t format) {
    // Formats other than 1 and 2 are stored as 0, left aligned.
    fields_.push_back({field, display, width, format == 1 || format == 2 ? static_cast<int>(format) : 0});
    // A repaint is enough, because cell texts are looked up in fields_ by position as they are
    // drawn. Once the widget exists, the number of columns, their titles and their widths stay as
    // built.
    refreshView();
}

void SdsList::queryStatus(int32_t, int32_t* flags) {
    // Answers 0 whatever the command; a null pointer is allowed.
    if (flags) *flags = 0;
}

void SdsList::execCommand(int32_t, int32_t, com::Variant*, com::Variant*) {}



void SdsList::refreshView() {
    if (QTableView* v = view()) v->viewport()->update();
}

void SdsList::refill() {
    if (!view()) return;  // filled when the widget is made
    // The old rows go first because fillItems resets the image lists that their image numbers
    // point into. The selection goes with them, so the sort after filling has none to restore.
    model_->reset([&] { rows_.clear(); });
    fillItems();
    refreshView();
}

void SdsList::fillItems() {
    ui::WaitCursor wait;
    std::vector<Row> rows;
    // Starts again from the built-in strips, so pictures taken from the previous container's
    // objects do not pile up.
    images_.reset({smallStrip(), largeStrip()}, {kSmallImageSize, kLargeImageSize});
    if (Ptr<ISpotContainer> c = containerOf(container_.get())) {
        OBJECTPATH** entries = nullptr;
        int32_t count = 0;
        if (com::SUCCEEDED(c->EnumObjectPath(&entries, &count))) {
            CObjectPathSet set;
            if (count > 0) {
                set.Fill(entries, count, true);
            } else if (entries) {
                // An answer without entries may still bring an array; the set does not get to see
                // it, so it is freed here.
                dirclient::FreeObjectPathArray(entries, 0);
            }
            for (OBJECTPATH* entry = set.First(); entry; entry = set.Next()) {
                // Bit 0 of Attribute marks a folder; openItem relies on the same bit.
                const bool folder = entry->Attribute & 1;
                if (folder && !showFolder_) continue;
                Ptr<com::IUnknown> object;
                // An entry whose object cannot be had gets no row, so ItemCount can be lower than
                // the container's count.
                if (com::FAILED(c->GetObject(entry, object.put())) || !object) continue;
                Row row;
                row.folder = folder;
                // rows.size() is the position among the rows kept so far: if a hidden folder comes
                // first and two spots follow, the spots get 0 and 1.
                row.data = std::make_unique<CSpotItemData>(object.get(), entry, static_cast<int32_t>(rows.size()));
                if (folder) {
                    Ptr<com::IUnknown> picture = folderPicture(object.get());
                    row.image = picture ? iconPosition(images_, picture.get(), kFolderImage) : kFolderImage;
                } else {
                    Ptr<com::IUnknown> picture = spotPicture(object.get());
                    row.image = picture ? iconPosition(images_, picture.get(), kSpotImage) : kSpotImage;
                }
                rows.push_back(std::move(row));
            }
        }
    }
    // The rows are built aside and moved in within one reset; sortItems then applies the column
    // and direction last chosen, so a refill keeps the user's sorting.
    model_->reset([&] { rows_ = std::move(rows); });
    sortItems();
}

std::string SdsList::fieldText(const Row& row, std::size_t field) const {
    if (field >= fields_.size()) return {};
    const std::string& name = fields_[field].field;
    if (name.empty()) return {};
    const OBJECTPATH* path = row.data->path().get();
    // The name comes from the path entry, not from the object's property bag, so it needs no call
    // to the object.
    if (name == "Name") return path && path->Name ? std::string(com::bstrView(path->Name)) : std::string();
    Ptr<com::IPropertyBag> bag;
    com::IUnknown* object = row.data->object();
    if (!object || object->QueryInterface(com::IPropertyBag::iid, bag.putVoid()) != com::S_OK || !bag) return {};
    com::Variant value;
    // A failed Read gives up only when it also left the value empty; a value delivered along with
    // an error code is still shown.
    if (com::FAILED(bag->Read(name.c_str(), &value, nullptr)) && value.isEmpty()) return {};
    com::Variant converted;
    // A value that cannot be turned into text shows as an empty cell.
    if (com::FAILED(com::VariantChangeType(&converted, &value, 0, com::VT_BSTR))) return {};
    return converted.toString();
}

std::string SdsList::cellText(int row, int column) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return {};
    const Row& r = rows_[static_cast<std::size_t>(row)];
    if (column == 0) {
        const OBJECTPATH* path = r.data->path().get();
        return path ? std::to_string(path->Order) : std::string();
    }
    // Column 0 is the order column, so column 1 shows fields_[0] and so on. If the host has since
    // removed fields, fieldText answers empty for the columns left over.
    return fieldText(r, static_cast<std::size_t>(column - 1));
}

int SdsList::compareRows(const Row& x, const Row& y) const {
    const OBJECTPATH* px = x.data->path().get();
    const OBJECTPATH* py = y.data->path().get();
    if (!px || !py) return 0;
    // This comes before the column's own comparison, so folders and spots stay in two blocks.
    // sortItems swaps the arguments for the other direction, so folders lead when sortFlag_ is
    // true and trail when it is false.
    if (x.folder != y.folder) return x.folder ? -1 : 1;
    // The sign is reversed here compared with text columns. For orders 1 and 2 the result is 1, so
    // sortFlag_ true lists 2 before 1, and the initial false lists 1, 2, 3.
    if (sortColumn_ == 0) return (py->Order > px->Order) - (py->Order < px->Order);
    // The texts are read from the objects again for each comparison, so sorting a long list by a
    // field makes many property reads.
    return compareCp932Folded(fieldText(x, static_cast<std::size_t>(sortColumn_ - 1)),
                               fieldText(y, static_cast<std::size_t>(sortColumn_ - 1)));
}

void SdsList::sortItems() {
    QTableView* v = view();
    if (!v) return;
    // The selection follows its rows through the sort.
    std::set<const CSpotItemData*> selected;
    // Rows are remembered by their data's address, which stays the same when the sort moves the
    // unique_ptr; row numbers would not.
    for (int r : selectedRows()) selected.insert(rows_[static_cast<std::size_t>(r)].data.get());
    model_->reset([&] {
        // Stable, so rows that compare equal keep the order they had from the previous sort.
        std::stable_sort(rows_.begin(), rows_.end(), [&](const Row& a, const Row& b) {
            return (sortFlag_ ? compareRows(a, b) : compareRows(b, a)) < 0;
        });
    });
    if (selected.empty()) return;
    // The same rows are selected as before, so the host must not get SelChanged for putting them
    // back.
    QSignalBlocker quiet(v->selectionModel());
    QItemSelection keep;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (selected.count(rows_[i].data.get())) {
            keep.select(model_->index(static_cast<int>(i), 0),
                        model_->index(static_cast<int>(i), model_->columnCount() - 1));
        }
    }
    v->selectionModel()->select(keep, QItemSelectionModel::Select);
}

void SdsList::headerClicked(int column) {
    // A click on the current column turns the direction round; another column starts with true. As
    // the list begins on column 0 with false, the first click there gives the highest order first.
    sortFlag_ = column == sortColumn_ ? !sortFlag_ : true;
    sortColumn_ = column;
    sortItems();
}

std::vector<int> SdsList::selectedRows() const {
    std::vector<int> out;
    QTableView* v = view();
    if (!v || !v->selectionModel()) return out;
    for (const QModelIndex& i : v->selectionModel()->selectedRows()) out.push_back(i.row());
    // Qt gives the rows in no promised order; sorted, the front is the topmost one, which
    // openFirstSelected opens.
    std::sort(out.begin(), out.end());
    return out;
}

void SdsList::openItem(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return;
    Row& r = rows_[static_cast<std::size_t>(row)];
    const OBJECTPATH* path = r.data->path().get();
    // Spots do not open; for them the caller's DblClick event is all that happens.
    if (!path || !(path->Attribute & 1)) return;
    // Holds the folder on its own: setCurrentContainer refills rows_, which destroys r, its data
    // and path. None of them may be used after the next line.
    Ptr<com::IUnknown> folder(r.data->object());
    setCurrentContainer(folder);
    ui::guarded(control::kHostEventHandler, [&] { fire(sds_list_events::FolderChanged); });
}

void SdsList::activateRow(int row) {
    openItem(row);
    ui::guarded(control::kHostEventHandler, [&] { fireDblClick(); });
}

void SdsList::openFirstSelected(bool dblClick) {
    const std::vector<int> rows = selectedRows();
    if (rows.empty()) return;
    openItem(rows.front());
    // Fired after the folder has opened, and for spots too. The selection the user clicked is gone
    // by then if the row was a folder.
    if (dblClick) ui::guarded(control::kHostEventHandler, [&] { fireDblClick(); });
}

void SdsList::moveUp() {
    Ptr<ISpotContainer> c = containerOf(container_.get());
    if (!c) return;
    Ptr<ISpotContainer> parent;
    // At the top of the tree, or when the parent cannot be had, the list stays as it is and no
    // event fires.
    if (com::FAILED(c->GetParent(parent.put())) || !parent) return;
    setCurrentContainer(Ptr<com::IUnknown>(parent.get()));
    ui::guarded(control::kHostEventHandler, [&] { fire(sds_list_events::FolderChanged); });
}

com::Variant SdsList::objectsOf(const std::vector<int>& rows) const {
    // No rows gives an empty Variant rather than an array of length 0; dragData tests for that to
    // call off a drag.
    if (rows.empty()) return {};
    com::SafeArray array(com::VT_DISPATCH, static_cast<uint32_t>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Ptr<com::IDispatch> object;
        if (com::IUnknown* o = rows_[static_cast<std::size_t>(rows[i])].data->object())
            o->QueryInterface(com::IDispatch::iid, object.putVoid());
        const int32_t index = static_cast<int32_t>(i);
        // An object without IDispatch leaves a null element, so element i still belongs to
        // rows[i].
        com::check(com::SafeArrayPutElement(array.get(), &index, object.get()));
    }
    com::Variant out;
    out.vt = com::VT_ARRAY | com::VT_DISPATCH;
    out.parray = array.detach();
    return out;
}

com::Variant SdsList::items() const {
    std::vector<int> all(rows_.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    return objectsOf(all);
}

com::Variant SdsList::selectedItems() const { return objectsOf(selectedRows()); }

int32_t SdsList::itemCount() const { return view() ? static_cast<int32_t>(rows_.size()) : 0; }

int32_t SdsList::selectedItemCount() const { return static_cast<int32_t>(selectedRows().size()); }

QMimeData* SdsList::dragData() const {
    com::Variant spots = selectedItems();
    if (spots.isEmpty()) return nullptr;
    auto data = std::make_unique<QMimeData>();
    // On failure the unique_ptr frees the data, and the drag does not start.
    if (!chartview::putSpots(*data, spots)) return nullptr;
    return data.release();
}

bool SdsList::selectRow(int row) {
    QTableView* v = view();
    if (!v || row < 0 || row >= model_->rowCount()) return false;
    v->selectionModel()->setCurrentIndex(model_->index(row, 0),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    v->setFocus(Qt::OtherFocusReason);
    return true;
}

void SdsList::settingWritten(bool& setting, bool on, com::DISPID id) {
    // setting refers to the member itself, so applyStyles already sees the new value; the host is
    // told last, when the view has changed.
    setting = on;
    applyStyles();
    setModified();
    firePropertyChangedEvent(id);
}

void SdsList::applyStyles() {
    // Sets the whole look from the members each time, so it can be called after any change. Before
    // the widget exists it does nothing, and createWidget calls it later.
    QTableView* v = view();
    if (!v) return;
    v->setSelectionMode(multiSelect_ ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    v->setShowGrid(gridLines_);
    v->horizontalHeader()->setVisible(!noColumnHeader_);
    v->horizontalHeader()->setSectionsClickable(!noSortHeader_);
    v->horizontalHeader()->setSectionsMovable(headerDragDrop_);
    // Without mouse tracking Qt sends move events only while a button is down, and the hover timer
    // would not start.
    v->setMouseTracking(hoverSelect_);
    v->viewport()->setAttribute(Qt::WA_Hover, hoverSelect_);
    v->viewport()->setCursor(hoverSelect_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    v->setFrameShape(borderStyle() ? QFrame::Box : QFrame::NoFrame);
    // Rows that open on one click show which one the pointer is on; HotTracking has no look.
    auto* w = static_cast<SdsListWidget*>(v);
    w->look_->setLook({.showSelAlways = showSelAlways_, .hotTracking = hoverSelect_});
    if (!hoverSelect_) w->hover_.stop();
}

QWidget* SdsList::createWidget(QWidget* parent) {
    auto* v = new SdsListWidget(*this, parent);
    v->setFont(uicontrols::fontOf(*this));
    model_ = new SdsListModel(*this, v);
    view_ = v;
    images_.reset({smallStrip(), largeStrip()}, {kSmallImageSize, kLargeImageSize});
    // Added behind the fields the host gave beforehand: with fields A and B the columns are order,
    // A, B, Name.
    fields_.push_back({"Name", "名称", 200, 0});
    // The columns are built here only: later field changes change what a column shows.
    columns_.clear();
    columns_.push_back({"", "..", 18, 0});
    for (const CListField& f : fields_) columns_.push_back(f);
    // The order of steps counts here: header sections exist once the model with its columns is
    // set, and setModel creates the selection model that the connection below needs.
    v->setModel(model_);
    for (std::size_t i = 0; i < columns_.size(); ++i)
        v->horizontalHeader()->resizeSection(static_cast<int>(i), columns_[i].width);
    QObject::connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, v,
                     [this](const QItemSelection& selected, const QItemSelection& deselected) {
                         // A row is reported once per column, and the set reduces that to one.
                         // SelChanged then fires once for each row that changed: moving a single
                         // selection from row 2 to row 5 fires it twice.
                         std::set<int> changed;
                         for (const QModelIndex& i : selected.indexes()) changed.insert(i.row());
                         for (const QModelIndex& i : deselected.indexes()) changed.insert(i.row());
                         for (std::size_t n = 0; n < changed.size(); ++n)
                             ui::guarded(control::kHostEventHandler, [&] { fire(sds_list_events::SelChanged); });
                     });
    applyStyles();
    fillItems();
    fontLink_.follow();
    return v;
}

void SdsList::onWindowCreated() {
    ui::guarded(control::kHostEventHandler, [&] { fire(sds_list_events::ReadyCreate); });
}

void SdsList::firePropertyChangedEvent(com::DISPID id) {
    // The border style is a stock property and does not pass through settingWritten, so its change
    // reaches the view from here.
    if (id == control::DISPID_BORDERSTYLE) applyStyles();
    ListControl::firePropertyChangedEvent(id);
}

void SdsList::exchangeProperties(control::PropertyExchange& px) {
    ControlCore::exchangeProperties(px);
    // Taken before the exchange, which writes showFolder_ directly and bypasses setShowFolder and
    // its refill.
    const bool folderBefore = showFolder_;
    // The defaults given here are the same as the members' initial values in the class; the two
    // should be changed together.
    px.exchange("MultiSelect", multiSelect_, true);
    px.exchange("ShowSelAlways", showSelAlways_, false);
    px.exchange("NoColumnHeader", noColumnHeader_, false);
    px.exchange("NoSortHeader", noSortHeader_, false);
    px.exchange("GridLines", gridLines_, false);
    px.exchange("FlatScrollBar", flatScrollBar_, false);
    px.exchange("FullRowSelect", fullRowSelect_, true);
    px.exchange("HoverSelect", hoverSelect_, false);
    px.exchange("HeaderDragDrop", headerDragDrop_, true);
    px.exchange("HotTracking", hotTracking_, false);
    px.exchange("ShowFolder", showFolder_, false);
    if (px.isLoading()) {
        applyStyles();
        // A loaded font is a new font object.
        followFont();
        // The other settings affect the look alone, but this one decides which entries become
        // rows, so the container has to be read again.
        if (showFolder_ != folderBefore) refill();
    }
}

}  // namespace spotpick
