/*
 * Handles the editing, drawing, hit testing and archive form of a route. Points that answer IsNode
 * divide the line into legs, and the points between two nodes belong to one leg. Insertions,
 * removals and drags change the points first and then may set flags on nodes; the modified state
 * is gathered from those flags, not stored in the route. HitTestNode hands out point numbers
 * counted from 1, and Track takes the same numbers.
 */
#include "geostore/shapes/route.h"

#include "geostore/model/mom_tag.h"
#include "geostore/shapes/road_point.h"
#include "platform/framework/little_endian.h"

#include <algorithm>
#include <cstdlib>

using geostore::kMomVersion10;
using framework::tagLE;

namespace {
// Runs during static initialization, so that the tag leads to CreateObject before an archive is
// loaded; the bool exists only to trigger the call.
const bool routeRegistered = [] {
    CMomObject::SetMomObjectFactory(tagLE("OBRO"), &CMomRoute::CreateObject);
    return true;
}();

void clearConditionBytes(TKPathCond& c) {
    c.roadMode = c.turnCostMode = c.linkCostMode = c.hierarchyMode = 0;
    c.highwayMode = c.ferryMode = c.roadClass7Mode = c.nibbles = 0;
}
}  // namespace

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomRoute)

CMomRoute::CMomRoute() { clearConditionBytes(cond_); }

CMomRoute::CMomRoute(CMomPointArray* points, uint32_t code) : Derive(points, code) { clearConditionBytes(cond_); }

CMomRoute::CMomRoute(const CMomRoute& o) : Derive(o), cond_(o.cond_), bill_(o.bill_), billStatus_(o.billStatus_) {}

CMomRoute& CMomRoute::operator=(const CMomRoute& o) {
    if (this == &o) return *this;
    cond_ = o.cond_;
    bill_ = o.bill_;
    billStatus_ = o.billStatus_;
    // Skips the road polyline's operator, which does nothing but this same call; a field added to
    // that class would need copying here.
    CMomPolypoints::operator=(o);
    return *this;
}

uint32_t CMomRoute::GetStaticName() { return tagLE("OBRO"); }
uint32_t CMomRoute::GetMomName() const { return GetStaticName(); }
CMomObject* CMomRoute::CreateObject() { return new CMomRoute(); }
CMomObject* CMomRoute::Clone() const { return new CMomRoute(*this); }

int32_t CMomRoute::GetBytes() const {
    return static_cast<int32_t>(sizeof(*this)) + (points_ ? points_->GetBytes() : 0);
}

// Accepts -1 and gives null, which lets PrevNode and NextNode pass on a failed search unchecked.
CMomRouteNode* CMomRoute::nodeAt(int32_t index) const {
    if (index < 0 || index >= count()) return nullptr;
    return dynamic_cast<CMomRouteNode*>(points_->GetAt(index));
}

int32_t CMomRoute::PrevNodeIndex(int32_t index) const {
    if (index <= 0 || index >= count()) return -1;
    // The search begins beside index, so a node is not its own neighbour: with nodes at 0, 3 and
    // 7, index 3 gives 0 and index 5 gives 3.
    for (int32_t i = index - 1; i >= 0; --i)
        if (points_->GetAt(i)->IsNode()) return i;
    return -1;
}

int32_t CMomRoute::NextNodeIndex(int32_t index) const {
    if (index < 0 || index >= count()) return -1;
    for (int32_t i = index + 1; i < count(); ++i)
        if (points_->GetAt(i)->IsNode()) return i;
    return -1;
}

CMomRouteNode* CMomRoute::PrevNode(int32_t index) const { return nodeAt(PrevNodeIndex(index)); }
CMomRouteNode* CMomRoute::NextNode(int32_t index) const { return nodeAt(NextNodeIndex(index)); }

