// The road network writer of the map-folder builder: the model it derives, the bytes of its
// blocks, what it refuses, and the blocks as the map-file library hands them back.
#include "geofetch/tkcontrol/basic_block.h"
#include "geofetch/tkcontrol/ctl_core.h"
#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"
#include "geostore/coord_unit.h"
#include "testing/data_root.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/road_network.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace torvek_testing;

// Describes small road networks by hand, has the builder turn them into levels of units, nodes,
// links and chains, and checks that model, its encoded road and network blocks, and the errors for
// input the format can't hold. Coordinates are offsets from one coarse unit's corner, so the unit
// borders fall at known places. Data runs from a description through buildRoadModel to
// encodeRoadBlocks, and both steps may refuse it. The last test also writes a map folder and reads
// the same blocks back through the controller.
constexpr int32_t kDegree = geostore::kUnitsPerDegree;
constexpr uint32_t kFine = 0x08000000;    // 16 cells: 14,400 x 9,600
constexpr uint32_t kCoarse = 0x02000000;  // 64 cells
// Snapped to the corner of a coarse unit, which is a corner of a fine unit as well. Offsets from 0
// to W and 0 to H therefore span one fine unit, and x = W is its border with the next one to the
// east.
const CTKPoint256 kOrigin = CTKUnitCode(CTKPoint256(139 * kDegree + 500000, 35 * kDegree + 600000), kCoarse).opGetCorner();
constexpr int32_t W = 14400;
constexpr int32_t H = 9600;

CTKPoint256 at(int32_t x, int32_t y) { return CTKPoint256(kOrigin.x + x, kOrigin.y + y); }

// The class follows from the top level: 3 for a road that continues upwards, 6 for one that stays
// on the finest level. The byte image below expects that 6 as 0x60.
RoadDescription road(std::vector<CTKPoint256> points, int topLevel = 0, int oneWay = 0) {
    RoadDescription r;
    r.points = std::move(points);
    r.topLevel = topLevel;
    r.oneWay = oneWay;
    r.roadClass = topLevel > 0 ? 3 : 6;
    return r;
}

// Matches the coordinates exactly and returns the first hit. The -1 is a result in its own right:
// the upper-level test takes it to mean that a fine node has no node above it.
int nodeAt(const RoadLevelModel::Unit& unit, const CTKPoint256& p) {
    for (size_t i = 0; i < unit.nodes.size(); ++i) {
        if (unit.nodes[i].at.x == p.x && unit.nodes[i].at.y == p.y) return static_cast<int>(i);
    }
    return -1;
}

// A road west to east across the border of two fine units, continuing one level up, and a
// minor road crossing it; turning from the west onto the northern arm is forbidden.
RoadNetworkDescription crossingAndBorder() {
    RoadNetworkDescription d;
    // Finest level first; the builder refuses the reverse order. A road's topLevel is an index
    // into this list, so 1 carries the major road into kCoarse.
    d.levels = {kFine, kCoarse};
    d.roads.push_back(road({at(2000, 4800), at(7000, 4800), at(W + 4000, 4800)}, 1));
    d.roads.push_back(road({at(7000, 1000), at(7000, 4800), at(7000, 8000)}));
    // The order is the node, the point one comes from, the point one goes to. y grows northwards,
    // so this forbids arriving from x = 2000 and leaving towards y = 8000.
    d.forbiddenTurns.push_back({at(7000, 4800), at(2000, 4800), at(7000, 8000)});
    d.nodes.push_back({at(7000, 4800), 4711, "cross"});
    return d;
}

