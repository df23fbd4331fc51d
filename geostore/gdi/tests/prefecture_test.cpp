/*
 * Checks the look-ups that turn a JIS prefecture number into a code, a name and a katakana
 * reading. Known values are compared first, then the limits of the range 1 to 47, and last the
 * whole range is walked for rules that must hold for each entry, such as distinct codes and
 * readings.
 */
#include "geostore/gdi/prefecture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(Prefecture, CodesAndNamesByJisCode) {
    struct Case {
        int jis;
        int code;
        const char* name;
    };
    const Case cases[] = {
        {1, 0x11, "北海道"}, {5, 0x22, "秋田県"}, {13, 0x36, "東京都"},   {19, 0x41, "山梨県"},
        {26, 0x74, "京都府"}, {34, 0x84, "広島県"}, {35, 0x85, "山口県"}, {47, 0xA8, "沖縄県"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetPrefCodeFromJISCode(c.jis), c.code) << c.jis;
        // Asserted first, because building a std::string from a null pointer is undefined.
        ASSERT_NE(GetPrefNameFromJISCode(c.jis), nullptr) << c.jis;
        EXPECT_EQ(std::string(GetPrefNameFromJISCode(c.jis)), c.name) << c.jis;
    }
}

TEST(Prefecture, OutsideOneToFortySevenGivesNothing) {
    // Both neighbours of the valid range, a negative number and one far above it.
    for (int jis : {0, 48, -1, 1000}) {
        EXPECT_EQ(GetPrefCodeFromJISCode(jis), 0) << jis;
        EXPECT_EQ(GetPrefNameFromJISCode(jis), nullptr) << jis;
        EXPECT_EQ(GetPrefReadingFromJISCode(jis), nullptr) << jis;
    }
}

TEST(Prefecture, ReadingsBesideTheNames) {
    const std::pair<int, const char*> cases[] = {{1, "ホッカイドウ"}, {13, "トウキョウト"}, {14, "カナガワケン"},
                                                 {26, "キョウトフ"},   {27, "オオサカフ"},   {31, "トットリケン"},
                                                 {47, "オキナワケン"}};
    for (const auto& [jis, reading] : cases) {
        ASSERT_NE(GetPrefReadingFromJISCode(jis), nullptr) << jis;
        EXPECT_EQ(std::string(GetPrefReadingFromJISCode(jis)), reading) << jis;
    }
    // Each reading is distinct and ends as its name does: 都 ト, 道 ドウ, 府 フ, 県 ケン.
    std::set<std::string> readings;
    for (int jis = 1; jis <= 47; ++jis) {
        const std::string name = GetPrefNameFromJISCode(jis), reading = GetPrefReadingFromJISCode(jis);
        EXPECT_TRUE(readings.insert(reading).second) << jis;
        // One kanji takes three bytes in UTF-8, so this is the last character: 東京都 gives 都.
        const std::string last = name.substr(name.size() - 3);
        const char* ending = last == "都" ? "ト" : last == "道" ? "ドウ" : last == "府" ? "フ" : "ケン";
        EXPECT_TRUE(reading.ends_with(ending)) << jis << " " << reading;
    }
}

TEST(Prefecture, EveryPrefectureHasItsOwnCodeInsideItsRegion) {
    std::set<int> codes;
    for (int jis = 1; jis <= 47; ++jis) {
        const int code = GetPrefCodeFromJISCode(jis);
        // The high four bits are the region and the low four the number inside it, both counted
        // from 1: 0x36 is number 6 in region 3.
        EXPECT_GE(code >> 4, 1) << jis;
        EXPECT_GE(code & 0xF, 1) << jis;
        EXPECT_TRUE(codes.insert(code).second) << "duplicate code for JIS " << jis;
    }
}

}  // namespace
