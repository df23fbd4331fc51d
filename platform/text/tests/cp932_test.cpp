#include "platform/text/cp932.h"
#include "platform/text/utf.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>

namespace {

using text::cp932DecodeTable;
using text::cp932EncodeTable;

// Code points that fix the choices a Shift-JIS table can get wrong.
struct Anchor { uint16_t code; char16_t unit; const char* what; };
const Anchor kRoundTrips[] = {
    {0x5C, u'\\', "byte 0x5C is the backslash, not the yen sign"},
    {0x7E, u'~', "byte 0x7E is the tilde, not the overline"},
    {0xA1, 0xFF61, "first half-width katakana"},
    {0xDF, 0xFF9F, "last half-width katakana"},
    {0x8140, 0x3000, "ideographic space"},
    {0x8160, 0xFF5E, "wave dash is the full-width tilde"},
    {0x815C, 0x2015, "horizontal bar"},
    {0x8161, 0x2225, "parallel"},
    {0x817C, 0xFF0D, "full-width minus"},
    {0x81E0, 0x2252, "approximately equal: the JIS code, not NEC row 13"},
    {0x81CA, 0xFFE2, "not sign: the JIS code, not NEC or IBM"},
    {0x81E3, 0x221A, "square root: the JIS code, not NEC row 13"},
    {0x8740, 0x2460, "NEC row 13 circled 1"},
    {0x8754, 0x2160, "NEC row 13 Roman numeral I"},
    {0x8782, 0x2116, "NEC row 13 numero"},
    {0x889F, 0x4E9C, "first level-1 kanji"},
    {0x9872, 0x8155, "last level-1 kanji (腕)"},
    {0xEAA4, 0x7199, "last level-2 kanji"},
    {0xFA40, 0x2170, "IBM small Roman numeral i, not the NEC-selected copy"},
    {0xFA5C, 0x7E8A, "IBM extension kanji"},
    {0xFC4B, 0x9ED1, "last IBM extension kanji"},
    {0xF040, 0xE000, "first user-defined code"},
    {0xF9FC, 0xE757, "last user-defined code"},
};

// Codes that decode to a character which encodes to another code.
const Anchor kOneWayDecodes[] = {
    {0x8790, 0x2252, "NEC row 13 copy of approximately equal"},
    {0x8795, 0x221A, "NEC row 13 copy of square root"},
    {0xEEF9, 0xFFE2, "NEC-selected IBM copy of not sign"},
    {0xFA54, 0xFFE2, "IBM copy of not sign"},
    {0xEEEF, 0x2170, "NEC-selected IBM small Roman numeral i"},
    {0xED40, 0x7E8A, "NEC-selected IBM extension kanji"},
};

std::string bytesOf(uint16_t code) {
    std::string s;
    if (code >= 0x100) s.push_back(static_cast<char>(code >> 8));
    s.push_back(static_cast<char>(code & 0xFF));
    return s;
}

TEST(Cp932, AnchorsRoundTrip) {
    for (const auto& a : kRoundTrips) {
        EXPECT_EQ(cp932DecodeTable()[a.code], a.unit) << a.what;
        EXPECT_EQ(cp932EncodeTable()[a.unit], a.code) << a.what;
        EXPECT_EQ(text::cp932ToUtf16(bytesOf(a.code)), std::u16string(1, a.unit)) << a.what;
        EXPECT_EQ(text::utf16ToCp932(std::u16string(1, a.unit)), bytesOf(a.code)) << a.what;
    }
}

TEST(Cp932, DuplicatesDecodeToOneCharacterThatEncodesToTheChosenCode) {
    for (const auto& a : kOneWayDecodes) {
        EXPECT_EQ(cp932DecodeTable()[a.code], a.unit) << a.what;
        EXPECT_NE(cp932EncodeTable()[a.unit], a.code) << a.what;
    }
}

TEST(Cp932, OneWayEncodings) {
    // Characters outside the code page that glibc (and Windows' best fit) still encode.
    EXPECT_EQ(text::utf16ToCp932(u"\u00A5"), "\x5C");  // yen sign -> the yen/backslash byte
    EXPECT_EQ(text::utf16ToCp932(u"\u203E"), "\x7E");  // overline -> the tilde byte
    EXPECT_EQ(text::utf16ToCp932(u"\u2014"), "\x81\x5C");
    EXPECT_EQ(text::utf16ToCp932(u"\u301C"), "\x81\x60");  // wave dash
}

TEST(Cp932, TableSizesAndUndefinedCodes) {
    int doubleByte = 0, userArea = 0, singleByte = 0;
    for (unsigned code = 1; code < 0x10000; ++code) {
        if (!cp932DecodeTable()[code]) continue;
        if (code < 0x100) ++singleByte;
        else if (code >= 0xF040 && code < 0xFA00) ++userArea;
        else ++doubleByte;
    }
    EXPECT_EQ(singleByte, 127 + 63);
    EXPECT_EQ(doubleByte, 7724);
    EXPECT_EQ(userArea, 1880);
    for (uint16_t undefined : {0x80, 0xA0, 0xFD, 0xFE, 0xFF, 0x81AD, 0x8240, 0x85A0, 0x86A0, 0xEB40, 0xFC4C, 0x817F}) {
        EXPECT_EQ(cp932DecodeTable()[undefined], 0) << std::hex << undefined;
    }
}

TEST(Cp932, EveryEncodingDecodesBackExceptTheOneWayOnes) {
    std::u16string oneWay;
    for (unsigned unit = 1; unit < 0x10000; ++unit) {
        const uint16_t code = cp932EncodeTable()[unit];
        if (code && cp932DecodeTable()[code] != unit) oneWay.push_back(static_cast<char16_t>(unit));
    }
    EXPECT_EQ(oneWay, u"\u00A2\u00A3\u00A5\u00AC\u2014\u2016\u203E\u2212\u301C");
    // And every decoded character has a code.
    for (unsigned code = 1; code < 0x10000; ++code) {
        if (const char16_t unit = cp932DecodeTable()[code]) {
            EXPECT_NE(cp932EncodeTable()[unit], 0) << std::hex << code;
        }
    }
}

// The committed table must be what this machine's glibc does; skipped where glibc lacks CP932.
TEST(Cp932, MatchesGlibcIconv) {
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP932 in this glibc";
    int mismatches = 0;
    for (unsigned code = 0x8140; code < 0x10000; ++code) {
        if (!text::isCp932LeadByte(code >> 8) || !text::isCp932TrailByte(code & 0xFF)) continue;
        char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code)};
        unsigned char out[8];
        char* src = in;
        char* dst = reinterpret_cast<char*>(out);
        std::size_t left = 2, room = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const bool ok = iconv(cd, &src, &left, &dst, &room) != static_cast<std::size_t>(-1) && room == 6;
        const char16_t expected = ok ? static_cast<char16_t>(out[0] | out[1] << 8) : 0;
        if (cp932DecodeTable()[code] != expected && ++mismatches < 10) ADD_FAILURE() << std::hex << code;
    }
    iconv_close(cd);
    EXPECT_EQ(mismatches, 0);
}

