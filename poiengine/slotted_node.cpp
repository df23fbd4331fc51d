// Nodes of the version-2 text trees: slotted pages of 4096 bytes.
//
//   offset  width      field
//   0       u32        entry count
//   4       u32        flags: bit 0 root, bit 1 leaf, bit 2 branch
//   8       u32        bytes in use: 8 per slot plus the size of every key record
//   12      u32        heap start: offset of the lowest key record; 4096 when there is none
//   16      count x 8  slots in key order: u32 offset of the entry's key record, u32 value
//                      (the record id, or the child slot in a branch)
//
// Key records grow down from the end of the page: one byte holding the record size (key length
// + 2), the key bytes, a terminating zero. Neighbouring slots with an identical key share one
// record. Free space is 4080 minus the bytes in use.
#include "platform/framework/little_endian.h"
#include "poiengine/index_tree.h"

#include <algorithm>
#include <cstring>

namespace poiengine {
namespace {

constexpr uint32_t kSlottedPage = 4096;
constexpr uint32_t kSlotsStart = 16;
constexpr uint32_t kUsable = kSlottedPage - kSlotsStart;  // 4080

class SlottedNode : public TreeNode {
public:
    explicit SlottedNode(const TreeLayout* l) : page_(kSlottedPage, 0) { layout = l; }

    Result parse(const std::vector<uint8_t>& page) override {
        if (page.size() < kSlottedPage) return kReadFailed;
        const uint32_t n = framework::readU32LE(page.data());
        const uint32_t f = framework::readU32LE(page.data() + 4);
        const uint32_t used = framework::readU32LE(page.data() + 8);
        const uint32_t heap = framework::readU32LE(page.data() + 12);
        if (((f & kNodeLeaf) != 0) == ((f & kNodeBranch) != 0)) return kReadFailed;
        if (n > kUsable / 8 || kSlotsStart + uint64_t(n) * 8 > heap || heap > kSlottedPage || used > kUsable)
            return kReadFailed;
        // Only neighbours share a key record, so each record is counted where its run starts;
        // a page whose records do not add up to the bytes in use is damaged.
        uint64_t recordBytes = 0;
        const uint32_t entry = layout->keyField + 4;
        std::vector<uint8_t> logical(size_t(n) * entry, 0);
        uint32_t previous = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t offset = framework::readU32LE(page.data() + kSlotsStart + i * 8);
            if (offset < heap || offset >= kSlottedPage) return kReadFailed;
            const uint32_t size = page[offset];
            if (size < 2 || offset + size > kSlottedPage || size - 2 > layout->keyField - 1) return kReadFailed;
            if (page[offset + size - 1] != 0) return kReadFailed;
            if (i == 0 || offset != previous) recordBytes += size;
            previous = offset;
            uint8_t* e = logical.data() + size_t(i) * entry;
            std::memcpy(e, page.data() + offset + 1, size - 2);
            std::memcpy(e + layout->keyField, page.data() + kSlotsStart + i * 8 + 4, 4);
        }
        if (used != uint64_t(n) * 8 + recordBytes) return kReadFailed;
        std::copy(page.begin(), page.begin() + kSlottedPage, page_.begin());
        logical_ = std::move(logical);
        return kOk;
    }
    void serialize(std::vector<uint8_t>& page) const override { page = page_; }
    void reset(uint32_t f) override {
        std::fill(page_.begin(), page_.end(), 0);
        framework::writeU32LE(page_.data() + 4, f);
        framework::writeU32LE(page_.data() + 12, kSlottedPage);
        logical_.clear();
        dirty = true;
    }

    uint32_t count() const override { return framework::readU32LE(page_.data()); }
    uint32_t flags() const override { return framework::readU32LE(page_.data() + 4); }
    void setFlags(uint32_t f) override {
        framework::writeU32LE(page_.data() + 4, f);
        dirty = true;
    }
    const uint8_t* entry(uint32_t pos) const override { return logical_.data() + size_t(pos - 1) * entryBytes(); }

