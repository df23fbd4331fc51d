#pragma once
// A map from an address to a small value, in one array probed linearly and kept at most half
// full: a lookup is a multiplication and a compare or two. For the lookups a load makes per
// element or attribute by the address of a shared object (a name table copy, a declaration).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace uDOX {

template <class Key, class Value>
class PointerMap {
public:
    // Keeps the value already there, as emplace does.
    void Emplace(const Key* key, Value value) {
        if (!Find(key)) Set(key, value);
    }
    void Set(const Key* key, Value value) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        Slot& slot = slots_[Probe(key)];
        if (!slot.key) ++count_;
        slot = {key, value};
    }
    const Value* Find(const Key* key) const {
        if (slots_.empty()) return nullptr;
        const Slot& slot = slots_[Probe(key)];
        return slot.key ? &slot.value : nullptr;
    }

private:
    struct Slot {
        const Key* key = nullptr;
        Value value{};
    };
    // The slot of the key, or the free one where it would go.
    std::size_t Probe(const Key* key) const {
        // The top bits of the multiplied address: they depend on all of its bits.
        std::size_t mask = slots_.size() - 1;
        std::size_t i = static_cast<std::size_t>((static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) *
                                                  0x9E3779B97F4A7C15ull) >> shift_);
        while (slots_[i].key && slots_[i].key != key) i = (i + 1) & mask;
        return i;
    }
    void Grow() {
        std::vector<Slot> old(std::max<std::size_t>(16, slots_.size() * 2));
        old.swap(slots_);
        shift_ = 64;
        for (std::size_t size = slots_.size(); size > 1; size >>= 1) --shift_;
        for (const Slot& slot : old)
            if (slot.key) slots_[Probe(slot.key)] = slot;
    }
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    unsigned shift_ = 64;  // 64 less the bits of the table's size
};

}  // namespace uDOX
