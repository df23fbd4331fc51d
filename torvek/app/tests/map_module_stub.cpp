// A stand-in for the map control module with the export table's names, built twice: once lacking
// an export nobody here calls (CalcSurface) and once lacking one the program calls (SetHost). Its
// home setters remember the values they were given.
#include <cstdint>

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int32_t homeLongitude = 0;
int32_t homeLatitude = 0;
int32_t host = 0;
}  // namespace

STUB_EXPORT void* LoadSpotFromFile(const char*) { return nullptr; }
STUB_EXPORT double CalcDistance(const void*, int32_t) { return 0; }
#ifndef STUB_LACKS_CALC_SURFACE
STUB_EXPORT double CalcSurface(const void*, int32_t) { return 0; }
#endif
STUB_EXPORT int32_t MovePoints(void*, int32_t, int32_t) { return 0; }
STUB_EXPORT int32_t GetHomeLongitude() { return homeLongitude; }
STUB_EXPORT int32_t GetHomeLatitude() { return homeLatitude; }
STUB_EXPORT int32_t SetHomeLongitude(int32_t v) {
    const int32_t old = homeLongitude;
    homeLongitude = v;
    return old;
}
STUB_EXPORT int32_t SetHomeLatitude(int32_t v) {
    const int32_t old = homeLatitude;
    homeLatitude = v;
    return old;
}
STUB_EXPORT int32_t GetRouteMemorySize() { return 0; }
STUB_EXPORT int32_t SetRouteMemorySize(int32_t) { return 0; }
STUB_EXPORT void* GetDefaultLabelFont() { return nullptr; }
STUB_EXPORT void SetDefaultLabelFont(void*) {}
STUB_EXPORT void* GetDefaultTextFont() { return nullptr; }
STUB_EXPORT void SetDefaultTextFont(void*) {}
STUB_EXPORT void LoadTorvek2ObjectBlock() {}
#ifndef STUB_LACKS_SET_HOST
STUB_EXPORT void SetHost(int32_t kind) { host = kind; }
#endif
STUB_EXPORT int32_t StubHost() { return host; }
