#include "pathcore/tables/hwy_table.h"

#include "geostore/byte_order.h"
#include "platform/text/cp932.h"
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace pathcore_testing {
namespace {

// Group 1 holds {1001, 1042}; the entry right behind its table is 2500's, so a search that ran
// one entry too far would answer 1500 with 2500's name.
const HighwayNames kNames = {
    {0, "zero"},       {999, "nines"},     {1001, "one-one"},   {1042, "one-42"}, {2500, "two-500"},
    {5001, "five-1"},  {5002, "five-2"},   {5003, "five-3"},    {5500, "five-500"}, {5998, "five-998"},
    {5999, "five-999"}, {7001, "seven-1"}, {65535999, "last"},
};

std::optional<std::string> nameOf(const TKHwyTable& table, int32_t code) {
    const char* name = table.opGetName(code);
    if (name == nullptr) return std::nullopt;
    return std::string(name);
}

TEST(HwyTable, LooksUpByGroupAndEntry) {
    TKHwyTable table;
    ASSERT_TRUE(table.fnLoadBytes(highwayNameTable(kNames)));
    EXPECT_EQ(table.opGetGroupCount(), 6);
    struct Case {
        int32_t code;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {1042, "one-42"},    // group 1, entry 42
        {999, "nines"},      // group 0, entry 999
        {0, "zero"},         // first entry of the first group
        {1001, "one-one"},
        {2500, "two-500"},   // a group of one entry
        {5001, "five-1"},    // first entry of a group of six
        {5999, "five-999"},  // last entry of a group
        {5998, "five-998"},
        {5500, "five-500"},
        {7001, "seven-1"},   // last group
        {65535999, "last"},  // the highest key of both levels
        {3042, std::nullopt},   // no group 3
        {8001, std::nullopt},   // past the last group
        {1043, std::nullopt},   // group 1 without entry 43
        {1500, std::nullopt},   // past group 1's last entry: the entry behind it is not searched
        {1000, std::nullopt},   // before group 1's first entry
        {5004, std::nullopt},
        {-1, std::nullopt},     // a route point off the highway network
        {-1042, std::nullopt},
        {65536000, std::nullopt},  // group key beyond 16 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nameOf(table, c.code), c.name) << c.code;
    }
}

TEST(HwyTable, LoadsThroughTheControllerAndHandsOutShiftJis) {
    const std::string utf8 = "東名高速道路 東京IC";
    const std::optional<std::string> sjis = text::utf8ToCp932(utf8);
    ASSERT_TRUE(sjis.has_value());
    HighwayNames names = kNames;
    names[1042] = *sjis;
    MapFolderBuilder builder;
    addHighwayNameTable(builder, names);
    auto core = openFolder(builder, "map");

    TKHwyTable table;
    ASSERT_TRUE(table.fnLoad(*core));
    const char* name = table.opGetName(1042);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), *sjis);  // the table's bytes, unconverted
    EXPECT_EQ(text::cp932ToUtf8(name), utf8);
    EXPECT_STREQ(table.opGetName(5999), "five-999");

    table.fnFree();
    EXPECT_EQ(table.opGetName(1042), nullptr);
    EXPECT_EQ(table.opGetGroupCount(), 0);
}

TEST(HwyTable, NotListedOrUnreadable) {
    MapFolderBuilder builder;
    TollDescription toll;
    addTollTable(builder, toll);
    auto core = openFolder(builder, "map");
    TKHwyTable table;
    EXPECT_FALSE(table.fnLoad(*core));
    EXPECT_EQ(table.opGetName(1042), nullptr);

    // The directory lists it, but the file ends where the table should begin.
    auto cut = folderWithTableAtEnd(TKHwyTable::kMagic, highwayNameTable(kNames), "cut", 0);
    EXPECT_FALSE(table.fnLoad(*cut));
    EXPECT_EQ(table.opGetName(1042), nullptr);
}

