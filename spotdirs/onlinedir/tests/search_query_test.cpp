// The form text of a web search: the query a restriction set gives, and the values in the form's
// encoding.
#include "spotdirs/onlinedir/form_value.h"
#include "spotdirs/onlinedir/search_query.h"
#include "spotdirs/onlinedir/web_texts.h"

#include <gtest/gtest.h>

using namespace onlinedir;
using spotdirs::aroundRestriction;
using spotdirs::nestedRestriction;
using spotdirs::propertyRestriction;
using spotdirs::Restriction;
using spotdirs::RestrictionList;

namespace {

// 東京 in ISO-2022-JP, percent-encoded.
const std::string kTokyo = "%1B%24%42%45%6C%35%7E%1B%28%42";
// The row count and data source are the arguments the table test passes to BuildSearchQuery; a
// change there has to be made here too. When a set names its own OutForm, the last pair is missing
// and the row spells out its ending.
const std::string kTail = "&RtnNum=100&DataSrc=TKW_ALL&OutForm=POIX";
// 139° 45′ 30.0″ E, 35° 40′ 12.5″ N in 1/256 arc-second.
constexpr int32_t kLongitude = (139 * 3600 + 45 * 60 + 30) * 256;
// The added 128 is half an arc-second, 0.5 * 256, and becomes the .5 in N35.40.12.5.
constexpr int32_t kLatitude = (35 * 3600 + 40 * 60 + 12) * 256 + 128;

// Builds one comparison on a named property; the value is given as text even for numbers, as in
// the coordinates below.
Restriction eq(std::string_view name, std::string value, spotdir::IS sign = spotdir::IS_EQ) {
    return propertyRestriction(name, sign, com::Variant(value));
}

}  // namespace

// The result is the form key in the table's own spelling, however the property was written. A mere
// beginning such as Nam finds nothing, and OutForm is absent because the query builder deals with
// it outside the table.
TEST(WebKeyTable, NamesWithoutRegardToCase) {
    EXPECT_EQ(formKeyOf("NamePronounce"), "NmYm");
    EXPECT_EQ(formKeyOf("namepronounce"), "NmYm");
    EXPECT_EQ(formKeyOf("ZIPCODE"), "POSTAL");
    EXPECT_EQ(formKeyOf("tk99genrecode"), "Genre");
    EXPECT_EQ(formKeyOf("TownpageGenreCode"), "NTTGenre");
    EXPECT_EQ(formKeyOf("Fax"), std::nullopt);
    EXPECT_EQ(formKeyOf("OutForm"), std::nullopt);
    EXPECT_EQ(formKeyOf("Nam"), std::nullopt);
}

