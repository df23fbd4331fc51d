#pragma once
// The values every positioning device and its clients agree on: capability and state codes,
// datum codes, the contract's result codes and error texts.
#include "platform/com/hresult.h"

#include <cstdint>

namespace positioning {

enum PDDEVCAPS : int32_t {
    PDDEVCAPS_NONE = 0,
    PDDEVCAPS_TIME = 1,
    PDDEVCAPS_LATITUDE = 2,
    PDDEVCAPS_LONGITUDE = 4,
    PDDEVCAPS_ALTITUDE = 8,
    PDDEVCAPS_VELOCITY = 16,
    PDDEVCAPS_DIRECTION = 32,
    PDDEVCAPS_LEVEL = 64,
    PDDEVCAPS_SELFPOS = 256,
    PDDEVCAPS_BUDYPOS = 512,
    PDDEVCAPS_INTERVAL = 4096,
};

// What every device of the suite can measure: 4223.
constexpr int32_t kDeviceCapabilities = PDDEVCAPS_TIME | PDDEVCAPS_LATITUDE | PDDEVCAPS_LONGITUDE |
                                        PDDEVCAPS_ALTITUDE | PDDEVCAPS_VELOCITY | PDDEVCAPS_DIRECTION |
                                        PDDEVCAPS_LEVEL | PDDEVCAPS_INTERVAL;

enum PDDEVSTATUS : int32_t {
    PDDEVSTATUS_NODEVICE = 0,
    PDDEVSTATUS_READY = 1,
    PDDEVSTATUS_BUSY = 2,
    PDDEVSTATUS_LOADING = 3,
    PDDEVSTATUS_DISABLE = 4,
};

enum PDDEVCLASS : int32_t {
    PDDEVCLASS_NULL = 0,
    PDDEVCLASS_PHS = 1,
    PDDEVCLASS_GPS = 2,
};

enum PDDEVTRACE : int32_t {
    PDDEVTRACE_STATUS = 1,
    PDDEVTRACE_RUN = 2,
    PDDEVTRACE_WAIT = 3,
    PDDEVTRACE_END = 4,
    PDDEVTRACE_ERROR = 5,
    PDDEVTRACE_CUSTOM = 4096,
};

enum tagDATUM : int32_t {
    DATUM_WGS84 = 1,
    DATUM_WGS72 = 2,
    DATUM_TOKYO = 3,
    DATUM_NORTHAMERICA = 4,
};

// The device is not loaded (Load failed, or a call that needs a loaded device).
constexpr com::HRESULT kDeviceNotLoaded = static_cast<com::HRESULT>(0x800A0044u);
// A measurement is pending or the device is loading.
constexpr com::HRESULT kDeviceBusy = static_cast<com::HRESULT>(0x800A03E9u);

inline constexpr const char* kCannotLoadDeviceText = "Cannot load device.\n";
inline constexpr const char* kWriteThreadNotCreatedText = "Write thread not created.\n";

}  // namespace positioning
