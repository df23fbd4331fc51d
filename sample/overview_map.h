#pragma once
// The sample map's real ground: water wherever a level reaches, Natural Earth's land over it
// (sample/japan_land.h), and the prefectures' capitals named (sample/prefectures.h). The
// overview levels are all of Japan at 1:6,400,000, 1:1,600,000 and 1:400,000 and the Kanto plain
// at 1:100,000; each also serves the next finer level, which the map leaves out. The sample's
// own levels (1:50,000 and 1:12,500) take their ground from here too, so that its made-up
// streets lie on the real shore.
#include "geostore/scale_level.h"
#include "testing/mapfolder/map_tables.h"

#include <cstdint>
#include <vector>

namespace torvek_testing {
class MapFolderBuilder;
}

namespace torvek_sample {

inline constexpr uint32_t kJapanLevel = geostore::scaleMaskOfLevel(0);
inline constexpr uint32_t kRegionLevel = geostore::scaleMaskOfLevel(2);
inline constexpr uint32_t kPrefectureLevel = geostore::scaleMaskOfLevel(4);
inline constexpr uint32_t kKantoLevel = geostore::scaleMaskOfLevel(6);

// Writes the overview levels: each unit's ground ("DPBD") and capitals ("DFNM").
void addOverviewLevels(torvek_testing::MapFolderBuilder& builder);

// The ground of a rectangle (1/256 arc-second) at a level: a water area over all of it, then
// the land in it, thinned to what the level shows. For addAreas, which cuts it into units.
std::vector<torvek_testing::MapArea> groundOf(uint32_t level, int32_t west, int32_t south, int32_t east, int32_t north);

}  // namespace torvek_sample
