#pragma once
// The node base of the XML document tree. Every node owns its children; parent, sibling and
// owner-document pointers never own. Text is UTF-16 throughout.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xmldom/compact_list.h"
#include "xmldom/dom_exception.h"
#include "xmldom/string_table.h"

namespace uDOX {

using DOMString = std::u16string;

enum NodeType : uint16_t {
    ELEMENT_NODE = 1,
    ATTRIBUTE_NODE = 2,
    TEXT_NODE = 3,
    CDATA_SECTION_NODE = 4,
    ENTITY_REFERENCE_NODE = 5,
    ENTITY_NODE = 6,
    PROCESSING_INSTRUCTION_NODE = 7,
    COMMENT_NODE = 8,
    DOCUMENT_NODE = 9,
    DOCUMENT_TYPE_NODE = 10,
    DOCUMENT_FRAGMENT_NODE = 11,
    NOTATION_NODE = 12,
    ELEMENT_DEFINITION_NODE = 13,
    PCDATA_NODE = 14,
    ELEMENT_PARTICLE_NODE = 15,
    MODEL_GROUP_NODE = 16,
    ATTRIBUTE_DEFINITION_NODE = 17,
    EXTERNAL_DOCUMENT_NODE = 18,
    ANY_NODE_TYPE = 19,  // in child queries only; no node has it
};

class Attr;
class Document;
class NamedNodeMap;
class NodeFactory;
class WriterHandle;

// Whether the parent/child table lets a node of type `child` be a child of type `parent`.
bool IsChildTypeAllowed(uint16_t parent, uint16_t child);

class Node;

// The compact list of node pointers the nodes and the ID maps use.
using CompactNodeList = CompactList<Node*>;

// A node value as the node keeps it: UTF-16 code units, or one byte per unit when every unit is
// below 256 (most values a load reads: numbers, codes, Latin text), which halves their memory.
// Valid until the value changes or the node goes.
class ValueText {
public:
    ValueText() = default;
    ValueText(const char16_t* units, std::size_t size) : wide_(units), size_(size) {}
    ValueText(const uint8_t* bytes, std::size_t size) : narrow_(bytes), size_(size) {}
    explicit ValueText(std::u16string_view units) : wide_(units.data()), size_(units.size()) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool IsNarrow() const { return narrow_ != nullptr; }
    char16_t operator[](std::size_t index) const { return narrow_ ? narrow_[index] : wide_[index]; }
    DOMString str() const {
        if (!narrow_) return DOMString(wide_, size_);
        return DOMString(narrow_, narrow_ + size_);
    }
    const void* Data() const { return narrow_ ? static_cast<const void*>(narrow_) : wide_; }
    // Only for a text whose units all fit a byte.
    void CopyTo(uint8_t* out) const {
        if (narrow_)
            std::copy(narrow_, narrow_ + size_, out);
        else
            for (std::size_t i = 0; i < size_; ++i) out[i] = static_cast<uint8_t>(wide_[i]);
    }
    void CopyTo(char16_t* out) const {
        if (narrow_)
            std::copy(narrow_, narrow_ + size_, out);
        else
            std::copy(wide_, wide_ + size_, out);
    }
    bool operator==(std::u16string_view other) const {
        if (!narrow_) return std::u16string_view(wide_, size_) == other;
        return size_ == other.size() && std::equal(narrow_, narrow_ + size_, other.begin());
    }

    class Iterator {
    public:
        Iterator(const ValueText* text, std::size_t index) : text_(text), index_(index) {}
        char16_t operator*() const { return (*text_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return index_ != other.index_; }

    private:
        const ValueText* text_;
        std::size_t index_;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size_); }

private:
    const char16_t* wide_ = nullptr;
    const uint8_t* narrow_ = nullptr;
    std::size_t size_ = 0;
};

class Node {
public:
    virtual ~Node();
    Node& operator=(const Node&) = delete;
    // Nodes made during a load come from the load's arena (see NodeArena).
    static void* operator new(std::size_t size);
    static void operator delete(void* node) noexcept;

