/*
 * Checks how Shift_JIS text folds into search keys and how those keys sort. Test strings are
 * written as UTF-8, turned into Shift_JIS and folded by Normalize into a bounded buffer, and the
 * result is compared with an expected key converted the same way. The order checks skip the
 * folding and hand raw key bytes with explicit lengths to compareKeys and compareKeyCut.
 */
#include "poiengine/text_key.h"
#include "platform/text/cp932.h"
#include "platform/text/utf.h"
#include "poi_test_util.h"
#include "poiengine/text_key_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace poiengine;

using poitest::sjis;

namespace {

// Returns the folded bytes up to the terminating zero. The 64-byte buffer limits inputs to 63
// folded bytes. chars receives the character count, which is not the byte count: 東京ﾀﾜｰ is 5
// characters in 7 bytes.
std::string normalized(const std::string& sjisText, int32_t* chars = nullptr) {
    char buffer[64];
    const int32_t n = Normalize(sjisText.c_str(), buffer, sizeof buffer);
    if (chars) *chars = n;
    return buffer;
}

// The kana rows as they fold: every letter of a group, in katakana and in hiragana, becomes the
// half-width letter after the colon.
const char* const kKanaGroups[] = {
    "ァ:ｧ", "ア:ｱ", "ィ:ｨ", "イヰ:ｲ", "ゥ:ｩ", "ウヴ:ｳ", "ェ:ｪ", "エヱ:ｴ", "ォ:ｫ", "オ:ｵ", "カガヵ:ｶ", "キギ:ｷ",
    "クグ:ｸ", "ケゲヶ:ｹ", "コゴ:ｺ", "サザ:ｻ", "シジ:ｼ", "スズ:ｽ", "セゼ:ｾ", "ソゾ:ｿ", "タダ:ﾀ", "チヂ:ﾁ",
    "ッ:ｯ", "ツヅ:ﾂ", "テデ:ﾃ", "トド:ﾄ", "ナ:ﾅ", "ニ:ﾆ", "ヌ:ﾇ", "ネ:ﾈ", "ノ:ﾉ", "ハバパ:ﾊ", "ヒビピ:ﾋ",
    "フブプ:ﾌ", "ヘベペ:ﾍ", "ホボポ:ﾎ", "マ:ﾏ", "ミ:ﾐ", "ム:ﾑ", "メ:ﾒ", "モ:ﾓ", "ャ:ｬ", "ヤ:ﾔ", "ュ:ｭ",
    "ユ:ﾕ", "ョ:ｮ", "ヨ:ﾖ", "ラ:ﾗ", "リ:ﾘ", "ル:ﾙ", "レ:ﾚ", "ロ:ﾛ", "ヮワ:ﾜ", "ヲ:ｦ", "ン:ﾝ",
};

TEST(Normalize, EveryKanaFoldsToItsHalfWidthLetter) {
    int letters = 0;
    for (const char* group : kKanaGroups) {
        const std::string g = group;
        const auto colon = g.find(':');
        const std::u16string kata = text::toUtf16(g.substr(0, colon));
        const std::string expected = sjis(g.substr(colon + 1));
        for (char16_t k : kata) {
            std::u16string one(1, k);
            EXPECT_EQ(expected, normalized(sjis(text::toUtf8(one)))) << g;
            ++letters;
            // The hiragana of the same letter (ヴヵヶ have none in the code page row).
            if (k >= u'ァ' && k <= u'ン') {
                // Unicode places hiragana 0x60 below katakana: ア is U+30A2 and あ is U+3042.
                std::u16string hira(1, char16_t(k - 0x60));
                EXPECT_EQ(expected, normalized(sjis(text::toUtf8(hira)))) << g << " hiragana";
            }
        }
    }
    // Only the katakana are counted: 0x40 to 0x96 is 87 trail bytes, less 0x7F, which Shift_JIS
    // does not use as a trail byte. Its table slot therefore stays zero.
    EXPECT_EQ(86, letters);  // 0x8340 to 0x8396 without 0x837F
    EXPECT_EQ(0, kKatakanaFold[0x7F - 0x40]);
}

struct NormalizeCase {
    const char* input;  // UTF-8, converted to Shift_JIS
    const char* output;
    // Counts what is left after folding, so パ゜ gives 1 although two characters went in.
    int32_t characters;
};

class NormalizeTable : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeTable, Folds) {
    int32_t chars = -1;
    EXPECT_EQ(sjis(GetParam().output), normalized(sjis(GetParam().input), &chars)) << GetParam().input;
    EXPECT_EQ(GetParam().characters, chars) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeTable,
    ::testing::Values(NormalizeCase{"０１９ＡＺａｚ", "019AZAZ", 7}, NormalizeCase{"abc xyz", "ABC XYZ", 7},
                      NormalizeCase{"ガッコウ", "ｶｯｺｳ", 4}, NormalizeCase{"がっこう", "ｶｯｺｳ", 4},
                      NormalizeCase{"ｶﾞｯｺｳ", "ｶｯｺｳ", 4},  // half-width voiced marks are dropped
                      NormalizeCase{"パ゜", "ﾊ", 1},       // a full-width mark too
                      NormalizeCase{"東京タワー", "東京ﾀﾜｰ", 5}, NormalizeCase{"", "", 0},
                      NormalizeCase{"　、。，．・：；？！", " ､｡,.･:;?!", 10},
                      NormalizeCase{"＾＿／（）［］｛｝「」", "^_/()[]{}｢｣", 11},
                      NormalizeCase{"＋－＝＜＞￥＄％＃＆＊＠", "+-=<>\\$%#&*@", 12},
                      NormalizeCase{"‘’”", "`'\"", 3}, NormalizeCase{"漢字", "漢字", 2}));

