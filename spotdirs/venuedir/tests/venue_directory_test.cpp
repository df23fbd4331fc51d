// The facility directory over generated facility databases: browsing, settings and the search.
#include "corebag/corebag_interfaces.h"
#include "platform/com/categories.h"
#include "platform/com/class_registry.h"
#include "platform/registry/registry.h"
#include "spotdirs/common/facility_query.h"
#include "spotdirs/common/object_path.h"
#include "spotdirs/common/restriction_copy.h"
#include "spotdirs/common/tests/recording_callback.h"
#include "spotdirs/venuedir/venue_database.h"
#include "spotdirs/venuedir/venue_directory.h"
#include "testing/data_root.h"
#include "testing/spotdata/spot_data.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace venuedir;
using spotdirs::aroundRestriction;
using spotdirs::nestedRestriction;
using spotdirs::propertyRestriction;
using spotdirs_testing::RecordingCallback;
using spotdir::ISpotContainer;
using spotdir::OBJECTPATH;
using V = std::vector<std::string>;

namespace {

// Must stay equal to the key in venue_database.cpp, or the tests would write settings that the
// directory does not read.
constexpr const char* kSettingsKey = "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\VenueDirectory";
// E139°45'30" N35°40'12.5" in 1/256 arc-second.
constexpr int32_t kLongitude = (139 * 3600 + 45 * 60 + 30) * 256;
constexpr int32_t kLatitude = static_cast<int32_t>((35 * 3600 + 40 * 60 + 12.5) * 256);
constexpr int32_t kSecond = 256;

registry::Key settingsKey() {
    registry::Key key;
    EXPECT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, kSettingsKey, registry::KEY_ALL_ACCESS, key),
              registry::ERROR_SUCCESS);
    return key;
}

// east and north are whole arc-seconds from the centre, so 10 east adds 2560 units to the
// longitude. Telephone, prefecture and postal code are the same for each facility and cannot tell
// them apart in a search; the address ends in the name and can. name is copied, not moved, into
// the entry because the address still reads it.
spotdata::Entry facility(std::string code, std::string name, std::string genre, int32_t east, int32_t north) {
    spotdata::Entry e;
    e.code = std::move(code);
    e.name = name;
    e.reading = "ヨミ";
    e.genreCode = std::move(genre);
    e.longitude = kLongitude + east * kSecond;
    e.latitude = kLatitude + north * kSecond;
    e.prefCode = 13;
    e.tel = "0312345678";
    e.address = "東京都千代田区" + name;
    e.zipCode = "1000005";
    return e;
}

// With pointRow off a genre adds nothing to the Point table: a search without conditions counts 9
// rows, the 8 facilities and the one extra row, and no genres.
spotdata::Entry genre(std::string code, std::string name, std::vector<spotdata::Entry> children) {
    spotdata::Entry e;
    e.code = std::move(code);
    e.name = std::move(name);
    e.reading = "ジャンル";
    e.pointRow = false;
    e.children = std::move(children);
    return e;
}

// Stations, a department store and a dining hall around E139°45'30" N35°40'12.5"; 駅4 is outside a
// kilometre's bounds, 駅1 inside them though 1193 m away.
spotdata::SpotData facilityData() {
    spotdata::SpotData d;
    d.kind = spotdata::SpotData::Kind::Guide;
    // Codes are unique only below their parent, so 駅1 is 01, 01, 0001 and 食堂1 is 03, 01, 0001. Two
    // stores share one position and differ only in the last character of their names, % against 0,
    // which shows whether a percent sign is taken as a wildcard.
    d.groups = {
        genre("01", "交通", {genre("01", "駅", {facility("0001", "駅1", "TK010101", 30, 30),
                                                facility("0002", "駅2", "TK010101", 10, 0),
                                                facility("0003", "駅3", "TK010102", 0, 20),
                                                facility("0004", "駅4", "TK010101", 60, 0)})}),
        genre("02", "買物", {genre("01", "百貨店", {facility("0001", "百貨店1", "TK020101", 5, 5),
                                                    facility("0002", "O'Hara 100%", "TK020101", 3, 3),
                                                    facility("0003", "O'Hara 1000", "TK020101", 3, 3)})}),
        genre("03", "食事", {genre("01", "食堂", {facility("0001", "食堂1", "TK030101", 1, 1)})}),
    };
    // A second row for 駅1's path, as damaged data sometimes has.
    d.extraPointCodes = {{"01", "01", "0001"}};
    return d;
}

