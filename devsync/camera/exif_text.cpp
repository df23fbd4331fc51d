// Choices the Exif texts leave open, applied here:
// - Text that is well-formed UTF-8 is UTF-8; a Shift-JIS text is hardly ever well-formed UTF-8 (its
//   lead bytes 0x81-0x9F are UTF-8 continuation bytes), so the two are told apart by that alone.
// - A "JIS" comment with bytes of 0x80 and above is Shift-JIS or UTF-8 labelled JIS, as some
//   Japanese tools write it, and is read as an undefined one.
// - A character without a Shift-JIS or JIS code reads as "?".
#include "devsync/camera/exif_text.h"

#include "platform/text/cp932.h"
#include "platform/text/utf.h"

#include <algorithm>

namespace devsync {

namespace {

constexpr char16_t kUnreadable = u'?';
constexpr std::size_t kCodeSize = 8;
constexpr std::string_view kJisCode("JIS\0\0\0\0\0", kCodeSize);
constexpr std::string_view kUnicodeCode("UNICODE\0", kCodeSize);
constexpr std::string_view kLittleEndianMark("\xFF\xFE", 2);
constexpr std::string_view kBigEndianMark("\xFE\xFF", 2);

std::string_view beforeNul(std::string_view bytes) { return bytes.substr(0, bytes.find('\0')); }

std::string_view withoutPadding(std::string_view bytes) {
    const std::size_t last = bytes.find_last_not_of(std::string_view(" \0", 2));
    return last == std::string_view::npos ? std::string_view() : bytes.substr(0, last + 1);
}

std::string utf16Text(std::string_view bytes, text::Utf16ByteOrder order) {
    std::u16string units = text::utf16FromBytes(bytes, order);
    if (const std::size_t nul = units.find(u'\0'); nul != std::u16string::npos) units.resize(nul);
    return text::toUtf8(units);
}

bool hasHighByte(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

std::string ExifTextToUtf8(std::string_view bytes) {
    const std::string_view text = beforeNul(bytes);
    if (text::isWellFormedUtf8(text)) return std::string(text);
    return text::cp932ToUtf8(text, kUnreadable);
}

std::string ExifXpTextToUtf8(std::string_view bytes) { return utf16Text(bytes, text::Utf16ByteOrder::LittleEndian); }

std::string ExifUserCommentToUtf8(std::string_view bytes, bool bigEndian) {
    if (bytes.size() < kCodeSize) return {};
    const std::string_view code = bytes.substr(0, kCodeSize);
    std::string_view comment = bytes.substr(kCodeSize);
    if (code == kUnicodeCode) {
        auto order = bigEndian ? text::Utf16ByteOrder::BigEndian : text::Utf16ByteOrder::LittleEndian;
        if (comment.starts_with(kLittleEndianMark) || comment.starts_with(kBigEndianMark)) {
            order = comment.starts_with(kBigEndianMark) ? text::Utf16ByteOrder::BigEndian
                                                        : text::Utf16ByteOrder::LittleEndian;
            comment.remove_prefix(kLittleEndianMark.size());
        }
        const std::string utf8 = utf16Text(comment, order);
        return std::string(withoutPadding(utf8));
    }
    comment = withoutPadding(beforeNul(comment));
    if (code == kJisCode && !hasHighByte(comment)) return text::jisToUtf8(comment, kUnreadable);
    // "ASCII\0\0\0", undefined, an unknown code, and JIS that is none.
    return ExifTextToUtf8(comment);
}

bool IsBlankExifText(std::string_view utf8) { return withoutPadding(utf8).empty(); }

}  // namespace devsync
