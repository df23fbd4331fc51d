/*
 * Reads and builds blocks of records that are found through an offset table. Readers use bounded
 * fetches that give 0 past the end, and recordSizeAt turns a misfit record into size 0, which its
 * callers treat as absent. Building works on owned memory: the Add calls shape a CTKObject,
 * insertRecord asks AddOffsetTable for room, and the bytes are copied there. Insertion and
 * deletion need the records packed in table order from the header on, and rewrite the table
 * directly after the last one. data_ and length_ must follow memory_ whenever it is replaced or
 * resized.
 */
#include "geostore/records/object_block.h"

#include "geostore/byte_order.h"
#include "geostore/records/route_block.h"
#include "platform/framework/exceptions.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

using geostore::readU16BE;
using geostore::readU32BE;
using geostore::writeU16BE;
using geostore::writeU32BE;

namespace {

constexpr size_t kHeadBytes = 16;
constexpr uint16_t kFieldOrder[] = {CTKObject::kForeColor,    CTKObject::kBackColor,     CTKObject::kSubForeColor,
                                    CTKObject::kSubBackColor, CTKObject::kPatternNumber, CTKObject::kSubPatternNumber,
                                    CTKObject::kLineWidth,    CTKObject::kAngle};

// Decides by bit value: the four colour bits must stay at or below kSubBackColor and the other
// field bits above it.
size_t fieldWidth(uint16_t bit) { return bit <= CTKObject::kSubBackColor ? 4 : 2; }

// The records lie before the table, so a width that holds the table's offset also holds theirs:
// 255 gives 1 byte, 256 gives 2 and 65536 gives 4.
uint16_t tableWidthFor(size_t tableOffset) {
    if (tableOffset < 256) return 1;
    if (tableOffset < 65536) return 2;
    return 4;
}

void writeEntry(uint8_t* p, uint16_t width, uint32_t value) {
    switch (width) {
    case 1: p[0] = static_cast<uint8_t>(value); break;
    case 2: writeU16BE(p, static_cast<uint16_t>(value)); break;
    default: writeU32BE(p, value); break;
    }
}

}  // namespace

// ---- construction ----------------------------------------------------------------------------

CTKObjectBlock::CTKObjectBlock(void* data, size_t length)
    : data_(static_cast<uint8_t*>(data)), length_(data == nullptr ? 0 : length) {}

// Only bit 15 of flags is taken over. The header size field stays 0, which GetHeaderSize reads as
// the 64 bytes allocated here.
CTKObjectBlock::CTKObjectBlock(uint16_t flags) : memory_(kDefaultHeaderSize) {
    data_ = memory_.data();
    length_ = memory_.size();
    if (flags & CTKObject::kAbsoluteFlag) writeU16BE(data_ + 12, 0x8000);
}

CTKObjectBlock::CTKObjectBlock(const CTKObjectBlock& other) { *this = other; }

CTKObjectBlock& CTKObjectBlock::operator=(const CTKObjectBlock& other) {
    if (this == &other) return *this;
    const size_t size = std::min<size_t>(other.GetSize(), other.length_);
    // The new memory is filled before memory_ is replaced, so a failed allocation leaves this
    // block unchanged. A borrowed source ends up as an owned copy.
    framework::MemoryBlock copy(std::max(size, kHeadBytes));
    if (size > 0) std::memcpy(copy.data(), other.data_, size);
    memory_ = std::move(copy);
    data_ = memory_.data();
    length_ = memory_.size();
    return *this;
}

CTKObjectBlock::~CTKObjectBlock() = default;

// ---- bounded reading -------------------------------------------------------------------------

uint16_t CTKObjectBlock::u16At(size_t offset) const { return offset + 2 <= length_ ? readU16BE(data_ + offset) : 0; }
// A block over null data has length 0, so this and u16At answer 0 without touching the pointer.
uint32_t CTKObjectBlock::u32At(size_t offset) const { return offset + 4 <= length_ ? readU32BE(data_ + offset) : 0; }

uint16_t CTKObjectBlock::GetHeaderSize() const {
    const uint16_t size = u16At(14);
    return size == 0 ? kDefaultHeaderSize : size;
}

TKRelPoint CTKObjectBlock::GetUnitSize() const {
    if (IsAbsolute() || GetHeaderSize() <= 16 || length_ < 20) return TKRelPoint();
    return TKRelPoint(static_cast<int>(geostore::readI16BE(data_ + 16)),
                      static_cast<int>(geostore::readI16BE(data_ + 18)));
}

