/*
 * Checks the palette reader against an image built in memory. One test reads the intact image; the
 * other damages a fresh copy in one way at a time and expects a refusal that leaves the caller's
 * palette as it was.
 */
#include "chartview/shared/riff_palette.h"
#include "platform/framework/little_endian.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using chartview::LogicalPalette;
using chartview::ParseRiffPalette;

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { framework::writeU32LE(&b[at], v); }
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { framework::writeU16LE(&b[at], v); }

// The palette resource as shipped: entry i is (i, 255 - i, i / 2, 0), flags 4 on the last one.
std::vector<uint8_t> sample() {
    // 24 bytes of headers and 256 entries of 4 bytes make 1048.
    std::vector<uint8_t> b(1048, 0);
    std::memcpy(&b[0], "RIFF", 4);
    // A RIFF length leaves out the tag and the length field themselves: 1048 - 8 = 1040.
    put32(b, 4, 1040);
    std::memcpy(&b[8], "PAL ", 4);
    std::memcpy(&b[12], "data", 4);
    // The chunk holds version and count, 4 bytes, and 1024 bytes of entries.
    put32(b, 16, 1028);
    put16(b, 20, 0x300);
    put16(b, 22, 256);
    for (int i = 0; i < 256; ++i) {
        // Entry 200 starts at byte 824 and gets red 200, green 55 and blue 100, three different
        // values that expose swapped channels.
        b[24 + 4 * i] = static_cast<uint8_t>(i);
        b[25 + 4 * i] = static_cast<uint8_t>(255 - i);
        b[26 + 4 * i] = static_cast<uint8_t>(i / 2);
    }
    // Byte 1047 is 24 + 4 * 255 + 3, the flags of entry 255 and the last byte of the image.
    b[1047] = 4;
    return b;
}

TEST(RiffPalette, ReadsTheSample) {
    auto bytes = sample();
    LogicalPalette palette;
    ASSERT_TRUE(ParseRiffPalette(bytes.data(), bytes.size(), palette));
    EXPECT_EQ(palette.version, 0x300);
    EXPECT_EQ(palette.count, 256);
    EXPECT_EQ(palette.entries[0].green, 255);
    EXPECT_EQ(palette.entries[200].red, 200);
    EXPECT_EQ(palette.entries[200].green, 55);
    EXPECT_EQ(palette.entries[200].blue, 100);
    EXPECT_EQ(palette.entries[255].flags, 4);
    EXPECT_EQ(palette.entries[254].flags, 0);
}

struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
};

TEST(RiffPalette, RejectsEveryOtherLayoutAndLeavesThePaletteAlone) {
    // The chunk length 0xFFFFFFFF also catches 32-bit sums that wrap: adding 20 to it gives 19,
    // which would pass a plain upper bound.
    const Damage damages[] = {
        {"short", [](auto& b) { b.resize(1047); }},
        {"long", [](auto& b) { b.push_back(0); }},
        {"empty", [](auto& b) { b.clear(); }},
        {"riff tag", [](auto& b) { b[0] = 'X'; }},
        {"riff length", [](auto& b) { put32(b, 4, 1041); }},
        {"form", [](auto& b) { std::memcpy(&b[8], "WAVE", 4); }},
        {"chunk tag", [](auto& b) { std::memcpy(&b[12], "DATA", 4); }},
        {"chunk length", [](auto& b) { put32(b, 16, 0xFFFFFFFF); }},
        {"version", [](auto& b) { put16(b, 20, 0x301); }},
        {"count", [](auto& b) { put16(b, 22, 16); }},
    };
    for (const Damage& d : damages) {
        auto bytes = sample();
        d.apply(bytes);
        LogicalPalette palette;
        // The sample has red 0 in entry 0 and a count of 256, so a partial write would change the
        // 77 or the count of 0.
        palette.entries[0].red = 77;
        EXPECT_FALSE(ParseRiffPalette(bytes.data(), bytes.size(), palette)) << d.name;
        EXPECT_EQ(palette.entries[0].red, 77) << d.name;
        EXPECT_EQ(palette.count, 0) << d.name;
    }
    LogicalPalette palette;
    // The size is right here, so only the null pointer can cause the refusal.
    EXPECT_FALSE(ParseRiffPalette(nullptr, 1048, palette));
}

}  // namespace
