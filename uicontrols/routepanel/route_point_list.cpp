/*
 * Shows a route's points as an editable list: the host's collection is copied in, rows are moved,
 * added, removed or dragged, and a new collection is built from them on request. rows_ holds the
 * order and ends with a row without a point, which marks the place after the last point; the view
 * is rebuilt from it by showRows() after a change. Rows are addressed by id, with 0 meaning none,
 * and selected_, pressed_, dragged_ and insertMark_ all hold such ids. A drag runs from DragFilter
 * through pressAt(), moveTo() and releaseAt(). Changes of selection reach the host as
 * FireSelChanged.
 */
#include "uicontrols/routepanel/route_point_list.h"

#include "chartview/chartview_ids.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/ui/message_box.h"
#include "uicontrols/routepanel/route_panel_art.h"
#include "uicontrols/routepanel/row_view.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace routepanel {

using namespace com;

namespace {

constexpr control::StockProperty kPersistedStock[] = {control::StockProperty::Appearance};
constexpr CLSID kPages[] = {CLSID_RoutePanel2PropPage};

constexpr const char* kObjectCollectionProgId = "qRC.Cartix.Core.ObjectCollection.5";
constexpr const char* kCoreBagObjectProgId = "qRC.Cartix.Core.CoreBagObject.5";
// The host's route conditions, carried into the working collection.
constexpr const char* kRouteConditions[] = {"Highway", "Public", "Ferry", "Hier", "Rest"};
// What a point copy takes of a point.
constexpr const char* kPointProperties[] = {"Name", "Longitude", "Latitude", "Icon"};

// Converts the value to text in place when it is not a string already; a failed read or conversion
// throws, so callers read the name before they change any state.
std::string nameOf(corebag::ICoreBag* point) {
    Variant name;
    check(point->Read("Name", &name, nullptr));
    if (name.vt != VT_BSTR) check(VariantChangeType(&name, &name, 0, VT_BSTR));
    return std::string(bstrView(name.bstrVal));
}

// A new object of `progId` holding the point's name, position and icon; the first failing step
// ends the copy with its result, and the half-made object goes.
Ptr<corebag::ICoreBag> copyPointBag(corebag::ICoreBag* source, const char* progId) {
    Ptr<corebag::ICoreBag> target = createInstance<corebag::ICoreBag>(progId);
    for (const char* property : kPointProperties) {
        Variant value;
        check(source->Read(property, &value, nullptr));
        check(target->Write(property, &value));
    }
    return target;
}

// The item must not be null, as it is dereferenced at once; callers test it first. A query that
// succeeds but yields no pointer is treated as a missing interface.
Ptr<corebag::ICoreBag> bagOf(IUnknown* item) {
    Ptr<corebag::ICoreBag> bag;
    check(item->QueryInterface(corebag::ICoreBag::iid, bag.putVoid()));
    if (!bag) throw OleException(E_NOINTERFACE);
    return bag;
}

// Hands the viewport's mouse to the control while DragDrop is on; every event also goes on to the
// view, so pressing still selects.
class DragFilter : public QObject {
public:
    explicit DragFilter(RoutePanel2& list) : list_(list) {}
    bool eventFilter(QObject*, QEvent* event) override {
        // Press and release return false and so reach the view as well, which does the selecting;
        // only a move with the left button down can be swallowed, when moveTo() returns true.
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) list_.pressAt(e->position().toPoint());
            break;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            // While a row may be dragged, the view's own drag selection stays out of it.
            if (e->buttons() & Qt::LeftButton) return list_.moveTo(e->position().toPoint());
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) list_.releaseAt(e->position().toPoint());
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    RoutePanel2& list_;
};

}  // namespace

const control::ControlInfo RoutePanel2::controlInfo{.toolboxBitmap = 105,
                                                    .propertyPages = kPages,
                                                    .version = 0x50000,
                                                    .objectSafety = false,
                                                    .persistedStock = kPersistedStock};

RoutePanel2::RoutePanel2() = default;
RoutePanel2::~RoutePanel2() = default;

// ---- members -------------------------------------------------------------------------------------

