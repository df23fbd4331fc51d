// The address directory's searches over a generated address database: address text, reading and
// postal code, with the candidates each step tries read from the queries the database was asked.
#include "corebag/corebag_interfaces.h"
#include "platform/dao/database.h"
#include "platform/registry/registry.h"
#include "spotdirs/common/object_path.h"
#include "spotdirs/common/restriction_copy.h"
#include "spotdirs/common/tests/recording_callback.h"
#include "spotdirs/streetdir/address_database.h"
#include "spotdirs/streetdir/address_search.h"
#include "spotdirs/streetdir/street_directory.h"
#include "testing/data_root.h"
#include "testing/spotdata/spot_data.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

using namespace streetdir;
using spotdirs::nestedRestriction;
using spotdirs::propertyRestriction;
using spotdirs_testing::RecordingCallback;
using spotdir::ISpotContainer;
using spotdir::OBJECTPATH;
using V = std::vector<std::string>;

namespace {

constexpr const char* kSettingsKey = "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\StreetDirectory";

registry::Key settingsKey() {
    registry::Key key;
    EXPECT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, kSettingsKey, registry::KEY_ALL_ACCESS, key),
              registry::ERROR_SUCCESS);
    return key;
}

// Builds one tree node with its children. Position and prefecture number are the same for all
// nodes, 神奈川県 included, so the tests tell hits apart by name and code.
spotdata::Entry node(std::string code, std::string name, std::string reading, std::string zip = {},
                     std::vector<spotdata::Entry> children = {}) {
    spotdata::Entry e;
    e.code = std::move(code);
    e.name = std::move(name);
    e.reading = std::move(reading);
    e.zipCode = std::move(zip);
    e.longitude = 503140000;
    e.latitude = 128530000;
    e.prefCode = 13;
    e.children = std::move(children);
    return e;
}

// 関東 / 東京都 / 千代田区 / 丸の内1丁目 / 1 / 1, 2 and their neighbours; town areas carry postal
// codes shared by two (1000005) and by three (1010047) of them.
spotdata::SpotData searchData(int level) {
    using spotdata::Entry;
    Entry chome1 = node("0001", "丸の内1丁目", "マルノウチ1チョウメ", "1000005",
                        {node("0001", "1", "1", {}, {node("0001", "1", "1"), node("0002", "2", "2")}),
                         node("0002", "2", "2")});
    // Three names start with 美崎1 and one is 美崎一. Since a kanji numeral is also tried as a digit,
    // the text 美崎一 first meets the three others. The three 神田 towns share a postal code and a
    // beginning, which gives a set just over a limit of 2.
    Entry chiyoda = node("0101", "千代田区", "チヨダク", "1000000",
                         {chome1, node("0002", "丸の内2丁目", "マルノウチ2チョウメ", "1000005"),
                          node("0003", "一番町", "イチバンチョウ", "1020082"),
                          node("0004", "神田須田町", "カンダスダチョウ", "1010047"),
                          node("0005", "神田小川町", "カンダオガワマチ", "1010047"),
                          node("0006", "神田錦町", "カンダニシキチョウ", "1010047"),
                          node("0007", "美崎1号地", "ミサキ1ゴウチ"), node("0008", "美崎1番地", "ミサキ1バンチ"),
                          node("0009", "美崎1丁", "ミサキ1チョウ"), node("0010", "美崎一", "ミサキ一")});
    // The name holds a quote and both LIKE wildcards. Read as a pattern, た'%_市 would also match
    // the decoy た'xy市 below, with "%" taking x and "_" taking y, so a hit on this one alone shows
    // that the characters were taken literally.
    Entry quoted = node("0103", "た'%_市", "タシ", {}, {node("0001", "本町", "ホンチョウ")});
    Entry decoy = node("0104", "た'xy市", "タシ", {}, {node("0001", "本町", "ホンチョウ")});
    Entry tokyo = node("13", "東京都", "トウキョウト", {},
                       {chiyoda, node("0102", "中央区", "チュウオウク"), quoted, decoy});
    Entry kanagawa = node("14", "神奈川県", "カナガワケン", {},
                          {node("0201", "横浜市中区", "ヨコハマシナカク", {}, {node("0001", "山下町", "ヤマシタチョウ")})});
    spotdata::SpotData d;
    d.groups = {node("01", "関東", "カントウ", {}, {tokyo, kanagawa})};
    d.level = level;
    return d;
}

// Holds copies of the path's fields, because the array they come from is freed before the hits are
// compared.
struct Hit {
    int32_t attribute;
    std::string name;
    int32_t order;
    std::string id;
};

// A null container gives no hits, so a failed search shows up as an empty list instead of a crash.
// The exported array belongs to the caller and is freed here.
std::vector<Hit> hitsOf(ISpotContainer* c) {
    std::vector<Hit> out;
    if (!c) return out;
    OBJECTPATH** array = nullptr;
    int32_t count = 0;
    EXPECT_EQ(c->EnumObjectPath(&array, &count), com::S_OK);
    for (int32_t i = 0; i < count; ++i)
        out.push_back({array[i]->Attribute, std::string(com::bstrView(array[i]->Name)), array[i]->Order,
                       spotdirs::objectPathKey(*array[i])});
    spotdirs::freeObjectPathArray(array, count);
    return out;
}

