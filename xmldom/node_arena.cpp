#include "xmldom/node_arena.h"

#include <cstdint>
#include <new>

#include "xmldom/node.h"

namespace uDOX {
namespace {

// Nodes hold pointers and integers only, so pointer alignment is all they need.
constexpr std::size_t kAlign = sizeof(void*);
static_assert(alignof(Node) <= kAlign);
// Each chunk is aligned to its size, so a node finds its arena from its own address and carries
// no header of its own. The chunks are cut from larger regions (an aligned allocation per chunk
// costs the C library far more), starting small so a document of a few nodes holds little.
constexpr std::size_t kChunk = NodeArena::kChunkBytes;
constexpr std::size_t kFirstRegion = 64 * 1024;
// Regions stop growing at 128 KB: the unused tail of the newest region is part of the load's
// peak (a megabyte left a tenth of a 5 MB file's tree unused), and one aligned allocation per
// 128 KB costs nothing a load would notice.
constexpr std::size_t kLargestRegion = 128 * 1024;
// Values larger than this take a heap block of their own instead of most of a chunk.
constexpr std::size_t kLargestBeside = kChunk / 8;

// The node whose destructor ran last on this thread, and whether it lives in an arena: the
// deallocation that follows a destructor learns from it where the block goes.
thread_local const void* leavingNode = nullptr;
thread_local bool leavingInArena = false;
std::atomic<int64_t> liveArenas{0};

constexpr std::size_t RoundUp(std::size_t size) { return (size + kAlign - 1) & ~(kAlign - 1); }

}  // namespace

NodeArena::NodeArena() : regionSize_(kFirstRegion) { liveArenas.fetch_add(1, std::memory_order_relaxed); }

namespace {

// The first chunk of a region links the regions, after its arena pointer.
constexpr std::size_t kChunkHeader = RoundUp(sizeof(NodeArena*));
char*& NextRegion(char* region) { return *reinterpret_cast<char**>(region + kChunkHeader); }

}  // namespace

namespace {

// The spare class of a list block of `bytes` (a count and 4, 8, 16 or 32 entries), or -1.
int SpareClass(std::size_t bytes) {
    constexpr std::size_t kHeader = 2 * sizeof(uint32_t);
    for (int i = 0; i < 4; ++i)
        if (bytes == kHeader + (std::size_t{4} << i) * sizeof(void*)) return i;
    return -1;
}

}  // namespace

void* NodeArena::SpareListBlock(std::size_t bytes) {
    NodeArena* arena = current_;
    int kind = SpareClass(bytes);
    if (!arena || kind < 0 || arena->spareCount_[kind] == 0) return nullptr;
    return arena->spares_[kind][--arena->spareCount_[kind]];
}

bool NodeArena::KeepListBlock(void* block, std::size_t bytes) {
    NodeArena* arena = current_;
    int kind = SpareClass(bytes);
    if (!arena || kind < 0 || arena->spareCount_[kind] == kSparesKept) return false;
    arena->spares_[kind][arena->spareCount_[kind]++] = block;
    return true;
}

void* TakeListBlock(std::size_t bytes) {
    if (void* block = NodeArena::SpareListBlock(bytes)) return block;
    return ::operator new(bytes);
}

void GiveListBlock(void* block, std::size_t bytes) noexcept {
    if (!NodeArena::KeepListBlock(block, bytes)) ::operator delete(block);
}

NodeArena::~NodeArena() {
    while (regions_) {
        char* next = NextRegion(regions_);
        ::operator delete(static_cast<void*>(regions_), std::align_val_t{kChunk});
        regions_ = next;
    }
    liveArenas.fetch_sub(1, std::memory_order_relaxed);
}

void* NodeArena::Take(std::size_t size) {
    if (static_cast<std::size_t>(limit_ - cursor_) < size) {
        if (static_cast<std::size_t>(regionEnd_ - nextChunk_) < kChunk) {
            // Regions are aligned to the chunk size, so every byte of them goes to chunks.
            auto* region = static_cast<char*>(::operator new(regionSize_, std::align_val_t{kChunk}));
            NextRegion(region) = regions_;
            regions_ = region;
            nextChunk_ = region;
            regionEnd_ = region + regionSize_;
            if (regionSize_ < kLargestRegion) regionSize_ *= 2;
        }
        char* chunk = nextChunk_;
        nextChunk_ += kChunk;
        *reinterpret_cast<NodeArena**>(chunk) = this;
        cursor_ = chunk + kChunkHeader + (chunk == regions_ ? sizeof(char*) : 0);
        limit_ = chunk + kChunk;
    }
    void* block = cursor_;
    cursor_ += size;
    return block;
}

void NodeArena::Release() noexcept {
    if (holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void* NodeArena::Allocate(std::size_t size) {
    NodeArena* arena = current_;
    if (!arena || RoundUp(size) > kLargestBeside) return ::operator new(size);
    void* block = arena->Take(RoundUp(size));
    arena->holders_.fetch_add(1, std::memory_order_relaxed);
    latestBlock_ = block;
    return block;
}

void NodeArena::Leaving(const void* node, bool inArena) noexcept {
    leavingNode = node;
    leavingInArena = inArena;
}

void NodeArena::Free(void* node) noexcept {
    if (!node) return;
    // Without a destructor just before (a constructor that failed), the block is an arena's
    // only when it is the one handed out last.
    bool inArena = node == leavingNode ? leavingInArena : node == latestBlock_;
    leavingNode = nullptr;
    if (node == latestBlock_) latestBlock_ = nullptr;
    if (inArena)
        OwnerOf(node)->Release();  // the block itself goes back with its chunk
    else
        ::operator delete(node);
}

void NodeArena::ForgetNodes(const void* node, int64_t count) noexcept {
    NodeArena* arena = OwnerOf(node);
    if (arena->holders_.fetch_sub(count, std::memory_order_acq_rel) == count) delete arena;
}

NodeArena* NodeArena::Current() { return current_; }

void* NodeArena::TakeBeside(const void* node, std::size_t bytes) {
    NodeArena* arena = OwnerOf(node);
    if (arena != current_ || RoundUp(bytes) > kLargestBeside) return nullptr;
    return arena->Take(RoundUp(bytes));
}

bool NodeArena::ExtendBeside(const void* node, void* block, std::size_t bytes, std::size_t newBytes) {
    // The block was cut rounded up: what fits the rounding needs nothing more.
    if (RoundUp(newBytes) <= RoundUp(bytes)) return true;
    NodeArena* arena = OwnerOf(node);
    if (arena != current_) return false;
    char* end = static_cast<char*>(block) + RoundUp(bytes);
    std::size_t grown = RoundUp(newBytes) - RoundUp(bytes);
    if (end != arena->cursor_ || static_cast<std::size_t>(arena->limit_ - arena->cursor_) < grown) return false;
    arena->cursor_ += grown;
    return true;
}

NodeArena::Scope::Scope() {
    if (!kEnabled || current_) return;
    arena_ = new NodeArena;
    current_ = arena_;
}

NodeArena::Scope::~Scope() {
    if (!arena_) return;
    current_ = nullptr;
    for (std::size_t kind = 0; kind < kSpareSizes; ++kind)
        while (arena_->spareCount_[kind] > 0) ::operator delete(arena_->spares_[kind][--arena_->spareCount_[kind]]);
    // The last node handed out may go without a deallocation (see ForgetNodes), or on another
    // thread, and its arena with it: a heap node made later at its address must not pass for it.
    latestBlock_ = nullptr;
    arena_->Release();
}

int64_t NodeArena::LiveArenas() { return liveArenas.load(std::memory_order_relaxed); }

}  // namespace uDOX
