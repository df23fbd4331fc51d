/*
 * Fills three kinds of lookup from map data and then answers searches from memory: files by
 * signature, tables and raster classes from a descrambled header, and parent unit records from the
 * unit table. The table, raster and unit loaders empty themselves first and check the counts
 * before storing entries, so a refused load leaves them empty. A unit search goes from the scale
 * mask to a group, then to the unit's code at that group's parent level, then to a record offset.
 */
#include "geofetch/tkcontrol/finders.h"

#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"
#include "platform/framework/little_endian.h"

#include <algorithm>

using geostore::readI32BE;
using geostore::readU16BE;
using geostore::readU32BE;

// ---- FileFinder ------------------------------------------------------------------------------

bool FileFinder::opSearchData(uint32_t signature, std::string* name) const {
    for (const auto& e : entries_) {
        if (e.signature == signature) {
            if (name) *name = e.name;
            return true;
        }
    }
    return false;
}

// Marks are cleared in the list itself, so later counts and indexes see one control file, or none
// if the named file was not one.
void FileFinder::opSelectMapFile(const std::string& name) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const SPeace& e) { return e.name == name; });
    if (it == entries_.end()) return;
    for (auto& e : entries_) {
        // Entries are compared by address, so of two with the same name only the first keeps its
        // mark.
        if (&e != &*it && e.signature == tkcontrol::kControlSignature) e.signature = 0;
    }
}

int FileFinder::opGetMapCount() const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [](const SPeace& e) { return e.signature == tkcontrol::kControlSignature; }));
}

bool FileFinder::opGetMapFileName(int i, std::string& name) const {
    if (i < 0) return false;
    for (const auto& e : entries_) {
        if (e.signature != tkcontrol::kControlSignature) continue;
        // The index counts down on control files only: with CTRL, another file, CTRL, i = 1 gives
        // the third entry.
        if (i-- == 0) {
            name = e.name;
            return true;
        }
    }
    return false;
}

// ---- TableFinder -----------------------------------------------------------------------------

bool TableFinder::opSetData(const uint8_t* header, bool newer) {
    count_ = 0;
    const int count = header[newer ? 0xC7 : 0x9F];
    // 48 entries of 16 bytes from 0x100 end at 0x400, the end of the 1,024 header bytes that carry
    // information.
    if (count > kMaxEntries) return false;
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = header + 0x100 + i * 16;
        SPeace& e = entries_[i];
        e.tag = readU32BE(p);
        e.signature = readU32BE(p + 4);
        e.offset = newer ? framework::readU32LE(p + 8) : readU32BE(p + 8);
        e.pages = readU32BE(p + 12);
    }
    count_ = count;
    return true;
}

int TableFinder::opSearchData(uint32_t tag) const {
    for (int i = 0; i < count_; ++i) {
        if (entries_[i].tag == tag) return i;
    }
    return -1;
}

// ---- RasterInfo ------------------------------------------------------------------------------

bool RasterInfo::opSetData(const uint8_t* header, bool newer) {
    count_ = 0;
    if (!newer) {
        entries_[0] = {0, 1, 0x00F40000};
        entries_[1] = {1, 0, 0x01F00000};
        count_ = 2;
        return true;
    }
    const int count = header[0xC5];
    // Seven entries of 8 bytes from 0xC8 end at 0x100, where the table directory starts.
    if (count > kMaxEntries) return false;
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = header + 0xC8 + i * 8;
        entries_[i] = {readU16BE(p), p[2], readU32BE(p + 4)};
    }
    count_ = count;
    return true;
}

// ---- UnitFinder ------------------------------------------------------------------------------

int UnitFinder::groupOf(uint32_t mask) {
    // The lowest group wins when a mask spans several: 0x00110000 gives 1.
    for (int g = 0; g < 4; ++g) {
        if (mask & kGroupDigits[g]) return g;
    }
    // A mask with bits only below 0x1000 belongs to no group.
    return mask >= 0x10000000u ? 4 : -1;
}

