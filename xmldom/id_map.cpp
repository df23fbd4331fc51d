#include "xmldom/id_map.h"

#include <algorithm>

namespace uDOX {
namespace {

// Slots in use are kept under three in four of the table: linear probing past that finds an
// absent value only after many steps.
bool Crowded(std::size_t occupied, std::size_t capacity) { return (occupied + 1) * 4 > capacity * 3; }

constexpr std::size_t kSmallestTable = 16;

// Tables go by powers of two and halfway between them (16, 24, 32, 48, ...), so that a full
// table has about a third less room to spare than doubling would leave it.
std::size_t NextTableSize(std::size_t capacity) {
    bool powerOfTwo = (capacity & (capacity - 1)) == 0;
    return powerOfTwo ? capacity + capacity / 2 : capacity / 3 * 4;
}

// A slot index from the hash's top bits, for a table of any size.
std::size_t HomeSlot(uint32_t hash, std::size_t capacity) {
    return static_cast<std::size_t>((static_cast<uint64_t>(hash) * capacity) >> 32);
}

template <typename Unit>
uint32_t HashUnits(const Unit* units, std::size_t size) {
    // FNV-1a over the units, then mixed so that values differing in their last units spread over
    // the low bits the table is indexed by.
    uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ units[i]) * 16777619u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

bool SameUnits(const ValueText& a, const ValueText& b) {
    if (a.size() != b.size()) return false;
    if (a.IsNarrow() == b.IsNarrow())
        return std::equal(static_cast<const uint8_t*>(a.Data()),
                          static_cast<const uint8_t*>(a.Data()) + a.size() * (a.IsNarrow() ? 1 : 2),
                          static_cast<const uint8_t*>(b.Data()));
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

uint32_t IdMap::Hash(const ValueText& value) {
    if (value.IsNarrow()) return HashUnits(static_cast<const uint8_t*>(value.Data()), value.size());
    return HashUnits(static_cast<const char16_t*>(value.Data()), value.size());
}

ValueText IdMap::Key(const Slot& slot) const {
    if (slot.key == kInFirstNode) return slot.nodes.front()->GetValueView();
    const char16_t* at = keys_.get() + slot.key;
    std::size_t length = static_cast<std::size_t>(at[0]) | static_cast<std::size_t>(at[1]) << 16;
    return {at + 2, length};
}

IdMap::Slot* IdMap::Lookup(const ValueText& value, uint32_t hash, Slot** vacant, const Node* skip) const {
    if (vacant) *vacant = nullptr;
    if (capacity_ == 0) return nullptr;
    for (std::size_t i = HomeSlot(hash, capacity_);; i = i + 1 == capacity_ ? 0 : i + 1) {
        Slot& slot = slots_[i];
        if (slot.key == kEmpty) {
            if (vacant && !*vacant) *vacant = &slot;
            return nullptr;
        }
        if (slot.key == kRemoved) {
            if (vacant && !*vacant) *vacant = &slot;
        } else if (slot.hash == hash && (!skip || slot.nodes.front() != skip) && SameUnits(value, Key(slot))) {
            return &slot;
        }
    }
}

IdMap::Slot& IdMap::Insert(const ValueText& value, uint32_t hash, Slot* vacant, Node* node, bool ownValue) {
    if (!vacant || (vacant->key == kEmpty && Crowded(occupied_, capacity_))) {
        Rebuild(std::max(kSmallestTable, Crowded(count_, capacity_) ? NextTableSize(capacity_) : capacity_));
        Lookup(value, hash, &vacant);
    }
    if (vacant->key == kEmpty) ++occupied_;
    ++count_;
    vacant->hash = hash;
    vacant->nodes.push_back(node);
    if (ownValue && SameUnits(value, node->GetValueView())) {
        vacant->key = kInFirstNode;
        return *vacant;
    }
    vacant->key = static_cast<uint32_t>(keysUsed_);
    char16_t* out = AppendKeyUnits(2 + value.size());
    out[0] = static_cast<char16_t>(value.size() & 0xFFFF);
    out[1] = static_cast<char16_t>(value.size() >> 16);
    value.CopyTo(out + 2);
    return *vacant;
}

void IdMap::Erase(Slot& slot) {
    if (slot.key != kInFirstNode) unusedUnits_ += 2 + Key(slot).size();
    slot.key = kRemoved;
    slot.nodes.clear();
    --count_;
    // Values entered and removed over and over (attributes edited) would grow the key buffer
    // without end: it is made again once most of it is unused.
    if (unusedUnits_ > 4096 && unusedUnits_ * 2 > keysUsed_) Rebuild(capacity_);
}

char16_t* IdMap::AppendKeyUnits(std::size_t units) {
    if (keysUsed_ + units > keysCapacity_) {
        std::size_t capacity = std::max({keysUsed_ + units, keysCapacity_ * 2, std::size_t{256}});
        std::unique_ptr<char16_t[]> grown(new char16_t[capacity]);
        std::copy(keys_.get(), keys_.get() + keysUsed_, grown.get());
        keys_ = std::move(grown);
        keysCapacity_ = capacity;
    }
    char16_t* at = keys_.get() + keysUsed_;
    keysUsed_ += units;
    return at;
}

void IdMap::Rebuild(std::size_t capacity) {
    while (Crowded(count_, capacity)) capacity = NextTableSize(capacity);
    std::unique_ptr<Slot[]> old = std::move(slots_);
    std::size_t oldCapacity = capacity_;
    slots_ = std::make_unique<Slot[]>(capacity);
    capacity_ = capacity;
    occupied_ = count_;
    // The values keep their places in the key buffer unless most of it is unused.
    bool compact = unusedUnits_ > 0;
    std::unique_ptr<char16_t[]> oldKeys;
    if (compact) {
        oldKeys = std::move(keys_);
        keysCapacity_ = keysUsed_ - unusedUnits_;
        keys_.reset(new char16_t[keysCapacity_]);
        keysUsed_ = 0;
        unusedUnits_ = 0;
    }
    for (std::size_t i = 0; i < oldCapacity; ++i) {
        Slot& from = old[i];
        if (from.key >= kRemoved) continue;
        std::size_t j = HomeSlot(from.hash, capacity);
        while (slots_[j].key != kEmpty) j = j + 1 == capacity ? 0 : j + 1;
        Slot& to = slots_[j];
        to.hash = from.hash;
        to.key = from.key;
        if (compact && from.key != kInFirstNode) {
            to.key = static_cast<uint32_t>(keysUsed_);
            const char16_t* at = oldKeys.get() + from.key;
            std::size_t length = static_cast<std::size_t>(at[0]) | static_cast<std::size_t>(at[1]) << 16;
            std::copy(at, at + 2 + length, AppendKeyUnits(2 + length));
        }
        to.nodes.swap(from.nodes);
    }
}

bool IdMap::Enter(const ValueText& value, Node* node, bool ownValue) {
    Settle();
    uint32_t hash = Hash(value);
    Slot* vacant;
    if (Lookup(value, hash, &vacant)) return false;
    Insert(value, hash, vacant, node, ownValue);
    return true;
}

void IdMap::AddReference(const ValueText& value, Node* node) {
    // Only a table with no reference listed takes one directly, so that every value's attributes
    // stay in the order they came.
    if (capacity_ == 0 || !waiting_.empty()) {
        waiting_.push_back(node);
        return;
    }
    // An attribute leaves its old entry before it enters a new one, so it is never here twice.
    EnterReference(value, node);
}

void IdMap::EnterReference(const ValueText& value, Node* node) {
    uint32_t hash = Hash(value);
    Slot* vacant;
    if (Slot* slot = Lookup(value, hash, &vacant))
        slot->nodes.push_back(node);
    else
        Insert(value, hash, vacant, node, true);
}

void IdMap::PlaceWaiting() {
    NodeSequence waiting;
    waiting.swap(waiting_);
    waiting.ForEach([this](Node* node) { EnterReference(node->GetValueView(), node); });
}

void IdMap::Remove(std::u16string_view value) {
    Settle();
    ValueText text(value);
    if (Slot* slot = Lookup(text, Hash(text), nullptr)) Erase(*slot);
}

void IdMap::RemoveNode(std::u16string_view value, Node* node) {
    Settle();
    if (capacity_ == 0) return;
    // Found by the node, not by comparing values: an entry kept in its first node compares
    // through the value that node has now, which may already be a new one.
    ValueText text(value);
    uint32_t hash = Hash(text);
    for (std::size_t i = HomeSlot(hash, capacity_); slots_[i].key != kEmpty; i = i + 1 == capacity_ ? 0 : i + 1) {
        Slot& slot = slots_[i];
        if (slot.key == kRemoved || slot.hash != hash) continue;
        bool held = std::find(slot.nodes.begin(), slot.nodes.end(), node) != slot.nodes.end();
        if (!held || (slot.key != kInFirstNode && !SameUnits(text, Key(slot)))) continue;
        slot.nodes.Remove(node);
        if (slot.nodes.empty()) Erase(slot);
        return;
    }
}

Node* IdMap::FindOtherThan(std::u16string_view value, const Node* self) {
    Settle();
    ValueText text(value);
    Slot* slot = Lookup(text, Hash(text), nullptr, self);
    return slot && !slot->nodes.empty() ? slot->nodes.front() : nullptr;
}

Node* IdMap::Find(const ValueText& value) {
    Settle();
    Slot* slot = Lookup(value, Hash(value), nullptr);
    return slot && !slot->nodes.empty() ? slot->nodes.front() : nullptr;
}

void IdMap::Clear() {
    slots_.reset();
    capacity_ = 0;
    count_ = 0;
    occupied_ = 0;
    keys_.reset();
    keysUsed_ = 0;
    keysCapacity_ = 0;
    unusedUnits_ = 0;
    waiting_.clear();
}

}  // namespace uDOX
