/*
 * Builds, edits and reads one map object kept as a single big-endian byte record: a 16-byte head,
 * an optional rectangle, optional fields in a set order, an optional name, then a body laid out
 * according to the class byte. The attribute word says which header parts are present, so their
 * offsets are worked out from it on demand. data_ and length_ describe either the object's own
 * block or a caller's buffer, and only an owned record can change size. Resizing edits move the
 * bytes before they update the attribute and the two size fields, because the move relies on the
 * old record size.
 */
#include "geostore/records/tk_object.h"

#include "geostore/byte_order.h"
#include "geostore/geodesy.h"
#include "geostore/records/route_block.h"
#include "platform/framework/exceptions.h"
#include "platform/text/cp932.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using geostore::readI16BE;
using geostore::readI32BE;
using geostore::readU16BE;
using geostore::readU32BE;
using geostore::writeI16BE;
using geostore::writeI32BE;
using geostore::writeU16BE;
using geostore::writeU32BE;

namespace {

// The order in which optional fields lie in a record. fieldOffset walks this list, so reordering
// it or inserting an entry changes where fields are looked for in records already stored.
constexpr uint16_t kOptionalOrder[] = {
    CTKObject::kForeColor,     CTKObject::kBackColor,        CTKObject::kSubForeColor, CTKObject::kSubBackColor,
    CTKObject::kPatternNumber, CTKObject::kSubPatternNumber, CTKObject::kLineWidth,    CTKObject::kAngle};

// Placement word, style byte, size byte, zero-padded face name, then the text length word. With a
// 32-byte face field that makes 38 bytes, with the length word at 36.
constexpr size_t kTextHeadBytes = 2 + 1 + 1 + CTKObject::kFaceNameBytes + 2;  // up to the text bytes

// Rounds an odd length up by one, so 5 gives 6 and 6 stays 6. Names are padded this way to keep
// whatever follows on an even offset; the stored length stays unpadded.
size_t evenUp(size_t n) { return n + (n & 1); }

// The bounding box of a point list: the normalised rectangle of the first two points, spread by
// every further point outside it. Needs at least two points.
template <class T, class PositionOf>
CTKRectangle256 circumscription(const T* items, size_t count, PositionOf position) {
    CTKRectangle256 box(position(items[0]), position(items[1]));
    for (size_t i = 2; i < count; ++i) {
        const CTKPoint256 p = position(items[i]);
        if (!box.PtInRect(p)) box.Spread(p);
    }
    return box;
}

// At most `maxBytes` of a Shift-JIS text, never cutting a two-byte character.
size_t cp932Prefix(const char* text, size_t length, size_t maxBytes) {
    const std::string_view bytes(text, length);
    size_t pos = 0;
    while (pos < bytes.size()) {
        // The end of the character is tested, not its start. With a limit of 31, a two-byte
        // character starting at 30 would end at 32, so the loop stops and the prefix is 30 bytes.
        const size_t next = pos + text::cp932CharLength(bytes, pos);
        if (next > maxBytes) break;
        pos = next;
    }
    return pos;
}

}  // namespace

// ---- construction ----------------------------------------------------------------------------

CTKObject::CTKObject(uint16_t flags) : memory_(kHeadBytes), absolute_((flags & kAbsoluteFlag) ? 1 : 0) {
    // A new record is a bare head: no rectangle, no fields, no name, and header size and record
    // size both 16, which means an empty body.
    data_ = memory_.data();
    length_ = memory_.size();
    writeU16BE(data_ + 4, kNoRect);
    setHeaderAndRecordSize(kHeadBytes, kHeadBytes);
}

CTKObject::CTKObject(uint16_t flags, void* data, size_t length) { SetObjectPointer(flags, data, length); }

CTKObject::CTKObject(const CTKObject& other) { *this = other; }

CTKObject& CTKObject::operator=(const CTKObject& other) {
    if (this == &other) return *this;
    // Only the bytes that belong to the record are copied, without the spare room behind them. The
    // new block is filled before any member changes, so a throw during allocation leaves this
    // object as it was. The result always owns its bytes, even when the source was attached to a
    // caller's buffer.
    const size_t n = other.limit();
    framework::MemoryBlock copy(std::max(n, kHeadBytes));
    if (n > 0) std::memcpy(copy.data(), other.data_, n);
    memory_ = std::move(copy);
    data_ = memory_.data();
    length_ = memory_.size();
    absolute_ = other.absolute_;
    return *this;
}

CTKObject::~CTKObject() = default;

// Attaches the object to the caller's bytes without copying them, and drops any block it owned.
// The buffer has to outlive the object or the next attachment. A null pointer forces the length to
// 0, so the length checks turn every head read into 0.
void CTKObject::SetObjectPointer(uint16_t flags, void* data, size_t length) {
    memory_.reset();
    data_ = static_cast<uint8_t*>(data);
    length_ = data_ == nullptr ? 0 : length;
    absolute_ = (flags & kAbsoluteFlag) ? 1 : 0;
}

// ---- bounded access --------------------------------------------------------------------------

size_t CTKObject::limit() const {
    // Below 16 bytes the record size field cannot be read in full, so the raw length is the only
    // bound. Otherwise the smaller of the two wins: a record of 40 bytes in a 64-byte block ends
    // at 40, and one that claims 100 bytes in that block ends at 64.
    if (length_ < kHeadBytes) return length_;
    return std::min<size_t>(GetSize(), length_);
}

