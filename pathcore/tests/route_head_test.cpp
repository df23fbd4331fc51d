// The search area and the network blocks it loads: unit numbering, hand-over limits, loading
// once, damaged blocks, and every link of builder maps read back against the builder's model.
#include "pathcore/route_head.h"
#include "road_fixture.h"

#include "geostore/byte_order.h"
#include "geostore/path_cond.h"
#include "testing/roadnet/grid_network.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace pathcore_testing;

// An area over all units of a level of the model.
void coverLevel(SRouteHead& head, const RoadLevelModel& level, TKCtlCore& core) {
    // The bounds start inverted, so the first unit sets all four and later ones only widen them.
    // The level must hold at least one unit, because units[0] is read below.
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const auto& u : level.units) {
        x0 = std::min(x0, u.code.x);
        y0 = std::min(y0, u.code.y);
        x1 = std::max(x1, u.code.x);
        y1 = std::max(y1, u.code.y);
    }
    // The codes of adjacent units differ by this many cells, so the distance between the outermost
    // codes is divided by it. One is added because both end units count: with x0 = 0 and x1 =
    // cells the area has 2 columns.
    const int32_t cells = level.units[0].code.UnitCells();
    head.controller = &core;
    head.fnSetArea(CTKUnitCode(x0, y0, level.mask), (x1 - x0) / cells + 1, (y1 - y0) / cells + 1);
    // The grid comes before the readers, which are made one per unit from its unitCount. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(head.fnMakeUnitGrid());
    ASSERT_EQ(head.fnMakeReaders(head.unitCount), 0);
}

// An area over all units of a level, its blocks in `buffer` and, given a cache, kept there for
// later searches. The buffer and the cache must outlive the head: it gives its blocks back when
// it goes.
void loadableLevel(SRouteHead& head, const RoadLevelModel& level, TKCtlCore& core, std::vector<uint8_t>& buffer,
                   TKNetBlockCache* cache = nullptr) {
    head.blockCache = cache;
    coverLevel(head, level, core);
    // The pool is set up last, after the grid and the readers, and must be in place before the
    // first load, which takes room for its block from it.
    head.pool.opAttachBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
    head.pool.opSetHandleCount(256);
}

TEST(RouteHead, UnitsAreNumberedColumnByColumn) {
    SRouteHead head;
    const CTKUnitCode origin(160, 320, kFine);
    head.fnSetArea(origin, 3, 3);
    ASSERT_TRUE(head.fnMakeUnitGrid());
    EXPECT_FALSE(head.fnMakeUnitGrid());  // a head is searched once
    // A unit's number is column times rows plus row. With 3 rows, unit 4 is column 1, row 1.
    EXPECT_EQ(head.unitCode(4), origin.opGetMovedCode(1, 1));
    // Sides count 0 east, 1 north, 2 west, 3 south. The last column (6, 7, 8) is the east edge and
    // the last row (2, 5, 8) the north edge; a corner such as 8 lies on two sides, and the middle
    // unit 4 on none.
    for (int i : {6, 7, 8}) EXPECT_TRUE(head.onSide(i, 0)) << i;
    for (int i : {2, 5, 8}) EXPECT_TRUE(head.onSide(i, 1)) << i;
    for (int i : {0, 1, 2}) EXPECT_TRUE(head.onSide(i, 2)) << i;
    for (int i : {0, 3, 6}) EXPECT_TRUE(head.onSide(i, 3)) << i;
    for (int side = 0; side < 4; ++side) EXPECT_FALSE(head.onSide(4, side));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(head.fnFindUnit(head.unitCode(i)), i);
    // Column 3 is one past the east edge. The numbering formula alone would give 3 * 3 + 0 = 9, so
    // the lookup has to check the bounds as well.
    EXPECT_EQ(head.fnFindUnit(origin.opGetMovedCode(3, 0)), SRouteHead::kNoUnit);
    // The same x and y at another level is a different unit, so the level's mask takes part in the
    // lookup.
    EXPECT_EQ(head.fnFindUnit(CTKUnitCode(origin.x, origin.y, kCoarse)), SRouteHead::kNoUnit);
    // Unit 7 splits back into column 7 / 3 = 2 and row 7 % 3 = 1.
    const TKRelPoint rel = head.relativeUnit(7);
    EXPECT_EQ(rel.x, 2);
    EXPECT_EQ(rel.y, 1);
}

