#pragma once
// Locale-free character classes. The process locale is never set, so iswprint/iswspace would answer
// for the "C" locale only; these answer the same for every process.
#include "torvektext_export.h"

#include <string_view>

namespace text {

// White space: tab, LF, VT, FF, CR, space, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029,
// U+202F, U+205F and the ideographic space U+3000.
TORVEKTEXT_EXPORT bool isWhiteSpace(char32_t c);
// Printable: every character but controls (U+0000-U+001F, U+007F-U+009F), surrogates, non-characters
// (U+FDD0-U+FDEF, U+xxFFFE/F) and code points above U+10FFFF. White space other than controls prints.
TORVEKTEXT_EXPORT bool isPrintable(char32_t c);
// True when the text is not empty and every character is printable or white space; a lone surrogate
// fails.
TORVEKTEXT_EXPORT bool isPrintableText(std::u16string_view text);

}  // namespace text
