#pragma once
// The mounted volumes DevSync offers as cards: the system's by default, temporary folders in tests.
#include <memory>
#include <string>
#include <vector>

namespace devsync {

struct MountedVolume {
    std::string displayName;  // UTF-8
    std::string rootPath;     // UTF-8; empty when the volume has no path in the file system
    bool removable = false;   // a card, a stick or a camera rather than a fixed disk
};

class VolumeSource {
public:
    virtual ~VolumeSource() = default;
    // In mount order.
    virtual std::vector<MountedVolume> volumes() const = 0;
};

// A volume DevSync offers as a card: removable, with a path, and not the root file system.
bool IsCardVolume(const MountedVolume& volume);
// Whether a folder the user chose may stand for a card: an existing folder that is neither the
// root file system, nor the root of a fixed volume of `volumes`, nor a system folder or a folder
// inside one (links followed). Exports write into it and the map-set deletion removes below it.
bool IsCardFolder(const std::string& path, const std::vector<MountedVolume>& volumes);
// Which of those keeps the folder from standing for a card; None when it may.
enum class CardFolderRefusal { None, Missing, DiskTop, SystemFolder };
CardFolderRefusal WhyNotCardFolder(const std::string& path, const std::vector<MountedVolume>& volumes);

// The mounted, ready volumes the system lists; a volume counts as removable when its block device
// says so or when the desktop mounted it below /media or /run/media.
std::unique_ptr<VolumeSource> MakeSystemVolumeSource();

}  // namespace devsync
