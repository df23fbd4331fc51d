/*
 * Builds the serial receiver on a core it owns, makes itself that core's event sink, and hands the
 * datum property straight to the core. Only the getter rejects anything: a null pointer.
 */
#include "positioning/serialgps/serial_gps_device.h"

namespace positioning {

PositioningDevSerialGps::PositioningDevSerialGps()
    : PositioningDevSerialGps(std::make_unique<CPositioningDeviceCore>(kDisplayName, 1)) {}

PositioningDevSerialGps::PositioningDevSerialGps(std::unique_ptr<CPositioningDeviceCore> core)
    : core_(std::move(core)) {
    core_->SetEventSink(this);
}

com::HRESULT PositioningDevSerialGps::get_GeodeticSystem(int32_t* out) {
    if (!out) return com::E_POINTER;
    *out = core_->GeodeticSystem();
    return com::S_OK;
}

com::HRESULT PositioningDevSerialGps::put_GeodeticSystem(int32_t datum) {
    core_->SetGeodeticSystem(datum);
    return com::S_OK;
}

}  // namespace positioning
