/*
 * Shows the items of a COM collection as rows of a one-column Qt tree widget and lets the user
 * step into nested collections and back out. Writing Item, opening a folder row and MoveUp lead to
 * show, which replaces collection_ and has fill rebuild the rows; fill also records in path_ the
 * collections that MoveUp walks back along. While rows are rebuilt or sorted, filling_ keeps
 * rowsChanged from reporting those changes to the host. A setting write replaces the widget, which
 * starts empty, so a fill has to follow it.
 */
#include "uicontrols/listpanel/coll_list_view.h"

#include "platform/ui/event_guard.h"
#include "uicontrols/common/row_look.h"
#include "uicontrols/listpanel/coll_widgets.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QTreeWidget>

#include <algorithm>

namespace listpanel {

namespace {

constexpr control::StockProperty kListViewPersistedStock[] = {
    control::StockProperty::BorderStyle, control::StockProperty::Enabled, control::StockProperty::Appearance};
constexpr com::CLSID kListViewPages[] = {CLSID_CollListViewPropPage};
constexpr QSize kSmallImage(16, 16);
constexpr QSize kLargeImage(32, 32);
constexpr int kItemImage = 0;
constexpr int kListViewFolderImage = 1;
constexpr int kNameColumnWidth = 150;

// A row and the item it shows; the row holds a reference to it for as long as the row exists.
class ListRow : public QTreeWidgetItem {
public:
    ListRow(Ptr<com::IUnknown> item, bool folder) : item_(std::move(item)), folder_(folder) {}
    com::IUnknown* item() const { return item_.get(); }
    bool folder() const { return folder_; }

private:
    Ptr<com::IUnknown> item_;
    bool folder_;
};

// The cast is unchecked: it holds because fill, which makes the rows, creates each one as a
// ListRow.
ListRow* rowOf(QTreeWidgetItem* i) { return static_cast<ListRow*>(i); }

// The bytes a name sorts by: its form in the code page the names were shown in.
std::string sortKeyOf(com::IUnknown* item) {
    // sortByColumn calls this after taking the row off the widget, so an exception escaping from
    // here would lose that row and the ones taken before it.
    try {
        Ptr<ICoreBag> bag;
        if (!item || item->QueryInterface(ICoreBag::iid, bag.putVoid()) != com::S_OK || !bag) return {};
        return nameSortKey(rowName(bag.get()));
    } catch (...) {
        // An item that cannot be read sorts first.
        return {};
    }
}

}  // namespace

const control::ControlInfo CollListView::controlInfo{
    .toolboxBitmap = 3, .propertyPages = kListViewPages, .persistedStock = kListViewPersistedStock};

// The report widget: the control hears of presses before the selection changes, double clicks
// and Return (which open folder rows), header clicks, the context menu and every row change.
class ListViewWidget : public QTreeWidget {
public:
    ListViewWidget(CollListView& control, QWidget* parent) : QTreeWidget(parent), control_(control) {
        setColumnCount(1);
        setHeaderLabels({QString::fromUtf8("名称")});
        header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        header()->setStretchLastSection(false);
        setColumnWidth(0, kNameColumnWidth);
        setRootIsDecorated(false);
        setItemsExpandable(false);
        setIconSize(kSmallImage);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        look_ = new uicontrols::RowLookDelegate(this);
        // Qt emits sectionClicked just while the sections are clickable, so NoSortHeader switches
        // sorting off through applySettings and needs no test here.
        connect(header(), &QHeaderView::sectionClicked, this, [this](int c) { control_.sortByColumn(c); });
        connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { control_.rowsChanged(); });
        connect(this, &QTreeWidget::currentItemChanged, this, [this] { control_.rowsChanged(); });
        // Ticking a check box arrives as itemChanged, so the host gets SelChanged for check marks
        // as well as for the selection.
        connect(this, &QTreeWidget::itemChanged, this, [this] { control_.rowsChanged(); });
        // Without mouse tracking Qt still emits itemEntered while a button is held, hence the test
        // of hoverSelect_ in the handler.
        connect(this, &QTreeWidget::itemEntered, this, [this](QTreeWidgetItem* row) {
            if (control_.hoverSelect_) setCurrentItem(row);
        });
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) ui::guarded(control::kHostEventHandler, [&] { control_.fireClick(); });
        QTreeWidget::mousePressEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        // Opening a folder clears the rows, so row must not be used after this call; the host's
        // DblClick handler already finds the folder's contents on show.
        if (QTreeWidgetItem* row = itemAt(e->position().toPoint())) control_.open(row);
        ui::guarded(control::kHostEventHandler, [&] { control_.fireDblClick(); });
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            for (int i = 0; i < topLevelItemCount(); ++i) {
                if (topLevelItem(i)->isSelected()) {
                    // The topmost selected row decides, folder or not. The loop has to stop here
                    // because opening a folder replaces the rows it is walking.
                    control_.open(topLevelItem(i));
                    break;
                }
            }
            return;
        }
        QTreeWidget::keyPressEvent(e);
    }
    void contextMenuEvent(QContextMenuEvent* e) override { fireContextMenu(control_, list_view_events::ContextMenu, *e); }

