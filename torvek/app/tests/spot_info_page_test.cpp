// The spot-information page: golden pages, the mesh code, the measure texts, the highway icons, the
// genre names of EmptyDir, the rounded coordinate text and the escaping of spot values.
#include "torvek/app/infochip/spot_info_page.h"

#include "geostore/coord_text.h"
#include "info_chip_testing.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "programkit/coordinate_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using info_chip_testing::makeSpot;
using info_chip_testing::spotArray;
using info_chip_testing::spotVariant;
using torvek::CSpotInfoPage;

constexpr int32_t kScale = 25000;
// Tokyo station: E139.46.13.0 N35.40.52.0.
constexpr int32_t kTokyoLongitude = 128812288;
// Coordinates count 1/256 of a second, so a minute is 15360 and a degree 921600: 35 * 921600 + 40
// * 15360 + 52 * 256 = 32883712.
constexpr int32_t kTokyoLatitude = 32883712;

// Each call builds a new page, so neither spots nor scale carry over from an earlier call.
std::string pageOf(const com::Variant& spots, int32_t scale = kScale) {
    CSpotInfoPage page;
    page.SetSpots(spots, scale);
    return page.GetHtml();
}

// A row as the page writes it for plain text, with the value inside the font tag. Rows with a link
// put the anchor around the font tag and so cannot be matched with this. The value goes in as
// given, so a caller expecting special characters must pass them already escaped.
std::string row(const std::string& label, const std::string& value) {
    return "<tr><td bgcolor=#cccccc width=96 nowrap><font size=2>" + label +
           "</font><td bgcolor=#e3e3e3 norwrap><font size=2>" + value + "</font>";
}

// The whole page is compared, so the order of the rows and every tag count. Type 0 is a point and
// shows the contact, genre and highway parts that a shape hides. The two genre codes differ on
// purpose: the row follows TK99GenreCode (鉄道駅), not GenreCode. The highway code has only bit 31
// set and gives the first icon alone, after the table of values is closed.
TEST(SpotInfoPage, APointSpotWithEveryRow) {
    const auto spot = makeSpot({
        {"Name", com::Variant("東京駅")},
        {"NamePronounce", com::Variant("とうきょうえき")},
        {"Longitude", com::Variant(kTokyoLongitude)},
        {"Latitude", com::Variant(kTokyoLatitude)},
        {"Type", com::Variant(int32_t{0})},
        {"ZipCode", com::Variant("100-0005")},
        {"Address", com::Variant("東京都千代田区丸の内一丁目")},
        {"AddressPronounce", com::Variant("とうきょうとちよだくまるのうち")},
        {"Tel", com::Variant("03-0000-0000")},
        {"Fax", com::Variant("03-0000-0001")},
        {"URL", com::Variant("https://example.jp/station")},
        {"Mail", com::Variant("info@example.jp")},
        {"Description", com::Variant("駅舎")},
        {"GenreCode", com::Variant("TK010000")},
        {"TK99GenreCode", com::Variant("TK010100")},
        {"HighwayCode", com::Variant("-2147483648")},
    });
    EXPECT_EQ(pageOf(spotVariant(spot)),
              "<center><table width=100%><tr><td>"
              "<table width=100% cellpadding=2><tr><td bgcolor=#666666 align=center valign=middle nowrap><b>"
              "<font size=3 color=#ffffff>東京駅</font></b><br><font size=1 color=#c0c0c0>とうきょうえき</font></table>"
              "</td></tr><tr><td><table cellpadding=4 cellspacing=2 width=100%>"
              "<tr><td bgcolor=#cccccc width=96 nowrap><font size=2>経度・緯度</font><td bgcolor=#e3e3e3 norwrap>"
              "<a href='tk://torvek/map/pos?longitude=E139.46.13.0&latitude=N35.40.52.0'>"
              "<font size=2>E139.46.13.0 N35.40.52.0</font></a>"
              "<tr><td bgcolor=#cccccc width=96 nowrap><font size=2>メッシュコード</font><td bgcolor=#e3e3e3 norwrap>"
              "<font size=2>533946</font>"
              "<tr><td bgcolor=#cccccc width=96 nowrap><font size=2>郵便番号</font><td bgcolor=#e3e3e3 norwrap>"
              "<font size=2>100-0005</font>"
              "<tr><td bgcolor=#cccccc width=96 nowrap><font size=2>住所</font><td bgcolor=#e3e3e3 norwrap>"
              "<font size=2>東京都千代田区丸の内一丁目</font>"
              "<tr><td bgcolor=#cccccc width=96 nowrap><font size=2>住所読み</font><td bgcolor=#e3e3e3 norwrap>"
              "<font size=2>とうきょうとちよだくまるのうち</font>"
              "<tr><td bgcolor=#cccccc width=96 nowrap><font size=2>電話番号</font><td bgcolor=#e3e3e3 norwrap>"
              "<font size=2>03-0000-0000</font>"
              "<tr><td bgcolor=#cccccc width=96 nowrap><font size=2>FAX番号</font><td bgcolor=#e3e3e3 norwrap>"
              "<font size=2>03-0000-0001</font>"
              "<tr><td bgcolor=#cccccc width=96 nowrap><font size=2>URL</font><td bgcolor=#e3e3e3 norwrap>"
              "<a href='https://example.jp/station' target='_new'><font size=2>https://example.jp/station</font></a>"
              "<tr><td bgcolor=#cccccc width=96 nowrap><font size=2>メールアドレス</font></b><td bgcolor=#e3e3e3 "
              "norwrap><a href='mailto:info@example.jp' target='_new'><font size=2>info@example.jp</font></a>"
              "<tr><td bgcolor=#cccccc width=96 nowrap><font size=2>説明</font><td bgcolor=#e3e3e3 norwrap>"
              "<font size=2>駅舎</font>"
              "<tr><td bgcolor=#cccccc width=96 nowrap><font size=2>ジャンル</font><td bgcolor=#e3e3e3 norwrap>"
              "<font size=2>鉄道駅</font>"
              "</table>"
              "<tr><td><table><tr><td><img src='./F3F0.ICO' alt='ガソリンスタンド'></td></tr></table></td></tr>"
              "</td></tr></table></center>");
}

