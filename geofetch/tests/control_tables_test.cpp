/*
 * Tests the colour table, the political table and the TKControl class that loads both from a map
 * folder and answers lookups by code, raster class or map point. The table classes are first fed
 * bytes directly, whole and damaged. TKControl is then opened on folders written by
 * MapFolderBuilder, mostly variants of tableMap, and its result codes tell which table failed: 100
 * for the colours, 101 for the political names. Lookups outside a table give a neutral answer,
 * such as -1, a null name, the identity map or code 0.
 */
#include "geofetch/tkcontrol/control_tables.h"
#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/coord_unit.h"
#include "testing/data_root.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/map_tables.h"

#include <gtest/gtest.h>

#include "geostore/byte_order.h"

#include <sys/resource.h>

#include <array>
#include <string>
#include <vector>

namespace {

using geostore::tagBE;
using tkcontrol::tagText;
using torvek_testing::AreaPolygon;
using torvek_testing::MapFolderBuilder;

constexpr int32_t kTablesDegree = geostore::kUnitsPerDegree;
const CTKPoint256 kTablesTokyo(139 * kTablesDegree + 700 * 256, 35 * kTablesDegree + 600 * 256);

// Entry i holds i + by modulo 256, so a wrong index or a wrong map shows in the value: with by =
// 100, entry 5 is 105 and entry 200 wraps to 44.
std::array<uint8_t, 256> shiftedMap(int by) {
    std::array<uint8_t, 256> m{};
    for (int i = 0; i < 256; ++i) m[static_cast<size_t>(i)] = static_cast<uint8_t>(i + by);
    return m;
}

// A map with the colour and political tables, colour maps for raster classes 0 and 3 (class 3
// with a map of 16 colours) and area polygons in the level-6 unit near Tokyo.
MapFolderBuilder tableMap() {
    MapFolderBuilder b;
    b.rasterClasses = {{0, true, 0x0FF00000}, {3, false, 0x08000000}};
    b.addTable(tagBE("CCMT"), torvek_testing::colourTable({{10, 20}, {0xFF, 30}, {40, 0xFF}}));
    // The city codes are deliberately given out of order; a lookup by code must still find each of
    // them.
    b.addTable(tagBE("PLMT"), torvek_testing::politicTable({"\x96\x6B\x8A\x43\x93\xB9", "\x90\xC2\x90\x58"},
                                                            {{300, "city300"}, {100, "city100"}, {200, "city200"}}));
    // Only class 3 gets a colour map. Class 0 is left without one so that its identity default can
    // be checked.
    b.addTable(tagBE("0003"), torvek_testing::colourMapTable(16, shiftedMap(100)));
    const int16_t w = 4096, h = 4096;
    // Two rectangles split the 4096-wide unit at x = 2048: 13101 covers the west half and 13102
    // the east half. Each ring repeats its first point at the end.
    b.unit(CTKUnitCode(kTablesTokyo, 0x01000000))
        .objects.push_back(
            {tagBE("FPBD"),
             torvek_testing::areaPolygonBlock(w, h,
                                              {
                                                  {13101,
                                                   {CTKPoint256(0, 0), CTKPoint256(2048, 0), CTKPoint256(2048, 4096),
                                                    CTKPoint256(0, 4096), CTKPoint256(0, 0)}},
                                                  {13102,
                                                   {CTKPoint256(2048, 0), CTKPoint256(4096, 0), CTKPoint256(4096, 4096),
                                                    CTKPoint256(2048, 4096), CTKPoint256(2048, 0)}},
                                              })});
    return b;
}

std::filesystem::path folder(const std::string& name) { return torvek_testing::dataRoot() / name; }

TEST(ColorTable, EntriesByDataCode) {
    const auto bytes = torvek_testing::colourTable({{10, 20}, {0xFF, 30}});
    TKColorTable t;
    EXPECT_EQ(t.opGetObject(0), -1);  // no table yet
    t.opSetTable(bytes.data(), bytes.size());
    EXPECT_EQ(t.opGetObject(0), 10);
    EXPECT_EQ(t.opGetNotation(0), 20);
    // The byte 0xFF stands for no colour and is returned as -1. The two halves of an entry are
    // independent, so the notation colour 30 is still found.
    EXPECT_EQ(t.opGetObject(1), -1);
    EXPECT_EQ(t.opGetNotation(1), 30);
    EXPECT_EQ(t.opGetObject(2), -1);  // beyond the table
    EXPECT_EQ(t.opGetObject(-5), -1);
    // These two are static and need no table.
    EXPECT_EQ(TKColorTable::opGetGround(), 111);
    EXPECT_EQ(TKColorTable::opGetNomap(), 8);
}

TEST(PoliticTable, PrefecturesAndCities) {
    auto bytes = torvek_testing::politicTable({"Hokkaido", "Aomori"}, {{300, "c300"}, {100, "c100"}, {200, "c200"}, {50, "c50"}});
    TKPoliticTable t;
    EXPECT_EQ(t.opGetPrefName(1), nullptr);
    ASSERT_TRUE(t.opSetTable(bytes.data(), bytes.size()));
    // Prefecture numbers start at 1, so 0 is as invalid as 3 in a table of two.
    EXPECT_EQ(t.opGetPrefName(0), nullptr);
    EXPECT_STREQ(t.opGetPrefName(1), "Hokkaido");
    EXPECT_STREQ(t.opGetPrefName(2), "Aomori");
    EXPECT_EQ(t.opGetPrefName(3), nullptr);
    for (int code : {50, 100, 200, 300}) {
        EXPECT_STREQ(t.opGetCityName(code), ("c" + std::to_string(code)).c_str());
    }
    // Code 150 falls between two existing codes and 400 lies above the largest, so both ways for a
    // search to miss are covered.
    EXPECT_EQ(t.opGetCityName(150), nullptr);
    EXPECT_EQ(t.opGetCityName(400), nullptr);
}

TEST(PoliticTable, DamagedTables) {
    auto bytes = torvek_testing::politicTable({"A"}, {{1, "b"}});
    TKPoliticTable t;
    auto lying = bytes;
    lying[7] = 0x40;  // 64 prefectures in a tiny table
    EXPECT_FALSE(t.opSetTable(lying.data(), lying.size()));
    // A refused table leaves the object empty, so lookups return null and do not touch the refused
    // bytes.
    EXPECT_EQ(t.opGetPrefName(1), nullptr);
    lying = bytes;
    lying[15] = 0xF0;  // name area beyond the table
    EXPECT_FALSE(t.opSetTable(lying.data(), lying.size()));
    lying = bytes;
    lying.pop_back();  // the last name loses its terminator
    // The table is accepted because its structure still fits. Only the city name that now runs to
    // the end without a terminator is withheld; "A" before it is intact.
    ASSERT_TRUE(t.opSetTable(lying.data(), lying.size()));
    EXPECT_STREQ(t.opGetPrefName(1), "A");
    EXPECT_EQ(t.opGetCityName(1), nullptr);
    // Byte 15, patched above, still belongs to the table's head, so 15 bytes cannot hold a
    // complete one.
    EXPECT_FALSE(t.opSetTable(bytes.data(), 15));
}

TEST(Control, LoadsItsTables) {
    tableMap().write(folder("map"));
    TKControl c;
    ASSERT_EQ(c.opInitialize(folder("map").c_str(), true), 0);
    EXPECT_EQ(c.opGetObjectColor(0), 10);
    // Entry 2 is {40, 0xFF}, so its notation colour is absent.
    EXPECT_EQ(c.opGetNotationColor(2), -1);
    EXPECT_STREQ(c.opGetPrefName(2), "\x90\xC2\x90\x58");
    EXPECT_STREQ(c.opGetCityName(200), "city200");
    // Classes 0 and 3: four slots; 1 and 2 keep mask 255 and the identity map.
    EXPECT_EQ(c.opGetRasterSlotCount(), 4);
    // The mask is the colour count minus one: 16 colours give 15. The entry checked next is 5 +
    // 100 = 105 from shiftedMap(100).
    EXPECT_EQ(c.opGetColorMask(3), 15);
    EXPECT_EQ(c.opGetColorTable(3)[5], 105);
    EXPECT_EQ(c.opGetColorMask(0), 255);
    EXPECT_EQ(c.opGetColorTable(0)[5], 5);
    EXPECT_EQ(c.opGetColorMask(1), 255);
    EXPECT_EQ(c.opGetColorTable(2)[77], 77);
    // Beyond the slots: the identity, never memory past them.
    EXPECT_EQ(c.opGetColorMask(9), 255);
    EXPECT_EQ(c.opGetColorTable(9)[200], 200);
    EXPECT_EQ(c.opGetColorTable(-1)[1], 1);
}

TEST(Control, ResultCodesOfMissingTables) {
    MapFolderBuilder noColours;
    noColours.addTable(tagBE("PLMT"), torvek_testing::politicTable({"A"}, {}));
    noColours.write(folder("nocolours"));
    // The colour table is reported with 100 and the political table with 101, so a caller can tell
    // which one is missing.
    EXPECT_EQ(TKControl().opInitialize(folder("nocolours").c_str(), true), 100);
    MapFolderBuilder noPolitics;
    noPolitics.addTable(tagBE("CCMT"), torvek_testing::colourTable({{1, 2}}));
    noPolitics.write(folder("nopolitics"));
    EXPECT_EQ(TKControl().opInitialize(folder("nopolitics").c_str(), true), 101);
    // With false as the second argument the same folder gives 0, so the missing political table is
    // not reported at this stage.
    EXPECT_EQ(TKControl().opInitialize(folder("nopolitics").c_str(), false), 0);
}

TEST(Control, OversizedColourMapsAreReadToTheirSlot) {
    MapFolderBuilder b = tableMap();
    auto big = torvek_testing::colourMapTable(8, shiftedMap(50));
    // The 8-colour map is padded with 0xEE to 4000 bytes. Reading more than one slot's worth would
    // put the filler into a neighbouring slot; the last genuine entry must still be 255 + 50 =
    // 305, which wraps to 49.
    big.resize(4000, 0xEE);  // the directory says far more than a colour map holds
    b.addTable(tagBE("0000"), big);
    b.write(folder("big"));
    TKControl c;
    ASSERT_EQ(c.opInitialize(folder("big").c_str(), true), 0);
    EXPECT_EQ(c.opGetColorMask(0), 7);
    EXPECT_EQ(c.opGetColorTable(0)[255], static_cast<uint8_t>(255 + 50));
}

TEST(Control, OlderLayoutFixedMaps) {
    MapFolderBuilder b = tableMap();
    // The same tables as before, but in the older layout the colour maps are fixed: class 0 now
    // has mask 31 and not the 255 seen with the newer layout.
    b.newerLayout = false;
    b.write(folder("old"));
    TKControl c;
    ASSERT_EQ(c.opInitialize(folder("old").c_str(), true), 0);
    EXPECT_EQ(c.opGetColorTable(0)[5], 195);
    EXPECT_EQ(c.opGetColorMask(0), 31);
    EXPECT_EQ(c.opGetColorMask(1), 31);
    EXPECT_EQ(c.opGetColorTable(1)[15], 245);
    // Index 20 passes the mask of 31, so the map itself must cover the indices from 16 on. It runs
    // from 230 to 245 over its 16 colours and then stays at 245.
    EXPECT_EQ(c.opGetColorTable(1)[20], 245);  // beyond its 16 colours: the last one
    EXPECT_EQ(c.opGetColorTable(1)[0], 230);
}

TEST(Control, ClassTags) {
    EXPECT_EQ(tagText(TKControl::fnClassToSigniture(1)), "0001");
    EXPECT_EQ(tagText(TKControl::fnClassToSigniture(0xA0)), "00A0");
    // Only the low 16 bits make it into the four hexadecimal digits, so the leading 1 is dropped.
    EXPECT_EQ(tagText(TKControl::fnClassToSigniture(0x1BEEF)), "BEEF");
}

TEST(Control, PointInPolygon) {
    const int16_t xs[] = {0, 10, 10, 0, 0};
    const int16_t ys[] = {0, 0, 10, 10, 0};
    // Points on an edge or a corner count as inside, so a point on a border shared by two polygons
    // belongs to both.
    const struct { int x, y; bool inside; } cases[] = {
        {5, 5, true},  {10, 10, true}, {0, 0, true},   {5, 0, true},   {5, 10, true}, {0, 5, true},
        {10, 5, true}, {20, 5, false}, {-1, 5, false}, {5, 11, false}, {5, -1, false},
    };
    for (const auto& c : cases) {
        // The count of 5 includes the closing point that repeats the first.
        EXPECT_EQ(TKControl::pointInPolygon(xs, ys, 5, c.x, c.y), c.inside) << c.x << "," << c.y;
    }
    // A triangle: the crossing rule with a sloped edge.
    const int16_t tx[] = {0, 10, 0, 0};
    const int16_t ty[] = {0, 0, 10, 0};
    // The slope is the line x + y = 10: (2, 2) lies below it, (5, 5) on it and (6, 6), with a sum
    // of 12, beyond it.
    EXPECT_TRUE(TKControl::pointInPolygon(tx, ty, 4, 2, 2));
    EXPECT_TRUE(TKControl::pointInPolygon(tx, ty, 4, 5, 5));  // on the slope
    EXPECT_FALSE(TKControl::pointInPolygon(tx, ty, 4, 6, 6));
}

TEST(Control, GeoCodeAtAPoint) {
    tableMap().write(folder("geo"));
    TKControl c;
    ASSERT_EQ(c.opInitialize(folder("geo").c_str(), true), 0);
    const CTKUnitCode unit(kTablesTokyo, 0x01000000);
    const CTKPoint256 corner = unit.opGetCorner();
    const CTKPoint256 extent = unit.opGetUnitSize(900, 600);
    // A quarter and three quarters of the width fall at about 1024 and 3072 of the polygon's 4096,
    // well away from the shared edge at 2048.
    const CTKPoint256 west(corner.x + extent.x / 4, corner.y + extent.y / 2);
    const CTKPoint256 east(corner.x + extent.x * 3 / 4, corner.y + extent.y / 2);
    // The mask steps down to the first BML level: level 9 asks the level-6 unit.
    EXPECT_EQ(c.opGetGeoCode(west, 0x08000000), 13101);
    EXPECT_EQ(c.opGetGeoCode(east.x, east.y, 0x08000000), 13102);
    // No unit covers this point, and the answer is 0, the same as for a point without a polygon.
    EXPECT_EQ(c.opGetGeoCode(CTKPoint256(130 * kTablesDegree, 33 * kTablesDegree), 0x08000000), 0);
    EXPECT_EQ(c.opGetGeoCode(west, 0x00001000), 0);  // no BML level at or below it with data
}

TEST(Control, GeoCodeOfLyingPolygonsReadsNothingPastTheBlock) {
    MapFolderBuilder b = tableMap();
    auto block = torvek_testing::areaPolygonBlock(4096, 4096, {{7, {CTKPoint256(0, 0), CTKPoint256(4096, 0), CTKPoint256(4096, 4096), CTKPoint256(0, 0)}}});
    // The record's point count far beyond its bytes.
    block[64 + 24] = 0x7F;
    // Asking for the same code again gives the unit that tableMap filled, so objects[0] is its
    // FPBD block and is replaced here.
    b.unit(CTKUnitCode(kTablesTokyo, 0x01000000)).objects[0].block = block;
    b.write(folder("lying"));
    TKControl c;
    ASSERT_EQ(c.opInitialize(folder("lying").c_str(), true), 0);
    const CTKUnitCode unit(kTablesTokyo, 0x01000000);
    // The lying polygon is passed over, which leaves no code for the point.
    EXPECT_EQ(c.opGetGeoCode(unit.opGetCorner() + CTKPoint256(1000, 1000), 0x01000000), 0);
}

}  // namespace

