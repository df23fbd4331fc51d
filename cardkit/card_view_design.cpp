// The card view's selection, edit, style, order, alignment and tool commands, its mouse and key
// handling with autoscroll, and drops onto items in design mode.
#include "cardkit/card_clipboard.h"
#include "cardkit/card_doc.h"
#include "cardkit/card_tool.h"
#include "cardkit/card_view.h"
#include "cardkit/cardkit_ids.h"
#include "cardkit/item_obj.h"
#include "cardkit/ole_field_item.h"
#include "cardkit/ole_item.h"

#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "platform/ui/wait_cursor.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimerEvent>

#include <algorithm>

namespace cardkit {

namespace {

// COLORREF holds red in the lowest byte, then green, then blue: 0x800000 becomes QColor(0, 0,
// 128). Bits above the 24 colour bits, such as kTransparentBit, are dropped.
QColor qColorOf(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

CPoint clientPoint(const QPointF& p) { return {static_cast<int32_t>(p.x()), static_cast<int32_t>(p.y())}; }

// The step of one grid direction: 1 to 20.
int32_t snap(int32_t v, int32_t grid) {
    // The clamp also keeps the division below from meeting a zero grid; with a step of 1 the value
    // comes back unchanged.
    const int32_t g = std::clamp<int32_t>(grid, 1, 20);
    // With g = 5, 7 has q = 1 and remainder 2; the next line is 3 away, so it snaps to 5, while 8
    // (remainder 3, distance 2) snaps to 10. For -7, q is -1 and the remainder -2, which is below
    // the distance 7, so the result is -5.
    const int32_t q = v / g;
    // Halfway values go up; negative values move toward zero.
    return v % g >= (q + 1) * g - v ? (q + 1) * g : q * g;
}

}  // namespace

// ---- selection

void CTKCardView::SelectWithinRect(const CRect& rect, bool add) {
    // Selecting null without add empties the selection. It happens before the document is looked
    // up, so the old selection is gone even when there is no document.
    if (!add) Select(nullptr, false);
    const CRect r = rect.Normalized();
    CTKCardDoc* doc = GetDocument();
    if (!doc) return;
    // Items join in document order, so the last one hit becomes the tail, whose position the
    // alignment commands take as their reference.
    for (const auto& item : doc->GetObjects())
        if (item->Intersects(r)) Select(item.get(), true);
}

void CTKCardView::DeSelect(CTKItemObj* item) {
    for (CTKItemObj* selected : selection_) InvalObj(selected);
    RemoveSelection(item);
}

void CTKCardView::RemoveSelection(CTKItemObj* item) {
    // An item that is not selected leaves the list as it was. Otherwise the order of the rest is
    // kept, and with it the tail, unless the tail itself goes.
    if (auto it = std::find(selection_.begin(), selection_.end(), item); it != selection_.end()) selection_.erase(it);
}

void CTKCardView::RemoveSelectionAll() { ClearSelection(); }

bool CTKCardView::IsSelectedLastObject(const CTKItemObj* item) const { return !selection_.empty() && selection_.back() == item; }

CTKItemObj* CTKCardView::GetCurrentClientItem() const {
    CTKItemObj* item = nullptr;
    if (IsDesign())
        item = selection_.size() == 1 ? selection_.front() : nullptr;
    else
        item = GetActiveItemObj();
    return item && item->GetItemType() == kItemOle ? item : nullptr;
}

// ---- grid snapping

CPoint CTKCardView::FitToGridPoint(CPoint p) const { return {snap(p.x, gridSize_.cx), snap(p.y, gridSize_.cy)}; }

// Only the top-left corner is snapped and the whole rectangle follows it. With a grid of 5, left 7
// and right 27 become 5 and 25; the right edge lands on the grid only when the width is a multiple
// of the step.
CRect CTKCardView::FitToGridRect(const CRect& r) const {
    const CPoint topLeft = FitToGridPoint(r.TopLeft());
    CRect out = r;
    out.OffsetRect(topLeft.x - r.left, topLeft.y - r.top);
    return out;
}

// ---- tools

void CTKCardView::SetToolCmd(int cmd) { CTKTool::c_toolCmd = cmd; }

int CTKCardView::GetToolCmd() { return CTKTool::c_toolCmd; }

namespace {
// Looked up on each use, since the tool command is shared by all card views and can change between
// two events. The callers test for null, as no tool may match the command.
CTKTool* currentTool() { return CTKTool::FindTool(CTKTool::c_toolCmd); }
}  // namespace

void CTKCardView::OnCancelEdit() {
    // With the capture gone OnDragScroll returns false, so a running autoscroll timer stops at its
    // next tick.
    ReleaseCapture();
    if (CTKTool* tool = currentTool()) tool->OnCancel(this);
}

// ---- mouse and keys

void CTKCardView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return docview::ScrollView::mousePressEvent(event);
    // The button and the pointer are recorded even in an inactive view; only the focus and the
    // tool call depend on active_. The release does the same, so it clears buttonDown_ even if the
    // view was deactivated during the press.
    buttonDown_ = true;
    lastPointer_ = clientPoint(event->position());
    if (!active_) return;
    setFocus(Qt::MouseFocusReason);
    if (CTKTool* tool = currentTool()) tool->OnLButtonDown(this, event->modifiers(), lastPointer_);
}

void CTKCardView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return docview::ScrollView::mouseReleaseEvent(event);
    buttonDown_ = false;
    lastPointer_ = clientPoint(event->position());
    if (!active_) return;
    if (CTKTool* tool = currentTool()) tool->OnLButtonUp(this, event->modifiers(), lastPointer_);
}

