#include "platform/text/width.h"

#include "platform/text/utf.h"

namespace text {
namespace {

// Full-width forms of U+FF61-U+FF9F in order: punctuation, then the kana rows.
constexpr char16_t kFullKana[] =
    u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
static_assert(std::size(kFullKana) - 1 == 0xFF9F - 0xFF61 + 1);

constexpr char16_t kVoicedMark = 0xFF9E;      // ﾞ
constexpr char16_t kSemiVoicedMark = 0xFF9F;  // ﾟ

char16_t fullKanaOf(char16_t half) { return kFullKana[half - 0xFF61]; }

// The half-width character whose full-width form is `full`, or 0.
char16_t halfKanaOf(char16_t full) {
    for (char16_t i = 0; i < std::size(kFullKana) - 1; ++i)
        if (kFullKana[i] == full) return static_cast<char16_t>(0xFF61 + i);
    return 0;
}

// ASCII class of a printable ASCII character, for the class mask.
unsigned asciiClass(char16_t c) {
    if (c >= u'0' && c <= u'9') return kWidthDigits;
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return kWidthLetters;
    return kWidthSymbols;
}

// Kana that take the voiced mark ﾞ; the voiced form is the next code point (ウ is the exception).
// ﾜﾞ and ｦﾞ stay two characters: ヷ and ヺ have no Shift-JIS code.
constexpr std::u16string_view kVoiceable = u"ウカキクケコサシスセソタチツテトハヒフヘホ";
// Kana that take the semi-voiced mark ﾟ; the semi-voiced form is two code points on.
constexpr std::u16string_view kSemiVoiceable = u"ハヒフヘホ";

// The voiced form of a full-width kana, or 0.
char16_t voicedOf(char16_t full) {
    if (kVoiceable.find(full) == std::u16string_view::npos) return 0;
    if (full == u'ウ') return u'ヴ';
    return static_cast<char16_t>(full + 1);
}
char16_t semiVoicedOf(char16_t full) {
    return kSemiVoiceable.find(full) == std::u16string_view::npos ? 0 : static_cast<char16_t>(full + 2);
}

std::u16string mapUnits(std::u16string_view in, char16_t (*f)(char16_t)) {
    std::u16string out(in);
    for (auto& c : out) c = f(c);
    return out;
}

}  // namespace

std::u16string toHalfWidth(std::u16string_view in, unsigned classes) {
    std::u16string out;
    out.reserve(in.size());
    for (char16_t c : in) {
        if (c >= 0xFF01 && c <= 0xFF5E && (classes & asciiClass(static_cast<char16_t>(c - 0xFEE0)))) {
            out.push_back(static_cast<char16_t>(c - 0xFEE0));
        } else if (c == 0x3000 && (classes & kWidthSymbols)) {
            out.push_back(u' ');
        } else if (classes & kWidthKatakana) {
            if (char16_t half = halfKanaOf(c)) {
                out.push_back(half);
            } else if (c == u'ヷ' || c == u'ヺ') {
                out += {halfKanaOf(c == u'ヷ' ? u'ワ' : u'ヲ'), kVoicedMark};
            } else {
                out.push_back(c);
                for (char16_t base : kVoiceable) {
                    if (voicedOf(base) == c) out.replace(out.size() - 1, 1, {halfKanaOf(base), kVoicedMark});
                    if (semiVoicedOf(base) == c) out.replace(out.size() - 1, 1, {halfKanaOf(base), kSemiVoicedMark});
                }
            }
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::u16string toFullWidth(std::u16string_view in, unsigned classes) {
    std::u16string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char16_t c = in[i];
        if (c >= 0x21 && c <= 0x7E && (classes & asciiClass(c))) {
            out.push_back(static_cast<char16_t>(c + 0xFEE0));
        } else if (c == u' ' && (classes & kWidthSymbols)) {
            out.push_back(0x3000);
        } else if (c >= 0xFF61 && c <= 0xFF9F && (classes & kWidthKatakana)) {
            const char16_t full = fullKanaOf(c);
            const char16_t next = i + 1 < in.size() ? in[i + 1] : 0;
            if (next == kVoicedMark && voicedOf(full)) {
                out.push_back(voicedOf(full));
                ++i;
            } else if (next == kSemiVoicedMark && semiVoicedOf(full)) {
                out.push_back(semiVoicedOf(full));
                ++i;
            } else {
                out.push_back(full);
            }
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::u16string hiraganaToKatakana(std::u16string_view in) {
    return mapUnits(in, [](char16_t c) -> char16_t {
        return (c >= 0x3041 && c <= 0x3096) || c == 0x309D || c == 0x309E ? static_cast<char16_t>(c + 0x60) : c;
    });
}

std::u16string katakanaToHiragana(std::u16string_view in) {
    return mapUnits(in, [](char16_t c) -> char16_t {
        return (c >= 0x30A1 && c <= 0x30F6) || c == 0x30FD || c == 0x30FE ? static_cast<char16_t>(c - 0x60) : c;
    });
}

std::string toHalfWidth(std::string_view utf8, unsigned classes) { return toUtf8(toHalfWidth(toUtf16(utf8), classes)); }
std::string toFullWidth(std::string_view utf8, unsigned classes) { return toUtf8(toFullWidth(toUtf16(utf8), classes)); }
std::string hiraganaToKatakana(std::string_view utf8) { return toUtf8(hiraganaToKatakana(toUtf16(utf8))); }
std::string katakanaToHiragana(std::string_view utf8) { return toUtf8(katakanaToHiragana(toUtf16(utf8))); }

}  // namespace text
