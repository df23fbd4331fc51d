#include "installers/chartsetupce/camera_range.h"

#include "devsync/files/file_helpers.h"
#include "installers/chartsetupce/range_rules.h"

#include <algorithm>

namespace chartsetupce {

bool CameraRangeFits(const MapRange& range, int level) {
    return int64_t{range.east} - range.west == TileSpanLongitude(level) &&
           int64_t{range.north} - range.south == TileSpanLatitude(level);
}

MapRange CenteredCameraRange(const MapRange& range, int level) {
    const int32_t x = static_cast<int32_t>((int64_t{range.west} + range.east) / 2);
    const int32_t y = static_cast<int32_t>((int64_t{range.south} + range.north) / 2);
    const int32_t w = TileSpanLongitude(level), h = TileSpanLatitude(level);
    return {x - w / 2, y - h / 2, x - w / 2 + w, y - h / 2 + h};
}

int32_t CameraTilesAtLevel(int coarsest, int level) {
    if (level < coarsest || level > kFinestLevel) return 0;
    const int32_t side = int32_t{1} << (level - coarsest);
    return side * side;
}

int32_t CameraPictureCount(uint16_t levelMask) {
    const int coarsest = CoarsestLevel(levelMask);
    int32_t count = 1;
    for (int level = coarsest; level <= kFinestLevel; ++level)
        if (levelMask & (1u << level)) count += CameraTilesAtLevel(coarsest, level);
    return count;
}

int32_t CameraEstimateKilobytes(uint16_t levelMask) {
    const int coarsest = CoarsestLevel(levelMask);
    int32_t kilobytes = 40;
    for (int level = coarsest + 1; level <= kFinestLevel; ++level)
        if (levelMask & (1u << level)) kilobytes += (level == kFinestLevel ? 28 : 15) * CameraTilesAtLevel(coarsest, level);
    return kilobytes;
}

uint64_t CameraBytesOnCard(const std::vector<int64_t>& pictureBytes, int newFolders, uint64_t blockBytes) {
    std::vector<uint64_t> files;
    files.reserve(pictureBytes.size());
    for (const int64_t bytes : pictureBytes) files.push_back(static_cast<uint64_t>(std::max<int64_t>(bytes, 0)));
    // The set's folder lists every picture; the MAP folder above it only the set.
    std::vector<uint64_t> folders;
    for (int folder = 0; folder < newFolders; ++folder) folders.push_back(folder == 0 ? pictureBytes.size() : 1);
    return devsync::BytesOnVolume(files, folders, blockBytes);
}

}  // namespace chartsetupce
