// Route nodes of the path finder on route objects: what each node takes from its road (paid,
// width, link kind, one-way code in the direction of travel, facility and name), highway names
// and the bill from the map's tables, the force rule of link kinds, joints, sound codes and the
// turning round of goal-side parts.
#include "pathcore/part_route.h"
#include "pathcore/path_find.h"
#include "pathcore/path_find2.h"
#include "pathcore/route_assembly.h"
#include "road_fixture.h"

#include "geostore/byte_order.h"
#include "geostore/geometry/mom_point_array.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/route.h"
#include "pathcore/tables/testing/table_images.h"

#include <string>
#include <vector>

namespace {

using namespace pathcore_testing;

// West to east: road A (class 3, link kind 1) to the interchange at x 3000 (named "IC-A",
// highway code 5001), the highway H (class 9, link kind 2, width class 2) drawn from east to west
// and open only against that order, then at x 9000 (code 5002, no name of its own) road B.
RoadNetworkDescription highwayMap() {
    RoadNetworkDescription d;
    d.levels = {kFine};
    RoadDescription a = road({at(1000, 4000), at(3000, 4000)}, 0, 0, 3);
    a.linkKind = 1;
    RoadDescription h = road({at(9000, 4000), at(6000, 4000), at(3000, 4000)}, 0, 2, 9);
    h.linkKind = 2;
    h.widthClass = 2;
    RoadDescription b = road({at(9000, 4000), at(11000, 4000)}, 0, 0, 3);
    b.linkKind = 1;
    d.roads = {a, h, b};
    d.nodes.push_back({at(3000, 4000), 5001, "IC-A"});
    d.nodes.push_back({at(9000, 4000), 5002, ""});
    return d;
}

void addTables(MapFolderBuilder& b) {
    addHighwayNameTable(b, {{5001, "Alpha"}, {5002, "Beta"}});
    TollDescription toll;
    toll.fareTables.push_back({{5001, 5002}, {{{5001, 5002}, 120}, {{5002, 5001}, 130}}});
    addTollTable(b, toll);
}

com::Ptr<CMomRoute> twoNodes(const CTKPoint256& s, const CTKPoint256& g) {
    auto* points = new CMomPointArray();
    points->AutoDelete(true);
    for (const CTKPoint256& at : {s, g}) {
        auto* p = new CMomRouteNode(at.x, at.y, 0, 3000, 0, 6, 0, 0, 0, 0, 0);
        p->SetToBeCalcToNextNode(points->GetSize() == 0);
        points->Add(p);
    }
    return com::Ptr<CMomRoute>::adopt(new CMomRoute(points, 0));
}

struct Routed {
    com::Ptr<CMomRoute> route;
    int32_t toll = -1;
};

void routeOn(TKCtlCore& core, Routed& out) {
    com::Ptr<CMomRoute> in = twoNodes(at(2000, 4000), at(10000, 4000));
    std::vector<uint8_t> buffer(4 << 20);
    TKPathFind2 finder(core);
    finder.opSetWorkBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
    const TKPathError e = finder.opComputePath(in.get());
    ASSERT_EQ(e.opGetErrorCode(), 0);
    out.toll = finder.opGetToll();
    out.route = com::Ptr<CMomRoute>::adopt(finder.opGetTripObject());
    ASSERT_TRUE(out.route);
}

std::vector<CMomRouteNode*> nodesAt(CMomRoute& r, const CTKPoint256& at) {
    std::vector<CMomRouteNode*> out;
    for (int i = 0; i < r.GetPointCount(); ++i) {
        auto* n = dynamic_cast<CMomRouteNode*>(r[i]);
        if (n && n->GetX() == at.x && n->GetY() == at.y) out.push_back(n);
    }
    return out;
}

TEST(RouteNodes, EveryNodeTakesItsRoad) {
    BuiltMap built = buildMap(highwayMap(), "highway-nodes", [](MapFolderBuilder& b, const RoadNetworkModel&) { addTables(b); });
    Routed r;
    routeOn(*built.core, r);
    CMomRoute& route = *r.route;
    // On the highway, in the middle: paid, 9250 mm wide, link kind 2, and one-way code 1 in the
    // direction of travel (the chain says 2: it is walked against its point order).
    const auto middle = nodesAt(route, at(6000, 4000));
    ASSERT_EQ(middle.size(), 1u);
    EXPECT_TRUE(middle[0]->IsPaid());
    EXPECT_EQ(middle[0]->GetRoadWidth(), 9250);
    EXPECT_EQ(middle[0]->GetTrafficLink(), 2);
    EXPECT_EQ(middle[0]->GetTrafficDirection(), 1);
    EXPECT_FALSE(middle[0]->IsNode());
    // The entrance: road A's last point (facility -1 on an ordinary road, not paid) and the
    // highway's first, a node with the interchange's code and its own name.
    const auto entrance = nodesAt(route, at(3000, 4000));
    ASSERT_EQ(entrance.size(), 2u);
    EXPECT_EQ(entrance[0]->GetFacil(), -1);
    EXPECT_FALSE(entrance[0]->IsPaid());
    EXPECT_EQ(entrance[0]->GetRoadWidth(), 1500);
    EXPECT_EQ(entrance[0]->GetTrafficDirection(), 0);
    EXPECT_TRUE(entrance[1]->IsNode());
    EXPECT_TRUE(entrance[1]->IsPaid());
    EXPECT_EQ(entrance[1]->GetFacil(), 5001);
    EXPECT_STREQ(entrance[1]->GetName(), "IC-A");
    // The exit has no name of its own: the highway's name from the name table.
    const auto exit = nodesAt(route, at(9000, 4000));
    ASSERT_EQ(exit.size(), 2u);
    EXPECT_EQ(exit[0]->GetFacil(), 5002);
    EXPECT_STREQ(exit[0]->GetName(), "Beta");
    EXPECT_EQ(exit[1]->GetFacil(), -1);
    EXPECT_EQ(exit[1]->GetName(), nullptr);
    EXPECT_TRUE(exit[1]->IsNode());
    // Entered at 5001, left at 5002: 120, billed as 1,200 whole currency units.
    EXPECT_EQ(r.toll, 120);
    EXPECT_EQ(route.GetTotalBill().int64, int64_t{120} * 10 * 10000);
}

TEST(RouteNodes, WithoutTheTablesTheRouteIsBuiltWithoutNamesOrBill) {
    BuiltMap built = buildMap(highwayMap(), "highway-plain");
    Routed r;
    routeOn(*built.core, r);
    const auto exit = nodesAt(*r.route, at(9000, 4000));
    ASSERT_EQ(exit.size(), 2u);
    EXPECT_EQ(exit[0]->GetFacil(), 5002);
    EXPECT_EQ(exit[0]->GetName(), nullptr);
    EXPECT_STREQ(nodesAt(*r.route, at(3000, 4000))[1]->GetName(), "IC-A");
    EXPECT_EQ(r.toll, 0);
    EXPECT_EQ(r.route->GetTotalBill().int64, 0);
}

TEST(RouteNodes, TheRouteBlockPathFinderListsTheHighwayCodesInRouteOrder) {
    BuiltMap built = buildMap(highwayMap(), "highway-block");
    std::vector<uint8_t> in(4 + 32);
    geostore::writeU16BE(in.data(), 2);
    geostore::writeU16BE(in.data() + 2, 2);
    for (int i = 0; i < 2; ++i) {
        TKRoutePoint r;
        r.x = at(i == 0 ? 2000 : 10000, 4000).x;
        r.y = at(0, 4000).y;
        r.node = r.fixed = true;
        r.calculateToNext = i == 0;
        r.opEncode(in.data() + 4 + 16 * i);
    }
    std::vector<uint8_t> buffer(4 << 20);
    TKPathFind finder(*built.core);
    finder.opSetWorkBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
    ASSERT_EQ(finder.opComputePath(in.data()).opGetErrorCode(), 0);
    std::vector<int> codes;
    for (int i = 0; i < finder.opGetHwyCount(); ++i) codes.push_back(finder.opGetHwyCode(i));
    // Off the highway, the entrance, the exit, off again.
    EXPECT_EQ(codes, (std::vector<int>{-1, 5001, 5002, -1}));
    // The result: the given start, the road's points, the given goal; nodes where the road class
    // changes (and at the ends).
    const uint8_t* out = finder.opGetTripObject();
    const int n = geostore::readU16BE(out);
    std::vector<std::pair<int32_t, bool>> xs;
    for (int i = 0; i < n; ++i) {
        const TKRoutePoint p = TKRoutePoint::opDecode(out + 4 + 16 * i);
        xs.push_back({p.x - kOrigin.x, p.node});
    }
    EXPECT_EQ(xs, (std::vector<std::pair<int32_t, bool>>{{2000, true}, {2000, true}, {3000, true}, {6000, false},
                                                          {9000, true}, {10000, true}, {10000, true}}));
}

// A leg's arrival is remembered: the next leg leaving the via point the way the route came is
// searched as on its own, turning back costs the start a penalty.
TEST(RouteNodes, TheNextLegPrefersToGoOnTheWayTheRouteArrived) {
    RoadNetworkDescription d;
    d.levels = {kFine};
    d.roads.push_back(road({at(1000, 4000), at(9000, 4000)}));
    BuiltMap built = buildMap(d, "arrival");
    auto legCosts = [&](const std::vector<CTKPoint256>& via) {
        auto* points = new CMomPointArray();
        points->AutoDelete(true);
        for (size_t i = 0; i < via.size(); ++i) {
            auto* p = new CMomRouteNode(via[i].x, via[i].y, 0, 3000, 0, 6, 0, 0, 0, 0, 0);
            p->SetToBeCalcToNextNode(i + 1 < via.size());
            points->Add(p);
        }
        auto in = com::Ptr<CMomRoute>::adopt(new CMomRoute(points, 0));
        std::vector<uint8_t> buffer(4 << 20);
        TKPathFind2 finder(*built.core);
        finder.opSetWorkBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
        std::vector<int64_t> costs;
        finder.onSearched = [&](const SRouteHead& top, SRouteHead* const*, SRouteHead* const*, int) { costs.push_back(top.bestCost); };
        EXPECT_EQ(finder.opComputePath(in.get()).opGetErrorCode(), 0);
        return costs;
    };
    const CTKPoint256 a = at(2000, 4000), v = at(5000, 4000), east = at(8000, 4000), west = at(3500, 4000);
    const auto on = legCosts({a, v, east});
    const auto back = legCosts({a, v, west});
    ASSERT_EQ(on.size(), 2u);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(on[1], legCosts({v, east})[0]);
    EXPECT_GT(back[1], legCosts({v, west})[0]);
}

struct Maker2 : TKPartRouteMaker2 {
    using TKPartRouteMaker2::TKPartRouteMaker2;
    using TKPartRouteMaker2::fnForced;
};

TEST(RouteNodes, LinkKindsThatForceANode) {
    BuiltMap built = buildMap(highwayMap(), "force");
    Maker2 maker(*built.core);
    struct Case {
        int previous, kind;
        bool forced;
    };
    const Case cases[] = {
        {3, 3, false}, {3, 1, false}, {5, 2, false}, {6, 1, false}, {7, 2, false},  // onto kinds 1 and 2
        {1, 3, true},  {2, 5, true},  {1, 2, true},  {3, 5, true},                   // any other change
        {4, 1, false}, {1, 4, false}, {4, 9, false},                                 // kind 4 on either side
    };
    for (const Case& c : cases) {
        EXPECT_EQ(maker.fnForced(c.previous, c.kind), c.forced) << c.previous << " " << c.kind;
    }
    EXPECT_EQ(TKPartRouteMaker2::roadWidthOf(2), 9250);
    EXPECT_EQ(TKPartRouteMaker2::roadWidthOf(0), 1500);
    EXPECT_EQ(TKPartRouteMaker2::roadWidthOf(3), 13000);
}

TEST(RouteNodes, JointsAtThreeFourAndFiveSectors) {
    struct Case {
        int inClass, outClass, in, out;
        bool node;
    };
    // Going straight through: out = in + 16 (the arriving heading points back along the way).
    const Case cases[] = {
        {6, 6, 4, 20, false}, {6, 6, 4, 23, false}, {6, 6, 4, 17, false},  // three sectors off
        {6, 6, 4, 24, false}, {6, 6, 4, 16, false},                        // four
        {6, 6, 4, 25, true},  {6, 6, 4, 15, true},                         // five
        {6, 5, 4, 20, true},                                               // another road class
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JointIsNode(c.inClass, c.outClass, c.in, c.out), c.node) << c.in << " " << c.out;
        // Read the other way round (a goal-side joint) the answer is the same.
        EXPECT_EQ(JointIsNode(c.outClass, c.inClass, c.out, c.in), c.node) << c.in << " " << c.out;
    }
}