V namesOf(ISpotContainer* c) {
    V names;
    for (const Hit& h : hitsOf(c)) names.push_back(h.name);
    return names;
}

// The queries of the log that start with `prefix`.
V queriesStarting(const V& log, std::string_view prefix) {
    V out;
    for (const auto& q : log)
        if (q.starts_with(prefix)) out.push_back(q);
    return out;
}

// These texts are compared with the recorded callback lines character by character, so a change of
// wording in the search has to be made here too.
const std::string kSearching = "検索しています...";
const std::string kDone = "progress 100/100 code 3 検索は完了しました。";

class AddressSearchTest : public ::testing::Test {
protected:
    // The database object is shared by the whole process, so settings and connection are reset
    // before each test, which then starts on a fresh file without a level limit.
    void SetUp() override {
        reloadSettingsForTesting();
        AddressDatabase::instance().close();
        useData(0);
    }
    // The log pointer is taken away first, because the database outlives this fixture and must not
    // write to a destroyed member.
    void TearDown() override {
        AddressDatabase::instance().setQueryLogForTesting(nullptr);
        AddressDatabase::instance().close();
        reloadSettingsForTesting();
    }

    // The path is written to the settings before the database is closed, so that the next search
    // opens the new file and does not go on with the one already open.
    void useData(int level) {
        auto path = torvek_testing::dataRoot() / ("address" + std::to_string(level) + ".dbs");
        spotdata::write(path, searchData(level));
        settingsKey().setString("DataPath_0", path.string());
        AddressDatabase::instance().close();
    }
    // The limit is written first and the settings are reloaded afterwards; the reload is what
    // makes the new value take effect within a running test.
    void setMaxResultCount(uint32_t n) {
        settingsKey().setDword("MaxResultCount", n);
        reloadSettingsForTesting();
    }

    // Search with one property restriction; the callback's calls land in `callback`.
    com::HRESULT search(const char* property, spotdir::IS sign, com::Variant value, com::Ptr<ISpotContainer>& result) {
        spotdirs::RestrictionList list;
        list.items = {propertyRestriction(property, sign, std::move(value))};
        return searchSet(list, result);
    }
    // Each search gets a new callback and an emptied log, so both describe the latest search only.
    // Expectations on them have to come before the next call.
    com::HRESULT searchSet(const spotdirs::RestrictionList& list, com::Ptr<ISpotContainer>& result) {
        auto set = spotdirs::buildRestrictionSet(list);
        callback = com::make<RecordingCallback>();
        // abortAt counts progress reports; the default 0 lets a search run to its end.
        callback->abortAtProgress = abortAt;
        result = nullptr;
        log.clear();
        // The log is attached just around the Search call, so queries from opening objects or
        // listing entries later do not end up in it.
        AddressDatabase::instance().setQueryLogForTesting(&log);
        com::HRESULT hr = directory->Search(set.get(), callback.get(), result.put());
        AddressDatabase::instance().setQueryLogForTesting(nullptr);
        return hr;
    }
    com::Ptr<ISpotContainer> findAddress(const char* text) {
        com::Ptr<ISpotContainer> result;
        EXPECT_EQ(search("Address", spotdir::IS_BEGIN, com::Variant(text), result), com::S_OK) << text;
        return result;
    }

    com::Ptr<StreetDirectory> directory = com::make<StreetDirectory>();
    com::Ptr<RecordingCallback> callback;
    int abortAt = 0;
    V log;
};

}  // namespace

