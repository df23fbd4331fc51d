/*
 * Shows a collection as text rows in a QListWidget and answers which items are selected. Writing
 * the collection leads to fill, which puts each text into the widget and its item into rows_ at
 * the same position, so a widget row number also indexes rows_. Both sides must change together
 * for selectedItem to answer correctly. While filling_ is set, selection changes stay silent.
 * Writing a setting makes a new, empty widget, which then has to be filled again.
 */
#include "uicontrols/listpanel/coll_list_box.h"

#include "uicontrols/listpanel/coll_widgets.h"

#include <QListWidget>
#include <QScrollBar>

namespace listpanel {

namespace {

constexpr control::StockProperty kListBoxPersistedStock[] = {
    control::StockProperty::BorderStyle, control::StockProperty::Enabled, control::StockProperty::Appearance};
constexpr com::CLSID kListBoxPages[] = {CLSID_CollListBoxPropPage};

}  // namespace

const control::ControlInfo CollListBox::controlInfo{
    .toolboxBitmap = 2, .propertyPages = kListBoxPages, .persistedStock = kListBoxPersistedStock};

// The list box widget: the control hears of clicks, double clicks, the context menu and the
// user's selection changes through it. Typed letters find rows by their texts only while the list
// box keeps its strings; without NoIntegralHeight it shows whole rows only, leaving the rest of its
// height empty.
class ListBoxWidget : public QListWidget {
public:
    ListBoxWidget(CollListBox& control, QWidget* parent) : QListWidget(parent), control_(control) {
        delegate_ = new RowHeightDelegate(this);
        setItemDelegate(delegate_);
        // Mouse events of an item view arrive at its viewport, not at the view itself.
        new StockMouseEvents(control, viewport());
        // Qt emits this signal for changes made by code as well, so selectionChanged has to sort
        // out which ones to report.
        connect(this, &QListWidget::itemSelectionChanged, this, [this] { control_.selectionChanged(); });
    }
    RowHeightDelegate& rowHeights() { return *delegate_; }
    void keyboardSearch(const QString& search) override {
        if (control_.hasStrings_) QListWidget::keyboardSearch(search);
    }
    // The height of one row; without rows, a line of the font and what a fill added.
    int rowHeight() const { return count() > 0 ? sizeHintForRow(0) : fontMetrics().height() + delegate_->extra(); }
    // Reserves the part of the height that cannot hold a whole row as a bottom margin. With rows
    // of 18 and a height of 100 the margin is 100 % 18 = 10, leaving 90 for five rows. A box no
    // taller than one row gets no margin, since the remainder would otherwise take up all of a
    // shorter box.
    void keepWholeRows() {
        int cut = 0;
        if (!control_.noIntegralHeight_) {
            const int row = rowHeight();
            const int height = contentsRect().height();
            if (row > 0 && height > row) cut = height % row;
        }
        // The height measured above does not include the viewport margins, so repeated calls
        // settle on the same value and an unchanged margin is not set again.
        if (viewportMargins().bottom() != cut) setViewportMargins(0, 0, 0, cut);
    }

protected:
    void contextMenuEvent(QContextMenuEvent* e) override { fireContextMenu(control_, list_box_events::ContextMenu, *e); }
    void resizeEvent(QResizeEvent* e) override {
        QListWidget::resizeEvent(e);
        keepWholeRows();
    }
    void changeEvent(QEvent* e) override {
        QListWidget::changeEvent(e);
        // A new font can change the row height, and with it the remainder.
        if (e->type() == QEvent::FontChange) keepWholeRows();
    }

private:
    CollListBox& control_;
    RowHeightDelegate* delegate_;
};

CollListBox::CollListBox() = default;

CollListBox::~CollListBox() = default;

// Null while there is no widget; callers test for that before touching rows.
QListWidget* CollListBox::list() const { return qobject_cast<QListWidget*>(widget()); }

Ptr<com::IUnknown> CollListBox::item() const {
    Ptr<com::IUnknown> out;
    if (collection_) collection_->QueryInterface(com::IUnknown::iid, out.putVoid());
    return out;
}

void CollListBox::setItem(const Ptr<com::IUnknown>& value) {
    // This may throw, so it comes before the assignment: the old collection and its rows then
    // stay. A value that is no collection gives null, and fill then empties the list.
    Ptr<IObjectCollection> next = collectionOf(value.get());
    collection_ = next;  // the previous collection is given back here
    fill();
    setModified();
}



Ptr<com::IUnknown> CollListBox::rowItem(int row) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    return rows_[static_cast<std::size_t>(row)];
}

// Measures the first row as laid out in the view; 0 without a widget or rows.
int CollListBox::rowHeight() const {
    QListWidget* view = list();
    if (!view || view->count() == 0) return 0;
    return view->visualItemRect(view->item(0)).height();
}

void CollListBox::removeAllRows() {
    if (QListWidget* view = list()) {
        // takeItem hands the entry over to the caller, hence the delete. Going from the end keeps
        // the remaining row numbers valid.
        for (int row = view->count() - 1; row >= 0; --row) delete view->takeItem(row);
    }
    while (!rows_.empty()) rows_.pop_back();
}

