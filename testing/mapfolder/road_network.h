#pragma once
// Writes the road network of a map folder from a description in code: for every unit of every
// road level the road block (block class 3, the road part of the sub-unit) and the network
// block (block class 4, the network part), and hands back the model it wrote, level by level,
// so that tests and benchmarks can check searches against it without the readers.
//
// Road block (big-endian; offsets from the block start unless said otherwise):
//
//   offset  width  field
//   0       u16    chain count
//   2       u16    chain offset-table entry width (1, 2 or 4)
//   4       u32    chain offset table
//   8       u32    node-record area
//   12      u32    link-list area
//   16      u32    facility-code table (u32 codes)
//   20      u32    0
//   24      u16    x extent, 26 u16 y extent (relative steps per unit side)
//   28      u32    extension directory: u16 word count, 2 zero bytes, words; "MDMN" is
//                  followed by the offset (from the directory) of the node-name table
//   chain:  u8 road class << 4 | link kind; u8 width << 6 | halved (bit 3) | one-way code;
//           u16 link-list offset (halved when bit 3); u16 point count P; u16 node-point count;
//           P x {u16 x | 0x8000 at node points, u16 y}; u16 node-record offset per node point
//   node record: u16 node id | facility index bit 8 << 14; u8 facility index bits 0-7;
//           u8 occurrence count; {u16 chain, u16 point} per occurrence
//   link list: u16 n; u16 first boundary; n x {u16 link number, u16 boundary}
//   node names: u16 count; 2 zero bytes; u32 text offset (from the table); 6-byte entries
//           sorted by key {u16 node id, u16 text offset, u16 0}; zero-terminated texts
//
// Network block:
//
//   0       u16    node count, 2 u16 offset-table width (4), 4 u32 offset table
//   8       u16    link count, 10 u16 0, 12 u32 link table, 16 u32 0
//   node record: u8 border << 7 | upper-level class << 4; u8 entry count c; c entries of
//           {u16 far node | side << 14, u16 link number, u8 heading | direction flag << 6,
//           u8 turn mask}; border nodes: u16 counterpart (node | side << 14, 0xFFFF none);
//           upper class 3: u16 node id above; class 2: u16 chain, u16 point above
//   link record (12 bytes): u16 first node | entry << 13; u16 second node | entry << 13;
//           u8 class << 4 | kind; u8 width << 6 | one-way; u16 metres; u16 chain;
//           u16 upper link | reversed << 15 (0xFFFF none)
//
// Nodes lie at road ends, at points that several roads (or one road twice) share, at the
// described nodes and where a road crosses a unit border (one node on each side, naming each
// other). Roads that cross between shape points without sharing one do not meet (bridges).
#include "geostore/geometry/tk_point.h"
#include "geostore/unit_code.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace torvek_testing {

class MapFolderBuilder;

struct RoadDescription {
    std::vector<CTKPoint256> points;  // 1/256 arc-second, in travel order of one-way code 1
    int roadClass = 0;                // 0-15 (8-14 highways, 15 ferries)
    int linkKind = 0;                 // 0-15
    int widthClass = 0;               // 0-3
    int oneWay = 0;                   // 0 both, 1 in point order only, 2 against it only, 3 closed
    int topLevel = 0;                 // the coarsest level (index into levels) the road is on
};

struct NodeDescription {
    CTKPoint256 at;
    uint32_t facilityCode = 0;  // 0 none
    std::string name;           // 8-bit text as stored (Shift-JIS)
};

// Travel from the road point `from` through `at` to the road point `to` is forbidden; from and
// to are described points next to `at` on their roads.
struct ForbiddenTurn {
    CTKPoint256 at;
    CTKPoint256 from;
    CTKPoint256 to;
};

struct RoadNetworkDescription {
    std::vector<uint32_t> levels;  // scale masks, finest first, each coarser than the one before
    std::vector<RoadDescription> roads;
    std::vector<NodeDescription> nodes;
    std::vector<ForbiddenTurn> forbiddenTurns;
    int chainEntryWidth = 2;     // 1, 2 or 4
    bool halvedOffsets = false;  // link-list and node offsets stored halved (chain byte 1 bit 3)
    // The tag under which each unit's drawing directory lists the road block (0: not listed).
    // A chain record reads as a road record of the drawing: class, width and one-way code in
    // its first word, the point count at 4, the points at 8.
    uint32_t drawingTag = 0x44524453;  // "DRDS"
};

