#include "pathcore/path_error.h"

#include <algorithm>
#include <new>

TKPathError::TKPathError(int count, const int* codes) { copyFrom(count, codes); }

TKPathError::TKPathError(const TKPathError& other) { copyFrom(other.count_, other.codes_); }

TKPathError& TKPathError::operator=(const TKPathError& other) {
    if (this != &other) {
        Clear();
        copyFrom(other.count_, other.codes_);
    }
    return *this;
}

TKPathError::~TKPathError() { Clear(); }

void TKPathError::Clear() {
    delete[] codes_;
    codes_ = nullptr;
    count_ = 0;
}

void TKPathError::copyFrom(int count, const int* codes) {
    if (count <= 0 || codes == nullptr) return;
    codes_ = new (std::nothrow) int32_t[static_cast<size_t>(count)];
    if (codes_ == nullptr) return;
    std::copy(codes, codes + count, codes_);
    count_ = count;
}

int TKPathError::opGetErrorCode() const {
    if (count_ == 0) return PUNKNOWN;
    if (count_ < 0) return PNOERROR;
    int failed = 0;
    for (int i = 0; i < count_; ++i) {
        if (codes_[i] != PNOERROR && codes_[i] != PASITIS) ++failed;
    }
    if (failed == 0) return PNOERROR;
    if (failed < count_) return PPARTFAIL;
    return count_ == 1 ? codes_[0] : PNOCOMPUTE;
}

TKIntList::TKIntList(const TKIntList& other) { *this = other; }

TKIntList& TKIntList::operator=(const TKIntList& other) {
    if (this == &other) return *this;
    delete[] data_;
    data_ = nullptr;
    capacity_ = 0;
    count_ = 0;
    if (other.capacity_ <= 0 || other.count_ <= 0) return *this;
    data_ = new (std::nothrow) int32_t[static_cast<size_t>(other.capacity_)];
    if (data_ == nullptr) return *this;
    capacity_ = other.capacity_;
    count_ = other.count_;
    std::copy(other.data_, other.data_ + count_, data_);
    return *this;
}

TKIntList::~TKIntList() { delete[] data_; }

void TKIntList::append(int v) {
    if (count_ > 0 && data_[count_ - 1] == v) return;
    if (count_ >= capacity_) {
        int32_t* grown = new (std::nothrow) int32_t[static_cast<size_t>(capacity_) + 32];
        if (grown == nullptr) return;
        std::copy(data_, data_ + count_, grown);
        delete[] data_;
        data_ = grown;
        capacity_ += 32;
    }
    data_[count_++] = v;
}
