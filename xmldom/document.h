#pragma once
// The document: root of every tree, maker of its nodes, holder of the document options, the ID
// and IDREF maps and the sink that receives validity reports.
#include <memory>

#include "xmldom/id_map.h"
#include "xmldom/node.h"

namespace uDOX {

class Attr;
class AttributeDefinition;
class InputSource;
class InputSourceSink;
struct LoadContext;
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

enum EncodingCode : int32_t {
    ENCODING_UTF16BE = 0,
    ENCODING_UTF16LE = 1,
    ENCODING_UTF8 = 2,
    ENCODING_ISO8859_1 = 3,  // to ISO-8859-9 = 11
    ENCODING_ISO2022JP = 12,
    ENCODING_SHIFT_JIS = 13,
    ENCODING_EUCJP = 14,
};

struct ImplementationInfo {
    DOMString feature = u"XML";
    DOMString version = u"1.0";
};

class DocumentOptions {
public:
    DOMString version = u"1.0";
    int32_t encoding = ENCODING_UTF8;
    DOMString documentSystemId;  // absolute system id of the source the document came from
    DOMString dtdSystemId;       // system id of the external DTD subset
    uint8_t standalone = 0;
    uint8_t validate = 1;
    uint8_t fullEndTags = 0;
    Document* document = nullptr;
    uint8_t expandEntities = 1;
    // External DTD subsets and external entities are read only when the caller allows it.
    uint8_t loadExternal = 0;
    // Leaves the white space between the children of elements declared with element content
    // out of the written text (the indenting writer then lays them out afresh).
    uint8_t dropIgnorableWhitespace = 0;
    // A load asked to validate fails (203) on a document that declares no document type, instead
    // of reading it as well-formed only. Off by default: the suite's readers keep validate on and
    // read files with and without a document type alike.
    uint8_t requireDoctype = 0;

    // Sets the encoding code from a declared name; false (code unchanged) for an unknown name.
    bool SetEncoding(const DOMString& name);
};

// Receiver of validity reports that are not raised as exceptions.
class ValidationSink {
public:
    virtual ~ValidationSink() = default;
    virtual void Warning() {}
    virtual void Error() {}
    virtual void FatalError() {}

    // Stores the builder's progress state and calls Warning.
    void SetState(int32_t state);
    // Stores a problem and calls Error.
    void Report(int32_t code, const DOMString& name, int32_t line, int32_t column, const DOMString& systemId,
                Node* node);

    int32_t status = 1;
    int32_t code = 0;
    int32_t line = 0;
    int32_t column = 0;
    DOMString systemId;
    DOMString name;
    Node* node = nullptr;
};

// Keeps the last report and does nothing else.
class DefaultHandler : public ValidationSink {};

class Document : public ParentNode {
public:
    // Without a factory the library's default one makes the nodes.
    explicit Document(NodeFactory* factory = nullptr);
    // Copy: node copy, same factory, own default sink, empty ID maps, copied options.
    Document(const Document& source);
    ~Document() override;

    Node* InsertBefore(Node* newChild, Node* refChild) override;
    Node* ReplaceChild(Node* newChild, Node* oldChild) override;
    Node* AppendChild(Node* newChild) override;
    Node* RemoveChild(Node* oldChild) override;
    Node* CloneNode(bool deep, Document* newOwner = nullptr) override;
    // The XML declaration, then the children (external documents of a document are skipped);
    // the writer is flushed at the end, so a write that did not reach its file raises here.
    bool Write(WriterHandle& handle, bool deep) override;
    bool WriteChildren(WriterHandle& handle) override;

