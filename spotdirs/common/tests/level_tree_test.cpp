// Level keys, the tree's query texts with their bound values, and addresses read from a
// generated database.
#include "spotdirs/common/level_tree.h"
#include "testing/data_root.h"
#include "testing/spotdata/spot_data.h"

#include <gtest/gtest.h>

using spotdirs::LevelKey;

namespace {

constexpr std::string_view kStreet = "SpotDirectoryService.StreetDirectory.1";

// Fills the codes from L1 on and leaves the rest empty. The caller supplies the closing "0"
// itself, and at most eight codes fit.
LevelKey key(std::initializer_list<const char*> codes, std::string_view progId = kStreet) {
    LevelKey k;
    k.progId = progId;
    int i = 0;
    for (const char* c : codes) k.codes[i++] = c;
    return k;
}

}  // namespace

TEST(LevelKey, TextFormAndParsingRoundTrip) {
    LevelKey k = key({"01", "13", "0101", "0"});
    // The program ID is followed by a tab and each of the eight codes by another, empty ones too,
    // which makes nine tabs whatever the depth.
    EXPECT_EQ(k.text(), "SpotDirectoryService.StreetDirectory.1\t01\t13\t0101\t0\t\t\t\t\t");
    LevelKey back = LevelKey::parse(k.text(), kStreet);
    EXPECT_EQ(back.progId, k.progId);
    EXPECT_EQ(back.codes, k.codes);
    // Counts the codes before the first "0": 01, 13 and 0101.
    EXPECT_EQ(back.levelCount(), 3);
    // The two-letter program ID gains two spaces on the left, while the short codes are written as
    // they are.
    EXPECT_EQ(key({"01", "0"}, "ab").text(), "  ab\t01\t0\t\t\t\t\t\t\t");
}

TEST(LevelKey, ParsingEdgeCases) {
    struct Case {
        std::string text;
        std::string progId;
        // Slots not listed are empty strings, so the comparison also proves that nothing was left
        // in the unused codes.
        std::array<std::string, 8> codes;
        // Without a closing "0" the count is 0 and not the number of codes, as in the row of ten
        // numbers, of which eight are kept.
        int levelCount;
    } cases[] = {
        {"", std::string(kStreet), {"0"}, 0},                             // the root
        {"lumvix.SpotObject", "lumvix.SpotObject", {"0"}, 0},            // no codes
        {"P \t 01   13\t\t0", "P", {"01", "13", "0"}, 2},                 // runs of white space
        {"P 012345 abcdefg 0", "P", {"0123", "abcd", "0"}, 2},            // codes cut to four
        {"P 1 2 3 4 5 6 7 8 9 10", "P", {"1", "2", "3", "4", "5", "6", "7", "8"}, 0},  // eight at most
        {"P 00 0", "P", {"00", "0"}, 1},                                  // only "0" exactly counts
    };
    for (const auto& c : cases) {
        // The second argument supplies the program ID for the empty text; the rows that carry
        // their own keep it.
        LevelKey k = LevelKey::parse(c.text, kStreet);
        EXPECT_EQ(k.progId, c.progId) << c.text;
        EXPECT_EQ(k.codes, c.codes) << c.text;
        EXPECT_EQ(k.levelCount(), c.levelCount) << c.text;
    }
    // The root is written as empty text, without program ID or codes, the same form that parses
    // back to it.
    EXPECT_EQ(LevelKey::root(kStreet).text(), "");
    EXPECT_TRUE(LevelKey::parse("", kStreet).isRoot());
}