struct Finder2 : TKPathFind2 {
    using TKPathFind2::fnAppendSoundCode;
};

TEST(RouteNodes, SoundCodes) {
    struct Case {
        bool node, hasIn, hasOut;
        int in, out, position, code;
    };
    const Case cases[] = {
        {true, true, true, 4, 20, 0, 3},   // 16 sectors: straight on
        {true, true, true, 4, 18, 0, 4},   // 14: right
        {true, true, true, 4, 22, 0, 5},   // 18: left
        {true, true, true, 20, 4, 0, 3},   // the difference wraps round
        {true, false, true, 4, 20, 0, 0},  // without both angles
        {true, true, true, 4, 20, -1, 1},  // the first node
        {true, true, true, 4, 20, 1, 2},   // the last
        {false, true, true, 4, 18, 0, -1}, // not a node: left as it was
    };
    for (const Case& c : cases) {
        CMomRouteNode n;
        n.SetSoundCode(-1);
        n.SetIsNode(c.node);
        n.SetHasInAngle(c.hasIn);
        n.SetHasOutAngle(c.hasOut);
        n.SetInAngle(c.in);
        n.SetOutAngle(c.out);
        Finder2::fnAppendSoundCode(&n, c.position);
        EXPECT_EQ(n.GetSoundCode(), c.code) << c.in << " " << c.out << " " << c.position;
    }
}

