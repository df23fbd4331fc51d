// The bitmap file header, byte for byte as the picture writers have always written it.
#include "platform/framework/bitmap_file_header.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

using Header = std::array<uint8_t, framework::kBitmapFileHeaderSize>;

TEST(BitmapFileHeader, WritesTheBytesOfTheFormerWriters) {
    struct Case {
        const char* what;
        uint32_t fileSize, pixelOffset;
        Header expected;
    };
    const Case cases[] = {
        // An 8-bit picture of 5 × 3 with two colours, as the older database's reader made it.
        {"two-colour picture", 86, 62, {'B', 'M', 0x56, 0, 0, 0, 0, 0, 0, 0, 0x3E, 0, 0, 0}},
        // An 8-bit packed bitmap of 8 × 8 with its full table, as the picture field wraps it.
        {"full colour table", 1142, 1078, {'B', 'M', 0x76, 0x04, 0, 0, 0, 0, 0, 0, 0x36, 0x04, 0, 0}},
        {"every size byte used",
         0xA1B2C3D4,
         0x01020304,
         {'B', 'M', 0xD4, 0xC3, 0xB2, 0xA1, 0, 0, 0, 0, 0x04, 0x03, 0x02, 0x01}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(framework::bitmapFileHeader(c.fileSize, c.pixelOffset), c.expected) << c.what;
        // Written in place over old bytes, the reserved words come out zero too.
        uint8_t buffer[framework::kBitmapFileHeaderSize + 2];
        std::memset(buffer, 0xEE, sizeof buffer);
        framework::writeBitmapFileHeader(buffer + 1, c.fileSize, c.pixelOffset);
        EXPECT_EQ(std::memcmp(buffer + 1, c.expected.data(), c.expected.size()), 0) << c.what;
        EXPECT_EQ(buffer[0], 0xEE) << c.what;
        EXPECT_EQ(buffer[framework::kBitmapFileHeaderSize + 1], 0xEE) << c.what;
    }
}

}  // namespace
