#pragma once
// Values of the web search form in the encoding the service reads: code page 932 text mapped to the
// width and kana the field takes, filtered to the characters it allows, written as ISO-2022-JP and
// percent-encoded.
#include <string>
#include <string_view>

namespace onlinedir {

enum FormFlags : unsigned {
    kFormKatakana = 1,   // a reading: full-width katakana only
    kFormDigits = 2,     // a postal code: digits only
    kFormPhone = 4,      // a telephone number: digits, "*" and "#"
    kFormCode = 8,       // a genre code
    kFormPrefecture = 16,  // a prefecture number, two digits at least
};

// The working buffer of a value, in code page 932 bytes with its terminating zero.
inline constexpr std::size_t kFormBuffer = 260;

// The form text of a UTF-8 value. Every byte is written as "%XX" (upper-case hexadecimal), except
// with the flags 2, 8 and 16, where ASCII letters and digits go as they are.
std::string ConvertFormValue(std::string_view value, unsigned flags);

// The ISO-2022-JP text of code page 932 bytes: the double-byte characters by their JIS X 0208 codes
// between ESC "$B" and ESC "(B"; characters JIS X 0208 lacks are dropped.
std::string cp932ToIso2022Jp(std::string_view cp932);

}  // namespace onlinedir
