/*
 * Keeps three small tables of one database file in memory (spot kinds, icon numbers and file
 * flags), each mirrored in an object of fixed size. create() or open() has to run first; after
 * that, lookups answer from memory, and a change edits memory and then rewrites the object through
 * save(), which also commits. A failed save does not undo the change in memory. Ids are held
 * without the file slot: masks strip it on the way in and withSlot puts this file's slot on the
 * way out. Icon bitmaps live in objects of their own, found by number.
 */
#include "poiengine/attrib_table.h"

#include "geostore/byte_order.h"
#include "platform/framework/little_endian.h"
#include "platform/text/cp932.h"

#include <algorithm>
#include <cstring>

namespace poiengine {
namespace {

constexpr uint32_t kAttr = geostore::tagBE("ATTR");
constexpr uint32_t kEntryBytes = 44;
// Wider than the 25 bytes an entry holds in memory, so a stored name can be longer than
// kAttribNameMax and open() has to cut it.
constexpr uint32_t kNameArea = 28;

// The longest prefix of at most `limit` bytes that does not split a two-byte character.
size_t cutLength(const char* bytes, size_t length, size_t limit) {
    // With limit 24, a lead byte at index 23 followed by its second byte would end at 25, so the
    // loop stops and 23 is returned. A lead byte that is the last byte of the text counts as a
    // single byte.
    size_t i = 0;
    while (i < length) {
        size_t n = (text::isCp932LeadByte(static_cast<unsigned char>(bytes[i])) && i + 1 < length) ? 2 : 1;
        if (i + n > limit) break;
        i += n;
    }
    return i;
}

// Slot bits already present in the id are replaced, not merged, so an id that came in with another
// slot leaves with this file's.
uint32_t withSlot(uint32_t id, const CSDFile* file) { return (id & ~kFileSlotBits) | (file->fileId() & kFileSlotBits); }

}  // namespace

// The length counts bytes, not characters. Callers copy the name with no further check, relying on
// 24 bytes plus the NUL filling the 25-byte array exactly.
Result CSDAttribTable::checkName(const char* name) {
    if (!name) return kBadArgument;
    return std::strlen(name) > size_t(kAttribNameMax) ? kValueTooLong : kOk;
}

Result CSDAttribTable::create() {
    entries_.clear();
    next_ = 1;
    if (Result r = object_.create(kAttr, 0); r != kOk) return r;
    return save();
}

Result CSDAttribTable::open() {
    if (Result r = object_.open(kAttr, 0); r != kOk) return r;
    // length goes in as the buffer's capacity and comes back as the number of bytes read; the
    // checks below work on the latter.
    std::vector<uint8_t> raw(kAttribTableBytes);
    int32_t length = static_cast<int32_t>(raw.size());
    if (Result r = object_.read(raw.data(), length); r != kOk) return r;
    if (length < 8) return kReadFailed;
    const uint32_t count = framework::readU32LE(raw.data());
    // Three entries need 8 + 3 * 44 = 140 bytes. Checking this before the loop keeps every entry
    // read inside the bytes that were delivered, and the 64-bit sum cannot wrap.
    if (count > uint32_t(kMaxAttribs) || uint64_t(length) < 8 + uint64_t(count) * kEntryBytes) return kReadFailed;
    next_ = framework::readU32LE(raw.data() + 4);
    entries_.assign(count, AttribEntry{});
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = raw.data() + 8 + i * kEntryBytes;
        AttribEntry& e = entries_[i];
        e.id = framework::readU32LE(p);
        const char* area = reinterpret_cast<const char*>(p + 4);
        // Without a NUL in the area, find returns its end and stored is 28; the cut then brings it
        // down to 24 at most, leaving room for the terminator.
        const size_t stored = std::find(area, area + kNameArea, '\0') - area;
        const size_t kept = cutLength(area, stored, kAttribNameMax);
        std::memcpy(e.name.data(), area, kept);
        e.name[kept] = '\0';
        e.icon = framework::readU32LE(p + 32);
        e.useFlags = framework::readU32LE(p + 36);
        e.recordCount = framework::readI32LE(p + 40);
    }
    return kOk;
}

