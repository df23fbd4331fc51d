/*
 * Keeps tiles in a recency list, with a hash index of iterators into it, so lookup, promotion and
 * eviction need no scan. List, index and byte total change together under one mutex.
 */
#include "chartview/control/draw/tile_cache.h"

#include <functional>

namespace chartview::draw {

size_t TileCache::KeyHash::operator()(const Key& k) const {
    size_t h = std::hash<std::string>()(k.look);
    // Column takes the high 32 bits, row the low 32; without the unsigned cast, row -1 would
    // sign-extend and flip every column bit.
    h ^= std::hash<int64_t>()((int64_t{k.column} << 32) ^ static_cast<uint32_t>(k.row)) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

std::optional<QImage> TileCache::find(const Key& key) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    // Splicing relinks the node in place, so the iterator held by the index stays valid.
    lru_.splice(lru_.begin(), lru_, it->second);
    return it->second->tile;
}

void TileCache::insert(const Key& key, const QImage& tile) {
    std::lock_guard lock(mutex_);
    // A tile already under this key leaves first, because emplace would keep the old iterator.
    if (auto it = index_.find(key); it != index_.end()) {
        bytes_ -= it->second->tile.sizeInBytes();
        lru_.erase(it->second);
        index_.erase(it);
    }
    lru_.push_front(Entry{key, tile});
    index_.emplace(key, lru_.begin());
    bytes_ += tile.sizeInBytes();
    trimLocked();
}

// The caller must hold the mutex, which is not recursive.
void TileCache::trimLocked() {
    // The newest tile stays even when it alone passes the bound.
    while (bytes_ > limit_ && lru_.size() > 1) {
        Entry& last = lru_.back();
        bytes_ -= last.tile.sizeInBytes();
        // Erase from the index before pop_back destroys the key that `last` refers to.
        index_.erase(last.key);
        lru_.pop_back();
    }
}

void TileCache::clear() {
    std::lock_guard lock(mutex_);
    index_.clear();
    lru_.clear();
    bytes_ = 0;
}

void TileCache::setByteLimit(int64_t bytes) {
    std::lock_guard lock(mutex_);
    limit_ = bytes;
    trimLocked();
}

int64_t TileCache::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

int TileCache::count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(lru_.size());
}

}  // namespace chartview::draw
