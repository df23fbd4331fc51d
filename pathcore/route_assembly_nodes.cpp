// Route assembly into route nodes: the parts of a leg as point arrays of route nodes, joined and
// written into the leg's route (the route-block form and the order of the parts are in
// route_assembly.cpp).
#include "pathcore/path_find2.h"

#include "geostore/geometry/mom_point_array.h"
#include "geostore/shapes/road_point.h"
#include "pathcore/route_assembly.h"
#include "pathcore/route_parts.h"

#include <new>

using namespace route_parts;

namespace {

// ---- route nodes ----------------------------------------------------------------------------------

CMomRouteNode* nodeAt(CMomPointArray* a, int i) { return dynamic_cast<CMomRouteNode*>(a->GetAt(i)); }

// A link code set on a node brings its toll form's paid mark along; the node's own road decides
// whether it is paid, so the mark is kept.
void setOutLink(CMomRouteNode* n, int32_t code) {
    const int paid = n->IsPaid();
    n->SetOutLinkCode(code);
    n->SetPaid(paid);
}

// Link codes stand where JointIsNode takes road classes. The node's out link and out angle must
// already be set. Arriving at 4 and leaving at 20 is straight on: 16 - 16 = 0, so with equal codes
// the joint is no node.
void decideJoint(CMomRouteNode* n) {
    n->SetIsNode(JointIsNode(n->GetInLinkCode(), n->GetOutLinkCode(), n->GetInAngle(), n->GetOutAngle()));
}

void reverse(CMomPointArray* a) { ReverseRouteNodes(a); }

}  // namespace

// Works in place on the node objects. An entry that is not a CMomRouteNode still changes place but
// keeps its values, and a null array is left alone.
void ReverseRouteNodes(CMomPointArray* a) {
    if (a == nullptr) return;
    const int n = a->GetSize();
    for (int i = 0, j = n - 1; i < j; ++i, --j) a->Swap(i, j);
    for (int i = 0; i < n; ++i) {
        CMomRouteNode* p = nodeAt(a, i);
        if (p == nullptr) continue;
        // Both halves are read before either is written, since the setters below overwrite them.
        // The paid mark is set after the out link code, which would otherwise bring its own.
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
        // 3 - oneWay turns 1 into 2 and 2 into 1; other codes stay as they are.
        const int32_t oneWay = p->GetTrafficDirection();
        if (oneWay == 1 || oneWay == 2) p->SetTrafficDirection(0, 3 - oneWay);
    }
}

// ---- the path finder on route objects ---------------------------------------------------------------

int TKPathFind2::fnCreatePartRoute2(const SRouteHead& head, const STransLink* target, STransLink* first,
                                    STransLink* last, bool isTop, com::Ptr<CMomPointArray>& out) {
    const SPartPath* path = pickPath(head, isTop, target);
    if (path == nullptr || path->steps.empty()) return PUNKNOWN;
    *first = path->start;
    *last = path->end;
    TKPartRouteMaker2 maker(*head.controller);
    fillMaker(maker, head, *path, routeAreaSize_, routeAreaPosition_);
    // isTop serves as the flag for walking up to the end record, so only the top part includes it.
    const int r = maker.fnCreateNodes(isTop);
    if (r != PNOERROR) return r;
    out = maker.fnTakePointArray();
    // An empty part counts as a failure, so the joint code can take a first and a last node from
    // each part it gets.
    return out && out->GetSize() > 0 ? PNOERROR : CILLEGAL;
}

int TKPathFind2::fnCreateRoute(const SRouteHead& top, SRouteHead* const* startHeads, SRouteHead* const* goalHeads,
                               int level, const CTKPoint256& s, const CTKPoint256& g) {
    if (onSearched) onSearched(top, startHeads, goalHeads, level);
    // Both results are cleared first and set again only at the very end, so a leg that fails
    // leaves no route and an arrival of -1.
    previousArrival_ = -1;
    legResult_ = nullptr;
    CMomPointArray* topPart = nullptr;
    CMomPointArray* starts[kLevels] = {};
    CMomPointArray* goals[kLevels] = {};
    // Owns the parts until the function returns; topPart, starts and goals only borrow from it.
    // Slot 0 is the top part, then come the start levels, then the goal levels.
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
    // Each level from a side's own up to level - 1 must have given a part. A side that already
    // starts at level has none, and its loops do not run.
    if (topPart == nullptr) return CILLEGAL;
    for (int v = startLevel_; v < level; ++v) {
        if (starts[v] == nullptr) return CILLEGAL;
    }
    for (int v = goalLevel_; v < level; ++v) {
        if (goals[v] == nullptr) return CILLEGAL;
    }
    auto first = [](CMomPointArray* a) { return nodeAt(a, 0); };
    auto lastOf = [](CMomPointArray* a) { return nodeAt(a, a->GetSize() - 1); };

    // The last node of a part and the first of the part above are the same place. Only the lower
    // part's node is copied into the route, so it has to take over the way out from the one above.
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
        // Goal parts still run away from the goal here, while the top part runs towards it. Going
        // on from the goal part into the top part therefore means travelling the top backwards, so
        // its arriving half becomes the joint's leaving half; the later reversal puts it back on
        // the arriving side.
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

    // Must come after the joints are set, because it turns the goal parts round in place and their
    // last nodes then become their first.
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
    auto endNode = [](const CTKPoint256& at) {
        auto* n = new (std::nothrow) CMomRouteNode(at.x, at.y, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        if (n) {
            n->SetIsNode(1);
            n->SetIsFixed(1);
        }
        return n;
    };
    // A node that could not be made does not stop the copying; the flag makes the whole array be
    // dropped at the end.
    bool ok = true;
    auto add = [&](CMomPoint* p) {
        if (p == nullptr) ok = false;
        else a->Add(p);
    };
    auto addClones = [&](CMomPointArray* part, int from, int to) {
        for (int i = from; i < to; ++i) add(part->GetAt(i)->Clone());
    };
    add(endNode(s));
    // Each shared node goes in once. With startLevel_ 0, goalLevel_ 1 and level 2, start parts of
    // 5 and 4 nodes, a top of 6 and a goal part of 3 give 5 + 3 + 4 + 3, and 17 with the two end
    // nodes.
    for (int v = startLevel_; v < level; ++v) addClones(starts[v], v == startLevel_ ? 0 : 1, starts[v]->GetSize());
    addClones(topPart, startLevel_ < level ? 1 : 0, goalLevel_ < level ? topPart->GetSize() - 1 : topPart->GetSize());
    // Once reversed, a goal part begins with its joint, which replaces the top's dropped last
    // node. Its last node is dropped unless this is the lowest level, since the next part down
    // begins there.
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
        // The turn in sectors from 0 to 31, where 16 is straight on. In angle 4 with out angle 20
        // gives 16 and code 3, out angle 8 gives 4 and code 4, out angle 28 gives 24 and code 5.
        // Only 15 to 17 count as straight, a narrower band than in JointIsNode.
        const int d = ((node->GetOutAngle() - node->GetInAngle()) % 32 + 32 + 32) % 32;
        node->SetSoundCode(d < 15 ? 4 : d < 18 ? 3 : 5);
    } else {
        node->SetSoundCode(0);
    }
}