TEST(RoadNetworkModel, NodesAtEndsCrossingsAndBorders) {
    const RoadNetworkModel m = buildRoadModel(crossingAndBorder());
    ASSERT_EQ(m.levels.size(), 2u);
    const RoadLevelModel& fine = m.levels[0];
    ASSERT_EQ(fine.units.size(), 2u);
    const int west = fine.unitIndex(CTKUnitCode(at(100, 100), kFine));
    const int east = fine.unitIndex(CTKUnitCode(at(W + 100, 100), kFine));
    ASSERT_GE(west, 0);
    ASSERT_GE(east, 0);
    const auto& wu = fine.units[static_cast<size_t>(west)];
    const auto& eu = fine.units[static_cast<size_t>(east)];
    EXPECT_EQ(wu.nodes.size(), 5u);  // two road ends, the crossing, the border, one more end
    // The major road gives two links here, 2000 to 7000 and 7000 to the border, and the minor road
    // one on either side of the crossing.
    EXPECT_EQ(wu.links.size(), 4u);
    EXPECT_EQ(eu.nodes.size(), 2u);
    EXPECT_EQ(eu.links.size(), 1u);

    const int crossing = nodeAt(wu, at(7000, 4800));
    ASSERT_GE(crossing, 0);
    EXPECT_EQ(wu.nodes[static_cast<size_t>(crossing)].entries.size(), 4u);
    EXPECT_EQ(wu.nodes[static_cast<size_t>(crossing)].name, "cross");
    // The index counts from one, since 0 stands for a node without a facility; code 4711 is the
    // first in the unit's table.
    EXPECT_EQ(wu.nodes[static_cast<size_t>(crossing)].facilityIndex, 1);
    EXPECT_EQ(wu.facilities, std::vector<uint32_t>{4711});

    // The border pair names each other, each on its own side.
    const int wb = nodeAt(wu, at(W, 4800));
    const int eb = nodeAt(eu, at(W, 4800));
    ASSERT_GE(wb, 0);
    ASSERT_GE(eb, 0);
    const auto& wn = wu.nodes[static_cast<size_t>(wb)];
    const auto& en = eu.nodes[static_cast<size_t>(eb)];
    EXPECT_TRUE(wn.border);
    EXPECT_TRUE(en.border);
    // Side 0 is the unit's east edge and side 2 its west edge, so the same border point carries a
    // different side in each unit.
    EXPECT_EQ(wn.side, 0);
    EXPECT_EQ(en.side, 2);
    // Unit and node number are both needed, as nodes are numbered per unit. Following the pair
    // from either side must lead back to the node it started from.
    EXPECT_EQ(wn.counterpartUnit, east);
    EXPECT_EQ(wn.counterpartNode, eb);
    EXPECT_EQ(en.counterpartUnit, west);
    EXPECT_EQ(en.counterpartNode, wb);
    // One absolute point has two relative positions: x is the full extent seen from the west unit
    // and 0 seen from the east one.
    EXPECT_EQ(wn.rel.x, wu.extentX);
    EXPECT_EQ(en.rel.x, 0);
    ASSERT_EQ(wn.entries.size(), 1u);
    // The entry that leads to the border carries the border's side.
    const auto& toBorder = wu.links[static_cast<size_t>(wn.entries[0].link)];
    // A link may have the border node at either end, so the inner node is whichever end isn't wb.
    const auto& other = wu.nodes[static_cast<size_t>(toBorder.first == wb ? toBorder.second : toBorder.first)];
    for (const auto& e : other.entries) {
        if (e.farNode == wb) { EXPECT_EQ(e.side, 0); }
    }
}

TEST(RoadNetworkModel, NumbersSharedByChainsLinksAndEntries) {
    const RoadNetworkModel m = buildRoadModel(crossingAndBorder());
    for (const RoadLevelModel& level : m.levels) {
        for (const auto& unit : level.units) {
            for (size_t c = 0; c < unit.chains.size(); ++c) {
                const auto& ch = unit.chains[c];
                // A chain of n links passes n + 1 node points. Link k lies between node points k
                // and k + 1, which is what makes the k + 1 lookups below valid.
                ASSERT_EQ(ch.links.size() + 1, ch.nodePoints.size());
                for (size_t k = 0; k < ch.links.size(); ++k) {
                    const auto& link = unit.links[static_cast<size_t>(ch.links[k])];
                    EXPECT_EQ(link.chain, static_cast<int>(c));
                    EXPECT_EQ(link.first, ch.nodes[k]);
                    EXPECT_EQ(link.second, ch.nodes[k + 1]);
                    EXPECT_EQ(link.firstPoint, ch.nodePoints[k]);
                    EXPECT_EQ(link.lastPoint, ch.nodePoints[k + 1]);
                    // The link stores the position of its own entry within each end node's entry
                    // list. These positions go into the network block too, so the order of a
                    // node's entries can't change without renumbering the links.
                    const auto& e1 = unit.nodes[static_cast<size_t>(link.first)].entries[static_cast<size_t>(link.firstEntry)];
                    const auto& e2 = unit.nodes[static_cast<size_t>(link.second)].entries[static_cast<size_t>(link.secondEntry)];
                    EXPECT_EQ(e1.link, ch.links[k]);
                    EXPECT_EQ(e2.link, ch.links[k]);
                    EXPECT_EQ(e1.farNode, link.second);
                    EXPECT_EQ(e2.farNode, link.first);
                    // The direction flag is relative to the chain's point order: leaving the first
                    // node follows it, leaving the second runs against it.
                    EXPECT_FALSE(e1.against);
                    EXPECT_TRUE(e2.against);
                    // Every node point's occurrence names this chain and point.
                    const auto& occ = unit.nodes[static_cast<size_t>(link.first)].occurrences;
                    EXPECT_NE(std::find(occ.begin(), occ.end(), std::make_pair(static_cast<int>(c), link.firstPoint)), occ.end());
                }
            }
        }
    }
}

