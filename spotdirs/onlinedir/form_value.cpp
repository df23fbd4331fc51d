/*
 * Rewrites one form value in stages, each working on the result of the one before.
 * ConvertFormValue picks narrow or full-width text by the flags, filters it for the field, passes
 * it to cp932ToIso2022Jp and writes the percent signs. Characters are converted one at a time, so
 * one without a code is dropped and the rest stays. Nothing is kept between calls.
 */
#include "spotdirs/onlinedir/form_value.h"

#include "platform/text/cp932.h"
#include "platform/text/utf.h"
#include "platform/text/width.h"

#include <optional>

namespace onlinedir {

namespace {

// 259 bytes of text; the last of the 260 is the terminating zero.
constexpr std::size_t kMaxBytes = kFormBuffer - 1;

std::optional<std::string> cp932Of(std::u16string_view character) { return text::utf16ToCp932(character); }

// The characters of a text one by one (a surrogate pair stays one character).
template <class F>
void forEachCharacter(std::u16string_view text, F&& f) {
    for (std::size_t i = 0; i < text.size();) {
        // A high surrogate takes the next unit with it; at the very end of the text it goes alone.
        std::size_t n = (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size()) ? 2 : 1;
        f(text.substr(i, n));
        i += n;
    }
}

// Mapped to full width (and katakana) character by character; ASCII stays as it is, and what no
// longer fits in the buffer is dropped.
std::string fullWidthBytes(std::u16string_view text, bool katakana) {
    std::string out;
    forEachCharacter(text, [&](std::u16string_view c) {
        std::u16string mapped(c);
        if (c.size() != 1 || c[0] >= 0x80) {
            mapped = text::toFullWidth(mapped);
            if (katakana) mapped = text::hiraganaToKatakana(mapped);
        }
        auto bytes = cp932Of(mapped);
        // Skips this character, not the rest of the text: at 258 bytes a two-byte character is
        // left out, yet an ASCII one after it still fits.
        if (!bytes || out.size() + bytes->size() > kMaxBytes) return;
        out += *bytes;
    });
    return out;
}

// A reading keeps the characters that are kana: those that become one half-width kana, or a
// half-width kana and its sound mark.
std::string keepKana(std::string_view cp932) {
    std::string out;
    for (std::size_t pos = 0; pos < cp932.size();) {
        std::size_t n = text::cp932CharLength(cp932, pos);
        std::string_view character = cp932.substr(pos, n);
        pos += n;
        auto unit = text::cp932ToUtf16(character);
        if (!unit) continue;
        auto half = cp932Of(text::toHalfWidth(text::hiraganaToKatakana(*unit)));
        if (!half) continue;
        auto b = [&](std::size_t i) { return static_cast<unsigned char>((*half)[i]); };
        // The half-width form serves this test alone; the character is kept as it came. Katakana
        // GA becomes 0xB6 0xDE, a kana and its sound mark, and passes; a letter is one byte below
        // 0x7F and fails.
        bool kana = (half->size() == 1 && b(0) >= 0x7F) ||
                    (half->size() == 2 && text::isCp932HalfWidthKana(b(0)) && (b(1) == 0xDE || b(1) == 0xDF));
        if (kana) out += character;
    }
    return out;
}

// Going byte by byte is enough: the second byte of a double-byte character is 0x40 or above in
// code page 932, so it cannot pass for a digit, "*" or "#".
std::string keepBytes(std::string_view bytes, bool phone) {
    std::string out;
    for (char c : bytes)
        if ((c >= '0' && c <= '9') || (phone && (c == '*' || c == '#'))) out += c;
    return out;
}

bool isAsciiAlphanumeric(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string cp932ToIso2022Jp(std::string_view cp932) {
    std::string out;
    bool inJis = false;
    for (std::size_t pos = 0; pos < cp932.size();) {
        std::size_t n = text::cp932CharLength(cp932, pos);
        if (n == 2) {
            auto code = static_cast<uint16_t>(static_cast<unsigned char>(cp932[pos]) << 8 |
                                              static_cast<unsigned char>(cp932[pos + 1]));
            pos += 2;
            uint16_t jis = text::cp932ToJisX0208(code);
            // Skipped before an escape is written, so a dropped character causes no change of set.
            if (!jis) continue;
            if (!inJis) out += "\x1B$B";
            inJis = true;
            out += static_cast<char>(jis >> 8);
            out += static_cast<char>(jis & 0xFF);
            continue;
        }
        if (inJis) out += "\x1B(B";
        inJis = false;
        out += cp932[pos++];
    }
    // ISO-2022-JP text has to end in ASCII.
    if (inJis) out += "\x1B(B";
    return out;
}

std::string ConvertFormValue(std::string_view value, unsigned flags) {
    std::u16string working = text::toUtf16(value);
    if (flags & kFormPrefecture) working.insert(0, u"00");

    std::string bytes;
    if (flags & (kFormDigits | kFormPhone | kFormCode | kFormPrefecture)) {
        std::string half;
        forEachCharacter(text::toHalfWidth(working), [&](std::u16string_view c) {
            if (auto b = cp932Of(c)) half += *b;
        });
        // Beyond 259 bytes the value becomes empty here, where the full-width branch shortens it.
        if (half.size() <= kMaxBytes) bytes = std::move(half);
    } else {
        bytes = fullWidthBytes(working, flags & kFormKatakana);
    }

    if (flags & kFormKatakana) {
        bytes = keepKana(bytes);
    } else if (flags & kFormPhone) {
        bytes = keepBytes(bytes, true);
    } else if (flags & kFormDigits) {
        bytes = keepBytes(bytes, false);
    } else if (flags & kFormPrefecture) {
        // "00" and fewer than two characters: the last two ("5" -> "05", "" -> "00").
        std::u16string characters = text::cp932ToUtf16(bytes, u'?');
        if (characters.size() < 4 && characters.size() >= 2) {
            auto last = cp932Of(std::u16string_view(characters).substr(characters.size() - 2));
            if (last) bytes = *last;
        }
    }

    std::string jis = cp932ToIso2022Jp(bytes);
    bool plainAlphanumerics = flags & (kFormDigits | kFormCode | kFormPrefecture);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : jis) {
        auto u = static_cast<unsigned char>(c);
        // Holds for the bytes of escapes and JIS codes too: ESC "$B" is written "%1B%24B".
        // Telephone numbers are not in this group, so "03" goes as "%30%33".
        if (plainAlphanumerics && isAsciiAlphanumeric(u)) {
            out += c;
            continue;
        }
        out += '%';
        out += kHex[u >> 4];
        out += kHex[u & 0xF];
    }
    return out;
}

}  // namespace onlinedir
