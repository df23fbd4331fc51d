/*
 * Keeps a document type's element, attribute, entity and notation declarations in four owned lists
 * and answers lookups by name. AppendChild, RemoveChild and ReplaceChild change the lists and
 * bring a hashed index up to date with them; the Find methods read that index and never build it.
 * Renaming a declaration raises a counter shared by all document types, so an index stamped with
 * an older count is passed over and the lists are searched instead, until the next change of a
 * list builds a new one. Attribute maps at the end are views that walk the attribute list again on
 * each call.
 */
#include "xmldom/document_type.h"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <unordered_map>

#include "xmldom/document.h"
#include "xmldom/element.h"
#include "xmldom/name_chars.h"
#include "xmldom/node_factory.h"
#include "xmldom/pointer_map.h"
#include "xmldom/string_table.h"

namespace uDOX {
namespace {

void RequireName(const DOMString& name) {
    if (!IsXmlName(name)) throw DOMException(INVALID_CHARACTER_ERR);
}

// A node's name against another string: the name table holds one copy per name, so the same
// address settles it without comparing characters.
bool SameName(const DOMString& nodeName, const DOMString& other) { return &nodeName == &other || nodeName == other; }

// These four kinds live in the lists of a document type, not among its children. The casts to
// Declaration in AppendChild and ReplaceChild rely on this test having passed first.
bool IsDeclaration(uint16_t type) {
    return type == ENTITY_NODE || type == NOTATION_NODE || type == ELEMENT_DEFINITION_NODE ||
           type == ATTRIBUTE_DEFINITION_NODE;
}

// Declarations of one name (attribute declarations: of one name and one element) are the same
// declaration.
bool SameDeclaration(const Node* a, const Node* b) {
    if (a->GetNodeName() != b->GetNodeName()) return false;
    // The type of a alone decides both casts, so a and b must be of one kind. FindSame meets this
    // because its callers choose the list by the node's type.
    if (a->GetNodeType() == ATTRIBUTE_DEFINITION_NODE)
        return static_cast<const AttributeDefinition*>(a)->GetElementName() ==
               static_cast<const AttributeDefinition*>(b)->GetElementName();
    return true;
}

// Counts renames of declarations, which the name indexes of document types watch.
std::atomic<uint32_t> declarationRenames{0};

// Matches by name, not by address: the entry found may be a different object from the node passed
// in.
template <typename T>
typename std::vector<T*>::iterator FindSame(std::vector<T*>& list, const Node* node) {
    return std::find_if(list.begin(), list.end(), [node](const T* entry) { return SameDeclaration(entry, node); });
}

}  // namespace

// ---- Entity ----

Entity::Entity(const DOMString& name, int32_t kind, const DOMString& publicId, const DOMString& systemId,
               const DOMString& notationName, bool parameter)
    : Declaration(ENTITY_NODE, name),
      kind_(kind),
      publicId_(publicId),
      systemId_(systemId),
      notationName_(notationName),
      parameter_(parameter ? 1 : 0) {}

// The parsed content pointer keeps its null initial value here. Copying it would leave two
// entities deleting the same node.
Entity::Entity(const Entity& source)
    : Declaration(source),
      kind_(source.kind_),
      publicId_(source.publicId_),
      systemId_(source.systemId_),
      notationName_(source.notationName_),
      parameter_(source.parameter_) {}

Entity::~Entity() { delete parsedContent_; }

// Takes ownership of the content and deletes what was held before; null just drops it. Setting the
// node already held must return early, or it would be deleted and then kept.
void Entity::SetParsedContent(Node* content) {
    if (content == parsedContent_) return;
    delete parsedContent_;
    parsedContent_ = content;
}

// The check comes first, so a bad name throws with the old one still in place. The count must
// follow every rename of a declaration: without it an index would go on answering for the old name
// and miss the new one.
void Entity::SetNodeName(const DOMString& name) {
    RequireName(name);
    Node::SetNodeName(name);
    declarationRenames.fetch_add(1, std::memory_order_relaxed);
}

Node* Entity::CloneNode(bool deep, Document* newOwner) {
    return CloneThrough(deep, newOwner, [this](NodeFactory& f) { return f.CopyEntity(*this); });
}

// ---- Notation ----

Notation::Notation(const DOMString& name, int32_t kind, const DOMString& publicId, const DOMString& systemId)
    : Declaration(NOTATION_NODE, name), kind_(kind), publicId_(publicId), systemId_(systemId) {}

void Notation::SetNodeName(const DOMString& name) {
    RequireName(name);
    Node::SetNodeName(name);
    declarationRenames.fetch_add(1, std::memory_order_relaxed);
}

Node* Notation::CloneNode(bool deep, Document* newOwner) {
    return CloneThrough(deep, newOwner, [this](NodeFactory& f) { return f.CopyNotation(*this); });
}

// ---- Element declaration and content model ----

ElementDefinition::ElementDefinition(const DOMString& name, int32_t contentKind)
    : Declaration(ELEMENT_DEFINITION_NODE, name), contentKind_(contentKind) {}

void ElementDefinition::SetNodeName(const DOMString& name) {
    RequireName(name);
    Node::SetNodeName(name);
    declarationRenames.fetch_add(1, std::memory_order_relaxed);
}

Node* ElementDefinition::CloneNode(bool deep, Document* newOwner) {
    return CloneThrough(deep, newOwner, [this](NodeFactory& f) { return f.CopyElementDefinition(*this); });
}

// The content kind decides before the children do: an element switched to CONTENT_EMPTY or
// CONTENT_ANY answers null even while a model group is still among its children.
ModelGroup* ElementDefinition::GetModelGroup() const {
    if (contentKind_ != CONTENT_MIXED && contentKind_ != CONTENT_ELEMENTS) return nullptr;
    // Asked for each element a validating load checks, and each child it appends.
    for (Node* child = GetFirstChild(); child; child = child->GetNextSibling())
        if (child->GetNodeType() == MODEL_GROUP_NODE) return static_cast<ModelGroup*>(child);
    return nullptr;
}

ModelGroup::ModelGroup(int32_t occurrence, int32_t connector)
    : ParentNode(MODEL_GROUP_NODE, u"#ModelGroup"), occurrence_(occurrence), connector_(connector) {}

Node* ModelGroup::CloneNode(bool deep, Document* newOwner) {
    return CloneThrough(deep, newOwner, [this](NodeFactory& f) { return f.CopyModelGroup(*this); });
}

// Searches depth first in child order, and the first hit wins. In (a, (b | c), b) a search for b
// goes into the nested group and returns the b there, not the later one. Groups themselves are
// never returned.
Node* ModelGroup::FindParticle(const DOMString& name) const {
    for (Node* child : Children()) {
        if (child->GetNodeType() == MODEL_GROUP_NODE) {
            if (Node* hit = static_cast<ModelGroup*>(child)->FindParticle(name)) return hit;
        } else if (SameName(child->GetNodeName(), name)) {
            return child;
        }
    }
    return nullptr;
}

// Goes down through first children only, without trying siblings: ((a, b), c) steps into the inner
// group and answers a. The result is null when the last group reached has no children.
Node* ModelGroup::FirstParticle() const {
    Node* node = GetFirstChild();
    while (node && node->GetNodeType() == MODEL_GROUP_NODE) node = node->GetFirstChild();
    return node;
}

PCDATA::PCDATA() : ParentNode(PCDATA_NODE, u"#PCDATA") {}

Node* PCDATA::CloneNode(bool deep, Document* newOwner) {
    return CloneThrough(deep, newOwner, [this](NodeFactory& f) { return f.CopyPCDATA(*this); });
}

ElementParticle::ElementParticle(const DOMString& name, int32_t occurrence)
    : ParentNode(ELEMENT_PARTICLE_NODE, name), occurrence_(occurrence) {}

// No rename is counted here, because particles are not declarations and no index holds them.
void ElementParticle::SetNodeName(const DOMString& name) {
    RequireName(name);
    Node::SetNodeName(name);
}

Node* ElementParticle::CloneNode(bool deep, Document* newOwner) {
    return CloneThrough(deep, newOwner, [this](NodeFactory& f) { return f.CopyElementParticle(*this); });
}

// ---- Attribute declaration ----

AttributeDefinition::AttributeDefinition(const DOMString& elementName, const DOMString& attributeName, int32_t type,
                                         int32_t defaultKind)
    : Declaration(ATTRIBUTE_DEFINITION_NODE, attributeName),
      elementName_(StringTable::Intern(elementName)),
      type_(type),
      defaultKind_(defaultKind) {}

AttributeDefinition::AttributeDefinition(const AttributeDefinition& source)
    : Declaration(source), elementName_(source.elementName_), type_(source.type_), defaultKind_(source.defaultKind_) {
    DOMString text;
    // The source's default points at one of the source's own children, so the pointer can't be
    // taken over. The text is looked up among this node's children instead, and with no equal
    // child the copy has no default.
    if (source.GetDefaultValue(text)) SetDefaultValue(text);
}

void AttributeDefinition::SetNodeName(const DOMString& name) {
    RequireName(name);
    Node::SetNodeName(name);
    declarationRenames.fetch_add(1, std::memory_order_relaxed);
}

Node* AttributeDefinition::CloneNode(bool deep, Document* newOwner) {
    return CloneThrough(deep, newOwner, [this](NodeFactory& f) { return f.CopyAttributeDefinition(*this); });
}

bool AttributeDefinition::IsAllowedValue(const DOMString& value) const {
    for (const Node* child : Children())
        if (child->GetValueView() == value) return true;
    return false;
}

// Each allowed value is kept as a child attribute node that bears this declaration's name and has
// the token as its value. A repeated token leaves the children as they are.
void AttributeDefinition::AddAllowedValue(const DOMString& token) {
    if (IsAllowedValue(token)) return;
    RequireName(GetNodeName());
    Attr* value = Factory().CreateAttribute(GetNodeName());
    // The qualified call goes straight to the Node version, passing by any override in Attr.
    value->Node::SetNodeValue(token);
    try {
        AppendChild(value);
    } catch (const DOMException&) {
        delete value;  // a refused value is dropped
        return;
    }
    value->SetOwnerDocument(GetOwnerDocument());
}

// When there is no default, text is left as the caller passed it, so the result must be checked
// before text is used.
bool AttributeDefinition::GetDefaultValue(DOMString& text) const {
    if (!defaultValue_) return false;
    text = defaultValue_->GetNodeValue();
    return true;
}

// Only a value already among the children can become the default, so AddAllowedValue has to come
// first. With children red and green and red as default, asking for blue returns false and red
// stays.
bool AttributeDefinition::SetDefaultValue(const DOMString& text) {
    for (Node* child : Children()) {
        if (child->GetValueView() == text) {
            defaultValue_ = child;
            return true;
        }
    }
    return false;
}

// ---- Document type ----

namespace {

// The attribute declarations of an element that has none.
const std::vector<AttributeDefinition*> kNoAttributeDefinitions;

}  // namespace

// Lookups of a node's own name (the name table's shared copy: one per content) go by the copy's
// address first, which costs no hashing of the characters; a load asks for the declaration of
// every element it makes, and when validating for each child and attribute as well. Other
// strings, and names no declaration has, go on to the lookup by content.
struct DocumentType::Index {
    template <class Value>
    using ByCopy = PointerMap<DOMString, Value>;