struct Hit {
    std::string name;
    int32_t order;
    std::string id;
};

// Copies a container's entries out and sorts them by Order, which is the distance in a nearby
// search and a running number otherwise. A null container gives an empty list. Entries of equal
// Order may come out in either sequence, as std::sort is not stable.
std::vector<Hit> hitsOf(ISpotContainer* c) {
    std::vector<Hit> out;
    if (!c) return out;
    OBJECTPATH** array = nullptr;
    int32_t count = 0;
    EXPECT_EQ(c->EnumObjectPath(&array, &count), com::S_OK);
    for (int32_t i = 0; i < count; ++i)
        out.push_back({std::string(com::bstrView(array[i]->Name)), array[i]->Order, spotdirs::objectPathKey(*array[i])});
    // The array belongs to the caller and is freed here; names and ids were copied into strings
    // before, so the hits stay valid.
    spotdirs::freeObjectPathArray(array, count);
    std::sort(out.begin(), out.end(), [](const Hit& a, const Hit& b) { return a.order < b.order; });
    return out;
}

// Joins the sorted hits as name and order, for example "駅2 251, 駅3 616", so that one comparison
// checks names, numbering and sequence.
std::string hitsText(ISpotContainer* c) {
    std::string s;
    for (const Hit& h : hitsOf(c)) s += (s.empty() ? "" : ", ") + h.name + " " + std::to_string(h.order);
    return s;
}

// These texts are compared whole, line break included, with what the recording callback received.
const std::string kTooMany = "検索結果の件数が多すぎます。\n条件を絞り込んでください。";
const std::string kCode7 = "データベースを開けません。\nコンテンツセットアップで検索データを確認してください。";

// Gives each test a freshly written database file and a directory over it. The database is one
// object for the whole process, so the fixture closes it on both sides of a test; otherwise a
// connection to an earlier file could stay in use.
class VenueDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reads the result limit again, which is otherwise kept for the life of the process. The
        // data paths need no such step, since they take effect when the database is next opened.
        reloadSettingsForTesting();
        VenueDatabase::instance().close();
        path = (torvek_testing::dataRoot() / "guide.dbs").string();
        spotdata::write(path, facilityData());
        settingsKey().setString("DataPath_0", path);
    }
    void TearDown() override { VenueDatabase::instance().close(); }

    // Runs one search with a new callback and an emptied log, so that later checks on them see
    // this search alone. The set stays owned by this function until Search has returned.
    com::HRESULT search(std::vector<spotdirs::Restriction> items, com::Ptr<ISpotContainer>& result) {
        spotdirs::RestrictionList list{0, std::move(items)};
        auto set = spotdirs::buildRestrictionSet(list);
        callback = com::make<RecordingCallback>();
        result = nullptr;
        log.clear();
        VenueDatabase::instance().setQueryLogForTesting(&log);
        com::HRESULT hr = directory->Search(set.get(), callback.get(), result.put());
        // The database outlives the fixture, so the pointer to log is taken back; left in place,
        // it would dangle once the test object is destroyed. Queries run later by listing or
        // opening entries are therefore not logged.
        VenueDatabase::instance().setQueryLogForTesting(nullptr);
        return hr;
    }
    // Expects S_OK and a container even for searches that fail, because the outcome is told
    // through the callback and the container is then merely empty.
    com::Ptr<ISpotContainer> find(std::vector<spotdirs::Restriction> items) {
        com::Ptr<ISpotContainer> result;
        EXPECT_EQ(search(std::move(items), result), com::S_OK);
        EXPECT_TRUE(result);
        return result;
    }
    // Writing the registry alone changes nothing, as the limit is held in memory until it is
    // reloaded.
    void setMaxResultCount(uint32_t n) {
        settingsKey().setDword("MaxResultCount", n);
        reloadSettingsForTesting();
    }

    std::string path;
    com::Ptr<VenueDirectory> directory = com::make<VenueDirectory>();
    com::Ptr<RecordingCallback> callback;
    V log;
};

}  // namespace

