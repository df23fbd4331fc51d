/*
 * Checks how link texts are sorted into kinds, read into a map position or a card, built again
 * from numbers, and kept in link records and shortcut files. Many cases are table rows: a text
 * goes to GetUrlKind and then to the readers, which answer separately, so a text can be a map link
 * by kind and still yield no position. kLon and kLat are the numeric form of the LON and LAT texts
 * and have to change together with them. The shortcut tests write to the temporary folder and
 * remove their file before they look for it. The last test covers the product identity string.
 */
#include "programkit/tk_url.h"

#include "appservices/program_start.h"
#include "chartview/shared/lls.h"
#include "platform/profile/ini_file.h"
#include "programkit/product_identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// E139°45'30.5" and N35°40'10.5" in 1/256 arc-second.
constexpr int32_t kLon = ((139 * 3600 + 45 * 60 + 30) * 10 + 5) * 256 / 10;
// Tenths are added before scaling so that the integer division comes out exact: 1284105 tenths *
// 256 / 10 = 32873088 units, and the longitude gives 128801408. The longitude's product before the
// division, 1288014080, still fits in 32 bits.
constexpr int32_t kLat = ((35 * 3600 + 40 * 60 + 10) * 10 + 5) * 256 / 10;
// Macros rather than constants, because only adjacent string literals join at compile time into
// the link texts below.
#define LON "E139.45.30.5"
#define LAT "N35.40.10.5"

// One link text with the answers of the three readers. The map values are compared only when a
// position is read; the card values are compared in every row.
struct LinkCase {
    const char* text;
    // 1 is a map link, 0 a card link, 2 another text, and -1 what the start and error links give.
    // The part before the query decides: a web address with a map link after its "?" is still 2.
    int kind;
    // Not the same question as kind 1: the empty text is kind 2 and yet reads as a position of
    // three zeros.
    bool mapParsed;
    int32_t longitude, latitude, scale;
    bool cardParsed;
    // Checked even when the card is refused: Type=3 is turned down but leaves 3 and 42 behind,
    // while a link without Record leaves both at 0. A caller has to go by the returned bool, not
    // by the values.
    int16_t type;
    int32_t record;
};

const LinkCase kLinks[] = {
    {"tk://torvek/map/pos?longitude=" LON "&latitude=" LAT "&realscale=25000", 1, true, kLon, kLat, 25000, false, 0, 0},
    // Keys in another order.
    {"tk://torvek/map/pos?realscale=25000&latitude=" LAT "&longitude=" LON, 1, true, kLon, kLat, 25000, false, 0, 0},
    // Only a longitude: no position, still accepted.
    {"tk://torvek/map/pos?longitude=" LON "&realscale=5000", 1, true, 0, 0, 5000, false, 0, 0},
    {"tk://torvek/map/pos?longitude=" LON "&latitude=" LAT, 1, true, kLon, kLat, 0, false, 0, 0},
    // Keys and scheme are case-sensitive.
    {"TK://TORVEK/MAP/POS?longitude=" LON "&latitude=" LAT "&realscale=25000", 2, false, 0, 0, 0, false, 0, 0},
    // A repeated key keeps its first value; empty parts and a part without "=" are harmless.
    {"tk://torvek/map/pos?longitude=" LON "&&flag&longitude=E1.0.0.0&latitude=" LAT "&realscale=100", 1, true, kLon,
     kLat, 100, false, 0, 0},
    // Text after a second "?" is dropped.
    {"tk://torvek/map/pos?longitude=" LON "&latitude=" LAT "?realscale=25000", 1, true, kLon, kLat, 0, false, 0, 0},
    {"", 2, true, 0, 0, 0, false, 0, 0},
    // A leading "?" is skipped, so the query becomes the head and is no map link.
    {"?longitude=" LON "&latitude=" LAT, 2, false, 0, 0, 0, false, 0, 0},
    {"tk://torvek/card?Type=1&Record=42", 0, false, 0, 0, 0, true, 1, 42},
    {"tk://torvek/card?Record=7&Type=2", 0, false, 0, 0, 0, true, 2, 7},
    {"tk://torvek/card?Type=3&Record=42", 0, false, 0, 0, 0, false, 3, 42},
    {"tk://torvek/card?Type=1", 0, false, 0, 0, 0, false, 0, 0},
    // 65537 cut to 16 bits is 1.
    {"tk://torvek/card?Type=65537&Record=9", 0, false, 0, 0, 0, true, 1, 9},
    {"tk://torvek/start/", -1, false, 0, 0, 0, false, 0, 0},
    {"tk://torvek/error/?code=3", -1, false, 0, 0, 0, false, 0, 0},
    {"https://www.example.jp/index.html?tk://torvek/map/pos", 2, false, 0, 0, 0, false, 0, 0},
};

