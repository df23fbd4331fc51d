#include "programkit/dib.h"

#include "platform/framework/little_endian.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A packed DIB: header, a colour table of `tableEntries` entries, `pixelBytes` bytes of pixels.
std::vector<uint8_t> makeDib(uint32_t headerSize, int32_t width, int32_t height, uint16_t bits, uint32_t used,
                             uint32_t tableEntries, uint32_t pixelBytes) {
    const uint32_t entrySize = headerSize == torvek::kDibCoreHeaderSize ? 3 : 4;
    std::vector<uint8_t> dib(headerSize + tableEntries * entrySize + pixelBytes, 0);
    uint8_t* p = dib.data();
    framework::writeU32LE(p, headerSize);
    if (headerSize == torvek::kDibCoreHeaderSize) {
        framework::writeU16LE(p + 4, static_cast<uint16_t>(width));
        framework::writeU16LE(p + 6, static_cast<uint16_t>(height));
        framework::writeU16LE(p + 8, 1);
        framework::writeU16LE(p + 10, bits);
    } else {
        framework::writeU32LE(p + 4, static_cast<uint32_t>(width));
        framework::writeU32LE(p + 8, static_cast<uint32_t>(height));
        framework::writeU16LE(p + 12, 1);
        framework::writeU16LE(p + 14, bits);
        framework::writeU32LE(p + 32, used);
    }
    return dib;
}

struct DibCase {
    const char* name;
    uint32_t headerSize;
    uint16_t bits;
    uint32_t used;
    uint32_t colors;
    uint64_t paletteSize;
};

const DibCase kDibs[] = {
    {"info 1 bit", 40, 1, 0, 2, 8},
    {"info 4 bits", 40, 4, 0, 16, 64},
    {"info 8 bits", 40, 8, 0, 256, 1024},
    {"info 24 bits", 40, 24, 0, 0, 0},
    {"info 8 bits, 20 used", 40, 8, 20, 20, 80},
    {"info 24 bits, 5 used", 40, 24, 5, 5, 20},
    {"larger info header", 108, 4, 0, 16, 64},
    {"core 1 bit", 12, 1, 0, 2, 6},
    {"core 4 bits", 12, 4, 0, 16, 48},
    {"core 8 bits", 12, 8, 0, 256, 768},
    {"core 24 bits", 12, 24, 0, 0, 0},
};

TEST(Dib, HeadersGiveSizesTableAndPixels) {
    for (const DibCase& c : kDibs) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> dib = makeDib(c.headerSize, 7, 5, c.bits, c.used, c.colors, 40);
        EXPECT_EQ(torvek::DIBNumColors(dib), c.colors);
        EXPECT_EQ(torvek::DIBPaletteSize(dib), c.paletteSize);
        EXPECT_EQ(torvek::DibWidth(dib), 7);
        EXPECT_EQ(torvek::DibHeight(dib), 5);
        EXPECT_EQ(torvek::DibBits(dib), dib.data() + c.headerSize + c.paletteSize);
        // The colour table one byte short.
        if (c.paletteSize > 0) {
            const std::vector<uint8_t> cut(dib.begin(), dib.begin() + c.headerSize + c.paletteSize - 1);
            EXPECT_EQ(torvek::DibBits(cut), nullptr);
            EXPECT_EQ(torvek::DIBNumColors(cut), c.colors);  // the header itself is whole
        }
    }
}

TEST(Dib, TopDownAndWideInfoHeadersKeepTheirSigns) {
    const std::vector<uint8_t> dib = makeDib(40, 70000, -3, 24, 0, 0, 0);
    EXPECT_EQ(torvek::DibWidth(dib), 70000);
    EXPECT_EQ(torvek::DibHeight(dib), -3);
    EXPECT_EQ(torvek::DibBits(dib), dib.data() + 40);
}

TEST(Dib, DamagedHeadersAnswerNothing) {
    const std::vector<uint8_t> info = makeDib(40, 7, 5, 8, 0, 256, 0);
    const std::vector<uint8_t> core = makeDib(12, 7, 5, 8, 0, 256, 0);
    const std::vector<std::vector<uint8_t>> damaged = {
        {},
        {40, 0},
        std::vector<uint8_t>(info.begin(), info.begin() + 39),  // info header cut short
        std::vector<uint8_t>(core.begin(), core.begin() + 11),  // core header cut short
        makeDib(20, 7, 5, 8, 0, 0, 64),                         // no header has that size
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(torvek::DIBNumColors(damaged[i]), std::nullopt);
        EXPECT_EQ(torvek::DIBPaletteSize(damaged[i]), std::nullopt);
        EXPECT_EQ(torvek::DibWidth(damaged[i]), std::nullopt);
        EXPECT_EQ(torvek::DibBits(damaged[i]), nullptr);
    }
    // A used-colours count far beyond the bytes: the table cannot fit.
    const std::vector<uint8_t> huge = makeDib(40, 7, 5, 8, 0xFFFFFFFF, 0, 100);
    EXPECT_EQ(torvek::DIBPaletteSize(huge), uint64_t(0xFFFFFFFF) * 4);
    EXPECT_EQ(torvek::DibBits(huge), nullptr);
}

}  // namespace
