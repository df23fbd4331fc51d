#pragma once
// Map folders holding the highway tables, opened with the map-data controller.
#include "geofetch/tkcontrol/ctl_core.h"
#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"
#include "pathcore/tables/testing/table_images.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pathcore_testing {

using namespace torvek_testing;

inline std::unique_ptr<TKCtlCore> openFolder(const MapFolderBuilder& builder, const std::string& name) {
    const auto folder = dataRoot() / name;
    builder.write(folder);
    auto core = std::make_unique<TKCtlCore>();
    EXPECT_EQ(core->opInitialize(folder.string().c_str(), true), TKCtlCore::kOk);
    return core;
}

// A folder whose only extra table lies alone at the end of its own map file, the file cut so
// that the table's bytes end exactly `keep` bytes in (all of them by default): what is read is
// what a damaged or short file holds, not the page-padded image.
inline std::unique_ptr<TKCtlCore> folderWithTableAtEnd(uint32_t tag, const std::vector<uint8_t>& bytes,
                                                       const std::string& name, size_t keep = SIZE_MAX) {
    MapFolderBuilder builder;
    builder.addTable(tag, bytes, "tables.dat", geostore::tagBE("TABL"));
    auto core = openFolder(builder, name);
    std::string path;
    uint32_t offset = 0;
    uint32_t size = 0;
    EXPECT_TRUE(core->opGetTable(tag, &path, &offset, &size));
    std::filesystem::resize_file(path, offset + std::min(keep, bytes.size()));
    return core;
}

// Big-endian fields of a table image, read and overwritten in place to damage it.
inline void setU16(std::vector<uint8_t>& b, size_t at, uint16_t v) { geostore::writeU16BE(&b[at], v); }
inline void setU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { geostore::writeU32BE(&b[at], v); }
inline uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return geostore::readU16BE(&b[at]); }
inline uint32_t u32(const std::vector<uint8_t>& b, size_t at) { return geostore::readU32BE(&b[at]); }

}  // namespace pathcore_testing
