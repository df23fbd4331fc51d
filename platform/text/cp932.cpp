#include "platform/text/cp932.h"

#include "platform/text/utf.h"

#include <array>

namespace text {
namespace {

#include "platform/text/cp932_tables.inc"

struct Tables {
    std::array<char16_t, 0x10000> decode{};
    std::array<uint16_t, 0x10000> encode{};
    std::array<bool, 0x10000> encodable{};
    bool asciiItself = true;  // every ASCII character is its own one-byte code
    Tables() {
        static_assert(std::size(kCp932DecodePairs) % 2 == 0 && std::size(kCp932EncodeOverrides) % 2 == 0);
        for (std::size_t i = 0; i < std::size(kCp932DecodePairs); i += 2) {
            const uint16_t code = kCp932DecodePairs[i];
            const char16_t unit = kCp932DecodePairs[i + 1];
            decode[code] = unit;
            // Pairs come in ascending code order, so the lowest code wins unless overridden below.
            if (!encodable[unit]) {
                encode[unit] = code;
                encodable[unit] = true;
            }
        }
        for (std::size_t i = 0; i < std::size(kCp932EncodeOverrides); i += 2) {
            const uint16_t unit = kCp932EncodeOverrides[i];
            const uint16_t code = kCp932EncodeOverrides[i + 1];
            encodable[unit] = code != 0xFFFF;
            encode[unit] = encodable[unit] ? code : 0;
        }
        for (char16_t c = 0; c < 0x80; ++c) asciiItself = asciiItself && encodable[c] && encode[c] == c;
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

bool isDefined(uint16_t code) { return code == 0 || tables().decode[code] != 0; }

// Decodes into `out`; false at the first failure when `strict`, else counts and replaces.
bool decode(std::string_view in, std::u16string& out, bool strict, char16_t replacement, std::size_t* bad) {
    const auto& t = tables();
    std::size_t failures = 0;
    out.reserve(in.size());
    for (std::size_t pos = 0; pos < in.size();) {
        const std::size_t len = cp932CharLength(in, pos);
        const auto b0 = static_cast<unsigned char>(in[pos]);
        uint16_t code = b0;
        if (len == 2) code = static_cast<uint16_t>(b0 << 8 | static_cast<unsigned char>(in[pos + 1]));
        // A lead byte with no trail byte after it is a broken character of its own.
        const bool ok = isDefined(code) && !(len == 1 && isCp932LeadByte(b0));
        if (ok) {
            out.push_back(t.decode[code]);
        } else {
            if (strict) return false;
            ++failures;
            out.push_back(replacement);
        }
        pos += len;
    }
    if (bad) *bad = failures;
    return true;
}

void putCode(std::string& out, uint16_t code) {
    if (code >= 0x100) out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
}

bool encode(std::u16string_view in, std::string& out, bool strict, char16_t replacement, std::size_t* bad) {
    const auto& t = tables();
    const uint16_t fallback = t.encodable[replacement] ? t.encode[replacement] : uint16_t('?');
    std::size_t failures = 0;
    out.reserve(in.size() * 2);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char16_t unit = in[i];
        if (t.encodable[unit]) {
            putCode(out, t.encode[unit]);
            continue;
        }
        if (strict) return false;
        ++failures;
        putCode(out, fallback);
        // A surrogate pair is one character outside the code page: one replacement for both halves.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) ++i;
    }
    if (bad) *bad = failures;
    return true;
}

// encode() of the UTF-16 form of UTF-8 text, read straight from the UTF-8 without that form between:
// an ASCII byte is its own code, and a character beyond the 16-bit units (a surrogate pair there) or
// an ill-formed sequence is one character without a code.
bool encodeUtf8(std::string_view in, std::string& out, bool strict, char16_t replacement, std::size_t* bad) {
    const auto& t = tables();
    const uint16_t fallback = t.encodable[replacement] ? t.encode[replacement] : uint16_t('?');
    std::size_t failures = 0;
    out.reserve(in.size());
    for (std::size_t pos = 0; pos < in.size();) {
        const auto b0 = static_cast<unsigned char>(in[pos]);
        if (b0 < 0x80 && t.asciiItself) {
            // A run of ASCII goes over as it stands.
            std::size_t end = pos + 1;
            while (end < in.size() && static_cast<unsigned char>(in[end]) < 0x80) ++end;
            out.append(in.data() + pos, end - pos);
            pos = end;
            continue;
        }
        char32_t cp = b0;
        if (b0 < 0x80) ++pos;
        else cp = nextCodePoint(in, pos);
        if (cp < 0x10000 && t.encodable[cp]) {
            putCode(out, t.encode[cp]);
            continue;
        }
        if (strict) return false;
        ++failures;
        putCode(out, fallback);
    }
    if (bad) *bad = failures;
    return true;
}

}  // namespace

const char16_t* cp932DecodeTable() { return tables().decode.data(); }
const uint16_t* cp932EncodeTable() { return tables().encode.data(); }

bool isCp932LeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool isCp932TrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

uint16_t cp932ToJisX0208(uint16_t code) {
    unsigned lead = code >> 8, trail = code & 0xFF;
    if (!isCp932LeadByte(static_cast<unsigned char>(lead)) || !isCp932TrailByte(static_cast<unsigned char>(trail)))
        return 0;
    unsigned row = (lead - (lead < 0xA0 ? 0x70u : 0xB0u)) * 2;
    unsigned cell;
    if (trail < 0x9F) {
        row -= 1;
        cell = trail - (trail < 0x7F ? 0x1Fu : 0x20u);
    } else {
        cell = trail - 0x7E;
    }
    unsigned number = row - 0x20;
    if (number < 1 || (number > 8 && number < 16) || number > 84) return 0;
    return static_cast<uint16_t>(row << 8 | cell);
}

uint16_t jisX0208ToCp932(uint16_t jis) {
    const unsigned row = jis >> 8, cell = jis & 0xFF;
    if (row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E) return 0;
    const unsigned lead = ((row + 1) >> 1) + (row <= 0x5E ? 0x70u : 0xB0u);
    // Odd rows take the trail bytes 0x40-0x9E (skipping 0x7F), even rows 0x9F-0xFC.
    const unsigned trail = (row & 1) ? cell + (cell < 0x60 ? 0x1Fu : 0x20u) : cell + 0x7Eu;
    return static_cast<uint16_t>(lead << 8 | trail);
}

std::string jisToUtf8(std::string_view in, char16_t replacement, std::size_t* unmappable) {
    enum class Set { Ascii, Kanji, Kana };
    const auto& t = tables();
    Set set = Set::Ascii;
    std::size_t failures = 0;
    std::string out;
    out.reserve(in.size() * 3 / 2);
    const auto put = [&](uint16_t code) {
        const char16_t unit = code != 0 ? t.decode[code] : 0;
        if (unit != 0) {
            appendUtf8(out, unit);
        } else {
            ++failures;
            appendUtf8(out, replacement);
        }
    };
    for (std::size_t pos = 0; pos < in.size();) {
        const auto b = static_cast<unsigned char>(in[pos]);
        if (b == 0x1B && pos + 2 < in.size()) {
            const std::string_view designation = in.substr(pos + 1, 2);
            const bool known = designation == "$@" || designation == "$B" || designation == "(B" ||
                               designation == "(J" || designation == "(I";
            if (known) {
                set = designation[0] == '$' ? Set::Kanji : designation[1] == 'I' ? Set::Kana : Set::Ascii;
                pos += 3;
                continue;
            }
        }
        if (set == Set::Kanji && b >= 0x21 && b <= 0x7E) {
            const auto cell = pos + 1 < in.size() ? static_cast<unsigned char>(in[pos + 1]) : 0u;
            put(jisX0208ToCp932(static_cast<uint16_t>(b << 8 | cell)));
            pos += pos + 1 < in.size() ? 2 : 1;
            continue;
        }
        if (set == Set::Kana && b >= 0x21 && b <= 0x5F) {
            put(static_cast<uint16_t>(b + 0x80));
        } else if (b < 0x80) {
            out.push_back(static_cast<char>(b));  // ASCII, and the controls in every set
        } else {
            put(0);  // no JIS text has a byte of 0x80 or above
        }
        ++pos;
    }
    if (unmappable) *unmappable = failures;
    return out;
}

bool isCp932HalfWidthKana(unsigned char b) { return b >= 0xA1 && b <= 0xDF; }

std::size_t cp932CharLength(std::string_view bytes, std::size_t pos) {
    if (pos + 1 < bytes.size() && isCp932LeadByte(static_cast<unsigned char>(bytes[pos])) &&
        isCp932TrailByte(static_cast<unsigned char>(bytes[pos + 1])))
        return 2;
    return 1;
}

std::optional<std::u16string> cp932ToUtf16(std::string_view cp932) {
    std::u16string out;
    if (!decode(cp932, out, true, 0, nullptr)) return std::nullopt;
    return out;
}

std::optional<std::string> cp932ToUtf8(std::string_view cp932) {
    auto wide = cp932ToUtf16(cp932);
    if (!wide) return std::nullopt;
    return toUtf8(*wide);
}

std::optional<std::string> utf16ToCp932(std::u16string_view utf16) {
    std::string out;
    if (!encode(utf16, out, true, 0, nullptr)) return std::nullopt;
    return out;
}

std::optional<std::string> utf8ToCp932(std::string_view utf8) {
    std::string out;
    if (!encodeUtf8(utf8, out, true, 0, nullptr)) return std::nullopt;
    return out;
}

std::u16string cp932ToUtf16(std::string_view cp932, char16_t replacement, std::size_t* unmappable) {
    std::u16string out;
    decode(cp932, out, false, replacement, unmappable);
    return out;
}

std::string cp932ToUtf8(std::string_view cp932, char16_t replacement, std::size_t* unmappable) {
    return toUtf8(cp932ToUtf16(cp932, replacement, unmappable));
}

std::string utf16ToCp932(std::u16string_view utf16, char16_t replacement, std::size_t* unmappable) {
    std::string out;
    encode(utf16, out, false, replacement, unmappable);
    return out;
}

std::string utf8ToCp932(std::string_view utf8, char16_t replacement, std::size_t* unmappable) {
    std::string out;
    encodeUtf8(utf8, out, false, replacement, unmappable);
    return out;
}

}  // namespace text
