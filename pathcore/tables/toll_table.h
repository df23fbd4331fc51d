#pragma once
// The toll table of the map data ("TOLL"): which highway codes share a fare code, at which pairs
// of codes a fare is settled, and the fare matrices; and the accumulator that turns the highway
// codes of a route, stretch by stretch, into charged sections and their total fare.
//
// Layout (big-endian; offsets from the table start):
//
//   offset  width  field
//   0       u32    magic "TOLL" (0x544F4C4C)
//   4       u16    offset of the code map
//   6       u16    code-map entry count
//   8       u16    offset of the boundary-pair table
//   10      u16    boundary-pair count
//   12      u32    offset of the fare-table directory
//
//   code map        8 bytes each, sorted by highway code: u32 highway code, u32 fare code
//   boundary pairs  8 bytes each, sorted by first code, then second: u32 code, u32 code
//   directory       u32 table count T, then T x u32 offset of a fare table
//   fare table      u32 code count n; n x u32 fare codes, sorted; n x n u16 fares, row by
//                   exit code, column by entry code: entry i to exit j is element j * n + i
//
// Codes are compared as signed 32-bit numbers. A highway code divided by 1000 is the number of
// the highway route it belongs to.
//
// Every offset and count is checked at load against the bytes actually read; a table that
// does not fit is refused as a whole, and the lookups then find nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

class TKCtlCore;

class TKTollTable {
public:
    static constexpr uint32_t kMagic = 0x544F4C4C;  // "TOLL"
    // Route changes at these codes always settle a fare, whatever the boundary pairs say.
    static constexpr int32_t kAlwaysSplitA = 2007010;
    static constexpr int32_t kAlwaysSplitB = 2006080;

    // Results of opGetTotalFare.
    enum : int { kAllPriced = 0, kSomeUnpriced = 1, kNotClosed = 2 };

    struct SSection {
        int32_t entry = 0;
        int32_t exit = 0;
        int32_t reserved = 0;  // kept zero
    };

    TKTollTable() = default;
    TKTollTable(const TKTollTable&) = delete;
    TKTollTable& operator=(const TKTollTable&) = delete;
    ~TKTollTable() = default;

    // Reads and checks the "TOLL" table of the map data; false when it is not listed, cannot be
    // read, or is damaged (nothing is loaded then).
    bool opLoad(TKCtlCore& controller);
    // Checks and takes table bytes already in memory (what opLoad does after reading).
    bool opLoadBytes(std::vector<uint8_t> bytes);
    void opFree();
    bool opIsLoaded() const { return loaded_; }

    // ---- the accumulator -----------------------------------------------------------------
    void opBeginStretch();
    void opAddCode(int32_t code);
    void opEndStretch();
    // kAllPriced or kSomeUnpriced with the sum of the priced sections in `total`; kNotClosed
    // (total -1) while a stretch is open.
    int opGetTotalFare(int32_t& total) const;
    int opGetSectionCount() const { return static_cast<int>(sections_.size()); }
    const SSection& opGetSection(int i) const { return sections_[static_cast<size_t>(i)]; }

    // ---- lookups -------------------------------------------------------------------------
    // The fare code of a highway code; a code the map does not list is its own fare code.
    int32_t opGetFareCode(int32_t code) const;
    // True when a route change from a to b settles a fare.
    bool opIsBoundary(int32_t a, int32_t b) const;
    // The fare from entry fare code a to exit fare code b in the first fare table that lists
    // a; -1 when there is none or it does not list b.
    int32_t opGetFare(int32_t entry, int32_t exit) const;

    int opGetCodeMapCount() const { return static_cast<int>(codeMapCount_); }
    int opGetBoundaryCount() const { return static_cast<int>(boundaryCount_); }
    int opGetFareTableCount() const { return static_cast<int>(fareTables_.size()); }

private:
    struct SFareTable {
        uint32_t count = 0;
        size_t codes = 0;  // offsets into data_
        size_t fares = 0;
    };
    // Index of the 8-byte record whose first word is `key` in the sorted run at `at`; -1 absent.
    int64_t search8(size_t at, uint32_t count, int32_t key) const;
    // Index of `key` in a sorted run of u32 codes; -1 absent.
    int64_t search4(size_t at, uint32_t count, int32_t key) const;
    int32_t wordAt(size_t at) const;

    std::vector<uint8_t> data_;
    bool loaded_ = false;
    size_t codeMap_ = 0;
    size_t boundaries_ = 0;
    uint32_t codeMapCount_ = 0;
    uint32_t boundaryCount_ = 0;
    std::vector<SFareTable> fareTables_;

    std::vector<SSection> sections_;
    int32_t entry_ = 0;
    int32_t exit_ = 0;
    int32_t last_ = 0;  // -1 once a stretch is closed
};
