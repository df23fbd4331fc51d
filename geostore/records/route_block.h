#pragma once
// A route as one ordered list of entries: nodes (start, goal, via points and other points the
// route must keep) and links (shape points of the road between them).
//
// Stored form of one entry (16 bytes, big-endian, in the body of a class-129 record):
//
//   offset width field
//   0      i32   x, longitude in 1/256 arc-second
//   4      i32   y, latitude in 1/256 arc-second
//   8      u32   attribute: bit 31 node (clear: link), bit 30 modified, bit 29 user-inputted
//                point, bit 28 to be matched to the crossing, bits 16-23 sound code
//   12     u16   in:  bit 7 continues from the previous node, bit 5 has an in angle,
//                     bits 0-4 the in angle (0-31), bits 8-11 the in link code
//   14     u16   out: laid out like in, for the leaving side
#include "geostore/geometry/tk_point.h"
#include "geostore_export.h"

#include <cstdint>
#include <vector>

class CTKRectangle256;

class GEOSTORE_EXPORT CTKRouteNode256 {
public:
    int32_t x = 0;
    int32_t y = 0;
    uint32_t attribute = 0;
    uint16_t in = 0;
    uint16_t out = 0;

    static constexpr uint32_t kNodeBit = 0x80000000u;
    static constexpr uint32_t kModifiedBit = 0x40000000u;
    static constexpr uint32_t kUserPointBit = 0x20000000u;
    static constexpr uint32_t kMatchCrossBit = 0x10000000u;
    static constexpr int kStoredBytes = 16;

    CTKRouteNode256() = default;
    CTKRouteNode256& operator=(const CTKPoint256& p) {
        x = p.x;
        y = p.y;
        return *this;
    }

    CTKPoint256 GetPoint() const { return CTKPoint256(x, y); }
    uint32_t GetAttribute() const { return attribute; }
    void StoreAttribute(uint32_t a) { attribute = a; }

    int IsNode() const { return (attribute & kNodeBit) ? 1 : 0; }
    int IsModified() const { return (attribute & kModifiedBit) ? 1 : 0; }
    int IsUserInputtedPoint() const { return (attribute & kUserPointBit) ? 1 : 0; }
    int IsToBeMatchTheCross() const { return (attribute & kMatchCrossBit) ? 1 : 0; }
    void SetIsNode(int f) { setBit(kNodeBit, f); }
    void SetModified(int f) { setBit(kModifiedBit, f); }
    void SetIsUserPoint(int f) { setBit(kUserPointBit, f); }
    void SetIsToBeMatchTheCross(int f) { setBit(kMatchCrossBit, f); }

    uint16_t GetSoundCode() const { return static_cast<uint16_t>((attribute >> 16) & 0xFF); }
    void StoreSoundCode(uint16_t code) {
        attribute = (attribute & ~0x00FF0000u) | (static_cast<uint32_t>(code & 0xFF) << 16);
    }

    uint16_t GetInLink() const { return in; }
    void StoreInLink(uint16_t v) { in = v; }
    uint16_t GetOutLink() const { return out; }
    void StoreOutLink(uint16_t v) { out = v; }

    int ContinueFromPreviousNode() const { return (in & 0x80) ? 1 : 0; }
    void SetInContinue(int f) { in = f ? (in | 0x80) : (in & ~0x80); }
    int ContinueToNextNode() const { return (out & 0x80) ? 1 : 0; }
    void SetOutContinue(int f) { out = f ? (out | 0x80) : (out & ~0x80); }

    int HasInAngle() const { return (in & 0x20) ? 1 : 0; }
    uint16_t GetInAngle() const { return in & 0x1F; }
    void StoreInAngle(uint16_t a) { in = static_cast<uint16_t>((in & ~0x3F) | 0x20 | (a & 0x1F)); }
    void DeleteInAngle() { in &= ~0x3F; }
    int HasOutAngle() const { return (out & 0x20) ? 1 : 0; }
    uint16_t GetOutAngle() const { return out & 0x1F; }
    void StoreOutAngle(uint16_t a) { out = static_cast<uint16_t>((out & ~0x3F) | 0x20 | (a & 0x1F)); }
    void DeleteOutAngle() { out &= ~0x3F; }

