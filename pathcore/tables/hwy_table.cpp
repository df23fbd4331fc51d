/*
 * Looks up facility names in a checked table image and adds up the fares of a route's highway
 * stretches. Loading validates the counts and offsets once, so that opGetName can follow them
 * without further tests. A lookup is two binary searches, first for the group and then for the
 * entry within it, and both depend on ascending keys. The probe collects codes first;
 * opComputeFare then feeds them to the toll table one stretch at a time.
 */
#include "pathcore/tables/hwy_table.h"

#include "geostore/byte_order.h"
#include "pathcore/tables/map_table_file.h"

#include <algorithm>
#include <utility>

using geostore::readU16BE;
using geostore::readU32BE;

namespace {

constexpr size_t kHwyHeaderBytes = 16;
constexpr size_t kGroupBytes = 8;
constexpr size_t kEntryBytes = 4;

}  // namespace

// ---- TKHwyTable ----------------------------------------------------------------------------

bool TKHwyTable::fnLoad(TKCtlCore& controller) {
    fnFree();
    std::vector<uint8_t> bytes;
    if (!pathcore::readMapTable(controller, kMagic, bytes)) return false;
    return fnLoadBytes(std::move(bytes));
}

bool TKHwyTable::fnLoadBytes(std::vector<uint8_t> bytes) {
    // Freeing first means that a refused table leaves the object empty instead of holding the
    // previous one.
    fnFree();
    const size_t size = bytes.size();
    const uint8_t* b = bytes.data();
    if (size < kHwyHeaderBytes || readU32BE(b) != kMagic) return false;
    const uint64_t groups = readU32BE(b + 4);
    const uint64_t nameArea = readU32BE(b + 8);
    // Dividing the remaining bytes avoids an overflowing product, and the header test above keeps
    // the subtraction from wrapping. A 40-byte table has room for (40 - 16) / 8 = 3 groups.
    if (groups > INT32_MAX || groups > (size - kHwyHeaderBytes) / kGroupBytes) return false;
    if (nameArea > size) return false;
    // A name starting before the table's last zero byte ends inside the table.
    const auto lastZero = std::find(bytes.rbegin(), bytes.rend(), uint8_t{0});
    // This is the index of the last zero byte: with 10 bytes and the last zero at index 7, the
    // distance to rend() is 8, less 1 gives 7. A table without a zero also gives 0 here, which is
    // why the loop tests rend() separately.
    const uint64_t terminated = lastZero == bytes.rend() ? 0 : static_cast<uint64_t>(bytes.rend() - lastZero - 1);
    for (uint64_t g = 0; g < groups; ++g) {
        const uint8_t* record = b + kHwyHeaderBytes + kGroupBytes * g;
        // The record stores the last index, so a group has at least one entry and up to 65536.
        const uint64_t entries = uint64_t{readU16BE(record + 2)} + 1;
        const uint64_t at = readU16BE(record + 4);
        if (at > size || entries * kEntryBytes > size - at) return false;
        for (uint64_t e = 0; e < entries; ++e) {
            const uint64_t name = nameArea + readU16BE(b + at + kEntryBytes * e + 2);
            if (name >= size || lastZero == bytes.rend() || name > terminated) return false;
        }
    }
    data_ = std::move(bytes);
    groupCount_ = static_cast<int32_t>(groups);
    // names_ points into data_, so it is set after the move and must be reset whenever data_
    // changes.
    names_ = data_.data() + nameArea;
    return true;
}

void TKHwyTable::fnFree() {
    groupCount_ = 0;
    names_ = nullptr;
    data_.clear();
    data_.shrink_to_fit();
}

const char* TKHwyTable::opGetName(int32_t code) const {
    if (names_ == nullptr) return nullptr;
    // Code 12345 splits into group 12 and entry 345. For -1 the division gives group 0 and entry
    // -1, which no unsigned key equals, so the result is null.
    const int32_t groupKey = code / 1000;
    const int32_t entryKey = code % 1000;
    const uint8_t* b = data_.data();

    int32_t low = 0;
    // Without groups this is -1 and the loop is skipped.
    int32_t high = groupCount_ - 1;
    const uint8_t* group = nullptr;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const uint8_t* record = b + kHwyHeaderBytes + kGroupBytes * static_cast<size_t>(middle);
        const int32_t key = readU16BE(record);
        if (key == groupKey) {
            group = record;
            break;
        }
        if (key < groupKey) low = middle + 1;
        else high = middle - 1;
    }
    if (group == nullptr) return nullptr;

    const uint8_t* entries = b + readU16BE(group + 4);
    low = 0;
    high = readU16BE(group + 2);  // the last entry's index: searched inclusively
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const uint8_t* entry = entries + kEntryBytes * static_cast<size_t>(middle);
        const int32_t key = readU16BE(entry);
        if (key == entryKey) return reinterpret_cast<const char*>(names_ + readU16BE(entry + 2));
        if (key < entryKey) low = middle + 1;
        else high = middle - 1;
    }
    return nullptr;
}

// ---- TKHwyProbe ----------------------------------------------------------------------------

bool TKHwyProbe::opOpen(TKCtlCore& controller) {
    // Both loads run before the results are combined; a failed name table does not keep the tolls
    // from loading, and names stay available when only the tolls fail.
    const bool names = names_.fnLoad(controller);
    const bool tolls = tolls_.opLoad(controller);
    return names && tolls;
}

// The codes 100, 200, -1, 300 make two stretches: the -1 closes the first, 300 opens the second,
// and the end of the list closes that one. An unpriced stretch does not stop the loop, so later
// fares still count.
bool TKHwyProbe::opComputeFare(int32_t& total) {
    const int count = codes_.getCount();
    if (count < 2) return false;
    int64_t sum = 0;
    bool result = true;
    bool open = false;
    // Closes the open stretch and adds its fare; false when a section of it had no fare.
    auto close = [&]() {
        tolls_.opEndStretch();
        open = false;
        // -1 stands for no fare written. A fare that was written is added even when the stretch is
        // not fully priced.
        int32_t fare = -1;
        const int priced = tolls_.opGetTotalFare(fare);
        if (fare != -1) sum += fare;
        return priced == TKTollTable::kAllPriced;
    };
    // The sum is kept in 64 bits and capped at INT32_MAX only when written out.
    auto written = [&]() { return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum); };
    for (int i = 0; i < count; ++i) {
        const int32_t code = codes_.getCode(i);
        if (code != -1) {
            if (!open) {
                tolls_.opBeginStretch();
                open = true;
            }
            tolls_.opAddCode(code);
        } else if (open) {
            if (!close()) result = false;
        } else {
            // A leading -1: the stretch opens now and stays empty until a code follows.
            tolls_.opBeginStretch();
            open = true;
        }
    }
    if (open && !close()) {
        total = written();
        return false;
    }
    total = written();
    return result;
}
