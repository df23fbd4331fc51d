#pragma once
// The finders the controller fills from the map data: the folder's map files by signature, the
// table directory of the control file's header, and the index of the parent unit records.
#include "geostore/geometry/tk_point.h"
#include "geostore/unit_code.h"
#include "tkcontrol_export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The map files of a folder, in folder order, with their signatures (0 once a file has lost
// its control-file mark). Names are kept whole, whatever their length.
class TKCONTROL_EXPORT FileFinder {
public:
    struct SPeace {
        uint32_t signature = 0;
        std::string name;
    };

    int opGetCount() const { return static_cast<int>(entries_.size()); }
    SPeace& operator[](int i) { return entries_.at(static_cast<size_t>(i)); }
    const SPeace& operator[](int i) const { return entries_.at(static_cast<size_t>(i)); }
    void opAppendData(uint32_t signature, const std::string& name) { entries_.push_back({signature, name}); }
    // The first file with the signature; its name goes to `name` when given.
    bool opSearchData(uint32_t signature, std::string* name) const;
    // Keeps the control-file mark only on the named file (byte for byte); nothing changes when
    // the name is not listed.
    void opSelectMapFile(const std::string& name);
    int opGetMapCount() const;
    // The i-th control file, 0-based in list order.
    bool opGetMapFileName(int i, std::string& name) const;

private:
    std::vector<SPeace> entries_;
};

// Table directory of a control file's header: up to 48 entries {tag, file signature, byte
// offset, size in pages}.
class TKCONTROL_EXPORT TableFinder {
public:
    static constexpr int kMaxEntries = 48;
    struct SPeace {
        uint32_t tag = 0;
        uint32_t signature = 0;
        uint32_t offset = 0;
        uint32_t pages = 0;
    };

    // From a descrambled 2,048-byte header. A count above 48, which the header has no room
    // for, is refused (false, directory left empty).
    bool opSetData(const uint8_t* header, bool newer);
    int opSearchData(uint32_t tag) const;
    int opGetCount() const { return count_; }
    const SPeace& operator[](int i) const { return entries_[static_cast<size_t>(i)]; }

private:
    int count_ = 0;
    SPeace entries_[kMaxEntries];
};

// Raster classes of the map data: up to 7 entries {class number, default flag, scale mask}.
class TKCONTROL_EXPORT RasterInfo {
public:
    static constexpr int kMaxEntries = 7;
    struct SPeace {
        uint16_t rasterClass = 0;
        uint8_t isDefault = 0;
        uint32_t scaleMask = 0;
    };

    // Newer layout: the count at 0xC5 and entries from 0xC8; a count above 7 is refused.
    // Older layout: the two fixed classes.
    bool opSetData(const uint8_t* header, bool newer);
    int opGetCount() const { return count_; }
    const SPeace& operator[](int i) const { return entries_[static_cast<size_t>(i)]; }

private:
    int count_ = 0;
    SPeace entries_[kMaxEntries];
};

// Index of the parent unit records ("MPUF"):
//
//   offset  width  field
//   0       6      not read
//   6       5x u16 counts of groups 0-4 (signed: at most 32767 each)
//   16      12 each the entries of group 0, then groups 1-4: i32 x, i32 y of the parent unit code
//                  at the group's parent mask, u32 offset of the parent record in the control
//                  file; sorted by x, then y, ascending and signed within a group
//
// Groups: 0 masks 0x0000F000, 1 0x000F0000, 2 0x00F00000, 3 0x0F000000, 4 0xF0000000; the
// parent level of a group is the lowest bit of its digit.
class TKCONTROL_EXPORT UnitFinder {
public:
    struct SPeace {
        int32_t x = 0;
        int32_t y = 0;
        uint32_t offset = 0;
    };
    static constexpr int kGroups = 5;
    static constexpr uint32_t kGroupDigits[kGroups] = {0x0000F000, 0x000F0000, 0x00F00000, 0x0F000000, 0xF0000000};
    static constexpr uint32_t kParentMasks[kGroups] = {0x00001000, 0x00010000, 0x00100000, 0x01000000, 0x10000000};

    // Reads the table (its bytes are copied); false when a count is negative or the entries do
    // not fit the bytes, leaving the index empty.
    bool opSetData(const uint8_t* table, size_t length, uint32_t bmlMask, uint32_t existMask);
    uint32_t opGetSMSMask() const;
    // The level mask of the unit's group when its parent record is listed (offset receives the
    // record's offset), else 0.
    uint32_t opCheckUnit(const CTKUnitCode& unit, uint32_t* offset) const;
    bool opGetUnitRange(uint32_t mask, TKAbsPoint* low, TKAbsPoint* high) const;
    // Group of a scale mask, -1 when none.
    static int groupOf(uint32_t mask);
    int count(int group) const { return static_cast<int>(groups_[group].size()); }
    uint32_t levelMask(int group) const { return levelMasks_[group]; }

private:
    static uint32_t fnGetScaleMask(uint32_t digit, uint32_t bml, uint32_t exist);

    std::vector<SPeace> groups_[kGroups];
    uint32_t levelMasks_[kGroups] = {};
};