// A link id numbers up to 65,533 units of an area; more are refused, fewer (far beyond 256) made.
TEST(RouteHead, AreasBeyondWhatALinkIdNumbersAreRefused) {
    SRouteHead big;
    // 256 by 256 is 65,536 units, three over the limit. One column fewer gives 65,280, which is
    // accepted below.
    big.fnSetArea(CTKUnitCode(0, 0, kFine), 256, 256);
    EXPECT_FALSE(big.fnMakeUnitGrid());
    SRouteHead wide;
    wide.fnSetArea(CTKUnitCode(0, 0, kFine), 3, 90);
    ASSERT_TRUE(wide.fnMakeUnitGrid());
    // The area has 3 * 90 = 270 units and this is the last, number 269, which no longer fits in 8
    // bits.
    EXPECT_EQ(wide.fnFindUnit(CTKUnitCode(0, 0, kFine).opGetMovedCode(2, 89)), 2 * 90 + 89);
    SRouteHead largest;
    largest.fnSetArea(CTKUnitCode(0, 0, kFine), 255, 256);
    EXPECT_TRUE(largest.fnMakeUnitGrid());
    EXPECT_EQ(largest.unitCount, 255 * 256);
    // The last unit's links keep their unit in the id.
    const uint32_t id = makeLinkId(255 * 256 - 1, 8191, 7);
    // Node 8191 and entry 7 are the largest values of 13 and 3 bits, which leaves 16 of the 32
    // bits for the unit, here 65,279. Reading all three back shows that the fields do not overlap.
    EXPECT_EQ(linkIdUnit(id), 255 * 256 - 1);
    EXPECT_EQ(linkIdNode(id), 8191);
    EXPECT_EQ(linkIdEntry(id), 7);
    // The marker for no link must differ from a real id even at the largest node and entry
    // numbers.
    EXPECT_NE(id, SRouteHead::kNoLink);
    SRouteHead empty;
    // Without fnSetArea there are no units to number, and the grid is refused.
    EXPECT_FALSE(empty.fnMakeUnitGrid());
}

TEST(RouteHead, HandOverLimitsByHierarchyMode) {
    TKCtlCore core;
    struct Case {
        int hierarchy;
        int unit;
        std::array<int, 5> limits;  // east, north, west, south, inner
    };
    // Modes 0 and 2 give 4 for inner and 0 for the sides. Mode 1 gives 2 for inner and also for
    // sides on the area's edge: unit 0 is the south-west corner, so west and south get 2, unit 8
    // is the north-east corner, so east and north do, and unit 4 has no edge side. Mode 5 gives 0
    // throughout.
    for (const Case& c : {Case{0, 0, {0, 0, 0, 0, 4}}, Case{2, 4, {0, 0, 0, 0, 4}}, Case{1, 0, {0, 0, 2, 2, 2}},
                          Case{1, 8, {2, 2, 0, 0, 2}}, Case{1, 4, {0, 0, 0, 0, 2}}, Case{5, 0, {0, 0, 0, 0, 0}}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.hierarchy << " unit " << c.unit);
        TKPathCond cond;
        cond.hierarchyMode = static_cast<uint8_t>(c.hierarchy);
        SRouteHead head;
        head.conditions = &cond;
        head.controller = &core;
        head.fnSetArea(CTKUnitCode(16, 16, kFine), 3, 3);
        ASSERT_TRUE(head.fnMakeUnitGrid());
        // The conditions are set before this call, and no pool is attached or unit loaded
        // afterwards: the limits follow from the mode and the unit's place in the area alone.
        ASSERT_EQ(head.fnMakeReaders(9), 0);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(head.reader(c.unit).limits[k], c.limits[static_cast<size_t>(k)]) << k;
    }
}

RoadNetworkDescription crossingAndBorder() {
    RoadNetworkDescription d;
    d.levels = {kFine, kCoarse};
    // This road belongs to both levels and runs on into the next unit to the east, so the fixture
    // has a pair of border nodes and references to the coarser level.
    d.roads.push_back(road({at(2000, 4800), at(7000, 4800), at(W + 4000, 4800)}, 1));
    // The crossing road is on the finest level only and one-way, which gives the two levels
    // different links at the crossing.
    d.roads.push_back(road({at(7000, 1000), at(7000, 4800), at(7000, 8000)}, 0, 1));
    // A forbidden turn is given as the crossing, the point come from and the point gone to: here
    // from the west to the north.
    d.forbiddenTurns.push_back({at(7000, 4800), at(2000, 4800), at(7000, 8000)});
    return d;
}

