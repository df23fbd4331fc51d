// The cancel flag of the path finders: a flag set before the computation ends every leg with -2
// as a straight piece, a flag set while a leg is being assembled ends every later leg, the level
// search stops between expansions, and an unset or absent flag changes nothing.
#include "pathcore/leg_search.h"
#include "pathcore/path_find2.h"
#include "pathcore/route_head.h"
#include "road_fixture.h"
#include "route_test_support.h"

#include "geostore/geometry/mom_point_array.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/route.h"

#include <atomic>
#include <vector>

namespace {

using namespace pathcore_testing;

struct Stop {
    CTKPoint256 at;
    bool calc;
};

// Every stop a fixed route node; the caller releases the route.
com::Ptr<CMomRoute> routeOfStops(const std::vector<Stop>& stops) {
    auto* points = new CMomPointArray();
    points->AutoDelete(true);
    for (const Stop& s : stops) {
        auto* p = new CMomRouteNode(s.at.x, s.at.y, 0, 3000, 0, 6, 0, 0, 0, 0, 0);
        p->SetIsNode(true);
        p->SetIsFixed(true);
        p->SetToBeCalcToNextNode(s.calc);
        points->Add(p);
    }
    return com::Ptr<CMomRoute>::adopt(new CMomRoute(points, 0));
}

// A cross of two roads; three searched legs along the east-west one.
struct Cross {
    BuiltMap map;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(4 << 20);
    Cross() {
        RoadNetworkDescription d;
        d.levels = {kFine};
        d.roads.push_back(road({at(1000, 4000), at(5000, 4000), at(9000, 4000)}));
        d.roads.push_back(road({at(5000, 1000), at(5000, 4000), at(5000, 7000)}));
        map = buildMap(d, "cross");
    }
    static com::Ptr<CMomRoute> threeLegs(bool lastKept = false) {
        return routeOfStops({{at(2000, 4100), true}, {at(4000, 4100), true}, {at(6000, 4100), !lastKept}, {at(8000, 4100), false}});
    }
};

struct Outcome {
    std::vector<int> codes;
    int points = 0;
};

Outcome run(Cross& c, CMomRoute* in, const std::atomic<bool>* flag, bool setFlag = false) {
    TKPathFind2 finder(*c.map.core);
    finder.opSetWorkBuffer(static_cast<int32_t>(c.buffer.size()), c.buffer.data());
    if (setFlag) finder.opSetCancelFlag(flag);
    Outcome o;
    o.codes = codes(finder.opComputePath(in));
    if (auto out = com::Ptr<CMomRoute>::adopt(finder.opGetTripObject())) o.points = out->GetPointCount();
    return o;
}

TEST(PathCancel, ASetFlagGivesMinus2ForEveryLegAndStraightPieces) {
    Cross c;
    for (bool lastKept : {false, true}) {
        com::Ptr<CMomRoute> in = Cross::threeLegs(lastKept);
        std::atomic<bool> flag{true};
        TKPathFind2 finder(*c.map.core);
        finder.opSetWorkBuffer(static_cast<int32_t>(c.buffer.size()), c.buffer.data());
        finder.opSetCancelFlag(&flag);
        int searched = 0;
        finder.onSearched = [&](const SRouteHead&, SRouteHead* const*, SRouteHead* const*, int) { ++searched; };
        const TKPathError e = finder.opComputePath(in.get());
        EXPECT_EQ(codes(e), (std::vector<int>{PCANCEL, PCANCEL, PCANCEL})) << lastKept;
        EXPECT_EQ(e.opGetErrorCode(), PNOCOMPUTE);
        EXPECT_EQ(searched, 0);
        // Straight pieces between the four given nodes, none left to be calculated.
        auto out = com::Ptr<CMomRoute>::adopt(finder.opGetTripObject());
        ASSERT_TRUE(out);
        ASSERT_EQ(out->GetPointCount(), 4);
        for (int i = 0; i < 4; ++i) {
            auto* n = dynamic_cast<CMomRouteNode*>((*out)[i]);
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(n->GetX(), dynamic_cast<CMomRouteNode*>((*in)[i])->GetX());
            if (i < 3) { EXPECT_FALSE(n->IsToBeCalcToNextNode()); }
        }
    }
}

TEST(PathCancel, AFlagSetDuringALegEndsEveryLaterLeg) {
    Cross c;
    com::Ptr<CMomRoute> in = Cross::threeLegs();
    std::atomic<bool> flag{false};
    TKPathFind2 finder(*c.map.core);
    finder.opSetWorkBuffer(static_cast<int32_t>(c.buffer.size()), c.buffer.data());
    finder.opSetCancelFlag(&flag);
    int searched = 0;
    // The first leg's search is complete when its route is assembled; the flag comes after.
    finder.onSearched = [&](const SRouteHead&, SRouteHead* const*, SRouteHead* const*, int) {
        ++searched;
        flag = true;
    };
    EXPECT_EQ(codes(finder.opComputePath(in.get())), (std::vector<int>{0, PCANCEL, PCANCEL}));
    EXPECT_EQ(searched, 1);
}

TEST(PathCancel, AnUnsetOrAbsentFlagChangesNoResult) {
    Cross c;
    com::Ptr<CMomRoute> in = Cross::threeLegs();
    const Outcome plain = run(c, in.get(), nullptr);
    std::atomic<bool> flag{false};
    const Outcome unset = run(c, in.get(), &flag, true);
    const Outcome cleared = run(c, in.get(), nullptr, true);
    EXPECT_EQ(plain.codes, (std::vector<int>{0, 0, 0}));
    EXPECT_GT(plain.points, 4);  // the searched legs run through the crossing's road points
    EXPECT_EQ(unset.codes, plain.codes);
    EXPECT_EQ(unset.points, plain.points);
    EXPECT_EQ(cleared.codes, plain.codes);
    EXPECT_EQ(cleared.points, plain.points);
}

TEST(PathCancel, TheLevelSearchStopsBetweenExpansions) {
    Cross c;
    TKPathCond cond;
    cond.opCreateCost();
    TKLegSearch leg(*c.map.core, cond);
    leg.opSetWorkBuffer(static_cast<int32_t>(c.buffer.size()), c.buffer.data());
    std::atomic<bool> flag{true};
    leg.cancel = &flag;
    bool searched = false;
    leg.onSearched = [&](const SRouteHead&, SRouteHead* const*, SRouteHead* const*, int) { searched = true; };
    EXPECT_EQ(leg.fnFindPtoP(at(2000, 4100), at(8000, 4100)), PCANCEL);
    EXPECT_FALSE(searched);
    // The same leg searches through once the flag is down again.
    flag = false;
    EXPECT_EQ(leg.fnFindPtoP(at(2000, 4100), at(8000, 4100)), PNOERROR);
    EXPECT_TRUE(searched);
}

}  // namespace
