#pragma once
// Digits in Japanese input, over three sets: the ASCII digits, the kanji numerals 〇一二三四五六七八九
// (〇 is 0) and the full-width digits ０１２３４５６７８９. Text is UTF-8; positions and lengths count
// characters (code points). A limit counted in Shift_JIS bytes is measured on the text's code page
// 932 form (text::utf8ToCp932), never on the UTF-8 bytes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace spotdirs {

// The value 0 to 9 of a digit of any of the three sets; nothing for any other character.
std::optional<int> digitValue(char32_t c);

// True when every character is a digit of one of the sets (true for empty text).
bool allDigits(std::string_view text);
// Characters in the leading run of digits.
std::size_t leadingDigitLength(std::string_view text);
// The character position of the first digit of any set, or nothing.
std::optional<std::size_t> firstDigit(std::string_view text);
// The character position of the first ASCII or full-width digit (kanji numerals do not count).
std::optional<std::size_t> firstArabicDigit(std::string_view text);
// Keeps only the digits, each as its ASCII digit; every other character is dropped.
void digitsOnly(std::string& text);
// Turns kanji numerals and full-width digits into ASCII digits and keeps everything else.
void normaliseDigits(std::string& text);

}  // namespace spotdirs
