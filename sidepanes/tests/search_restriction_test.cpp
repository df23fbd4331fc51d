// The restriction set a search sends: the comparison table, the four checks in their order, and
// the records built, written out field by field.
#include "search_fixture.h"
#include "sidepanes/search_restriction.h"

#include <gtest/gtest.h>

namespace {

using namespace sp_search_testing;
using sidepanes::BuildSearchRestriction;
using sidepanes::SearchRestrictionInput;

// Checks how a search form's choices become the restriction sent to an engine: first the table
// that gives a property code its comparison sign, then the builder, which returns either a set or
// an error text. The inputs are small property bags made by the helpers below, and describe writes
// a built set out as one line so that a case can compare it whole. The last test repeats the
// largest build with each of its allocations failing in turn.
TEST(SearchPropertyTableTest, LooksTheCodeUpExactly) {
    // The sign is 0 for a code not in the table. Case and trailing spaces count, so zipcode and
    // "Name " are both unknown.
    const std::pair<const char*, int> cases[] = {
        {"Address", 8}, {"AddressPronounce", 8}, {"Keyword", 7}, {"Name", 7}, {"NamePronounce", 7},
        {"Tel", 6},     {"ZipCode", 6},          {"zipcode", 0}, {"Label", 0}, {"", 0}, {"Name ", 0}};
    for (const auto& [code, sign] : cases) EXPECT_EQ(sidepanes::SearchPropertyTable(code), sign) << code;
}

// A map view's information, a radius item, a prefecture and a genre item.
Ptr<com::IUnknown> mapView() { return bag({{"Longitude", com::Variant(int32_t{35000000})}, {"Latitude", com::Variant(int32_t{12600000})}}); }
// The builder needs only Radius; a bag without it is treated as no radius chosen.
Ptr<com::IUnknown> radius(int32_t metres) { return bag({{"Radius", com::Variant(metres)}, {"Name", com::Variant("r")}}); }
Ptr<com::IUnknown> pref(int32_t code) { return bag({{"Code", com::Variant(code)}, {"Name", com::Variant("p")}}); }
// A region is a parent node of the prefecture tree and has no Code, so the builder passes over it;
// a list of regions alone counts as no prefecture chosen.
Ptr<com::IUnknown> region(const char* name) { return bag({{"Name", com::Variant(name)}}); }
Ptr<com::IUnknown> genre(const char* code) { return bag({{"Code", com::Variant(code)}, {"Name", com::Variant("g")}}); }

// The Ptr members own the test objects, while SearchRestrictionInput takes raw pointers, so a case
// has to outlive the build made from it.
struct Case {
    const char* name;
    const char* code;
    const char* text;
    Ptr<com::IUnknown> view, radius, prefs, tk99, townPage;
    const char* expected;  // the set written out, or the error text
    bool fails;
};

class BuildSearchRestrictionTest : public ::testing::Test {
protected:
    sp_band_testing::WithApp app_;
};

// A null list means no such restriction, but an empty one is an error. A radius is ignored when
// there is no view or no radius value, yet fails when a view is there without a position. A TK99
// list wins over a Town Page list even when empty. Checks run in the order text, radius,
// prefectures, genres, and the first failure gives the text.
TEST_F(BuildSearchRestrictionTest, BuildsTheSetOrFailsWithItsText) {
    // In the written form, " | " parts the top entries and brackets hold a nested set. The radius
    // entry lists longitude, latitude and metres, so a view with only Longitude 500 and a radius
    // of 500 gives AR 500 0 500: a missing latitude counts as 0. Entries inside a nested set carry
    // OR -1, those at the top 0.
    const Case cases[] = {
        {"spaces only", "Name", "  \t ", nullptr, nullptr, nullptr, nullptr, nullptr, "検索文字列を指定してください。", true},
        {"no text", "Name", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "検索文字列を指定してください。", true},
        {"no property code", nullptr, "東京", nullptr, nullptr, nullptr, nullptr, nullptr, "", true},
        {"zip code", "ZipCode", " 100-0001 ", nullptr, nullptr, nullptr, nullptr, nullptr, "PR ZipCode 6 OR0 '100-0001'", false},
        {"unknown code", "Label", "x", nullptr, nullptr, nullptr, nullptr, nullptr, "PR Label 0 OR0 'x'", false},
        {"full-width space kept", "Name", "\u3000駅 ", nullptr, nullptr, nullptr, nullptr, nullptr, "PR Name 7 OR0 '\u3000駅'", false},
        {"text then around", "Name", "駅", mapView(), radius(3000), nullptr, nullptr, nullptr,
         "PR Name 7 OR0 '駅' | AR 35000000 12600000 3000 OR0", false},
        {"longitude without latitude", "Name", "駅", bag({{"Longitude", com::Variant(int32_t{500})}}), radius(500), nullptr, nullptr, nullptr,
         "PR Name 7 OR0 '駅' | AR 500 0 500 OR0", false},
        {"view without position", "Name", "駅", bag({{"Name", com::Variant("web")}}), radius(500), nullptr, nullptr, nullptr,
         "範囲指定を行うには、地図を表示させてください。", true},
        {"radius without a value", "Name", "駅", bag({{"Name", com::Variant("web")}}), bag({{"Name", com::Variant("r")}}), nullptr, nullptr, nullptr,
         "PR Name 7 OR0 '駅'", false},
        {"radius without a view", "Name", "駅", nullptr, radius(500), nullptr, nullptr, nullptr, "PR Name 7 OR0 '駅'", false},
        {"script objects count as missing", "Name", "駅", mapView(), scriptObject(), scriptObject(), scriptObject(), scriptObject(),
         "PR Name 7 OR0 '駅'", false},
        {"region nodes only", "Name", "駅", nullptr, nullptr, list({region("関東"), region("関西")}), nullptr, nullptr,
         "県が１つも選択されていません。", true},
        {"prefecture code 0", "Name", "駅", nullptr, nullptr, list({pref(0)}), nullptr, nullptr, "県が１つも選択されていません。", true},
        {"TK99 wins even when empty", "Name", "駅", nullptr, nullptr, nullptr, list({}), list({genre("01")}),
         "ジャンルが１つも選択されていません。", true},
        {"Town Page when TK99 is no list", "Name", "駅", nullptr, nullptr, nullptr, scriptObject(), list({genre("01")}),
         "PR Name 7 OR0 '駅' | RS OR0 [PR TownpageGenreCode 1 OR-1 '01']", false},
        {"three genres, one empty code", "Name", "駅", nullptr, nullptr, nullptr, list({genre("TK010000"), genre(""), genre("TK0A0000")}), nullptr,
         "PR Name 7 OR0 '駅' | RS OR0 [PR TK99GenreCode 1 OR-1 'TK010000', PR TK99GenreCode 1 OR-1 'TK0A0000']", false},
        {"only empty genre codes", "Name", "駅", nullptr, nullptr, nullptr, list({genre(""), genre("")}), nullptr,
         "ジャンルが１つも選択されていません。", true},
        {"text, radius, two prefectures, one genre", "Keyword", "ラーメン", mapView(), radius(1000), list({region("関東"), pref(13), pref(14)}),
         list({genre("TK090000")}), nullptr,
         "PR Keyword 7 OR0 'ラーメン' | AR 35000000 12600000 1000 OR0 | RS OR0 [PR PrefCode 1 OR-1 13, PR PrefCode 1 OR-1 14]"
         " | RS OR0 [PR TK99GenreCode 1 OR-1 'TK090000']", false},
        {"radius checked before prefectures", "Name", "駅", bag({}), radius(500), list({}), nullptr, nullptr,
         "範囲指定を行うには、地図を表示させてください。", true},
        {"prefectures checked before genres", "Name", "駅", nullptr, nullptr, list({}), list({}), nullptr,
         "県が１つも選択されていません。", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchRestrictionInput in;
        in.propertyCode = c.code;
        // A null code is not looked up; IS_NE merely fills the field, as the build is expected to
        // fail on the code.
        in.sign = c.code ? sidepanes::SearchPropertyTable(c.code) : spotdir::IS_NE;
        in.text = c.text;
        in.viewInfo = c.view.get();
        in.radius = c.radius.get();
        in.prefectures = c.prefs.get();
        in.tk99Genres = c.tk99.get();
        in.townPageGenres = c.townPage.get();
        auto built = BuildSearchRestriction(in);
        if (c.fails) {
            // The missing set is what marks a failure, not the text: a null property code fails
            // with an empty error.
            EXPECT_FALSE(built.set);
            EXPECT_EQ(built.error, c.expected);
        } else {
            ASSERT_TRUE(built.set) << built.error;
            EXPECT_EQ(built.error, "");
            EXPECT_EQ(built.set->OR, 0);
            EXPECT_EQ(describe(built.set.get()), c.expected);
        }
    }
}

// Every allocation of the largest set may fail: the builder then throws out of memory and leaves
// nothing allocated (the sanitizer build checks the last part).
TEST_F(BuildSearchRestrictionTest, AnAllocationFailureAnywhereThrowsOutOfMemory) {
    // The inputs are made before any AllocationFailure exists, so the count and the failures cover
    // the builder's own allocations and not the test data's.
    auto view = mapView();
    auto r = radius(1000);
    auto prefs = list({pref(13), pref(14)});
    auto genres = list({genre("TK090000")});
    SearchRestrictionInput in{"Keyword", spotdir::IS_CONTAIN, "ラーメン", view.get(), r.get(), prefs.get(), genres.get(), nullptr};
    uint64_t total = 0;
    {
        // With 0 nothing fails and the allocations are only counted. The inner scope ends this
        // counter before the loop creates the failing ones.
        com::AllocationFailure counting(0);
        auto built = BuildSearchRestriction(in);
        ASSERT_TRUE(built.set) << built.error;
        total = counting.allocations();
    }
    // Guards the loop below: with a count near zero it would pass without having tested much.
    ASSERT_GT(total, 5u);
    // Positions start at 1. If the full build made 12 allocations, the loop would build 12 times,
    // failing the first, then the second, up to the twelfth.
    for (uint64_t at = 1; at <= total; ++at) {
        com::AllocationFailure failing(at);
        try {
            auto built = BuildSearchRestriction(in);
            // Reached only when the builder swallowed the failure and returned, with a partial set
            // or an error text; both are printed.
            ADD_FAILURE() << "allocation " << at << " failed and the set was still built: " << describe(built.set.get()) << built.error;
        } catch (const com::OleException& e) {
            EXPECT_EQ(e.scode(), com::E_OUTOFMEMORY) << at;
        }
        // Confirms that the chosen allocation was really reached, so the exception belongs to this
        // failure and not to some earlier trouble.
        EXPECT_TRUE(failing.failed()) << at;
    }
}

}  // namespace
