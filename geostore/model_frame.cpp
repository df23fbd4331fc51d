/*
 * Keeps one process-wide base frame (an origin, a unit size and a scale), which two setters
 * replace in groups and the getters read one value at a time. Every access goes through underLock,
 * which takes the global lock before it touches the shared record.
 */
#include "geostore/model_frame.h"

#include "geostore/global_sync.h"

#include <mutex>

namespace {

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

// Each getter locks on its own, so a longitude and a latitude read by two calls can come from
// different settings unless the caller holds the global lock, which is recursive, across both.
int32_t GetDefaultBaseLongitude() { return underLock([](ModelFrame& f) { return f.baseLongitude; }); }
int32_t GetDefaultBaseLatitude() { return underLock([](ModelFrame& f) { return f.baseLatitude; }); }
int32_t GetDefaultBaseWidth() { return underLock([](ModelFrame& f) { return f.baseWidth; }); }
int32_t GetDefaultBaseHeight() { return underLock([](ModelFrame& f) { return f.baseHeight; }); }
int32_t GetDefaultBaseScale() { return underLock([](ModelFrame& f) { return f.baseScale; }); }
