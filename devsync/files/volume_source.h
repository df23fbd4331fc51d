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

// The mounted, ready volumes the system lists; a volume counts as removable when its block device
// says so or when the desktop mounted it below /media or /run/media.
std::unique_ptr<VolumeSource> MakeSystemVolumeSource();

}  // namespace devsync
