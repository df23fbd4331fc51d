#pragma once
// The PCGPS card receiver, "PositioningDevice.PortGps.1": the shared device core over the card's
// port, with the card found through the card table, the receiver initialised at every Load, a
// starting position sent at Start when the hint asks for one, and "$GPEPSON" bursts measured
// into a 32-satellite record. Positions are reported as the receiver gives them (no datum).
//
// Threads as in the core: the client's threads call the members; the measurement thread runs
// OnFix; the fix lock guards the measured values and the preset request as well.
#include "platform/com/class_info.h"
#include "positioning/common/card_table.h"
#include "positioning/common/device_object.h"
#include "positioning/common/positioning_device_core.h"
#include "positioning/positioning_ids.h"

#include <array>
#include <memory>
#include <string>

namespace positioning {

inline constexpr com::CLSID CLSID_PositioningDevPortGps = com::guid("{933F6B72-DE2C-11D2-AFC5-444553540000}");
// Declared with the library and never registered: the device class itself answers its
// interfaces, so creating it fails.
inline constexpr com::CLSID CLSID_PortGpsDevGpsInfo = com::guid("{933F6B73-DE2C-11D2-AFC5-444553540000}");
inline constexpr com::GUID LIBID_PORTGPSLib = com::guid("{933F6B71-DE2C-11D2-AFC5-444553540000}");

inline constexpr std::array<com::CATID, 1> kPortGpsCategories = {CATID_PositioningDevice};

// The module's strings: the card identifiers the look-up walks from kCardStringId, and the
// device's name.
inline constexpr int32_t kPortGpsCardStringId = 101;
inline constexpr int32_t kPortGpsNameStringId = 102;
inline constexpr std::array<ModuleString, 2> kPortGpsStrings = {{
    {kPortGpsCardStringId, "SEIKO_EPSON-GPS_Card"},
    {kPortGpsNameStringId, "I/O DATA PCGPS"},
}};

class CPortGpsDevice : public CPositioningDeviceCore {
public:
    // Looks for the card: its port becomes DeviceNum (else -1) and its description, when the
    // card table has one, the DeviceName.
    CPortGpsDevice();
    ~CPortGpsDevice() override;

    // The port of the card, else -1.
    static int32_t DetectCard();

protected:
    com::HRESULT PreLoad() override;
    com::HRESULT DoLoad(std::string* errorText) override;
    com::HRESULT DoStart() override;
    com::HRESULT DoMeasure(std::string* errorText) override;
    void OnFix() override;
    std::unique_ptr<CReceiverSerialPort> MakePort() override;
    std::unique_ptr<CReceiverSerialPort> MakeReplayPort() override;
};

class PositioningDevPortGps : public PositioningDeviceObject<PositioningDevPortGps, IDeviceDetect> {
public:
    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_PositioningDevPortGps,
        .name = "PositioningDevPortGps",
        .interfaceName = "IPositioningDevice",
        .eventInterface = IPositioningEvents::iid,
        .eventInterfaceName = "IPositioningEvents",
        .progId = positioning::kPortGpsProgId,
        .versionIndependentProgId = "PositioningDevice.PortGps",
        .description = "qRC PortGps Class",
        .threadingModel = "Apartment",
        .typeLib = LIBID_PORTGPSLib,
        .version = "1.0",
        .implementedCategories = kPortGpsCategories,
    };
    // The receiver list shows this name (the versioned ProgID's DisplayName and Description).
    static constexpr const char* kDisplayName = "I/O DATA PCGPS";

    PositioningDevPortGps();
    // Over a given core (tests hand in one of their own).
    explicit PositioningDevPortGps(std::unique_ptr<CPortGpsDevice> core);

    static com::HRESULT updateRegistry(bool registering, const std::string& modulePath);

    // IDeviceDetect: the card's port, else -1; always S_OK.
    com::HRESULT Detect(int32_t* status) override;

protected:
    CPositioningDeviceCore& core() override { return *core_; }

private:
    std::unique_ptr<CPortGpsDevice> core_;
};

}  // namespace positioning