const uint8_t* CTKObjectBlock::blockField(uint16_t bit) const {
    const uint16_t attribute = GetAttribute();
    if (!(attribute & bit)) return nullptr;
    // Relative blocks keep their unit size at 16 to 19, so their fields start at 20. With fore
    // colour and line width set, the line width lies at 20 + 4 = 24 and needs a header size above
    // 24 and at least 26 bytes.
    size_t offset = IsAbsolute() ? 16 : 20;
    for (uint16_t b : kFieldOrder) {
        if (b == bit) break;
        if (attribute & b) offset += fieldWidth(b);
    }
    if (offset >= GetHeaderSize() || offset + fieldWidth(bit) > length_) return nullptr;
    return data_ + offset;
}

uint32_t CTKObjectBlock::blockValue(uint16_t bit) const {
    const uint8_t* p = blockField(bit);
    if (p == nullptr) return 0;
    return fieldWidth(bit) == 4 ? readU32BE(p) : readU16BE(p);
}

// The 0 for a missing entry falls inside the head, so recordSizeAt refuses it and the index reads
// as absent.
uint32_t CTKObjectBlock::OffsetTable(uint16_t index) const {
    const uint16_t width = GetElementBytes();
    if (index >= GetCount() || (width != 1 && width != 2 && width != 4)) return 0;
    const size_t entry = size_t{GetOffsetToTable()} + size_t{index} * width;
    if (entry + width > length_) return 0;
    return geostore::readUnsignedBE(data_ + entry, width);
}

size_t CTKObjectBlock::recordRoom(size_t offset) const {
    if (offset >= length_) return 0;
    const size_t table = GetOffsetToTable();
    return (table > offset && table <= length_) ? table - offset : length_ - offset;
}

uint32_t CTKObjectBlock::recordSizeAt(size_t offset) const {
    if (offset < kHeadBytes || offset + CTKObject::kHeadBytes > length_) return 0;
    // The size field sits 8 bytes into the record. A size below the record head or beyond the room
    // yields 0, so a wrong size does not carry a reader past the bytes.
    const uint32_t size = readU32BE(data_ + offset + 8);
    return (size >= CTKObject::kHeadBytes && size <= recordRoom(offset)) ? size : 0;
}

uint8_t* CTKObjectBlock::GetPointerToObject(uint16_t index) {
    const uint32_t offset = OffsetTable(index);
    return recordSizeAt(offset) > 0 ? data_ + offset : nullptr;
}

CTKObject CTKObjectBlock::GetAt(uint16_t index) {
    const uint32_t offset = OffsetTable(index);
    if (recordSizeAt(offset) == 0) return CTKObject(GetAttribute(), nullptr, 0);
    return CTKObject(GetAttribute(), data_ + offset, recordRoom(offset));
}

int CTKObjectBlock::GetObjectCount(uint16_t cls) const {
    int n = 0;
    for (uint16_t i = 0; i < GetCount(); ++i) {
        const uint32_t offset = OffsetTable(i);
        if (recordSizeAt(offset) > 0 && data_[offset + 1] == cls) ++n;
    }
    return n;
}

uint32_t CTKObjectBlock::GetSize() const {
    // Summed in 64 bits because table entries may repeat a large record; the result is capped at
    // the 32-bit maximum instead of wrapping.
    uint64_t size = GetHeaderSize();
    for (uint16_t i = 0; i < GetCount(); ++i) size += recordSizeAt(OffsetTable(i));
    size += GetOffsetTableSize();
    return static_cast<uint32_t>(std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max()));
}

CTKRectangle256 CTKObjectBlock::GetBlockRect() const {
    CTKRectangle256 result;
    auto* self = const_cast<CTKObjectBlock*>(this);  // GetAt only hands out read access here
    for (uint16_t i = 0; i < GetCount(); ++i) {
        const CTKObject record = self->GetAt(i);
        const CTKRectangle256 rect = record.GetRect();
        if (rect.IsZero()) continue;
        if (record.IsFixedSize()) {
            result.Spread(rect.nw);
        } else {
            result.Spread(rect);
        }
    }
    return result;
}

bool CTKObjectBlock::IsValid() const {
    if (data_ == nullptr || length_ < kHeadBytes || GetHeaderSize() > length_) return false;
    const uint16_t count = GetCount();
    if (count == 0) return true;
    const uint16_t width = GetElementBytes();
    if (width != 1 && width != 2 && width != 4) return false;
    const size_t table = GetOffsetToTable();
    if (table < GetHeaderSize() || table + size_t{count} * width > length_) return false;
    auto* self = const_cast<CTKObjectBlock*>(this);
    for (uint16_t i = 0; i < count; ++i) {
        const uint32_t offset = OffsetTable(i);
        // Entries must point at or behind the header size, which can be a stricter bound than the
        // 16 bytes recordSizeAt asks for.
        if (offset < GetHeaderSize() || recordSizeAt(offset) == 0 || !self->GetAt(i).IsValid()) return false;
    }
    return true;
}

