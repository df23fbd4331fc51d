#pragma once
// ASCII case folding and case-insensitive comparison: what names, keywords, file extensions and
// environment keys compare with. Only A-Z and a-z change; every other byte, UTF-8 sequences included,
// stays as it is, so the answer never depends on a locale and a multi-byte character is never altered.
#include "torvektext_export.h"

#include <string>
#include <string_view>

namespace text {

constexpr char toLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char toUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

TORVEKTEXT_EXPORT std::string toLowerAscii(std::string_view s);
TORVEKTEXT_EXPORT std::string toUpperAscii(std::string_view s);

TORVEKTEXT_EXPORT bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b);
// Negative, zero or positive as a sorts before, with or after b once both are folded to lower case;
// bytes compare as unsigned, so UTF-8 text sorts after ASCII as std::string does.
TORVEKTEXT_EXPORT int compareIgnoreAsciiCase(std::string_view a, std::string_view b);

}  // namespace text
