// Route assembly: the paths the levels of a leg's search left behind, picked level by level so
// that each lower path ends where the path above begins (start side) or ends (goal side), turned
// into route points or route nodes, joined at their shared points and written from the start
// point to the goal point.
//
// Which part ends at the leg's goal: the top part always does. Its end record is the goal's
// candidate, or a goal-side hand-over record whose link the top path travels to its end at the
// hand-over node, where the goal-side part begins; walking the top part up to that record keeps
// the polyline joined there. Lower parts end at their hand-over link, which the part above
// travels on its own level.
#include "pathcore/path_find.h"
#include "pathcore/path_find2.h"

#include "geostore/byte_order.h"
#include "geostore/mom_point_array.h"
#include "geostore/shapes/road_point.h"
#include "pathcore/leg_search.h"
#include "pathcore/part_route.h"
#include "pathcore/route_assembly.h"
#include "pathcore/route_head.h"
#include "pathcore/route_point.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kLevels = TKLegSearch::kLevels;

// The top level's one path, or the lower path that ends at the target record.
const SPartPath* pickPath(const SRouteHead& head, bool isTop, const STransLink* target) {
    if (head.paths.empty()) return nullptr;
    if (isTop) return &head.paths[0];
    if (target == nullptr) return nullptr;
    for (const SPartPath& p : head.paths) {
        if (p.end.index == target->index) return &p;
    }
    return nullptr;
}

