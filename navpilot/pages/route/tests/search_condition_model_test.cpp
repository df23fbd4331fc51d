// The search-condition model: defaults, copies, the fixed tables, the restriction bag as a table of
// conditions against the properties it holds, and the check before a search.
#include "navpilot/pages/route/search_condition_model.h"

#include "navpilot/core/route_bag_access.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using navpilot::SearchConditionModel;

// The names the bag holds, by reading every property the restriction may have.
const char* const kRestrictionKeys[] = {"Name", "Place", "Field", "IS", "Range", "Pref", "Genre"};

// The names come back in the order of kRestrictionKeys, not in the order they were written, so an
// expected list has to follow that order too. A property under a name outside that table goes
// unnoticed. Since the probing itself adds names to the bag, call this after the other checks on
// the same bag.
std::vector<std::string> keysOf(corebag::ICoreBag& bag) {
    std::vector<std::string> keys;
    for (const char* key : kRestrictionKeys) {
        // A fresh variant for each name, so that a value left from the previous read cannot be
        // taken for this one's.
        com::Variant value;
        // Reading a missing name adds it as empty: read each once, from a copy of what was built.
        if (com::SUCCEEDED(bag.Read(key, value.put(), nullptr)) && !value.isEmpty()) keys.emplace_back(key);
    }
    return keys;
}

// Copies a collection into a vector. The checks are EXPECT because the ASSERT macros return
// without a value and do not compile in a function that returns one. An object that is no
// collection is reported as a failure and then gives an empty list, so the caller can go on.
std::vector<com::Variant> itemsOf(com::IUnknown* object) {
    auto list = com::Ptr<com::IUnknown>(object).query<corebag::IVariantCollection2>();
    EXPECT_NE(list, nullptr);
    std::vector<com::Variant> items;
    if (!list) return items;
    int32_t count = 0;
    EXPECT_EQ(list->get_Count(&count), com::S_OK);
    // The collection counts from 1 and the vector from 0: for 47 prefectures the loop asks for
    // items 1 to 47, and item 1 lands at index 0.
    for (int32_t i = 1; i <= count; ++i) {
        com::Variant item;
        EXPECT_EQ(list->get_Item(i, item.put()), com::S_OK);
        items.push_back(item);
    }
    return items;
}

// Checks the stored type as well as the text, so an item held as something other than a string is
// reported even where its text would match.
std::vector<std::string> stringsOf(com::IUnknown* object) {
    std::vector<std::string> out;
    for (const com::Variant& v : itemsOf(object)) {
        EXPECT_EQ(v.type(), com::VT_BSTR);
        out.push_back(v.toString());
    }
    return out;
}

com::Variant read(corebag::ICoreBag& bag, const char* key) { return navpilot::readKey(bag, key); }

// These codes are read from the model's own table, so an expectation built on them only shows that
// a list agrees with that table. The Tables test is what pins the codes themselves to literals.
std::vector<std::string> allGenreCodes() {
    std::vector<std::string> codes;
    for (const auto& g : SearchConditionModel::Genres()) codes.emplace_back(g.code);
    return codes;
}

// For this table the Tables test pins the length, the codes at both ends and three of the names.
std::vector<std::string> allTownPageCodes() {
    std::vector<std::string> codes;
    for (const auto& g : SearchConditionModel::TownPageGenres()) codes.emplace_back(g.code);
    return codes;
}

TEST(SearchConditionModel, Defaults) {
    const SearchConditionModel m;
    EXPECT_TRUE(m.searchTexts.empty());
    EXPECT_EQ(m.field, "Name");
    EXPECT_EQ(m.place, 0);
    EXPECT_EQ(m.type, 1);
    // The size is asserted first because the loop indexes without a check. Index 0 has to hold 1
    // and index 46 has to hold 47.
    ASSERT_EQ(m.prefectures.size(), 47u);
    for (int32_t i = 0; i < 47; ++i) EXPECT_EQ(m.prefectures[i], i + 1);
    EXPECT_EQ(m.genres, allGenreCodes());
    EXPECT_EQ(m.townPageGenres, allTownPageCodes());
    // The filter starts off while both genre lists start full, so switching it on alone still
    // passes Validate; the check fails only once the list that counts for the place has been
    // emptied.
    EXPECT_FALSE(m.genreFilter);
    EXPECT_EQ(m.radius, 500);
    EXPECT_EQ(m.aroundPosition.x, 0);
    EXPECT_EQ(m.aroundPosition.y, 0);
}

