#pragma once
// What both forms of the route assembly share: picking a leg's parts from the paths its level
// searches left behind, and handing one path to a part maker. Internal to PathCore.
#include "pathcore/leg_search.h"
#include "pathcore/part_route.h"
#include "pathcore/path_error.h"
#include "pathcore/route_head.h"

namespace route_parts {

inline constexpr int kLevels = TKLegSearch::kLevels;

// The top level's one path, or the lower path that ends at the target record.
inline const SPartPath* pickPath(const SRouteHead& head, bool isTop, const STransLink* target) {
    if (head.paths.empty()) return nullptr;
    if (isTop) return &head.paths[0];
    if (target == nullptr) return nullptr;
    for (const SPartPath& p : head.paths) {
        if (p.end.index == target->index) return &p;
    }
    return nullptr;
}

inline void fillMaker(TKPartRouteMaker& m, const SRouteHead& head, const SPartPath& path, int32_t size,
                      uint8_t* buffer) {
    m.start = path.start;
    m.goal = path.end;
    m.origin = head.origin;
    m.columns = head.columns;
    m.rows = head.rows;
    m.elements = path.steps.data();
    m.elementCount = static_cast<uint16_t>(path.steps.size());
    m.bufferSize = size;
    m.buffer = buffer;
}

// The order in which a leg's parts are picked: the top first, then level by level downward, each
// lower start-side path by the start record of the path above it, each goal-side path by the
// record where the path above it ends (the top's end record) or begins (a goal-side path).
template <class MakePart>
int pickParts(const SRouteHead& top, SRouteHead* const* startHeads, SRouteHead* const* goalHeads, int level,
              int startLevel, int goalLevel, int32_t& previousArrival, MakePart&& make) {
    STransLink first, last;
    int r = make(top, true, nullptr, &first, &last, -1, true);
    if (r != PNOERROR) return r;
    if (level == 0) {
        previousArrival = last.index;
        return PNOERROR;
    }
    STransLink goalTarget = last;
    for (int v = level - 1; v >= 0; --v) {
        if (v >= startLevel) {
            SRouteHead* head = startHeads[v];
            if (head == nullptr) return PUNKNOWN;
            const STransLink target = first;
            head->target = &target;
            STransLink x;
            r = make(*head, false, &target, &first, &x, v, true);
            head->target = nullptr;
            if (r != PNOERROR) return r;
        }
        if (v >= goalLevel) {
            SRouteHead* head = goalHeads[v];
            if (head == nullptr) return PUNKNOWN;
            const STransLink target = goalTarget;
            head->target = &target;
            STransLink y;
            r = make(*head, false, &target, &goalTarget, &y, v, false);
            head->target = nullptr;
            if (r != PNOERROR) return r;
            if (v == goalLevel) previousArrival = goalTarget.index;
        }
    }
    return PNOERROR;
}

}  // namespace route_parts
