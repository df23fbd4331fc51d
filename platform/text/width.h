#pragma once
// Full-width/half-width folding and hiragana/katakana conversion, done the same way for every part of
// the suite (addresses, names, search keys) and independent of any locale.
#include "torvektext_export.h"

#include <string>
#include <string_view>

namespace text {

// Which characters a width conversion touches; combine with |.
enum WidthClass : unsigned {
    kWidthDigits = 1,    // 0-9 <-> U+FF10-U+FF19
    kWidthLetters = 2,   // A-Z, a-z <-> U+FF21-U+FF3A, U+FF41-U+FF5A
    kWidthSymbols = 4,   // the other printable ASCII <-> U+FF01-U+FF5E, and space <-> U+3000
    kWidthKatakana = 8,  // katakana and their punctuation (。「」、・ー゛゜) <-> U+FF61-U+FF9F
    kWidthAll = 15,
};

// Full-width to half-width; a voiced katakana becomes two half-width characters (ガ -> ｶﾞ).
TORVEKTEXT_EXPORT std::u16string toHalfWidth(std::u16string_view text, unsigned classes = kWidthAll);
TORVEKTEXT_EXPORT std::string toHalfWidth(std::string_view utf8, unsigned classes = kWidthAll);
// Half-width to full-width; a half-width kana and its sound mark become one character (ｶﾞ -> ガ).
TORVEKTEXT_EXPORT std::u16string toFullWidth(std::u16string_view text, unsigned classes = kWidthAll);
TORVEKTEXT_EXPORT std::string toFullWidth(std::string_view utf8, unsigned classes = kWidthAll);

// Hiragana (U+3041-U+3096, ゝゞ) to the full-width katakana of the same sound; the rest unchanged.
TORVEKTEXT_EXPORT std::u16string hiraganaToKatakana(std::u16string_view text);
TORVEKTEXT_EXPORT std::string hiraganaToKatakana(std::string_view utf8);
// Full-width katakana (U+30A1-U+30F6, ヽヾ) to hiragana; half-width katakana are left as they are.
TORVEKTEXT_EXPORT std::u16string katakanaToHiragana(std::u16string_view text);
TORVEKTEXT_EXPORT std::string katakanaToHiragana(std::string_view utf8);

}  // namespace text