// A key of depth w names its own row by its w codes plus "0" in the next column. Without that last
// condition the query would also find the rows below it: L1 = '01' alone fits everything under 01.
TEST(LevelTreeQueries, OwnRowQueriesRenderAsTheirTexts) {
    const char* codes[] = {"01", "13", "0101", "0001", "0001", "0001", "0001"};
    const std::string where[] = {
        "L1 = '0'",
        "L1 = '01' AND L2 = '0'",
        "L1 = '01' AND L2 = '13' AND L3 = '0'",
        "L1 = '01' AND L2 = '13' AND L3 = '0101' AND L4 = '0'",
        "L1 = '01' AND L2 = '13' AND L3 = '0101' AND L4 = '0001' AND L5 = '0'",
        "L1 = '01' AND L2 = '13' AND L3 = '0101' AND L4 = '0001' AND L5 = '0001' AND L6 = '0'",
        "L1 = '01' AND L2 = '13' AND L3 = '0101' AND L4 = '0001' AND L5 = '0001' AND L6 = '0001' AND L7 = '0'",
    };
    for (int w = 0; w <= 6; ++w) {
        LevelKey k;
        k.progId = kStreet;
        for (int i = 0; i < w; ++i) k.codes[i] = codes[i];
        k.codes[w] = "0";
        auto point = spotdirs::ownRowQuery(k, spotdirs::RowTable::Point);
        auto category = spotdirs::ownRowQuery(k, spotdirs::RowTable::Category);
        ASSERT_TRUE(point && category) << w;
        EXPECT_EQ(spotdirs::renderQuery(*point), "SELECT * FROM Point WHERE " + where[w]) << w;
        EXPECT_EQ(spotdirs::renderQuery(*category), "SELECT * FROM Category WHERE " + where[w]) << w;
        // The closing "0" is bound like the codes, hence one parameter more than the depth.
        EXPECT_EQ(point->parameters.size(), size_t(w + 1));
        EXPECT_EQ(point->sql.find('\''), std::string::npos) << "codes must be bound: " << point->sql;
    }
    LevelKey seven = key({"1", "2", "3", "4", "5", "6", "7", "0"});
    EXPECT_FALSE(spotdirs::ownRowQuery(seven, spotdirs::RowTable::Point));
}

TEST(LevelTreeQueries, ChildrenQueriesRenderAsTheirTexts) {
    // The children of a key of depth n leave L(n+1) free and ask for "0" in L(n+2): for 01 that is
    // L1 = '01' AND L3 = '0', with L2 differing from child to child. The first query reads the
    // containers from Category, the second the spots from Point.
    struct Case {
        LevelKey key;
        // Only depths 0 and 1 are sorted; from depth 2 on the text has no ORDER BY.
        const char* containers;
        const char* spots;
    } cases[] = {
        {key({"0"}), "SELECT * FROM Category WHERE L2 = '0' ORDER BY L1", "SELECT * FROM Point WHERE L2 = '0'"},
        {key({"01", "0"}), "SELECT * FROM Category WHERE L1 = '01' AND L3 = '0' ORDER BY L2",
         "SELECT * FROM Point WHERE L1 = '01' AND L3 = '0'"},
        {key({"01", "13", "0"}), "SELECT * FROM Category WHERE L1 = '01' AND L2 = '13' AND L4 = '0'",
         "SELECT * FROM Point WHERE L1 = '01' AND L2 = '13' AND L4 = '0'"},
        {key({"a", "b", "c", "d", "0"}),
         "SELECT * FROM Category WHERE L1 = 'a' AND L2 = 'b' AND L3 = 'c' AND L4 = 'd' AND L6 = '0'",
         "SELECT * FROM Point WHERE L1 = 'a' AND L2 = 'b' AND L3 = 'c' AND L4 = 'd' AND L6 = '0'"},
        {key({"a", "b", "c", "d", "e", "f", "0"}),
         "SELECT * FROM Category WHERE L1 = 'a' AND L2 = 'b' AND L3 = 'c' AND L4 = 'd' AND L5 = 'e' AND L6 = 'f' "
         "AND L8 = '0'",
         "SELECT * FROM Point WHERE L1 = 'a' AND L2 = 'b' AND L3 = 'c' AND L4 = 'd' AND L5 = 'e' AND L6 = 'f' AND "
         "L8 = '0'"},
    };
    for (const auto& c : cases) {
        auto q = spotdirs::childrenQueries(c.key);
        ASSERT_TRUE(q);
        EXPECT_EQ(spotdirs::renderQuery(q->first), c.containers);
        EXPECT_EQ(spotdirs::renderQuery(q->second), c.spots);
    }
    // Depth 7 would need a ninth level column, and a key has only eight codes.
    EXPECT_FALSE(spotdirs::childrenQueries(key({"1", "2", "3", "4", "5", "6", "7", "0"})));
}

