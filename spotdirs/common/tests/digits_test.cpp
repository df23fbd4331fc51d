// The digit helpers over ASCII, kanji and full-width digits.
#include "platform/text/cp932.h"
#include "spotdirs/common/digits.h"

#include <gtest/gtest.h>

using namespace spotdirs;

TEST(Digits, AllDigits) {
    // Empty text counts as all digits, so callers that need at least one must test for that
    // themselves. The kanji for ten is refused because it is not one of the ten digit characters,
    // and a space or a sign also breaks the run.
    struct Case {
        const char* text;
        bool all;
    } cases[] = {
        {"", true},          {"0123456789", true}, {"〇一二三四五六七八九", true}, {"０１２３４５６７８９", true},
        {"一２3", true},     {"東京１丁目", false}, {"12a", false},               {"十", false},
        {"１ ２", false},    {"-1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(allDigits(c.text), c.all) << c.text;
}

TEST(Digits, LeadingDigitLengthCountsCharacters) {
    struct Case {
        const char* text;
        std::size_t length;
    } cases[] = {{"１２abc", 2}, {"abc", 0}, {"", 0}, {"三丁目４", 1}, {"二〇二六年", 4}, {"12３四x5", 4}};
    // "12３四x5" mixes three digit forms and stops at x, giving 4; the 5 after it is not counted.
    // Lengths are characters, not UTF-8 bytes.
    for (const Case& c : cases) EXPECT_EQ(leadingDigitLength(c.text), c.length) << c.text;
    // A limit counted in Shift_JIS bytes is measured on the code page 932 form: the two full-width
    // digits are the 4 bytes the byte-counting original saw.
    EXPECT_EQ(text::utf8ToCp932("１２")->size(), 4u);
}

TEST(Digits, FirstDigitAndFirstArabicDigit) {
    struct Case {
        const char* text;
        std::optional<std::size_t> first, arabic;
    } cases[] = {
        {"三丁目４", 0, 3},
        {"東京都千代田区丸の内１丁目", 10, 10},
        {"丸の内", std::nullopt, std::nullopt},
        {"一番町", 0, std::nullopt},
        {"ab7", 2, 2},
        {"", std::nullopt, std::nullopt},
    };
    // Both results are character indexes from 0. In "三丁目４" the kanji digit at 0 satisfies
    // firstDigit, while firstArabicDigit passes over it to the full-width digit at 3.
    for (const Case& c : cases) {
        EXPECT_EQ(firstDigit(c.text), c.first) << c.text;
        EXPECT_EQ(firstArabicDigit(c.text), c.arabic) << c.text;
    }
}

TEST(Digits, DigitsOnlyAndNormalise) {
    struct Case {
        const char* text;
        const char* only;
        const char* normalised;
    } cases[] = {
        {"〒１２３－４５６７", "1234567", "〒123－4567"},
        {"一二３4", "1234", "1234"},
        {"東京１丁目", "1", "東京1丁目"},
        {"〇九", "09", "09"},
        {"abc", "", "abc"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // Both helpers rewrite their argument in place, so each gets its own copy. For the postal
        // code, digitsOnly drops the mark and the hyphen, while normaliseDigits keeps both and
        // changes just the digits.
        std::string only = c.text, normalised = c.text;
        digitsOnly(only);
        normaliseDigits(normalised);
        EXPECT_EQ(only, c.only) << c.text;
        EXPECT_EQ(normalised, c.normalised) << c.text;
    }
}
