#include "devsync/files/volume_source.h"

#include <QStorageInfo>

#include <array>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace devsync {

namespace {

// "/dev/sdb1" -> "sdb", "/dev/mmcblk0p1" -> "mmcblk0": the whole device, which carries the flag.
std::string wholeDeviceName(std::string device) {
    const std::size_t slash = device.rfind('/');
    if (slash != std::string::npos)
        device.erase(0, slash + 1);
    std::size_t end = device.size();
    while (end > 0 && device[end - 1] >= '0' && device[end - 1] <= '9') --end;
    if (end > 1 && end < device.size() && device[end - 1] == 'p' && device[end - 2] >= '0' && device[end - 2] <= '9')
        return device.substr(0, end - 1);  // mmcblk0p1, nvme0n1p2
    return end < device.size() && end > 0 ? device.substr(0, end) : device;
}

bool isRemovable(const QStorageInfo& volume) {
    const std::string root = volume.rootPath().toStdString();
    if (root.rfind("/media/", 0) == 0 || root.rfind("/run/media/", 0) == 0)
        return true;
    std::ifstream flag("/sys/block/" + wholeDeviceName(volume.device().toStdString()) + "/removable");
    char value = '0';
    return flag >> value && value == '1';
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
    const std::string folder = canonicalFolder(path);
    if (folder.empty() || folder == "/") return false;
    bool userPlace = false;
    for (std::string_view place : kUserPlacesInSystemFolders) userPlace = userPlace || isAtOrBelow(folder, place);
    if (!userPlace)
        for (std::string_view system : kSystemFolders)
            if (isAtOrBelow(folder, system)) return false;
    for (const MountedVolume& volume : volumes)
        if (!volume.removable && !volume.rootPath.empty() && canonicalFolder(volume.rootPath) == folder) return false;
    return true;
}

std::unique_ptr<VolumeSource> MakeSystemVolumeSource() {
    return std::make_unique<SystemVolumeSource>();
}

}  // namespace devsync