void RoutePanel2::setDragDrop(bool on) {
    // Only pressAt() reads this flag, so a change takes effect at the next press and does not end
    // a drag under way.
    dragDrop_ = on;
    setModified();
}

// Replaces the list with copies of the host's points, so that later edits work on the copies. The
// second argument is not used.
bool RoutePanel2::SetCurrentContainer(const Ptr<IUnknown>& input, int32_t) {
    Ptr<corebag::IObjectCollection2> source;
    if (input) input->QueryInterface(corebag::IObjectCollection2::iid, source.putVoid());
    if (!source) throw OleException(E_POINTER);

    // Everything is made aside, so that a failure leaves the list as it was.
    Ptr<corebag::IObjectCollection2> copy = createInstance<corebag::IObjectCollection2>(kObjectCollectionProgId);
    Ptr<corebag::ICoreBag> sourceConditions = source.query<corebag::ICoreBag>();
    Ptr<corebag::ICoreBag> conditions = bagOf(copy.get());
    for (const char* condition : kRouteConditions) {
        Variant value;
        // A source that is no property bag is accepted: the conditions are then written as empty
        // values.
        if (sourceConditions) check(sourceConditions->Read(condition, &value, nullptr));
        check(conditions->Write(condition, &value));
    }
    int32_t count = 0;
    check(source->get_Count(&count));
    std::vector<Row> rows;
    for (int32_t i = 1; i <= count; ++i) {
        Ptr<IUnknown> item;
        check(source->get_Item(i, item.put()));
        if (!item) throw OleException(E_POINTER);
        Ptr<corebag::ICoreBag> point = copyPointBag(bagOf(item.get()).get(), chartview::kSpotObjectProgId);
        check(copy->AddTail(point.get()));
        rows.push_back({0, point, nameOf(point.get())});
    }
    // Ids are given out only once every copy has succeeded. The row without a point goes last, and
    // MoveDown(), showRows() and releaseAt() depend on finding it there.
    for (Row& row : rows) row.id = newId();
    rows.push_back({newId(), nullptr, {}});

    working_ = copy;
    rows_ = std::move(rows);
    // These hold ids of the replaced rows, so a press or drag in progress is dropped together with
    // its image.
    dragged_ = insertMark_ = pressed_ = 0;
    endDragImage();
    // The host is told only if there was a selection to lose, and only after the new rows are in
    // place, so its handler sees the new list.
    const bool hadSelection = selected_ != 0;
    selected_ = 0;
    showRows();
    if (hadSelection) fire(route_panel2_events::FireSelChanged);
    return true;
}

// Builds a fresh collection in the order of rows_, not of working_, which moves and drags leave
// untouched. The rows' own point objects are handed over, and `modified` is assigned last, so a
// failing AddTail leaves it unchanged.
bool RoutePanel2::GetCurrentContainer(Ptr<IUnknown>& modified) {
    Ptr<corebag::IObjectCollection2> result;
    try {
        result = createInstance<corebag::IObjectCollection2>(kObjectCollectionProgId);
    } catch (const OleException&) {
        return true;  // the caller's value stays as it was
    }
    for (const Row& row : rows_) {
        if (row.point) check(result->AddTail(row.point.get()));
    }
    modified = result;
    return true;
}

void RoutePanel2::MoveUp(int32_t row) {
    const int i = indexOf(row);
    if (row == 0 || i < 0) return;
    // The end row is refused with an error, while the first point is left where it is without one.
    if (!rows_[i].point) throw OleException(E_POINTER);
    if (i == 0) return;
    // Made before the erase, so a name that cannot be read leaves the list whole. The name is read
    // afresh from the point, since Row::name is only a cached text, and the row goes back in under
    // an id from newId() instead of the one passed in.
    Row moved{newId(), rows_[i].point, nameOf(rows_[i].point.get())};
    rows_.erase(rows_.begin() + i);
    // A row at index 2 is erased there and inserted at 1, which pushes the former row 1 down to 2.
    rows_.insert(rows_.begin() + (i - 1), std::move(moved));
    select(rows_[i - 1].id);
}