TEST(RouteHead, AUnitThatFailedIsNotReadAgain) {
    BuiltMap map = buildMap(crossingAndBorder());
    // The 256 handles take 4096 bytes of this buffer, 16 each, which leaves 64 for blocks.
    std::vector<uint8_t> small(4096 + 64);
    std::vector<uint8_t> big(1 << 20);
    SRouteHead head;  // after its buffers: it gives its blocks back when it goes
    loadableLevel(head, map.model.levels[0], *map.core, small);
    EXPECT_EQ(head.fnLoadUnit(0), 33);  // the pool has 64 bytes
    EXPECT_TRUE(head.reader(0).opHasFailed());
    // The same head now gets a pool with ample room. If the failure were not remembered, the next
    // load of unit 0 would succeed.
    head.pool.opRelease();
    head.pool.opAttachBuffer(static_cast<int32_t>(big.size()), big.data());
    head.pool.opSetHandleCount(256);
    EXPECT_EQ(head.fnLoadUnit(0), -1);  // remembered, not read again
    // The heap top standing at the data size means that the pool holds no block, so the refused
    // load took no room.
    EXPECT_EQ(head.pool.opGetHeapTop(), head.pool.opGetDataSize());
    EXPECT_EQ(head.fnLoadUnit(1), 0);
    EXPECT_EQ(head.fnLoadUnit(1), 0);  // loaded once
    EXPECT_EQ(head.fnEnsureUnit(CTKUnitCode(0, 0, kFine)), -1);  // outside the area
}

// Freeing a block moves every younger one: a unit loaded after it still reads its own records
// and labels, at their new place.
TEST(RouteHead, BlocksReadRightAfterAnOlderUnitIsGivenBack) {
    BuiltMap map = buildMap(crossingAndBorder());
    std::vector<uint8_t> buffer(1 << 20);
    SRouteHead head;
    loadableLevel(head, map.model.levels[0], *map.core, buffer);
    // The order matters: unit 0 has to be the older one, since giving back a block moves only
    // those loaded after it.
    ASSERT_EQ(head.fnLoadUnit(0), 0);
    ASSERT_EQ(head.fnLoadUnit(1), 0);
    // This refers to the reader, which stays where it is, not to the block. Pointers taken from it
    // are good only until the pool moves its blocks, so they are fetched again after the unload.
    const TKNetBlock& kept = head.reader(1);
    ASSERT_GT(kept.opGetNodeCount(), 0);
    std::vector<std::vector<uint8_t>> records;
    for (int n = 0; n < kept.opGetNodeCount(); ++n) {
        const uint8_t* r = kept.opGetNodeRecord(n);
        // A node record begins with 2 bytes, followed by 6 for each entry: with 3 entries, 20
        // bytes are copied. Copies are needed because the originals move.
        records.emplace_back(r, r + 2 + 6 * TKNetBlock::opGetEntryCount(r));
        // Each node gets a cost of its own, so a label read back from the wrong place shows. A
        // node without entries has no label to write to.
        if (TKNetBlock::opGetEntryCount(r) > 0) kept.opGetLabel(n, 0)->cost = 1000 + n;
    }
    const std::vector<uint8_t> link(kept.opGetLinkRecord(0), kept.opGetLinkRecord(0) + 12);
    // This old address serves only for the comparison after the unload and is not read through.
    const uint8_t* before = kept.opGetNodeRecord(0);
    head.reader(0).opUnload(head.pool);
    EXPECT_NE(kept.opGetNodeRecord(0), before);  // the blocks moved
    for (int n = 0; n < kept.opGetNodeCount(); ++n) {
        const uint8_t* r = kept.opGetNodeRecord(n);
        EXPECT_EQ(std::vector<uint8_t>(r, r + records[static_cast<size_t>(n)].size()), records[static_cast<size_t>(n)]) << n;
        if (TKNetBlock::opGetEntryCount(r) > 0) {
            EXPECT_EQ(kept.opGetLabel(n, 0)->cost, 1000 + n) << n;
        }
    }
    EXPECT_EQ(std::vector<uint8_t>(kept.opGetLinkRecord(0), kept.opGetLinkRecord(0) + 12), link);
}