TEST(HwyTable, ATableShorterThanItsPagesCountsWhatIsThere) {
    // Pages of 128 bytes round the table up; the file ends with the table's last name.
    const std::vector<uint8_t> image = highwayNameTable(kNames);
    ASSERT_NE(image.size() % 128, 0u);
    MapFolderBuilder builder;
    builder.pageSize = 128;
    builder.addTable(TKHwyTable::kMagic, image, "tables.dat", geostore::tagBE("TABL"));
    auto core = openFolder(builder, "map");
    std::string path;
    uint32_t offset = 0, size = 0;
    ASSERT_TRUE(core->opGetTable(TKHwyTable::kMagic, &path, &offset, &size));
    ASSERT_GT(size, image.size());
    std::filesystem::resize_file(path, offset + image.size());

    TKHwyTable table;
    ASSERT_TRUE(table.fnLoad(*core));
    EXPECT_STREQ(table.opGetName(65535999), "last");  // the very last bytes of the file

    // Cut inside the last name: its zero is gone, and the load is refused.
    std::filesystem::resize_file(path, offset + image.size() - 1);
    EXPECT_FALSE(table.fnLoad(*core));
    EXPECT_EQ(table.opGetName(1042), nullptr);
}

// ---- damaged tables ---------------------------------------------------------------------------

TEST(HwyTable, DamagedTablesAreRefused) {
    // Group records start at 16; group 5 (six entries) is the fifth record.
    constexpr size_t kGroup5 = 16 + 8 * 4;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"wrong magic", [](auto& b) { b[3] = 'X'; }},
        {"shorter than the header", [](auto& b) { b.resize(12); }},
        {"group count past the end", [](auto& b) { setU32(b, 4, static_cast<uint32_t>(b.size() / 8)); }},
        {"huge group count", [](auto& b) { setU32(b, 4, 0xFFFFFFFF); }},
        {"name area past the end", [](auto& b) { setU32(b, 8, static_cast<uint32_t>(b.size() + 1)); }},
        {"entry table past the end", [](auto& b) { setU16(b, kGroup5 + 4, static_cast<uint16_t>(b.size() - 8)); }},
        {"entry bound beyond the table",
         [](auto& b) { setU16(b, kGroup5 + 2, static_cast<uint16_t>((b.size() - u16(b, kGroup5 + 4)) / 4)); }},
        {"entry bound 65535", [](auto& b) { setU16(b, kGroup5 + 2, 0xFFFF); }},
        {"name offset past the end",
         [](auto& b) { setU16(b, u16(b, kGroup5 + 4) + 2, static_cast<uint16_t>(b.size() - u32(b, 8))); }},
        {"name without its zero", [](auto& b) { b.pop_back(); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = highwayNameTable(kNames);
        c.damage(bytes);
        // Through the controller, the table ending its file so that nothing follows it.
        auto core = folderWithTableAtEnd(TKHwyTable::kMagic, bytes, "damaged");
        TKHwyTable table;
        EXPECT_FALSE(table.fnLoad(*core)) << c.what;
        EXPECT_EQ(table.opGetGroupCount(), 0) << c.what;
        for (int32_t code : {0, 999, 1042, 2500, 5001, 5999, 65535999}) {
            EXPECT_EQ(table.opGetName(code), nullptr) << c.what << " " << code;
        }
        std::filesystem::remove_all(dataRoot() / "damaged");
    }
    // The undamaged image passes the same way, so the cases above fail for their damage alone.
    auto core = folderWithTableAtEnd(TKHwyTable::kMagic, highwayNameTable(kNames), "sound");
    TKHwyTable table;
    EXPECT_TRUE(table.fnLoad(*core));
}

TEST(HwyTable, AFailedReloadDropsTheEarlierTable) {
    TKHwyTable table;
    ASSERT_TRUE(table.fnLoadBytes(highwayNameTable(kNames)));
    std::vector<uint8_t> bad = highwayNameTable(kNames);
    bad[0] = 'X';
    EXPECT_FALSE(table.fnLoadBytes(bad));
    EXPECT_EQ(table.opGetName(1042), nullptr);
}

// ---- the probe --------------------------------------------------------------------------------

// Routes 5 and 7 with fares in both directions that differ, so a swapped matrix shows.
TollDescription probeTolls() {
    TollDescription toll;
    toll.fareTables.push_back({{5001, 5002}, {{{5001, 5002}, 100}, {{5002, 5001}, 150}}});
    toll.fareTables.push_back({{7001, 7005}, {{{7001, 7001}, 30}, {{7001, 7005}, 35}, {{7005, 7001}, 36}}});
    return toll;
}