// A longitude of 0 is enough to count as no position, even beside a valid latitude, and the mesh
// row goes with it. The spot has no Type either, yet its telephone row shows, so a missing Type is
// handled like a point.
TEST(SpotInfoPage, WithoutAPositionThereIsNoPositionAndNoMeshRow) {
    const std::string page = pageOf(spotVariant(makeSpot({{"Name", com::Variant("A")},
                                                          {"Longitude", com::Variant(int32_t{0})},
                                                          {"Latitude", com::Variant(kTokyoLatitude)},
                                                          {"Tel", com::Variant("03")}})));
    EXPECT_EQ(page.find("経度・緯度"), std::string::npos);
    EXPECT_EQ(page.find("メッシュコード"), std::string::npos);
    EXPECT_NE(page.find(row("電話番号", "03")), std::string::npos);
}

// Type 2 hides the postal code, telephone, links, genre and highway icons although the spot holds
// values for them; the position and mesh rows stay. The stored area of 0.0 still gives a row, so a
// stored zero is not taken for a missing value.
TEST(SpotInfoPage, AShapeSpotShowsOnlyItsDescriptionAreaAndLength) {
    const std::string page = pageOf(spotVariant(makeSpot({
        {"Name", com::Variant("公園")},
        {"Longitude", com::Variant(kTokyoLongitude)},
        {"Latitude", com::Variant(kTokyoLatitude)},
        {"Type", com::Variant(int32_t{2})},
        {"ZipCode", com::Variant("100-0005")},
        {"Tel", com::Variant("03")},
        {"URL", com::Variant("https://example.jp")},
        {"Mail", com::Variant("a@example.jp")},
        {"TK99GenreCode", com::Variant("TK010100")},
        {"HighwayCode", com::Variant("-2147483648")},
        {"Description", com::Variant("芝生")},
        {"Surface", com::Variant(0.0)},
        {"Distance", com::Variant(1234.0)},
    })));
    EXPECT_EQ(page,
              "<center><table width=100%><tr><td>"
              "<table width=100% cellpadding=2><tr><td bgcolor=#666666 align=center valign=middle nowrap><b>"
              "<font size=3 color=#ffffff>公園</font></b><br><font size=1 color=#c0c0c0></font></table>"
              "</td></tr><tr><td><table cellpadding=4 cellspacing=2 width=100%>"
              "<tr><td bgcolor=#cccccc width=96 nowrap><font size=2>経度・緯度</font><td bgcolor=#e3e3e3 norwrap>"
              "<a href='tk://torvek/map/pos?longitude=E139.46.13.0&latitude=N35.40.52.0'>"
              "<font size=2>E139.46.13.0 N35.40.52.0</font></a>" +
                  row("メッシュコード", "533946") + row("説明", "芝生") + row("面積", "約 0 平方メートル") +
                  row("距離", "約 1.2 キロメートル") + "</table></td></tr></table></center>");
}

