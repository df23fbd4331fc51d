/*
 * Shows the items of a collection as list rows with a check image each, and turns presses on that
 * image into check changes. The list widget holds the texts and the selection, while rows_ holds
 * the state, the enabled flag and the item; both go by row number, so code that adds or removes
 * rows must change the two together. A left press runs through hitTest() and cycleCheck() to
 * setRowState(), and the delegate reads the record back at the next paint. createWidget() makes an
 * empty list, and fill() brings in the rows. The row height kept by the delegate serves layout and
 * hit testing alike.
 */
#include "uicontrols/listpanel/coll_check_list_box.h"

#include "uicontrols/listpanel/coll_widgets.h"

#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace listpanel {

namespace {

constexpr control::StockProperty kPersistedStock[] = {
    control::StockProperty::BorderStyle, control::StockProperty::Enabled, control::StockProperty::Appearance};
constexpr com::CLSID kPages[] = {CLSID_CollCheckListBoxPropPage};
// Has no alpha byte; QColor takes a QRgb as opaque, so the text still shows.
constexpr QRgb kDisabledText = 0x808080;
// Where a row's parts start: the check image one pixel in, the text four pixels after the check.
constexpr int kCheckLeft = 1;
constexpr int kTextGap = 4;
// The check area reaches two pixels past the check image.
constexpr int kCheckAreaSlack = 2;
// The focus rectangle reaches three pixels left of the text.
constexpr int kFocusWiden = 3;

}  // namespace

// Defined here because the two arrays it refers to are local to this file.
const control::ControlInfo CollCheckListBox::controlInfo{.toolboxBitmap = 9,
                                                         .propertyPages = kPages,
                                                         .persistedStock = kPersistedStock};

// Draws a row: its check image in the style's look, then its text, greyed for a disabled row.
class CheckRowDelegate : public QStyledItemDelegate {
public:
    CheckRowDelegate(CollCheckListBox& control, QObject* parent) : QStyledItemDelegate(parent), control_(control) {}
    void setRowHeight(int h) { height_ = h; }
    int rowHeight() const { return height_; }

    // The height ignores the text and the font, so code that changes the font must also set a new
    // row height.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), height_);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QWidget* w = option.widget;
        QStyle* style = w ? w->style() : nullptr;
        if (!style) return;
        const int row = index.row();
        const QRect r = option.rect;
        // A row is greyed when either the row or the whole widget is disabled. The selection of
        // such a row is kept by the list but not drawn.
        const bool enabled = w->isEnabled() && control_.rowEnabled(row);
        const bool selected = (option.state & QStyle::State_Selected) && enabled;
        const QPalette& pal = option.palette;
        p->save();
        p->fillRect(r, selected ? pal.highlight() : pal.base());

        const int cw = control_.checkWidth();
        const int ch = control_.checkHeight();
        QStyleOptionViewItem check;
        check.initFrom(w);
        // Centres the image below a one-pixel margin: in a row of 20 with an image of 13 it starts
        // at 1 + 3 = 4. The max keeps it from rising above a row that is lower than the image.
        check.rect = QRect(r.left() + kCheckLeft, r.top() + 1 + std::max(0, (r.height() - ch) / 2), cw, ch);
        const int32_t state = control_.rowState(row);
        // Replaces the state taken from the widget, so the check image keeps its enabled look even
        // in a greyed row.
        check.state = QStyle::State_Enabled |
                      (state == 1 ? QStyle::State_On : state == 2 ? QStyle::State_NoChange : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, p, w);

        // With a check 13 wide the text starts at 17. The rectangle places the text and the focus
        // frame; it does not clip the text.
        const QRect text(r.left() + cw + kTextGap, r.top(), std::max(0, r.width() - cw - kTextGap), r.height());
        const QFontMetrics fm(option.font);
        p->setFont(option.font);
        p->setPen(!enabled ? QColor(kDisabledText) : selected ? pal.highlightedText().color() : pal.text().color());
        // drawText() takes the baseline, hence the ascent: a row of 20 and a font 16 high with
        // ascent 13 give 2 + 13 = 15.
        const int y = r.top() + std::max(0, (r.height() - fm.height()) / 2) + fm.ascent();
        p->drawText(text.left(), y, index.data(Qt::DisplayRole).toString());

        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.initFrom(w);
            // With a check 13 wide the frame starts at 17 - 3 = 14, the first pixel after the
            // image, which covers 1 to 13.
            focus.rect = text.adjusted(-kFocusWiden, 0, 0, 0);
            focus.backgroundColor = selected ? pal.highlight().color() : pal.base().color();
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, p, w);
        }
        p->restore();
    }