TEST(TkUrl, LinkTextsGiveKindParseResultAndValues) {
    for (const LinkCase& c : kLinks) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(torvek::GetUrlKind(c.text), c.kind);
        const std::optional<tklink::MapPosition> read = tklink::ReadMapPosition(c.text);
        EXPECT_EQ(read.has_value(), c.mapParsed);
        if (read) {
            EXPECT_EQ(*read, (tklink::MapPosition{c.longitude, c.latitude, c.scale}));
        }
        // Zeroed for each row; otherwise a link that leaves them untouched would show the card of
        // the row before.
        int16_t type = 0;
        int32_t record = 0;
        EXPECT_EQ(tklink::ReadCard(c.text, type, record), c.cardParsed);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(record, c.record);
    }
}

// Map links whose values are there must carry them well formed and in range; anything else is
// refused whole, so the map never goes where the link did not say.
TEST(TkUrl, MapLinksWithMalformedOrOutOfRangeValuesAreRefused) {
    struct Case {
        const char* query;
        bool accepted;
        int32_t longitude, latitude, scale;
    };
    // 3600 arc-seconds * 256 units. A minute is 15360 units by the same measure, so 180 degrees
    // come to 165888000.
    constexpr int32_t kDegree = 921600;
    // The numbers follow from the text: 139:45:30 has neither a letter nor tenths, so it lies half
    // a second, 128 units, below kLon. W and S turn the sign. An empty value counts as a missing
    // one, and a position needs both coordinates, so an empty longitude beside a good latitude
    // gives 0, 0. The scale may reach 2147483647, and one more is refused rather than wrapped.
    const Case cases[] = {
        // Kept: what the suite writes, the other forms the coordinate text takes, the ends of the ranges.
        {"longitude=" LON "&latitude=" LAT "&realscale=25000", true, kLon, kLat, 25000},
        {"longitude=W139.45.30.5&latitude=S35.40.10.5&realscale=1", true, -kLon, -kLat, 1},
        {"longitude=e139.45.30.5&latitude=n35.40.10.5", true, kLon, kLat, 0},
        {"longitude=E139.45&latitude=N35.40", true, (139 * 60 + 45) * 15360, (35 * 60 + 40) * 15360, 0},
        {"longitude=139:45:30&latitude=35:40:10", true, kLon - 128, kLat - 128, 0},
        {"longitude=E139度45分&latitude=N35度40分", true, (139 * 60 + 45) * 15360, (35 * 60 + 40) * 15360, 0},
        {"longitude=E180.0.0.0&latitude=S90.0.0.0&realscale=6400000", true, 180 * kDegree, -90 * kDegree, 6400000},
        {"longitude=E0.0.0.0&latitude=N0.0.0.0&realscale=0", true, 0, 0, 0},
        {"realscale=2147483647", true, 0, 0, 2147483647},
        {"realscale=", true, 0, 0, 0},
        {"longitude=&latitude=" LAT, true, 0, 0, 0},
        // Refused: out of range.
        {"longitude=E999.99.99.9&latitude=N-5", false, 0, 0, 0},
        {"longitude=E180.0.0.1&latitude=" LAT, false, 0, 0, 0},
        {"longitude=" LON "&latitude=N90.0.0.1", false, 0, 0, 0},
        {"longitude=E139.60.0.0&latitude=" LAT, false, 0, 0, 0},
        {"longitude=" LON "&latitude=N35.40.60.0", false, 0, 0, 0},
        {"longitude=E139.45.30.12&latitude=" LAT, false, 0, 0, 0},
        {"longitude=" LON "&latitude=" LAT "&realscale=2147483648", false, 0, 0, 0},
        {"longitude=" LON "&latitude=" LAT "&realscale=99999999999999999999", false, 0, 0, 0},
        // Refused: malformed.
        {"longitude=" LON "&latitude=" LAT "&realscale=-25000", false, 0, 0, 0},
        {"longitude=" LON "&latitude=" LAT "&realscale=+25000", false, 0, 0, 0},
        {"longitude=" LON "&latitude=" LAT "&realscale=25000x", false, 0, 0, 0},
        {"longitude=" LON "&latitude=" LAT "&realscale=1e5", false, 0, 0, 0},
        {"longitude=" LON "&latitude=" LAT "&realscale=%2025000", false, 0, 0, 0},
        {"longitude=-139.45.30.5&latitude=" LAT, false, 0, 0, 0},
        {"longitude=N35.40.10.5&latitude=E139.45.30.5", false, 0, 0, 0},
        {"longitude=E139.45.30.5.1&latitude=" LAT, false, 0, 0, 0},
        {"longitude=E139..30.5&latitude=" LAT, false, 0, 0, 0},
        {"longitude=E139.45.30.5%20&latitude=" LAT, false, 0, 0, 0},
        {"longitude=Tokyo&latitude=" LAT, false, 0, 0, 0},
        // A value given alone is no position, but still has to be one.
        {"longitude=E999&realscale=5000", false, 0, 0, 0},
        {"latitude=" LAT "&realscale=5000", true, 0, 0, 5000},
    };
    for (const Case& c : cases) {
        const std::string link = std::string("tk://torvek/map/pos?") + c.query;
        SCOPED_TRACE(link);
        // The kind stays 1 for the refused rows too, since it does not judge the values. Only
        // ReadMapPosition tells whether the map has somewhere to go.
        EXPECT_EQ(torvek::GetUrlKind(link), 1);
        const std::optional<tklink::MapPosition> read = tklink::ReadMapPosition(link);
        EXPECT_EQ(read.has_value(), c.accepted);
        if (read) {
            EXPECT_EQ(*read, (tklink::MapPosition{c.longitude, c.latitude, c.scale}));
        }
    }
    // A refused link is no shortcut either.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "tk_url_test refused.lls";
    // A file left by an earlier run would make the check for its absence fail.
    std::filesystem::remove(file);
    EXPECT_FALSE(torvek::CTKUrl("x", "tk://torvek/map/pos?longitude=E999.99.99.9&latitude=N-5").SaveAsShortcut(file));
    EXPECT_FALSE(std::filesystem::exists(file));
}

