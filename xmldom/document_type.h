#pragma once
// The DTD kept as nodes: the document type with its four declaration lists, element
// declarations with their content models, attribute declarations, entities and notations.
#include <memory>

#include "xmldom/node.h"

namespace uDOX {

enum ContentKind : int32_t { CONTENT_EMPTY = 1, CONTENT_ANY = 2, CONTENT_MIXED = 3, CONTENT_ELEMENTS = 4 };
enum Occurrence : int32_t { OCCURS_ONCE = 0, OCCURS_OPTIONAL = 1, OCCURS_ONE_OR_MORE = 2, OCCURS_ZERO_OR_MORE = 3 };
enum Connector : int32_t { CONNECTOR_CHOICE = 1, CONNECTOR_SEQUENCE = 2, CONNECTOR_OTHER = 3 };
enum AttributeTypeCode : int32_t {
    ATTR_UNKNOWN = 0,
    ATTR_CDATA = 1,
    ATTR_ID = 2,
    ATTR_IDREF = 3,
    ATTR_IDREFS = 4,
    ATTR_ENTITY = 5,
    ATTR_ENTITIES = 6,
    ATTR_NMTOKEN = 7,
    ATTR_NMTOKENS = 8,
    ATTR_NOTATION = 9,
    ATTR_NAME_TOKEN_GROUP = 10,
};
enum DefaultKind : int32_t { DEFAULT_NONE = 0, DEFAULT_FIXED = 1, DEFAULT_REQUIRED = 2, DEFAULT_IMPLIED = 3 };
enum EntityKind : int32_t { ENTITY_INTERNAL = 0, ENTITY_SYSTEM = 1, ENTITY_PUBLIC = 2 };
enum NotationKind : int32_t { NOTATION_SYSTEM = 1, NOTATION_PUBLIC = 2 };

// Base of the four declaration kinds: they remember whether they came from the internal subset.
class Declaration : public ParentNode {
public:
    bool IsInternalSubset() const { return internal_ != 0; }
    void SetInternalSubset(bool internal) { internal_ = internal ? 1 : 0; }

protected:
    Declaration(uint16_t type, const DOMString& name) : ParentNode(type, name) {}
    Declaration(const Declaration& source) = default;

private:
    uint8_t internal_ = 0;
};

class Entity : public Declaration {
public:
    Entity(const DOMString& name, int32_t kind, const DOMString& publicId, const DOMString& systemId,
           const DOMString& notationName, bool parameter);
    // The parsed content is not copied.
    Entity(const Entity& source);
    ~Entity() override;
    void SetNodeName(const DOMString& name) override;
    Node* CloneNode(bool deep, Document* newOwner = nullptr) override;
    bool Write(WriterHandle& handle, bool deep) override;

    int32_t GetKind() const { return kind_; }
    const DOMString& GetPublicId() const { return publicId_; }
    const DOMString& GetSystemId() const { return systemId_; }
    const DOMString& GetNotationName() const { return notationName_; }
    bool IsParameter() const { return parameter_ != 0; }
    // The entity's parsed replacement (an external document), owned by the entity.
    Node* GetParsedContent() const { return parsedContent_; }
    void SetParsedContent(Node* content);

private:
    int32_t kind_;
    DOMString publicId_;
    DOMString systemId_;
    DOMString notationName_;
    int32_t parameter_;
    Node* parsedContent_ = nullptr;
};

class Notation : public Declaration {
public:
    Notation(const DOMString& name, int32_t kind, const DOMString& publicId, const DOMString& systemId);
    Notation(const Notation& source) = default;
    void SetNodeName(const DOMString& name) override;
    Node* CloneNode(bool deep, Document* newOwner = nullptr) override;
    bool Write(WriterHandle& handle, bool deep) override;

    int32_t GetKind() const { return kind_; }
    const DOMString& GetPublicId() const { return publicId_; }
    const DOMString& GetSystemId() const { return systemId_; }

private:
    int32_t kind_;
    DOMString publicId_;
    DOMString systemId_;
};

class ModelGroup;

class ElementDefinition : public Declaration {
public:
    ElementDefinition(const DOMString& name, int32_t contentKind);
    ElementDefinition(const ElementDefinition& source) = default;
    void SetNodeName(const DOMString& name) override;
    Node* CloneNode(bool deep, Document* newOwner = nullptr) override;
    bool Write(WriterHandle& handle, bool deep) override;

    int32_t GetContentKind() const { return contentKind_; }
    void SetContentKind(int32_t kind) { contentKind_ = kind; }
    // The content model of mixed and element content, or null.
    ModelGroup* GetModelGroup() const;

private:
    int32_t contentKind_;
};

class ModelGroup : public ParentNode {
public:
    ModelGroup(int32_t occurrence, int32_t connector);
    ModelGroup(const ModelGroup& source) = default;
    Node* CloneNode(bool deep, Document* newOwner = nullptr) override;
    bool Write(WriterHandle& handle, bool deep) override;

    int32_t GetOccurrence() const { return occurrence_; }
    void SetOccurrence(int32_t occurrence) { occurrence_ = occurrence; }
    int32_t GetConnector() const { return connector_; }
    void SetConnector(int32_t connector) { connector_ = connector; }
    // The particle of that name anywhere in the group, nested groups included, or null.
    Node* FindParticle(const DOMString& name) const;
    // The first particle reached through first children, or null on an empty group.
    Node* FirstParticle() const;

private:
    int32_t occurrence_;
    int32_t connector_;
};

class PCDATA : public ParentNode {
public:
    PCDATA();
    PCDATA(const PCDATA& source) = default;
    Node* CloneNode(bool deep, Document* newOwner = nullptr) override;
    bool Write(WriterHandle& handle, bool deep) override;
};

class ElementParticle : public ParentNode {
public:
    ElementParticle(const DOMString& name, int32_t occurrence);
    ElementParticle(const ElementParticle& source) = default;
    void SetNodeName(const DOMString& name) override;
    Node* CloneNode(bool deep, Document* newOwner = nullptr) override;
    bool Write(WriterHandle& handle, bool deep) override;

