// The card view's tools and their trackers.
#include "cardkit/card_tool.h"

#include "cardkit/card_doc.h"
#include "cardkit/card_view.h"
#include "cardkit/cardkit_ids.h"
#include "cardkit/item_obj.h"

#include <QBitmap>
#include <QCursor>
#include <QPainter>
#include <QPolygon>

#include <algorithm>

namespace cardkit {

// ---- cursors

QCursor TrackingCursor(int id) {
    // The ids do not pair up by number: 138 and 139 are the copies, 139 and 140 the ones for
    // several items, so 139 sets both flags and 137 neither. The range test below needs the two
    // move ids to stay the lowest and the highest of the four.
    const bool copy = id == kCursorCopyOne || id == kCursorCopyMany;
    const bool many = id == kCursorCopyMany || id == kCursorMoveMany;
    if (id < kCursorMoveOne || id > kCursorMoveMany) return QCursor(Qt::ArrowCursor);
    // The arrow with a small page under it (two for several items) and a plus sign for a copy.
    QImage image(32, 32, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so what the drawing leaves out has to be cleared
    // first.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is made from the image.
        QPainter p(&image);
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(0, 15), QPoint(4, 11), QPoint(7, 17), QPoint(9, 16),
                                QPoint(6, 10), QPoint(11, 10)}));
        // The rear page comes first; the front one, filled white, then covers the part where they
        // overlap.
        if (many) p.drawRect(11, 15, 9, 7);
        p.drawRect(8, 18, 9, 7);
        if (copy) {
            p.drawRect(19, 20, 8, 8);
            p.drawLine(21, 24, 25, 24);
            p.drawLine(23, 22, 23, 26);
        }
    }
    // The hot spot (0, 0) is the arrow's tip.
    return QCursor(QPixmap::fromImage(image), 0, 0);
}

// The insert tool passes the result to CTKItemObj::CreateNew when the button is released, so a new
// insert tool needs a case here as well as a member in LibraryTools.
int InsertToolKind(int toolCmd) {
    switch (toolCmd) {
    case kToolLabel: return kItemLabel;
    case kToolEdit: return kItemEdit;
    case kToolOle: return kItemOle;
    case kToolMap: return kItemMap;
    case kToolHyperlink: return kItemHyperLink;
    case kToolKeyword: return kItemKeyword;
    case kToolLine: return kItemLine;
    case kToolRect: return kItemRect;
    case kToolDateTime: return kItemDateTime;
    default: return -1;
    }
}

// ---- trackers

namespace {
// The grid is in card units, so the pixel point is converted before it is snapped.
CPoint snappedDoc(CTKCardView* view, CPoint client) { return view->FitToGridPoint(view->ClientToDoc(client)); }
}  // namespace

// The step is the difference of two snapped points: with last at (100, 100) and the pointer
// snapping to (120, 100), a rectangle from x 10 to 60 shifts to 30 to 80 before the grid fit. The
// outline's area is invalidated before and after the change, or the old outline would stay on the
// screen.
void CTKTracker::Move(CTKCardView* view, CPoint client) {
    Invalidate(view);
    const CPoint p = snappedDoc(view, client);
    rect.OffsetRect(p.x - last.x, p.y - last.y);
    rect = view->FitToGridRect(rect);
    Invalidate(view);
    last = p;
}

// The edges not named by the handle stay where they are, so dragging past the opposite side can
// leave left greater than right. The rectangle is not normalised here, because the handle number
// would then point at the wrong edge; Invalidate and Draw normalise a copy instead.
void CTKTracker::Resize(CTKCardView* view, CPoint client, int handle) {
    Invalidate(view);
    const CPoint p = snappedDoc(view, client);
    switch (handle) {
    case 2: rect.top = p.y; break;
    case 3: rect.top = p.y, rect.right = p.x; break;
    case 4: rect.right = p.x; break;
    case 5: rect.right = p.x, rect.bottom = p.y; break;
    case 6: rect.bottom = p.y; break;
    case 7: rect.bottom = p.y, rect.left = p.x; break;
    case 8: rect.left = p.x; break;
    default: rect.left = p.x, rect.top = p.y; break;
    }
    rect = view->FitToGridRect(rect);
    Invalidate(view);
    last = p;
}

// Compares with the item's stored position, so a drag that ends where it began counts as no move.
// A rubber band has no item and answers false.
bool CTKTracker::Moved() const { return item && rect != item->GetPosition(); }