TEST(RouteNodes, AGoalSidePartTurnsRound) {
    auto part = com::Ptr<CMomPointArray>::adopt(new CMomPointArray());
    part->AutoDelete(true);
    for (int i = 0; i < 3; ++i) {
        auto* n = new CMomRouteNode(1000 * (i + 1), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        n->SetInLinkCode(i + 1);  // A 1/4, B 2/5, C 3/6
        n->SetOutLinkCode(i + 4);
        n->SetHasInAngle(1);
        n->SetHasOutAngle(0);
        n->SetInAngle(i);
        n->SetOutAngle(10 + i);
        n->SetTrafficDirection(0, i);  // 0, 1, 2
        part->Add(n);
    }
    ReverseRouteNodes(part.get());
    ASSERT_EQ(part->GetSize(), 3);
    for (int k = 0; k < 3; ++k) {
        const int i = 2 - k;  // C, B, A
        auto* n = dynamic_cast<CMomRouteNode*>(part->GetAt(k));
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->GetX(), 1000 * (i + 1));
        EXPECT_EQ(n->GetInLinkCode(), i + 4);
        EXPECT_EQ(n->GetOutLinkCode(), i + 1);
        EXPECT_EQ(n->HasInAngle(), 0);
        EXPECT_EQ(n->HasOutAngle(), 1);
        EXPECT_EQ(n->GetInAngle(), 10 + i);
        EXPECT_EQ(n->GetOutAngle(), i);
        EXPECT_EQ(n->GetTrafficDirection(), i == 0 ? 0 : 3 - i);
    }

    TKRoutePoint points[3];
    for (int i = 0; i < 3; ++i) {
        points[i].x = i;
        points[i].arrivingClass = static_cast<uint8_t>(i + 1);
        points[i].leavingClass = static_cast<uint8_t>(i + 4);
        points[i].arrivingHeading = static_cast<uint8_t>(i);
        points[i].leavingHeading = static_cast<uint8_t>(10 + i);
        points[i].arrivingValid = true;
        points[i].calculateToNext = true;
    }
    ReverseRoutePoints(points, 3);
    for (int k = 0; k < 3; ++k) {
        const int i = 2 - k;
        EXPECT_EQ(points[k].x, i);
        EXPECT_EQ(points[k].arrivingClass, i + 4);
        EXPECT_EQ(points[k].leavingClass, i + 1);
        EXPECT_EQ(points[k].arrivingHeading, 10 + i);
        EXPECT_EQ(points[k].leavingHeading, i);
        EXPECT_FALSE(points[k].arrivingValid);
        EXPECT_TRUE(points[k].leavingValid);
        EXPECT_TRUE(points[k].arrivingLink);
        EXPECT_FALSE(points[k].calculateToNext);
    }
}

}  // namespace
