/*
 * Reads the toll table image and prices a stretch of route codes with it. Loading checks the
 * offsets and counts of the whole image once and keeps the bytes as they are; the lookups then
 * read big-endian fields straight from them without further bounds checks. A stretch runs through
 * opBeginStretch, opAddCode per code, opEndStretch and opGetTotalFare, in that order. Codes are
 * cut into sections as they arrive, and the sections are mapped to fare codes and priced when the
 * total is asked for.
 */
#include "pathcore/tables/toll_table.h"

#include "geostore/byte_order.h"
#include "pathcore/tables/map_table_file.h"

#include <new>
#include <utility>

using geostore::readU16BE;
using geostore::readU32BE;

namespace {

constexpr size_t kTollHeaderBytes = 16;
constexpr uint32_t kTollTag = TKTollTable::kMagic;

// Subtracts instead of adding at + length, so huge values from the image cannot wrap. An empty
// range that starts exactly at the end fits.
bool fits(uint64_t at, uint64_t length, size_t size) { return at <= size && length <= size - at; }

}  // namespace

bool TKTollTable::opLoad(TKCtlCore& controller) {
    opFree();
    std::vector<uint8_t> bytes;
    if (!pathcore::readMapTable(controller, kTollTag, bytes)) return false;
    return opLoadBytes(std::move(bytes));
}

