// The container side of CSDFile: header, directory, allocation map and named objects.
#include "geostore/byte_order.h"
#include "platform/framework/little_endian.h"
#include "poiengine/engine_mode.h"
#include "poiengine/page_cache.h"
#include "poiengine/sd_file.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace poiengine {
namespace {

// Keeps the header, directory and allocation map of an open file in memory and turns object reads
// and writes into page accesses. A slot selects a directory entry, the entry gives the first page
// and the byte position, and the map links lead to the following pages. Header and map changes are
// written within the call that makes them, while changed directory pages wait in a short list for
// a commit, a close or a full list. A container must be open before its objects are used; the
// handle class at the end forwards to it with a remembered slot.
constexpr uint32_t kMagic1 = geostore::tagBE("STRG");
constexpr uint32_t kMagic2 = geostore::tagBE("TORV");
constexpr char kCreator[] = "Quarrow";
constexpr uint32_t kNewUsedEntries = 4;
constexpr uint32_t kNewPageCount = 3;
constexpr uint32_t kNewSlotCount = 127;

}  // namespace

// Copies fields without judging them; readStructures checks the values before anything relies on
// them.
void FileHeader::read(const uint8_t* p) {
    magic1 = framework::readU32LE(p);
    magic2 = framework::readU32LE(p + 4);
    version = framework::readU32LE(p + 8);
    std::memcpy(creator.data(), p + 12, 64);
    usedEntries = framework::readU32LE(p + 76);
    pageCount = framework::readU32LE(p + 80);
    slotCount = framework::readU32LE(p + 84);
}

void FileHeader::write(uint8_t* p) const {
    // Clearing first makes bytes 88 to 151, which no field covers, come out as zero.
    std::memset(p, 0, kHeaderSize);
    framework::writeU32LE(p, magic1);
    framework::writeU32LE(p + 4, magic2);
    framework::writeU32LE(p + 8, version);
    std::memcpy(p + 12, creator.data(), 64);
    framework::writeU32LE(p + 76, usedEntries);
    framework::writeU32LE(p + 80, pageCount);
    framework::writeU32LE(p + 84, slotCount);
}

void DirEntry::read(const uint8_t* p) {
    tag = framework::readU32LE(p);
    number = framework::readU32LE(p + 4);
    firstPage = framework::readU32LE(p + 8);
    lastPage = framework::readU32LE(p + 12);
    pageCount = framework::readU32LE(p + 16);
    size = framework::readU32LE(p + 20);
    link = framework::readU32LE(p + 24);
    position = framework::readU32LE(p + 28);
}

void DirEntry::write(uint8_t* p) const {
    framework::writeU32LE(p, tag);
    framework::writeU32LE(p + 4, number);
    framework::writeU32LE(p + 8, firstPage);
    framework::writeU32LE(p + 12, lastPage);
    framework::writeU32LE(p + 16, pageCount);
    framework::writeU32LE(p + 20, size);
    framework::writeU32LE(p + 24, link);
    framework::writeU32LE(p + 28, position);
}


// Works on its own PageFile, so no CSDFile is needed and the new file must be opened separately
// afterwards.
Result CSDFile::writeEmptyContainer(const std::string& path, uint32_t version) {
    PageFile file;
    if (Result r = file.create(path); r != kOk) return r;
    std::vector<uint8_t> page(kPageSize, 0);

    FileHeader h;
    h.magic1 = kMagic1;
    h.magic2 = kMagic2;
    h.version = version;
    // The size includes the terminating NUL, 8 bytes in all. readStructures compares the same 8
    // bytes, so a longer creator string that merely starts with this one is rejected.
    std::memcpy(h.creator.data(), kCreator, sizeof kCreator);
    h.usedEntries = kNewUsedEntries;
    h.pageCount = kNewPageCount;
    h.slotCount = kNewSlotCount;
    h.write(page.data());
    Result r = file.writePage(0, page.data(), kPageSize);

    if (r == kOk) {
        std::fill(page.begin(), page.end(), 0);
        // The header's entry has first page 0 but a page count of 1, a pair that walkChain would
        // refuse; checkAllChains skips entry 1 for that reason.
        DirEntry header{kMagic1, 0, 0, 0, 1, kHeaderSize, 0, 0};
        DirEntry directory{kMagic1, 1, 1, 1, 1, 128, 0, 0};
        DirEntry map{kMagic1, 2, 2, 2, 1, kPageSize, 0, 0};
        // Writing starts at entry 1, byte 32. Entry 0 stays zero, which is an empty free-page
        // chain.
        header.write(page.data() + 1 * kDirEntrySize);
        directory.write(page.data() + 2 * kDirEntrySize);
        map.write(page.data() + 3 * kDirEntrySize);
        r = file.writePage(1, page.data(), kPageSize);
    }
    if (r == kOk) {
        std::fill(page.begin(), page.end(), 0);
        // An all-zero map page says that every chain ends where it starts, which is right for the
        // one-page directory and the one-page map.
        r = file.writePage(2, page.data(), kPageSize);
    }
    // The file is closed even after a failed write, since the removal below follows the close; a
    // close error counts only if nothing failed earlier.
    Result c = file.close();
    if (r == kOk) r = c;
    if (r != kOk) PageFile::remove(path);
    return r;
}