TEST(VenueSettings, BoundsAndCandidates) {
    // Values from 1 to 1000 are kept, and anything outside, or no value, becomes 100. The -5
    // arrives as the unsigned 4294967291 and so fails the upper bound.
    struct Bound {
        std::optional<uint32_t> raw;
        int32_t expected;
    } bounds[] = {{0u, 100}, {static_cast<uint32_t>(-5), 100}, {1001u, 100}, {std::nullopt, 100}, {1000u, 1000}, {1u, 1}};
    for (const auto& b : bounds) {
        EXPECT_EQ(boundedMaxResultCount(b.raw), b.expected);
    }
    // With 5 and paths "" and "b" nothing is left: 5 takes the first path twice, both copies are
    // empty and are dropped, and "b" is never considered.
    struct Case {
        std::optional<uint32_t> current;
        std::string path0, path1;
        V expected;
    } cases[] = {
        {std::nullopt, "a", "b", V{"a", "b"}}, {1u, "a", "b", V{"b", "a"}}, {1u, "a", "", V{"a"}},
        {5u, "a", "b", V{"a", "a"}},           {5u, "", "b", V{}},          {0u, "", "b", V{"b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(databaseCandidates({std::nullopt, c.current, c.path0, c.path1}), c.expected);
    }
}

TEST_F(VenueDirectoryTest, TriesTheCandidatesInOrder) {
    auto missing = (torvek_testing::dataRoot() / "missing.dbs").string();
    auto& db = VenueDatabase::instance();
    // The first case falls through from the missing second path to the existing first one. The
    // second fails although DataPath_1 exists, since 5 tries only DataPath_0, and does so twice.
    struct Case {
        uint32_t current;
        std::string path0, path1;
        V tried;
        bool opens;
    } cases[] = {
        {1, path, missing, V{missing, path}, true},
        {5, missing, path, V{missing, missing}, false},
        {5, "", path, V{}, false},
        {0, "", path, V{path}, true},
    };
    for (const auto& c : cases) {
        // Both paths are written for each case, an empty one too, because it has to replace what
        // SetUp or the case before left in the registry.
        auto key = settingsKey();
        key.setDword("CurrentData", c.current);
        key.setString("DataPath_0", c.path0);
        key.setString("DataPath_1", c.path1);
        EXPECT_EQ(db.open(), c.opens) << c.current << " " << c.path0;
        EXPECT_EQ(db.lastTried(), c.tried) << c.current << " " << c.path0;
        // Without this the next case could find the database already open and try no file at all.
        db.close();
    }
}

// Walks from the root through 交通 and 駅 to one facility, opening each step with a path taken from
// the listing above it.
TEST_F(VenueDirectoryTest, BrowsesGenresDownToAFacilitySpot) {
    EXPECT_EQ(hitsText(directory.get()), "交通 1, 買物 2, 食事 3");
    OBJECTPATH** array = nullptr;
    int32_t n = 0;
    // Lists the container afresh, opens the entry of the given name and frees the array only
    // afterwards, because GetObject needs the path. If no name matches, the pointer stays null and
    // the ASSERT after the call stops the test.
    auto open = [&](ISpotContainer* c, const std::string& name) {
        com::Ptr<com::IUnknown> object;
        c->EnumObjectPath(&array, &n);
        for (int32_t i = 0; i < n; ++i)
            if (com::bstrView(array[i]->Name) == name) c->GetObject(array[i], object.put());
        spotdirs::freeObjectPathArray(array, n);
        return object;
    };
    auto traffic = open(directory.get(), "交通").query<ISpotContainer>();
    ASSERT_TRUE(traffic);
    // A genre's values come from its parent's listing; a facility's address is its own column.
    com::Variant genreName, missing;
    com::Bstr nameKey("Name"), colourKey("Colour");
    EXPECT_EQ(traffic->GetProperty(nameKey.get(), &genreName), com::S_OK);
    EXPECT_EQ(com::bstrView(genreName.bstrVal), "交通");
    // A property that the item does not have is an error, not an empty value.
    EXPECT_EQ(traffic->GetProperty(colourKey.get(), &missing), com::E_FAIL);
    auto stations = open(traffic.get(), "駅").query<ISpotContainer>();
    ASSERT_TRUE(stations);
    // The extra row of 駅1's path is listed once.
    EXPECT_EQ(hitsText(stations.get()), "駅1 1, 駅2 2, 駅3 3, 駅4 4");
    // The lowest level opens as a property bag, whereas the genres above it open as containers.
    auto spot = open(stations.get(), "駅2").query<corebag::ICoreBag>();
    ASSERT_TRUE(spot);
    com::Variant address, tel, genreCode;
    spot->Read("Address", &address, nullptr);
    spot->Read("Tel", &tel, nullptr);
    spot->Read("GenreCode", &genreCode, nullptr);
    EXPECT_EQ(com::bstrView(address.bstrVal), "東京都千代田区駅2");
    EXPECT_EQ(com::bstrView(tel.bstrVal), "0312345678");
    EXPECT_EQ(com::bstrView(genreCode.bstrVal), "TK010101");
}

TEST_F(VenueDirectoryTest, NearbySearchOrdersHitsByDistance) {
    auto result = find({aroundRestriction(kLongitude, kLatitude, 1000),
                        propertyRestriction("TK99GenreCode", spotdir::IS_BEGIN, com::Variant("TK010000"))});
    // Order is the distance in metres: 10 seconds east is 251 and 20 seconds north is 616. 駅1
    // stays in at 1193 because the query filters by a box around the centre and not by the
    // distance itself.
    EXPECT_EQ(hitsText(result.get()), "駅2 251, 駅3 616, 駅1 1193");
    EXPECT_EQ(callback->calls.front(), "start 0 none");
    EXPECT_EQ(callback->calls.back(), "progress 3/3 code 3 検索は完了しました。");
    // One query counts and one reads the rows.
    ASSERT_EQ(log.size(), 2u);
    // The bound is the centre's 128801280 plus 10180 units, nearly 40 seconds of longitude. 駅1, 30
    // seconds east, lies at 128808960 and passes; 駅4, 60 seconds east, lies at 128816640 and does
    // not.
    EXPECT_TRUE(log[0].starts_with("SELECT count(*) FROM Point WHERE 128811460 > Longitude")) << log[0];
    // The zeros that end TK010000 are dropped before the prefix is built, so TK010101 and TK010102
    // both match.
    EXPECT_TRUE(log[1].ends_with(" AND TK99SearchGenreCode LIKE 'TK01%'")) << log[1];
}

TEST_F(VenueDirectoryTest, ATopLevelGenreCodeComparesTheTopLevelColumn) {
    // The route mode's text search lists its genres by their four-letter top-level codes.
    auto result = find({propertyRestriction("Name", spotdir::IS_BEGIN, com::Variant("駅")),
                        nestedRestriction({propertyRestriction("TK99GenreCode", spotdir::IS_EQ, com::Variant("TK02"), 1),
                                           propertyRestriction("TK99GenreCode", spotdir::IS_EQ, com::Variant("TK01"), 1)})});
    // The department stores satisfy the TK02 half of the OR, but their names do not begin with 駅,
    // so the nested set must be joined to the name condition by AND.
    EXPECT_EQ(hitsText(result.get()), "駅1 1, 駅2 2, 駅3 3, 駅4 4");
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("TK99SearchGenreCode = 'TK02' OR TK99SearchGenreCode = 'TK01'"), std::string::npos)
        << log.back();
}

TEST_F(VenueDirectoryTest, NamePrefixAndTheLimit) {
    // No facility is named just 駅, so the four hits show that IS_EQ on Name matches by prefix, as
    // IS_BEGIN does.
    auto result = find({propertyRestriction("Name", spotdir::IS_EQ, com::Variant("駅"))});
    EXPECT_EQ(hitsText(result.get()), "駅1 1, 駅2 2, 駅3 3, 駅4 4");
    // Four matches against a limit of four still pass; only a count above the limit is refused.
    setMaxResultCount(4);
    result = find({propertyRestriction("Name", spotdir::IS_BEGIN, com::Variant("駅"))});
    EXPECT_EQ(hitsOf(result.get()).size(), 4u);
    setMaxResultCount(3);
    result = find({propertyRestriction("Name", spotdir::IS_BEGIN, com::Variant("駅"))});
    EXPECT_TRUE(hitsOf(result.get()).empty());
    EXPECT_EQ(callback->calls, (V{"start 0 none", "progress 0/100 code 1 検索しています...",
                                  "progress 99/100 code 4 " + kTooMany, "stop 80004005 " + kTooMany}));
    EXPECT_EQ(log.size(), 1u);  // no row was read
}

TEST_F(VenueDirectoryTest, TwoRowsOfOnePathCountTwiceAndListOnce) {
    // L2 is left out, yet only 駅1 fits: the other facilities with code 0001 lie under 02 and 03.
    auto result = find({propertyRestriction("L1", spotdir::IS_EQ, com::Variant("01")),
                        propertyRestriction("L3", spotdir::IS_EQ, com::Variant("0001"))});
    auto hits = hitsOf(result.get());
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].name, "駅1");
    // The key is the ProgID followed by the level codes, separated by tabs, with the unused levels
    // left empty.
    EXPECT_EQ(hits[0].id, "lumvix.SpotObject\t01\t01\t0001\t0\t\t\t\t\t");
    EXPECT_EQ(callback->calls.back(), "progress 2/2 code 3 検索は完了しました。");
    // Both count against the limit.
    setMaxResultCount(1);
    // The count of 2 exceeds the limit of 1, although only a single entry would have been listed.
    result = find({propertyRestriction("L1", spotdir::IS_EQ, com::Variant("01")),
                   propertyRestriction("L3", spotdir::IS_EQ, com::Variant("0001"))});
    EXPECT_TRUE(hitsOf(result.get()).empty());
    EXPECT_EQ(callback->calls.back(), "stop 80004005 " + kTooMany);
}