// Reads beyond the end give 0 instead of failing. The bound is length_ and not the declared record
// size, so head fields can be read before that size has been checked.
uint8_t CTKObject::byteAt(size_t offset) const { return offset + 1 <= length_ ? data_[offset] : 0; }
uint16_t CTKObject::u16At(size_t offset) const { return offset + 2 <= length_ ? readU16BE(data_ + offset) : 0; }
uint32_t CTKObject::u32At(size_t offset) const { return offset + 4 <= length_ ? readU32BE(data_ + offset) : 0; }

// This and the next three setters do nothing, without reporting it, when the bytes they would
// write lie outside the buffer. They change no sizes, so they also work on an attached record.
void CTKObject::SetDrawFlag(uint8_t flag) {
    if (length_ >= 1) data_[0] = flag;
}
void CTKObject::SetClass(uint8_t cls) {
    if (length_ >= 2) data_[1] = cls;
}
void CTKObject::SetDataCode(uint16_t code) {
    if (length_ >= 4) writeU16BE(data_ + 2, code);
}
void CTKObject::SetScaleMask(uint32_t mask) {
    if (length_ >= kHeadBytes) writeU32BE(data_ + 12, mask);
}
void CTKObject::setDrawBit(uint8_t bit, int flag) {
    SetDrawFlag(static_cast<uint8_t>(flag ? (GetDrawFlag() | bit) : (GetDrawFlag() & ~bit)));
}

// Writes without a bounds check, so callers must already know that the 16-byte head is there. Both
// values are given as new totals, not as differences.
void CTKObject::setHeaderAndRecordSize(uint32_t headerSize, uint32_t recordSize) {
    writeU16BE(data_ + 6, static_cast<uint16_t>(headerSize));
    writeU32BE(data_ + 8, recordSize);
}

// A relative rectangle is four 16-bit values, 8 bytes, whether or not the size is fixed. An
// absolute one is four 32-bit values, 16 bytes; with a fixed size, east and south shrink to 16
// bits each, which gives 12.
size_t CTKObject::rectLength(uint16_t attribute) const {
    if (attribute & kNoRect) return 0;
    if (!absolute_) return 8;
    return (attribute & kFixedSize) ? 12 : 16;
}

// The width follows from the numeric value of the flag: up to kSubBackColor a field takes 4 bytes,
// above it 2. A new flag therefore gets its width from the bit it is given.
size_t CTKObject::fieldWidth(uint16_t bit) { return bit <= kSubBackColor ? 4 : 2; }

// Adds up the parts present before the wanted field. With an absolute rectangle of 16 bytes and
// kSubBackColor as the only field, that field lies at 16 + 16 = 32 and the name at 36. The wanted
// bit itself need not be set, so the same walk also tells where a field would have to be inserted.
size_t CTKObject::fieldOffset(uint16_t attribute, uint16_t bit) const {
    size_t offset = kHeadBytes + rectLength(attribute);
    for (uint16_t b : kOptionalOrder) {
        if (b == bit) return offset;
        if (attribute & b) offset += fieldWidth(b);
    }
    return offset;  // the name comes after every other field
}

// An absent field and one that does not fit in the record both read as 0, so the caller must look
// at the attribute to tell them from a stored 0.
uint32_t CTKObject::getField32(uint16_t bit) const {
    const uint16_t attribute = GetAttribute();
    if (!(attribute & bit)) return 0;
    const size_t offset = fieldOffset(attribute, bit);
    const size_t width = fieldWidth(bit);
    if (!fits(offset, width)) return 0;
    return width == 4 ? readU32BE(data_ + offset) : readU16BE(data_ + offset);
}

int CTKObject::setField(uint16_t bit, uint32_t value) {
    if (length_ < kHeadBytes) return 0;
    const uint16_t attribute = GetAttribute();
    const size_t width = fieldWidth(bit);
    size_t offset;
    // A field already present is overwritten in place, which needs no ownership. Only adding one
    // needs a record that can grow.
    if (attribute & bit) {
        offset = fieldOffset(attribute, bit);
        if (!fits(offset, width)) return 0;
    } else {
        if (!canResize()) return 0;
        const uint16_t grown = attribute | bit;
        offset = fieldOffset(grown, bit);
        if (offset > GetSize()) return 0;
        try {
            // The flag and the sizes are written after the insertion, so a failed allocation
            // leaves the record consistent. insertBytes may move the block, which is why an offset
            // is kept here and not a pointer.
            insertBytes(offset, width);
        } catch (const framework::MemoryException&) {
            return 0;  // nothing changed
        }
        writeU16BE(data_ + 4, grown);
        setHeaderAndRecordSize(GetHeaderSize() + width, GetSize() + width);
    }
    if (width == 4) {
        writeU32BE(data_ + offset, value);
    } else {
        writeU16BE(data_ + offset, static_cast<uint16_t>(value));
    }
    return 1;
}

// Deleting a field that is absent counts as success. The offset has to be taken while the flag is
// still set and the bytes removed before the sizes shrink, since removeBytes works from the old
// record size.
int CTKObject::deleteField(uint16_t bit) {
    const uint16_t attribute = GetAttribute();
    if (!(attribute & bit)) return 1;
    if (!canResize()) return 0;
    const size_t offset = fieldOffset(attribute, bit);
    const size_t width = fieldWidth(bit);
    if (!fits(offset, width)) return 0;
    removeBytes(offset, width);
    writeU16BE(data_ + 4, static_cast<uint16_t>(attribute & ~bit));
    setHeaderAndRecordSize(GetHeaderSize() - width, GetSize() - width);
    return 1;
}