// The undo call comes before MoveTo, while the item still has its old position.
void CTKTracker::ApplyMove(CTKCardView* view) {
    if (!Moved()) return;
    if (CTKCardDoc* doc = view->GetDocument()) doc->SetUndoItemProperty(item);
    item->MoveTo(rect, view);
}

// The selection passes from the original to its clone; the clone is added to it, so that after
// copying several items all the clones are selected. The caller loops over the trackers, not over
// the selection, which may therefore change here.
void CTKTracker::ApplyCopy(CTKCardView* view) {
    if (!Moved()) return;
    view->DeSelect(item);
    std::shared_ptr<CTKItemObj> clone = item->Clone(view->GetDocument());
    clone->MoveTo(rect, view);
    view->Select(clone.get(), true);
}

// Normalising has to come before inflating: on a crossed rectangle the inflation would push the
// edges towards each other. The two extra pixels cover the outline's line and rounding.
void CTKTracker::Invalidate(CTKCardView* view) const {
    CRect r = view->DocToClient(rect);
    r.NormalizeRect();
    r.InflateRect(2, 2);
    view->update(QRect(r.left, r.top, r.Width(), r.Height()));
}

// The painter maps card units, and a pen of width 0 stays one pixel wide at every scale. A band
// that still has no width or no height draws nothing.
void CTKTracker::Draw(QPainter& painter) const {
    const CRect r = rect.Normalized();
    if (r.IsRectEmpty()) return;
    painter.save();
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(r.left, r.top, r.Width(), r.Height()));
    painter.restore();
}

// ---- the tool base

int CTKTool::c_toolCmd = kToolData;

// The list is a function's static because tools register from constructors of global objects,
// which may run before a global list here would exist. Being complete before the first tool is, it
// also outlives gTools, whose destructors still erase from it.
std::vector<CTKTool*>& CTKTool::c_tools() {
    static std::vector<CTKTool*> tools;
    return tools;
}

CTKTool::CTKTool(int toolCmd) : toolCmd_(toolCmd) { c_tools().push_back(this); }

CTKTool::~CTKTool() { std::erase(c_tools(), this); }

CTKTool* CTKTool::FindTool(int toolCmd) {
    for (CTKTool* tool : c_tools())
        if (tool->toolCmd_ == toolCmd) return tool;
    return nullptr;
}

// Capture keeps the moves and the release coming when the pointer leaves the view. Derived tools
// call this first on a press and call the matching release last.
void CTKTool::OnLButtonDown(CTKCardView* view, Qt::KeyboardModifiers, CPoint) { view->SetCapture(); }

void CTKTool::OnLButtonUp(CTKCardView* view, Qt::KeyboardModifiers, CPoint) { view->ReleaseCapture(); }

void CTKTool::OnCancel(CTKCardView* view) { view->ReleaseCapture(); }

// ---- the select tool

void CTKSelectTool::OnLButtonDown(CTKCardView* view, Qt::KeyboardModifiers keys, CPoint point) {
    CTKTool::OnLButtonDown(view, keys, point);
    CTKCardDoc* doc = view->GetDocument();
    const CPoint p = view->ClientToDoc(point);
    mode_ = none;
    handle_ = 0;
    // With one item selected its handles are tried before the items under the pointer, so a handle
    // lying over another item still starts a resize.
    if (view->GetSelection().size() == 1) {
        if (const int h = view->GetSelection().front()->HitTest(p, view, true)) {
            mode_ = resize;
            handle_ = h;
        }
    }
    if (mode_ == none) {
        if (CTKItemObj* item = doc ? doc->ObjectAt(p) : nullptr) {
            mode_ = move;
            // Shift toggles the item. Without it, a press on an item already selected keeps the
            // selection, so a whole group can be dragged by one of its members. If Shift has just
            // removed the item, the mode is still move and the drag takes the items that remain.
            if (keys & Qt::ShiftModifier) {
                if (view->IsSelectedObject(item))
                    view->DeSelect(item);
                else
                    view->Select(item, true);
            } else if (!view->IsSelectedObject(item)) {
                view->Select(item);
            }
            if (keys & Qt::ControlModifier) mode_ = copy;
        } else {
            if (!(keys & Qt::ShiftModifier)) view->RemoveSelectionAll();
            mode_ = netSelect;
        }
    }
    DropTrackers(view);
    if (mode_ == netSelect) {
        hasNet_ = true;
        // The net starts at the exact point, not at a grid point as an insert band does.
        net_ = {nullptr, CRect(p, p), p};
        return;
    }
    // The trackers start from a snapped point because Move subtracts it from snapped points; a raw
    // start would add the pointer's distance from the grid to the first step.
    const CPoint snapped = view->FitToGridPoint(p);
    for (CTKItemObj* item : view->GetSelection()) trackers_.push_back({item, item->GetPosition(), snapped});
}

