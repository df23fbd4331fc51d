#include "programkit/installed_map_folders.h"

#include "platform/paths/stored_path.h"
#include "platform/registry/registry.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

namespace torvek {
namespace {

constexpr const char* kInstalledMapKey = "SOFTWARE\\Quarrow Corporation\\CHARTVIEW32\\Map_";
// The list's 16 slots; type 1 is a map folder, 3 a folder of unit pictures (2, a map-image
// server, has no folder).
constexpr int kSlots = 16;
constexpr uint32_t kMapFolder = 1, kMapServer = 2, kPictureFolder = 3;

}  // namespace

bool NoMapInstalled() {
    for (int slot = 0; slot < kSlots; ++slot) {
        registry::Key key;
        uint32_t type = 0;
        if (registry::openKey(registry::HKEY_LOCAL_MACHINE, kInstalledMapKey + std::to_string(slot), registry::KEY_READ,
                              key) == registry::ERROR_SUCCESS &&
            key.getDword("Type", type) == registry::ERROR_SUCCESS &&
            (type == kMapFolder || type == kMapServer || type == kPictureFolder))
            return false;
    }
    return true;
}

std::vector<std::string> MissingMapFolders() {
    std::vector<std::string> missing;
    for (int slot = 0; slot < kSlots; ++slot) {
        registry::Key key;
        if (registry::openKey(registry::HKEY_LOCAL_MACHINE, kInstalledMapKey + std::to_string(slot), registry::KEY_READ,
                              key) != registry::ERROR_SUCCESS)
            continue;
        uint32_t type = 0;
        std::string path;
        if (key.getDword("Type", type) != registry::ERROR_SUCCESS || (type != kMapFolder && type != kPictureFolder))
            continue;
        if (key.getString("Path", path) != registry::ERROR_SUCCESS || path.empty()) continue;
        std::replace(path.begin(), path.end(), '\\', '/');  // stored by the other system's installers too
        const std::string folder = paths::resolveStoredPath(path);
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) missing.push_back(folder);
    }
    return missing;
}

std::optional<std::string> MapsNotShownText() {
    if (NoMapInstalled()) return kNoMapInstalledText;
    if (const std::vector<std::string> missing = MissingMapFolders(); !missing.empty())
        return MissingMapFoldersText(missing);
    return std::nullopt;
}

std::string MissingMapFoldersText(const std::vector<std::string>& folders) {
    std::string text = kMapFolderMissingText;
    for (const std::string& folder : folders) text += folder + "\n";
    return text + kMapReinstallText;
}

}  // namespace torvek
