/*
 * Checks the character tables and conversions behind the parser's input, and then whole byte
 * strings decoded by a MemoryInputSource. The table tests call the conversion functions directly,
 * while the decoding tests set an encoding number on a source and read it out through DecodeAll.
 * ISO-8859 parts are counted in two ways: the table functions take the part itself, the sources
 * take the part plus 2, so part 6 is encoding 8.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "xmldom/encoding.h"
#include "xmldom/input_source.h"

using namespace uDOX;

namespace {

TEST(ShiftJisTableTest, AnchorsOfTheLibrarysOwnTables) {
    // The table is indexed by the code itself: a single byte, or lead byte times 256 plus trail
    // byte. An entry of 0 means that the code has no character.
    const char16_t* to = encoding::ShiftJisToUnicode();
    const uint16_t* from = encoding::UnicodeToShiftJis();
    int doubleByte = 0;
    bool leads[256] = {};
    for (uint32_t code = 0x100; code < 0x10000; ++code) {
        if (to[code]) {
            ++doubleByte;
            leads[code >> 8] = true;
        }
    }
    // The total catches an entry lost or added under a lead byte that has others, which the check
    // by lead byte below cannot notice.
    EXPECT_EQ(doubleByte, 7724);
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        // Leaves 0x85, 0x86, 0xA0 to 0xDF, 0xEB, 0xEC and 0xEF to 0xF9 without characters. Bytes
        // 0xA1 to 0xDF are single-byte katakana and so cannot open a pair.
        bool expected = (lead <= 0x84) || (lead >= 0x87 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEA) ||
                        lead == 0xED || lead == 0xEE || lead >= 0xFA;
        EXPECT_EQ(leads[lead], expected) << std::hex << lead;
    }
    EXPECT_EQ(to[0xF040], 0);  // user-defined area
    EXPECT_EQ(to[0x5C], u'\\');
    EXPECT_EQ(to[0x7E], u'~');
    // The half-width katakana lie at a fixed distance: 0xA1 + 0xFEC0 = 0xFF61, and 0xDF + 0xFEC0 =
    // 0xFF9F.
    EXPECT_EQ(to[0xA1], 0xFF61);
    EXPECT_EQ(to[0xDF], 0xFF9F);
    EXPECT_EQ(to[0x80], 0);
    EXPECT_EQ(to[0xA0], 0);
    EXPECT_EQ(to[0x82A0], 0x3042);
    // Where several codes give one character the highest code wins.
    EXPECT_EQ(from[0x221A], 0x8795);
    EXPECT_EQ(from[0x2170], 0xFA40);
    EXPECT_EQ(from[0xFFE2], 0xFA54);
    EXPECT_EQ(from[0x3042], 0x82A0);
    EXPECT_EQ(from[0xFF71], 0xB1);
    EXPECT_EQ(from[0xE000], 0);  // the user area has no code
    EXPECT_EQ(from[0x00E9], 0);
    // The inverse answers a code that decodes to the character again.
    for (uint32_t c = 1; c < 0x10000; ++c)
        if (from[c]) {
            // Only this direction holds for every entry. A code that shares its character with a
            // higher one comes back from the round trip as the higher code.
            ASSERT_EQ(to[from[c]], c) << std::hex << c;
        }
}

TEST(JisArithmeticTest, RoundTripsEveryJisPair) {
    for (int j1 = 0x21; j1 <= 0x7E; ++j1) {
        for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
            uint16_t code;
            // All 94 x 94 pairs convert, assigned or not, because this is arithmetic on the bytes
            // and not a table lookup.
            ASSERT_TRUE(encoding::JisToShiftJis(static_cast<uint8_t>(j1), static_cast<uint8_t>(j2), code));
            uint8_t b1, b2;
            ASSERT_TRUE(encoding::ShiftJisToJis(code, b1, b2));
            EXPECT_EQ(b1, j1);
            EXPECT_EQ(b2, j2);
        }
    }
    uint16_t code;
    // Two JIS rows share a lead byte: (0x24 - 0x21) / 2 + 0x81 = 0x82, and for an even row the
    // trail is 0x22 + 0x7E = 0xA0.
    ASSERT_TRUE(encoding::JisToShiftJis(0x24, 0x22, code));
    EXPECT_EQ(code, 0x82A0);
    uint8_t b1, b2;
    // The 94 rows fill 47 lead bytes, 0x81 to 0x9F and 0xE0 to 0xEF, so 0xFA lies beyond the last
    // row.
    EXPECT_FALSE(encoding::ShiftJisToJis(0xFA40, b1, b2));  // IBM extension: no JIS X 0208 row
}

TEST(EncodingNameTest, LookupAndNames) {
    const std::pair<const char16_t*, int32_t> accepted[] = {
        {u"shift-jis", 13}, {u"SHIFT_JIS", 13},   {u"Shift_JIS", 13},  {u"utf-8", 2},      {u"UTF-16", 1},
        {u"euc-jp", 14},    {u"iso-2022-jp", 12}, {u"ISO-8859-1", 3},  {u"iso-8859-9", 11}};
    for (const auto& [name, code] : accepted) {
        int32_t got = -1;
        EXPECT_TRUE(EncodingFromName(name, got));
        EXPECT_EQ(got, code);
    }
    for (const char16_t* name : {u"UTF16", u"US-ASCII", u"windows-1252", u"ISO-8859-10", u""}) {
        // A value that no lookup here should produce: it must survive, since a failed lookup
        // leaves the output untouched.
        int32_t got = 7;
        EXPECT_FALSE(EncodingFromName(name, got));
        EXPECT_EQ(got, 7);
    }
    // 0 and 1 are the big-endian and little-endian forms of UTF-16 and share one name, so looking
    // that name up again gives 1 for both.
    EXPECT_EQ(EncodingName(0), u"UTF-16");
    EXPECT_EQ(EncodingName(1), u"UTF-16");
    EXPECT_EQ(EncodingName(5), u"ISO-8859-3");
    EXPECT_EQ(EncodingName(12), u"ISO-2022-JP");
    EXPECT_EQ(EncodingName(13), u"Shift_JIS");
    EXPECT_EQ(EncodingName(14), u"EUC-JP");
    // An unknown number falls back to UTF-8.
    EXPECT_EQ(EncodingName(99), u"UTF-8");
}

TEST(IsoTableTest, StandardMapsAndTheLibrarysDifferences) {
    struct Row {
        int part;
        uint8_t byte;
        // 0 stands for a byte that the part leaves undefined.
        char16_t character;
    };
    const Row rows[] = {{1, 0xE9, 0x00E9}, {1, 0x41, u'A'},    {2, 0xA1, 0x0104}, {5, 0xB0, 0x0410},
                        {6, 0x35, 0x0665}, {6, 0x30, 0x0660},  {6, 0x39, 0x0669}, {7, 0xA1, 0x02BD},
                        {7, 0xA2, 0x02BC}, {7, 0xC1, 0x0391},  {7, 0xA4, 0},      {7, 0xA5, 0},
                        {7, 0xAA, 0},      {7, 0xAE, 0},       {7, 0xD2, 0},      {7, 0xFF, 0},
                        {8, 0xAF, 0x203E}, {8, 0xE0, 0x05D0},  {9, 0xF0, 0x011F}, {1, 0x7F, 0},
                        {1, 0x85, 0}};
    for (const Row& r : rows) {
        EXPECT_EQ(encoding::IsoToUnicode(r.part, r.byte), r.character) << r.part << " " << int(r.byte);
        // Undefined bytes have no character to convert back, so only the mapped rows are checked
        // in reverse.
        if (r.character) {
            EXPECT_EQ(encoding::IsoFromUnicode(r.part, r.character), r.byte);
        }
    }
    EXPECT_EQ(encoding::IsoFromUnicode(6, u'5'), -1);  // the ASCII digits are not in part 6
    // Part 8 gives byte 0xAF the overline U+203E, which leaves the macron U+00AF without a byte.
    EXPECT_EQ(encoding::IsoFromUnicode(8, 0x00AF), -1);
    EXPECT_EQ(encoding::IsoFromUnicode(1, 0x3042), -1);
}

// Decoding whole byte strings through a memory source.
struct DecodeCase {
    int32_t encoding;
    std::string bytes;
    // Compared only when no error is expected.
    std::u16string text;
    bool error;
};

std::u16string DecodeAll(InputSource& source, bool& error) {
    source.Rewind();
    std::u16string out;
    char16_t c;
    // The bound ends the loop even if a source neither finishes nor fails; it also caps the result
    // at 1000 units.
    for (int guard = 0; guard < 1000; ++guard) {
        source.ReadChar(c);
        // Tested after the read and before appending, because the character from a read that hit
        // the end or an error does not count.
        if (source.AtEnd() || source.HasError()) break;
        out += c;
    }
    error = source.HasError();
    return out;
}

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, BytesToCharacters) {
    const DecodeCase& c = GetParam();
    MemoryInputSource source(c.bytes);
    source.SetEncoding(c.encoding);
    bool error = false;
    std::u16string text = DecodeAll(source, error);
    EXPECT_EQ(error, c.error);
    // On an error the text may lack its last good characters, as the source reads ahead, so only
    // the error itself is compared.
    if (!c.error) {
        EXPECT_EQ(text, c.text);
    }
}

// Literals with zero bytes carry an explicit length, and some are split because a following letter
// such as a or b would be read as part of the hex escape. Unmapped ISO bytes decode to a question
// mark without an error, while invalid bytes in the multi-byte encodings stop the source. A
// carriage return and line feed arrive as one line feed.
INSTANTIATE_TEST_SUITE_P(
    Encodings, DecodeTest,
    ::testing::Values(
        DecodeCase{2, "\xC3\xA9x", u"\u00E9x", false}, DecodeCase{2, "\xE3\x81\x82", u"\u3042", false},
        DecodeCase{2, "\xF0\x9F\x98\x80!", u"\U0001F600!", false},
        DecodeCase{2, "\xEF\xBB\xBF" "a", u"\uFEFFa", false},  // no UTF-8 mark is recognised
        DecodeCase{2, "\xC3(", u"", true}, DecodeCase{2, "a\x80", u"", true}, DecodeCase{2, "\xC0\xAF", u"", true},
        DecodeCase{2, "\xED\xA0\x80", u"", true}, DecodeCase{2, "\xF5\x80\x80\x80", u"", true},
        DecodeCase{2, "\xF4\x90\x80\x80", u"", true}, DecodeCase{2, "ab\xE3\x81", u"", true},
        DecodeCase{1, std::string("<\0a\0", 4), u"<a", false},
        DecodeCase{1, std::string("a\0\xFF\xFE" "b\0", 6), u"ab", false},
        DecodeCase{0, std::string("\0<\0a", 4), u"<a", false}, DecodeCase{1, std::string("a\0b", 3), u"", true},
        DecodeCase{13, "\x82\xA0\\\xB1~", u"\u3042\\\uFF71~", false}, DecodeCase{13, "\x87\x95", u"\u221A", false},
        DecodeCase{13, "\xF0\x40", u"", true}, DecodeCase{13, "\x85\x40", u"", true},
        DecodeCase{13, "a\x80", u"", true}, DecodeCase{13, "a\x82", u"", true},
        DecodeCase{14, "\xA4\xA2" "b", u"\u3042b", false}, DecodeCase{14, "\x8E\xB1", u"\uFF71", false},
        DecodeCase{14, "\x8F\xA1\xA1", u"", true}, DecodeCase{14, "\x8E\x41", u"", true},
        DecodeCase{14, "\xA4\x41", u"", true}, DecodeCase{14, "\xA4", u"", true},
        DecodeCase{12, "\x1B$B$\"\x1B(BA", u"\u3042A", false}, DecodeCase{12, "\x1B$B\x7F\x7F", u"", true},
        DecodeCase{12, "\x1B$B$\"", u"\u3042", false},
        DecodeCase{3, "\xE9\x09\x80", u"\u00E9\t?", false}, DecodeCase{8, "5", u"\u0665", false},
        DecodeCase{9, "\xA1\xA4", u"\u02BD?", false}, DecodeCase{10, "\xAF", u"\u203E", false},
        // Characters XML allows nowhere, whatever the encoding: C0 controls other than tab, LF
        // and CR, U+FFFE and U+FFFF, a surrogate without its other half.
        DecodeCase{2, "a\x1B" "b", u"", true}, DecodeCase{2, std::string("a\0b", 3), u"", true},
        DecodeCase{3, "a\x01", u"", true}, DecodeCase{13, "a\x0C", u"", true},
        DecodeCase{2, "a\xEF\xBF\xBE", u"", true}, DecodeCase{2, "a\xEF\xBF\xBF", u"", true},
        DecodeCase{2, "\t\r\n\x7F\xC2\x85", u"\t\n\x7F\u0085", false},
        DecodeCase{1, std::string("=\xD8\0\xDE", 4), u"\U0001F600", false},
        DecodeCase{1, std::string("=\xD8" "a\0", 4), u"", true}, DecodeCase{1, std::string("\0\xDE" "a\0", 4), u"", true},
        DecodeCase{1, std::string("a\0=\xD8", 4), u"", true}, DecodeCase{1, std::string("a\0\xFE\xFF", 4), u"", true}));

TEST(DecodeErrorTest, ErrorStateRemembersWhere) {
    // 0x82 opens a two-byte character, but 0x20 is no valid trail byte, so decoding fails on the
    // second line.
    MemoryInputSource source("ab\ncd\x82\x20");
    source.SetEncoding(13);
    bool error = false;
    std::u16string text = DecodeAll(source, error);
    EXPECT_TRUE(error);
    EXPECT_EQ(source.GetErrorLine(), 2);
    EXPECT_EQ(text, u"ab\nc");  // the lookahead runs one character ahead of what was delivered
    EXPECT_GE(source.GetErrorColumn(), 2);
}

}  // namespace
