#pragma once
// The positioning-device contract as clients and devices see it: the interfaces in slot order
// with their ids, and the component category the devices register in. Every device class of
// the suite answers IPositioningDevice and IGpsInfoDevice and fires IPositioningEvents and
// IGpsInfoEvents through its connection points.
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "positioning/common/device_types.h"
#include "positioning/common/gps_info.h"

#include <cstdint>

namespace positioning {

// "qRC PositioningDevice": the category every device class implements.
inline constexpr com::CATID CATID_PositioningDevice = com::guid("{C3A7B881-2FE9-11D2-9B5C-70AE52C10000}");
inline constexpr const char* kPositioningDeviceCategoryName = "qRC PositioningDevice";

// Dual: the members below are also reached through IDispatch by the dispatch ids in the
// comments.
struct IPositioningDevice : com::IDispatch {
    static constexpr com::IID iid = com::guid("{C3A7B88D-2FE9-11D2-9B5C-70AE52C10000}");
    virtual com::HRESULT get_DeviceNum(int32_t* out) = 0;         // 1
    virtual com::HRESULT put_DeviceNum(int32_t number) = 0;       // 1
    virtual com::HRESULT get_DeviceName(com::BSTR* out) = 0;      // 2
    virtual com::HRESULT get_DeviceCaps(int32_t* out) = 0;        // 3, PDDEVCAPS
    virtual com::HRESULT get_DeviceStatus(int32_t* out) = 0;      // 4, PDDEVSTATUS
    virtual com::HRESULT get_MeasureHint(com::BSTR* out) = 0;     // 5
    virtual com::HRESULT put_MeasureHint(com::BSTR hint) = 0;     // 5
    virtual com::HRESULT get_MeasureInterval(int32_t* out) = 0;   // 6
    virtual com::HRESULT put_MeasureInterval(int32_t bursts) = 0; // 6
    virtual com::HRESULT get_Status(int32_t* out) = 0;            // 7, PDDEVCAPS
    virtual com::HRESULT get_Time(com::DATE* out) = 0;            // 8
    virtual com::HRESULT get_Latitude(int32_t* out) = 0;          // 9
    virtual com::HRESULT get_Longitude(int32_t* out) = 0;         // 10
    virtual com::HRESULT get_Altitude(int32_t* out) = 0;          // 11
    virtual com::HRESULT get_Velocity(int32_t* out) = 0;          // 12
    virtual com::HRESULT get_Direction(int32_t* out) = 0;         // 13
    virtual com::HRESULT get_Level(int32_t* out) = 0;             // 14
    virtual com::HRESULT Load() = 0;                              // 15
    virtual com::HRESULT Unload() = 0;                            // 16
    virtual com::HRESULT Reset() = 0;                             // 17
    virtual com::HRESULT Start() = 0;                             // 18
    virtual com::HRESULT Stop() = 0;                              // 19
    virtual com::HRESULT Measure() = 0;                           // 20
    virtual com::HRESULT get_DeviceClassID(int32_t* out) = 0;     // 21, PDDEVCLASS
};

// Outgoing; fired on a thread of the device, so a sink must be callable from any thread.
struct IPositioningEvents : com::IUnknown {
    static constexpr com::IID iid = com::guid("{C3A7B88E-2FE9-11D2-9B5C-70AE52C10000}");
    virtual com::HRESULT MeasureComplete(int32_t result) = 0;
    virtual com::HRESULT DeviceTrace(int32_t code, int32_t param1, int32_t param2) = 0;
};

struct IGpsInfoDevice : com::IUnknown {
    static constexpr com::IID iid = com::guid("{0CDEF4A0-E6AB-11D2-8C66-B8B207C10000}");
    virtual com::HRESULT get_GpsCatch(int32_t* out) = 0;
    // Copies the whole record into the caller's buffer.
    virtual com::HRESULT get_GpsInfo(tagComGPSINFO* out) = 0;
};

// Outgoing. The record lives for the duration of the call only.
struct IGpsInfoEvents : com::IUnknown {
    static constexpr com::IID iid = com::guid("{0CDEF4A1-E6AB-11D2-8C66-B8B207C10000}");
    virtual com::HRESULT GpsInfoReceived(tagComGPSINFO* info) = 0;
};

// The datum the receiver outputs (tagDATUM); DATUM_WGS84 makes the device convert positions to
// the Tokyo datum whenever they are read.
struct ISourceGeodeticSystem : com::IUnknown {
    static constexpr com::IID iid = com::guid("{4D612481-9FE7-11D3-998F-00105A6B6736}");
    virtual com::HRESULT get_GeodeticSystem(int32_t* out) = 0;
    virtual com::HRESULT put_GeodeticSystem(int32_t datum) = 0;
};

// Devices that find their own receiver: the port number where it is, else -1.
struct IDeviceDetect : com::IUnknown {
    static constexpr com::IID iid = com::guid("{97FD28E1-65DF-11D3-9971-00105A6B6736}");
    virtual com::HRESULT Detect(int32_t* status) = 0;
};

}  // namespace positioning
