#pragma once
// The camera map set's range: one tile of the coarsest selected level L, (2048 >> L) x 3600 by
// (2048 >> L) x 2400 in 1/256 seconds, cut into the tiles of L and every finer selected level; and
// the size a set of it takes on the card.
#include "installers/chartsetupce/map_package.h"

#include <cstdint>
#include <vector>

namespace chartsetupce {

// True when the range is exactly one tile of `level`.
bool CameraRangeFits(const MapRange& range, int level);
// The range of one tile of `level` around the range's centre.
MapRange CenteredCameraRange(const MapRange& range, int level);
// The tiles of `level` in one tile of the coarsest level `coarsest`: 4 per level finer.
int32_t CameraTilesAtLevel(int coarsest, int level);
// The pictures of a set: the title picture and every tile of the selected levels.
int32_t CameraPictureCount(uint16_t levelMask);
// About the set's kilobytes: 40, 15 a tile of each level finer than the coarsest, 28 at level 11.
int32_t CameraEstimateKilobytes(uint16_t levelMask);

// The bytes a set takes out of a card's free space when the card's file system allocates in
// `blockBytes` units: every picture rounded up to whole units, and each folder the set makes
// (`newFolders`: the set's own folder, then the MAP folder when the card has none yet) its entries'
// units, at least one. `pictureBytes` holds the set's pictures, the title first.
uint64_t CameraBytesOnCard(const std::vector<int64_t>& pictureBytes, int newFolders, uint64_t blockBytes);

}  // namespace chartsetupce