    Element* CreateElement(const DOMString& name);
    DocumentFragment* CreateDocumentFragment();
    Text* CreateTextNode(const DOMString& data);
    // The same for the text a load read: with the library's own factory the node is made and
    // given its owner without the factory's and the adoption's virtual calls.
    Text* CreateLoadedText(const DOMString& data);
    Comment* CreateComment(const DOMString& data);
    CDATASection* CreateCDATASection(const DOMString& data);
    ProcessingInstruction* CreateProcessingInstruction(const DOMString& target, const DOMString& data);
    Attr* CreateAttribute(const DOMString& name);
    // The same two for the names of a load's tags: with the library's own factory the node is
    // made and given its owner without the factory's and the adoption's virtual calls, and a
    // name the thread met before is known to be an XML name without a check of its characters.
    Element* CreateLoadedElement(const DOMString& name);
    Attr* CreateLoadedAttribute(const DOMString& name);
    EntityReference* CreateEntityReference(const DOMString& name);
    DocumentType* CreateDocumentType(const DOMString& name);
    Notation* CreateNotation(const DOMString& name, int32_t kind, const DOMString& publicId,
                             const DOMString& systemId);
    Entity* CreateInternalEntity(const DOMString& name, const DOMString& text, bool parameter);
    Entity* CreateExternalEntity(const DOMString& name, int32_t kind, const DOMString& publicId,
                                 const DOMString& systemId, const DOMString& notationName, bool parameter);
    ModelGroup* CreateModelGroup(int32_t occurrence, int32_t connector);
    AttributeDefinition* CreateAttributeDefinition(const DOMString& elementName, const DOMString& attributeName,
                                                   int32_t type, int32_t defaultKind);
    ElementDefinition* CreateElementDefinition(const DOMString& name, int32_t contentKind);
    PCDATA* CreatePCDATA();
    ElementParticle* CreateElementParticle(const DOMString& name, int32_t occurrence);
    ExternalDocument* CreateExternalDocument();

    // Reads the source into this document (its encoding detected first) and answers whether
    // the parse counted no error; the details went to the validation sink. External DTDs and
    // entities are read only with options.loadExternal set and a source that is a file, and only
    // from below that file's folder. A DOMException from building a content model is not caught.
    bool Load(InputSource& source);
    // One parse session each, with the library's handlers bound to this document. A nested
    // parse passes the context of the load it belongs to.
    bool ParseDocument(InputSourceSink& sink, LoadContext* context = nullptr);
    bool ParseExternalSubset(InputSourceSink& sink, LoadContext* context = nullptr);
    bool ParseExternalEntity(InputSourceSink& sink, bool parameter, LoadContext* context = nullptr);

    DocumentType* GetDocumentType() const;
    // Clears the validate option when there is no document type, then answers it.
    bool IsValidating();
    bool CheckRootName(const Node* element) const;
    // Reports 205 for every IDREF value that no ID carries.
    bool CheckIdReferences();

    DocumentOptions& GetOptions() { return *options_; }
    const DocumentOptions& GetOptions() const { return *options_; }
    const ImplementationInfo& GetImplementationInfo() const { return *info_; }
    ValidationSink* GetValidationSink() const { return sink_; }
    // Not owned; null restores the document's own default sink.
    void SetValidationSink(ValidationSink* sink) { sink_ = sink ? sink : &defaultSink_; }
    IdMap& GetIdMap() { return idMap_; }
    IdMap& GetIdRefMap() { return idRefMap_; }
    NodeFactory* GetNodeFactory() const { return factory_; }

protected:
    Document(uint16_t type, const DOMString& name, NodeFactory* factory);

private:
    // A node of a load made directly from what its constructor takes, owned by this document.
    template <typename T, typename Made>
    T* MadeForLoad(const Made& made);
    bool RunSession(InputSourceSink& sink, int32_t kind, LoadContext* context);
    // The document type is looked up on nearly every node a parse adds, so it is kept at hand
    // and found again only when a document type or fragment enters or leaves the child list.
    void RefreshDocumentType(const Node* changed);
    DocumentType* documentType_ = nullptr;
    void Adopt(Node* node);
    // Takes the attributes of the subtree out of the ID and IDREF maps: it moves to another owner.
    void ReleaseRegistered(Node* node);
    friend class Node;
    std::unique_ptr<ImplementationInfo> info_;
    std::unique_ptr<DocumentOptions> options_;
    DefaultHandler defaultSink_;
    ValidationSink* sink_;
    IdMap idMap_;
    IdMap idRefMap_;
    NodeFactory* factory_;
    // The factory is the library's own, whose nodes a load may make directly.
    bool ownFactory_;
};

// An external DTD subset or external entity read on its own.
class ExternalDocument : public Document {
public:
    explicit ExternalDocument(NodeFactory* factory = nullptr);
    ExternalDocument(const ExternalDocument& source) = default;
    Node* CloneNode(bool deep, Document* newOwner = nullptr) override;
    bool Write(WriterHandle& handle, bool deep) override;
};

class DOMImplementation {
public:
    // A new empty document owned by the caller; with a factory that factory makes it.
    Document* CreateDocument(NodeFactory* factory = nullptr);
};

}  // namespace uDOX
