#pragma once
// The conversions between the suite's texts and what the car-navigation systems and cameras accept:
// byte order of the plain exchange files, the device codes of point names and readings, full-width
// names of limited length, phone numbers reduced to digits and hyphens. Texts are UTF-8 on this side;
// every device limit is counted in CP932 bytes, the encoding of the files.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace devsync {

// Longest device text in CP932 bytes (ten double-byte characters).
inline constexpr std::size_t kDeviceTextBytes = 20;

class CNaviTextCode {
public:
    virtual ~CNaviTextCode() = default;

    virtual uint16_t SwapWord(uint16_t value) const;
    virtual uint32_t SwapLong(uint32_t value) const;
    // Device reading bytes (0x04-0x56 hiragana ぁ-ん, 0x5C へ, 0x5D は; others dropped) to UTF-8.
    virtual std::string DecodeDeviceReading(std::span<const uint8_t> bytes) const;
    // A hiragana reading to the device's one-byte code; any character that is not hiragana is
    // dropped, so a device never gets a byte its reading code cannot decode.
    virtual std::string EncodeDeviceReading(std::string_view utf8) const;
    // A device name field (two-byte units, the 0x85 row standing for single-byte characters) to
    // UTF-8; ends at the first zero byte or the end of the field.
    virtual std::string DecodeDeviceName(std::span<const uint8_t> bytes) const;
    // The full-width form of a text cut to at most 20 CP932 bytes at a character boundary; a
    // character with no CP932 form becomes "？".
    virtual std::string ToDeviceText(std::string_view utf8) const;
    virtual std::string ToDeviceText2(std::string_view utf8) const;
    // Keeps at most 11 digits (full-width digits become single-byte) and at most two hyphens.
    virtual int ToPhoneDigits(std::string& utf8) const;
    // True for a CP932 byte that opens a double-byte character, and for a control byte.
    virtual bool IsDoubleByteLead(uint8_t byte) const;
    // True when any CP932 byte of the text satisfies IsDoubleByteLead.
    virtual bool HasDoubleByte(std::string_view utf8) const;
};

// Copies CP932 text into a field of `size` bytes as whole characters; what is left is zero.
void putDeviceField(uint8_t* field, std::size_t size, std::string_view cp932);
// The bytes of a field up to its first zero, never past the field.
std::string_view fieldText(std::span<const uint8_t> field);

}  // namespace devsync