    uint16_t GetInLinkCode() const { return (in >> 8) & 0x0F; }
    void StoreInLinkCode(uint16_t c) { in = static_cast<uint16_t>((in & ~0x0F00) | ((c & 0x0F) << 8)); }
    uint16_t GetOutLinkCode() const { return (out >> 8) & 0x0F; }
    void StoreOutLinkCode(uint16_t c) { out = static_cast<uint16_t>((out & ~0x0F00) | ((c & 0x0F) << 8)); }

    static void OffsetPoints(const CTKPoint256& offset, CTKRouteNode256* entries, int count);
    static CTKRouteNode256* CropPoints(const CTKRectangle256& rect, CTKRouteNode256* entries, int& count);

    // The 16-byte stored form; `p` must hold 16 bytes.
    void Store(uint8_t* p) const;
    static CTKRouteNode256 Load(const uint8_t* p);

private:
    void setBit(uint32_t bit, int f) { attribute = f ? (attribute | bit) : (attribute & ~bit); }
};

// The entries of one route with their node and link counts. Operations that allocate answer 0
// and keep the old entries when memory runs out.
class GEOSTORE_EXPORT CTKRouteBlock256 {
public:
    CTKRouteBlock256() = default;
    CTKRouteBlock256(const CTKRouteBlock256& other) = default;
    CTKRouteBlock256& operator=(const CTKRouteBlock256& other) = default;

    uint16_t GetNodeCount() const { return nodeCount_; }
    uint16_t GetLinkCount() const { return linkCount_; }
    void StoreNodeCount(uint16_t n) { nodeCount_ = n; }
    void StoreLinkCount(uint16_t n) { linkCount_ = n; }
    // Entries actually held (the counts above are as stored and may be set apart from them).
    int GetEntryCount() const { return static_cast<int>(entries_.size()); }

    CTKRouteNode256* GetBuffer() { return entries_.empty() ? nullptr : entries_.data(); }
    const CTKRouteNode256* GetBuffer() const { return entries_.empty() ? nullptr : entries_.data(); }
    CTKRouteNode256* GetNodesAndLinks() { return GetBuffer(); }

    // Replaces the entries with a copy and recounts nodes and links.
    int StoreNodes(uint16_t count, const CTKRouteNode256* entries);
    // Marks every node entry of the caller's array as user-inputted, then StoreNodes.
    int StoreUserNodes(uint16_t count, CTKRouteNode256* entries);
    // Copies the node entries, in order; `out` holds GetNodeCount entries. Returns how many.
    int GetNodes(CTKRouteNode256* out) const;
    // Copies the positions of all entries; `out` holds GetEntryCount points.
    int GetPoints(CTKPoint256* out) const;
    // Metres along all entries.
    double GetDistance() const;
    int AddNode(const CTKRouteNode256* entries, int count);
    // Removes node `index` with the road shape on both sides, joining its neighbours directly;
    // 0 when fewer than three nodes remain to work on.
    int DeleteNode(int index);
    // With argument -k (1 <= k < entries), inserts a new user node halfway between entries k-1
    // and k; any other argument inserts nothing.
    int SupplyNode(int argument);
    // The entries worth drawing at a scale; `out` holds GetEntryCount entries.
    int GetSelectedPoint(CTKRouteNode256* out, uint32_t scaleMask) const;

    CTKRouteNode256* Node(int k);
    CTKRouteNode256* NextNode(const CTKRouteNode256* entry);
    CTKRouteNode256* PrevNode(const CTKRouteNode256* entry);
    int PrevNodeIndex(int index) const;

private:
    void recount();

    uint16_t nodeCount_ = 0;
    uint16_t linkCount_ = 0;
    std::vector<CTKRouteNode256> entries_;
};
