#pragma once
// The two content handlers a parse session routes to: the document handler (content events)
// and the DTD handler (declarations). The library's implementations are DocumentBuilder and
// DTDBuilder; the parse actions only see these interfaces.
#include <cstdint>
#include <string>

#include "xmldom/node.h"

namespace uDOX {

class AttributeList;
class AttributeDeclarationList;
class Document;
class DocumentType;
class ExternalDocument;

class DocumentHandler {
public:
    virtual ~DocumentHandler() = default;
    virtual void XmlDeclaration() = 0;
    virtual void EndDocument() = 0;
    virtual void StartElement(const DOMString& name, const AttributeList& attributes) = 0;
    // True when the element closed was the root.
    virtual bool EndElement(const DOMString& name, bool empty) = 0;
    virtual void ProcessingInstruction(const DOMString& target, const DOMString& data) = 0;
    virtual void Characters(const DOMString& text) = 0;
    virtual void CharacterReference(const DOMString& reference) = 0;
    virtual void EntityReference(const DOMString& name) = 0;
    virtual void Comment(const DOMString& text) = 0;
    virtual void CDataSection(const DOMString& text) = 0;
    virtual Document* GetDocument() = 0;
    virtual void SetDocument(Document* document) = 0;
    virtual DOMString ExpandReferences(const DOMString& text, bool expandParameterEntities, bool reportUndefined) = 0;
};

class DTDHandler {
public:
    virtual ~DTDHandler() = default;
    virtual DocumentType* StartDoctype(const DOMString& name) = 0;
    virtual void ExternalSubset(int32_t kind, const DOMString& publicId, const DOMString& systemId) = 0;
    // A parsed external entity, owned by the caller, or null.
    virtual ExternalDocument* LoadExternalEntity(bool parameter, const DOMString& publicId,
                                                 const DOMString& systemId) = 0;
    virtual void NotationDecl(const DOMString& name, int32_t kind, const DOMString& publicId,
                              const DOMString& systemId, bool internal) = 0;
    virtual void InternalEntityDecl(const DOMString& name, const DOMString& value, bool parameter, bool internal) = 0;
    virtual void ExternalEntityDecl(const DOMString& name, int32_t kind, const DOMString& publicId,
                                    const DOMString& systemId, const DOMString& notation, bool parameter,
                                    bool internal) = 0;
    virtual void UnparsedEntityDecl(const DOMString& name, int32_t kind, const DOMString& publicId,
                                    const DOMString& systemId, const DOMString& notation, bool internal) = 0;
    // Takes over the model (a group node, or null).
    virtual void ElementDecl(const DOMString& name, int32_t kind, Node* model, bool internal) = 0;
    virtual void AttlistDecl(const DOMString& elementName, const AttributeDeclarationList& list, bool internal) = 0;
    virtual Document* GetDocument() = 0;
};

}  // namespace uDOX
