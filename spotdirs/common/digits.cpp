/*
 * Recognises digits of three sets in UTF-8 text, decoding one code point at a time. digitValue()
 * decides what counts as a digit for all but firstArabicDigit(), which leaves kanji numerals out.
 * The scans advance pos in bytes but answer in characters.
 */
#include "spotdirs/common/digits.h"

#include "platform/text/utf.h"

namespace spotdirs {

namespace {

// The index is the value: 五 stands at 5.
constexpr char32_t kKanjiNumerals[10] = {U'〇', U'一', U'二', U'三', U'四', U'五', U'六', U'七', U'八', U'九'};

bool isArabic(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'０' && c <= U'９'); }

// Rebuilds text character by character; `keep` false drops a character that is not a digit.
void rewriteDigits(std::string& text, bool keepOthers) {
    std::string out;
    // The result never outgrows the input, since a digit of one or three bytes becomes one byte.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = pos;
        char32_t c = text::nextCodePoint(text, pos);
        // Tests whether a value is present, not whether it is nonzero, so 0 and 〇 are kept as
        // digits.
        if (auto v = digitValue(c))
            out.push_back(static_cast<char>('0' + *v));
        else if (keepOthers)
            out.append(text, start, pos - start);
    }
    text = std::move(out);
}

}  // namespace

std::optional<int> digitValue(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'０' && c <= U'９') return static_cast<int>(c - U'０');
    // Kanji numerals are not consecutive code points, so they need a table search instead of a
    // subtraction.
    for (int i = 0; i < 10; ++i)
        if (kKanjiNumerals[i] == c) return i;
    return std::nullopt;
}

bool allDigits(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size())
        if (!digitValue(text::nextCodePoint(text, pos))) return false;
    return true;
}

std::size_t leadingDigitLength(std::string_view text) {
    // The count is kept apart from pos, which also passes the character that ends the run: "１２a"
    // gives 2 while pos reaches 7.
    std::size_t pos = 0, n = 0;
    while (pos < text.size() && digitValue(text::nextCodePoint(text, pos))) ++n;
    return n;
}

std::optional<std::size_t> firstDigit(std::string_view text) {
    std::size_t pos = 0;
    // For "東京3" the answer is 2, although the digit starts at byte 6.
    for (std::size_t i = 0; pos < text.size(); ++i)
        if (digitValue(text::nextCodePoint(text, pos))) return i;
    return std::nullopt;
}

std::optional<std::size_t> firstArabicDigit(std::string_view text) {
    std::size_t pos = 0;
    for (std::size_t i = 0; pos < text.size(); ++i)
        if (isArabic(text::nextCodePoint(text, pos))) return i;
    return std::nullopt;
}

void digitsOnly(std::string& text) { rewriteDigits(text, false); }
void normaliseDigits(std::string& text) { rewriteDigits(text, true); }

}  // namespace spotdirs