    int32_t GetOccurrence() const { return occurrence_; }
    void SetOccurrence(int32_t occurrence) { occurrence_ = occurrence; }

private:
    int32_t occurrence_;
};

class AttributeDefinition : public Declaration {
public:
    AttributeDefinition(const DOMString& elementName, const DOMString& attributeName, int32_t type,
                        int32_t defaultKind);
    AttributeDefinition(const AttributeDefinition& source);
    void SetNodeName(const DOMString& name) override;
    Node* CloneNode(bool deep, Document* newOwner = nullptr) override;
    bool Write(WriterHandle& handle, bool deep) override;

    // The name table's copy, as a node's own name is.
    const DOMString& GetElementName() const { return *elementName_; }
    int32_t GetAttributeType() const { return type_; }
    void SetAttributeType(int32_t type) { type_ = type; }
    int32_t GetDefaultKind() const { return defaultKind_; }
    void SetDefaultKind(int32_t kind) { defaultKind_ = kind; }

    // Adds an allowed value (a token of the enumeration, or the default) unless present.
    void AddAllowedValue(const DOMString& token);
    bool IsAllowedValue(const DOMString& value) const;
    bool GetDefaultValue(DOMString& text) const;
    bool HasDefaultValue() const { return defaultValue_ != nullptr; }
    // Makes the allowed value equal to the text the default; false when there is none.
    bool SetDefaultValue(const DOMString& text);

private:
    const DOMString* elementName_;
    int32_t type_;
    int32_t defaultKind_;
    Node* defaultValue_ = nullptr;  // one of the children
};

class DocumentType : public ParentNode {
public:
    explicit DocumentType(const DOMString& name);
    // A copy starts with four empty declaration lists.
    DocumentType(const DocumentType& source);
    ~DocumentType() override;

    void SetNodeName(const DOMString& name) override;
    Node* CloneNode(bool deep, Document* newOwner = nullptr) override;
    bool Write(WriterHandle& handle, bool deep) override;
    // Declarations go to their lists (13 for a duplicate); other nodes to the child list.
    Node* AppendChild(Node* newChild) override;
    // Takes a declaration of the node's name out of its list; null for anything else.
    Node* RemoveChild(Node* oldChild) override;
    // Swaps a declaration for another of the same kind and answers the one taken out (the caller
    // owns it); null, with nothing changed, when the kinds differ or nothing matches.
    Node* ReplaceChild(Node* newChild, Node* oldChild) override;
    // Always raises 9.
    Node* InsertBefore(Node* newChild, Node* refChild) override;
    // The declarations, list by list; the child list is not written.
    bool WriteChildren(WriterHandle& handle) override;

    ElementDefinition* FindElementDefinition(const DOMString& name) const;
    // The element name "*" matches any element.
    AttributeDefinition* FindAttributeDefinition(const DOMString& attributeName, const DOMString& elementName) const;
    // The attribute declarations of one element, in declaration order.
    std::vector<AttributeDefinition*> AttributeDefinitionsOf(const DOMString& elementName) const;
    // The same into `out` (cleared first), so that a caller asking for every element keeps one buffer.
    void AttributeDefinitionsOf(const DOMString& elementName, std::vector<AttributeDefinition*>& out) const;
    // General and parameter entities are named apart: one of each may share a name.
    Entity* FindEntity(const DOMString& name, bool parameter = false) const;
    Notation* FindNotation(const DOMString& name) const;
    bool IsEntityDeclared(const DOMString& name) const;
    bool HasInternalDeclarations() const;

    const std::vector<ElementDefinition*>& GetElementDefinitions() const { return elements_; }
    const std::vector<AttributeDefinition*>& GetAttributeDefinitions() const { return attributes_; }
    const std::vector<Entity*>& GetEntities() const { return entities_; }
    const std::vector<Notation*>& GetNotations() const { return notations_; }

private:
    struct Index;
    // The lists hashed by name, kept by the operations that change the lists; null (search the
    // lists) while a declaration renamed since has left it behind.
    const Index* Indexed() const;
    void Reindex();
    std::vector<ElementDefinition*> elements_;
    std::vector<AttributeDefinition*> attributes_;
    std::vector<Entity*> entities_;
    std::vector<Notation*> notations_;
    std::unique_ptr<Index> index_;
};

// The attribute declarations of one element in the document type of a node's document.
class AttributeDefinitionMap : public NamedNodeMap {
public:
    AttributeDefinitionMap(Node* node, const DOMString& filter, const DOMString& elementName);
    Node* GetNamedItem(const DOMString& name) override;
    Node* SetNamedItem(Node* node) override;
    Node* RemoveNamedItem(const DOMString& name) override;
    Node* Item(int32_t index) override;
    int32_t GetLength() override;

private:
    bool Matches(const AttributeDefinition* definition) const;
    DocumentType* Type() const;
    DOMString filter_;
    DOMString elementName_;
};

// A new map (deleted by the caller) over the matching attribute declarations.
AttributeDefinitionMap* GetAttributeDefinitions(Node* node, const DOMString& filter, const DOMString& elementName);

}  // namespace uDOX
