#pragma once
// Reader of the road block of a map unit (block class 3): road shapes as chains of points, the
// links of each chain, node records and their facility codes, node names.
//
// Layout (big-endian; offsets from the block start unless said otherwise):
//
//   offset  width  field
//   0       u16    chain count
//   2       u16    chain offset-table entry width: 1, 2, else 4
//   4       u32    chain offset table
//   8       u32    node-record area
//   12      u32    link-list area
//   16      u32    facility-code table (u32 codes up to the extension directory or the end)
//   20      u32    not read
//   24      u16    x extent, 26 u16 y extent
//   28      u32    extension directory: u16 word count n, 2 bytes, n u32 words; "MDMN" is
//                  followed by the offset (from the directory) of the node-name table
//
//   chain record
//   0       u8     road class (bits 4-7), link kind (bits 0-3)
//   1       u8     width class (bits 6-7), halved offsets (bit 3), one-way code (bits 0-1)
//   2       u16    link-list offset in the link-list area (x2 when halved)
//   4       u16    point count P
//   6       u16    node count (not read)
//   8       P x 4  u16 x (bit 15: node point), u16 y; bits 0-14 the relative coordinate
//   8+4P    u16    per node point: its node record's offset in the node-record area (x2 when
//                  halved)
//
//   link list: u16 n, u16 first boundary, n x {u16 link number, u16 boundary}
//   node record: u16 node id (bits 0-12), facility index bit 8 (bit 14); u8 facility index
//                bits 0-7; u8 occurrence count c; c x {u16 chain, u16 point}
//   node-name table: u16 count, 2 bytes, u32 text area offset (from the table); 6-byte
//                entries sorted by key: u16 key, u16 text offset, u16 not read; texts end in 0
//
// The whole block is checked when it is read or handed in: every offset, count, index and
// name is checked against the bytes there, and a block that fails is refused as a whole, so
// the accessors only ever read checked bytes.
#include "geofetch/tkcontrol/basic_block.h"
#include "geostore/geometry/tk_point.h"
#include "pathcore_export.h"

#include <cstdint>
#include <memory>

class TKRoadBlock : public TKBasicBlock {
public:
    struct SChain {
        const uint8_t* record = nullptr;
        const uint8_t* nodeOffsets = nullptr;
        const uint8_t* linkList = nullptr;
        int points = 0;
        int nodes = 0;  // node points
        int roadClass = 0, linkKind = 0, widthClass = 0, oneWay = 0;
        bool halved = false;
    };

    TKRoadBlock() = default;
    explicit TKRoadBlock(TKCtlCore& controller) : TKBasicBlock(controller) {}

    int32_t opGetBlockSize(const CTKUnitCode& unit) override;
    // Reads and checks the unit's road block; the bytes read, 0 on failure or a damaged block.
    int32_t opReadDataBlock(const CTKUnitCode& unit, int32_t size, uint8_t* buffer) override;
    void opSetDataBlock(uint8_t* data, size_t length) override { opChangeDataBuffer(data, length); }
    // Points the reader at a block in memory; false (and nothing located) when it is damaged.
    bool opChangeDataBuffer(uint8_t* data, size_t length);
    bool opIsValid() const { return valid_; }

    int opGetChainCount() const { return valid_ ? fnGetDataCount() : 0; }
    int opGetExtentX() const { return extentX_; }
    int opGetExtentY() const { return extentY_; }
    bool opGetChain(int i, SChain& out) const;
    // Relative coordinate of point p (bits 0-14 of both words).
    static TKRelPoint opGetPoint(const SChain& chain, int p);
    static bool opIsNodePoint(const SChain& chain, int p);
    // The j-th node point's record and its occurrence count.
    const uint8_t* opGetNodeRecord(const SChain& chain, int j, int* occurrences) const;
    // The link holding point p (index of a node point: the link leaving it in point order), -1
    // when the chain cannot be read. Node ids and boundaries of the link on request.
    int opGetLink(int chain, int p, int* firstNode = nullptr, int* lastNode = nullptr, int* firstPoint = nullptr,
                  int* lastPoint = nullptr) const;
    // Point index of node `node` at an end of link `link` of the chain; a position below 65535
    // is kept as it is; 65535 when not found.
    int opGetNodePosition(int link, int chain, int node, int position = 65535) const;
    // The node record at point p of the chain; null when p is no node point.
    const uint8_t* opGetNodeRecordOfPoint(int chain, int p, int* occurrences) const;
    static int opGetNodeId(const uint8_t* record);
    // Facility code of a node record, 0 for none.
    uint32_t opGetFacilityCode(const uint8_t* record) const;
    // Zero-terminated name of a node, null when it has none.
    const char* opGetNodeName(int key) const;

protected:
    bool locate();
    virtual void invalidate() { valid_ = false; }

private:
    bool checkChain(int i, const int* pointCounts, int chainCount) const;
    bool checkNodeRecord(size_t at, const int* pointCounts, int chainCount) const;

    bool valid_ = false;
    size_t nodeArea_ = 0;
    size_t linkArea_ = 0;
    size_t facilities_ = 0;
    int facilityCount_ = 0;
    int extentX_ = 0, extentY_ = 0;
    uint32_t nameCount_ = 0;
    size_t nameEntries_ = 0;
    size_t nameText_ = 0;
};

// A road block reader with its own buffer or the buffer of a holder.
class TKRoadBlockReader : public TKRoadBlock {
public:
    TKRoadBlockReader() = default;
    explicit TKRoadBlockReader(TKCtlCore& controller) : TKRoadBlock(controller) {}
    TKRoadBlockReader(const TKRoadBlockReader&) = delete;
    TKRoadBlockReader& operator=(const TKRoadBlockReader&) = delete;
    ~TKRoadBlockReader() override = default;

    // Reads the unit's block into the buffer `*holder` points at (of `size` bytes), or into a
    // buffer of its own of `size` bytes when there is no holder. The bytes read, 0 on failure.
    int32_t opOpen(const CTKUnitCode& unit, int32_t size, uint8_t** holder = nullptr);
    bool opIsOpen() const { return buffer_ != nullptr && opened_ != 0 && opIsValid(); }
    bool opGetChain(int i, SChain& out) {
        ++reads_;
        return TKRoadBlock::opGetChain(i, out);
    }
    int opGetReadCount() const { return reads_; }

private:
    uint16_t opened_ = 0;
    uint16_t reads_ = 0;
    uint8_t* buffer_ = nullptr;  // own_ or the holder's
    std::unique_ptr<uint8_t[]> own_;
};