    // Interns and stores the name; the kinds that carry XML names check them first (5).
    virtual void SetNodeName(const DOMString& name);
    // Null for all but elements; the caller deletes the map.
    virtual NamedNodeMap* GetAttributes();
    virtual Node* InsertBefore(Node* newChild, Node* refChild);
    virtual Node* ReplaceChild(Node* newChild, Node* oldChild);
    virtual Node* RemoveChild(Node* oldChild);
    virtual Node* AppendChild(Node* newChild);
    // Copies the node (its subtree when deep) through the owner document's factory; with
    // newOwner the copy is moved to that document.
    virtual Node* CloneNode(bool deep, Document* newOwner = nullptr) = 0;
    // Answers the previous marked flag.
    virtual bool SetMarked(bool flag, bool recursive);
    virtual void SetReadOnly(bool flag, bool recursive);
    // Writes the node (and its subtree when deep) through the handle's writer.
    virtual bool Write(WriterHandle& handle, bool deep);
    virtual bool WriteChildren(WriterHandle& handle);
    virtual void SetParent(Node* parent);
    virtual void SetOwnerDocument(Document* document);
    virtual void UpdateDepth();
    // Raises 7 on a read-only node; attributes of a validating document also check the value.
    virtual void SetNodeValue(const DOMString& value);

    // Number of children, or of children of one type.
    int32_t GetChildCount(uint16_t type = ANY_NODE_TYPE) const;
    // The index-th child, or the index-th child of one type; null past the end.
    Node* GetChild(int32_t index, uint16_t type = ANY_NODE_TYPE) const;
    // Value of the first text child, or empty.
    DOMString GetText() const;
    // The node as indented XML text in a wide string (a document declares "UTF-16").
    DOMString ToString(bool deep);

    inline const DOMString& GetNodeName() const;
    // A copy: the value is kept in the node's own compact form.
    DOMString GetNodeValue() const { return GetValueView().str(); }
    // The value without a copy; valid until the value changes or the node goes.
    ValueText GetValueView() const {
        if (!value_ || type_ == ELEMENT_NODE) return ValueText();
        if (ValueInline()) {
            if (valueNarrow_) return ValueText(InPlace() + 1, InPlace()[0]);
            return ValueText(reinterpret_cast<const char16_t*>(InPlace() + 2), InPlace()[0]);
        }
        if (valueNarrow_) return ValueText(reinterpret_cast<const uint8_t*>(value_) + kUnitsAt, value_->size);
        return ValueText(WideUnits(), value_->size);
    }
    uint16_t GetNodeType() const { return type_; }
    Node* GetParentNode() const { return Parent(); }
    Node* GetPreviousSibling() const { return Sibling(-1); }
    Node* GetNextSibling() const { return Sibling(1); }
    Node* GetFirstChild() const { return Children().empty() ? nullptr : Children().front(); }
    Node* GetLastChild() const { return Children().empty() ? nullptr : Children().back(); }
    bool HasChildNodes() const { return !Children().empty(); }
    // Nearly every node has the owner of its parent, so only a node without a parent keeps its
    // owner at hand; the few whose owner differs from their parent's have it noted aside.
    Document* GetOwnerDocument() const {
        const Node* n = this;
        while (!n->ownerAside_) {
            if (!n->hasParent_) return n->link_.owner;
            n = n->link_.parent;
        }
        return AsideOwner(n);
    }
    int32_t GetLine() const { return line_; }
    void SetLine(int32_t line) { line_ = line; }
    inline uint8_t GetDepth() const;
    bool IsReadOnly() const { return readOnly_ != 0; }
    bool IsMarked() const { return marked_ != 0; }
    // The content-model particle a validated element was matched to; null for other nodes, and
    // once the particle is gone. Particles are declaration nodes: any other is not kept.
    Node* GetMatchedParticle() const;
    void SetMatchedParticle(Node* particle);

protected:
    // The name is the subclass's to keep: ParentNode holds it, the character data kinds take
    // theirs from the type (see SetNameUnchecked).
    explicit Node(uint16_t type);
    // The copy behind CloneNode (ParentNode copies the children).
    Node(const Node& source);

    // Run before a single node is inserted; elements check their content model here.
    virtual void CheckNewChild(Node* newChild);
    // The factory of the owner document, or the library's default one.
    NodeFactory& Factory() const;
    // Shared tail of every CloneNode: marks the source, makes the copy, moves it to newOwner.
    template <typename Make>
    Node* CloneThrough(bool deep, Document* newOwner, Make make) {
        deepClone_ = deep ? 1 : 0;
        Node* copy = make(Factory());
        if (newOwner) copy->SetOwnerDocument(newOwner);
        return copy;
    }
    void SetNameUnchecked(const DOMString& name);
    void SetValueUnchecked(std::u16string_view value) { StoreValue(ValueText(value), {}, false); }
    void SetValueUnchecked(ValueText value) { StoreValue(value, {}, false); }
    void AppendValueUnchecked(std::u16string_view text) { StoreValue(GetValueView(), text, true); }
    // SetValueUnchecked for a node that holds no value yet (one being made or just made), which
    // has none of StoreValue's care for a value it replaces to take.
    void StoreFirstValue(std::u16string_view text);
    void StoreFirstValue(const ValueText& text);
    // Empty for the kinds that hold no children (see ParentNode).
    inline const CompactNodeList& Children() const;
    // A flag a subclass may keep in the node's shared word instead of a field of its own; copies
    // keep it.
    bool KindFlag() const { return kindFlag_ != 0; }
    void SetKindFlag(bool flag) { kindFlag_ = flag ? 1 : 0; }

