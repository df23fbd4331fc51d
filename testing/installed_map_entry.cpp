/*
 * Creates a slot's registry key and stores whichever values were given. A key that cannot be made
 * ends the call at once, since there is nothing to write to.
 */
#include "testing/installed_maps.h"

#include "platform/registry/registry.h"

namespace torvek_testing {

std::string writeInstalledMap(int slot, std::optional<uint32_t> type, std::optional<std::string> path) {
    const std::string name = "SOFTWARE\\Quarrow Corporation\\CHARTVIEW32\\Map_" + std::to_string(slot);
    registry::Key key;
    if (registry::createKey(registry::HKEY_LOCAL_MACHINE, name, registry::KEY_ALL_ACCESS, key) !=
        registry::ERROR_SUCCESS)
        return "cannot make " + name;
    std::string failed;
    // A failed Type does not stop Path, so the answer can name both.
    if (type && key.setDword("Type", *type) != registry::ERROR_SUCCESS) failed += name + " Type ";
    if (path && key.setString("Path", *path) != registry::ERROR_SUCCESS) failed += name + " Path";
    return failed;
}

}  // namespace torvek_testing