TEST(SearchConditionModel, ACopyHasEveryFieldAndListsOfItsOwn) {
    // Each field gets a value different from its default, such as type 0 instead of 1 and radius
    // 3000 instead of 500. A field left out of the copy would show its default and be caught.
    SearchConditionModel profile;
    profile.searchTexts = {"東京駅", "京都"};
    profile.field = "Tel";
    profile.place = 2;
    profile.type = 0;
    profile.prefectures = {13, 26};
    profile.genres = {"TK03"};
    profile.townPageGenres = {"10", "14"};
    profile.genreFilter = true;
    profile.radius = 3000;
    profile.SetAroundPosition(navpilot::CNaviPoint(35000000, 9000000));
    SearchConditionModel working = profile;  // the search page's copy-in
    EXPECT_EQ(working.searchTexts, profile.searchTexts);
    EXPECT_EQ(working.field, "Tel");
    EXPECT_EQ(working.place, 2);
    EXPECT_EQ(working.type, 0);
    EXPECT_EQ(working.prefectures, profile.prefectures);
    EXPECT_EQ(working.genres, profile.genres);
    EXPECT_EQ(working.townPageGenres, profile.townPageGenres);
    EXPECT_TRUE(working.genreFilter);
    EXPECT_EQ(working.radius, 3000);
    EXPECT_EQ(working.aroundPosition.x, 35000000);
    EXPECT_EQ(working.aroundPosition.y, 9000000);
    // Changing the copy must leave the profile alone: if the two shared their lists, the sizes
    // below would be 3 and not 2.
    working.searchTexts.insert(working.searchTexts.begin(), "新宿");
    working.prefectures.push_back(1);
    EXPECT_EQ(profile.searchTexts.size(), 2u);
    EXPECT_EQ(profile.prefectures.size(), 2u);
    // Assigning back replaces the lists instead of merging them: 13 and 26 are followed by the 1
    // appended to the copy, in the order the copy held them.
    profile = working;  // and the copy-out
    EXPECT_EQ(profile.searchTexts.front(), "新宿");
    EXPECT_EQ(profile.prefectures, (std::vector<int32_t>{13, 26, 1}));
}