TEST(RoadNetworkModel, HeadingsLengthsAndTurnMasks) {
    const RoadNetworkModel m = buildRoadModel(crossingAndBorder());
    const RoadLevelModel& fine = m.levels[0];
    const auto& wu = fine.units[static_cast<size_t>(fine.unitIndex(CTKUnitCode(at(100, 100), kFine)))];
    const auto& c = wu.nodes[static_cast<size_t>(nodeAt(wu, at(7000, 4800)))];
    int toWest = -1, toNorth = -1;
    for (size_t j = 0; j < c.entries.size(); ++j) {
        const auto& far = wu.nodes[static_cast<size_t>(c.entries[j].farNode)];
        // The crossing has one arm in each direction, so a comparison of one coordinate singles
        // out the entry. The index found is also the bit number used in the turn masks.
        if (far.at.x < c.at.x) toWest = static_cast<int>(j);
        if (far.at.y > c.at.y) toNorth = static_cast<int>(j);
    }
    ASSERT_GE(toWest, 0);
    ASSERT_GE(toNorth, 0);
    // Headings count counter-clockwise from east in 32 steps to the circle: 0 is east, 8 north, 16
    // west and 24 south.
    EXPECT_EQ(c.entries[static_cast<size_t>(toWest)].heading, 16);
    EXPECT_EQ(c.entries[static_cast<size_t>(toNorth)].heading, 8);
    // Arriving from the west (through the entry that leads west), the north is forbidden.
    for (size_t j = 0; j < c.entries.size(); ++j) {
        // The mask sits on the entry one arrives through, and bit j bars leaving through entry j.
        // If the northern arm is entry 3, the western entry holds 1 << 3 = 8 and the others 0.
        // Eight bits are enough because a node may have at most eight links.
        const uint8_t expected = static_cast<int>(j) == toWest ? static_cast<uint8_t>(1u << toNorth) : 0;
        EXPECT_EQ(c.entries[j].turnMask, expected) << "entry " << j;
    }
    const auto& west = wu.links[static_cast<size_t>(c.entries[static_cast<size_t>(toWest)].link)];
    const double metres = TKAbsPoint(at(2000, 4800)).opGetDistance(TKAbsPoint(at(7000, 4800)));
    // Lengths are whole metres, rounded to the nearest by adding a half before the cast cuts the
    // fraction off.
    EXPECT_EQ(west.length, static_cast<int>(metres + 0.5));
}

TEST(RoadNetworkModel, UpperLevelReferences) {
    const RoadNetworkModel m = buildRoadModel(crossingAndBorder());
    const RoadLevelModel& fine = m.levels[0];
    const RoadLevelModel& coarse = m.levels[1];
    ASSERT_EQ(coarse.units.size(), 1u);
    const auto& up = coarse.units[0];
    ASSERT_EQ(up.chains.size(), 1u);  // only the major road continues
    // The described crossing stays a node up there; the border of the fine units does not.
    ASSERT_EQ(up.links.size(), 2u);
    ASSERT_EQ(up.nodes.size(), 3u);
    const auto& chain = up.chains[0];
    for (const auto& unit : fine.units) {
        for (const auto& node : unit.nodes) {
            // Three cases follow. Class 3 means a node at the same point above, class 2 a point
            // within a chain above, and class 0 nothing above, as for the two ends of the minor
            // road.
            const int above = nodeAt(up, node.at);
            if (above >= 0) {
                EXPECT_EQ(node.upperClass, 3);
                EXPECT_EQ(node.upperNode, above);
                continue;
            }
            // The whole major road lies at y = 4800. Its ends and the crossing have nodes above,
            // so what gets here is the border node at x = W, once from each fine unit.
            if (node.at.y == at(0, 4800).y) {  // on the major road: inside the link above
                EXPECT_EQ(node.upperClass, 2);
                ASSERT_EQ(node.upperChain, 0);
                // The description has no point at the border, yet the reference is a point index
                // into the upper chain. That chain must therefore keep a shape point where the
                // fine border cuts the road.
                const auto& p = chain.absolute[static_cast<size_t>(node.upperPoint)];
                EXPECT_EQ(p.x, node.at.x);
                EXPECT_EQ(p.y, node.at.y);
            } else {
                EXPECT_EQ(node.upperClass, 0);
            }
        }
        for (const auto& link : unit.links) {
            // Road 0 is the first road pushed in the description, the major one. The minor road
            // ends at the finest level, so its links have no link above.
            if (link.road == 0) {
                // The link above spans this one, in the same direction.
                ASSERT_GE(link.upperLink, 0);
                EXPECT_FALSE(link.upperReversed);
                const auto& above = up.links[static_cast<size_t>(link.upperLink)];
                // Several fine links may share one link above. The piece from 7000 to the border,
                // for instance, lies within the upper link from 7000 to W + 4000, so the ends may
                // coincide or reach further, but not fall short.
                EXPECT_LE(up.nodes[static_cast<size_t>(above.first)].at.x, unit.nodes[static_cast<size_t>(link.first)].at.x);
                EXPECT_GE(up.nodes[static_cast<size_t>(above.second)].at.x, unit.nodes[static_cast<size_t>(link.second)].at.x);
            } else {
                EXPECT_EQ(link.upperLink, -1);
            }
        }
    }
}

