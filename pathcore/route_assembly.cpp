// Route assembly: the paths the levels of a leg's search left behind, picked level by level so
// that each lower path ends where the path above begins (start side) or ends (goal side), turned
// into route points or route nodes (route_assembly_nodes.cpp), joined at their shared points and
// written from the start point to the goal point.
//
// Which part ends at the leg's goal: the top part always does. Its end record is the goal's
// candidate, or a goal-side hand-over record whose link the top path travels to its end at the
// hand-over node, where the goal-side part begins; walking the top part up to that record keeps
// the polyline joined there. Lower parts end at their hand-over link, which the part above
// travels on its own level.
#include "pathcore/path_find.h"

#include "pathcore/route_assembly.h"
#include "pathcore/route_parts.h"
#include "pathcore/route_point.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

using namespace route_parts;

namespace {

// ---- route points ---------------------------------------------------------------------------------

struct PointPart {
    TKRoutePoint* points = nullptr;
    int count = 0;
    TKIntList codes;
    TKRoutePoint& front() { return points[0]; }
    TKRoutePoint& back() { return points[count - 1]; }
};

void decideJoint(TKRoutePoint& p) {
    p.node = JointIsNode(p.arrivingClass, p.leavingClass, p.arrivingHeading, p.leavingHeading);
}

void reverse(PointPart& part) { ReverseRoutePoints(part.points, part.count); }

}  // namespace

bool JointIsNode(int arrivingClass, int leavingClass, int arriving, int leaving) {
    const int d = ((leaving - arriving) % 32 + 32) % 32 - 16;
    return !(arrivingClass == leavingClass && d >= -4 && d <= 4);
}

void ReverseRoutePoints(TKRoutePoint* points, int count) {
    std::reverse(points, points + count);
    for (int i = 0; i < count; ++i) {
        TKRoutePoint& p = points[i];
        std::swap(p.arrivingClass, p.leavingClass);
        std::swap(p.arrivingHeading, p.leavingHeading);
        std::swap(p.arrivingValid, p.leavingValid);
        std::swap(p.arrivingLink, p.calculateToNext);
    }
}

// ---- the path finder on route blocks ----------------------------------------------------------------

int TKPathFind::fnCreatePartRoute(const SRouteHead& head, const STransLink* target, STransLink* first, STransLink* last,
                                  bool isTop, bool toGoal, TKRoutePoint** points, int* count, TKIntList& codes) {
    const SPartPath* path = pickPath(head, isTop, target);
    if (path == nullptr || path->steps.empty()) return PUNKNOWN;
    *first = path->start;
    *last = path->end;
    TKPartRouteMaker maker(*head.controller);
    fillMaker(maker, head, *path, routeAreaSize_, routeAreaPosition_);
    const int r = maker.fnCreatePoints(toGoal, codes);
    if (r != PNOERROR) return r;
    // The part's points move down to the start of the route area (the ranges may overlap), and
    // the area goes on behind them.
    const size_t bytes = sizeof(TKRoutePoint) * maker.pointCount;
    std::memmove(routeAreaPosition_, maker.points, bytes);
    *points = reinterpret_cast<TKRoutePoint*>(routeAreaPosition_);
    *count = maker.pointCount;
    routeAreaPosition_ += bytes;
    routeAreaSize_ -= static_cast<int32_t>(bytes);
    return PNOERROR;
}

