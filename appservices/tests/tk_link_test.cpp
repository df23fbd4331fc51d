// The tk links' text: a position written and read back, the scale a link may leave out, the texts a
// page writes itself, and what the reader refuses.
#include "appservices/tk_link.h"

#include <gtest/gtest.h>

namespace {

constexpr int32_t kLon = 128812288;  // E139.46.13.0 in 1/256 arc-second
constexpr int32_t kLat = 32880512;  // N35.40.39.5

TEST(TkLink, APositionReadsBackAsItWasWritten) {
    const struct { int32_t lon, lat; std::optional<int32_t> scale; const char* link; } cases[] = {
        {kLon, kLat, 25000, "tk://torvek/map/pos?longitude=E139.46.13.0&latitude=N35.40.39.5&realscale=25000"},
        {kLon, kLat, std::nullopt, "tk://torvek/map/pos?longitude=E139.46.13.0&latitude=N35.40.39.5"},
        {-kLon, -kLat, 3125, "tk://torvek/map/pos?longitude=W139.46.13.0&latitude=S35.40.39.5&realscale=3125"},
    };
    for (const auto& c : cases) {
        const std::string link = tklink::MapPositionLink(c.lon, c.lat, c.scale);
        EXPECT_EQ(link, c.link);
        EXPECT_TRUE(tklink::IsTk(link));
        EXPECT_TRUE(tklink::IsMapPosition(link));
        EXPECT_FALSE(tklink::IsCard(link));
        const std::optional<tklink::MapPosition> at = tklink::ReadMapPosition(link);
        ASSERT_TRUE(at) << link;
        EXPECT_EQ(*at, (tklink::MapPosition{c.lon, c.lat, c.scale.value_or(0)})) << link;
    }
}

TEST(TkLink, APageLinksToTheTextsItShows) {
    EXPECT_EQ(tklink::MapPositionLinkOfTexts("E139.46.13.1", "N35.40.52.0"),
              "tk://torvek/map/pos?longitude=E139.46.13.1&latitude=N35.40.52.0");
}

TEST(TkLink, TheReaderRefusesWhatIsNoPosition) {
    for (const char* link : {"tk://torvek/map/pos?longitude=E999.0.0.0&latitude=N35.0.0.0",
                             "tk://torvek/map/pos?longitude=E139.0.0.0&latitude=N35.0.0.0&realscale=-5",
                             "tk://torvek/map/pos?realscale=99999999999", "tk://torvek/card?Type=1&Record=4",
                             "https://example.org/?longitude=E139.0.0.0"})
        EXPECT_FALSE(tklink::ReadMapPosition(link)) << link;
    int16_t type = 0;
    int32_t record = 0;
    EXPECT_TRUE(tklink::ReadCard(tklink::CardLink(2, 77), type, record));
    EXPECT_EQ(type, 2);
    EXPECT_EQ(record, 77);
}

}  // namespace
