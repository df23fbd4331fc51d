#pragma once
// The command-device interfaces the IPS-5000's type library declares beside the positioning
// contract. No device answers them (QueryInterface fails with E_NOINTERFACE); their ids and
// values are kept for the clients and tools that name them.
//
//   ICommandDevice: get/put DeviceNum (1), get DeviceName (2), get DeviceCaps (3, CDDEVCAPS),
//                   get DeviceStatus (4, CDDEVSTATUS), Load (5), Unload (6), Reset (7),
//                   Start (8), Stop (9), get DeviceClassID (10, CDDEVCLASS)
//   ICommandEvents: CommandReceived(long lResult) (1), DeviceTrace(CDDEVTRACE, long, long) (2)
#include "platform/com/guid.h"

#include <cstdint>

namespace positioning {

inline constexpr com::IID IID_ICommandDevice = com::guid("{93DB8C40-B118-11D2-8B76-00805F5DCAF1}");
inline constexpr com::IID IID_ICommandEvents = com::guid("{93DB8C41-B118-11D2-8B76-00805F5DCAF1}");

enum CDDEVCAPS : int32_t {
    CDDEVCAPS_NONE = 0,
    CDDEVCAPS_POWER = 1,
    CDDEVCAPS_DIRECTION = 2,
    CDDEVCAPS_MENU = 4,
    CDDEVCAPS_ZOOM = 8,
    CDDEVCAPS_GPS = 16,
    CDDEVCAPS_CUSTOM = 128,
};

enum CDDEVSTATUS : int32_t {
    CDDEVSTATUS_NODEVICE = 0,
    CDDEVSTATUS_READY = 1,
    CDDEVSTATUS_BUSY = 2,
    CDDEVSTATUS_LOADING = 3,
    CDDEVSTATUS_DISABLE = 4,
};

enum CDDEVCLASS : int32_t {
    CDDEVCLASS_NULL = 0,
    CDDEVCLASS_PHS = 1,
    CDDEVCLASS_GPS = 2,
};

enum CDDEVTRACE : int32_t {
    CDDEVTRACE_STATUS = 1,
    CDDEVTRACE_RUN = 2,
    CDDEVTRACE_WAIT = 3,
    CDDEVTRACE_END = 4,
    CDDEVTRACE_ERROR = 5,
    CDDEVTRACE_CUSTOM = 4096,
};

}  // namespace positioning