TEST(WebQuery, RestrictionSetsAsQueryTexts) {
    struct Case {
        const char* what;
        // The order of the items matters. PrefCode 3 after a Name gives PrfCd=03, but before it
        // PrfCd=%33, the plain percent form of the digit. Of two longitudes the first is used.
        std::vector<Restriction> items;
        std::string expected;
        // Left empty for the rows that succeed. An around restriction alone is one of them: its
        // text is empty, without even the closing pairs, yet the set is not refused.
        std::string error = {};
    } cases[] = {
        {"a name within 1 km", {eq("Name", "東京"), aroundRestriction(kLongitude, kLatitude, 1000)},
         "SbmtPB=SRCH_NAME&Name=" + kTokyo + "&MAP=E139.45.30.0N35.40.12.5&Radius=1.0" + kTail},
        {"IS_NE closes the kind", {eq("Name", "東京", spotdir::IS_NE), eq("PrefCode", "3")}, "PrfCd=03" + kTail},
        {"prefecture after the name", {eq("Name", "東京"), eq("PrefCode", "3")},
         "SbmtPB=SRCH_NAME&Name=" + kTokyo + "&PrfCd=03" + kTail},
        {"prefecture before the name", {eq("PrefCode", "3"), eq("Name", "東京")},
         "PrfCd=%33&SbmtPB=SRCH_NAME&Name=" + kTokyo + kTail},
        {"a hiragana reading", {eq("NamePronounce", "とうきょう")},
         "SbmtPB=SRCH_NAMEY&NmYm=%1B%24%42%25%48%25%26%25%2D%25%67%25%26%1B%28%42" + kTail},
        {"kanji dropped from a reading", {eq("namepronounce", "東京えき")},
         "SbmtPB=SRCH_NAMEY&NmYm=%1B%24%42%25%28%25%2D%1B%28%42" + kTail},
        {"a reading of kanji only", {eq("NamePronounce", "東京")}, "", kTextBadValue},
        {"an empty name", {eq("Name", "")}, "", kTextBadValue},
        {"a short postal code", {eq("ZipCode", "123-45")}, "", kTextShortZip},
        {"a postal code", {eq("ZipCode", "〒１２３-4567")}, "SbmtPB=SRCH_ZIP&POSTAL=1234567" + kTail},
        {"a telephone number", {eq("Tel", "03-1234-5678")},
         "SbmtPB=SRCH_TEL&Tel=%30%33%31%32%33%34%35%36%37%38" + kTail},
        {"two longitudes", {eq("Longitude", std::to_string(kLongitude)), eq("Longitude", "1"),
                            eq("Latitude", std::to_string(kLatitude)), eq("Name", "東京")},
         "SbmtPB=SRCH_NAME&Name=" + kTokyo + "&MAP=E139.45.30.0N35.40.12.5" + kTail},
        {"a latitude alone sends no map", {eq("Latitude", std::to_string(kLatitude)), eq("Name", "東京")},
         "SbmtPB=SRCH_NAME&Name=" + kTokyo + kTail},
        {"an around restriction alone", {aroundRestriction(kLongitude, kLatitude, 1500)}, ""},
        {"genre shortened to its group", {eq("Name", "東京"), eq("TK99GenreCode", "TK010000")},
         "SbmtPB=SRCH_NAME&Name=" + kTokyo + "&Genre=TK01" + kTail},
        {"genre shortened to its kind", {eq("Name", "東京"), eq("TK99GenreCode", "TK010200")},
         "SbmtPB=SRCH_NAME&Name=" + kTokyo + "&Genre=TK0102" + kTail},
        {"a genre holding & and =", {eq("Name", "東京"), eq("TK99GenreCode", "TK01&Name=x")},
         "SbmtPB=SRCH_NAME&Name=" + kTokyo + "&Genre=TK01%26Name%3Dx" + kTail},
        {"Town Page genre", {eq("Name", "東京"), eq("TownpageGenreCode", "N12")},
         "SbmtPB=SRCH_NAME&Name=" + kTokyo + "&NTTGenre=N12" + kTail},
        {"the caller's answer form", {eq("Name", "東京"), eq("OutForm", "XML")},
         "SbmtPB=SRCH_NAME&Name=" + kTokyo + "&OutForm=%58%4D%4C&RtnNum=100&DataSrc=TKW_ALL"},
        {"a character JIS X 0208 lacks", {eq("Name", "①東")},
         "SbmtPB=SRCH_NAME&Name=%1B%24%42%45%6C%1B%28%42" + kTail},
        {"nested sets, unknown names", {nestedRestriction({eq("Colour", "red"), eq("Name", "東京")}), eq("Fax", "1")},
         "SbmtPB=SRCH_NAME&Name=" + kTokyo + kTail},
        {"a comparison that makes no pair", {eq("Name", "東京", spotdir::IS_LT), eq("Address", "東京")},
         "Address=" + kTokyo + kTail},
    };
    for (const auto& c : cases) {
        RestrictionList list;
        list.items = c.items;
        SearchQuery q = BuildSearchQuery(list, "TKW_ALL", 100);
        // Success is derived from the error column, and a refused set must also hand back an empty
        // text, so no half-built query can be sent.
        EXPECT_EQ(q.ok, c.error.empty()) << c.what;
        EXPECT_EQ(q.text, c.expected) << c.what;
        EXPECT_EQ(q.error, c.error) << c.what;
    }
}

TEST(WebQuery, FromTheHostsRecords) {
    RestrictionList list;
    list.items = {eq("Name", "東京"), eq("PrefCode", "13")};
    auto records = spotdirs::buildRestrictionSet(list);
    // records owns the set and must live until the call returns, since only the bare pointer is
    // passed on.
    SearchQuery q = BuildSearchQuery(records.get(), "TOWNPAGE", 50);
    EXPECT_TRUE(q.ok);
    // The two-digit prefecture 13 is sent as 0013, where a single digit such as 3 becomes 03. The
    // count and source come from the arguments of this call.
    EXPECT_EQ(q.text, "SbmtPB=SRCH_NAME&Name=" + kTokyo + "&PrfCd=0013&RtnNum=50&DataSrc=TOWNPAGE&OutForm=POIX");

    // A null set is refused with a message, unlike a set that merely yields no pair, which is ok
    // with an empty text.
    SearchQuery none = BuildSearchQuery(static_cast<const spotdir::RESTRICTIONSET*>(nullptr), "TKW_ALL", 100);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.error, kTextBadValue);
}