std::unique_ptr<TKCtlCore> probeFolder() {
    MapFolderBuilder builder;
    addHighwayNameTable(builder, kNames);
    addTollTable(builder, probeTolls());
    return openFolder(builder, "probe");
}

TEST(HwyProbe, OpensOnlyWithBothTables) {
    auto core = probeFolder();
    TKHwyProbe probe;
    EXPECT_TRUE(probe.opOpen(*core));
    EXPECT_STREQ(probe.opGetName(1042), "one-42");

    MapFolderBuilder namesOnly;
    addHighwayNameTable(namesOnly, kNames);
    auto partial = openFolder(namesOnly, "names-only");
    TKHwyProbe half;
    EXPECT_FALSE(half.opOpen(*partial));

    MapFolderBuilder tollOnly;
    addTollTable(tollOnly, probeTolls());
    auto other = openFolder(tollOnly, "toll-only");
    TKHwyProbe otherHalf;
    EXPECT_FALSE(otherHalf.opOpen(*other));
    EXPECT_EQ(otherHalf.opGetName(1042), nullptr);
}

TEST(HwyProbe, KeepsTheRouteCodes) {
    TKHwyProbe probe;
    EXPECT_FALSE(probe.opHasFare());
    probe.opAddCode(5001);
    EXPECT_FALSE(probe.opHasFare());
    probe.opAddCode(5001);  // a repeat of the last code is not kept
    EXPECT_FALSE(probe.opHasFare());
    probe.opAddCode(5002);
    probe.opAddCode(-1);
    probe.opAddCode(5001);
    EXPECT_TRUE(probe.opHasFare());
    const TKIntList& codes = probe.opGetCodes();
    ASSERT_EQ(codes.getCount(), 4);
    EXPECT_EQ(codes.getCode(0), 5001);
    EXPECT_EQ(codes.getCode(1), 5002);
    EXPECT_EQ(codes.getCode(2), -1);
    EXPECT_EQ(codes.getCode(3), 5001);
    probe.opClearCodes();
    EXPECT_EQ(probe.opGetCodes().getCount(), 0);
    EXPECT_FALSE(probe.opHasFare());
}

TEST(HwyProbe, PricesEachStretch) {
    auto core = probeFolder();
    struct Case {
        std::vector<int32_t> codes;
        bool result;
        int32_t total;  // 12345: left untouched
    };
    const Case cases[] = {
        {{5001, 5002, -1, 7001}, true, 100 + 30},  // two stretches: {5001, 5002} and {7001}
        {{5002, 5001, -1, 7005, 7001}, true, 150 + 36},
        {{5001}, false, 12345},                    // one code: no fare
        {{-1}, false, 12345},
        {{-1, 5001, 5002}, true, 100},             // the leading -1 opens the stretch the codes fill
        {{-1, 7001, -1, 5001, 5002}, true, 30 + 100},
        {{5001, 5002, -1}, true, 100},
        {{7001, 7005, -1, 9001, 9002}, false, 35},   // the last stretch has no fare: partial total
        {{9001, 9002, -1, 7001, 7005}, false, 35},   // an earlier one has none: the rest still counts
    };
    for (const Case& c : cases) {
        TKHwyProbe probe;
        ASSERT_TRUE(probe.opOpen(*core));
        probe.opClearCodes();
        for (int32_t code : c.codes) probe.opAddCode(code);
        int32_t total = 12345;
        EXPECT_EQ(probe.opComputeFare(total), c.result) << ::testing::PrintToString(c.codes);
        EXPECT_EQ(total, c.total) << ::testing::PrintToString(c.codes);
    }
}

TEST(HwyProbe, WithoutTablesNothingIsPriced) {
    TKHwyProbe probe;
    probe.opAddCode(5001);
    probe.opAddCode(5002);
    int32_t total = 12345;
    EXPECT_FALSE(probe.opComputeFare(total));
    EXPECT_EQ(total, 0);
    EXPECT_EQ(probe.opGetName(5001), nullptr);
}

}  // namespace
}  // namespace pathcore_testing