// Leaves header_ and path_ as they were. With directory_ empty, findObject has nothing to search
// and validSlot refuses each slot.
void CSDFile::resetMemory() {
    directory_.clear();
    directory_.shrink_to_fit();
    directoryPages_.clear();
    map_.clear();
    map_.shrink_to_fit();
    mapPages_.clear();
    dirtyPages_.clear();
}

Result CSDFile::openContainer(const std::string& path, uint32_t openFlags) {
    if (isOpen()) closeContainer();
    openFlags_ = openFlags;
    if (Result r = file_.open(path, processOpensSharedRead()); r != kOk) return r;
    path_ = path;
    // The token names this file's pages in the shared page cache: readPage and writePage pass it
    // along, and closeContainer drops the pages by it.
    cacheToken_ = newCacheOwnerToken();
    Result r = readStructures();
    // The cache can be made this late because readStructures reads through file_ directly and
    // needs no cache.
    if (r == kOk && (openFlags_ & kOpenUseCache)) r = PageCache::instance().allocate();
    if (r != kOk) {
        file_.close();
        resetMemory();
    }
    return r;
}

// The order matters: the header gives the page count that bounds all page numbers, the first
// directory page gives the map's entry, and the map is needed to find the further directory pages.
// Only then can the chains be checked.
Result CSDFile::readStructures() {
    uint8_t raw[kHeaderSize];
    if (file_.readPage(0, raw, kHeaderSize) != kOk) return kNotDatabaseFile;
    header_.read(raw);
    if (header_.magic1 != kMagic1 || header_.magic2 != kMagic2 ||
        (header_.version != kVersion1 && header_.version != kVersion2) ||
        std::memcmp(header_.creator.data(), kCreator, sizeof kCreator) != 0)
        return kNotDatabaseFile;
    if (header_.pageCount < kNewPageCount || header_.slotCount < kEntriesPerPage - 1 ||
        header_.usedEntries < kNewUsedEntries)
        return kNotDatabaseFile;
    uint32_t actualPages = 0;
    if (Result r = file_.pageCount(actualPages); r != kOk) return r;
    // A file longer than the header says is accepted: allocatePage extends the file before it
    // rewrites the header, so an interrupted growth leaves such a file.
    if (header_.pageCount > actualPages) return kReadFailed;

    try {
        std::vector<uint8_t> page(kPageSize);
        if (Result r = file_.readPage(1, page.data(), kPageSize); r != kOk) return r;
        directory_.assign(kEntriesPerPage, DirEntry{});
        for (uint32_t i = 0; i < kEntriesPerPage; ++i) directory_[i].read(page.data() + i * kDirEntrySize);

        // The map: its page count must cover the file and fit in it; each further map page is
        // named by the map entry of the one before, which lies in a page already read.
        const DirEntry mapEntry = directory_[3];
        const uint64_t mapPages = mapEntry.pageCount;
        // The map must have an entry for each page: 1024 pages need one map page, 1025 need two.
        // The 64-bit product cannot wrap.
        if (mapEntry.firstPage != 2 || mapPages == 0 || mapPages > header_.pageCount ||
            mapPages * kMapEntriesPerPage < header_.pageCount)
            return kReadFailed;
        map_.assign(mapPages * kMapEntriesPerPage, 0);
        mapPages_.clear();
        uint32_t p = 2;
        for (uint64_t k = 0; k < mapPages; ++k) {
            // The search for p among the pages already taken stops a looping map chain; p below
            // the page count also keeps map_[p] inside the array.
            if (p < 2 || p >= header_.pageCount ||
                std::find(mapPages_.begin(), mapPages_.end(), p) != mapPages_.end())
                return kReadFailed;
            if (Result r = file_.readPage(p, page.data(), kPageSize); r != kOk) return r;
            for (uint32_t i = 0; i < kMapEntriesPerPage; ++i)
                map_[k * kMapEntriesPerPage + i] = framework::readU32LE(page.data() + i * 4);
            mapPages_.push_back(p);
            p = map_[p];
        }
        // The last map page has to end the chain, otherwise the map is longer than its directory
        // entry says.
        if (p != 0) return kReadFailed;

        const DirEntry dirEntry = directory_[2];
        if (dirEntry.firstPage != 1 || dirEntry.pageCount == 0 || dirEntry.pageCount > header_.pageCount)
            return kReadFailed;
        // directoryPages_ keeps the chain in order, so that markDirty can turn an entry index into
        // a file page by division.
        if (Result r = walkChain(1, dirEntry.pageCount, directoryPages_); r != kOk) return r;
        // The slot count may be lower than the room in the pages: a new file has 127 slots in a
        // page of 128 entries.
        if (header_.slotCount > uint64_t(dirEntry.pageCount) * kEntriesPerPage) return kReadFailed;
        // Resizing keeps the first 128 entries read above, so the loop starts with the second
        // directory page.
        directory_.resize(size_t(dirEntry.pageCount) * kEntriesPerPage);
        for (size_t k = 1; k < directoryPages_.size(); ++k) {
            if (Result r = file_.readPage(directoryPages_[k], page.data(), kPageSize); r != kOk) return r;
            for (uint32_t i = 0; i < kEntriesPerPage; ++i)
                directory_[k * kEntriesPerPage + i].read(page.data() + i * kDirEntrySize);
        }
        if (directory_[0].pageCount > header_.pageCount) return kReadFailed;
        if (Result r = checkAllChains(); r != kOk) return r;
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    dirtyPages_.clear();
    return kOk;
}

// Every page belongs to at most one chain, and every chain is as long as its entry says: a
// loop or two chains sharing a page would otherwise corrupt data later instead of failing now.
Result CSDFile::checkAllChains() const {
    std::vector<bool> seen(header_.pageCount, false);
    // Page 0 is the header, so a chain that reaches it counts as sharing a page.
    seen[0] = true;
    std::vector<uint32_t> pages;
    for (size_t i = 0; i < directory_.size(); ++i) {
        const DirEntry& e = directory_[i];
        if (i == 1) continue;  // the header page
        if (e.pageCount == 0) continue;
        if (i >= kFirstNamedEntry && uint64_t(e.size) > uint64_t(e.pageCount) * kPageSize) return kReadFailed;
        if (i == 3) {
            pages = mapPages_;
        } else if (Result r = walkChain(e.firstPage, e.pageCount, pages); r != kOk) {
            return r;
        }
        // allocatePage and releaseChain append at the last page without walking the chain; a wrong
        // value here would make them link pages into the wrong place. pages is not empty, as
        // entries without pages were skipped.
        if (pages.back() != e.lastPage) return kReadFailed;
        for (uint32_t p : pages) {
            if (seen[p]) return kReadFailed;
            seen[p] = true;
        }
    }
    return kOk;
}

// Follows exactly expectedPages links, so a loop cannot keep it running. With 5 -> 9 -> 0, a count
// of 2 yields {5, 9}; a count of 1 fails because 9 is left over, and a count of 3 fails on the 0.
Result CSDFile::walkChain(uint32_t first, uint32_t expectedPages, std::vector<uint32_t>& pages) const {
    pages.clear();
    uint32_t p = first;
    for (uint32_t i = 0; i < expectedPages; ++i) {
        if (p == 0 || p >= header_.pageCount || p >= map_.size()) return kReadFailed;
        pages.push_back(p);
        p = map_[p];
    }
    // Longer than the entry says (or a loop) is as damaged as shorter.
    return p == 0 ? kOk : kReadFailed;
}

// Walks from the first page, so the cost grows with the index. Byte position 9000 has index 9000 /
// 4096 = 2 and takes two links. An index equal to the page count fails, so writeObject adds pages
// before it calls this.
Result CSDFile::pageOfObject(const DirEntry& e, uint32_t index, uint32_t& page) const {
    if (index >= e.pageCount) return kReadFailed;
    uint32_t p = e.firstPage;
    for (uint32_t i = 0;; ++i) {
        if (p == 0 || p >= header_.pageCount || p >= map_.size()) return kReadFailed;
        if (i == index) break;
        p = map_[p];
    }
    page = p;
    return kOk;
}

Result CSDFile::commit() {
    if (!isOpen()) return kFileNotOpen;
    // The directory goes first because its pages may pass through the cache; the write-back after
    // it then carries them to the file. Both steps run even if the first fails.
    Result r = flushDirectory();
    Result w = PageCache::instance().writeBack();
    return r != kOk ? r : w;
}

Result CSDFile::closeContainer() {
    if (!isOpen()) {
        resetMemory();
        return kOk;
    }
    Result r = flushDirectory();
    Result w = PageCache::instance().writeBack();
    // Dropping comes after the write-back, as dropped pages could no longer be written, and before
    // the close, after which the token is of no use.
    PageCache::instance().dropFile(cacheToken_);
    Result c = file_.close();
    resetMemory();
    if (r != kOk) return r;
    if (w != kOk) return w;
    return c;
}

Result CSDFile::readPage(uint32_t page, uint8_t* out) {
    if (!isOpen()) return kFileNotOpen;
    // The limit is the header's page count, so a page added by allocatePage can be accessed only
    // once that count has been raised.
    if (page >= header_.pageCount) return kReadFailed;
    if (openFlags_ & kOpenUseCache) {
        Result r;
        // A true return means that the cache dealt with the request and r holds its result;
        // otherwise the page is read directly.
        if (PageCache::instance().readPage(cacheToken_, file_, page, out, r)) return r;
    }
    return file_.readPage(page, out, kPageSize);
}

Result CSDFile::writePage(uint32_t page, const uint8_t* in) {
    if (!isOpen()) return kFileNotOpen;
    if (page >= header_.pageCount) return kWriteFailed;
    if (openFlags_ & kOpenUseCache) {
        Result r;
        if (PageCache::instance().writePage(cacheToken_, file_, page, in, r)) return r;
    }
    return file_.writePage(page, in, kPageSize);
}

// Writes just the 152 header bytes and bypasses the cache. There is no dirty mark for the header,
// so code that changes one of its fields has to reach this call itself.
Result CSDFile::writeHeader() {
    uint8_t raw[kHeaderSize];
    header_.write(raw);
    return file_.writePage(0, raw, kHeaderSize);
}

Result CSDFile::markDirty(int entryIndex) {
    // Entry 300 is in directory page 300 / 128 = 2, whose first entry is 256; that first entry is
    // stored with the page for flushDirectory.
    const uint32_t index = static_cast<uint32_t>(entryIndex) / kEntriesPerPage;
    if (index >= directoryPages_.size()) return kReadFailed;
    const uint32_t page = directoryPages_[index];
    for (const auto& d : dirtyPages_)
        if (d.first == page) return kOk;
    // A full list is flushed before the new page is added, so the page just changed is still
    // listed afterwards.
    if (dirtyPages_.size() >= size_t(kMaxDirtyDirectoryPages)) {
        if (Result r = flushDirectory(); r != kOk) return r;
    }
    dirtyPages_.emplace_back(page, index * kEntriesPerPage);
    return kOk;
}

Result CSDFile::flushDirectory() {
    uint8_t page[kPageSize];
    while (!dirtyPages_.empty()) {
        const auto [number, first] = dirtyPages_.front();
        // The page is built from directory_ at this moment, so changes made after its markDirty
        // call are included.
        for (uint32_t i = 0; i < kEntriesPerPage; ++i) directory_[first + i].write(page + i * kDirEntrySize);
        if (Result r = writePage(number, page); r != kOk) return r;
        // A page leaves the list only after its write succeeded; on failure it and the pages
        // behind it stay for the next attempt.
        dirtyPages_.erase(dirtyPages_.begin());
    }
    return kOk;
}

Result CSDFile::writeMapPageOf(uint32_t page) {
    // Page 1500 belongs to map page 1, which holds entries 1024 to 2047. The whole map page is
    // rebuilt from memory, so nothing has to be read first.
    const uint32_t k = page / kMapEntriesPerPage;
    if (k >= mapPages_.size()) return kWriteFailed;
    uint8_t raw[kPageSize];
    for (uint32_t i = 0; i < kMapEntriesPerPage; ++i) framework::writeU32LE(raw + i * 4, map_[k * kMapEntriesPerPage + i]);
    return writePage(mapPages_[k], raw);
}

// Takes the head of the free chain if there is one, otherwise extends the file, and then appends
// the page to the entry's chain. The page's content is not cleared here.
Result CSDFile::allocatePage(int entryIndex) {
    DirEntry& freeChain = directory_[0];
    uint32_t page;
    if (freeChain.pageCount > 0) {
        page = freeChain.firstPage;
        // Pages 0 to 2 hold the header, the first directory page and the first map page and must
        // not be handed out.
        if (page < kNewPageCount || page >= header_.pageCount) return kReadFailed;
        --freeChain.pageCount;
        freeChain.firstPage = map_[page];
        if (freeChain.pageCount == 0) {
            freeChain.firstPage = 0;
            freeChain.lastPage = 0;
        }
        if (Result r = markDirty(0); r != kOk) return r;
    } else {
        page = header_.pageCount;
        // Leaves room for two new pages, the most that one call adds, without wrapping the 32-bit
        // page count.
        if (uint64_t(page) + 2 > 0xFFFFFFFFu) return kWriteFailed;
        if (page < mapPages_.size() * kMapEntriesPerPage) {
            // The file grows before the count does, so a failure here leaves header_.pageCount
            // matching what the file really has.
            if (Result r = file_.setPageCount(page + 1); r != kOk) return r;
            header_.pageCount += 1;
        } else {
            // The map is full: the first new page becomes the next map page.
            const uint32_t newMapPage = page;
            // With one map page and 1024 pages in the file, page 1024 becomes the map page and
            // page 1025 goes to the caller.
            page = newMapPage + 1;
            if (Result r = file_.setPageCount(page + 1); r != kOk) return r;
            try {
                map_.resize(map_.size() + kMapEntriesPerPage, 0);
            } catch (const std::bad_alloc&) {
                return kNoMemory;
            }
            // The count must be raised before writeMapPageOf(page) below, because writePage
            // refuses the new map page while it lies beyond the count.
            header_.pageCount += 2;
            const uint32_t previous = mapPages_.back();
            map_[previous] = newMapPage;
            mapPages_.push_back(newMapPage);
            // The new map page holds its own entry. It is written with the caller's page further
            // down, since both entries lie in that map page.
            map_[newMapPage] = 0;
            if (Result r = writeMapPageOf(previous); r != kOk) return r;
            DirEntry& mapEntry = directory_[3];
            mapEntry.lastPage = newMapPage;
            mapEntry.pageCount += 1;
            mapEntry.size += kPageSize;
            if (Result r = markDirty(3); r != kOk) return r;
        }
        if (Result r = writeHeader(); r != kOk) return r;
    }

    DirEntry& e = directory_[entryIndex];
    if (e.pageCount > 0) {
        if (e.lastPage == 0 || e.lastPage >= header_.pageCount) return kReadFailed;
        // The old last page gets its link to the new one, and its map page is written separately
        // because it may differ from the one holding the new page's entry.
        map_[e.lastPage] = page;
        if (Result r = writeMapPageOf(e.lastPage); r != kOk) return r;
    } else {
        e.firstPage = page;
    }
    e.lastPage = page;
    // A page from the free chain still links to the next free page; without this the object's
    // chain would run on into the free chain.
    map_[page] = 0;
    e.pageCount += 1;
    if (Result r = writeMapPageOf(page); r != kOk) return r;
    return markDirty(entryIndex);
}

// Hangs the whole chain behind the free chain's tail, so one map entry changes however long the
// object is. Free 7 -> 8 and released 5 -> 6 become 7 -> 8 -> 5 -> 6 with a count of 4. The
// object's own entry is left for the caller to clear.
Result CSDFile::releaseChain(int entryIndex) {
    DirEntry& e = directory_[entryIndex];
    if (e.pageCount == 0) return kOk;
    std::vector<uint32_t> pages;
    // The chain is verified before any link changes, so a damaged one is not joined to the free
    // pages.
    if (Result r = walkChain(e.firstPage, e.pageCount, pages); r != kOk) return r;
    DirEntry& freeChain = directory_[0];
    if (freeChain.pageCount > 0) {
        const uint32_t tail = freeChain.lastPage;
        if (tail == 0 || tail >= header_.pageCount) return kReadFailed;
        map_[tail] = e.firstPage;
        if (Result r = writeMapPageOf(tail); r != kOk) return r;
    } else {
        freeChain.firstPage = e.firstPage;
    }
    freeChain.lastPage = pages.back();
    freeChain.pageCount += e.pageCount;
    return markDirty(0);
}

// From 127 slots it goes to 255 and returns slot 127, the unused last entry of the old page. The
// caller must mark that slot dirty and write the header, as slotCount is raised after
// allocatePage's header write.
Result CSDFile::growDirectory(int& slot) {
    const uint32_t oldSlots = header_.slotCount;
    if (Result r = allocatePage(2); r != kOk) return r;
    try {
        directoryPages_.push_back(directory_[2].lastPage);
        directory_.resize(directory_.size() + kEntriesPerPage);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    header_.slotCount += kEntriesPerPage;
    for (uint32_t i = oldSlots; i < oldSlots + kEntriesPerPage && i < directory_.size(); ++i) directory_[i] = DirEntry{};
    // The new page may have been a freed page with old bytes on it: write it out cleared.
    if (Result r = markDirty(static_cast<int>(directory_.size() - 1)); r != kOk) return r;
    slot = static_cast<int>(oldSlots);
    return kOk;
}

// A linear search that starts behind the reserved entries, so the free chain, header, directory
// and map cannot be opened or deleted by tag and number.
int CSDFile::findObject(uint32_t tag, uint32_t number) const {
    const uint32_t end = std::min<uint32_t>(header_.slotCount, static_cast<uint32_t>(directory_.size()));
    for (uint32_t i = kFirstNamedEntry; i < end; ++i)
        if (directory_[i].tag == tag && directory_[i].number == number) return static_cast<int>(i);
    return -1;
}

// Accepts the reserved slots 1 to 3, whose tags are not zero; deleteObjectSlot therefore has its
// own lower limit. Slot 0 is refused, which lets CSDNamedObject use 0 for no slot.
bool CSDFile::validSlot(int slot) const {
    return isOpen() && slot > 0 && slot < static_cast<int>(directory_.size()) && directory_[slot].tag != 0;
}

Result CSDFile::createObject(uint32_t tag, uint32_t number, int& slot) {
    if (!isOpen()) return kFileNotOpen;
    if (tag == 0) return kBadArgument;
    if (findObject(tag, number) >= 0) return kCreateFailed;
    slot = -1;
    const uint32_t end = std::min<uint32_t>(header_.slotCount, static_cast<uint32_t>(directory_.size()));
    for (uint32_t i = kFirstNamedEntry; i < end; ++i) {
        if (directory_[i].isFree()) {
            slot = static_cast<int>(i);
            break;
        }
    }
    if (slot < 0) {
        if (Result r = growDirectory(slot); r != kOk) return r;
    }
    // A new object starts with size 0 and no pages; the first write or size change allocates them.
    directory_[slot] = DirEntry{};
    directory_[slot].tag = tag;
    directory_[slot].number = number;
    header_.usedEntries += 1;
    // This also stores the slot count when growDirectory has raised it.
    if (Result r = writeHeader(); r != kOk) return r;
    return markDirty(slot);
}

Result CSDFile::openObject(uint32_t tag, uint32_t number, int& slot) {
    if (!isOpen()) return kFileNotOpen;
    slot = findObject(tag, number);
    if (slot < 0) return kOpenFailed;
    // The position lives in the directory entry, so all users of a slot share it, and opening the
    // object again rewinds it for the others too.
    directory_[slot].position = 0;
    return kOk;
}

Result CSDFile::openObjectSlot(int slot) {
    if (!validSlot(slot)) return kOpenFailed;
    directory_[slot].position = 0;
    return kOk;
}

Result CSDFile::deleteObject(uint32_t tag, uint32_t number) {
    if (!isOpen()) return kFileNotOpen;
    int slot = findObject(tag, number);
    if (slot < 0) return kDeleteFailed;
    return deleteObjectSlot(slot);
}

Result CSDFile::deleteObjectSlot(int slot) {
    if (!validSlot(slot) || slot < kFirstNamedEntry) return kDeleteFailed;
    // The pages are released first, because clearing the entry would lose the start of their
    // chain.
    if (Result r = releaseChain(slot); r != kOk) return r;
    directory_[slot] = DirEntry{};
    if (Result r = markDirty(slot); r != kOk) return r;
    if (header_.usedEntries > 0) header_.usedEntries -= 1;
    return writeHeader();
}

Result CSDFile::readObject(int slot, void* buffer, int32_t& length) {
    if (!validSlot(slot)) return kOpenFailed;
    if (length < 0) return kBadArgument;
    DirEntry& e = directory_[slot];
    // Comparing the position first keeps the unsigned subtraction from wrapping. At or past the
    // end nothing is wanted, and the result is kOk with length 0.
    uint32_t want = e.position >= e.size ? 0 : std::min<uint32_t>(static_cast<uint32_t>(length), e.size - e.position);
    length = 0;
    if (want == 0) return kOk;
    uint32_t page;
    if (Result r = pageOfObject(e, e.position / kPageSize, page); r != kOk) return r;
    uint8_t raw[kPageSize];
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    uint32_t offset = e.position % kPageSize;
    uint32_t index = e.position / kPageSize;
    while (done < want) {
        if (Result r = readPage(page, raw); r != kOk) return r;
        // At position 4000 a read of 200 bytes takes 96 from the first page and 104 from the start
        // of the next, leaving the position at 4200.
        const uint32_t n = std::min(want - done, kPageSize - offset);
        std::memcpy(out + done, raw + offset, n);
        done += n;
        e.position += n;
        // Updated per page, so after a failure length and position both tell how much was really
        // read.
        length = static_cast<int32_t>(done);
        offset = 0;
        if (done < want) {
            ++index;
            page = map_[page];
            if (index >= e.pageCount || page == 0 || page >= header_.pageCount) return kReadFailed;
        }
    }
    return kOk;
}

Result CSDFile::writeObject(int slot, const void* buffer, int32_t length) {
    if (!validSlot(slot)) return kOpenFailed;
    if (length <= 0) return kBadArgument;
    {
        DirEntry& e = directory_[slot];
        const uint64_t end = uint64_t(e.position) + uint32_t(length);
        if (end > 0xFFFFFFFFu) return kWriteFailed;
        // Rounds up to whole pages: position 4000 plus 200 bytes ends at 4200 and needs two. Pages
        // are added before the first byte is written, so pageOfObject finds the starting page.
        if ((end + kPageSize - 1) / kPageSize > e.pageCount) {
            if (Result r = setObjectSize(slot, static_cast<uint32_t>(end)); r != kOk) return r;
        }
    }
    DirEntry& e = directory_[slot];
    uint32_t page;
    if (Result r = pageOfObject(e, e.position / kPageSize, page); r != kOk) return r;
    uint8_t raw[kPageSize];
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint32_t done = 0;
    const uint32_t want = static_cast<uint32_t>(length);
    uint32_t offset = e.position % kPageSize;
    uint32_t index = e.position / kPageSize;
    while (done < want) {
        const uint32_t n = std::min(want - done, kPageSize - offset);
        // Pages are written whole, so a partly covered page is read first to keep the rest.
        if (n < kPageSize) {
            if (Result r = readPage(page, raw); r != kOk) return r;
        }
        std::memcpy(raw + offset, in + done, n);
        if (Result r = writePage(page, raw); r != kOk) return r;
        done += n;
        e.position += n;
        offset = 0;
        if (done < want) {
            ++index;
            page = map_[page];
            if (index >= e.pageCount || page == 0 || page >= header_.pageCount) return kReadFailed;
        }
    }
    // Overwriting within the current size leaves the entry's size alone and needs no directory
    // write; the position alone does not mark the page dirty.
    if (e.position > e.size) {
        e.size = e.position;
        return markDirty(slot);
    }
    return kOk;
}

uint32_t CSDFile::objectSize(int slot) const { return validSlot(slot) ? directory_[slot].size : 0; }

// Growing allocates pages up to the rounded-up size, 4096 bytes needing one page and 4097 two.
// Shrinking lowers the size but keeps the pages: an object cut from 10000 to 100 bytes still owns
// three, which later growth reuses and deletion frees.
Result CSDFile::setObjectSize(int slot, uint32_t size) {
    if (!validSlot(slot)) return kOpenFailed;
    const uint64_t needed = (uint64_t(size) + kPageSize - 1) / kPageSize;
    if (size > directory_[slot].size) {
        while (directory_[slot].pageCount < needed) {
            // If this fails midway, pages already added stay in the object's chain and the size is
            // unchanged.
            if (Result r = allocatePage(slot); r != kOk) return r;
        }
    }
    DirEntry& e = directory_[slot];
    e.size = size;
    if (e.position > size) e.position = size;
    return markDirty(slot);
}

uint32_t CSDFile::objectPosition(int slot) const { return validSlot(slot) ? directory_[slot].position : 0; }

// A position past the end is accepted: a read there returns no bytes, and a write extends the
// object.
Result CSDFile::seekObject(int slot, uint32_t position) {
    if (!validSlot(slot)) return kOpenFailed;
    directory_[slot].position = position;
    return kOk;
}

uint32_t CSDFile::objectLink(int slot) const { return validSlot(slot) ? directory_[slot].link : 0; }

Result CSDFile::setObjectLink(int slot, uint32_t link) {
    if (!validSlot(slot)) return kOpenFailed;
    directory_[slot].link = link;
    return markDirty(slot);
}

// ---- CSDNamedObject ----

Result CSDNamedObject::create(uint32_t tag, uint32_t number) {
    if (!file_) return kObjectNotOpen;
    int slot = 0;
    Result r = file_->createObject(tag, number, slot);
    // A failed create keeps the slot held before, unlike open and openSlot, which let go of it on
    // failure.
    if (r == kOk) slot_ = slot;
    return r;
}

Result CSDNamedObject::open(uint32_t tag, uint32_t number) {
    if (!file_) return kObjectNotOpen;
    int slot = 0;
    Result r = file_->openObject(tag, number, slot);
    slot_ = r == kOk ? slot : 0;
    return r;
}

Result CSDNamedObject::openSlot(int slot) {
    if (!file_) return kObjectNotOpen;
    Result r = file_->openObjectSlot(slot);
    slot_ = r == kOk ? slot : 0;
    return r;
}

Result CSDNamedObject::remove(uint32_t tag, uint32_t number) {
    if (!file_) return kObjectNotOpen;
    if (slot_ != 0) {
        const DirEntry& e = file_->entry(slot_);
        // Compares with the entry this object holds; handles of other CSDNamedObject instances are
        // not considered.
        if (e.tag == tag && e.number == number) return kDeletingOpenObject;
    }
    return file_->deleteObject(tag, number);
}

Result CSDNamedObject::read(void* buffer, int32_t& length) {
    if (!file_) return kObjectNotOpen;
    if (!slot_) return kFileNotOpen;
    return file_->readObject(slot_, buffer, length);
}

Result CSDNamedObject::write(const void* buffer, int32_t length) {
    if (!file_) return kObjectNotOpen;
    if (!slot_) return kFileNotOpen;
    return file_->writeObject(slot_, buffer, length);
}

Result CSDNamedObject::size(uint32_t& size) const {
    if (!file_) return kObjectNotOpen;
    if (!slot_) return kFileNotOpen;
    // The slot is tested first because objectSize returns 0 for an invalid slot, which would look
    // like an empty object.
    size = file_->objectSize(slot_);
    return kOk;
}

Result CSDNamedObject::setSize(uint32_t size) {
    if (!file_) return kObjectNotOpen;
    if (!slot_) return kFileNotOpen;
    return file_->setObjectSize(slot_, size);
}

Result CSDNamedObject::position(uint32_t& position) const {
    if (!file_) return kObjectNotOpen;
    if (!slot_) return kFileNotOpen;
    position = file_->objectPosition(slot_);
    return kOk;
}

Result CSDNamedObject::seek(uint32_t position) {
    if (!file_) return kObjectNotOpen;
    if (!slot_) return kFileNotOpen;
    // Moves the position stored in the directory entry, so another handle on the same slot
    // continues from there as well.
    return file_->seekObject(slot_, position);
}

Result CSDNamedObject::link(uint32_t& link) const {
    if (!file_) return kObjectNotOpen;
    if (!slot_) return kFileNotOpen;
    link = file_->objectLink(slot_);
    return kOk;
}

Result CSDNamedObject::setLink(uint32_t link) {
    if (!file_) return kObjectNotOpen;
    if (!slot_) return kFileNotOpen;
    // Unlike seek, this marks the directory page dirty, so the link reaches the file with the next
    // flush.
    return file_->setObjectLink(slot_, link);
}

}  // namespace poiengine
