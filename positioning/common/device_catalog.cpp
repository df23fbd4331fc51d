/*
 * Lists the classes of the positioning-device category, looking up a display name for each through
 * its ProgID's registry key.
 */
#include "positioning/common/device_catalog.h"

#include "platform/com/categories.h"
#include "platform/com/class_registry.h"
#include "platform/registry/registry.h"
#include "positioning/common/positioning_interfaces.h"

namespace positioning {

std::vector<InstalledDevice> InstalledPositioningDevices() {
    std::vector<InstalledDevice> devices;
    for (const com::CLSID& clsid : com::classesOfCategory(CATID_PositioningDevice)) {
        // The class id text is the starting name and is replaced only when ProgID, key and a
        // non-empty DisplayName are all found, so a sparsely registered receiver is still listed.
        InstalledDevice device{clsid, clsid.toString()};
        std::string progId;
        registry::Key key;
        if (com::ProgIDFromCLSID(clsid, &progId) == com::S_OK &&
            registry::openKey(registry::HKEY_CLASSES_ROOT, progId, registry::KEY_READ, key) == registry::ERROR_SUCCESS) {
            std::string name;
            if (key.getString("DisplayName", name) == registry::ERROR_SUCCESS && !name.empty())
                device.displayName = name;
        }
        devices.push_back(std::move(device));
    }
    return devices;
}

}  // namespace positioning