void CTKSelectTool::OnMouseMove(CTKCardView* view, Qt::KeyboardModifiers, CPoint point) {
    // Without capture the pointer is just passing over the view and no drag is under way.
    if (!view->HasCapture()) return;
    if (mode_ == resize && handle_ && trackers_.size() == 1) {
        trackers_[0].Resize(view, point, handle_);
    } else if (mode_ == netSelect && hasNet_) {
        // Handle 5 moves the bottom-right corner and leaves the starting corner fixed.
        net_.Resize(view, point, 5);
    } else if (mode_ == move || mode_ == copy) {
        const bool one = view->GetSelection().size() == 1;
        const int cursor = mode_ == move ? (one ? kCursorMoveOne : kCursorMoveMany) : (one ? kCursorCopyOne : kCursorCopyMany);
        view->setCursor(TrackingCursor(cursor));
        for (CTKTracker& tracker : trackers_) tracker.Move(view, point);
    }
}

void CTKSelectTool::OnLButtonUp(CTKCardView* view, Qt::KeyboardModifiers keys, CPoint point) {
    if (view->HasCapture()) {
        if (mode_ == netSelect && hasNet_) {
            view->SelectWithinRect(net_.rect, true);
        } else if ((mode_ == move || mode_ == copy || mode_ == resize) && !trackers_.empty() && trackers_.front().Moved()) {
            CTKCardDoc* doc = view->GetDocument();
            // The first tracker decides whether there is anything to apply, and the whole group
            // goes into one undo block. ApplyMove and ApplyCopy test Moved again for their own
            // item.
            doc->SetUndoBlockBegin();
            for (CTKTracker& tracker : trackers_) {
                if (mode_ == copy)
                    tracker.ApplyCopy(view);
                else
                    tracker.ApplyMove(view);
            }
            doc->SetUndoBlockEnd();
        }
    }
    // The trackers hold the new rectangles, so they are dropped after these have been applied.
    DropTrackers(view);
    mode_ = none;
    CTKTool::OnLButtonUp(view, keys, point);
}

void CTKSelectTool::OnLButtonDblClk(CTKCardView* view, Qt::KeyboardModifiers keys, CPoint) {
    if (!(keys & Qt::ShiftModifier) && view->GetSelection().size() == 1) view->GetSelection().front()->OnEditProperties(view);
}

void CTKSelectTool::OnEditProperties(CTKCardView* view) {
    if (view->GetSelection().size() == 1) view->GetSelection().front()->OnEditProperties(view);
}

// Items keep their positions: until the button is released a drag changes just the trackers' own
// rectangles.
void CTKSelectTool::OnCancel(CTKCardView* view) {
    DropTrackers(view);
    mode_ = none;
    c_toolCmd = kToolSelect;
    CTKTool::OnCancel(view);
}

bool CTKSelectTool::OnSetCursor(CTKCardView* view, bool inClient, CPoint point) {
    if (!inClient) return false;
    const auto& selection = view->GetSelection();
    if (view->HasCapture()) {
        // During a move or copy OnMouseMove has set the cursor, so it is left as it is and true is
        // returned.
        if (mode_ == resize && selection.size() == 1) view->setCursor(selection.front()->GetHandleCursor(handle_));
        return true;
    }
    const CPoint p = view->ClientToDoc(point);
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (!selection.empty()) {
        const int handle = selection.size() == 1 ? selection.front()->HitTest(p, view, true) : 0;
        if (handle)
            shape = selection.front()->GetHandleCursor(handle);
        else if (std::any_of(selection.begin(), selection.end(),
                             [&](CTKItemObj* item) { return item->Intersects(CRect(p.x, p.y, p.x + 1, p.y + 1)); }))
            shape = Qt::SizeAllCursor;
    }
    view->setCursor(shape);
    return true;
}

void CTKSelectTool::OnDraw(CTKCardView*, QPainter& painter) {
    if (hasNet_) {
        net_.Draw(painter);
        return;
    }
    for (const CTKTracker& tracker : trackers_) tracker.Draw(painter);
}

// The areas are invalidated first, as the rectangles are lost once the list is cleared.
void CTKSelectTool::DropTrackers(CTKCardView* view) {
    if (hasNet_) net_.Invalidate(view);
    for (const CTKTracker& tracker : trackers_) tracker.Invalidate(view);
    trackers_.clear();
    hasNet_ = false;
}

