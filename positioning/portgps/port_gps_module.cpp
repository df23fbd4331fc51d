// The PortGps server library: its one creatable class and its type library's identity.
#include "platform/com/server.h"
#include "positioning/common/device_registration.h"
#include "positioning/portgps/port_gps_device.h"

namespace positioning {

com::HRESULT PositioningDevPortGps::updateRegistry(bool registering, const std::string&) {
    return RegisterPositioningDevice(registering, classInfo.progId, kDisplayName);
}

}  // namespace positioning

namespace {
const com::TypeLibInfo kPortGpsLib{positioning::LIBID_PORTGPSLib, "PORTGPSLib", "1.0"};
}  // namespace

// Created aggregated or not.
TORVEK_COM_SERVER(&kPortGpsLib, com::Aggregatable<positioning::PositioningDevPortGps>)
