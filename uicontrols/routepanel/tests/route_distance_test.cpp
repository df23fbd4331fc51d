#include "uicontrols/routepanel/route_distance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

using namespace routepanel;

constexpr int32_t kArcMinute = 60 * 256;
constexpr int32_t kLatitude3540 = (35 * 60 + 40) * kArcMinute;
constexpr int32_t kLongitude139 = 139 * 60 * kArcMinute;

TEST(HubenyDistance, GoldenValues) {
    struct Case {
        const char* what;
        int32_t lon1, lat1, lon2, lat2;
        double metres;
    };
    const Case cases[] = {
        {"one arc-minute of longitude at 35°40'N", kLongitude139, kLatitude3540, kLongitude139 + kArcMinute,
         kLatitude3540, 1508.846},
        {"one arc-minute of latitude from 35°40'N", kLongitude139, kLatitude3540, kLongitude139,
         kLatitude3540 + kArcMinute, 1849.02},
        {"the same point", kLongitude139, kLatitude3540, kLongitude139, kLatitude3540, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(hubenyDistance(c.lon1, c.lat1, c.lon2, c.lat2), c.metres, 0.005) << c.what;
        // Symmetric: the leg back is as long.
        EXPECT_NEAR(hubenyDistance(c.lon2, c.lat2, c.lon1, c.lat1), c.metres, 0.005) << c.what;
    }
    EXPECT_EQ(legDistanceText(static_cast<int32_t>(hubenyDistance(kLongitude139, kLatitude3540,
                                                                  kLongitude139 + kArcMinute, kLatitude3540))),
              "1.5km");
}

TEST(LegDistanceText, MetresBelowOneHundredElseTruncatedKilometres) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0m"},        {99, "99m"},       {100, "0.1km"},    {199, "0.1km"},
        {1000, "1.0km"},  {1234, "1.2km"},   {10950, "10.9km"}, {123456, "123.4km"},
    };
    for (const auto& [metres, text] : cases) {
        EXPECT_EQ(legDistanceText(metres), text) << metres;
    }
}

// Sections A (3 nodes), B (none), C (2 nodes), D (1 node), laid out on a grid of raw units.
RouteDistanceTable gridRoute() {
    RouteDistanceTable table;
    table.build({{{0, 0}, {300, 0}, {300, 400}}, {}, {{600, 800}, {600, 1000}}, {{600, 1100}}});
    return table;
}

TEST(RouteDistanceTable, CumulativeLengthsOverTheGlobalNumbering) {
    RouteDistanceTable table = gridRoute();
    ASSERT_EQ(table.nodeCount(), 6);
    ASSERT_EQ(table.sectionCount(), 4);
    // The segment from the last node of A to the first of C counts (500 units).
    const double planar[] = {0, 300, 700, 1200, 1400, 1500};
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(table.planarAt(i), planar[i]) << i;
    }
    EXPECT_EQ(table.metricAt(0), 0.0);
    EXPECT_NEAR(table.metricAt(3) - table.metricAt(2), hubenyDistance(300, 400, 600, 800), 1e-9);
}

TEST(RouteDistanceTable, SectionsStartsAndLegs) {
    RouteDistanceTable table = gridRoute();
    struct NodeCase {
        int32_t node, section;
    };
    for (const NodeCase& c : {NodeCase{0, 0}, {2, 0}, {3, 2}, {4, 2}, {5, 3}, {6, -1}, {-1, -1}, {1000, -1}}) {
        EXPECT_EQ(table.sectionOfNode(c.node), c.section) << "node " << c.node;
    }
    const auto c = table.sectionStart(2);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->longitude, 600);
    EXPECT_EQ(c->latitude, 800);
    EXPECT_EQ(c->node, 3);
    EXPECT_EQ(c->offset, 0);
    EXPECT_FALSE(table.sectionStart(1));  // no nodes
    EXPECT_FALSE(table.sectionStart(4));
    EXPECT_FALSE(table.sectionStart(-1));

    // The next start of the last section is its own start.
    EXPECT_EQ(table.nextStart({0, 0, 5, 0})->node, 5);
    EXPECT_EQ(table.nextStart({0, 0, 3, 7})->node, 5);
    EXPECT_FALSE(table.nextStart({0, 0, 0, 0}));  // the section after A has no start
    EXPECT_FALSE(table.nextStart({0, 0, 6, 0}));

    // Legs: whole metres between starts; none for the last section or towards a missing start.
    EXPECT_EQ(table.legLength(2), static_cast<int32_t>(table.metricAt(5) - table.metricAt(3)));
    EXPECT_FALSE(table.legLength(0));
    EXPECT_FALSE(table.legLength(3));
    EXPECT_FALSE(table.legLength(-1));
}

