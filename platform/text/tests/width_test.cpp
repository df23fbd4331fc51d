#include "platform/text/width.h"

#include <gtest/gtest.h>

namespace {

struct WidthCase {
    std::u16string full;
    std::u16string half;
};

TEST(Width, FoldsBothWays) {
    const WidthCase cases[] = {
        {u"ＡＢＣａｂｃ０１２９", u"ABCabc0129"},
        {u"！＂＃＄％＆＇（）＝～＼｛｝＿", u"!\"#$%&'()=~\\{}_"},
        {u"東京　タワー", u"東京 ﾀﾜｰ"},
        {u"カタカナ", u"ｶﾀｶﾅ"},
        {u"ガギグゲゴザジズゼゾダヂヅデドバビブベボ", u"ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞ"},
        {u"パピプペポ", u"ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ"},
        {u"ヴァイオリン", u"ｳﾞｧｲｵﾘﾝ"},
        {u"ァィゥェォャュョッヲン", u"ｧｨｩｪｫｬｭｮｯｦﾝ"},
        {u"。「」、・ー゛゜", u"｡｢｣､･ｰﾞﾟ"},
        {u"ひらがな漢字", u"ひらがな漢字"},  // nothing to fold
        {u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::toHalfWidth(c.full), c.half);
        EXPECT_EQ(text::toFullWidth(c.half), c.full);
    }
}

TEST(Width, OneWayCases) {
    // Kana with no half-width form stay; ヷ/ヺ split, but are not recomposed (no Shift-JIS code).
    EXPECT_EQ(text::toHalfWidth(u"ヵヶヮヰヱ"), u"ヵヶヮヰヱ");
    EXPECT_EQ(text::toHalfWidth(u"ヷヺ"), u"ﾜﾞｦﾞ");
    EXPECT_EQ(text::toFullWidth(u"ﾜﾞｦﾞ"), u"ワ゛ヲ゛");
    // A sound mark after a kana that cannot take it stays a mark of its own.
    EXPECT_EQ(text::toFullWidth(u"ｱﾞｶﾟﾞ"), u"ア゛カ゜゛");
    EXPECT_EQ(text::toFullWidth(u"ﾂﾞ"), u"ヅ");
    EXPECT_EQ(text::toHalfWidth(u"ッヅ"), u"ｯﾂﾞ");
}

TEST(Width, ClassesSelectWhatIsFolded) {
    struct ClassCase { unsigned classes; std::u16string half; };
    const std::u16string full = u"ＡＢ１２！　カ";
    const ClassCase cases[] = {
        {text::kWidthDigits, u"ＡＢ12！　カ"},
        {text::kWidthLetters, u"AB１２！　カ"},
        {text::kWidthSymbols, u"ＡＢ１２! カ"},
        {text::kWidthKatakana, u"ＡＢ１２！　ｶ"},
        {text::kWidthDigits | text::kWidthLetters, u"AB12！　カ"},
        {text::kWidthAll, u"AB12! ｶ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::toHalfWidth(full, c.classes), c.half) << c.classes;
        EXPECT_EQ(text::toFullWidth(c.half, c.classes), full) << c.classes;
    }
}

TEST(Width, Utf8Overloads) {
    EXPECT_EQ(text::toHalfWidth(std::string("ＴＯＫＹＯ　タワー１")), "TOKYO ﾀﾜｰ1");
    EXPECT_EQ(text::toFullWidth(std::string("ｶﾞｲﾄﾞ 1")), "ガイド　１");
    EXPECT_EQ(text::hiraganaToKatakana(std::string("とうきょう")), "トウキョウ");
    EXPECT_EQ(text::katakanaToHiragana(std::string("トウキョウ")), "とうきょう");
}

TEST(Kana, HiraganaAndKatakana) {
    const WidthCase cases[] = {
        // {hiragana, katakana}
        {u"ぁあぃいぅうゔゕゖ", u"ァアィイゥウヴヵヶ"},
        {u"がぱゐゑをんゝゞ", u"ガパヰヱヲンヽヾ"},
        {u"とうきょう・ー漢字abc", u"トウキョウ・ー漢字abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::hiraganaToKatakana(c.full), c.half);
        EXPECT_EQ(text::katakanaToHiragana(c.half), c.full);
    }
    EXPECT_EQ(text::katakanaToHiragana(u"ｶﾀｶﾅヷ"), u"ｶﾀｶﾅヷ");  // half-width and ヷ have no hiragana
}

}  // namespace
