/*
 * Keeps whole file pages in memory, matched by owner token and page number, and moves them between
 * callers and their PageFile. A read or write looks for the page, claims a slot on a miss, then
 * copies under the one mutex. Written pages stay dirty until a write-back, so a disk error can
 * surface in a later call, even one made for another file. Methods ending in Locked expect the
 * caller to hold the mutex and the slots to exist.
 */
#include "poiengine/page_cache.h"

#include <atomic>
#include <cstring>
#include <new>

namespace poiengine {

uint64_t newCacheOwnerToken() {
    // Starts at 1, so no early token equals the owner 0 of an untouched slot.
    static std::atomic<uint64_t> next{1};
    return next++;
}

PageCache& PageCache::instance() {
    static PageCache cache;
    return cache;
}

void PageCache::addUser() {
    std::lock_guard lock(mutex_);
    ++users_;
}

void PageCache::removeUser() {
    std::lock_guard lock(mutex_);
    if (users_ > 0) --users_;
    if (users_ == 0) {
        // Files write their pages back and drop them when they close, which every manager does
        // before it leaves; nothing of value is left here.
        slots_.reset();
        handedOut_ = 0;
        nextVictim_ = 0;
    }
}

Result PageCache::allocate() {
    std::lock_guard lock(mutex_);
    if (slots_) return kOk;
    try {
        slots_ = std::make_unique<std::vector<Slot>>(kSlots);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    handedOut_ = 0;
    nextVictim_ = 0;
    return kOk;
}

bool PageCache::isAllocated() const {
    std::lock_guard lock(mutex_);
    return slots_ != nullptr;
}

// The valid bit is tested first because a dropped slot still carries its old owner and page.
int PageCache::findLocked(uint64_t owner, uint32_t page) const {
    for (int i = 0; i < kSlots; ++i) {
        const Slot& s = (*slots_)[i];
        if ((s.flags & kValid) && s.owner == owner && s.page == page) return i;
    }
    return -1;
}

Result PageCache::takeSlotLocked(int& slot) {
    // Below 100 valid slots a free one must exist, so the scan is skipped only when the cache is
    // full.
    if (handedOut_ < kSlots) {
        for (int i = 0; i < kSlots; ++i) {
            if (!((*slots_)[i].flags & kValid)) {
                ++handedOut_;
                slot = i;
                return kOk;
            }
        }
    }
    slot = nextVictim_;
    // Moves on before the write-back, 99 wrapping to 0, so after a failure the next claim tries
    // another slot.
    nextVictim_ = (nextVictim_ + 1) % kSlots;
    if ((*slots_)[slot].flags & kDirty) {
        if (Result r = writeBackLocked(); r != kOk) return r;
    }
    if (!((*slots_)[slot].flags & kValid)) ++handedOut_;
    (*slots_)[slot].flags = 0;
    return kOk;
}

// True means the cache handled the call, even when result holds an error; on false, result is
// untouched.
bool PageCache::readPage(uint64_t owner, const PageFile& file, uint32_t page, uint8_t* out, Result& result) {
    std::lock_guard lock(mutex_);
    if (!slots_) return false;
    int i = findLocked(owner, page);
    if (i < 0) {
        if ((result = takeSlotLocked(i)) != kOk) return true;
        Slot& s = (*slots_)[i];
        if ((result = file.readPage(page, s.bytes.data(), kPageSize)) != kOk) {
            s.flags = 0;
            // Undoes the claim: if a full cache evicted a page for this read, the count falls from
            // 100 to 99 and the slot is found as free next time.
            --handedOut_;
            return true;
        }
        s.flags = kValid;
        s.owner = owner;
        s.file = &file;
        s.page = page;
    }
    std::memcpy(out, (*slots_)[i].bytes.data(), kPageSize);
    result = kOk;
    return true;
}

bool PageCache::writePage(uint64_t owner, const PageFile& file, uint32_t page, const uint8_t* in, Result& result) {
    std::lock_guard lock(mutex_);
    if (!slots_) return false;
    int i = findLocked(owner, page);
    // A miss needs no read from disk, since the whole page is overwritten.
    if (i < 0 && (result = takeSlotLocked(i)) != kOk) return true;
    Slot& s = (*slots_)[i];
    std::memcpy(s.bytes.data(), in, kPageSize);
    s.flags = kValid | kDirty;
    s.owner = owner;
    s.file = &file;
    s.page = page;
    result = kOk;
    return true;
}

Result PageCache::writeBackLocked() {
    for (Slot& s : *slots_) {
        if ((s.flags & kValid) && (s.flags & kDirty)) {
            if (Result r = s.file->writePage(s.page, s.bytes.data(), kPageSize); r != kOk) return r;
            // Cleared page by page, so a retry after a failure writes only what is still dirty.
            s.flags &= ~kDirty;
        }
    }
    return kOk;
}

Result PageCache::writeBack() {
    std::lock_guard lock(mutex_);
    if (!slots_) return kOk;
    return writeBackLocked();
}

void PageCache::dropFile(uint64_t owner) {
    std::lock_guard lock(mutex_);
    if (!slots_) return;
    for (Slot& s : *slots_) {
        if ((s.flags & kValid) && s.owner == owner) {
            // Dirty contents are discarded here, so writeBack() has to come first.
            s.flags = 0;
            s.file = nullptr;
            --handedOut_;
        }
    }
}

int PageCache::dirtySlots() const {
    std::lock_guard lock(mutex_);
    int n = 0;
    if (slots_)
        for (const Slot& s : *slots_) n += (s.flags & kValid) && (s.flags & kDirty);
    return n;
}

int PageCache::validSlots() const {
    std::lock_guard lock(mutex_);
    int n = 0;
    if (slots_)
        for (const Slot& s : *slots_) n += (s.flags & kValid) != 0;
    return n;
}

}  // namespace poiengine
