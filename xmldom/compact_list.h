#pragma once
// A short list of pointers: the children of one node, the attributes of one element, the
// attributes that share an ID value. Text nodes hold no children, most elements of a loaded
// document hold one child and few attributes, and most ID values are held by one attribute, so
// the list is one word: empty, the single entry itself, or (low bit set) a heap block holding the
// count, the capacity and the entries. A load makes no allocation for a single entry, and every
// node is a word smaller than with a separate count.
//
// Entries are never null (null is the empty list) and point at objects aligned to at least four
// bytes (the low bit marks the block, the next one a block the list does not own: see MoveInto).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace uDOX {

// The heap blocks of the lists. While a load runs on the thread (see NodeArena::Scope), a block
// given back is kept for the next list of the load that grows to its size: a load grows a list
// for nearly every element and gives the block back when the list moves beside its node.
void* TakeListBlock(std::size_t bytes);
void GiveListBlock(void* block, std::size_t bytes) noexcept;

template <typename T>
class CompactList {
    static_assert(std::is_pointer_v<T>);

public:
    CompactList() = default;
    CompactList(const CompactList&) = delete;
    CompactList& operator=(const CompactList&) = delete;
    ~CompactList() {
        if (IsBlock() && !IsBorrowed()) FreeBlock(AsBlock());
    }

    const T* begin() const { return IsBlock() ? Items(AsBlock()) : &one_; }
    const T* end() const { return begin() + size(); }
    std::size_t size() const { return IsBlock() ? AsBlock()->size : (one_ ? 1 : 0); }
    bool empty() const { return size() == 0; }
    T front() const { return *begin(); }
    T back() const { return begin()[size() - 1]; }
    T operator[](std::size_t index) const { return begin()[index]; }
    // Exchanges the entries of two lists (a table of lists grows without copying them).
    void swap(CompactList& other) noexcept { std::swap(one_, other.one_); }
    void Set(std::size_t index, T item) { Data()[index] = item; }

    void push_back(T item) {
        if (IsBlock() && AsBlock()->size < AsBlock()->capacity) {
            Block* block = AsBlock();
            Items(block)[block->size++] = item;
            return;
        }
        Insert(size(), item);
    }
    void Insert(std::size_t index, T item) {
        if (!IsBlock()) {
            if (!one_) {
                one_ = item;
                return;
            }
            T single = one_;
            Block* block = NewBlock(4);
            Items(block)[0] = single;
            block->size = 1;
            one_ = Tag(block);
        }
        Block* block = AsBlock();
        if (block->size == block->capacity) block = Grow(block);
        T* data = Items(block);
        std::copy_backward(data + index, data + block->size, data + block->size + 1);
        data[index] = item;
        ++block->size;
    }
    void Erase(std::size_t index) {
        if (!IsBlock()) {
            one_ = nullptr;
            return;
        }
        Block* block = AsBlock();
        T* data = Items(block);
        std::copy(data + index + 1, data + block->size, data + index);
        --block->size;
    }
    // Takes out every occurrence of `item`.
    void Remove(T item) {
        if (!IsBlock()) {
            if (one_ == item) one_ = nullptr;
            return;
        }
        Block* block = AsBlock();
        T* data = Items(block);
        block->size = static_cast<uint32_t>(std::remove(data, data + block->size, item) - data);
    }
    void clear() {
        if (IsBlock())
            AsBlock()->size = 0;
        else
            one_ = nullptr;
    }
    // Bytes a block of exactly the current entries takes; zero when the list has no block, its
    // block has no room to spare, or it holds fewer than two.
    std::size_t ExactBytes() const {
        if (!IsBlock() || IsBorrowed() || AsBlock()->size < 2 || AsBlock()->size == AsBlock()->capacity) return 0;
        return sizeof(Block) + AsBlock()->size * sizeof(T);
    }
    // Moves the entries into `memory` (ExactBytes long, aligned for pointers), which outlives the
    // list and is not freed by it; the heap block goes. A later growth takes a heap block again.
    void MoveInto(void* memory) {
        Block* old = AsBlock();
        auto* block = static_cast<Block*>(memory);
        block->size = block->capacity = old->size;
        std::copy(Items(old), Items(old) + old->size, Items(block));
        FreeBlock(old);
        one_ = reinterpret_cast<T>(reinterpret_cast<uintptr_t>(block) | kBlockBit | kBorrowedBit);
    }
    // Whether the list holds a heap block it must free.
    bool OwnsBlock() const { return IsBlock() && !IsBorrowed(); }
    // Replaces the list with the entries of `items`.
    void Assign(const std::vector<T>& items) {
        clear();
        for (T item : items) push_back(item);
    }

private:
    struct Block {
        uint32_t size;
        uint32_t capacity;
    };
    static_assert(sizeof(Block) % alignof(T) == 0);

    static T* Items(Block* block) { return reinterpret_cast<T*>(block + 1); }
    static void FreeBlock(Block* block) noexcept { GiveListBlock(block, sizeof(Block) + block->capacity * sizeof(T)); }
    static Block* NewBlock(uint32_t capacity) {
        auto* block = static_cast<Block*>(TakeListBlock(sizeof(Block) + capacity * sizeof(T)));
        block->size = 0;
        block->capacity = capacity;
        return block;
    }
    static constexpr uintptr_t kBlockBit = 1;
    static constexpr uintptr_t kBorrowedBit = 2;
    static T Tag(Block* block) { return reinterpret_cast<T>(reinterpret_cast<uintptr_t>(block) | kBlockBit); }
    bool IsBlock() const { return (reinterpret_cast<uintptr_t>(one_) & kBlockBit) != 0; }
    bool IsBorrowed() const { return (reinterpret_cast<uintptr_t>(one_) & kBorrowedBit) != 0; }
    Block* AsBlock() const {
        return reinterpret_cast<Block*>(reinterpret_cast<uintptr_t>(one_) & ~(kBlockBit | kBorrowedBit));
    }
    T* Data() { return IsBlock() ? Items(AsBlock()) : &one_; }
    Block* Grow(Block* old) {
        Block* grown = NewBlock(std::max<uint32_t>(old->capacity * 2, 4));
        std::copy(Items(old), Items(old) + old->size, Items(grown));
        grown->size = old->size;
        if (!IsBorrowed()) FreeBlock(old);
        one_ = Tag(grown);
        return grown;
    }

    T one_ = nullptr;  // the single entry, or the tagged block
};

}  // namespace uDOX
