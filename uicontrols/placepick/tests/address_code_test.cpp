// What the address search control reads from a hit's ID text, and the coordinate texts it shows.
#include "uicontrols/placepick/address_code.h"
#include "uicontrols/placepick/coordinate_text.h"

#include <gtest/gtest.h>

namespace {

using placepick::CAddressCode;

TEST(AddressCode, ReadsTheClassNameAndUpToEightCodes) {
    struct Case {
        const char* id;
        const char* className;
        std::vector<std::string> codes;  // L1 ... as far as given; the rest empty
        int32_t level;
    } cases[] = {
        {"lumvix.SpotObject\t01\t13\t0101\t0001\t0002\t0\t\t\t", "lumvix.SpotObject",
         {"01", "13", "0101", "0001", "0002", "0", "", ""}, 4},
        {"lumvix.SpotObject\t01\t13\t0\t", "lumvix.SpotObject", {"01", "13", "0"}, 1},
        // The text after the last tab counts when something is there.
        {"lumvix.SpotObject\t01\t0", "lumvix.SpotObject", {"01", "0"}, 0},
        // Codes are taken whole, whatever their length; "00" and "0000" are not "0".
        {"lumvix.SpotObject\t01\t00\t00000\t0000\t0\t", "lumvix.SpotObject", {"01", "00", "00000", "0000", "0"}, 3},
        // Only eight codes: a ninth field is not read.
        {"X\t1\t2\t3\t4\t5\t6\t7\t8\t0\t", "X", {"1", "2", "3", "4", "5", "6", "7", "8"}, -1},
        {"X\t1\t2\t3\t4\t5\t6\t7\t0\t", "X", {"1", "2", "3", "4", "5", "6", "7", "0"}, 6},
        // A missing or empty L1 counts as "0".
        {"SpotDirectoryService.StreetDirectory.1", "SpotDirectoryService.StreetDirectory.1", {"0"}, -1},
        {"lumvix.SpotObject\t\t13\t0\t", "lumvix.SpotObject", {"0", "13", "0"}, -1},
        {"", "lumvix.SpotObject", {"0"}, -1},
        // Not a tab: one class name.
        {"lumvix.SpotObject 01 0", "lumvix.SpotObject 01 0", {"0"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const CAddressCode code = CAddressCode::parse(c.id);
        EXPECT_EQ(code.className(), c.className);
        for (int level = 1; level <= CAddressCode::kLevels; ++level) {
            const std::string expected = level <= static_cast<int>(c.codes.size()) ? c.codes[level - 1] : "";
            EXPECT_EQ(code.code(level), expected) << "L" << level;
        }
        EXPECT_EQ(code.level(), c.level);
    }
}

TEST(AddressCode, CutsALongClassNameAtTwoHundredFiftyFiveCharacters) {
    std::string name;
    for (int i = 0; i < 300; ++i) name += "地";
    const CAddressCode code = CAddressCode::parse(name + "\t13\t0\t");
    std::string expected;
    for (int i = 0; i < 255; ++i) expected += "地";
    EXPECT_EQ(code.className(), expected);
    EXPECT_EQ(code.code(1), "13");
    EXPECT_EQ(code.level(), 0);
}

TEST(AddressCode, CoordinateTextsCarryTenthsOfASecond) {
    // 35°37'47.5" N and 139°45'30.0" E in 1/256 arc-second.
    const int32_t latitude = ((35 * 60 + 37) * 60 + 47) * 256 + 128;
    const int32_t longitude = ((139 * 60 + 45) * 60 + 30) * 256;
    EXPECT_EQ(placepick::InternalFormatLatitude(latitude), "N35.37.47.5");
    EXPECT_EQ(placepick::InternalFormatLongitude(longitude), "E139.45.30.0");
    EXPECT_EQ(placepick::InternalFormatLatitude(-latitude), "S35.37.47.5");
    EXPECT_EQ(placepick::InternalFormatLongitude(-longitude), "W139.45.30.0");
}

}  // namespace
