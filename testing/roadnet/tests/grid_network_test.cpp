// The synthetic grid networks: their size, hierarchy and restrictions, and that the builder
// takes them whole.
#include "testing/roadnet/grid_network.h"

#include <gtest/gtest.h>

namespace {

using namespace torvek_testing;

// Generates synthetic grid networks for a wanted number of links and a seed, has the builder
// derive its levels from them, and checks the result by counting. The tests look at the thinning
// from level to level, the shares of one-way links and forbidden turns, repeatability per seed,
// and whether very small grids still encode. This helper gives the measure used between levels:
// two directed links for each stored link, with one-way roads counted both ways too.
size_t directedLinks(const RoadLevelModel& level) {
    size_t n = 0;
    for (const auto& u : level.units) n += 2 * u.links.size();
    return n;
}

TEST(GridNetwork, SizeHierarchyAndRestrictions) {
    const GridNetwork g = makeGridNetwork(gridOptionsForLinks(20000, 7));
    const RoadNetworkModel m = buildRoadModel(g.description);
    ASSERT_EQ(m.levels.size(), 4u);
    size_t links = 0;
    size_t oneWay = 0;
    for (const auto& u : m.levels[0].units) {
        links += u.links.size();
        for (const auto& l : u.links) oneWay += l.oneWay != 0;
    }
    // Two links per grid point, plus the pieces split at unit borders.
    EXPECT_GT(links, 19000u);
    EXPECT_LT(links, 22000u);
    // With 20,000 links the one-way ones must number more than 1,000 and fewer than 5,000.
    EXPECT_GT(oneWay, links / 20);
    EXPECT_LT(oneWay, links / 4);
    EXPECT_FALSE(g.description.forbiddenTurns.empty());
    // Each level up keeps a fraction of the one below, and every level has links.
    for (size_t l = 1; l < m.levels.size(); ++l) {
        SCOPED_TRACE(l);
        EXPECT_GT(directedLinks(m.levels[l]), 0u);
        // The upper count is doubled rather than the lower one halved, so no integer division
        // rounds the bound: below 40,000 directed links there must be fewer than 20,000.
        EXPECT_LT(directedLinks(m.levels[l]) * 2, directedLinks(m.levels[l - 1]));
    }
    // A forbidden turn shows in a turn mask of the finest level.
    int masks = 0;
    for (const auto& u : m.levels[0].units) {
        for (const auto& n : u.nodes) {
            for (const auto& e : n.entries) masks += e.turnMask != 0;
        }
    }
    // The loop counts entries with a mask, not bits, so equality also needs the generated turns to
    // arrive through different entries.
    EXPECT_EQ(static_cast<size_t>(masks), g.description.forbiddenTurns.size());
}

TEST(GridNetwork, SameSeedSameNetwork) {
    const GridNetwork a = makeGridNetwork(gridOptionsForLinks(2000, 3));
    const GridNetwork b = makeGridNetwork(gridOptionsForLinks(2000, 3));
    const GridNetwork c = makeGridNetwork(gridOptionsForLinks(2000, 4));
    // The loops below index b with a's positions, so a difference in size has to end the test
    // here.
    ASSERT_EQ(a.description.roads.size(), b.description.roads.size());
    for (size_t r = 0; r < a.description.roads.size(); ++r) {
        EXPECT_EQ(a.description.roads[r].oneWay, b.description.roads[r].oneWay);
        ASSERT_EQ(a.description.roads[r].points.size(), b.description.roads[r].points.size());
        for (size_t p = 0; p < a.description.roads[r].points.size(); ++p) {
            EXPECT_EQ(a.description.roads[r].points[p].x, b.description.roads[r].points[p].x);
        }
    }
    bool differs = a.description.roads.size() != c.description.roads.size();
    // Runs only while no difference is known, so with unequal road counts it is skipped and c is
    // never indexed past its end.
    for (size_t r = 0; !differs && r < a.description.roads.size(); ++r) {
        differs = a.description.roads[r].oneWay != c.description.roads[r].oneWay ||
                  a.description.roads[r].points.size() != c.description.roads[r].points.size();
    }
    EXPECT_TRUE(differs);
}

TEST(GridNetwork, FromAFewLinks) {
    for (int links : {2, 5, 12}) {
        SCOPED_TRACE(links);
        const GridNetwork g = makeGridNetwork(gridOptionsForLinks(links));
        const RoadNetworkModel m = buildRoadModel(g.description);
        EXPECT_GT(directedLinks(m.levels[0]), 0u);
        for (const auto& level : m.levels) {
            // The blocks are dropped; the check is that encoding throws nothing for a unit of such
            // a small grid.
            for (const auto& u : level.units) encodeRoadBlocks(u, g.description);
        }
    }
}

}  // namespace
