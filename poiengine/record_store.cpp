/*
 * Keeps spot records in 4096-byte page objects of a database file, finding them by number through
 * the record id tree. A record is loaded into an image, its fields are changed there while the
 * search trees and attribute counts are updated at once, and writeBack later puts the encoded
 * record into a page with room. A seven-word header object holds the counters and the heads of
 * four lists of pages grouped by free space. At most one record is open for editing; openRecord
 * has to come before the field calls on it, and closeRecord is what saves it. Calls that take a
 * record number load a separate image, except that updateObjectSize uses the open one if the
 * number matches.
 */
#include "poiengine/record_store.h"

#include "geostore/byte_order.h"
#include "platform/framework/clock.h"
#include "platform/framework/little_endian.h"
#include "platform/text/cp932.h"
#include "poiengine/attrib_table.h"
#include "poiengine/sd_file.h"
#include "poiengine/text_tree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

using geostore::tagBE;

namespace poiengine {

using namespace record_tags;

namespace {

const std::array<FieldDef, kFieldCount>& kCatalogue = fieldCatalogue();

// Object number 0 with this tag is the store's header; record pages are numbered from 1.
constexpr uint32_t kRecd = tagBE("RECD");
constexpr uint32_t kPage = 4096;
// A page starts with two words, the record count and the bytes used. The used count includes these
// 8 bytes, so an empty page says 8.
constexpr uint32_t kPageHeader = 8;
// Smallest free space of the pages in each of the four lists.
constexpr int kThresholds[4] = {256, 512, 1024, 2048};

// Picks the highest threshold the free space reaches: 700 free bytes give list 1 (512), 255 give
// -1, which means the page is in no list.
int listFor(uint32_t freeBytes) {
    for (int i = 3; i >= 0; --i)
        if (freeBytes >= uint32_t(kThresholds[i])) return i;
    return -1;
}

// The picture is described by the field "BPic" but its stream is stored as an object tagged
// "BLOB"; the five object fields use one tag for both.
uint32_t objectTagFor(uint32_t tag) { return tag == tagBPic ? tagBLOB : tag; }

// Tree deletes during upkeep: an entry that is not there is no failure.
Result ignoreMissing(Result r) { return (r == kKeyNotInTree || r == kNotHere) ? kOk : r; }

// Only the north-west corner is looked at: a corner at 0,0 stands for no box, whatever the other
// values are.
bool boxIsZero(const CTKCube256& b) { return b.rect.nw.x == 0 && b.rect.nw.y == 0; }

// The attribute is part of the entry, so deleting one takes the box and attribute it was inserted
// with.
BoxEntry boxEntry(const CTKCube256& b, uint32_t number, uint32_t attrib) {
    BoxEntry e;
    e.x1 = b.rect.nw.x;
    e.y1 = b.rect.nw.y;
    e.x2 = b.rect.se.x;
    e.y2 = b.rect.se.y;
    e.z1 = b.upper;
    e.z2 = b.lower;
    e.record = int32_t(number);
    e.attrib = attrib;
    return e;
}

}  // namespace

// ---- store ----

CSDRecordStore::CSDRecordStore(CSDFile* file) : file_(file) {}
CSDRecordStore::~CSDRecordStore() = default;

// The header's words are the record count, the next page object number, the next record number and
// the four list heads. Changes to them stay in memory until this runs.
Result CSDRecordStore::writeHeader() {
    uint8_t raw[28];
    for (int i = 0; i < 7; ++i) framework::writeU32LE(raw + 4 * i, header_[size_t(i)]);
    if (Result r = file_->seekObject(headerSlot_, 0); r != kOk) return r;
    return file_->writeObject(headerSlot_, raw, 28);
}

// Page and record numbers start at 1, because 0 means the header object and no record. The four
// lists start empty.
Result CSDRecordStore::create() {
    header_ = {0, 1, 1, 0, 0, 0, 0};
    if (Result r = file_->createObject(kRecd, 0, headerSlot_); r != kOk) return r;
    return writeHeader();
}

// Resets the open record and the iteration before reading the header.
Result CSDRecordStore::open() {
    image_.reset();
    cursor_ = 0;
    found_ = 0;
    if (Result r = file_->openObject(kRecd, 0, headerSlot_); r != kOk) return r;
    uint8_t raw[28];
    int32_t length = 28;
    if (Result r = file_->readObject(headerSlot_, raw, length); r != kOk) return r;
    if (length != 28) return kReadFailed;
    for (int i = 0; i < 7; ++i) header_[size_t(i)] = framework::readU32LE(raw + 4 * i);
    // Both number checks come after the header is loaded, so the store's state is filled even when
    // one of these results is returned.
    if (header_[2] > kMaxRecordNumber) return kRecordNumberExhausted;
    if (header_[2] > kMaxRecordNumberWarning) return kRecordNumberHigh;
    return kOk;
}

// An open record is dropped without being written, so closeRecord must come first. A header slot
// of 0 means there is no open store, and a second close does nothing.
Result CSDRecordStore::close() {
    image_.reset();
    if (headerSlot_ == 0) return kOk;
    Result r = writeHeader();
    headerSlot_ = 0;
    return r;
}

// Checks the slot and the page's own header before any caller trusts its counts. Number 0 is
// refused because that object is the store header, not a page.
Result CSDRecordStore::readPage(int slot, std::vector<uint8_t>& page) {
    if (slot <= 0 || slot >= file_->directorySize() || file_->entry(slot).tag != kRecd ||
        file_->entry(slot).number == 0)
        return kReadFailed;
    page.assign(kPage, 0);
    if (Result r = file_->openObjectSlot(slot); r != kOk) return r;
    int32_t length = int32_t(kPage);
    if (Result r = file_->readObject(slot, page.data(), length); r != kOk) return r;
    if (length != int32_t(kPage)) return kReadFailed;
    const uint32_t used = framework::readU32LE(page.data() + 4);
    // A record takes at least 12 bytes, so a page can hold at most 4088 / 12 = 340 of them; a
    // larger count is a read failure. The used bound keeps later free-space subtractions from
    // wrapping.
    if (used < kPageHeader || used > kPage || framework::readU32LE(page.data()) > (kPage - kPageHeader) / 12) return kReadFailed;
    return kOk;
}

Result CSDRecordStore::writePage(int slot, const std::vector<uint8_t>& page) {
    if (Result r = file_->openObjectSlot(slot); r != kOk) return r;
    return file_->writeObject(slot, page.data(), int32_t(kPage));
}

// Puts the page at the front of the list for its free space. The page must not be in a list
// already, since its link is overwritten, and the new head reaches the file only with the next
// writeHeader.
Result CSDRecordStore::putIntoList(int slot, uint32_t freeBytes) {
    const int list = listFor(freeBytes);
    if (list < 0) return file_->setObjectLink(slot, 0);
    if (Result r = file_->setObjectLink(slot, header_[size_t(3 + list)]); r != kOk) return r;
    header_[size_t(3 + list)] = uint32_t(slot);
    return kOk;
}

// freeBytes must be the value the page was listed under, so call this before the page's contents
// change; a later value could select another list and leave the page linked in the old one.
Result CSDRecordStore::takeOutOfList(int slot, uint32_t freeBytes) {
    const int list = listFor(freeBytes);
    if (list < 0) return kOk;
    uint32_t& head = header_[size_t(3 + list)];
    if (head == uint32_t(slot)) {
        head = file_->objectLink(slot);
        return kOk;
    }
    // Walk to the predecessor; a list longer than the directory has a loop.
    uint32_t at = head;
    for (int steps = 0; at != 0 && steps < file_->directorySize(); ++steps) {
        // A link outside the directory is a read failure rather than a slot to follow.
        if (int(at) >= file_->directorySize()) return kReadFailed;
        const uint32_t next = file_->objectLink(int(at));
        if (next == uint32_t(slot)) return file_->setObjectLink(int(at), file_->objectLink(slot));
        at = next;
    }
    // A page that is not in its list counts as taken out.
    return kOk;
}

// Returns a page with at least length free bytes, taken out of its list, or a new empty one. The
// caller must write the page and then call putIntoList, otherwise its free space is no longer
// found.
Result CSDRecordStore::findPage(uint32_t length, int& slot, std::vector<uint8_t>& page) {
    for (int list = 0; list < 4; ++list) {
        // Only lists whose every page should have room are tried. A 300-byte record skips the 256
        // list and starts at 512, and one above 2048 bytes gets a new page.
        if (length > uint32_t(kThresholds[list])) continue;
        uint32_t& head = header_[size_t(3 + list)];
        if (head == 0) continue;
        const int candidate = int(head);
        if (candidate >= file_->directorySize()) return kReadFailed;
        // The head is unlinked before the page is read; only the first page of a list is tried.
        head = file_->objectLink(candidate);
        if (Result r = readPage(candidate, page); r != kOk) return r;
        if (kPage - framework::readU32LE(page.data() + 4) >= length) {
            slot = candidate;
            return kOk;
        }
        // The list promised more room than the page has: keep it where it belongs.
        if (Result r = putIntoList(candidate, kPage - framework::readU32LE(page.data() + 4)); r != kOk) return r;
    }
    // The new page gets the next object number, and the header is written at once so that the
    // number is not handed out again.
    if (Result r = file_->createObject(kRecd, header_[1], slot); r != kOk) return r;
    header_[1] += 1;
    page.assign(kPage, 0);
    framework::writeU32LE(page.data() + 4, kPageHeader);
    return writeHeader();
}

// Walks the records from the front, as a page has no directory of offsets. The offset and length
// are set only on success.
Result CSDRecordStore::locate(const std::vector<uint8_t>& page, uint32_t number, uint32_t& offset,
                              uint32_t& length) const {
    const uint32_t count = framework::readU32LE(page.data());
    const uint32_t used = framework::readU32LE(page.data() + 4);
    uint32_t at = kPageHeader;
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 12 > used) return kReadFailed;
        const uint32_t total = framework::readU32LE(page.data() + at);
        // A total of at least 12 makes each step move forward, and the upper bound keeps the next
        // one within the used bytes.
        if (total < 12 || total > used - at) return kReadFailed;
        if (framework::readU32LE(page.data() + at + 8) == number) {
            offset = at;
            length = total;
            return kOk;
        }
        at += total;
    }
    return kRecordNotFound;
}