// The blocks a leg's first search read are copied for its later searches: the same records as
// read from the map, damaged blocks never kept, nothing kept beyond the byte limit.
TEST(RouteHead, BlocksKeptForLaterSearchesOfALeg) {
    BuiltMap map = buildMap(crossingAndBorder());
    const RoadLevelModel& level = map.model.levels[0];
    // The buffers before the heads: a head gives its blocks back when it goes.
    std::vector<uint8_t> buffer(1 << 20), other(1 << 20), third(1 << 20), fourth(1 << 20);
    // The third cache has a limit of 0 bytes and so has room for nothing.
    TKNetBlockCache cache, swapped, none(0);
    SRouteHead first;
    loadableLevel(first, level, *map.core, buffer, &cache);
    // On a miss the unit is read from the map, and a copy of its block goes into the cache as part
    // of the load.
    ASSERT_EQ(first.fnLoadUnit(0), 0);
    const TKNetBlockCache::Block* kept = cache.find(first.unitCode(0));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(cache.bytes(), kept->bytes.size());
    EXPECT_EQ(cache.find(first.unitCode(1)), nullptr);  // not read yet

    SRouteHead later;
    // The second head has a buffer of its own, so the blocks of both heads are in memory together
    // and can be compared byte by byte.
    loadableLevel(later, level, *map.core, other, &cache);
    ASSERT_EQ(later.fnLoadUnit(0), 0);
    const TKNetBlock& a = first.reader(0);
    const TKNetBlock& b = later.reader(0);
    ASSERT_EQ(a.opGetNodeCount(), b.opGetNodeCount());
    ASSERT_EQ(a.opGetLinkCount(), b.opGetLinkCount());
    for (int n = 0; n < a.opGetNodeCount(); ++n) {
        const size_t size = 2 + 6 * static_cast<size_t>(TKNetBlock::opGetEntryCount(a.opGetNodeRecord(n)));
        EXPECT_EQ(std::vector<uint8_t>(a.opGetNodeRecord(n), a.opGetNodeRecord(n) + size),
                  std::vector<uint8_t>(b.opGetNodeRecord(n), b.opGetNodeRecord(n) + size))
            << n;
    }
    for (int l = 0; l < a.opGetLinkCount(); ++l) {
        EXPECT_EQ(std::vector<uint8_t>(a.opGetLinkRecord(l), a.opGetLinkRecord(l) + 12),
                  std::vector<uint8_t>(b.opGetLinkRecord(l), b.opGetLinkRecord(l) + 12))
            << l;
    }
    EXPECT_EQ(b.opGetLabel(0, 0)->state, 0);  // labels of its own, fresh

    // What the cache holds is what a later search gets, not the map's block again: unit 1's
    // block kept under unit 0's code is what unit 0 then loads as.
    ASSERT_EQ(first.fnLoadUnit(1), 0);
    // The cache takes ownership of what is added, so it is given a copy; the first cache keeps its
    // own block.
    auto copy = std::make_unique<TKNetBlockCache::Block>(*cache.find(first.unitCode(1)));
    ASSERT_TRUE(swapped.add(first.unitCode(0), std::move(copy)));
    SRouteHead fooled;
    loadableLevel(fooled, level, *map.core, third, &swapped);
    ASSERT_EQ(fooled.fnLoadUnit(0), 0);
    // Unit 0 holds the crossing, unit 1 just the end of the road through it, so the node and link
    // counts tell which block was loaded.
    EXPECT_EQ(fooled.reader(0).opGetNodeCount(), first.reader(1).opGetNodeCount());
    EXPECT_EQ(fooled.reader(0).opGetLinkCount(), first.reader(1).opGetLinkCount());

    // A cache without room keeps nothing; the searches read the map as before.
    SRouteHead uncached;
    loadableLevel(uncached, level, *map.core, fourth, &none);
    EXPECT_EQ(uncached.fnLoadUnit(0), 0);
    EXPECT_EQ(uncached.reader(0).opGetNodeCount(), a.opGetNodeCount());
    EXPECT_EQ(none.bytes(), 0u);
    EXPECT_EQ(none.find(first.unitCode(0)), nullptr);
}

