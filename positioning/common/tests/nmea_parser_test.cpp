#include "positioning/common/nmea_framing.h"
#include "geostore/coord_unit.h"
#include "positioning/common/nmea_parser.h"
#include "positioning/common/tests/nmea_test_support.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace positioning;
using positioning_testing::nmea;

namespace {

struct Parsed {
    FixRecord fix = FixRecord::prepared();
    SatelliteTable table;
};

Parsed parse(const std::string& burst) {
    Parsed p;
    ParseNmeaBuffer(burst, p.fix, p.table);
    return p;
}

const std::string kGga = "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";

}  // namespace

TEST(NmeaFraming, TheTestSentencesCarryTheReceiversChecksum) {
    EXPECT_EQ(nmea(kGga), "$" + kGga + "*47\r\n");
}

TEST(NmeaParser, ReadsTheTextbookGga) {
    Parsed p = parse(nmea(kGga));
    EXPECT_EQ(p.fix.latitude, 44344903);
    EXPECT_EQ(p.fix.longitude, 10613760);
    EXPECT_EQ(p.fix.satellitesUsed, 8);
    EXPECT_STREQ(p.fix.timeText, "12:35:19");
    EXPECT_EQ(p.fix.time.hour, 12);
    EXPECT_EQ(p.fix.time.minute, 35);
    EXPECT_EQ(p.fix.time.second, 19);
    EXPECT_EQ(p.fix.altitude, 545);
    EXPECT_EQ(p.fix.velocity, -1);
    EXPECT_EQ(p.fix.direction, -1);
}

TEST(NmeaParser, HemispheresAndEmptyCoordinates) {
    struct Case {
        std::string body;
        int32_t latitude, longitude;
    } cases[] = {
        {"GPGGA,123519,4807.038,S,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", -44344903, 10613760},
        {"GPGGA,123519,4807.038,s,01131.000,w,1,08,0.9,545.4,M,46.9,M,,", -44344903, -10613760},
        {"GPGGA,123519,,S,01131.000,W,1,08,0.9,545.4,M,46.9,M,,", -1, -10613760},
        {"GPGGA,123519,4807.038,N,,W,1,08,0.9,545.4,M,46.9,M,,", 44344903, -1},
        // Fewer fraction digits read as the decimal they are; further digits are dropped.
        {"GPGGA,123519,4807.03,N,01131.0,E,1,08,0.9,545.4,M,46.9,M,,", 44236800 + 107520 + 460, 10613760},
        {"GPGGA,123519,4807.038999,N,01131.000000,E,1,08,0.9,545.4,M,46.9,M,,", 44344903, 10613760},
        {"GPGGA,123519,4807,N,01131,E,1,08,0.9,545.4,M,46.9,M,,", 44236800 + 107520, 10613760},
        // Beyond the earth, or sixty minutes and more: read as empty (the mode indicator says
        // the fix is valid, so that the coordinates alone decide).
        {"GPRMC,000416.984,A,36000.0000,N,72000.0000,E,0.000000,,260120,,", -1, -1},
        {"GPRMC,235946.005,A,8960.000000,N,00000.000000,E,0.000,0.00,050180,,,A", -1, 0},
        {"GPRMC,235946.005,A,9000.000000,N,18000.000000,W,0.000,0.00,050180,,,A", 82944000, -165888000},
        {"GPRMC,235946.005,A,9000.001,N,18000.001,W,0.000,0.00,050180,,,A", -1, -1},
        {"GPGLL,4916.45,N,12311.12,W,225444,A", 45158400 + 245760 + 6912, -(113356800 + 168960 + 1843)},
        {"GPGGA,123519,48x7.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", -1, 10613760},
    };
    for (const auto& c : cases) {
        Parsed p = parse(nmea(c.body));
        EXPECT_EQ(p.fix.latitude, c.latitude) << c.body;
        EXPECT_EQ(p.fix.longitude, c.longitude) << c.body;
    }
}

TEST(NmeaParser, RmcSpeedAndCourseAreTheirWholeNumbers) {
    struct Case {
        std::string speed, course;
        int32_t velocity, direction;
    } cases[] = {
        {"022.4", "084.4", 40, 84},  // 22 knots
        {"0.04", "359.11", 0, 359},
        {"5.3", "18.02", 9, 18},
        {"", "", -1, -1},
        {"fast", "north", -1, -1},
    };
    for (const auto& c : cases) {
        Parsed p = parse(nmea("GPRMC,123519,A,4807.038,N,01131.000,E," + c.speed + "," + c.course + ",230394,003.1,W"));
        EXPECT_EQ(p.fix.velocity, c.velocity) << c.speed;
        EXPECT_EQ(p.fix.direction, c.direction) << c.course;
        EXPECT_EQ(p.fix.latitude, 44344903);
    }
}

