#pragma once
// The fifteen byte encodings of the library: codes, names, and the conversion tables. Text is
// UTF-16 inside the library; bytes exist only in input sources and writers. All tables are
// constant once built, and built once in a thread-safe way.
#include <cstdint>
#include <string>

namespace uDOX {

// 0 UTF-16 big-endian, 1 UTF-16 little-endian, 2 UTF-8, 3-11 ISO-8859-1..9, 12 ISO-2022-JP,
// 13 Shift_JIS, 14 EUC-JP.
constexpr int32_t kEncodingCount = 15;

// "UTF-16", "UTF-16", "UTF-8", "ISO-8859-1" ... "Shift_JIS", "EUC-JP"; a code outside 0-14 is
// written as UTF-8 and named so.
const std::u16string& EncodingName(int32_t code);

// Upper-cases the name and matches it exactly; "UTF-16" selects little-endian. False, and code
// unchanged, for any other name.
bool EncodingFromName(const std::u16string& name, int32_t& code);

namespace encoding {

// Code page 932 without its user-defined area: 65,536 units indexed by the Shift_JIS code (a
// single byte b at b, a double byte at lead*256+trail); 0 where undefined.
const char16_t* ShiftJisToUnicode();
// The inverse; where several codes give one character the highest code wins. 0 where the
// character has no code; a value below 0x100 is a single byte.
const uint16_t* UnicodeToShiftJis();

// Whether a byte opens a two-byte Shift_JIS code.
inline bool IsShiftJisLead(uint8_t byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

// JIS X 0208 row/cell pair (0x21-0x7E each) to a Shift_JIS code and back; false outside the range.
bool JisToShiftJis(uint8_t first, uint8_t second, uint16_t& code);
bool ShiftJisToJis(uint16_t code, uint8_t& first, uint8_t& second);

// ISO 8859 part 1 to 9, bytes 0x20 and above: the character, or 0 when the part has no entry.
char16_t IsoToUnicode(int part, uint8_t byte);
// The byte of the character in the part, or -1 when it has none.
int IsoFromUnicode(int part, char16_t c);

}  // namespace encoding
}  // namespace uDOX
