#pragma once
// Memory for nodes. A load makes hundreds of thousands of small nodes at once; taking each from
// the general heap cost more than the parse itself. While a load runs, the nodes its thread makes
// are cut from large chunks of one arena instead, and the chunks go back together once the load
// is over and the last of those nodes has been deleted. Nodes made at any other time come from
// the heap. Either kind is deleted the usual way, on any thread, in any order.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace uDOX {

class NodeArena {
public:
    // Under AddressSanitizer every node keeps a heap block of its own, so a node used after its
    // deletion is still caught there.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kEnabled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    static constexpr bool kEnabled = false;
#else
    static constexpr bool kEnabled = true;
#endif
#else
    static constexpr bool kEnabled = true;
#endif

    static void* Allocate(std::size_t size);
    // Run by the node destructor, last: the deallocation that follows learns where the block
    // goes (nodes carry no header that would say).
    static void Leaving(const void* node, bool inArena) noexcept;
    static void Free(void* block) noexcept;
    // Gives back `count` arena nodes of the arena of `node` at once, without their destructors
    // or deallocations: their owner found that nothing of theirs needs either (see ParentNode).
    static void ForgetNodes(const void* node, int64_t count) noexcept;
    // Whether two arena nodes come from one arena; two of one chunk do without looking it up.
    static bool SameArena(const void* a, const void* b) {
        return (reinterpret_cast<uintptr_t>(a) ^ reinterpret_cast<uintptr_t>(b)) < kChunkBytes ||
               OwnerOf(a) == OwnerOf(b);
    }
    // The size of the chunks nodes are cut from; each is aligned to it (see OwnerOf).
    static constexpr std::size_t kChunkBytes = 16 * 1024;

    // Whether `node` is the block this thread's arena handed out last: a node constructor asks,
    // to learn that it lives in an arena.
    static bool IsLatestArenaBlock(const void* node) { return node && node == latestBlock_; }
    // Memory that lives as long as the arena node `node`, cut from its arena while that arena's
    // load runs on this thread; null otherwise (the caller takes heap memory instead).
    static void* TakeBeside(const void* node, std::size_t bytes);
    // Grows `block`, memory of `bytes` cut from the arena of `node`, in place to `newBytes`: at
    // once when the rounding of the cut leaves room, otherwise when it was the last cut from this
    // thread's arena and its chunk has room; false when not.
    static bool ExtendBeside(const void* node, void* block, std::size_t bytes, std::size_t newBytes);
    // A slot of the arena's small table of values its nodes share (the white space between
    // tags repeats a few indentations thousands of times), chosen by `hash`; null when the arena
    // of `node` is not this thread's.
    static void** SharedSlot(const void* node, std::size_t hash) {
        NodeArena* arena = OwnerOf(node);
        return arena == current_ ? &arena->shared_[hash % kSharedSlots] : nullptr;
    }

    // Nodes made on this thread while a scope lives share one arena; a scope opened inside
    // another keeps using the outer one.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        NodeArena* arena_ = nullptr;
    };

    // A heap block of `bytes` given back earlier by a list while this thread's load runs, or
    // null (see TakeListBlock).
    static void* SpareListBlock(std::size_t bytes);
    // Keeps the block for the lists of this thread's load; false when there is no load or no
    // room to keep it.
    static bool KeepListBlock(void* block, std::size_t bytes);

    // Arenas whose chunks are still held, in the whole process.
    static int64_t LiveArenas();

    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;

private:
    NodeArena();
    ~NodeArena();
    void* Take(std::size_t size);
    // The arena of a live arena node, and whether it is the arena of this thread's load.
    static NodeArena* OwnerOf(const void* node) {
        auto chunk = reinterpret_cast<uintptr_t>(node) & ~static_cast<uintptr_t>(kChunkBytes - 1);
        return *reinterpret_cast<NodeArena* const*>(chunk);
    }
    // The arena of this thread's load, and the block it handed out last. Kept here so that the
    // node constructor, which asks for every node, reads them without a call.
    static inline thread_local NodeArena* current_ = nullptr;
    static inline thread_local const void* latestBlock_ = nullptr;
    static NodeArena* Current();
    void Release() noexcept;

    char* regions_ = nullptr;  // the newest region; each links the one before
    char* nextChunk_ = nullptr;  // the next chunk of the newest region
    char* regionEnd_ = nullptr;
    std::size_t regionSize_;
    char* cursor_ = nullptr;
    char* limit_ = nullptr;
    // Spare list blocks by size: 4, 8, 16 and 32 entries (see KeepListBlock).
    static constexpr std::size_t kSpareSizes = 4;
    static constexpr std::size_t kSparesKept = 16;
    void* spares_[kSpareSizes][kSparesKept] = {};
    std::size_t spareCount_[kSpareSizes] = {};
    static constexpr std::size_t kSharedSlots = 32;
    void* shared_[kSharedSlots] = {};
    // The open scope counts as one holder, every node cut from the arena as another; nodes may
    // be deleted on other threads than the one that made them.
    std::atomic<int64_t> holders_{1};
};

}  // namespace uDOX
