#include "devsync/files/volume_source.h"

#include "geofetch/source/tk2_mom_io.h"

#include <QStorageInfo>

#include <array>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace devsync {

namespace {

bool isRemovable(const QStorageInfo& volume) {
    return CTK2MomIO::IsRemovableVolume(volume.rootPath().toStdString(), volume.device().toStdString());
}

class SystemVolumeSource final : public VolumeSource {
public:
    std::vector<MountedVolume> volumes() const override {
        std::vector<MountedVolume> out;
        for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
            if (!volume.isValid() || !volume.isReady())
                continue;
            out.push_back({volume.displayName().toStdString(), volume.rootPath().toStdString(), isRemovable(volume)});
        }
        return out;
    }
};

// The system's own trees: never a card, and nothing of DevSync's may write or delete there.
constexpr std::array<std::string_view, 15> kSystemFolders = {"/bin",  "/boot", "/dev",  "/etc",  "/lib", "/lib32",
                                                             "/lib64", "/libx32", "/proc", "/sbin", "/sys", "/usr",
                                                             "/snap", "/run",  "/var"};
// Inside those, the places where the desktop mounts cards and keeps temporary files.
constexpr std::array<std::string_view, 2> kUserPlacesInSystemFolders = {"/run/media", "/var/tmp"};

bool isAtOrBelow(std::string_view path, std::string_view folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

std::string canonicalFolder(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_directory(path, ec)) return {};
    const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
    return ec ? std::string() : canonical.string();
}

}  // namespace

bool IsCardVolume(const MountedVolume& volume) {
    if (!volume.removable || volume.rootPath.empty()) return false;
    const std::string root = canonicalFolder(volume.rootPath);
    return !root.empty() && root != "/";
}

bool IsCardFolder(const std::string& path, const std::vector<MountedVolume>& volumes) {
    return WhyNotCardFolder(path, volumes) == CardFolderRefusal::None;
}

CardFolderRefusal WhyNotCardFolder(const std::string& path, const std::vector<MountedVolume>& volumes) {
    const std::string folder = canonicalFolder(path);
    if (folder.empty()) return CardFolderRefusal::Missing;
    if (folder == "/") return CardFolderRefusal::DiskTop;
    bool userPlace = false;
    for (std::string_view place : kUserPlacesInSystemFolders) userPlace = userPlace || isAtOrBelow(folder, place);
    if (!userPlace)
        for (std::string_view system : kSystemFolders)
            if (isAtOrBelow(folder, system)) return CardFolderRefusal::SystemFolder;
    for (const MountedVolume& volume : volumes)
        if (!volume.removable && !volume.rootPath.empty() && canonicalFolder(volume.rootPath) == folder)
            return CardFolderRefusal::DiskTop;
    return CardFolderRefusal::None;
}

std::unique_ptr<VolumeSource> MakeSystemVolumeSource() {
    return std::make_unique<SystemVolumeSource>();
}

}  // namespace devsync
