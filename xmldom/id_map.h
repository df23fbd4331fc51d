#pragma once
// The ID and IDREF maps of a document: from a value to the attributes that carry it.
//
// A validating load enters every ID and IDREF value it reads, so an entry costs no allocation of
// its own: entries sit in one open-addressed table (linear probing, each slot keeping the hash of
// its value) and the attributes of a value in a compact list (one entry is no allocation either).
// An entry whose first node is an attribute the map entered under its own value is compared
// through that attribute; other values are copied into one buffer of code units.
//
// References are only listed as they come (AddReference) and placed in the table when something
// first asks the map: a load ends by checking its references against the ID map, which the list
// answers as well, and a document nobody edits never pays for a table of them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "xmldom/node.h"

namespace uDOX {

// Nodes kept in the order they came, in pieces that never move: the list grows without copying
// what it holds and keeps at most one piece's room to spare.
class NodeSequence {
public:
    bool empty() const { return pieces_.empty(); }
    void push_back(Node* node) {
        if (pieces_.empty() || used_ == PieceSize(pieces_.size() - 1)) {
            pieces_.emplace_back(new Node*[PieceSize(pieces_.size())]);
            used_ = 0;
        }
        pieces_.back()[used_++] = node;
    }
    template <typename Visit>
    void ForEach(Visit visit) const {
        for (std::size_t i = 0; i < pieces_.size(); ++i) {
            std::size_t count = i + 1 == pieces_.size() ? used_ : PieceSize(i);
            for (std::size_t j = 0; j < count; ++j) visit(pieces_[i][j]);
        }
    }
    void clear() {
        pieces_.clear();
        pieces_.shrink_to_fit();
        used_ = 0;
    }
    void swap(NodeSequence& other) noexcept {
        pieces_.swap(other.pieces_);
        std::swap(used_, other.used_);
    }

private:
    // Small lists (a document built by hand) stay small; long ones (a load) go by 1024.
    static std::size_t PieceSize(std::size_t index) { return index < 6 ? std::size_t{16} << index : 1024; }
    std::vector<std::unique_ptr<Node*[]>> pieces_;
    std::size_t used_ = 0;  // entries in the last piece
};

class IdMap {
public:
    IdMap() = default;
    IdMap(const IdMap&) = delete;
    IdMap& operator=(const IdMap&) = delete;

    // Inserts when the value is absent; answers whether it was inserted.
    bool Add(std::u16string_view value, Node* node) { return Enter(ValueText(value), node, false); }
    // Erases every entry of that value.
    void Remove(std::u16string_view value);
    // The node, or null.
    Node* Find(std::u16string_view value) { return Find(ValueText(value)); }
    Node* Find(const ValueText& value);
    bool Empty() const { return count_ == 0 && waiting_.empty(); }
    // Calls visit(value, nodes) for every value held, in no particular order; the map must not
    // change meanwhile.
    template <typename Visit>
    void ForEach(Visit visit) {
        Settle();
        DOMString units;
        for (std::size_t i = 0; i < capacity_; ++i) {
            if (slots_[i].key >= kRemoved) continue;
            ValueText value = Key(slots_[i]);
            if (value.IsNarrow()) units = value.str();
            visit(value.IsNarrow() ? std::u16string_view(units)
                                   : std::u16string_view(static_cast<const char16_t*>(value.Data()), value.size()),
                  static_cast<const CompactNodeList&>(slots_[i].nodes));
        }
    }
    // Calls visit(node) for every attribute held, placed or listed, without placing any.
    template <typename Visit>
    void ForEachNode(Visit visit) const {
        waiting_.ForEach(visit);
        for (std::size_t i = 0; i < capacity_; ++i)
            if (slots_[i].key < kRemoved)
                for (Node* node : slots_[i].nodes) visit(node);
    }
    // The references not yet placed in the table, in the order they were entered; while any are
    // listed, the table holds none (see Settle).
    const NodeSequence& Waiting() const { return waiting_; }

private:
    friend class Attr;
    friend class Document;
    // An attribute entering under its own value (the maps' own use).
    bool Add(const ValueText& value, Node* node) { return Enter(value, node, true); }
    // `ownValue`: the node is an attribute entered under its own value, which only changes through
    // Attr::SetValue, so the entry may compare through it.
    bool Enter(const ValueText& value, Node* node, bool ownValue);
    // Every attribute that refers to one value is kept, so the value stays checked while any of
    // them lives; Find answers the first.
    void AddReference(const ValueText& value, Node* node);
    void AddReference(std::u16string_view value, Node* node) { AddReference(ValueText(value), node); }
    // Takes `node` out of the entry it was entered in under `value`, whatever its value is now.
    void RemoveNode(std::u16string_view value, Node* node);
    // The node held under the value, passing over an entry `self` holds: an attribute asking
    // while its value changes holds an entry of its old value, compared through its new one.
    Node* FindOtherThan(std::u16string_view value, const Node* self);
    void Clear();
    // Places the listed references in the table, in the order they came. A listed attribute is
    // found by its value when it is placed, so its value must not change before (Attr::SetValue
    // settles the map first).
    void Settle() {
        if (!waiting_.empty()) PlaceWaiting();
    }
    void PlaceWaiting();
    // Enters a reference under its value: in the value's list, or as a new entry.
    void EnterReference(const ValueText& value, Node* node);

    static constexpr uint32_t kEmpty = UINT32_MAX;
    static constexpr uint32_t kRemoved = UINT32_MAX - 1;
    static constexpr uint32_t kInFirstNode = UINT32_MAX - 2;
    struct Slot {
        uint32_t hash = 0;
        // Where the value starts in keys_ (its length in two units, then its units), or
        // kInFirstNode, kEmpty or kRemoved.
        uint32_t key = kEmpty;
        CompactNodeList nodes;
    };
    static uint32_t Hash(const ValueText& value);
    ValueText Key(const Slot& slot) const;
    // The slot of the value, or null; without it, where it would go. A slot whose first node is
    // `skip` is passed over.
    Slot* Lookup(const ValueText& value, uint32_t hash, Slot** vacant, const Node* skip = nullptr) const;
    // Enters the value with `node` as its first attribute (see Enter for `ownValue`).
    Slot& Insert(const ValueText& value, uint32_t hash, Slot* vacant, Node* node, bool ownValue);
    void Erase(Slot& slot);
    // Makes the table at least `capacity` slots (see NextTableSize) and the key buffer hold live
    // values only.
    void Rebuild(std::size_t capacity);

    std::unique_ptr<Slot[]> slots_;
    std::size_t capacity_ = 0;
    std::size_t count_ = 0;     // values held
    std::size_t occupied_ = 0;  // slots not empty: values held and removed ones
    // Room for `units` more units at the end of the key buffer.
    char16_t* AppendKeyUnits(std::size_t units);
    std::unique_ptr<char16_t[]> keys_;
    std::size_t keysUsed_ = 0;
    std::size_t keysCapacity_ = 0;
    std::size_t unusedUnits_ = 0;  // units of keys_ no value held uses any more
    NodeSequence waiting_;
};

}  // namespace uDOX