void RoutePanel2::MoveDown(int32_t row) {
    const int i = indexOf(row);
    if (row == 0 || i < 0) return;
    if (!rows_[i].point) throw OleException(E_POINTER);
    // Index i + 1 is in range because row i has a point and the end row always follows the points.
    if (!rows_[i + 1].point) return;  // the next row is the end row
    Row moved{newId(), rows_[i].point, nameOf(rows_[i].point.get())};
    rows_.erase(rows_.begin() + i);
    // After the erase the next row sits at i, so inserting at i + 1 puts the moved row just behind
    // it.
    rows_.insert(rows_.begin() + (i + 1), std::move(moved));
    select(rows_[i + 1].id);
}

// Puts a copy of the point at the top of the list, where it takes the start mark. An input that is
// missing or no property bag is ignored; the first argument is not used.
void RoutePanel2::Add(int32_t, const Ptr<IUnknown>& input) {
    Ptr<corebag::ICoreBag> source = input ? input.query<corebag::ICoreBag>() : nullptr;
    if (!source) return;
    // Without a working collection the copy has nowhere to go, and no row is made for it.
    if (!working_) throw OleException(E_POINTER);
    Ptr<corebag::ICoreBag> copy = copyPointBag(source.get(), kCoreBagObjectProgId);
    // Read before AddTail, so that a failure here leaves neither the collection nor the rows
    // changed.
    std::string name = nameOf(copy.get());
    check(working_->AddTail(copy.get()));
    // The row goes in front while the copy went to the collection's tail, so the two orders
    // differ; Remove() therefore searches by object rather than by position.
    rows_.insert(rows_.begin(), Row{newId(), copy, std::move(name)});
    showRows();
}

void RoutePanel2::Remove(int32_t row) {
    const int i = indexOf(row);
    if (i < 0 || !rows_[i].point) return;
    int32_t count = 0;
    check(working_->get_Count(&count));
    // Collection indexes start at 1. The loop stops at the first match, since the removal shifts
    // the items behind it and makes `count` stale.
    for (int32_t k = 1; k <= count; ++k) {
        Ptr<IUnknown> item;
        check(working_->get_Item(k, item.put()));
        if (item && sameObject(item.get(), rows_[i].point.get())) {
            check(working_->Remove(k));
            break;
        }
    }
    // Noted before the row goes, and the selection is cleared before showRows() and the event, so
    // neither refers to a row that no longer exists.
    const bool wasSelected = selected_ == row;
    if (wasSelected) selected_ = 0;
    rows_.erase(rows_.begin() + i);
    showRows();
    if (wasSelected) fire(route_panel2_events::FireSelChanged);
}

Ptr<IUnknown> RoutePanel2::GetItem(int32_t row) {
    const int i = indexOf(row);
    if (i < 0 || !rows_[i].point) return nullptr;
    // This is the list's own copy, not the host's original. A name changed through it shows only
    // after the row is moved, when the cached text is read again.
    return Ptr<IUnknown>(rows_[i].point.get());
}

void RoutePanel2::aboutBox() {
    ui::messageBox({.text = "qRC RoutePanel2 Control\nVersion 1.0", .caption = "RoutePanel2 のバージョン情報",
                    .icon = ui::Icon::Information});
}

void RoutePanel2::setPanelAppearance(int16_t value) {
    setAppearance(value);
    applyAppearance();
}

// ---- rows ------------------------------------------------------------------------------------------

