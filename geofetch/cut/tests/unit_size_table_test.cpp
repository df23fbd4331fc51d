/*
 * Checks the unit-size table against map folders the fixture builds: loading, writing, marking,
 * adding up sizes and counting uses. The parameterized tests run once per table layout, starting
 * from a freshly loaded table. A mark and a use count are the same stored number, so marking
 * changes what later queries see until Load is called again. The last test stands apart: it
 * damages table bytes on disk and expects Load to refuse them.
 */
#include "geofetch/cut/unit_size_table.h"
#include "geofetch/cut/tests/cut_fixture.h"
#include "geofetch/tkcontrol/control_tables.h"
#include "geostore/byte_order.h"

#include <gtest/gtest.h>

namespace {

using namespace cut_testing;

class SizeTableTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        builder = sourceBuilder(GetParam());
        folder = dataRoot() / "source";
        builder.write(folder);
        ASSERT_EQ(control.opInitialize(folder.c_str(), true), 0);
        table.SetControl(&control);
        ASSERT_TRUE(table.Load());
    }
    // Selected entries as (group, x, y).
    std::vector<std::tuple<int, int32_t, int32_t>> selected() const {
        std::vector<std::tuple<int, int32_t, int32_t>> out;
        for (int g = 0; g < 5; ++g) {
            for (int i = 0; i < table.GetCount(g); ++i) {
                if (table.GetSelection(g, i) != 0) out.emplace_back(g, table.GetEntryX(g, i), table.GetEntryY(g, i));
            }
        }
        return out;
    }
    // GetUnitDataSize answers eight times the record's page count, so a 40-page record gives 320
    // and dividing brings back 40.
    int64_t pagesOf(const CTKUnitCode& parent) const { return table.GetUnitDataSize(parent.x, parent.y, parent.mask) / 8; }
    int64_t copiedTableBytes() const {
        int64_t bytes = 0;
        for (uint32_t tag : {tagBE("CCMT"), tagBE("PLMT"), tagBE("XTRA")}) {
            uint32_t size = 0;
            EXPECT_TRUE(control.opGetTable(tag, nullptr, nullptr, &size));
            bytes += size;
        }
        return bytes;
    }

    MapFolderBuilder builder;
    fs::path folder;
    TKControl control;
    // Declared after the control whose address it is given, so it is destroyed first.
    CUnitSizeTable table;
};

TEST_P(SizeTableTest, LoadsTagsGroupsAndSizes) {
    EXPECT_EQ(table.GetTableTags(), (std::vector<uint32_t>{tagBE("CCMT"), tagBE("PLMT"), tagBE("XTRA")}));
    EXPECT_EQ(table.GetCount(0), 0);
    EXPECT_EQ(table.GetCount(1), 0);
    EXPECT_EQ(table.GetCount(2), 1);
    EXPECT_EQ(table.GetCount(3), 2);
    EXPECT_EQ(table.GetCount(4), 3);
    // Each size is the record's length in 8-byte pages, as the control reads it.
    for (const CTKUnitCode& unit : {tokyo(kLevel2), tokyo(kLevel6), tokyoChild(0, 0), eastChild()}) {
        EXPECT_EQ(table.GetUnitDataSize(unit.x, unit.y, unit.mask), control.opGetUnitSize(unit, false)) << unit.mask;
    }
    // Another level of the same group finds nothing at a code that is not a parent's.
    EXPECT_EQ(table.GetUnitDataSize(tokyo(kLevel6).x + 1, tokyo(kLevel6).y, kLevel6), 0);
    // Zero means there is no record, and IsDataAvailable turns exactly that into VARIANT_FALSE.
    EXPECT_EQ(table.GetUnitDataSize(tokyo(kLevel6).x, tokyo(kLevel6).y, 0x40000), 0);
    EXPECT_TRUE(selected().empty());
}

// The offsets hold for both parameters, because Write puts out one layout whatever the source
// used. After the 4-byte N come 3 tags, so M sits at 4 + 12 = 16; 2 classes follow it, so the
// words start at 20 + 8 = 28. Group counts take 2 bytes apiece from 34, which puts group 4 at 42.
TEST_P(SizeTableTest, WriteGivesTheTableAsTheNewerLayoutStoresIt) {
    const fs::path out = dataRoot() / "table.lst";
    ASSERT_TRUE(table.Write(out.string()));
    const std::vector<uint8_t> bytes = readAll(out);
    ASSERT_GE(bytes.size(), 24u + 12u);
    // N = 3 tags, M = 2 classes, words A and B, then the zero word right after them in both layouts.
    EXPECT_EQ(geostore::readU32BE(&bytes[0]), 3u);
    EXPECT_EQ(geostore::readU32BE(&bytes[16]), 2u);
    EXPECT_EQ(geostore::readU16BE(&bytes[28]), 1);
    EXPECT_EQ(geostore::readU16BE(&bytes[30]), 2);
    EXPECT_EQ(geostore::readU16BE(&bytes[32]), 0);
    EXPECT_EQ(geostore::readU16BE(&bytes[34 + 2 * 4]), 3);  // group 4 count
    EXPECT_EQ(bytes, table.GetBytes());
    // A table that was not loaded must fail without creating the file: CreateChild removes its
    // table list only after a Write that succeeded.
    CUnitSizeTable empty;
    EXPECT_FALSE(empty.Write((dataRoot() / "empty.lst").string()));
    EXPECT_FALSE(fs::exists(dataRoot() / "empty.lst"));
}

