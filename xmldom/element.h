#pragma once
// Document content: elements with their attribute lists, attributes with the value checks made
// against the DTD, character data, processing instructions, entity references and fragments.
#include <string_view>
#include <unordered_map>

#include "xmldom/node.h"

namespace uDOX {

class Attr;
class AttributeDefinition;
class ContentAutomatonCache;
class Text;

class Element : public ParentNode {
public:
    explicit Element(const DOMString& name);
    // Copies the attributes (attached through SetAttributeNode) and, when deep, the children.
    Element(const Element& source);
    ~Element() override;

    void SetNodeName(const DOMString& name) override;
    // An element has no value: raises 7 when read-only and otherwise changes nothing.
    void SetNodeValue(const DOMString& value) override;
    NamedNodeMap* GetAttributes() override;
    Node* CloneNode(bool deep, Document* newOwner = nullptr) override;
    bool Write(WriterHandle& handle, bool deep) override;
    void SetOwnerDocument(Document* document) override;
    void UpdateDepth() override;

    // Sets or adds the attribute; an attachment refused for another reason than a missing
    // declaration (19) ends quietly without the attribute.
    void SetAttribute(const DOMString& name, const DOMString& value);
    // Attaches the attribute; raises 7, 4, 10, or 19 (after attaching) in a validating document
    // whose DTD declares no attribute of that name.
    Attr* SetAttributeNode(Attr* attr);
    // The same without the declaration check, for an attribute a load read: the value's check
    // that follows warns of a missing declaration.
    void AttachLoadedAttribute(Attr* attr);
    Attr* FindAttribute(const DOMString& name) const;
    // The attribute's value, or an empty string when the element has none of that name.
    DOMString GetAttribute(const DOMString& name) const;
    // Adds a #FIXED or enumerated default; for #REQUIRED answers whether the attribute is there.
    bool ApplyAttributeDefault(AttributeDefinition* definition);
    // Raises 25 to 29 when the DTD does not let the child into this element.
    void CheckChildAllowed(Node* child);
    // Checks the children against the declaration, reporting problems to the validation sink;
    // with a cache, the automata of the content models are made once for many checks.
    bool ValidateContent(ContentAutomatonCache* cache = nullptr);
    // Sets the first text child, or appends one; false for an element declared EMPTY.
    bool SetText(const DOMString& text);
    // The two below append a node the parser just made in this element's document (an element,
    // character data, an instruction or a reference, in no tree yet): of the checks of
    // AppendChild, only the read-only one can fail for such a node, so only that one is made.
    // Nodes get the declaration check of AppendChild,
    void AppendParsedChild(Node* child);
    // unless the load found the declaration lets the child in, or the child is character data: a
    // load keeps every character it read, and the element's content is judged when it ends.
    void AppendDeclaredChild(Node* child);
    // Gives an element the parser made, before it has children, the depth it will have once
    // appended (the parser appends an element when it ends), so that the subtree needs no
    // correction then. Does nothing to an element in a tree or with children.
    void PresetDepth(uint8_t depth);

    int32_t GetAttributeCount() const { return static_cast<int32_t>(attributes_.size()); }
    Attr* GetAttributeAt(int32_t index) const;

protected:
    void CheckNewChild(Node* newChild) override;

private:
    friend class Attr;
    friend class Document;
    friend class ElementAttributeMap;
    friend class Node;
    // For a name already checked and numbered by the name table.
    explicit Element(uint32_t name);
    // Attributes by name once an element has many, so finding one (each new attribute looks for
    // a namesake) does not grow with the count. Keys view the interned names. Few elements have
    // that many, so the indexes are kept aside and the element only notes that it has one.
    using AttributeIndex = std::unordered_map<std::u16string_view, Attr*>;
    AttributeIndex* Index() const;
    void AddToAttributeIndex(Attr* attr);
    void DropAttributeIndex() noexcept;
    // The attribute list is kept in the node's value word (see Node::attributes_).
};

class Attr : public ParentNode {
public:
    explicit Attr(const DOMString& name);
    Attr(const Attr& source);
    ~Attr() override;

    void SetNodeName(const DOMString& name) override;
    // In a validating document also checks the value against the attribute's declaration;
    // a value refused with 18, 21 or 22 is not kept.
    void SetNodeValue(const DOMString& value) override;
    // The same for a value a load read, with the declaration the loader found for the attribute
    // of its element (null: none), which is then not looked up again. A document that does not
    // validate uses no declaration.
    void SetLoadedValue(const DOMString& value, const AttributeDefinition* definition);
    Node* CloneNode(bool deep, Document* newOwner = nullptr) override;
    bool Write(WriterHandle& handle, bool deep) override;