TEST(LevelTreeQueries, AddressQueriesRenderAsTheirTexts) {
    LevelKey k = key({"01", "13", "0101", "0001", "0001", "0001", "0"});
    // addressQuery(k, n) asks for the name of the ancestor at depth n, by the first n codes of the
    // key and then "0". Depth 2 is the first one accepted, so entry 0 belongs to it.
    const char* expected[] = {
        "SELECT Name, NamePronounce FROM Point WHERE L1 = '01' AND L2 = '13' AND L3 = '0'",
        "SELECT Name, NamePronounce FROM Point WHERE L1 = '01' AND L2 = '13' AND L3 = '0101' AND L4 = '0'",
        "SELECT Name, NamePronounce FROM Point WHERE L1 = '01' AND L2 = '13' AND L3 = '0101' AND L4 = '0001' AND "
        "L5 = '0'",
        "SELECT Name, NamePronounce FROM Point WHERE L1 = '01' AND L2 = '13' AND L3 = '0101' AND L4 = '0001' AND "
        "L5 = '0001' AND L6 = '0'",
        "SELECT Name, NamePronounce FROM Point WHERE L1 = '01' AND L2 = '13' AND L3 = '0101' AND L4 = '0001' AND "
        "L5 = '0001' AND L6 = '0001' AND L7 = '0'",
    };
    for (int k2 = 2; k2 <= 6; ++k2) {
        auto q = spotdirs::addressQuery(k, k2);
        ASSERT_TRUE(q);
        EXPECT_EQ(spotdirs::renderQuery(*q), expected[k2 - 2]);
    }
    EXPECT_FALSE(spotdirs::addressQuery(k, 1));
    EXPECT_FALSE(spotdirs::addressQuery(k, 7));
}

TEST(LevelTree, KeysItemsAndAddressesFromGeneratedDatabase) {
    // Both layouts go to the same path and must read alike. The connection is declared inside the
    // loop, so it is destroyed before the next round writes the file again.
    for (auto layout : {spotdata::Layout::Installer, spotdata::Layout::Wide}) {
        auto path = torvek_testing::dataRoot() / "address.dbs";
        auto data = spotdata::sampleAddressData();
        data.layout = layout;
        spotdata::write(path, data);
        spotdirs::DbConnection c;
        ASSERT_TRUE(c.Open(path, "pw"));
        // addressFromDatabase receives this and runs its level queries through it, so the codes
        // reach the database as bound values.
        auto run = [&](const spotdirs::BoundQuery& q) { return c.Execute(q.sql, q.parameters); };

        LevelKey block = key({"01", "13", "0101", "0001", "0001", "0002", "0"}, spotdirs::kSpotObjectKeyProgId);
        auto own = spotdirs::ownRowQuery(block, spotdirs::RowTable::Point);
        auto rs = run(*own);
        ASSERT_TRUE(rs);
        ASSERT_FALSE(rs->IsEOF());
        LevelKey read = LevelKey::fromRow(*rs, spotdirs::kSpotObjectKeyProgId);
        EXPECT_EQ(read.codes, block.codes);
        auto item = spotdirs::AddressItem::fromRow(*rs);
        EXPECT_EQ(item.name, "2番");
        EXPECT_EQ(item.zipCode, "1000005");
        EXPECT_EQ(item.prefCode, 13);  // a short column
        EXPECT_EQ(item.longitude, 503141200);

        auto [address, reading] = spotdirs::addressFromDatabase(block, run);
        // Levels 2 to 4 are joined without a separator, and levels 5 and 6 each get a hyphen in
        // front: 東京都, 千代田区 and 丸の内, then -1丁目 and -2番.
        EXPECT_EQ(address, "東京都千代田区丸の内-1丁目-2番");
        EXPECT_EQ(reading, "トウキョウトチヨダクマルノウチ-1チョウメ-2バン");
        auto area = spotdirs::addressFromDatabase(key({"01", "13", "0101", "0001", "0"}), run);
        EXPECT_EQ(area.first, "東京都千代田区丸の内");
        // A key of depth 1 lies above the first level of an address, so no text results.
        EXPECT_EQ(spotdirs::addressFromDatabase(key({"01", "0"}), run).first, "");
        // A query without a row still adds the separator of its level.
        auto unknown = spotdirs::addressFromDatabase(key({"01", "13", "0101", "0001", "0009", "0"}), run);
        EXPECT_EQ(unknown.first, "東京都千代田区丸の内-");
    }
}

