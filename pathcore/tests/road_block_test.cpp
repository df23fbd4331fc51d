// The road block reader on builder maps: chains, link and node lookups, facility codes, node
// names, and the refusal of damaged blocks.
#include "pathcore/road_block.h"
#include "road_fixture.h"

#include "geostore/byte_order.h"

#include <vector>

namespace {

using namespace pathcore_testing;

// Road 0 west-east through three nodes (a crossing in the middle), road 1 south-north.
RoadNetworkDescription plus(bool halved = false) {
    RoadNetworkDescription d;
    d.levels = {kFine};
    d.halvedOffsets = halved;
    d.roads.push_back(road({at(1000, 4000), at(3000, 4100), at(5000, 4000), at(7000, 3900), at(9000, 4000)}));
    // The middle point repeats the third point of road 0 exactly. That shared place makes the
    // crossing one node with two occurrences, which the lookup test counts.
    d.roads.push_back(road({at(5000, 1000), at(5000, 4000), at(5000, 7000)}));
    // Only the east end gets a facility code and a name, so every other node serves as the case
    // without either.
    d.nodes.push_back({at(9000, 4000), 77, "east end"});
    return d;
}

// Encodes only the first unit of the first level, so a description passed here must fit in one
// unit. Tests that need expected values build the model again from the same description and
// compare indexes with it.
std::vector<uint8_t> roadBytes(const RoadNetworkDescription& d) {
    const RoadNetworkModel m = buildRoadModel(d);
    return encodeRoadBlocks(m.levels[0].units[0], d).road;
}

TEST(RoadBlock, ChainsAndPointsMatchTheModel) {
    for (bool halved : {false, true}) {
        SCOPED_TRACE(halved);
        const RoadNetworkDescription d = plus(halved);
        // Each pass gets its own folder name, so the halved map is not written over the plain one.
        BuiltMap map = buildMap(d, halved ? "halved" : "plain");
        const auto& unit = map.model.levels[0].units[0];
        // Declared after the map, so it is destroyed before the controller it was given.
        TKRoadBlockReader reader(*map.core);
        const int32_t size = reader.opGetBlockSize(unit.code);
        ASSERT_GT(size, 0);
        ASSERT_GT(reader.opOpen(unit.code, size), 0);
        ASSERT_TRUE(reader.opIsOpen());
        EXPECT_EQ(reader.opGetExtentX(), unit.extentX);
        ASSERT_EQ(reader.opGetChainCount(), static_cast<int>(unit.chains.size()));
        for (size_t c = 0; c < unit.chains.size(); ++c) {
            const auto& mc = unit.chains[c];
            TKRoadBlock::SChain ch;
            ASSERT_TRUE(reader.opGetChain(static_cast<int>(c), ch));
            EXPECT_EQ(ch.halved, halved);
            ASSERT_EQ(ch.points, static_cast<int>(mc.points.size()));
            // Counts the node points met so far and is the index opGetNodeRecord takes. It
            // advances only at a node point: with nodes at 0, 2 and 4 it is 1 while p is 1 or 2.
            // The size check below matters once the last node is passed.
            size_t j = 0;
            for (int p = 0; p < ch.points; ++p) {
                EXPECT_TRUE(TKRoadBlock::opGetPoint(ch, p).opSamePoint(mc.points[static_cast<size_t>(p)]));
                const bool node = j < mc.nodePoints.size() && mc.nodePoints[j] == p;
                EXPECT_EQ(TKRoadBlock::opIsNodePoint(ch, p), node);
                if (!node) continue;
                int occurrences = 0;
                const uint8_t* record = reader.opGetNodeRecord(ch, static_cast<int>(j), &occurrences);
                ASSERT_NE(record, nullptr);
                EXPECT_EQ(TKRoadBlock::opGetNodeId(record), mc.nodes[j]);
                // The crossing must report 2 here, since both chains pass through it.
                EXPECT_EQ(occurrences, static_cast<int>(unit.nodes[static_cast<size_t>(mc.nodes[j])].occurrences.size()));
                ++j;
            }
        }
        // The loop opened each chain once, so the count equals the number of chains; the point and
        // node lookups must not add to it.
        EXPECT_EQ(reader.opGetReadCount(), static_cast<int>(unit.chains.size()));
    }
}

TEST(RoadBlock, LinkLookupAtEveryPoint) {
    std::vector<uint8_t> bytes = roadBytes(plus());
    const RoadNetworkModel m = buildRoadModel(plus());
    const auto& unit = m.levels[0].units[0];
    TKRoadBlock block;
    ASSERT_TRUE(block.opChangeDataBuffer(bytes.data(), bytes.size()));
    const auto& chain = unit.chains[0];  // nodes at points 0, 2, 4
    struct Case {
        int point;
        size_t link;  // index into the chain's links
    };
    // The chain has two links, points 0 to 2 and 2 to 4. A shared point belongs to the link that
    // starts there, so point 2 gives link 1. The last point starts no link and stays with link 1,
    // and -1 falls back to link 0.
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 1}, Case{4, 1}}) {
        SCOPED_TRACE(c.point);
        // Starts at -2, which is no node or point index, so an output left unwritten fails the
        // comparison.
        int n0 = -2, n1 = -2, b0 = -2, b1 = -2;
        const int link = block.opGetLink(0, c.point, &n0, &n1, &b0, &b1);
        const auto& ml = unit.links[static_cast<size_t>(chain.links[c.link])];
        EXPECT_EQ(link, chain.links[c.link]);
        EXPECT_EQ(n0, ml.first);
        EXPECT_EQ(n1, ml.second);
        EXPECT_EQ(b0, ml.firstPoint);
        EXPECT_EQ(b1, ml.lastPoint);
    }
    // Node positions: each end of a link; a known position is kept; an unknown node is 65535.
    const auto& l1 = unit.links[static_cast<size_t>(chain.links[1])];
    EXPECT_EQ(block.opGetNodePosition(chain.links[1], 0, l1.first), l1.firstPoint);
    EXPECT_EQ(block.opGetNodePosition(chain.links[1], 0, l1.second), l1.lastPoint);
    // Node l1.second really sits at point 4. Getting 3 back shows that a position passed in is
    // returned without a lookup.
    EXPECT_EQ(block.opGetNodePosition(chain.links[1], 0, l1.second, 3), 3);
    EXPECT_EQ(block.opGetNodePosition(chain.links[1], 0, 999), 65535);
    int occurrences = 0;
    // Point 1 only shapes the road between two nodes, so it has no record.
    EXPECT_EQ(block.opGetNodeRecordOfPoint(0, 1, &occurrences), nullptr);
    const uint8_t* crossing = block.opGetNodeRecordOfPoint(0, 2, &occurrences);
    ASSERT_NE(crossing, nullptr);
    EXPECT_EQ(occurrences, 2);
}

