/*
 * Folds the per-leg codes of a route computation into one and keeps the integer list that skips
 * repeats. When memory runs out, both types end up empty or unchanged instead of throwing
 * std::bad_alloc.
 */
#include "pathcore/path_error.h"

#include <new>

TKPathError::TKPathError(int count, const int* codes) {
    if (count <= 0 || codes == nullptr) return;
    try {
        codes_.assign(codes, codes + count);
    } catch (const std::bad_alloc&) {
        codes_.clear();
    }
}

// Kept legs do not count as failed: {0, -5, 16} gives -6, {16, 17} gives -7 and {16} alone gives
// 16.
int TKPathError::opGetErrorCode() const {
    const int count = opGetCount();
    if (count == 0) return PUNKNOWN;
    int failed = 0;
    for (int32_t code : codes_) {
        if (code != PNOERROR && code != PASITIS) ++failed;
    }
    if (failed == 0) return PNOERROR;
    if (failed < count) return PPARTFAIL;
    return count == 1 ? codes_[0] : PNOCOMPUTE;
}

TKIntList::TKIntList(const TKIntList& other) { *this = other; }

TKIntList& TKIntList::operator=(const TKIntList& other) {
    if (this == &other) return *this;
    data_.clear();
    capacity_ = 0;
    if (other.capacity_ <= 0 || other.data_.empty()) return *this;
    try {
        data_.reserve(static_cast<size_t>(other.capacity_));
        data_ = other.data_;
    } catch (const std::bad_alloc&) {
        data_.clear();
        return *this;
    }
    // Set only once the values are in, so that a failed copy stays an empty list without slots.
    capacity_ = other.capacity_;
    return *this;
}

void TKIntList::append(int v) {
    if (!data_.empty() && data_.back() == v) return;
    if (getCount() >= capacity_) {
        try {
            data_.reserve(static_cast<size_t>(capacity_) + 32);
        } catch (const std::bad_alloc&) {
            return;
        }
        capacity_ += 32;
    }
    data_.push_back(v);
}
