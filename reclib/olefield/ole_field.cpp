// The OLE-object field layout. All numbers little-endian.
//
// Object header (every OLE-object field value begins with it):
//   off size
//     0   2  signature 0x1C15
//     2   2  header size: 20 + name length + class length
//     4   4  object kind (2: embedded)
//     8   2  name length, terminating zero included
//    10   2  class length, terminating zero included
//    12   2  name offset (20)
//    14   2  class offset (20 + name length)
//    16   2  -1
//    18   2  -1
//    20   .  the name, then the class, each zero-terminated
//
// Embedded Paintbrush picture, for a bitmap file of F bytes (a packed bitmap of N bytes behind its
// 14-byte file header, F = N + 14), 90 + F bytes in all:
//     0  20  object header (size 47, kind 2, name 13, class 14, offsets 20 and 33, -1, -1)
//    20  13  "Bitmap Image"
//    33  14  "Paint.Picture"
//    47   4  OLE stream version 0x00000501
//    51   4  format 2 (embedded)
//    55   4  class string length 7
//    59   7  "PBrush"
//    66   4  topic string length 0
//    70   4  item string length 0
//    74   4  native data length F (the padded length when the writer pads)
//    78   F  the bitmap file: "BM", file size, two reserved zero words, offset of the pixel bits,
//            then the packed bitmap
//  78+F   4  0x00000501
//  82+F   4  0
//  86+F   4  0xFE05AD03
//
// Any embedded object (ReadFieldValue, MakeFieldValue):
//     0  20  object header: signature, header size 20 + N + C, kind 2, N, C, name offset 20,
//            class offset 20 + N, -1, -1 (the reader uses only class length and class offset)
//    20   N  the object's short user-type name, zero-terminated
//  20+N   C  its ProgID, zero-terminated
//     H   L  the object as an OLE 1.0 stream, H = class offset + C (a 16-bit sum), L = size - H - 4
//   H+L   4  zero (skipped by the reader)
#include "reclib/olefield/ole_field.h"

#include "platform/framework/little_endian.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace olefield {

namespace {

constexpr std::string_view kPictureName{"Bitmap Image", 13};    // with its zero
constexpr std::string_view kPictureClass{"Paint.Picture", 14};  // with its zero
constexpr std::string_view kStreamClass{"PBrush", 7};
constexpr uint32_t kStreamVersion = 0x00000501;
constexpr uint32_t kStreamFormatEmbedded = 2;
constexpr uint32_t kTrailerEnd = 0xFE05AD03;

void appendFieldText(std::vector<uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

std::optional<ObjectHeader> ReadObjectHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() < kObjectHeaderSize)
        return std::nullopt;
    const uint8_t* p = bytes.data();
    ObjectHeader h;
    h.signature = framework::readU16LE(p);
    h.headerSize = framework::readU16LE(p + 2);
    h.kind = framework::readU32LE(p + 4);
    h.nameLength = framework::readU16LE(p + 8);
    h.classLength = framework::readU16LE(p + 10);
    h.nameOffset = framework::readU16LE(p + 12);
    h.classOffset = framework::readU16LE(p + 14);
    h.reserved1 = framework::readI16LE(p + 16);
    h.reserved2 = framework::readI16LE(p + 18);
    return h;
}

void WriteObjectHeader(const ObjectHeader& h, std::span<uint8_t> out) {
    uint8_t* p = out.data();
    framework::writeU16LE(p, h.signature);
    framework::writeU16LE(p + 2, h.headerSize);
    framework::writeU32LE(p + 4, h.kind);
    framework::writeU16LE(p + 8, h.nameLength);
    framework::writeU16LE(p + 10, h.classLength);
    framework::writeU16LE(p + 12, h.nameOffset);
    framework::writeU16LE(p + 14, h.classOffset);
    framework::writeI16LE(p + 16, h.reserved1);
    framework::writeI16LE(p + 18, h.reserved2);
}

uint16_t ExpectedHeaderSize(const ObjectHeader& h) {
    return static_cast<uint16_t>(kObjectHeaderSize + h.nameLength + h.classLength);
}

bool IsPictureHeader(const ObjectHeader& h) {
    return h.signature == kObjectHeaderSignature && h.kind == kObjectKindEmbedded &&
           h.classLength == kPictureClass.size() && h.nameOffset == kObjectHeaderSize &&
           h.classOffset == kObjectHeaderSize + h.nameLength && h.reserved1 == -1 && h.reserved2 == -1;
}