TEST(NmeaParser, DropsSentencesWithAWrongChecksumAndAcceptsEitherCase) {
    std::string good = nmea("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    std::string lower = good;
    lower.replace(lower.find('*') + 1, 2, "6a");
    std::string noisy = good;
    noisy[20] = '9';  // a digit of the latitude changed on the line
    std::string shortSum = good.substr(0, good.find('*') + 2) + "\r\n";
    EXPECT_EQ(good.substr(good.find('*')), "*6A\r\n");
    EXPECT_EQ(parse(lower).fix.latitude, 44344903);
    EXPECT_EQ(parse(noisy).fix.latitude, 0);
    EXPECT_EQ(parse(shortSum).fix.latitude, 0);
}

TEST(NmeaParser, FramingSkipsTheTailOfACutSentenceAndDropsACutEnd) {
    std::string burst = "4.4,M,46.9,M,,*47\r\n" + nmea(kGga) + "$GPRMC,123520,A,4807.0";
    Parsed p = parse(burst);
    EXPECT_EQ(p.fix.latitude, 44344903);
    EXPECT_STREQ(p.fix.timeText, "12:35:19");
    // A zero byte ends the text.
    std::string zero = nmea(kGga);
    zero.insert(10, 1, '\0');
    EXPECT_EQ(parse(zero).fix.latitude, 0);
}

TEST(NmeaParser, TheLaterSentenceWins) {
    std::string burst = nmea(kGga) + nmea("GPRMC,123520,A,3540.000,N,13945.000,E,000.0,000.0,230394,,");
    Parsed p = parse(burst);
    EXPECT_EQ(p.fix.latitude, 35 * geostore::kUnitsPerDegree + 40 * 15360);
    EXPECT_EQ(p.fix.longitude, 139 * geostore::kUnitsPerDegree + 45 * 15360);
    EXPECT_STREQ(p.fix.timeText, "12:35:20");
    EXPECT_EQ(p.fix.altitude, 545);
}

TEST(NmeaParser, AltitudeIsWholeMetresTowardZero) {
    struct Case {
        std::string field;
        int32_t altitude;
    } cases[] = {{"1123.9", 1123}, {"-5.7", -5}, {"0.0", 0}, {"545", 545}, {"", -1}, {"M", -1}, {"1e3", -1}};
    for (const auto& c : cases) {
        Parsed p = parse(nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9," + c.field + ",M,46.9,M,,"));
        EXPECT_EQ(p.fix.altitude, c.altitude) << c.field;
    }
}

TEST(NmeaParser, DateComesFromZdaElseFromRmc) {
    Parsed rmcOnly = parse(nmea("GPRMC,225308,A,4527.458,S,16709.165,E,000.0,094.5,060601,024.1,E"));
    EXPECT_EQ(rmcOnly.fix.time.year, 2001);
    EXPECT_EQ(rmcOnly.fix.time.month, 6);
    EXPECT_EQ(rmcOnly.fix.time.day, 6);
    Parsed eighties = parse(nmea("GPRMC,235946.005,V,,,,,0.000,0.00,050180,,,N"));
    EXPECT_EQ(eighties.fix.time.year, 1980);
    Parsed both = parse(nmea("GPZDA,201530.00,04,07,2002,00,00") +
                        nmea("GPRMC,201531,A,4807.038,N,01131.000,E,,,060601,,"));
    EXPECT_EQ(both.fix.time.year, 2002);
    EXPECT_EQ(both.fix.time.month, 7);
    EXPECT_EQ(both.fix.time.day, 4);
    EXPECT_EQ(both.fix.time.second, 31);
}

TEST(NmeaParser, GsvFillsTheTableAcrossMessagesAndKeepsTwelve) {
    std::string burst = nmea("GPGSV,4,1,14,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45") +
                        nmea("GPGSV,4,2,14,15,10,100,30,16,20,200,,17,30,300,31,18,40,040,32") +
                        nmea("GPGSV,4,3,14,19,50,050,33,20,60,060,34,21,70,070,35,22,80,080,36") +
                        nmea("GPGSV,4,4,14,23,01,001,37,24,02,002,38");
    Parsed p = parse(burst);
    EXPECT_EQ(p.table.count, 12);
    EXPECT_EQ(p.table.satellites[0].number, 1);
    EXPECT_EQ(p.table.satellites[0].elevation, 40);
    EXPECT_EQ(p.table.satellites[0].azimuth, 83);
    EXPECT_EQ(p.table.satellites[0].snr, 46);
    EXPECT_EQ(p.table.satellites[5].number, 16);
    EXPECT_EQ(p.table.satellites[5].snr, 0);   // empty ratio
    EXPECT_EQ(p.table.satellites[6].number, 17);  // the next satellite keeps its own slot
    EXPECT_EQ(p.table.satellites[11].number, 22);
    EXPECT_FALSE(p.fix.hasPosition());
    EXPECT_EQ(p.fix.averageLevel, 0);
}

TEST(NmeaParser, GsvCountOnlyOnTheLastMessageAndNeverOutsideTheTable) {
    Parsed first = parse(nmea("GPGSV,3,1,11,01,78,221,47,03,09,042,00,04,05,242,00,06,04,149,00"));
    EXPECT_EQ(first.table.count, -1);
    EXPECT_EQ(first.table.satellites[0].number, 1);
    Parsed bogus = parse(nmea("GPGSV,9,9,40,01,78,221,47") + nmea("GPGSV,1,0,01,05,10,100,20"));
    EXPECT_EQ(bogus.table.count, 12);
    for (const auto& s : bogus.table.satellites) {
        EXPECT_EQ(s.number, 0);
    }
}

TEST(NmeaParser, GsaListsUsedSatellitesSlotBySlot) {
    Parsed p = parse(nmea("GPGSA,A,3,01,,,,13,20,22,,,,28,,3.1,2.1,2.0"));
    EXPECT_EQ(p.table.positioningMode, 3);
    EXPECT_EQ(p.table.usedCount, 5);
    const int32_t expected[12] = {1, 0, 0, 0, 13, 20, 22, 0, 0, 0, 28, 0};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(p.table.usedNumbers[i], expected[i]) << i;
    }
    EXPECT_EQ(p.fix.dop, 18);  // "2.1": its first two characters, the point counting as -2
}

TEST(NmeaParser, AverageLevelCountsSatellitesWithoutRatioInTheDivisor) {
    std::string burst = nmea(kGga) + nmea("GPGSV,1,1,03,01,40,083,46,02,17,308,,12,07,344,39");
    Parsed p = parse(burst);
    EXPECT_EQ(p.table.count, 3);
    EXPECT_EQ(p.fix.averageLevel, (46 + 39) / 3);
}

// The multi-system rules on the first bursts of the SiRFstarV capture.
TEST(NmeaParser, TalkersOfAMultiSystemReceiver) {
    std::string first = nmea("GPGGA,020935.000,4404.1351,N,12118.8556,W,1,08,0.9,1123.9,M,-19.6,M,,0000") +
                        nmea("GLGGA,020935.000,4404.1351,N,12118.8556,W,1,02,0.9,1123.9,M,-19.6,M,,0000") +
                        nmea("GNGSA,A,3,15,17,30,28,01,19,24,11,,,,,1.8,0.9,1.5") +
                        nmea("GNGSA,A,3,73,82,,,,,,,,,,,1.8,0.9,1.5") +
                        nmea("GNRMC,020935.000,A,4404.1351,N,12118.8556,W,0.04,359.11,050219,,,A");
    Parsed p = parse(first);
    EXPECT_EQ(p.fix.satellitesUsed, 10);
    EXPECT_EQ(p.table.usedCount, 10);
    const int32_t used[12] = {15, 17, 30, 28, 1, 19, 24, 11, 73, 82, 0, 0};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(p.table.usedNumbers[i], used[i]) << i;
    }
    EXPECT_EQ(p.fix.latitude, 44 * geostore::kUnitsPerDegree + 4 * 15360 + 135 * 15360 / 1000);
    EXPECT_EQ(p.fix.longitude, -(121 * geostore::kUnitsPerDegree + 18 * 15360 + 855 * 15360 / 1000));
    EXPECT_EQ(p.fix.velocity, 0);
    EXPECT_EQ(p.fix.direction, 359);
    EXPECT_EQ(p.fix.altitude, 1123);
    EXPECT_EQ(p.fix.time.year, 2019);

    // Seventeen used satellites: the first twelve are kept. GLONASS GSV stays out of the table.
    std::string later = nmea("GPGGA,020958.000,4404.1352,N,12118.8557,W,1,10,0.7,1123.8,M,-19.6,M,,0000") +
                        nmea("GLGGA,020958.000,4404.1352,N,12118.8557,W,1,07,0.7,1123.8,M,-19.6,M,,0000") +
                        nmea("GNGSA,A,3,15,17,30,28,01,19,18,11,06,24,,,1.1,0.7,0.9") +
                        nmea("GNGSA,A,3,73,82,71,72,80,83,81,,,,,,1.1,0.7,0.9") +
                        nmea("GPGSV,1,1,02,15,29,271,37,17,81,131,33") +
                        nmea("GLGSV,1,1,02,73,47,322,36,82,55,053,29");
    Parsed q = parse(later);
    EXPECT_EQ(q.fix.satellitesUsed, 17);
    EXPECT_EQ(q.table.usedCount, 12);
    EXPECT_EQ(q.table.usedNumbers[10], 73);
    EXPECT_EQ(q.table.usedNumbers[11], 82);
    EXPECT_EQ(q.table.count, 2);
    EXPECT_EQ(q.table.satellites[0].number, 15);
    EXPECT_EQ(q.table.satellites[1].number, 17);

    // A combined GGA gives its own count; GP and a later GP GSA restart the list.
    Parsed gn = parse(nmea("GPGGA,020935.000,4404.1351,N,12118.8556,W,1,08,0.9,1.0,M,,,,") +
                      nmea("GNGGA,020935.000,4404.1351,N,12118.8556,W,1,09,0.9,1.0,M,,,,") +
                      nmea("GLGSA,A,3,73,82,,,,,,,,,,,1.8,0.9,1.5") + nmea("GPGSA,A,3,15,,,,,,,,,,,,1.8,0.9,1.5"));
    EXPECT_EQ(gn.fix.satellitesUsed, 9);
    EXPECT_EQ(gn.table.usedCount, 1);
    EXPECT_EQ(gn.table.usedNumbers[0], 15);

    // Unknown talkers are ignored.
    EXPECT_EQ(parse(nmea("BDGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")).fix.latitude, 0);
}