// A small control file whose directory gives a table far larger than the file is refused with the
// table's code before any memory is taken for it (the peak resident size stays well below it).
TEST(Control, TableSizesBeyondTheFileAreRefusedBeforeAllocation) {
    const struct {
        const char* tag;
        uint64_t bytes;
        int expected;
    } cases[] = {
        {"CCMT", 1'100'000'000, 100},
        {"CCMT", 0xFFFFF000, 100},
        {"PLMT", 1'100'000'000, 101},
        {"PLMT", 0xFFFFF000, 101},
    };
    for (const auto& c : cases) {
        MapFolderBuilder b = tableMap();
        // Written afresh for each case, so only one table size is wrong at a time.
        const auto control = b.write(folder("huge"));
        // The directory stores sizes in pages: with 8-byte pages, 1,100,000,000 bytes become
        // 137,500,000.
        const uint32_t pages = static_cast<uint32_t>(c.bytes / b.pageSize);
        const uint32_t tag = std::string_view(c.tag) == "CCMT" ? tagBE("CCMT") : tagBE("PLMT");
        MapFolderBuilder::patchHeader(control, [&](uint8_t* h) {
            // Byte 0xC7 holds the number of directory entries. They start at 0x100 and take 16
            // bytes each, with the tag in the first word and the page count in the last, high byte
            // first.
            for (int i = 0; i < h[0xC7]; ++i) {
                uint8_t* e = h + 0x100 + 16 * i;
                if (geostore::readU32BE(e) != tag) continue;
                for (int k = 0; k < 4; ++k) e[12 + k] = static_cast<uint8_t>(pages >> (24 - 8 * k));
            }
        });
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        EXPECT_EQ(TKControl().opInitialize(folder("huge").c_str(), true), c.expected) << c.tag << " " << c.bytes;
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        // ru_maxrss is a high-water mark, so the difference shows only a new peak. The limit is
        // 200 MiB, while a table of 1.1 billion bytes would add about 1,049 MiB if its memory were
        // taken and filled.
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 200 * 1024) << c.tag << " " << c.bytes;  // in KiB
    }
}