// A record answers with a position whether it was made from text or from numbers, and with none
// for a refused map link, a card or a web address.
TEST(TkUrl, ALinkRecordCarriesItsPositionReadOnce) {
    const torvek::CTKUrl typed("", "tk://torvek/map/pos?longitude=E139.45.30.0&latitude=N35.40.0.0&realscale=25000");
    ASSERT_TRUE(typed.GetPosition());
    EXPECT_EQ(typed.GetPosition()->realScale, 25000);
    // Both coordinates are whole tenths of a second, 5031730 and 1284395 of them at 25.6 units
    // each, so the link text can hold them without loss and the comparison can be exact.
    const torvek::CTKUrl made("x", 128812288, 32880512, 6250);
    ASSERT_TRUE(made.GetPosition());
    EXPECT_EQ(*made.GetPosition(), (tklink::MapPosition{128812288, 32880512, 6250}));
    EXPECT_FALSE(torvek::CTKUrl("x", "tk://torvek/map/pos?longitude=E999.0.0.0").GetPosition());
    EXPECT_FALSE(torvek::CTKUrl("x", int16_t(1), int32_t(3)).GetPosition());
    EXPECT_FALSE(torvek::CTKUrl("x", "https://example.org/map/pos").GetPosition());
}

TEST(TkUrl, SplitAndQueryFollowTheTokenRules) {
    std::string head, query;
    // Leading question marks are skipped and a run of them counts as one separator, which leaves
    // the tokens a, b and c; the third is dropped.
    tklink::SplitAtQuery("??a?b??c", head, query);
    EXPECT_EQ(head, "a");
    EXPECT_EQ(query, "b");
    // The same strings are used again on purpose: query still holds "b" and has to come back empty
    // when there is no "?".
    tklink::SplitAtQuery("plain", head, query);
    EXPECT_EQ(head, "plain");
    EXPECT_EQ(query, "");
    std::map<std::string, std::string> pairs;
    // Empty parts vanish, a part without "=" becomes a key with an empty value, the first a wins
    // over the second, and only the first "=" splits, so c keeps "x=y".
    tklink::ParseQuery("&a=1&&b&a=2&c=x=y&", pairs);
    EXPECT_EQ(pairs, (std::map<std::string, std::string>{{"a", "1"}, {"b", ""}, {"c", "x=y"}}));
}

// The link starts with 20 characters; 42 pads of 45 bring it to 1910, and the position with its
// scale takes 60 more. The last 30 are filler.
TEST(TkUrl, ALongMapLinkParsesWhole) {
    // Peers may append their own keys; the position after them must still be found.
    std::string text = "tk://torvek/map/pos?";
    while (text.size() < 1900) text += "pad=" + std::string(40, 'x') + "&";
    // The closing "&" matters: without it the filler added next would run into the scale and make
    // it malformed.
    text += "longitude=" LON "&latitude=" LAT "&realscale=12500&";
    text.resize(2000, 'z');
    ASSERT_EQ(text.size(), 2000u);
    const std::optional<tklink::MapPosition> read = tklink::ReadMapPosition(text);
    ASSERT_TRUE(read);
    const auto [lon, lat, scale] = *read;
    EXPECT_EQ(lon, kLon);
    EXPECT_EQ(lat, kLat);
    EXPECT_EQ(scale, 12500);
}