// Eight characters lose a trailing 0000 or, failing that, a trailing 00, so TK010200 becomes
// TK0102. TK000001 ends in 01 and stays; TK0100 and TK01000000 end in zeros but have the wrong
// length.
TEST(WebQuery, GenreShortening) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"TK010000", "TK01"}, {"TK010200", "TK0102"}, {"TK010203", "TK010203"},
                 {"TK000001", "TK000001"}, {"TK0100", "TK0100"}, {"TK01000000", "TK01000000"}};
    for (const auto& c : cases) {
        EXPECT_EQ(shortenGenre(c.in), c.out);
    }
}

TEST(WebFormValue, FlagsTable) {
    // One escape pair encloses the whole run, so the 129 characters share a single %1B%24%42 in
    // front and a single %1B%28%42 behind.
    const std::string tokyo129 = "%1B%24%42" + [] {
        std::string s;
        for (int i = 0; i < 129; ++i) s += "%45%6C";
        return s;
    }() + "%1B%28%42";
    std::string kanji130;
    // Each of these characters takes two bytes in CP932, so 129 need 258 bytes and 130 need 260.
    // That agrees with the digit rows, where 259 bytes fit and 260 do not; but kanji are cut at
    // the limit, while too many digits give nothing.
    for (int i = 0; i < 130; ++i) kanji130 += "東";
    struct Case {
        std::string value;
        unsigned flags;
        // Half-width kana with a voicing mark become two characters, %25%2B and %21%2B for the
        // first pair, whereas the hiragana が becomes the single katakana %25%2C.
        std::string expected;
    } cases[] = {
        {"5", kFormPrefecture, "05"},
        {"", kFormPrefecture, "00"},
        {"13", kFormPrefecture, "0013"},
        {"＃１２＊", kFormPhone, "%23%31%32%2A"},
        {"〒123-4567", kFormDigits, "1234567"},
        {"ｶﾞｷﾞ", kFormKatakana, "%1B%24%42%25%2B%21%2B%25%2D%21%2B%1B%28%42"},
        {"がぎ", kFormKatakana, "%1B%24%42%25%2C%25%2E%1B%28%42"},
        {"abc東", kFormKatakana, ""},
        {"ab", 0, "%61%62"},
        {"ｱ", 0, "%1B%24%42%25%22%1B%28%42"},
        {"a東b", 0, "%61%1B%24%42%45%6C%1B%28%42%62"},
        {"TK01", kFormCode, "TK01"},
        {"ＴＫ０１", kFormCode, "TK01"},
        {"a b", kFormCode, "a%20b"},
        {kanji130, 0, tokyo129},                      // the 130th character does not fit
        {std::string(259, '7'), kFormDigits, std::string(259, '7')},
        {std::string(260, '7'), kFormDigits, ""},      // the mapping does not fit: nothing
    };
    for (const auto& c : cases) {
        // Only the first 20 bytes of the value go into the message, which keeps the very long rows
        // readable.
        EXPECT_EQ(ConvertFormValue(c.value, c.flags), c.expected) << c.value.substr(0, 20) << " " << c.flags;
    }
}

TEST(WebFormValue, Iso2022JpRuns) {
    // The two kanji share one pair of escapes: 93 8C becomes 45 6C, which is El, and 8B 9E becomes
    // 35 7E, which is 5~. The final b is a separate literal because it is a hex digit and would be
    // read as part of \x9E.
    EXPECT_EQ(cp932ToIso2022Jp("a\x93\x8C\x8B\x9E" "b"), "a\x1B$BEl5~\x1B(Bb");
    EXPECT_EQ(cp932ToIso2022Jp("\x93\x8C"), "\x1B$BEl\x1B(B");
    EXPECT_EQ(cp932ToIso2022Jp("\x87\x40"), "");           // no JIS X 0208 code: dropped, no escapes
    // Dropping the character must not leave an empty escape pair between x and y.
    EXPECT_EQ(cp932ToIso2022Jp("x\x87\x40y"), "xy");
    EXPECT_EQ(cp932ToIso2022Jp(""), "");
}
