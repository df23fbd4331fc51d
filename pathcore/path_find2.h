#pragma once
// The path finder on route objects: a route of route nodes and road points in, a new route out
// (handed over by opGetTripObject). Legs, codes and the leg search are those of TKPathFind; a
// leg kept as given answers 0 here.
#include "pathcore_export.h"
#include "pathcore/path_find.h"
#include "platform/com/unknown.h"

#include <cstdint>

class CMomRoute;
class CMomRouteNode;
class CMomPointArray;

class PATHCORE_EXPORT TKPathFind2 : public TKPathFind {
public:
    TKPathFind2();
    explicit TKPathFind2(TKCtlCore& controller);
    TKPathFind2(const TKPathFind2&) = delete;
    TKPathFind2& operator=(const TKPathFind2&) = delete;
    ~TKPathFind2() override;

    using TKPathFind::opComputePath;
    // Takes the conditions from the route. A code array that does not fit the work buffer, or
    // leg arrays that cannot be made, answer the single code -8.
    TKPathError opComputePath(CMomRoute* route);
    // A new route on the result points (the caller releases it); null when fewer than two
    // distinct points are left or nothing was computed.
    CMomRoute* opGetTripObject();
    int32_t opGetToll() const { return toll_; }

protected:
    int fnCreateRoute(const SRouteHead& top, SRouteHead* const* startHeads, SRouteHead* const* goalHeads, int level,
                      const CTKPoint256& s, const CTKPoint256& g) override;
    int fnFindPtoP(const CMomRouteNode& s, const CMomRouteNode& g);
    // One part as route nodes of an array of its own (held by out).
    int fnCreatePartRoute2(const SRouteHead& head, const STransLink* target, STransLink* first, STransLink* last,
                           bool isTop, com::Ptr<CMomPointArray>& out);
    // The leg's route: a node at s, the parts' nodes in route order, a node at g.
    com::Ptr<CMomPointArray> fnCreatePointArray(const CTKPoint256& s, const CTKPoint256& g, CMomPointArray* topPart,
                                                CMomPointArray* const* starts, CMomPointArray* const* goals, int level);
    // Guidance sound of a route node: position -1 the first point, 1 the last, 0 any other.
    static void fnAppendSoundCode(CMomRouteNode* node, int position);

    com::Ptr<CMomPointArray> points_;
    int32_t toll_ = 0;
    com::Ptr<CMomPointArray> legResult_;  // the last searched leg's assembled route
};
