#include "xmldom/node_arena.h"

#include <new>

#include "xmldom/node.h"

namespace uDOX {
namespace {

// Every block starts with the arena it came from (null: the heap). Nodes hold pointers and
// integers only, so pointer alignment is all they need.
constexpr std::size_t kHeader = sizeof(void*);
static_assert(alignof(Node) <= kHeader);
// Chunks stay below the size the C library maps afresh for every request, so a program that
// loads again and again reuses memory it already touched instead of faulting in new pages.
// They start small, so a document of a few nodes holds little.
constexpr std::size_t kFirstChunk = 4 * 1024;
constexpr std::size_t kChunk = 64 * 1024;

thread_local NodeArena* current = nullptr;
thread_local const void* latestArenaBlock = nullptr;
std::atomic<int64_t> liveArenas{0};

constexpr std::size_t RoundUp(std::size_t size) { return (size + kHeader - 1) & ~(kHeader - 1); }

}  // namespace

struct NodeArena::Chunk {
    Chunk* next;
};

NodeArena::NodeArena() : nextChunk_(kFirstChunk) { liveArenas.fetch_add(1, std::memory_order_relaxed); }

NodeArena::~NodeArena() {
    while (chunks_) {
        Chunk* next = chunks_->next;
        ::operator delete(static_cast<void*>(chunks_));
        chunks_ = next;
    }
    liveArenas.fetch_sub(1, std::memory_order_relaxed);
}

void* NodeArena::Take(std::size_t size) {
    constexpr std::size_t kChunkHeader = RoundUp(sizeof(Chunk));
    if (static_cast<std::size_t>(limit_ - cursor_) < size) {
        std::size_t bytes = size + kChunkHeader > nextChunk_ ? size + kChunkHeader : nextChunk_;
        if (nextChunk_ < kChunk) nextChunk_ *= 2;
        auto* chunk = static_cast<Chunk*>(::operator new(bytes));
        chunk->next = chunks_;
        chunks_ = chunk;
        cursor_ = reinterpret_cast<char*>(chunk) + kChunkHeader;
        limit_ = reinterpret_cast<char*>(chunk) + bytes;
    }
    void* block = cursor_;
    cursor_ += size;
    return block;
}

void NodeArena::Release() noexcept {
    if (holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void* NodeArena::Allocate(std::size_t size) {
    std::size_t total = kHeader + RoundUp(size);
    NodeArena* arena = current;
    char* block;
    if (arena) {
        block = static_cast<char*>(arena->Take(total));
        arena->holders_.fetch_add(1, std::memory_order_relaxed);
    } else {
        block = static_cast<char*>(::operator new(total));
    }
    *reinterpret_cast<NodeArena**>(block) = arena;
    if (arena) latestArenaBlock = block + kHeader;
    return block + kHeader;
}

bool NodeArena::IsLatestArenaBlock(const void* node) { return node && node == latestArenaBlock; }

NodeArena* NodeArena::OwnerOf(const void* node) {
    return *reinterpret_cast<NodeArena* const*>(static_cast<const char*>(node) - kHeader);
}

NodeArena* NodeArena::Current() { return current; }

void* NodeArena::TakeBeside(const void* node, std::size_t bytes) {
    NodeArena* arena = OwnerOf(node);
    if (!arena || arena != current) return nullptr;
    return arena->Take(RoundUp(bytes));
}

bool NodeArena::ExtendBeside(const void* node, void* block, std::size_t bytes, std::size_t newBytes) {
    NodeArena* arena = OwnerOf(node);
    if (!arena || arena != current) return false;
    char* end = static_cast<char*>(block) + RoundUp(bytes);
    std::size_t grown = RoundUp(newBytes) - RoundUp(bytes);
    if (end != arena->cursor_ || static_cast<std::size_t>(arena->limit_ - arena->cursor_) < grown) return false;
    arena->cursor_ += grown;
    return true;
}

void NodeArena::Free(void* node) noexcept {
    if (!node) return;
    char* block = static_cast<char*>(node) - kHeader;
    NodeArena* arena = *reinterpret_cast<NodeArena**>(block);
    if (arena)
        arena->Release();  // the block itself goes back with its chunk
    else
        ::operator delete(static_cast<void*>(block));
}

NodeArena::Scope::Scope() {
    if (!kEnabled || current) return;
    arena_ = new NodeArena;
    current = arena_;
}

NodeArena::Scope::~Scope() {
    if (!arena_) return;
    current = nullptr;
    arena_->Release();
}

int64_t NodeArena::LiveArenas() { return liveArenas.load(std::memory_order_relaxed); }

}  // namespace uDOX