TEST(RouteDistanceTable, ProgressThroughTheCurrentSection) {
    RouteDistanceTable table = gridRoute();
    struct Case {
        int32_t node, offset;
        std::optional<int32_t> progress;
    };
    const Case cases[] = {
        {3, 0, 0},    {3, 100, 33},  {4, 0, 66},  {4, 99, 99},
        {5, 0, 100},  {5, 50, 100},  // the last section has no length
        {0, 0, std::nullopt},        // its next section has no start
        {6, 0, std::nullopt},  {-1, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table.progress({0, 0, c.node, c.offset}), c.progress) << c.node << "+" << c.offset;
    }
    // Planar values are truncated: 1.414... units become 1.
    RouteDistanceTable diagonal;
    diagonal.build({{{0, 0}, {1, 1}}});
    EXPECT_EQ(diagonal.planarValue({0, 0, 1, 0}), 1);
    EXPECT_FALSE(diagonal.planarValue({0, 0, 2, 0}));
}

TEST(RouteDistanceTable, AOneSectionRouteIsAlwaysAtOneHundred) {
    RouteDistanceTable table;
    table.build({{{0, 0}, {1000, 0}, {2000, 0}}});
    for (int32_t node : {0, 1, 2}) {
        for (int32_t offset : {0, 500, 5000}) {
            EXPECT_EQ(table.progress({0, 0, node, offset}), 100);
        }
    }
    EXPECT_FALSE(table.legLength(0));
    table.clear();
    EXPECT_EQ(table.nodeCount(), 0);
    EXPECT_EQ(table.sectionOfNode(0), -1);
    EXPECT_FALSE(table.progress({}));
}

}  // namespace

// Sections that start where the section before them starts share its row, named by its first route
// point; each row's leg runs to the next row's start.
TEST(RouteDistanceTable, SectionsStartingAtOnePlaceShareARow) {
    using Sections = std::vector<std::vector<NodePoint>>;
    struct Case {
        const char* what;
        Sections sections;
        std::vector<bool> routePoints;
        std::vector<int32_t> rowSections;  // the section naming each row
        std::vector<std::optional<int32_t>> legs;
    };
    const NodePoint p0{kLongitude139, kLatitude3540}, p1{kLongitude139 + kArcMinute, kLatitude3540},
        p2{kLongitude139 + 2 * kArcMinute, kLatitude3540};
    const int32_t arcMinute =
        static_cast<int32_t>(hubenyDistance(p0.longitude, p0.latitude, p1.longitude, p1.latitude));
    const int32_t twoArcMinutes =
        static_cast<int32_t>(hubenyDistance(p0.longitude, p0.latitude, p1.longitude, p1.latitude) +
                             hubenyDistance(p1.longitude, p1.latitude, p2.longitude, p2.latitude));
    const Case cases[] = {
        // As the route engine answers for a start on a road's node: the start's section of one
        // node, then the road's section from the same point.
        {"a start on a road's node",
         {{p0}, {p0, p1}, {p2}},
         {true, false, true},
         {0, 2},
         {twoArcMinutes, std::nullopt}},
        {"a goal on a road's node", {{p0, p1}, {p2}, {p2}}, {true, false, true}, {0, 2}, {twoArcMinutes, std::nullopt}},
        {"a via point after the road's node",
         {{p0}, {p1}, {p1, p2}, {p2}},
         {true, false, true, true},
         {0, 2, 3},
         {arcMinute, arcMinute, std::nullopt}},
        {"no route points: the first names the row", {{p0}, {p0, p1}, {p2}}, {}, {0, 2}, {twoArcMinutes, std::nullopt}},
        {"a section without nodes starts nowhere",
         {{p0}, {}, {p0}},
         {},
         {0, 1, 2},
         {std::nullopt, std::nullopt, std::nullopt}},
        {"every section somewhere else", {{p0}, {p1}, {p2}}, {}, {0, 1, 2}, {arcMinute, arcMinute, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RouteDistanceTable table;
        table.build(c.sections, c.routePoints);
        ASSERT_EQ(table.rowCount(), static_cast<int32_t>(c.rowSections.size()));
        for (int32_t r = 0; r < table.rowCount(); ++r) {
            EXPECT_EQ(table.rowSection(r), c.rowSections[r]) << "row " << r;
            EXPECT_EQ(table.rowOfSection(table.rowSection(r)), r) << "row " << r;
            EXPECT_EQ(table.rowLegLength(r), c.legs[r]) << "row " << r;
        }
    }
    EXPECT_EQ(RouteDistanceTable().rowSection(0), -1);

    // Along a route that starts on a road's node: the start's own node and the road's first stand
    // at the top of the first row, the road's second at the top of the second.
    RouteDistanceTable table;
    table.build({{p0}, {p0, p1}, {p1, p2}}, {true, false, true});
    EXPECT_EQ(table.rowOfSection(1), 0);
    EXPECT_EQ(table.rowOfSection(-1), -1);
    EXPECT_EQ(table.rowOfSection(3), -1);
    const struct {
        int32_t node, offset;
        std::optional<int32_t> progress;
    } along[] = {{0, 0, 0}, {1, 0, 0}, {1, kArcMinute / 2, 50}, {3, 0, 100}, {5, 0, std::nullopt}};
    for (const auto& a : along) {
        EXPECT_EQ(table.progress({0, 0, a.node, a.offset}), a.progress) << a.node << "+" << a.offset;
    }
}