// The flags add up from 2 for the unit, 4 for its ancestors and 8 for its descendants, so 10 is
// the unit with its descendants and 14 is all three.
TEST_P(SizeTableTest, MarkingFollowsTheFlags) {
    const auto t2 = tokyo(kLevel2), t6 = tokyo(kLevel6), c0 = tokyoChild(0, 0), c1 = tokyoChild(1, 0);
    struct Case {
        CTKUnitCode unit;
        int32_t flags;
        std::vector<std::tuple<int, int32_t, int32_t>> expected;
    } cases[] = {
        {t6, 2, {{3, t6.x, t6.y}}},
        {t6, 6, {{2, t2.x, t2.y}, {3, t6.x, t6.y}}},
        {t6, 10, {{3, t6.x, t6.y}, {4, c0.x, c0.y}, {4, c1.x, c1.y}}},
        {t6, 14, {{2, t2.x, t2.y}, {3, t6.x, t6.y}, {4, c0.x, c0.y}, {4, c1.x, c1.y}}},
        {t6, 1, {}},
        // Descendants carry bit 2 themselves: everything below the level-2 unit, but not itself.
        {t2, 8, {{3, t6.x, t6.y}, {3, east6().x, east6().y}, {4, c0.x, c0.y}, {4, c1.x, c1.y},
                 {4, eastChild().x, eastChild().y}}},
        {c0, 6, {{2, t2.x, t2.y}, {3, t6.x, t6.y}, {4, c0.x, c0.y}}},
        // Level 3 is no parent level: the marking ends at once, ancestors included.
        {tokyo(kLevel3), 6, {}},
        {tokyo(kLevel3), 14, {}},
        // Without bit 2 its level-7 children are visited and end at once too.
        {tokyo(kLevel3), 8, {}},
        // Ancestors alone: the unit itself stays unmarked.
        {c0, 4, {{2, t2.x, t2.y}, {3, t6.x, t6.y}}},
    };
    for (const Case& c : cases) {
        // MarkUnit adds to the marks already there; loading again returns to the folder's own
        // counts, which are zero here.
        ASSERT_TRUE(table.Load());
        table.MarkUnit(c.unit, true, c.flags);
        auto got = selected();
        std::sort(got.begin(), got.end());
        auto want = c.expected;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "mask " << std::hex << c.unit.mask << " flags " << c.flags;
    }
    ASSERT_TRUE(table.Load());
    table.MarkUnit(t6, true, 14);
    // Flags 14 marked four entries; taking back the unit alone leaves its ancestor and two
    // children.
    table.MarkUnit(t6, false, 2);
    EXPECT_EQ(selected().size(), 3u);
}

// Both sizes start from a fixed 2048 plus the copied tables. A marked page then adds 8 to the
// child size and 9 to the disk space: 100 pages would give 800 and 900. Flags 10 mark three units,
// hence the three terms of p.
TEST_P(SizeTableTest, ChildSizeAndDiskSpace) {
    const int64_t t = copiedTableBytes();
    EXPECT_EQ(table.GetChildSize(), 2048 + t);
    EXPECT_EQ(table.GetDiskSpace(), 2048 + t);
    table.MarkUnit(tokyo(kLevel6), true, 10);
    const int64_t p = pagesOf(tokyo(kLevel6)) + pagesOf(tokyoChild(0, 0)) + pagesOf(tokyoChild(1, 0));
    EXPECT_EQ(table.GetChildSize(), 2048 + 8 * p + t);
    EXPECT_EQ(table.GetDiskSpace(), 2048 + 9 * p + t);
}