// Works on local variables until everything has been checked, so a refused image leaves the table
// empty, not half filled. The order of the records is not checked here, though the binary searches
// depend on it.
bool TKTollTable::opLoadBytes(std::vector<uint8_t> bytes) {
    opFree();
    const size_t size = bytes.size();
    const uint8_t* b = bytes.data();
    if (size < kTollHeaderBytes || readU32BE(b) != kMagic) return false;
    const size_t codeMap = readU16BE(b + 4);
    const uint32_t codeMapCount = readU16BE(b + 6);
    const size_t boundaries = readU16BE(b + 8);
    const uint32_t boundaryCount = readU16BE(b + 10);
    const uint64_t directory = readU32BE(b + 12);
    if (!fits(codeMap, 8ull * codeMapCount, size) || !fits(boundaries, 8ull * boundaryCount, size)) return false;
    if (!fits(directory, 4, size)) return false;
    const uint64_t tableCount = readU32BE(b + directory);
    if (!fits(directory + 4, 4 * tableCount, size)) return false;

    std::vector<SFareTable> tables;
    // The count is already limited by the image size, but the memory may still be lacking; that
    // counts as a failed load.
    try {
        tables.reserve(static_cast<size_t>(tableCount));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (uint64_t t = 0; t < tableCount; ++t) {
        const uint64_t at = readU32BE(b + directory + 4 + 4 * t);
        if (!fits(at, 4, size)) return false;
        const uint64_t n = readU32BE(b + at);
        // n x n fares of two bytes: refuse before the square can overflow.
        if (n > size / 4 || (n > 0 && n > size / 2 / n)) return false;
        // After the count come n codes of four bytes and n * n fares of two: for n = 3 that is 12
        // + 18 = 30 bytes, with the fares starting 12 bytes after the codes.
        if (!fits(at + 4, 4 * n + 2 * n * n, size)) return false;
        tables.push_back(SFareTable{static_cast<uint32_t>(n), static_cast<size_t>(at + 4),
                                    static_cast<size_t>(at + 4 + 4 * n)});
    }

    data_ = std::move(bytes);
    codeMap_ = codeMap;
    codeMapCount_ = codeMapCount;
    boundaries_ = boundaries;
    boundaryCount_ = boundaryCount;
    fareTables_ = std::move(tables);
    loaded_ = true;
    return true;
}

// Drops the image and its offsets but leaves a stretch being collected as it is.
void TKTollTable::opFree() {
    loaded_ = false;
    data_.clear();
    data_.shrink_to_fit();
    codeMap_ = boundaries_ = 0;
    codeMapCount_ = boundaryCount_ = 0;
    fareTables_.clear();
}

// Words are signed, so 0xFFFFFFFF reads as -1 and the records must ascend as signed numbers.
int32_t TKTollTable::wordAt(size_t at) const { return static_cast<int32_t>(readU32BE(data_.data() + at)); }

// Searches records of two words by their first word. If several share the key, the index returned
// may be any of them, which opIsBoundary allows for. With a count of 0 the loop is not entered and
// the result is -1.
int64_t TKTollTable::search8(size_t at, uint32_t count, int32_t key) const {
    int64_t low = 0;
    int64_t high = static_cast<int64_t>(count) - 1;
    while (low <= high) {
        const int64_t middle = (low + high) / 2;
        const int32_t k = wordAt(at + 8 * static_cast<size_t>(middle));
        if (k == key) return middle;
        if (k < key) low = middle + 1;
        else high = middle - 1;
    }
    return -1;
}

int64_t TKTollTable::search4(size_t at, uint32_t count, int32_t key) const {
    int64_t low = 0;
    int64_t high = static_cast<int64_t>(count) - 1;
    while (low <= high) {
        const int64_t middle = (low + high) / 2;
        const int32_t k = wordAt(at + 4 * static_cast<size_t>(middle));
        if (k == key) return middle;
        if (k < key) low = middle + 1;
        else high = middle - 1;
    }
    return -1;
}

int32_t TKTollTable::opGetFareCode(int32_t code) const {
    if (!loaded_) return code;
    const int64_t i = search8(codeMap_, codeMapCount_, code);
    return i < 0 ? code : wordAt(codeMap_ + 8 * static_cast<size_t>(i) + 4);
}

// The always-splitting codes are tested before loaded_, so they split even without a table. Pairs
// have a direction: a, b does not imply b, a.
bool TKTollTable::opIsBoundary(int32_t a, int32_t b) const {
    if (a == kAlwaysSplitA || a == kAlwaysSplitB || b == kAlwaysSplitA || b == kAlwaysSplitB) return true;
    if (!loaded_) return false;
    const int64_t found = search8(boundaries_, boundaryCount_, a);
    if (found < 0) return false;
    auto first = [&](int64_t k) { return wordAt(boundaries_ + 8 * static_cast<size_t>(k)); };
    auto second = [&](int64_t k) { return wordAt(boundaries_ + 8 * static_cast<size_t>(k) + 4); };
    if (second(found) == b) return true;
    // The binary search lands on any of a's pairs: walk toward b among them.
    const int64_t step = b < second(found) ? -1 : 1;
    // Turning toward b is enough because pairs with the same first code ascend by their second.
    // The walk ends where a's run ends.
    for (int64_t k = found + step; k >= 0 && k < static_cast<int64_t>(boundaryCount_) && first(k) == a; k += step) {
        if (second(k) == b) return true;
    }
    return false;
}

// The first table listing the entry decides; if it lacks the exit, later tables are not tried.
// Fares are 16-bit, so -1 cannot be mistaken for one.
int32_t TKTollTable::opGetFare(int32_t entry, int32_t exit) const {
    if (!loaded_) return -1;
    for (const SFareTable& t : fareTables_) {
        const int64_t i = search4(t.codes, t.count, entry);
        if (i < 0) continue;
        const int64_t j = search4(t.codes, t.count, exit);
        if (j < 0) return -1;
        // The exit picks the row and the entry the column: with codes 100, 200, 300, the fare 100
        // -> 200 is element 1 * 3 + 0 = 3, and 200 -> 100 is element 1.
        const size_t element = static_cast<size_t>(j) * t.count + static_cast<size_t>(i);
        return readU16BE(data_.data() + t.fares + 2 * element);
    }
    return -1;
}

// 0 in entry_ and last_ stands for "no code yet".
void TKTollTable::opBeginStretch() {
    sections_.clear();
    entry_ = 0;
    exit_ = 0;
    last_ = 0;
}

void TKTollTable::opAddCode(int32_t code) {
    if (entry_ == 0) entry_ = code;
    // A change of highway route settles the fare so far where the table says so. Before the
    // first code there is nothing to settle: the always-splitting codes would otherwise open
    // the stretch with a section that ends at code 0.
    if (last_ != 0 && code / 1000 != last_ / 1000 && opIsBoundary(last_, code)) {
        // The old section ends at the last code and the new one starts at this code, so the step
        // between them belongs to neither.
        exit_ = last_;
        sections_.push_back(SSection{entry_, last_, 0});
        entry_ = code;
    }
    last_ = code;
}

// Closes the section still open and sets last_ to -1, the mark opGetTotalFare looks for.
// opBeginStretch has to come before the next stretch's codes.
void TKTollTable::opEndStretch() {
    exit_ = last_;
    sections_.push_back(SSection{entry_, last_, 0});
    last_ = -1;
}

int TKTollTable::opGetTotalFare(int32_t& total) const {
    if (last_ != -1) {
        total = -1;
        return kNotClosed;
    }
    int result = kAllPriced;
    int64_t sum = 0;
    for (const SSection& s : sections_) {
        const int32_t entry = opGetFareCode(s.entry);
        const int32_t exit = opGetFareCode(s.exit);
        int32_t fare = opGetFare(entry, exit);
        // Some pairs are listed in one direction alone, so the reverse fare stands in when the
        // forward one is missing.
        if (fare == -1) fare = opGetFare(exit, entry);
        if (fare == -1) {
            result = kSomeUnpriced;
            continue;
        }
        sum += fare;
    }
    // The sum is kept in 64 bits and capped at INT32_MAX, so a very long stretch cannot turn
    // negative.
    total = sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
    return result;
}
