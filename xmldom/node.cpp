#include "xmldom/node.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "xmldom/document.h"
#include "xmldom/element.h"
#include "xmldom/node_arena.h"
#include "xmldom/node_factory.h"
#include "xmldom/string_table.h"

namespace uDOX {
namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

// Which node types may be children of which, indexed by parent type and child type (0 to 18).
struct ChildTable {
    bool allowed[19][19] = {};
    constexpr ChildTable() {
        auto allow = [this](int parent, std::initializer_list<int> kids) {
            for (int k : kids) allowed[parent][k] = true;
        };
        allow(ELEMENT_NODE, {1, 3, 4, 5, 7, 8});
        allow(ATTRIBUTE_NODE, {3, 5});
        allow(ENTITY_REFERENCE_NODE, {1, 3, 4, 5, 7, 8});
        allow(DOCUMENT_NODE, {1, 7, 8, 9, 10, 18});
        allow(DOCUMENT_TYPE_NODE, {6, 8, 12, 13, 17});
        allow(DOCUMENT_FRAGMENT_NODE, {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
        allow(ELEMENT_DEFINITION_NODE, {16, 17});
        allow(MODEL_GROUP_NODE, {14, 15, 16});
        allow(ATTRIBUTE_DEFINITION_NODE, {2});
        allow(EXTERNAL_DOCUMENT_NODE, {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
    }
};
constexpr ChildTable kChildTable;

}  // namespace

bool IsChildTypeAllowed(uint16_t parent, uint16_t child) {
    return parent < 19 && child < 19 && kChildTable.allowed[parent][child];
}

void* Node::operator new(std::size_t size) { return NodeArena::Allocate(size); }

void Node::operator delete(void* node) noexcept { NodeArena::Free(node); }

Node::Node(uint16_t type) : inArena_(NodeArena::IsLatestArenaBlock(this) ? 1 : 0), type_(static_cast<uint8_t>(type)) {}

Node::Node(const Node& source)
    : deepClone_(source.deepClone_),
      kindFlag_(source.kindFlag_),
      inArena_(NodeArena::IsLatestArenaBlock(this) ? 1 : 0),
      type_(source.type_),
      line_(source.line_),
      link_{.owner = source.GetOwnerDocument()} {
    SetValueUnchecked(source.GetValueView());
    // A copy is no particle anyone was matched to.
    if (source.notedAside_ && !source.isParent_) NoteName(source.CharacterDataName());
}

Node::~Node() {
    if (ownerAside_) DropAside();
    if (notedAside_) isParent_ ? DropParticleNumber() : DropAsideName();
    FreeValue();
    NodeArena::Leaving(this, inArena_ != 0);
}

const CompactNodeList Node::kNoChildren;

ParentNode::ParentNode(const ParentNode& source)
    : Node(source), name_(source.name_), depth_(source.depth_), kindBits_(source.kindBits_) {
    isParent_ = 1;
    if (!source.deepClone_) return;
    try {
        for (Node* child : source.children_) {
            Node* copy = child->CloneNode(true, nullptr);
            try {
                AppendOne(copy);
            } catch (...) {
                delete copy;
                throw;
            }
        }
    } catch (...) {
        // The destructor does not run for a half-built copy: free what was appended (the
        // Node part's own destructor does run).
        for (Node* child : children_) delete child;
        children_.clear();
        NoteChildOrderChanged();
        throw;
    }
}

ParentNode::~ParentNode() {
    NoteChildOrderChanged();
    DeleteAll(children_);
}

struct ParentNode::Forgotten {
    const Node* arenaNode = nullptr;  // a node of the arena the count is for
    int64_t count = 0;
    void Add(const Node* node) {
        if (count > 0 && !NodeArena::SameArena(node, arenaNode)) Flush();
        arenaNode = node;
        ++count;
    }
    void Flush() {
        if (count > 0) NodeArena::ForgetNodes(arenaNode, count);
        count = 0;
    }
};

// Only the library's own kinds are known to keep nothing else: a factory may make subclasses.
// Their type records are compared by address, which is cheap; a record of another copy of the
// library only sends its node the long way.
bool ParentNode::NeedsNoDestructor(const Node* node) {
    if (!node->inArena_ || node->ownerAside_ || node->notedAside_ || (node->valueOnHeap_ && !node->valueShared_))
        return false;
    const std::type_info* type = &typeid(*node);
    if (type == &typeid(Text)) return true;
    if (type == &typeid(Element))
        return !node->kindFlag_ && !node->attributes_.OwnsBlock() &&
               !static_cast<const ParentNode*>(node)->children_.OwnsBlock();
    if (type == &typeid(Attr))
        return !static_cast<const Attr*>(node)->IsRegistered() &&
               !static_cast<const ParentNode*>(node)->children_.OwnsBlock();
    return type == &typeid(Comment) || type == &typeid(CDATASection);
}

void ParentNode::DeleteAll(const CompactNodeList& list) noexcept {
    Forgotten forgotten;
    DeleteAll(list, forgotten);
    forgotten.Flush();
}

void ParentNode::DeleteAll(const CompactNodeList& list, Forgotten& forgotten) noexcept {
    for (Node* child : list) {
        if (!NeedsNoDestructor(child)) {
            delete child;
            continue;
        }
        // Leaves (texts, empty elements, attributes with their value kept in the node) are many.
        if (child->isParent_ && !static_cast<ParentNode*>(child)->children_.empty())
            DeleteAll(static_cast<ParentNode*>(child)->children_, forgotten);
        if (child->type_ == ELEMENT_NODE)
            for (Attr* attr : child->attributes_) {
                if (!NeedsNoDestructor(attr)) {
                    delete attr;
                    continue;
                }
                if (!static_cast<ParentNode*>(attr)->children_.empty())
                    DeleteAll(static_cast<ParentNode*>(attr)->children_, forgotten);
                forgotten.Add(attr);
            }
        forgotten.Add(child);
    }
}

void Node::FreeValue() noexcept {
    if (valueOnHeap_ && !valueShared_) ::operator delete(static_cast<void*>(value_));
    value_ = nullptr;
    valueOnHeap_ = 0;
    valueShared_ = 0;
    valueNarrow_ = 0;
}

namespace {

bool IsBlankUnit(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// Writes `size` units at `out`: a byte each when `narrow` (every unit then fits one), else UTF-16.
template <typename Unit>
void WriteUnits(uint8_t* out, const Unit* units, std::size_t size, bool narrow) {
    if (narrow) {
        for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(units[i]);
    } else if constexpr (sizeof(Unit) == sizeof(char16_t)) {
        std::memcpy(out, units, size * sizeof(char16_t));
    }
}

}  // namespace

// Inlined into the first store, for a non-empty text of a load that starts blank: it runs for
// about half the texts of a load.
[[gnu::always_inline]] inline Node::ValueBlock* Node::SharedBlank(ValueText text) {
    constexpr std::size_t kLongest = 16;
    std::size_t size = text.size();
    if (size > kLongest) return nullptr;
    // The slot goes by what tells the usual blanks apart (a line end, then an indentation). A
    // block is only ever made of blanks, so a text equal to the one in its slot is blank too.
    void** slot = NodeArena::SharedSlot(this, size * 7 + text[size - 1]);
    if (!slot) return nullptr;
    // Shared blocks hold UTF-16 units, laid out as any arena block.
    auto* block = static_cast<ValueBlock*>(*slot);
    // ValueText's own comparison, not memcmp over Data(): with the sanitizers GCC follows the wide
    // branch of an inlined narrow text, sees its null units and stops the build.
    if (block && block->size == size &&
        text == std::u16string_view(reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(block) + kUnitsAt),
                                    size))
        return block;
    return NewSharedBlank(text, slot);
}

// Out of line: a load meets a few blanks thousands of times each, and SharedBlank's own path
// then does without the registers this one takes.
[[gnu::noinline]] Node::ValueBlock* Node::NewSharedBlank(ValueText text, void** slot) {
    for (char16_t c : text)
        if (!IsBlankUnit(c)) return nullptr;
    auto* block = static_cast<ValueBlock*>(NodeArena::TakeBeside(this, kUnitsAt + text.size() * sizeof(char16_t)));
    if (!block) return nullptr;
    block->size = static_cast<uint32_t>(text.size());
    text.CopyTo(reinterpret_cast<char16_t*>(reinterpret_cast<char*>(block) + kUnitsAt));
    *slot = block;
    return block;
}

namespace {

bool FitsBytes(ValueText text) {
    if (text.IsNarrow()) return true;
    // Every unit is looked at: the loop without an exit on the way goes many units a step.
    const auto* units = static_cast<const char16_t*>(text.Data());
    // A text of kana and kanji mostly shows it in its first unit.
    if (text.size() > 0 && units[0] > 0xFF) return false;
    char16_t all = 0;
    for (std::size_t i = 0; i < text.size(); ++i) all |= units[i];
    return all <= 0xFF;
}

}  // namespace

void Node::StoreValue(ValueText head, std::u16string_view tail, bool growing) {
    std::size_t size = head.size() + tail.size();
    if (size == 0) {
        FreeValue();
        return;
    }
    if (size > UINT32_MAX) throw std::length_error("node value too long");
    if (!growing && tail.empty()) {
        // A value written once (nearly every value a load makes) is kept as a first value is,
        // once the old one has gone; a head that views the old value is copied out first.
        if (ViewsOwnValue(head)) {
            const DOMString copy = head.str();
            FreeValue();
            StoreFirstValue(ValueText(copy));
        } else {
            FreeValue();
            StoreFirstValue(head);
        }
        return;
    }
    if (ValueInline() && GrowInPlace(head, tail)) return;
    auto arenaBytes = [](std::size_t units) { return kUnitsAt + units * sizeof(char16_t); };
    // Appends grow a UTF-16 value in place where they can; a narrow one is widened.
    bool wide = value_ && !valueNarrow_ && !ValueInline() && !valueShared_;
    auto* chars = wide ? const_cast<char16_t*>(WideUnits()) : nullptr;
    bool extendsCurrent = chars && !head.IsNarrow() && head.size() == value_->size && head.Data() == chars;
    if (extendsCurrent &&
        (valueOnHeap_ ? size <= value_->capacity
                      : NodeArena::ExtendBeside(this, value_, arenaBytes(value_->size), arenaBytes(size)))) {
        std::copy(tail.begin(), tail.end(), chars + head.size());
        value_->size = static_cast<uint32_t>(size);
        return;
    }
    // In the arena the block is exact: a later append finds it last and grows it there.
    void* memory = inArena_ ? NodeArena::TakeBeside(this, arenaBytes(size)) : nullptr;
    bool onHeap = memory == nullptr;
    std::size_t capacity = growing ? std::max<std::size_t>(size, std::min<std::size_t>(2 * size, UINT32_MAX)) : size;
    if (onHeap) memory = ::operator new(kHeapWideUnitsAt + capacity * sizeof(char16_t));
    auto* block = static_cast<ValueBlock*>(memory);
    block->size = static_cast<uint32_t>(size);
    if (onHeap) block->capacity = static_cast<uint32_t>(capacity);
    // The parts may view the old value: copy before it goes.
    char16_t* out = reinterpret_cast<char16_t*>(static_cast<char*>(memory) + (onHeap ? kHeapWideUnitsAt : kUnitsAt));
    head.CopyTo(out);
    std::copy(tail.begin(), tail.end(), out + head.size());
    FreeValue();
    value_ = block;
    valueOnHeap_ = onHeap ? 1 : 0;
}

bool Node::GrowInPlace(const ValueText& head, std::u16string_view tail) {
    // Only a value StoreRunningOn kept is known to have nothing of its node's class behind it:
    // every UTF-16 value in the word is one, and so is a narrow one too long for the word; a
    // shorter narrow one may be any node's.
    const std::size_t size = InPlace()[0];
    const bool narrow = valueNarrow_ != 0;
    if ((narrow && size <= kInlineUnits) || !inArena_) return false;
    const std::size_t grown = size + tail.size();
    if (grown > kLongestInPlace || head.size() != size || head.IsNarrow() != narrow ||
        head.Data() != InPlace() + (narrow ? 1 : 2) || (narrow && !FitsBytes(ValueText(tail))))
        return false;
    if (!NodeArena::ExtendBeside(this, this, std::max(sizeof(Node), RunOnEnd(size, narrow)), RunOnEnd(grown, narrow)))
        return false;
    WriteUnits(InPlace() + InPlaceBytes(size, narrow), tail.data(), tail.size(), narrow);
    InPlace()[0] = static_cast<uint8_t>(grown);
    return true;
}

bool Node::ViewsOwnValue(const ValueText& text) const {
    if (!value_ && !ValueInline()) return false;
    const auto* from = reinterpret_cast<const char*>(ValueInline() ? static_cast<const void*>(InPlace()) : value_);
    const std::size_t bytes = ValueInline() ? std::max(sizeof(inline_), InPlaceBytes(InPlace()[0], valueNarrow_))
                                            : (valueOnHeap_ ? kHeapWideUnitsAt : kUnitsAt) +
                                                  value_->size * (valueNarrow_ ? 1 : sizeof(char16_t));
    const auto at = reinterpret_cast<uintptr_t>(text.Data());
    return at >= reinterpret_cast<uintptr_t>(from) && at < reinterpret_cast<uintptr_t>(from) + bytes;
}

template <typename Unit>
void Node::StoreFirstUnits(const Unit* units, std::size_t size, bool runOn) {
    if (size == 0) return;
    if (size > UINT32_MAX) throw std::length_error("node value too long");
    const ValueText text(units, size);
    // Shared when blank, else a byte per unit when it can, in the node's word when short, else in
    // an exact block beside the node.
    if (inArena_ && IsBlankUnit(units[0])) {
        if (ValueBlock* shared = SharedBlank(text)) {
            value_ = shared;
            valueShared_ = 1;
            return;
        }
    }
    const bool narrow = FitsBytes(text);
    if (narrow && size <= kInlineUnits) {
        inline_[0] = static_cast<uint8_t>(size);
        for (std::size_t i = 0; i < size && i < kInlineUnits; ++i) inline_[i + 1] = static_cast<uint8_t>(units[i]);
        valueOnHeap_ = valueShared_ = valueNarrow_ = 1;
        return;
    }
    if (runOn && inArena_ && size <= kLongestInPlace) {
        if (NodeArena::ExtendBeside(this, this, sizeof(Node), RunOnEnd(size, narrow))) {
            InPlace()[0] = static_cast<uint8_t>(size);
            WriteUnits(InPlace() + InPlaceBytes(0, narrow), units, size, narrow);
            valueOnHeap_ = valueShared_ = 1;
            valueNarrow_ = narrow ? 1 : 0;
            return;
        }
    }
    void* memory = inArena_ ? NodeArena::TakeBeside(this, kUnitsAt + size * (narrow ? 1 : sizeof(char16_t))) : nullptr;
    bool onHeap = memory == nullptr;
    if (onHeap) memory = ::operator new(narrow ? kUnitsAt + size : kHeapWideUnitsAt + size * sizeof(char16_t));
    auto* block = static_cast<ValueBlock*>(memory);
    block->size = static_cast<uint32_t>(size);
    const bool wideOnHeap = onHeap && !narrow;
    if (wideOnHeap) block->capacity = static_cast<uint32_t>(size);
    WriteUnits(static_cast<uint8_t*>(memory) + (wideOnHeap ? kHeapWideUnitsAt : kUnitsAt), units, size, narrow);
    value_ = block;
    valueOnHeap_ = onHeap ? 1 : 0;
    valueNarrow_ = narrow ? 1 : 0;
}

void Node::StoreFirstValue(std::u16string_view text) { StoreFirstUnits(text.data(), text.size()); }

void Node::StoreRunningOn(std::u16string_view text) { StoreFirstUnits(text.data(), text.size(), true); }

void Node::StoreFirstValue(const ValueText& text) {
    if (text.IsNarrow()) StoreFirstUnits(static_cast<const uint8_t*>(text.Data()), text.size());
    else StoreFirstUnits(static_cast<const char16_t*>(text.Data()), text.size());
}

void Node::SetNameUnchecked(const DOMString& name) {
    if (isParent_)
        static_cast<ParentNode*>(this)->name_ = StringTable::Number(name);
    else
        NoteName(StringTable::Number(name));
}

void Node::SetNodeName(const DOMString& name) { SetNameUnchecked(name); }

NamedNodeMap* Node::GetAttributes() { return nullptr; }

namespace {

// Elements keep the particle they were matched to as a number: a validating load matches nearly
// every element, and a pointer would make every element a word larger. A particle is numbered
// when first matched and leaves the table when it goes. Its number is given again only after
// many more have gone, so an element that outlived its particle answers null, not another one.
struct ParticleNumbers {
    static constexpr std::size_t kResting = 4096;  // numbers of gone particles kept unused
    std::mutex lock;
    std::vector<Node*> particles{nullptr};  // by number; 0 stands for none
    std::unordered_map<const Node*, uint32_t> numbers;
    std::deque<uint32_t> unused;  // oldest first
};

// Counts the particles that went, so a thread's remembered numbers are known to be stale.
std::atomic<uint64_t> particleDepartures{0};

ParticleNumbers& Particles() {
    static ParticleNumbers* table = new ParticleNumbers;  // never destroyed: nodes freed at exit still reach it
    return *table;
}

// The particle's number below `limit`, given now (`added`) if it had none. Out of line: a load's
// elements find theirs in the thread's memory (see Node::SetMatchedParticle), and this keeps the
// lock out of that path's code.
[[gnu::noinline, gnu::cold]] uint32_t NumberParticle(Node* particle, std::size_t limit, bool& added) {
    ParticleNumbers& table = Particles();
    std::lock_guard<std::mutex> guard(table.lock);
    auto [it, inserted] = table.numbers.try_emplace(particle, 0);
    added = inserted;
    if (inserted) {
        bool fresh = table.particles.size() < limit;
        if (!table.unused.empty() && (table.unused.size() > ParticleNumbers::kResting || !fresh)) {
            it->second = table.unused.front();
            table.unused.pop_front();
            table.particles[it->second] = particle;
        } else if (fresh) {
            it->second = static_cast<uint32_t>(table.particles.size());
            table.particles.push_back(particle);
        } else {
            table.numbers.erase(it);
            throw std::length_error("too many matched particles");
        }
    }
    return it->second;
}

}  // namespace

Node* Node::GetMatchedParticle() const {
    if (type_ != ELEMENT_NODE) return nullptr;
    uint32_t number = static_cast<const ParentNode*>(this)->KindBits();
    if (number == 0) return nullptr;
    ParticleNumbers& table = Particles();
    std::lock_guard<std::mutex> guard(table.lock);
    return table.particles[number];
}

void Node::SetMatchedParticle(Node* particle) {
    // Only elements are matched against a content model.
    if (type_ != ELEMENT_NODE) return;
    auto* element = static_cast<ParentNode*>(this);
    if (!particle || !particle->isParent_) {
        element->SetKindBits(0);
        return;
    }
    // The elements of a load match the same few particles over and over: each thread remembers
    // the numbers it met last, until a particle goes. Two ways per set, so that two particles
    // of one model that hash alike do not keep evicting each other (and taking the lock).
    struct Remembered {
        const Node* particle;
        uint32_t number;
    };
    struct Memory {
        uint64_t since;  // particleDepartures when the slots were filled
        Remembered sets[16][2];  // the one met last first
    };
    thread_local Memory memory = {};
    uint64_t departures = particleDepartures.load(std::memory_order_acquire);
    if (departures != memory.since) memory = Memory{departures, {}};
    uint64_t hash = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(particle)) * 0x9E3779B97F4A7C15ull;
    Remembered* set = memory.sets[hash >> 60];
    if (set[0].particle != particle && set[1].particle == particle) std::swap(set[0], set[1]);
    Remembered& slot = set[0];
    if (slot.particle != particle) {
        set[1] = set[0];
        bool added = false;
        slot = {particle, NumberParticle(particle, ParentNode::kKindBitsLimit, added)};
        if (added) particle->notedAside_ = 1;
    }
    element->SetKindBits(slot.number);
}

void Node::DropParticleNumber() noexcept {
    ParticleNumbers& table = Particles();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.numbers.find(this);
    if (it != table.numbers.end()) {
        table.particles[it->second] = nullptr;
        table.unused.push_back(it->second);
        table.numbers.erase(it);
    }
    particleDepartures.fetch_add(1, std::memory_order_release);
    notedAside_ = 0;
}

void Node::SetNodeValue(const DOMString& value) {
    if (readOnly_) throw DOMException(NO_MODIFICATION_ALLOWED_ERR);
    SetValueUnchecked(value);
}

NodeFactory& Node::Factory() const {
    Document* owner = GetOwnerDocument();
    if (owner && owner->GetNodeFactory()) return *owner->GetNodeFactory();
    return NodeFactory::Default();
}

void Node::CheckNewChild(Node*) {}

std::size_t Node::IndexOf(const Node* child) const {
    // Every child is at its place; a node whose parent was set from outside may sit anywhere.
    if (child && child->Parent() == this) {
        std::size_t place = child->PlaceIn(Children());
        if (place != npos) return place;
    }
    auto it = std::find(Children().begin(), Children().end(), child);
    return it == Children().end() ? npos : static_cast<std::size_t>(it - Children().begin());
}

void Node::CheckInsertable(Node* newChild) {
    if (!newChild) throw DOMException(NULL_NODE_ERR);
    if (readOnly_) throw DOMException(NO_MODIFICATION_ALLOWED_ERR);
    Document* owner = newChild->GetOwnerDocument();
    if (owner && owner != GetOwnerDocument()) throw DOMException(WRONG_DOCUMENT_ERR);
    if (!IsChildTypeAllowed(type_, newChild->type_)) throw DOMException(HIERARCHY_REQUEST_ERR);
    for (const Node* n = this; n; n = n->Parent())
        if (n == newChild) throw DOMException(HIERARCHY_REQUEST_ERR);
}

void Node::Unlink(std::size_t index) {
    Node* old = Children()[index];
    Kids().Erase(index);
    NoteChildOrderChanged();
    Renumber(index);
    old->SetParent(nullptr);
}

void Node::AppendOne(Node* newChild) {
    CheckNewChild(newChild);
    CheckInsertable(newChild);
    AppendOneUnchecked(newChild);
}

void Node::AppendOneUnchecked(Node* newChild) {
    CompactNodeList& kids = Kids();
    if (Node* old = newChild->Parent()) old->RemoveChild(newChild);
    newChild->SetParent(this);
    // A node already at its depth below this one (every node a load appends) has nothing to
    // correct.
    if (newChild->GetDepth() != static_cast<uint8_t>(GetDepth() + 1)) newChild->UpdateDepth();
    newChild->SetPlace(kids.size());
    kids.push_back(newChild);
    newChild->SettleLists();
}

void Node::AppendLoaded(Node* newChild) {
    // Checked in the order a load's nodes nearly always pass, each a field or two: the owner
    // walk of this node is short, its parent being still open (not yet appended) or the document.
    if (newChild->hasParent_ || newChild->ownerAside_ || !isParent_ || newChild->link_.owner != GetOwnerDocument() ||
        (newChild->isParent_ && static_cast<ParentNode*>(newChild)->depth_ != static_cast<uint8_t>(GetDepth() + 1))) {
        AppendOneUnchecked(newChild);
        return;
    }
    CompactNodeList& kids = static_cast<ParentNode*>(this)->children_;
    newChild->link_.parent = this;
    newChild->hasParent_ = 1;
    newChild->SetPlace(kids.size());
    kids.push_back(newChild);
    if (newChild->isParent_) newChild->SettleLists();
}

namespace {

template <typename List>
void SettleBeside(const Node* node, List& list) {
    std::size_t bytes = list.ExactBytes();
    if (bytes == 0) return;
    if (void* memory = NodeArena::TakeBeside(node, bytes)) list.MoveInto(memory);
}

}  // namespace

void Node::SettleLists() {
    if (!inArena_) return;
    if (isParent_) SettleBeside(this, static_cast<ParentNode*>(this)->children_);
    if (type_ == ELEMENT_NODE) SettleBeside(this, attributes_);
}

void Node::InsertOne(Node* newChild, std::size_t index) {
    CheckNewChild(newChild);
    CheckInsertable(newChild);
    // The reference position is taken after the node left its old place (it may be a sibling).
    Node* ref = index < Children().size() ? Children()[index] : nullptr;
    if (ref == newChild) return;  // already in place
    if (Node* old = newChild->Parent()) old->RemoveChild(newChild);
    if (!ref) {
        AppendOne(newChild);
        return;
    }
    index = IndexOf(ref);
    newChild->SetParent(this);
    newChild->UpdateDepth();
    Kids().Insert(index, newChild);
    NoteChildOrderChanged();
    Renumber(index);
}

Node* Node::InsertBefore(Node* newChild, Node* refChild) {
    if (!newChild) throw DOMException(NULL_NODE_ERR);
    std::size_t index = Children().size();
    if (refChild) {
        index = IndexOf(refChild);
        if (index == npos) throw DOMException(NOT_FOUND_ERR);
    }
    if (newChild->type_ == DOCUMENT_FRAGMENT_NODE) return InsertFragment(newChild, index, true);
    InsertOne(newChild, index);
    return newChild;
}

Node* Node::AppendChild(Node* newChild) {
    if (!newChild) throw DOMException(NULL_NODE_ERR);
    if (newChild->type_ == DOCUMENT_FRAGMENT_NODE) return InsertFragment(newChild, Children().size(), false);
    AppendOne(newChild);
    return newChild;
}

Node* Node::ReplaceOne(Node* newChild, Node* oldChild) {
    if (!newChild || !oldChild) throw DOMException(NULL_NODE_ERR);
    CheckNewChild(newChild);
    CheckInsertable(newChild);
    if (IndexOf(oldChild) == npos) throw DOMException(NOT_FOUND_ERR);
    if (newChild == oldChild) return oldChild;
    if (Node* old = newChild->Parent()) old->RemoveChild(newChild);
    std::size_t index = IndexOf(oldChild);
    Kids().Set(index, newChild);
    NoteChildOrderChanged();
    newChild->SetPlace(index);
    newChild->SetParent(this);
    newChild->UpdateDepth();
    oldChild->SetParent(nullptr);
    oldChild->UpdateDepth();  // out of the tree it is a root, as after RemoveChild
    return oldChild;
}

Node* Node::ReplaceChild(Node* newChild, Node* oldChild) {
    if (!newChild) throw DOMException(NULL_NODE_ERR);
    if (newChild->type_ != DOCUMENT_FRAGMENT_NODE) return ReplaceOne(newChild, oldChild);
    if (!oldChild) throw DOMException(NULL_NODE_ERR);
    if (readOnly_) throw DOMException(NO_MODIFICATION_ALLOWED_ERR);
    std::size_t index = IndexOf(oldChild);
    if (index == npos) throw DOMException(NOT_FOUND_ERR);
    Node* oldNext = oldChild->GetNextSibling();
    Unlink(index);
    oldChild->UpdateDepth();
    try {
        InsertFragment(newChild, index, true);
    } catch (...) {
        InsertBefore(oldChild, oldNext);
        throw;
    }
    return oldChild;
}

Node* Node::RemoveChild(Node* oldChild) {
    if (readOnly_) throw DOMException(NO_MODIFICATION_ALLOWED_ERR);
    if (!oldChild) throw DOMException(NULL_NODE_ERR);
    std::size_t index = IndexOf(oldChild);
    if (index == npos) throw DOMException(NOT_FOUND_ERR);
    Unlink(index);
    oldChild->UpdateDepth();
    return oldChild;
}

Node* Node::InsertFragment(Node* fragment, std::size_t index, bool raise) {
    std::vector<Node*> kids(fragment->Children().begin(), fragment->Children().end());
    std::size_t moved = 0;
    try {
        for (Node* kid : kids) {
            kid->SetParent(nullptr);
            InsertOne(kid, index + moved);
            ++moved;
        }
    } catch (const DOMException&) {
        RestoreFragment(fragment, kids, moved);
        if (raise) throw;
        return fragment;
    }
    fragment->Kids().clear();
    NoteChildOrderChanged();
    return fragment;
}

void Node::RestoreFragment(Node* fragment, const std::vector<Node*>& kids, std::size_t moved) {
    for (std::size_t i = 0; i < moved; ++i) {
        std::size_t at = IndexOf(kids[i]);
        if (at != npos) Unlink(at);
    }
    for (Node* kid : kids) {
        kid->SetParent(fragment);
        kid->UpdateDepth();
    }
    fragment->Kids().Assign(kids);
    NoteChildOrderChanged();
    fragment->Renumber(0);
}

void Node::Renumber(std::size_t from) {
    for (std::size_t i = from; i < Children().size(); ++i) Children()[i]->SetPlace(i);
}

bool Node::SetMarked(bool flag, bool recursive) {
    if (recursive)
        for (Node* child : Children()) child->SetMarked(flag, true);
    bool previous = marked_ != 0;
    marked_ = flag ? 1 : 0;
    return previous;
}

void Node::SetReadOnly(bool flag, bool recursive) {
    if (recursive)
        for (Node* child : Children()) child->SetReadOnly(flag, true);
    readOnly_ = flag ? 1 : 0;
}

bool Node::Write(WriterHandle&, bool) { return true; }

bool Node::WriteChildren(WriterHandle& handle) {
    for (Node* child : Children()) child->Write(handle, true);
    return true;
}

namespace {

// The owners of the nodes whose owner is not their parent's: a node made without an owner and
// put under an owned one, or a document hung below another. Few, so one table serves them all.
struct AsideTable {
    std::mutex lock;
    std::unordered_map<const Node*, Document*> owners;
    // Character data nodes renamed away from their kind's name (SetNodeName allows it).
    std::unordered_map<const Node*, uint32_t> names;
};

AsideTable& Aside() {
    static AsideTable* table = new AsideTable;  // never destroyed: nodes freed at exit still reach it
    return *table;
}

}  // namespace

Document* Node::AsideOwner(const Node* node) {
    AsideTable& table = Aside();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.owners.find(node);
    return it == table.owners.end() ? nullptr : it->second;
}

void Node::NoteOwner(Document* owner) {
    if (owner == link_.parent->GetOwnerDocument()) {
        if (ownerAside_) DropAside();
        return;
    }
    AsideTable& table = Aside();
    std::lock_guard<std::mutex> guard(table.lock);
    table.owners[this] = owner;
    ownerAside_ = 1;
}

void Node::DropAside() noexcept {
    AsideTable& table = Aside();
    std::lock_guard<std::mutex> guard(table.lock);
    table.owners.erase(this);
    ownerAside_ = 0;
}

namespace {

uint32_t KindName(uint16_t type) {
    static const uint32_t text = StringTable::Number(u"#text");
    static const uint32_t cdata = StringTable::Number(u"#cdata-section");
    static const uint32_t comment = StringTable::Number(u"#comment");
    return type == CDATA_SECTION_NODE ? cdata : type == COMMENT_NODE ? comment : text;
}

}  // namespace

uint32_t Node::CharacterDataName() const {
    if (!notedAside_) return KindName(type_);
    AsideTable& table = Aside();
    std::lock_guard<std::mutex> guard(table.lock);
    return table.names.at(this);
}

void Node::NoteName(uint32_t name) {
    if (name == KindName(type_)) {
        if (notedAside_) DropAsideName();
        return;
    }
    AsideTable& table = Aside();
    std::lock_guard<std::mutex> guard(table.lock);
    table.names[this] = name;
    notedAside_ = 1;
}

void Node::DropAsideName() noexcept {
    AsideTable& table = Aside();
    std::lock_guard<std::mutex> guard(table.lock);
    table.names.erase(this);
    notedAside_ = 0;
}

void Node::SetParent(Node* parent) {
    // The node keeps its owner whatever its parent.
    Document* owner = GetOwnerDocument();
    if (parent) {
        link_.parent = parent;
        hasParent_ = 1;
        NoteOwner(owner);
    } else {
        if (ownerAside_) DropAside();
        hasParent_ = 0;
        link_.owner = owner;
    }
}

void Node::SetOwnerDocument(Document* document) {
    // The maps of the old owner must not keep attributes it no longer owns.
    if (Document* old = GetOwnerDocument(); old && old != document) old->ReleaseRegistered(this);
    if (hasParent_)
        NoteOwner(document);
    else
        link_.owner = document;
    if (!isParent_) return;
    for (Node* child : static_cast<ParentNode*>(this)->children_) child->SetOwnerDocument(document);
}

void Node::UpdateDepth() {
    // A node without children reads its depth from its parent when asked.
    if (!isParent_) return;
    // Children always sit one below their parent, so a node whose depth stays (every node a
    // load appends, and its first children) has nothing below it to correct.
    auto* self = static_cast<ParentNode*>(this);
    uint8_t depth = hasParent_ ? static_cast<uint8_t>(link_.parent->GetDepth() + 1) : 0;
    if (depth == self->depth_) return;
    self->depth_ = depth;
    for (Node* child : Children()) child->UpdateDepth();
}

int32_t Node::GetChildCount(uint16_t type) const {
    if (type == ANY_NODE_TYPE) return static_cast<int32_t>(Children().size());
    return static_cast<int32_t>(
        std::count_if(Children().begin(), Children().end(), [type](const Node* n) { return n->type_ == type; }));
}

namespace {

// Callers walk children of one kind by index (`for i < GetChildCount(type): GetChild(i, type)`),
// which counted from the first child on every call: quadratic in a long list. Each thread keeps
// where its last such lookup ended, so a forward walk resumes there. The stamp changes whenever a
// child list loses or reorders a child, or a parent goes away (its address may come back as
// another parent); appending keeps every earlier index where it was, so it leaves the stamp alone.
std::atomic<uint64_t> gChildOrderStamp{0};

struct TypedChildCursor {
    const Node* parent = nullptr;
    uint64_t stamp = 0;
    uint16_t type = 0;
    int32_t index = 0;      // the index, among children of `type`, of the child at `place`
    std::size_t place = 0;  // its place among all children
};
thread_local TypedChildCursor tTypedChildCursor;

}  // namespace

void Node::NoteChildOrderChanged() noexcept { gChildOrderStamp.fetch_add(1, std::memory_order_relaxed); }

Node* Node::GetChild(int32_t index, uint16_t type) const {
    if (index < 0) return nullptr;
    const CompactNodeList& kids = Children();
    if (type == ANY_NODE_TYPE)
        return static_cast<std::size_t>(index) < kids.size() ? kids[static_cast<std::size_t>(index)] : nullptr;
    TypedChildCursor& cursor = tTypedChildCursor;
    const uint64_t stamp = gChildOrderStamp.load(std::memory_order_relaxed);
    std::size_t place = 0;
    int32_t seen = 0;
    if (cursor.parent == this && cursor.stamp == stamp && cursor.type == type && cursor.index <= index) {
        place = cursor.place;
        seen = cursor.index;
    }
    for (; place < kids.size(); ++place) {
        if (kids[place]->type_ != type) continue;
        if (seen == index) {
            cursor = {this, stamp, type, index, place};
            return kids[place];
        }
        ++seen;
    }
    return nullptr;
}

DOMString Node::GetText() const {
    for (const Node* child : Children())
        if (child->type_ == TEXT_NODE) return child->GetNodeValue();
    return DOMString();
}

Node* NamedNodeMap::GetNamedItem(const DOMString& name) {
    for (int32_t i = 0; Node* child = holder_->GetChild(i); ++i)
        if (child->GetNodeName() == name) return child;
    return nullptr;
}

Node* NamedNodeMap::SetNamedItem(Node* node) {
    if (!node) throw DOMException(NULL_NODE_ERR);
    if (!node->GetOwnerDocument()) node->SetOwnerDocument(holder_->GetOwnerDocument());
    if (node->GetOwnerDocument() != holder_->GetOwnerDocument()) throw DOMException(WRONG_DOCUMENT_ERR);
    if (node->GetParentNode() == holder_) throw DOMException(INUSE_ATTRIBUTE_ERR);
    return holder_->AppendChild(node);
}

Node* NamedNodeMap::RemoveNamedItem(const DOMString& name) {
    Node* found = GetNamedItem(name);
    if (!found) throw DOMException(NOT_FOUND_ERR);
    return holder_->RemoveChild(found);
}

Node* NamedNodeMap::Item(int32_t index) { return NodeList(holder_).Item(index); }

int32_t NamedNodeMap::GetLength() { return NodeList(holder_).GetLength(); }

}  // namespace uDOX
