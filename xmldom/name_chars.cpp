/*
 * Classifies UTF-16 units and checks whole strings against the XML name rules. The IsXml tests on
 * one character answer ASCII by comparison and look up the rest in a 64K table filled on first
 * use. Whole-name checks read ASCII from a small compile-time table and hand other units to those
 * same tests, so the two ASCII paths must agree. The reference and hyphen checks are plain scans
 * using neither table.
 */
#include "xmldom/name_chars.h"

#include <array>

namespace uDOX {
namespace {

struct CharRange {
    char16_t first;
    char16_t last;
};

#include "xmldom/name_class_ranges.inc"

using ClassTable = std::array<uint8_t, 65536>;

// The counter is wider than char16_t: with 16 bits, a range ending at 0xFFFF would wrap to 0 and
// never finish. Bits are ORed in, so overlapping ranges keep every class.
template <std::size_t N>
void mark(ClassTable& table, const CharRange (&ranges)[N], uint8_t bit) {
    for (const CharRange& r : ranges)
        for (uint32_t c = r.first; c <= r.last; ++c) table[c] |= bit;
}

const ClassTable& classTable() {
    // Function-local static: built once, and the build is thread-safe.
    static const ClassTable table = [] {
        ClassTable t{};
        mark(t, kBaseChar, kClassBaseChar);
        mark(t, kIdeographic, kClassIdeographic);
        mark(t, kCombiningChar, kClassCombiningChar);
        mark(t, kDigit, kClassDigit);
        mark(t, kExtender, kClassExtender);
        return t;
    }();
    return table;
}

// ASCII characters, the bulk of most names, are answered without the table: the letters are
// base characters, the digits digits, and no other ASCII character has a class.
constexpr bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
constexpr bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The same answers for a whole ASCII name in one load per character: every element, attribute
// and ID value a load reads is checked.
constexpr uint8_t kAsciiNameStart = 1;
constexpr uint8_t kAsciiNameChar = 2;
// Here ':' gets 3 (both bits), '7' gets 2 and a space 0.
constexpr std::array<uint8_t, 128> kAsciiName = [] {
    std::array<uint8_t, 128> table{};
    for (char16_t c = 0; c < 128; ++c) {
        bool letter = IsAsciiLetter(c);
        if (letter || c == u'_' || c == u':') table[c] |= kAsciiNameStart;
        if (letter || IsAsciiDigit(c) || c == u'-' || c == u'.' || c == u':' || c == u'_') table[c] |= kAsciiNameChar;
    }
    return table;
}();

}  // namespace

uint8_t CharacterClass(char16_t c) { return classTable()[c]; }

bool IsXmlLetter(char16_t c) {
    if (c < 0x80) return IsAsciiLetter(c);
    return (CharacterClass(c) & (kClassBaseChar | kClassIdeographic)) != 0;
}

bool IsXmlNameStart(char16_t c) { return c == u'_' || c == u':' || IsXmlLetter(c); }

bool IsXmlNameChar(char16_t c) {
    if (c == u'-' || c == u'.' || c == u':' || c == u'_') return true;
    if (c < 0x80) return IsAsciiLetter(c) || IsAsciiDigit(c);
    return CharacterClass(c) != 0;
}

bool IsXmlName(std::u16string_view text) {
    if (text.empty()) return false;
    char16_t first = text[0];
    // The bound test guards the index, as kAsciiName has 128 entries.
    if (first < 0x80 ? !(kAsciiName[first] & kAsciiNameStart) : !IsXmlNameStart(first)) return false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c < 0x80 ? !(kAsciiName[c] & kAsciiNameChar) : !IsXmlNameChar(c)) return false;
    }
    return true;
}

// A token may begin with any name character, so "7-a" passes, and so does empty text.
bool IsXmlNmtoken(std::u16string_view text) {
    for (char16_t c : text)
        if (c < 0x80 ? !(kAsciiName[c] & kAsciiNameChar) : !IsXmlNameChar(c)) return false;
    return true;
}

// "a&b;" passes; "&a&b;" fails at the second '&', and "a&b" at the end, still open. The name
// between is not checked.
bool CheckReferenceSyntax(std::u16string_view text) {
    bool open = false;
    for (char16_t c : text) {
        if (c == u'<') return false;
        if (c == u'&') {
            if (open) return false;
            open = true;
        } else if (c == u';') {
            open = false;
        }
    }
    return !open;
}

// One flag serves both '&' and '%', so "%a&b;" fails; '<' is accepted here.
bool CheckEntityValueSyntax(std::u16string_view text) {
    bool open = false;
    for (char16_t c : text) {
        if (c == u'&' || c == u'%') {
            if (open) return false;
            open = true;
        } else if (c == u';') {
            open = false;
        }
    }
    return !open;
}

bool HasNoDoubleHyphen(std::u16string_view text) {
    // Starting at 1 keeps text[i - 1] in range.
    for (std::size_t i = 1; i < text.size(); ++i)
        if (text[i] == u'-' && text[i - 1] == u'-') return false;
    return true;
}

}  // namespace uDOX
