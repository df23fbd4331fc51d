#include "geostore/scale_level.h"

#include "geostore/global_sync.h"

#include <mutex>

namespace {

constexpr int32_t kRealScales[geostore::kScaleLevelCount] = {
    6400000, 3200000, 1600000, 800000, 400000, 200000, 100000,
    50000,   25000,   12500,   6250,   3125,   1563,   782};

struct ModelFrame {
    int32_t baseLongitude = 0;
    int32_t baseLatitude = 0;
    int32_t baseWidth = 1505;
    int32_t baseHeight = 1693;
    int32_t baseScale = 125;
};

ModelFrame& frame() {
    static ModelFrame f;
    return f;
}

template <class F>
auto underLock(F f) {
    std::lock_guard<std::recursive_mutex> lock(*GetGlobalSyncObject());
    return f(frame());
}

}  // namespace

int GetScaleLevelFromMomScale(int32_t realScale) {
    // Each level serves the real scales from its own R up to, not including, the R above.
    for (int level = 0; level < geostore::kScaleLevelCount - 1; ++level) {
        if (realScale > kRealScales[level + 1]) return level;
    }
    return geostore::kScaleLevelCount - 1;
}

uint32_t GetTorvekScale(int32_t realScale) { return geostore::scaleMaskOfLevel(GetScaleLevelFromMomScale(realScale)); }

int32_t GetMomScale(uint32_t scaleMask) {
    for (int level = 0; level < geostore::kScaleLevelCount; ++level) {
        if (scaleMask == geostore::scaleMaskOfLevel(level)) return kRealScales[level];
    }
    return geostore::kDefaultRealScale;
}

int32_t GetMomScaleFromScaleLevel(int32_t level) {
    if (level < 0 || level >= geostore::kScaleLevelCount) return geostore::kDefaultRealScale;
    return kRealScales[level];
}

int32_t MulDiv64(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    // 128 bits: the doubled product of two 32-bit values can reach 2^63.
    const __int128 doubled = static_cast<__int128>(a) * b * 2;
    const __int128 q = doubled / c;
    const __int128 rounded = q >= 0 ? (q + 1) / 2 : (q - 1) / 2;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned __int128>(rounded)));
}

void SetDefaultBaseCoordinate(int32_t longitude, int32_t latitude) {
    underLock([&](ModelFrame& f) {
        f.baseLongitude = longitude;
        f.baseLatitude = latitude;
    });
}

void SetDefaultBaseUnit(int32_t width, int32_t height, int32_t scale) {
    underLock([&](ModelFrame& f) {
        f.baseWidth = width;
        f.baseHeight = height;
        f.baseScale = scale;
    });
}

int32_t GetDefaultBaseLongitude() { return underLock([](ModelFrame& f) { return f.baseLongitude; }); }
int32_t GetDefaultBaseLatitude() { return underLock([](ModelFrame& f) { return f.baseLatitude; }); }
int32_t GetDefaultBaseWidth() { return underLock([](ModelFrame& f) { return f.baseWidth; }); }
int32_t GetDefaultBaseHeight() { return underLock([](ModelFrame& f) { return f.baseHeight; }); }
int32_t GetDefaultBaseScale() { return underLock([](ModelFrame& f) { return f.baseScale; }); }