int TKPathFind::fnCreateRoute(const SRouteHead& top, SRouteHead* const* startHeads, SRouteHead* const* goalHeads,
                              int level, const CTKPoint256& s, const CTKPoint256& g) {
    if (onSearched) onSearched(top, startHeads, goalHeads, level);
    previousArrival_ = -1;
    // Points are kept where TKRoutePoint's alignment allows.
    const uintptr_t misalign = reinterpret_cast<uintptr_t>(routeAreaPosition_) % alignof(TKRoutePoint);
    if (misalign != 0 && routeAreaPosition_ != nullptr) {
        const int32_t skip = static_cast<int32_t>(alignof(TKRoutePoint) - misalign);
        routeAreaPosition_ += skip;
        routeAreaSize_ -= skip;
    }
    if (routeAreaPosition_ == nullptr || routeAreaSize_ <= 0) return CSHORTTEMP;
    PointPart topPart, starts[kLevels], goals[kLevels];
    int32_t arrival = -1;
    const int r = pickParts(top, startHeads, goalHeads, level, startLevel_, goalLevel_, arrival,
                            [&](const SRouteHead& head, bool isTop, const STransLink* target, STransLink* first,
                                STransLink* last, int v, bool startSide) {
                                PointPart& part = isTop ? topPart : startSide ? starts[v] : goals[v];
                                return fnCreatePartRoute(head, target, first, last, isTop, isTop, &part.points,
                                                         &part.count, part.codes);
                            });
    if (r != PNOERROR) return r;
    auto empty = [](const PointPart& p) { return p.count == 0; };
    if (empty(topPart)) return CILLEGAL;
    for (int v = startLevel_; v < level; ++v) {
        if (empty(starts[v])) return CILLEGAL;
    }
    for (int v = goalLevel_; v < level; ++v) {
        if (empty(goals[v])) return CILLEGAL;
    }

    // Joints, before the goal-side parts are turned round.
    for (int v = level - 1; v >= startLevel_; --v) {
        TKRoutePoint& joint = starts[v].back();
        const TKRoutePoint& above = v == level - 1 ? topPart.front() : starts[v + 1].front();
        joint.leavingClass = above.leavingClass;
        joint.leavingHeading = above.leavingHeading;
        joint.leavingValid = above.leavingValid;
        joint.calculateToNext = above.calculateToNext;
        decideJoint(joint);
    }
    for (int v = level - 1; v >= goalLevel_; --v) {
        TKRoutePoint& joint = goals[v].back();
        if (v == level - 1) {
            const TKRoutePoint& t = topPart.back();
            joint.leavingClass = t.arrivingClass;
            joint.leavingHeading = t.arrivingHeading;
            joint.leavingValid = t.arrivingValid;
            joint.calculateToNext = t.arrivingLink;
        } else {
            const TKRoutePoint& above = goals[v + 1].front();
            joint.leavingClass = above.leavingClass;
            joint.leavingHeading = above.leavingHeading;
            joint.leavingValid = above.leavingValid;
            joint.calculateToNext = above.calculateToNext;
        }
        decideJoint(joint);
    }

    std::vector<TKRoutePoint> out;
    try {
        TKRoutePoint a;
        a.x = s.x;
        a.y = s.y;
        a.node = a.fixed = true;
        out.push_back(a);
        for (int v = startLevel_; v < level; ++v) {
            out.insert(out.end(), starts[v].points + (v == startLevel_ ? 0 : 1), starts[v].points + starts[v].count);
        }
        const int topFrom = startLevel_ < level ? 1 : 0;
        const int topTo = goalLevel_ < level ? topPart.count - 1 : topPart.count;
        if (topTo > topFrom) out.insert(out.end(), topPart.points + topFrom, topPart.points + topTo);
        for (int v = level - 1; v >= goalLevel_; --v) {
            reverse(goals[v]);
            out.insert(out.end(), goals[v].points, goals[v].points + goals[v].count - (v == goalLevel_ ? 0 : 1));
        }
        TKRoutePoint b;
        b.x = g.x;
        b.y = g.y;
        b.node = b.fixed = true;
        out.push_back(b);
    } catch (const std::bad_alloc&) {
        highways_.append(-1);
        return CSHORTBUFFER;
    }
    std::vector<uint8_t> records(out.size() * TKRoutePoint::kRecordBytes);
    int nodes = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        out[i].opEncode(records.data() + i * TKRoutePoint::kRecordBytes);
        nodes += out[i].node ? 1 : 0;
    }
    fnSetResult(records.data(), static_cast<int>(out.size()), nodes);

    // Highway codes in route order; the goal side's were met walking from the goal.
    auto appendCodes = [&](const TKIntList& codes, bool backwards) {
        const int n = codes.getCount();
        for (int i = 0; i < n; ++i) highways_.append(codes.getCode(backwards ? n - 1 - i : i));
    };
    for (int v = startLevel_; v < level; ++v) appendCodes(starts[v].codes, false);
    appendCodes(topPart.codes, false);
    for (int v = level - 1; v >= goalLevel_; --v) appendCodes(goals[v].codes, true);
    previousArrival_ = arrival;
    return PNOERROR;
}