// ---- the insert tools

void CTKInsertTool::OnLButtonDown(CTKCardView* view, Qt::KeyboardModifiers keys, CPoint point) {
    CTKTool::OnLButtonDown(view, keys, point);
    if (hasBand_) band_.Invalidate(view);
    const CPoint p = snappedDoc(view, point);
    band_ = {nullptr, CRect(p, p), p};
    hasBand_ = true;
}

void CTKInsertTool::OnMouseMove(CTKCardView* view, Qt::KeyboardModifiers, CPoint point) {
    if (hasBand_) band_.Resize(view, point, 5);
}

void CTKInsertTool::OnLButtonUp(CTKCardView* view, Qt::KeyboardModifiers keys, CPoint point) {
    if (hasBand_) {
        band_.Invalidate(view);
        // The band may have been drawn in any direction. One side over 10 units is enough, so that
        // flat lines can be made: 200 by 0 gives an item, 10 by 10 does not.
        const CRect r = band_.rect.Normalized();
        CTKCardDoc* doc = view->GetDocument();
        // A click, or a band too small to hold anything, makes no item.
        if (doc && (r.Width() > 10 || r.Height() > 10)) {
            std::shared_ptr<CTKItemObj> item = CTKItemObj::CreateNew(InsertToolKind(GetToolCmd()), r);
            doc->Add(item, true);
            view->Select(item.get());
        }
        hasBand_ = false;
    }
    // An insert tool serves for one press: the select tool follows whether or not an item was
    // made.
    c_toolCmd = kToolSelect;
    CTKTool::OnLButtonUp(view, keys, point);
}

void CTKInsertTool::OnCancel(CTKCardView* view) {
    // Cancelling without a band leaves the insert tool current.
    if (hasBand_) {
        band_.Invalidate(view);
        hasBand_ = false;
        c_toolCmd = kToolSelect;
    }
    CTKTool::OnCancel(view);
}

bool CTKInsertTool::OnSetCursor(CTKCardView* view, bool inClient, CPoint) {
    if (!inClient) return false;
    view->setCursor(Qt::CrossCursor);
    return true;
}

void CTKInsertTool::OnDraw(CTKCardView*, QPainter& painter) {
    if (hasBand_) band_.Draw(painter);
}

// ---- the data tool

void CTKDataTool::OnLButtonDown(CTKCardView* view, Qt::KeyboardModifiers keys, CPoint point) {
    CTKTool::OnLButtonDown(view, keys, point);
    CTKCardDoc* doc = view->GetDocument();
    // A press on empty ground passes null and so clears the active item.
    view->SetActiveItemObj(doc ? doc->ObjectAt(view->ClientToDoc(point)) : nullptr);
}

bool CTKDataTool::OnSetCursor(CTKCardView* view, bool inClient, CPoint point) {
    if (!inClient) return false;
    CTKCardDoc* doc = view->GetDocument();
    CTKItemObj* item = doc ? doc->ObjectAt(view->ClientToDoc(point)) : nullptr;
    // A control sets its own cursor.
    if (item && item->GetCtrl()) return false;
    view->setCursor(Qt::ArrowCursor);
    return true;
}

void CTKDataTool::OnOpen(CTKCardView* view) {
    CTKCardDoc* doc = view->GetDocument();
    // GetActiveItemObj looks the item up in the document again, so one removed since the click
    // gives null here.
    if (view->IsDesign() || !doc || doc->IsLock()) return;
    if (CTKItemObj* item = view->GetActiveItemObj()) item->OnOpen(view);
}

void CTKDataTool::OnEdit(CTKCardView* view) {
    CTKCardDoc* doc = view->GetDocument();
    if (view->IsDesign() || !doc || doc->IsLock()) return;
    if (CTKItemObj* item = view->GetActiveItemObj()) item->OnEdit(view);
}

// ---- the library's tools, from load to unload

namespace {
struct LibraryTools {
    CTKSelectTool select;
    CTKDataTool data;
    CTKInsertTool label{kToolLabel}, edit{kToolEdit}, ole{kToolOle}, map{kToolMap}, hyperlink{kToolHyperlink},
        keyword{kToolKeyword}, line{kToolLine}, rect{kToolRect}, dateTime{kToolDateTime};
};
// Constructing this object registers the tools, in member order; destroying it takes them out of
// the list again.
LibraryTools gTools;
}  // namespace

}  // namespace cardkit
