#pragma once
// The library's content handlers: the document builder turns content events into nodes of the
// document being built; the DTD builder files declarations under its document type.
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "xmldom/content_validation.h"
#include "xmldom/parser/handlers.h"
#include "xmldom/pointer_map.h"

namespace uDOX {

class Attr;
class AttributeDefinition;
class DocumentType;
class Element;
class Entity;
class ElementDefinition;
class ParseSession;

class DocumentBuilder : public DocumentHandler {
public:
    DocumentBuilder(ParseSession& session, Document* document) : session_(session), document_(document) {}
    // Elements still open (a parse that stopped early) are destroyed with the builder.
    ~DocumentBuilder() override;

    void XmlDeclaration() override;
    void EndDocument() override;
    void StartElement(const DOMString& name, const AttributeList& attributes) override;
    bool EndElement(const DOMString& name, bool empty) override;
    void ProcessingInstruction(const DOMString& target, const DOMString& data) override;
    void Characters(const DOMString& text) override;
    void CharacterReference(const DOMString& reference) override;
    void EntityReference(const DOMString& name) override;
    void Comment(const DOMString& text) override;
    void CDataSection(const DOMString& text) override;
    Document* GetDocument() override { return document_; }
    void SetDocument(Document* document) override { document_ = document; }
    DOMString ExpandReferences(const DOMString& text, bool expandParameterEntities, bool reportUndefined) override;

    // The replacement of a predefined or declared entity; false when there is none.
    bool ResolveEntity(const DOMString& name, DOMString& text) const;

private:
    // A reference to an undeclared entity breaks well-formedness (not only validity) when no
    // declaration can be out of sight: no external subset and no parameter-entity reference,
    // or a standalone document.
    bool UndeclaredIsFatal() const;
    Entity* GeneralEntity(const DOMString& name) const;
    void ExpandEntityValue(const DOMString& text, DOMString& out);
    void ExpandAttributeText(const DOMString& text, DOMString& out, std::vector<const Entity*>& open);
    // The content of a reference to `name` in content, appended to `parent`.
    void ExpandEntity(const DOMString& name, Node* parent);
    void CopyEntityContent(const Node* content, Node* parent);
    Node* CurrentParent() const;
    void AppendToParent(Node* node);
    // Adds character data to the current parent; literal text (not written as references) may
    // be white space between elements.
    void AddText(const DOMString& text, bool literal);
    // An attribute value as read, normalised: references expanded, white space made spaces
    // and, for a declared type other than CDATA, collapsed and trimmed. `raw` itself when there
    // is nothing to change (most values), otherwise `out` holding the result.
    const DOMString& NormalizedAttributeValue(const DOMString& elementName, const DOMString& attributeName,
                                              const DOMString& raw, DOMString& out);
    int32_t Line() const;

    ParseSession& session_;
    Document* document_;
    // Open elements with the names they were opened with; null where creation failed. The
    // names are the elements' own interned ones, or those kept in unmade_ for the failures, so
    // opening and closing an element copies no string. The declared content kind (-1: none) is
    // looked up once per element instead of once per text in it; when validating, so are the
    // declaration and the automaton of its model, which its children and its end are checked by.
    struct OpenElement {
        const DOMString* name;
        Element* element;
        int32_t contentKind;
        ElementDefinition* definition = nullptr;
        const ContentAutomaton* automaton = nullptr;
        // Where the children appended so far left the automaton, while each took a single
        // position (see ContentAutomaton::Step). `walk` once one did not, or a child came that
        // the steps do not follow (CDATA, text other than white space, an entity's copied
        // content): the children are then checked by a walk over them at the end, which also
        // reports what is wrong.
        int32_t at = ContentAutomaton::kBeforeFirst;
        bool walk = false;
    };
    // The innermost open element that was created, or null.
    const OpenElement* CurrentOpen() const;
    OpenElement* CurrentOpen() { return const_cast<OpenElement*>(std::as_const(*this).CurrentOpen()); }
    // Validity of the declarations as a whole, checked as the root element starts.
    void CheckDeclarations(DocumentType& type);
    // What a value's declaration asks beyond its type's form.
    void CheckDeclaredValue(DocumentType& type, const Element& element, const Attr& attr, const DOMString& value);
    // The last attribute value's normalisation by its declared type took spaces out.
    bool collapsed_ = false;
    // Validation of an element's content at its end, following what its children did to the steps.
    bool ValidateClosed(const OpenElement& closed);
    std::vector<OpenElement> stack_;
    std::deque<DOMString> unmade_;
    // Entities whose content is being copied for a reference, innermost last.
    std::vector<const Entity*> expanding_;
    ContentAutomatonCache automata_;
    // What the document type declares for one element name: its attributes, its declaration and,
    // when validating, the automaton of its model. Found once per name (by the name table copy's
    // address) while the declarations stay as they were: a document repeats a few element names
    // many times over.
    struct Declared {
        std::vector<AttributeDefinition*> attributes;
        ElementDefinition* definition = nullptr;
        const ContentAutomaton* automaton = nullptr;
    };
    const Declared& DeclaredFor(DocumentType& type, const DOMString* name, bool validating);
    PointerMap<DOMString, Declared> declared_;
    struct {
        const DocumentType* type = nullptr;
        std::size_t elements = 0;
        std::size_t attributes = 0;
    } declaredFor_;
};

// Attribute-value normalisation: every tab, line end and space becomes a space; then, for the
// declared types other than CDATA, runs of spaces become one and the ends are trimmed.
void BlankLiteralSpaces(DOMString& value);
void CollapseSpaces(DOMString& value);

class DTDBuilder : public DTDHandler {
public:
    DTDBuilder(ParseSession& session, Document* document) : session_(session), document_(document) {}

    DocumentType* StartDoctype(const DOMString& name) override;
    void ExternalSubset(int32_t kind, const DOMString& publicId, const DOMString& systemId) override;
    ExternalDocument* LoadExternalEntity(bool parameter, const DOMString& publicId, const DOMString& systemId) override;
    void NotationDecl(const DOMString& name, int32_t kind, const DOMString& publicId, const DOMString& systemId,
                      bool internal) override;
    void InternalEntityDecl(const DOMString& name, const DOMString& value, bool parameter, bool internal) override;
    void ExternalEntityDecl(const DOMString& name, int32_t kind, const DOMString& publicId, const DOMString& systemId,
                            const DOMString& notation, bool parameter, bool internal) override;
    void UnparsedEntityDecl(const DOMString& name, int32_t kind, const DOMString& publicId,
                            const DOMString& systemId, const DOMString& notation, bool internal) override;
    void ElementDecl(const DOMString& name, int32_t kind, Node* model, bool internal) override;
    void AttlistDecl(const DOMString& elementName, const AttributeDeclarationList& list, bool internal) override;
    Document* GetDocument() override { return document_; }

private:
    DocumentType* Type() const;
    bool EntityDeclared(const DOMString& name, bool parameter) const;
    // Appends a declaration to the document type; false (node destroyed) when it is refused.
    bool File(Node* declaration, bool internal, int32_t duplicateCode);
    int32_t Line() const;

    ParseSession& session_;
    Document* document_;
};

}  // namespace uDOX
