#pragma once
// Byte images of the route search's highway tables, written from a description, for
// MapFolderBuilder::addTable: the highway name table ("HWYT") and the toll table ("TOLL"), in
// the layouts pathcore/tables reads (hwy_table.h, toll_table.h). Records are sorted as the
// readers' binary searches need them, and each image is padded to whole pages.
#include "testing/mapfolder/map_folder_builder.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace torvek_testing {

inline constexpr uint32_t kHighwayNameTag = 0x48575954;  // "HWYT"
inline constexpr uint32_t kTollTag = 0x544F4C4C;         // "TOLL"

// Facility code -> name (Shift-JIS bytes, without the zero). Codes from 0 to 65,535,999.
using HighwayNames = std::map<int32_t, std::string>;

struct TollDescription {
    struct FareTable {
        std::vector<int32_t> codes;                              // fare codes, any order
        std::map<std::pair<int32_t, int32_t>, uint16_t> fares;   // {entry, exit} -> fare; others 0
    };
    std::map<int32_t, int32_t> codeMap;                 // highway code -> fare code
    std::vector<std::pair<int32_t, int32_t>> boundaries;  // pairs settling a fare, any order
    std::vector<FareTable> fareTables;                   // in directory order
};

// The images; `pageBytes` 0 leaves them unpadded (exactly the bytes the layout needs).
std::vector<uint8_t> highwayNameTable(const HighwayNames& names, size_t pageBytes = 0);
std::vector<uint8_t> tollTable(const TollDescription& toll, size_t pageBytes = 0);

// Adds the tables to the builder, padded to its pages; in the control file, or in another map
// file of the folder.
void addHighwayNameTable(MapFolderBuilder& builder, const HighwayNames& names, const std::string& fileName = {},
                         uint32_t fileSignature = 0);
void addTollTable(MapFolderBuilder& builder, const TollDescription& toll, const std::string& fileName = {},
                  uint32_t fileSignature = 0);

}  // namespace torvek_testing