TEST(Cp932, ByteClasses) {
    struct Case { unsigned char b; bool lead, trail, kana; };
    const Case cases[] = {
        {0x40, false, true, false}, {0x5C, false, true, false}, {0x7F, false, false, false},
        {0x80, false, true, false}, {0x81, true, true, false}, {0x9F, true, true, false},
        {0xA0, false, true, false}, {0xA1, false, true, true}, {0xDF, false, true, true},
        {0xE0, true, true, false}, {0xFC, true, true, false}, {0xFD, false, false, false},
        {0x3F, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::isCp932LeadByte(c.b), c.lead) << int(c.b);
        EXPECT_EQ(text::isCp932TrailByte(c.b), c.trail) << int(c.b);
        EXPECT_EQ(text::isCp932HalfWidthKana(c.b), c.kana) << int(c.b);
    }
    // The second byte of 表 (0x955C) is the backslash byte: it must not be seen as a character.
    const std::string s = "\x95\x5C\x5C";
    EXPECT_EQ(text::cp932CharLength(s, 0), 2u);
    EXPECT_EQ(text::cp932CharLength(s, 2), 1u);
    EXPECT_EQ(text::cp932CharLength("\x95", 0), 1u);      // lead byte at the end
    EXPECT_EQ(text::cp932CharLength("\x95\x31", 0), 1u);  // lead byte before a non-trail byte
}

