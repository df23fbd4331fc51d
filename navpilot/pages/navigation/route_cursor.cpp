#include "navpilot/pages/navigation/route_cursor.h"

#include "navpilot/core/guide_route.h"

#include <algorithm>

namespace navpilot {

int32_t CRouteCursor::StepAt(int32_t scale) {
    return static_cast<int32_t>(int64_t{scale} * kCursorStepPerScale / kCursorStepScale);
}

void CRouteCursor::Set(const CGuideRoute&, const CNaviPointEx& position) { become(position); }

CNaviPointEx CRouteCursor::MoveBy(const CGuideRoute& route, int32_t step) const {
    const int32_t total = route.GetTotalDistance();
    const int64_t wanted = int64_t{route.GetDistanceAt(*this)} + step;
    const auto d = static_cast<int32_t>(std::clamp<int64_t>(wanted, 0, total));
    // The route's own lookup answers the empty record at the total distance, which would put the
    // mark at (0, 0): the end is the last node.
    if (d >= total) {
        const auto nodes = static_cast<int32_t>(route.DistanceTable().size());
        return nodes > 0 ? route.GetNodeRecord(nodes - 1) : CNaviPointEx();
    }
    return route.GetPositionAtDistance(d);
}

void CRouteCursor::StepForward(const CGuideRoute& route, int32_t scale) { become(MoveBy(route, StepAt(scale))); }

void CRouteCursor::StepBackward(const CGuideRoute& route, int32_t scale) { become(MoveBy(route, -StepAt(scale))); }

CNaviPointEx CRouteCursor::JumpBy(const CGuideRoute& route, int32_t step) const {
    // A section that starts where the mark would stand already is passed over: a route whose start
    // lies on a road's node begins with the start's own section and the road's, both there, and a
    // press that leaves the mark where it is would seem lost.
    CNaviPointEx to = route.GetItemPointFrom(*this, step);
    while (to.x == x && to.y == y) {
        const CNaviPointEx further = route.GetItemPointFrom(to, step);
        if (further.nodeIndex == to.nodeIndex) break;  // the first or the last section's start
        to = further;
    }
    return to;
}

void CRouteCursor::PreviousItemPoint(const CGuideRoute& route) { become(JumpBy(route, -1)); }

void CRouteCursor::NextItemPoint(const CGuideRoute& route) { become(JumpBy(route, +1)); }

}  // namespace navpilot
