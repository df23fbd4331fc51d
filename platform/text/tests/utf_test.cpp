#include "platform/text/utf.h"

#include <gtest/gtest.h>

namespace {

struct Case { const char* utf8; std::u16string utf16; std::size_t chars; };

TEST(Utf, RoundTripsAndCounts) {
    const Case cases[] = {
        {"", u"", 0},
        {"abc", u"abc", 3},
        {"\xE6\x9D\xB1\xE4\xBA\xAC", u"\u6771\u4EAC", 2},          // Tokyo
        {"\xEF\xBD\x9E", u"\uFF5E", 1},                              // full-width tilde
        {"\xF0\x9F\x97\xBE", u"\U0001F5FE", 1},                      // outside the BMP
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::toUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(text::toUtf8(c.utf16), c.utf8) << c.utf8;
        EXPECT_EQ(text::codePointCount(c.utf8), c.chars) << c.utf8;
    }
}

TEST(Utf, IllFormedInputBecomesReplacementCharacter) {
    EXPECT_EQ(text::toUtf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(text::toUtf16("\xE6\x9D"), u"\uFFFD");              // truncated sequence
    EXPECT_EQ(text::toUtf16("\xC0\xAF"), u"\uFFFD");              // overlong
    EXPECT_EQ(text::toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");  // lone surrogate
}

}  // namespace