// ---- building (owned blocks) -----------------------------------------------------------------

void CTKObjectBlock::StoreOffsetTable(uint16_t index, uint32_t offset) {
    const uint16_t width = GetElementBytes();
    if (index >= GetCount() || (width != 1 && width != 2 && width != 4)) return;
    const size_t entry = size_t{GetOffsetToTable()} + size_t{index} * width;
    if (entry + width > length_) return;
    // The entry keeps the table's present width; AddOffsetTable and DeleteList are the ones that
    // choose a new width.
    writeEntry(data_ + entry, width, offset);
}

void CTKObjectBlock::listLayout(uint32_t* offsets, uint32_t* sizes) const {
    // Both arrays need room for GetCount() values; a size of 0 marks a record that does not fit.
    for (uint16_t i = 0; i < GetCount(); ++i) {
        offsets[i] = OffsetTable(i);
        sizes[i] = recordSizeAt(offsets[i]);
    }
}

// Answers null for a block that already counts 65535 records or whose list is not packed. The
// pointer holds until the memory is next moved or replaced. In a new block a first record of 40
// bytes puts the table at 104 with 1-byte entries; a second of 160 bytes moves it to 264 and the
// width to 2.
uint8_t* CTKObjectBlock::AddOffsetTable(uint16_t index, uint32_t length) {
    if (!IsOwned()) throw framework::MemoryException();
    const uint16_t count = GetCount();
    if (count == std::numeric_limits<uint16_t>::max()) return nullptr;
    index = std::min(index, count);
    // Offsets and sizes are saved up front because the moves below can overwrite the old table.
    std::vector<uint32_t> offsets(count), sizes(count);
    listLayout(offsets.data(), sizes.data());
    // The records must lie one after the other from the header on; anything else is not a
    // block this code built, and is left alone.
    size_t listEnd = GetHeaderSize();
    for (uint16_t i = 0; i < count; ++i) {
        if (sizes[i] == 0 || offsets[i] != listEnd) return nullptr;
        listEnd += sizes[i];
    }
    const size_t oldEnd = std::max<size_t>(listEnd, size_t{GetOffsetToTable()} + GetOffsetTableSize());
    const size_t tableOffset = listEnd + length;
    const uint16_t width = tableWidthFor(tableOffset);
    const size_t required = tableOffset + (size_t{count} + 1) * width;
    if (required > std::numeric_limits<uint32_t>::max()) throw framework::MemoryException();
    // The memory grows here but is not cut back, so length_ can exceed GetSize(). A resize may
    // move the bytes, hence the fresh data_.
    if (memory_.size() < required) memory_.resize(required);
    data_ = memory_.data();
    length_ = memory_.size();

    const size_t insertAt = index < count ? offsets[index] : listEnd;
    std::memmove(data_ + insertAt + length, data_ + insertAt, listEnd - insertAt);
    std::memset(data_ + insertAt, 0, length);
    // i runs over the new positions and j over the old sizes; j waits while the new record is
    // placed. Inserting 40 bytes at index 1 between records of 20 and 30 writes 64, 84 and 124 and
    // ends at 154, the table offset.
    uint32_t running = GetHeaderSize();
    for (uint16_t i = 0, j = 0; i <= count; ++i) {
        writeEntry(data_ + tableOffset + size_t{i} * width, width, running);
        running += (i == index) ? length : sizes[j++];
    }
    // When the old layout reached further than the new one, its leftover bytes are cleared.
    if (oldEnd > required) std::memset(data_ + required, 0, std::min(oldEnd, length_) - required);
    writeU16BE(data_, static_cast<uint16_t>(count + 1));
    writeU16BE(data_ + 2, width);
    writeU32BE(data_ + 4, static_cast<uint32_t>(tableOffset));
    return data_ + insertAt;
}