TEST(RouteHead, NeighboursAcrossSides) {
    BuiltMap map = buildMap(crossingAndBorder());
    std::vector<uint8_t> buffer(1 << 20);
    SRouteHead head;
    loadableLevel(head, map.model.levels[0], *map.core, buffer);
    ASSERT_EQ(head.columns, 2);
    ASSERT_EQ(head.rows, 1);
    // Nothing has been loaded yet: neighbour itself tries to load the unit it names. That is why
    // it has two failure results, kNoUnit beyond the area's edge and kNotLoadable for a unit of
    // the area that cannot be read.
    EXPECT_EQ(head.neighbour(0, 0), 1);
    EXPECT_EQ(head.neighbour(1, 2), 0);
    EXPECT_EQ(head.neighbour(0, 2), SRouteHead::kNoUnit);
    EXPECT_EQ(head.neighbour(0, 1), SRouteHead::kNoUnit);
    // A unit of the area without data cannot be loaded.
    SRouteHead wide;
    wide.controller = map.core.get();
    // With two rows, unit 1 is the one north of unit 0. The map's level has a single row, so that
    // unit is in the area but has no block.
    wide.fnSetArea(head.origin, 2, 2);
    ASSERT_TRUE(wide.fnMakeUnitGrid());
    ASSERT_EQ(wide.fnMakeReaders(4), 0);
    wide.pool.opAttachBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
    wide.pool.opSetHandleCount(256);
    EXPECT_EQ(wide.neighbour(0, 1), SRouteHead::kNotLoadable);
}

TEST(RouteHead, HandOverPassesTheRecords) {
    SRouteHead low, next;
    low.handOverRecords.resize(3);
    // Only the last record is marked, so finding 99 at index 2 shows that the whole list arrived
    // in order.
    low.handOverRecords[2].measure = 99;
    low.handOverCount = 3;
    // The flag chooses the list to fill: true for the start seeds, false for the goal seeds.
    SRouteHead::fnHandOver(next, low, true);
    ASSERT_EQ(next.startSeeds.size(), 3u);
    EXPECT_EQ(next.startSeeds[2].measure, 99u);
    SRouteHead::fnHandOver(next, low, false);
    ASSERT_EQ(next.goalSeeds.size(), 3u);
    EXPECT_EQ(next.goalSeeds[2].measure, 99u);
    // The next level seeds from copies: what its seeding writes leaves the records below alone.
    next.startSeeds[2].measure = 7;
    EXPECT_EQ(low.handOverRecords[2].measure, 99u);
    // Only the records made count, not the room kept for more.
    low.handOverCount = 2;
    // A second hand-over replaces the seeds instead of adding to them: the list goes from 3 to 2,
    // although low still has room for 3 records.
    SRouteHead::fnHandOver(next, low, true);
    EXPECT_EQ(next.startSeeds.size(), 2u);
}