private:
    CollCheckListBox& control_;
    int height_ = 0;
};

// The list widget: presses and double clicks reach the control before the list's own selection
// handling, which sees only those the control passes on.
class CheckListWidget : public QListWidget {
public:
    CheckListWidget(CollCheckListBox& control, QWidget* parent) : QListWidget(parent), control_(control) {
        delegate_ = new CheckRowDelegate(control, this);
        setItemDelegate(delegate_);
        // hitTest() divides by one row height and takes the scroll bar's value as a row number, so
        // uniform sizes, scrolling by item and zero spacing belong together.
        setUniformItemSizes(true);
        setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        setSpacing(0);
        connect(this, &QListWidget::itemSelectionChanged, this, [this] { control_.selectionChanged(); });
    }
    CheckRowDelegate& rows() { return *delegate_; }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) {
            QListWidget::mousePressEvent(e);
            return;
        }
        press(e);
    }
    // Qt sends a double click in place of the second press, so on a check box it has to count as a
    // press or quick clicking would lose every other change.
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) {
            const auto hit = control_.hitTest(e->position().toPoint());
            if (hit.row >= 0 && hit.inCheck) {
                press(e);  // a second press on the check box
                return;
            }
            ui::guarded(control::kHostEventHandler, [&] { control_.fireDblClick(); });
        }
        QListWidget::mouseDoubleClickEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A press the list never saw has no release for it either.
        if (e->button() == Qt::LeftButton && swallowed_) {
            swallowed_ = false;
            return;
        }
        QListWidget::mouseReleaseEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // Without its press, the list must not take the moves for a drag over the rows.
        if (swallowed_) return;
        QListWidget::mouseMoveEvent(e);
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        fireContextMenu(control_, check_list_box_events::ContextMenu, *e);
    }

private:
    void press(QMouseEvent* e) {
        // Cleared at each press, so a release that never arrived cannot hold back later moves.
        swallowed_ = false;
        setFocus(Qt::MouseFocusReason);
        const auto hit = control_.hitTest(e->position().toPoint());
        // A disabled row takes the focus to the list but changes neither the check nor the
        // selection.
        if (hit.row >= 0 && !control_.rowEnabled(hit.row)) {
            swallowed_ = true;
            return;
        }
        const int32_t style = control_.checkStyle();
        // Under the two manual styles a press on the check is an ordinary list press: no check
        // changes and no command is raised.
        if (hit.row < 0 || style == BS_CHECKBOX || style == BS_3STATE || !hit.inCheck) {
            QListWidget::mousePressEvent(e);
            return;
        }
        // When the change went to the whole selection, the list must not see the press, as it
        // would reduce the selection to this row. Otherwise the click is reported and the list
        // selects the row. The command follows in both cases, after the new state is stored.
        if (control_.cycleCheck(hit.row)) {
            swallowed_ = true;
        } else {
            ui::guarded(control::kHostEventHandler, [&] { control_.fireClick(); });
            QListWidget::mousePressEvent(e);
        }
        ui::guarded(control::kHostEventHandler, [&] { control_.raiseCommand(kCheckChangedCommand); });
    }

    CollCheckListBox& control_;
    CheckRowDelegate* delegate_;
    bool swallowed_ = false;
};

CollCheckListBox::CollCheckListBox() = default;

CollCheckListBox::~CollCheckListBox() = default;

// Null until the widget exists. The casts to CheckListWidget elsewhere rely on createWidget()
// making no other kind of widget.
QListWidget* CollCheckListBox::list() const { return qobject_cast<QListWidget*>(widget()); }