TEST(SearchConditionModel, Tables) {
    // The order is checked along with the contents. The codes run from TK01 to TK09, then TK0A to
    // TK0D, and end with TKFF, so a code cannot be worked out from its position.
    const std::vector<std::pair<std::string, std::string>> genres = {{"TK01", "駅・交通関連"},
                                                                     {"TK02", "公共施設"},
                                                                     {"TK03", "病院"},
                                                                     {"TK04", "教育"},
                                                                     {"TK05", "金融"},
                                                                     {"TK06", "スポーツ"},
                                                                     {"TK07", "レジャー"},
                                                                     {"TK08", "宿泊"},
                                                                     {"TK09", "グルメ"},
                                                                     {"TK0A", "ショップ"},
                                                                     {"TK0B", "地名"},
                                                                     {"TK0C", "企業"},
                                                                     {"TK0D", "お楽しみスポット"},
                                                                     {"TKFF", "その他"}};
    ASSERT_EQ(SearchConditionModel::Genres().size(), genres.size());
    for (size_t i = 0; i < genres.size(); ++i) {
        EXPECT_EQ(SearchConditionModel::Genres()[i].code, genres[i].first);
        EXPECT_EQ(SearchConditionModel::Genres()[i].name, genres[i].second);
    }
    const auto townPage = SearchConditionModel::TownPageGenres();
    ASSERT_EQ(townPage.size(), 14u);
    // These are C strings, so EXPECT_STREQ is needed to compare the characters; EXPECT_EQ on two
    // pointers would compare addresses.
    EXPECT_STREQ(townPage[0].code, "01");
    EXPECT_STREQ(townPage[0].name, "繊維・衣料品・身のまわりの品");
    EXPECT_STREQ(townPage[6].name, "化学・ゴム・プラスティック製品");
    EXPECT_STREQ(townPage[13].code, "14");
    EXPECT_STREQ(townPage[13].name, "官公庁");

    const auto prefectures = SearchConditionModel::Prefectures();
    ASSERT_EQ(prefectures.size(), 47u);
    // A prefecture's code is its position plus one. The name check below relies on this: code 13
    // is looked up at index 12.
    for (int32_t i = 0; i < 47; ++i) EXPECT_EQ(prefectures[i].code, i + 1);
    const std::map<int32_t, std::string> named = {
        {1, "北海道"}, {13, "東京都"}, {26, "京都府"}, {27, "大阪府"}, {47, "沖縄県"}};
    for (const auto& [code, name] : named) EXPECT_EQ(prefectures[code - 1].name, name);

    const auto radii = SearchConditionModel::Radii();
    ASSERT_EQ(radii.size(), 4u);
    const std::vector<std::pair<int32_t, std::string>> expectedRadii = {
        {500, "半径 約500m"}, {1000, "半径 約1km"}, {3000, "半径 約3km"}, {5000, "半径 約5km"}};
    for (size_t i = 0; i < radii.size(); ++i) {
        EXPECT_EQ(radii[i].metres, expectedRadii[i].first);
        EXPECT_EQ(radii[i].text, expectedRadii[i].second);
    }

    // The position in this table is the number the model keeps in place: 0 for local, 1 for the
    // web and 2 for the Town Page.
    const auto places = SearchConditionModel::Places();
    ASSERT_EQ(places.size(), 3u);
    EXPECT_STREQ(places[0].name, "ローカル (CD-ROM, ハードディスク)");
    EXPECT_STREQ(places[1].name, "Torvek Web (インターネットに接続)");
    EXPECT_STREQ(places[2].name, "タウンページ (インターネットに接続)");
    const std::vector<std::string> fieldNames = {"名称", "名称ヨミ", "電話番号", "住所", "住所ヨミ", "郵便番号"};
    EXPECT_EQ(places[0].fields.size(), 6u);
    EXPECT_EQ(places[1].fields.size(), 6u);
    EXPECT_EQ(places[2].fields.size(), 3u);
    // One list of six names serves all three places. The Town Page offers three fields, which are
    // compared with the first three names, so its fields must be the leading ones in the same
    // order.
    for (const auto& place : places)
        for (size_t i = 0; i < place.fields.size(); ++i) EXPECT_EQ(place.fields[i].name, fieldNames[i]);
}

TEST(SearchConditionModel, ComparisonsByFieldAndPlace) {
    struct Case {
        const char* field;
        int32_t local, web, townPage;
    };
    // The last two rows show that field names are matched by exact case: "Tel" gives 6, but "TEL"
    // falls back to 8 like an unknown field. ZipCode differs by place, 6 locally and on the web
    // but 8 in the Town Page.
    const Case cases[] = {
        {"Name", 8, 7, 7},
        {"NamePronounce", 8, 7, 7},
        {"Tel", 6, 6, 6},
        {"Address", 8, 8, 8},
        {"AddressPronounce", 8, 8, 8},
        {"ZipCode", 6, 6, 8},
        {"name", 8, 8, 8},
        {"TEL", 8, 8, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SearchConditionModel::GetComparison(c.field, 0), c.local) << c.field;
        EXPECT_EQ(SearchConditionModel::GetComparison(c.field, 1), c.web) << c.field;
        EXPECT_EQ(SearchConditionModel::GetComparison(c.field, 2), c.townPage) << c.field;
    }
    // A place outside 0 to 2 also falls back to 8, even for Tel, which gives 6 in each of the
    // known places.
    EXPECT_EQ(SearchConditionModel::GetComparison("Tel", 3), 8);
    EXPECT_EQ(SearchConditionModel::GetComparison("Tel", -1), 8);
}