TEST(SpotInfoPage, AMissingReadingLeavesTheSecondLineEmptyAndNoNameNoTitle) {
    const std::string named = pageOf(spotVariant(makeSpot({{"Name", com::Variant("駅")}})));
    EXPECT_NE(named.find("<font size=3 color=#ffffff>駅</font></b><br><font size=1 color=#c0c0c0></font>"),
              std::string::npos);
    // An empty name counts as none.
    for (const com::Variant& name : {com::Variant(""), com::Variant()}) {
        // The reading is set here, yet it does not appear: the title depends on the name, and
        // without one the reading is dropped too. The title's cell stays in the outer table, only
        // empty.
        const std::string page = pageOf(spotVariant(makeSpot({{"Name", name}, {"NamePronounce", com::Variant("えき")}})));
        EXPECT_EQ(page,
                  "<center><table width=100%><tr><td></td></tr><tr><td><table cellpadding=4 cellspacing=2 "
                  "width=100%></table></td></tr></table></center>");
    }
}

// Several spots give sums in place of their own rows. The park's stored 1500000 and the pond's
// measured 700000 make 2200000, shown as 2.2 square kilometres. The road's 1250 is the whole
// length and is cut to 1.2 kilometres, not rounded to 1.3.
TEST(SpotInfoPage, SeveralSpotsGiveTheirCountAndTotals) {
    const auto park = makeSpot({{"Type", com::Variant(int32_t{2})}, {"Surface", com::Variant(1500000.0)}});
    const auto road = makeSpot({{"Type", com::Variant(int32_t{1})}, {"Distance", com::Variant(1250.0)}});
    // No stored area: a figure measures itself at the page's scale.
    const auto pond = makeSpot({{"Type", com::Variant(int32_t{3})}});
    // These are set on the object itself and not among its stored properties, so the page can get
    // the area only by asking the figure.
    pond->dispatchType = 3;
    pond->surface = 700000.0;
    EXPECT_EQ(pageOf(spotArray({park, road, pond})),
              "<center><table width=100%><tr><td>"
              "<table width=100% cellpadding=2><tr><td bgcolor=#666666 align=center valign=middle nowrap><b>"
              "<font size=3 color=#ffffff>3 個のスポット</font></b><br><font size=1 color=#c0c0c0></font></table>"
              "</td></tr><tr><td><table cellpadding=4 cellspacing=2 width=100%>" +
                  row("面積の合計", "約 2.2 平方キロメートル") + row("距離の合計", "約 1.2 キロメートル") +
                  "</table></td></tr></table></center>");
    // Building one page measures the pond twice, both times at the page's scale; measuring more or
    // less often fails here.
    EXPECT_EQ(pond->scales, (std::vector<int32_t>{kScale, kScale}));

    // Spots with nothing to measure leave both total rows out but keep the count. An empty array
    // is handled the same way and gives a page with a count of 0, unlike an empty variant, which
    // gives no page.
    const std::string two = pageOf(spotArray({makeSpot({}), makeSpot({})}));
    EXPECT_NE(two.find(">2 個のスポット<"), std::string::npos);
    EXPECT_EQ(two.find("合計"), std::string::npos);
    const std::string none = pageOf(spotArray({}));
    EXPECT_NE(none.find(">0 個のスポット<"), std::string::npos);
    EXPECT_EQ(none.find("合計"), std::string::npos);
    // Without a scale several spots give no page at all.
    EXPECT_EQ(pageOf(spotArray({makeSpot({}), makeSpot({})}), 0), "");
}