private:
    friend class CollListView;
    CollListView& control_;
    uicontrols::RowLookDelegate* look_;
};

CollListView::CollListView() = default;

CollListView::~CollListView() = default;

QTreeWidget* CollListView::view() const { return qobject_cast<QTreeWidget*>(widget()); }

// Answers the collection now on show, which after open or MoveUp is not the one the host last
// wrote; null when there is none.
Ptr<com::IUnknown> CollListView::item() const {
    Ptr<com::IUnknown> out;
    if (collection_) collection_->QueryInterface(com::IUnknown::iid, out.putVoid());
    return out;
}

// A value that yields no collection empties the list. path_ is kept, so MoveUp can go back to a
// collection written earlier.
void CollListView::setItem(const Ptr<com::IUnknown>& value) {
    show(collectionOf(value.get()));
    setModified();
}



void CollListView::show(Ptr<IObjectCollection> collection) {
    collection_ = std::move(collection);
    fill();
}

void CollListView::fill() {
    QTreeWidget* v = view();
    if (!v) return;  // shown at the next fill once the widget exists
    RedrawOff redraw(v);
    FlagScope filling(filling_);
    v->clear();
    if (!collection_) return;
    // A collection already on the path is not added twice: with the path at A, B, a refill of B
    // after a setting write leaves it at A, B.
    const bool known = std::any_of(path_.begin(), path_.end(), [&](const auto& p) { return p.get() == collection_.get(); });
    if (!known) path_.push_back(collection_);
    int32_t count = 0;
    com::check(collection_->get_Count(&count));
    for (int32_t i = 1; i <= count; ++i) {
        Ptr<com::IUnknown> item;
        com::check(collection_->get_Item(i, item.put()));
        Ptr<ICoreBag> bag;
        Ptr<IObjectCollection> nested;
        if (item) {
            item->QueryInterface(ICoreBag::iid, bag.putVoid());
            item->QueryInterface(IObjectCollection::iid, nested.putVoid());
        }
        if (nested && !showFolder_) break;  // the rest of the collection stays out
        if (!bag) continue;
        Ptr<com::IUnknown> identity;
        item->QueryInterface(com::IUnknown::iid, identity.putVoid());
        auto* row = new ListRow(identity, static_cast<bool>(nested));
        row->setText(0, QString::fromStdString(rowName(bag.get())));
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (checkBoxes_) flags |= Qt::ItemIsUserCheckable;
        row->setFlags(flags);
        // Qt draws a check box once the row has a check state; the flag alone would show none.
        if (checkBoxes_) row->setCheckState(0, Qt::Unchecked);
        if (showIcon_ && images_.size() > 0) {
            int image = nested ? kListViewFolderImage : kItemImage;
            ui::guarded(ui::silentBecause("a row whose picture cannot be read keeps the default image"), [&] {
                Ptr<com::IUnknown> picture = rowPicture(bag.get());
                image = picturePosition(images_, picture.get(), image);
            });
            row->setIcon(0, QIcon(QPixmap::fromImage(images_.image(image))));
            row->setData(0, kImageRole, image);
        }
        // Skipped items leave gaps in i, so the position is capped at the row count: if item 2 has
        // no bag, item 3 asks for position 2 while one row exists and goes in at 1. The widget
        // owns the row from here.
        v->insertTopLevelItem(std::min(i - 1, v->topLevelItemCount()), row);
    }
}

void CollListView::open(QTreeWidgetItem* row) {
    if (!row) return;
    // The local reference keeps the folder alive while fill destroys the row that held it.
    Ptr<IObjectCollection> nested = collectionOf(rowOf(row)->item());
    if (!nested) return;
    ui::guarded(ui::silentBecause("a folder that cannot be read shows what was read of it"), [&] {
        show(nested);
    });
}

// With path A, B, C and C on show, C is dropped and B is shown; fill finds B on the path and adds
// nothing. On the oldest collection, or with fewer than two on the path, nothing happens.
void CollListView::MoveUp() {
    if (path_.size() < 2 || com::sameObject(collection_.get(), path_.front().get())) return;
    Ptr<IObjectCollection> previous = collectionOf(path_[path_.size() - 2].get());
    path_.pop_back();
    show(previous);
}