// An index past the end or a list that is not packed leaves the block untouched.
void CTKObjectBlock::DeleteList(uint16_t index) {
    if (!IsOwned()) throw framework::MemoryException();
    const uint16_t count = GetCount();
    if (index >= count) return;
    std::vector<uint32_t> offsets(count), sizes(count);
    listLayout(offsets.data(), sizes.data());
    size_t listEnd = GetHeaderSize();
    for (uint16_t i = 0; i < count; ++i) {
        if (sizes[i] == 0 || offsets[i] != listEnd) return;
        listEnd += sizes[i];
    }
    const size_t oldEnd = std::max<size_t>(listEnd, size_t{GetOffsetToTable()} + GetOffsetTableSize());
    const uint32_t removed = sizes[index];
    // The records behind the deleted one close the gap; for the last record the length is 0 and
    // nothing moves.
    std::memmove(data_ + offsets[index], data_ + offsets[index] + removed, listEnd - offsets[index] - removed);
    const size_t newListEnd = listEnd - removed;
    const uint16_t remaining = static_cast<uint16_t>(count - 1);
    // An empty list has no table, so width and offset both go back to 0. Otherwise the width can
    // shrink, for example from 2 to 1 when the table offset falls from 264 to 104.
    const uint16_t width = remaining == 0 ? 0 : tableWidthFor(newListEnd);
    uint32_t running = GetHeaderSize();
    for (uint16_t i = 0, k = 0; i < count; ++i) {
        if (i == index) continue;
        writeEntry(data_ + newListEnd + size_t{k++} * width, width, running);
        running += sizes[i];
    }
    const size_t newEnd = newListEnd + size_t{remaining} * width;
    if (oldEnd > newEnd) std::memset(data_ + newEnd, 0, std::min(oldEnd, length_) - newEnd);
    writeU16BE(data_, remaining);
    writeU16BE(data_ + 2, width);
    writeU32BE(data_ + 4, remaining == 0 ? 0 : static_cast<uint32_t>(newListEnd));
}

// A null from AddOffsetTable becomes an exception, which the element operations turn into 0 while
// AddList and InsertList let it through. The bytes must lie outside this block, since opening room
// can move them before the copy.
void CTKObjectBlock::insertRecord(uint16_t index, const uint8_t* bytes, uint32_t length) {
    uint8_t* place = AddOffsetTable(index, length);
    if (place == nullptr) throw framework::MemoryException();
    std::memcpy(place, bytes, length);
}

void CTKObjectBlock::AddList(const CTKObject& record) { InsertList(GetCount(), record); }

void CTKObjectBlock::InsertList(uint16_t index, const CTKObject& record) {
    if (!IsOwned() || !record.IsValid()) return;
    insertRecord(index, record.GetBuffer(), record.GetSize());
}

int CTKObjectBlock::AddObject(const void* record, uint32_t length) {
    if (!IsOwned() || record == nullptr || length < CTKObject::kHeadBytes) return 0;
    const auto* bytes = static_cast<const uint8_t*>(record);
    // Later reads find the record's end through this field, so it must agree with the number of
    // bytes copied.
    if (readU32BE(bytes + 8) != length) return 0;
    try {
        insertRecord(GetCount(), bytes, length);
    } catch (const framework::MemoryException&) {
        return 0;
    }
    return 1;
}

// The record is created with this block's attribute, the same flags GetAt later reads it with. A
// fill that answers 0 refuses the input, and nothing is added.
template <class Fill>
int CTKObjectBlock::addElement(Fill fill) {
    if (!IsOwned()) return 0;
    try {
        CTKObject record(GetAttribute());
        if (!fill(record)) return 0;
        insertRecord(GetCount(), record.GetBuffer(), record.GetSize());
    } catch (const framework::MemoryException&) {
        return 0;
    }
    return 1;
}

int CTKObjectBlock::AddRectangle(const CTKRectangle256& rect) {
    return addElement([&](CTKObject& r) { return r.SetRectangle(rect); });
}
int CTKObjectBlock::AddEllipse(const CTKEllipse256& ellipse) {
    return addElement([&](CTKObject& r) { return r.SetEllipse(ellipse); });
}
int CTKObjectBlock::AddPolyline(const CTKPoint256* points, uint16_t count) {
    return addElement([&](CTKObject& r) { return r.SetPolyline(points, count); });
}
int CTKObjectBlock::AddPolygon(const CTKPoint256* points, uint16_t count) {
    return addElement([&](CTKObject& r) { return r.SetPolygon(points, count); });
}
int CTKObjectBlock::AddPolypoints(const CTKPoint256* points, uint16_t count, uint16_t round) {
    return addElement([&](CTKObject& r) { return r.SetPolypoints(points, count, round); });
}
int CTKObjectBlock::AddBitmap(const void* data, uint32_t bitmapClass, uint32_t byteCount) {
    return addElement([&](CTKObject& r) { return r.SetBitmap(data, bitmapClass, byteCount); });
}
int CTKObjectBlock::AddThumbnail(const void* data, uint32_t bitmapClass, uint32_t byteCount) {
    return addElement([&](CTKObject& r) { return r.SetThumbnail(data, bitmapClass, byteCount); });
}
int CTKObjectBlock::AddRouteBlock(const CTKRouteBlock256& route) {
    return addElement([&](CTKObject& r) { return r.SetRouteBlock(route); });
}
int CTKObjectBlock::AddInformation(const void* data, uint32_t byteCount) {
    return addElement([&](CTKObject& r) { return r.SetInformation(data, byteCount); });
}