// A one-element array must give the single-spot page, not a count of 1 with totals. An object
// passed as plain IUnknown must give that page too, which is why the cast below goes through
// IDispatch and on to IUnknown to choose that form of variant.
TEST(SpotInfoPage, OneElementArraysObjectsAndWhatGivesNoPage) {
    const auto spot = makeSpot({{"Name", com::Variant("駅")}});
    const std::string single = pageOf(spotVariant(spot));
    EXPECT_FALSE(single.empty());
    EXPECT_EQ(pageOf(spotArray({spot})), single);
    EXPECT_EQ(pageOf(com::Variant(static_cast<com::IUnknown*>(static_cast<com::IDispatch*>(spot.get())))), single);
    // Nothing, a number, an array of numbers, an object without a bag.
    com::SafeArray numbers(com::VT_I4, 2);
    numbers.set(0, com::Variant(int32_t{1}));
    EXPECT_EQ(pageOf(com::Variant()), "");
    EXPECT_EQ(pageOf(com::Variant(int32_t{5})), "");
    EXPECT_EQ(pageOf(com::Variant(std::move(numbers))), "");
    // A page that has not been given spots also answers with an empty text.
    CSpotInfoPage page;
    EXPECT_EQ(page.GetHtml(), "");
}

// The values go in as Label and LabelPronounce and come out in the title, where the Name and
// NamePronounce of other spots go. This spot is created by its program id and not by makeSpot, so
// its class must already be registered.
TEST(SpotInfoPage, AMapControlSpotAnswersNameWithItsLabel) {
    const com::Ptr<com::IDispatch> spot = com::createInstance<com::IDispatch>("lumvix.SpotObject.1");
    com::putProperty(spot.get(), com::dispidOf(spot.get(), "Label"), std::string("皇居"));
    com::putProperty(spot.get(), com::dispidOf(spot.get(), "LabelPronounce"), std::string("こうきょ"));
    const std::string page = pageOf(com::Variant(spot.get()));
    EXPECT_NE(page.find("<font size=3 color=#ffffff>皇居</font></b><br><font size=1 color=#c0c0c0>こうきょ</font>"),
              std::string::npos)
        << page;
}

TEST(SpotInfoPage, MeshCodesOfTheRoundedPosition) {
    struct MeshCase {
        int32_t longitude;
        int32_t latitude;
        int32_t code;
    };
    // A cell's southern edge at 35°45'00" (row 5), its western edge at 139°52'30" (column 7).
    constexpr int32_t kRowEdge = 32947200;
    constexpr int32_t kColumnEdge = 128908800;
    // The position is rounded to a tenth of a second, 25.6 units, before the cell is chosen. At 26
    // units short of an edge it stays a tenth below and in the lower cell; at 1 unit short it
    // rounds onto the edge. A cell includes its own southern and western edges, so that position
    // belongs to the upper cell.
    const MeshCase cases[] = {
        {kTokyoLongitude, kTokyoLatitude, 533946},
        {kTokyoLongitude, kRowEdge, 533956},
        {kTokyoLongitude, kRowEdge - 26, 533946},  // a tenth of a second south
        {kTokyoLongitude, kRowEdge - 1, 533956},   // rounds onto the edge
        {kColumnEdge, kTokyoLatitude, 533947},
        {kColumnEdge - 26, kTokyoLatitude, 533946},
        {kColumnEdge - 1, kTokyoLatitude, 533947},
        {130 * 921600 + 33 * 15360, 33 * 921600 + 35 * 15360, 503034},  // Fukuoka
    };
    for (const MeshCase& c : cases)
        EXPECT_EQ(CSpotInfoPage::MeshCode(c.longitude, c.latitude), c.code) << c.longitude << " " << c.latitude;
}