// Two roads crossing in one unit: the whole byte image of both blocks.
struct Layout {
    // Bytes per entry of the chain table. The two entries follow a header of 32 bytes, so the
    // chains start at 32 + 2 * width.
    int width;
    uint32_t firstChain;  // after the header and the chain table, even
    uint32_t nodeArea;    // after the chains, on four bytes
};

TEST(RoadNetworkBlocks, BytesOfAUnitOfTwoRoads) {
    // The chain records take 26 bytes each: 8 of header, three points of 4 and three node offsets
    // of 2. For width 1 they run from 34 to 86, and the node area starts at the next multiple of
    // four, 88. For width 2 they end at 88 exactly, and for width 4 at 92.
    for (const Layout& layout : {Layout{1, 34, 88}, Layout{2, 36, 88}, Layout{4, 40, 92}}) {
        SCOPED_TRACE(layout.width);
        RoadNetworkDescription d;
        d.levels = {kFine};
        d.chainEntryWidth = layout.width;
        d.roads.push_back(road({at(1000, 4000), at(5000, 4000), at(9000, 4000)}));
        d.roads.push_back(road({at(5000, 1000), at(5000, 4000), at(5000, 7000)}, 0, 1));
        const RoadNetworkModel m = buildRoadModel(d);
        ASSERT_EQ(m.levels[0].units.size(), 1u);
        const RoadBlocks blocks = encodeRoadBlocks(m.levels[0].units[0], d);
        auto metres = [](CTKPoint256 a, CTKPoint256 b) {
            return static_cast<uint16_t>(TKAbsPoint(a).opGetDistance(TKAbsPoint(b)) + 0.5);
        };

        std::vector<uint8_t> road;
        geostore::appendU16BE(road, 2);
        geostore::appendU16BE(road, static_cast<uint16_t>(layout.width));
        geostore::appendU32BE(road, 32);
        geostore::appendU32BE(road, layout.nodeArea);
        // The link lists follow the node records. A record has 4 bytes plus 4 per occurrence, so
        // the five nodes take 8, 12, 8, 8 and 8 bytes, 44 in all.
        geostore::appendU32BE(road, layout.nodeArea + 44);
        // The facility table comes after the link lists, two lists of six 16-bit words, 24 bytes.
        // No node has a facility code, so the table is empty and the extension directory, given
        // last in the header, starts at the same offset.
        geostore::appendU32BE(road, layout.nodeArea + 44 + 24);
        geostore::appendU32BE(road, 0);
        geostore::appendU16BE(road, W);
        geostore::appendU16BE(road, H);
        geostore::appendU32BE(road, layout.nodeArea + 44 + 24);
        for (uint32_t chain : {layout.firstChain, layout.firstChain + 26}) {
            if (layout.width == 1) road.push_back(static_cast<uint8_t>(chain));
            if (layout.width == 2) geostore::appendU16BE(road, static_cast<uint16_t>(chain));
            if (layout.width == 4) geostore::appendU32BE(road, chain);
        }
        road.resize(layout.firstChain, 0);
        // chain 0: class 6, two-way, links 0 and 1 over nodes 0, 1, 2
        road.push_back(0x60);
        road.push_back(0x00);
        // Byte offset of the chain's link list within the link-list area. The first list is six
        // words long, so chain 1 has 12 in this place.
        geostore::appendU16BE(road, 0);
        geostore::appendU16BE(road, 3);
        geostore::appendU16BE(road, 3);
        for (auto [x, node] : {std::pair{1000, true}, {5000, true}, {9000, true}}) {
            // The top bit marks a point that is a node, leaving 15 bits for x: 1000 becomes
            // 0x83E8. Readers must mask it off before using the coordinate.
            geostore::appendU16BE(road, static_cast<uint16_t>(x | (node ? 0x8000 : 0)));
            geostore::appendU16BE(road, 4000);
        }
        // Offsets of the node records from the start of the node area. Node 0 takes 8 bytes and
        // node 1, with two occurrences, 12, so node 2 starts at 20.
        for (uint16_t off : {0, 8, 20}) geostore::appendU16BE(road, off);
        // chain 1: one-way in point order, links 2 and 3 over nodes 3, 1, 4
        road.push_back(0x60);
        road.push_back(0x01);
        geostore::appendU16BE(road, 12);
        geostore::appendU16BE(road, 3);
        geostore::appendU16BE(road, 3);
        for (int y : {1000, 4000, 7000}) {
            geostore::appendU16BE(road, static_cast<uint16_t>(5000 | 0x8000));
            geostore::appendU16BE(road, static_cast<uint16_t>(y));
        }
        // Nodes 3, 1 and 4. The crossing keeps offset 8, the one chain 0 uses, so both chains lead
        // to a single shared record.
        for (uint16_t off : {28, 8, 36}) geostore::appendU16BE(road, off);
        // For width 1 this adds the two bytes from 86 to 88; for the other widths the chains
        // already end on four bytes.
        road.resize(layout.nodeArea, 0);
        // node records: id, facility, occurrences {chain, point}
        const std::vector<std::vector<std::pair<int, int>>> occurrences = {{{0, 0}}, {{0, 1}, {1, 1}}, {{0, 2}}, {{1, 0}}, {{1, 2}}};
        for (size_t n = 0; n < occurrences.size(); ++n) {
            geostore::appendU16BE(road, static_cast<uint16_t>(n));
            road.push_back(0);
            road.push_back(static_cast<uint8_t>(occurrences[n].size()));
            for (auto [c, p] : occurrences[n]) {
                geostore::appendU16BE(road, static_cast<uint16_t>(c));
                geostore::appendU16BE(road, static_cast<uint16_t>(p));
            }
        }
        // link lists: count, first boundary, {link, boundary}
        for (uint16_t w : {2, 0, 0, 1, 1, 2, 2, 0, 2, 1, 3, 2}) geostore::appendU16BE(road, w);
        geostore::appendU32BE(road, 0);  // extension directory without words
        EXPECT_EQ(blocks.road, road);

        std::vector<uint8_t> net;
        geostore::appendU16BE(net, 5);
        geostore::appendU16BE(net, 4);
        geostore::appendU32BE(net, 20);
        geostore::appendU16BE(net, 4);
        geostore::appendU16BE(net, 0);
        geostore::appendU32BE(net, 100);
        geostore::appendU32BE(net, 0);
        // Offsets of the node records, counted from the start of the block. The 20 bytes of header
        // and five offsets of 4 bytes bring the first to 40. A record is 2 bytes plus 6 per entry,
        // so the crossing with four entries takes 26 and the next one starts at 74.
        for (uint32_t off : {40, 48, 74, 82, 90}) geostore::appendU32BE(net, off);
        struct E {
            int far, link, heading;
            bool against;
        };
        // One row per node. The crossing, node 1, lists its entries in link order: west, east,
        // south, north. Turn masks and the links' entry numbers refer to these positions.
        const std::vector<std::vector<E>> entries = {
            {{1, 0, 0, false}},
            {{0, 0, 16, true}, {2, 1, 0, false}, {3, 2, 24, true}, {4, 3, 8, false}},
            {{1, 1, 16, true}},
            {{1, 2, 8, false}},
            {{1, 3, 24, true}}};
        for (const auto& node : entries) {
            net.push_back(0);
            net.push_back(static_cast<uint8_t>(node.size()));
            for (const E& e : node) {
                geostore::appendU16BE(net, static_cast<uint16_t>(e.far));
                geostore::appendU16BE(net, static_cast<uint16_t>(e.link));
                // Bit 0x40 marks travel against the chain's point order, clear of the heading,
                // which stays below 32. The crossing's western entry becomes 16 | 0x40 = 0x50.
                net.push_back(static_cast<uint8_t>(e.heading | (e.against ? 0x40 : 0)));
                net.push_back(0);
            }
        }
        // The node records end at 98, and the link records start on the next four-byte boundary,
        // the 100 given in the header.
        net.resize(100, 0);
        struct L {
            int first, firstEntry, second, secondEntry, oneWay, chain;
            CTKPoint256 a, b;
        };
        for (const L& l : {L{0, 0, 1, 0, 0, 0, at(1000, 4000), at(5000, 4000)}, L{1, 1, 2, 0, 0, 0, at(5000, 4000), at(9000, 4000)},
                           L{3, 0, 1, 2, 1, 1, at(5000, 1000), at(5000, 4000)}, L{1, 3, 4, 0, 1, 1, at(5000, 4000), at(5000, 7000)}}) {
            // The node number takes the lower 13 bits and the entry position the upper three,
            // which gives positions 0 to 7 and so at most eight links at a node. Link 3 leaves
            // node 1 through entry 3: 1 | 3 << 13 = 0x6001.
            geostore::appendU16BE(net, static_cast<uint16_t>(l.first | l.firstEntry << 13));
            geostore::appendU16BE(net, static_cast<uint16_t>(l.second | l.secondEntry << 13));
            net.push_back(0x60);
            net.push_back(static_cast<uint8_t>(l.oneWay));
            // The length has 16 bits, which is why the builder refuses a link longer than 65,535
            // m.
            geostore::appendU16BE(net, metres(l.a, l.b));
            geostore::appendU16BE(net, static_cast<uint16_t>(l.chain));
            geostore::appendU16BE(net, 0xFFFF);
        }
        EXPECT_EQ(blocks.network, net);

        // The chain table as the map-file library's block reader resolves it.
        std::vector<uint8_t> copy = blocks.road;
        TKRecordBlock reader;
        reader.opSetDataBlock(copy.data(), copy.size());
        ASSERT_EQ(reader.opGetCount(), 2);
        EXPECT_EQ(reader.opGetRecord(0), copy.data() + layout.firstChain);
        EXPECT_EQ(reader.opGetRecord(1), copy.data() + layout.firstChain + 26);
    }
}