// Opens a zeroed gap at `position`, which must not lie beyond the record's end. It leaves the
// attribute and size fields alone: the caller must update them afterwards. The block may move, so
// pointers taken into the record earlier are no longer valid. Throws before changing anything when
// the new size would not fit in 32 bits.
void CTKObject::insertBytes(size_t position, size_t count) {
    const size_t recordSize = GetSize();
    const size_t required = recordSize + count;
    if (required > std::numeric_limits<uint32_t>::max()) throw framework::MemoryException();
    // The block only grows. After a removal length_ can be larger than the record, and a later
    // insertion may fit without a new allocation.
    if (memory_.size() < required) memory_.resize(required);
    data_ = memory_.data();
    length_ = memory_.size();
    std::memmove(data_ + position + count, data_ + position, recordSize - position);
    std::memset(data_ + position, 0, count);
}

// Closes the gap and zeroes the bytes freed at the end, so no old content stays behind the record.
// `position + count` must not pass the record's end, or the length of the move would wrap around.
// As with insertBytes, the caller updates the sizes.
void CTKObject::removeBytes(size_t position, size_t count) {
    const size_t recordSize = GetSize();
    std::memmove(data_ + position, data_ + position + count, recordSize - position - count);
    std::memset(data_ + recordSize - count, 0, count);
}

// Replaces the body with `count` zero bytes and sets the record size, keeping the header. The old
// body is gone afterwards, and body pointers have to be taken again because the block may have
// moved. Callers rely on the zeroing, for example for the padding of the face name.
void CTKObject::newBodySize(uint32_t count) {
    const uint32_t headerSize = GetHeaderSize();
    const size_t required = size_t{headerSize} + count;
    if (required > std::numeric_limits<uint32_t>::max()) throw framework::MemoryException();
    if (memory_.size() < required) memory_.resize(required);
    data_ = memory_.data();
    length_ = memory_.size();
    std::memset(data_ + headerSize, 0, count);
    writeU32BE(data_ + 8, static_cast<uint32_t>(required));
}

bool CTKObject::IsValid() const {
    if (data_ == nullptr || length_ < kHeadBytes) return false;
    const uint32_t headerSize = GetHeaderSize();
    const uint32_t recordSize = GetSize();
    // The three sizes must nest: 16 <= header size <= record size <= bytes available. The later
    // checks subtract and read on the strength of this.
    if (headerSize < kHeadBytes || headerSize > recordSize || recordSize > length_) return false;
    const uint16_t attribute = GetAttribute();
    size_t headerEnd = fieldOffset(attribute, kName);
    if (attribute & kName) {
        // The name's length word has to lie inside the header before it may be read.
        if (headerEnd + 2 > headerSize) return false;
        headerEnd += 2 + evenUp(readU16BE(data_ + headerEnd));
    }
    // The fields may end before the header does, but not after it, so a header with extra bytes at
    // its end is accepted.
    if (headerEnd > headerSize) return false;
    const uint32_t body = recordSize - headerSize;
    const uint8_t* b = data_ + headerSize;
    switch (GetClass()) {
    case kPointSet:
    case kPolyline:
    // Four bytes of counts come first, then the points. The product is formed in size_t, so a
    // large count cannot wrap round and pass.
    case kPolygon: return body >= 4 && 4 + size_t{readU16BE(b)} * pointBytes() <= body;
    // The length word sits in the last two bytes of the text head. A three-byte text, for
    // instance, needs a body of at least 38 + 3 = 41 bytes.
    case kText: return body >= kTextHeadBytes && kTextHeadBytes + readU16BE(b + kTextHeadBytes - 2) <= body;
    case kBitmap:
    case kThumbnail: return body >= 4;
    // The first word counts all entries and the second the nodes among them, so the second can
    // never be larger. Each entry takes 16 bytes.
    case kRoute: return body >= 4 && readU16BE(b + 2) <= readU16BE(b) && 4 + size_t{readU16BE(b)} * 16 <= body;
    default: return true;
    }
}

// Makes the same header checks as IsValid but leaves the body out, so a record with a damaged body
// can still be given a new one. Every edit that moves bytes depends on these checks to keep its
// offsets inside the record.
bool CTKObject::canResize() const {
    if (!IsOwned() || length_ < kHeadBytes) return false;
    const uint32_t headerSize = GetHeaderSize();
    const uint32_t recordSize = GetSize();
    if (headerSize < kHeadBytes || headerSize > recordSize || recordSize > length_) return false;
    const uint16_t attribute = GetAttribute();
    size_t headerEnd = fieldOffset(attribute, kName);
    if (attribute & kName) {
        if (headerEnd + 2 > headerSize) return false;
        headerEnd += 2 + evenUp(readU16BE(data_ + headerEnd));
    }
    return headerEnd <= headerSize;
}

// Gives the start of the body, or null when the header size runs past the record. For an empty
// body the pointer is not null but points at the record's end, so bodySize must be consulted
// before reading.
uint8_t* CTKObject::GetObject() {
    const size_t headerSize = GetHeaderSize();
    return (length_ >= kHeadBytes && headerSize <= limit()) ? data_ + headerSize : nullptr;
}
const uint8_t* CTKObject::GetObject() const { return const_cast<CTKObject*>(this)->GetObject(); }

// A record with an empty body and one with an unusable header both answer 0, so a test for a
// minimum body size also covers a broken header.
uint32_t CTKObject::bodySize() const {
    const size_t headerSize = GetHeaderSize();
    const size_t l = limit();
    return (length_ >= kHeadBytes && headerSize <= l) ? static_cast<uint32_t>(l - headerSize) : 0;
}

// ---- fixed size ------------------------------------------------------------------------------