    // Checks 1 to 5 of an insertion; raises the DOMException of the first that fails.
    void CheckInsertable(Node* newChild);
    // Inserts one node (not a fragment) at the index; appends when the index is the count.
    void InsertOne(Node* newChild, std::size_t index);
    void AppendOne(Node* newChild);
    // AppendOne without CheckNewChild, for a node already found insertable.
    void AppendOneUnchecked(Node* newChild);
    // The same for a node a load just made: in no tree, owned by this node's owner and already
    // at its depth below it, it only needs its parent, place and list set. A node that is not
    // all of that takes AppendOneUnchecked.
    void AppendLoaded(Node* newChild);
    // For a node of a kind that holds children, outside any tree and without children.
    inline void SetDepthUnattached(uint8_t depth);
    Node* ReplaceOne(Node* newChild, Node* oldChild);
    std::size_t IndexOf(const Node* child) const;  // npos when not a child
    void Unlink(std::size_t index);

private:
    Node* InsertFragment(Node* fragment, std::size_t index, bool raise);
    void RestoreFragment(Node* fragment, const std::vector<Node*>& kids, std::size_t moved);
    // Siblings are found through the parent's child list and the node's place in it; a node
    // that is not at that place (a parent set from outside) has none.
    Node* Sibling(int step) const {
        if (!hasParent_) return nullptr;
        const CompactNodeList& list = link_.parent->Children();
        std::size_t place = PlaceIn(list);
        std::size_t at = place + static_cast<std::size_t>(step);  // wraps past the front
        return place < list.size() && at < list.size() ? list[at] : nullptr;
    }
    // The node's place in `list` (its parent's), or past its end when it is not there. The node
    // keeps its place modulo kPlaceSpan: the few lists longer than that take a probe per span.
    std::size_t PlaceIn(const CompactNodeList& list) const {
        for (std::size_t at = place_; at < list.size(); at += kPlaceSpan)
            if (list[at] == this) return at;
        return static_cast<std::size_t>(-1);
    }
    void SetPlace(std::size_t place) { place_ = static_cast<uint16_t>(place & (kPlaceSpan - 1)); }
    // A node a load appends is complete: its child and attribute lists move from their growing
    // heap blocks to exact ones beside it in the load's arena. Does nothing outside a load.
    void SettleLists();
    // Gives the children from `from` on their places anew after an insertion or removal.
    void Renumber(std::size_t from);
    // The list to change. The insertion checks and the index searches keep the kinds without a
    // list out; should one get through, it raises 3 rather than write past the node's end.
    inline CompactNodeList& Kids();
    // Any change to a child list but an append, and a parent going away, call this: see GetChild.
    static void NoteChildOrderChanged() noexcept;
    static const CompactNodeList kNoChildren;
    Node* Parent() const { return hasParent_ ? link_.parent : nullptr; }
    // The owner of a node whose owner is not its parent's (see GetOwnerDocument).
    static Document* AsideOwner(const Node* node);
    // Keeps `owner` as the node's own while it has a parent whose owner differs; null owner
    // included.
    void NoteOwner(Document* owner);
    void DropAside() noexcept;
    // The name of a character data node: its kind's, or one set since and noted aside.
    uint32_t CharacterDataName() const;
    void NoteName(uint32_t name);
    void DropAsideName() noexcept;
    void DropParticleNumber() noexcept;

