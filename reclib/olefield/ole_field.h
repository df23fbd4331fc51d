#pragma once
// The OLE-object field of the spot database: the object header that leads every such field value, and
// the embedded Paintbrush picture (a whole bitmap file inside an OLE 1.0 stream) that spot pictures
// are stored as. One layout for every reader and writer of the suite; the table is in ole_field.cpp.
// Pure bytes: no Qt, no component runtime.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace olefield {

inline constexpr std::size_t kObjectHeaderSize = 20;     // the fixed part, before the two names
inline constexpr uint16_t kObjectHeaderSignature = 0x1C15;
inline constexpr uint32_t kObjectKindEmbedded = 2;
inline constexpr std::size_t kPictureStreamPrefixSize = 31;  // version .. native data length
inline constexpr std::size_t kBitmapFileHeaderSize = 14;
inline constexpr std::size_t kFieldTrailerSize = 12;
// The picture's object header with its two names: 20 + 13 + 14.
inline constexpr std::size_t kPictureHeaderSize = 47;
// What a picture field adds around its bitmap file: header, stream prefix and trailer.
inline constexpr std::size_t kPictureFieldOverhead = kPictureHeaderSize + kPictureStreamPrefixSize + kFieldTrailerSize;

// The fixed 20 bytes of an object header.
struct ObjectHeader {
    uint16_t signature = 0;
    uint16_t headerSize = 0;  // 20 + name length + class length
    uint32_t kind = 0;
    uint16_t nameLength = 0;   // terminating zero included
    uint16_t classLength = 0;  // terminating zero included
    uint16_t nameOffset = 0;
    uint16_t classOffset = 0;
    int16_t reserved1 = 0;  // -1 in every header written
    int16_t reserved2 = 0;
};

// Nothing when fewer than 20 bytes are given.
std::optional<ObjectHeader> ReadObjectHeader(std::span<const uint8_t> bytes);
// Writes the 20 bytes; `out` must hold them.
void WriteObjectHeader(const ObjectHeader& header, std::span<uint8_t> out);
// 20 + name length + class length: the size a correct header records.
uint16_t ExpectedHeaderSize(const ObjectHeader& header);

// The header of an embedded Paintbrush picture as far as its fixed part tells: signature, embedded
// kind, a 14-byte class, names laid one after the other from offset 20, and both reserved words -1.
// The names themselves and the recorded size are not looked at.
bool IsPictureHeader(const ObjectHeader& header);

struct PictureFieldOptions {
    // Zero-pad the bitmap file to a multiple of this many bytes (0 or 1: no padding); the older
    // spot engine padded to 32.
    std::size_t padTo = 0;
};

// The field value holding a bitmap file (file header included): 90 + size bytes, more with padding.
std::vector<uint8_t> MakePictureField(std::span<const uint8_t> bitmapFile, const PictureFieldOptions& options = {});

// Where a picture field's bitmap file lies, from a header already accepted by IsPictureHeader:
// from header size + 31 up to the 12-byte trailer. Nothing when the field is too short to hold
// the header, the stream prefix, a bitmap file header and the trailer.
struct PictureSpan {
    std::size_t offset = 0;
    std::size_t size = 0;
};
std::optional<PictureSpan> LocatePictureBitmapFile(std::span<const uint8_t> field, uint16_t headerSize);

// ---- any object: the header, the object as an OLE 1.0 stream (ole1_stream.h), four zero bytes

// The one message of a value whose header does not fit it.
inline constexpr const char* kErrorSkippingHeader = "error skipping header";
inline constexpr std::size_t kFieldValueTrailerSize = 4;

// A field value taken apart: the header's two names and where the object lies.
struct FieldValue {
    std::string name;    // the short user-type name, up to its zero
    std::string progId;  // the class text, up to its zero
    uint16_t headerSize = 0;  // class offset + class length: where the object starts
    std::span<const uint8_t> object;
};
struct FieldValueRead {
    std::optional<FieldValue> value;
    const char* error = nullptr;  // kErrorSkippingHeader when there is no value
};
// Every offset and length is checked against the value: a header of 20 bytes at least, its class
// text after the fixed part and ending where the object starts (the 16-bit sum of class offset and
// class length, which must not wrap), and the four trailing bytes inside the value.
FieldValueRead ReadFieldValue(std::span<const uint8_t> value);

// The value of an embedded object: header sized from the two names (each cut so that the header
// stays within 16-bit offsets), the object bytes and four zero bytes.
std::vector<uint8_t> MakeFieldValue(std::string_view name, std::string_view progId, std::span<const uint8_t> object);

}  // namespace olefield
