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
        ASSERT_NE(GetPrefNameFromJISCode(c.jis), nullptr) << c.jis;
        EXPECT_EQ(std::string(GetPrefNameFromJISCode(c.jis)), c.name) << c.jis;
    }
}

TEST(Prefecture, OutsideOneToFortySevenGivesNothing) {
    for (int jis : {0, 48, -1, 1000}) {
        EXPECT_EQ(GetPrefCodeFromJISCode(jis), 0) << jis;
        EXPECT_EQ(GetPrefNameFromJISCode(jis), nullptr) << jis;
    }
}

TEST(Prefecture, EveryPrefectureHasItsOwnCodeInsideItsRegion) {
    std::set<int> codes;
    for (int jis = 1; jis <= 47; ++jis) {
        const int code = GetPrefCodeFromJISCode(jis);
        EXPECT_GE(code >> 4, 1) << jis;
        EXPECT_GE(code & 0xF, 1) << jis;
        EXPECT_TRUE(codes.insert(code).second) << "duplicate code for JIS " << jis;
    }
}

}  // namespace