// What was written for one level: units, and per unit its nodes, links and chains with the
// numbers the blocks use.
struct RoadLevelModel {
    struct Entry {
        int link = 0;
        int farNode = 0;
        int heading = 0;       // sector 0-31 of the link leaving the node
        bool against = false;  // the link leaves the node against its chain's point order
        uint8_t turnMask = 0;  // bit k: arriving through this entry, leaving through k is forbidden
        int side = 0;          // the side of the far node when it is a border node
    };
    struct Node {
        CTKPoint256 at;
        TKRelPoint rel;
        bool border = false;
        int side = 0;               // border nodes: 0 east, 1 north, 2 west, 3 south
        int counterpartUnit = -1;   // border nodes: the unit and node across the border
        int counterpartNode = -1;
        int upperClass = 0;         // 0 none, 2 inside a link above, 3 a node above
        int upperNode = -1;         // class 3
        int upperChain = -1, upperPoint = -1;  // class 2
        uint32_t facilityCode = 0;
        int facilityIndex = 0;      // 1-based in the unit's facility table, 0 none
        std::string name;
        std::vector<Entry> entries;
        std::vector<std::pair<int, int>> occurrences;  // {chain, point}
    };
    struct Link {
        int first = 0, second = 0;            // nodes, first in the chain's point order
        int firstEntry = 0, secondEntry = 0;  // entry indexes at those nodes
        int roadClass = 0, linkKind = 0, widthClass = 0, oneWay = 0;
        int length = 0;                       // metres
        int chain = 0;
        int firstPoint = 0, lastPoint = 0;    // boundaries in the chain
        int road = 0;                         // index into the description's roads
        int upperLink = -1;                   // link number one level up, -1 none
        bool upperReversed = false;
    };
    struct Chain {
        int road = 0;
        int roadStart = 0;  // index of the chain's first point in the road's refined points
        std::vector<CTKPoint256> absolute;
        std::vector<TKRelPoint> points;
        std::vector<int> nodePoints;  // point indexes of the node points
        std::vector<int> nodes;       // node ids at those points
        std::vector<int> links;       // link numbers in point order
    };
    struct Unit {
        CTKUnitCode code;
        int extentX = 0, extentY = 0;
        std::vector<Node> nodes;
        std::vector<Link> links;
        std::vector<Chain> chains;
        std::vector<uint32_t> facilities;
    };

    uint32_t mask = 0;
    std::vector<Unit> units;
    // Index of a unit in `units`, -1 when the level has no roads there.
    int unitIndex(const CTKUnitCode& code) const;

    std::map<std::tuple<int32_t, int32_t>, int> unitLookup;
};

struct RoadNetworkModel {
    std::vector<RoadLevelModel> levels;
    std::vector<std::vector<CTKPoint256>> refinedRoads;  // the roads with their border points
};

// Block images of one unit, as written into the sub-unit.
struct RoadBlocks {
    std::vector<uint8_t> road;
    std::vector<uint8_t> network;
};

// Derives the model of every level from the description; throws std::invalid_argument with a
// message naming what the format cannot hold.
RoadNetworkModel buildRoadModel(const RoadNetworkDescription& description);
// The two blocks of one unit of a level.
RoadBlocks encodeRoadBlocks(const RoadLevelModel::Unit& unit, const RoadNetworkDescription& description);
// Builds the model, writes every unit's blocks into the builder's sub-units and adds the
// levels to its BML and exist masks (no other scale may lie between two levels in the BML
// mask). Answers the model.
RoadNetworkModel writeRoadNetwork(MapFolderBuilder& builder, const RoadNetworkDescription& description);

// Two roads of class 6 crossing at one node, offsets from `origin` in 1/256 second: one west to east
// along y 4,000 (x 1,000 to 9,000), one south to north along x 5,000 (y 1,000 to 7,000), at `level`.
RoadNetworkDescription crossRoads(const CTKPoint256& origin, uint32_t level);

// The heading sector of a direction in radians, as the route search quantises it.
int headingSector(double angle);

}  // namespace torvek_testing
