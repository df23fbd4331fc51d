#pragma once
// Shift-JIS as Windows writes it (Windows-31J, code page 932), for the files, map records and wire
// formats that are defined in it. The tables come from glibc iconv's "CP932" converter
// (tools/make_cp932_tables.cpp), so both directions choose what glibc and Windows choose where several
// codes give one character (U+2252 -> 0x81E0, U+221A -> 0x81E3, U+FFE2 -> 0x81CA, U+2170 -> 0xFA40).
// The user-defined area (lead bytes 0xF0-0xF9) maps to the private use area U+E000-U+E757.
#include "torvektext_export.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text {

// 65,536 UTF-16 units indexed by the code (one byte b at b, two bytes at lead*256+trail); 0 where the
// code is undefined (index 0 is the NUL character itself).
TORVEKTEXT_EXPORT const char16_t* cp932DecodeTable();
// 65,536 codes indexed by the UTF-16 unit; 0 where the character has no code (index 0 is NUL). A value
// below 0x100 is a one-byte code.
TORVEKTEXT_EXPORT const uint16_t* cp932EncodeTable();

// True for the first byte of a two-byte character (0x81-0x9F, 0xE0-0xFC).
TORVEKTEXT_EXPORT bool isCp932LeadByte(unsigned char byte);
// True for a byte that can follow a lead byte (0x40-0x7E, 0x80-0xFC).
TORVEKTEXT_EXPORT bool isCp932TrailByte(unsigned char byte);
// True for the one-byte half-width katakana and their punctuation (0xA1-0xDF).
TORVEKTEXT_EXPORT bool isCp932HalfWidthKana(unsigned char byte);
// Bytes taken by the character at bytes[pos]: 2 for a lead byte followed by a trail byte, else 1.
TORVEKTEXT_EXPORT std::size_t cp932CharLength(std::string_view bytes, std::size_t pos);

// The JIS X 0208 code (row + 0x20 in the high byte, cell + 0x20 in the low byte) of a two-byte code,
// by the Shift_JIS arithmetic: 0x8140 -> 0x2121, 0x889F -> 0x3021. 0 for a code outside the rows of
// JIS X 0208 (1-8, 16-84), such as the code page's NEC and IBM extensions and the user-defined area.
TORVEKTEXT_EXPORT uint16_t cp932ToJisX0208(uint16_t code);
// The inverse: the two-byte code of a JIS X 0208 code (row and cell bytes 0x21-0x7E), by the same
// arithmetic for every row 1-94, so that row 13 gives the code page's NEC special characters as
// Windows reads them; whether a character lies there is the decode table's to say. 0 for a byte
// outside 0x21-0x7E.
TORVEKTEXT_EXPORT uint16_t jisX0208ToCp932(uint16_t jis);

// JIS text as mail and Japanese Exif comments carry it (ISO-2022-JP): ASCII until ESC $ @ or
// ESC $ B, two-byte JIS X 0208 characters from there until ESC ( B or ESC ( J, half-width katakana
// after ESC ( I; through the decode table. A character without a code, and a byte of 0x80 or above
// (which no JIS text has), becomes `replacement`; `unmappable`, when given, receives how many there
// were.
TORVEKTEXT_EXPORT std::string jisToUtf8(std::string_view jis, char16_t replacement, std::size_t* unmappable = nullptr);

// Strict conversions: nullopt when any character cannot be converted (an undefined code, a lead byte
// without its trail byte, a character with no code).
TORVEKTEXT_EXPORT std::optional<std::u16string> cp932ToUtf16(std::string_view cp932);
TORVEKTEXT_EXPORT std::optional<std::string> cp932ToUtf8(std::string_view cp932);
TORVEKTEXT_EXPORT std::optional<std::string> utf16ToCp932(std::u16string_view utf16);
TORVEKTEXT_EXPORT std::optional<std::string> utf8ToCp932(std::string_view utf8);

// Lenient conversions: each character that cannot be converted becomes `replacement` (when the
// replacement itself has no code, '?'); `unmappable`, when given, receives how many there were.
TORVEKTEXT_EXPORT std::u16string cp932ToUtf16(std::string_view cp932, char16_t replacement,
                                              std::size_t* unmappable = nullptr);
TORVEKTEXT_EXPORT std::string cp932ToUtf8(std::string_view cp932, char16_t replacement,
                                          std::size_t* unmappable = nullptr);
TORVEKTEXT_EXPORT std::string utf16ToCp932(std::u16string_view utf16, char16_t replacement,
                                           std::size_t* unmappable = nullptr);
TORVEKTEXT_EXPORT std::string utf8ToCp932(std::string_view utf8, char16_t replacement,
                                          std::size_t* unmappable = nullptr);

}  // namespace text