    // A value is one block: its length in code units, then the code units. A load's values are
    // cut from the arena of its nodes, next to them (most are written once and never change);
    // values set at other times, and values that outgrow their block later, take a heap block
    // the node frees. A UTF-16 value on the heap also keeps its room, after the length: appends
    // fill it. In the arena an append grows the block in place when it is the last cut, so its
    // room is the arena's; a narrow value is never grown in place (appends widen it).
    struct ValueBlock {
        uint32_t size;
        uint32_t capacity;  // UTF-16 heap blocks only
    };
    static constexpr std::size_t kUnitsAt = sizeof(uint32_t);
    static constexpr std::size_t kHeapWideUnitsAt = sizeof(ValueBlock);
    const char16_t* WideUnits() const {
        return reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(value_) +
                                                 (valueOnHeap_ ? kHeapWideUnitsAt : kUnitsAt));
    }
    // Makes the value `head` followed by `tail`; `head` may view the current value. With
    // `growing`, room is left for more appends.
    void StoreValue(ValueText head, std::u16string_view tail, bool growing);
    // StoreFirstValue for units of either width. With `runOn`, for a node whose class adds no
    // field to Node's (so the value's word ends it) and which is the block its load's arena cut
    // last, a value too long for the word may run on past the node (see inline_).
    template <typename Unit>
    void StoreFirstUnits(const Unit* units, std::size_t size, bool runOn = false);
    // StoreFirstValue with `runOn` (see StoreFirstUnits).
    void StoreRunningOn(std::u16string_view text);
    // Appends `tail` to a value kept in the word that runs on past the node, `head`, where the
    // memory behind it can grow; false, with nothing changed, when not.
    bool GrowInPlace(const ValueText& head, std::u16string_view tail);
    // Whether `text` lies in the storage of this node's value.
    bool ViewsOwnValue(const ValueText& text) const;
    void FreeValue() noexcept;
    // The block of a short run of white space that the nodes of this node's load share, or
    // null when there is none to share.
    ValueBlock* SharedBlank(ValueText text);
    // The first node of its load with that blank: makes the shared block.
    ValueBlock* NewSharedBlank(ValueText text, void** slot);

    // The small fields share the word after the vtable pointer: a load makes a node for nearly
    // every tag and text, so each byte of a node counts many times over.
    uint8_t marked_ : 1 = 0;
    uint8_t readOnly_ : 1 = 0;
    mutable uint8_t deepClone_ : 1 = 0;
    uint8_t kindFlag_ : 1 = 0;  // one flag of the subclass's own (see KindFlag)
    uint8_t inArena_ : 1 = 0;   // the node came from a load's arena
    uint8_t valueOnHeap_ : 1 = 0;
    uint8_t valueShared_ : 1 = 0;  // the value block is shared (see SharedBlank): never written
    uint8_t isParent_ : 1 = 0;     // a ParentNode: the child list follows the node's own fields
    uint8_t type_ : 5;  // a NodeType; all fit in five bits
    uint8_t hasParent_ : 1 = 0;   // link_ is the parent, not the owner
    uint8_t ownerAside_ : 1 = 0;  // the owner differs from the parent's and is noted aside
    uint8_t valueNarrow_ : 1 = 0;  // the value block holds a byte per unit (see ValueText)
    // The node's place in its parent's child list, modulo kPlaceSpan (see PlaceIn). Kept instead
    // of sibling pointers: a load makes hundreds of thousands of nodes, and two pointers each
    // cost more than the renumbering after an edit in the middle of a list, which moves the
    // following entries anyway. A node in no list (an attribute) is found at no place.
    static constexpr std::size_t kPlaceSpan = std::size_t{1} << 15;
    uint16_t place_ : 15 = 0;
    // An entry of the node is kept in a table aside, to be dropped with the node: the name of a
    // renamed character data node, or the number of any other node as a matched particle.
    uint16_t notedAside_ : 1 = 0;
    int32_t line_ = 0;
    // The parent, or the owner document of a node without one: a load makes hundreds of
    // thousands of nodes, every one of them owned by the document of its parent.
    union Link {
        Node* parent;
        Document* owner;
    } link_{.owner = nullptr};

    // Elements hold no value; their word keeps their attribute list instead (constructed and
    // destroyed by Element). A value of a few bytes a unit (IDs, codes, short words) is kept in
    // the word itself: its length, then its units. The word comes last, so that a text a load
    // makes can keep a longer value there as well, running on past the node into memory cut for
    // it right behind (see StoreFirstUnits), without a pointer to a block. A value kept in the
    // word is a byte of length, then a byte per unit, or from the word's third byte on, UTF-16
    // units.
    union {
        ValueBlock* value_ = nullptr;
        CompactList<Attr*> attributes_;
        uint8_t inline_[sizeof(ValueBlock*)];
    };
    static constexpr std::size_t kInlineUnits = sizeof(ValueBlock*) - 1;
    static constexpr std::size_t kLongestInPlace = UINT8_MAX;
    // A value on the heap is never shared, so the pair marks a value kept in the word.
    bool ValueInline() const { return valueOnHeap_ && valueShared_; }
    // The value kept in the word, seen as bytes from the word's start: it may run on past it.
    const uint8_t* InPlace() const { return reinterpret_cast<const uint8_t*>(&value_); }
    uint8_t* InPlace() { return reinterpret_cast<uint8_t*>(&value_); }
    static constexpr std::size_t InPlaceBytes(std::size_t units, bool narrow) {
        return narrow ? 1 + units : 2 + units * sizeof(char16_t);
    }
    // Bytes from the node's start to the end of a value of `units` kept in the word.
    std::size_t RunOnEnd(std::size_t units, bool narrow) const {
        return static_cast<std::size_t>(InPlace() - reinterpret_cast<const uint8_t*>(this)) + InPlaceBytes(units, narrow);
    }
    friend class Document;
    friend class Element;
    friend class ElementAttributeMap;
    friend class ParentNode;
};

