/*
 * Turns the raw bytes of a map unit's road block into chains, links, node records, facility codes
 * and node names. Both ways in, a read through the base class and a buffer handed over from
 * memory, first clear valid_ and then run locate, which bounds-checks the block and sets valid_ as
 * its last step. The accessors decode on demand, so the pointers they return lead into the buffer
 * and are good only while its contents stay. Lookups by chain number start from opGetChain, whose
 * SChain is then passed to the point and node helpers.
 */
#include "pathcore/road_block.h"

#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"

#include <algorithm>
#include <new>
#include <vector>

using geostore::readU16BE;
using geostore::readU32BE;

namespace {

// The header fields reach up to byte 31, so a shorter block cannot be located.
constexpr size_t kHeaderBytes = 32;

}  // namespace

int32_t TKRoadBlock::opGetBlockSize(const CTKUnitCode& unit) { return fnGetBlockSize(unit, eBlockRoad); }

// A read that brings bytes but fails the check answers 0, just like a failed read. valid_ is
// dropped first, because the buffer may be overwritten even when the read fails.
int32_t TKRoadBlock::opReadDataBlock(const CTKUnitCode& unit, int32_t size, uint8_t* buffer) {
    valid_ = false;
    const int32_t read = fnReadDataBlock(unit, eBlockRoad, size, buffer);
    if (read <= 0) return 0;
    return locate() ? read : 0;
}

bool TKRoadBlock::opChangeDataBuffer(uint8_t* data, size_t length) {
    valid_ = false;
    fnChangeDataBuffer(data, length);
    return data != nullptr && locate();
}

// Accepts a record whose occurrence list fits in the block and names existing chains and points.
// The facility index has nine bits: id word 0x4005 with index byte 0x03 gives 0x103, or 259. Index
// 0 stands for no facility and the others count from 1, so an index equal to facilityCount_ is
// still allowed.
bool TKRoadBlock::checkNodeRecord(size_t at, const int* pointCounts, int chainCount) const {
    const uint8_t* b = opGetHead();
    const size_t length = opGetDataLength();
    if (at + 4 > length) return false;
    const int facility = ((readU16BE(b + at) & 0x4000) ? 0x100 : 0) | b[at + 2];
    if (facility > facilityCount_) return false;
    const size_t count = b[at + 3];
    if (at + 4 + 4 * count > length) return false;
    for (size_t k = 0; k < count; ++k) {
        const int chain = readU16BE(b + at + 4 + 4 * k);
        const int point = readU16BE(b + at + 6 + 4 * k);
        if (chain >= chainCount || point >= pointCounts[chain]) return false;
    }
    return true;
}

// Works from the fixed fields outward, so that a size is proven before the bytes behind it are
// read. With 3 points of which 2 carry the node flag, the record needs 8 + 12 + 4 = 24 bytes.
// opGetChain repeats none of these tests.
bool TKRoadBlock::checkChain(int i, const int* pointCounts, int chainCount) const {
    const uint8_t* b = opGetHead();
    const size_t length = opGetDataLength();
    const uint8_t* r = fnGetFromOffsetTable(i);
    if (r == nullptr || fnRemaining(r) < 8) return false;
    const size_t at = static_cast<size_t>(r - b);
    const size_t points = readU16BE(r + 4);
    if (points == 0 || at + 8 + 4 * points > length) return false;
    size_t nodes = 0;
    for (size_t p = 0; p < points; ++p) nodes += (r[8 + 4 * p] & 0x80) ? 1 : 0;
    if (at + 8 + 4 * points + 2 * nodes > length) return false;
    const size_t scale = (r[1] & 0x08) ? 2 : 1;
    const size_t list = linkArea_ + readU16BE(r + 2) * scale;
    if (list + 4 > length) return false;
    const size_t links = readU16BE(b + list);
    if (links == 0 || list + 4 + 4 * links > length) return false;
    // Boundaries must not decrease and must stay below the point count, since opGetLink hands them
    // out as point indices and takes the first one above a point as the link's end.
    size_t previous = readU16BE(b + list + 2);
    if (previous >= points) return false;
    for (size_t k = 0; k < links; ++k) {
        const size_t boundary = readU16BE(b + list + 6 + 4 * k);
        if (boundary >= points || boundary < previous) return false;
        previous = boundary;
    }
    for (size_t j = 0; j < nodes; ++j) {
        const size_t record = nodeArea_ + readU16BE(r + 8 + 4 * points + 2 * j) * scale;
        if (!checkNodeRecord(record, pointCounts, chainCount)) return false;
    }
    return true;
}