Ptr<com::IUnknown> CollCheckListBox::item() const {
    Ptr<com::IUnknown> out;
    if (collection_) collection_->QueryInterface(com::IUnknown::iid, out.putVoid());
    return out;
}

// The collection is kept even while there is no widget, and a later fill() shows it.
void CollCheckListBox::setItem(const Ptr<com::IUnknown>& value) {
    collection_ = collectionOf(value.get());
    fill();
    setModified();
}



// States already in the rows stay, even a 2 under a two-state style; cycleCheck() allows for that.
void CollCheckListBox::setCheckStyle(int32_t style) {
    checkStyle_ = style;
    setModified();
}


// ---- rows

int32_t CollCheckListBox::rowState(int row) const {
    if (row < 0 || row >= rowCount()) return 0;
    return rows_[static_cast<std::size_t>(row)].state;
}

// The list item and the record share the row number, so the rectangle comes from the list.
// Repainting the check area is enough, 15 pixels for a check 13 wide, as the text does not depend
// on the state.
void CollCheckListBox::setRowState(int row, int32_t state) {
    if (state == 2 && (checkStyle_ == BS_CHECKBOX || checkStyle_ == BS_AUTOCHECKBOX)) return;
    if (row < 0 || row >= rowCount()) return;
    rows_[static_cast<std::size_t>(row)].state = state;
    if (QListWidget* view = list()) {
        const QRect r = view->visualItemRect(view->item(row));
        view->viewport()->update(QRect(r.left(), r.top(), checkWidth() + kCheckAreaSlack, r.height()));
    }
}

// A row without a record counts as enabled, as a list row has none between its own insertion and
// its record's in fill().
bool CollCheckListBox::rowEnabled(int row) const {
    if (row < 0 || row >= rowCount()) return true;
    return rows_[static_cast<std::size_t>(row)].enabled;
}

void CollCheckListBox::setRowEnabled(int row, bool on) {
    if (row < 0 || row >= rowCount()) return;
    rows_[static_cast<std::size_t>(row)].enabled = on;
    if (QListWidget* view = list()) view->viewport()->update();
}

Ptr<com::IUnknown> CollCheckListBox::rowItem(int row) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    return rows_[static_cast<std::size_t>(row)].item;
}

// Changes the record alone; the row's text and the collection stay as they were.
void CollCheckListBox::setRowItem(int row, const Ptr<com::IUnknown>& item) {
    if (row < 0 || row >= rowCount()) return;
    rows_[static_cast<std::size_t>(row)].item = item;
}

int CollCheckListBox::findRow(com::IUnknown* item) const {
    for (int row = 0; row < rowCount(); ++row)
        if (com::sameObject(rows_[static_cast<std::size_t>(row)].item.get(), item)) return row;
    return -1;
}

// Before the widget exists the application's style answers, so the size can differ once a widget
// with its own style is there.
int CollCheckListBox::checkWidth() const {
    QWidget* w = widget();
    return (w ? w->style() : QApplication::style())->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w);
}

int CollCheckListBox::checkHeight() const {
    QWidget* w = widget();
    return (w ? w->style() : QApplication::style())->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, w);
}

// The extra pixel is the margin that paint() leaves above the check: an image of 13 needs 14, and
// a font 16 high makes it 16.
int CollCheckListBox::minimumRowHeight() const {
    const QFont font = widget() ? widget()->font() : uicontrols::fontOf(*this);
    return std::max(checkHeight() + 1, QFontMetrics(font).height());
}

CollCheckListBox::Hit CollCheckListBox::hitTest(const QPoint& point) const {
    Hit hit;
    auto* view = static_cast<CheckListWidget*>(list());
    if (!view || view->count() == 0) return hit;
    const int h = view->rows().rowHeight();
    // A height of zero would divide by zero below, and a point above the rows is turned away here.
    if (h <= 0 || point.y() < 0 || point.y() >= h * view->count()) return hit;
    // With rows 18 high, the list scrolled to row 5 and y = 40, this is 5 + 2 = 7. Scrolled near
    // the end the sum can pass the last row, hence the check that follows.
    const int row = view->verticalScrollBar()->value() + point.y() / h;
    if (row >= view->count()) return hit;
    hit.row = row;
    hit.inCheck = point.x() < checkWidth() + kCheckAreaSlack;
    return hit;
}

