/*
 * Checks the fixed-width little-endian readers and writers against spelled-out bytes and by round
 * trip, then the appenders for byte vectors and strings, and the tag built from four characters.
 */
#include "platform/framework/little_endian.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace framework;

// Fields sit at odd offsets in the formats, so each is read and written one byte past alignment.
TEST(LittleEndian, ReadsAndWritesLowByteFirst) {
    uint8_t b[12] = {};
    writeU16LE(b + 1, 0xA1B2);
    writeU32LE(b + 3, 0xC1D2E3F4);
    // The leading 0 is the byte before the first field, which must stay untouched.
    const uint8_t expected[] = {0, 0xB2, 0xA1, 0xF4, 0xE3, 0xD2, 0xC1};
    EXPECT_EQ(std::memcmp(b, expected, sizeof expected), 0);
    EXPECT_EQ(readU16LE(b + 1), 0xA1B2);
    EXPECT_EQ(readU32LE(b + 3), 0xC1D2E3F4u);

    // Eight bytes from offset 3 end at b[10], so they overwrite the 32-bit field and still fit the
    // buffer.
    writeU64LE(b + 3, 0x0102030405060708ull);
    EXPECT_EQ(b[3], 0x08);
    EXPECT_EQ(b[10], 0x01);
    EXPECT_EQ(readU64LE(b + 3), 0x0102030405060708ull);
}

TEST(LittleEndian, SignedFieldsKeepTheirSign) {
    const struct { int32_t value; } cases[] = {{0}, {1}, {-1}, {INT32_MIN}, {INT32_MAX}, {-123456789}};
    for (const auto& c : cases) {
        uint8_t b[4];
        writeI32LE(b, c.value);
        EXPECT_EQ(readI32LE(b), c.value);
    }
    uint8_t b[2];
    // In two's complement -2 is 0xFFFE, so 0xFE comes first.
    writeI16LE(b, -2);
    EXPECT_EQ(b[0], 0xFE);
    EXPECT_EQ(b[1], 0xFF);
    EXPECT_EQ(readI16LE(b), -2);
}

TEST(LittleEndian, AppendsToBytesAndText) {
    std::vector<uint8_t> bytes{0x55};
    appendU16LE(bytes, 0x1234);
    appendU32LE(bytes, 0x89ABCDEF);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x55, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89}));

    std::string text;
    // The bytes are 41 00 FF 80: a zero must not end the text, nor a high byte spill its sign into
    // its neighbours.
    appendU32LE(text, 0x80FF0041);
    ASSERT_EQ(text.size(), 4u);
    EXPECT_EQ(readU32LE(reinterpret_cast<const uint8_t*>(text.data())), 0x80FF0041u);
}

TEST(LittleEndian, TagCharactersLandInFileOrder) {
    static_assert(tagLE("PTFF") == 0x46465450);
    uint8_t b[4];
    writeU32LE(b, tagLE("OCSB"));
    EXPECT_EQ(std::memcmp(b, "OCSB", 4), 0);
}

}  // namespace
