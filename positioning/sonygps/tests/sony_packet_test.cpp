/*
 * Checks both directions of the receiver's protocol: incoming bytes are cut into lines, sorted by
 * kind and decoded into a fix and a satellite table, and outgoing commands are built from
 * positions and hint texts. Packets come from sonyPacket, whose default fields make a good fix, so
 * a case alters just the fields it is about. A decoded time is local and takes its century from
 * the clock, so the tests that check it hold a PinnedTime.
 */
#include "platform/framework/clock.h"
#include "geostore/coord_unit.h"
#include "positioning/common/tests/nmea_test_support.h"
#include "positioning/sonygps/sony_packet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

using namespace positioning;
using namespace positioning_testing;

namespace {

// One second is 256 units, so a minute is 15360. The latitude's 47.2 seconds make 12083.2 units,
// kept as 12083; the longitude's 53 seconds make 13568 exactly.
constexpr int32_t kLatitude = 35 * geostore::kUnitsPerDegree + 37 * 15360 + 12083;   // 47.2" rounded
constexpr int32_t kLongitude = 139 * geostore::kUnitsPerDegree + 42 * 15360 + 13568;

// What one decode gives back. The records start fresh each time, so no value from an earlier case
// can satisfy a check.
struct Decoded {
    bool position = false;
    FixRecord fix = FixRecord::prepared();
    SonySatelliteTable table;
};

Decoded decode(const SonyPacketFields& f) {
    Decoded d;
    d.position = DecodeSonyPacket(sonyPacket(f), d.fix, d.table);
    return d;
}

// Local time as TZ says, and the suite's clock at a chosen instant, for one test.
class PinnedTime {
public:
    // A mean year of 31556952 seconds puts the clock near the turn of the given year, enough where
    // only the century is taken from it. The sum needs 64 bits: an instant in 2126 is past what 32
    // bits of seconds hold.
    PinnedTime(const char* zone, int year)
        : clock_(framework::TimePoint(std::chrono::seconds((int64_t{year} - 1970) * 31556952))) {
        // The value is copied because setenv may invalidate the pointer getenv returned.
        if (const char* tz = std::getenv("TZ")) saved_ = tz, hadZone_ = true;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // A TZ that was unset must be unset again, not made empty, and tzset has to follow because the
    // C library keeps the zone it last read.
    ~PinnedTime() {
        if (hadZone_)
            ::setenv("TZ", saved_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    framework::TestClock clock_;
    std::string saved_;
    bool hadZone_ = false;
};

}  // namespace

TEST(SonyPacket, Fields) {
    PinnedTime time("UTC0", 2026);
    struct Case {
        const char* name;
        std::function<void(SonyPacketFields&)> change;
        std::function<void(const Decoded&)> check;
    } cases[] = {
        {"position, altitude, speed, course", [](SonyPacketFields&) {},
         [](const Decoded& d) {
             EXPECT_TRUE(d.position);
             EXPECT_EQ(d.fix.latitude, kLatitude);
             EXPECT_EQ(d.fix.longitude, kLongitude);
             EXPECT_EQ(d.fix.altitude, 45);
             EXPECT_EQ(d.fix.velocity, 12);
             EXPECT_EQ(d.fix.direction, 90);
             EXPECT_EQ(d.fix.dop, '2');
             EXPECT_EQ(d.fix.receiverStatus, 2);
             EXPECT_STREQ(d.fix.timeText, "12:35:19");
             EXPECT_EQ(d.fix.time.year, 2026);
             EXPECT_EQ(d.fix.time.day, 13);
         }},
        {"south and west", [](SonyPacketFields& f) { f.northSouth = 'S'; f.eastWest = 'W'; f.altitudeSign = '-'; },
         [](const Decoded& d) {
             EXPECT_EQ(d.fix.latitude, -kLatitude);
             EXPECT_EQ(d.fix.longitude, -kLongitude);
             EXPECT_EQ(d.fix.altitude, -45);
         }},
        {"lower-case s and w", [](SonyPacketFields& f) { f.northSouth = 's'; f.eastWest = 'w'; },
         [](const Decoded& d) {
             EXPECT_TRUE(d.position);
             EXPECT_EQ(d.fix.latitude, -kLatitude);
             EXPECT_EQ(d.fix.longitude, -kLongitude);
             EXPECT_EQ(d.fix.receiverStatus, 1);  // the status digit counts only after N or S
         }},
        {"a hemisphere that is neither N nor S", [](SonyPacketFields& f) { f.northSouth = ' '; },
         [](const Decoded& d) {
             EXPECT_FALSE(d.position);
             EXPECT_EQ(d.fix.latitude, -1);
             EXPECT_EQ(d.fix.receiverStatus, 1);
             EXPECT_STREQ(d.fix.timeText, "12:35:19");  // the time still counts
         }},
        {"minutes of 60", [](SonyPacketFields& f) { f.latitude = "3560000"; },
         [](const Decoded& d) { EXPECT_FALSE(d.position); }},
        {"SONY gives 8 groups", [](SonyPacketFields& f) { f.groups = {"CJAFZ"}; },
         [](const Decoded& d) {
             EXPECT_EQ(d.table.count, 8);
             const SonySatellite& s = d.table.groups[0];
             // The letters of CJAFZ are number, elevation, azimuth, state and level. Numbers count
             // from A as 1, the others from A as 0: C is 3, J is 9 tens of degrees, F is 5, and Z
             // is 25 of 25, so 100.
             EXPECT_EQ(s.number, 3);
             EXPECT_EQ(s.elevation, 90);
             EXPECT_EQ(s.azimuth, 0);
             EXPECT_EQ(s.state, 5);
             EXPECT_EQ(s.level, 100);
         }},
        {"SMAT gives 12 groups", [](SonyPacketFields& f) { f.head = "SMAT"; f.groups.assign(12, "DJACN"); },
         [](const Decoded& d) {
             EXPECT_EQ(d.table.count, 12);
             EXPECT_EQ(d.table.groups[11].number, 4);
             EXPECT_EQ(d.table.groups[11].level, 52);  // 13 × 100 / 25
         }},
        {"codes from a on", [](SonyPacketFields& f) { f.groups = {"abcBA"}; },
         [](const Decoded& d) {
             // Lower case carries the numbers on past the upper-case ones, but turns these angles
             // negative. The two angle scales differ: b is -10 as an elevation, c is -30 as an
             // azimuth.
             EXPECT_EQ(d.table.groups[0].number, 25);
             EXPECT_EQ(d.table.groups[0].elevation, -10);
             EXPECT_EQ(d.table.groups[0].azimuth, -30);
         }},
        {"B, C and F count, A and D do not", [](SonyPacketFields& f) { f.groups = {"AJABZ", "BJACZ", "CJAFZ", "DJAAZ", "EJADZ"}; },
         [](const Decoded& d) { EXPECT_EQ(d.fix.satellitesUsed, 3); }},
        {"a group after the eighth repeating a number", [](SonyPacketFields& f) {
             f.head = "SMAT";
             // "@" comes just before A, so its number is 0 and the group holds no satellite; six
             // of them push the second A to the ninth place. A, B and C count once each.
             f.groups = {"AJAFZ", "BJAFZ", "@AAAA", "@AAAA", "@AAAA", "@AAAA", "@AAAA", "@AAAA", "AJAFZ", "CJAFZ"};
         },
         [](const Decoded& d) { EXPECT_EQ(d.fix.satellitesUsed, 3); }},
        {"four groups below the horizon", [](SonyPacketFields& f) { f.groups = {"AaAFZ", "BbAFZ", "CjAFZ", "DcAFZ"}; },
         [](const Decoded& d) {
             EXPECT_TRUE(d.position);
             // Elevations a, b, j and c all count as below the horizon. The fourth such group
             // turns the status from 2 to -1 but leaves the position valid; in the next case k
             // does not count, and three are too few.
             EXPECT_EQ(d.fix.receiverStatus, -1);
         }},
        {"three groups below the horizon", [](SonyPacketFields& f) { f.groups = {"AaAFZ", "BbAFZ", "CkAFZ", "DcAFZ"}; },
         [](const Decoded& d) { EXPECT_EQ(d.fix.receiverStatus, 2); }},
        {"a damaged group is no satellite", [](SonyPacketFields& f) { f.groups = {"C 1F~", "CJAFZ"}; },
         [](const Decoded& d) {
             // C alone would be a valid number, but bad bytes later in the group void all of it.
             // The group keeps its place, so the good one stays at index 1.
             EXPECT_EQ(d.table.groups[0].number, 0);
             EXPECT_EQ(d.table.groups[1].number, 3);
             EXPECT_EQ(d.fix.satellitesUsed, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SonyPacketFields f;
        c.change(f);
        c.check(decode(f));
    }
}

// The digits of utc are year, month, day, one more digit, then hour, minute and second.
// 2612314233000 is 23:30 on 31 December 2026; nine hours on it is 08:30 on 1 January 2027, so day,
// month and year must all roll over with the hour.
TEST(SonyPacket, TheDateIsLocalAndTheCenturyTheClocksUtcYear) {
    struct Case {
        const char* zone;
        int clockYear;
        const char* utc;
        int year, month, day, hour;
        const char* text;
    } cases[] = {
        {"JST-9", 2026, "2612314233000", 2027, 1, 1, 8, "08:30:00"},   // New Year in Japan first
        {"EST5", 2026, "2701015001000", 2026, 12, 31, 19, "19:10:00"},  // shortly after midnight UTC
        {"UTC0", 2126, "2612137123519", 2126, 12, 13, 12, "12:35:19"},  // the century from the clock
    };
    for (const Case& c : cases) {
        PinnedTime time(c.zone, c.clockYear);
        SonyPacketFields f;
        f.utc = c.utc;
        Decoded d = decode(f);
        EXPECT_EQ(d.fix.time.year, c.year) << c.utc;
        EXPECT_EQ(d.fix.time.month, c.month) << c.utc;
        EXPECT_EQ(d.fix.time.day, c.day) << c.utc;
        EXPECT_EQ(d.fix.time.hour, c.hour) << c.utc;
        EXPECT_STREQ(d.fix.timeText, c.text) << c.utc;
    }
}

TEST(SonyPacket, KindsByLengthAndHead) {
    SonyPacketFields smat;
    smat.head = "SMAT";
    std::string sonyAsLong = sonyPacket(SonyPacketFields{});
    sonyAsLong.insert(0, 20, '0');
    EXPECT_EQ(ClassifySonyPacket(sonyPacket(SonyPacketFields{})), SonyPacketKind::Data);
    EXPECT_EQ(ClassifySonyPacket(sonyPacket(smat)), SonyPacketKind::Data);
    EXPECT_EQ(ClassifySonyPacket(sonyKeyPacket("01A")), SonyPacketKind::Key);
    EXPECT_EQ(ClassifySonyPacket(sonyPacket(SonyPacketFields{}).substr(1)), SonyPacketKind::Other);
    // A SONY head at SMAT length is refused: length and head must agree.
    EXPECT_EQ(ClassifySonyPacket("SONY" + sonyPacket(smat).substr(4)), SonyPacketKind::Other);
    FixRecord fix = FixRecord::prepared();
    SonySatelliteTable table;
    // A packet of another kind leaves the fix and the table as they were, unlike a data packet
    // without a position, which sets the latitude to -1.
    EXPECT_FALSE(DecodeSonyPacket(sonyKeyPacket("01A"), fix, table));
    EXPECT_EQ(fix.latitude, 0);
    EXPECT_EQ(table.count, 0);
}

TEST(SonyPacket, TheFramerCutsAtLineFeedsAndDropsOverlongLines) {
    std::vector<std::string> packets;
    SonyPacketFramer framer([&](std::string_view p) { packets.emplace_back(p); });
    const std::string data = sonyPacket(SonyPacketFields{});
    framer.feed(data.substr(0, 50));
    EXPECT_TRUE(packets.empty());
    framer.feed(data.substr(50) + sonyKeyPacket("0FF"));
    // Dropping the long line must not lose the packet that follows it in the same feed.
    framer.feed(std::string(300, 'x') + "\n" + data);  // a line longer than any packet
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0], data);
    EXPECT_EQ(packets[1], "SYS0FF\r\n");
    EXPECT_EQ(packets[2], data);
    framer.feed(std::string(256, 'y') + "\n");  // 257 bytes with its line feed
    framer.feed(std::string(255, 'z') + "\n");  // 256: the longest kept
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(packets[3].size(), 256u);
}

TEST(SonyCommands, BytesAsTheReceiverTakesThem) {
    EXPECT_EQ(SonyDatumCommand('B'), "@SKB\r\n");
    EXPECT_EQ(SonyPresetCommand(32778675, 128441651), "@PTN35E139\r\n");  // the default position
    EXPECT_EQ(SonyPresetCommand(36 * geostore::kUnitsPerDegree, 128441651), "@PTN36E139\r\n");
    // Degrees are cut towards zero: 33 degrees and 5 units south stays S33, not S34.
    EXPECT_EQ(SonyPresetCommand(-33 * geostore::kUnitsPerDegree - 5, -151 * geostore::kUnitsPerDegree), "@PTS33W151\r\n");
    EXPECT_EQ(SonyPresetCommand(INT32_MIN, 0), "@PTS30E000\r\n");  // 2330 degrees: no overflow, two digits kept
    EXPECT_EQ(kSonyFormatCommand, "@DMS\r\n");
}

// Items are parted by colons, upper or lower case, and PRESET may be left out. A refused value,
// such as a latitude of 91 or a number too big for 32 bits, leaves pending false and the default
// position and datum in place.
TEST(SonyMeasureHint, ItemsAsTheReceiverReadsThem) {
    constexpr int32_t kLat = 32778675, kLon = 128441651;
    struct Case {
        const char* hint;
        bool pending;
        int32_t latitude, longitude;
        char datum;
    } cases[] = {
        {"", false, kLat, kLon, 'B'},
        {"PRESET:LAT=36:LON=140:SYS=A", true, 36 * geostore::kUnitsPerDegree, 140 * geostore::kUnitsPerDegree, 'A'},
        {"preset:lat=36.5", true, 36 * geostore::kUnitsPerDegree, kLon, 'B'},  // whole degrees only
        {"SYS=O", false, kLat, kLon, 'B'},
        {"SYS=", false, kLat, kLon, 'B'},
        {"LAT=91", false, kLat, kLon, 'B'},
        {"LON=9999999999", false, kLat, kLon, 'B'},
        {"LAT=", false, kLat, kLon, 'B'},
    };
    for (const Case& c : cases) {
        const SonyPresetRequest r = ParseSonyMeasureHint(c.hint);
        EXPECT_EQ(r.pending, c.pending) << c.hint;
        EXPECT_EQ(r.latitude, c.latitude) << c.hint;
        EXPECT_EQ(r.longitude, c.longitude) << c.hint;
        EXPECT_EQ(r.datum, c.datum) << c.hint;
    }
    EXPECT_EQ(SonyPresetCommand(ParseSonyMeasureHint("LAT=36").latitude, kLon), "@PTN36E139\r\n");
}