void CMomRoute::AddPoint(int32_t s, int32_t index) {
    if (count() == 0 || index < 0 || index >= count()) return;
    const int32_t before = count();
    CMomPolypoints::AddPoint(s, index);
    // An unchanged count means the base inserted nothing, so no flag may be touched.
    if (count() == before) return;
    if (CMomRouteNode* added = nodeAt(index + 1)) {
        added->SetName(nullptr);
        added->SetIsNode(1);
        added->SetIsFixed(1);
        added->SetModified(true);
        added->SetToBeCalcToNextNode(1);
    }
    // The split leg is now two, and the recalculation flag sits on the node where a leg starts:
    // the previous node and the added one carry it, the next is only modified.
    if (CMomRouteNode* previous = PrevNode(index + 1)) {
        previous->SetModified(true);
        previous->SetToBeCalcToNextNode(1);
    }
    if (CMomRouteNode* next = NextNode(index + 1)) next->SetModified(true);
}

void CMomRoute::RemovePoint(int32_t index, int32_t n) {
    const int32_t total = count();
    if (total == 0 || index < 0 || index >= total || n <= 0) return;
    const CMomPoint* p = points_->GetAt(index);
    if (!p->IsRoute() || !p->IsNode()) {
        // An intermediate point goes without a mark on the nodes around it, and n is cut to the
        // points that are left.
        points_->RemoveAt(index, std::min(n, total - index));
        return;
    }
    int32_t end = std::min(index + n, total);
    if (index != total - 1) {
        while (end < total && !points_->GetAt(end)->IsNode()) ++end;
    }
    // The range grows back to the previous node as it grew forward to the next: with nodes at 0, 3
    // and 6, removing 3 takes points 1 to 5.
    int32_t start = index;
    while (start > 0 && !points_->GetAt(start - 1)->IsNode()) --start;
    points_->RemoveAt(start, end - start);
    SetModified(true);
}

int32_t CMomRoute::RemoveExceptFixed() {
    if (count() < 2) return 0;
    // Runs backwards so that a removal does not shift the indices still to visit; the bounds keep
    // both ends.
    for (int32_t i = count() - 2; i >= 1; --i) {
        const CMomRouteNode* node = nodeAt(i);
        if (!node || !node->IsFixed()) points_->RemoveAt(i);
    }
    SetModified(true);
    return count();
}

bool CMomRoute::IsModified() const {
    for (int32_t i = 0; i < count(); ++i)
        if (const CMomRouteNode* node = nodeAt(i); node && node->IsModified()) return true;
    return false;
}

// Non-fixed nodes keep their flag, so IsModified can still be true after SetModified(false).
void CMomRoute::SetModified(bool on) {
    for (int32_t i = 0; i < count(); ++i)
        if (CMomRouteNode* node = nodeAt(i); node && node->IsFixed()) node->SetModified(on);
}

int CMomRoute::DrawImage(int32_t s, CMomGraphic* g) {
    const int32_t n = count();
    if (!g || n < 2) return 1;
    g->Polyline(s, points_.get());

    // Each stretch of one look is drawn again over the route, half as wide as the route's own pen.
    int32_t overlay = 1;
    if (CPen* pen = g->GetCurrentPen()) {
        MomExtent w{pen->description().width, 0};
        g->DPtoLP(&w);
        // Halving a width of 1 gives 0, so the result is raised to 1; without a current pen the
        // overlay also stays at 1.
        overlay = std::max(std::abs(w.cx / 2), 1);
    }
    MomExtent deviceWidth{overlay, 0};
    g->LPtoDP(&deviceWidth);
    const auto* first = dynamic_cast<const CMomRoadPoint256*>(points_->GetAt(0));
    const bool dummy = first && first->GetRoadType() == CMomRoadPoint256::dummy;
    auto lookOf = [&](int32_t i) {
        const auto* p = dynamic_cast<const CMomRoadPoint256*>(points_->GetAt(i));
        if (!p) return std::pair<int, int32_t>{0, 17};
        // Width is left out of the look, unlike in RunKey, because the overlay has one width
        // throughout.
        return std::pair<int, int32_t>{p->IsDashed(), RoadColorCode(p->GetRoadType(), p->IsPaid() != 0)};
    };
    auto overlayRun = [&](int32_t from, int32_t to, std::pair<int, int32_t> look) {
        CPenSelect pen(g, g->CreatePen(look.first ? 2 : 0, std::abs(deviceWidth.cx), g->GetColorFromCode(look.second)));
        g->PolylinePart(s, points_.get(), from, to - from + 1);
    };
    int32_t start = 0;
    auto look = lookOf(0);
    for (int32_t i = 1; i < n; ++i) {
        const auto next = lookOf(i);
        if (next == look) continue;
        // With a dummy first point these stretches show just the route's own line, drawn above.
        if (!dummy) overlayRun(start, i, look);
        start = i;
        look = next;
    }
    if (n - 1 > start) overlayRun(start, n - 1, look);
    if (g->IsDrawTrafficDirection(s)) DrawTrafficDirection(s, g, nullptr, 0, 0);
    return 1;
}

