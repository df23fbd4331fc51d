/*
 * Keeps sorted vectors of 32-bit ids for binary search and the standard set algorithms, so each
 * write has to preserve ascending order. Single ids go in by lower-bound insert; runs and the
 * results of Or and And go through mergeIn, which builds a new vector and swaps it in. CSDList
 * also tracks a byte count of its own that moves in steps. The filter class holds two such vectors
 * and picks one by the prefecture bits of the value.
 */
#include "poiengine/sd_list.h"

#include <algorithm>
#include <iterator>
#include <new>

using namespace poiengine;

namespace {

// Steps up from the present capacity until count ids of 4 bytes fit, and does not step down. From
// 32768, 10000 ids need 40000 bytes and give 65536.
int32_t capacityFor(int32_t capacity, size_t count) {
    int64_t c = capacity;
    while (c < int64_t(count) * 4) c += CSDList::kStepBytes;
    return static_cast<int32_t>(c);
}

}  // namespace

CSDList::CSDList() { ids_.reserve(kStepBytes / 4); }

CSDList::CSDList(const CSDList& other) : capacity_(other.capacity_), ids_(other.ids_) {
    if (!other.hasBlock_) capacity_ = kStepBytes;
}

CSDList& CSDList::operator=(const CSDList& other) {
    if (this == &other) return *this;
    try {
        // Only this copy can run out of memory, so it comes before the swap and before capacity_
        // changes.
        std::vector<uint32_t> copy = other.hasBlock_ ? other.ids_ : std::vector<uint32_t>{};
        ids_.swap(copy);
        capacity_ = other.hasBlock_ ? other.capacity_ : kStepBytes;
        hasBlock_ = true;
    } catch (const std::bad_alloc&) {
        // The old ids stay, consistent with their capacity.
    }
    return *this;
}

int32_t CSDList::AddList(uint32_t id) {
    if (!hasBlock_) return kListWithoutBlock;
    auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (it != ids_.end() && *it == id) return kOk;
    const size_t at = size_t(it - ids_.begin());
    try {
        if (capacity_ < int64_t(ids_.size() + 1) * 4) {
            // Reserving comes before the count changes, so a failure leaves capacity_ as it was.
            // With 8192 ids in 32768 bytes the next id needs 32772, and the count goes to 65536.
            ids_.reserve(size_t(capacity_ + kStepBytes) / 4);
            capacity_ += kStepBytes;
        }
        ids_.insert(ids_.begin() + at, id);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    return kOk;
}

int32_t CSDList::DeleteList(int32_t index) {
    if (!hasBlock_ || index <= 0 || index > GetNumOfList()) return kListEmpty;
    ids_.erase(ids_.begin() + (index - 1));
    // Gives back a step only when the ids fill less than the next smaller size: at 65536, 8192 ids
    // keep it and 8191 (32764 bytes) drop it to 32768. At one step the right side is 0, so the
    // capacity stays there.
    if (int64_t(ids_.size()) * 4 < capacity_ - kStepBytes) capacity_ -= kStepBytes;
    return kOk;
}

uint32_t CSDList::GetRecordID(int32_t index) const {
    if (index <= 0 || index > GetNumOfList()) return 0;
    return ids_[size_t(index - 1)];
}

int32_t CSDList::mergeIn(const std::vector<uint32_t>& ascending) {
    if (!hasBlock_) return kListWithoutBlock;
    try {
        std::vector<uint32_t> merged;
        merged.reserve(ids_.size() + ascending.size());
        std::set_union(ids_.begin(), ids_.end(), ascending.begin(), ascending.end(), std::back_inserter(merged));
        // set_union keeps repeats found within one input, so duplicates inside ascending are
        // removed here.
        merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
        const int32_t capacity = capacityFor(capacity_, merged.size());
        ids_.swap(merged);
        capacity_ = capacity;
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    return kOk;
}

int32_t CSDList::addSorted(const std::vector<uint32_t>& ascending) { return mergeIn(ascending); }

void CSDList::clear() {
    ids_.clear();
    capacity_ = kStepBytes;
    hasBlock_ = true;
}

// Without memory for the merge the list stays as it was.
CSDList& CSDList::Or(const CSDList& a, const CSDList& b) {
    try {
        // Built apart from ids_, so a or b may be this list itself.
        std::vector<uint32_t> both;
        std::set_union(a.ids_.begin(), a.ids_.end(), b.ids_.begin(), b.ids_.end(), std::back_inserter(both));
        mergeIn(both);
    } catch (const std::bad_alloc&) {
    }
    return *this;
}

CSDList& CSDList::And(const CSDList& a, const CSDList& b) {
    try {
        std::vector<uint32_t> common;
        std::set_intersection(a.ids_.begin(), a.ids_.end(), b.ids_.begin(), b.ids_.end(),
                              std::back_inserter(common));
        mergeIn(common);
    } catch (const std::bad_alloc&) {
    }
    return *this;
}

namespace {

constexpr uint32_t kPrefectureBits = 0x3F000000;
constexpr uint32_t kAttribMatchMask = 0xC0FFFFFF;

bool insertSorted(std::vector<uint32_t>& set, uint32_t value) {
    auto it = std::lower_bound(set.begin(), set.end(), value);
    if (it != set.end() && *it == value) return false;
    set.insert(it, value);
    return true;
}

bool holds(const std::vector<uint32_t>& set, uint32_t value) {
    return std::binary_search(set.begin(), set.end(), value);
}

}  // namespace

int32_t CSDSubList::AddList(uint32_t value) {
    if (value & kPrefectureBits) {
        // Six bits can hold up to 63, so codes 48 to 63 have to be refused. 0x1A000123 gives 26
        // and is kept as 0x1A000000, without its low bits.
        const uint32_t code = (value & kPrefectureBits) >> 24;
        if (code > 47) return kBadArgument;
        if (prefectures_.size() >= size_t(kMaxPrefectures)) return kListFull;
        insertSorted(prefectures_, code << 24);
        return kOk;
    }
    const uint32_t id = value & kAttribMatchMask;
    if (attribs_.size() >= size_t(kMaxAttribs)) return kListFull;
    insertSorted(attribs_, id);
    return kOk;
}

int32_t CSDSubList::DeleteList(uint32_t value) {
    std::vector<uint32_t>& set = (value & kPrefectureBits) ? prefectures_ : attribs_;
    const uint32_t key = (value & kPrefectureBits) ? (value & kPrefectureBits) : (value & kAttribMatchMask);
    if (set.empty()) return kListEmpty;
    auto it = std::lower_bound(set.begin(), set.end(), key);
    if (it != set.end() && *it == key) set.erase(it);
    return kOk;
}

bool CSDSubList::MatchAttrib(uint32_t attribId) const {
    return (prefectures_.empty() || holds(prefectures_, attribId & kPrefectureBits)) &&
           (attribs_.empty() || holds(attribs_, attribId & kAttribMatchMask));
}