bool CollCheckListBox::cycleCheck(int row) {
    const int32_t modulus = checkStyle_ == BS_AUTO3STATE ? 3 : 2;
    const int32_t current = rowState(row);
    // Two-state styles go 0, 1, 0 and the automatic three-state style 0, 1, 2, 0. A 2 left over
    // from a three-state style equals the modulus 2 and goes to 0, where the remainder would give
    // 1.
    const int32_t next = current == modulus ? 0 : (current + 1) % modulus;
    setRowState(row, next);
    QListWidget* view = list();
    // The selected rows all take the new state of the pressed row instead of each cycling its own,
    // so mixed checks become equal.
    if (view && (extendedSel_ || multipleSel_) && view->item(row)->isSelected()) {
        for (int r = 0; r < view->count(); ++r)
            if (view->item(r)->isSelected() && rowEnabled(r)) setRowState(r, next);
        return true;
    }
    return false;
}

// ---- fill and answers

void CollCheckListBox::removeAllRows() {
    if (QListWidget* view = list()) {
        // While the flag is set selectionChanged() returns at once, so emptying a list with a
        // selection fires no SelChanged.
        FlagScope filling(filling_);
        view->clear();
    }
    rows_.clear();
}

void CollCheckListBox::fill() {
    QListWidget* view = list();
    if (!view) return;  // shown at the next fill once the widget exists
    RedrawOff redraw(view);
    FlagScope filling(filling_);
    removeAllRows();
    if (!collection_) return;
    forEachRowItem(collection_.get(), false, [&](int row, RowItem& r) {
        const QString text = QString::fromStdString(rowName(r.bag.get()));
        const int place = sort_ ? sortedRow(*view, text) : row;
        view->insertItem(place, text);
        // The record must land at the same index as the list item, also when sorting puts it
        // between others. The min keeps the iterator within the vector: place 5 with 3 records
        // appends.
        const auto at = rows_.begin() + std::min<std::ptrdiff_t>(place, std::ssize(rows_));
        rows_.insert(at, CheckRow{0, true, r.item});
    });
    // An empty fill leaves before firstFill_ is cleared, so the extra height below waits for the
    // first fill that brings rows.
    if (view->count() == 0) return;
    if (extendedSel_ || multipleSel_) {
        view->item(0)->setSelected(true);
    } else {
        view->setCurrentRow(0);
    }
    // Each fill checks the rows anew, whatever their states were before; 1 is accepted under all
    // styles.
    for (int row = 0; row < rowCount(); ++row) setRowState(row, 1);
    // Happens once in the control's life: a height of 16 becomes 18. The list does not learn of
    // the new size hint by itself, so the layout is run again.
    if (firstFill_) {
        auto& rows = static_cast<CheckListWidget*>(view)->rows();
        rows.setRowHeight(rows.rowHeight() + 2);
        view->doItemsLayout();
        firstFill_ = false;
    }
}

// Under extended or multiple selection the answer is built from the selected rows, even if there
// are none; under single selection it is the one item or null. An exception on the way also ends
// as null.
Ptr<com::IUnknown> CollCheckListBox::selectedItem() const {
    try {
        QListWidget* view = list();
        if (extendedSel_ || multipleSel_) {
            std::vector<Ptr<com::IUnknown>> chosen;
            for (int row = 0; view && row < view->count() && row < rowCount(); ++row)
                if (view->item(row)->isSelected()) chosen.push_back(rowItem(row));
            return newCollectionOf(chosen);
        }
        if (!view) return nullptr;
        const QList<QListWidgetItem*> selected = view->selectedItems();
        if (selected.isEmpty()) return nullptr;
        return rowItem(view->row(selected.front()));
    } catch (...) {
        return nullptr;
    }
}