TEST(SpotInfoPage, AreaAndLengthTexts) {
    // Areas are cut, not rounded. Below 1000000 the last digit becomes 0, so 999999 reads 999990
    // and 5 reads 0. From 1000000 on the text is in square kilometres with one decimal, so
    // 123456789.9 reads 123.4.
    const std::pair<double, const char*> areas[] = {
        {999999.0, "約 999990 平方メートル"}, {1000000.0, "約 1.0 平方キロメートル"},
        {5.0, "約 0 平方メートル"},          {123456789.9, "約 123.4 平方キロメートル"},
    };
    for (const auto& [value, text] : areas) EXPECT_EQ(CSpotInfoPage::AreaText(value), text) << value;
    // Lengths follow the same pattern but change unit at 1000: 999.9 reads 990 metres and 1234
    // reads 1.2 kilometres.
    const std::pair<double, const char*> lengths[] = {
        {5.0, "約 0 メートル"}, {999.9, "約 990 メートル"}, {1000.0, "約 1.0 キロメートル"}, {1234.0, "約 1.2 キロメートル"},
    };
    for (const auto& [value, text] : lengths) EXPECT_EQ(CSpotInfoPage::LengthText(value), text) << value;
}

TEST(SpotInfoPage, HighwayFacilityIconsByBit) {
    // As a signed 32-bit number -524288 is 0xFFF80000, which has bits 19 to 31 set and so asks for
    // all thirteen icons.
    const std::string all = CSpotInfoPage::HighwayFacilityIcons("-524288", "res");
    const std::string icons[] = {"F3F0", "F3F1", "F3F2", "F3F3", "F3F4", "F3F5", "F3F6",
                                 "F3F7", "F3F8", "F3F9", "F3FA", "F3FB", "F3FC"};
    std::string expected = "<table><tr><td>";
    const char* names[] = {"ガソリンスタンド", "身障者用トイレ", "レストラン", "おみやげ屋", "休憩所",
                           "仮眠所",           "案内所",         "シャワー",   "コインランドリー", "風呂",
                           "ファクシミリ",     "郵便ポスト",     "キャッシュコーナー"};
    // The icons run from the highest bit down, so icon i belongs to bit 31 - i. The single-bit
    // codes further down pin both ends: -2147483648 is bit 31 and gives F3F0, 524288 is bit 19 and
    // gives F3FC.
    for (int i = 0; i < 13; ++i) {
        expected += "<img src='res/" + icons[i] + ".ICO' alt='" + names[i] + "'>";
        // The break follows the eighth icon within the same cell, which puts the last five on a
        // second line.
        if (i == 7) expected += "<br>";
    }
    EXPECT_EQ(all, expected + "</td></tr></table>");
    EXPECT_EQ(CSpotInfoPage::HighwayFacilityIcons("-2147483648", "."),
              "<table><tr><td><img src='./F3F0.ICO' alt='ガソリンスタンド'></td></tr></table>");
    // Bits below 19 show nothing but still make the block.
    EXPECT_EQ(CSpotInfoPage::HighwayFacilityIcons("524288", "."),
              "<table><tr><td><img src='./F3FC.ICO' alt='キャッシュコーナー'></td></tr></table>");
    EXPECT_EQ(CSpotInfoPage::HighwayFacilityIcons("1", "."), "<table><tr><td></td></tr></table>");
    // Zero and texts without a number give no block at all, unlike the code 1 above, whose table
    // is there but empty.
    for (const char* nothing : {"abc", "0", "", "-"}) { EXPECT_EQ(CSpotInfoPage::HighwayFacilityIcons(nothing, "."), ""); }
}