TEST(TkUrl, BuiltMapLinksAreTheLaunchersTextAndParseBack) {
    // The last row lies between tenths: 25 units are just short of the next tenth and 13 just past
    // the half, so a writer that cuts and one that rounds both stay within the tolerance.
    const int32_t positions[][3] = {{kLon, kLat, 25000}, {-kLon, -kLat, 1}, {0, 0, 0}, {kLon + 25, kLat + 13, 3000000}};
    for (const auto& p : positions) {
        const std::string url = tklink::MapPositionLink(p[0], p[1], p[2]);
        // Two modules build this text separately, and a difference between them would show here.
        EXPECT_EQ(url, appservices::FormatMapPositionUrl(p[0], p[1], p[2]));
        const std::optional<tklink::MapPosition> read = tklink::ReadMapPosition(url);
        ASSERT_TRUE(read) << url;
        const auto [lon, lat, scale] = *read;
        // Tenths of a second are kept: within 25.6 units of the position.
        EXPECT_LE(std::abs(lon - p[0]), 26) << url;
        EXPECT_LE(std::abs(lat - p[1]), 26) << url;
        EXPECT_EQ(scale, p[2]);
    }
    EXPECT_EQ(tklink::MapPositionLink(kLon, kLat, 25000),
              "tk://torvek/map/pos?longitude=" LON "&latitude=" LAT "&realscale=25000");
    EXPECT_EQ(tklink::CardLink(2, 1234), "tk://torvek/card?Type=2&Record=1234");
}

TEST(TkUrl, TheLinkRecordsConstructorsAndCopies) {
    const torvek::CTKUrl plain("トップ", "https://www.example.jp/");
    const torvek::CTKUrl position("東京駅", kLon, kLat, 25000);
    const torvek::CTKUrl card("カード", int16_t(1), int32_t(42));
    // The shortcut object takes longitude first, as the link record does, and the record made from
    // it has the same link and title.
    const torvek::CTKUrl fromShortcut(chartview::CLls(kLon, kLat, 25000, "東京駅"));
    EXPECT_EQ(plain.GetKind(), 2);
    EXPECT_EQ(position.GetKind(), 1);
    EXPECT_EQ(card.GetKind(), 0);
    EXPECT_EQ(card.GetUrl(), "tk://torvek/card?Type=1&Record=42");
    EXPECT_EQ(fromShortcut.GetUrl(), position.GetUrl());
    EXPECT_EQ(fromShortcut.GetTitle(), "東京駅");
    torvek::CTKUrl copy(card);
    EXPECT_EQ(copy.GetTitle(), "カード");
    // Assignment over a record that already holds a card has to replace both the link and the
    // title.
    copy = position;
    EXPECT_EQ(copy.GetUrl(), position.GetUrl());
    EXPECT_EQ(copy.GetTitle(), "東京駅");
}

TEST(TkUrl, ASavedShortcutReadsBackAsTheSamePosition) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "tk_url_test 東京駅.lls";
    std::filesystem::remove(file);
    const torvek::CTKUrl position("東京駅", kLon, kLat, 25000);
    ASSERT_TRUE(position.SaveAsShortcut(file));
    // The file puts latitude first, the reverse of the constructors' order:
    // 32873088,128801408,25000.
    EXPECT_EQ(profile::readIniString(file, "MapShortcut", "LLS", ""),
              std::to_string(kLat) + "," + std::to_string(kLon) + ",25000");
    chartview::CLls read;
    read.LoadFromFile(file);
    EXPECT_EQ(read.GetLongitude(), kLon);
    EXPECT_EQ(read.GetLatitude(), kLat);
    EXPECT_EQ(read.GetRealScale(), 25000);
    // The card below is sent to the same path, so the good shortcut has to be gone before its
    // absence can mean anything.
    std::filesystem::remove(file);
    // A card link has no position to save.
    EXPECT_FALSE(torvek::CTKUrl("カード", int16_t(1), int32_t(42)).SaveAsShortcut(file));
    EXPECT_FALSE(std::filesystem::exists(file));
}

// The argument fills only the last of the four fields; the second stays the same for all three
// programs.
TEST(ProductIdentity, NamesEachProgram) {
    EXPECT_EQ(torvek::BuildProductIdentity("Torvek"), "Quarrow Corporation:Torvek:5.0:Torvek");
    EXPECT_EQ(torvek::BuildProductIdentity("NavPilot"), "Quarrow Corporation:Torvek:5.0:NavPilot");
    EXPECT_EQ(torvek::BuildProductIdentity("DevSync"), "Quarrow Corporation:Torvek:5.0:DevSync");
}

}  // namespace
