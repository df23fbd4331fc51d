/*
 * Stores texts in trees so that they can be found by their beginning or by any later part, and
 * judges entries during a search. InsertText and DeleteText both go through forEachKey, which
 * builds the same entries for either: a zero-padded key followed by a four-byte record number,
 * marked with kSuffixBit when the key starts inside the text. Search must set the query members
 * before runSearch, because searchStart, rangeTest and separatorPastQuery compare against them.
 * matchIds turns an accepted entry into its record and attribute.
 */
#include "poiengine/text_tree.h"

#include "geostore/byte_order.h"
#include "platform/framework/little_endian.h"
#include "platform/text/cp932.h"
#include "poiengine/engine_mode.h"
#include "poiengine/text_key.h"

#include <cstring>

using geostore::tagBE;

namespace poiengine {
namespace {

// The width stops short of the record number, so entries with the same text compare equal whatever
// their record.
int compare50(const uint8_t* a, const uint8_t* b) { return compareKeys(a, 50, b, 50); }
int compare26(const uint8_t* a, const uint8_t* b) { return compareKeys(a, 26, b, 26); }
int compare52(const uint8_t* a, const uint8_t* b) { return compareKeys(a, 52, b, 52); }
int compare28(const uint8_t* a, const uint8_t* b) { return compareKeys(a, 28, b, 28); }

}  // namespace

// The comparison width must match the key width in the same row; 54 is 50 key bytes plus the
// four-byte record number.
const TreeLayout kName1Layout{tagBE("IDX3"), 4060, 54, 54, 75, 75, 38, 38, 38, compare50, false, 50};
const TreeLayout kReading1Layout{tagBE("IDX4"), 4060, 54, 54, 75, 75, 38, 38, 38, compare50, false, 50};
const TreeLayout kKeyword1Layout{tagBE("IDX5"), 4088, 30, 30, 136, 136, 68, 68, 69, compare26, false, 26};
const TreeLayout kName2Layout{tagBE("IDX7"), 4096, 56, 56, 0, 0, 0, 0, 128, compare52, true, 52, 113, 56};
const TreeLayout kReading2Layout{tagBE("IDX8"), 4096, 56, 56, 0, 0, 0, 0, 128, compare52, true, 52, 113, 56};
const TreeLayout kKeyword2Layout{tagBE("IDX9"), 4096, 32, 32, 0, 0, 0, 0, 128, compare28, true, 28, 65, 32};

// Text ABC with record 7 gives ABC with 7, then BC and C with 7 and kSuffixBit. The first result
// other than kOk ends the run, and earlier steps are not undone.
template <class Step>
Result TextTree::forEachKey(const char* text, int32_t record, bool wholeOnly, Step step) {
    const uint32_t field = keyField();
    std::vector<char> key(field, 0);
    const int32_t chars = Normalize(text, key.data(), field);
    if (chars == 0 || key[0] == 0) return kOk;
    std::vector<uint8_t> entry(field + 4, 0);
    std::memcpy(entry.data(), key.data(), std::strlen(key.data()));
    framework::writeU32LE(entry.data() + field, static_cast<uint32_t>(record));
    if (Result r = step(entry.data()); r != kOk) return r;
    if (wholeOnly) return kOk;
    std::size_t start = 0;
    for (int32_t i = 1; i < chars; ++i) {
        const auto lead = static_cast<unsigned char>(key[start]);
        // Steps exactly as Normalize counted, so start stays on a character boundary and never
        // splits a pair.
        start += (text::isCp932LeadByte(lead) && key[start + 1] != 0) ? 2 : 1;
        // The copy below brings no closing zero; without clearing, BC written over ABC would read
        // BCC.
        std::fill(entry.begin(), entry.end(), 0);
        std::memcpy(entry.data(), key.data() + start, std::strlen(key.data() + start));
        framework::writeU32LE(entry.data() + field, static_cast<uint32_t>(record) | kSuffixBit);
        if (Result r = step(entry.data()); r != kOk) return r;
    }
    return kOk;
}

Result TextTree::InsertText(const char* text, int32_t record) {
    if (!isOpen()) return kFileNotOpen;
    const bool wholeOnly = layout().slotted && processInitMode() == 6;
    return forEachKey(text, record, wholeOnly, [this](const uint8_t* e) { return insertEntry(e); });
}

Result TextTree::DeleteText(const char* text, int32_t record) {
    if (!isOpen()) return kFileNotOpen;
    // Suffixes are visited whatever processInitMode returns, unlike in InsertText.
    return forEachKey(text, record, false, [this](const uint8_t* e) { return deleteEntry(e); });
}

Result TextTree::Search(const char* query, int32_t length, const SearchRequest& request) {
    if (!isOpen()) return kOk;
    const uint32_t field = keyField();
    const std::size_t bytes = query ? strnlen(query, field) : 0;
    // No stored key is longer than the key field; such a query finds nothing.
    if (!query || bytes >= field || length <= 0) return kOk;
    // The query is not normalised here, so it must already be in key form: a lower-case a would
    // not match a stored A.
    queryBytes_ = bytes;
    key_.assign(field + 4, 0);
    std::memcpy(key_.data(), query, bytes);
    queryChars_ = keyCharacters(key_.data(), field);
    mode_ = request.options & 0xF;
    return runSearch(request);
}

// Returns the 1-based position of the first match, or 0 for none. Entries ascend, so the first
// greater one ends the scan: for AB among A, ABC, B the result is 2.
uint32_t TextTree::searchStart(const TreeNode& leaf) const {
    const uint32_t field = keyField();
    for (uint32_t i = 1; i <= leaf.count(); ++i) {
        const int c = compareKeyCut(leaf.entry(i), field, key_.data(), field, queryChars_);
        if (c == 0) return i;
        if (c > 0) return 0;
    }
    return 0;
}

Result TextTree::rangeTest(const uint8_t* entry) const {
    const uint32_t field = keyField();
    const int c = compareKeyCut(entry, field, key_.data(), field, queryChars_);
    if (c > 0) return kSearchDone;
    if (c < 0) return kSearchContinue;
    const uint32_t value = framework::readU32LE(entry + field);
    if (mode_ == kMatchExact) {
        // The cut comparison also accepts ABC for query AB; the byte lengths, 3 against 2, tell
        // them apart. Later entries may still match, so the search continues.
        if ((value & kSuffixBit) || strnlen(reinterpret_cast<const char*>(entry), field) != queryBytes_)
            return kSearchContinue;
    } else if (mode_ == kMatchBeginsWith) {
        if (value & kSuffixBit) return kSearchContinue;
    }
    // In other modes suffix entries pass too, so record text ABAB passes twice for query AB.
    return kOk;
}

// A separator that merely begins with the query is not past it, as matching keys may still follow.
bool TextTree::separatorPastQuery(const uint8_t* separator) const {
    return layout().slotted && compareKeyCut(separator, keyField(), key_.data(), keyField(), queryChars_) > 0;
}

Result TextTree::matchIds(const uint8_t* entry, uint32_t& record, uint32_t& attrib) const {
    // Clearing the bit leads whole and suffix entries to the same record. record is set even when
    // the lookup fails, attrib only on success.
    record = framework::readU32LE(entry + keyField()) & ~kSuffixBit;
    RecordIdEntry found;
    if (!ids_) return kFileNotOpen;
    if (Result r = ids_->Find(static_cast<int32_t>(record), found); r != kOk) return r;
    attrib = found.attrib;
    return kOk;
}

}  // namespace poiengine