TEST(Normalize, NeverWritesPastItsBuffer) {
    const std::string text = sjis("東京都ABC");
    char buffer[6];
    // With no zero in the buffer beforehand, the terminator found below must have come from
    // Normalize.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(2, Normalize(text.c_str(), buffer, 6));  // 東京 and its zero fit, 都 does not
    EXPECT_EQ(sjis("東京"), std::string(buffer));
    // One byte holds just the zero, so the result is an empty key and a count of 0.
    char tiny[1];
    EXPECT_EQ(0, Normalize(text.c_str(), tiny, 1));
    EXPECT_EQ(0, tiny[0]);
}

struct OrderCase {
    std::vector<uint8_t> a, b;
    int expected;
};

class KeyOrder : public ::testing::TestWithParam<OrderCase> {};

// Both keys get their zero here and the lengths include it. Swapping the arguments must flip the
// sign, as a consistent sort order requires.
TEST_P(KeyOrder, ComparesByClassThenCode) {
    auto a = GetParam().a, b = GetParam().b;
    a.push_back(0);
    b.push_back(0);
    EXPECT_EQ(GetParam().expected, compareKeys(a.data(), a.size(), b.data(), b.size()));
    EXPECT_EQ(-GetParam().expected, compareKeys(b.data(), b.size(), a.data(), a.size()));
}

// 0xDD against 0x88 0x9F would come out the other way in a plain byte comparison.
INSTANTIATE_TEST_SUITE_P(Cases, KeyOrder,
                         ::testing::Values(OrderCase{{'A'}, {'A'}, 0}, OrderCase{{'A'}, {'B'}, -1},
                                           OrderCase{{'A'}, {'A', 'B'}, -1}, OrderCase{{}, {'A'}, -1},
                                           OrderCase{{'Z'}, {0xB1}, -1},          // single bytes by value
                                           OrderCase{{0xDD}, {0x88, 0x9F}, -1},   // class 0 before class 1
                                           OrderCase{{0x88, 0x9F}, {0x93, 0x8C}, -1},
                                           OrderCase{{0x01, 'A'}, {'A'}, -1},     // class -1 first
                                           OrderCase{{0x01, 'B'}, {0x01, 'A'}, 1},
                                           OrderCase{{0x01}, {0x01}, 0},          // alone before the zero
                                           OrderCase{{'A', 0x88}, {'A', 0x88}, 0}));

TEST(KeyOrder, NeverReadsPastTheKey) {
    // The length alone must end this key, giving the same result as a key with its zero.
    const uint8_t a[1] = {0x01};  // no terminating zero inside the bound
    const uint8_t b[2] = {0x01, 0x00};
    EXPECT_EQ(0, compareKeys(a, 1, b, 2));
    // A lead byte whose second byte lies outside the bound counts as one character.
    const uint8_t lead[1] = {0x88};
    EXPECT_EQ(1, keyCharacters(lead, 1));
}

// The last argument is the query's length without its zero. ABC cut to 2 equals AB, and ABCD sorts
// before AC because the second letter decides.
TEST(KeyOrder, CutComparisonTreatsAKeyBeginningWithTheQueryAsEqual) {
    const uint8_t key[] = {'A', 'B', 'C', 0};
    const uint8_t ab[] = {'A', 'B', 0};
    const uint8_t ac[] = {'A', 'C', 0};
    const uint8_t abcd[] = {'A', 'B', 'C', 'D', 0};
    EXPECT_EQ(0, compareKeyCut(key, 4, ab, 3, 2));
    EXPECT_EQ(-1, compareKeyCut(key, 4, ac, 3, 2));
    EXPECT_EQ(-1, compareKeyCut(key, 4, abcd, 5, 4));  // the key ends first
    EXPECT_EQ(-1, compareKeyCut(abcd, 5, ac, 3, 2));
}

}  // namespace