// Closes the gap so that records stay contiguous, which locate relies on. With 208 bytes used,
// removing 60 at offset 48 moves the 100 bytes from 108 down to 48, clears 148 to 207 and leaves
// 148 used.
void removeFromPage(std::vector<uint8_t>& page, uint32_t offset, uint32_t length) {
    const uint32_t used = framework::readU32LE(page.data() + 4);
    std::memmove(page.data() + offset, page.data() + offset + length, used - offset - length);
    std::memset(page.data() + used - length, 0, length);
    framework::writeU32LE(page.data(), framework::readU32LE(page.data()) - 1);
    framework::writeU32LE(page.data() + 4, used - length);
}

// Does not check for room: the caller must have made sure that the record fits behind the used
// bytes.
void appendToPage(std::vector<uint8_t>& page, const std::vector<uint8_t>& record) {
    const uint32_t used = framework::readU32LE(page.data() + 4);
    std::memcpy(page.data() + used, record.data(), record.size());
    framework::writeU32LE(page.data(), framework::readU32LE(page.data()) + 1);
    framework::writeU32LE(page.data() + 4, used + uint32_t(record.size()));
}

// Goes from the number to the tree entry, from there to the page and then to the record in it. The
// entry is kept in the image because replacing it later means deleting exactly this one.
Result CSDRecordStore::loadImage(uint32_t number, std::unique_ptr<RecordImage>& image) {
    RecordIdEntry entry;
    Result r = file_->recordIdTree().Find(int32_t(number), entry);
    // The entry's own number is compared as well, so an entry of another record counts as not
    // found.
    if (r == kKeyNotInTree || r == -1 || (r == kOk && uint32_t(entry.record) != number)) return kRecordNotFound;
    if (r != kOk) return r;
    if (number == 0) return kRecordNotFound;
    std::vector<uint8_t> page;
    if (Result pr = readPage(int(entry.objectSlot), page); pr != kOk) return pr;
    uint32_t offset = 0, length = 0;
    // The tree says the record is in this page, so its absence is a damaged file and not an
    // unknown number.
    if (Result lr = locate(page, number, offset, length); lr != kOk) return lr == kRecordNotFound ? kReadFailed : lr;
    try {
        image = std::make_unique<RecordImage>();
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    if (Result pr = decodeRecord(page.data() + offset, length, file_->version() == kVersion1, *image); pr != kOk) {
        image.reset();
        return pr;
    }
    image->pageSlot = int(entry.objectSlot);
    image->storedLength = length;
    image->inTree = true;
    image->treeEntry = entry;
    // Tree coordinates are kept apart from the block's position: in version-1 files they are in
    // the file's own unit.
    image->treeX = entry.x;
    image->treeY = entry.y;
    return kOk;
}

// The change date is renewed on each write; the registration date is set only in version-2 files
// and only if there is none. Neither is touched when the file was opened without date stamps.
void CSDRecordStore::stamp(RecordImage& image) const {
    if (file_->openFlags() & kOpenNoDateStamps) return;
    // Japan time, whatever the machine's zone.
    std::time_t t = std::time_t(framework::currentSeconds()) + 9 * 3600;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    // Twelve digits and the terminating zero make up the 13 bytes of the field, as in
    // "202403050530".
    std::snprintf(text, sizeof text, "%4d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min);
    text[12] = 0;
    const int rdat = fieldIndex(tagRDat), cdat = fieldIndex(tagCDat);
    if (file_->version() == kVersion2 && image.lengths[size_t(rdat)] == 0) {
        std::memcpy(image.block.data() + 860, text, 13);
        image.lengths[size_t(rdat)] = 13;
    }
    std::memcpy(image.block.data() + 873, text, 13);
    image.lengths[size_t(cdat)] = 13;
}

// Saves the image as the record's only referenced copy, in its old page if it fits there and in
// another otherwise. The order is page first, then the new tree entry, then the old entry, and
// last the old copy, so that a failure midway still leaves an entry leading to a copy.
Result CSDRecordStore::writeBack(RecordImage& image) {
    // Stamping comes before encoding because it can lengthen the record: a new date field takes 8
    // + 16 = 24 bytes.
    stamp(image);
    const std::vector<uint8_t> record = encodeRecord(image, file_->version() == kVersion1);
    const uint32_t length = uint32_t(record.size());
    // A record cannot span pages, so 4088 bytes is the limit.
    if (length > kPage - kPageHeader) return kWriteFailed;

    int target = 0;
    std::vector<uint8_t> page;
    bool moved = false;
    // A page slot of 0 means a record that has not been written yet.
    if (image.pageSlot != 0) {
        if (Result r = readPage(image.pageSlot, page); r != kOk) return r;
        uint32_t offset = 0, oldLength = 0;
        if (Result r = locate(page, image.number, offset, oldLength); r != kOk)
            return r == kRecordNotFound ? kReadFailed : r;
        const uint32_t used = framework::readU32LE(page.data() + 4);
        // Uses the free space from before the change, which is what the page was listed under.
        if (Result r = takeOutOfList(image.pageSlot, kPage - used); r != kOk) return r;
        // The old copy's room counts as free. With 3900 bytes used, an old copy of 200 and a new
        // one of 350, 4096 - 3700 = 396 bytes are enough.
        if (kPage - (used - oldLength) >= length) {
            // Old and new copy change in one page write.
            removeFromPage(page, offset, oldLength);
            appendToPage(page, record);
            target = image.pageSlot;
        } else {
            // The old page stays as it is for now and returns to its list. findPage cannot choose
            // it, since its free space is below length.
            if (Result r = putIntoList(image.pageSlot, kPage - used); r != kOk) return r;
            moved = true;
        }
    }
    if (target == 0) {
        if (Result r = findPage(length, target, page); r != kOk) return r;
        appendToPage(page, record);
    }
    // The new copy is in its page before anything points at it.
    Result r = writePage(target, page);
    // Done even if the write failed, because the page is in no list at this point; the first error
    // is the one returned.
    Result l = putIntoList(target, kPage - framework::readU32LE(page.data() + 4));
    if (r == kOk) r = l;
    if (r != kOk) {
        // The list heads may have changed already, so the header is saved on failure too.
        writeHeader();
        return r;
    }

    RecordIdEntry entry;
    entry.record = int32_t(image.number);
    // The tree repeats the attribute and position, which lets listedField and nextRecord answer
    // without reading the page.
    entry.attrib = image.u32At(132) & kRecordAttribMask;
    entry.x = image.treeX;
    entry.y = image.treeY;
    entry.objectSlot = uint32_t(target);
    // The new entry goes in before the old one leaves: until then lookups find the old entry
    // (equal keys keep their order), which still leads to a copy of the record.
    if (Result i = file_->recordIdTree().InsertStored(entry); i != kOk) {
        writeHeader();
        return i;
    }
    if (image.inTree) {
        if (Result d = ignoreMissing(file_->recordIdTree().Delete(image.treeEntry)); d != kOk) {
            writeHeader();
            return d;
        }
        image.inTree = false;
    }
    // The image is switched to the new copy before the old one is removed, so it stays right if
    // that removal fails.
    const int oldSlot = image.pageSlot;
    image.inTree = true;
    image.treeEntry = entry;
    image.pageSlot = target;
    image.storedLength = length;

    if (moved) {
        // Only now does the old copy go; a failure here leaves an unreferenced copy behind.
        std::vector<uint8_t> old;
        Result o = readPage(oldSlot, old);
        uint32_t offset = 0, oldLength = 0;
        if (o == kOk) o = locate(old, image.number, offset, oldLength);
        // The old page's free space grows below, so it leaves its list first and is listed again
        // under the new amount.
        if (o == kOk) o = takeOutOfList(oldSlot, kPage - framework::readU32LE(old.data() + 4));
        if (o == kOk) {
            removeFromPage(old, offset, oldLength);
            o = writePage(oldSlot, old);
            Result p = putIntoList(oldSlot, kPage - framework::readU32LE(old.data() + 4));
            if (o == kOk) o = p;
        }
        if (o != kOk) {
            writeHeader();
            return o;
        }
    }
    image.modified = false;
    return writeHeader();
}

// Creates an almost empty record and writes it immediately. It is not opened and there is no
// commit here, unlike in closeRecord.
Result CSDRecordStore::make(uint32_t& number) {
    if (header_[2] > kMaxRecordNumber) return kRecordNumberExhausted;
    std::unique_ptr<RecordImage> image;
    try {
        image = std::make_unique<RecordImage>();
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    number = header_[2];
    // The counters move before the write because writeBack saves the header at its end. Numbers
    // only go up, so that of a deleted record is not used again.
    header_[2] += 1;
    header_[0] += 1;
    image->number = number;
    const auto idx = [](uint32_t tag) { return size_t(fieldIndex(tag)); };
    // Length 1 is a text made of its terminating zero alone; it makes the field present though
    // empty.
    image->lengths[idx(tagKNAM)] = 1;
    image->lengths[idx(tagKYOM)] = 1;
    image->lengths[idx(tagPos)] = 8;
    image->lengths[idx(tagATTR)] = 4;
    image->lengths[idx(tagFlag)] = 4;
    image->lengths[idx(tagVLev)] = 4;
    // Without this flag changeField would refuse everything but the flags themselves.
    image->setU32At(136, kRecordChangeable);
    image->setU32At(140, 4095);
    image->modified = true;
    return writeBack(*image);
}

// Drops whatever record was open, together with its unsaved changes.
Result CSDRecordStore::openRecord(uint32_t number) {
    image_.reset();
    return loadImage(number, image_);
}

// The image is gone afterwards even if writing failed. The commit runs either way, and a write
// error takes precedence over a commit error.
Result CSDRecordStore::closeRecord() {
    if (!image_) return kNotOpenRecord;
    Result r = image_->modified ? writeBack(*image_) : kOk;
    image_.reset();
    Result c = file_->commit();
    return r != kOk ? r : c;
}

// The three structures are prefixes of one another and the block has the same layout, so one copy
// serves 144, 888 or 1940 bytes.
Result CSDRecordStore::getRecord(void* out, std::size_t bytes) const {
    if (!image_) return kNotOpenRecord;
    if (bytes != sizeof(SDRecBase) && bytes != sizeof(SDRecWOMemoGuide) && bytes != sizeof(SDRecBlk))
        return kBadArgument;
    std::memcpy(out, image_->block.data(), bytes);
    // The file slot belongs to the open file and not to the record, so it is put into the caller's
    // copy only.
    uint32_t attrib = (image_->u32At(132) & ~kFileSlotBits) | (file_->fileId() & kFileSlotBits);
    std::memcpy(static_cast<uint8_t*>(out) + 132, &attrib, 4);
    return kOk;
}

// Changes only the image; trees, attribute counts and object streams are up to the caller. A
// length of 0 removes the field, and so does a text that begins with a zero byte.
Result CSDRecordStore::storeField(RecordImage& image, int index, const uint8_t* data, int32_t length) {
    const FieldDef& f = kCatalogue[size_t(index)];
    if (length == 0) {
        image.lengths[size_t(index)] = 0;
        if (f.kind == FieldKind::NetworkId) {
            image.networkIdWhole.clear();
            // Clears only the 52 bytes of its place. Using the 129-byte limit would wipe the start
            // of "Net1", which follows at 560.
            std::memset(image.block.data() + f.offset, 0, 52);
        } else if (f.kind == FieldKind::Position) {
            std::memset(image.block.data() + f.offset, 0, 8);
            image.position10 = CTKPoint10();
        } else {
            std::memset(image.block.data() + f.offset, 0, size_t(f.maxLength));
        }
        image.modified = true;
        return kOk;
    }
    if (image.lengths[size_t(index)] == 0 && image.presentFields() >= kFieldCount) return kTooManyFields;
    switch (f.kind) {
    case FieldKind::Text: {
        const size_t n = strnlen(reinterpret_cast<const char*>(data), size_t(length));
        if (n == 0) return storeField(image, index, nullptr, 0);
        // The limit includes the terminating zero: a name of 48 bytes fits 49, one of 49 does not.
        if (int32_t(n + 1) > f.maxLength) return kValueTooLong;
        // Clearing first removes the tail of a longer old text, or of the partner's text in the
        // same place.
        std::memset(image.block.data() + f.offset, 0, size_t(f.maxLength));
        std::memcpy(image.block.data() + f.offset, data, n);
        image.lengths[size_t(index)] = int32_t(n + 1);
        // The shared place now holds this text, so the partner must stop counting as present.
        if (int p = partnerOf(f.tag); p >= 0) image.lengths[size_t(p)] = 0;
        break;
    }
    case FieldKind::NetworkId: {
        const size_t n = strnlen(reinterpret_cast<const char*>(data), size_t(length));
        if (n == 0) return storeField(image, index, nullptr, 0);
        if (int32_t(n + 1) > f.maxLength) return kValueTooLong;
        image.networkIdWhole.assign(data, data + n);
        image.networkIdWhole.push_back(0);
        // Its place in the block holds 51 bytes; the copy there is cut between characters.
        size_t cut = 0;
        while (cut < n) {
            const size_t step = text::isCp932LeadByte(data[cut]) && cut + 1 < n ? 2 : 1;
            if (cut + step > 51) break;
            cut += step;
        }
        std::memset(image.block.data() + f.offset, 0, 52);
        std::memcpy(image.block.data() + f.offset, data, cut);
        image.lengths[size_t(index)] = int32_t(n + 1);
        break;
    }
    case FieldKind::Position: {
        if (length != 8) return kValueTooLong;
        CTKPoint256 p;
        std::memcpy(&p, data, 8);
        std::memcpy(image.block.data() + 104, &p, 8);
        // Version-1 records are encoded from the tenths, so these must follow the new position.
        image.position10 = CTKPoint10(p);
        image.lengths[size_t(index)] = 8;
        break;
    }
    case FieldKind::Box:
        if (length != 20) return kValueTooLong;
        std::memcpy(image.block.data() + 112, data, 20);
        image.lengths[size_t(index)] = 20;
        break;
    case FieldKind::Number:
    case FieldKind::ObjectSize: {
        if (length > 4) return kValueTooLong;
        // A value shorter than 4 bytes is filled up with zeros, and the field is 4 bytes long
        // afterwards.
        uint32_t v = 0;
        std::memcpy(&v, data, size_t(length));
        image.setU32At(f.offset, v);
        image.lengths[size_t(index)] = 4;
        break;
    }
    case FieldKind::Raw:
        if (length > f.maxLength) return kValueTooLong;
        std::memset(image.block.data() + f.offset, 0, size_t(f.maxLength));
        std::memcpy(image.block.data() + f.offset, data, size_t(length));
        image.lengths[size_t(index)] = length;
        break;
    }
    image.modified = true;
    return kOk;
}

// Replaces the record's entry in the box tree. The old box and attribute are passed in because the
// image already holds the new ones when this is called.
Result CSDRecordStore::treeUpkeepBox(RecordImage& image, const CTKCube256& oldBox, uint32_t oldAttrib) {
    BoxTree& t = file_->boxTree();
    // The box tree is maintained only in index mode 0.
    if (file_->indexMode() != 0 || !t.isOpen()) return kOk;
    if (!boxIsZero(oldBox)) {
        if (Result r = ignoreMissing(t.Delete(boxEntry(oldBox, image.number, oldAttrib))); r != kOk) return r;
    }
    const CTKCube256 now = image.box();
    if (!boxIsZero(now)) return t.Insert(boxEntry(now, image.number, image.u32At(132)));
    return kOk;
}

// Moves the record from one attribute to another in the attribute table and in the trees whose
// entries carry it. The record id tree is left out, as writeBack replaces that entry.
Result CSDRecordStore::replaceAttribute(RecordImage& image, uint32_t newAttribute) {
    const int idx = fieldIndex(tagATTR);
    const uint32_t oldAttribute = image.lengths[size_t(idx)] ? image.u32At(132) : 0;
    const bool hadField = image.lengths[size_t(idx)] > 0;
    newAttribute &= kRecordAttribMask;
    CSDAttribTable& table = file_->attribs();
    // Counting up comes first because it can be refused: an unknown attribute or a full table ends
    // the change while the old attribute is still in place and counted.
    Result up = table.countUp(newAttribute, &file_->systemFile()->attribs());
    if (up == kAttribNotFound || up == kAttribTableFull) {
        if (!hadField) image.lengths[size_t(idx)] = 0;
        return up;
    }
    image.setU32At(132, newAttribute);
    image.lengths[size_t(idx)] = 4;
    image.modified = true;
    Result down = table.countDown(oldAttribute);
    // Other errors from counting do not stop the tree updates; they are returned at the end.
    Result result = up != kOk ? up : down;

    // Index mode 1 leaves out the attribute tree, while the position and box trees below need mode
    // 0.
    if (file_->indexMode() != 1 && file_->attribTree().isOpen()) {
        AttribTree& t = file_->attribTree();
        if (oldAttribute != 0) {
            if (Result r = ignoreMissing(t.Delete(oldAttribute, int32_t(image.number))); r != kOk) return r;
        }
        if (Result r = t.Insert(newAttribute, int32_t(image.number)); r != kOk) return r;
    }
    if (file_->indexMode() == 0) {
        const CTKPoint256 pos = image.position();
        // A position of 0,0 means none, and such a record has no entry in the position tree.
        if (!(pos.x == 0 && pos.y == 0) && file_->positionTree().isOpen()) {
            PositionTree& t = file_->positionTree();
            if (Result r = ignoreMissing(t.Delete(image.treeX, image.treeY, int32_t(image.number), oldAttribute)); r != kOk)
                return r;
            if (Result r = t.InsertStored(image.treeX, image.treeY, int32_t(image.number), newAttribute); r != kOk)
                return r;
        }
        if (Result r = treeUpkeepBox(image, image.box(), oldAttribute); r != kOk) return r;
    }
    return result;
}

// Changes one field together with what depends on it. Attribute, position, box and objects have
// their own branches, indexed texts update a tree, and the rest only go into the image.
Result CSDRecordStore::changeFieldOf(RecordImage& image, uint32_t tag, const void* data, int32_t length) {
    const int index = fieldIndex(tag);
    const bool v1 = file_->version() == kVersion1;
    // Version-1 files have no box and no object fields, only the picture.
    if (v1 && (tag == tagObjP || (tag >= tagObj1 && tag <= tagObj5))) return kFieldAbsent;
    if (index < 0) return kFieldAbsent;
    if (length < 0 || (length > 0 && !data)) return kValueTooLong;
    const FieldDef& f = kCatalogue[size_t(index)];
    const auto* bytes = static_cast<const uint8_t*>(data);
    // For object fields the length is that of the stream, which the 4-byte limit of the size field
    // does not apply to.
    if (f.kind != FieldKind::ObjectSize && length > f.maxLength) return kValueTooLong;
    // Removing a guide field that is not there would clear the place it shares, and with it an
    // address, telephone or fax number.
    if ((tag == tagGuIF || tag == tagONAM || tag == tagOYOM) && image.lengths[size_t(index)] == 0 &&
        (length == 0 || strnlen(reinterpret_cast<const char*>(bytes), size_t(length)) == 0))
        return kOk;

    if (tag == tagATTR) {
        if (length != 4) return kValueTooLong;
        uint32_t v;
        std::memcpy(&v, bytes, 4);
        return replaceAttribute(image, v);
    }
    if (tag == tagPos) {
        if (length != 8) return kValueTooLong;
        const CTKPoint256 oldPos = image.position();
        // The old tree coordinates are needed to delete the old entry, so they are saved before
        // the new ones replace them.
        const uint32_t oldX = uint32_t(image.treeX), oldY = uint32_t(image.treeY);
        if (Result r = storeField(image, index, bytes, length); r != kOk) return r;
        const CTKPoint256 p = image.position();
        // The tree gets the coordinate in the unit of the file's version, while the image keeps
        // 1/256 arc-second.
        image.treeX = v1 ? toVersion1Coordinate(p.x) : p.x;
        image.treeY = v1 ? toVersion1Coordinate(p.y) : p.y;
        PositionTree& t = file_->positionTree();
        if (file_->indexMode() == 0 && t.isOpen()) {
            const uint32_t attrib = image.u32At(132);
            // Mirrors the insert below: a record at 0,0 was never put into the tree, so nothing
            // has to be deleted.
            if (!(oldPos.x == 0 && oldPos.y == 0)) {
                if (Result r = ignoreMissing(t.Delete(int32_t(oldX), int32_t(oldY), int32_t(image.number), attrib)); r != kOk)
                    return r;
            }
            if (!(p.x == 0 && p.y == 0)) return t.InsertStored(image.treeX, image.treeY, int32_t(image.number), attrib);
        }
        return kOk;
    }
    if (tag == tagObjP) {
        if (length != 0 && length != 20) return kValueTooLong;
        // Taken before storeField overwrites it, as treeUpkeepBox needs it to find the old entry.
        const CTKCube256 oldBox = image.box();
        if (Result r = storeField(image, index, bytes, length); r != kOk) return r;
        return treeUpkeepBox(image, oldBox, image.u32At(132));
    }
    // The bytes go into an object of their own under the record's number; the record itself holds
    // just the size. A picture of 5000 bytes becomes a BLOB object and a 4-byte "BPic" of 5000.
    if (isObjectTag(tag)) {
        const uint32_t objectTag = objectTagFor(tag);
        Result d = file_->deleteObject(objectTag, image.number);
        // kDeleteFailed is let through, since a record may have no such object yet.
        if (d != kOk && d != kDeleteFailed) return d;
        if (length > 0) {
            int slot = 0;
            if (Result r = file_->createObject(objectTag, image.number, slot); r != kOk) return r;
            if (Result r = file_->writeObject(slot, bytes, length); r != kOk) return r;
        }
        uint32_t size = uint32_t(length);
        return storeField(image, index, reinterpret_cast<const uint8_t*>(&size), length > 0 ? 4 : 0);
    }

    TextTree* tree = nullptr;
    // Names and guide names share one tree, as do the two kinds of reading and the three keywords.
    if (tag == tagKNAM || tag == tagONAM) tree = &file_->nameTree();
    else if (tag == tagKYOM || tag == tagOYOM) tree = &file_->readingTree();
    else if (tag == tagKEY1 || tag == tagKEY2 || tag == tagKEY3) tree = &file_->keywordTree();
    if (tree && file_->indexMode() == 0 && tree->isOpen()) {
        // A copy is needed because storeField overwrites the place the old text lies in.
        const std::string old = image.lengths[size_t(index)] > 0 ? std::string(image.text(f.offset)) : std::string();
        if (Result r = storeField(image, index, bytes, length); r != kOk) return r;
        if (!old.empty()) {
            if (Result r = ignoreMissing(tree->DeleteText(old.c_str(), int32_t(image.number))); r != kOk) return r;
        }
        // The stored text is inserted, not the caller's bytes; a length of 0 means the new text
        // was empty.
        if (image.lengths[size_t(index)] > 0) return tree->InsertText(image.text(f.offset), int32_t(image.number));
        return kOk;
    }
    return storeField(image, index, bytes, length);
}

// The flags stay changeable on a protected record, as that is the way to lift its protection.
Result CSDRecordStore::changeField(uint32_t tag, const void* data, int32_t length) {
    if (!image_) return kNotOpenRecord;
    const int flagIndex = fieldIndex(tagFlag);
    const uint32_t flags = image_->lengths[size_t(flagIndex)] ? image_->u32At(136) : 0;
    if (!(flags & kRecordChangeable) && tag != tagFlag) return kChangesForbidden;
    return changeFieldOf(*image_, tag, data, length);
}

// When the buffer is too small, kValueTooLong is returned and length is left as it was; an absent
// field sets it to 0.
Result CSDRecordStore::readField(RecordImage& image, uint32_t tag, void* buffer, int32_t capacity, int32_t& length) {
    const int index = fieldIndex(tag);
    if (index < 0 || image.lengths[size_t(index)] <= 0) {
        length = 0;
        return kFieldAbsent;
    }
    const FieldDef& f = kCatalogue[size_t(index)];
    if (isObjectTag(tag)) {
        int slot = 0;
        // Objects are read from their own stream, and the size comes from there too, not from the
        // field in the record.
        if (file_->openObject(objectTagFor(tag), image.number, slot) != kOk) {
            length = 0;
            return kFieldAbsent;
        }
        const int32_t size = int32_t(file_->objectSize(slot));
        if (size > capacity) return kValueTooLong;
        length = size;
        return file_->readObject(slot, buffer, length);
    }
    const int32_t stored = image.lengths[size_t(index)];
    if (stored > capacity) return kValueTooLong;
    length = stored;
    if (f.kind == FieldKind::NetworkId) {
        // Taken from the whole id: stored can be up to 129 bytes, more than the cut copy in the
        // block has.
        std::memcpy(buffer, image.networkIdWhole.data(), size_t(stored));
    } else if (f.kind == FieldKind::Number && tag == tagATTR) {
        uint32_t v = (image.u32At(132) & ~kFileSlotBits) | (file_->fileId() & kFileSlotBits);
        std::memcpy(buffer, &v, 4);
    } else {
        std::memcpy(buffer, image.block.data() + f.offset, size_t(stored));
    }
    return kOk;
}

Result CSDRecordStore::getField(uint32_t tag, void* buffer, int32_t capacity, int32_t& length) {
    if (!image_) return kNotOpenRecord;
    return readField(*image_, tag, buffer, capacity, length);
}

// For an object field this is the size noted in the record, so no object is opened.
Result CSDRecordStore::getFieldSize(uint32_t tag, int32_t& length) const {
    length = 0;
    if (!image_) return kNotOpenRecord;
    const int index = fieldIndex(tag);
    if (index < 0 || image_->lengths[size_t(index)] <= 0) return kFieldAbsent;
    length = isObjectTag(tag) ? int32_t(image_->u32At(kCatalogue[size_t(index)].offset))
                              : image_->lengths[size_t(index)];
    return kOk;
}

// Reads a record by number without opening it. It sees the state last written, not unsaved changes
// of the open record.
Result CSDRecordStore::listedField(uint32_t number, uint32_t tag, void* buffer, int32_t capacity, int32_t& length) {
    // These two come from the tree entry, which saves loading the page; an unknown number gives
    // kOpenFailed here and kRecordNotFound below.
    if (tag == tagATTR || tag == tagPos) {
        RecordIdEntry e;
        if (file_->recordIdTree().Find(int32_t(number), e) != kOk || uint32_t(e.record) != number || number == 0)
            return kOpenFailed;
        if (capacity < (tag == tagATTR ? 4 : 8)) return kValueTooLong;
        if (tag == tagATTR) {
            uint32_t v = (e.attrib & ~kFileSlotBits) | (file_->fileId() & kFileSlotBits);
            std::memcpy(buffer, &v, 4);
            length = 4;
        } else {
            CTKPoint256 p(e.x, e.y);
            // Version-1 entries hold tenths, but callers get 1/256 arc-second as everywhere else.
            if (file_->version() == kVersion1) p = CTKPoint256(CTKPoint10(e.x, e.y));
            std::memcpy(buffer, &p, 8);
            length = 8;
        }
        return kOk;
    }
    std::unique_ptr<RecordImage> image;
    if (Result r = loadImage(number, image); r != kOk) return r;
    return readField(*image, tag, buffer, capacity, length);
}

Result CSDRecordStore::listedFieldSize(uint32_t number, uint32_t tag, int32_t& length) {
    length = 0;
    std::unique_ptr<RecordImage> image;
    if (Result r = loadImage(number, image); r != kOk) return r;
    const int index = fieldIndex(tag);
    if (index < 0 || image->lengths[size_t(index)] <= 0) return kFieldAbsent;
    length = isObjectTag(tag) ? int32_t(image->u32At(kCatalogue[size_t(index)].offset)) : image->lengths[size_t(index)];
    return kOk;
}

// Compares the caller's structure with the open record and changes only what differs, so unchanged
// fields cause no tree work. The network id is not taken over, because its place may hold a cut
// copy. A failure after the length checks leaves the changes made up to then in the image.
Result CSDRecordStore::putRecord(const void* in, std::size_t bytes) {
    if (!image_) return kNotOpenRecord;
    if (bytes != sizeof(SDRecBase) && bytes != sizeof(SDRecWOMemoGuide) && bytes != sizeof(SDRecBlk))
        return kBadArgument;
    RecordImage& img = *image_;
    const uint32_t flags = img.lengths[size_t(fieldIndex(tagFlag))] ? img.u32At(136) : 0;
    if (!(flags & kRecordChangeable)) return kChangesForbidden;
    const auto* src = static_cast<const uint8_t*>(in);
    const bool v1 = file_->version() == kVersion1;

    struct TextField {
        uint32_t tag;
        uint32_t offset;
        uint32_t area;
    };
    auto textLength = [&](const TextField& t) { return strnlen(reinterpret_cast<const char*>(src + t.offset), t.area); };
    // Texts that would not fit their field refuse the whole put before anything changes.
    std::vector<TextField> texts{{tagKNAM, 0, 52}, {tagKYOM, 52, 52}};
    uint32_t attribute;
    std::memcpy(&attribute, src + 132, 4);
    attribute &= kRecordAttribMask;
    // The new attribute decides which of two fields a shared place belongs to: with the guide bit
    // set, the bytes at 144 are guide text, otherwise an address.
    const bool guide = (attribute & kGuideAttribBit) != 0;
    if (bytes >= sizeof(SDRecWOMemoGuide)) {
        texts.push_back({guide ? tagGuIF : tagAddr, 144, 260});
        texts.push_back({guide ? tagONAM : tagTel, 404, 52});
        texts.push_back({guide ? tagOYOM : tagFax, 456, 52});
        texts.insert(texts.end(), {{tagNet1, 560, 132}, {tagPost, 692, 12}, {tagKEY1, 704, 52}, {tagKEY2, 756, 52},
                                   {tagKEY3, 808, 52}, {tagRDat, 860, 13}, {tagCDat, 873, 13}});
    }
    if (bytes == sizeof(SDRecBlk)) texts.push_back({tagMEMO, 888, 1028});
    for (const TextField& t : texts) {
        const size_t n = textLength(t);
        // The first test catches a text without a zero in its area, the second one over the
        // field's own limit: a keyword has an area of 52 bytes but may use only 24 and the zero.
        if (n >= t.area || int32_t(n + 1) > kCatalogue[size_t(fieldIndex(t.tag))].maxLength) return kValueTooLong;
    }

    // An absent field equals a value of zeros, so zeros in the structure do not create a field.
    auto differs = [&](uint32_t tag, const uint8_t* value, size_t size) {
        const int i = fieldIndex(tag);
        const FieldDef& f = kCatalogue[size_t(i)];
        if (img.lengths[size_t(i)] == 0) {
            return std::any_of(value, value + size, [](uint8_t b) { return b != 0; });
        }
        return std::memcmp(img.block.data() + f.offset, value, size) != 0;
    };
    auto putText = [&](const TextField& t) -> Result {
        const size_t n = textLength(t);
        const int i = fieldIndex(t.tag);
        // An absent field counts as an empty text, and so an empty text for it changes nothing.
        const std::string current = img.lengths[size_t(i)] ? img.text(t.offset) : "";
        if (current == std::string(reinterpret_cast<const char*>(src + t.offset), n)) return kOk;
        std::vector<uint8_t> value(src + t.offset, src + t.offset + n);
        value.push_back(0);
        return changeFieldOf(img, t.tag, value.data(), int32_t(value.size()));
    };

    const uint32_t stored = img.lengths[size_t(fieldIndex(tagATTR))] ? img.u32At(132) & kRecordAttribMask : 0;
    // Goes first because it can be refused by the attribute table, at which point nothing else has
    // changed.
    if (stored != attribute) {
        if (Result r = replaceAttribute(img, attribute); r != kOk) return r;
    }
    if (bytes == sizeof(SDRecBlk)) {
        // With the full structure the memo was added last, hence back().
        if (Result r = putText(texts.back()); r != kOk) return r;
        for (int k = 0; k < 6; ++k) {
            const uint32_t tag = k == 0 ? tagBPic : tagObj1 + uint32_t(k - 1);
            // "BPic" lies at 1916 and the five object sizes follow, so "Obj3" (k = 3) is at 1928.
            // Only the sizes are stored here, not the streams.
            const uint32_t offset = 1916 + 4 * uint32_t(k);
            uint32_t size;
            std::memcpy(&size, src + offset, 4);
            if (!differs(tag, src + offset, 4)) continue;
            if (v1 && k > 0 && size != 0) return kFieldAbsent;
            if (Result r = storeField(img, fieldIndex(tag), reinterpret_cast<const uint8_t*>(&size), size ? 4 : 0); r != kOk)
                return r;
        }
    }
    if (bytes >= sizeof(SDRecWOMemoGuide)) {
        // The first two entries, name and reading, are put after the loop; the memo has been put
        // already.
        for (size_t k = 2; k < texts.size() && texts[k].tag != tagMEMO; ++k)
            if (Result r = putText(texts[k]); r != kOk) return r;
    }
    if (Result r = putText(texts[0]); r != kOk) return r;
    if (Result r = putText(texts[1]); r != kOk) return r;
    if (differs(tagPos, src + 104, 8)) {
        if (Result r = changeFieldOf(img, tagPos, src + 104, 8); r != kOk) return r;
    }
    if (differs(tagObjP, src + 112, 20)) {
        if (Result r = changeFieldOf(img, tagObjP, src + 112, 20); r != kOk) return r;
    }
    uint32_t value;
    std::memcpy(&value, src + 136, 4);
    // The flags are stored even when zero if the record has none yet.
    if (differs(tagFlag, src + 136, 4) || img.lengths[size_t(fieldIndex(tagFlag))] == 0) {
        if (Result r = storeField(img, fieldIndex(tagFlag), src + 136, 4); r != kOk) return r;
    }
    std::memcpy(&value, src + 140, 4);
    // A view level of 0 removes the field instead of storing a zero.
    if (value == 0) {
        if (img.lengths[size_t(fieldIndex(tagVLev))] != 0) storeField(img, fieldIndex(tagVLev), nullptr, 0);
    } else if (differs(tagVLev, src + 140, 4) || img.lengths[size_t(fieldIndex(tagVLev))] == 0) {
        if (Result r = storeField(img, fieldIndex(tagVLev), src + 140, 4); r != kOk) return r;
    }
    return kOk;
}

// Removes the record's objects, then its bytes in the page, then its entries in the trees. It
// works on a freshly loaded image, so the tree keys are those of the last written state.
Result CSDRecordStore::deleteRecord(uint32_t number) {
    std::unique_ptr<RecordImage> image;
    if (Result r = loadImage(number, image); r != kOk) return r;
    RecordImage& img = *image;
    const uint32_t flags = img.lengths[size_t(fieldIndex(tagFlag))] ? img.u32At(136) : 0;
    if (!(flags & kRecordChangeable)) return kChangesForbidden;
    // Tried for every object tag whether or not the record lists it; kDeleteFailed is no obstacle.
    for (uint32_t tag : {tagBLOB, tagObj1, tagObj1 + 1, tagObj1 + 2, tagObj1 + 3, tagObj5}) {
        Result r = file_->deleteObject(tag, number);
        if (r != kOk && r != kDeleteFailed) return r;
    }
    std::vector<uint8_t> page;
    if (Result r = readPage(img.pageSlot, page); r != kOk) return r;
    uint32_t offset = 0, length = 0;
    if (Result r = locate(page, number, offset, length); r != kOk) return r == kRecordNotFound ? kReadFailed : r;
    // Must precede removeFromPage, while the free space still matches the list the page is in.
    if (Result r = takeOutOfList(img.pageSlot, kPage - framework::readU32LE(page.data() + 4)); r != kOk) return r;
    removeFromPage(page, offset, length);
    // An emptied page is given up as a whole. It has left its list already, so no link leads to
    // the freed slot.
    if (framework::readU32LE(page.data()) == 0) {
        if (Result r = file_->deleteObjectSlot(img.pageSlot); r != kOk) return r;
    } else {
        if (Result r = writePage(img.pageSlot, page); r != kOk) return r;
        if (Result r = putIntoList(img.pageSlot, kPage - framework::readU32LE(page.data() + 4)); r != kOk) return r;
    }
    // Only the count goes down; the next record number stays as it is.
    if (header_[0] > 0) header_[0] -= 1;

    // From here on the record's bytes are gone, so the remaining steps run even if one fails, and
    // the first real error is returned. Missing tree entries do not count as errors.
    Result first = kOk;
    auto keep = [&first](Result r) {
        if (first == kOk) first = ignoreMissing(r);
    };
    keep(file_->recordIdTree().Delete(img.treeEntry));
    const uint32_t attrib = img.u32At(132);
    if (file_->indexMode() != 1 && attrib != 0 && file_->attribTree().isOpen())
        keep(file_->attribTree().Delete(attrib, int32_t(number)));
    if (file_->indexMode() == 0) {
        const CTKPoint256 p = img.position();
        if (!(p.x == 0 && p.y == 0) && file_->positionTree().isOpen())
            keep(file_->positionTree().Delete(img.treeX, img.treeY, int32_t(number), attrib));
        const std::pair<uint32_t, TextTree*> texts[] = {
            {tagKNAM, &file_->nameTree()},    {tagONAM, &file_->nameTree()},    {tagKYOM, &file_->readingTree()},
            {tagOYOM, &file_->readingTree()}, {tagKEY1, &file_->keywordTree()}, {tagKEY2, &file_->keywordTree()},
            {tagKEY3, &file_->keywordTree()}};
        for (const auto& [tag, tree] : texts) {
            const int i = fieldIndex(tag);
            // The length tells which of two partners owns a shared place, so a telephone number is
            // not looked up as a guide name.
            if (img.lengths[size_t(i)] > 0 && tree->isOpen() && img.text(kCatalogue[size_t(i)].offset)[0] != 0)
                keep(tree->DeleteText(img.text(kCatalogue[size_t(i)].offset), int32_t(number)));
        }
        if (file_->version() == kVersion2 && !boxIsZero(img.box()) && file_->boxTree().isOpen())
            keep(file_->boxTree().Delete(boxEntry(img.box(), number, attrib)));
    }
    keep(writeHeader());
    keep(file_->attribs().countDown(attrib));
    keep(file_->commit());
    return first;
}

// Records a new size for an object stream without touching the stream. For the open record only
// the image changes and closeRecord saves it; any other record is loaded, written and committed
// here, and an equal size writes nothing.
Result CSDRecordStore::updateObjectSize(uint32_t number, uint32_t tag, uint32_t size) {
    const int index = fieldIndex(tag);
    if (index < 0 || !isObjectTag(tag)) return kFieldAbsent;
    std::unique_ptr<RecordImage> loaded;
    RecordImage* image = image_.get();
    if (!image || image->number != number) {
        if (Result r = loadImage(number, loaded); r != kOk) return r;
        image = loaded.get();
    }
    const uint32_t stored = image->lengths[size_t(index)] ? image->u32At(kCatalogue[size_t(index)].offset) : 0;
    if (stored == size) return kOk;
    if (Result r = storeField(*image, index, reinterpret_cast<const uint8_t*>(&size), size ? 4 : 0); r != kOk) return r;
    if (loaded) {
        Result r = writeBack(*loaded);
        Result c = file_->commit();
        return r != kOk ? r : c;
    }
    return kOk;
}

// Its one result is kNoMoreRecords, so do not take it for a failure.
Result CSDRecordStore::resetIteration() {
    cursor_ = 0;
    found_ = 0;
    return kNoMoreRecords;
}

// Tries the numbers in rising order and skips gaps left by deletions. With records 2 and 5 the
// calls give 2 and 5, and the third ends at once because two have been found, without searching
// the numbers after 5.
Result CSDRecordStore::nextRecord(uint32_t& number, uint32_t& attribute) {
    if (found_ >= recordCount()) return kNoMoreRecords;
    while (cursor_ < header_[2]) {
        // Advancing before the lookup means that a call after an error goes on with the next
        // number.
        cursor_ += 1;
        RecordIdEntry e;
        Result r = file_->recordIdTree().Find(int32_t(cursor_), e);
        if (r == kOk && uint32_t(e.record) == cursor_) {
            number = cursor_;
            attribute = e.attrib;
            found_ += 1;
            return kOk;
        }
        if (r != kOk && r != kKeyNotInTree) return r;
    }
    return kNoMoreRecords;
}

}  // namespace poiengine
