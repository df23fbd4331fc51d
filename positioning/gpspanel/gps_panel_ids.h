#pragma once
// The GPS panel controls' contract: class and interface ids, ProgIDs and dispatch ids, and the
// interface through which a host hands a control the device it drives.
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"

#include <cstdint>

namespace gpspanel {

inline constexpr com::GUID LIBID_GpsPanelLib = com::guid("{63856393-5938-11D3-9966-00105A6B6736}");
inline constexpr com::CLSID CLSID_GpsPanelObject = com::guid("{638563A1-5938-11D3-9966-00105A6B6736}");
inline constexpr com::CLSID CLSID_GpsPanelObject2 = com::guid("{4DB44F25-95AC-11D3-9989-00105A6B6736}");
inline constexpr const char* kSkyPlotProgId = "PositioningDevice.GpsPanel.1";
inline constexpr const char* kLevelMeterProgId = "PositioningDevice.GpsPanel2.1";

// The sky plot's automation interface.
struct IGpsPanelObject : com::IDispatch {
    static constexpr com::IID iid = com::guid("{B4BB3760-9677-11D3-9989-00105A6B6736}");
};
// The level meter's automation interface.
struct IGpsPanelObject2 : com::IDispatch {
    static constexpr com::IID iid = com::guid("{B4BB3761-9677-11D3-9989-00105A6B6736}");
};

// Both controls: attach the device whose events they show, and let it go ("Detatch" is the
// contract's spelling).
struct IConnectGpsObject : com::IUnknown {
    static constexpr com::IID iid = com::guid("{638563A0-5938-11D3-9966-00105A6B6736}");
    virtual com::HRESULT Attach(com::IDispatch* device) = 0;  // dispid 1
    virtual com::HRESULT Detatch() = 0;                       // dispid 2
};

namespace dispid {
// Sky plot.
inline constexpr com::DISPID OrbitColor = 1, OrbitMidColor = 2, OrbitLowColor = 3, BaseColor = 4, FrameColor = 5,
                             TextColor = 6, ShowFrame = 7, ShowDirection = 8, EraseBackGround = 9,
                             BackGroundPicture = 10;
// Level meter (Appearance is the stock property).
inline constexpr com::DISPID MeterEraseBackGround = 1, MeterBaseColor = 2, LevelOnColor = 3, LevelOffColor = 4,
                             LevelWidth = 5, MarginWidth = 6;
}  // namespace dispid

}  // namespace gpspanel
