#pragma once
// The IPS-5000 receivers, "PositioningDevice.SonyGps.1": a device of their own (not the text
// receivers' core) whose port's read thread frames the packets, measures and fires the events.
//
// Threads: the client's threads call the members; the port's read thread runs OnMeasure and
// fires. One lock guards every value and request below; events fire after it is released.
#include "platform/com/class_info.h"
#include "positioning/common/card_table.h"
#include "positioning/common/device_object.h"
#include "positioning/common/measurement_schedule.h"
#include "positioning/positioning_ids.h"
#include "positioning/sonygps/sony_gps_port.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace positioning {

inline constexpr com::CLSID CLSID_PositioningDevSonyGps = com::guid("{2A72A661-AB8D-11D2-84FC-0020AF6ED932}");
// Declared with the library and never registered.
inline constexpr com::CLSID CLSID_SonyGpsDevGpsInfo = com::guid("{2A72A662-AB8D-11D2-84FC-0020AF6ED932}");
inline constexpr com::GUID LIBID_SonyGpsLib = com::guid("{2A72A652-AB8D-11D2-84FC-0020AF6ED932}");
inline constexpr std::array<com::CATID, 1> kSonyGpsCategories = {CATID_PositioningDevice};

// The card identifiers the look-up walks (102 to 104 only), and the device's name (105).
inline constexpr std::array<ModuleString, 3> kSonyCardStrings = {{
    {102, "NDI-GPS_SYSTEM"},
    {103, "Micro_Network_Corp.-PCNAVI01"},
    {104, "SONY_PACY-CNV10"},
}};
inline constexpr const char* kSonyGpsName = "IPS-5000シリーズ";

class CSonyGpsDevice : public PositioningDevice {
public:
    CSonyGpsDevice();  // DeviceNum: the card's port, else 0
    ~CSonyGpsDevice() override;

    // The card's port, else -1.
    static int32_t FindPort();

    void SetEventSink(DeviceEventSink* sink) override;
    int32_t DeviceNum() const override;
    void SetDeviceNum(int32_t number) override;
    std::string DeviceName() const override { return kSonyGpsName; }
    int32_t DeviceCaps() const override;
    int32_t DeviceStatus() const override { return deviceStatus_; }
    int32_t DeviceClassID() const override { return PDDEVCLASS_GPS; }
    std::string MeasureHint() const override;
    void SetMeasureHint(const std::string& hint) override;
    int32_t MeasureInterval() const override;
    void SetMeasureInterval(int32_t interval) override;
    int32_t Status() const override;
    double Time() const override;
    int32_t Latitude() const override;
    int32_t Longitude() const override;
    int32_t Altitude() const override;
    int32_t Velocity() const override;
    int32_t Direction() const override;
    int32_t Level() const override;
    int32_t GpsCatch() const override;
    tagComGPSINFO GpsInfo() const override;

    com::HRESULT Load(std::string* errorText = nullptr) override;
    com::HRESULT Unload() override;
    com::HRESULT Reset() override;
    com::HRESULT Start() override;
    com::HRESULT Stop() override;
    com::HRESULT Measure(std::string* errorText = nullptr) override;

private:
    void OnMeasure(const CSonyGpsPort& port);  // the port's read thread, after each data packet

    mutable std::mutex lock_;
    int32_t deviceNum_ = 0;
    std::string hint_;
    int32_t measureInterval_ = -1;
    int32_t latitude_ = 0, longitude_ = 0, altitude_ = 0, velocity_ = 0, direction_ = 0, level_ = 0;
    double time_ = 0;
    int32_t status_ = 0;
    int32_t gpsCatch_ = 0;
    tagComGPSINFO gpsInfo_;
    MeasurementSchedule schedule_;
    SonyPresetRequest preset_;
    std::atomic<int32_t> deviceStatus_{PDDEVSTATUS_NODEVICE};

    DeviceEventSlot events_;
    std::unique_ptr<CSonyGpsPort> port_;  // client's thread only
};

class PositioningDevSonyGps : public PositioningDeviceObject<PositioningDevSonyGps, IDeviceDetect> {
public:
    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_PositioningDevSonyGps,
        .name = "PositioningDevSonyGps",
        .interfaceName = "IPositioningDevice",
        .eventInterface = IPositioningEvents::iid,
        .eventInterfaceName = "IPositioningEvents",
        .progId = positioning::kSonyGpsProgId,
        .versionIndependentProgId = "PositioningDevice.SonyGps",
        .description = "qRC SonyGps Class",
        .threadingModel = "Apartment",
        .typeLib = LIBID_SonyGpsLib,
        .version = "1.0",
        .implementedCategories = kSonyGpsCategories,
    };
    static constexpr const char* kDisplayName = kSonyGpsName;

    PositioningDevSonyGps();
    static com::HRESULT updateRegistry(bool registering, const std::string& modulePath);

    // IDeviceDetect: the card's port, else -1; always S_OK.
    com::HRESULT Detect(int32_t* status) override;

protected:
    PositioningDevice& core() override { return *core_; }

private:
    std::unique_ptr<CSonyGpsDevice> core_;
};

}  // namespace positioning