void CTKCardView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !active_) return docview::ScrollView::mouseDoubleClickEvent(event);
    if (CTKTool* tool = currentTool()) tool->OnLButtonDblClk(this, event->modifiers(), clientPoint(event->position()));
}

void CTKCardView::mouseMoveEvent(QMouseEvent* event) {
    lastPointer_ = clientPoint(event->position());
    if (!active_) return;
    // The first scroll step is made here at once. The timer starts only if that step moved the
    // view, and then repeats it while the pointer rests and no further move events arrive. The
    // isActive test keeps later moves from adding steps or restarting the interval.
    if (!autoScroll_.isActive() && buttonDown_ && OnDragScroll()) autoScroll_.start(kAutoScrollMs, this);
    CTKTool* tool = currentTool();
    if (tool) tool->OnMouseMove(this, event->modifiers(), lastPointer_);
    const bool inClient = rect().contains(lastPointer_.x, lastPointer_.y);
    // A tool that sets no cursor of its own, or no tool at all, gives the view its default cursor
    // back.
    if (!tool || !tool->OnSetCursor(this, inClient, lastPointer_)) unsetCursor();
}

void CTKCardView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Cancel) OnCancelEdit();
    docview::ScrollView::keyPressEvent(event);
}

void CTKCardView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == autoScroll_.timerId()) {
        // The timer ends itself once nothing scrolls: the button or the capture was let go, the
        // pointer came back inside, or the view reached its end.
        if (!OnDragScroll()) autoScroll_.stop();
        return;
    }
    docview::ScrollView::timerEvent(event);
}

bool CTKCardView::OnDragScroll() {
    // The button alone is not enough; a tool must also be tracking the mouse, or a plain press
    // dragged out of the view would scroll it.
    if (!capture_ || !buttonDown_) return false;
    const QSize area = viewportSize();
    const int x = lastPointer_.x, y = lastPointer_.y;
    // The far edges are exclusive: in a viewport 400 pixels wide x = 399 is inside, while x = 400
    // scrolls one line to the right. Outside a corner both axes step together.
    if (x >= 0 && x < area.width() && y >= 0 && y < area.height()) return false;
    QPoint step(0, 0);
    if (x < 0) step.setX(-lineSize().width());
    else if (x >= area.width()) step.setX(lineSize().width());
    if (y < 0) step.setY(-lineSize().height());
    else if (y >= area.height()) step.setY(lineSize().height());
    const QPoint before = GetScrollPosition();
    ScrollToPosition(before + step);
    // Comparing positions tells whether the step had an effect; at the end of the scroll range it
    // has none, and false stops the timer.
    if (GetScrollPosition() == before) return false;
    update();
    return true;
}

// ---- drops onto items (design mode)

