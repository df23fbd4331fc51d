// Device text codes of the car-navigation systems.
//
// Reading code (one byte per character): hiragana ぁ (CP932 0x829F) to ん (0x82F1) is its second
// byte plus 0x65 modulo 256, so 0x04 to 0x56; the decoder also knows 0x5C (へ) and 0x5D (は) and
// drops every other byte, the zero padding included.
//
// Name code: two-byte units; a unit led by 0x85 stands for one single-byte character
//   85 40..7E -> second byte - 0x1F  (ASCII "!" to "_")
//   85 81..9E -> second byte - 0x20  (ASCII "a" to "~")
//   85 9F..DD -> second byte + 2     (half-width katakana 0xA1 to 0xDF)
// other 0x85 units are dropped; any other unit is copied as it stands.
#include "devsync/exchange/navi_text_code.h"

#include "platform/text/cp932.h"
#include "platform/text/width.h"

#include <algorithm>

namespace devsync {

namespace {

constexpr char16_t kNoCp932Form = u'？';
constexpr uint8_t kReadingFirst = 0x04, kReadingLast = 0x56, kReadingHe = 0x5C, kReadingHa = 0x5D;
constexpr uint16_t kHiraganaFirst = 0x829F, kHiraganaLast = 0x82F1;
constexpr std::size_t kPhoneDigits = 11, kPhoneHyphens = 2;

std::string toCp932(std::string_view utf8) { return text::utf8ToCp932(utf8, kNoCp932Form); }
std::string fromCp932(std::string_view cp932) { return text::cp932ToUtf8(cp932, u'?'); }

// The longest prefix of whole CP932 characters within `limit` bytes.
std::string_view cutCp932(std::string_view cp932, std::size_t limit) {
    std::size_t end = 0;
    while (end < cp932.size()) {
        std::size_t step = text::cp932CharLength(cp932, end);
        if (end + step > limit) break;
        end += step;
    }
    return cp932.substr(0, end);
}

}  // namespace

uint16_t CNaviTextCode::SwapWord(uint16_t value) const {
    return static_cast<uint16_t>((value >> 8) | (value << 8));
}

uint32_t CNaviTextCode::SwapLong(uint32_t value) const {
    return (static_cast<uint32_t>(SwapWord(static_cast<uint16_t>(value))) << 16) |
           SwapWord(static_cast<uint16_t>(value >> 16));
}

std::string CNaviTextCode::DecodeDeviceReading(std::span<const uint8_t> bytes) const {
    std::string cp932;
    for (uint8_t b : bytes) {
        if (b >= kReadingFirst && b <= kReadingLast) {
            cp932 += static_cast<char>(0x82);
            cp932 += static_cast<char>(b + 0x9B);
        } else if (b == kReadingHe) {
            cp932 += "\x82\xD6";
        } else if (b == kReadingHa) {
            cp932 += "\x82\xCD";
        }
    }
    return fromCp932(cp932);
}

std::string CNaviTextCode::EncodeDeviceReading(std::string_view utf8) const {
    std::string cp932 = toCp932(utf8), out;
    for (std::size_t i = 0; i < cp932.size();) {
        std::size_t step = text::cp932CharLength(cp932, i);
        if (step == 2) {
            uint16_t code = static_cast<uint16_t>((static_cast<uint8_t>(cp932[i]) << 8) |
                                                  static_cast<uint8_t>(cp932[i + 1]));
            if (code >= kHiraganaFirst && code <= kHiraganaLast)
                out += static_cast<char>(static_cast<uint8_t>(cp932[i + 1] + 0x65));
        }
        i += step;
    }
    return out;
}

std::string CNaviTextCode::DecodeDeviceName(std::span<const uint8_t> bytes) const {
    std::string cp932;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        uint8_t first = bytes[i];
        if (i + 1 == bytes.size()) {
            // A field of odd length: its last byte stands alone unless it would open a pair.
            if (first != 0 && !text::isCp932LeadByte(first)) cp932 += static_cast<char>(first);
            break;
        }
        uint8_t second = bytes[i + 1];
        if (first == 0x85) {
            if (second >= 0x40 && second <= 0x7E) cp932 += static_cast<char>(second - 0x1F);
            else if (second >= 0x81 && second <= 0x9E) cp932 += static_cast<char>(second - 0x20);
            else if (second >= 0x9F && second <= 0xDD) cp932 += static_cast<char>(second + 2);
            continue;
        }
        if (first == 0) break;
        if (second == 0) {
            if (!text::isCp932LeadByte(first)) cp932 += static_cast<char>(first);
            break;
        }
        cp932 += static_cast<char>(first);
        cp932 += static_cast<char>(second);
    }
    return fromCp932(cp932);
}

std::string CNaviTextCode::ToDeviceText(std::string_view utf8) const {
    std::string cp932 = toCp932(text::toFullWidth(utf8, text::kWidthAll));
    return fromCp932(cutCp932(cp932, kDeviceTextBytes));
}

std::string CNaviTextCode::ToDeviceText2(std::string_view utf8) const { return ToDeviceText(utf8); }

int CNaviTextCode::ToPhoneDigits(std::string& utf8) const {
    std::string cp932 = toCp932(utf8), out;
    std::size_t digits = 0, hyphens = 0;
    for (std::size_t i = 0; i < cp932.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(cp932[i]);
        if (IsDoubleByteLead(b)) {
            // The pair ends with the text: a lead or control byte in the last place stands alone.
            if (i + 1 >= cp932.size()) break;
            uint16_t code = static_cast<uint16_t>((b << 8) | static_cast<uint8_t>(cp932[i + 1]));
            if (digits < kPhoneDigits && code >= 0x824F && code <= 0x8258) {
                out += static_cast<char>(static_cast<uint8_t>(cp932[i + 1]) - 0x1F);
                ++digits;
            }
            ++i;
        } else if (b >= '0' && b <= '9') {
            if (digits < kPhoneDigits) {
                out += static_cast<char>(b);
                ++digits;
            }
        } else if (b == '-' && hyphens < kPhoneHyphens) {
            out += '-';
            ++hyphens;
        }
    }
    utf8 = out;
    return 1;
}

bool CNaviTextCode::IsDoubleByteLead(uint8_t byte) const {
    return byte < 0x20 || (byte >= 0x80 && byte <= 0x9F) || byte >= 0xE0;
}

bool CNaviTextCode::HasDoubleByte(std::string_view utf8) const {
    for (char c : toCp932(utf8))
        if (IsDoubleByteLead(static_cast<uint8_t>(c))) return true;
    return false;
}

void putDeviceField(uint8_t* field, std::size_t size, std::string_view cp932) {
    std::string_view kept = cutCp932(cp932, size);
    std::fill(field, field + size, uint8_t{0});
    std::copy(kept.begin(), kept.end(), field);
}

std::string_view fieldText(std::span<const uint8_t> field) {
    std::size_t n = 0;
    while (n < field.size() && field[n] != 0) ++n;
    return {reinterpret_cast<const char*>(field.data()), n};
}

}  // namespace devsync