bool TKRoadBlock::locate() {
    valid_ = false;
    nameCount_ = 0;
    const uint8_t* b = opGetHead();
    const size_t length = opGetDataLength();
    if (b == nullptr || length < kHeaderBytes) return false;
    const int chains = fnGetDataCount();
    const size_t width = fnGetEntryWidth() == 1 ? 1 : fnGetEntryWidth() == 2 ? 2 : 4;
    // The sum is made in 64 bits, so a table offset near the 32-bit limit cannot wrap round and
    // pass.
    if (readU32BE(b + 4) + static_cast<uint64_t>(chains) * width > length) return false;
    nodeArea_ = readU32BE(b + 8);
    linkArea_ = readU32BE(b + 12);
    facilities_ = readU32BE(b + 16);
    const size_t directory = readU32BE(b + 28);
    if (nodeArea_ > length || linkArea_ > length || facilities_ > length || directory > length) return false;
    extentX_ = readU16BE(b + 24);
    extentY_ = readU16BE(b + 26);
    // The code table has no count of its own: it ends at the directory when that lies behind it,
    // else at the block's end. A table from byte 100 to 140 holds 10 codes. The cap of 511 is the
    // largest index nine bits can hold.
    const size_t facilityEnd = directory > facilities_ ? directory : length;
    facilityCount_ = static_cast<int>(std::min<size_t>((facilityEnd - facilities_) / 4, 511));

    // The node-name table, when the extension directory names one.
    if (directory != 0) {
        if (directory + 4 > length) return false;
        const size_t words = readU16BE(b + directory);
        if (directory + 4 + 4 * words > length) return false;
        for (size_t w = 0; w < words; ++w) {
            if (readU32BE(b + directory + 4 + 4 * w) != geostore::tagBE("MDMN")) continue;
            // The word after the tag is the table's offset, so a tag in the last word has none and
            // the block is refused.
            if (w + 1 >= words) return false;
            const size_t table = directory + readU32BE(b + directory + 8 + 4 * w);
            if (table + 8 > length) return false;
            const size_t count = readU16BE(b + table);
            if (table + 8 + 6 * count > length) return false;
            const size_t text = table + readU32BE(b + table + 4);
            for (size_t e = 0; e < count; ++e) {
                // Entry e starts at table + 8 + 6e and its text offset is the second word, hence
                // the 10.
                size_t at = text + readU16BE(b + table + 10 + 6 * e);
                while (at < length && b[at] != 0) ++at;
                if (at >= length) return false;  // no terminating zero inside the block
            }
            nameCount_ = static_cast<uint32_t>(count);
            nameEntries_ = table + 8;
            nameText_ = text;
            break;
        }
    }

    // The point counts of all chains are gathered before the first chain is checked, because a
    // node record may name a chain with a higher number than the one it was reached from.
    std::vector<int> pointCounts(static_cast<size_t>(chains));
    for (int i = 0; i < chains; ++i) {
        const uint8_t* r = fnGetFromOffsetTable(i);
        if (r == nullptr || fnRemaining(r) < 8) return false;
        pointCounts[static_cast<size_t>(i)] = readU16BE(r + 4);
    }
    for (int i = 0; i < chains; ++i) {
        if (!checkChain(i, pointCounts.data(), chains)) {
            nameCount_ = 0;
            return false;
        }
    }
    valid_ = true;
    return true;
}