// Goes by the records alone, in row order, and needs no widget.
Ptr<com::IUnknown> CollCheckListBox::checkedItem() const {
    std::vector<Ptr<com::IUnknown>> checked;
    for (const CheckRow& r : rows_)
        if (r.state != 0) checked.push_back(r.item);
    return newCollectionOf(checked);
}

void CollCheckListBox::selectionChanged() {
    // Fills are silent, and so is a control with both Notify and Standard off.
    if (filling_ || !(notify_ || standard_)) return;
    ui::guarded(control::kHostEventHandler, [&] { fire(check_list_box_events::SelChanged); });
}

// ---- the widget and the settings

void CollCheckListBox::applySettings(QListWidget* view) {
    // Extended selection wins when both settings are on.
    if (extendedSel_) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    } else if (multipleSel_) {
        view->setSelectionMode(QAbstractItemView::MultiSelection);
    } else {
        view->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    // With Standard off there is no scroll bar, whatever DisableNoScroll says. A hidden bar still
    // keeps its value, which hitTest() reads.
    view->setVerticalScrollBarPolicy(!standard_         ? Qt::ScrollBarAlwaysOff
                                     : disableNoScroll_ ? Qt::ScrollBarAlwaysOn
                                                        : Qt::ScrollBarAsNeeded);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFrameShape(borderStyle() ? QFrame::Box : QFrame::NoFrame);
}

QWidget* CollCheckListBox::createWidget(QWidget* parent) {
    // The new list starts empty, so records of earlier rows must not outlive this point.
    removeAllRows();
    auto* view = new CheckListWidget(*this, parent);
    view->setFont(uicontrols::fontOf(*this));
    // A list made with NoRedraw draws nothing until a fill switches drawing on again.
    if (noRedraw_) view->setUpdatesEnabled(false);
    forgetWithWidget(view, [this] { rows_.clear(); });
    // Every new widget starts with automatic two-state checks.
    checkStyle_ = BS_AUTOCHECKBOX;
    setModified();
    // The rule of minimumRowHeight(), measured with the font just given to the new view.
    view->rows().setRowHeight(std::max(checkHeight() + 1, QFontMetrics(view->font()).height()));
    applySettings(view);
    // Does nothing when this font object is already followed, so calling it at each making is
    // harmless.
    fontLink_.follow();
    return view;
}

void CollCheckListBox::firePropertyChangedEvent(com::DISPID id) {
    if (id == control::DISPID_FONT) {
        // Must come before the height is set, because minimumRowHeight() measures the font the
        // widget has by then.
        followFont();
        // The rows are never lower than the check box and a line of the new font.
        if (auto* view = static_cast<CheckListWidget*>(list())) {
            view->rows().setRowHeight(minimumRowHeight());
            view->doItemsLayout();
        }
    }
    ListControl::firePropertyChangedEvent(id);
}

void CollCheckListBox::onWindowCreated() { fire(check_list_box_events::ReadyCreate); }

// The member is written first because createWidget() and applySettings() read it. The refill makes
// new records, so all rows come back checked and enabled, and changes made to single rows are
// lost.
void CollCheckListBox::settingWritten(bool& setting, bool on, com::DISPID) {
    setting = on;
    remakeWidget();
    if (QWidget* w = widget()) w->repaint();
    if (collection_) fill();
    setModified();
}

// The third arguments match the member initialisers in the header; keep the two in step. The check
// style is not among the stored values.
void CollCheckListBox::exchangeProperties(control::PropertyExchange& px) {
    ControlCore::exchangeProperties(px);
    px.exchange("ExtendedSel", extendedSel_, true);
    px.exchange("MultipleSel", multipleSel_, false);
    px.exchange("NoRedraw", noRedraw_, false);
    px.exchange("Notify", notify_, false);
    px.exchange("Sort", sort_, false);
    px.exchange("Standard", standard_, true);
    px.exchange("DisableNoScroll", disableNoScroll_, false);
    px.exchange("NoIntegralHeight", noIntegralHeight_, true);
    // Loading into a control that already has its widget updates the selection mode, scroll bars
    // and frame in place. Sort is not applied here; the next fill() reads it.
    if (px.isLoading() && list()) applySettings(list());
}

}  // namespace listpanel
