/*
 * Feeds made-up bursts to ParsePcgpsBuffer and checks the two records it fills: the fix (position,
 * time, dop, average level) and the satellite table. A burst is built from EpsonFields or written
 * out with nmea(), and parse() runs it into freshly prepared records, so whatever a test reads
 * there comes from that one burst. Two results must be kept apart: an empty or refused position
 * field gives -1, while a position that no sentence touched stays 0. A table count of -1 means
 * that no usable count was read, and 0 means that the receiver reported no satellites.
 */
#include "positioning/common/tests/nmea_test_support.h"
#include "geostore/coord_unit.h"
#include "positioning/portgps/pcgps_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace positioning;
using namespace positioning_testing;

namespace {

// A minute is 15360 units, so a second is 256 and a tenth 25.6. Both defaults come out the same
// rounded or truncated (12083.2 and exactly 13568), so they cannot tell the two rules apart; the
// cases with a single tenth do that.
constexpr int32_t kDefaultLatitude = 35 * geostore::kUnitsPerDegree + 37 * 15360 + 12083;    // 47.2": 472 × 25.6 = 12083.2
constexpr int32_t kDefaultLongitude = 139 * geostore::kUnitsPerDegree + 42 * 15360 + 13568;  // 53.0": 530 × 25.6

struct Parsed {
    FixRecord fix = FixRecord::prepared();
    PcgpsSatelliteTable table;
};

Parsed parse(const std::string& burst) {
    Parsed p;
    ParsePcgpsBuffer(burst, p.fix, p.table);
    return p;
}

// Numbers run from 1, so entry k of the table must hold satellite k + 1. The remainders keep
// elevation below 90 and azimuth below 360 for any n, for example 36 gives azimuth 0.
std::vector<PcgpsSatellite> satellites(int n, int level = 40) {
    std::vector<PcgpsSatellite> s;
    for (int i = 1; i <= n; ++i) s.push_back({i, level, i % 90, i * 10 % 360});
    return s;
}

}  // namespace

