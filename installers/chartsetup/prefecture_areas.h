#pragma once
// Where each prefecture lies on the standard regional grid, and the grid's arithmetic.
//
// A second-level mesh code is six decimal digits AABBcd: AA the latitude code of the first-level
// mesh, BB its longitude code less 100, c (0..7) the row and d (0..7) the column of the
// second-level mesh inside it. A second-level mesh spans 7.5 minutes of longitude by 5 minutes
// of latitude; its south-west corner in 1/10 arc-second is
//   longitude = ((BB + 100) x 8 + d) x 4500,   latitude = (AA x 8 + c) x 3000.
#include "installers/chartsetup/map_set_list.h"

#include "geostore/unit_code.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace chartsetup {

// A rectangle of meshes: its south-west and north-east meshes.
struct MeshRange {
    uint32_t southWest = 0;
    uint32_t northEast = 0;
};

// The prefecture's name (the suite's one list, geostore/gdi/prefecture.h); "不明" outside 1..47.
std::string PrefectureName(int code);
// The prefecture's up to four ranges; a range of (0, 0) ends them. Codes 1..47.
const std::array<MeshRange, 4>& PrefectureRanges(int code);

// South-west corner of a mesh in 1/10 arc-second, and the mesh holding a corner.
CTKPoint10 MeshCorner(uint32_t mesh);
uint32_t MeshOfCorner(uint32_t longitude, uint32_t latitude);
// The meshes of a range: column by column from west to east, each from south to north.
std::vector<uint32_t> MeshesOfRange(uint32_t southWest, uint32_t northEast);
// The meshes of the prefectures, codes ascending, ranges in order; a range whose first mesh is
// greater than its second is skipped; a mesh of two prefectures comes twice.
std::vector<uint32_t> MeshesOfPrefectures(const PrefectureSet& prefectures);

// The second-level unit (scale mask 0x1000000) that holds the mesh's south-west corner.
inline constexpr uint32_t kMeshUnitMask = 0x1000000;
CTKUnitCode UnitOfMesh(uint32_t mesh);

}  // namespace chartsetup