std::vector<uint8_t> MakePictureField(std::span<const uint8_t> bitmapFile, const PictureFieldOptions& options) {
    std::size_t nativeSize = bitmapFile.size();
    if (options.padTo > 1)
        nativeSize = (nativeSize + options.padTo - 1) / options.padTo * options.padTo;

    std::vector<uint8_t> out;
    out.reserve(kPictureFieldOverhead + nativeSize);
    ObjectHeader h;
    h.signature = kObjectHeaderSignature;
    h.kind = kObjectKindEmbedded;
    h.nameLength = static_cast<uint16_t>(kPictureName.size());
    h.classLength = static_cast<uint16_t>(kPictureClass.size());
    h.nameOffset = kObjectHeaderSize;
    h.classOffset = static_cast<uint16_t>(kObjectHeaderSize + h.nameLength);
    h.reserved1 = -1;
    h.reserved2 = -1;
    h.headerSize = ExpectedHeaderSize(h);
    out.resize(kObjectHeaderSize);
    WriteObjectHeader(h, out);
    appendFieldText(out, kPictureName);
    appendFieldText(out, kPictureClass);

    framework::appendU32LE(out, kStreamVersion);
    framework::appendU32LE(out, kStreamFormatEmbedded);
    framework::appendU32LE(out, static_cast<uint32_t>(kStreamClass.size()));
    appendFieldText(out, kStreamClass);
    framework::appendU32LE(out, 0);  // topic
    framework::appendU32LE(out, 0);  // item
    framework::appendU32LE(out, static_cast<uint32_t>(nativeSize));
    out.insert(out.end(), bitmapFile.begin(), bitmapFile.end());
    out.resize(out.size() + (nativeSize - bitmapFile.size()), 0);

    framework::appendU32LE(out, kStreamVersion);
    framework::appendU32LE(out, 0);
    framework::appendU32LE(out, kTrailerEnd);
    return out;
}

std::optional<PictureSpan> LocatePictureBitmapFile(std::span<const uint8_t> field, uint16_t headerSize) {
    const std::size_t start = std::size_t{headerSize} + kPictureStreamPrefixSize;
    if (field.size() < start + kBitmapFileHeaderSize + kFieldTrailerSize)
        return std::nullopt;
    return PictureSpan{start, field.size() - start - kFieldTrailerSize};
}

namespace {

// The text of a zero-terminated field inside [offset, offset + length), up to its first zero.
std::string textIn(std::span<const uint8_t> bytes, std::size_t offset, std::size_t length) {
    if (offset > bytes.size() || length > bytes.size() - offset) return {};
    const auto field = bytes.subspan(offset, length);
    std::size_t n = 0;
    while (n < field.size() && field[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(field.data()), n);
}

}  // namespace

FieldValueRead ReadFieldValue(std::span<const uint8_t> value) {
    const auto header = ReadObjectHeader(value);
    if (!header) return {std::nullopt, kErrorSkippingHeader};
    const uint32_t classEnd = uint32_t{header->classOffset} + header->classLength;
    const uint16_t headerSize = static_cast<uint16_t>(classEnd);
    // A sum past 16 bits wraps to a smaller header than the class text needs.
    if (headerSize == 0 || classEnd != headerSize || headerSize < kObjectHeaderSize ||
        header->classOffset < kObjectHeaderSize || std::size_t{headerSize} + kFieldValueTrailerSize > value.size())
        return {std::nullopt, kErrorSkippingHeader};
    FieldValue out;
    out.headerSize = headerSize;
    out.progId = textIn(value, header->classOffset, header->classLength);
    // The name is not needed to find the object; a name outside the header is left empty.
    if (header->nameOffset >= kObjectHeaderSize && std::size_t{header->nameOffset} + header->nameLength <= headerSize)
        out.name = textIn(value, header->nameOffset, header->nameLength);
    out.object = value.subspan(headerSize, value.size() - headerSize - kFieldValueTrailerSize);
    return {std::move(out), nullptr};
}

std::vector<uint8_t> MakeFieldValue(std::string_view name, std::string_view progId, std::span<const uint8_t> object) {
    // Each name keeps at most what leaves the header within 16-bit offsets; a zero inside ends it.
    static constexpr std::size_t kNameRoom = (0xFFFF - kObjectHeaderSize) / 2 - 1;
    const auto cut = [](std::string_view text) {
        text = text.substr(0, text.find('\0'));
        return text.substr(0, std::min(text.size(), kNameRoom));
    };
    name = cut(name);
    progId = cut(progId);
    ObjectHeader h;
    h.signature = kObjectHeaderSignature;
    h.kind = kObjectKindEmbedded;
    h.nameLength = static_cast<uint16_t>(name.size() + 1);
    h.classLength = static_cast<uint16_t>(progId.size() + 1);
    h.nameOffset = kObjectHeaderSize;
    h.classOffset = static_cast<uint16_t>(kObjectHeaderSize + h.nameLength);
    h.reserved1 = -1;
    h.reserved2 = -1;
    h.headerSize = ExpectedHeaderSize(h);
    // Sized from the two names: however long they are, they fit.
    std::vector<uint8_t> out;
    out.reserve(std::size_t{h.headerSize} + object.size() + kFieldValueTrailerSize);
    out.resize(kObjectHeaderSize);
    WriteObjectHeader(h, out);
    appendFieldText(out, name);
    out.push_back(0);
    appendFieldText(out, progId);
    out.push_back(0);
    out.insert(out.end(), object.begin(), object.end());
    framework::appendU32LE(out, 0);
    return out;
}

}  // namespace olefield
