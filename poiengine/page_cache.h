#pragma once
// The process-wide cache of 100 database pages shared by every manager and file.
//
// Slots are taken free-first, then round-robin; meeting a dirty victim writes every dirty slot of
// every file back at once, so sequential work reaches the disk in bursts. The cache is guarded by
// one lock and lives from the first cached open until the last manager goes, so a manager that is
// destroyed never pulls the cache from under another one.
#include "poiengine/page_file.h"
#include "poiengine/result_codes.h"
#include "poiengine_export.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace poiengine {

class PageCache {
public:
    static constexpr int kSlots = 100;

    static PageCache& instance();

    // Managers register for their lifetime; when the last one leaves, the cache is freed.
    void addUser();
    void removeUser();

    // Makes the slots when missing (40 when memory runs out).
    Result allocate();
    bool isAllocated() const;

    // owner is a token unique to one open file; reads and writes are whole pages.
    // false from these means the cache is not allocated and the caller goes to the file itself.
    bool readPage(uint64_t owner, const PageFile& file, uint32_t page, uint8_t* out, Result& result);
    bool writePage(uint64_t owner, const PageFile& file, uint32_t page, const uint8_t* in, Result& result);

    // Writes every dirty slot to its file; the first failure stops and is returned.
    Result writeBack();
    // Forgets every slot of a file (after its pages were written back).
    void dropFile(uint64_t owner);

    // For tests and diagnostics.
    int dirtySlots() const;
    int validSlots() const;

private:
    struct Slot {
        uint16_t flags = 0;  // bit 0 valid, bit 1 dirty
        uint64_t owner = 0;
        const PageFile* file = nullptr;
        uint32_t page = 0;
        std::array<uint8_t, kPageSize> bytes{};
    };
    static constexpr uint16_t kValid = 1;
    static constexpr uint16_t kDirty = 2;

    int findLocked(uint64_t owner, uint32_t page) const;
    Result takeSlotLocked(int& slot);
    Result writeBackLocked();

    mutable std::mutex mutex_;
    std::unique_ptr<std::vector<Slot>> slots_;
    int handedOut_ = 0;
    int nextVictim_ = 0;
    int users_ = 0;
};

// A token for the cache that no other open file of this process shares.
uint64_t newCacheOwnerToken();

}  // namespace poiengine