TEST(RoadNetworkBlocks, NamesFacilitiesAndHalvedOffsets) {
    RoadNetworkDescription d = crossingAndBorder();
    d.halvedOffsets = true;
    d.nodes.push_back({at(2000, 4800), 0x12345, "west end"});
    const RoadNetworkModel m = buildRoadModel(d);
    const auto& unit = m.levels[0].units[static_cast<size_t>(m.levels[0].unitIndex(CTKUnitCode(at(100, 100), kFine)))];
    const std::vector<uint8_t> road = encodeRoadBlocks(unit, d).road;
    // Big-endian reads. The at() calls throw on a wrong offset instead of reading past the block.
    auto u16 = [&](size_t at) { return static_cast<unsigned>(road.at(at) << 8 | road.at(at + 1)); };
    auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    // The header's last field leads to the extension directory. Its count is in words, two for one
    // extension: a tag, then an offset measured from the directory itself.
    const size_t directory = u32(28);
    ASSERT_EQ(u16(directory), 2u);
    EXPECT_EQ(u32(directory + 4), geostore::tagBE("MDMN"));
    const size_t table = directory + u32(directory + 8);
    ASSERT_EQ(u16(table), 2u);
    // The text offset is relative to the name table, not to the block. Entries start 8 bytes into
    // the table and take 6 bytes each: the node number as key, then the offset of a
    // zero-terminated name within the text.
    const size_t text = table + u32(table + 4);
    int previous = -1;
    for (size_t e = 0; e < 2; ++e) {
        const int key = static_cast<int>(u16(table + 8 + 6 * e));
        EXPECT_GT(key, previous);  // sorted by key
        previous = key;
        const std::string name(reinterpret_cast<const char*>(&road.at(text + u16(table + 10 + 6 * e))));
        EXPECT_EQ(name, unit.nodes[static_cast<size_t>(key)].name);
    }
    // Facility codes in the table, chosen by the node record's index.
    const size_t facilities = u32(16);
    const size_t nodeArea = u32(8);
    for (size_t i = 0; i < unit.nodes.size(); ++i) {
        const auto& n = unit.nodes[i];
        if (n.facilityIndex == 0) continue;
        // Index 0 means no facility, so index 1 selects the first four-byte code.
        EXPECT_EQ(u32(facilities + 4 * static_cast<size_t>(n.facilityIndex - 1)), n.facilityCode);
    }
    // Halved: chain 0's node offsets, doubled, lead to its node records.
    const size_t chain = u16(static_cast<size_t>(u32(4)));
    // Bit 0x08 beside the one-way code tells a reader that this chain's node offsets are halved
    // and must be doubled.
    EXPECT_EQ(road.at(chain + 1) & 0x08, 0x08);
    const unsigned points = u16(chain + 4);
    const auto& ch = unit.chains[0];
    for (size_t k = 0; k < ch.nodes.size(); ++k) {
        // The node offsets come after the 8 bytes of chain header and 4 bytes per point. Doubling
        // loses nothing, as node records are multiples of four bytes long.
        const size_t record = nodeArea + 2 * u16(chain + 8 + 4 * points + 2 * k);
        // The node number fills the lower 13 bits of the record's first word; the mask drops the
        // rest.
        EXPECT_EQ(u16(record) & 0x1FFF, static_cast<unsigned>(ch.nodes[k]));
    }
}