    // The rename count at the time of building. Indexed compares it with the current count to tell
    // whether the names below still hold.
    uint32_t renames = 0;
    // The keys view the nodes' names without copying them, so those characters must stay in place
    // as long as the index does. In the maps to single declarations emplace keeps the first entry
    // of a name, which is also the one a search of the list would find.
    std::unordered_map<std::u16string_view, ElementDefinition*> elements;
    ByCopy<ElementDefinition*> elementsByCopy;
    // Attribute declarations by attribute name, in declaration order.
    std::unordered_map<std::u16string_view, std::vector<AttributeDefinition*>> attributes;
    // Points at the vectors inside the map above. An unordered_map doesn't move its elements when
    // it grows, so these pointers hold as more names are added.
    ByCopy<const std::vector<AttributeDefinition*>*> attributesByCopy;
    std::unordered_map<std::u16string_view, std::vector<AttributeDefinition*>> attributesOfElement;
    ByCopy<const std::vector<AttributeDefinition*>*> attributesOfElementByCopy;
    std::unordered_map<std::u16string_view, Entity*> entities;
    std::unordered_map<std::u16string_view, Entity*> parameterEntities;
    std::unordered_map<std::u16string_view, Notation*> notations;

    template <class Value>
    static const Value* Find(const ByCopy<Value>& byCopy, const DOMString& name) {
        return byCopy.Find(&name);
    }

