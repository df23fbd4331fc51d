/*
 * Declares one virtual create method and one virtual copy method for each kind of node, entities
 * having two create methods because internal and external ones need different data. Code that
 * makes nodes through a factory reference gets whatever classes that factory chooses, and the base
 * class supplies the plain ones. Results are raw pointers, and the factory keeps no record of
 * them.
 */
#pragma once
// Makes and copies every kind of node. Made nodes are detached and have no owner document; the
// document's create operations give them one. Override to make nodes of derived classes.
#include "xmldom/node.h"

namespace uDOX {

// Names are enough here because the methods only take references and return pointers. A derived
// factory that narrows a return type to its own class needs the full definition of that class, and
// so does code that uses the result.
class Attr;
class AttributeDefinition;
class CDATASection;
class Comment;
class DocumentFragment;
class DocumentType;
class Element;
class ElementDefinition;
class ElementParticle;
class Entity;
class EntityReference;
class ExternalDocument;
class ModelGroup;
class Notation;
class PCDATA;
class ProcessingInstruction;
class Text;

// Create and copy methods are independent of each other: overriding CreateElement changes nothing
// about CopyElement, so a derived factory overrides both to keep its class through a copy.
class NodeFactory {
public:
    // Virtual, so that a derived factory can be deleted through a pointer to this class.
    virtual ~NodeFactory() = default;
    // The library's shared factory; it has no state.
    static NodeFactory& Default();

    virtual Element* CreateElement(const DOMString& name);
    virtual DocumentFragment* CreateDocumentFragment();
    virtual Text* CreateTextNode(const DOMString& data);
    virtual Comment* CreateComment(const DOMString& data);
    virtual CDATASection* CreateCDATASection(const DOMString& data);
    virtual ProcessingInstruction* CreateProcessingInstruction(const DOMString& target, const DOMString& data);
    virtual Attr* CreateAttribute(const DOMString& name);
    virtual EntityReference* CreateEntityReference(const DOMString& name);
    virtual DocumentType* CreateDocumentType(const DOMString& name);
    virtual Notation* CreateNotation(const DOMString& name, int32_t kind, const DOMString& publicId,
                                     const DOMString& systemId);
    // `parameter` selects a parameter entity instead of a general one; the two are opened
    // differently when the declaration is written.
    virtual Entity* CreateInternalEntity(const DOMString& name, const DOMString& text, bool parameter);
    virtual Entity* CreateExternalEntity(const DOMString& name, int32_t kind, const DOMString& publicId,
                                         const DOMString& systemId, const DOMString& notationName, bool parameter);
    virtual ModelGroup* CreateModelGroup(int32_t occurrence, int32_t connector);
    virtual AttributeDefinition* CreateAttributeDefinition(const DOMString& elementName,
                                                           const DOMString& attributeName, int32_t type,
                                                           int32_t defaultKind);
    // The content kind decides whether the children count in the output: for CONTENT_EMPTY and
    // CONTENT_ANY a keyword is written and the model is ignored.
    virtual ElementDefinition* CreateElementDefinition(const DOMString& name, int32_t contentKind);
    virtual PCDATA* CreatePCDATA();
    virtual ElementParticle* CreateElementParticle(const DOMString& name, int32_t occurrence);
    // `factory` is handed to the new document, and may be a different one from the factory called.
    virtual Document* CreateDocument(NodeFactory* factory);
    virtual ExternalDocument* CreateExternalDocument(NodeFactory* factory);

    virtual Element* CopyElement(const Element& source);
    virtual DocumentFragment* CopyDocumentFragment(const DocumentFragment& source);
    virtual Text* CopyText(const Text& source);
    virtual Comment* CopyComment(const Comment& source);
    virtual CDATASection* CopyCDATASection(const CDATASection& source);
    virtual ProcessingInstruction* CopyProcessingInstruction(const ProcessingInstruction& source);
    virtual Attr* CopyAttribute(const Attr& source);
    virtual EntityReference* CopyEntityReference(const EntityReference& source);
    virtual DocumentType* CopyDocumentType(const DocumentType& source);
    virtual Notation* CopyNotation(const Notation& source);
    virtual Entity* CopyEntity(const Entity& source);
    virtual ModelGroup* CopyModelGroup(const ModelGroup& source);
    virtual AttributeDefinition* CopyAttributeDefinition(const AttributeDefinition& source);
    virtual ElementDefinition* CopyElementDefinition(const ElementDefinition& source);
    virtual PCDATA* CopyPCDATA(const PCDATA& source);
    virtual ElementParticle* CopyElementParticle(const ElementParticle& source);
    virtual Document* CopyDocument(const Document& source);
    virtual ExternalDocument* CopyExternalDocument(const ExternalDocument& source);
};

}  // namespace uDOX