// Every node, entry and link of every unit and level, read back through both readers.
void checkRoundTrip(const RoadNetworkDescription& d, const std::string& name) {
    BuiltMap map = buildMap(d, name);
    // One buffer serves all levels in turn. The head is declared inside the loop, so it has given
    // its blocks back before the next level's head attaches the buffer.
    std::vector<uint8_t> buffer(8 << 20);
    for (size_t l = 0; l < map.model.levels.size(); ++l) {
        SCOPED_TRACE(testing::Message() << "level " << l);
        const RoadLevelModel& level = map.model.levels[l];
        SRouteHead head;
        loadableLevel(head, level, *map.core, buffer);
        for (size_t u = 0; u < level.units.size(); ++u) {
            const auto& mu = level.units[u];
            // The model lists its units in its own order while the head numbers them column by
            // column, so the unit is found by its code and u is not used as its number.
            const uint16_t i = head.fnFindUnit(mu.code);
            ASSERT_NE(i, SRouteHead::kNoUnit);
            ASSERT_EQ(head.fnLoadUnit(i), 0);
            const TKNetBlock& net = head.reader(i);
            ASSERT_EQ(net.opGetNodeCount(), static_cast<int>(mu.nodes.size()));
            ASSERT_EQ(net.opGetLinkCount(), static_cast<int>(mu.links.size()));
            // The road block of the same unit is opened beside the network block. Both name links
            // by the same numbers, which the link checks below rely on.
            TKRoadBlockReader roads(*map.core);
            ASSERT_GT(roads.opOpen(mu.code, roads.opGetBlockSize(mu.code)), 0);
            for (size_t n = 0; n < mu.nodes.size(); ++n) {
                const auto& mn = mu.nodes[n];
                const uint8_t* r = net.opGetNodeRecord(static_cast<int>(n));
                ASSERT_EQ(TKNetBlock::opGetEntryCount(r), static_cast<int>(mn.entries.size()));
                EXPECT_EQ(TKNetBlock::opIsBorder(r), mn.border);
                EXPECT_EQ(TKNetBlock::opGetUpperClass(r), mn.upperClass);
                for (size_t k = 0; k < mn.entries.size(); ++k) {
                    const auto& me = mn.entries[k];
                    const uint8_t* e = TKNetBlock::opGetEntry(r, static_cast<int>(k));
                    EXPECT_EQ(TKNetBlock::opGetEntryNode(e), me.farNode);
                    EXPECT_EQ(TKNetBlock::opGetEntryLink(e), me.link);
                    EXPECT_EQ(TKNetBlock::opGetEntryHeading(e), me.heading);
                    EXPECT_EQ(TKNetBlock::opGetTurnMask(e), me.turnMask);
                    EXPECT_EQ(TKNetBlock::opGetEntrySide(e), me.side);
                    const uint32_t id = makeLinkId(i, static_cast<int>(n), static_cast<int>(k));
                    // A link is stored once but can be entered from either end; direction 1 means
                    // that this entry runs against the way the link is stored.
                    EXPECT_EQ(head.runDirection(id), me.against ? 1 : 0);
                    const SLinkLabel* label = head.label(id);
                    // A label not yet reached has the largest cost, so a real cost compares lower,
                    // and no predecessor or seed.
                    EXPECT_EQ(label->cost, 0x7FFFFFFF);
                    EXPECT_EQ(label->predecessor, -1);
                    EXPECT_EQ(label->seed, 0xFF);
                }
                if (mn.border) {
                    // The pair names each other across the unit side.
                    const uint16_t word = TKNetBlock::opGetCounterpart(r);
                    ASSERT_NE(word, 0xFFFF);
                    // The word holds the side in its top two bits and the node across in the lower
                    // 14: side 1 with node 5 is 0x4005. The marker 0xFFFF cannot be a real pair,
                    // since node numbers end at 8191.
                    EXPECT_EQ(word >> 14, mn.side);
                    const uint16_t across = head.neighbour(i, mn.side);
                    ASSERT_LT(across, SRouteHead::kNotLoadable);
                    const uint8_t* other = head.nodeRecord(across, word & 0x3FFF);
                    EXPECT_TRUE(TKNetBlock::opIsBorder(other));
                    EXPECT_EQ(TKNetBlock::opGetCounterpart(other) & 0x3FFF, static_cast<int>(n));
                    // The partner sees the shared edge from the opposite side, two further round:
                    // north (1) is south (3) to it, and south gives (3 + 2) % 4 = 1.
                    EXPECT_EQ(TKNetBlock::opGetCounterpart(other) >> 14, (mn.side + 2) % 4);
                }
                int a = 0, b = 0;
                // The meaning of the two values depends on the class: for 3 the first is a node of
                // the coarser level, for 2 they are a chain there and a point on it.
                TKNetBlock::opGetUpperPart(r, &a, &b);
                if (mn.upperClass == 3) { EXPECT_EQ(a, mn.upperNode); }
                if (mn.upperClass == 2) {
                    EXPECT_EQ(a, mn.upperChain);
                    EXPECT_EQ(b, mn.upperPoint);
                }
            }
            for (size_t k = 0; k < mu.links.size(); ++k) {
                const auto& ml = mu.links[k];
                const uint8_t* r = net.opGetLinkRecord(static_cast<int>(k));
                // An end of a link packs the node into the lower 13 bits and the entry at that
                // node into the top 3: entry 2 of node 5 is 0x4005.
                EXPECT_EQ(geostore::readU16BE(r) & 0x1FFF, ml.first);
                EXPECT_EQ(geostore::readU16BE(r) >> 13, ml.firstEntry);
                EXPECT_EQ(geostore::readU16BE(r + 2) & 0x1FFF, ml.second);
                EXPECT_EQ(geostore::readU16BE(r + 2) >> 13, ml.secondEntry);
                // Byte 4 holds the road class in its upper half and the link kind in its lower
                // half: class 2 with kind 1 is 0x21. Byte 5 keeps the width class in its top two
                // bits and the one-way value in its lowest two.
                EXPECT_EQ(r[4] >> 4, ml.roadClass);
                EXPECT_EQ(r[4] & 15, ml.linkKind);
                EXPECT_EQ(r[5] >> 6, ml.widthClass);
                EXPECT_EQ(r[5] & 3, ml.oneWay);
                EXPECT_EQ(geostore::readU16BE(r + 6), ml.length);
                EXPECT_EQ(geostore::readU16BE(r + 8) & 0x7FFF, ml.chain);
                const uint16_t upper = geostore::readU16BE(r + 10);
                // The marker for no upper link has to be tested before masking, since 0xFFFF
                // masked to 15 bits would read as link 0x7FFF.
                EXPECT_EQ(upper == 0xFFFF ? -1 : (upper & 0x7FFF), ml.upperLink);
                // The road block agrees: the link's chain, its boundaries, its end nodes and shape.
                int n0 = -1, n1 = -1, b0 = -1, b1 = -1;
                // The road block finds a link from its chain and a point on it, and returns the
                // link's number with its end nodes and first and last points. The number must be
                // the link's index in the network block.
                EXPECT_EQ(roads.opGetLink(ml.chain, ml.firstPoint, &n0, &n1, &b0, &b1), static_cast<int>(k));
                EXPECT_EQ(n0, ml.first);
                EXPECT_EQ(n1, ml.second);
                EXPECT_EQ(b0, ml.firstPoint);
                EXPECT_EQ(b1, ml.lastPoint);
                TKRoadBlock::SChain ch;
                ASSERT_TRUE(roads.opGetChain(ml.chain, ch));
                EXPECT_EQ(ch.roadClass, ml.roadClass);
                EXPECT_EQ(ch.oneWay, ml.oneWay);
                EXPECT_EQ(ch.widthClass, ml.widthClass);
                // Length: the shape measured between absolute points.
                double metres = 0;
                const TKRelPoint range(roads.opGetExtentX(), roads.opGetExtentY());
                // Each step measures the segment from p to p + 1, so the loop stops before
                // lastPoint, which the last step reaches as its far end.
                for (int p = ml.firstPoint; p < ml.lastPoint; ++p) {
                    metres += TKAbsPoint(mu.code.opGetAbsPoint(TKRoadBlock::opGetPoint(ch, p), range))
                                  .opGetDistance(TKAbsPoint(mu.code.opGetAbsPoint(TKRoadBlock::opGetPoint(ch, p + 1), range)));
                }
                // The stored length is the sum rounded to the nearest whole number: 120.4 gives
                // 120 and 120.5 gives 121.
                EXPECT_EQ(static_cast<int>(metres + 0.5), ml.length);
                // Heading at the first node: the direction of the first segment.
                const uint8_t* entry = TKNetBlock::opGetEntry(net.opGetNodeRecord(ml.first), ml.firstEntry);
                const double angle = TKRoadBlock::opGetPoint(ch, ml.firstPoint).opGetAngle(TKRoadBlock::opGetPoint(ch, ml.firstPoint + 1));
                EXPECT_EQ(TKNetBlock::opGetEntryHeading(entry), headingSector(angle));
                // An upper reference leads to the same road one scale up.
                if (ml.upperLink >= 0 && l + 1 < map.model.levels.size()) {
                    const RoadLevelModel& up = map.model.levels[l + 1];
                    const CTKUnitCode upCode = mu.code.opGetNewScale(up.mask);
                    TKRoadBlockReader upper(*map.core);
                    ASSERT_GT(upper.opOpen(upCode, upper.opGetBlockSize(upCode)), 0);
                    // The upper reference is a link number within the coarser unit that covers
                    // this one. The road block is asked by chain, so the chain is looked up in the
                    // model first.
                    const int upChain = up.units[static_cast<size_t>(up.unitIndex(upCode))].links[static_cast<size_t>(ml.upperLink)].chain;
                    int u0 = 0, u1 = 0;
                    upper.opGetLink(upChain, 0, nullptr, nullptr, &u0, &u1);
                    // Relative points of two levels have different origins and scales, so both are
                    // turned into absolute points before they are compared.
                    const CTKPoint256 start = mu.code.opGetAbsPoint(TKRoadBlock::opGetPoint(ch, ml.firstPoint), range);
                    TKRoadBlock::SChain uc;
                    ASSERT_TRUE(upper.opGetChain(upChain, uc));
                    const TKRelPoint upRange(upper.opGetExtentX(), upper.opGetExtentY());
                    double nearest = 1e9;
                    for (int p = 0; p < uc.points; ++p) {
                        nearest = std::min(nearest, TKAbsPoint(upCode.opGetAbsPoint(TKRoadBlock::opGetPoint(uc, p), upRange)).opGetDistance(TKAbsPoint(start)));
                    }
                    EXPECT_LT(nearest, 20.0);  // within the coarser level's rounding
                    // Closeness alone could be met by another road passing the same spot, so the
                    // chain must also belong to the same road of the description.
                    EXPECT_EQ(map.model.levels[l + 1].units[static_cast<size_t>(up.unitIndex(upCode))].chains[static_cast<size_t>(upChain)].road, ml.road);
                }
            }
        }
    }
}

