/*
 * Creates, copies and changes documents, and makes the nodes that belong to them. Most Create
 * calls check their name, let the factory build the node and then set this document as its owner;
 * the CreateLoaded calls skip the factory when it is the library's default one. Changes to the
 * child list pass through overrides that compare a new root element's name with the document type
 * and keep documentType_ in step with the list. That pointer also decides whether the document
 * validates, so the document type has to be in place before the root element for the name
 * comparison to happen.
 */
#include "xmldom/document.h"

#include <algorithm>

#include "xmldom/document_type.h"
#include "xmldom/element.h"
#include "xmldom/name_chars.h"
#include "xmldom/node_factory.h"
#include "xmldom/string_table.h"

namespace uDOX {
namespace {

// Throws INVALID_CHARACTER_ERR unless the name is an XML name. A hit needs the slot's stored name
// to equal this one, since different names can share a slot. A bad name throws before the slot is
// written, so the slots hold checked names only.
void RequireName(const DOMString& name) {
    // A load makes nodes of a few names over and over: each thread keeps the names it found good
    // last (their shared copies; see StringTable::RecentSlot).
    constexpr std::size_t kGood = 64;
    // Being thread_local, the table needs no lock. It holds bare pointers, so it relies on the
    // interned copies staying alive.
    thread_local const DOMString* good[kGood] = {};
    std::size_t slot = StringTable::RecentSlot(name, kGood);
    if (good[slot] && StringTable::SameName(*good[slot], name)) return;
    if (!IsXmlName(name)) throw DOMException(INVALID_CHARACTER_ERR);
    good[slot] = StringTable::Intern(name);
}

}  // namespace

// ---- Options, sink, maps ----

bool DocumentOptions::SetEncoding(const DOMString& name) {
    DOMString upper = name;
    // Only ASCII letters are folded, so the result does not depend on the locale.
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (upper == u"UTF-8") {
        encoding = ENCODING_UTF8;
    } else if (upper == u"UTF-16") {
        // The bare name gives no byte order; the little-endian code is chosen for it.
        encoding = ENCODING_UTF16LE;
    } else if (upper == u"SHIFT_JIS" || upper == u"SHIFT-JIS") {
        encoding = ENCODING_SHIFT_JIS;
    } else if (upper == u"EUC-JP") {
        encoding = ENCODING_EUCJP;
    } else if (upper.size() == 10 && upper.compare(0, 9, u"ISO-8859-") == 0 && upper[9] >= u'1' && upper[9] <= u'9') {
        // The digit is an offset from ENCODING_ISO8859_1: "iso-8859-2" gives 3 + 1 = 4 and
        // "ISO-8859-9" gives 3 + 8 = 11. "ISO-8859-15" has 11 characters, fails the length test
        // and is answered with false.
        encoding = ENCODING_ISO8859_1 + (upper[9] - u'1');
    } else {
        return false;
    }
    return true;
}

void ValidationSink::SetState(int32_t state) {
    status = state;
    Warning();
}

// Error takes no arguments, so every field is stored before the call and an override reads them
// from the sink. Each report overwrites the one before; a handler that wants them all must copy
// them inside Error.
void ValidationSink::Report(int32_t code_, const DOMString& name_, int32_t line_, int32_t column_,
                            const DOMString& systemId_, Node* node_) {
    code = code_;
    name = name_;
    line = line_;
    column = column_;
    systemId = systemId_;
    node = node_;
    Error();
}

// ---- Document ----

Document::Document(NodeFactory* factory) : Document(DOCUMENT_NODE, u"#document", factory) {}

// ownFactory_ is computed from factory_, so factory_ must stay declared before it in the class:
// members are initialised in declaration order.
Document::Document(uint16_t type, const DOMString& name, NodeFactory* factory)
    : ParentNode(type, name),
      info_(std::make_unique<ImplementationInfo>()),
      options_(std::make_unique<DocumentOptions>()),
      sink_(&defaultSink_),
      factory_(factory ? factory : &NodeFactory::Default()),
      ownFactory_(factory_ == &NodeFactory::Default()) {
    options_->document = this;
    link_.owner = this;
}

// The copied options still point at the source document, so that pointer is set anew.
// documentType_ and both ID maps are not copied and start out empty; the document type is then
// looked up among the copy's own children. The sink is the copy's own default one, even if the
// source reports elsewhere.
Document::Document(const Document& source)
    : ParentNode(source),
      info_(std::make_unique<ImplementationInfo>(*source.info_)),
      options_(std::make_unique<DocumentOptions>(*source.options_)),
      sink_(&defaultSink_),
      factory_(source.factory_),
      ownFactory_(source.ownFactory_) {
    options_->document = this;
    SetOwnerDocument(this);
    RefreshDocumentType(nullptr);
}

Document::~Document() {
    // Attributes still registered in the maps must not reach back into a document being
    // destroyed, and nodes that outlive it (removed earlier) must not either.
    for (IdMap* map : {&idMap_, &idRefMap_}) {
        // The cast holds only while nothing but attributes is registered in these maps.
        map->ForEachNode([](Node* node) { static_cast<Attr*>(node)->SetRegistered(false); });
        map->Clear();
    }
}

// newOwner is not used: a document is its own owner.
Node* Document::CloneNode(bool deep, Document* newOwner) {
    return CloneThrough(deep, nullptr, [this](NodeFactory& f) { return f.CopyDocument(*this); });
}

// Null forces a new lookup. Otherwise only a document type, or a fragment that may carry one, can
// alter the answer, and other node types return at once.
void Document::RefreshDocumentType(const Node* changed) {
    if (changed && changed->GetNodeType() != DOCUMENT_TYPE_NODE && changed->GetNodeType() != DOCUMENT_FRAGMENT_NODE)
        return;
    documentType_ = static_cast<DocumentType*>(GetChild(0, DOCUMENT_TYPE_NODE));
}

// The name is compared before the insertion but a mismatch is raised after it, so on
// ROOT_NAME_MISMATCH_ERR the element is already in the child list. Callers that catch it must
// expect the node there.
Node* Document::InsertBefore(Node* newChild, Node* refChild) {
    bool nameOk = true;
    if (newChild && newChild->GetNodeType() == ELEMENT_NODE && IsValidating()) nameOk = CheckRootName(newChild);
    Node* result;
    try {
        result = Node::InsertBefore(newChild, refChild);
    } catch (...) {
        // Refreshed on failure as well, so documentType_ matches whatever child list the failed
        // call left.
        RefreshDocumentType(newChild);
        throw;
    }
    RefreshDocumentType(newChild);
    if (!nameOk) throw DOMException(ROOT_NAME_MISMATCH_ERR);
    return result;
}

Node* Document::ReplaceChild(Node* newChild, Node* oldChild) {
    bool nameOk = true;
    if (newChild && newChild->GetNodeType() == ELEMENT_NODE && IsValidating()) nameOk = CheckRootName(newChild);
    Node* result;
    try {
        result = Node::ReplaceChild(newChild, oldChild);
    } catch (...) {
        RefreshDocumentType(nullptr);
        throw;
    }
    // Either the new or the old child may be the document type, so the lookup is forced instead of
    // being judged by one of them.
    RefreshDocumentType(nullptr);
    if (!nameOk) throw DOMException(ROOT_NAME_MISMATCH_ERR);
    return result;
}

Node* Document::RemoveChild(Node* oldChild) {
    Node* removed = Node::RemoveChild(oldChild);
    RefreshDocumentType(removed);
    return removed;
}

// An element cannot change the document type, so its branch skips the refresh. As in InsertBefore,
// a name mismatch is raised with the element already appended. The name is compared only for a
// plain document, not for an external one.
Node* Document::AppendChild(Node* newChild) {
    if (newChild && newChild->GetNodeType() == ELEMENT_NODE) {
        bool nameOk = true;
        if (GetNodeType() == DOCUMENT_NODE && IsValidating()) nameOk = CheckRootName(newChild);
        Node::AppendChild(newChild);
        if (!nameOk) throw DOMException(ROOT_NAME_MISMATCH_ERR);
        return newChild;
    }
    if (newChild && newChild->GetNodeType() == DOCUMENT_TYPE_NODE) return InsertBefore(newChild, nullptr);
    Node* result = Node::AppendChild(newChild);
    RefreshDocumentType(newChild);
    return result;
}

void Document::Adopt(Node* node) { node->SetOwnerDocument(this); }

// The emptiness test runs again at each level of the recursion, so a document without registered
// attributes pays nothing and the walk ends early once both maps are empty.
void Document::ReleaseRegistered(Node* node) {
    if (idMap_.Empty() && idRefMap_.Empty()) return;
    if (node->GetNodeType() == ATTRIBUTE_NODE) static_cast<Attr*>(node)->LeaveMaps();
    if (node->GetNodeType() == ELEMENT_NODE)
        for (Attr* attr : node->attributes_) attr->LeaveMaps();
    for (Node* child : node->Children()) ReleaseRegistered(child);
}

template <typename T>
static T* Adopted(Document* document, T* node) {
    node->SetOwnerDocument(document);
    return node;
}

// The name is checked before the factory runs, so a bad name throws with no node made. The other
// calls that take a name follow the same order.
Element* Document::CreateElement(const DOMString& name) {
    RequireName(name);
    return Adopted(this, factory_->CreateElement(name));
}
DocumentFragment* Document::CreateDocumentFragment() { return Adopted(this, factory_->CreateDocumentFragment()); }
Text* Document::CreateTextNode(const DOMString& data) { return Adopted(this, factory_->CreateTextNode(data)); }
namespace {

// The name table's number of a name a load read, which must be an XML name.
uint32_t LoadedName(const DOMString& name) {
    // Left unset until XmlNameNumber succeeds; it must not be read on the failing path.
    uint32_t number;
    if (!StringTable::XmlNameNumber(name, number)) throw DOMException(INVALID_CHARACTER_ERR);
    return number;
}

}  // namespace

// Bypasses the factory, so callers must test ownFactory_ first; otherwise a custom factory would
// miss nodes it is meant to make.
template <typename T, typename Made>
T* Document::MadeForLoad(const Made& made) {
    auto* node = new T(made);
    // A fresh node has no owner whose maps it would leave, and no parent to keep it aside from.
    node->link_.owner = this;
    return node;
}
Element* Document::CreateLoadedElement(const DOMString& name) {
    return ownFactory_ ? MadeForLoad<Element>(LoadedName(name)) : CreateElement(name);
}
Attr* Document::CreateLoadedAttribute(const DOMString& name) {
    return ownFactory_ ? MadeForLoad<Attr>(LoadedName(name)) : CreateAttribute(name);
}
// A text's value may run on past the node only when nothing of its class follows the word.
static_assert(sizeof(Text) == sizeof(Node));
// The node is built with an empty value and the data stored afterwards by StoreRunningOn. A data
// member that enlarged Text would break the assertion above and stop the build.
Text* Document::CreateLoadedText(const DOMString& data) {
    if (!ownFactory_) return CreateTextNode(data);
    Text* node = MadeForLoad<Text>(DOMString());
    node->StoreRunningOn(data);
    return node;
}
Comment* Document::CreateComment(const DOMString& data) {
    // XML does not allow "--" inside a comment, so such data is refused before a node is made.
    if (!HasNoDoubleHyphen(data)) throw DOMException(INVALID_CHARACTER_ERR);
    return Adopted(this, factory_->CreateComment(data));
}
CDATASection* Document::CreateCDATASection(const DOMString& data) {
    return Adopted(this, factory_->CreateCDATASection(data));
}
ProcessingInstruction* Document::CreateProcessingInstruction(const DOMString& target, const DOMString& data) {
    RequireName(target);
    return Adopted(this, factory_->CreateProcessingInstruction(target, data));
}
Attr* Document::CreateAttribute(const DOMString& name) {
    RequireName(name);
    return Adopted(this, factory_->CreateAttribute(name));
}
EntityReference* Document::CreateEntityReference(const DOMString& name) {
    RequireName(name);
    return Adopted(this, factory_->CreateEntityReference(name));
}
DocumentType* Document::CreateDocumentType(const DOMString& name) {
    RequireName(name);
    return Adopted(this, factory_->CreateDocumentType(name));
}
Notation* Document::CreateNotation(const DOMString& name, int32_t kind, const DOMString& publicId,
                                   const DOMString& systemId) {
    RequireName(name);
    return Adopted(this, factory_->CreateNotation(name, kind, publicId, systemId));
}
Entity* Document::CreateInternalEntity(const DOMString& name, const DOMString& text, bool parameter) {
    RequireName(name);
    return Adopted(this, factory_->CreateInternalEntity(name, text, parameter));
}
Entity* Document::CreateExternalEntity(const DOMString& name, int32_t kind, const DOMString& publicId,
                                       const DOMString& systemId, const DOMString& notationName, bool parameter) {
    RequireName(name);
    return Adopted(this, factory_->CreateExternalEntity(name, kind, publicId, systemId, notationName, parameter));
}
ModelGroup* Document::CreateModelGroup(int32_t occurrence, int32_t connector) {
    return Adopted(this, factory_->CreateModelGroup(occurrence, connector));
}
AttributeDefinition* Document::CreateAttributeDefinition(const DOMString& elementName,
                                                         const DOMString& attributeName, int32_t type,
                                                         int32_t defaultKind) {
    RequireName(elementName);
    return Adopted(this, factory_->CreateAttributeDefinition(elementName, attributeName, type, defaultKind));
}
ElementDefinition* Document::CreateElementDefinition(const DOMString& name, int32_t contentKind) {
    RequireName(name);
    return Adopted(this, factory_->CreateElementDefinition(name, contentKind));
}
PCDATA* Document::CreatePCDATA() { return Adopted(this, factory_->CreatePCDATA()); }
ElementParticle* Document::CreateElementParticle(const DOMString& name, int32_t occurrence) {
    RequireName(name);
    return Adopted(this, factory_->CreateElementParticle(name, occurrence));
}
ExternalDocument* Document::CreateExternalDocument() {
    // The external document is its own owner; it uses the default factory.
    return NodeFactory::Default().CreateExternalDocument(nullptr);
}

DocumentType* Document::GetDocumentType() const { return documentType_; }

// The question has a lasting effect: without a document type the option itself goes from 1 to 0,
// and adding a document type later does not set it back. The insert, replace and append overrides
// ask it whenever an element is added to a plain document.
bool Document::IsValidating() {
    if (!GetDocumentType()) options_->validate = 0;
    return options_->validate != 0;
}

// Without a document type every name passes. The comparison is exact: a document type named "book"
// accepts "book" but not "Book".
bool Document::CheckRootName(const Node* element) const {
    const DocumentType* type = GetDocumentType();
    return !type || type->GetNodeName() == element->GetNodeName();
}

ExternalDocument::ExternalDocument(NodeFactory* factory)
    : Document(EXTERNAL_DOCUMENT_NODE, u"#external-document", factory) {}

// Goes through CopyExternalDocument so that the copy is again an external document.
Node* ExternalDocument::CloneNode(bool deep, Document*) {
    return CloneThrough(deep, nullptr, [this](NodeFactory& f) { return f.CopyExternalDocument(*this); });
}

Document* DOMImplementation::CreateDocument(NodeFactory* factory) {
    // The factory is handed to the document it makes, so that later nodes can come from it too;
    // with null the constructor falls back to the default factory.
    Document* document = factory ? factory->CreateDocument(factory) : new Document(nullptr);
    document->SetOwnerDocument(document);
    return document;
}

}  // namespace uDOX