// Starts at the lowest BML level inside the digit and climbs while levels exist, stopping before a
// BML level outside the digit. The run may therefore pass the digit's end: digit 0x000F0000 and
// exist 0x00FF0000 give 0x000F0000 with BML 0x00110000, but 0x00FF0000 with BML 0x00010000.
uint32_t UnitFinder::fnGetScaleMask(uint32_t digit, uint32_t bml, uint32_t exist) {
    if (!(digit & bml)) return 0;
    uint32_t bit = 0x1000;
    while (bit != 0 && !((bit & digit) && (bit & bml))) bit <<= 1;
    if (bit == 0 || !(bit & exist)) return 0;
    uint32_t result = 0;
    while (bit != 0) {
        if ((bit & bml) && !(bit & digit)) break;
        result |= bit;
        bit <<= 1;
        if (!(bit & exist)) break;
    }
    return result & exist;
}

bool UnitFinder::opSetData(const uint8_t* table, size_t length, uint32_t bmlMask, uint32_t existMask) {
    for (auto& g : groups_) g.clear();
    std::fill(std::begin(levelMasks_), std::end(levelMasks_), 0u);
    if (table == nullptr || length < 16) return false;
    int counts[kGroups];
    size_t total = 0;
    for (int g = 0; g < kGroups; ++g) {
        counts[g] = static_cast<int16_t>(readU16BE(table + 6 + 2 * g));
        if (counts[g] < 0) return false;
        total += static_cast<size_t>(counts[g]);
    }
    // The full length is checked before a group is resized: counts 2, 0, 1, 0, 0 need 16 + 3 * 12
    // = 52 bytes.
    if (16 + total * 12 > length) return false;
    const uint8_t* p = table + 16;
    for (int g = 0; g < kGroups; ++g) {
        groups_[g].resize(static_cast<size_t>(counts[g]));
        for (auto& e : groups_[g]) {
            e = {readI32BE(p), readI32BE(p + 4), readU32BE(p + 8)};
            p += 12;
        }
        levelMasks_[g] = fnGetScaleMask(kGroupDigits[g], bmlMask, existMask);
    }
    return true;
}

uint32_t UnitFinder::opGetSMSMask() const {
    uint32_t mask = 0;
    for (int g = 0; g < kGroups; ++g) {
        if (!groups_[g].empty()) mask |= kGroupDigits[g];
    }
    return mask;
}

// Binary search over the parent's code; it relies on the table's order, which loading does not
// check. The offset is written only on a match.
uint32_t UnitFinder::opCheckUnit(const CTKUnitCode& unit, uint32_t* offset) const {
    const int g = groupOf(unit.mask);
    if (g < 0) return 0;
    const CTKUnitCode parent = unit.opGetNewScale(kParentMasks[g]);
    const auto& entries = groups_[g];
    int low = 0;
    int high = static_cast<int>(entries.size()) - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const SPeace& e = entries[static_cast<size_t>(mid)];
        if (parent.x == e.x && parent.y == e.y) {
            if (offset) *offset = e.offset;
            return levelMasks_[g];
        }
        if (parent.x < e.x || (parent.x == e.x && parent.y < e.y)) {
            high = mid - 1;
        } else {
            low = mid + 1;
        }
    }
    return 0;
}

// The corners are unit codes at the group's parent level, not at the level of the mask passed in.
bool UnitFinder::opGetUnitRange(uint32_t mask, TKAbsPoint* low, TKAbsPoint* high) const {
    const int g = groupOf(mask);
    if (g < 0 || groups_[g].empty()) return false;
    TKAbsPoint lo(groups_[g][0].x, groups_[g][0].y);
    TKAbsPoint hi = lo;
    // Entries are sorted by x first, so the extreme y values can lie anywhere and the whole group
    // is scanned.
    for (const auto& e : groups_[g]) {
        lo.x = std::min(lo.x, e.x);
        lo.y = std::min(lo.y, e.y);
        hi.x = std::max(hi.x, e.x);
        hi.y = std::max(hi.y, e.y);
    }
    if (low) *low = lo;
    if (high) *high = hi;
    return true;
}
