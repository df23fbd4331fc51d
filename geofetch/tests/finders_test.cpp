#include "geofetch/tkcontrol/finders.h"
#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"
#include "testing/mapfolder/map_folder_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using geostore::tagBE;

TEST(FileFinder, GrowsKeepsWholeNamesAndSelectsOneControlFile) {
    FileFinder f;
    for (int i = 0; i < 10; ++i) {
        const uint32_t sig = (i % 3 == 0) ? tagBE("CTRL") : tagBE("DATA");
        f.opAppendData(sig, "file" + std::to_string(i) + std::string(40, 'x'));
    }
    EXPECT_EQ(f.opGetCount(), 10);
    EXPECT_EQ(f[8].name, "file8" + std::string(40, 'x'));
    EXPECT_EQ(f.opGetMapCount(), 4);  // 0, 3, 6, 9
    std::string name;
    EXPECT_FALSE(f.opGetMapFileName(-1, name));
    EXPECT_FALSE(f.opGetMapFileName(4, name));
    ASSERT_TRUE(f.opGetMapFileName(3, name));
    EXPECT_EQ(name, f[9].name);

    FileFinder copy = f;  // copies share nothing
    f.opSelectMapFile("not listed");
    EXPECT_EQ(f.opGetMapCount(), 4);
    f.opSelectMapFile(f[9].name);
    EXPECT_EQ(f.opGetMapCount(), 1);
    EXPECT_EQ(f[0].signature, 0u);
    EXPECT_EQ(f[9].signature, tagBE("CTRL"));
    EXPECT_EQ(copy.opGetMapCount(), 4);
    EXPECT_TRUE(f.opSearchData(tagBE("DATA"), &name));
    EXPECT_EQ(name, f[1].name);
    EXPECT_FALSE(f.opSearchData(tagBE("NONE"), nullptr));
}

TEST(TableFinder, ReadsBothLayoutsAndRefusesTooManyEntries) {
    std::vector<uint8_t> header(2048, 0);
    header[0xC7] = 2;
    const uint8_t entry0[16] = {'M', 'P', 'U', 'F', 'C', 'T', 'R', 'L', 0x10, 0x20, 0, 0, 0, 0, 0, 5};
    const uint8_t entry1[16] = {'M', 'P', 'U', 'F', 'O', 'T', 'H', 'R', 0, 0, 0, 1, 0, 0, 0, 6};
    std::copy(entry0, entry0 + 16, header.begin() + 0x100);
    std::copy(entry1, entry1 + 16, header.begin() + 0x110);
    TableFinder newer;
    ASSERT_TRUE(newer.opSetData(header.data(), true));
    EXPECT_EQ(newer.opGetCount(), 2);
    EXPECT_EQ(newer[0].offset, 0x2010u);  // little-endian in the newer layout
    EXPECT_EQ(newer.opSearchData(tagBE("MPUF")), 0);  // the first of two
    EXPECT_EQ(newer.opSearchData(tagBE("CCMT")), -1);
    header[0x9F] = 1;
    TableFinder older;
    ASSERT_TRUE(older.opSetData(header.data(), false));
    EXPECT_EQ(older[0].offset, 0x10200000u);
    header[0xC7] = 49;
    EXPECT_FALSE(newer.opSetData(header.data(), true));
    EXPECT_EQ(newer.opGetCount(), 0);
    EXPECT_EQ(newer.opSearchData(tagBE("MPUF")), -1);
}

TEST(RasterInfo, FixedClassesOfTheOlderLayoutAndTheCountLimit) {
    std::vector<uint8_t> header(2048, 0);
    RasterInfo r;
    ASSERT_TRUE(r.opSetData(header.data(), false));
    ASSERT_EQ(r.opGetCount(), 2);
    EXPECT_EQ(r[0].scaleMask, 0x00F40000u);
    EXPECT_EQ(r[1].isDefault, 0);
    header[0xC5] = 8;
    EXPECT_FALSE(r.opSetData(header.data(), true));
}

std::vector<uint8_t> unitTable(const std::vector<std::vector<UnitFinder::SPeace>>& groups) {
    std::vector<uint8_t> t(6, 0);
    for (int g = 0; g < 5; ++g) geostore::appendU16BE(t, static_cast<uint16_t>(g < static_cast<int>(groups.size()) ? groups[g].size() : 0));
    for (const auto& group : groups) {
        for (const auto& e : group) {
            geostore::appendU32BE(t, static_cast<uint32_t>(e.x));
            geostore::appendU32BE(t, static_cast<uint32_t>(e.y));
            geostore::appendU32BE(t, e.offset);
        }
    }
    return t;
}