TEST(RouteHead, RoundTripOfACrossingAndABorder) { checkRoundTrip(crossingAndBorder(), "cross"); }

TEST(RouteHead, RoundTripOfAGridOfThreeLevels) {
    GridNetworkOptions o = gridOptionsForLinks(2000, 5);
    o.linesPerUnit = 8;
    // The masks run from the finest level to the coarsest, each a quarter of the one before. With
    // three levels the middle one is checked both as the target of upper references and as their
    // source.
    o.levels = {0x08000000, 0x02000000, 0x00800000};
    const GridNetwork g = makeGridNetwork(o);
    checkRoundTrip(g.description, "grid");
}

// Damage to a network block: each makes its unit one that cannot be loaded.
TEST(RouteHead, DamagedNetworkBlocksAreNotLoadable) {
    // Numbers in a block are big-endian, so the damage is written in that order too; otherwise a
    // case would not hold the value it names.
    auto u16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) { geostore::writeU16BE(&b[at], v); };
    auto u32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { geostore::writeU32BE(&b[at], v); };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
    };
    // The changes go by the block's layout: the node count at byte 0, the link table's offset at
    // 12, the first node record's offset at 20. In a node record, byte 1 is the entry count and
    // the first entry starts at byte 2 with the far node, then the link number at byte 4. 0xE000
    // as a link's first end means entry 7 of node 0, which that node does not have.
    const std::vector<Case> cases = {
        {"shorter than its header", [](auto& b) { b.resize(12); }},
        {"node count too large", [&](auto& b) { u16(b, 0, 4000); }},
        {"link table past the end", [&](auto& b) { u32(b, 12, static_cast<uint32_t>(b.size())); }},
        {"node record past the end", [&](auto& b) { u32(b, 20, static_cast<uint32_t>(b.size() - 1)); }},
        {"far node out of range", [&](auto& b) { u16(b, geostore::readU32BE(&b[20]) + 2, 0x1FFF); }},
        {"link number out of range", [&](auto& b) { u16(b, geostore::readU32BE(&b[20]) + 4, 0x3FFF); }},
        {"entry count above 8", [&](auto& b) { b[geostore::readU32BE(&b[20]) + 1] = 9; }},
        {"link record names a missing entry", [&](auto& b) { u16(b, geostore::readU32BE(&b[12]), 0xE000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The damage is done to the built bytes before the map is opened, while the model stays as
        // it was. Only one unit of the finest level is changed.
        BuiltMap map = buildMap(crossingAndBorder(), "net", [&](MapFolderBuilder& b, const RoadNetworkModel& m) {
            std::vector<uint8_t>& bytes = b.unit(m.levels[0].units[0].code).network;
            c.change(bytes);
        });
        std::vector<uint8_t> buffer(1 << 20);
        TKNetBlockCache cache;
        SRouteHead head;
        loadableLevel(head, map.model.levels[0], *map.core, buffer, &cache);
        const uint16_t i = head.fnFindUnit(map.model.levels[0].units[0].code);
        EXPECT_EQ(head.fnLoadUnit(i), -1);
        EXPECT_TRUE(head.reader(i).opHasFailed());
        EXPECT_EQ(cache.find(map.model.levels[0].units[0].code), nullptr);  // never kept
        EXPECT_EQ(head.pool.opGetHeapTop(), head.pool.opGetDataSize());  // its pool blocks given back
        // The level has two units, numbered 0 and 1, so 1 - i is the other one. Its load shows
        // that the failure stays with the damaged unit and that the pool can still be used.
        EXPECT_EQ(head.fnLoadUnit(1 - i), 0);  // the neighbour still loads
    }
}

}  // namespace
