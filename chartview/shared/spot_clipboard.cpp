// Payload layout, little-endian:
//
//   offset  size  field
//   0       4     "LSPO"
//   4       u16   variant type of the content: 0x2009 (VT_ARRAY | VT_DISPATCH)
//   6       u16   0
//   8       u64   process id of the writer
//   16      u64   entry number in the writer's table of payloads (never 0, never reused)
//   24            end
#include "chartview/shared/spot_clipboard.h"
#include "platform/framework/little_endian.h"

#include <unistd.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

namespace chartview {
namespace {

constexpr uint16_t kArrayOfDispatch = com::VT_ARRAY | com::VT_DISPATCH;

struct Entry {
    uint64_t number;
    std::vector<com::Ptr<com::IDispatch>> spots;
};

// The mutex guards both other fields. Entries are appended at the back and dropped at the front,
// so the front is the oldest.
struct Table {
    std::mutex mutex;
    std::deque<Entry> entries;
    uint64_t next = 1;
};

Table& table() {
    static Table* t = new Table;  // outlives static destruction: spots may be released late
    return *t;
}

// Tests only size and tag. Type, process id and entry number are left to the caller, which lets
// SpotPayloadProcess report the id of a foreign writer.
bool isPayload(const void* data, size_t bytes) {
    if (!data || bytes != kSpotPayloadBytes) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    return std::memcmp(p, "LSPO", 4) == 0;
}

}  // namespace

std::vector<uint8_t> WriteSpotPayload(const com::Variant& spots) {
    if (spots.type() != kArrayOfDispatch || !spots.parray) return {};
    com::SafeArray array = com::SafeArray::copyOf(spots.parray);
    if (com::SafeArrayGetDim(array.get()) != 1) return {};
    Entry entry;
    for (uint32_t i = 0; i < array.size(); ++i) {
        com::Ptr<com::IDispatch> spot = array.at(static_cast<int32_t>(i)).toDispatch();
        // Skipping nulls closes the gaps: {A, null, B} is kept as {A, B}, so B moves from index 2
        // to index 1 when read back.
        if (spot) entry.spots.push_back(std::move(spot));
    }
    // Declared before the locked block so that it is destroyed after the lock. Releasing a last
    // reference can run a spot's own code, and std::mutex may not be locked again by the thread
    // that holds it.
    std::vector<com::Ptr<com::IDispatch>> dropped;  // released outside the lock
    {
        Table& t = table();
        std::lock_guard lock(t.mutex);
        entry.number = t.next++;
        std::vector<uint8_t> bytes(kSpotPayloadBytes, 0);
        std::memcpy(bytes.data(), "LSPO", 4);
        framework::writeU16LE(bytes.data() + 4, kArrayOfDispatch);
        framework::writeU64LE(bytes.data() + 8, static_cast<uint64_t>(::getpid()));
        framework::writeU64LE(bytes.data() + 16, entry.number);
        t.entries.push_back(std::move(entry));
        // The 17th payload briefly makes 17 entries, then entry 1 goes and 2 to 17 remain.
        if (t.entries.size() > kSpotPayloadsKept) {
            dropped = std::move(t.entries.front().spots);
            t.entries.pop_front();
        }
        return bytes;
    }
}

com::Variant ReadSpotPayload(const void* data, size_t bytes) {
    if (!isPayload(data, bytes)) return {};
    const auto* p = static_cast<const uint8_t*>(data);
    if (framework::readU16LE(p + 4) != kArrayOfDispatch || framework::readU16LE(p + 6) != 0) return {};
    // Compared before the lookup because every process counts from 1, so a foreign number could
    // match an unrelated entry here.
    if (framework::readU64LE(p + 8) != static_cast<uint64_t>(::getpid())) return {};
    const uint64_t number = framework::readU64LE(p + 16);
    std::vector<com::Ptr<com::IDispatch>> spots;
    bool found = false;
    {
        Table& t = table();
        std::lock_guard lock(t.mutex);
        for (const Entry& e : t.entries) {
            if (e.number != number) continue;
            // Copying the pointers under the lock adds references, so a write that drops this
            // entry meanwhile can't release the spots before the array is built.
            spots = e.spots;
            found = true;
        }
    }
    // An entry without spots is still found and gives an empty array, while a dropped entry gives
    // VT_EMPTY.
    if (!found) return {};
    com::SafeArray array(com::VT_DISPATCH, static_cast<uint32_t>(spots.size()));
    for (uint32_t i = 0; i < spots.size(); ++i) array.set(static_cast<int32_t>(i), com::Variant(spots[i]));
    return com::Variant(std::move(array));
}

uint64_t SpotPayloadProcess(const void* data, size_t bytes) {
    if (!isPayload(data, bytes)) return 0;
    return framework::readU64LE(static_cast<const uint8_t*>(data) + 8);
}

}  // namespace chartview