// The two kinds differ in more than the kana. A reading turns ASCII digits and hyphens full-width,
// so 1-2 becomes １－２, and joins ｶ with its sound mark into ガ. The small ヶ is rewritten for an
// address but stays as it is in a reading.
TEST(AddressSearchText, Preparation) {
    struct Case {
        const char* input;
        TextKind kind;
        const char* expected;
    } cases[] = {
        {" 東京都\t千代田区\n丸の内　１丁目 ", TextKind::Address, "東京都千代田区丸の内１丁目"},
        {"霞ヶ関ｹ", TextKind::Address, "霞ケ関ケ"},
        {"ﾄｳｷｮｳﾄ ﾁﾖﾀﾞｸ", TextKind::Reading, "トウキョウトチヨダク"},
        {"とうきょうと　ちよだく", TextKind::Reading, "トウキョウトチヨダク"},
        {"ｶﾞｯｺｳ1-2", TextKind::Reading, "ガッコウ１－２"},
        {"ヶ", TextKind::Reading, "ヶ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(prepareSearchText(c.input, c.kind), c.expected) << c.input;
    }
}

// The limit counts bytes in code page 932, not in UTF-8: 東 takes two there, so 127 of them make
// 254 and pass, one more "a" makes 255 and passes, and one more 東 makes 256 and is refused. In
// UTF-8 the 127 characters would already be 381 bytes.
TEST(AddressSearchText, Refusals) {
    std::string longest(255, 'a');
    std::string kanji127;
    for (int i = 0; i < 127; ++i) kanji127 += "東";
    struct Case {
        std::string text;
        bool refused;
    } cases[] = {
        {"", true},          {"１丁目", true},         {"1丁目", true},     {"一番町", false},
        {longest, false},    {longest + "a", true},    {kanji127, false},   {kanji127 + "東", true},
        {kanji127 + "a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusedSearchText(c.text), c.refused) << c.text;
    }
}

// The result is a byte length usable for cutting the text, 9 for 北海道. The name has to be there in
// full: トウキョウ without its final ト counts as no prefecture.
TEST(AddressSearchText, PrefecturePrefix) {
    EXPECT_EQ(prefecturePrefix("北海道札幌市", TextKind::Address), std::string("北海道").size());
    EXPECT_EQ(prefecturePrefix("沖縄県那覇市", TextKind::Address), std::string("沖縄県").size());
    EXPECT_EQ(prefecturePrefix("京都府", TextKind::Address), std::string("京都府").size());
    EXPECT_EQ(prefecturePrefix("千代田区", TextKind::Address), 0u);
    EXPECT_EQ(prefecturePrefix("キョウトフキョウトシ", TextKind::Reading), std::string("キョウトフ").size());
    EXPECT_EQ(prefecturePrefix("オキナワケン", TextKind::Reading), std::string("オキナワケン").size());
    EXPECT_EQ(prefecturePrefix("トウキョウ", TextKind::Reading), 0u);
}

// Where the text ends in a split character, the whole text is both the first candidate and the
// last one, and it is not removed as a duplicate. Split characters count in the middle of a word
// as well: ヨコハマシナカクヤマシタチョウ is also cut after the シ of ヤマシタ.
TEST(AddressSearchText, MunicipalityCandidates) {
    struct Case {
        const char* text;
        TextKind kind;
        V expected;
    } cases[] = {
        {"余市郡余市町黒川町", TextKind::Address,
         V{"余市郡余市町黒川町", "余市郡余市町", "余市郡余市", "余市郡", "余市", "余市郡余市町黒川町"}},
        {"千代田区丸の内", TextKind::Address, V{"千代田区", "千代田区丸の内"}},
        {"丸の内", TextKind::Address, V{"丸の内"}},
        // シ, then マチ; ク, then チョウ; a split found after another is tested where that one ended.
        {"ヨイチグンヨイチチョウ", TextKind::Reading, V{"ヨイチグンヨイチチョウ", "ヨイチグン", "ヨイチグンヨイチチョウ"}},
        {"ヨコハマシナカクヤマシタチョウ", TextKind::Reading,
         V{"ヨコハマシナカクヤマシタチョウ", "ヨコハマシナカクヤマシ", "ヨコハマシナカク", "ヨコハマシ",
           "ヨコハマシナカクヤマシタチョウ"}},
        {"シマチチョウ", TextKind::Reading, V{"シマチチョウ", "シマチ", "シ", "シマチチョウ"}},
        {"ABシ", TextKind::Reading, V{"ABシ", "ABシ"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(municipalityCandidates(c.text, c.kind), c.expected) << c.text;
    }
}

TEST(AddressSearchText, TownCandidatesWithTwoDigitRuns) {
    auto texts = [](const std::vector<TownCandidate>& cs) {
        V out;
        for (const auto& c : cs) out.push_back(c.text);
        return out;
    };
    // Two digit runs, １ and ２. The order goes from the longest text to the shortest, and within
    // one length from converted digits to digits as typed: both runs in ASCII, the last one only,
    // then none. After that the text is cut before ２, after １ and before １.
    const std::string text = "丸の内１丁目２";
    auto address = townCandidates(text, TextKind::Address);
    // Eight different candidates remain, since the address search leaves out the repeats that the
    // reading list below keeps.
    EXPECT_EQ(texts(address), (V{"丸の内1丁目2", "丸の内１丁目2", "丸の内１丁目２", "丸の内1丁目", "丸の内１丁目",
                                 "丸の内1", "丸の内１", "丸の内"}));
    // The rest after a town area starts at the candidate's end mark.
    EXPECT_EQ(text.substr(address[3].end), "２");
    // End marks are positions in the original text, not lengths of the candidate: 丸の内1丁目 has 16
    // bytes, but the typed 丸の内１丁目 has 18, as the full-width digit takes three. Cutting by the
    // candidate's length would split a character.
    EXPECT_EQ(text.substr(address[7].end), "１丁目２");
    // The reading search tries repeated candidates too.
    EXPECT_EQ(texts(townCandidates(text, TextKind::Reading)),
              (V{"丸の内1丁目2", "丸の内１丁目2", "丸の内１丁目2", "丸の内１丁目２", "丸の内1丁目", "丸の内１丁目",
                 "丸の内１丁目", "丸の内1", "丸の内１", "丸の内"}));
    // Digits alone and hyphen endings are never tried by the address search; the reading search
    // skips only the hyphen endings (and empty text).
    EXPECT_EQ(texts(townCandidates("一－", TextKind::Address)), V{});
    // The kanji 一 counts as a digit here and is tried as 1 first, then as written. The address
    // search above drops both, as they consist of digits alone.
    EXPECT_EQ(texts(townCandidates("一－", TextKind::Reading)), (V{"1", "一"}));
    // Without any digit there is a single candidate, the text itself.
    EXPECT_EQ(texts(townCandidates("本町", TextKind::Address)), V{"本町"});
}

// Refused sets must leave no result and make no callback call. The IS_LT case shows that the sign
// of a postal code is ignored: it returns the town with exactly that code, not those with lower
// ones.
TEST_F(AddressSearchTest, WrongRestrictionSetsAndSignsFail) {
    struct Case {
        const char* what;
        spotdirs::RestrictionList list;
        com::HRESULT expected;
    } cases[] = {
        {"two", {0, {propertyRestriction("Address", spotdir::IS_BEGIN, com::Variant("東京都")),
                     propertyRestriction("ZipCode", spotdir::IS_EQ, com::Variant("1000005"))}}, com::E_FAIL},
        {"around", {0, {spotdirs::aroundRestriction(503140000, 128530000, 1000)}}, com::E_FAIL},
        {"nested", {0, {nestedRestriction({propertyRestriction("Address", spotdir::IS_BEGIN, com::Variant("東京都"))})}},
         com::E_FAIL},
        {"none", {0, {}}, com::E_FAIL},
        {"address IS_EQ", {0, {propertyRestriction("Address", spotdir::IS_EQ, com::Variant("東京都"))}}, com::E_FAIL},
        {"reading IS_CONTAIN",
         {0, {propertyRestriction("AddressPronounce", spotdir::IS_CONTAIN, com::Variant("トウキョウ"))}}, com::E_FAIL},
        {"unknown", {0, {propertyRestriction("Name", spotdir::IS_BEGIN, com::Variant("東京都"))}}, com::E_FAIL},
        {"zip IS_LT", {0, {propertyRestriction("ZipCode", spotdir::IS_LT, com::Variant("1020082"))}}, com::S_OK},
    };
    for (const auto& c : cases) {
        com::Ptr<ISpotContainer> result;
        EXPECT_EQ(searchSet(c.list, result), c.expected) << c.what;
        EXPECT_EQ(static_cast<bool>(result), c.expected == com::S_OK) << c.what;
        if (c.expected == com::S_OK) {
            EXPECT_EQ(namesOf(result.get()), V{"東京都千代田区一番町"});
        }
        else EXPECT_TRUE(callback->calls.empty()) << c.what;
    }
    com::Ptr<ISpotContainer> result;
    // A null restriction set is refused in the same way, also without a callback.
    EXPECT_EQ(directory->Search(nullptr, nullptr, result.put()), com::E_FAIL);
}

// The third text consists of spaces only, which preparation removes, so it is refused as empty.
// The empty log shows that the refusal comes before the database is asked.
TEST_F(AddressSearchTest, RefusedTextsFailBeforeAnyReport) {
    for (const char* text : {"１丁目", "", "　 ", "3丁目"}) {
        com::Ptr<ISpotContainer> result;
        EXPECT_EQ(search("Address", spotdir::IS_BEGIN, com::Variant(text), result), com::E_FAIL) << text;
        EXPECT_FALSE(result);
        EXPECT_TRUE(callback->calls.empty()) << text;
        EXPECT_TRUE(log.empty()) << text;
    }
    // A kanji numeral is a name: 一番町 is found.
    auto result = findAddress("一番町");
    EXPECT_EQ(namesOf(result.get()), V{"東京都千代田区一番町"});
    EXPECT_EQ(callback->calls.front(), "start 0 searching");
}

TEST_F(AddressSearchTest, FullAddressDownToTheSecondNumber) {
    auto result = findAddress("東京都 千代田区丸の内１丁目１－２");
    // The typed １－２ is full-width and the stored numbers are ASCII, so this hit also proves the
    // conversion in both number steps.
    auto hits = hitsOf(result.get());
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].attribute, spotdir::kObjectPathSpot);
    EXPECT_EQ(hits[0].name, "東京都千代田区丸の内1丁目-1-2");
    // The codes from left to right are group 01, prefecture 13, municipality 0101, town 0001,
    // first number 0001 and second number 0002; the following 0 marks the end of the levels in
    // use.
    EXPECT_EQ(hits[0].id, "lumvix.SpotObject\t01\t13\t0101\t0001\t0001\t0002\t0\t\t");
    EXPECT_EQ(hits[0].order, 1);
    // Each step narrows by the codes of the one before.
    EXPECT_EQ(queriesStarting(log, "SELECT * FROM Point WHERE L2 = '13' AND L3 = '0101' AND L4 = '0001'"),
              (V{"SELECT * FROM Point WHERE L2 = '13' AND L3 = '0101' AND L4 = '0001' AND L6 = '0' AND Name = '1'",
                 "SELECT * FROM Point WHERE L2 = '13' AND L3 = '0101' AND L4 = '0001' AND L5 = '0001' AND L7 = '0' AND "
                 "Name = '2'"}));
    EXPECT_EQ(callback->calls.back(), kDone);

    // Opens the hit through its path, as a host would. The array may be freed only after
    // GetObject, which reads the path from it.
    auto spot = [&] {
        OBJECTPATH** array = nullptr;
        int32_t n = 0;
        result->EnumObjectPath(&array, &n);
        com::Ptr<com::IUnknown> object;
        EXPECT_EQ(result->GetObject(array[0], object.put()), com::S_OK);
        spotdirs::freeObjectPathArray(array, n);
        return object.query<corebag::ICoreBag>();
    }();
    ASSERT_TRUE(spot);
    com::Variant label, address, reading;
    spot->Read("Label", &label, nullptr);
    spot->Read("Address", &address, nullptr);
    spot->Read("AddressPronounce", &reading, nullptr);
    EXPECT_EQ(com::bstrView(label.bstrVal), "東京都千代田区丸の内1丁目-1-2");
    EXPECT_EQ(com::bstrView(address.bstrVal), "東京都千代田区丸の内1丁目-1-2");
    // The reading is joined from the readings of the same levels, with the same hyphens before the
    // two numbers.
    EXPECT_EQ(com::bstrView(reading.bstrVal), "トウキョウトチヨダクマルノウチ1チョウメ-1-2");
}

// The whole sequence is compared, so an additional, missing or reordered report fails the test as
// well as a wrong number.
TEST_F(AddressSearchTest, ProgressBaseAndReportsOfATwoStepSearch) {
    auto result = findAddress("東京都千代田区");
    EXPECT_EQ(namesOf(result.get()), V{"東京都千代田区"});
    // g is 1 after the first collection's start, 10 after step 1, 11 at step 2's start; each row
    // reports g + i.
    EXPECT_EQ(callback->calls, (V{"start 0 searching", "progress 0/100 code 1 " + kSearching,
                                  "progress 1/100 code 1 " + kSearching, "progress 3/100 code 1 " + kSearching,
                                  "progress 11/100 code 1 " + kSearching, "progress 13/100 code 1 " + kSearching,
                                  kDone}));
}

// Level 1 stops after the prefecture although the text goes on, and level 2 after the
// municipality. Level 0 gives the same answer as level 2 here because the text ends there. The
// steps are counted by their Category queries.
TEST_F(AddressSearchTest, LevelLimitsTheSteps) {
    struct Case {
        int level;
        V names;
        size_t steps;
    } cases[] = {{1, V{"東京都"}, 1}, {2, V{"東京都千代田区"}, 2}, {0, V{"東京都千代田区"}, 2}};
    for (const auto& c : cases) {
        useData(c.level);
        auto result = findAddress("東京都千代田区");
        EXPECT_EQ(namesOf(result.get()), c.names) << c.level;
        EXPECT_EQ(queriesStarting(log, "SELECT * FROM Category").size(), c.steps) << c.level;
    }
    // 東京都 alone: the prefecture step takes all the text, so nothing follows at any level.
    auto result = findAddress("東京都");
    // The loop ended with level 0, so this search runs without a level limit and still asks just
    // once.
    EXPECT_EQ(queriesStarting(log, "SELECT * FROM Category").size(), 1u);
}

TEST_F(AddressSearchTest, SearchStoppingAtThePrefectureListsItAsASpot) {
    useData(1);
    auto result = findAddress("東京都");
    auto hits = hitsOf(result.get());
    ASSERT_EQ(hits.size(), 1u);
    // The database ends at this level, so the prefecture is handed out as a spot and not as a
    // container to open.
    EXPECT_EQ(hits[0].attribute, spotdir::kObjectPathSpot);
    EXPECT_EQ(hits[0].id, "lumvix.SpotObject\t01\t13\t0\t\t\t\t\t\t");
    EXPECT_EQ(hits[0].name, "東京都");
    EXPECT_EQ(queriesStarting(log, "SELECT * FROM Category"),
              V{"SELECT * FROM Category WHERE L3 = '0' AND Name LIKE '%東京都%'"});
    // A text that names no prefecture is the candidate as a whole, and the search ends there.
    result = findAddress("京都");
    // 京都 lacks its 府 and so is no prefecture name. The whole text is then matched anywhere within
    // the names, which is how 東京都 is found.
    EXPECT_EQ(queriesStarting(log, "SELECT * FROM Category"),
              V{"SELECT * FROM Category WHERE L3 = '0' AND Name LIKE '%京都%'"});
    EXPECT_EQ(namesOf(result.get()), V{"東京都"});
}

// The prefecture is cut off first and its code 14 narrows each query. No candidate matches a
// municipality of the test data, so the log shows the full order, including the whole text asked
// for a second time at the end.
TEST_F(AddressSearchTest, MunicipalityCandidatesAreTriedLastSplitFirst) {
    auto result = findAddress("神奈川県余市郡余市町黒川町");
    EXPECT_EQ(queriesStarting(log, "SELECT * FROM Category WHERE L2"),
              (V{"SELECT * FROM Category WHERE L2 = '14' AND L4 = '0' AND Name LIKE '%余市郡余市町黒川町%'",
                 "SELECT * FROM Category WHERE L2 = '14' AND L4 = '0' AND Name LIKE '%余市郡余市町%'",
                 "SELECT * FROM Category WHERE L2 = '14' AND L4 = '0' AND Name LIKE '%余市郡余市%'",
                 "SELECT * FROM Category WHERE L2 = '14' AND L4 = '0' AND Name LIKE '%余市郡%'",
                 "SELECT * FROM Category WHERE L2 = '14' AND L4 = '0' AND Name LIKE '%余市%'",
                 "SELECT * FROM Category WHERE L2 = '14' AND L4 = '0' AND Name LIKE '%余市郡余市町黒川町%'"}));
    // Nothing below the prefecture matched: the prefecture is the answer.
    EXPECT_EQ(namesOf(result.get()), V{"神奈川県"});
}

// The first three candidates match nothing, because the stored name is 丸の内1丁目 with an ASCII digit
// and nothing after it. The fourth matches, the later ones are not tried, and the rest ２ goes on
// to the first-number step, which gives the -2 in the answer.
TEST_F(AddressSearchTest, TownCandidatesOfTwoDigitRunsInOrder) {
    auto result = findAddress("東京都千代田区丸の内１丁目２");
    const std::string head = "SELECT * FROM Point WHERE L2 = '13' AND L3 LIKE '0101' AND L5 = '0' AND Name LIKE ";
    EXPECT_EQ(queriesStarting(log, head),
              (V{head + "'丸の内1丁目2%'", head + "'丸の内１丁目2%'", head + "'丸の内１丁目２%'", head + "'丸の内1丁目%'"}));
    EXPECT_EQ(namesOf(result.get()), V{"東京都千代田区丸の内1丁目-2"});
}

// Hiragana and half-width katakana are prepared into the same text, so both spellings must lead to
// identical queries.
TEST_F(AddressSearchTest, ReadingSearchInHiraganaAndHalfWidthKatakana) {
    for (const char* text : {"とうきょうと ちよだく", "ﾄｳｷｮｳﾄﾁﾖﾀﾞｸ"}) {
        com::Ptr<ISpotContainer> result;
        ASSERT_EQ(search("AddressPronounce", spotdir::IS_BEGIN, com::Variant(text), result), com::S_OK);
        EXPECT_EQ(namesOf(result.get()), V{"東京都千代田区"}) << text;
        EXPECT_EQ(queriesStarting(log, "SELECT * FROM Category"),
                  (V{"SELECT * FROM Category WHERE L3 = '0' AND NamePronounce LIKE '%トウキョウト%'",
                     "SELECT * FROM Category WHERE L2 = '13' AND L4 = '0' AND NamePronounce LIKE '%チヨダク%'"}));
        EXPECT_EQ(callback->calls.back(), kDone);
    }
    // The town step compares the municipality code with =.
    com::Ptr<ISpotContainer> result;
    ASSERT_EQ(search("AddressPronounce", spotdir::IS_BEGIN, com::Variant("トウキョウトチヨダクカンダニシキ"), result),
              com::S_OK);
    // カンダニシキ is just the beginning of カンダニシキチョウ. The town step matches beginnings, with "%" at the
    // end only, unlike the prefecture and municipality steps.
    const std::string head = "SELECT * FROM Point WHERE L2 = '13' AND L3 = '0101' AND L5 = '0' AND NamePronounce LIKE ";
    EXPECT_EQ(queriesStarting(log, head), V{head + "'カンダニシキ%'"});
    EXPECT_EQ(namesOf(result.get()), V{"東京都千代田区神田錦町"});
}

TEST_F(AddressSearchTest, TownStepPastACandidateWithTooManyRows) {
    // 美崎一 is first tried as 美崎1, which three town areas begin with.
    setMaxResultCount(2);
    auto result = findAddress("東京都千代田区美崎一");
    // 美崎1 matches three towns, one over the limit of 2. The address search ends its town step
    // there and answers with the municipality already found.
    EXPECT_EQ(namesOf(result.get()), V{"東京都千代田区"});
    EXPECT_EQ(callback->calls.back(), kDone);
    // The reading search goes on to the next candidate.
    ASSERT_EQ(search("AddressPronounce", spotdir::IS_BEGIN, com::Variant("とうきょうとちよだくみさき一"), result),
              com::S_OK);
    const std::string head = "SELECT * FROM Point WHERE L2 = '13' AND L3 = '0101' AND L5 = '0' AND NamePronounce LIKE ";
    // The log holds both tries: ミサキ1 with three rows is over the limit, then ミサキ一 with one row is
    // the hit.
    EXPECT_EQ(queriesStarting(log, head), (V{head + "'ミサキ1%'", head + "'ミサキ一%'"}));
    EXPECT_EQ(namesOf(result.get()), V{"東京都千代田区美崎一"});
    EXPECT_EQ(callback->calls.back(), kDone);
}

// 神田 begins three town names, over the limit of 2, and 丸の内 begins two. Too many rows in this step
// are not reported as an error: the search still ends with the normal completion message.
TEST_F(AddressSearchTest, TooManyRowsInTheTownStepLeaveTheMunicipality) {
    setMaxResultCount(2);
    auto result = findAddress("東京都千代田区神田");
    EXPECT_EQ(namesOf(result.get()), V{"東京都千代田区"});
    EXPECT_EQ(callback->calls.back(), kDone);
    // Two rows are within the limit.
    result = findAddress("東京都千代田区丸の内");
    EXPECT_EQ(namesOf(result.get()), (V{"東京都千代田区丸の内1丁目", "東京都千代田区丸の内2丁目"}));
}

TEST_F(AddressSearchTest, QuotesAndPatternCharactersMatchThemselves) {
    auto result = findAddress("東京都た'%_市");
    EXPECT_EQ(namesOf(result.get()), V{"東京都た'%_市"});
    EXPECT_EQ(callback->calls.back(), kDone);
    // As a pattern, た'_ would match both municipalities that begin with た'. Taken literally it
    // occurs in neither name, so the answer falls back to the prefecture.
    result = findAddress("東京都た'_");
    EXPECT_EQ(namesOf(result.get()), V{"東京都"});
    // Brackets would be a character class matching a single た; literally they occur in no name, so
    // again the prefecture is left.
    result = findAddress("東京都[た]");
    EXPECT_EQ(namesOf(result.get()), V{"東京都"});
}

// Finding nothing is no failure: Search returns S_OK with an empty result, and the stop report
// carries the success code 00000000. The progress report with code 5 comes right before it.
TEST_F(AddressSearchTest, NothingFound) {
    auto result = findAddress("存在しない場所");
    EXPECT_TRUE(namesOf(result.get()).empty());
    EXPECT_EQ(callback->calls.back(), "stop 00000000 条件に該当するデータがありません。");
    EXPECT_EQ(callback->calls[callback->calls.size() - 2], "progress 99/100 code 5 条件に該当するデータがありません。");
}

TEST_F(AddressSearchTest, AbortFromACallbackStopsTheSearch) {
    // The second row report of step 2 aborts; step 1's prefecture is still answered.
    abortAt = 5;
    auto result = findAddress("東京都千代田区丸の内");
    EXPECT_EQ(namesOf(result.get()), V{"東京都"});
    ASSERT_GE(callback->calls.size(), 3u);
    // The abort is reported with code 6 and a stop. As the prefecture is already known, the search
    // then still delivers it and closes with the completion report.
    EXPECT_EQ(callback->calls[callback->calls.size() - 3], "progress 99/100 code 6 処理が中断されました。");
    EXPECT_EQ(callback->calls[callback->calls.size() - 2], "stop 80004005 処理が中断されました。");
    EXPECT_EQ(callback->calls.back(), kDone);
    // No town query was made, so the abort really ended the search and did not merely skip a row.
    EXPECT_TRUE(queriesStarting(log, "SELECT * FROM Point WHERE L2").empty());

    // Aborted in the first step: nothing to answer and nothing more said.
    abortAt = 3;
    result = findAddress("東京都千代田区");
    EXPECT_TRUE(namesOf(result.get()).empty());
    EXPECT_EQ(callback->calls.back(), "stop 80004005 処理が中断されました。");

    // Abort on the directory that was asked does not touch the running search (its result is
    // another object).
    abortAt = 0;
    directory->Abort();
    result = findAddress("東京都千代田区");
    EXPECT_EQ(namesOf(result.get()), V{"東京都千代田区"});
    EXPECT_EQ(callback->calls.back(), kDone);
}

TEST_F(AddressSearchTest, PostalCodes) {
    // With a limit of 2, the code shared by two towns is still listed in full, while the one
    // shared by three gives the message about too many hits and no entries at all.
    setMaxResultCount(2);
    struct Case {
        const char* text;
        V names;
        std::string last;
    } cases[] = {
        {"100-0005", V{"東京都千代田区丸の内1丁目", "東京都千代田区丸の内2丁目"}, "progress 2/2 code 3 検索は完了しました。"},
        {"〒１０２－００８２", V{"東京都千代田区一番町"}, "progress 2/2 code 3 検索は完了しました。"},
        {"1010047", V{}, "stop 80004005 検索結果の件数が多すぎます。\n条件を絞り込んでください。"},
        {"9999999", V{}, "stop 00000000 条件に該当するデータがありません。"},
        {"100000", V{}, "stop 80004005 郵便番号は7桁すべて入力してください。"},
        {"10000055", V{}, "stop 80004005 郵便番号は7桁すべて入力してください。"},
    };
    for (const auto& c : cases) {
        com::Ptr<ISpotContainer> result;
        ASSERT_EQ(search("ZipCode", spotdir::IS_EQ, com::Variant(c.text), result), com::S_OK) << c.text;
        ASSERT_TRUE(result);
        auto names = namesOf(result.get());
        // Sorted before the comparison, so the test does not depend on the order in which the rows
        // come back.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names) << c.text;
        EXPECT_EQ(callback->calls.back(), c.last) << c.text;
        bool refused = c.last.find("郵便番号") != std::string::npos;
        // A wrong number of digits is refused before the search starts: its first call is already
        // the code 8 report, with no start before it. The message text tells the two groups of
        // cases apart.
        EXPECT_EQ(callback->calls.front(), refused ? "progress 99/100 code 8 郵便番号は7桁すべて入力してください。"
                                                   : "start 0 none")
            << c.text;
    }
    // A hit keeps its row's name on the spot and its address from the database.
    com::Ptr<ISpotContainer> result;
    ASSERT_EQ(search("ZipCode", spotdir::IS_BEGIN, com::Variant("1020082"), result), com::S_OK);
    OBJECTPATH** array = nullptr;
    int32_t n = 0;
    result->EnumObjectPath(&array, &n);
    ASSERT_EQ(n, 1);
    com::Ptr<com::IUnknown> object;
    EXPECT_EQ(result->GetObject(array[0], object.put()), com::S_OK);
    spotdirs::freeObjectPathArray(array, n);
    auto spot = object.query<corebag::ICoreBag>();
    ASSERT_TRUE(spot);
    com::Variant label, address;
    spot->Read("Label", &label, nullptr);
    spot->Read("Address", &address, nullptr);
    // The label is the bare town name here, while a hit of the address search carries the full
    // address as its label. The address itself is complete in both.
    EXPECT_EQ(com::bstrView(label.bstrVal), "一番町");
    EXPECT_EQ(com::bstrView(address.bstrVal), "東京都千代田区一番町");
}

// The search filled these entries, and they could not be rebuilt by listing, so Refresh must do
// nothing on a result. Name still works because it is answered from the path and not from a
// database row.
TEST_F(AddressSearchTest, RefreshOnAResultKeepsItsEntries) {
    auto result = findAddress("東京都千代田区");
    ASSERT_EQ(namesOf(result.get()).size(), 1u);
    EXPECT_EQ(result->Refresh(), com::S_OK);
    EXPECT_EQ(namesOf(result.get()), V{"東京都千代田区"});
    int32_t count = 0;
    EXPECT_EQ(result->get_Count(&count), com::S_OK);
    EXPECT_EQ(count, 1);
    com::Variant name;
    com::Bstr nameKey("Name");
    EXPECT_EQ(result->GetProperty(nameKey.get(), &name), com::S_OK);
    EXPECT_EQ(com::bstrView(name.bstrVal), "検索結果");
}

// The database is opened only after the search has begun, so the start report and the first
// progress come before code 7. Search itself still returns S_OK with an empty container; the
// callback is the one place where the failure shows.
TEST_F(AddressSearchTest, MissingDatabaseReportsCode7) {
    settingsKey().setString("DataPath_0", (torvek_testing::dataRoot() / "missing.dbs").string());
    AddressDatabase::instance().close();
    const std::string code7 = "データベースを開けません。\nコンテンツセットアップで検索データを確認してください。";
    auto result = findAddress("東京都千代田区");
    ASSERT_TRUE(result);
    EXPECT_TRUE(namesOf(result.get()).empty());
    EXPECT_EQ(callback->calls, (V{"start 0 searching", "progress 0/100 code 1 " + kSearching,
                                  "progress 99/100 code 7 " + code7, "stop 80004005 " + code7}));
    ASSERT_EQ(search("ZipCode", spotdir::IS_EQ, com::Variant("1000005"), result), com::S_OK);
    EXPECT_TRUE(namesOf(result.get()).empty());
    // The postal code search meets the same missing file and ends with the same stop message.
    EXPECT_EQ(callback->calls.back(), "stop 80004005 " + code7);
}

// Opening a file that can be written adds the indexes the steps narrow by; a file that cannot be
// written is searched without them, with the same hits.
TEST_F(AddressSearchTest, SearchIndexesAreAddedWhereTheFileCanBeWritten) {
    const char* const texts[] = {"東京都 千代田区丸の内１丁目１－２", "千代田区丸の内", "東京都"};
    // Looks into the file through its own read-only connection, so that counting neither goes
    // through the directory's database object nor adds anything to the file. A result of -1 means
    // that the count could not be read.
    auto searchIndexCount = [] {
        sqlite3* db = nullptr;
        sqlite3_stmt* st = nullptr;
        int n = -1;
        sqlite3_open_v2((torvek_testing::dataRoot() / "address0.dbs").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE name LIKE '_dao_search%'", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
        return n;
    };
    std::vector<std::vector<Hit>> withIndexes;
    // The first search opens the writable file, which adds the indexes; the hits are kept as the
    // reference for the second pass.
    for (const char* t : texts) withIndexes.push_back(hitsOf(findAddress(t).get()));
    EXPECT_EQ(searchIndexCount(), 3);

    useData(0);  // written again, without the indexes, then made read-only
    AddressDatabase::instance().close();
    const auto path = torvek_testing::dataRoot() / "address0.dbs";
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    if (dao::writable(path)) GTEST_SKIP() << "the file stays writable for this user";
    for (size_t i = 0; i < std::size(texts); ++i) {
        const auto hits = hitsOf(findAddress(texts[i]).get());
        ASSERT_EQ(hits.size(), withIndexes[i].size()) << texts[i];
        // Compared by ID and position, so the read-only file has to give the same hits in the same
        // order.
        for (size_t h = 0; h < hits.size(); ++h) EXPECT_EQ(hits[h].id, withIndexes[i][h].id) << texts[i];
    }
    // Confirms that the second pass really ran without the indexes; otherwise equal hits would
    // prove nothing.
    EXPECT_EQ(searchIndexCount(), 0);
}
