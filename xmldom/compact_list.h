#pragma once
// A short list of pointers: the children of one node, the attributes of one element, the
// attributes that share an ID value. Text nodes hold no children, most elements of a loaded
// document hold one child and few attributes, and most ID values are held by one attribute, so
// a single entry is kept in place and only longer lists take a heap array: a load makes no
// allocation for either, and the list is smaller than a vector.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace uDOX {

template <typename T>
class CompactList {
    static_assert(std::is_pointer_v<T>);

public:
    CompactList() = default;
    CompactList(const CompactList&) = delete;
    CompactList& operator=(const CompactList&) = delete;
    ~CompactList() {
        if (capacity_ > 1) delete[] many_;
    }

    const T* begin() const { return capacity_ > 1 ? many_ : &one_; }
    const T* end() const { return begin() + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T front() const { return *begin(); }
    T back() const { return begin()[size_ - 1]; }
    T operator[](std::size_t index) const { return begin()[index]; }
    void Set(std::size_t index, T item) { Data()[index] = item; }

    void push_back(T item) {
        if (size_ == capacity_) Grow();
        Data()[size_++] = item;
    }
    void Insert(std::size_t index, T item) {
        if (size_ == capacity_) Grow();
        T* data = Data();
        std::copy_backward(data + index, data + size_, data + size_ + 1);
        data[index] = item;
        ++size_;
    }
    void Erase(std::size_t index) {
        T* data = Data();
        std::copy(data + index + 1, data + size_, data + index);
        --size_;
    }
    // Takes out every occurrence of `item`.
    void Remove(T item) {
        T* data = Data();
        size_ = static_cast<uint32_t>(std::remove(data, data + size_, item) - data);
    }
    void clear() { size_ = 0; }
    // Replaces the list with the entries of `items`.
    void Assign(const std::vector<T>& items) {
        clear();
        for (T item : items) push_back(item);
    }

private:
    T* Data() { return capacity_ > 1 ? many_ : &one_; }
    void Grow() {
        uint32_t capacity = capacity_ > 1 ? capacity_ * 2 : 4;
        T* grown = new T[capacity];
        std::copy(begin(), end(), grown);
        if (capacity_ > 1) delete[] many_;
        many_ = grown;
        capacity_ = capacity;
    }

    union {
        T one_ = nullptr;
        T* many_;
    };
    uint32_t size_ = 0;
    uint32_t capacity_ = 1;  // 1: the entry sits in one_
};

}  // namespace uDOX
