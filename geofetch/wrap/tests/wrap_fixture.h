#pragma once
// What the installed-sources tests share: a place in Tokyo, a map folder holding one polyline in
// its level-9 unit, and an owner for loaded sets.
#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"
#include "geostore/coord_unit.h"
#include "geostore/model/mom_set.h"
#include "geostore/records/object_block.h"
#include "geostore/records/tk_object.h"
#include "testing/mapfolder/map_folder_builder.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace wrap_testing {

constexpr int32_t kDegree = geostore::kUnitsPerDegree;
// 35°10' N, 139°11'40" E.
inline const CTKPoint256 kTokyo(139 * kDegree + 700 * 256, 35 * kDegree + 600 * 256);
constexpr uint32_t kLevel9 = 0x08000000;

using SetPtr = com::Ptr<CMomSet>;

// A map folder (levels 7 and 9, no raster) with one polyline in kTokyo's level-9 unit.
inline std::filesystem::path writeMapFolder(const std::filesystem::path& folder) {
    torvek_testing::MapFolderBuilder builder;
    builder.bmlMask = 0x0A000000;
    const CTKPoint256 corner = CTKUnitCode(kTokyo, kLevel9).opGetCorner();
    CTKObjectBlock block(0x8000);
    CTKObject record(0x8000);
    const CTKPoint256 points[] = {corner, CTKPoint256(corner.x + 50, corner.y + 60)};
    record.SetPolyline(points, 2);
    record.SetDataCode(0x21);
    block.AddList(record);
    builder.unit(CTKUnitCode(kTokyo, kLevel9))
        .objects.push_back({geostore::tagBE("DRST"),
                            std::vector<uint8_t>(block.GetBuffer(), block.GetBuffer() + block.GetSize())});
    builder.write(folder);
    return folder;
}

// A folder below base whose path is exactly `length` bytes long (length > base's + 1): folders of
// 100 bytes, then one of what remains.
inline std::filesystem::path folderOfLength(const std::filesystem::path& base, size_t length) {
    std::filesystem::path p = base;
    while (length - p.string().size() > 201) p /= std::string(100, 'd');
    p /= std::string(length - p.string().size() - 1, 'e');
    return p;
}

}  // namespace wrap_testing
