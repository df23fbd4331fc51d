#pragma once
// The spot record as a page holds it, and the record image it is decoded into and encoded from.
//
// Record: little-endian throughout.
//   0   u32 total length: 12 plus every field below
//   4   u32 field count
//   8   u32 record number
//   12  each present field in catalogue order:
//       0  u32 length of the value (unpadded)
//       4  u32 tag (four characters, big-endian order: "KNAM" is 0x4B4E414D)
//       8  the value, padded with zeros to a multiple of 4 bytes
//
// Values by kind (the catalogue gives each tag's kind, its length limit and its place in the image):
//   Text        code-page-932 bytes with their terminating zero
//   Position    i32 x, i32 y: 1/256 arc-second; version-1 files 1/10 arc-second
//   Box         i32 x1, y1, x2, y2, i16 upper, i16 lower
//   Number, ObjectSize   u32
//   NetworkId   a text that may be longer than its 52-byte place in the image (kept whole beside it)
//   Raw         bytes as they are
// Address/guide text, telephone/other name and fax/other reading share a place in the image.
//
// Decoding checks every field against the record's own length: a field that runs past it, an unknown
// tag, an empty or overlong value, or a fixed-size value of another size is a read failure (14).
#include "poiengine/record_blocks.h"
#include "poiengine/result_codes.h"

#include "geostore/byte_order.h"

#include <array>
#include <cstdint>
#include <vector>

namespace poiengine {

inline constexpr int kFieldCount = 29;
inline constexpr uint32_t kImageBytes = 1940 + 282;

namespace record_tags {
// The fields' tags (and "BLOB", the picture's object stream).
inline constexpr uint32_t tagKNAM = geostore::tagBE("KNAM");
inline constexpr uint32_t tagKYOM = geostore::tagBE("KYOM");
inline constexpr uint32_t tagPos = geostore::tagBE("Pos ");
inline constexpr uint32_t tagObjP = geostore::tagBE("objP");
inline constexpr uint32_t tagATTR = geostore::tagBE("ATTR");
inline constexpr uint32_t tagFlag = geostore::tagBE("Flag");
inline constexpr uint32_t tagVLev = geostore::tagBE("VLev");
inline constexpr uint32_t tagAddr = geostore::tagBE("Addr");
inline constexpr uint32_t tagTel = geostore::tagBE("Tel ");
inline constexpr uint32_t tagFax = geostore::tagBE("Fax ");
inline constexpr uint32_t tagNeID = geostore::tagBE("NeID");
inline constexpr uint32_t tagNet1 = geostore::tagBE("Net1");
inline constexpr uint32_t tagPost = geostore::tagBE("Post");
inline constexpr uint32_t tagKEY1 = geostore::tagBE("KEY1");
inline constexpr uint32_t tagKEY2 = geostore::tagBE("KEY2");
inline constexpr uint32_t tagKEY3 = geostore::tagBE("KEY3");
inline constexpr uint32_t tagRDat = geostore::tagBE("RDat");
inline constexpr uint32_t tagCDat = geostore::tagBE("CDat");
inline constexpr uint32_t tagMEMO = geostore::tagBE("MEMO");
inline constexpr uint32_t tagBPic = geostore::tagBE("BPic");
inline constexpr uint32_t tagObj1 = geostore::tagBE("Obj1");
inline constexpr uint32_t tagObj5 = geostore::tagBE("Obj5");
inline constexpr uint32_t tagGuIF = geostore::tagBE("GuIF");
inline constexpr uint32_t tagONAM = geostore::tagBE("ONAM");
inline constexpr uint32_t tagOYOM = geostore::tagBE("OYOM");
inline constexpr uint32_t tagTrIF = geostore::tagBE("TrIF");
inline constexpr uint32_t tagBLOB = geostore::tagBE("BLOB");
}  // namespace record_tags

enum class FieldKind { Text, Position, Box, Number, ObjectSize, Raw, NetworkId };

struct FieldDef {
    uint32_t tag;
    int32_t defaultLength;
    int32_t maxLength;
    uint32_t offset;  // in the image (SDRecBlk layout, "TrIF" after it)
    FieldKind kind;
};

// The 29 fields in the order records hold them.
const std::array<FieldDef, kFieldCount>& fieldCatalogue();
// Index of a tag in the catalogue, or -1.
int fieldIndex(uint32_t tag);
// The field that shares a place in the image with the tag's (address and guide text, ...), or -1.
int partnerOf(uint32_t tag);
// The picture and the five object fields: their value is the size of an object stream.
bool isObjectTag(uint32_t tag);
// A value's length padded as a record lays it out.
constexpr uint32_t roundUp4(uint32_t n) { return (n + 3u) & ~3u; }

// A record's fields decoded into the block callers read whole (record_blocks.h).
struct RecordFields {
    std::array<uint8_t, kImageBytes> block{};
    std::array<int32_t, kFieldCount> lengths{};
    // "NeID" may be longer than its 52-byte place in the block: kept whole here.
    std::vector<uint8_t> networkIdWhole;
    uint32_t number = 0;
    // Position as stored in version-1 records (1/10 arc-second).
    CTKPoint10 position10;

    int presentFields() const;
    uint32_t u32At(uint32_t offset) const;
    void setU32At(uint32_t offset, uint32_t v);
    CTKPoint256 position() const;
    CTKCube256 box() const;
    const char* text(uint32_t offset) const { return reinterpret_cast<const char*>(block.data() + offset); }
};

// The record's bytes; version1 writes the position in 1/10 arc-second.
std::vector<uint8_t> encodeRecord(const RecordFields& image, bool version1);
// Fills image from the record's length bytes (fields not in the record are left as they were);
// kReadFailed for a record that does not hold together.
Result decodeRecord(const uint8_t* record, uint32_t length, bool version1, RecordFields& image);

}  // namespace poiengine
