#pragma once
// UTF-8 <-> UTF-16. Text inside the suite is UTF-8; a few structures (the XML DOM, the
// component runtime's wide strings) are defined in 16-bit characters.
#include "torvektext_export.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// Ill-formed input (bad UTF-8 sequences, lone surrogates) becomes U+FFFD.
TORVEKTEXT_EXPORT std::u16string toUtf16(std::string_view utf8);
TORVEKTEXT_EXPORT std::string toUtf8(std::u16string_view utf16);
TORVEKTEXT_EXPORT std::string toUtf8(char32_t codePoint);
// The same appended to out, for loops over many code points.
TORVEKTEXT_EXPORT void appendUtf8(std::string& out, char32_t codePoint);

// Number of code points in well-formed UTF-8 (what the suite calls "characters").
TORVEKTEXT_EXPORT std::size_t codePointCount(std::string_view utf8);

// Decodes one code point at utf8[pos] and advances pos; U+FFFD for an ill-formed sequence.
TORVEKTEXT_EXPORT char32_t nextCodePoint(std::string_view utf8, std::size_t& pos);

// True when every byte belongs to a well-formed sequence: no stray continuation bytes, no truncated or
// overlong sequences, no surrogates, nothing above U+10FFFF. Text that fails is taken for another
// encoding (CP932) by the readers that accept both.
TORVEKTEXT_EXPORT bool isWellFormedUtf8(std::string_view utf8);

// Cuts that never leave half a character: the longest prefix of at most maxBytes bytes that does not
// end inside a multi-byte sequence, and the first `count` code points (all of the text when shorter).
TORVEKTEXT_EXPORT std::string_view cutAtCodePoint(std::string_view utf8, std::size_t maxBytes);
TORVEKTEXT_EXPORT std::string_view firstCodePoints(std::string_view utf8, std::size_t count);

// UTF-16 stored as bytes (a file or a tag that holds it so): each pair of bytes one unit, in the
// order given; an odd last byte is dropped. Units are taken as they are (toUtf8 replaces lone
// surrogates).
enum class Utf16ByteOrder { LittleEndian, BigEndian };
TORVEKTEXT_EXPORT std::u16string utf16FromBytes(std::string_view bytes, Utf16ByteOrder order);

}  // namespace text