int RoutePanel2::indexOf(int32_t id) const {
    // Zero stands for no row in every id field, so it must not match. The search takes the first
    // match, which requires the ids in rows_ to be distinct.
    if (id == 0) return -1;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

// Sets the id before showRows(), which highlights the row carrying it, and fires the event itself
// because the view's own selection signal is ignored during a rebuild.
void RoutePanel2::select(int32_t id) {
    selected_ = id;
    showRows();
    fire(route_panel2_events::FireSelChanged);
}

void RoutePanel2::showRows() {
    if (!view_) return;
    // Marking a row selected below makes the view signal a change; with this flag set, the handler
    // in createWidget() neither overwrites selected_ nor fires the event.
    showing_ = true;
    view_->clear();
    const int points = static_cast<int>(rows_.size()) - 1;  // the end row has no mark
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        const Row& row = rows_[i];
        auto* item = new QTreeWidgetItem(view_.data());
        item->setText(0, QString::fromStdString(row.name));
        item->setData(0, kRowIdRole, row.id);
        int mark = -1;
        // With three points, rows 0, 1 and 2 get start, via and goal, and row 3, the end row,
        // keeps -1. A single point is the start, as that test comes first.
        if (row.point) mark = i == 0 ? int(PointMark::Start) : i == points - 1 ? int(PointMark::Goal) : int(PointMark::Via);
        item->setData(0, kRowMarkRole, mark);
        if (row.id == selected_) item->setSelected(true);
    }
    showing_ = false;
    view_->viewport()->update();
}

int32_t RoutePanel2::rowIdAt(const QPoint& point) const {
    QTreeWidgetItem* item = view_ ? view_->itemAt(point) : nullptr;
    return item ? item->data(0, kRowIdRole).toInt() : 0;
}

// ---- the drag --------------------------------------------------------------------------------------

void RoutePanel2::pressAt(const QPoint& point) {
    // Only arms a drag: the row and the place are remembered, and moveTo() decides whether it
    // becomes one. Clearing pressed_ first makes a press on nothing draggable forget the one
    // before.
    pressed_ = 0;
    if (!dragDrop_ || dragged_) return;
    const int i = indexOf(rowIdAt(point));
    if (i < 0 || !rows_[i].point) return;  // the end row is never dragged
    pressed_ = rows_[i].id;
    pressPoint_ = point;
}

bool RoutePanel2::moveTo(const QPoint& point) {
    if (!dragged_) {
        if (!pressed_) return false;
        // Until the pointer has travelled the platform's drag distance this counts as a click, yet
        // the move is still kept from the view.
        if ((point - pressPoint_).manhattanLength() < QApplication::startDragDistance()) return true;
        dragged_ = pressed_;
        pressed_ = 0;
        // The dragged row gives up its selection for the drag.
        if (selected_ == dragged_) {
            selected_ = 0;
            // The rebuild replaces every item in the view, which is why beginDragImage() looks the
            // row up by id.
            showRows();
            fire(route_panel2_events::FireSelChanged);
        }
        beginDragImage(dragged_, pressPoint_);
    }
    // Moves keep arriving while the button is held, even from outside the viewport; there, and
    // below the last row, no insert line is shown.
    insertMark_ = view_ && view_->viewport()->rect().contains(point) ? rowIdAt(point) : 0;
    if (view_) view_->viewport()->update();
    if (dragImage_) dragImage_->move(point - dragHotSpot_);
    return true;
}

void RoutePanel2::beginDragImage(int32_t id, const QPoint& dragPoint) {
    endDragImage();
    if (!view_) return;
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < view_->topLevelItemCount() && !item; ++i) {
        if (view_->topLevelItem(i)->data(0, kRowIdRole).toInt() == id) item = view_->topLevelItem(i);
    }
    const QRect row = item ? view_->rowRect(item) : QRect();
    // Without a visible rectangle there is nothing to picture; the drag goes on without an image.
    if (row.isEmpty()) return;
    // The row as it shows now, its selection already given up.
    auto* image = new QLabel(view_->viewport());
    image->setObjectName(QStringLiteral("DragImage"));
    // The label lies under the pointer, so it must let the mouse through or the viewport's filter
    // would lose the drag.
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    image->setPixmap(view_->viewport()->grab(row));
    image->resize(row.size());
    // Where the pointer holds the image. A row at (0, 40) pressed at (30, 46) gives (30, 6), so a
    // pointer at (35, 80) puts the image at (5, 74).
    dragHotSpot_ = dragPoint - row.topLeft();
    image->move(dragPoint - dragHotSpot_);
    image->show();
    image->raise();
    dragImage_ = image;
}

void RoutePanel2::endDragImage() {
    delete dragImage_.data();
    dragImage_ = nullptr;
}