void CollListBox::fill() {
    QListWidget* view = list();
    if (!view) return;  // shown at the next fill once the widget exists
    RedrawOff redraw(view);
    // Covers the removal, the inserts and the initial selection below, so none of them fires
    // SelChanged.
    FlagScope filling(filling_);
    removeAllRows();
    if (!collection_) return;
    forEachRowItem(collection_.get(), false, [&](int row, RowItem& r) {
        // Reading the name can throw, so it comes before both inserts; the rows added so far then
        // still match in the view and in rows_.
        const QString text = QString::fromStdString(rowName(r.bag.get()));
        // When sorting, the collection's order no longer decides the row. If the second text sorts
        // before the first, it goes in at 0 and its item must go to 0 in rows_ as well.
        const int at = sort_ ? sortedRow(*view, text) : row;
        view->insertItem(at, text);
        // The position is capped at the end, as QListWidget does too: position 5 with three rows
        // stored appends at 3.
        rows_.insert(rows_.begin() + std::min<std::ptrdiff_t>(at, std::ssize(rows_)), r.item);
    });
    if (view->count() > 0) {
        if (extendedSel_ || multipleSel_) {
            view->item(0)->setSelected(true);
        } else {
            view->setCurrentRow(0);
        }
    }
    // A fill without a widget or collection has returned earlier and leaves the flag set. The
    // extra height must be in place before keepWholeRows measures a row.
    if (firstFill_) {
        static_cast<ListBoxWidget*>(view)->rowHeights().setExtra(2);
        firstFill_ = false;
    }
    static_cast<ListBoxWidget*>(view)->keepWholeRows();
}

Ptr<com::IUnknown> CollListBox::selectedItem() const {
    try {
        QListWidget* view = list();
        if (!view) return nullptr;
        // In these modes the answer is a new collection in row order, even for one selected row;
        // single selection answers the item itself. Nothing selected gives null in both cases.
        if (extendedSel_ || multipleSel_) {
            std::vector<Ptr<com::IUnknown>> chosen;
            for (int row = 0; row < view->count() && row < rowCount(); ++row) {
                if (view->item(row)->isSelected()) chosen.push_back(rows_[static_cast<std::size_t>(row)]);
            }
            if (chosen.empty()) return nullptr;
            return newCollectionOf(chosen);
        }
        // The selection is asked for, not the current row, because a row can be current without
        // being selected.
        const QList<QListWidgetItem*> selected = view->selectedItems();
        if (selected.isEmpty()) return nullptr;
        return rowItem(view->row(selected.front()));
    } catch (...) {
        return nullptr;
    }
}

void CollListBox::selectionChanged() {
    // The list box reports the user's changes, and only with one of the two styles that ask for it.
    if (filling_ || !(notify_ || standard_)) return;
    fire(list_box_events::SelChanged);
}

void CollListBox::applySettings(QListWidget* view) {
    // ExtendedSel wins when both selection settings are on.
    if (extendedSel_) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    } else if (multipleSel_) {
        view->setSelectionMode(QAbstractItemView::MultiSelection);
    } else {
        view->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    // Without Standard there is no vertical scroll bar, whatever DisableNoScroll says.
    view->setVerticalScrollBarPolicy(!standard_         ? Qt::ScrollBarAlwaysOff
                                     : disableNoScroll_ ? Qt::ScrollBarAlwaysOn
                                                        : Qt::ScrollBarAsNeeded);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFrameShape(borderStyle() ? QFrame::Box : QFrame::NoFrame);
    // Comes after the frame shape, because the frame changes the height left for rows.
    static_cast<ListBoxWidget*>(view)->keepWholeRows();
}

QWidget* CollListBox::createWidget(QWidget* parent) {
    removeAllRows();  // rows belong to the widget they were shown in
    auto* view = new ListBoxWidget(*this, parent);
    view->setFont(uicontrols::fontOf(*this));
    // A list box made with NoRedraw draws nothing until a fill switches drawing on again.
    if (noRedraw_) view->setUpdatesEnabled(false);
    // When the widget goes, its rows go too, so rows_ does not keep items for entries that no
    // longer exist.
    forgetWithWidget(view, [this] { rows_.clear(); });
    applySettings(view);
    fontLink_.follow();
    return view;
}


void CollListBox::onWindowCreated() { fire(list_box_events::ReadyCreate); }

void CollListBox::settingWritten(bool& setting, bool on, com::DISPID) {
    // Stored before the widget is made again, because createWidget reads the settings.
    setting = on;
    remakeWidget();
    if (QWidget* w = widget()) w->repaint();
    if (collection_) fill();
    setModified();
}

void CollListBox::exchangeProperties(control::PropertyExchange& px) {
    ControlCore::exchangeProperties(px);
    px.exchange("ExtendedSel", extendedSel_, false);
    px.exchange("HasStrings", hasStrings_, true);
    px.exchange("bMultipleSel", multipleSel_, false);
    px.exchange("NoIntegralHeight", noIntegralHeight_, true);
    px.exchange("NoRedraw", noRedraw_, false);
    px.exchange("Notify", notify_, false);
    px.exchange("Sort", sort_, false);
    px.exchange("Standard", standard_, true);
    px.exchange("DisableNoScroll", disableNoScroll_, false);
    // Loading adjusts an existing widget in place. Sort waits for the next fill and NoRedraw for
    // the next widget, as applySettings handles neither.
    if (px.isLoading() && list()) applySettings(list());
}

}  // namespace listpanel
