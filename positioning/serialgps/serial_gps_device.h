#pragma once
// The NMEA receiver device, "PositioningDevice.SerialGps.1": the shared device object over
// CNmeaSerialPort, with the datum the receiver outputs.
#include "platform/com/class_info.h"
#include "positioning/common/device_object.h"
#include "positioning/common/positioning_device_core.h"
#include "positioning/positioning_ids.h"

#include <array>
#include <memory>
#include <string>

namespace positioning {

inline constexpr com::CLSID CLSID_PositioningDevSerialGps = com::guid("{2D08D310-D70F-11D2-8C66-D09A07C10000}");
// Declared with the library and never registered: the device class itself answers its
// interfaces, so creating it fails.
inline constexpr com::CLSID CLSID_PositioningDevGpsInfo = com::guid("{2D08D311-D70F-11D2-8C66-D09A07C10000}");
inline constexpr com::GUID LIBID_SerialGpsLib = com::guid("{2D08D30F-D70F-11D2-8C66-D09A07C10000}");

inline constexpr std::array<com::CATID, 1> kSerialGpsCategories = {CATID_PositioningDevice};

class PositioningDevSerialGps : public PositioningDeviceObject<PositioningDevSerialGps, ISourceGeodeticSystem> {
public:
    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_PositioningDevSerialGps,
        .name = "PositioningDevSerialGps",
        .interfaceName = "IPositioningDevice",
        .eventInterface = IPositioningEvents::iid,
        .eventInterfaceName = "IPositioningEvents",
        .progId = positioning::kSerialGpsProgId,
        .versionIndependentProgId = "PositioningDevice.SerialGps",
        .description = "qRC SerialGps Class",
        .threadingModel = "Apartment",
        .typeLib = LIBID_SerialGpsLib,
        .version = "1.0",
        .implementedCategories = kSerialGpsCategories,
    };
    // The receiver list shows this name (the versioned ProgID's DisplayName and Description).
    static constexpr const char* kDisplayName = "NMEA GPS";

    PositioningDevSerialGps();
    // Over a given core (tests hand in one whose port stands in for the line).
    explicit PositioningDevSerialGps(std::unique_ptr<CPositioningDeviceCore> core);

    // Registration beyond the class entries: the category (kept when the class goes) and the
    // receiver list's DisplayName and Description on the versioned ProgID.
    static com::HRESULT updateRegistry(bool registering, const std::string& modulePath);

    // ISourceGeodeticSystem
    com::HRESULT get_GeodeticSystem(int32_t* out) override;
    com::HRESULT put_GeodeticSystem(int32_t datum) override;

protected:
    CPositioningDeviceCore& core() override { return *core_; }

private:
    std::unique_ptr<CPositioningDeviceCore> core_;
};

}  // namespace positioning