void CollListView::sortByColumn(int column) {
    // ascending_ starts false and sortColumn_ 0, so the first click on the name column gives
    // ascending and the second descending. fill neither sorts nor resets this: a newly shown
    // collection appears in its own order and the next click carries on the alternation.
    ascending_ = column == sortColumn_ ? !ascending_ : true;
    sortColumn_ = column;
    QTreeWidget* v = view();
    if (!v) return;
    FlagScope filling(filling_);
    std::vector<std::pair<std::string, QTreeWidgetItem*>> rows;
    while (v->topLevelItemCount() > 0) {
        QTreeWidgetItem* row = v->takeTopLevelItem(0);
        rows.emplace_back(sortKeyOf(rowOf(row)->item()), row);
    }
    // Rows with equal names keep their present order in both directions, as the descending case
    // swaps the operands and does not negate the result.
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        return ascending_ ? a.first < b.first : b.first < a.first;
    });
    for (auto& [key, row] : rows) v->addTopLevelItem(row);
}

Ptr<com::IUnknown> CollListView::selectedItem() const {
    QTreeWidget* v = view();
    if (!v) return nullptr;
    std::vector<Ptr<com::IUnknown>> chosen;
    for (int i = 0; i < v->topLevelItemCount(); ++i)
        if (v->topLevelItem(i)->isSelected()) chosen.emplace_back(rowOf(v->topLevelItem(i))->item());
    return chosen.empty() ? nullptr : newCollectionOf(chosen);
}

Ptr<com::IUnknown> CollListView::checkedItem() const {
    QTreeWidget* v = view();
    if (!checkBoxes_ || !v) return nullptr;
    std::vector<Ptr<com::IUnknown>> checked;
    for (int i = 0; i < v->topLevelItemCount(); ++i)
        if (v->topLevelItem(i)->checkState(0) == Qt::Checked) checked.emplace_back(rowOf(v->topLevelItem(i))->item());
    return checked.empty() ? nullptr : newCollectionOf(checked);
}

void CollListView::rowsChanged() {
    if (filling_) return;
    ui::guarded(control::kHostEventHandler, [&] { fire(list_view_events::SelChanged); });
}

// v must come from createWidget, as look_ is reached by an unchecked cast to ListViewWidget.
void CollListView::applySettings(QTreeWidget* v) {
    v->setSelectionMode(multiSelect_ ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    v->setHeaderHidden(noColumnHeader_);
    v->header()->setSectionsClickable(!noSortHeader_);
    v->header()->setSectionsMovable(headerDragDrop_);
    v->setMouseTracking(hoverSelect_);
    v->setAllColumnsShowFocus(fullRowSelect_);
    v->setFrameShape(borderStyle() ? QFrame::Box : QFrame::NoFrame);
    // HotTracking has no look of its own: the list shows it no differently.
    static_cast<ListViewWidget*>(v)->look_->setLook(
        {.fullRowSelect = fullRowSelect_, .showSelAlways = showSelAlways_, .gridLines = gridLines_});
}

QWidget* CollListView::createWidget(QWidget* parent) {
    // The image lists are built again with the widget, forgetting every picture met before.
    if (showIcon_)
        images_.reset({bitmapStrip(kSmallBitmap), bitmapStrip(kLargeBitmap)}, {kSmallImage, kLargeImage});
    else
        images_.reset({{}, {}}, {kSmallImage, kLargeImage});
    auto* v = new ListViewWidget(*this, parent);
    v->setFont(uicontrols::fontOf(*this));
    applySettings(v);
    fontLink_.follow();
    return v;
}


void CollListView::onWindowCreated() { fire(list_view_events::ReadyCreate); }

// The field is stored first because applySettings and createWidget read it. The new widget has no
// rows, so fill follows, and selection, check marks and row order start afresh.
void CollListView::settingWritten(bool& setting, bool on, com::DISPID) {
    setting = on;
    if (QTreeWidget* v = view()) applySettings(v);
    remakeWidget();
    if (QWidget* w = widget()) w->repaint();
    if (collection_) fill();
    setModified();
}

// The names are the keys of saved state, so renaming one loses its stored value; the defaults
// match the field initialisers in the header.
void CollListView::exchangeProperties(control::PropertyExchange& px) {
    ControlCore::exchangeProperties(px);
    px.exchange("FlatScrollBar", flatScrollBar_, false);
    px.exchange("FullRowSelect", fullRowSelect_, true);
    px.exchange("GridLines", gridLines_, false);
    px.exchange("HeaderDragDrop", headerDragDrop_, false);
    px.exchange("HotTracking", hotTracking_, false);
    px.exchange("HoverSelect", hoverSelect_, false);
    px.exchange("MultiSelect", multiSelect_, true);
    px.exchange("NoColumnHeader", noColumnHeader_, false);
    px.exchange("NoSortHeader", noSortHeader_, false);
    px.exchange("ShowFolder", showFolder_, true);
    px.exchange("ShowSelAlways", showSelAlways_, false);
    px.exchange("ShowIcon", showIcon_, true);
    px.exchange("CheckBoxes", checkBoxes_, false);
    // Loading writes the fields without passing through settingWritten, so a widget that already
    // exists gets its new look here.
    if (px.isLoading() && view()) applySettings(view());
}

}  // namespace listpanel
