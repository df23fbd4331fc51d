#pragma once
// Writes map folders in the map-file format from a description in code: the fixture of every
// map-reading test.
//
// The control file holds, after its scrambled header block: the extra tables, the parent unit
// records ("MPDB" spans them), the unit table "MPUF" and the unit-size table "MPSZ". Every
// table and part is padded to whole pages. Each sub-unit is written as
//
//   head (128 bytes): u16 object classes, u16 raster records, 4 zero bytes, up to 15
//                     {u32 signature, u32 offset from the sub-unit's start}; the road part's
//                     entry, when it is listed, comes last
//   raster records (128 bytes each): u16 class, 21 x u16 sizes in pages, 21 x u32 offsets
//                     from the start of the parent record
//   the object class blocks                      } object part (padded)
//   the road bytes                               } road part (padded); both are the drawing part
//   the network bytes                            network part (padded)
//
// and the raster blocks follow the 85 sub-units of their parent record. Headers are scrambled
// with filler taken from the file that holds "MPSZ".
#include "geostore/unit_code.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

namespace torvek_testing {

struct MapSubUnit {
    struct ObjectClass {
        uint32_t signature = 0;
        std::vector<uint8_t> block;  // begins with u16 count, u16 width, u32 table offset
    };
    struct Raster {
        uint16_t rasterClass = 0;
        std::map<int, std::vector<uint8_t>> tiles;  // raster sub-index 0-20 -> bytes
    };
    std::vector<ObjectClass> objects;
    std::vector<Raster> rasters;
    std::vector<uint8_t> road;
    std::vector<uint8_t> network;
    // When set, the object directory also lists the road part under this tag ("DRDS", "DRDL"),
    // so that the map's drawing shows the roads the route search reads.
    uint32_t roadDrawingTag = 0;
};

class MapFolderBuilder {
public:
    struct RasterClass {
        uint16_t number = 0;
        bool isDefault = false;
        uint32_t mask = 0;
    };
    struct Table {
        uint32_t tag = 0;
        std::vector<uint8_t> bytes;
        std::string fileName;  // empty: the control file
        uint32_t fileSignature = 0;
    };

    bool newerLayout = true;
    int version = 3;
    int revision = 1;
    int8_t dataCode = 0;
    uint8_t pageSize = 8;
    std::string discTitle = "Test map";  // Shift-JIS bytes
    std::string copyright = "(c) Torvek tests";
    std::string dataName = "test data";
    uint32_t bmlMask = 0x11110000;   // one level of every group, 0x10000 to 0x10000000
    uint32_t existMask = 0xFFFC0000;  // levels 0 to 13
    uint32_t netMask = 0;
    std::vector<RasterClass> rasterClasses;
    std::string controlFileName = "map.ctl";
    uint32_t scramblerStart = 20240;
    // Words A and B of the unit-size and unit tables.
    uint16_t wordA = 1;
    uint16_t wordB = 2;
    // Tags the unit-size table lists for a cut-out to copy; by default every extra table.
    std::vector<uint32_t> cutOutTags;
    bool writeUnitTable = true;
    bool writeUnitSizeTable = true;
    // Use counts ("MPSZ" records' 16-bit word) of the written parent records, by group and
    // parent code; 0 for the others.
    std::map<std::tuple<int, int32_t, int32_t>, uint16_t> useCounts;
    // "MPSZ" records of units that have no data written (a disc's table, for tests of what is
    // chosen from it): each group's follow the written ones of that group, in the order given.
    struct SizeRecord {
        int group = 0;
        int32_t x = 0;
        int32_t y = 0;
        uint16_t useCount = 0;
        uint32_t pages = 0;  // 8-byte units
    };
    std::vector<SizeRecord> sizeRecords;
    // Bytes put into every parent record between its sub-units and its raster blocks that no
    // raster record points to (what a cut-out leaves behind).
    std::vector<uint8_t> unreferencedData;
    // When set, "torvek.ini" beside the control file with [MapData] PrefCode this text.
    std::optional<std::string> prefCode;

    // The data of a unit; its parent record and sub-unit index follow from the code (groups 1
    // to 4 only).
    MapSubUnit& unit(const CTKUnitCode& code);
    // An extra table in the control file, or in another map file of the folder.
    void addTable(uint32_t tag, std::vector<uint8_t> bytes, const std::string& fileName = {},
                  uint32_t fileSignature = 0);

    // Writes the folder (created when missing); answers the control file's path.
    std::filesystem::path write(const std::filesystem::path& folder) const;

    // Descrambles a written file's header, lets `change` edit the plain 2,048 bytes, and
    // scrambles it again: the tool for damaged-header tests.
    static void patchHeader(const std::filesystem::path& file, const std::function<void(uint8_t*)>& change);
    // Offset of a unit's parent record in the control file, as written (0 when absent).
    uint32_t parentOffset(const CTKUnitCode& code) const;

private:
    struct Parent {
        int group = 0;
        CTKUnitCode code;
        std::map<int, MapSubUnit> subUnits;
    };
    std::map<std::tuple<int, int32_t, int32_t>, Parent> parents_;
    std::vector<Table> tables_;
    mutable std::map<std::tuple<int, int32_t, int32_t>, uint32_t> writtenOffsets_;
};

}  // namespace torvek_testing
