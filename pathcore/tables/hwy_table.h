#pragma once
// The highway name table of the map data ("HWYT") and the highway probe, which names the
// facility codes of a route's highway nodes and prices the route's highway stretches.
//
// Layout (big-endian; offsets from the table start):
//
//   offset  width  field
//   0       u32    magic "HWYT" (0x48575954)
//   4       u32    group count G
//   8       u32    offset of the name area
//   12      4      not read
//   16      8 x G  group records, sorted by group key:
//                    +0 u16 group key: facility code / 1000
//                    +2 u16 entry bound: index of the group's last entry (entry count - 1)
//                    +4 u16 offset of the group's entry table
//                    +6 2   not read
//
//   entry (4 bytes; a group's entries follow each other, sorted by entry key)
//     +0 u16 entry key: facility code % 1000
//     +2 u16 offset of the name within the name area
//
//   name area: zero-terminated Shift-JIS names
//
// Every group's entries, every name offset and every name's terminating zero are checked at
// load against the bytes actually read; a table that fails is refused as a whole, so a lookup
// never reads past the table.
#include "pathcore/path_error.h"
#include "pathcore/tables/toll_table.h"

#include <cstdint>
#include <vector>

class TKCtlCore;

class TKHwyTable {
public:
    static constexpr uint32_t kMagic = 0x48575954;  // "HWYT"

    TKHwyTable() = default;
    TKHwyTable(const TKHwyTable&) = delete;
    TKHwyTable& operator=(const TKHwyTable&) = delete;
    ~TKHwyTable() = default;

    // Reads and checks the "HWYT" table of the map data; false when it is not listed, cannot
    // be read, or is damaged (nothing is loaded then).
    bool fnLoad(TKCtlCore& controller);
    // Checks and takes table bytes already in memory (what fnLoad does after reading).
    bool fnLoadBytes(std::vector<uint8_t> bytes);
    void fnFree();

    // The facility's zero-terminated Shift-JIS name; null when the code is not listed or no
    // table is loaded.
    const char* opGetName(int32_t code) const;
    int32_t opGetGroupCount() const { return groupCount_; }
    bool opIsLoaded() const { return names_ != nullptr; }

private:
    int32_t groupCount_ = 0;  // 0 while nothing usable is loaded
    std::vector<uint8_t> data_;
    const uint8_t* names_ = nullptr;
};

class TKHwyProbe {
public:
    TKHwyProbe() = default;
    TKHwyProbe(const TKHwyProbe&) = delete;
    TKHwyProbe& operator=(const TKHwyProbe&) = delete;
    ~TKHwyProbe() = default;

    // Loads both tables of the map data; true only when both load.
    bool opOpen(TKCtlCore& controller);
    void opClearCodes() { codes_.clear(); }
    const char* opGetName(int32_t code) const { return names_.opGetName(code); }
    // Appends a facility code of the route; -1 marks a point off the highway network. A code
    // equal to the last one is not repeated.
    void opAddCode(int32_t code) { codes_.append(code); }
    bool opHasFare() const { return codes_.getCount() >= 2; }
    // Prices every stretch of the code list (runs between -1 marks) and writes the sum of the
    // fares found to `total`. False, with `total` untouched, for fewer than two codes; false,
    // with the partial total written, when a section had no fare.
    bool opComputeFare(int32_t& total);

    const TKIntList& opGetCodes() const { return codes_; }
    const TKHwyTable& opGetNameTable() const { return names_; }
    TKTollTable& opGetTollTable() { return tolls_; }

private:
    TKHwyTable names_;
    TKTollTable tolls_;
    TKIntList codes_;
};