TEST_P(SizeTableTest, BlockClassesWordsAndUseCounts) {
    EXPECT_EQ(table.GetBlockClasses(), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(table.GetWordA(), builder.wordA);
    EXPECT_EQ(table.GetWordB(), builder.wordB);
    // Written use counts and records of units without data come back as written.
    MapFolderBuilder more = sourceBuilder(GetParam());
    more.wordA = 0x1234;
    more.wordB = 0xBEEF;
    const CTKUnitCode parent = tokyo(kLevel6);
    more.useCounts[{3, parent.x, parent.y}] = 7;
    // A record reads as group, x, y, use count and pages: this one comes back below as selection 2
    // and size 40 * 8 = 320.
    more.sizeRecords.push_back({3, 999, 555, 2, 40});
    more.sizeRecords.push_back({2, 998, 554, 0, 10});
    const fs::path other = dataRoot() / "more";
    more.write(other);
    TKControl control2;
    ASSERT_EQ(control2.opInitialize(other.c_str(), true), 0);
    CUnitSizeTable t;
    t.SetControl(&control2);
    ASSERT_TRUE(t.Load());
    EXPECT_EQ(t.GetWordA(), 0x1234);
    EXPECT_EQ(t.GetWordB(), 0xBEEF);
    EXPECT_EQ(t.GetCount(2), 2);
    EXPECT_EQ(t.GetCount(3), 3);
    const int i = t.FindEntry(3, parent.x, parent.y);
    ASSERT_GE(i, 0);
    EXPECT_EQ(t.GetSelection(3, i), 7);
    const int extra = t.FindEntry(3, 999, 555);
    ASSERT_GE(extra, 0);
    EXPECT_EQ(t.GetSelection(3, extra), 2);
    EXPECT_EQ(t.GetUnitDataSize(999, 555, kLevel6), 320);
    EXPECT_EQ(t.GetUnitDataSize(998, 554, kLevel2), 80);
    EXPECT_EQ(t.FindEntry(3, 999, 556), -1);

    // A use count goes up by one per use and stops at the word's top.
    t.AddUse(3, extra);
    EXPECT_EQ(t.GetSelection(3, extra), 3);
    // From 0xFFFE the first use reaches 0xFFFF and the second must stay there; wrapping to 0 would
    // make a much-used entry look unselected.
    t.SetSelection(3, extra, 0xFFFE);
    t.AddUse(3, extra);
    t.AddUse(3, extra);
    EXPECT_EQ(t.GetSelection(3, extra), 0xFFFF);
    t.AddUse(3, -1);  // no such entry: nothing
    t.AddUse(7, 0);
    EXPECT_EQ(CUnitSizeTable::GroupOfMask(kLevel2), 2);
    EXPECT_EQ(CUnitSizeTable::GroupOfMask(kLevel6), 3);
    EXPECT_EQ(CUnitSizeTable::GroupOfMask(kLevel10), 4);
    EXPECT_EQ(CUnitSizeTable::GroupOfMask(0x1000), -1);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SizeTableTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Newer" : "Older"; });

TEST(SizeTable, RefusesWhatDoesNotAddUp) {
    struct Case {
        const char* name;
        // Spoils one field of the stored table. 12 fixed bytes, 3 tags and 2 classes put the words
        // at 12 + 12 + 8 = 32, so + 5 is the low byte of the zero word at 36 and + 6 the first
        // group count at 38. The tag count 0x40000000 times 4 is 2^32, which comes to 0 in 32-bit
        // arithmetic, so a length check done in 32 bits would let it through.
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"zero word not zero", [](std::vector<uint8_t>& t) { t[12 + 4 * 3 + 4 * 2 + 5] = 1; }},
        {"more tags than bytes", [](std::vector<uint8_t>& t) { geostore::writeU32BE(&t[0], 0x40000000); }},
        {"more entries than bytes", [](std::vector<uint8_t>& t) { geostore::writeU16BE(&t[12 + 4 * 3 + 4 * 2 + 6], 0x7FFF); }},
    };
    for (const Case& c : cases) {
        MapFolderBuilder b = sourceBuilder();
        const fs::path folder = dataRoot() / c.name;
        b.write(folder);
        TKControl control;
        ASSERT_EQ(control.opInitialize(folder.c_str(), true), 0);
        std::string path;
        uint32_t offset = 0, size = 0;
        ASSERT_TRUE(control.opGetTable(tkcontrol::kUnitSizeTableTag, &path, &offset, &size));
        std::vector<uint8_t> file = readAll(path);
        std::vector<uint8_t> t(file.begin() + offset, file.begin() + offset + size);
        c.damage(t);
        // The table goes back with its length unchanged, so the offset and size the control
        // reported still hold and Load meets only the changed bytes.
        std::copy(t.begin(), t.end(), file.begin() + offset);
        writeAll(path, file);
        CUnitSizeTable table;
        table.SetControl(&control);
        EXPECT_FALSE(table.Load()) << c.name;
        EXPECT_FALSE(table.IsLoaded()) << c.name;
        // A refused table counts no pages and no copied tables, which leaves the fixed 2048.
        EXPECT_EQ(table.GetChildSize(), 2048) << c.name;
    }
    CUnitSizeTable unbound;
    EXPECT_FALSE(unbound.Load());
}

}  // namespace
