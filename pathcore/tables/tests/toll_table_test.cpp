/*
 * Checks the toll table reader against images built from one small description, tolls(), whose
 * numbers are chosen so that a wrong lookup gives a different answer. The tests climb from single
 * lookups (fare code, boundary pair, fare) to whole stretches, where codes are added one by one,
 * cut into sections and priced through all three lookups. The last test damages one field of the
 * image at a time and expects the load to be refused and the table to stay empty. Changing a
 * number in tolls() therefore changes expected values in several tests at once.
 */
#include "pathcore/tables/toll_table.h"

#include "geostore/byte_order.h"
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace pathcore_testing {
namespace {

// Highway routes 5, 6 and 8 (code / 1000); fare codes 100-900. Every fare matrix differs from
// its transpose, so a swapped row and column gives another number.
TollDescription tolls() {
    TollDescription t;
    // 5001 and 5003 share fare code 100, so the single-code stretch {5003} is priced as 100 ->
    // 100, which costs 1.
    t.codeMap = {{5001, 100}, {5003, 100}, {5005, 200}, {6001, 300}, {6009, 900}};
    // 3005 has four pairs with neighbours 3001 and 3009 on both sides, so a walk can leave its run
    // at either end. {5003, 5005} lies within route 5 and must not split a stretch, while {5005,
    // 6001} is the pair that does.
    t.boundaries = {{3001, 4001}, {3005, 4001}, {3005, 4003}, {3005, 4007}, {3005, 4009}, {3009, 4001},
                    {5003, 5005}, {5005, 6001}};
    // A: the first table listing 100, 200 and 300.
    t.fareTables.push_back({{100, 200, 300},
                            {{{100, 200}, 10}, {{200, 100}, 11}, {{100, 300}, 20}, {{300, 100}, 21},
                             {{200, 300}, 30}, {{300, 200}, 31}, {{100, 100}, 1}}});
    // E: lists 300 too, but A comes first for 300; only 900 -> 300 can reach it.
    t.fareTables.push_back({{300, 900}, {{{300, 900}, 91}, {{900, 300}, 93}}});
    // F: codes without a code-map entry are their own fare codes.
    t.fareTables.push_back({{TKTollTable::kAlwaysSplitB, TKTollTable::kAlwaysSplitA, 2007020},
                            {{{TKTollTable::kAlwaysSplitA, 2007020}, 70}, {{2007020, TKTollTable::kAlwaysSplitA}, 71},
                             {{TKTollTable::kAlwaysSplitB, TKTollTable::kAlwaysSplitB}, 5}}});
    return t;
}

std::unique_ptr<TKCtlCore> tollFolder() {
    MapFolderBuilder builder;
    addTollTable(builder, tolls());
    return openFolder(builder, "toll");
}

TEST(TollTable, LoadsThroughTheController) {
    auto core = tollFolder();
    TKTollTable table;
    ASSERT_TRUE(table.opLoad(*core));
    EXPECT_EQ(table.opGetCodeMapCount(), 5);
    EXPECT_EQ(table.opGetBoundaryCount(), 8);
    EXPECT_EQ(table.opGetFareTableCount(), 3);
    EXPECT_EQ(table.opGetFare(100, 200), 10);

    // Loading from a folder without a toll table must also drop the table loaded above: the fare
    // 100 -> 200 that was 10 a moment ago becomes -1.
    MapFolderBuilder empty;
    addHighwayNameTable(empty, {{1001, "x"}});
    auto other = openFolder(empty, "no-toll");
    EXPECT_FALSE(table.opLoad(*other));
    EXPECT_FALSE(table.opIsLoaded());
    EXPECT_EQ(table.opGetFare(100, 200), -1);
}

// The unlisted codes fall before, between and after the listed keys, so the search has to miss at
// both ends as well as in the middle.
TEST(TollTable, MapsCodesToFareCodes) {
    TKTollTable table;
    ASSERT_TRUE(table.opLoadBytes(tollTable(tolls())));
    const std::pair<int32_t, int32_t> cases[] = {
        {5001, 100}, {5003, 100}, {5005, 200}, {6001, 300}, {6009, 900},  // listed, first to last
        {5002, 5002}, {5000, 5000}, {7000, 7000}, {0, 0}, {-1, -1},      // not listed: themselves
    };
    for (const auto& [code, fareCode] : cases) EXPECT_EQ(table.opGetFareCode(code), fareCode) << code;
}

TEST(TollTable, BoundaryPairs) {
    TKTollTable table;
    ASSERT_TRUE(table.opLoadBytes(tollTable(tolls())));
    struct Case {
        int32_t a, b;
        bool boundary;
    };
    // 3005 has four pairs; the search lands on one of them and walks toward b.
    const Case cases[] = {
        {3005, 4001, true},  {3005, 4003, true},  {3005, 4007, true},  {3005, 4009, true},
        {3005, 4000, false}, {3005, 4005, false}, {3005, 4010, false}, {3001, 4001, true},
        {3009, 4001, true},  {3001, 4003, false}, {3009, 4009, false}, {4001, 3005, false},  // pairs are ordered
        {3002, 4001, false}, {5005, 6001, true},  {6001, 5005, false},
        {TKTollTable::kAlwaysSplitA, 4001, true}, {4001, TKTollTable::kAlwaysSplitA, true},
        {TKTollTable::kAlwaysSplitB, 1, true},    {1, TKTollTable::kAlwaysSplitB, true},
    };
    for (const Case& c : cases) EXPECT_EQ(table.opIsBoundary(c.a, c.b), c.boundary) << c.a << " " << c.b;
}

// 300 is listed by two fare tables, which pins down that the search stops at the first one. 900 ->
// 300 works because the first table does not list 900, so the second one gets its turn.
TEST(TollTable, FaresFromTheFirstTableListingTheEntry) {
    TKTollTable table;
    ASSERT_TRUE(table.opLoadBytes(tollTable(tolls())));
    struct Case {
        int32_t entry, exit, fare;
    };
    const Case cases[] = {
        {100, 200, 10}, {200, 100, 11}, {100, 300, 20}, {300, 100, 21}, {200, 300, 30}, {300, 200, 31},
        {100, 100, 1},  {200, 200, 0},  // a listed pair without a fare costs 0
        {300, 900, -1},                  // the first table listing 300 does not list 900
        {900, 300, 93},
        {999, 100, -1}, {100, 999, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(table.opGetFare(c.entry, c.exit), c.fare) << c.entry << " " << c.exit;

    TKTollTable none;
    EXPECT_EQ(none.opGetFare(100, 200), -1);
    // A toll table with an empty fare directory is still valid: it loads, has no fare for
    // anything, and goes on mapping codes.
    TollDescription noFares = tolls();
    noFares.fareTables.clear();
    ASSERT_TRUE(none.opLoadBytes(tollTable(noFares)));
    EXPECT_EQ(none.opGetFare(100, 200), -1);
    EXPECT_EQ(none.opGetFareCode(5005), 200);
}

// Follows stretches from their codes to sections and total. The expected sections hold the route
// codes as added; the mapping to fare codes happens later, when the total is computed.
TEST(TollTable, StretchesIntoSections) {
    TKTollTable table;
    ASSERT_TRUE(table.opLoadBytes(tollTable(tolls())));
    constexpr int32_t A = TKTollTable::kAlwaysSplitA;
    constexpr int32_t B = TKTollTable::kAlwaysSplitB;
    struct Case {
        const char* what;
        std::vector<int32_t> codes;
        std::vector<std::pair<int32_t, int32_t>> sections;
        int result;
        int32_t total;
    };
    // In the second case 5005 -> 6001 changes route at a listed pair, so {5001, 5005} is closed
    // and 6001 opens the next section. The first is 100 -> 200, costing 10. The second is 300 ->
    // 900, which has no fare, so 900 -> 300 is tried and gives 93, in all 103. {A, 2007020} stays
    // whole because a split needs a change of code / 1000, even for an always-splitting code.
    const Case cases[] = {
        {"one route: one section, a pair on the same route does not split",
         {5001, 5003, 5005}, {{5001, 5005}}, 0, 10},
        {"a route change at a boundary pair splits; only the reverse fare prices the second",
         {5001, 5005, 6001, 6009}, {{5001, 5005}, {6001, 6009}}, 0, 10 + 93},
        {"a route change without a pair keeps one section", {5001, 6001}, {{5001, 6001}}, 0, 20},
        {"backwards along the route", {5005, 5001}, {{5005, 5001}}, 0, 11},
        {"a single code", {5003}, {{5003, 5003}}, 0, 1},
        {"into an always-splitting code", {5001, A, 2007020}, {{5001, 5001}, {A, 2007020}}, 0, 1 + 70},
        {"out of an always-splitting code", {B, 6001}, {{B, B}, {6001, 6001}}, 0, 5 + 0},
        {"starting at an always-splitting code", {A, 2007020}, {{A, 2007020}}, 0, 70},
        {"unpriced sections are left out", {5001, 5005, 6001, 8001}, {{5001, 5005}, {6001, 8001}}, 1, 10},
        {"nothing priced", {8001, 8002}, {{8001, 8002}}, 1, 0},
    };
    // One table object serves all cases, so sections left from the case before would show up here
    // if opBeginStretch did not clear them.
    for (const Case& c : cases) {
        table.opBeginStretch();
        for (int32_t code : c.codes) table.opAddCode(code);
        int32_t total = 0;
        // The stretch is still open at this point, so there is no total yet, whatever sections
        // have already been split off.
        EXPECT_EQ(table.opGetTotalFare(total), TKTollTable::kNotClosed) << c.what;
        table.opEndStretch();
        std::vector<std::pair<int32_t, int32_t>> sections;
        for (int i = 0; i < table.opGetSectionCount(); ++i) {
            sections.push_back({table.opGetSection(i).entry, table.opGetSection(i).exit});
        }
        EXPECT_EQ(sections, c.sections) << c.what;
        EXPECT_EQ(table.opGetTotalFare(total), c.result) << c.what;
        EXPECT_EQ(total, c.total) << c.what;
    }
}

// A total needs a closed stretch, not just a loaded table. The refusal also overwrites the
// caller's 7 with -1, unlike an unpriced stretch, which reports the sum of what it could price.
TEST(TollTable, TotalBeforeAnyStretchIsNotComputed) {
    TKTollTable table;
    ASSERT_TRUE(table.opLoadBytes(tollTable(tolls())));
    int32_t total = 7;
    EXPECT_EQ(table.opGetTotalFare(total), TKTollTable::kNotClosed);
    table.opBeginStretch();
    EXPECT_EQ(table.opGetTotalFare(total), TKTollTable::kNotClosed);
    EXPECT_EQ(total, -1);
}

// ---- damaged tables ---------------------------------------------------------------------------

TEST(TollTable, DamagedTablesAreRefused) {
    // Header: code map at 4/6, boundary pairs at 8/10, directory at 12.
    auto directory = [](const std::vector<uint8_t>& b) { return static_cast<size_t>(u32(b, 12)); };
    // The directory is a count word followed by one offset word per fare table, so the offset of
    // table 2 stands 12 bytes into it. Both helpers read the image as it is when called, so they
    // must run before their own fields are overwritten.
    auto fareTable = [&](const std::vector<uint8_t>& b, int t) { return static_cast<size_t>(u32(b, directory(b) + 4 + 4 * t)); };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // The damaged values are derived from the image size to sit just past a limit or far beyond
    // it. For "fare matrix does not fit", the last table has three codes and needs 4 * 3 + 2 * 9 =
    // 30 bytes after its count; a count of 4 asks for 16 + 32 = 48. The counts near 2^32 check
    // that multiplying or squaring them cannot wrap round to a size that seems to fit.
    const Case cases[] = {
        {"wrong magic", [](auto& b) { b[0] = 'X'; }},
        {"shorter than the header", [](auto& b) { b.resize(14); }},
        {"code map count past the end", [](auto& b) { setU16(b, 6, static_cast<uint16_t>(b.size() / 8)); }},
        {"code map offset past the end", [](auto& b) { setU16(b, 4, static_cast<uint16_t>(b.size() - 8)); }},
        {"boundary pairs past the end", [](auto& b) { setU16(b, 10, 0xFFFF); }},
        {"directory offset past the end", [](auto& b) { setU32(b, 12, static_cast<uint32_t>(b.size() - 2)); }},
        {"directory count too large", [&](auto& b) { setU32(b, directory(b), static_cast<uint32_t>(b.size() / 4)); }},
        {"directory count near 2^32", [&](auto& b) { setU32(b, directory(b), 0xFFFFFFF0u); }},
        {"fare table offset past the end", [&](auto& b) { setU32(b, directory(b) + 8, static_cast<uint32_t>(b.size())); }},
        {"fare matrix does not fit", [&](auto& b) { setU32(b, fareTable(b, 2), 4); }},
        {"fare code count near 2^32", [&](auto& b) { setU32(b, fareTable(b, 0), 0xFFFFFFFFu); }},
        {"fare matrix cut short", [](auto& b) { b.pop_back(); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = tollTable(tolls());
        c.damage(bytes);
        // The file ends with the table's last byte. With page padding behind it, a matrix one byte
        // short would still find enough bytes and load.
        auto core = folderWithTableAtEnd(TKTollTable::kMagic, bytes, "damaged");
        TKTollTable table;
        EXPECT_FALSE(table.opLoad(*core)) << c.what;
        EXPECT_FALSE(table.opIsLoaded()) << c.what;
        EXPECT_EQ(table.opGetFareTableCount(), 0) << c.what;
        // A refused table answers like one that was never loaded: codes map to themselves, fares
        // are -1, and the listed pair 5005, 6001 is no boundary.
        EXPECT_EQ(table.opGetFareCode(5005), 5005) << c.what;
        EXPECT_EQ(table.opGetFare(100, 200), -1) << c.what;
        EXPECT_FALSE(table.opIsBoundary(5005, 6001)) << c.what;
        // The next case writes its files under the same folder name, so this one is cleared away
        // first.
        std::filesystem::remove_all(dataRoot() / "damaged");
    }
    // The undamaged image read the same way loads, and a table shorter than its pages counts.
    auto core = folderWithTableAtEnd(TKTollTable::kMagic, tollTable(tolls()), "sound");
    TKTollTable table;
    ASSERT_TRUE(table.opLoad(*core));
    EXPECT_EQ(table.opGetFare(900, 300), 93);
}

}  // namespace
}  // namespace pathcore_testing
