/*
 * Checks the text and binary forms of a GUID: parsing at compile time and run time, printing,
 * refusal of malformed text and the sixteen-byte layout.
 */
#include "platform/com/guid.h"

#include <gtest/gtest.h>

namespace {

constexpr com::GUID kDispatch = com::guid("{00020400-0000-0000-C000-000000000046}");

TEST(Guid, ParsesAndPrintsTheRegistryForm) {
    EXPECT_EQ(kDispatch.Data1, 0x00020400u);
    EXPECT_EQ(kDispatch.Data4[0], 0xC0);
    EXPECT_EQ(kDispatch.Data4[7], 0x46);
    EXPECT_EQ(kDispatch.toString(), "{00020400-0000-0000-C000-000000000046}");
    // Lower-case digits parse, and printing gives them back in upper case.
    auto g = com::GUID::parse("{b196b283-bab4-101a-b69c-00aa00341d07}");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->toString(), "{B196B283-BAB4-101A-B69C-00AA00341D07}");
    // The braces may be left out, but only as a pair: a lone closing brace is among the refused
    // texts below.
    EXPECT_EQ(com::GUID::parse("B196B283-BAB4-101A-B69C-00AA00341D07"), g);
}

TEST(Guid, RejectsMalformedText) {
    for (const char* bad : {"", "{}", "{B196B283-BAB4-101A-B69C-00AA00341D0}", "{B196B283-BAB4-101A-B69C00AA00341D07}",
                            "{B196B283-BAB4-101A-B69C-00AA00341D0G}", "B196B283-BAB4-101A-B69C-00AA00341D07}",
                            "(B196B283-BAB4-101A-B69C-00AA00341D07)"}) {
        EXPECT_FALSE(com::GUID::parse(bad)) << bad;
    }
    // Starts as a real id, so the null check shows that a failed lookup clears its output.
    com::CLSID c = kDispatch;
    EXPECT_EQ(com::CLSIDFromString("lumvix.SpotObject", &c), com::CO_E_CLASSSTRING);
    EXPECT_TRUE(c.isNull());
}

TEST(Guid, BinaryLayoutIsLittleEndianPartsThenBytes) {
    auto g = com::guid("{00112233-4455-6677-8899-AABBCCDDEEFF}");
    auto b = com::guidToBytes(g);
    // Data1 00112233 becomes 33 22 11 00 and both 16-bit parts are swapped likewise, while the
    // last eight bytes keep their text order.
    const uint8_t expected[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                  0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_TRUE(std::equal(b.begin(), b.end(), expected));
    EXPECT_EQ(com::guidFromBytes(b.data()), g);
}

}  // namespace