int CTKObject::SetIsFixedSize(int flag) {
    if (length_ < kHeadBytes) return 0;
    const uint16_t attribute = GetAttribute();
    const bool fixed = (attribute & kFixedSize) != 0;
    if (fixed == (flag != 0)) return 1;
    const uint16_t flipped = static_cast<uint16_t>(attribute ^ kFixedSize);
    // A relative rectangle takes 8 bytes either way, and without a rectangle there is nothing to
    // convert. Flipping the flag is enough, and that works on an attached record too.
    if (!absolute_ || !(HasRect())) {
        writeU16BE(data_ + 4, flipped);  // the encoding does not change
        return 1;
    }
    // The current rectangle must be present in full: 12 bytes if it is fixed now, 16 if not.
    if (!canResize() || !fits(kHeadBytes, 16 - (fixed ? 4 : 0))) return 0;
    if (!fixed) {
        // East lies at 16 + 8 = 24 and south at 28. Both are read before either is written,
        // because the narrowed pair goes into bytes 24 to 27. The four bytes from 28 on are then
        // surplus. The values must lie within -32768 to 32767 to survive the narrowing.
        const int32_t east = readI32BE(data_ + 24);
        const int32_t south = readI32BE(data_ + 28);
        writeI16BE(data_ + 24, static_cast<int16_t>(east));
        writeI16BE(data_ + 26, static_cast<int16_t>(south));
        removeBytes(28, 4);
        setHeaderAndRecordSize(GetHeaderSize() - 4, GetSize() - 4);
    } else {
        // Both short values are saved first, since widening east overwrites the bytes where south
        // was stored. The four new bytes at 28 make room for the wider south.
        const int16_t east = readI16BE(data_ + 24);
        const int16_t south = readI16BE(data_ + 26);
        try {
            insertBytes(28, 4);
        } catch (const framework::MemoryException&) {
            return 0;
        }
        writeI32BE(data_ + 24, east);
        writeI32BE(data_ + 28, south);
        setHeaderAndRecordSize(GetHeaderSize() + 4, GetSize() + 4);
    }
    // The flag is flipped last, so a failed insertion returns with the attribute still matching
    // the old layout.
    writeU16BE(data_ + 4, flipped);
    return 1;
}

// ---- name ------------------------------------------------------------------------------------

uint16_t CTKObject::GetNameLength() const {
    const uint16_t attribute = GetAttribute();
    if (!(attribute & kName)) return 0;
    const size_t offset = fieldOffset(attribute, kName);
    if (!fits(offset, 2)) return 0;
    const uint16_t n = readU16BE(data_ + offset);
    // A length that runs past the record is treated as no name at all, not cut down to what is
    // there.
    return fits(offset + 2, n) ? n : 0;
}

// The pointer goes straight into the record, where an even-length name has no terminator, so use
// it together with GetNameLength. An empty name gives null, just like an absent one.
const char* CTKObject::GetName() const {
    if (GetNameLength() == 0) return nullptr;
    return reinterpret_cast<const char*>(data_ + fieldOffset(GetAttribute(), kName) + 2);
}

uint16_t CTKObject::GetName(char* buffer, size_t size) const {
    const uint16_t n = GetNameLength();
    if (buffer != nullptr && size > 0) {
        // One byte is kept for the terminator. The return value is the full stored length, so a
        // result of `size` or more tells the caller that the copy was cut.
        const size_t copied = std::min<size_t>(n, size - 1);
        if (copied > 0) std::memcpy(buffer, GetName(), copied);
        buffer[copied] = '\0';
    }
    return n;
}

std::string CTKObject::GetNameBytes() const {
    const uint16_t n = GetNameLength();
    return n == 0 ? std::string() : std::string(GetName(), n);
}

std::string CTKObject::GetNameUtf8() const { return text::cp932ToUtf8(GetNameBytes(), u'\uFFFD'); }

const char* CTKObject::SetName(const char* bytes, uint16_t length) {
    if (!canResize() || (bytes == nullptr && length > 0)) return nullptr;
    const uint16_t attribute = GetAttribute();
    const size_t offset = fieldOffset(attribute, kName);
    const size_t oldBytes = (attribute & kName) ? 2 + evenUp(GetNameLength()) : 0;
    const size_t newBytes = 2 + evenUp(length);
    // Room first, so a failure keeps the old name.
    try {
        // The change counts padded sizes: replacing a 5-byte name by a 9-byte one takes out 2 + 6
        // = 8 bytes and puts in 2 + 10 = 12, so the record grows by 4.
        const size_t required = size_t{GetSize()} - oldBytes + newBytes;
        if (required > std::numeric_limits<uint32_t>::max()) return nullptr;
        if (memory_.size() < required) memory_.resize(required);
        data_ = memory_.data();
        length_ = memory_.size();
    } catch (const framework::MemoryException&) {
        return nullptr;
    }
    if (oldBytes > 0) {
        // The sizes have to be corrected between removal and insertion, because insertBytes reads
        // the record size again. `offset` stays right throughout, as the name follows all other
        // fields.
        removeBytes(offset, oldBytes);
        setHeaderAndRecordSize(GetHeaderSize() - oldBytes, GetSize() - oldBytes);
    }
    insertBytes(offset, newBytes);
    writeU16BE(data_ + 4, attribute | kName);
    setHeaderAndRecordSize(GetHeaderSize() + newBytes, GetSize() + newBytes);
    writeU16BE(data_ + offset, length);
    if (length > 0) std::memcpy(data_ + offset + 2, bytes, length);
    // Points into the record and holds only until the next edit that moves bytes. It is not null
    // even for an empty name, so null always means failure here.
    return reinterpret_cast<const char*>(data_ + offset + 2);
}