    bool GetSpecified() const { return KindFlag(); }
    void SetSpecified(bool specified) { SetKindFlag(specified); }
    // An AttributeTypeCode (they all fit a byte).
    int32_t GetDeclaredType() const { return static_cast<int32_t>(KindBits() & kTypeBits); }
    void SetDeclaredType(int32_t type) {
        SetKindBits((KindBits() & ~kTypeBits) | (static_cast<uint32_t>(type) & kTypeBits));
    }
    // The element the attribute is attached to, or null.
    Element* GetOwnerElement() const;

private:
    // For a name already checked and numbered by the name table.
    explicit Attr(uint32_t name) : ParentNode(ATTRIBUTE_NODE, name) {}
    // Enters the attribute under its value in the maps of `document`, its owner, leaving the
    // entry of `oldKey`.
    void Register(Document* document, int32_t type, const DOMString& oldKey);
    // Leaves the entry of `key`: the value the attribute was entered under.
    void Unregister(const DOMString& key);
    // Leaves the maps before the attribute moves to another owner.
    void LeaveMaps() { Unregister(GetNodeValue()); }

    // The declared type takes the low byte of the node's spare bits; the next bit says whether
    // the ID or IDREF map of the owner document holds the attribute under its value (a new value
    // leaves the old entry before it is kept or refused).
    static constexpr uint32_t kTypeBits = 0xFF;
    static constexpr uint32_t kRegistered = 0x100;
    friend class ParentNode;
    bool IsRegistered() const { return (KindBits() & kRegistered) != 0; }
    void SetRegistered(bool registered) {
        SetKindBits(registered ? KindBits() | kRegistered : KindBits() & ~kRegistered);
    }
    friend class Document;

    // SetNodeValue, with the declaration looked up here unless `declarationKnown`.
    void SetValue(const DOMString& value, const AttributeDefinition* definition, bool declarationKnown);
};

// The attribute list of one element as a named map; the caller deletes it.
class ElementAttributeMap : public NamedNodeMap {
public:
    explicit ElementAttributeMap(Element* element) : NamedNodeMap(element), element_(element) {}
    Node* GetNamedItem(const DOMString& name) override;
    Node* SetNamedItem(Node* node) override;
    Node* RemoveNamedItem(const DOMString& name) override;
    Node* Item(int32_t index) override;
    int32_t GetLength() override;

private:
    Element* element_;
};

// Common base of text, comments and CDATA sections; the text is the node value. Offsets and
// counts are in UTF-16 code units.
class CharacterData : public Node {
public:
    DOMString GetData() const { return GetNodeValue(); }
    void SetData(const DOMString& text) { SetNodeValue(text); }
    int32_t GetLength() const { return static_cast<int32_t>(GetValueView().size()); }
    DOMString SubstringData(int32_t offset, int32_t count) const;
    void AppendData(const DOMString& text);
    void InsertData(int32_t offset, const DOMString& text);
    void DeleteData(int32_t offset, int32_t count);
    void ReplaceData(int32_t offset, int32_t count, const DOMString& text);

protected:
    // The node takes the name of its kind (see Node::SetNameUnchecked).
    CharacterData(uint16_t type, const DOMString& data);
    CharacterData(const CharacterData& source) = default;
};

class Text : public CharacterData {
public:
    explicit Text(const DOMString& data);
    Text(const Text& source) = default;
    Node* CloneNode(bool deep, Document* newOwner = nullptr) override;
    bool Write(WriterHandle& handle, bool deep) override;

    // White space the parser found between the children of an element declared with element
    // content. It stays in the tree and in the written text unless the document's options drop it.
    bool IsIgnorableWhitespace() const { return KindFlag(); }
    void SetIgnorableWhitespace(bool ignorable) { SetKindFlag(ignorable); }

protected:
    Text(uint16_t type, const DOMString& data) : CharacterData(type, data) {}
};

class Comment : public CharacterData {
public:
    explicit Comment(const DOMString& data);
    Comment(const Comment& source) = default;
    Node* CloneNode(bool deep, Document* newOwner = nullptr) override;
    bool Write(WriterHandle& handle, bool deep) override;
};

class CDATASection : public Text {
public:
    explicit CDATASection(const DOMString& data);
    CDATASection(const CDATASection& source) = default;
    Node* CloneNode(bool deep, Document* newOwner = nullptr) override;
    bool Write(WriterHandle& handle, bool deep) override;
};

class ProcessingInstruction : public ParentNode {
public:
    ProcessingInstruction(const DOMString& target, const DOMString& data);
    ProcessingInstruction(const ProcessingInstruction& source) = default;
    void SetNodeName(const DOMString& name) override;
    Node* CloneNode(bool deep, Document* newOwner = nullptr) override;
    bool Write(WriterHandle& handle, bool deep) override;
    const DOMString& GetTarget() const { return GetNodeName(); }
    DOMString GetData() const { return GetNodeValue(); }
};

class EntityReference : public ParentNode {
public:
    explicit EntityReference(const DOMString& name);
    EntityReference(const EntityReference& source) = default;
    void SetNodeName(const DOMString& name) override;
    Node* CloneNode(bool deep, Document* newOwner = nullptr) override;
    bool Write(WriterHandle& handle, bool deep) override;
};

class DocumentFragment : public ParentNode {
public:
    DocumentFragment();
    DocumentFragment(const DocumentFragment& source) = default;
    Node* CloneNode(bool deep, Document* newOwner = nullptr) override;
    bool Write(WriterHandle& handle, bool deep) override;
};

}  // namespace uDOX
