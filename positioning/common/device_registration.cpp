#include "positioning/common/device_registration.h"

#include "platform/com/categories.h"
#include "platform/registry/registry.h"
#include "positioning/common/positioning_interfaces.h"

namespace positioning {

com::HRESULT RegisterPositioningDevice(bool registering, std::string_view progId, std::string_view displayName) {
    // Unregistering removes the ProgID keys with the class; the category stays for the others.
    if (!registering) return com::S_OK;
    if (com::FAILED(com::registerCategory(CATID_PositioningDevice, kPositioningDeviceCategoryName)))
        return com::SELFREG_E_CLASS;
    registry::Key key;
    if (registry::createKey(registry::HKEY_CLASSES_ROOT, progId, registry::KEY_ALL_ACCESS, key) !=
            registry::ERROR_SUCCESS ||
        key.setString("DisplayName", displayName) != registry::ERROR_SUCCESS ||
        key.setString("Description", displayName) != registry::ERROR_SUCCESS)
        return com::SELFREG_E_CLASS;
    return com::S_OK;
}

}  // namespace positioning
