#include "xmldom/node_arena.h"

#include <new>

namespace uDOX {
namespace {

// Every block starts with the arena it came from (null: the heap); the header keeps the node
// behind it at the alignment plain new gives.
constexpr std::size_t kHeader = alignof(std::max_align_t);
constexpr std::size_t kFirstChunk = 64 * 1024;
constexpr std::size_t kLargestChunk = 4 * 1024 * 1024;

thread_local NodeArena* current = nullptr;
std::atomic<int64_t> liveArenas{0};

std::size_t RoundUp(std::size_t size) { return (size + kHeader - 1) & ~(kHeader - 1); }

}  // namespace

struct NodeArena::Chunk {
    Chunk* next;
    std::size_t size;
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
    if (static_cast<std::size_t>(limit_ - cursor_) < size) {
        // Chunks grow with the document, so a small load holds little and a large one few chunks.
        std::size_t bytes = RoundUp(sizeof(Chunk)) + (size > nextChunk_ ? size : nextChunk_);
        auto* chunk = static_cast<Chunk*>(::operator new(bytes));
        chunk->next = chunks_;
        chunk->size = bytes;
        chunks_ = chunk;
        cursor_ = reinterpret_cast<char*>(chunk) + RoundUp(sizeof(Chunk));
        limit_ = reinterpret_cast<char*>(chunk) + bytes;
        if (nextChunk_ < kLargestChunk) nextChunk_ *= 2;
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
    return block + kHeader;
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
    if (current) return;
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
