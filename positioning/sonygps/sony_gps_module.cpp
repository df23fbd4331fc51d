// The SonyGps server library: its one creatable class and its type library's identity.
#include "platform/com/server.h"
#include "positioning/common/device_registration.h"
#include "positioning/sonygps/sony_gps_device.h"

namespace positioning {

com::HRESULT PositioningDevSonyGps::updateRegistry(bool registering, const std::string&) {
    return RegisterPositioningDevice(registering, classInfo.progId, kDisplayName);
}

}  // namespace positioning

namespace {
const com::TypeLibInfo kSonyGpsLib{positioning::LIBID_SonyGpsLib, "SonyGpsLib", "1.0"};
}  // namespace

// Created aggregated or not.
TORVEK_COM_SERVER(&kSonyGpsLib, com::Aggregatable<positioning::PositioningDevSonyGps>)