TEST(NmeaParser, NumberHelpers) {
    EXPECT_EQ(ParseDecimal("022", 3), 22);
    EXPECT_EQ(ParseDecimal("1.", 2), 8);  // the point counts as -2
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {{"022.4", true, 22}, {"-5.7", true, -5}, {".5", true, 0}, {"0", true, 0}, {"", false, 0},
                 {"-", false, 0},     {"1.2.3", false, 0}, {"12a", false, 0}, {"9999999999", false, 0}};
    for (const auto& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(ParseWholeNumber(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(FixRecord, AutomationDates) {
    SystemTime t;
    t.hour = 12;
    EXPECT_DOUBLE_EQ(ToAutomationDate(t), 0.5);  // no date: the time of day alone
    t = SystemTime{2000, 1, 0, 1, 6, 0, 0, 0};
    EXPECT_DOUBLE_EQ(ToAutomationDate(t), 36526.25);
    t = SystemTime{1899, 12, 0, 30, 0, 0, 0, 0};
    EXPECT_DOUBLE_EQ(ToAutomationDate(t), 0.0);
    t = SystemTime{2001, 2, 0, 29, 0, 0, 0, 0};  // no such day
    EXPECT_DOUBLE_EQ(ToAutomationDate(t), 0.0);
}

namespace {

struct Outcome {
    bool position;
    int32_t velocity, direction;
    uint16_t second;
};

Outcome outcomeOf(const std::string& burst) {
    Parsed p = parse(burst);
    return {p.fix.hasPosition(), p.fix.velocity, p.fix.direction, p.fix.time.second};
}

}  // namespace

// What each sentence type's own word on the fix gives: a position, or its time alone.
TEST(NmeaParser, OnlySentencesThatSayTheFixIsValidGiveAPosition) {
    struct Case {
        std::string body;
        bool position;
        int32_t velocity, direction;
    } cases[] = {
        {"GPGGA,123519,4807.038,N,01131.000,E,0,08,0.9,545.4,M,46.9,M,,", false, -1, -1},
        {"GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", true, -1, -1},
        {"GPGGA,123519,4807.038,N,01131.000,E,2,08,0.9,545.4,M,46.9,M,,", true, -1, -1},
        {"GPGGA,123519,4807.038,N,01131.000,E,6,08,0.9,545.4,M,46.9,M,,", true, -1, -1},   // estimated
        {"GPGGA,123519,4807.038,N,01131.000,E,8,08,0.9,545.4,M,46.9,M,,", false, -1, -1},  // simulation
        {"GPGGA,123519,4807.038,N,01131.000,E,,08,0.9,545.4,M,46.9,M,,", false, -1, -1},
        {"GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", true, 40, 84},
        {"GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", false, -1, -1},
        {"GPRMC,123519,,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", false, -1, -1},
        {"GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A", true, 40, 84},
        {"GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,E", true, 40, 84},
        {"GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,S", false, -1, -1},
        {"GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,N", false, -1, -1},
        {"GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,D,V", true, 40, 84},
        {"GPGLL,4807.038,N,01131.000,E,123519,A,A", true, -1, -1},
        {"GPGLL,4807.038,N,01131.000,E,123519,V,N", false, -1, -1},
        {"GPGLL,4807.038,N,01131.000,E,123519,A,S", false, -1, -1},
        {"GPGLL,4807.038,N,01131.000,E,123519,A,N", false, -1, -1},
        {"GPGLL,4807.038,N,01131.000,E,123519,A,E", true, -1, -1},
        {"GPGLL,4807.038,N,01131.000,E", true, -1, -1},  // the older form: no time, no status
        {"GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A", false, 10, 54},
        {"GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,N", false, -1, -1},
        {"GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,S", false, -1, -1},
    };
    for (const auto& c : cases) {
        Outcome o = outcomeOf(nmea(c.body));
        EXPECT_EQ(o.position, c.position) << c.body;
        EXPECT_EQ(o.velocity, c.velocity) << c.body;
        EXPECT_EQ(o.direction, c.direction) << c.body;
        if (c.body.find("123519") != std::string::npos) {
            EXPECT_EQ(o.second, 19) << c.body << ": the time counts whatever the status";
        }
    }
    // Without a fix the record keeps what the measurement started from.
    Parsed noFix = parse(nmea("GPGGA,123519,4807.038,N,01131.000,E,0,05,0.9,545.4,M,46.9,M,,") +
                         nmea("GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"));
    EXPECT_EQ(noFix.fix.latitude, 0);
    EXPECT_EQ(noFix.fix.longitude, 0);
    EXPECT_EQ(noFix.fix.altitude, -1);
    EXPECT_EQ(noFix.fix.satellitesUsed, 5);
    EXPECT_EQ(noFix.fix.time.year, 1994);
    // A void sentence of the same cycle undoes the position of a valid one, before or after it.
    Parsed mixed = parse(nmea(kGga) + nmea("GPRMC,123519,V,,,,,,,230394,,"));
    EXPECT_FALSE(mixed.fix.hasPosition());
    EXPECT_EQ(mixed.fix.altitude, -1);
    EXPECT_EQ(mixed.fix.satellitesUsed, 8);
}

// One epoch of a receiver is one burst: a single sentence that says the receiver has no fix, or
// is simulating one, outweighs every other sentence of the burst, in any order.
TEST(NmeaParser, AnySentenceThatSaysNoFixMakesTheWholeBurstNoFix) {
    const std::string gga = nmea(kGga);
    const std::string rmcValid = nmea("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A");
    const std::string gsa3 = nmea("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1");
    const struct Case {
        const char* what;
        std::string burst;
        bool position;
        int32_t mode;  // the positioning mode the burst's GSA gives, 0 without one
    } cases[] = {
        {"valid GGA, RMC and 3-D GSA", gga + rmcValid + gsa3, true, 3},
        {"GSA of fix mode 1", gga + nmea("GPGSA,A,1,,,,,,,,,,,,,0.0,0.0,0.0") + rmcValid, false, 1},
        {"GSA of 2-D", gga + nmea("GPGSA,A,2,04,05,09,,,,,,,,,,3.1,2.9,1.0") + rmcValid, true, 2},
        {"GGA of simulation", rmcValid + nmea("GPGGA,123519,4807.038,N,01131.000,E,8,08,0.9,545.4,M,46.9,M,,"), false,
         0},
        {"GGA of no fix after a valid RMC", rmcValid + nmea("GPGGA,123519,,,,,0,00,,,M,,M,,"), false, 0},
        {"RMC in simulator mode", gga + nmea("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,S"),
         false, 0},
        {"GLL void", gga + rmcValid + nmea("GPGLL,4807.038,N,01131.000,E,123519,V,N"), false, 0},
        {"VTG not valid", gga + nmea("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,N") + rmcValid, false, 0},
        {"estimated GGA and RMC",
         nmea("GPGGA,123519,4807.038,N,01131.000,E,6,08,0.9,545.4,M,46.9,M,,") +
             nmea("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,E"),
         true, 0},
        {"a GSA of another system of fix mode 1", gga + gsa3 + nmea("GLGSA,A,1,,,,,,,,,,,,,0.0,0.0,0.0") + rmcValid,
         true, 3},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.burst);
        EXPECT_EQ(p.fix.hasPosition(), c.position) << c.what;
        EXPECT_EQ(p.table.positioningMode, c.mode) << c.what;
        if (!c.position) {
            EXPECT_EQ(p.fix.latitude, 0) << c.what;
            EXPECT_EQ(p.fix.velocity, -1) << c.what;
            EXPECT_EQ(p.fix.direction, -1) << c.what;
            EXPECT_EQ(p.fix.altitude, -1) << c.what;
        }
        EXPECT_EQ(p.fix.time.second, 19) << c.what;
    }
    // The mode of an earlier burst's GSA does not speak for a burst without one.
    SatelliteTable table;
    FixRecord fix = FixRecord::prepared();
    ParseNmeaBuffer(gga + gsa3, fix, table);
    ASSERT_EQ(table.positioningMode, 3);
    fix = FixRecord::prepared();
    ParseNmeaBuffer(gga, fix, table);
    EXPECT_EQ(table.positioningMode, 0);
    EXPECT_TRUE(fix.hasPosition());
}

TEST(NmeaParser, GllIsAsPreciseAsTheRmcOfTheSameSecond) {
    // Each capture's GLL against the RMC of its cycle: the same second, or in the Garmin's
    // capture the second before (its GLL carries the next one), at the same position.
    int pairs = 0;
    for (const char* capture : {"garmin48", "nl402u"}) {
        std::ifstream in(torvek_testing::sourcePath("positioning/common/tests/data/nmea") /
                         (std::string(capture) + ".log"));
        std::string line, rmcTime;
        FixRecord rmc;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            line += "\r\n";
            if (line.compare(0, 6, "$GPRMC") == 0) {
                rmc = parse(line).fix;
                rmcTime = rmc.timeText;
            } else if (line.compare(0, 6, "$GPGLL") == 0) {
                FixRecord gll = parse(line).fix;
                if (gll.timeText != rmcTime && std::string(capture) != "garmin48") continue;
                EXPECT_EQ(gll.latitude, rmc.latitude) << line;
                EXPECT_EQ(gll.longitude, rmc.longitude) << line;
                ++pairs;
            }
        }
    }
    EXPECT_GE(pairs, 15);
    // Beyond the capture: a fourth fraction digit is dropped alike.
    Parsed gll = parse(nmea("GPGLL,5405.6089,N,01049.4799,E,104706.000,A,A"));
    Parsed rmc = parse(nmea("GPRMC,104706.000,A,5405.6089,N,01049.4799,E,0.24,18.02,240709,,,A"));
    EXPECT_EQ(gll.fix.latitude, 54 * geostore::kUnitsPerDegree + 5 * 15360 + 608 * 15360 / 1000);
    EXPECT_EQ(gll.fix.latitude, rmc.fix.latitude);
    EXPECT_EQ(gll.fix.longitude, rmc.fix.longitude);
}

// Fields with a right checksum whose numbers no receiver sends: each reads as empty, and none
// may overflow on the way (the sanitizer build runs these too).
TEST(NmeaParser, AbsurdNumbersReadAsEmpty) {
    const std::string huge = "99999999999999999999999999999";
    const std::string rmcHead = "GPRMC,123519,A,4807.038,N,01131.000,E,";
    Parsed speed = parse(nmea(rmcHead + huge + ".5," + huge + ",230394,,"));
    EXPECT_EQ(speed.fix.velocity, -1);
    EXPECT_EQ(speed.fix.direction, -1);
    EXPECT_EQ(speed.fix.latitude, 44344903);
    for (const char* knots : {"2147483647", "1159535", "10000", "-1"}) {
        EXPECT_EQ(parse(nmea(rmcHead + knots + ",361,230394,,")).fix.velocity, -1) << knots;
    }
    EXPECT_EQ(parse(nmea(rmcHead + "9999.9,360,230394,,")).fix.velocity, 9999 * 1852 / 1000);
    EXPECT_EQ(parse(nmea(rmcHead + "9999.9,360,230394,,")).fix.direction, 360);
    EXPECT_EQ(parse(nmea("GPVTG,-5.0,T,,M,," + huge + ",N," + huge + ",K,A")).fix.velocity, -1);
    EXPECT_EQ(parse(nmea("GPVTG,-5.0,T,,M,," + huge + ",N," + huge + ",K,A")).fix.direction, -1);

    // Such a sentence beside a good one of the same burst: the good position stands, whichever
    // comes first.
    const std::string rmc = nmea("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    const std::string spoilt =
        nmea("GPGGA,123519," + std::string(300, '7') + ",N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    for (const std::string& burst : {rmc + spoilt, spoilt + rmc}) {
        const Parsed both = parse(burst);
        EXPECT_EQ(both.fix.latitude, parse(rmc).fix.latitude);
        EXPECT_EQ(both.fix.longitude, parse(rmc).fix.longitude);
        EXPECT_TRUE(both.fix.positionSaid);
    }

    Parsed gga =
        parse(nmea("GPGGA," + huge + "," + huge + ".038,N," + huge + ",E,1," + huge + ",0.9," + huge + ",M,,M,,"));
    EXPECT_EQ(gga.fix.latitude, -1);
    EXPECT_EQ(gga.fix.longitude, -1);
    EXPECT_EQ(gga.fix.altitude, -1);
    EXPECT_EQ(gga.fix.satellitesUsed, 0);
    EXPECT_EQ(gga.fix.timeText[0], '\0');
    EXPECT_EQ(parse(nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,-2147483648,M,,M,,")).fix.altitude, -1);
    EXPECT_EQ(parse(nmea("GPGGA,253519,4807.038,N,01131.000,E,1,08,0.9,1,M,,M,,")).fix.timeText[0], '\0');

    Parsed gsv = parse(nmea("GPGSV,1,1," + huge + ",01,40,083,46,02,17,308,41") +
                       nmea("GPGSV,1,1,02," + huge + "," + huge + "," + huge + "," + huge + ",07,91,361,100"));
    EXPECT_EQ(gsv.table.count, 2);  // from the second message only
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(gsv.table.satellites[i].number, i == 0 ? 1 : 7);
        EXPECT_EQ(gsv.table.satellites[i].elevation, i == 0 ? 40 : 17);
        EXPECT_EQ(gsv.table.satellites[i].azimuth, i == 0 ? 83 : 308);
        EXPECT_EQ(gsv.table.satellites[i].snr, 0);
    }
    Parsed gsa = parse(nmea("GPGSA,A,9," + huge + ",2147483648,05,,,,,,,,,," + huge + "," + huge + ",1.0"));
    EXPECT_EQ(gsa.table.positioningMode, 0);
    EXPECT_EQ(gsa.table.usedCount, 1);
    EXPECT_EQ(gsa.table.usedNumbers[2], 5);
    EXPECT_EQ(gsa.fix.dop, 99);  // the receivers' two-character reading, bounded by its width

    Parsed zda = parse(nmea("GPZDA,201530.00,99,99," + huge + ",00,00"));
    EXPECT_EQ(zda.fix.time.day, 0);
    EXPECT_EQ(zda.fix.time.month, 0);
    EXPECT_EQ(zda.fix.time.year, 0);
    EXPECT_EQ(zda.fix.time.second, 30);
    Parsed date = parse(nmea(rmcHead + "0,0,993394,,"));
    EXPECT_EQ(date.fix.time.year, 0);

    // The helpers themselves.
    EXPECT_EQ(ParseDecimal(huge.c_str(), static_cast<int32_t>(huge.size())), 0);
    EXPECT_EQ(ParseDecimal("\xff\xff\xff\xff\xff\xff\xff\xff\xff", 9), 0);
    int32_t v = 7;
    EXPECT_FALSE(ParseWholeNumber("2147483648", v));
    EXPECT_FALSE(ParseWholeNumber(huge, v));
    EXPECT_TRUE(ParseWholeNumber("000000000000000999999999.9", v));
    EXPECT_EQ(v, 999999999);
    EXPECT_EQ(ParseCoordinate(huge + ".5", 180), -1);
    EXPECT_EQ(ParseCoordinate("00000000000000004807.038", 90), 44344903);

    // A table with ratios no parser gives still averages without overflow.
    FixRecord fix;
    fix.latitude = fix.longitude = 1;
    SatelliteTable table;
    table.count = 12;
    for (auto& s : table.satellites) s.snr = INT32_MAX;
    EXPECT_EQ(AverageLevel(fix, table), INT32_MAX);
}

// Sentences without a checksum: whole ones are read, to their last field; cut ones are not.
TEST(NmeaParser, SentencesWithoutChecksumAreReadOnlyWhole) {
    struct Case {
        std::string line;
        int32_t latitude, velocity;
    } cases[] = {
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W\r\n", 44344903, 40},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A\r\n", 44344903, 40},
        {"$GPRMC,123519,A,4807.038,S,01131.000,E,022.4,084.4,230394,003.1\r\n", 0, -1},  // field count
        {"$GPRMC,123519,A,4807.038,S,01131.000,E,022.4,084.4,2303\r\n", 0, -1},
        {"$GPRMC,123519,A,4807.0x8,N,01131.000,E,022.4,084.4,230394,003.1,W\r\n", 0, -1},  // no number
        {"$GPRMC,123519,A,4807.038,Q,01131.000,E,022.4,084.4,230394,003.1,W\r\n", 0, -1},  // no hemisphere
        {"$GPGLL,4807.038,S,01131.000,W\r\n", -44344903, -1},
        {"$GPGLL,4807.038,S,01131.000,\r\n", 0, -1},  // a cut older GLL: never a mirrored position
        {"$GPGLL,4807.038,S,01131.000\r\n", 0, -1},
        {"$GPGLL,4807.038,S,01131.000,W,123519,A\r\n", -44344903, -1},
        {"$GPGLL,4807.038,S,01131.000,W,123519,\r\n", 0, -1},
        {"$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K\r\n", 0, 10},
        {"$GPVTG,054.7,T,034.4,M,005.5,N,010.2\r\n", 0, -1},
        // A checksum that is present must be one.
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*\r\n", 0, -1},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6\r\n", 0, -1},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6G\r\n", 0, -1},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A0\r\n", 0, -1},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n", 44344903, 40},
        // A sentence cut by the start of the next one on the same line.
        {"$GPRMC,123519,A,4807.038,S,011$GPGLL,4807.038,N,01131.000,E\r\n", 44344903, -1},
    };
    for (const auto& c : cases) {
        Parsed p = parse(c.line);
        EXPECT_EQ(p.fix.latitude, c.latitude) << c.line;
        EXPECT_EQ(p.fix.velocity, c.velocity) << c.line;
    }
}

namespace {

// The capture's sentence lines, CR LF ended.
std::vector<std::string> captureSentences(const std::string& capture) {
    std::ifstream in(torvek_testing::sourcePath("positioning/common/tests/data/nmea") / (capture + ".log"));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '$') lines.push_back(line + "\r\n");
    }
    return lines;
}

}  // namespace

