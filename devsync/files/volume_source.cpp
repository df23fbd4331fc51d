#include "devsync/files/volume_source.h"

#include <QStorageInfo>

#include <fstream>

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

}  // namespace

std::unique_ptr<VolumeSource> MakeSystemVolumeSource() {
    return std::make_unique<SystemVolumeSource>();
}

}  // namespace devsync