// Answers null, leaving the old name in place, when the text cannot be converted or takes more
// than 65535 bytes in CP932.
const char* CTKObject::SetNameUtf8(const std::string& utf8) {
    const auto bytes = text::utf8ToCp932(utf8);
    if (!bytes || bytes->size() > std::numeric_limits<uint16_t>::max()) return nullptr;
    return SetName(bytes->data(), static_cast<uint16_t>(bytes->size()));
}

int CTKObject::DeleteName() {
    const uint16_t attribute = GetAttribute();
    if (!(attribute & kName)) return 1;
    if (!canResize()) return 0;
    const size_t offset = fieldOffset(attribute, kName);
    if (!fits(offset, 2)) return 0;
    // Removes the length word, the bytes and the padding together. Leaving the pad byte behind
    // would shift the body against the header size.
    const size_t bytes = 2 + evenUp(readU16BE(data_ + offset));
    if (!fits(offset, bytes)) return 0;
    removeBytes(offset, bytes);
    writeU16BE(data_ + 4, static_cast<uint16_t>(attribute & ~kName));
    setHeaderAndRecordSize(GetHeaderSize() - bytes, GetSize() - bytes);
    return 1;
}

// ---- rectangle -------------------------------------------------------------------------------

int CTKObject::SetRect(int32_t west, int32_t north, int32_t east, int32_t south) {
    if (length_ < kHeadBytes) return 0;
    uint16_t attribute = GetAttribute();
    if (attribute & kNoRect) {
        if (!canResize()) return 0;
        // Clearing kNoRect first lets rectLength answer for the new layout; a record that already
        // has kFixedSize set gets the short form straight away. The gap goes directly behind the
        // head, so fields, name and body all move up.
        attribute = static_cast<uint16_t>(attribute & ~kNoRect);
        const size_t bytes = rectLength(attribute);
        insertBytes(kHeadBytes, bytes);
        writeU16BE(data_ + 4, attribute);
        setHeaderAndRecordSize(GetHeaderSize() + bytes, GetSize() + bytes);
    }
    if (!fits(kHeadBytes, rectLength(attribute))) return 0;
    uint8_t* p = data_ + kHeadBytes;
    if (!absolute_) {
        writeI16BE(p, static_cast<int16_t>(west));
        writeI16BE(p + 2, static_cast<int16_t>(north));
        writeI16BE(p + 4, static_cast<int16_t>(east));
        writeI16BE(p + 6, static_cast<int16_t>(south));
    } else {
        writeI32BE(p, west);
        writeI32BE(p + 4, north);
        // The layout follows the flag already in the record, so fixed-size callers must set it
        // before they call this.
        if (attribute & kFixedSize) {
            writeI16BE(p + 8, static_cast<int16_t>(east));
            writeI16BE(p + 10, static_cast<int16_t>(south));
        } else {
            writeI32BE(p + 8, east);
            writeI32BE(p + 12, south);
        }
    }
    return 1;
}

int CTKObject::SetRect(CTKRectangle256 rect) { return SetRect(rect.nw.x, rect.nw.y, rect.se.x, rect.se.y); }

void CTKObject::GetRect(CTKRectangle256& rect) const {
    // The result is reset first, so a record without a readable rectangle yields a default one,
    // not the caller's old values.
    rect = CTKRectangle256();
    const uint16_t attribute = GetAttribute();
    if (length_ < kHeadBytes || (attribute & kNoRect) || !fits(kHeadBytes, rectLength(attribute))) return;
    const uint8_t* p = data_ + kHeadBytes;
    const bool fixed = (attribute & kFixedSize) != 0;
    int32_t west, north, east, south;
    if (absolute_) {
        west = readI32BE(p);
        north = readI32BE(p + 4);
        east = fixed ? readI16BE(p + 8) : readI32BE(p + 8);
        south = fixed ? readI16BE(p + 10) : readI32BE(p + 12);
    } else {
        west = readI16BE(p);
        north = readI16BE(p + 2);
        east = readI16BE(p + 4);
        south = readI16BE(p + 6);
    }
    // With a fixed size the pair is handed back exactly as stored. The other branch goes through
    // the two-point constructor, which normalises the corners.
    if (fixed) {
        rect.nw = CTKPoint256(west, north);
        rect.se = CTKPoint256(east, south);
    } else {
        rect = CTKRectangle256(CTKPoint256(west, north), CTKPoint256(east, south));
    }
}

void CTKObject::GetRect(int32_t* west, int32_t* north, int32_t* east, int32_t* south) const {
    const CTKRectangle256 r = GetRect();
    if (west) *west = r.nw.x;
    if (north) *north = r.nw.y;
    if (east) *east = r.se.x;
    if (south) *south = r.se.y;
}

CTKRectangle256 CTKObject::GetRect() const {
    CTKRectangle256 r;
    GetRect(r);
    return r;
}

// ---- elements --------------------------------------------------------------------------------

int CTKObject::SetRectangle(const CTKRectangle256& rect) {
    if (!canResize()) return 0;
    // The old body is dropped first, so SetRect has less to move if it must insert a rectangle. A
    // rectangle needs no body, as its shape is entirely in the header.
    newBodySize(0);
    SetRect(rect);
    SetClass(kRectangle);
    return 1;
}

int CTKObject::SetEllipse(const CTKEllipse256& ellipse) {
    if (!canResize()) return 0;
    SetRect(ellipse.rect);
    SetClass(kEllipse);
    newBodySize(0);
    return 1;
}