    Result insertAt(uint32_t pos, const uint8_t* e) override {
        if (freeBytes() <= layout->refuseAtOrBelow) return kWriteFailed;
        return place(pos, e);
    }
    Result insertReplacing(uint32_t pos, const uint8_t* e) override { return place(pos, e); }
    void removeAt(uint32_t pos) override {
        const uint32_t n = count();
        const uint32_t offset = slotOffset(pos);
        const bool shared = (pos > 1 && slotOffset(pos - 1) == offset) || (pos < n && slotOffset(pos + 1) == offset);
        uint32_t used = framework::readU32LE(page_.data() + 8);
        if (!shared) {
            const uint32_t size = page_[offset];
            const uint32_t heap = framework::readU32LE(page_.data() + 12);
            std::memmove(page_.data() + heap + size, page_.data() + heap, offset - heap);
            std::memset(page_.data() + heap, 0, size);
            for (uint32_t i = 1; i <= n; ++i)
                if (slotOffset(i) < offset) setSlotOffset(i, slotOffset(i) + size);
            framework::writeU32LE(page_.data() + 12, heap + size);
            used -= size;
        }
        uint8_t* slots = page_.data() + kSlotsStart;
        std::memmove(slots + (pos - 1) * 8, slots + pos * 8, (n - pos) * 8);
        std::memset(slots + (n - 1) * 8, 0, 8);
        framework::writeU32LE(page_.data(), n - 1);
        framework::writeU32LE(page_.data() + 8, used - 8);
        logical_.erase(logical_.begin() + long(pos - 1) * entryBytes(), logical_.begin() + long(pos) * entryBytes());
        dirty = true;
    }
    void setChild(uint32_t pos, uint32_t c) override {
        framework::writeU32LE(page_.data() + kSlotsStart + (pos - 1) * 8 + 4, c);
        framework::writeU32LE(logical_.data() + size_t(pos - 1) * entryBytes() + layout->keyField, c);
        dirty = true;
    }
    void setSeparator(uint32_t pos, const uint8_t* key) override {
        const uint8_t* current = entry(pos);
        if (std::memcmp(current, key, layout->keyField) == 0) return;
        std::vector<uint8_t> e(key, key + layout->keyField);
        e.resize(layout->keyField + 4);
        std::memcpy(e.data() + layout->keyField, current + layout->keyField, 4);
        std::vector<uint8_t> old(current, current + entryBytes());
        removeAt(pos);
        // Replacing a separator must not fail on the refusal margin; only the page's real room
        // counts, and without it the old separator stays.
        if (place(pos, e.data()) != kOk) place(pos, old.data());
    }
    bool hasRoom() const override { return freeBytes() > layout->roomAbove; }
    bool mayOfferCarry() const override { return freeBytes() > layout->refuseAtOrBelow; }
    bool mayTakeCarry() const override { return freeBytes() > layout->roomAbove; }

private:
    uint32_t freeBytes() const { return kUsable - framework::readU32LE(page_.data() + 8); }
    uint32_t entryBytes() const { return layout->keyField + 4; }
    uint32_t slotOffset(uint32_t pos) const { return framework::readU32LE(page_.data() + kSlotsStart + (pos - 1) * 8); }
    void setSlotOffset(uint32_t pos, uint32_t o) { framework::writeU32LE(page_.data() + kSlotsStart + (pos - 1) * 8, o); }

    Result place(uint32_t pos, const uint8_t* e) {
        const uint32_t n = count();
        if (pos < 1 || pos > n + 1) return kWriteFailed;
        const std::size_t length = strnlen(reinterpret_cast<const char*>(e), layout->keyField - 1);
        const uint32_t used = framework::readU32LE(page_.data() + 8);
        uint32_t heap = framework::readU32LE(page_.data() + 12);
        uint32_t offset;
        uint32_t added = 8;
        if (pos > 1 && std::memcmp(entry(pos - 1), e, layout->keyField) == 0) {
            offset = slotOffset(pos - 1);
        } else {
            const uint32_t size = uint32_t(length + 2);
            if (kSlotsStart + (n + 1) * 8 + size > heap) return kWriteFailed;
            heap -= size;
            page_[heap] = uint8_t(size);
            std::memcpy(page_.data() + heap + 1, e, length);
            page_[heap + size - 1] = 0;
            framework::writeU32LE(page_.data() + 12, heap);
            offset = heap;
            added += size;
        }
        if (kSlotsStart + (n + 1) * 8 > heap) return kWriteFailed;
        uint8_t* slots = page_.data() + kSlotsStart;
        std::memmove(slots + pos * 8, slots + (pos - 1) * 8, (n - (pos - 1)) * 8);
        framework::writeU32LE(slots + (pos - 1) * 8, offset);
        std::memcpy(slots + (pos - 1) * 8 + 4, e + layout->keyField, 4);
        framework::writeU32LE(page_.data(), n + 1);
        framework::writeU32LE(page_.data() + 8, used + added);
        uint8_t logical[64] = {};
        std::memcpy(logical, e, length);
        std::memcpy(logical + layout->keyField, e + layout->keyField, 4);
        logical_.insert(logical_.begin() + long(pos - 1) * entryBytes(), logical, logical + entryBytes());
        dirty = true;
        return kOk;
    }

    std::vector<uint8_t> page_;
    std::vector<uint8_t> logical_;  // count entries of key field + value
};

}  // namespace

std::unique_ptr<TreeNode> makeSlottedNode(const TreeLayout* layout) { return std::make_unique<SlottedNode>(layout); }

}  // namespace poiengine