void fillMaker(TKPartRouteMaker& m, const SRouteHead& head, const SPartPath& path, int32_t size, uint8_t* buffer) {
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

// ---- route nodes ----------------------------------------------------------------------------------

CMomRouteNode* nodeAt(CMomPointArray* a, int i) { return dynamic_cast<CMomRouteNode*>(a->GetAt(i)); }

// A link code set on a node brings its toll form's paid mark along; the node's own road decides
// whether it is paid, so the mark is kept.
void setOutLink(CMomRouteNode* n, int32_t code) {
    const int paid = n->IsPaid();
    n->SetOutLinkCode(code);
    n->SetPaid(paid);
}

void decideJoint(CMomRouteNode* n) {
    n->SetIsNode(JointIsNode(n->GetInLinkCode(), n->GetOutLinkCode(), n->GetInAngle(), n->GetOutAngle()));
}

void reverse(CMomPointArray* a) { ReverseRouteNodes(a); }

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

void ReverseRouteNodes(CMomPointArray* a) {
    if (a == nullptr) return;
    const int n = a->GetSize();
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        CMomPoint* t = a->GetAt(i);
        a->SetAt(i, a->GetAt(j));
        a->SetAt(j, t);
    }
    for (int i = 0; i < n; ++i) {
        CMomRouteNode* p = nodeAt(a, i);
        if (p == nullptr) continue;
        const int32_t in = p->GetInLinkCode(), out = p->GetOutLinkCode();
        const int hasIn = p->HasInAngle(), hasOut = p->HasOutAngle();
        const int32_t inAngle = p->GetInAngle(), outAngle = p->GetOutAngle();
        const int inPaid = p->GetInLinkPaid();
        const int paid = p->IsPaid();
        p->SetInLinkCode(out);
        p->SetInLinkPaid(paid);
        p->SetOutLinkCode(in);
        p->SetPaid(inPaid);
        p->SetHasInAngle(hasOut);
        p->SetHasOutAngle(hasIn);
        p->SetInAngle(outAngle);
        p->SetOutAngle(inAngle);
        const int32_t oneWay = p->GetTrafficDirection();
        if (oneWay == 1 || oneWay == 2) p->SetTrafficDirection(0, 3 - oneWay);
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

// ---- the path finder on route objects ---------------------------------------------------------------

int TKPathFind2::fnCreatePartRoute2(const SRouteHead& head, const STransLink* target, STransLink* first, STransLink* last,
                                    bool isTop, com::Ptr<CMomPointArray>& out) {
    const SPartPath* path = pickPath(head, isTop, target);
    if (path == nullptr || path->steps.empty()) return PUNKNOWN;
    *first = path->start;
    *last = path->end;
    TKPartRouteMaker2 maker(*head.controller);
    fillMaker(maker, head, *path, routeAreaSize_, routeAreaPosition_);
    const int r = maker.fnCreateNodes(isTop);
    if (r != PNOERROR) return r;
    out = maker.fnTakePointArray();
    return out && out->GetSize() > 0 ? PNOERROR : CILLEGAL;
}

int TKPathFind2::fnCreateRoute(const SRouteHead& top, SRouteHead* const* startHeads, SRouteHead* const* goalHeads,
                               int level, const CTKPoint256& s, const CTKPoint256& g) {
    if (onSearched) onSearched(top, startHeads, goalHeads, level);
    previousArrival_ = -1;
    legResult_ = nullptr;
    CMomPointArray* topPart = nullptr;
    CMomPointArray* starts[kLevels] = {};
    CMomPointArray* goals[kLevels] = {};
    com::Ptr<CMomPointArray> all[1 + 2 * kLevels];
    int32_t arrival = -1;
    const int r = pickParts(top, startHeads, goalHeads, level, startLevel_, goalLevel_, arrival,
                            [&](const SRouteHead& head, bool isTop, const STransLink* target, STransLink* first,
                                STransLink* last, int v, bool startSide) {
                                auto& slot = isTop ? all[0] : startSide ? all[1 + v] : all[1 + kLevels + v];
                                return fnCreatePartRoute2(head, target, first, last, isTop, slot);
                            });
    if (r != PNOERROR) return r;
    topPart = all[0].get();
    for (int v = 0; v < kLevels; ++v) {
        starts[v] = all[1 + v].get();
        goals[v] = all[1 + kLevels + v].get();
    }
    if (topPart == nullptr) return CILLEGAL;
    for (int v = startLevel_; v < level; ++v) {
        if (starts[v] == nullptr) return CILLEGAL;
    }
    for (int v = goalLevel_; v < level; ++v) {
        if (goals[v] == nullptr) return CILLEGAL;
    }
    auto first = [](CMomPointArray* a) { return nodeAt(a, 0); };
    auto lastOf = [](CMomPointArray* a) { return nodeAt(a, a->GetSize() - 1); };

    for (int v = level - 1; v >= startLevel_; --v) {
        CMomRouteNode* joint = lastOf(starts[v]);
        const CMomRouteNode* above = first(v == level - 1 ? topPart : starts[v + 1]);
        if (!joint || !above) return CILLEGAL;
        setOutLink(joint, above->GetOutLinkCode());
        joint->SetHasOutAngle(above->HasOutAngle());
        joint->SetOutAngle(above->GetOutAngle());
        decideJoint(joint);
    }
    for (int v = level - 1; v >= goalLevel_; --v) {
        CMomRouteNode* joint = lastOf(goals[v]);
        if (!joint) return CILLEGAL;
        if (v == level - 1) {
            const CMomRouteNode* t = lastOf(topPart);
            if (!t) return CILLEGAL;
            setOutLink(joint, t->GetInLinkCode());
            joint->SetHasOutAngle(t->HasInAngle());
            joint->SetOutAngle(t->GetInAngle());
        } else {
            const CMomRouteNode* above = first(goals[v + 1]);
            if (!above) return CILLEGAL;
            setOutLink(joint, above->GetOutLinkCode());
            joint->SetHasOutAngle(above->HasOutAngle());
            joint->SetOutAngle(above->GetOutAngle());
        }
        decideJoint(joint);
    }

    com::Ptr<CMomPointArray> result = fnCreatePointArray(s, g, topPart, starts, goals, level);
    if (!result) return CSHORTBUFFER;
    legResult_ = std::move(result);
    previousArrival_ = arrival;
    return PNOERROR;
}

com::Ptr<CMomPointArray> TKPathFind2::fnCreatePointArray(const CTKPoint256& s, const CTKPoint256& g,
                                                         CMomPointArray* topPart, CMomPointArray* const* starts,
                                                         CMomPointArray* const* goals, int level) {
    auto a = com::Ptr<CMomPointArray>::adopt(new (std::nothrow) CMomPointArray());
    if (a == nullptr) return nullptr;
    a->AutoDelete(true);
    auto endNode = [](const CTKPoint256& at) {
        auto* n = new (std::nothrow) CMomRouteNode(at.x, at.y, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        if (n) {
            n->SetIsNode(1);
            n->SetIsFixed(1);
        }
        return n;
    };
    bool ok = true;
    auto add = [&](CMomPoint* p) {
        if (p == nullptr) ok = false;
        else a->Add(p);
    };
    auto addClones = [&](CMomPointArray* part, int from, int to) {
        for (int i = from; i < to; ++i) add(part->GetAt(i)->Clone());
    };
    add(endNode(s));
    for (int v = startLevel_; v < level; ++v) addClones(starts[v], v == startLevel_ ? 0 : 1, starts[v]->GetSize());
    addClones(topPart, startLevel_ < level ? 1 : 0, goalLevel_ < level ? topPart->GetSize() - 1 : topPart->GetSize());
    for (int v = level - 1; v >= goalLevel_; --v) {
        reverse(goals[v]);
        addClones(goals[v], 0, goals[v]->GetSize() - (v == goalLevel_ ? 0 : 1));
    }
    add(endNode(g));
    if (!ok) return nullptr;
    return a;
}

void TKPathFind2::fnAppendSoundCode(CMomRouteNode* node, int position) {
    if (node == nullptr || !node->IsNode()) return;
    if (position < 0) {
        node->SetSoundCode(1);
    } else if (position > 0) {
        node->SetSoundCode(2);
    } else if (node->HasInAngle() == 1 && node->HasOutAngle() == 1) {
        const int d = ((node->GetOutAngle() - node->GetInAngle()) % 32 + 32 + 32) % 32;
        node->SetSoundCode(d < 15 ? 4 : d < 18 ? 3 : 5);
    } else {
        node->SetSoundCode(0);
    }
}
