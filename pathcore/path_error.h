#pragma once
// Result codes of the route search and the small value types that cross the library's
// boundary: the per-leg result list, a growable list of integers and the candidate-link record.
#include "pathcore_export.h"
#include "geostore/unit_code.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Every step of the route search answers one of these; 0 is success.
enum EPathError : int32_t {
    PNOERROR = 0,
    PSHORTWORK = -8,     // the per-leg arrays of a route computation did not fit
    PNOCOMPUTE = -7,     // several legs, all failed
    PPARTFAIL = -6,      // some legs failed
    PASITIS = -5,        // leg kept as given; a success
    PRETRY = -4,         // top search failed below level 3: retry one level higher
    PTOOFAR = -3,        // too far apart for the levels of the map data
    PCANCEL = -2,
    PUNKNOWN = -1,
    RNOTFOUND = 16,
    RNOLINK = 17,        // no road near the point at any scale
    RNOSTART = 18,
    RNOEND = 19,
    PNOROUTE = 32,       // open list ran empty, or no unit grid
    PSHORTBUFFER = 33,   // work pool too small, or a neighbour unit not loadable
    PSHORTFRONT = 34,    // open-list nodes used up
    PSHORTLINK = 35,     // seeds, hand-over records or path records not made
    PTOOLARGE = 36,      // search area of more than 256 units
    CILLEGAL = 48,
    CSHORTBUFFER = 49,
    CSHORTTEMP = 50,
    CSHORTLINK = 51,
    CSHORTNODE = 52,
};

// The codes of a route computation, one per leg.
class PATHCORE_EXPORT TKPathError {
public:
    TKPathError() = default;
    // Empty for a count of 0 or less, no codes, or no room for them.
    TKPathError(int count, const int* codes);

    void Clear() { codes_.clear(); }
    int opGetCount() const { return static_cast<int>(codes_.size()); }
    int operator[](int i) const { return codes_[static_cast<std::size_t>(i)]; }
    // The folded code: -1 empty, 0 all legs succeeded (kept legs count as success), -6 some
    // failed, -7 several and all failed, a single failed leg's own code.
    int opGetErrorCode() const;
    operator int() const { return opGetErrorCode(); }

private:
    std::vector<int32_t> codes_;
};

// A growable list of integers that never appends a value equal to its last one.
class PATHCORE_EXPORT TKIntList {
public:
    TKIntList() = default;
    // A copy holds the values and as many slots; a list without values copies as one without slots.
    TKIntList(const TKIntList& other);
    TKIntList& operator=(const TKIntList& other);

    // A value that finds no room is dropped.
    void append(int v);
    void clear() { data_.clear(); }
    int getCode(int i) const { return data_[static_cast<std::size_t>(i)]; }
    int getCount() const { return static_cast<int>(data_.size()); }
    // The slots taken, in steps of 32.
    int getCapacity() const { return capacity_; }

private:
    int32_t capacity_ = 0;
    std::vector<int32_t> data_;
};

// A candidate link near a point, or a link at which one search level hands over to the next.
struct PATHCORE_EXPORT STransLink {
    enum Word { kLink = 0, kTailNode, kChain, kPoint, kFraction, kChain2, kPoint2, kTailNode2 };

    CTKUnitCode unit;
    uint8_t index = 0;
    int8_t direction = 0;
    uint8_t active = 0;
    uint8_t heading = 0;
    uint16_t words[8] = {};
    uint32_t measure = 0;

    STransLink() = default;
    STransLink(const STransLink&) = default;
    STransLink& operator=(const STransLink&) = default;
    ~STransLink() = default;
};