// Every sentence of the captures, its checksum taken off and then cut at every length (as an
// unplugged receiver or an overrun buffer leaves it): what a cut sentence gives is either
// nothing or exactly what the whole one gives, never a position in the other hemisphere.
TEST(NmeaParser, ACutSentenceNeverGivesAnotherPosition) {
    size_t whole = 0, cuts = 0, taken = 0;
    for (const char* capture : {"garmin48", "haicom-305N", "mtk-3301", "nl402u", "sirfstarv-nmea", "tn200"}) {
        for (const std::string& line : captureSentences(capture)) {
            const size_t star = line.find('*');
            if (star == std::string::npos) continue;
            const std::string body = line.substr(0, star);
            const Parsed full = parse(body + "\r\n");
            const Parsed checked = parse(line);
            EXPECT_EQ(full.fix.latitude, checked.fix.latitude) << line;
            EXPECT_EQ(full.fix.longitude, checked.fix.longitude) << line;
            EXPECT_EQ(full.fix.velocity, checked.fix.velocity) << line;
            if (!full.fix.hasPosition()) continue;
            ++whole;
            for (size_t length = 1; length < body.size(); ++length) {
                const Parsed cut = parse(body.substr(0, length) + "\r\n");
                ++cuts;
                if (cut.fix.latitude == 0 && cut.fix.longitude == 0) continue;
                ++taken;
                EXPECT_EQ(cut.fix.latitude, full.fix.latitude) << body.substr(0, length);
                EXPECT_EQ(cut.fix.longitude, full.fix.longitude) << body.substr(0, length);
            }
        }
    }
    EXPECT_GT(whole, 300u);
    EXPECT_GT(cuts, 10000u);
    EXPECT_GT(taken, 0u);  // cuts in a last field that is not read leave the sentence whole
}