    void Add(Node* d) {
        switch (d->GetNodeType()) {
        case ELEMENT_DEFINITION_NODE:
            elements.emplace(d->GetNodeName(), static_cast<ElementDefinition*>(d));
            elementsByCopy.Emplace(&d->GetNodeName(), static_cast<ElementDefinition*>(d));
            // A declared element asked for its attribute declarations is answered by its name's
            // address even when it has none (most elements).
            attributesOfElementByCopy.Emplace(&d->GetNodeName(), &kNoAttributeDefinitions);
            break;
        case ATTRIBUTE_DEFINITION_NODE: {
            auto* definition = static_cast<AttributeDefinition*>(d);
            auto& ofName = attributes[d->GetNodeName()];
            ofName.push_back(definition);
            attributesByCopy.Emplace(&d->GetNodeName(), &ofName);
            auto& ofElement = attributesOfElement[definition->GetElementName()];
            ofElement.push_back(definition);
            // Set rather than Emplace, since the element's own declaration may already have put
            // the shared empty list under this name.
            attributesOfElementByCopy.Set(&definition->GetElementName(), &ofElement);
            break;
        }
        // General and parameter entities go into separate maps, so that one of each can share a
        // name without hiding the other.
        case ENTITY_NODE: {
            auto* entity = static_cast<Entity*>(d);
            (entity->IsParameter() ? parameterEntities : entities).emplace(d->GetNodeName(), entity);
            break;
        }
        default: notations.emplace(d->GetNodeName(), static_cast<Notation*>(d)); break;
        }
    }
};

// Builds the index anew from the lists. The order within each list matters: it gives the attribute
// vectors their declaration order.
void DocumentType::Reindex() {
    index_ = std::make_unique<Index>();
    // The count is taken before the lists are walked. If it is 5 here and any declaration in any
    // document is then renamed, it becomes 6 and Indexed answers null until the next Reindex.
    index_->renames = declarationRenames.load(std::memory_order_relaxed);
    for (Node* d : elements_) index_->Add(d);
    for (Node* d : attributes_) index_->Add(d);
    for (Node* d : entities_) index_->Add(d);
    for (Node* d : notations_) index_->Add(d);
}

const DocumentType::Index* DocumentType::Indexed() const {
    // Lookups only read (documents may be read from several threads): after a rename the lists
    // are searched one by one until the next change of the lists makes the index again.
    if (index_ && index_->renames == declarationRenames.load(std::memory_order_relaxed)) return index_.get();
    return nullptr;
}

DocumentType::DocumentType(const DOMString& name) : ParentNode(DOCUMENT_TYPE_NODE, name) {}

// No declarations and no index are taken from the source. The first declaration appended finds no
// index and so builds one.
DocumentType::DocumentType(const DocumentType& source) : ParentNode(source) {}

// The lists own their declarations, so a node taken out by RemoveChild or ReplaceChild is no
// longer deleted here and passes to the caller.
DocumentType::~DocumentType() {
    for (Node* n : elements_) delete n;
    for (Node* n : attributes_) delete n;
    for (Node* n : entities_) delete n;
    for (Node* n : notations_) delete n;
}

void DocumentType::SetNodeName(const DOMString& name) {
    RequireName(name);
    Node::SetNodeName(name);
}

Node* DocumentType::CloneNode(bool deep, Document* newOwner) {
    return CloneThrough(deep, newOwner, [this](NodeFactory& f) { return f.CopyDocumentType(*this); });
}

Node* DocumentType::AppendChild(Node* newChild) {
    if (!newChild) throw DOMException(NULL_NODE_ERR);
    uint16_t type = newChild->GetNodeType();
    if (!IsDeclaration(type)) return Node::AppendChild(newChild);
    Document* owner = GetOwnerDocument();
    // Declarations added to an external document are marked as not from the internal subset, which
    // HasInternalDeclarations reads later.
    if (owner && owner->GetNodeType() == EXTERNAL_DOCUMENT_NODE)
        static_cast<Declaration*>(newChild)->SetInternalSubset(false);
    auto add = [newChild](auto& list) {
        list.push_back(static_cast<typename std::remove_reference_t<decltype(list)>::value_type>(newChild));
    };
    const DOMString& name = newChild->GetNodeName();
    bool duplicate;
    switch (type) {
    case ELEMENT_DEFINITION_NODE: duplicate = FindElementDefinition(name) != nullptr; break;
    case ATTRIBUTE_DEFINITION_NODE:
        duplicate = FindAttributeDefinition(name, static_cast<AttributeDefinition*>(newChild)->GetElementName());
        break;
    case ENTITY_NODE: duplicate = FindEntity(name, static_cast<Entity*>(newChild)->IsParameter()) != nullptr; break;
    default: duplicate = FindNotation(name) != nullptr; break;
    }
    // Thrown before any list is touched, so the refused declaration isn't owned by this document
    // type and stays with the caller.
    if (duplicate) throw DOMException(DUPLICATE_DECLARATION_ERR);
    switch (type) {
    case ELEMENT_DEFINITION_NODE: add(elements_); break;
    case ATTRIBUTE_DEFINITION_NODE: add(attributes_); break;
    case ENTITY_NODE: add(entities_); break;
    default: add(notations_); break;
    }
    // A current index takes the one new entry, which keeps a long run of appends from rebuilding
    // it each time. A missing or outdated one is built again from the lists, which already hold
    // the new node.
    if (Indexed())
        index_->Add(newChild);
    else
        Reindex();
    return newChild;
}

Node* DocumentType::RemoveChild(Node* oldChild) {
    if (!oldChild || !IsDeclaration(oldChild->GetNodeType())) return nullptr;
    auto take = [this, oldChild](auto& list) -> Node* {
        auto it = FindSame(list, oldChild);
        if (it == list.end()) return nullptr;
        Node* found = *it;
        list.erase(it);
        // The index has no way to drop a single entry, so it is rebuilt. Left as it was, it would
        // still point at the node now handed to the caller.
        Reindex();
        return found;
    };
    switch (oldChild->GetNodeType()) {
    case ELEMENT_DEFINITION_NODE: return take(elements_);
    case ATTRIBUTE_DEFINITION_NODE: return take(attributes_);
    case ENTITY_NODE: return take(entities_);
    default: return take(notations_);
    }
}

Node* DocumentType::ReplaceChild(Node* newChild, Node* oldChild) {
    if (!newChild || !oldChild) return nullptr;
    uint16_t type = newChild->GetNodeType();
    if (type != oldChild->GetNodeType() || !IsDeclaration(type)) return nullptr;
    Document* owner = GetOwnerDocument();
    auto swap = [&](auto& list) -> Node* {
        auto it = FindSame(list, oldChild);
        if (it == list.end()) return nullptr;
        if (owner && owner->GetNodeType() == EXTERNAL_DOCUMENT_NODE)
            static_cast<Declaration*>(newChild)->SetInternalSubset(false);
        Node* removed = *it;
        list.erase(it);
        // The new declaration goes to the end of the list, not to the place of the old one, so
        // declaration order changes: replacing a in a, b, c gives b, c and then the new one.
        list.push_back(static_cast<typename std::remove_reference_t<decltype(list)>::value_type>(newChild));
        Reindex();
        return removed;
    };
    switch (type) {
    case ELEMENT_DEFINITION_NODE: return swap(elements_);
    case ATTRIBUTE_DEFINITION_NODE: return swap(attributes_);
    case ENTITY_NODE: return swap(entities_);
    default: return swap(notations_);
    }
}

Node* DocumentType::InsertBefore(Node*, Node*) { throw DOMException(NOT_SUPPORTED_ERR); }

ElementDefinition* DocumentType::FindElementDefinition(const DOMString& name) const {
    if (const Index* index = Indexed()) {
        if (auto* found = Index::Find(index->elementsByCopy, name)) return *found;
        auto it = index->elements.find(name);
        return it == index->elements.end() ? nullptr : it->second;
    }
    for (ElementDefinition* d : elements_)
        if (d->GetNodeName() == name) return d;
    return nullptr;
}

// Returns the first match in declaration order. If id is declared for book and then for author,
// the index narrows the search to those two; the element name author picks the second, and "*"
// picks the one for book.
AttributeDefinition* DocumentType::FindAttributeDefinition(const DOMString& attributeName,
                                                           const DOMString& elementName) const {
    bool anyElement = elementName.size() == 1 && elementName[0] == u'*';
    const std::vector<AttributeDefinition*>* candidates = &attributes_;
    if (const Index* index = Indexed()) {
        if (auto* found = Index::Find(index->attributesByCopy, attributeName)) {
            candidates = *found;
        } else {
            auto it = index->attributes.find(attributeName);
            if (it == index->attributes.end()) return nullptr;
            candidates = &it->second;
        }
    }
    // The attribute name is tested again because without a current index the candidates are the
    // whole list.
    for (AttributeDefinition* d : *candidates)
        if (SameName(d->GetNodeName(), attributeName) && (anyElement || SameName(d->GetElementName(), elementName)))
            return d;
    return nullptr;
}

std::vector<AttributeDefinition*> DocumentType::AttributeDefinitionsOf(const DOMString& elementName) const {
    std::vector<AttributeDefinition*> found;
    AttributeDefinitionsOf(elementName, found);
    return found;
}

// The vector receives pointers to declarations that the document type still owns. An element
// without attribute declarations leaves it empty, whether or not the element itself is declared.
void DocumentType::AttributeDefinitionsOf(const DOMString& elementName, std::vector<AttributeDefinition*>& out) const {
    out.clear();
    if (const Index* index = Indexed()) {
        if (auto* found = Index::Find(index->attributesOfElementByCopy, elementName)) {
            out.assign((*found)->begin(), (*found)->end());
            return;
        }
        auto it = index->attributesOfElement.find(elementName);
        if (it != index->attributesOfElement.end()) out.assign(it->second.begin(), it->second.end());
        return;
    }
    for (AttributeDefinition* d : attributes_)
        if (d->GetElementName() == elementName) out.push_back(d);
}

Entity* DocumentType::FindEntity(const DOMString& name, bool parameter) const {
    if (const Index* index = Indexed()) {
        const auto& map = parameter ? index->parameterEntities : index->entities;
        auto it = map.find(name);
        return it == map.end() ? nullptr : it->second;
    }
    for (Entity* e : entities_)
        if (e->IsParameter() == parameter && e->GetNodeName() == name) return e;
    return nullptr;
}

Notation* DocumentType::FindNotation(const DOMString& name) const {
    if (const Index* index = Indexed()) {
        auto it = index->notations.find(name);
        return it == index->notations.end() ? nullptr : it->second;
    }
    for (Notation* n : notations_)
        if (n->GetNodeName() == name) return n;
    return nullptr;
}

// The five entities predefined by XML count as declared though no node need exist for them, so
// true here doesn't promise that FindEntity returns one. Parameter entities are not considered.
bool DocumentType::IsEntityDeclared(const DOMString& name) const {
    if (name == u"lt" || name == u"gt" || name == u"amp" || name == u"apos" || name == u"quot") return true;
    return FindEntity(name) != nullptr;
}

bool DocumentType::HasInternalDeclarations() const {
    auto any = [](const auto& list) {
        return std::any_of(list.begin(), list.end(), [](const Declaration* d) { return d->IsInternalSubset(); });
    };
    return any(elements_) || any(attributes_) || any(entities_) || any(notations_);
}

// ---- Attribute definition map ----

AttributeDefinitionMap::AttributeDefinitionMap(Node* node, const DOMString& filter, const DOMString& elementName)
    : NamedNodeMap(node), filter_(filter), elementName_(elementName) {}

// Looked up on each call, so the map follows a change of the node's document or of its document
// type. Without a holder, document or document type the map acts as empty.
DocumentType* AttributeDefinitionMap::Type() const {
    Document* document = holder_ ? holder_->GetOwnerDocument() : nullptr;
    return document ? document->GetDocumentType() : nullptr;
}

// A filter that starts with an asterisk accepts every attribute of the element; any other filter
// must equal the attribute name.
bool AttributeDefinitionMap::Matches(const AttributeDefinition* d) const {
    if (d->GetElementName() != elementName_) return false;
    return (!filter_.empty() && filter_[0] == u'*') || d->GetNodeName() == filter_;
}

// The filter applies as well as the name: with the filter id, asking for class answers null even
// if the element declares it.
Node* AttributeDefinitionMap::GetNamedItem(const DOMString& name) {
    DocumentType* type = Type();
    if (!type) return nullptr;
    for (AttributeDefinition* d : type->GetAttributeDefinitions())
        if (Matches(d) && d->GetNodeName() == name) return d;
    return nullptr;
}

// The map is a view without storage of its own, so setting and removing change nothing and answer
// null.
Node* AttributeDefinitionMap::SetNamedItem(Node*) { return nullptr; }

Node* AttributeDefinitionMap::RemoveNamedItem(const DOMString&) { return nullptr; }

Node* AttributeDefinitionMap::Item(int32_t index) {
    DocumentType* type = Type();
    if (!type || index < 0) return nullptr;
    // The index goes down only on a match, since && skips the decrement otherwise. For Item(1) the
    // first match lowers it from 1 to 0 and the second is returned. Each call starts from the
    // front of the list.
    for (AttributeDefinition* d : type->GetAttributeDefinitions())
        if (Matches(d) && index-- == 0) return d;
    return nullptr;
}

int32_t AttributeDefinitionMap::GetLength() {
    DocumentType* type = Type();
    if (!type) return 0;
    int32_t count = 0;
    for (AttributeDefinition* d : type->GetAttributeDefinitions())
        if (Matches(d)) ++count;
    return count;
}

AttributeDefinitionMap* GetAttributeDefinitions(Node* node, const DOMString& filter, const DOMString& elementName) {
    return new AttributeDefinitionMap(node, filter, elementName);
}

}  // namespace uDOX
