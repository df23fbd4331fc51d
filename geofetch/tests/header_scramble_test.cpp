#include "geofetch/tkcontrol/header_scramble.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace tkcontrol;

std::vector<uint8_t> descrambled(const std::vector<uint8_t>& block) {
    std::vector<uint8_t> header(block.begin(), block.begin() + kHeaderBytes);
    descrambleHeader(header.data(), block.data() + kKeyOffset);
    return header;
}

TEST(HeaderScramble, DescramblingARescrambledHeaderGivesItBack) {
    std::mt19937 random(7);
    const std::vector<std::vector<uint8_t>> fillers = {
        {},                                  // empty: the fixed fallback
        std::vector<uint8_t>(5000, 0),       // no non-zero byte: the fallback too
        {0, 0, 3, 0},                        // one usable byte
        [&] { std::vector<uint8_t> v(10000); for (auto& b : v) b = static_cast<uint8_t>(random()); return v; }(),
    };
    for (size_t f = 0; f < fillers.size(); ++f) {
        for (int round = 0; round < 20; ++round) {
            std::vector<uint8_t> block(kHeaderBlockBytes, 0);
            for (size_t i = 0; i < 1024; ++i) block[i] = static_cast<uint8_t>(random());
            if (round == 0) std::fill(block.begin(), block.begin() + 1024, 0xFF);
            if (round == 1) std::fill(block.begin(), block.begin() + 1024, 0x00);
            const std::vector<uint8_t> plain(block.begin(), block.begin() + 1024);
            HeaderFiller filler(fillers[f], static_cast<uint32_t>(random()));
            RescrambleHeader(block.data(), filler);
            const auto back = descrambled(block);
            EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 1024), plain) << "filler " << f << " round " << round;
        }
    }
}

TEST(HeaderScramble, StoredFormHidesThePlainHeader) {
    std::vector<uint8_t> block(kHeaderBlockBytes, 0);
    std::memcpy(block.data(), "Torvek2", 7);
    std::vector<uint8_t> source(4096);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + 1);
    HeaderFiller filler(source, 99);
    RescrambleHeader(block.data(), filler);
    EXPECT_NE(std::memcmp(block.data(), "Torvek2", 7), 0);
}

TEST(HeaderScramble, MirrorBytesAreBitReversedIntoTheFirstHalf) {
    std::vector<uint8_t> header(kHeaderBytes, 0), key(kHeaderBytes, 0);
    header[2047] = 0x01;
    descrambleHeader(header.data(), key.data());
    EXPECT_EQ(header[0], 0x80);
    std::fill(header.begin(), header.end(), 0);
    header[2047] = 0x80;
    descrambleHeader(header.data(), key.data());
    EXPECT_EQ(header[0], 0x01);
    // The key block is combined in reverse order.
    std::fill(header.begin(), header.end(), 0);
    key[2047] = 0x5A;
    descrambleHeader(header.data(), key.data());
    EXPECT_EQ(header[0], 0x5A);
    EXPECT_EQ(reverseBits(0x01), 0x80);
    EXPECT_EQ(reverseBits(0xC4), 0x23);
}

TEST(HeaderScramble, FillerSkipsZeroBytesCyclically) {
    HeaderFiller filler({0, 5, 0, 7}, 3);
    EXPECT_EQ(filler.next(), 7);
    EXPECT_EQ(filler.next(), 5);
    EXPECT_EQ(filler.next(), 7);
    HeaderFiller empty({}, 0);
    for (int i = 0; i < 1000; ++i) EXPECT_NE(empty.next(), 0);
}

}  // namespace