// An around restriction inside a nested set still narrows the rows, but it does not supply
// distances: the hits are numbered from 1 as in a search without a centre.
TEST_F(VenueDirectoryTest, AroundInsideANestedSetNumbersTheHits) {
    auto result = find({nestedRestriction({aroundRestriction(kLongitude, kLatitude, 1000),
                                           propertyRestriction("TK99GenreCode", spotdir::IS_BEGIN, com::Variant("TK020000"))})});
    // Numbered in the order the rows come, which the query's plan decides.
    auto hits = hitsOf(result.get());
    V names;
    for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].order, static_cast<int32_t>(i + 1));
        names.push_back(hits[i].name);
    }
    // Sorting takes the row sequence out of the comparison. By bytes, % comes before 0, and both
    // names come before the Japanese one.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (V{"O'Hara 100%", "O'Hara 1000", "百貨店1"}));
}

TEST_F(VenueDirectoryTest, QuotesAndPercentMatchThemselves) {
    // Taken as a wildcard, the percent sign would also let in the store whose name ends in 1000.
    auto result = find({propertyRestriction("Name", spotdir::IS_BEGIN, com::Variant("O'Hara 100%"))});
    EXPECT_EQ(hitsText(result.get()), "O'Hara 100% 1");
    result = find({propertyRestriction("Address", spotdir::IS_CONTAIN, com::Variant("'"))});
    EXPECT_EQ(hitsText(result.get()), "O'Hara 100% 1, O'Hara 1000 2");
}