TEST(RoadBlock, NamesAndFacilityCodes) {
    std::vector<uint8_t> bytes = roadBytes(plus());
    const RoadNetworkModel m = buildRoadModel(plus());
    const auto& unit = m.levels[0].units[0];
    TKRoadBlock block;
    ASSERT_TRUE(block.opChangeDataBuffer(bytes.data(), bytes.size()));
    // The builder decides the node order, so the named node is found by scanning the model instead
    // of assuming an index.
    int named = -1;
    for (size_t i = 0; i < unit.nodes.size(); ++i) {
        if (!unit.nodes[i].name.empty()) named = static_cast<int>(i);
    }
    ASSERT_GE(named, 0);
    ASSERT_NE(block.opGetNodeName(named), nullptr);  // a table of one entry
    EXPECT_STREQ(block.opGetNodeName(named), "east end");
    EXPECT_EQ(block.opGetNodeName(named + 1), nullptr);
    // Node 0 has no name of its own; a table holding a single name must not hand it out for other
    // indexes.
    EXPECT_EQ(block.opGetNodeName(0), nullptr);
    const auto& chain = unit.chains[0];
    // The chain's last node point is the east end, the one node with a code. The occurrence count
    // is optional, so null is passed.
    const uint8_t* east = block.opGetNodeRecordOfPoint(0, chain.nodePoints.back(), nullptr);
    const uint8_t* west = block.opGetNodeRecordOfPoint(0, 0, nullptr);
    EXPECT_EQ(block.opGetFacilityCode(east), 77u);
    EXPECT_EQ(block.opGetFacilityCode(west), 0u);  // index 0: no code
}

TEST(RoadBlock, FacilityIndexesOf256AndMoreUseBit14) {
    RoadNetworkDescription d;
    d.levels = {kFine};
    RoadDescription one = road({});
    for (int k = 0; k < 300; ++k) {
        // A shallow zigzag whose last x is 100 + 40 * 299 = 12060. That is below the unit width of
        // 14400, so all 300 points stay in the single unit that roadBytes encodes.
        one.points.push_back(at(100 + 40 * k, 100 + (k % 2) * 20));
        // A distinct code per point makes each point a node with its own facility index, and lets
        // the check below tell a wrong index from a right one.
        d.nodes.push_back({one.points.back(), static_cast<uint32_t>(5000 + k), ""});
    }
    d.roads.push_back(one);
    std::vector<uint8_t> bytes = roadBytes(d);
    TKRoadBlock block;
    ASSERT_TRUE(block.opChangeDataBuffer(bytes.data(), bytes.size()));
    // Chosen around the change of form: point 0 has index 1, point 255 has index 256, the first
    // that needs the bit, and 256 and 299 lie beyond it.
    for (int p : {0, 255, 256, 299}) {
        const uint8_t* record = block.opGetNodeRecordOfPoint(0, p, nullptr);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ((geostore::readU16BE(record) & 0x4000) != 0, p >= 255) << p;  // index p + 1
        EXPECT_EQ(block.opGetFacilityCode(record), static_cast<uint32_t>(5000 + p));
    }
}

