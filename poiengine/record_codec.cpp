/*
 * Turns the bytes of one spot record into an image with a fixed place per field, and such an image
 * back into bytes. One table drives both directions: it gives the order in which fields are
 * written, the longest value a tag may have and its place in the image. The lengths array runs
 * parallel to that table, and a length above zero marks a field as present. The image holds
 * numbers in the host's byte order; little-endian order is applied only while encoding and
 * decoding.
 */
#include "poiengine/record_codec.h"

#include "platform/framework/little_endian.h"
#include "platform/text/cp932.h"

#include <algorithm>
#include <cstring>

namespace poiengine {

using namespace record_tags;

namespace {

// The order of rows counts twice: encodeRecord writes fields in it, and an index into lengths is a
// row number here. Text limits include the terminating zero, so a name may have 48 bytes.
// NetworkId is the one kind whose limit exceeds its place in the image.
const std::array<FieldDef, kFieldCount> kFieldTable = {{
    {tagKNAM, 1, 49, 0, FieldKind::Text},
    {tagKYOM, 1, 49, 52, FieldKind::Text},
    {tagPos, 8, 8, 104, FieldKind::Position},
    {tagObjP, 0, 20, 112, FieldKind::Box},
    {tagATTR, 4, 4, 132, FieldKind::Number},
    {tagFlag, 4, 4, 136, FieldKind::Number},
    {tagVLev, 4, 4, 140, FieldKind::Number},
    {tagAddr, 0, 257, 144, FieldKind::Text},
    {tagTel, 0, 49, 404, FieldKind::Text},
    {tagFax, 0, 49, 456, FieldKind::Text},
    {tagNeID, 0, 129, 508, FieldKind::NetworkId},
    {tagNet1, 0, 129, 560, FieldKind::Text},
    {tagPost, 0, 9, 692, FieldKind::Text},
    {tagKEY1, 0, 25, 704, FieldKind::Text},
    {tagKEY2, 0, 25, 756, FieldKind::Text},
    {tagKEY3, 0, 25, 808, FieldKind::Text},
    {tagRDat, 0, 13, 860, FieldKind::Text},
    {tagCDat, 0, 13, 873, FieldKind::Text},
    {tagMEMO, 0, 1025, 888, FieldKind::Text},
    {tagBPic, 0, 4, 1916, FieldKind::ObjectSize},
    {tagObj1, 0, 4, 1920, FieldKind::ObjectSize},
    {tagObj1 + 1, 0, 4, 1924, FieldKind::ObjectSize},
    {tagObj1 + 2, 0, 4, 1928, FieldKind::ObjectSize},
    {tagObj1 + 3, 0, 4, 1932, FieldKind::ObjectSize},
    {tagObj5, 0, 4, 1936, FieldKind::ObjectSize},
    {tagGuIF, 0, 257, 144, FieldKind::Text},
    {tagONAM, 0, 49, 404, FieldKind::Text},
    {tagOYOM, 0, 49, 456, FieldKind::Text},
    {tagTrIF, 0, 282, 1940, FieldKind::Raw},
}};

}  // namespace

const std::array<FieldDef, kFieldCount>& fieldCatalogue() { return kFieldTable; }

// A tag without a row, such as tagBLOB, gives -1, so test the result before indexing with it.
int fieldIndex(uint32_t tag) {
    for (int i = 0; i < kFieldCount; ++i)
        if (kFieldTable[size_t(i)].tag == tag) return i;
    return -1;
}

int RecordFields::presentFields() const {
    return int(std::count_if(lengths.begin(), lengths.end(), [](int32_t l) { return l > 0; }));
}

// Copying bytes avoids any alignment demand on the offset.
uint32_t RecordFields::u32At(uint32_t offset) const {
    uint32_t v;
    std::memcpy(&v, block.data() + offset, 4);
    return v;
}

void RecordFields::setU32At(uint32_t offset, uint32_t v) { std::memcpy(block.data() + offset, &v, 4); }

CTKPoint256 RecordFields::position() const {
    CTKPoint256 p;
    std::memcpy(&p, block.data() + 104, 8);
    return p;
}

CTKCube256 RecordFields::box() const {
    CTKCube256 b;
    std::memcpy(&b, block.data() + 112, 20);
    return b;
}

// Works both ways. As partners use one place, whoever stores one must set the other's length to
// zero, or encodeRecord would write the same bytes under two tags.
int partnerOf(uint32_t tag) {
    if (tag == tagAddr) return fieldIndex(tagGuIF);
    if (tag == tagGuIF) return fieldIndex(tagAddr);
    if (tag == tagTel) return fieldIndex(tagONAM);
    if (tag == tagONAM) return fieldIndex(tagTel);
    if (tag == tagFax) return fieldIndex(tagOYOM);
    if (tag == tagOYOM) return fieldIndex(tagFax);
    return -1;
}

// The range test holds because the object tags differ only in their last character, the low-order
// byte, and so are consecutive numbers.
bool isObjectTag(uint32_t tag) { return tag == tagBPic || (tag >= tagObj1 && tag <= tagObj5); }

// Only fields with a positive length are written. A record with a one-byte name and reading, a
// position, attribute, flags and view level takes 12 + 12 + 12 + 16 + 3 * 12 = 88 bytes.
std::vector<uint8_t> encodeRecord(const RecordFields& image, bool v1) {
    std::vector<uint8_t> out(12, 0);
    uint32_t fields = 0;
    for (int i = 0; i < kFieldCount; ++i) {
        const int32_t length = image.lengths[size_t(i)];
        if (length <= 0) continue;
        const FieldDef& f = kFieldTable[size_t(i)];
        std::vector<uint8_t> value(size_t(length), 0);
        switch (f.kind) {
        case FieldKind::Position: {
            // Version 1 writes the tenths kept beside the block, so an unchanged position goes
            // back exactly as it was read.
            const CTKPoint256 p = image.position();
            framework::writeI32LE(value.data(), v1 ? image.position10.x : p.x);
            framework::writeI32LE(value.data() + 4, v1 ? image.position10.y : p.y);
            break;
        }
        case FieldKind::Box: {
            const CTKCube256 b = image.box();
            framework::writeI32LE(value.data(), b.rect.nw.x);
            framework::writeI32LE(value.data() + 4, b.rect.nw.y);
            framework::writeI32LE(value.data() + 8, b.rect.se.x);
            framework::writeI32LE(value.data() + 12, b.rect.se.y);
            framework::writeI16LE(value.data() + 16, b.upper);
            framework::writeI16LE(value.data() + 18, b.lower);
            break;
        }
        case FieldKind::Number:
        case FieldKind::ObjectSize:
            framework::writeU32LE(value.data(), image.u32At(f.offset));
            break;
        case FieldKind::NetworkId:
            // Needs lengths to equal the size of networkIdWhole, which decodeRecord and storeField
            // both see to.
            std::copy(image.networkIdWhole.begin(), image.networkIdWhole.end(), value.begin());
            break;
        case FieldKind::Text:
        case FieldKind::Raw:
            std::memcpy(value.data(), image.block.data() + f.offset, size_t(length));
            break;
        }
        const size_t at = out.size();
        // The new bytes are zero, which makes the padding: a 5-byte text takes 8 + 8 = 16 bytes,
        // while its length word still says 5.
        out.resize(at + 8 + roundUp4(uint32_t(length)), 0);
        framework::writeU32LE(out.data() + at, uint32_t(length));
        framework::writeU32LE(out.data() + at + 4, f.tag);
        std::memcpy(out.data() + at + 8, value.data(), value.size());
        ++fields;
    }
    // The header can be filled only now that the total size and the field count are known.
    framework::writeU32LE(out.data(), uint32_t(out.size()));
    framework::writeU32LE(out.data() + 4, fields);
    framework::writeU32LE(out.data() + 8, image.number);
    return out;
}

// The caller must supply at least the 12 header bytes. On failure the image may be partly filled
// and should be dropped.
Result decodeRecord(const uint8_t* record, uint32_t length, bool v1, RecordFields& image) {
    const uint32_t fields = framework::readU32LE(record + 4);
    image.number = framework::readU32LE(record + 8);
    uint32_t at = 12;
    for (uint32_t n = 0; n < fields; ++n) {
        if (at + 8 > length) return kReadFailed;
        const uint32_t size = framework::readU32LE(record + at);
        const uint32_t tag = framework::readU32LE(record + at + 4);
        const int i = fieldIndex(tag);
        // The tag is tested before it indexes the table. Limiting size first keeps roundUp4 from
        // overflowing, and the check above keeps the subtraction from wrapping.
        if (i < 0 || size == 0 || size > uint32_t(kFieldTable[size_t(i)].maxLength) ||
            roundUp4(size) > length - at - 8)
            return kReadFailed;
        const FieldDef& f = kFieldTable[size_t(i)];
        const uint8_t* value = record + at + 8;
        switch (f.kind) {
        case FieldKind::Position: {
            if (size != 8) return kReadFailed;
            CTKPoint256 p(framework::readI32LE(value), framework::readI32LE(value + 4));
            // The stored tenths are kept for writing back; the block gets the same position
            // converted to 1/256 arc-second.
            if (v1) {
                image.position10 = CTKPoint10(p.x, p.y);
                p = CTKPoint256(image.position10);
            }
            std::memcpy(image.block.data() + 104, &p, 8);
            break;
        }
        case FieldKind::Box: {
            if (size != 20) return kReadFailed;
            CTKCube256 b(CTKRectangle256(CTKPoint256(framework::readI32LE(value), framework::readI32LE(value + 4)),
                                         CTKPoint256(framework::readI32LE(value + 8), framework::readI32LE(value + 12))),
                         framework::readI16LE(value + 16), framework::readI16LE(value + 18));
            std::memcpy(image.block.data() + 112, &b, 20);
            break;
        }
        case FieldKind::Number:
        case FieldKind::ObjectSize:
            if (size != 4) return kReadFailed;
            image.setU32At(f.offset, framework::readU32LE(value));
            break;
        case FieldKind::NetworkId: {
            image.networkIdWhole.assign(value, value + size);
            image.networkIdWhole.back() = 0;
            // The place has 52 bytes, one of them for the terminating zero, so at most 51 are
            // kept.
            const size_t kept = std::min<size_t>(strnlen(reinterpret_cast<const char*>(value), size), 51);
            size_t cut = 0;
            // Steps over whole characters: of a 60-byte text of two-byte characters 50 bytes are
            // kept, since the next step would reach 52.
            while (cut < kept) {
                const size_t step = text::isCp932LeadByte(value[cut]) && cut + 1 < kept + 1 ? 2 : 1;
                if (cut + step > kept) break;
                cut += step;
            }
            std::memset(image.block.data() + f.offset, 0, 52);
            std::memcpy(image.block.data() + f.offset, value, cut);
            break;
        }
        case FieldKind::Text:
            std::memcpy(image.block.data() + f.offset, value, size);
            // Ends the text even if the record's bytes did not; size is at least 1 here.
            image.block[f.offset + size - 1] = 0;
            break;
        case FieldKind::Raw:
            std::memcpy(image.block.data() + f.offset, value, size);
            break;
        }
        // For a network id this is the whole length, not that of the cut copy in the block.
        image.lengths[size_t(i)] = int32_t(size);
        at += 8 + roundUp4(size);
    }
    return kOk;
}

}  // namespace poiengine
