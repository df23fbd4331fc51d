// The tk links' text: a position written and read back, the scale a link may leave out, the texts a
// page writes itself, and what the reader refuses.
#include "appservices/tk_link.h"

#include "appservices/coordinate_text_core.h"
#include "geostore/coord_text.h"

#include <gtest/gtest.h>

#include <string>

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

// Every tenth of a second comes back from a link read and written again as the same text; the
// truncating writer gave .1-.4 and .6-.9 back one tenth lower (.4 as .3, about 3 m off).
TEST(TkLink, ALinkReadAndWrittenAgainIsTheSameText) {
    for (int tenth = 0; tenth <= 9; ++tenth) {
        const std::string link = "tk://torvek/map/pos?longitude=E139.45.30." + std::to_string(tenth) +
                                 "&latitude=S35.40.12." + std::to_string(9 - tenth) + "&realscale=25000";
        const std::optional<tklink::MapPosition> at = tklink::ReadMapPosition(link);
        ASSERT_TRUE(at) << link;
        EXPECT_EQ(tklink::MapPositionLink(at->longitude, at->latitude, at->realScale), link);
    }
    // The fuzzer's shortest case, read as NavPilot folds it to lower case.
    const std::optional<tklink::MapPosition> at =
        tklink::ReadMapPosition("tk://torvek/map/pos?longitude=9.4.3.4&latitude=0");
    ASSERT_TRUE(at);
    EXPECT_EQ(tklink::MapPositionLink(at->longitude, at->latitude, std::nullopt),
              "tk://torvek/map/pos?longitude=E9.4.3.4&latitude=N0.0.0.0");
}

// A link writes a position as the map writes it: hundredths rounded to the tenth, carried up to
// the degree.
TEST(TkLink, PositionsAreRoundedToTheTenthAsTheMapWritesThem) {
    constexpr int32_t kSecond = 256;
    const struct { int32_t value; const char* text; } cases[] = {
        {kLon + 12, "E139.46.13.0"},                          // .047 s
        {kLon + 13, "E139.46.13.1"},                          // .051 s
        {kLon + 102, "E139.46.13.4"},                         // .398 s, truncated .3
        {kLon + 243, "E139.46.13.9"},                         // .949 s
        {kLon + 244, "E139.46.14.0"},                         // .953 s carries into the second
        {139 * 921600 + 59 * 15360 + 59 * kSecond + 250, "E140.0.0.0"},  // into minute and degree
        {-(kLon + 102), "W139.46.13.4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(coordtext::formatCoordinateRoundedTenths(c.value, coordtext::Axis::Longitude), c.text) << c.value;
        EXPECT_EQ(tklink::MapPositionLink(c.value, kLat, std::nullopt),
                  std::string("tk://torvek/map/pos?longitude=") + c.text + "&latitude=N35.40.39.5");
    }
    // Every fraction of a second, on both axes and both hemispheres, as the map's formatter has it.
    for (const int32_t base : {0, kLat, kLon, 179 * 921600 + 59 * 15360 + 59 * kSecond})
        for (int32_t units = 0; units < kSecond; ++units)
            for (const int32_t value : {base + units, -(base + units)}) {
                EXPECT_EQ(coordtext::formatCoordinateRoundedTenths(value, coordtext::Axis::Longitude),
                          geostore::InternalFormatLongitude(value));
                EXPECT_EQ(coordtext::formatCoordinateRoundedTenths(value, coordtext::Axis::Latitude),
                          geostore::InternalFormatLatitude(value));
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