Result CSDAttribTable::save() {
    // Starting from zeros clears the places behind the last entry and the unused tail of each name
    // area, so nothing of a removed entry or longer name stays in the object.
    std::vector<uint8_t> raw(kAttribTableBytes, 0);
    framework::writeU32LE(raw.data(), static_cast<uint32_t>(entries_.size()));
    framework::writeU32LE(raw.data() + 4, next_);
    for (size_t i = 0; i < entries_.size(); ++i) {
        uint8_t* p = raw.data() + 8 + i * kEntryBytes;
        const AttribEntry& e = entries_[i];
        framework::writeU32LE(p, e.id);
        // No NUL is copied because the buffer is already zero. The name's limit of 24 bytes keeps
        // the copy clear of the icon field at offset 32.
        std::memcpy(p + 4, e.name.data(), std::strlen(e.name.data()));
        framework::writeU32LE(p + 32, e.icon);
        framework::writeU32LE(p + 36, e.useFlags);
        framework::writeI32LE(p + 40, e.recordCount);
    }
    if (Result r = object_.seek(0); r != kOk) return r;
    if (Result r = object_.write(raw.data(), static_cast<int32_t>(raw.size())); r != kOk) return r;
    return file_->commit();
}

// The mask drops bits 20 to 29, so an id matches with or without a slot or other values in those
// bits. The pointer refers into entries_ and is good only until an entry is added or removed.
const AttribEntry* CSDAttribTable::find(uint32_t id) const {
    const uint32_t key = id & kAttribKeyMask;
    for (const AttribEntry& e : entries_)
        if (e.id == key) return &e;
    return nullptr;
}

AttribEntry* CSDAttribTable::findMutable(uint32_t id) { return const_cast<AttribEntry*>(find(id)); }

Result CSDAttribTable::idAt(int32_t index, uint32_t& id) const {
    if (index < 1 || index > count()) return kAttribNotFound;
    id = withSlot(entries_[size_t(index - 1)].id, file_);
    return kOk;
}

// Nothing in make or setName refuses a name already in use; among equal names the earliest entry
// wins.
Result CSDAttribTable::idByName(const char* name, uint32_t& id) const {
    if (!name) return kAttribNotFound;
    for (const AttribEntry& e : entries_) {
        if (std::strcmp(e.name.data(), name) == 0) {
            id = withSlot(e.id, file_);
            return kOk;
        }
    }
    return kAttribNotFound;
}

Result CSDAttribTable::name(uint32_t id, char (&out)[25]) const {
    const AttribEntry* e = find(id);
    if (!e) return kAttribNotFound;
    std::memcpy(out, e->name.data(), sizeof out);
    return kOk;
}

Result CSDAttribTable::icon(uint32_t id, uint32_t& icon) const {
    const AttribEntry* e = find(id);
    if (!e) return kAttribNotFound;
    // Number 10000 is returned as stored, 10001 gets the slot. The comparison looks at the low 20
    // bits so that higher bits cannot push a small number over the limit.
    icon = (e->icon & 0xFFFFF) > 10000 ? withSlot(e->icon, file_) : e->icon;
    return kOk;
}

Result CSDAttribTable::useFlags(uint32_t id, uint32_t& flags) const {
    const AttribEntry* e = find(id);
    if (!e) return kAttribNotFound;
    flags = e->useFlags;
    return kOk;
}

Result CSDAttribTable::recordCount(uint32_t id, int32_t& count) const {
    const AttribEntry* e = find(id);
    if (!e) return kAttribNotFound;
    count = e->recordCount;
    return kOk;
}

Result CSDAttribTable::setName(uint32_t id, const char* name) {
    if (Result r = checkName(name); r != kOk) return r;
    AttribEntry* e = findMutable(id);
    if (!e) return kAttribNotFound;
    // The copy below brings no NUL, so the old name is wiped first; otherwise "abc" written over
    // "abcdef" would still read "abcdef".
    e->name.fill('\0');
    std::memcpy(e->name.data(), name, std::strlen(name));
    return save();
}

Result CSDAttribTable::setIcon(uint32_t id, uint32_t icon) {
    AttribEntry* e = findMutable(id);
    if (!e) return kAttribNotFound;
    e->icon = icon & kRecordAttribMask;
    return save();
}

// The entry, the advanced counter and the returned id are in place before save() runs, so a failed
// save still leaves the new attribute in memory.
Result CSDAttribTable::make(const char* name, uint32_t icon, uint32_t& id) {
    if (Result r = checkName(name); r != kOk) return r;
    if (count() >= kMaxAttribs) return kAttribTableFull;
    AttribEntry e;
    e.id = next_ & 0xFFFFF;
    std::memcpy(e.name.data(), name, std::strlen(name));
    e.icon = icon & kRecordAttribMask;
    e.useFlags = kUseInSearches;
    entries_.push_back(e);
    next_ += 1;
    id = withSlot(e.id, file_);
    return save();
}