// Node points are counted from their flag bits, the same way checkChain sized the offset list
// behind the points, so nodes and nodeOffsets agree. On false, out is left as it was.
bool TKRoadBlock::opGetChain(int i, SChain& out) const {
    if (!valid_ || i < 0 || i >= fnGetDataCount()) return false;
    const uint8_t* r = fnGetFromOffsetTable(i);
    out.record = r;
    out.points = readU16BE(r + 4);
    int nodes = 0;
    for (int p = 0; p < out.points; ++p) nodes += (r[8 + 4 * p] & 0x80) ? 1 : 0;
    out.nodes = nodes;
    out.nodeOffsets = r + 8 + 4 * out.points;
    out.roadClass = r[0] >> 4;
    out.linkKind = r[0] & 0x0F;
    out.widthClass = r[1] >> 6;
    out.oneWay = r[1] & 0x03;
    out.halved = (r[1] & 0x08) != 0;
    out.linkList = opGetHead() + linkArea_ + readU16BE(r + 2) * (out.halved ? 2u : 1u);
    return true;
}

// Bit 15 of the first word is the node flag and has to be masked off the coordinate.
TKRelPoint TKRoadBlock::opGetPoint(const SChain& chain, int p) {
    const uint8_t* w = chain.record + 8 + 4 * p;
    return TKRelPoint(static_cast<int>(readU16BE(w) & 0x7FFF), static_cast<int>(readU16BE(w + 2) & 0x7FFF));
}

bool TKRoadBlock::opIsNodePoint(const SChain& chain, int p) {
    return p >= 0 && p < chain.points && (chain.record[8 + 4 * p] & 0x80) != 0;
}

// j counts node points, not points: with nodes at points 0 and 4, j = 1 means point 4.
const uint8_t* TKRoadBlock::opGetNodeRecord(const SChain& chain, int j, int* occurrences) const {
    if (j < 0 || j >= chain.nodes) return nullptr;
    const uint8_t* r = opGetHead() + nodeArea_ + readU16BE(chain.nodeOffsets + 2 * j) * (chain.halved ? 2u : 1u);
    if (occurrences) *occurrences = r[3];
    return r;
}

// Boundary k sits at byte 2 + 4k of the list and link number k, counted from 1, at byte 4k. For
// boundaries 0, 3, 7, point 3 gives k = 2, the link from 3 to 7; point 7 gives the same link,
// because k stays n when no boundary lies above the point. A point of -1 gets the first link,
// which TKRoadFinder::candidatesFromNode relies on.
int TKRoadBlock::opGetLink(int chain, int p, int* firstNode, int* lastNode, int* firstPoint, int* lastPoint) const {
    SChain c;
    if (!opGetChain(chain, c)) return -1;
    const uint8_t* list = c.linkList;
    const int n = readU16BE(list);
    int k = n;
    for (int i = 1; i < n; ++i) {
        if (static_cast<int>(readU16BE(list + 2 + 4 * i)) > p) {
            k = i;
            break;
        }
    }
    const int b0 = readU16BE(list + 2 + 4 * (k - 1));
    const int b1 = readU16BE(list + 2 + 4 * k);
    if (firstPoint) *firstPoint = b0;
    if (lastPoint) *lastPoint = b1;
    // Node ids cost a walk over the points before the boundary, so they are worked out on request.
    // A boundary that is no node point gives -1.
    if (firstNode || lastNode) {
        // Node point index j of a point: the node points before it.
        auto nodeIdAt = [&](int point) {
            int j = 0;
            for (int q = 0; q < point; ++q) j += opIsNodePoint(c, q) ? 1 : 0;
            const uint8_t* record = opIsNodePoint(c, point) ? opGetNodeRecord(c, j, nullptr) : nullptr;
            return record ? opGetNodeId(record) : -1;
        };
        if (firstNode) *firstNode = nodeIdAt(b0);
        if (lastNode) *lastNode = nodeIdAt(b1);
    }
    return readU16BE(list + 4 * k);
}