TEST(SearchConditionModel, RestrictionTable) {
    // One row holds the model's settings followed by what the bag must contain. The keys column
    // also decides which nested objects the loop opens, and an unset kind means that no Genre is
    // expected.
    struct Case {
        const char* name;
        std::string field;
        int32_t place, type;
        bool genreFilter;
        std::vector<std::string> genres, townPageGenres;
        std::vector<int32_t> prefectures;
        std::vector<std::string> keys;  // what the bag holds
        int32_t is;
        std::optional<std::string> kind;  // of "Genre"
        std::vector<std::string> genreItems;
    };
    const std::vector<std::string> all = allGenreCodes(), allTownPage = allTownPageCodes();
    // Tel writes the four basic keys whatever the place, type or filter. Otherwise, locally and on
    // the web, type 1 adds Pref and type 0 adds Range. The Town Page adds Range for the two name
    // fields even with type 1 and a prefecture set, and neither Range nor Genre for Address. Where
    // Genre is written, a filter that is off lists the whole table, while one that is on lists
    // just the chosen codes, possibly none: local TK03 with the filter off still gives all 14.
    const Case cases[] = {
        {"Tel locally",
         "Tel",
         0,
         1,
         true,
         {"TK01"},
         {"01"},
         {13},
         {"Name", "Place", "Field", "IS"},
         6,
         std::nullopt,
         {}},
        {"Tel on the web", "Tel", 1, 0, false, {}, {}, {}, {"Name", "Place", "Field", "IS"}, 6, std::nullopt, {}},
        {"Tel in the Town Page", "Tel", 2, 1, true, {}, {}, {}, {"Name", "Place", "Field", "IS"}, 6, std::nullopt, {}},
        {"Town Page by prefectures",
         "Name",
         2,
         1,
         false,
         all,
         allTownPage,
         {13},
         {"Name", "Place", "Field", "IS", "Range", "Genre"},
         7,
         "TownpageGenreCode",
         allTownPage},
        {"Town Page genres chosen",
         "NamePronounce",
         2,
         0,
         true,
         {},
         {"03", "11"},
         {},
         {"Name", "Place", "Field", "IS", "Range", "Genre"},
         7,
         "TownpageGenreCode",
         {"03", "11"}},
        {"web, filter on, no genre",
         "Name",
         1,
         1,
         true,
         {},
         allTownPage,
         {13, 14},
         {"Name", "Place", "Field", "IS", "Pref", "Genre"},
         7,
         "TK99SearchGenreCode",
         {}},
        {"filter off lists all",
         "Name",
         0,
         1,
         false,
         {"TK03"},
         {"01"},
         {1},
         {"Name", "Place", "Field", "IS", "Pref", "Genre"},
         8,
         "TK99SearchGenreCode",
         all},
        {"by radius locally",
         "Name",
         0,
         0,
         true,
         {"TK09", "TK03"},
         {},
         {},
         {"Name", "Place", "Field", "IS", "Range", "Genre"},
         8,
         "TK99SearchGenreCode",
         {"TK09", "TK03"}},
        {"Address in the Town Page",
         "Address",
         2,
         0,
         false,
         {},
         {},
         {},
         {"Name", "Place", "Field", "IS"},
         8,
         std::nullopt,
         {}},
    };
    for (const Case& c : cases) {
        SearchConditionModel m;
        // Two texts, to show that Name takes the first one and not the last or a joined string.
        m.searchTexts = {"駅前", "古い"};
        m.field = c.field;
        m.place = c.place;
        m.type = c.type;
        m.genreFilter = c.genreFilter;
        m.genres = c.genres;
        m.townPageGenres = c.townPageGenres;
        m.prefectures = c.prefectures;
        // The radius and the position differ from the defaults of 500 and 0,0, so the values found
        // in Range must have come from this model.
        m.radius = 1000;
        m.SetAroundPosition(navpilot::CNaviPoint(35000000, 9000000));
        const auto bag = m.BuildRestriction();
        ASSERT_NE(bag, nullptr) << c.name;
        EXPECT_EQ(read(*bag, "Name").toString(), "駅前") << c.name;
        EXPECT_EQ(read(*bag, "Name").type(), com::VT_BSTR) << c.name;
        EXPECT_EQ(read(*bag, "Place").type(), com::VT_I4) << c.name;
        EXPECT_EQ(read(*bag, "Place").toInt32(), c.place) << c.name;
        EXPECT_EQ(read(*bag, "Field").toString(), c.field) << c.name;
        EXPECT_EQ(read(*bag, "IS").type(), com::VT_I4) << c.name;
        EXPECT_EQ(read(*bag, "IS").toInt32(), c.is) << c.name;
        // The optional parts are opened only where the row expects them, since a missing one has
        // no object to look into. Whether an unexpected one was written is left to the keysOf
        // check at the end.
        if (std::count(c.keys.begin(), c.keys.end(), "Range")) {
            // Range is a bag inside the bag. The position's x is stored as Longitude and its y as
            // Latitude, so swapped axes would show up as 9000000 against 35000000.
            const auto range = navpilot::bagOf(read(*bag, "Range").toUnknown().get());
            EXPECT_EQ(read(*range, "Radius").toInt32(), 1000) << c.name;
            EXPECT_EQ(read(*range, "Longitude").type(), com::VT_I4) << c.name;
            EXPECT_EQ(read(*range, "Longitude").toInt32(), 35000000) << c.name;
            EXPECT_EQ(read(*range, "Latitude").toInt32(), 9000000) << c.name;
        }
        if (std::count(c.keys.begin(), c.keys.end(), "Pref")) {
            std::vector<int32_t> codes;
            // itemsOf returns copies, so the loop does not depend on the temporary collection
            // pointer, which may be gone before the body runs.
            for (const com::Variant& v : itemsOf(read(*bag, "Pref").toUnknown().get())) {
                EXPECT_EQ(v.type(), com::VT_I4) << c.name;
                codes.push_back(v.toInt32());
            }
            EXPECT_EQ(codes, c.prefectures) << c.name;
        }
        if (c.kind) {
            // The same object is read in two ways: as a bag for its Kind and as a collection for
            // its codes. The codes are compared in order, so TK09 before TK03 must stay as chosen
            // and not be sorted.
            const auto genre = read(*bag, "Genre").toUnknown();
            EXPECT_EQ(read(*navpilot::bagOf(genre.get()), "Kind").toString(), *c.kind) << c.name;
            EXPECT_EQ(stringsOf(genre.get()), c.genreItems) << c.name;
        }
        // Comes last because keysOf adds the names it misses. This also catches extra parts, such
        // as a Pref written for a Tel search.
        EXPECT_EQ(keysOf(*bag), c.keys) << c.name;
    }
}

