/*
 * Checks the two steps that give the receiver a starting position: ParseMeasureHint turns the
 * client's hint into a PresetRequest, and MakePresetPacket turns a position and datum letter into
 * the bytes to send. Positions pass between them as whole seconds of arc, south and west negative.
 * An item of the hint that cannot be used is dropped on its own and the default for its value
 * stays.
 */
#include "positioning/portgps/pcgps_preset.h"

#include <gtest/gtest.h>

#include <vector>

using namespace positioning;

TEST(PcgpsMeasureHint, ItemsAsTheReceiverReadsThem) {
    // The defaults in seconds: 35°37'47" is 35 × 3600 + 37 × 60 + 47 = 128267, and 139°42'53" is
    // 502973. The parts of a hint are degrees, minutes and seconds, so 35.3 means 35°3' (126180)
    // and not 35.3 degrees.
    constexpr int32_t kLat = 128267, kLon = 502973;
    struct Case {
        const char* hint;
        bool pending;
        int32_t latitude, longitude;
        char datum;
    } cases[] = {
        {"", false, kLat, kLon, 'B'},
        {"PRESET:LAT=35.37.47:LON=139.42.53:SYS=A", true, 128267, 502973, 'A'},
        {"LAT=36.1.2:LON=140.3.4", false, 36 * 3600 + 62, 140 * 3600 + 184, 'B'},
        {"lat=35", false, 35 * 3600, kLon, 'B'},
        {"LaT=35", false, 35 * 3600, kLon, 'B'},
        {"preset", true, kLat, kLon, 'B'},
        {"::PRESET::SYS=Z:", true, kLat, kLon, 'Z'},
        {"LAT=35.3", false, 35 * 3600 + 180, kLon, 'B'},
        {"LAT=35.", false, 35 * 3600, kLon, 'B'},       // a lone separator: no minutes
        {"LAT=35/20/10", false, 35 * 3600 + 1210, kLon, 'B'},  // any separator
        {"LON=180", false, kLat, 180 * 3600, 'B'},
        {"SYS=O", false, kLat, kLon, 'B'},  // not a datum letter
        {"SYS=", false, kLat, kLon, 'B'},
        {"SYS=a", false, kLat, kLon, 'B'},
        {"PRESETS:SYSTEM", true, kLat, kLon, 'B'},  // known by the first characters
        // Out of range or without degrees: ignored, the default stays.
        {"LAT=91", false, kLat, kLon, 'B'},
        {"LAT=90.0.1", false, kLat, kLon, 'B'},
        {"LON=181", false, kLat, kLon, 'B'},
        {"LAT=9999999999.9999999999.9999999999", false, kLat, kLon, 'B'},
        {"LON=4294967296", false, kLat, kLon, 'B'},
        {"LAT=", false, kLat, kLon, 'B'},
        {"LAT=N35", false, kLat, kLon, 'B'},
        {"LATITUDE=35", false, kLat, kLon, 'B'},
    };
    for (const Case& c : cases) {
        const PresetRequest r = ParseMeasureHint(c.hint);
        // Only the PRESET item asks for sending; a hint with LAT or LON alone changes the position
        // but leaves pending false.
        EXPECT_EQ(r.pending, c.pending) << c.hint;
        EXPECT_EQ(r.latitude, c.latitude) << c.hint;
        EXPECT_EQ(r.longitude, c.longitude) << c.hint;
        EXPECT_EQ(r.datum, c.datum) << c.hint;
    }
}

TEST(PcgpsPresetPacket, DefaultPositionAsItsGoldenBytes) {
    const std::vector<uint8_t> golden = {0x24, 0x1b, 0x00, 0x01, 0xcc, 0x01, 0x00, 0x00, 0x3f, 0xe3, 0xe6, 0x3e, 0x03,
                                         0x56, 0x68, 0x35, 0x40, 0x03, 0x82, 0x02, 0x59, 0x8c, 0x01, 0x4d, 0x00, 0x00,
                                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x06, 0x05, 0x24, 0x24};
    const auto packet = MakePresetPacket(128267, 502973, 'B');
    EXPECT_EQ(std::vector<uint8_t>(packet.begin(), packet.end()), golden);

    const auto datumA = MakePresetPacket(128267, 502973, 'A');
    EXPECT_EQ(std::vector<uint8_t>(datumA.begin(), datumA.begin() + 32), std::vector<uint8_t>(golden.begin(), golden.begin() + 32));
    // The datum changes byte 32 alone, here from 1 to 0, and so lowers the sum behind it by one,
    // from 0x0605 to 0x0604.
    EXPECT_EQ(std::vector<uint8_t>(datumA.begin() + 32, datumA.end()), (std::vector<uint8_t>{0x00, 0x06, 0x04, 0x24, 0x24}));
}

TEST(PcgpsPresetPacket, TheSumCoversTheCommandPositionAndDatum) {
    // The outermost position a hint can give: 90 × 3600 = 324000 and 180 × 3600 = 648000.
    const auto packet = MakePresetPacket(-324000, 648000, 'B');  // 90 S, 180 E
    unsigned sum = 0;
    // The two leading bytes and the two closing ones stay out of the sum. It is stored high byte
    // first, and 31 bytes add up to 7905 at most, so two bytes are enough.
    for (size_t i = 2; i <= 32; ++i) sum += packet[i];
    EXPECT_EQ(packet[33], (sum >> 8) & 0xFF);
    EXPECT_EQ(packet[34], sum & 0xFF);
    // Byte 8 is the first of the latitude and holds its sign bit, so the double goes out with its
    // highest byte first.
    EXPECT_EQ(packet[8] & 0x80, 0x80);  // a southern latitude is a negative double
}