void RoutePanel2::releaseAt(const QPoint& point) {
    pressed_ = 0;
    if (!dragged_) return;
    // The drag state is cleared before any of the exits below, so a release always ends the drag,
    // even if reading the name throws.
    const int32_t dragged = std::exchange(dragged_, 0);
    insertMark_ = 0;
    endDragImage();
    if (!view_ || !view_->viewport()->rect().contains(point)) {
        if (view_) view_->viewport()->update();
        return;  // released outside: nothing moves
    }
    int32_t target = rowIdAt(point);
    if (!target) target = rows_.back().id;  // below the last row: before the end row
    const int from = indexOf(dragged);
    // The row may have been removed during the drag; dropping it on itself changes nothing.
    if (from < 0 || target == dragged) {
        view_->viewport()->update();
        return;
    }
    Row moved{newId(), rows_[from].point, nameOf(rows_[from].point.get())};
    rows_.erase(rows_.begin() + from);
    // The target's index is looked up after the erase because it may have shifted. Dragging A onto
    // C in A, B, C, D leaves C at index 1, and the result is B, A, C, D.
    rows_.insert(rows_.begin() + indexOf(target), std::move(moved));
    showRows();
}

// ---- the window ------------------------------------------------------------------------------------

QWidget* RoutePanel2::createWidget(QWidget* parent) {
    auto* view = new RowView(parent);
    view_ = view;
    // Drawn once and kept for later windows; the index is the PointMark value, which showRows()
    // stores with each item.
    if (marks_[0].isNull()) {
        for (int m = 0; m < 3; ++m) marks_[m] = pointMark(static_cast<PointMark>(m));
    }
    view->setPaintRow([this](QPainter& painter, const QRect& row, QTreeWidgetItem* item, bool selected) {
        paintRow(painter, row, item, selected);
    });
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view, [this] {
        // Passes on only what the user selects; changes made by showRows() are reported by whoever
        // called it.
        if (showing_ || !view_) return;
        const QList<QTreeWidgetItem*> selected = view_->selectedItems();
        selected_ = selected.isEmpty() ? 0 : selected.front()->data(0, kRowIdRole).toInt();
        fire(route_panel2_events::FireSelChanged);
    });
    mouseFilter_ = std::make_unique<DragFilter>(*this);
    // The view does not take ownership of an event filter, so the control holds it in
    // mouseFilter_.
    view->viewport()->installEventFilter(mouseFilter_.get());
    showRows();
    return view;
}

void RoutePanel2::onWindowCreated() { applyAppearance(); }

// Does nothing without a view; onWindowCreated() calls it again, so a value set earlier still
// takes effect.
void RoutePanel2::applyAppearance() {
    if (!view_) return;
    view_->setFrameStyle(appearance() ? QFrame::StyledPanel | QFrame::Sunken : QFrame::Box | QFrame::Plain);
}

void RoutePanel2::paintRow(QPainter& painter, const QRect& rect, QTreeWidgetItem* item, bool selected) {
    if (!item) return;
    const int32_t id = item->data(0, kRowIdRole).toInt();
    const int mark = item->data(0, kRowMarkRole).toInt();
    // The end row carries -1 and skips all of this, leaving only the insert line below.
    if (mark >= 0) {
        const QPalette& palette = view_->palette();
        const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        const QColor back = palette.color(selected ? QPalette::Highlight : QPalette::Base);
        // The 16-pixel mark stands at the left edge; text and highlight start 20 pixels in,
        // leaving a gap of 4.
        const QRect filled = rect.translated(20, 0);
        painter.fillRect(filled, back);
        painter.setPen(text);
        painter.drawText(filled.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignVCenter, item->text(0));
        painter.drawPixmap(rect.topLeft(), marks_[mark]);
        if (selected) {
            QStyleOptionFocusRect focus;
            focus.initFrom(view_);
            focus.rect = filled;
            focus.backgroundColor = back;
            view_->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, view_);
        }
    }
    // The insert mark: a line across the top of the row the dragged one would go before (the end
    // row included, which shows nothing else).
    if (id != 0 && id == insertMark_) {
        painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 2), view_->palette().color(QPalette::Text));
    }
}

}  // namespace routepanel
