#pragma once
// Drawn pictures of the map, tile by tile: square pieces of the global pixel plane (see
// pixel_frame.h), kept by what they show (the look of the drawing: scale, resolution, layers,
// colours, the model frame and the data generation) and their place on the plane. A scroll then
// draws only the tiles that came into view. Bounded by bytes; the least recently used go first.
// Safe to use from the pass worker and the GUI thread at once.
#include <QtGui/QImage>

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace chartview::draw {

class TileCache {
public:
    static constexpr int kTileSize = 512;

    struct Key {
        std::string look;
        int32_t column = 0;
        int32_t row = 0;
        bool operator==(const Key&) const = default;
    };

    explicit TileCache(int64_t byteLimit = 96ll << 20) : limit_(byteLimit) {}

    std::optional<QImage> find(const Key& key);
    void insert(const Key& key, const QImage& tile);
    void clear();
    // A smaller bound drops tiles at once.
    void setByteLimit(int64_t bytes);
    int64_t bytes() const;
    int count() const;

private:
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    struct Entry {
        Key key;
        QImage tile;
    };
    void trimLocked();

    mutable std::mutex mutex_;
    int64_t limit_;
    int64_t bytes_ = 0;
    std::list<Entry> lru_;  // most recently used first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
};

}  // namespace chartview::draw
