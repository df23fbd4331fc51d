#include "positioning/common/card_table.h"
#include "positioning/portgps/tests/port_gps_test_support.h"

#include <gtest/gtest.h>

#include <array>

using namespace positioning;
using namespace portgps_testing;

namespace {
// Identifiers 5, 6 and 8: the walk from 5 ends at the missing 7.
constexpr std::array<ModuleString, 3> kStrings = {{{5, "ALPHA_CARD"}, {6, "BETA_CARD"}, {8, "GAMMA_CARD"}}};
}  // namespace

TEST(CardTable, WithoutEntriesNoCardIsFound) {
    std::string description = "unchanged";
    EXPECT_EQ(FindPortFromResources(kStrings, 5, &description), -1);
    EXPECT_EQ(description, "unchanged");
    EXPECT_EQ(FindPortFromResources(kStrings, 1), -1);  // no string at all
}

TEST(CardTable, TheWalkAnswersTheFirstIdentifierWithAPort) {
    addCard("beta_card", 4, "Beta GPS");  // names compared without regard to case
    addCard("GAMMA_CARD", 9);
    addCard("ALPHA_CARD", -1);            // an entry without a port is no card
    std::string description;
    EXPECT_EQ(FindPortFromResources(kStrings, 5, &description), 4);
    EXPECT_EQ(description, "Beta GPS");
    EXPECT_EQ(FindPortFromResources(kStrings, 6), 4);
    EXPECT_EQ(FindPortFromResources(kStrings, 8), 9);

    addCard("ALPHA_CARD", 2);
    description.clear();
    EXPECT_EQ(FindPortFromResources(kStrings, 5, &description), 2);
    EXPECT_EQ(description, "");  // that entry has none
}

TEST(CardTable, PortsThatNameNoPortAndIdentifiersThatNameOtherKeysAreNoCards) {
    addCard("ALPHA_CARD", 0);
    addCard("BETA_CARD", 0xFFFFFFFFu);  // -1 as a DWORD
    EXPECT_EQ(FindPortFromResources(kStrings, 5), -1);
    addCard("X", 3);
    EXPECT_EQ(FindCardPort("X"), 3);
    EXPECT_EQ(FindCardPort("..\\Cards\\X"), -1);
    EXPECT_EQ(FindCardPort(""), -1);
}

TEST(CardTable, PortGpsLooksForItsCardFromItsFirstIdentifier) {
    EXPECT_EQ(CPortGpsDevice::DetectCard(), -1);
    addCard("I/O DATA PCGPS", 6);  // the device's name is the next string and is walked too
    EXPECT_EQ(CPortGpsDevice::DetectCard(), 6);
    addCard("SEIKO_EPSON-GPS_Card", 3);
    EXPECT_EQ(CPortGpsDevice::DetectCard(), 3);
}
