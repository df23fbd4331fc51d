/*
 * Checks the big-endian field helpers by comparing raw bytes as well as reading values back, since
 * a reader and a writer with the same mistake would agree with each other.
 */
#include "geostore/byte_order.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace geostore;

// Fields sit at odd offsets in the map files, so each is read and written one byte past alignment.
TEST(BigEndian, ReadsAndWritesHighByteFirst) {
    // Byte 0 stays zero in the expected bytes, which shows that nothing is written before the
    // field.
    uint8_t b[8] = {};
    writeU16BE(b + 1, 0xA1B2);
    writeU32BE(b + 3, 0xC1D2E3F4);
    const uint8_t expected[] = {0, 0xA1, 0xB2, 0xC1, 0xD2, 0xE3, 0xF4};
    EXPECT_EQ(std::memcmp(b, expected, sizeof expected), 0);
    EXPECT_EQ(readU16BE(b + 1), 0xA1B2);
    EXPECT_EQ(readU32BE(b + 3), 0xC1D2E3F4u);
}

TEST(BigEndian, SignedFieldsKeepTheirSign) {
    const struct { int32_t value; } cases[] = {{0}, {1}, {-1}, {INT32_MIN}, {INT32_MAX}, {-123456789}};
    for (const auto& c : cases) {
        uint8_t b[4];
        writeI32BE(b, c.value);
        EXPECT_EQ(readI32BE(b), c.value);
    }
    uint8_t b[2];
    writeI16BE(b, -2);
    // -2 is 0xFFFE in 16 bits, high byte first.
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xFE);
    EXPECT_EQ(readI16BE(b), -2);
}

TEST(BigEndian, AppendsToBytesAndText) {
    std::vector<uint8_t> bytes{0x55};
    appendU16BE(bytes, 0x1234);
    appendU32BE(bytes, 0x89ABCDEF);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x55, 0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF}));

    std::string text;
    // The value holds a zero byte and bytes above 0x7F, so neither string termination nor signed
    // characters may disturb it.
    appendU32BE(text, 0x80FF0041);
    ASSERT_EQ(text.size(), 4u);
    EXPECT_EQ(readU32BE(reinterpret_cast<const uint8_t*>(text.data())), 0x80FF0041u);
}

TEST(BigEndian, OffsetTableEntriesOfEachWidth) {
    const uint8_t b[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(readUnsignedBE(b, 1), 0x12u);
    EXPECT_EQ(readUnsignedBE(b, 2), 0x1234u);
    EXPECT_EQ(readUnsignedBE(b, 4), 0x12345678u);
    // A width other than 1, 2 or 4 gives 0, not a partial read.
    EXPECT_EQ(readUnsignedBE(b, 3), 0u);
}

TEST(BigEndian, TagCharactersLandInFileOrder) {
    static_assert(tagBE("CTRL") == 0x4354524C);
    uint8_t b[4];
    writeU32BE(b, tagBE("MPUF"));
    EXPECT_EQ(std::memcmp(b, "MPUF", 4), 0);
}

}  // namespace
