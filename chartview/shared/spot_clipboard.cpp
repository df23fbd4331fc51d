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

struct Table {
    std::mutex mutex;
    std::deque<Entry> entries;
    uint64_t next = 1;
};

Table& table() {
    static Table* t = new Table;  // outlives static destruction: spots may be released late
    return *t;
}

void putU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void putU64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t u16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint64_t u64At(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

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
        if (spot) entry.spots.push_back(std::move(spot));
    }
    std::vector<com::Ptr<com::IDispatch>> dropped;  // released outside the lock
    {
        Table& t = table();
        std::lock_guard lock(t.mutex);
        entry.number = t.next++;
        std::vector<uint8_t> bytes(kSpotPayloadBytes, 0);
        std::memcpy(bytes.data(), "LSPO", 4);
        putU16(bytes.data() + 4, kArrayOfDispatch);
        putU64(bytes.data() + 8, static_cast<uint64_t>(::getpid()));
        putU64(bytes.data() + 16, entry.number);
        t.entries.push_back(std::move(entry));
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
    if (u16At(p + 4) != kArrayOfDispatch || u16At(p + 6) != 0) return {};
    if (u64At(p + 8) != static_cast<uint64_t>(::getpid())) return {};
    const uint64_t number = u64At(p + 16);
    std::vector<com::Ptr<com::IDispatch>> spots;
    bool found = false;
    {
        Table& t = table();
        std::lock_guard lock(t.mutex);
        for (const Entry& e : t.entries) {
            if (e.number != number) continue;
            spots = e.spots;
            found = true;
        }
    }
    if (!found) return {};
    com::SafeArray array(com::VT_DISPATCH, static_cast<uint32_t>(spots.size()));
    for (uint32_t i = 0; i < spots.size(); ++i) array.set(static_cast<int32_t>(i), com::Variant(spots[i]));
    return com::Variant(std::move(array));
}

uint64_t SpotPayloadProcess(const void* data, size_t bytes) {
    if (!isPayload(data, bytes)) return 0;
    return u64At(static_cast<const uint8_t*>(data) + 8);
}

}  // namespace chartview
