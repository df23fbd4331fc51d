#include "navpilot/core/guide_route.h"

#include "navpilot/core/route_node_iterator.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/com/variant.h"
#include "testing/route/route_builder.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

namespace navpilot {
namespace {

using torvek_testing::BuildRoute;

void expectRecord(const CNaviPointEx& got, int32_t x, int32_t y, int32_t node, int32_t distance) {
    EXPECT_EQ(got.x, x);
    EXPECT_EQ(got.y, y);
    EXPECT_EQ(got.nodeIndex, node);
    EXPECT_EQ(got.nodeDistance, distance);
}

CGuideRoute routeFrom(std::string_view text) {
    CGuideRoute route;
    route.SetRoute(BuildRoute(text).get());
    return route;
}

// ---- tables and distances

TEST(GuideRoute, TablesAndPositionsAlongOneSegment) {
    CGuideRoute route;
    route.SetRoute(BuildRoute("1 - - s : 0,0 300,400\n").get());
    EXPECT_EQ(route.DistanceTable(), (std::vector<double>{0, 500}));
    ASSERT_EQ(route.MetreTable().size(), 2u);
    EXPECT_EQ(route.MetreTable()[0], 0.0);
    EXPECT_EQ(route.GetTotalDistance(), 500);
    expectRecord(route.GetPositionAtDistance(250), 150, 200, 0, 250);
    expectRecord(route.GetPositionAtDistance(500), 0, 0, 0, 0);   // at the end: the empty record
    expectRecord(route.GetPositionAtDistance(-10), -6, -8, 0, -10);  // callers clamp first
    EXPECT_EQ(route.GetDistanceAt({CNaviPoint(150, 200), 0, 250}), 250);
    EXPECT_EQ(route.GetDistanceBetween({{}, 1, 0}, {{}, 0, 100}), 400);
    EXPECT_EQ(route.GetDistanceBetween({{}, 0, 100}, {{}, 1, 0}), -400);
}

TEST(GuideRoute, PointAtDistance) {
    struct Case {
        int32_t d;
        CNaviPoint p1, p2, expected;
    } cases[] = {
        {5, {10, 10}, {10, 0}, {10, 5}},    // north-south, downward
        {5, {10, 10}, {10, 10}, {10, 15}},  // equal points: upward
        {5, {10, 10}, {0, 10}, {5, 10}},    // east-west, leftward
        {5, {10, 10}, {20, 10}, {15, 10}},
        {5, {0, 0}, {3, 4}, {3, 4}},
        {-5, {0, 0}, {3, 4}, {-3, -4}},  // truncated toward zero
        {1, {0, 0}, {3, 4}, {0, 0}},     // 0.6 and 0.8 truncate to 0
    };
    for (const auto& c : cases) {
        const CNaviPoint got = PointAtDistance(c.d, c.p1, c.p2);
        EXPECT_EQ(got.x, c.expected.x) << c.d << " toward " << c.p2.x << "," << c.p2.y;
        EXPECT_EQ(got.y, c.expected.y) << c.d << " toward " << c.p2.x << "," << c.p2.y;
    }
}

TEST(GuideRoute, MetresByHubenyOnBessel) {
    constexpr int32_t kLat35 = 35 * 3600 * 256;
    constexpr int32_t kLon139 = 139 * 3600 * 256;
    constexpr int32_t kHalfMinute = 7680;  // one arc-minute is 15,360 units
    EXPECT_NEAR(MetreDistance({kLon139, kLat35 - kHalfMinute}, {kLon139, kLat35 + kHalfMinute}), 1848.8, 0.1);
    EXPECT_NEAR(MetreDistance({kLon139 - kHalfMinute, kLat35}, {kLon139 + kHalfMinute, kLat35}), 1521.3, 0.1);
    EXPECT_DOUBLE_EQ(MetreDistance({kLon139, kLat35}, {kLon139 + 999, kLat35 + 77}),
                     MetreDistance({kLon139 + 999, kLat35 + 77}, {kLon139, kLat35}));
    EXPECT_EQ(MetreDistance({5, 5}, {5, 5}), 0.0);
}

TEST(GuideRoute, TablesFollowTheRouteWhenSetAgain) {
    auto object = BuildRoute("1 - - a : 0,0 100,0\n1 - - b : 100,100\n");
    CGuideRoute route;
    route.SetRoute(object.get());
    EXPECT_EQ(route.DistanceTable(), (std::vector<double>{0, 100, 200}));
    auto sections = object.query<corebag::IObjectCollection>();
    auto nodes = RouteSectionNodes(sections.get(), 1);
    ASSERT_EQ(nodes.query<tripobj::INodeCollection2>()->Add({100, 300, com::VARIANT_FALSE}), com::S_OK);
    EXPECT_EQ(route.DistanceTable().size(), 3u);  // until set again
    route.SetRoute(object.get());
    EXPECT_EQ(route.DistanceTable(), (std::vector<double>{0, 100, 200, 400}));
    EXPECT_EQ(route.GetTotalDistance(), 400);
}

TEST(GuideRoute, WithoutARouteOrOutsideIt) {
    CGuideRoute route;
    EXPECT_EQ(route.GetRoute(), nullptr);
    EXPECT_EQ(route.GetTotalDistance(), 0);
    EXPECT_EQ(route.GetDistanceAt({{}, 3, 0}), 0);
    try {
        route.GetSectionCount();
        ADD_FAILURE() << "no exception without a route";
    } catch (const com::OleException& e) {
        EXPECT_EQ(e.scode(), com::E_POINTER);
    }
    EXPECT_THROW(route.GetPositionAtDistance(0), com::OleException);

    route.SetRoute(BuildRoute("1 - - a : 0,0 100,0\n").get());
    EXPECT_EQ(route.GetDistanceAt({{}, 7, 0}), 0);  // a record kept from another route
    EXPECT_EQ(route.GetMetresAt({{}, 7, 0}), 0.0);
    expectRecord(route.GetNodeRecord(7), 0, 0, 0, 0);
    expectRecord(route.GetNodeRecord(1), 100, 0, 1, 0);
    tripobj::ROUTENODE node{9, 9, com::VARIANT_FALSE};
    EXPECT_FALSE(route.GetNode(2, node));
    EXPECT_EQ(node.Longitude, 9);  // untouched

    // An object that is no route collection: no route held, empty tables.
    auto section = com::createInstance<com::IUnknown>("qRC.Cartix.Route.RouteSection.5");
    route.SetRoute(section.get());
    EXPECT_EQ(route.GetRoute(), nullptr);
    EXPECT_TRUE(route.DistanceTable().empty());
    // ReleaseRoute keeps the tables.
    route.SetRoute(BuildRoute("1 - - a : 0,0 100,0\n").get());
    route.ReleaseRoute();
    EXPECT_EQ(route.GetTotalDistance(), 100);
}

// ---- nearest points

TEST(GuideRoute, NearestPointTieAtACornerGoesToTheFirstSegment) {
    CGuideRoute route = routeFrom("1 - - a : 0,0 1000,0 1000,1000\n");
    expectRecord(route.FindNearestPoint({1000, -5}, false, route.GetNodeRecord(0), route.GetNodeRecord(2)), 1000, 0, 0,
                 1000);
}

TEST(GuideRoute, ProjectionLooksOnlyWithinTheBoxUnlessAnywhere) {
    CGuideRoute route = routeFrom("1 - - a : 0,0 1000,0 1000,1000\n");
    const CNaviPointEx from = route.GetNodeRecord(0), to = route.GetNodeRecord(2);
    expectRecord(route.ProjectPosition({1801, 500}, from, to), 0, 0, 0, 0);  // 801 units east of the line
    expectRecord(route.ProjectPosition({1800, 500}, from, to), 1000, 500, 1, 500);
    expectRecord(route.ProjectPosition({500, -801}, from, to), 0, 0, 0, 0);
    expectRecord(route.FindNearestPoint({1801, 500}, true, from, to), 1000, 500, 1, 500);
    expectRecord(route.FindNearestPoint({500, -5000}, true, from, to), 500, 0, 0, 500);
}

TEST(GuideRoute, ProjectionWithinAWindowOfTheRoute) {
    CGuideRoute route = routeFrom("1 - - a : 0,0 100,0 200,0 300,0 400,0 500,0 600,0 700,0\n");
    const CNaviPointEx from{{250, 0}, 2, 50}, to{{550, 0}, 5, 50};
    struct Case {
        CNaviPoint position;
        int32_t x, node, distance;
    } cases[] = {
        {{50, 10}, 250, 2, 50},   // segments 0 and 1 are outside: the window's start
        {{260, 10}, 260, 2, 60},
        {{400, 10}, 400, 3, 100},  // an inner node: on the segment that ends there
        {{650, 10}, 550, 5, 50},   // segment 6 is outside: the window's end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position.x);
        expectRecord(route.ProjectPosition(c.position, from, to), c.x, 0, c.node, c.distance);
    }
}

TEST(GuideRoute, ClipSegmentCutsBothEndsIndependently) {
    const CNaviPointEx from{{5, 0}, 2, 5}, to{{8, 0}, 2, 8};
    CNaviPoint a{0, 0}, b{10, 0};
    EXPECT_TRUE(CGuideRoute::ClipSegment(from, to, a, b, 2));
    EXPECT_EQ(a.x, 5);
    EXPECT_EQ(b.x, 8);
    a = {0, 0};
    b = {10, 0};
    EXPECT_FALSE(CGuideRoute::ClipSegment({{5, 0}, 3, 5}, to, a, b, 2));  // before the window
    EXPECT_EQ(b.x, 8);  // the end is still cut
}

TEST(GuideRoute, ProjectionOntoTheWholeRouteStartsAtTheFirstItemPoint) {
    CGuideRoute route = routeFrom("1 - - a : 1000,1000 2000,1000\n1 - - b : 2000,2000\n");
    expectRecord(route.ProjectOnWholeRoute({1200, 900}), 1200, 1000, 0, 200);
    expectRecord(route.ProjectOnWholeRoute({2100, 1500}), 2000, 1500, 1, 500);
}

// ---- route points, sections and turns

constexpr const char* kFourSections =
    "1 - - start : 0,0 100,0 200,0\n"
    "0 0 8 junction : 300,0 300,100 300,200 300,300\n"
    "1 - - stopover : 300,400 300,500\n"
    "1 - - goal : 300,600\n";

TEST(GuideRoute, RoutePointsAndNodeKindsOfAFourSectionRoute) {
    CGuideRoute route = routeFrom(kFourSections);
    EXPECT_EQ(route.GetSectionCount(), 4);
    EXPECT_EQ(route.GetWaypointCount(), 3);
    expectRecord(route.GetWaypoint(0), 0, 0, 0, 0);
    expectRecord(route.GetWaypoint(1), 300, 400, 7, 0);
    expectRecord(route.GetWaypoint(2), 300, 600, 9, 0);
    expectRecord(route.GetWaypoint(3), 0, 0, 0, 0);
    expectRecord(route.GetWaypoint(-1), 0, 0, 0, 0);
    const int32_t kinds[] = {1, 0, 0, 5, 0, 0, 0, 2, 0, 3};
    for (int32_t node = 0; node < 10; ++node) {
        EXPECT_EQ(route.ClassifyNode({{}, node, 0}), kinds[node]) << node;
    }

    const CNaviPointEx onNode5{{300, 200}, 5, 0};
    EXPECT_EQ(route.GetWaypointIndexAt(onNode5), 0);
    EXPECT_EQ(route.GetSectionIndexAt(onNode5), 1);
    expectRecord(route.GetNextWaypoint(onNode5), 300, 400, 7, 0);
    expectRecord(route.GetNextItemPoint(onNode5), 300, 400, 7, 0);
    expectRecord(route.GetPreviousItemPoint(onNode5), 0, 0, 0, 0);
    expectRecord(route.GetPreviousItemPoint({{300, 0}, 3, 0}), 0, 0, 0, 0);  // on section 1's first node

    const CNaviPointEx onGoal{{300, 600}, 9, 0};
    expectRecord(route.GetNextWaypoint(onGoal), 300, 600, 9, 0);
    expectRecord(route.GetNextItemPoint(onGoal), 300, 600, 9, 0);
    // Beyond the last node: as on the last node.
    expectRecord(route.GetNextWaypoint({{}, 42, 0}), 300, 600, 9, 0);
    EXPECT_EQ(route.GetSectionIndexAt({{}, 42, 0}), 3);

    EXPECT_EQ(route.GetSectionName(1), "junction");
    EXPECT_EQ(route.GetSectionLength(0), 300);
    EXPECT_EQ(route.GetSectionLength(1), 400);
    EXPECT_EQ(route.GetSectionLength(3), 0);
    EXPECT_EQ(route.GetSectionMetres(3), 0.0);
    EXPECT_GT(route.GetSectionMetres(0), 0.0);
    EXPECT_EQ(route.GetTurnAngle(3), 180);  // the last section: no turn
}

TEST(GuideRoute, TurnAnglesAndTheirClasses) {
    struct Case {
        int32_t in, out, angle, kind;
    } cases[] = {
        {0, 8, 90, 5},
        {0, 24, 270, 4},
        {0, 16, 0, 0},
        {5, 5, 180, 0},
        {9, 24, 11, 0},
        {9, 23, 22, 0},
        {9, 22, 33, 5},
        {8, 27, 326, 4},
        {9, 28, 327, 4},
        {8, 26, 337, 0},
        {9, 27, 338, 0},
        {8, 25, 348, 0},
        {9, 26, 349, 0},
        // 255: the engine has no heading (a route that starts exactly on a road's node has no link
        // arriving there), so no turn, either way round.
        {255, 26, 180, 0},
        {26, 255, 180, 0},
        {255, 255, 180, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "InAngle " << c.in << " OutAngle " << c.out);
        const std::string text = "1 - - s : 0,0 10,0\n0 " + std::to_string(c.in) + " " + std::to_string(c.out) +
                                 " j : 20,0 30,0\n1 - - g : 40,0\n";
        CGuideRoute route = routeFrom(text);
        EXPECT_EQ(route.GetTurnAngle(1), c.angle);
        EXPECT_EQ(route.ClassifyNode({{}, 2, 0}), c.kind);
    }
}

TEST(GuideRoute, SectionsWithoutTheirPropertiesAnnounceNothing) {
    // No angles on the junction, no IsFixed on the third section (not a route point).
    CGuideRoute route = routeFrom("1 - - s : 0,0 10,0\n0 - - j : 20,0\n- - - x : 30,0\n1 - - g : 40,0\n");
    EXPECT_EQ(route.GetTurnAngle(1), 180);
    EXPECT_EQ(route.ClassifyNode({{}, 2, 0}), 0);
    EXPECT_EQ(route.ClassifyNode({{}, 3, 0}), 0);
    EXPECT_EQ(route.GetWaypointCount(), 2);
    // A name that is not text is converted.
    auto bag = com::Ptr<com::IUnknown>(route.GetSection(2)).query<corebag::ICoreBag>();
    com::Variant number(int32_t(42));
    ASSERT_EQ(bag->Write("Name", &number), com::S_OK);
    EXPECT_EQ(route.GetSectionName(2), "42");
    // A route of one fixed section: its first node is the start.
    EXPECT_EQ(routeFrom("1 - - only : 5,5\n").ClassifyNode({{}, 0, 0}), 1);
}

std::vector<std::string> g_dumped;

TEST(GuideRoute, DumpWritesSegmentsAndNodesToTheDebugLog) {
    CGuideRoute route = routeFrom("1 - - a : 0,0 0,100\n1 - - b : 100,100\n");
    route.DumpRoute();  // off by default: nothing reaches the handler
    QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { g_dumped.push_back(text.toStdString()); });
    route.DumpRoute();
    EXPECT_TRUE(g_dumped.empty());
    QLoggingCategory::setFilterRules("torvek.navpilot.route.debug=true");
    route.DumpRoute();
    QLoggingCategory::setFilterRules("");
    qInstallMessageHandler(previous);
    const std::vector<std::string> expected = {"////////////////////////////", "1:0,0 ,0", "2:0,100 ,90",
                                               "////////////////////////////", "-----", "1,0,0", "2,0,100",
                                               "-----", "3,100,100", "", ""};
    EXPECT_EQ(g_dumped, expected);
}

}  // namespace
}  // namespace navpilot