// Each case still yields S_OK and a container; the last callback entry tells the outcomes apart.
// An empty value drops its condition, so it finds the same 8 entries from 9 rows as an empty set.
TEST_F(VenueDirectoryTest, FailuresAndEmptySets) {
    struct Case {
        const char* what;
        std::vector<spotdirs::Restriction> items;
        std::string last;
        size_t hits;
    } cases[] = {
        {"unknown property", {propertyRestriction("Colour", spotdir::IS_EQ, com::Variant("red"))}, "stop 80004005 " + kCode7, 0},
        {"nothing matches", {propertyRestriction("Name", spotdir::IS_BEGIN, com::Variant("無い"))},
         "stop 80004005 条件に該当するデータがありません。", 0},
        {"empty value", {propertyRestriction("Name", spotdir::IS_BEGIN, com::Variant(""))},
         "progress 9/9 code 3 検索は完了しました。", 8},
        {"empty set", {}, "progress 9/9 code 3 検索は完了しました。", 8},  // 駅1's two rows listed once
    };
    for (const auto& c : cases) {
        auto result = find(c.items);
        EXPECT_EQ(callback->calls.back(), c.last) << c.what;
        EXPECT_EQ(hitsOf(result.get()).size(), c.hits) << c.what;
    }
    // log holds only the last case's queries, and that case had no conditions, so the statement
    // has no WHERE.
    EXPECT_EQ(log.front(), "SELECT count(*) FROM Point");
    // A set that cannot be read searches nothing.
    com::Ptr<ISpotContainer> result;
    // Search is called directly because the fixture's helper builds a set each time and cannot
    // pass null.
    callback = com::make<RecordingCallback>();
    EXPECT_EQ(directory->Search(nullptr, callback.get(), result.put()), com::S_OK);
    EXPECT_EQ(callback->calls.back(), "stop 80004005 " + kCode7);
}