TEST(PcgpsParser, EpsonFields) {
    // Each case changes the default sentence in one respect and then looks at the parsed records.
    struct Case {
        const char* name;
        std::function<void(EpsonFields&)> change;
        std::function<void(const Parsed&)> check;
    } cases[] = {
        {"date and time", [](EpsonFields&) {},
         [](const Parsed& p) {
             EXPECT_EQ(p.fix.time.year, 2026);
             EXPECT_EQ(p.fix.time.month, 12);
             EXPECT_EQ(p.fix.time.day, 13);
             EXPECT_EQ(p.fix.time.hour, 12);
             EXPECT_EQ(p.fix.time.minute, 35);
             EXPECT_EQ(p.fix.time.second, 19);
             EXPECT_STREQ(p.fix.timeText, "12:35:19");
         }},
        {"position with tenths", [](EpsonFields&) {},
         [](const Parsed& p) {
             EXPECT_EQ(p.fix.latitude, kDefaultLatitude);
             EXPECT_EQ(p.fix.longitude, kDefaultLongitude);
             EXPECT_TRUE(p.fix.hasPosition());
         }},
        {"tenths rounded", [](EpsonFields& f) { f.latitude = "3537001"; },
         [](const Parsed& p) { EXPECT_EQ(p.fix.latitude, 35 * geostore::kUnitsPerDegree + 37 * 15360 + 26); }},  // 25.6
        {"S", [](EpsonFields& f) { f.northSouth = "S"; },
         [](const Parsed& p) { EXPECT_EQ(p.fix.latitude, -kDefaultLatitude); }},
        {"s", [](EpsonFields& f) { f.northSouth = "s"; },
         [](const Parsed& p) { EXPECT_EQ(p.fix.latitude, -kDefaultLatitude); }},
        {"W", [](EpsonFields& f) { f.eastWest = "W"; },
         [](const Parsed& p) {
             EXPECT_EQ(p.fix.longitude, -kDefaultLongitude);
             EXPECT_EQ(p.fix.latitude, kDefaultLatitude);
         }},
        {"w", [](EpsonFields& f) { f.eastWest = "w"; },
         [](const Parsed& p) { EXPECT_EQ(p.fix.longitude, -kDefaultLongitude); }},
        {"empty latitude stays -1 in the south", [](EpsonFields& f) { f.latitude = ""; f.northSouth = "S"; },
         [](const Parsed& p) {
             // The hemisphere sign must not be applied to the "no value" mark: negating -1 would
             // give 1, which looks like a real latitude just north of the equator.
             EXPECT_EQ(p.fix.latitude, -1);
             EXPECT_FALSE(p.fix.hasPosition());
         }},
        {"minutes of 60 read as empty", [](EpsonFields& f) { f.longitude = "13960000"; },
         [](const Parsed& p) { EXPECT_EQ(p.fix.longitude, -1); }},
        {"a non-empty first field changes nothing", [](EpsonFields& f) { f.first = "7"; f.satellites = satellites(1); },
         [](const Parsed& p) {
             EXPECT_EQ(p.fix.time.day, 13);
             EXPECT_EQ(p.fix.latitude, kDefaultLatitude);
             // The dop field comes after the satellites and is not reached when the count is 0, so
             // the cases that check dop send one satellite.
             EXPECT_EQ(p.fix.dop, 12);
         }},
        {"altitude 123.9", [](EpsonFields& f) { f.altitude = "123.9"; },
         [](const Parsed& p) { EXPECT_EQ(p.fix.altitude, 123); }},
        {"altitude -5.7", [](EpsonFields& f) { f.altitude = "-5.7"; },
         [](const Parsed& p) { EXPECT_EQ(p.fix.altitude, -5); }},
        {"speed, course, status and dop", [](EpsonFields& f) {
             f.speed = "57";
             f.course = "271";
             f.status = "4";
             f.dop = "2.1";
             f.satellites = satellites(1);
         },
         [](const Parsed& p) {
             EXPECT_EQ(p.fix.velocity, 57);
             EXPECT_EQ(p.fix.direction, 271);
             EXPECT_EQ(p.fix.receiverStatus, 4);
             // '2' gives 20, and '.' lies two below '0' in ASCII, so the sum is 20 - 2 = 18.
             EXPECT_EQ(p.fix.dop, 18);  // the first two characters, the point counting -2
         }},
        {"no satellites", [](EpsonFields& f) { f.count = "0"; f.dop = "99"; },
         [](const Parsed& p) {
             EXPECT_EQ(p.table.count, 0);
             EXPECT_EQ(p.fix.dop, 0);  // the sentence ended at the count
         }},
        {"five satellites", [](EpsonFields& f) { f.satellites = satellites(5); f.satellites[2] = {17, 33, -4, 355}; },
         [](const Parsed& p) {
             EXPECT_EQ(p.table.count, 5);
             EXPECT_EQ(p.table.satellites[2].number, 17);
             EXPECT_EQ(p.table.satellites[2].snr, 33);
             EXPECT_EQ(p.table.satellites[2].elevation, -4);
             EXPECT_EQ(p.table.satellites[2].azimuth, 355);
             EXPECT_EQ(p.table.satellites[4].number, 5);
         }},
        {"33 satellites keep 32", [](EpsonFields& f) { f.satellites = satellites(33); },
         [](const Parsed& p) {
             // A count slightly over the table is cut to 32 and the surplus satellite dropped,
             // whereas the count of a billion further down is refused as a whole and reads as -1.
             EXPECT_EQ(p.table.count, 32);
             EXPECT_EQ(p.table.satellites[31].number, 32);
         }},
        {"a count beyond the satellites sent", [](EpsonFields& f) { f.satellites = satellites(2); f.count = "4"; },
         [](const Parsed& p) {
             // The count is the receiver's claim and not the number of entries filled: here
             // entries 2 and 3 are counted but empty, with number 0.
             EXPECT_EQ(p.table.count, 4);
             EXPECT_EQ(p.table.satellites[1].number, 2);
             EXPECT_EQ(p.table.satellites[2].number, 0);
         }},
        {"a count of a billion", [](EpsonFields& f) { f.satellites = satellites(3); f.count = "1000000000"; },
         [](const Parsed& p) { EXPECT_EQ(p.table.count, -1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so no change carries over into the next.
        EpsonFields f;
        c.change(f);
        c.check(parse(gpepson(f)));
    }
}

TEST(PcgpsParser, AWrongChecksumDropsTheSentence) {
    std::string sentence = gpepson(EpsonFields{});
    // Flipping the lowest bit of the first checksum digit always gives a different character, so
    // the sum cannot match by chance. The sentence must then leave no trace: position and year
    // stay 0 and the count stays -1.
    sentence[sentence.find('*') + 1] ^= 1;
    Parsed p = parse(sentence);
    EXPECT_EQ(p.fix.latitude, 0);
    EXPECT_EQ(p.table.count, -1);
    EXPECT_EQ(p.fix.time.year, 0);
}

TEST(PcgpsParser, GgaFractionsAreSecondsAndTenthsTruncated) {
    // The digits after the point are two of seconds and one of tenths, not decimal minutes: .539
    // is 53.9 seconds, where decimal minutes would make it 32.34. That is also why .600 further
    // down is refused, as 60 seconds.
    Parsed p = parse(nmea("GPGGA,123519,3537.001,N,13942.539,W,1,05,1.0,-7.8,M,,M,,"));
    EXPECT_EQ(p.fix.latitude, 35 * geostore::kUnitsPerDegree + 37 * 15360 + 25);     // 25.6 truncated
    EXPECT_EQ(p.fix.longitude, -(139 * geostore::kUnitsPerDegree + 42 * 15360 + 13798));  // 539 × 25.6 = 13798.4
    // Cut towards zero, so -7.8 gives -7 and not -8.
    EXPECT_EQ(p.fix.altitude, -7);
    EXPECT_STREQ(p.fix.timeText, "12:35:19");
    EXPECT_EQ(p.fix.satellitesUsed, 5);
    EXPECT_EQ(parse(nmea("GPGGA,123519,3537.600,N,13942.539,E,1,05,1.0,7,M,,M,,")).fix.latitude, -1);  // 60 seconds
}

TEST(PcgpsParser, GsvAndGsaFillTheWholeTable) {
    Parsed p = parse(nmea("GPGSV,1,1,04,01,40,083,46,02,17,308,,03,07,344,39,04,22,228,45") +
                     nmea("GPGSA,A,3,01,,03,04,,,,,,,,,2.1,1.2,1.7"));
    EXPECT_EQ(p.table.count, 4);
    const int32_t numbers[] = {1, 2, 3, 4}, levels[] = {46, 0, 39, 45};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.table.satellites[i].number, numbers[i]) << i;
        // The second satellite was sent with an empty level, which reads as 0.
        EXPECT_EQ(p.table.satellites[i].snr, levels[i]) << i;
    }
    EXPECT_EQ(p.table.satellites[1].azimuth, 308);
    EXPECT_EQ(p.table.positioningMode, 3);
    EXPECT_EQ(p.table.usedCount, 3);
    // Used numbers keep the slot they had in the sentence. The empty second slot is not closed up,
    // so slot 2 holds 3 and slot 3 holds 4, although usedCount is 3; a loop over the first
    // usedCount slots would miss satellite 4.
    EXPECT_EQ(p.table.usedNumbers[2], 3);
    EXPECT_EQ(p.fix.dop, 8);  // "1.2": the first two characters, the point counting -2

    // Eight messages fill all 32 entries; a ninth would start past the end and is dropped.
    EpsonFields f;
    f.satellites = satellites(36);
    Parsed many = parse(pcgpsBurst(f, {.epson = false, .gga = false, .gsv = true, .gsa = false}));
    EXPECT_EQ(many.table.count, 32);
    EXPECT_EQ(many.table.satellites[31].number, 32);
    // With four satellites to a message, message 9 starts at entry (9 - 1) × 4 = 32, one past the
    // last. Its total of 36 is still taken, cut to 32, while its satellites go nowhere.
    Parsed ninth = parse(nmea("GPGSV,9,9,36,33,10,100,40,34,11,110,41,35,12,120,42,36,13,130,43"));
    EXPECT_EQ(ninth.table.count, 32);
    for (const SatelliteEntry& e : ninth.table.satellites) {
        EXPECT_EQ(e.number, 0);
    }
}

TEST(PcgpsParser, AverageLevelCountsOnlySatellitesWithALevel) {
    EpsonFields f;
    f.satellites = {{1, 40, 10, 10}, {2, 0, 20, 20}, {3, 20, 30, 30}};
    Parsed p = parse(gpepson(f));
    // (40 + 20) / 2 = 30; counting the satellite without a level would give 20.
    EXPECT_EQ(p.fix.averageLevel, 30);
    f.latitude = "";
    EXPECT_EQ(parse(gpepson(f)).fix.averageLevel, 0);  // no position, no level
    f = EpsonFields{};
    // No satellite has a level, so there is nothing to divide by and the average must come out as
    // 0.
    f.satellites = {{1, 0, 10, 10}};
    EXPECT_EQ(parse(gpepson(f)).fix.averageLevel, 0);
}

TEST(PcgpsParser, AZeroByteEndsTheBurst) {
    EpsonFields north, south;
    south.northSouth = "S";
    // The length is given because the literal holds a zero byte, at which a plain C string would
    // end. The southern sentence behind it must not be read, or the latitude would turn negative.
    Parsed p = parse(gpepson(north) + std::string("\x24\x1b\x00\x01", 4) + gpepson(south));
    EXPECT_EQ(p.fix.latitude, kDefaultLatitude);
    EXPECT_EQ(parse(gpepson(north) + gpepson(south)).fix.latitude, -kDefaultLatitude);  // the later one wins
}

TEST(PcgpsParser, OtherSentencesAndTalkersAreIgnored) {
    // Three near misses: a sentence type that is not used, GGA from another talker, and a name
    // that merely begins with GPEPSON. The last shows that the whole name has to match.
    Parsed p = parse(nmea("GPRMC,123519,A,3537.001,N,13942.539,E,000.0,094.5,131226,,") +
                     nmea("GNGGA,123519,3537.001,N,13942.539,E,1,05,1.0,7,M,,M,,") +
                     nmea("GPEPSONX,0,20261213,123519,3537472,N,13942530,E,1,1,1,3,0,12"));
    EXPECT_EQ(p.fix.latitude, 0);
    EXPECT_EQ(p.fix.longitude, 0);
    EXPECT_EQ(p.table.count, -1);
}

TEST(PcgpsParser, DamagedBurstsNeverReachPastTheRecords) {
    EpsonFields f;
    f.satellites = satellites(40);
    const std::string whole = pcgpsBurst(f);
    // Starts with the empty burst and then cuts at every seventh byte, so the cuts fall inside
    // names, fields and checksums. The 40 satellites make the counts in the burst exceed the
    // table.
    for (size_t cut = 0; cut < whole.size(); cut += 7) {
        Parsed p = parse(whole.substr(0, cut));
        EXPECT_LE(p.table.count, 32);
        EXPECT_GE(p.table.count, -1);
    }
    std::string garbage;
    // 7919 and 25 share no factor, so every 25 steps use each of the 25 characters once, and the
    // product stays below 40 million, well within an int.
    for (int i = 0; i < 5000; ++i) garbage += static_cast<char>("$,*\r\n0123456789GPEPSONS.-"[i * 7919 % 25]);
    Parsed p = parse(garbage + whole);
    EXPECT_LE(p.table.count, 32);
}
