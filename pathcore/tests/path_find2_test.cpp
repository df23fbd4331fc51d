// The path finder on route objects: kept legs answer 0, a failed leg becomes a straight piece
// and folds with the others to -6, the route's own conditions are used, and a result of one
// place gives no route.
#include "pathcore/path_find2.h"
#include "pathcore/route_head.h"
#include "road_fixture.h"
#include "route_test_support.h"

#include "geostore/geometry/mom_point_array.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/route.h"

#include <string>
#include <vector>

namespace {

using namespace pathcore_testing;

// One point of a test route. The calc flag belongs to the stretch from this point to the next one,
// so on the last point it has no leg to act on.
struct N {
    CTKPoint256 at;
    bool node, fixed, calc;
};

// The caller releases the route.
com::Ptr<CMomRoute> routeOf(const std::vector<N>& nodes) {
    auto* points = new CMomPointArray();
    points->AutoDelete(true);
    int i = 0;
    for (const N& n : nodes) {
        auto* p = new CMomRouteNode(n.at.x, n.at.y, 0, 3000, 0, 6, 0, 0, 0, 0, 0);
        p->SetIsNode(n.node);
        p->SetIsFixed(n.fixed);
        p->SetToBeCalcToNextNode(n.calc);
        // Set on all input nodes, so that a false IsModified() in a result shows that the finder
        // cleared it.
        p->SetModified(true);
        // The names p0, p1 and so on follow the input order and let a test tell which given node a
        // result node came from.
        p->SetName(("p" + std::to_string(i++)).c_str());
        points->Add(p);
    }
    return com::Ptr<CMomRoute>::adopt(new CMomRoute(points, 0));
}

TEST(PathFind2, AKeptLegAnswersZeroAndTheRouteComesBackWhole) {
    // The middle point is neither node nor fixed, so the three points form one leg and give one
    // code.
    com::Ptr<CMomRoute> in = routeOf({{at(0, 0), true, true, false}, {at(100, 0), false, false, false}, {at(200, 0), true, true, false}});
    std::vector<uint8_t> buffer(4096);
    // Built without a map, which is enough as long as no leg has to be searched.
    TKPathFind2 finder;
    finder.opSetWorkBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
    const TKPathError e = finder.opComputePath(in.get());
    EXPECT_EQ(codes(e), std::vector<int>{0});
    EXPECT_EQ(e.opGetErrorCode(), 0);
    auto out = com::Ptr<CMomRoute>::adopt(finder.opGetTripObject());
    ASSERT_TRUE(out);
    ASSERT_EQ(out->GetPointCount(), 3);
    EXPECT_STREQ(nodeAt(*out, 1)->GetName(), "p1");
    EXPECT_FALSE(nodeAt(*out, 0)->IsModified());
    // The first call passed the route to the caller, so a second call has nothing left to give. A
    // caller must hold on to the first result.
    EXPECT_EQ(finder.opGetTripObject(), nullptr);  // handed over once
}

TEST(PathFind2, AFailedSecondLegFoldsToMinus6WithAStraightPiece) {
    CrossMap m("road2");
    com::Ptr<CMomRoute> in = routeOf({{at(2000, 4100), true, true, false},
                             {at(3000, 4100), true, true, true},
                             {at(5 * W + 3000, 4000), true, true, false}});
    std::vector<uint8_t> buffer(4 << 20);
    TKPathFind2 finder(*m.map.core);
    finder.opSetWorkBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
    const TKPathError e = finder.opComputePath(in.get());
    EXPECT_EQ(codes(e), (std::vector<int>{0, RNOEND}));
    // The kept first leg counts as a success beside the failed one, so the fold is the partial
    // failure and not RNOEND itself.
    EXPECT_EQ(e.opGetErrorCode(), PPARTFAIL);
    auto out = com::Ptr<CMomRoute>::adopt(finder.opGetTripObject());
    ASSERT_TRUE(out);
    ASSERT_EQ(out->GetPointCount(), 3);
    EXPECT_STREQ(nodeAt(*out, 1)->GetName(), "p1");
    // The input had this flag set. It is cleared although the search failed, so the straight piece
    // is not marked for calculation again.
    EXPECT_FALSE(nodeAt(*out, 1)->IsToBeCalcToNextNode());
    EXPECT_FALSE(nodeAt(*out, 1)->IsModified());
    EXPECT_EQ(nodeAt(*out, 2)->GetX(), at(5 * W + 3000, 4000).x);
}

TEST(PathFind2, ConditionsComeFromTheRouteAndGoBackWithTheResult) {
    CrossMap m("road2");
    com::Ptr<CMomRoute> in = routeOf({{at(2000, 4100), true, true, true}, {at(8000, 4100), true, true, false}});
    // A new route starts with its first condition bytes 0: road class 7 is searched.
    EXPECT_EQ(in->GetPathCond().roadClass7Mode, 0);
    // Changed on the route and not on the finder, so the value 2 read back below can have come in
    // only through opComputePath.
    in->GetPathCond().hierarchyMode = 2;
    std::vector<uint8_t> buffer(4 << 20);
    TKPathFind2 finder(*m.map.core);
    finder.opSetWorkBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
    int calls = 0;
    finder.onSearched = [&](const SRouteHead&, SRouteHead* const*, SRouteHead* const*, int) { ++calls; };
    EXPECT_EQ(codes(finder.opComputePath(in.get())), std::vector<int>{0});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(finder.opGetPathCondition().hierarchyMode, 2);
    EXPECT_EQ(finder.opGetPathCondition().roadClass7Mode, 0);
    auto out = com::Ptr<CMomRoute>::adopt(finder.opGetTripObject());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetPathCond().hierarchyMode, 2);
    EXPECT_EQ(out->GetTotalBill().int64, 0);
    EXPECT_STREQ(nodeAt(*out, 0)->GetName(), "p0");
    // The number of road points between the two stops depends on the search, so the last node is
    // found by the count.
    EXPECT_STREQ(nodeAt(*out, out->GetPointCount() - 1)->GetName(), "p1");
}