// Every kind of node but text, comments and CDATA sections may hold children. Those three make
// most of the nodes of a loaded document and never hold any, so the child list lives here and
// not in Node: a text node is a word smaller.
// The name and the depth live here too: a text node's name follows from its kind and its depth
// from its parent's.
class ParentNode : public Node {
public:
    ~ParentNode() override;

protected:
    ParentNode(uint16_t type, const DOMString& name) : Node(type), name_(StringTable::Number(name)) { isParent_ = 1; }
    // With the name's number from the name table (see StringTable::Number).
    ParentNode(uint16_t type, uint32_t name) : Node(type), name_(name) { isParent_ = 1; }
    // Copies the children too when the source's deep-clone flag is set.
    ParentNode(const ParentNode& source);
    // A number below kKindBitsLimit a subclass may keep in the node's spare bits; copies keep it.
    static constexpr uint32_t kKindBitsLimit = 1u << 24;
    uint32_t KindBits() const { return kindBits_; }
    void SetKindBits(uint32_t value) { kindBits_ = value & (kKindBitsLimit - 1); }

private:
    // Deletes the nodes of `list`. A node of a load that holds nothing to free (no heap block,
    // no entry aside: nearly every node a load makes) is not destroyed one by one: its memory
    // goes back with its arena's, its children and attributes are dealt with the same way, and
    // its arena learns of it in one count per run of such nodes.
    static void DeleteAll(const CompactNodeList& list) noexcept;
    struct Forgotten;
    static void DeleteAll(const CompactNodeList& list, Forgotten& forgotten) noexcept;
    static bool NeedsNoDestructor(const Node* node);

    uint32_t name_;  // see StringTable::Number
    uint32_t depth_ : 8 = 0;
    uint32_t kindBits_ : 24 = 0;  // see KindBits
    CompactNodeList children_;

    friend class Node;
};

inline const CompactNodeList& Node::Children() const {
    return isParent_ ? static_cast<const ParentNode*>(this)->children_ : kNoChildren;
}

inline const DOMString& Node::GetNodeName() const {
    return StringTable::Name(isParent_ ? static_cast<const ParentNode*>(this)->name_ : CharacterDataName());
}

inline void Node::SetDepthUnattached(uint8_t depth) {
    if (isParent_) static_cast<ParentNode*>(this)->depth_ = depth;
}

inline uint8_t Node::GetDepth() const {
    if (isParent_) return static_cast<const ParentNode*>(this)->depth_;
    return hasParent_ ? static_cast<uint8_t>(link_.parent->GetDepth() + 1) : 0;
}

inline CompactNodeList& Node::Kids() {
    if (!isParent_) throw DOMException(HIERARCHY_REQUEST_ERR);
    return static_cast<ParentNode*>(this)->children_;
}

// One node's children seen as a list; the caller deletes it.
class NodeList {
public:
    explicit NodeList(Node* node) : node_(node) {}
    Node* Item(int32_t index) const { return node_ ? node_->GetChild(index, ANY_NODE_TYPE) : nullptr; }
    int32_t GetLength() const { return node_ ? node_->GetChildCount(ANY_NODE_TYPE) : 0; }

private:
    Node* node_;
};

// Named collection. The default implementation works on the children of the node it holds.
class NamedNodeMap {
public:
    explicit NamedNodeMap(Node* holder) : holder_(holder) {}
    virtual ~NamedNodeMap() = default;
    virtual Node* GetNamedItem(const DOMString& name);
    virtual Node* SetNamedItem(Node* node);
    virtual Node* RemoveNamedItem(const DOMString& name);
    virtual Node* Item(int32_t index);
    virtual int32_t GetLength();

protected:
    Node* holder_;
};

// Calls f(child) for each element child of `parent`, in order: a sibling walk, linear in the
// number of children however many there are.
template <class F>
void ForEachChildElement(const Node* parent, F&& f) {
    for (Node* child = parent ? parent->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
        if (child->GetNodeType() == ELEMENT_NODE) f(child);
}

}  // namespace uDOX
