// The SerialGps server library: its one creatable class and its type library's identity.
#include "platform/com/categories.h"
#include "platform/com/server.h"
#include "platform/registry/registry.h"
#include "positioning/serialgps/serial_gps_device.h"

namespace positioning {

com::HRESULT PositioningDevSerialGps::updateRegistry(bool registering, const std::string&) {
    if (!registering) return com::S_OK;
    if (com::FAILED(com::registerCategory(CATID_PositioningDevice, kPositioningDeviceCategoryName)))
        return com::SELFREG_E_CLASS;
    registry::Key progId;
    if (registry::createKey(registry::HKEY_CLASSES_ROOT, classInfo.progId, registry::KEY_ALL_ACCESS, progId) !=
            registry::ERROR_SUCCESS ||
        progId.setString("DisplayName", kDisplayName) != registry::ERROR_SUCCESS ||
        progId.setString("Description", kDisplayName) != registry::ERROR_SUCCESS)
        return com::SELFREG_E_CLASS;
    return com::S_OK;
}

}  // namespace positioning

namespace {
const com::TypeLibInfo kSerialGpsLib{positioning::LIBID_SerialGpsLib, "SerialGpsLib", "1.0"};
}  // namespace

TORVEK_COM_SERVER(&kSerialGpsLib, positioning::PositioningDevSerialGps)