TEST(SearchConditionModel, AnEmptyTextIsWrittenAsAnEmptyName) {
    SearchConditionModel m;
    m.searchTexts = {""};
    const auto bag = m.BuildRestriction();
    // The type check tells a stored string from an empty variant, which keysOf would count as no
    // Name at all.
    EXPECT_EQ(read(*bag, "Name").type(), com::VT_BSTR);
    EXPECT_EQ(read(*bag, "Name").toString(), "");
}

TEST(SearchConditionModel, TheDefaultsPassAndListEveryPrefectureAndGenre) {
    SearchConditionModel m;
    m.searchTexts = {"公園"};
    // The marker text shows that a passing Validate leaves the caller's message alone instead of
    // clearing it.
    std::string message = "untouched";
    EXPECT_TRUE(m.Validate(&message));
    EXPECT_EQ(message, "untouched");
    // The defaults are a local search by name with type 1 and the filter off, so the bag carries
    // Pref with 47 codes and Genre with the full table of 14.
    const auto bag = m.BuildRestriction();
    std::vector<int32_t> codes;
    for (const com::Variant& v : itemsOf(read(*bag, "Pref").toUnknown().get())) codes.push_back(v.toInt32());
    ASSERT_EQ(codes.size(), 47u);
    EXPECT_EQ(codes.front(), 1);
    EXPECT_EQ(codes.back(), 47);
    const auto genres = stringsOf(read(*bag, "Genre").toUnknown().get());
    ASSERT_EQ(genres.size(), 14u);
    EXPECT_EQ(genres.front(), "TK01");
    EXPECT_EQ(genres.back(), "TKFF");
}

