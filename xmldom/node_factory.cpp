/*
 * Makes nodes for the rest of the library by calling one constructor in each method, so this is
 * the single place that decides which concrete class stands behind a kind of node. Create methods
 * pass their arguments straight to the constructor, apart from the internal entity, which is made
 * first and given its text afterwards. Copy methods use the copy constructor of the same class.
 * Nothing made here is kept, so the caller holds the only pointer until it puts the node
 * somewhere.
 */
#include "xmldom/node_factory.h"

#include "xmldom/document.h"
#include "xmldom/document_type.h"
#include "xmldom/element.h"

namespace uDOX {

NodeFactory& NodeFactory::Default() {
    // Built on the first call; the language makes that first call safe when several threads arrive
    // at once.
    static NodeFactory factory;
    return factory;
}

Element* NodeFactory::CreateElement(const DOMString& name) { return new Element(name); }
DocumentFragment* NodeFactory::CreateDocumentFragment() { return new DocumentFragment(); }
Text* NodeFactory::CreateTextNode(const DOMString& data) { return new Text(data); }
Comment* NodeFactory::CreateComment(const DOMString& data) { return new Comment(data); }
CDATASection* NodeFactory::CreateCDATASection(const DOMString& data) { return new CDATASection(data); }
ProcessingInstruction* NodeFactory::CreateProcessingInstruction(const DOMString& target, const DOMString& data) {
    return new ProcessingInstruction(target, data);
}
Attr* NodeFactory::CreateAttribute(const DOMString& name) { return new Attr(name); }
EntityReference* NodeFactory::CreateEntityReference(const DOMString& name) { return new EntityReference(name); }
DocumentType* NodeFactory::CreateDocumentType(const DOMString& name) { return new DocumentType(name); }
// The kind decides at writing time which ids appear: for NOTATION_SYSTEM the public id is held but
// not written.
Notation* NodeFactory::CreateNotation(const DOMString& name, int32_t kind, const DOMString& publicId,
                                      const DOMString& systemId) {
    return new Notation(name, kind, publicId, systemId);
}
// Both ids and the notation name stay empty, since an internal entity is written from its node
// value alone.
Entity* NodeFactory::CreateInternalEntity(const DOMString& name, const DOMString& text, bool parameter) {
    Entity* entity = new Entity(name, ENTITY_INTERNAL, DOMString(), DOMString(), DOMString(), parameter);
    // The qualified name calls the version in Node directly, past any override in a derived class,
    // so the text is stored by the base class.
    entity->Node::SetNodeValue(text);
    return entity;
}
// The caller picks the kind, and it is not checked against the ids. An empty notation name makes
// the written declaration leave out the notation part.
Entity* NodeFactory::CreateExternalEntity(const DOMString& name, int32_t kind, const DOMString& publicId,
                                          const DOMString& systemId, const DOMString& notationName, bool parameter) {
    return new Entity(name, kind, publicId, systemId, notationName, parameter);
}
// Occurrence comes before connector. Both are int32_t, so the compiler accepts them swapped.
ModelGroup* NodeFactory::CreateModelGroup(int32_t occurrence, int32_t connector) {
    return new ModelGroup(occurrence, connector);
}
AttributeDefinition* NodeFactory::CreateAttributeDefinition(const DOMString& elementName,
                                                            const DOMString& attributeName, int32_t type,
                                                            int32_t defaultKind) {
    return new AttributeDefinition(elementName, attributeName, type, defaultKind);
}
ElementDefinition* NodeFactory::CreateElementDefinition(const DOMString& name, int32_t contentKind) {
    return new ElementDefinition(name, contentKind);
}
PCDATA* NodeFactory::CreatePCDATA() { return new PCDATA(); }
ElementParticle* NodeFactory::CreateElementParticle(const DOMString& name, int32_t occurrence) {
    return new ElementParticle(name, occurrence);
}
// The document receives the factory named in the argument, not the one running this call; pass the
// same factory to have both agree.
Document* NodeFactory::CreateDocument(NodeFactory* factory) { return new Document(factory); }
ExternalDocument* NodeFactory::CreateExternalDocument(NodeFactory* factory) { return new ExternalDocument(factory); }

// The copies are made from the declared type. Given an object of a derived class, these methods
// return a plain Element, Text and so on without the derived part, so a factory for derived
// classes has to override the copy methods along with the create methods.
Element* NodeFactory::CopyElement(const Element& s) { return new Element(s); }
DocumentFragment* NodeFactory::CopyDocumentFragment(const DocumentFragment& s) { return new DocumentFragment(s); }
Text* NodeFactory::CopyText(const Text& s) { return new Text(s); }
Comment* NodeFactory::CopyComment(const Comment& s) { return new Comment(s); }
CDATASection* NodeFactory::CopyCDATASection(const CDATASection& s) { return new CDATASection(s); }
ProcessingInstruction* NodeFactory::CopyProcessingInstruction(const ProcessingInstruction& s) {
    return new ProcessingInstruction(s);
}
Attr* NodeFactory::CopyAttribute(const Attr& s) { return new Attr(s); }
EntityReference* NodeFactory::CopyEntityReference(const EntityReference& s) { return new EntityReference(s); }
DocumentType* NodeFactory::CopyDocumentType(const DocumentType& s) { return new DocumentType(s); }
Notation* NodeFactory::CopyNotation(const Notation& s) { return new Notation(s); }
Entity* NodeFactory::CopyEntity(const Entity& s) { return new Entity(s); }
ModelGroup* NodeFactory::CopyModelGroup(const ModelGroup& s) { return new ModelGroup(s); }
AttributeDefinition* NodeFactory::CopyAttributeDefinition(const AttributeDefinition& s) {
    return new AttributeDefinition(s);
}
ElementDefinition* NodeFactory::CopyElementDefinition(const ElementDefinition& s) { return new ElementDefinition(s); }
PCDATA* NodeFactory::CopyPCDATA(const PCDATA& s) { return new PCDATA(s); }
ElementParticle* NodeFactory::CopyElementParticle(const ElementParticle& s) { return new ElementParticle(s); }
Document* NodeFactory::CopyDocument(const Document& s) { return new Document(s); }
ExternalDocument* NodeFactory::CopyExternalDocument(const ExternalDocument& s) { return new ExternalDocument(s); }

}  // namespace uDOX