// One description the builder or the encoder must reject, with a part of the error text that shows
// it was rejected for the intended reason.
struct Refusal {
    const char* what;
    RoadNetworkDescription description;
    const char* message;
};

RoadNetworkDescription withRoads(std::vector<RoadDescription> roads, uint32_t level = kFine) {
    RoadNetworkDescription d;
    d.levels = {level};
    d.roads = std::move(roads);
    return d;
}

std::vector<Refusal> refusals() {
    std::vector<Refusal> r;
    {  // nine roads out of one point
        std::vector<RoadDescription> roads;
        for (int k = 0; k < 9; ++k) {
            // Spokes 40 degrees apart, so the nine far ends differ and the centre alone breaks the
            // limit.
            const double a = k * 2 * 3.14159 / 9;
            roads.push_back(road({at(7000, 4800), at(7000 + static_cast<int>(2000 * std::cos(a)), 4800 + static_cast<int>(2000 * std::sin(a)))}));
        }
        r.push_back({"nine links at a node", withRoads(roads), "more than 8 links"});
    }
    {  // 4,096 separate roads: 8,192 nodes
        std::vector<RoadDescription> roads;
        for (int i = 0; i < 64; ++i) {
            // The roads are 50 units long on a pitch of 200 by 140, so none touch and both ends
            // count as nodes. The last reaches 12,750 by 8,920, still inside one fine unit, where
            // the limit applies.
            for (int j = 0; j < 64; ++j) roads.push_back(road({at(100 + 200 * i, 100 + 140 * j), at(150 + 200 * i, 100 + 140 * j)}));
        }
        r.push_back({"8,192 nodes", withRoads(roads), "more than 8,191 nodes"});
    }
    {  // a 70 x 70 grid with both diagonals: about 19,000 links on 4,900 nodes
        std::vector<RoadDescription> roads;
        // The pitch keeps all 4,900 points inside one fine unit, up to 13,900 by 9,070. An inner
        // point joins exactly eight links, the most allowed, so the link total is the limit that
        // breaks: 2 * 70 * 69 along rows and columns plus 2 * 69 * 69 on diagonals, 19,182.
        auto p = [](int i, int j) { return at(100 + 200 * i, 100 + 130 * j); };
        for (int i = 0; i < 70; ++i) {
            RoadDescription row, column;
            for (int k = 0; k < 70; ++k) {
                row.points.push_back(p(k, i));
                column.points.push_back(p(i, k));
            }
            roads.push_back(row);
            roads.push_back(column);
        }
        for (int s = -69; s <= 69; ++s) {
            RoadDescription up, down;
            for (int k = 0; k < 70; ++k) {
                if (k + s >= 0 && k + s < 70) up.points.push_back(p(k, k + s));
                if (69 - k + s >= 0 && 69 - k + s < 70) down.points.push_back(p(k, 69 - k + s));
            }
            // At s = -69 and s = 69 a diagonal is a single corner point. Such a road would be
            // refused for having too few points, hiding the error wanted here.
            if (up.points.size() > 1) roads.push_back(up);
            if (down.points.size() > 1) roads.push_back(down);
        }
        r.push_back({"16,384 links", withRoads(roads), "more than 16,383 links"});
    }
    {  // 512 facility codes on one road
        RoadNetworkDescription d = withRoads({});
        RoadDescription one;
        for (int k = 0; k < 512; ++k) {
            one.points.push_back(at(100 + 25 * k, 100 + (k % 2) * 20));
            // The codes run from 1000 to 1511 without repeats, so each needs a place of its own in
            // the unit's table.
            d.nodes.push_back({one.points.back(), static_cast<uint32_t>(1000 + k), ""});
        }
        d.roads.push_back(one);
        r.push_back({"512 facility codes", d, "more than 511 facility codes"});
    }
    {  // two roads over the same 6,000 points: node records of 12 bytes each
        RoadDescription one;
        // Since both roads share all points, each one is a node with two occurrences. 6,000
        // records of 12 bytes make 72,000 bytes, too far for a 16-bit offset, while the 6,000
        // nodes and 11,998 links stay within their own limits.
        for (int k = 0; k < 6000; ++k) one.points.push_back(at(100 + 2 * k, 100 + (k % 2) * 50));
        r.push_back({"node records past 65,535", withRoads({one, one}), "node-record offset above 65535"});
    }
    // The level is far coarser than kFine. On fine units the road would be cut at each border into
    // pieces of at most 14,400 units, and no single link would be long enough.
    r.push_back({"a link of more than 65,535 m",
                 withRoads({road({CTKPoint256(139 * kDegree + 1000, 35 * kDegree + 1000), CTKPoint256(139 * kDegree + 1000 + 1000000, 35 * kDegree + 1000)})}, 0x00200000),
                 "longer than 65,535 m"});
    // The midpoint of this road is exactly (W, H), where four units meet, so the crossing belongs
    // to no single side.
    r.push_back({"a road through a unit corner", withRoads({road({at(W - 300, H - 200), at(W + 300, H + 200)})}), "unit corner"});
    r.push_back({"a road along a border", withRoads({road({at(W, 100), at(W, 2000)})}), "along a unit border"});
    r.push_back({"a road ending on a border", withRoads({road({at(100, 100), at(W, 100)})}), "ends on a unit border"});
    // Two equal points count as one, so repeating a point doesn't make a road.
    r.push_back({"a one-point road", withRoads({road({at(100, 100), at(100, 100)})}), "fewer than two"});
    {
        RoadNetworkDescription d = withRoads({road({at(100, 100), at(900, 100)})});
        // The point (500, 100) lies on the road but is neither an end nor shared with another
        // road, so there is no node to hold the turn.
        d.forbiddenTurns.push_back({at(500, 100), at(100, 100), at(900, 100)});
        r.push_back({"a forbidden turn off the nodes", d, "at no node"});
    }
    {
        RoadNetworkDescription d = withRoads({road({at(100, 100), at(900, 100)})});
        d.chainEntryWidth = 3;
        r.push_back({"chain entries of width 3", d, "width must be 1, 2 or 4"});
    }
    {
        RoadNetworkDescription d = withRoads({road({at(100, 100), at(900, 100)})});
        d.levels = {kCoarse, kFine};
        r.push_back({"levels out of order", d, "not coarser"});
    }
    return r;
}

