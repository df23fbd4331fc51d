/*
 * Tests TKCtlCore, which opens the control file of a map folder, finds the record of a map unit
 * and reads parts of it. MapFolderBuilder writes the folders, mostly from sampleMap. Reading takes
 * two steps that share state in the core: an opSetCurrent call or opSetObjectSigniture selects a
 * part and returns its size, then opReadDataBlock reads that selection. Damage tests patch or cut
 * the files on disk, often using an intact core to find the place, and then open a new core. The
 * expected outcome is a result code or an empty selection.
 */
#include "geofetch/tkcontrol/ctl_core.h"
#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"
#include "geostore/coord_unit.h"
#include "testing/data_root.h"
#include "testing/mapfolder/map_folder_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using geostore::tagBE;
using torvek_testing::MapFolderBuilder;
using torvek_testing::MapSubUnit;

constexpr int32_t kCoreDegree = geostore::kUnitsPerDegree;
const CTKPoint256 kCoreTokyo(139 * kCoreDegree + 700 * 256, 35 * kCoreDegree + 600 * 256);

// Copies the characters without a terminator, so the sizes expected below count only the visible
// text.
std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A class block: head (count 1, width 1, table offset 8), one record byte string, its table.
std::vector<uint8_t> classBlock(const std::string& payload) {
    std::vector<uint8_t> b;
    geostore::appendU16BE(b, 1);
    geostore::appendU16BE(b, 1);
    geostore::appendU32BE(b, static_cast<uint32_t>(8 + payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    // The only table entry: the record starts right after the 8-byte head. In total a block has 8
    // + payload + 1 bytes, so "polygons" gives 17 and "points" gives 15.
    b.push_back(8);
    return b;
}

// Reads whatever part the core has selected, so a successful selection must come first. Parts
// measured in pages come back with their padding, which is why callers compare only a prefix with
// substr.
std::string readCurrent(TKCtlCore& core) {
    std::vector<uint8_t> buffer(static_cast<size_t>(core.opGetCurrentSize()));
    const int n = core.opReadDataBlock(buffer.data(), static_cast<int>(buffer.size()));
    return std::string(buffer.begin(), buffer.begin() + n);
}

void overwrite(const fs::path& file, uint64_t offset, const std::vector<uint8_t>& data) {
    // Opening for both input and output keeps the rest of the file; a plain output stream would
    // truncate it and destroy the map being patched.
    std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

fs::path folderOf(const std::string& name) { return torvek_testing::dataRoot() / name; }

// A small map: a level-9 unit near Tokyo with two object classes, roads, a network and a
// raster, its level-6 parent unit, and a level-13 unit.
MapFolderBuilder sampleMap(uint8_t pageSize = 8) {
    MapFolderBuilder b;
    b.pageSize = pageSize;
    b.discTitle = "\x93\x8C\x8B\x9E test";  // 東京 in Shift-JIS
    // Both classes cover level 9 (0x08000000), but only class 0 is flagged as a default. This is
    // what the default-class check relies on.
    b.rasterClasses = {{0, true, 0x0FF00000}, {3, false, 0x08000000}};
    b.netMask = 0x08000000;
    MapSubUnit& level9 = b.unit(CTKUnitCode(kCoreTokyo, 0x08000000));
    level9.objects.push_back({tagBE("FPBD"), classBlock("polygons")});
    level9.objects.push_back({tagBE("OBJ1"), classBlock("points")});
    level9.road = bytes("road bytes");
    level9.network = bytes("network bytes");
    MapSubUnit::Raster raster;
    raster.rasterClass = 3;
    // Of the 21 tile slots only 0 and 4 are filled, so the others serve as the case of a missing
    // tile.
    raster.tiles[0] = bytes("whole tile");
    raster.tiles[4] = bytes("quarter four");
    level9.rasters.push_back(raster);
    b.unit(CTKUnitCode(kCoreTokyo, 0x01000000)).road = bytes("parent road");
    b.unit(CTKUnitCode(kCoreTokyo, 0x80000000)).network = bytes("fine network");
    b.addTable(tagBE("CCMT"), bytes("colour table"));
    // This table goes into a second file, route.dat, so that opGetTable must also return the right
    // path.
    b.addTable(tagBE("HWYT"), bytes("highways"), "route.dat", tagBE("ROUT"));
    return b;
}

TEST(SubUnitIndex, PositionInsideTheParent) {
    // The index is a base for the level plus column * rows + row inside the parent. Three levels
    // below the parent there are 8 * 8 cells from index 21 on. For (1003, 2001) the remainders
    // modulo 8 are 3 and 1, giving 21 + 3 * 8 + 1 = 46. At 0x08000000 a cell is 16 wide and its
    // parent 128, so x = 144 leaves 16, which is column 1. The highest index is 84.
    const struct { int32_t x, y; uint32_t mask; int index; } cases[] = {
        {1003, 2001, 0x80000000, 46},  // level 13: column 3, row 1
        {1000, 2000, 0x10000000, 0},   // the parent level
        {1004, 2000, 0x20000000, 3},   // level 11: column 1, row 0 -> 1 + 1 * 2 + 0
        {128 + 16, 32, 0x08000000, 21 + 1 * 8 + 2},
        {-1, -1, 0x80000000, 21 + 7 * 8 + 7},  // negative cells wrap inside the parent
        {0, 0, 0x00001000, -1},                // group 0 has no sub-units
        {0, 0, 0x0C000000, -1},                // not a single level
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TKCtlCore::subUnitIndex(CTKUnitCode(c.x, c.y, c.mask)), c.index) << c.x << "," << c.y;
    }
}

TEST(ControlFile, OpensAMapFolder) {
    MapFolderBuilder b = sampleMap();
    b.write(folderOf("map"));
    TKCtlCore core;
    ASSERT_EQ(core.opInitialize(folderOf("map").c_str(), true), 0);
    EXPECT_TRUE(core.opIsLaterVersion());
    EXPECT_EQ(core.opGetVersion(), 3);
    EXPECT_EQ(core.opGetRevision(), 1);
    EXPECT_EQ(core.opGetPageBytes(), 8);
    EXPECT_EQ(core.opGetDiscTitleUtf8(), "東京 test");
    EXPECT_STREQ(core.opGetCopyright(), "(c) Torvek tests");
    EXPECT_STREQ(core.opGetDataName(), "test data");
    EXPECT_EQ(core.opGetBMLMask(), 0x11110000u);
    EXPECT_EQ(core.opGetExistMask(), 0xFFFC0000u);
    EXPECT_EQ(core.opGetNetMask(), 0x08000000u);
    EXPECT_EQ(core.opGetMapCount(), 1);
    EXPECT_EQ(core.opGetRasterScale(3), 0x08000000u);
    // Class 9 is not in the map's list, so it has no scales.
    EXPECT_EQ(core.opGetRasterScale(9), 0u);
    // Class 0 is the flagged default and its mask 0x0FF00000 includes this level. The finest
    // level, 0x80000000, is in no class's mask and gives -1.
    EXPECT_EQ(core.opGetDefaultRasterClass(0x08000000), 0);
    EXPECT_EQ(core.opGetDefaultRasterClass(0x80000000), -1);
    // Units exist only at levels 6, 9 and 13, yet the result has all four bits of both groups set:
    // existence is told per group of four levels that share a parent, not per level.
    EXPECT_EQ(core.opGetExistSMS(), 0xF0000000u | 0x0F000000u);
    std::string name;
    ASSERT_TRUE(core.opGetMapDataName(0, name));
    EXPECT_EQ(name, "test data");

    std::string path;
    uint32_t offset = 0, size = 0;
    ASSERT_TRUE(core.opGetTable(tagBE("HWYT"), &path, &offset, &size));
    EXPECT_EQ(path, folderOf("map").string() + "/route.dat");
    // The data in route.dat also starts at 8192.
    EXPECT_EQ(offset, 8192u);
    EXPECT_EQ(size, 8u);
    std::ifstream in(path, std::ios::binary);
    in.seekg(offset);
    std::string table(8, '\0');
    in.read(table.data(), 8);
    EXPECT_EQ(table, "highways");
    ASSERT_TRUE(core.opGetTable(tagBE("CCMT"), &path, &offset, &size));
    EXPECT_EQ(size, 16u);  // 12 bytes in 8-byte pages
    EXPECT_FALSE(core.opGetTable(tagBE("TOLL"), &path, &offset, &size));
    uint8_t header[2048];
    // The caller supplies the 2048 bytes that the header copy fills.
    EXPECT_EQ(core.opGetHeader(header), 2048);
    EXPECT_EQ(geostore::readU32BE(header + 0x6C), tagBE("CTRL"));
}

// The parameter is the page size in bytes, the unit in which the control file counts its sizes and
// offsets.
class BlockReading : public testing::TestWithParam<int> {};

TEST_P(BlockReading, PartsOfAUnit) {
    const uint8_t page = static_cast<uint8_t>(GetParam());
    MapFolderBuilder b = sampleMap(page);
    b.write(folderOf("map"));
    TKCtlCore core;
    ASSERT_EQ(core.opInitialize(folderOf("map").c_str(), true), 0);
    EXPECT_EQ(core.opGetPageBytes(), page);
    const CTKUnitCode unit(kCoreTokyo, 0x08000000);

    ASSERT_GT(core.opSetCurrentToRoad(unit), 0);
    EXPECT_EQ(readCurrent(core).substr(0, 10), "road bytes");
    ASSERT_GT(core.opSetCurrentToNetwork(unit), 0);
    EXPECT_EQ(readCurrent(core).substr(0, 13), "network bytes");
    ASSERT_GT(core.opSetObjectSigniture(unit, tagBE("FPBD")), 0);
    // An object class is measured in exact bytes, not pages, so the whole string can be compared
    // without substr. The length of 17 must be given because the expected bytes contain zeros.
    EXPECT_EQ(readCurrent(core), std::string("\0\1\0\1\0\0\0\x10polygons\x08", 17));
    ASSERT_EQ(core.opSetObjectSigniture(unit, tagBE("OBJ1")), 15);
    EXPECT_EQ(readCurrent(core).substr(8, 6), "points");
    // A class that is not found also clears the selection, so a later read cannot return the
    // previous class by mistake.
    EXPECT_EQ(core.opSetObjectSigniture(unit, tagBE("NONE")), 0);
    EXPECT_EQ(core.opGetCurrentSize(), 0);

    const int object = core.opSetCurrentToObject(unit);
    const int drawing = core.opSetCurrentToDrawing(unit);
    const int road = core.opSetCurrentToRoad(unit);
    const int network = core.opSetCurrentToNetwork(unit);
    // The parts nest: drawing is object plus road, and vector is drawing plus network. The sizes
    // add up exactly because each part is padded to whole pages.
    EXPECT_EQ(drawing, object + road);
    EXPECT_EQ(core.opSetCurrentToVector(unit), drawing + network);
    EXPECT_EQ(object % page, 0);
    // The value 5 is not a block class the core can select, so nothing is selected.
    EXPECT_EQ(core.opSetCurrentBlock(unit, static_cast<EBlockClass>(5)), 0);

    ASSERT_GT(core.opSetCurrentToRaster(unit, 4, 3), 0);
    EXPECT_EQ(readCurrent(core).substr(0, 12), "quarter four");
    ASSERT_GT(core.opSetCurrentToRaster(unit, 0, 3), 0);
    EXPECT_EQ(readCurrent(core).substr(0, 10), "whole tile");
    EXPECT_EQ(core.opSetCurrentToRaster(unit, 1, 3), 0);   // no tile in that slot
    EXPECT_EQ(core.opSetCurrentToRaster(unit, 0, 0), 0);   // no raster of that class
    EXPECT_EQ(core.opSetCurrentToRaster(unit, 21, 3), 0);  // beyond the 21 slots
    EXPECT_EQ(core.opSetCurrentToRaster(unit, -1, 3), 0);

    // The parent level (index 0) starts right after the unit header.
    const CTKUnitCode parent(kCoreTokyo, 0x01000000);
    ASSERT_GT(core.opSetCurrentToVector(parent), 0);
    // The unit header takes 688 bytes from the start of the parent record. Index 0 has no sub-unit
    // in front of it, so its data begins exactly there.
    EXPECT_EQ(core.opGetCurrentOffset(), int64_t{b.parentOffset(parent)} + 688);
    ASSERT_GT(core.opSetCurrentToRoad(parent), 0);
    EXPECT_EQ(readCurrent(core).substr(0, 11), "parent road");
    // A unit with network data only: its road block is empty.
    const CTKUnitCode fine(kCoreTokyo, 0x80000000);
    EXPECT_EQ(core.opSetCurrentToRoad(fine), 0);
    ASSERT_GT(core.opSetCurrentToNetwork(fine), 0);
    EXPECT_EQ(readCurrent(core).substr(0, 12), "fine network");
    // Units without data or without a parent record.
    EXPECT_EQ(core.opSetCurrentToVector(unit.opGetMovedCode(1, 0)), 0);
    EXPECT_EQ(core.opSetCurrentToVector(CTKUnitCode(CTKPoint256(130 * kCoreDegree, 33 * kCoreDegree), 0x08000000)), 0);
    uint8_t buffer[16];
    // The last selection failed, so there is nothing to read even though the buffer has room.
    EXPECT_EQ(core.opReadDataBlock(buffer, sizeof buffer), 0);

    // The whole parent record.
    const int unitSize = core.opGetUnitSize(unit, false);
    EXPECT_EQ(unitSize % page, 0);
    EXPECT_LE(core.opGetUnitSize(unit, true), unitSize);
    std::vector<uint8_t> record(static_cast<size_t>(unitSize));
    EXPECT_EQ(core.opReadMapUnit(unit, record.data(), unitSize, false), unitSize);
    // The first word of a parent record is its own size in pages, so it must agree with the size
    // the core reported.
    EXPECT_EQ(geostore::readU32BE(record.data()) * page, static_cast<uint32_t>(unitSize));
}

// Size 1 means no padding at all, 8 and 16 are ordinary powers of two, and 255 is the largest
// value a byte holds and shows up arithmetic that assumes a power of two.
INSTANTIATE_TEST_SUITE_P(PageSizes, BlockReading, testing::Values(1, 8, 16, 255));

TEST(ControlFile, ScaleLevelsAndDataRange) {
    sampleMap().write(folderOf("map"));
    TKCtlCore core;
    ASSERT_EQ(core.opInitialize(folderOf("map").c_str(), true), 0);
    // As with opGetExistSMS, whole groups are reported: the two parents near Tokyo give eight
    // bits, although only three levels have units.
    EXPECT_EQ(core.opExistScaleMask(kCoreTokyo), 0xFF000000u);
    EXPECT_EQ(core.opExistScaleMask(CTKPoint10(kCoreTokyo)), 0xFF000000u);
    EXPECT_EQ(core.opGetDetailScale(kCoreTokyo), 0x80000000u);
    EXPECT_EQ(core.opExistScaleMask(CTKPoint256(130 * kCoreDegree, 33 * kCoreDegree)), 0u);
    CTKPoint256 sw, ne;
    // Level 9 has a single parent unit, so the range is that level-6 cell: from its own corner to
    // the corner of its diagonal neighbour.
    ASSERT_TRUE(core.opGetDataRange(0x08000000, &sw, &ne));
    const CTKUnitCode parent(kCoreTokyo, 0x01000000);
    EXPECT_EQ(sw, parent.opGetCorner());
    EXPECT_EQ(ne, parent.opGetMovedCode(1, 1).opGetCorner());
    // There are no units in this level's group, so there is no range to give.
    EXPECT_FALSE(core.opGetDataRange(0x00100000, &sw, &ne));
}

TEST(ControlFile, OlderLayout) {
    MapFolderBuilder b = sampleMap();
    b.newerLayout = false;
    b.existMask = 0x0FFC0000;  // level 10 is not listed; the older layout always has it
    b.dataCode = 5;
    b.write(folderOf("old"));
    TKCtlCore core;
    ASSERT_EQ(core.opInitialize(folderOf("old").c_str(), true), 0);
    EXPECT_FALSE(core.opIsLaterVersion());
    // The builder was given code 5, but in the older layout the data code is reported as 0.
    EXPECT_EQ(core.opGetDataCode(), 0);
    EXPECT_STREQ(core.opGetDataName(), "test data");
    EXPECT_EQ(core.opGetExistMask() & 0x10000000u, 0x10000000u);
    ASSERT_EQ(core.opGetRasterInfo().opGetCount(), 2);
    // Class 1 is not in the builder's list. In the older layout the two raster classes and their
    // scales are fixed and do not come from the file.
    EXPECT_EQ(core.opGetRasterScale(1), 0x01F00000u);
    EXPECT_GT(core.opSetCurrentToRoad(CTKUnitCode(kCoreTokyo, 0x08000000)), 0);
    EXPECT_EQ(readCurrent(core).substr(0, 10), "road bytes");
}

TEST(ControlFile, NewerLayoutDataCode) {
    MapFolderBuilder b = sampleMap();
    b.dataCode = -3;
    b.write(folderOf("map"));
    TKCtlCore core;
    ASSERT_EQ(core.opInitialize(folderOf("map").c_str(), true), 0);
    EXPECT_EQ(core.opGetDataCode(), -3);
}

TEST(ControlFile, TheLastListedControlFileIsOpened) {
    MapFolderBuilder first = sampleMap();
    first.controlFileName = "a.ctl";
    first.dataName = "first";
    first.write(folderOf("two"));
    MapFolderBuilder second = sampleMap();
    second.controlFileName = "b.ctl";
    second.dataName = "second";
    second.write(folderOf("two"));
    // With false the folder is only listed: both control files are counted and neither is opened
    // until opSelectMap.
    TKCtlCore listed;
    ASSERT_EQ(listed.opInitialize(folderOf("two").c_str(), false), 0);
    EXPECT_EQ(listed.opGetMapCount(), 2);
    std::string name;
    ASSERT_TRUE(listed.opGetMapDataName(0, name));
    EXPECT_EQ(name, "first");
    // Valid indices are 0 and 1, so 2 is refused and the list stays usable for the next call.
    EXPECT_EQ(listed.opSelectMap(2), -1);
    ASSERT_EQ(listed.opSelectMap(0), 0);
    EXPECT_STREQ(listed.opGetDataName(), "first");
    // Opening one map replaces the list of two by the opened one.
    EXPECT_EQ(listed.opGetMapCount(), 1);

    TKCtlCore opened;
    ASSERT_EQ(opened.opInitialize(folderOf("two").c_str(), true), 0);
    EXPECT_STREQ(opened.opGetDataName(), "second");
    EXPECT_EQ(opened.opGetControlFileName(), "b.ctl");
    EXPECT_EQ(opened.opGetMapCount(), 1);
}

TEST(ControlFile, OpeningAgainStartsFromNothing) {
    MapFolderBuilder first = sampleMap();
    first.dataName = "first";
    first.write(folderOf("one"));
    MapFolderBuilder second = sampleMap();
    second.dataName = "second";
    // Without a unit table any unit found in the second map could only be left over from the
    // first.
    second.writeUnitTable = false;
    second.write(folderOf("other"));
    // The core keeps the addresses of up to two parents. The selection below fills that cache, and
    // opening another folder must empty it, or the old addresses would be applied to the new file.
    TKCtlCore core(2);
    ASSERT_EQ(core.opInitialize(folderOf("one").c_str(), true), 0);
    EXPECT_GT(core.opSetCurrentToRoad(CTKUnitCode(kCoreTokyo, 0x08000000)), 0);
    ASSERT_EQ(core.opInitialize(folderOf("other").c_str(), false), 0);
    EXPECT_EQ(core.opGetMapCount(), 1);
    ASSERT_EQ(core.opSelectMap(0), 0);
    EXPECT_STREQ(core.opGetDataName(), "second");
    EXPECT_EQ(core.opSetCurrentToRoad(CTKUnitCode(kCoreTokyo, 0x08000000)), 0);  // no units there
    EXPECT_EQ(core.opInitialize(folderOf("missing").c_str(), true), 1);
    // A failed open also drops the previous map, so the core does not go on answering for it.
    EXPECT_EQ(core.opGetMapCount(), 0);
}

TEST(ControlFile, ResultCodes) {
    TKCtlCore core;
    EXPECT_EQ(core.opInitialize(folderOf("missing").c_str(), true), 1);
    fs::create_directories(folderOf("empty"));
    // A folder without files gives the same code as a missing one.
    EXPECT_EQ(TKCtlCore().opInitialize(folderOf("empty").c_str(), true), 1);

    // A bad signature (a hyphen) or version 4: not listed, so no control file.
    MapFolderBuilder b = sampleMap();
    const fs::path control = b.write(folderOf("bad"));
    // Offset 0x6E is the third letter of the CTRL tag that starts at 0x6C. Code 3 means that the
    // folder has files but none of them is accepted as a control file.
    MapFolderBuilder::patchHeader(control, [](uint8_t* h) { h[0x6E] = '-'; });
    EXPECT_EQ(TKCtlCore().opInitialize(folderOf("bad").c_str(), true), 3);
    b.write(folderOf("v4"));
    MapFolderBuilder::patchHeader(folderOf("v4") / "map.ctl", [](uint8_t* h) { h[0x20] = 4; });
    EXPECT_EQ(TKCtlCore().opInitialize(folderOf("v4").c_str(), true), 3);

    // No unit table: opens, but no unit can be found.
    MapFolderBuilder noUnits = sampleMap();
    noUnits.writeUnitTable = false;
    noUnits.write(folderOf("nounits"));
    TKCtlCore empty;
    // An absent unit table is allowed and gives 0, whereas one that is present but does not fit is
    // refused with 10, as the damage tests show.
    ASSERT_EQ(empty.opInitialize(folderOf("nounits").c_str(), true), 0);
    EXPECT_EQ(empty.opSetCurrentToRoad(CTKUnitCode(kCoreTokyo, 0x08000000)), 0);
    EXPECT_EQ(empty.opExistScaleMask(kCoreTokyo), 0u);
}

TEST(ControlFileDamage, DirectoryAndRasterCountsBeyondTheirArrays) {
    sampleMap().write(folderOf("dir"));
    // The counts 49 here and 8 below are more than the header's arrays hold. Both are refused with
    // 20, which sets this damage apart from 3 (no control file) and 10 (bad unit table).
    MapFolderBuilder::patchHeader(folderOf("dir") / "map.ctl", [](uint8_t* h) { h[0xC7] = 49; });
    EXPECT_EQ(TKCtlCore().opInitialize(folderOf("dir").c_str(), true), 20);
    sampleMap().write(folderOf("raster"));
    MapFolderBuilder::patchHeader(folderOf("raster") / "map.ctl", [](uint8_t* h) { h[0xC5] = 8; });
    EXPECT_EQ(TKCtlCore().opInitialize(folderOf("raster").c_str(), true), 20);
}

TEST(ControlFileDamage, ShortFilesAreNotMapFiles) {
    const fs::path control = sampleMap().write(folderOf("short"));
    // Removing the route file leaves the shortened control file as the only candidate in the
    // folder.
    fs::remove(folderOf("short") / "route.dat");
    // One byte less than the 8192-byte header block.
    fs::resize_file(control, 8191);
    EXPECT_EQ(TKCtlCore().opInitialize(folderOf("short").c_str(), true), 3);
}

TEST(ControlFileDamage, UnitTableThatDoesNotFit) {
    MapFolderBuilder b = sampleMap();
    const fs::path control = b.write(folderOf("mpuf"));
    // Point the directory's unit-table entry far past the end of the file.
    MapFolderBuilder::patchHeader(control, [](uint8_t* h) {
        for (int i = 0; i < h[0xC7]; ++i) {
            uint8_t* e = h + 0x100 + 16 * i;
            if (geostore::readU32BE(e) == tagBE("MPUF")) e[11] = 0x7F;
        }
    });
    EXPECT_EQ(TKCtlCore().opInitialize(folderOf("mpuf").c_str(), true), 10);

    const fs::path counts = b.write(folderOf("counts"));
    uint32_t unitTable = 0;
    // An intact core is opened first only to learn where the unit table lies. The patched file is
    // then opened by a new core, because the probe has already taken in the old contents.
    TKCtlCore probe;
    ASSERT_EQ(probe.opInitialize(folderOf("counts").c_str(), true), 0);
    ASSERT_TRUE(probe.opGetTable(tagBE("MPUF"), nullptr, &unitTable, nullptr));
    // Each group count takes two bytes, so these two replace one count without moving the entries
    // that follow it.
    overwrite(counts, unitTable + 6, {0x7F, 0xFF});  // 32767 entries in group 0
    EXPECT_EQ(TKCtlCore().opInitialize(folderOf("counts").c_str(), true), 10);
}

TEST(ControlFileDamage, LyingUnitRecordsReadNothing) {
    MapFolderBuilder b = sampleMap();
    const fs::path control = b.write(folderOf("lie"));
    const CTKUnitCode unit(kCoreTokyo, 0x08000000);
    const uint32_t parent = b.parentOffset(unit);
    const int k = TKCtlCore::subUnitIndex(unit);
    // Huge sizes for the sub-unit: its blocks would run past the end of the file.
    overwrite(control, parent + 8 + 6 * static_cast<uint64_t>(k), {0xFF, 0xF0, 0xFF, 0xF0, 0x00, 0x10});
    TKCtlCore core;
    ASSERT_EQ(core.opInitialize(folderOf("lie").c_str(), true), 0);
    EXPECT_EQ(core.opSetCurrentToVector(unit), 0);
    EXPECT_EQ(core.opSetCurrentToNetwork(unit), 0);
    uint8_t buffer[64];
    // The refused selections left nothing current, so the read returns 0 and does not touch the
    // buffer's worth of data at an old position.
    EXPECT_EQ(core.opReadDataBlock(buffer, sizeof buffer), 0);

    // A parent record offset past the end of the file.
    MapFolderBuilder c = sampleMap();
    const fs::path control2 = c.write(folderOf("offset"));
    TKCtlCore probe;
    ASSERT_EQ(probe.opInitialize(folderOf("offset").c_str(), true), 0);
    uint32_t unitTable = 0;
    ASSERT_TRUE(probe.opGetTable(tagBE("MPUF"), nullptr, &unitTable, nullptr));
    overwrite(control2, unitTable + 16 + 8, {0x7F, 0xFF, 0xFF, 0xFF});  // first entry's offset
    TKCtlCore broken;
    // Opening still succeeds, since a single parent's offset is only judged when that unit is
    // asked for. The selection and the size below then come out as 0.
    ASSERT_EQ(broken.opInitialize(folderOf("offset").c_str(), true), 0);
    EXPECT_EQ(broken.opSetCurrentToRoad(CTKUnitCode(kCoreTokyo, 0x01000000)), 0);
    EXPECT_EQ(broken.opGetUnitSize(CTKUnitCode(kCoreTokyo, 0x01000000), false), 0);

    // A raster record count larger than the sub-unit, and a class block past the object part.
    MapFolderBuilder d = sampleMap();
    const fs::path control3 = d.write(folderOf("raster"));
    const uint32_t parent3 = d.parentOffset(unit);
    TKCtlCore probe3;
    ASSERT_EQ(probe3.opInitialize(folderOf("raster").c_str(), true), 0);
    ASSERT_GT(probe3.opSetCurrentToVector(unit), 0);
    // The vector part starts with the sub-unit's head, so its offset gives the place to patch.
    const int64_t sub = probe3.opGetCurrentOffset();
    // The raster count becomes 32,767. Asking for class 9, which no record has, forces the search
    // through the claimed records, and it must end at the sub-unit's own bytes.
    overwrite(control3, static_cast<uint64_t>(sub) + 2, {0x7F, 0xFF});
    // These bytes lie in the first place of the class directory, which belongs to FPBD.
    overwrite(control3, static_cast<uint64_t>(sub) + 12, {0x00, 0xFF, 0xFF, 0x00});
    TKCtlCore lying;
    ASSERT_EQ(lying.opInitialize(folderOf("raster").c_str(), true), 0);
    EXPECT_EQ(lying.opSetCurrentToRaster(unit, 0, 9), 0);
    EXPECT_EQ(lying.opSetObjectSigniture(unit, tagBE("FPBD")), 0);
    // The second place was not touched, so one bad class does not make its neighbours unreachable.
    EXPECT_GT(lying.opSetObjectSigniture(unit, tagBE("OBJ1")), 0);
    (void)parent3;
}

TEST(ControlFile, DrawingSizesPastSixtyFiveThousandPages) {
    // Page size 1: a drawing part of 65,536 + 200 pages is stored as 200 pages, below the
    // object size, and read back with 65,536 pages added.
    MapFolderBuilder b;
    b.pageSize = 1;
    MapSubUnit& s = b.unit(CTKUnitCode(kCoreTokyo, 0x08000000));
    s.objects.push_back({tagBE("BIGO"), classBlock(std::string(300, 'o'))});
    // The object part is a 128-byte head plus a class block of 8 + 300 + 1 = 309 bytes, 437 in
    // all. The road fills the drawing part up to 65,736, so it has 65,299 bytes. The stored value
    // 200 is below 437, which a drawing part that includes the object part cannot be, and this is
    // how the dropped 65,536 is recognised.
    s.road.assign(65536 + 200 - (128 + 309), 'r');
    // A marker in the last byte proves that the read reaches the true end and not just the first
    // 200 pages.
    s.road.back() = 'Z';
    b.write(folderOf("big"));
    TKCtlCore core;
    ASSERT_EQ(core.opInitialize(folderOf("big").c_str(), true), 0);
    const CTKUnitCode unit(kCoreTokyo, 0x08000000);
    EXPECT_EQ(core.opSetCurrentToObject(unit), 128 + 309);
    EXPECT_EQ(core.opSetCurrentToDrawing(unit), 65536 + 200);
    ASSERT_EQ(core.opSetCurrentToRoad(unit), 65536 + 200 - (128 + 309));
    EXPECT_EQ(readCurrent(core).back(), 'Z');
}

TEST(ControlFile, AddressCacheKeepsTheMostRecentParents) {
    // Three parents A, B, C at level 6; each has a level-6 unit with a network part.
    auto build = [](const fs::path& folder) {
        MapFolderBuilder b;
        for (int i = 0; i < 3; ++i) {
            // A step of 128 * 900 in x moves exactly one level-6 unit east, so the three units
            // match a, bUnit and c below and each is its own parent.
            b.unit(CTKUnitCode(CTKPoint256(kCoreTokyo.x + i * 128 * 900, kCoreTokyo.y), 0x01000000)).network =
                bytes("net" + std::to_string(i));
        }
        b.write(folder);
        // The builder is returned as well because its parentOffset tells the tests where to patch
        // the written file.
        return b;
    };
    const CTKUnitCode a(kCoreTokyo, 0x01000000);
    const CTKUnitCode bUnit = a.opGetMovedCode(1, 0);
    const CTKUnitCode c = a.opGetMovedCode(2, 0);
    for (int capacity : {2, 3}) {
        const fs::path folder = folderOf("cache" + std::to_string(capacity));
        MapFolderBuilder b = build(folder);
        TKCtlCore core(capacity);
        ASSERT_EQ(core.opInitialize(folder.c_str(), true), 0);
        const int before = core.opSetCurrentToNetwork(a);
        ASSERT_GT(before, 0);
        // Change A's size entries in the file: only a fresh read sees the new network size.
        overwrite(folder / "map.ctl", b.parentOffset(a) + 8 + 2, {0x00, 0x00});
        EXPECT_EQ(core.opSetCurrentToNetwork(a), before);  // cached
        EXPECT_GT(core.opSetCurrentToNetwork(bUnit), 0);
        EXPECT_GT(core.opSetCurrentToNetwork(c), 0);
        // After A, B and C, a cache of two holds B and C, so A has to be read again and shows the
        // patched size. With three places A is still there and keeps its old size.
        if (capacity == 2) {
            EXPECT_EQ(core.opSetCurrentToNetwork(a), 0) << "A was pushed out and read again";
        } else {
            EXPECT_EQ(core.opSetCurrentToNetwork(a), before) << "A is still cached";
        }
    }
    // Without a cache every selection reads the entries.
    const fs::path folder = folderOf("nocache");
    MapFolderBuilder b = build(folder);
    // A core made without a capacity has no cache, so the patch below is seen at once.
    TKCtlCore core;
    ASSERT_EQ(core.opInitialize(folder.c_str(), true), 0);
    ASSERT_GT(core.opSetCurrentToNetwork(a), 0);
    overwrite(folder / "map.ctl", b.parentOffset(a) + 8 + 2, {0x00, 0x00});
    EXPECT_EQ(core.opSetCurrentToNetwork(a), 0);
}

TEST(ControlFile, ObjectDirectoryCountAboveItsFifteenPlaces) {
    MapFolderBuilder b;
    MapSubUnit& s = b.unit(CTKUnitCode(kCoreTokyo, 0x08000000));
    for (int i = 0; i < 15; ++i) {
        const std::string tag = "C0" + std::string(1, static_cast<char>('A' + i)) + "Z";
        // The tags are consecutive numbers starting at XXXX, so each class is distinct and the tag
        // after the last one is surely absent. The payload letter runs from A to O.
        s.objects.push_back({tagBE("XXXX") + static_cast<uint32_t>(i), classBlock(tag)});
    }
    const fs::path control = b.write(folderOf("classes"));
    TKCtlCore probe;
    ASSERT_EQ(probe.opInitialize(folderOf("classes").c_str(), true), 0);
    ASSERT_GT(probe.opSetCurrentToVector(CTKUnitCode(kCoreTokyo, 0x08000000)), 0);
    // The class count is the first word of the sub-unit's head. The head has 15 places, so a
    // search that trusted the 20 would take the bytes behind them for entries.
    overwrite(control, static_cast<uint64_t>(probe.opGetCurrentOffset()), {0, 20});  // 20 classes claimed
    TKCtlCore core;
    ASSERT_EQ(core.opInitialize(folderOf("classes").c_str(), true), 0);
    const CTKUnitCode unit(kCoreTokyo, 0x08000000);
    // The fifteenth and last real class is still found, with the letter A + 14 = O.
    ASSERT_GT(core.opSetObjectSigniture(unit, tagBE("XXXX") + 14), 0);
    EXPECT_EQ(readCurrent(core).substr(8, 4), "C0OZ");
    // This tag was not stored, so the search goes through all places and must stop after the
    // fifteenth.
    EXPECT_EQ(core.opSetObjectSigniture(unit, tagBE("XXXX") + 15), 0);
}

TEST(ControlFile, RasterRecordsAcrossReads) {
    // Six raster records; the wanted class is in record 5, read from the second block of four.
    MapFolderBuilder b;
    // The header lists only class 1, while the unit has classes 10 to 15. Selecting a raster goes
    // by the unit's own records and does not need the class in that list.
    b.rasterClasses = {{1, true, 0x08000000}};
    MapSubUnit& s = b.unit(CTKUnitCode(kCoreTokyo, 0x08000000));
    for (uint16_t cls = 10; cls < 16; ++cls) {
        MapSubUnit::Raster r;
        r.rasterClass = cls;
        r.tiles[2] = bytes("tile of class " + std::to_string(cls));
        s.rasters.push_back(r);
    }
    b.write(folderOf("rasters"));
    TKCtlCore core;
    ASSERT_EQ(core.opInitialize(folderOf("rasters").c_str(), true), 0);
    const CTKUnitCode unit(kCoreTokyo, 0x08000000);
    ASSERT_GT(core.opSetCurrentToRaster(unit, 2, 15), 0);
    EXPECT_EQ(readCurrent(core).substr(0, 16), "tile of class 15");
    // Going back to record 0 checks that a search starts from the beginning and does not continue
    // where the last one ended.
    ASSERT_GT(core.opSetCurrentToRaster(unit, 2, 10), 0);
    EXPECT_EQ(readCurrent(core).substr(0, 16), "tile of class 10");
}

TEST(ControlFileDamage, TruncatedControlFiles) {
    // Cut the control file anywhere after its header block: opening and every read stay
    // inside what is left.
    MapFolderBuilder b = sampleMap();
    const fs::path folder = folderOf("cut");
    const fs::path control = b.write(folder);
    const auto full = fs::file_size(control);
    const CTKUnitCode unit(kCoreTokyo, 0x08000000);
    // The step of 97 is odd, so the cuts fall at changing positions within the 8-byte pages and
    // records.
    for (uintmax_t length = 8192; length < full; length += 97) {
        // The previous round cut the file, so the whole map is written again before the next,
        // longer cut.
        b.write(folder);
        fs::resize_file(control, length);
        TKCtlCore core;
        const int result = core.opInitialize(folder.c_str(), true);
        // Either the unit table survived and the file opens, or it no longer fits and the result
        // is 10.
        EXPECT_TRUE(result == 0 || result == 10) << length;
        uint8_t buffer[256];
        core.opSetCurrentToRoad(unit);
        core.opReadDataBlock(buffer, sizeof buffer);
        core.opSetObjectSigniture(unit, tagBE("FPBD"));
        core.opReadDataBlock(buffer, sizeof buffer);
        core.opSetCurrentToRaster(unit, 4, 3);
        EXPECT_LE(core.opReadDataBlock(buffer, sizeof buffer), 256);
        // Whatever ended up selected, if anything, must lie completely inside the bytes that
        // remain.
        EXPECT_LE(static_cast<uintmax_t>(core.opGetCurrentOffset() + core.opGetCurrentSize()), length);
        core.opExistScaleMask(kCoreTokyo);
        core.opGetUnitSize(unit, true);
    }
}

TEST(MapFolderBuilderTables, UnitSizeAndUnitDataTables) {
    MapFolderBuilder b = sampleMap();
    // The long name checks that the path returned for a table is not shortened.
    b.controlFileName = "a control file with a name longer than thirty-one bytes.ctl";
    b.write(folderOf("tables"));
    TKCtlCore core;
    ASSERT_EQ(core.opInitialize(folderOf("tables").c_str(), true), 0);
    std::string path;
    uint32_t offset = 0, size = 0;
    ASSERT_TRUE(core.opGetTable(tagBE("MPSZ"), &path, &offset, &size));
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> t(size);
    in.seekg(offset);
    in.read(reinterpret_cast<char*>(t.data()), size);
    // N = 2 tags (the extra tables), M = 2 raster classes, A, B, 0, counts, 16-byte entries.
    ASSERT_EQ(geostore::readU32BE(&t[0]), 2u);
    EXPECT_EQ(geostore::readU32BE(&t[4]), tagBE("CCMT"));
    EXPECT_EQ(geostore::readU32BE(&t[8]), tagBE("HWYT"));
    ASSERT_EQ(geostore::readU32BE(&t[12]), 2u);
    EXPECT_EQ(geostore::readU32BE(&t[20]), 3u);
    EXPECT_EQ(geostore::readU16BE(&t[28]), 0);  // the zero word
    // The position follows from the fields before it: the tag count and two tags fill 12 bytes,
    // the class count and two classes reach 24, then A, B and the zero word take two bytes each
    // and end at 30.
    const size_t counts = 30;
    // Levels 6 and 9 share one parent, so group 3 counts one entry although two units were built.
    EXPECT_EQ(geostore::readU16BE(&t[counts + 6]), 1);  // group 3
    EXPECT_EQ(geostore::readU16BE(&t[counts + 8]), 1);  // group 4
    // Five counts of two bytes each take 10 bytes, and the entries follow directly.
    const uint8_t* first = &t[counts + 10];
    const CTKUnitCode parent(kCoreTokyo, 0x01000000);
    EXPECT_EQ(geostore::readI32BE(first), parent.x);
    EXPECT_EQ(geostore::readI32BE(first + 4), parent.y);
    // The word at 8 is the group number, and the one at 12 is the size of the parent record in
    // pages, hence the factor of 8.
    EXPECT_EQ(geostore::readU16BE(first + 8), 3);
    EXPECT_EQ(geostore::readU32BE(first + 12) * 8u,
              static_cast<uint32_t>(core.opGetUnitSize(CTKUnitCode(kCoreTokyo, 0x08000000), false)));

    ASSERT_TRUE(core.opGetTable(tagBE("MPDB"), &path, &offset, &size));
    EXPECT_EQ(path, folderOf("tables").string() + "/" + b.controlFileName);
    // The unit data table begins at the level-6 parent's record and covers both parent records, so
    // its size is the sum of the two unit sizes.
    EXPECT_EQ(offset, b.parentOffset(parent));
    EXPECT_EQ(size, static_cast<uint32_t>(core.opGetUnitSize(parent, false) +
                                          core.opGetUnitSize(CTKUnitCode(kCoreTokyo, 0x80000000), false)));
}

}  // namespace

// Callers size their buffers by a unit's size: sizes that run past the control file give none.
TEST(ControlFileDamage, UnitSizesBeyondTheFileAreNone) {
    MapFolderBuilder b = sampleMap();
    const fs::path control = b.write(folderOf("unitsize"));
    const CTKUnitCode unit(kCoreTokyo, 0x08000000);
    TKCtlCore good;
    ASSERT_EQ(good.opInitialize(folderOf("unitsize").c_str(), true), 0);
    // The intact file must give real sizes first; otherwise the zeros at the end would prove
    // nothing.
    ASSERT_GT(good.opGetUnitSize(unit, false), 0);
    ASSERT_GT(good.opGetUnitSize(unit, true), 0);
    const uint32_t parent = b.parentOffset(unit);
    // The record starts with its size in pages and then in exact bytes. 0x000FFFFF pages of 8
    // bytes are 8,388,600 bytes and 0x3FFFFFFF is just under 1 GiB, both far more than this small
    // file. The two are patched together because opGetUnitSize can report either one.
    overwrite(control, parent, {0x00, 0x0F, 0xFF, 0xFF});      // pages
    overwrite(control, parent + 4, {0x3F, 0xFF, 0xFF, 0xFF});  // exact bytes
    // A new core is opened after the patch so that nothing taken in from the intact file can
    // answer.
    TKCtlCore core;
    ASSERT_EQ(core.opInitialize(folderOf("unitsize").c_str(), true), 0);
    EXPECT_EQ(core.opGetUnitSize(unit, false), 0);
    EXPECT_EQ(core.opGetUnitSize(unit, true), 0);
}