// The search goes on past a matching link number whose ends are not the node, so a number listed
// twice in the chain is still resolved. The start boundary wins when both ends carry the node.
int TKRoadBlock::opGetNodePosition(int link, int chain, int node, int position) const {
    if (position < 65535) return position;
    SChain c;
    if (!opGetChain(chain, c)) return 65535;
    const int n = readU16BE(c.linkList);
    for (int k = 1; k <= n; ++k) {
        if (readU16BE(c.linkList + 4 * k) != link) continue;
        const int b0 = readU16BE(c.linkList + 2 + 4 * (k - 1));
        const int b1 = readU16BE(c.linkList + 2 + 4 * k);
        int occurrences = 0;
        const uint8_t* r0 = opGetNodeRecordOfPoint(chain, b0, &occurrences);
        if (r0 && opGetNodeId(r0) == node) return b0;
        const uint8_t* r1 = opGetNodeRecordOfPoint(chain, b1, &occurrences);
        if (r1 && opGetNodeId(r1) == node) return b1;
    }
    return 65535;
}

// The offset list follows the order of the node points, so the flags before p are counted to get
// its index.
const uint8_t* TKRoadBlock::opGetNodeRecordOfPoint(int chain, int p, int* occurrences) const {
    SChain c;
    if (!opGetChain(chain, c) || !opIsNodePoint(c, p)) return nullptr;
    int j = 0;
    for (int q = 0; q < p; ++q) j += opIsNodePoint(c, q) ? 1 : 0;
    return opGetNodeRecord(c, j, occurrences);
}

int TKRoadBlock::opGetNodeId(const uint8_t* record) { return readU16BE(record) & 0x1FFF; }

// The stored index counts from 1: index 1 reads the first code, index 3 the one 8 bytes into the
// table.
uint32_t TKRoadBlock::opGetFacilityCode(const uint8_t* record) const {
    if (!valid_ || record == nullptr) return 0;
    const int f = ((readU16BE(record) & 0x4000) ? 0x100 : 0) | record[2];
    if (f == 0 || f > facilityCount_) return 0;
    return readU32BE(opGetHead() + facilities_ + 4 * static_cast<size_t>(f - 1));
}

// The binary search needs the entries in ascending key order. The name is not copied; locate has
// made sure that a zero ends it inside the block.
const char* TKRoadBlock::opGetNodeName(int key) const {
    if (!valid_ || nameCount_ == 0) return nullptr;
    const uint8_t* b = opGetHead();
    int low = 0;
    int high = static_cast<int>(nameCount_) - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const uint8_t* e = b + nameEntries_ + 6 * static_cast<size_t>(middle);
        const int k = readU16BE(e);
        if (k == key) return reinterpret_cast<const char*>(b + nameText_ + readU16BE(e + 2));
        if (key < k) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return nullptr;
}

// A holder's buffer is used in place and stays the holder's property. Otherwise own_ provides one,
// and opening again frees it, which ends the life of pointers taken from the earlier block. The
// nothrow allocation turns lack of memory into a null buffer and the answer 0.
int32_t TKRoadBlockReader::opOpen(const CTKUnitCode& unit, int32_t size, uint8_t** holder) {
    opened_ = 1;
    reads_ = 0;
    own_.reset();
    buffer_ = nullptr;
    if (holder != nullptr) {
        buffer_ = *holder;
    } else if (size > 0) {
        own_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
        buffer_ = own_.get();
    }
    if (buffer_ == nullptr || size <= 0) return 0;
    return opReadDataBlock(unit, size, buffer_);
}