TEST(PathFind2, AResultOfOnePlaceGivesNoRoute) {
    com::Ptr<CMomRoute> in = routeOf({{at(50, 50), true, true, false}, {at(50, 50), true, true, false}});
    std::vector<uint8_t> buffer(4096);
    TKPathFind2 finder;
    finder.opSetWorkBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
    // The code reports success although no route follows. A caller has to test the route pointer
    // as well as the code.
    EXPECT_EQ(codes(finder.opComputePath(in.get())), std::vector<int>{0});
    EXPECT_EQ(finder.opGetTripObject(), nullptr);
}

TEST(PathFind2, ACodeArrayThatDoesNotFitAnswersMinus8) {
    // None of the three nodes asks for calculation, so the whole run is kept as one leg: success
    // below is a single 0, not two.
    com::Ptr<CMomRoute> in = routeOf({{at(0, 0), true, true, false}, {at(100, 0), true, true, false}, {at(200, 0), true, true, false}});
    // The buffer is larger than the size given to the finder, so a write past that size would land
    // in this vector and show up as a changed byte.
    std::vector<uint8_t> buffer(64, 0xEE);
    TKPathFind2 finder;
    // One byte short of the 12 that pass below, which is 4 bytes for each of the three nodes.
    finder.opSetWorkBuffer(11, buffer.data());
    EXPECT_EQ(codes(finder.opComputePath(in.get())), std::vector<int>{PSHORTWORK});
    // The 11 bytes on offer are checked too: the size is tested before anything is written.
    for (uint8_t b : buffer) {
        ASSERT_EQ(b, 0xEE);
    }
    finder.opSetWorkBuffer(12, buffer.data());
    EXPECT_EQ(codes(finder.opComputePath(in.get())), (std::vector<int>{0}));
}

}  // namespace