// Writes a four-byte head, the count and `second`, followed by the points. Three absolute points
// take 4 + 3 * 8 = 28 bytes, three relative ones 4 + 3 * 4 = 16. pointBytes must agree with the
// steps in the loop. The class is set last, once the body has the matching layout.
int CTKObject::setPolyBody(uint8_t cls, const CTKPoint256* points, uint16_t count, uint16_t second) {
    const size_t bytes = 4 + size_t{count} * pointBytes();
    newBodySize(static_cast<uint32_t>(bytes));
    // Taken only after newBodySize, which may have moved the block.
    uint8_t* p = data_ + GetHeaderSize();
    writeU16BE(p, count);
    writeU16BE(p + 2, second);
    p += 4;
    for (uint16_t i = 0; i < count; ++i) {
        if (absolute_) {
            writeI32BE(p, points[i].x);
            writeI32BE(p + 4, points[i].y);
            p += 8;
        } else {
            writeI16BE(p, static_cast<int16_t>(points[i].x));
            writeI16BE(p + 2, static_cast<int16_t>(points[i].y));
            p += 4;
        }
    }
    SetClass(cls);
    return 1;
}

int CTKObject::SetPolyline(const CTKPoint256* points, uint16_t count) {
    if (!canResize() || points == nullptr || count < 2) return 0;
    // The rectangle is set before the body, since adding one changes the header size and with it
    // the place where the body starts.
    SetRect(circumscription(points, count, [](const CTKPoint256& p) { return p; }));
    return setPolyBody(kPolyline, points, count, 0);
}

int CTKObject::SetPolygon(const CTKPoint256* points, uint16_t count) {
    if (!canResize() || points == nullptr || count < 2) return 0;
    SetRect(circumscription(points, count, [](const CTKPoint256& p) { return p; }));
    return setPolyBody(kPolygon, points, count, 0);
}

int CTKObject::SetPolypoints(const CTKPoint256* points, uint16_t count, uint16_t round) {
    if (!canResize() || points == nullptr || count < 1) return 0;
    if (count < 2) {
        // circumscription needs two points, so a single point gets a rectangle with both corners
        // on it.
        SetRect(points[0].x, points[0].y, points[0].x, points[0].y);
    } else {
        SetRect(circumscription(points, count, [](const CTKPoint256& p) { return p; }));
    }
    // The rounding value takes bits 8 to 11 of the second word: 3 is stored as 0x0300, and higher
    // bits of the argument are dropped.
    return setPolyBody(kPointSet, points, count, static_cast<uint16_t>((round & 0x0F) << 8));
}

// Changes only bits 8 to 11 and keeps the rest of the word. No bytes move, so an attached record
// can be changed as well.
int CTKObject::SetPolypointsRound(uint16_t round) {
    if (GetClass() != kPointSet || bodySize() < 4) return 0;
    uint8_t* p = data_ + GetHeaderSize() + 2;
    writeU16BE(p, static_cast<uint16_t>((readU16BE(p) & ~0x0F00) | ((round & 0x0F) << 8)));
    return 1;
}

uint16_t CTKObject::GetPolypointsRound() const {
    if (GetClass() != kPointSet || bodySize() < 4) return 0;
    return (readU16BE(data_ + GetHeaderSize() + 2) >> 8) & 0x0F;
}

// The rectangle is left as it is, so the caller sets it separately. Style and size are stored in
// one byte each and keep only their low 8 bits. A null text or face name is stored as empty.
int CTKObject::SetText(const char* text, uint16_t style, uint16_t size, const char* faceName, uint16_t placement) {
    if (!canResize()) return 0;
    const size_t textLength = text == nullptr ? 0 : std::strlen(text);
    if (textLength > std::numeric_limits<uint16_t>::max()) return 0;
    // 31 bytes at most, so the zero-padded field always keeps a terminator.
    const size_t faceLength =
        faceName == nullptr ? 0 : cp932Prefix(faceName, ::strnlen(faceName, kFaceNameBytes), kFaceNameBytes - 1);
    newBodySize(static_cast<uint32_t>(kTextHeadBytes + textLength));
    uint8_t* p = data_ + GetHeaderSize();
    writeU16BE(p, placement);
    p[2] = static_cast<uint8_t>(style);
    p[3] = static_cast<uint8_t>(size);
    if (faceLength > 0) std::memcpy(p + 4, faceName, faceLength);
    writeU16BE(p + 4 + kFaceNameBytes, static_cast<uint16_t>(textLength));
    if (textLength > 0) std::memcpy(p + kTextHeadBytes, text, textLength);
    SetClass(kText);
    return 1;
}

int CTKObject::setBitmapBody(uint8_t cls, const void* data, uint32_t bitmapClass, uint32_t byteCount) {
    if (!canResize() || (data == nullptr && byteCount > 0)) return 0;
    // The sum is formed in size_t. In 32 bits, a count near the maximum plus 4 would wrap round to
    // a tiny body that the copy would then overrun.
    if (size_t{byteCount} + 4 + GetHeaderSize() > std::numeric_limits<uint32_t>::max()) return 0;
    newBodySize(byteCount + 4);
    uint8_t* p = data_ + GetHeaderSize();
    writeU32BE(p, bitmapClass);
    if (byteCount > 0) std::memcpy(p + 4, data, byteCount);
    SetClass(cls);
    return 1;
}

int CTKObject::SetBitmap(const void* data, uint32_t bitmapClass, uint32_t byteCount) {
    return setBitmapBody(kBitmap, data, bitmapClass, byteCount);
}
int CTKObject::SetThumbnail(const void* data, uint32_t bitmapClass, uint32_t byteCount) {
    return setBitmapBody(kThumbnail, data, bitmapClass, byteCount);
}

