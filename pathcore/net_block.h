#pragma once
// The network block of a map unit (block class 4) loaded into the work pool, with one search
// label per directed link.
//
// Layout (big-endian; offsets from the block start):
//
//   offset  width  field
//   0       u16    node count (entries of the offset table)
//   2       u16    offset-table entry width: 1, 2, else 4
//   4       u32    offset table: entry i is the offset of node record i
//   8       u16    link count
//   10      u16    not used
//   12      u32    link table
//   16      u32    not used
//
//   node record
//   0       u8     border node (bit 7), upper-level class (bits 4-5)
//   1       u8     entry count c (bits 0-3), at most 8
//   2       c x 6  entries: u16 far node (bits 0-12), side of a border entry (bits 14-15);
//                  u16 link number (bits 0-13); u8 heading sector (bits 0-4), direction flag
//                  (bit 6); u8 turn mask (bit k: arriving here, leaving through k forbidden)
//   then    u16    border nodes: counterpart word, 0xFFFF none, else node (bits 0-13) and
//                  side (bits 14-15) in the neighbouring unit
//   then           upper-level class 3: u16 node id above; class 2: u16 chain, u16 point above
//
//   link record (12 bytes): u16 first node (bits 0-12) and its entry index (bits 13-15);
//   u16 second node and entry; u8 road class (bits 4-7), link kind (bits 0-3); u8 width class
//   (bits 6-7), one-way code (bits 0-1); u16 length in metres; u16 chain index (bits 0-14),
//   direction flip (bit 15); u16 upper-level link (bits 0-14) and direction (bit 15), 0xFFFF
//   none
//
// A block is checked once when it is loaded (offsets, counts, node and link numbers, entry
// indexes); a damaged block counts as a unit that cannot be loaded.
#include "pathcore_export.h"
#include "geofetch/tkcontrol/basic_block.h"
#include "geostore/byte_order.h"
#include "pathcore/work_pool.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

struct SWorkBlock;

// Search label of one directed link.
struct SLinkLabel {
    int32_t cost = 0x7FFFFFFF;
    int32_t predecessor = -1;  // directed link id, -1 none
    uint16_t hops = 0;
    uint8_t state = 0;  // 0 unreached, 2 seeded, 1 settled
    uint8_t seed = 0xFF;
};

// Directed link id: entry (bits 29-31), unit index in the area (13-28), node (0-12). A block
// holds at most 8192 nodes of at most 8 entries, so an area of up to 65,534 units fits; the id
// of all ones (unit 0xFFFF) names no link.
inline uint32_t makeLinkId(int unit, int node, int entry) {
    return static_cast<uint32_t>(entry) << 29 | static_cast<uint32_t>(unit) << 13 | static_cast<uint32_t>(node);
}
inline int linkIdEntry(uint32_t id) { return static_cast<int>(id >> 29); }
inline int linkIdUnit(uint32_t id) { return static_cast<int>((id >> 13) & 0xFFFF); }
inline int linkIdNode(uint32_t id) { return static_cast<int>(id & 0x1FFF); }

// Network blocks already read and checked during one search of a leg, so that the leg's later
// searches (one level up, again without some links, around its turns) and the walk down the
// levels copy a block instead of reading and checking it again. Up to a byte limit; beyond it
// blocks are read as without the cache. Not shared between threads.
class TKNetBlockCache {
public:
    static constexpr size_t kDefaultLimit = size_t{64} << 20;

    explicit TKNetBlockCache(size_t byteLimit = kDefaultLimit) : limit_(byteLimit) {}

    struct Block {
        std::vector<uint8_t> bytes;
        int nodeCount = 0, linkCount = 0, width = 4;
        uint32_t offsetTable = 0, linkTable = 0;
    };
    const Block* find(const CTKUnitCode& unit) const;
    // Keeps a checked block; false (nothing kept) beyond the limit.
    bool add(const CTKUnitCode& unit, std::unique_ptr<Block> block);
    size_t bytes() const { return bytes_; }

private:
    size_t limit_;
    size_t bytes_ = 0;
    std::map<std::tuple<int32_t, int32_t, uint32_t>, std::unique_ptr<Block>> blocks_;
};

class TKNetBlock : public TKBasicBlock {
public:
    enum SideClass { kEast = 0, kNorth, kWest, kSouth, kInner, kSideClasses };
    enum State : uint16_t { kUnitSet = 1, kFailed = 2 };

    TKNetBlock() = default;
    TKNetBlock(const TKNetBlock&) = delete;
    TKNetBlock& operator=(const TKNetBlock&) = delete;