Result CSDAttribTable::makeWithId(const char* name, uint32_t icon, uint32_t id) {
    if (Result r = checkName(name); r != kOk) return r;
    const uint32_t key = id & kAttribKeyMask;
    // An id that is already taken gets the same result code as a full table.
    if (count() >= kMaxAttribs || find(key)) return kAttribTableFull;
    AttribEntry e;
    e.id = key;
    std::memcpy(e.name.data(), name, std::strlen(name));
    e.icon = icon & kRecordAttribMask;
    e.useFlags = kUseInSearches;
    entries_.push_back(e);
    const uint32_t number = key & 0xFFFFF;
    // Keeps make() from handing out this number again: with next_ at 12, number 40 moves it to 41,
    // while number 5 leaves it alone. System ids do not move the counter.
    if (!(key & kSystemAttribBit) && number >= next_) next_ = number + 1;
    return save();
}

Result CSDAttribTable::remove(uint32_t id) {
    const uint32_t key = id & kAttribKeyMask;
    auto it = std::find_if(entries_.begin(), entries_.end(), [key](const AttribEntry& e) { return e.id == key; });
    if (it == entries_.end()) return kAttribNotFound;
    // Records refer to the attribute by id, so it stays as long as its count is not zero.
    if (it->recordCount != 0) return kAttribInUse;
    entries_.erase(it);
    return save();
}

Result CSDAttribTable::setUseFlags(uint32_t id, uint32_t flags, uint32_t fileFlags) {
    AttribEntry* e = findMutable(id);
    if (!e) return kAttribNotFound;
    e->useFlags = flags;
    // The new flags still reach the file if a later change to this table succeeds in saving,
    // because save() writes all entries.
    if (!(fileFlags & kFileRecordsChangeable)) return kUseFlagInMemoryOnly;
    return save();
}

Result CSDAttribTable::countUp(uint32_t id, const CSDAttribTable* systemTable) {
    const uint32_t key = id & kAttribKeyMask;
    AttribEntry* e = findMutable(key);
    if (!e) {
        if (!(key & kSystemAttribBit) || !systemTable) return kAttribNotFound;
        const AttribEntry* source = systemTable->find(key);
        if (!source) return kAttribNotFound;
        if (count() >= kMaxAttribs) return kAttribTableFull;
        AttribEntry copy = *source;
        // The system file's count covers its own records; this file starts from zero and the
        // increment below makes it 1.
        copy.recordCount = 0;
        entries_.push_back(copy);
        // push_back may move the vector's storage, so the pointer is taken afresh from the new
        // element.
        e = &entries_.back();
    }
    e->recordCount += 1;
    return save();
}

Result CSDAttribTable::countDown(uint32_t id) {
    const uint32_t key = id & kAttribKeyMask;
    auto it = std::find_if(entries_.begin(), entries_.end(), [key](const AttribEntry& e) { return e.id == key; });
    if (it != entries_.end()) {
        // The earlier value decides on removal: only a step from 1 to 0 erases a system entry. A
        // count already at 0 stays there and its entry is kept.
        const int32_t before = it->recordCount;
        if (before > 0) it->recordCount -= 1;
        if (before == 1 && (key & kSystemAttribBit)) entries_.erase(it);
    }
    return save();
}

// ---- icons ----

namespace {
constexpr uint32_t kIcon = geostore::tagBE("ICON");
}

Result CSDIconTable::create() {
    numbers_.clear();
    next_ = kFirstStoredIcon;
    if (Result r = object_.create(kIcon, 0); r != kOk) return r;
    return save();
}

Result CSDIconTable::open() {
    if (Result r = object_.open(kIcon, 0); r != kOk) return r;
    std::vector<uint8_t> raw(kIconTableBytes);
    int32_t length = static_cast<int32_t>(raw.size());
    if (Result r = object_.read(raw.data(), length); r != kOk) return r;
    if (length < 8) return kReadFailed;
    const uint32_t count = framework::readU32LE(raw.data());
    // Ten icons need 8 + 10 * 4 = 48 bytes; a shorter object is refused before the list is
    // resized.
    if (count > uint32_t(kMaxIcons) || uint64_t(length) < 8 + uint64_t(count) * 4) return kReadFailed;
    next_ = framework::readU32LE(raw.data() + 4);
    numbers_.resize(count);
    for (uint32_t i = 0; i < count; ++i) numbers_[i] = framework::readU32LE(raw.data() + 8 + i * 4);
    return kOk;
}

Result CSDIconTable::save() {
    std::vector<uint8_t> raw(kIconTableBytes, 0);
    framework::writeU32LE(raw.data(), static_cast<uint32_t>(numbers_.size()));
    framework::writeU32LE(raw.data() + 4, next_);
    for (size_t i = 0; i < numbers_.size(); ++i) framework::writeU32LE(raw.data() + 8 + i * 4, numbers_[i]);
    if (Result r = object_.seek(0); r != kOk) return r;
    if (Result r = object_.write(raw.data(), static_cast<int32_t>(raw.size())); r != kOk) return r;
    return file_->commit();
}

