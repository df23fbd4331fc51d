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

TEST(Utf, TellsWellFormedText) {
    const struct {
        std::string_view bytes;
        bool wellFormed;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\xE6\x9D\xB1\xE4\xBA\xAC", true},      // Tokyo
        {"\xF0\x9F\x97\xBE", true},                // outside the BMP
        {"\xEF\xBF\xBD", true},                     // U+FFFD itself is a character
        {"\x93\x8C\x8B\x9E", false},               // Tokyo in CP932
        {"\xE6\x9D", false},                         // cut short at the end
        {"\xE6\x9Dx", false},                        // cut short inside
        {"\x80", false},                              // stray continuation byte
        {"\xC0\xAF", false},                         // overlong
        {"\xE0\x80\xAF", false},                    // overlong, three bytes
        {"\xED\xA0\x80", false},                    // surrogate
        {"\xF4\x90\x80\x80", false},               // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", false},          // five-byte form
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::isWellFormedUtf8(c.bytes), c.wellFormed) << testing::PrintToString(c.bytes);
    }
}

TEST(Utf, Utf16HeldAsBytes) {
    using text::Utf16ByteOrder;
    const struct {
        std::string_view bytes;
        Utf16ByteOrder order;
        std::u16string units;
    } cases[] = {
        {"", Utf16ByteOrder::LittleEndian, u""},
        {std::string_view("\x71\x67\xAC\x4E\0\0", 6), Utf16ByteOrder::LittleEndian, std::u16string(u"東京\0", 3)},
        {"\x67\x71\x4E\xAC", Utf16ByteOrder::BigEndian, u"東京"},
        {std::string_view("A\0B", 3), Utf16ByteOrder::LittleEndian, u"A"},  // the odd last byte is dropped
        {"\x3D\xD8\xFE\xDD", Utf16ByteOrder::LittleEndian, u"\U0001F5FE"},  // a surrogate pair
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::utf16FromBytes(c.bytes, c.order), c.units) << testing::PrintToString(c.bytes);
}

TEST(Utf, CutsOnlyBetweenCharacters) {
    const std::string_view s = "a\xE6\x9D\xB1\xF0\x9F\x97\xBE" "b";  // a, U+6771, U+1F5FE, b: 1+3+4+1 bytes
    const struct {
        std::size_t maxBytes;
        std::size_t kept;
    } byBytes[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 4}, {7, 4}, {8, 8}, {9, 9}, {100, 9}};
    for (const auto& c : byBytes) {
        EXPECT_EQ(text::cutAtCodePoint(s, c.maxBytes), s.substr(0, c.kept)) << c.maxBytes;
    }

    const struct {
        std::size_t count;
        std::size_t kept;
    } byCount[] = {{0, 0}, {1, 1}, {2, 4}, {3, 8}, {4, 9}, {5, 9}};
    for (const auto& c : byCount) {
        EXPECT_EQ(text::firstCodePoints(s, c.count), s.substr(0, c.kept)) << c.count;
    }
}

}  // namespace