// Damage done to a good block, each of which must be refused as a whole.
struct Damage {
    const char* what;
    // Edits the given bytes in place, and may shorten them.
    std::function<void(std::vector<uint8_t>&)> change;
};

TEST(RoadBlock, DamagedBlocksAreRefused) {
    const std::vector<uint8_t> good = roadBytes(plus());
    auto u32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { geostore::writeU32BE(&b[at], v); };
    auto u16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) { geostore::writeU16BE(&b[at], v); };
    // Relies on the chain table starting at byte 32 with two-byte entries, so its first entry is
    // the offset of chain 0. A change to the builder's layout would make the edits below hit other
    // fields.
    const size_t chain0 = geostore::readU16BE(&good[32]);
    // Both areas are offsets from the block's start. The cases write values that this small block
    // cannot satisfy, such as chain 9 where there are two chains, or boundary 40 where the longest
    // chain has five points.
    const size_t nodeArea = geostore::readU32BE(&good[8]);
    const size_t linkArea = geostore::readU32BE(&good[12]);
    const std::vector<Damage> damage = {
        {"shorter than its header", [](auto& b) { b.resize(20); }},
        {"cut inside the chains", [&](auto& b) { b.resize(chain0 + 10); }},
        {"node area past the end", [&](auto& b) { u32(b, 8, static_cast<uint32_t>(b.size() + 1)); }},
        {"chain count too large", [&](auto& b) { u16(b, 0, 5000); }},
        {"chain table past the end", [&](auto& b) { u32(b, 4, static_cast<uint32_t>(b.size() - 2)); }},
        {"point count too large", [&](auto& b) { u16(b, chain0 + 4, 60000); }},
        {"link list past the end", [&](auto& b) { u16(b, chain0 + 2, 0xFFF0); }},
        {"boundary past the points", [&](auto& b) { u16(b, linkArea + 6, 40); }},
        {"occurrence of a missing chain", [&](auto& b) { u16(b, nodeArea + 4, 9); }},
        {"occurrence past the points", [&](auto& b) { u16(b, nodeArea + 6, 9); }},
        {"facility index beyond the table", [&](auto& b) { b[nodeArea + 2] = 3; }},
        {"name without its zero", [](auto& b) { b.pop_back(); }},
        {"name table past the end", [&](auto& b) {
             // Byte 28 holds the position of the name directory. The word eight bytes into it is
             // set to 65536, far beyond this block.
             const size_t dir = geostore::readU32BE(&b[28]);
             u32(b, dir + 8, 0x10000);
         }},
    };
    for (const Damage& d : damage) {
        SCOPED_TRACE(d.what);
        // Starts from the good bytes each time, so one case's damage cannot cause the next one's
        // refusal.
        std::vector<uint8_t> bytes = good;
        // Shrinking a vector keeps its old capacity, so a read past the cut could still land in
        // its storage. The second copy is allocated for the new size.
        d.change(bytes);
        // Read exactly the bytes there: a sanitizer build catches any read past them.
        std::vector<uint8_t> exact(bytes);
        TKRoadBlock block;
        EXPECT_FALSE(block.opChangeDataBuffer(exact.data(), exact.size()));
        EXPECT_FALSE(block.opIsValid());
        EXPECT_EQ(block.opGetChainCount(), 0);
        TKRoadBlock::SChain ch;
        // Chain 0 exists in the good block, so a refusal here comes from the block being invalid
        // and not from the index.
        EXPECT_FALSE(block.opGetChain(0, ch));
        EXPECT_EQ(block.opGetNodeName(0), nullptr);
    }
    // The control case: the same bytes undamaged are accepted, so the refusals above come from the
    // damage alone.
    std::vector<uint8_t> copy = good;
    TKRoadBlock block;
    EXPECT_TRUE(block.opChangeDataBuffer(copy.data(), copy.size()));
}

TEST(RoadBlock, DamagedBlockOnTheMapReadsAsNothing) {
    BuiltMap map = buildMap(plus(), "damaged", [](MapFolderBuilder& b, const RoadNetworkModel& m) {
        // Byte 9 is the second byte of the big-endian offset at byte 8, so the offset becomes at
        // least 0x7F0000, over eight million.
        b.unit(m.levels[0].units[0].code).road[9] = 0x7F;  // node area far past the end
    });
    TKRoadBlockReader reader(*map.core);
    const auto& code = map.model.levels[0].units[0].code;
    // An intact block gives a positive result here. Zero must come with a reader that stays
    // closed.
    EXPECT_EQ(reader.opOpen(code, reader.opGetBlockSize(code)), 0);
    EXPECT_FALSE(reader.opIsOpen());
}

}  // namespace