TEST(RoadNetworkModel, RefusesWhatTheFormatCannotHold) {
    for (const Refusal& r : refusals()) {
        SCOPED_TRACE(r.what);
        try {
            const RoadNetworkModel m = buildRoadModel(r.description);
            for (const auto& level : m.levels) {
                // Some limits show only when the bytes are laid out, such as the node-record
                // offset, so encoding belongs inside the try as well.
                for (const auto& unit : level.units) encodeRoadBlocks(unit, r.description);
            }
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            // Any other exception type escapes the catch and fails the test. The message is
            // matched in part, which leaves its wording around the key phrase free.
            EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
        }
    }
}

TEST(RoadNetworkModel, HalvedOffsetsHoldTwiceAsFar) {
    RoadDescription one;
    for (int k = 0; k < 6000; ++k) one.points.push_back(at(100 + 2 * k, 100 + (k % 2) * 50));
    RoadNetworkDescription d = withRoads({one, one});
    // The same roads are refused above with plain offsets. The last record starts at 5,999 * 12 =
    // 71,988; halved, that is 35,994 and fits in 16 bits.
    d.halvedOffsets = true;
    const RoadNetworkModel m = buildRoadModel(d);
    EXPECT_NO_THROW(encodeRoadBlocks(m.levels[0].units[0], d));
}