TEST(UnitFinder, LevelMasksFollowTheBmlGroups) {
    const auto table = unitTable({{}, {}, {{0, 0, 1}}, {{0, 0, 2}}, {{0, 0, 3}}});
    UnitFinder u;
    ASSERT_TRUE(u.opSetData(table.data(), table.size(), 0x11110000, 0xFFFC0000));
    EXPECT_EQ(u.levelMask(4), 0xF0000000u);
    EXPECT_EQ(u.levelMask(3), 0x0F000000u);
    EXPECT_EQ(u.levelMask(2), 0x00F00000u);
    EXPECT_EQ(u.levelMask(1), 0u);  // its parent level 0x10000 does not exist
    EXPECT_EQ(u.opGetSMSMask(), 0xFFF00000u);
    // Without a finer BML level a group serves the finer levels too, as far as they exist.
    UnitFinder coarse;
    ASSERT_TRUE(coarse.opSetData(table.data(), table.size(), 0x01100000, 0x0FFC0000));
    EXPECT_EQ(coarse.levelMask(3), 0x0F000000u);
    EXPECT_EQ(coarse.levelMask(2), 0x00F00000u);
    ASSERT_TRUE(coarse.opSetData(table.data(), table.size(), 0x00100000, 0x03FC0000));
    EXPECT_EQ(coarse.levelMask(2), 0x03F00000u);
}

TEST(UnitFinder, FindsParentsByBinarySearch) {
    std::vector<UnitFinder::SPeace> group4;
    for (int x = -3; x < 4; ++x) {
        for (int y = 0; y < 5; ++y) group4.push_back({x * 8, y * 8, static_cast<uint32_t>(1000 + x * 10 + y)});
    }
    const auto table = unitTable({{}, {}, {}, {}, group4});
    UnitFinder u;
    ASSERT_TRUE(u.opSetData(table.data(), table.size(), 0x11110000, 0xFFFC0000));
    // A level-13 unit inside the level-10 parent (16, 24).
    uint32_t offset = 0;
    EXPECT_EQ(u.opCheckUnit(CTKUnitCode(16 + 5, 24 + 7, 0x80000000), &offset), 0xF0000000u);
    EXPECT_EQ(offset, 1023u);
    EXPECT_EQ(u.opCheckUnit(CTKUnitCode(-24, 0, 0x10000000), &offset), 0xF0000000u);
    EXPECT_EQ(offset, 1000u - 30);
    EXPECT_EQ(u.opCheckUnit(CTKUnitCode(-1, 0, 0x40000000), &offset), 0xF0000000u);  // parent (-8, 0)
    EXPECT_EQ(offset, 1000u - 10);
    EXPECT_EQ(u.opCheckUnit(CTKUnitCode(100, 0, 0x80000000), nullptr), 0u);
    EXPECT_EQ(u.opCheckUnit(CTKUnitCode(0, 0, 0x01000000), nullptr), 0u);  // group 3 is empty
    EXPECT_EQ(u.opCheckUnit(CTKUnitCode(0, 0, 0), nullptr), 0u);
    TKAbsPoint low, high;
    ASSERT_TRUE(u.opGetUnitRange(0x20000000, &low, &high));
    EXPECT_TRUE(low.opSamePoint(TKAbsPoint(-24, 0)));
    EXPECT_TRUE(high.opSamePoint(TKAbsPoint(24, 32)));
    EXPECT_FALSE(u.opGetUnitRange(0x02000000, &low, &high));
}

TEST(UnitFinder, RefusesCountsThatDoNotFit) {
    auto table = unitTable({{}, {}, {{0, 0, 1}, {8, 0, 2}}});
    UnitFinder u;
    EXPECT_FALSE(u.opSetData(table.data(), table.size() - 1, 0x11110000, 0xFFFC0000));
    EXPECT_EQ(u.opGetSMSMask(), 0u);
    table[10] = 0x80;  // group 2 count negative
    EXPECT_FALSE(u.opSetData(table.data(), table.size(), 0x11110000, 0xFFFC0000));
    table[10] = 0x7F;  // far more entries than bytes
    EXPECT_FALSE(u.opSetData(table.data(), table.size(), 0x11110000, 0xFFFC0000));
    EXPECT_FALSE(u.opSetData(table.data(), 15, 0x11110000, 0xFFFC0000));
}

}  // namespace