TEST(SpotInfoPage, GenreNamesComeFromEmptyDirsTable) {
    struct GenreCase {
        std::vector<std::pair<const char*, const char*>> codes;
        const char* name;  // null: no row
    };
    // TK99GenreCode is used before TK99SearchGenreCode, and that before GenreCode. The codes
    // within a case have different names, so the name shown tells which property was read: in the
    // third case JR can only come from TK010101. A code the table does not know and a spot without
    // codes both leave the row out.
    const GenreCase cases[] = {
        {{{"GenreCode", "TK010100"}}, "鉄道駅"},
        {{{"TK99SearchGenreCode", "TK010000"}, {"GenreCode", "TK010100"}}, "駅・交通機関"},
        {{{"TK99GenreCode", "TK010101"}, {"TK99SearchGenreCode", "TK010000"}}, "JR"},
        {{{"GenreCode", "TK999999"}}, nullptr},
        {{}, nullptr},
    };
    for (const GenreCase& c : cases) {
        const auto spot = makeSpot({});
        // The codes go straight into the values of a new spot, so no case sees the codes of the
        // one before.
        for (const auto& [property, code] : c.codes) spot->values[property] = com::Variant(code);
        const std::string page = pageOf(spotVariant(spot));
        if (c.name)
            EXPECT_NE(page.find(row("ジャンル", c.name)), std::string::npos) << page;
        else
            EXPECT_EQ(page.find("ジャンル"), std::string::npos) << page;
    }
}

TEST(SpotInfoPage, TheRoundedCoordinateTextBesideTheTruncatedOne) {
    struct TextCase {
        int32_t longitude;
        const char* rounded;
        const char* truncated;
    };
    // With 25 units added the seconds are 13.098, which is 13.1 rounded and 13.0 cut. With 1 unit
    // taken off they are 12.996, which is 13.0 rounded and 12.9 cut. West longitudes are treated
    // by their magnitude, so adding 1 to the negative value gives the same 12.996.
    const TextCase cases[] = {
        {128812288, "E139.46.13.0", "E139.46.13.0"},
        {128812288 + 25, "E139.46.13.1", "E139.46.13.0"},
        {128812288 - 1, "E139.46.13.0", "E139.46.12.9"},
        {-128812288 + 1, "W139.46.13.0", "W139.46.12.9"},
    };
    for (const TextCase& c : cases) {
        // The two functions share a name and differ only in namespace. The page's link has to
        // carry the rounded text, so calling the other one there would move the position by up to
        // a tenth of a second.
        EXPECT_EQ(geostore::InternalFormatLongitude(c.longitude), c.rounded);
        EXPECT_EQ(torvek::InternalFormatLongitude(c.longitude), c.truncated);
        const std::string page = pageOf(spotVariant(
            makeSpot({{"Longitude", com::Variant(c.longitude)}, {"Latitude", com::Variant(kTokyoLatitude)}})));
        EXPECT_NE(page.find(std::string("longitude=") + c.rounded + "&"), std::string::npos) << page;
    }
}

// A value that is not fit for a link still gets its row, as escaped text. Here that is a URL with
// a script scheme and a mail address containing a quotation mark.
TEST(SpotInfoPage, SpotValuesAreEscapedAndOnlyWebAndMailAddressesBecomeLinks) {
    const std::string page = pageOf(spotVariant(makeSpot({
        {"Name", com::Variant("<script>alert(1)</script>")},
        {"Address", com::Variant("A & B's <b>")},
        {"URL", com::Variant("javascript:alert('x')")},
        {"Mail", com::Variant("a\"b@example.jp")},
    })));
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find(row("住所", "A &amp; B&#39;s &lt;b&gt;")), std::string::npos);
    EXPECT_EQ(page.find("<a href='javascript"), std::string::npos);
    EXPECT_NE(page.find(row("URL", "javascript:alert(&#39;x&#39;)")), std::string::npos);
    EXPECT_EQ(page.find("mailto:"), std::string::npos);
    EXPECT_NE(page.find(row("メールアドレス", "a&quot;b@example.jp")), std::string::npos);

    // The scheme is matched whatever its case. The apostrophes must be escaped because the href is
    // written in single quotes, and a raw one would end the attribute early.
    const std::string web = pageOf(spotVariant(makeSpot({{"URL", com::Variant("HTTP://example.jp/?a='1'")}})));
    EXPECT_NE(web.find("<a href='HTTP://example.jp/?a=&#39;1&#39;' target='_new'>"), std::string::npos) << web;
}

}  // namespace