int CTKObject::SetRouteBlock(const CTKRouteBlock256& route) {
    const int count = route.GetEntryCount();
    // At least two entries are needed for the bounding box, and at most 65535 because the count is
    // stored in 16 bits.
    if (!canResize() || count < 2 || count > std::numeric_limits<uint16_t>::max()) return 0;
    const CTKRouteNode256* entries = route.GetBuffer();
    SetRect(
        circumscription(entries, static_cast<size_t>(count), [](const CTKRouteNode256& e) { return e.GetPoint(); }));
    newBodySize(static_cast<uint32_t>(4 + count * CTKRouteNode256::kStoredBytes));
    uint8_t* p = data_ + GetHeaderSize();
    writeU16BE(p, static_cast<uint16_t>(count));
    // The nodes are counted from the entries themselves, since the route's own counters can be set
    // apart from them. Readers derive the link count as total minus nodes.
    writeU16BE(p + 2, static_cast<uint16_t>(route.GetNodes(nullptr)));
    for (int i = 0; i < count; ++i) entries[i].Store(p + 4 + i * CTKRouteNode256::kStoredBytes);
    SetClass(kRoute);
    return 1;
}

// The bytes form the whole body, with no count in front, so their length is known only from the
// record and header sizes.
int CTKObject::SetInformation(const void* data, uint32_t byteCount) {
    if (!canResize() || (data == nullptr && byteCount > 0)) return 0;
    if (size_t{byteCount} + GetHeaderSize() > std::numeric_limits<uint32_t>::max()) return 0;
    newBodySize(byteCount);
    if (byteCount > 0) std::memcpy(data_ + GetHeaderSize(), data, byteCount);
    SetClass(kInformation);
    return 1;
}

// ---- readers ---------------------------------------------------------------------------------

int CTKObject::pointCountOf(uint8_t cls) const {
    if (GetClass() != cls) return 0;
    const uint32_t body = bodySize();
    if (body < 4) return 0;
    const uint16_t count = readU16BE(data_ + GetHeaderSize());
    return 4 + size_t{count} * pointBytes() <= body ? count : 0;
}

// `out` must hold as many points as pointCountOf gives for the class. Relative coordinates are
// sign-extended from 16 bits.
int CTKObject::copyPoints(uint8_t cls, CTKPoint256* out) const {
    const int count = pointCountOf(cls);
    const uint8_t* p = data_ + GetHeaderSize() + 4;
    for (int i = 0; out != nullptr && i < count; ++i) {
        if (absolute_) {
            out[i] = CTKPoint256(readI32BE(p), readI32BE(p + 4));
            p += 8;
        } else {
            out[i] = CTKPoint256(readI16BE(p), readI16BE(p + 2));
            p += 4;
        }
    }
    return out == nullptr ? 0 : count;
}

uint16_t CTKObject::GetTextLength() const {
    if (GetClass() != kText) return 0;
    const uint32_t body = bodySize();
    if (body < kTextHeadBytes) return 0;
    const uint16_t n = readU16BE(data_ + GetHeaderSize() + kTextHeadBytes - 2);
    return kTextHeadBytes + n <= body ? n : 0;
}

uint16_t CTKObject::GetText(char* text, size_t textSize, uint16_t* style, uint16_t* size, char* faceName,
                            uint16_t* placement) const {
    // For a record that is not a readable text, only the text buffer is emptied; the other outputs
    // keep whatever the caller had in them.
    if (GetClass() != kText || bodySize() < kTextHeadBytes) {
        if (text != nullptr && textSize > 0) text[0] = '\0';
        return 0;
    }
    const uint8_t* p = data_ + GetHeaderSize();
    const uint16_t n = GetTextLength();
    if (placement) *placement = readU16BE(p);
    if (style) *style = p[2];
    if (size) *size = p[3];
    if (faceName != nullptr) {
        const std::string face = GetFaceName();
        // The caller's buffer must hold 32 bytes: GetFaceName gives at most 31, and the terminator
        // is copied with them.
        std::memcpy(faceName, face.c_str(), face.size() + 1);
    }
    if (text != nullptr && textSize > 0) {
        const size_t copied = std::min<size_t>(n, textSize - 1);
        if (copied > 0) std::memcpy(text, p + kTextHeadBytes, copied);
        text[copied] = '\0';
    }
    // The stored length, not the number of bytes copied, so the caller can tell that the text was
    // cut.
    return n;
}

std::string CTKObject::GetTextBytes() const {
    const uint16_t n = GetTextLength();
    if (n == 0) return {};
    return std::string(reinterpret_cast<const char*>(data_ + GetHeaderSize() + kTextHeadBytes), n);
}

std::string CTKObject::GetTextUtf8() const { return text::cp932ToUtf8(GetTextBytes(), u'\uFFFD'); }

std::string CTKObject::GetFaceName() const {
    if (GetClass() != kText || bodySize() < kTextHeadBytes) return {};
    const char* face = reinterpret_cast<const char*>(data_ + GetHeaderSize() + 4);
    // The stored field may lack a terminator; never read past it, and never hand out more than
    // 31 bytes.
    return std::string(face, cp932Prefix(face, ::strnlen(face, kFaceNameBytes), kFaceNameBytes - 1));
}

uint32_t CTKObject::GetBitmapClass() const {
    const uint8_t cls = GetClass();
    if ((cls != kBitmap && cls != kThumbnail) || bodySize() < 4) return 0;
    return readU32BE(data_ + GetHeaderSize());
}