TEST_F(VenueDirectoryTest, MissingDatabaseIsOutcome7) {
    // SetUp left the database closed, so the changed path is used by the first open, which happens
    // inside the search.
    settingsKey().setString("DataPath_0", (torvek_testing::dataRoot() / "missing.dbs").string());
    auto result = find({propertyRestriction("Name", spotdir::IS_BEGIN, com::Variant("駅"))});
    EXPECT_TRUE(hitsOf(result.get()).empty());
    EXPECT_EQ(callback->calls, (V{"start 0 none", "progress 0/100 code 1 検索しています...",
                                  "progress 99/100 code 7 " + kCode7, "stop 80004005 " + kCode7}));
}

TEST_F(VenueDirectoryTest, ResultKeepsItsHitsAndTheirValues) {
    // The stored number has no hyphens, so they must be removed from the searched value for this
    // to match. As the facilities share one number, the name prefix does the narrowing.
    auto result = find({propertyRestriction("Tel", spotdir::IS_EQ, com::Variant("03-1234-5678")),
                        propertyRestriction("Name", spotdir::IS_BEGIN, com::Variant("百貨店"))});
    ASSERT_EQ(hitsText(result.get()), "百貨店1 1");
    // On an ordinary directory Refresh would drop the listing; on a result it must leave the hits
    // alone, as nothing could fill them again.
    EXPECT_EQ(result->Refresh(), com::S_OK);
    EXPECT_EQ(hitsText(result.get()), "百貨店1 1");
    // The hit's values come from the result, without another query.
    OBJECTPATH** array = nullptr;
    int32_t n = 0;
    result->EnumObjectPath(&array, &n);
    com::Ptr<com::IUnknown> object;
    // The log is attached again for the GetObject call alone, so an empty log proves that opening
    // the hit ran no query.
    VenueDatabase::instance().setQueryLogForTesting(&log);
    log.clear();
    EXPECT_EQ(result->GetObject(array[0], object.put()), com::S_OK);
    VenueDatabase::instance().setQueryLogForTesting(nullptr);
    spotdirs::freeObjectPathArray(array, n);
    EXPECT_TRUE(log.empty());
    auto spot = object.query<corebag::ICoreBag>();
    ASSERT_TRUE(spot);
    com::Variant address;
    spot->Read("Address", &address, nullptr);
    EXPECT_EQ(com::bstrView(address.bstrVal), "東京都千代田区百貨店1");
}

