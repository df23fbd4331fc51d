// The SerialGps server library: its one creatable class and its type library's identity.
#include "platform/com/server.h"
#include "positioning/common/device_registration.h"
#include "positioning/serialgps/serial_gps_device.h"

namespace positioning {

com::HRESULT PositioningDevSerialGps::updateRegistry(bool registering, const std::string&) {
    return RegisterPositioningDevice(registering, classInfo.progId, kDisplayName);
}

}  // namespace positioning

namespace {
const com::TypeLibInfo kSerialGpsLib{positioning::LIBID_SerialGpsLib, "SerialGpsLib", "1.0"};
}  // namespace

// Created aggregated or not.
TORVEK_COM_SERVER(&kSerialGpsLib, com::Aggregatable<positioning::PositioningDevSerialGps>)