uint32_t CTKObject::GetBitmapSize() const {
    const uint8_t cls = GetClass();
    const uint32_t body = bodySize();
    if ((cls != kBitmap && cls != kThumbnail) || body < 4) return 0;
    // There is no stored byte count: whatever follows the four-byte bitmap class is the bitmap. If
    // the buffer is shorter than the record claims, only the bytes present are counted.
    return body - 4;
}

uint32_t CTKObject::GetBitmap(void* out, size_t capacity) const {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(GetBitmapSize(), capacity));
    if (out != nullptr && n > 0) std::memcpy(out, data_ + GetHeaderSize() + 4, n);
    return out == nullptr ? 0 : n;
}

int CTKObject::GetRouteNodeCount() const {
    if (GetClass() != kRoute) return 0;
    const uint32_t body = bodySize();
    if (body < 4) return 0;
    const uint8_t* p = data_ + GetHeaderSize();
    const uint16_t total = readU16BE(p);
    const uint16_t nodes = readU16BE(p + 2);
    // A node count above the total, or entries running past the body, gives 0. GetRouteLinkCount
    // makes the same test, so for a damaged route both answer 0.
    return (nodes <= total && 4 + size_t{total} * 16 <= body) ? nodes : 0;
}

int CTKObject::GetRouteLinkCount() const {
    if (GetClass() != kRoute) return 0;
    const uint32_t body = bodySize();
    if (body < 4) return 0;
    const uint8_t* p = data_ + GetHeaderSize();
    const uint16_t total = readU16BE(p);
    const uint16_t nodes = readU16BE(p + 2);
    return (nodes <= total && 4 + size_t{total} * 16 <= body) ? total - nodes : 0;
}

int CTKObject::GetRouteBlock(CTKRouteBlock256* route) const {
    if (route == nullptr || GetClass() != kRoute) return 0;
    const uint32_t body = bodySize();
    if (body < 4) return 0;
    const uint8_t* p = data_ + GetHeaderSize();
    const uint16_t total = readU16BE(p);
    if (readU16BE(p + 2) > total || 4 + size_t{total} * 16 > body) return 0;
    // The entries are decoded into a separate list first, so a rejected record leaves the caller's
    // route alone. The stored node count serves only as a check, because StoreNodes counts again.
    std::vector<CTKRouteNode256> entries(total);
    for (uint16_t i = 0; i < total; ++i) entries[i] = CTKRouteNode256::Load(p + 4 + i * 16);
    return route->StoreNodes(total, entries.data());
}

// Does not look at the class, so it hands out the raw body of any record, up to `capacity` bytes.
uint32_t CTKObject::GetInformation(void* out, size_t capacity) const {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(bodySize(), capacity));
    if (out != nullptr && n > 0) std::memcpy(out, data_ + GetHeaderSize(), n);
    return out == nullptr ? 0 : n;
}

// ---- measures --------------------------------------------------------------------------------

double CTKObject::GetSurface() const {
    // Areas are worked out only for absolute coordinates without a fixed size; every other record
    // measures 0. The same holds for GetDistance.
    if (!absolute_ || IsFixedSize()) return 0.0;
    switch (GetClass()) {
    case kRectangle: return std::fabs(GetRect().GetSurface());
    case kEllipse: return std::fabs(CTKEllipse256(GetRect()).GetSurface());
    case kPolygon: {
        std::vector<CTKPoint256> points(static_cast<size_t>(GetPolygonPoints()));
        GetPolygon(points.data());
        return std::fabs(tkuGetAreaSize(static_cast<int>(points.size()), points.data()));
    }
    default: return 0.0;
    }
}

double CTKObject::GetDistance() const {
    if (!absolute_ || IsFixedSize()) return 0.0;
    const uint8_t cls = GetClass();
    switch (cls) {
    case kPointSet:
    case kPolyline:
    case kPolygon: {
        std::vector<CTKPoint256> points(static_cast<size_t>(pointCountOf(cls)));
        copyPoints(cls, points.data());
        // The stored polygon is not assumed to repeat its first point, so that point is appended
        // to include the closing side.
        if (cls == kPolygon && !points.empty()) points.push_back(points.front());
        return CTKPoint256::GetDistance(points.data(), static_cast<int>(points.size()));
    }
    case kRectangle:
    case kEllipse: {
        const CTKRectangle256 r = GetRect();
        // Runs nw, ne, se, sw and back to nw, which makes four sides from five points.
        const CTKPoint256 outline[5] = {r.nw, CTKPoint256(r.se.x, r.nw.y), r.se, CTKPoint256(r.nw.x, r.se.y), r.nw};
        const double length = CTKPoint256::GetDistance(outline, 5);
        // The ellipse is derived from its box: a circle 100 m across has a box outline of 400 m,
        // and 400 * pi / 4 gives 314.16 m, its true circumference. For stretched ellipses this is
        // an approximation.
        return cls == kRectangle ? length : length * geostore::kPi * 0.25;
    }
    case kRoute: {
        CTKRouteBlock256 route;
        return GetRouteBlock(&route) ? route.GetDistance() : 0.0;
    }
    default: return 0.0;
    }
}

int CTKObject::TransferCoordinate(int32_t west, int32_t north, int32_t east, int32_t south) {
    const uint8_t cls = GetClass();
    if ((cls != kRectangle && cls != kEllipse) || !HasRect() || GetRect().IsEmpty()) return 0;
    // This must come before SetRect, which picks the 12-byte layout from the flag. East and south
    // are therefore stored as 16-bit values in the new rectangle.
    if (!SetIsFixedSize(1)) return 0;
    return SetRect(west, north, east, south);
}