TEST(SearchConditionModel, AFailingAllocationRaisesAndHandsOutNoBag) {
    SearchConditionModel m;
    m.searchTexts = {"公園"};
    // With the filter on, the genre codes come from the model's own list, which is still full by
    // default, so a complete run has 14 of them.
    m.genreFilter = true;
    // Every allocation in turn fails, until a run makes fewer than the one asked to fail.
    for (uint64_t at = 1; at < 10000; ++at) {
        // Declared outside the inner block so that it can be examined after the failure object is
        // gone; the checks make allocations of their own and should not run under it.
        com::Ptr<corebag::ICoreBag> bag;
        bool raised = false, reached = false;
        {
            com::AllocationFailure failure(at);
            try {
                bag = m.BuildRestriction();
            } catch (const std::exception&) { raised = true; }
            // Has to be asked inside the block, while the failure object still exists. If building
            // takes N allocations, runs 1 to N report true and run N + 1 reports false, which ends
            // the test.
            reached = failure.failed();
        }
        if (!reached) {
            // Every allocation went through: the whole restriction.
            ASSERT_FALSE(raised) << at;
            ASSERT_NE(bag, nullptr);
            EXPECT_EQ(itemsOf(read(*bag, "Pref").toUnknown().get()).size(), 47u);
            EXPECT_EQ(stringsOf(read(*bag, "Genre").toUnknown().get()).size(), 14u);
            return;
        }
        // A failure swallowed on the way would return normally with a bag that may be incomplete.
        // Both checks are needed to report that: nothing raised, and a bag handed out.
        EXPECT_TRUE(raised) << "allocation " << at;
        EXPECT_EQ(bag, nullptr) << "allocation " << at;
    }
    // Reached only if every run up to the limit hit its failing allocation; the limit keeps the
    // test from looping without end.
    FAIL() << "the restriction never finished";
}

TEST(SearchConditionModel, ValidateTable) {
    struct Case {
        const char* name;
        std::string field;
        int32_t place, type;
        // The three "no" flags empty lists that start full, so a row changes only what it names
        // and the rest stays at the defaults.
        bool genreFilter, noGenres, noTownPageGenres, noPrefectures;
        const char* message;  // null: passes
    };
    const char* genre = navpilot::kNoGenreMessage;
    const char* pref = navpilot::kNoPrefectureMessage;
    // With the filter on, a local search needs a genre and a Town Page search needs one from its
    // own table, even for Tel; the web passes without any. A prefecture is needed only for type 1,
    // locally or on the web, and not for Tel. When both are missing, the genre message is the one
    // given.
    const Case cases[] = {
        {"defaults", "Name", 0, 1, false, false, false, false, nullptr},
        {"local, filter on, no genre", "Name", 0, 1, true, true, false, false, genre},
        {"local, filter off, no genre", "Name", 0, 1, false, true, false, false, nullptr},
        {"web, filter on, no genre", "Name", 1, 1, true, true, true, false, nullptr},
        {"Town Page, filter on, no Town Page genre", "Tel", 2, 1, true, false, true, false, genre},
        {"Town Page, filter on, no genre of the other table", "Name", 2, 1, true, true, false, true, nullptr},
        {"local, no prefecture", "Name", 0, 1, false, false, false, true, pref},
        {"web, reading, no prefecture", "NamePronounce", 1, 1, false, false, false, true, pref},
        {"by radius, no prefecture", "Name", 0, 0, false, false, false, true, nullptr},
        {"Tel, no prefecture", "Tel", 0, 1, false, false, false, true, nullptr},
        {"Town Page, no prefecture", "Name", 2, 1, false, false, false, true, nullptr},
        {"both fail: the genre first", "Name", 0, 1, true, true, false, true, genre},
    };
    for (const Case& c : cases) {
        SearchConditionModel m;
        m.field = c.field;
        m.place = c.place;
        m.type = c.type;
        m.genreFilter = c.genreFilter;
        if (c.noGenres) m.genres.clear();
        if (c.noTownPageGenres) m.townPageGenres.clear();
        if (c.noPrefectures) m.prefectures.clear();
        // Starts empty for each row, so a passing row must leave it empty and a message from an
        // earlier row cannot carry over.
        std::string message;
        EXPECT_EQ(m.Validate(&message), c.message == nullptr) << c.name;
        EXPECT_EQ(message, c.message ? c.message : "") << c.name;
    }
}

}  // namespace
