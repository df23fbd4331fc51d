#include "geostore/model/model_frame.h"

#include "geostore/model/global_sync.h"

#include <atomic>
#include <mutex>

namespace {

// Each value is read on its own, without the lock: every point and size conversion of every
// drawing thread reads them, several times an object, and a lock here made the drawing threads
// queue on the global lock that loads of map units hold. A change happens under the lock, so a
// reader holding the lock still sees the values of one change together.
struct ModelFrame {
    std::atomic<int32_t> baseLongitude{0};
    std::atomic<int32_t> baseLatitude{0};
    std::atomic<int32_t> baseWidth{1505};
    std::atomic<int32_t> baseHeight{1693};
    std::atomic<int32_t> baseScale{125};
};

ModelFrame& frame() {
    static ModelFrame f;
    return f;
}

}  // namespace

void SetDefaultBaseCoordinate(int32_t longitude, int32_t latitude) {
    std::lock_guard<std::recursive_mutex> lock(*GetGlobalSyncObject());
    frame().baseLongitude.store(longitude);
    frame().baseLatitude.store(latitude);
}

void SetDefaultBaseUnit(int32_t width, int32_t height, int32_t scale) {
    std::lock_guard<std::recursive_mutex> lock(*GetGlobalSyncObject());
    frame().baseWidth.store(width);
    frame().baseHeight.store(height);
    frame().baseScale.store(scale);
}

int32_t GetDefaultBaseLongitude() { return frame().baseLongitude.load(); }
int32_t GetDefaultBaseLatitude() { return frame().baseLatitude.load(); }
int32_t GetDefaultBaseWidth() { return frame().baseWidth.load(); }
int32_t GetDefaultBaseHeight() { return frame().baseHeight.load(); }
int32_t GetDefaultBaseScale() { return frame().baseScale.load(); }