TEST(Cp932, StringConversions) {
    // 東京タワー, ｶﾀｶﾅ and ASCII, with a yen/backslash byte in the second byte of 表.
    const std::string sjis = "\x93\x8C\x8B\x9E\x83\x5E\x83\x8F\x81\x5B \xB6\xC0\xB6\xC5 a\\b \x95\x5C";
    const std::string utf8 = "東京タワー ｶﾀｶﾅ a\\b 表";
    EXPECT_EQ(text::cp932ToUtf8(sjis), utf8);
    EXPECT_EQ(text::utf8ToCp932(utf8), sjis);
    EXPECT_EQ(text::cp932ToUtf16(sjis), u"東京タワー ｶﾀｶﾅ a\\b 表");
    EXPECT_EQ(text::cp932ToUtf8(""), "");
    EXPECT_EQ(text::cp932ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Cp932, UnmappableIsReportedOrReplacedNeverNul) {
    struct Case { std::string sjis; const char* lenientUtf8; std::size_t bad; };
    const Case decodeCases[] = {
        {"a\x80" "b", "a?b", 1},            // undefined single byte
        {"\x85\x40x", "?x", 1},             // undefined pair counts once
        {"x\x93", "x?", 1},                 // lead byte cut off at the end
        {"\x93" "1", "?1", 1},              // lead byte before a byte that cannot follow it
        {"\xFD\xFE\xFF", "???", 3},
    };
    for (const auto& c : decodeCases) {
        EXPECT_FALSE(text::cp932ToUtf8(c.sjis).has_value()) << c.lenientUtf8;
        std::size_t bad = 99;
        EXPECT_EQ(text::cp932ToUtf8(c.sjis, u'?', &bad), c.lenientUtf8);
        EXPECT_EQ(bad, c.bad) << c.lenientUtf8;
    }
    struct EncodeCase { std::u16string text; std::string lenient; std::size_t bad; };
    const EncodeCase encodeCases[] = {
        {u"a\u00E9b", "a?b", 1},               // é has no code
        {u"\U0001F5FE!", "?!", 1},             // outside the BMP: one character, one replacement
        {std::u16string(1, char16_t(0xD800)), "?", 1},  // lone surrogate
        {u"\u30F7", "?", 1},                   // ヷ
    };
    for (const auto& c : encodeCases) {
        EXPECT_FALSE(text::utf16ToCp932(c.text).has_value()) << c.lenient;
        std::size_t bad = 99;
        EXPECT_EQ(text::utf16ToCp932(c.text, u'?', &bad), c.lenient);
        EXPECT_EQ(bad, c.bad) << c.lenient;
        // The same text from UTF-8 (a lone surrogate has no UTF-8 form, only an ill-formed one).
        if (c.text.size() == 1 && c.text[0] >= 0xD800 && c.text[0] <= 0xDFFF) continue;
        const std::string utf8 = text::toUtf8(c.text);
        EXPECT_FALSE(text::utf8ToCp932(utf8).has_value()) << c.lenient;
        bad = 99;
        EXPECT_EQ(text::utf8ToCp932(utf8, u'?', &bad), c.lenient);
        EXPECT_EQ(bad, c.bad) << c.lenient;
    }
    // The replacement is the caller's: a full-width one is encoded, one without a code falls back to '?'.
    EXPECT_EQ(text::utf8ToCp932("\xC3\xA9", u'\u30FB'), "\x81\x45");
    EXPECT_EQ(text::utf8ToCp932("\xC3\xA9", u'\u00E9'), "?");
    EXPECT_EQ(text::cp932ToUtf16("\x80", u'\u30FB'), u"\u30FB");
    EXPECT_EQ(text::utf8ToCp932("a\xFF" "b", u'?'), "a?b");  // ill-formed UTF-8 is unmappable too
    std::size_t bad = 99;
    // An encoded surrogate is ill-formed: each of its two broken characters is replaced.
    EXPECT_EQ(text::utf8ToCp932("\xED\xA0\x80\xED\xB0\x80x", u'?', &bad), "??x");
    EXPECT_EQ(bad, 2u);
}

TEST(Cp932Jis, ShiftJisArithmeticWithinJisX0208) {
    struct Case {
        uint16_t code, jis;
    } cases[] = {
        {0x8140, 0x2121}, {0x834A, 0x252B}, {0x889F, 0x3021}, {0x9FFC, 0x5E7E}, {0xE040, 0x5F21}, {0xEAA4, 0x7426},
        {0x8740, 0},  // NEC special characters (row 13)
        {0xED40, 0},  // NEC-selected IBM extensions
        {0xFA40, 0},  // IBM extensions
        {0xF040, 0},  // user-defined
        {0x817F, 0},  {0x0041, 0}, {0x8130, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::cp932ToJisX0208(c.code), c.jis) << std::hex << c.code;
    }
}

// Back from JIS X 0208 to the two-byte codes: the inverse of the arithmetic above wherever that gives
// a code, and row 13 (outside JIS X 0208 proper) lands on the NEC special characters.
TEST(Cp932Jis, JisX0208BackToShiftJis) {
    int checked = 0;
    for (unsigned code = 0x8140; code < 0x10000; ++code) {
        const uint16_t jis = text::cp932ToJisX0208(static_cast<uint16_t>(code));
        if (jis == 0) continue;
        ++checked;
        ASSERT_EQ(text::jisX0208ToCp932(jis), code) << std::hex << jis;
    }
    EXPECT_EQ(checked, 84 * 94 - 7 * 94);  // rows 1-8 and 16-84
    EXPECT_EQ(text::jisX0208ToCp932(0x2D21), 0x8740);
    EXPECT_EQ(text::jisX0208ToCp932(0x7E7E), 0xEFFC);
    for (const uint16_t outside : {0x2020, 0x217F, 0x7F21, 0x0041, 0xA1A1})
        EXPECT_EQ(text::jisX0208ToCp932(outside), 0);
}

TEST(Cp932Jis, JisTextToUtf8) {
    const struct {
        std::string_view jis;
        const char* utf8;
        std::size_t unmappable;
    } cases[] = {
        {"plain", "plain", 0},
        {"\x1B$B\x45\x6C\x35\x7E\x1B(B", "東京", 0},
        {"\x1B$@\x45\x6C\x1B(J Station", "東 Station", 0},      // the older kanji set, back to Roman
        {"\x1B$B\x45\x6C\x1B(B\n\x1B$B\x35\x7E", "東\n京", 0},  // a line break between
        {"\x1B(I\x36\x4C\x2A\x1B(B", "ｶﾌｪ", 0},                 // half-width katakana
        {"\x1B$B\x2D\x21", "①", 0},                             // row 13, as Windows reads it
        {"\x1B$B\x29\x21", "?", 1},                             // row 9 holds nothing
        {"\x1B$B\x45", "?", 1},                                 // half a character at the end
        {"a\x93\x8C", "a??", 2},                                // Shift-JIS bytes are no JIS
    };
    for (const auto& c : cases) {
        std::size_t unmappable = 99;
        EXPECT_EQ(text::jisToUtf8(c.jis, u'?', &unmappable), c.utf8) << testing::PrintToString(c.jis);
        EXPECT_EQ(unmappable, c.unmappable) << testing::PrintToString(c.jis);
    }
}

}  // namespace