void CTKCardView::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void CTKCardView::dragMoveEvent(QDragMoveEvent* event) {
    CTKCardDoc* doc = GetDocument();
    CTKItemObj* item = doc && IsDesign() ? doc->ObjectAt(ClientToDoc(clientPoint(event->position()))) : nullptr;
    // An item under the pointer decides alone: if it refuses the data, the drop does not fall back
    // to making a new item there.
    Qt::DropAction action = item ? item->OnDragOver(event->mimeData()) : Qt::IgnoreAction;
    // Off the items, an object or a picture becomes a new item where it is dropped.
    if (!item && doc && IsDesign() && COleFieldItem::CanCreateFromData(event->mimeData())) action = Qt::CopyAction;
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void CTKCardView::dropEvent(QDropEvent* event) {
    CTKCardDoc* doc = GetDocument();
    if (!event->mimeData() || !doc || !IsDesign()) return event->ignore();
    if (QWidget* top = window()) top->activateWindow();
    const CPoint point = clientPoint(event->position());
    CTKItemObj* item = doc->ObjectAt(ClientToDoc(point));
    bool taken = false;
    if (item) {
        taken = item->OnDrop(event->mimeData());
    } else if (COleFieldItem::CanCreateFromData(event->mimeData())) {
        // PasteEmbedded adds to the selection, so emptying it first leaves the new object as the
        // only selected item.
        RemoveSelectionAll();
        taken = PasteEmbedded(*event->mimeData(), point) != nullptr;
        // The hint is a local object, so a view must take what it needs during the UpdateAllViews
        // call and not keep the pointer.
        ItemListHint hint(selection_);
        doc->UpdateAllViews(nullptr, kHintItems, &hint);
    }
    if (taken) {
        // Reporting a copy, even where the source proposed a move, keeps the source from removing
        // its own data.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// ---- edit commands

void CTKCardView::DoEditUndo() {
    CTKCardDoc* doc = GetDocument();
    if (!doc) return;
    // Design mode steps the form back through the undo records. View mode has no such steps here:
    // the whole record is read again, which drops unsaved edits, so the user is asked first and
    // any answer but Yes changes nothing.
    if (IsDesign()) {
        doc->Undo();
        return;
    }
    if (ui::messageBox(kMsgReloadCard, ui::Buttons::YesNo, ui::Icon::Question) != ui::IDYES) return;
    doc->LoadCardFromDB(doc->GetSpotType(), doc->GetCardID());
    update();
}

void CTKCardView::DoEditCopy() {
    if (!IsDesign() || selection_.empty()) return;
    auto data = std::make_unique<QMimeData>();
    WriteCardItems(*data, std::vector<const CTKItemObj*>(selection_.begin(), selection_.end()));
    // One object item alone: its object's own data goes along, for other programs to paste.
    if (selection_.size() == 1 && selection_.front()->GetItemType() == kItemOle) {
        if (const auto* ole = dynamic_cast<const CTKOleItemObj*>(selection_.front()); ole && ole->GetClientItem())
            ole->GetClientItem()->CopyToData(*data);
    }
    // The clipboard takes ownership of the data, hence release() and not get().
    QApplication::clipboard()->setMimeData(data.release());
}

void CTKCardView::DoEditClear() {
    CTKCardDoc* doc = GetDocument();
    if (!IsDesign() || !doc || selection_.empty()) return;
    // The removal walks a copy, so it does not depend on selection_ staying unchanged while views
    // are updated and items leave the document.
    const std::vector<CTKItemObj*> gone = selection_;
    {
        // The views are told while the items are still in the document, because the hint carries
        // raw pointers to them. The areas are invalidated before the removal for the same reason.
        ItemListHint hint(gone);
        doc->UpdateAllViews(this, kHintDeselectItems, &hint);
    }
    for (CTKItemObj* item : gone) InvalObj(item);
    doc->SetUndoBlockBegin();
    for (CTKItemObj* item : gone) doc->Remove(item, true);
    selection_.clear();
    doc->SetUndoBlockEnd();
}

void CTKCardView::DoEditCut() {
    // The copy must come first, since the clear removes the items it reads. Both test design mode
    // and the selection, so with nothing selected the clipboard is left alone.
    DoEditCopy();
    DoEditClear();
}

std::vector<CTKItemObj*> CTKCardView::PasteNative(const QMimeData& data, std::vector<std::shared_ptr<CTKItemObj>>& items) {
    items = ReadCardItems(data, GetDocument());
    std::vector<CTKItemObj*> raw;
    // The raw pointers follow the order of items and stay valid only while items, or the document
    // after Add, holds them.
    for (const auto& item : items) raw.push_back(item.get());
    return raw;
}

void CTKCardView::DoEditPaste() {
    CTKCardDoc* doc = GetDocument();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!IsDesign() || !doc || !data) return;
    RemoveSelectionAll();
    // Card items are preferred over object data: the copy of a single object item can carry both,
    // and only the card format brings the item back at its stored position.
    if (data->hasFormat(kCardClipboardFormat)) {
        std::vector<std::shared_ptr<CTKItemObj>> items;
        const std::vector<CTKItemObj*> pasted = PasteNative(*data, items);
        if (items.empty()) return;
        // The selection is set directly instead of through Select, so currentProperty_ has to be
        // taken from the last pasted item by hand below.
        selection_ = pasted;
        doc->SetUndoBlockBegin();
        for (auto& item : items) doc->Add(item, true);
        doc->SetUndoBlockEnd();
        currentProperty_ = items.back()->GetProperty();
    } else {
        // PasteEmbedded wants client pixels, so the initial position, which is in card units, is
        // mapped back and lands near client point (100, 100).
        PasteEmbedded(*data, DocToClient(GetInitialPosition().TopLeft()));
    }
    ItemListHint hint(selection_);
    doc->UpdateAllViews(nullptr, kHintItems, &hint);
}

void CTKCardView::OnEditSelectAll() {
    CTKCardDoc* doc = GetDocument();
    if (!doc) return;
    for (const auto& item : doc->GetObjects()) Select(item.get(), true);
}

// The square is fixed in client pixels, so its size in card units follows the resolution: at 96
// dpi, 100 pixels are about 104 units.
CRect CTKCardView::GetInitialPosition() const { return ClientToDoc(CRect(100, 100, 200, 200)); }

CTKItemObj* CTKCardView::PasteEmbedded(const QMimeData& data, CPoint clientPoint) {
    CTKCardDoc* doc = GetDocument();
    if (!doc) return nullptr;
    ui::WaitCursor wait;
    COleFieldItem made(doc);
    // A failure returns before anything is added, so neither the document nor its undo records
    // change.
    if (!made.CreateFromData(data)) return nullptr;
    auto item = std::make_shared<CTKOleItemObj>(GetInitialPosition());
    item->SetDocument(doc);
    // The local made is only a temporary source; the item gets its own client item built from it.
    item->SetClientItem(item->MakeClientItem(&made));
    // The item joins the document before it is selected, since selection_ holds raw pointers and
    // does not keep items alive.
    doc->Add(item, true);
    Select(item.get(), true);
    // No size until the object's extent gives the item its natural one.
    const CPoint at = ClientToDoc(clientPoint);
    item->MoveTo(CRect(at.x, at.y, at.x, at.y), this);
    item->UpdateExtent();
    return item.get();
}

void CTKCardView::OnInsertObject() {
    CTKCardDoc* doc = GetDocument();
    if (!IsDesign() || !doc) return;
    const std::string path = ChooseOpenFile(this, kInsertObjectTitle, kInsertObjectFilter, "bmp");
    if (path.empty()) return;
    ui::WaitCursor wait;
    COleFieldItem made(doc);
    if (!made.CreateFromFile(path)) {
        ui::messageBox(kMsgOleCreateFailed);
        return;
    }
    auto item = std::make_shared<CTKOleItemObj>(GetInitialPosition());
    item->SetDocument(doc);
    item->SetClientItem(item->MakeClientItem(&made));
    // Unlike in PasteEmbedded, the item is neither moved to a given point nor selected; it starts
    // from the place GetInitialPosition gave it.
    doc->Add(item, true);
    item->UpdateExtent();
}

void CTKCardView::OnFormLoadPicture() {
    CTKCardDoc* doc = GetDocument();
    if (!doc) return;
    const std::string path = ChooseOpenFile(this, kLoadPictureTitle, kLoadPictureFilter, "bmp");
    if (!path.empty()) doc->LoadBackgroundPicture(path);
}

void CTKCardView::OnFormClearPicture() {
    if (CTKCardDoc* doc = GetDocument()) doc->ClearBackgroundPicture();
}

void CTKCardView::OnEditProperties() {
    if (!IsDesign() || selection_.size() != 1 || GetToolCmd() != kToolSelect) return;
    if (CTKTool* tool = CTKTool::FindTool(kToolSelect)) tool->OnEditProperties(this);
}

void CTKCardView::OnUpdateEditProperties(docview::CommandUi& ui) {
    ui.Enable(IsDesign() && selection_.size() == 1 && GetToolCmd() == kToolSelect);
}

void CTKCardView::DoSpotUpdate() {
    if (CTKCardDoc* doc = GetDocument(); doc && !IsDesign()) doc->SaveCardModified(false);
}

void CTKCardView::DoUpdateSpotUpdate(docview::CommandUi& ui) {
    const CTKCardDoc* doc = GetDocument();
    ui.Enable(doc && !IsDesign() && !doc->IsLock() && doc->IsCardDirty());
}

// ---- style commands

void CTKCardView::ApplyStyle(const std::function<void(CTKItemObj&)>& set) {
    // The callers change currentProperty_ before coming here, so a style chosen with nothing
    // selected is still remembered there, while the items and the undo records stay untouched.
    CTKCardDoc* doc = GetDocument();
    if (!IsDesign() || !doc || selection_.empty()) return;
    doc->SetUndoBlockBegin();
    for (CTKItemObj* item : selection_) {
        // The record must be made before the setter runs, or it would hold the new style and undo
        // would change nothing.
        doc->SetUndoItemProperty(item);
        set(*item);
    }
    doc->SetUndoBlockEnd();
}

int CTKCardView::GetObjectFontSize() const { return currentProperty_.logFont.height; }

void CTKCardView::SetObjectFontSize(int points) {
    currentProperty_.logFont.height = points;
    // Items receive the whole current font, so changing the size also gives them its face, weight,
    // italic and underline.
    const LogFont font = currentProperty_.logFont;
    ApplyStyle([&](CTKItemObj& item) { item.SetFont(font); });
}

std::string CTKCardView::GetObjectFontName() const { return currentProperty_.logFont.faceName; }

void CTKCardView::SetObjectFontName(const std::string& name) {
    // Kept whole, however long: the font description holds any length.
    currentProperty_.logFont.faceName = name;
    const LogFont font = currentProperty_.logFont;
    ApplyStyle([&](CTKItemObj& item) { item.SetFont(font); });
}

COLORREF CTKCardView::GetObjectColor(unsigned kind) const {
    switch (kind) {
    // A fill of 0x0000FF with fillOn off is reported as 0x10000FF, so one value carries both the
    // colour and the missing fill; SetObjectColor takes it in the same form.
    case 0: return currentProperty_.fillColor | (currentProperty_.fillOn ? 0 : kTransparentBit);
    case 1: return currentProperty_.textColor;
    case 2: return currentProperty_.borderColor;
    default: return 0;
    }
}

void CTKCardView::SetObjectColor(unsigned kind, COLORREF color) {
    switch (kind) {
    case 0: {
        // The flag alone decides the fill: 0x10000FF turns painting off, 0x0000FF turns it on. The
        // colour is stored as given, flag included.
        const bool paint = (color & kTransparentBit) == 0;
        currentProperty_.fillColor = color;
        currentProperty_.fillOn = paint;
        ApplyStyle([&](CTKItemObj& item) {
            item.SetFillColor(color);
            item.SetPaint(paint);
        });
        break;
    }
    case 1:
        currentProperty_.textColor = color;
        ApplyStyle([&](CTKItemObj& item) { item.SetTextColor(color); });
        break;
    case 2:
        currentProperty_.borderColor = color;
        ApplyStyle([&](CTKItemObj& item) { item.SetLineColor(color); });
        break;
    default: break;
    }
}

// ---- order, alignment and size

void CTKCardView::DoObjectOrder(int where) {
    CTKCardDoc* doc = GetDocument();
    if (!IsDesign() || !doc || selection_.size() != 1) return;
    CTKItemObj* item = selection_.front();
    auto& list = doc->GetObjects();
    auto it = std::find_if(list.begin(), list.end(), [item](const auto& p) { return p.get() == item; });
    if (it == list.end()) return;
    // The tail of the document's list is the topmost item, so each move is a splice of this item's
    // node to just before target.
    auto target = list.end();
    switch (where) {
    case kOrderFront: target = list.end(); break;
    case kOrderBack: target = list.begin(); break;
    case kOrderForward:
        if (std::next(it) == list.end()) return;  // already the topmost
        // Because splice inserts before target, moving up one place needs the node two further on:
        // in A B C, A forward goes before C and gives B A C. The step of two is valid because the
        // test above ruled out the last item.
        target = std::next(it, 2);
        break;
    case kOrderBackward:
        if (it == list.begin()) return;  // already the lowest
        target = std::prev(it);
        break;
    default: return;
    }
    // Recorded while the item still holds its old place, which is what undo has to restore.
    doc->SetUndoItemOrder(item);
    list.splice(target, list, it);
    InvalObj(item);
}

void CTKCardView::OnObjectTabOrder() {
    CTKCardDoc* doc = GetDocument();
    if (!IsDesign() || !doc || selection_.empty()) return;
    auto& list = doc->GetObjects();
    doc->SetUndoBlockBegin();
    // Each selected item goes to the end in turn, so the end of the list takes the selection order
    // and the others keep theirs: list A B C D with C, then A selected becomes B D C A. The
    // selected items thereby also end up topmost.
    for (CTKItemObj* item : selection_) {
        auto it = std::find_if(list.begin(), list.end(), [item](const auto& p) { return p.get() == item; });
        if (it == list.end()) continue;
        doc->SetUndoItemOrder(item);
        list.splice(list.end(), list, it);
    }
    doc->SetUndoBlockEnd();
    update();
}

void CTKCardView::DoObjectArrange(int side) {
    CTKCardDoc* doc = GetDocument();
    if (!IsDesign() || !doc || selection_.size() < 2) return;
    // Taken as a copy before the loop, since the reference item is itself passed to MoveTo there,
    // with an offset of zero.
    const CRect ref = selection_.back()->GetPosition();
    doc->SetUndoBlockBegin();
    for (CTKItemObj* item : selection_) {
        doc->SetUndoItemProperty(item);
        CRect r = item->GetPosition();
        switch (side) {
        case 0: r.OffsetRect(ref.left - r.left, 0); break;
        // The offset keeps the size: with ref.right = 300, an item from 100 to 180 moves by 120 to
        // 220 and 300.
        case 1: r.OffsetRect(ref.right - r.right, 0); break;
        case 2: r.OffsetRect(0, ref.top - r.top); break;
        case 3: r.OffsetRect(0, ref.bottom - r.bottom); break;
        default: break;
        }
        item->MoveTo(r, this);
    }
    doc->SetUndoBlockEnd();
}

void CTKCardView::DoObjectSize(CTKItemObj* reference, int dimension) {
    CTKCardDoc* doc = GetDocument();
    if (!IsDesign() || !doc || !reference || selection_.size() < 2) return;
    // The copy keeps the wanted size fixed while the loop resizes the items, the reference
    // possibly among them.
    const CRect ref = reference->GetPosition();
    doc->SetUndoBlockBegin();
    for (CTKItemObj* item : selection_) {
        doc->SetUndoItemProperty(item);
        CRect r = item->GetPosition();
        if (dimension == 0 || dimension == 1) r.right = r.left + ref.Width();
        if (dimension == 0 || dimension == 2) r.bottom = r.top + ref.Height();
        item->MoveTo(r, this);
    }
    doc->SetUndoBlockEnd();
}

CTKItemObj* CTKCardView::FindSizeSelection(SizeReference which) const {
    CTKItemObj* found = nullptr;
    int32_t best = 0;
    for (CTKItemObj* item : selection_) {
        const CRect& r = item->GetPosition();
        const bool height = which == SizeReference::tallest || which == SizeReference::shortest;
        const bool largest = which == SizeReference::tallest || which == SizeReference::widest;
        const int32_t v = height ? r.Height() : r.Width();
        // Strict comparisons: the first in selection order wins a tie.
        if (!found || (largest ? v > best : v < best)) {
            found = item;
            best = v;
        }
    }
    return found;
}

// ---- background and page

void CTKCardView::OnFormPaperColor() {
    CTKCardDoc* doc = GetDocument();
    if (!IsDesign() || !doc) return;
    QColorDialog dialog(qColorOf(doc->GetBackgroundColor()), this);
    if (ui::runDialog(dialog) != QDialog::Accepted) return;
    const QColor c = dialog.currentColor();
    doc->ChangeBackgroundColor(RGB(c.red(), c.green(), c.blue()));
}

// ---- the command table

namespace {
using Ui = docview::CommandUi;
}  // namespace

// The ids of the align, size and line width commands are computed from a first id, so each group
// must stay consecutive and in the order of its argument: left, right, top, bottom; both, width,
// height; line widths 1 to 3.
void CTKCardView::RegisterDesignCommands() {
    // Edit commands: the active item's in view mode, the selection's in design mode.
    struct ItemEdit {
        unsigned id;
        void (CTKItemObj::*run)();
        void (CTKItemObj::*update)(Ui&);
    };
    const ItemEdit edits[] = {
        {kCmdEditCut, &CTKItemObj::OnEditCut, &CTKItemObj::OnUpdateEditCut},
        {kCmdEditCopy, &CTKItemObj::OnEditCopy, &CTKItemObj::OnUpdateEditCopy},
        {kCmdEditPaste, &CTKItemObj::OnEditPaste, &CTKItemObj::OnUpdateEditPaste},
        {kCmdEditClear, &CTKItemObj::OnEditClear, &CTKItemObj::OnUpdateEditClear},
        {kCmdEditSelectAll, &CTKItemObj::OnEditSelectAll, &CTKItemObj::OnUpdateEditSelectAll},
        {kCmdOleInsertNew, &CTKItemObj::OnInsertObject, &CTKItemObj::OnUpdateOleInsertNew},
    };
    for (const ItemEdit& e : edits) {
        // The entry is captured by value, because the edits array is gone when the handler runs.
        // The mode is read at that moment, so the same id serves either the active item or the
        // selection.
        onCommand(e.id, [this, e] {
            if (!IsDesign()) {
                if (CTKItemObj* item = GetActiveItemObj()) (item->*e.run)();
                return;
            }
            switch (e.id) {
            case kCmdEditCut: DoEditCut(); break;
            case kCmdEditCopy: DoEditCopy(); break;
            case kCmdEditPaste: DoEditPaste(); break;
            case kCmdEditClear: DoEditClear(); break;
            case kCmdEditSelectAll: OnEditSelectAll(); break;
            case kCmdOleInsertNew: OnInsertObject(); break;
            default: break;
            }
        });
        onUpdate(e.id, [this, e](Ui& ui) {
            if (!IsDesign()) {
                if (CTKItemObj* item = GetActiveItemObj())
                    (item->*e.update)(ui);
                else
                    ui.Enable(false);
                return;
            }
            const CTKCardDoc* doc = GetDocument();
            switch (e.id) {
            case kCmdEditPaste: {
                const QMimeData* data = QApplication::clipboard()->mimeData();
                ui.Enable(data && (data->hasFormat(kCardClipboardFormat) || COleFieldItem::CanCreateFromData(data)));
                break;
            }
            case kCmdEditSelectAll:
                ui.Enable(doc && doc->GetObjectCount() > 0 && static_cast<int>(selection_.size()) < doc->GetObjectCount());
                break;
            case kCmdOleInsertNew: ui.Enable(true); break;
            default: ui.Enable(!selection_.empty()); break;
            }
        });
    }
    // In view mode the active item's own undo comes first; only without such an item does the
    // command offer to reload the record.
    onCommand(kCmdEditUndo, [this] {
        if (CTKItemObj* item = IsDesign() ? nullptr : GetActiveItemObj())
            item->OnEditUndo();
        else
            DoEditUndo();
    });
    onUpdate(kCmdEditUndo, [this](Ui& ui) {
        const CTKCardDoc* doc = GetDocument();
        if (IsDesign()) return ui.Enable(doc && doc->CanUndo());
        if (CTKItemObj* item = GetActiveItemObj()) return item->OnUpdateEditUndo(ui);
        ui.Enable(doc && doc->IsCardDirty());
    });
    onCommand(kCmdEditProperties, [this] { OnEditProperties(); });

    // Design commands of the card-design menu.
    const auto design = [this] { return IsDesign(); };
    const auto one = [this] { return IsDesign() && selection_.size() == 1; };
    const auto two = [this] { return IsDesign() && selection_.size() >= 2; };
    const auto any = [this] { return IsDesign() && !selection_.empty(); };
    // The rule is copied into the returned handler, so it outlives this function, and it is
    // evaluated anew on each update.
    const auto enableIf = [](auto rule) { return [rule](Ui& ui) { ui.Enable(rule()); }; };

    const std::pair<unsigned, int> orders[] = {
        {kCmdObjectZOrderFront, kOrderFront}, {kCmdObjectZOrderBack, kOrderBack},
        {kCmdObjectZOrderForward, kOrderForward}, {kCmdObjectZOrderBackward, kOrderBackward}};
    for (const auto& order : orders) {
        const int where = order.second;
        onCommand(order.first, [this, where] { DoObjectOrder(where); });
        onUpdate(order.first, enableIf(one));
    }
    onCommand(kCmdObjectTabOrder, [this] { OnObjectTabOrder(); });
    onUpdate(kCmdObjectTabOrder, enableIf(any));
    for (int side = 0; side < 4; ++side) {
        onCommand(kCmdObjectArrangeLeft + side, [this, side] { DoObjectArrange(side); });
        onUpdate(kCmdObjectArrangeLeft + side, enableIf(two));
    }
    for (int dimension = 0; dimension < 3; ++dimension) {
        onCommand(kCmdObjectSizeAll + dimension, [this, dimension] {
            if (!selection_.empty()) DoObjectSize(selection_.back(), dimension);
        });
        onUpdate(kCmdObjectSizeAll + dimension, enableIf(two));
    }
    const std::pair<unsigned, SizeReference> sizes[] = {{kCmdObjectSizeTall, SizeReference::tallest},
                                                        {kCmdObjectSizeShort, SizeReference::shortest},
                                                        {kCmdObjectSizeWide, SizeReference::widest},
                                                        {kCmdObjectSizeNarrow, SizeReference::narrowest}};
    for (const auto& size : sizes) {
        // Copies by name: clang 14 refuses lambdas that capture structured bindings.
        const SizeReference which = size.second;
        // Tallest and shortest pass on the height only (2), widest and narrowest the width only
        // (1). The reference item itself is searched for when the command runs, in the selection
        // of that moment.
        const int dimension = which == SizeReference::tallest || which == SizeReference::shortest ? 2 : 1;
        onCommand(size.first, [this, which, dimension] { DoObjectSize(FindSizeSelection(which), dimension); });
        onUpdate(size.first, enableIf(two));
    }
    onCommand(kCmdFormShowGrid, [this] {
        if (!IsDesign()) return;
        showGrid_ = !showGrid_;
        update();
    });
    onUpdate(kCmdFormShowGrid, [this](Ui& ui) {
        ui.Enable(IsDesign());
        ui.SetCheck(showGrid_ ? 1 : 0);
    });
    for (int style = 0; style < 4; ++style) {
        const unsigned id = style == 0 ? kCmdObjectBorderNone
                          : style == 1 ? kCmdObjectBorderFixedSingle
                          : style == 2 ? kCmdObjectBorder3dRaise
                                       : kCmdObjectBorder3dDent;
        onCommand(id, [this, style] {
            if (!IsDesign()) return;
            currentProperty_.borderStyle = style;
            ApplyStyle([style](CTKItemObj& item) { item.SetBorderStyle(style); });
        });
        // The check mark follows currentProperty_, so with a mixed selection it tells the style
        // last chosen or selected, not one common to all items.
        onUpdate(id, [this, any, style](Ui& ui) {
            ui.Enable(any());
            ui.SetCheck(currentProperty_.borderStyle == style);
        });
    }
    for (int width = 1; width <= 3; ++width) {
        const unsigned id = kCmdObjectLineWidth1 + static_cast<unsigned>(width - 1);
        onCommand(id, [this, width] {
            if (!IsDesign()) return;
            currentProperty_.lineWidth = width;
            // A line width brings a solid border with it, both in the current property and in the
            // items, replacing whichever border style was set.
            currentProperty_.borderStyle = kBorderSolid;
            ApplyStyle([width](CTKItemObj& item) {
                item.SetBorderStyle(kBorderSolid);
                item.SetLineWidth(width);
            });
        });
        onUpdate(id, [this, any, width](Ui& ui) {
            ui.Enable(any());
            ui.SetCheck(currentProperty_.lineWidth == width);
        });
    }
    onCommand(kCmdObjectBorderShadow, [this] { RunHostCommand(HostCommand::shadow); });
    onUpdate(kCmdObjectBorderShadow, [this](Ui& ui) { UpdateHostCommand(HostCommand::shadow, ui); });
    onCommand(kCmdFormPaperColor, [this] { OnFormPaperColor(); });
    onUpdate(kCmdFormPaperColor, enableIf(design));
    onCommand(kCmdFormLoadPicture, [this] { OnFormLoadPicture(); });
    onUpdate(kCmdFormLoadPicture, enableIf(design));
    onCommand(kCmdFormClearPicture, [this] { OnFormClearPicture(); });
    onUpdate(kCmdFormClearPicture, enableIf(design));
}

// ---- the design commands without an entry in the library's menu

void CTKCardView::BindHostCommand(unsigned id, HostCommand which) {
    onCommand(id, [this, which] { RunHostCommand(which); });
    onUpdate(id, [this, which](Ui& ui) { UpdateHostCommand(which, ui); });
}

namespace {
// Gives -1 for the style commands and filePageset; the callers test tool >= 0, so tool ids must
// not be negative.
int toolOf(CTKCardView::HostCommand which) {
    using H = CTKCardView::HostCommand;
    switch (which) {
    case H::toolSelect: return kToolSelect;
    case H::insertLabel: return kToolLabel;
    case H::insertEdit: return kToolEdit;
    case H::insertOle: return kToolOle;
    case H::insertMap: return kToolMap;
    case H::insertHyperlink: return kToolHyperlink;
    case H::insertKeyword: return kToolKeyword;
    case H::insertLine: return kToolLine;
    case H::insertRect: return kToolRect;
    case H::insertDateTime: return kToolDateTime;
    default: return -1;
    }
}
}  // namespace

void CTKCardView::RunHostCommand(HostCommand which) {
    using H = HostCommand;
    // The page settings come before the design test, so they can be reached in view mode too.
    if (which == H::filePageset) {
        if (CTKCardDoc* doc = GetDocument()) doc->SetPageset();
        return;
    }
    if (!IsDesign()) return;
    if (const int tool = toolOf(which); tool >= 0) {
        SetToolCmd(tool);
        return;
    }
    CTKItemProperty& p = currentProperty_;
    switch (which) {
    case H::textAlignLeft:
    case H::textAlignCenter:
    case H::textAlignRight: {
        const int32_t align = which == H::textAlignLeft ? 0 : which == H::textAlignCenter ? 1 : 2;
        p.textAlign = align;
        ApplyStyle([align](CTKItemObj& item) { item.SetTextAlign(static_cast<uint32_t>(align)); });
        break;
    }
    case H::multiline: {
        // The new state is the reverse of the current property's and goes to all selected items
        // alike: a mixed selection ends up uniform instead of each item flipping. The wordWrap and
        // shadow cases work the same way.
        const bool on = !p.multiline;
        p.multiline = on;
        ApplyStyle([on](CTKItemObj& item) { item.SetMultiline(on); });
        break;
    }
    case H::wordWrap: {
        const bool on = !p.wordWrap;
        p.wordWrap = on;
        ApplyStyle([on](CTKItemObj& item) { item.SetWordWrap(on); });
        break;
    }
    case H::shadow: {
        const bool on = !p.shadow;
        p.shadow = on;
        ApplyStyle([on](CTKItemObj& item) { item.SetShadow(on); });
        break;
    }
    case H::pictureStretch:
    case H::pictureCenter:
    case H::pictureTopLeft: {
        // The codes are 0 centre, 1 top-left and 2 stretch; UpdateHostCommand compares with the
        // same numbers, so both must change together.
        const int32_t align = which == H::pictureStretch ? 2 : which == H::pictureCenter ? 0 : 1;
        p.pictureAlign = align;
        ApplyStyle([align](CTKItemObj& item) { item.SetPictureAlign(align); });
        break;
    }
    case H::fontBold:
    case H::fontItalic:
    case H::fontUnderline: {
        if (which == H::fontBold)
            p.logFont.weight = p.logFont.weight == kFontWeightBold ? kFontWeightNormal : kFontWeightBold;
        else if (which == H::fontItalic)
            p.logFont.italic = !p.logFont.italic;
        else
            p.logFont.underline = !p.logFont.underline;
        const LogFont font = p.logFont;
        // Capturing by reference is enough, because ApplyStyle runs the function before it
        // returns.
        ApplyStyle([&font](CTKItemObj& item) { item.SetFont(font); });
        break;
    }
    default: break;
    }
}

void CTKCardView::UpdateHostCommand(HostCommand which, docview::CommandUi& ui) {
    using H = HostCommand;
    if (which == H::filePageset) return;
    if (const int tool = toolOf(which); tool >= 0) {
        ui.Enable(IsDesign());
        ui.SetRadio(GetToolCmd() == tool);
        return;
    }
    const CTKItemProperty& p = currentProperty_;
    ui.Enable(IsDesign() && !selection_.empty());
    bool mark = false;
    switch (which) {
    case H::textAlignLeft: mark = p.textAlign == 0; break;
    case H::textAlignCenter: mark = p.textAlign == 1; break;
    case H::textAlignRight: mark = p.textAlign == 2; break;
    case H::multiline: mark = p.multiline != 0; break;
    case H::wordWrap: mark = p.wordWrap != 0; break;
    case H::shadow: mark = p.shadow != 0; break;
    case H::pictureStretch: mark = p.pictureAlign == 2; break;
    case H::pictureCenter: mark = p.pictureAlign == 0; break;
    case H::pictureTopLeft: mark = p.pictureAlign == 1; break;
    case H::fontBold: mark = p.logFont.weight == kFontWeightBold; break;
    case H::fontItalic: mark = p.logFont.italic != 0; break;
    case H::fontUnderline: mark = p.logFont.underline != 0; break;
    default: break;
    }
    ui.SetCheck(mark ? 1 : 0);
}

// ---- activation

void CTKCardView::OnActivateView(bool activate, docview::View* activated, docview::View* deactivated) {
    docview::ScrollView::OnActivateView(activate, activated, deactivated);
    // A repeated call with the same state stops here, so the selected items are not redrawn for
    // nothing.
    if (activate == active_) return;
    // The handles' margins count while the view is active: set before, cleared after.
    if (activate) active_ = true;
    for (CTKItemObj* item : selection_) InvalObj(item);
    active_ = activate;
}

}  // namespace cardkit