TEST(SpotDataGenerator, SyntheticTreeHasTheRowsItPromises) {
    auto path = torvek_testing::dataRoot() / "synthetic.dbs";
    auto data = spotdata::syntheticAddressData(20000);
    spotdata::write(path, data);
    size_t promised = spotdata::pointRowCount(data);
    // The size asked for is an upper limit; the generator may stay below it, here by no more than
    // half.
    EXPECT_GE(promised, 10000u);
    EXPECT_LE(promised, 20000u);
    spotdirs::DbConnection c;
    ASSERT_TRUE(c.Open(path, ""));
    // A query that fails counts as 0 rows, which then shows up in the comparison.
    auto rows = [&](const std::string& sql) {
        size_t n = 0;
        for (auto rs = c.Execute(sql); rs && !rs->IsEOF(); rs->MoveNext()) ++n;
        return n;
    };
    // The number from pointRowCount covers the Category rows as well as the Point rows, but leaves
    // out the root.
    EXPECT_EQ(rows("SELECT L1 FROM Point") + rows("SELECT L1 FROM Category"), promised + 1);  // and the root
    // The prefectures come from the prefecture table, 47 of them in their JIS order.
    auto rs = c.Execute("SELECT * FROM Category WHERE L3 = '0' AND L2 <> '0' ORDER BY L2");
    std::vector<std::string> names;
    for (; rs && !rs->IsEOF(); rs->MoveNext()) names.push_back(rs->GetText("Name"));
    ASSERT_EQ(names.size(), 47u);
    EXPECT_EQ(names.front(), "北海道");
    // Index 12 is the thirteenth prefecture, which agrees with the code 13 that stands for 東京都 in
    // the address keys.
    EXPECT_EQ(names[12], "東京都");
    EXPECT_EQ(names.back(), "沖縄県");
}

TEST(SpotDataGenerator, GuideDataCarriesGenreCodesAndItsSearchPrefix) {
    auto path = torvek_testing::dataRoot() / "guide.dbs";
    spotdata::write(path, spotdata::sampleGuideData());
    spotdirs::DbConnection c;
    ASSERT_TRUE(c.Open(path, ""));
    auto property = c.Execute("SELECT * FROM Property");
    ASSERT_TRUE(property);
    EXPECT_EQ(property->GetText("ProductName"), "Torvek");
    EXPECT_EQ(property->GetText("DataName"), "GuideData");
    EXPECT_FALSE(property->HasField("Level"));
    // The search column holds the first four characters of the genre code, so TK01 finds TK010101
    // by plain equality, without LIKE.
    auto rs = c.Execute("SELECT * FROM Point WHERE TK99SearchGenreCode = ?", {dao::Value::text("TK01")});
    size_t n = 0;
    for (; rs && !rs->IsEOF(); rs->MoveNext(), ++n) EXPECT_EQ(rs->GetText("TK99GenreCode"), "TK010101");
    // Without the count an empty result would pass, since the loop body would not run.
    EXPECT_EQ(n, 3u);
    auto root = c.Execute("SELECT * FROM Category WHERE L1 = ?", {dao::Value::text("0")});
    ASSERT_TRUE(root && !root->IsEOF());
    EXPECT_EQ(root->GetText("Name"), "施設");
}