Result CSDIconTable::numberAt(int32_t index, uint32_t& id) const {
    if (index < 1 || index > count()) return kIconNotFound;
    id = withSlot(numbers_[size_t(index - 1)], file_);
    return kOk;
}

// Compares with the stored numbers directly, so the caller has to strip the slot first.
bool CSDIconTable::holds(uint32_t number) const {
    return std::find(numbers_.begin(), numbers_.end(), number) != numbers_.end();
}

Result CSDIconTable::bitmapSize(uint32_t number, int32_t& size) {
    int slot = 0;
    if (file_->openObject(kIcon, number, slot) != kOk || number == 0) return kOpenFailed;
    size = static_cast<int32_t>(file_->objectSize(slot));
    return kOk;
}

Result CSDIconTable::bitmap(uint32_t number, std::vector<uint8_t>& bytes) {
    int slot = 0;
    // Number 0 is the icon list itself, not a bitmap.
    if (number == 0 || file_->openObject(kIcon, number, slot) != kOk) return kOpenFailed;
    bytes.resize(file_->objectSize(slot));
    int32_t length = static_cast<int32_t>(bytes.size());
    if (Result r = file_->readObject(slot, bytes.data(), length); r != kOk) return r;
    // The read may deliver fewer bytes than the size asked for; the vector is trimmed to what
    // arrived.
    bytes.resize(size_t(length));
    return kOk;
}

// Writes the bitmap object first and lists the number only once that has worked. It does not save
// the list; make and makeWithNumber do so after moving next_.
Result CSDIconTable::store(const uint8_t* bytes, int32_t size, uint32_t number) {
    CSDNamedObject icon(file_);
    if (Result r = icon.create(kIcon, number); r != kOk) return r;
    Result r = icon.setSize(0);
    if (r == kOk) r = icon.write(bytes, size);
    if (r != kOk) {
        // The half-written object is closed and then deleted, so the number stays unlisted and no
        // bitmap is kept under it.
        icon.close();
        file_->deleteObject(kIcon, number);
        return r;
    }
    numbers_.push_back(number);
    return kOk;
}

Result CSDIconTable::make(const uint8_t* bytes, int32_t size) {
    if (count() >= kMaxIcons) return kIconTableFull;
    if (Result r = store(bytes, size, next_); r != kOk) return r;
    next_ += 1;
    return save();
}

Result CSDIconTable::makeWithNumber(const uint8_t* bytes, int32_t size, uint32_t number) {
    number &= 0xFFFFF;
    if (count() >= kMaxIcons || holds(number)) return kIconTableFull;
    if (Result r = store(bytes, size, number); r != kOk) return r;
    // Number 10050 moves next_ to 10051 if it was at or below 10050, so make() does not meet the
    // stored number later.
    if (number >= next_) next_ = number + 1;
    return save();
}

Result CSDIconTable::remove(uint32_t number) {
    number &= 0xFFFFF;
    // Deleting object 0 would remove the icon list itself.
    if (number == 0) return kDeleteFailed;
    if (Result r = file_->deleteObject(kIcon, number); r != kOk) return r;
    auto it = std::find(numbers_.begin(), numbers_.end(), number);
    if (it == numbers_.end()) return kIconNotFound;
    numbers_.erase(it);
    return save();
}

// ---- file attribute flags ----

namespace {
constexpr uint32_t kLibC = geostore::tagBE("LibC");
}

Result CSDFileFlags::create(uint32_t flags) {
    value_ = flags;
    if (Result r = object_.create(kLibC, 0); r != kOk) return r;
    return save();
}

Result CSDFileFlags::open() {
    if (Result r = object_.open(kLibC, 0); r != kOk) return r;
    uint8_t raw[4];
    int32_t length = 4;
    if (Result r = object_.read(raw, length); r != kOk) return r;
    // A short object is refused before value_ is touched, so the previous value remains.
    if (length != 4) return kReadFailed;
    value_ = framework::readU32LE(raw);
    return kOk;
}

Result CSDFileFlags::set(uint32_t flags) {
    value_ = flags;
    return save();
}

Result CSDFileFlags::save() {
    uint8_t raw[4];
    framework::writeU32LE(raw, value_);
    if (Result r = object_.seek(0); r != kOk) return r;
    if (Result r = object_.write(raw, 4); r != kOk) return r;
    return file_->commit();
}

}  // namespace poiengine
