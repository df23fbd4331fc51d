// The card view's selection and its mapping between card units and device pixels.
#include "cardkit/card_view.h"

#include "cardkit/card_doc.h"
#include "cardkit/item_obj.h"

#include "geostore/mul_div.h"

#include <algorithm>

namespace cardkit {

CTKCardView::CTKCardView(QWidget* parent) : docview::ScrollView(parent) {}

CTKCardView::~CTKCardView() = default;

CTKCardDoc* CTKCardView::GetDocument() const { return dynamic_cast<CTKCardDoc*>(docview::View::GetDocument()); }

bool CTKCardView::IsSelected(const CTKItemObj* item) const {
    return std::find(selection_.begin(), selection_.end(), item) != selection_.end();
}

void CTKCardView::Select(CTKItemObj* item, bool add) {
    if (!add) ClearSelection();
    if (!item) return;
    Deselect(item);
    selection_.insert(selection_.begin(), item);
    InvalObj(item);
}

void CTKCardView::Deselect(CTKItemObj* item) {
    auto it = std::find(selection_.begin(), selection_.end(), item);
    if (it == selection_.end()) return;
    selection_.erase(it);
    InvalObj(item);
}

void CTKCardView::ClearSelection() {
    std::vector<CTKItemObj*> old;
    old.swap(selection_);
    for (CTKItemObj* item : old) InvalObj(item);
}

int CTKCardView::dpiX() const { return pinnedDpi_ > 0 ? pinnedDpi_ : logicalDpiX(); }

int CTKCardView::dpiY() const { return pinnedDpi_ > 0 ? pinnedDpi_ : logicalDpiY(); }

CPoint CTKCardView::DocToClient(CPoint p) const {
    const QPoint scroll = GetScrollPosition();
    return {geostore::mulDivOrMinusOne(p.x, dpiX(), kDocUnitsPerInch) - scroll.x(),
            geostore::mulDivOrMinusOne(p.y, dpiY(), kDocUnitsPerInch) - scroll.y()};
}

CPoint CTKCardView::ClientToDoc(CPoint p) const {
    const QPoint scroll = GetScrollPosition();
    return {geostore::mulDivOrMinusOne(p.x + scroll.x(), kDocUnitsPerInch, dpiX()),
            geostore::mulDivOrMinusOne(p.y + scroll.y(), kDocUnitsPerInch, dpiY())};
}

CRect CTKCardView::DocToClient(const CRect& r) const { return {DocToClient(r.TopLeft()), DocToClient(r.BottomRight())}; }

CRect CTKCardView::ClientToDoc(const CRect& r) const { return {ClientToDoc(r.TopLeft()), ClientToDoc(r.BottomRight())}; }

void CTKCardView::InvalObj(CTKItemObj* item) {
    if (!item) return;
    CRect r = DocToClient(item->GetPosition().Normalized());
    // The handles reach outside the item.
    r.InflateRect(kHandleHalfSize + 1, kHandleHalfSize + 1);
    update(QRect(r.left, r.top, r.Width(), r.Height()));
}

}  // namespace cardkit
