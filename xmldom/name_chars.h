#pragma once
// What counts as an XML name, a name token, a reference inside a value and a valid comment
// text, over one table of the XML 1.0 (Appendix B) character classes.
#include <cstdint>
#include <string_view>

namespace uDOX {

enum CharClass : uint8_t {
    kClassBaseChar = 1,
    kClassIdeographic = 2,
    kClassCombiningChar = 4,
    kClassDigit = 8,
    kClassExtender = 16,
};

// One byte of class bits per 16-bit character; built once, safe to call from any thread.
uint8_t CharacterClass(char16_t c);

// XML's white space: space, tab, line feed and carriage return.
inline bool IsXmlSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

bool IsXmlLetter(char16_t c);
bool IsXmlNameChar(char16_t c);   // letter, digit, combining, extender, "-", ".", ":", "_"
bool IsXmlNameStart(char16_t c);  // letter, "_", ":"

bool IsXmlName(std::u16string_view text);
bool IsXmlNmtoken(std::u16string_view text);
bool CheckReferenceSyntax(std::u16string_view text);
bool CheckEntityValueSyntax(std::u16string_view text);
bool HasNoDoubleHyphen(std::u16string_view text);

}  // namespace uDOX