int CMomRoute::DrawSelecter(int32_t s, CMomGraphic* g, MomDrawContinue proceed, intptr_t window, intptr_t user) {
    if (proceed && proceed(window, user) == 0) ThrowDrawInterrupt(9);
    if (!g) return 1;
    for (int32_t i = 0; i < count(); ++i)
        if (points_->GetAt(i)->IsNode()) g->DrawHandleRect(s, points_->GetAt(i), 0);
    return 1;
}

int32_t CMomRoute::HitTestNode(int32_t s, const CMomRectangle* hit, CMomGraphic*) {
    if (!hit) return 0;
    const CMomLometricSize handle = GetHandleSize();
    for (int32_t i = 0; i < count(); ++i) {
        const CMomPoint* p = points_->GetAt(i);
        if (!p->IsNode()) continue;
        // Placement 0x11 centres the box on the node; the first node hit wins.
        CMomRectangle box(new CMomLometricPoint(p->GetLometricX(s), p->GetLometricY(s)),
                          new CMomLometricSize(handle.width, handle.height), 0x11);
        if (box.RectAndRect(s, hit)) return i + 1;
    }
    return 0;
}

int CMomRoute::Track(int32_t s, CMomGraphic* g, geostore::TrackingSurface* window, int32_t node) {
    MomPt p;
    if (!dragNode(s, g, window, node, false, &p)) return 0;
    CMomPoint* moved = points_->GetAt(node - 1);
    const CMomLometricPoint target(p.x, p.y);
    CMomSize256 delta(target.Get256X(s) - moved->Get256X(s), target.Get256Y(s) - moved->Get256Y(s));
    moved->Offset(s, &delta);
    // Offset went to the point directly, so the array has to be told that its points moved.
    points_->PointsMoved();
    if (CMomRouteNode* previous = PrevNode(node - 1)) {
        previous->SetModified(true);
        previous->SetToBeCalcToNextNode(1);
    }
    if (CMomRouteNode* next = NextNode(node - 1)) next->SetModified(true);
    return 1;
}

void CMomRoute::Serialize(framework::Archive& ar) {
    if (ar.isStoring()) {
        ar << GetMomName() << kMomVersion10;
        cond_.Serialize(ar);
        // The bill goes out as two halves, high first: 0x100000002 is written as 1, then 2.
        const uint64_t value = static_cast<uint64_t>(bill_.int64);
        ar << billStatus_ << static_cast<uint32_t>(value >> 32) << static_cast<uint32_t>(value);
        serializeRoadPolylineLevel(ar);
        return;
    }
    uint32_t version = 0;
    // Loading starts at the version: the tag written above must have been read by the caller.
    ar >> version;
    if (version == kMomVersion10) {
        cond_.Serialize(ar);
        uint32_t high = 0, low = 0;
        ar >> billStatus_ >> high >> low;
        bill_.int64 = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
        uint32_t nextTag = 0;
        // Takes the road level's tag off the archive, because that level starts at its version
        // when loading.
        ar >> nextTag;
    }
    serializeRoadPolylineLevel(ar);
}