TEST_F(VenueDirectoryTest, SearchPropertiesAndInterfaces) {
    int32_t n = 0;
    com::BSTR* names = nullptr;
    // The caller owns both the strings and the array, so each BSTR is freed first and then the
    // array. For Tel the array is null and the count 0: the loop is skipped, and CoTaskMemFree
    // accepts null.
    auto take = [&] {
        V out;
        for (int32_t i = 0; i < n; ++i) {
            out.emplace_back(com::bstrView(names[i]));
            com::SysFreeString(names[i]);
        }
        com::CoTaskMemFree(names);
        names = nullptr;
        return out;
    };
    ASSERT_EQ(directory->EnumSearchProperty(&n, &names), com::S_OK);
    EXPECT_EQ(take(), (V{"Name", "NamePronounce", "Tel"}));
    struct Case {
        const char* name;
        com::HRESULT hr;
        V secondary;
    } cases[] = {{"Name", com::S_OK, V{"PrefCode", "TK99GenreCode", "AroundRestriction"}},
                 {"NamePronounce", com::S_OK, V{"PrefCode", "TK99GenreCode", "AroundRestriction"}},
                 {"Tel", com::S_OK, V{}},
                 {"ZipCode", com::E_FAIL, V{}}};
    for (const auto& c : cases) {
        // The -7 is a marker: after a failed call it must still be there, which shows that the
        // outputs are written only on success.
        n = -7;
        com::Bstr name(c.name);
        EXPECT_EQ(directory->EnumSecondarySearchProperty(name.get(), &n, &names), c.hr) << c.name;
        if (com::FAILED(c.hr)) {
            EXPECT_EQ(n, -7);  // untouched
            continue;
        }
        EXPECT_EQ(take(), c.secondary) << c.name;
    }
    com::Ptr<spotdir::ISpotSearching> searching;
    // The interface is refused by QueryInterface yet answered S_OK for rich errors, and both
    // halves are intended.
    EXPECT_EQ(directory->QueryInterface(spotdir::ISpotSearching::iid, searching.putVoid()), com::E_NOINTERFACE);
    EXPECT_EQ(directory->InterfaceSupportsErrorInfo(spotdir::ISpotSearching::iid), com::S_OK);
    auto byProgId = com::createInstance<ISpotContainer>("SpotDirectoryService.VenueDirectory.1");
    ASSERT_TRUE(byProgId);
    int32_t count = 0;
    EXPECT_EQ(byProgId->get_Count(&count), com::S_OK);
    // The three top-level genres, read through the same database as the fixture's directory.
    EXPECT_EQ(count, 3);
    auto classes = com::classesOfCategory(spotdir::CATID_SpotDirectorySearching);
    EXPECT_NE(std::find(classes.begin(), classes.end(), spotdirs::kVenueDirectory.clsid), classes.end());
}