    int32_t opGetBlockSize(const CTKUnitCode& unit) override { return fnGetBlockSize(unit, eBlockNetwork); }
    int32_t opReadDataBlock(const CTKUnitCode& unit, int32_t size, uint8_t* buffer) override {
        return fnReadDataBlock(unit, eBlockNetwork, size, buffer);
    }
    void opSetDataBlock(uint8_t* data, size_t length) override { fnChangeDataBuffer(data, length); }

    void opSetUnit(const CTKUnitCode& unit, TKCtlCore& controller);
    // Blocks are taken from the cache, and kept there once read and checked.
    void opSetCache(TKNetBlockCache* cache) { cache_ = cache; }
    const CTKUnitCode& opGetUnit() const { return unit_; }
    // Loads the unit into the pool once: 0, -1 (no block, or damaged) or 33 (pool too small).
    // Without labels the block is only read (its nodes and links), not searched.
    int opLoad(TKWorkPool& pool, bool withLabels = true);
    bool opIsLoaded() const { return block_ != nullptr && labels_ != nullptr; }
    bool opHasFailed() const { return (state_ & kFailed) != 0; }
    uint16_t opGetState() const { return state_; }
    // Gives the pool blocks back (newest first) and forgets them.
    void opUnload(TKWorkPool& pool);
    // Forgets the pool blocks of a pool released as a whole; the unit may be loaded again.
    void opForget() {
        block_ = labels_ = table_ = nullptr;
        pool_ = nullptr;
        addressed_ = false;
    }

    // ---- accessors of a loaded block (the caller keeps node and entry within range) ----
    int opGetNodeCount() const { return nodeCount_; }
    int opGetLinkCount() const { return linkCount_; }
    const uint8_t* opGetNodeRecord(int node) const {
        const uint8_t* b = base();
        const uint8_t* at = b + offsetTable_ + static_cast<size_t>(node) * width_;
        return b + (width_ == 2 ? geostore::readU16BE(at) : width_ == 1 ? at[0] : geostore::readU32BE(at));
    }
    static int opGetEntryCount(const uint8_t* record) { return record[1] & 0x0F; }
    static const uint8_t* opGetEntry(const uint8_t* record, int k) { return record + 2 + 6 * k; }
    static bool opIsBorder(const uint8_t* record) { return (record[0] & 0x80) != 0; }
    static int opGetUpperClass(const uint8_t* record) { return (record[0] >> 4) & 3; }
    static int opGetEntryNode(const uint8_t* entry) { return geostore::readU16BE(entry) & 0x1FFF; }
    static int opGetEntrySide(const uint8_t* entry) { return entry[0] >> 6; }
    static int opGetEntryLink(const uint8_t* entry) { return geostore::readU16BE(entry + 2) & 0x3FFF; }
    static int opGetEntryHeading(const uint8_t* entry) { return entry[4] & 0x1F; }
    static uint8_t opGetTurnMask(const uint8_t* entry) { return entry[5]; }
    // Border nodes: the counterpart word (0xFFFF none).
    static uint16_t opGetCounterpart(const uint8_t* record) {
        return geostore::readU16BE(record + 2 + 6 * opGetEntryCount(record));
    }
    // The upper-level part: class 3 node id in *a; class 2 chain in *a and point in *b.
    static void opGetUpperPart(const uint8_t* record, int* a, int* b);
    const uint8_t* opGetLinkRecord(int link) const { return base() + linkTable_ + 12 * static_cast<size_t>(link); }
    SLinkLabel* opGetLabel(int node, int entry) const {
        base();
        uint32_t first;
        std::memcpy(&first, firstLabels_ + 4 * static_cast<size_t>(node), 4);
        return labelArray_ + first + entry;
    }

    // Hand-over limits and counts per side class.
    uint16_t limits[kSideClasses] = {};
    uint16_t counts[kSideClasses] = {};

private:
    bool check(const uint8_t* b, size_t length);
    // The block's address (and its labels'), asked of the pool again only after blocks moved.
    const uint8_t* base() const {
        if (!addressed_ || pool_->opGetMoves() != moves_) address();
        return bytes_;
    }
    void address() const;

    CTKUnitCode unit_;
    TKNetBlockCache* cache_ = nullptr;
    TKWorkPool* pool_ = nullptr;
    SWorkBlock* block_ = nullptr;
    SWorkBlock* labels_ = nullptr;  // aligned SLinkLabel array
    SWorkBlock* table_ = nullptr;   // u32 per node: index of its first label
    int nodeCount_ = 0;
    int linkCount_ = 0;
    int width_ = 4;
    uint32_t offsetTable_ = 0;
    uint32_t linkTable_ = 0;
    uint16_t state_ = 0;
    mutable bool addressed_ = false;
    mutable uint32_t moves_ = 0;
    mutable const uint8_t* bytes_ = nullptr;
    mutable const uint8_t* firstLabels_ = nullptr;
    mutable SLinkLabel* labelArray_ = nullptr;
};