TEST(RoadNetworkFolder, BlocksReadBackThroughTheController) {
    MapFolderBuilder builder;
    const RoadNetworkDescription d = crossingAndBorder();
    const RoadNetworkModel m = writeRoadNetwork(builder, d);
    // Writing the network must announce both levels in the builder's mask, one bit per level.
    EXPECT_EQ(builder.bmlMask & (kFine | kCoarse), kFine | kCoarse);
    EXPECT_EQ(builder.bmlMask & 0x04000000u, 0u);  // nothing between the levels
    const auto folder = dataRoot() / "roads";
    builder.write(folder);
    TKCtlCore core;
    ASSERT_EQ(core.opInitialize(folder.string().c_str(), true), TKCtlCore::kOk);
    ASSERT_EQ(core.opSelectMap(0), TKCtlCore::kOk);
    for (const RoadLevelModel& level : m.levels) {
        for (const auto& unit : level.units) {
            // Encoded again from the returned model, so the comparison covers what the folder and
            // the controller do to the bytes. The layout itself is pinned by the byte test above.
            const RoadBlocks expected = encodeRoadBlocks(unit, d);
            for (auto [cls, bytes] : {std::pair{eBlockRoad, &expected.road}, std::pair{eBlockNetwork, &expected.network}}) {
                const int size = core.opSetCurrentBlock(unit.code, cls);
                // The stored block may be longer than the encoded one. The whole stored size is
                // read, then cut back to the encoded length before comparing, so extra bytes at
                // the end don't matter.
                ASSERT_GE(size, static_cast<int>(bytes->size()));
                std::vector<uint8_t> read(static_cast<size_t>(size));
                ASSERT_EQ(core.opReadDataBlock(read.data(), size), size);
                read.resize(bytes->size());
                EXPECT_EQ(read, *bytes);
            }
        }
    }
}

}  // namespace
