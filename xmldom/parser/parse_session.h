#pragma once
// One parse of one input source: a scanner and an engine routed to four handlers (document,
// DTD, errors, entities). A load may run nested sessions (the external DTD, entity texts); they
// share one LoadContext, which holds the expansion budget and the rules for external files.
#include <cstdint>
#include <memory>
#include <string>

#include "xmldom/parser/handlers.h"
#include "xmldom/parser/parse_interfaces.h"
#include "xmldom/parser/scanner.h"

namespace uDOX {

class InputSource;
class ParseSession;

// Shared by every session of one Load.
struct LoadContext {
    // Characters produced by entity expansion, characters of entity texts parsed, and nodes
    // (with their text) copied for entity references; past the budget nothing more is expanded,
    // parsed or copied.
    int64_t budget = 8'000'000;
    int32_t depth = 0;
    static constexpr int32_t kMaxDepth = 16;
    bool exhausted = false;
    // An external subset was declared or a parameter entity referred to: an entity reference
    // may then name a declaration the load did not read.
    bool externalMarkup = false;
    // Fatal errors reported by every session of the load so far.
    int32_t fatalErrors = 0;
    // External DTDs and entities are read only when the caller allowed it, only for a document
    // read from a file, and only from below that file's folder (after "..", links resolved).
    bool allowExternal = false;
    std::string allowedRoot;  // the document folder, resolved, with a trailing "/"

    // Takes `amount` from the budget; on running out reports FatalError 0 once (through the
    // session) and answers false.
    bool Spend(int64_t amount, ParseSession& session);
};

// Records each problem on the validation sink of the document being built and counts it.
class DefaultErrorHandler : public ErrorHandler {
public:
    explicit DefaultErrorHandler(ParseSession& session) : session_(session) {}
    int32_t Warning(int32_t code, const DOMString& text, Node* extra) override;
    int32_t Error(int32_t code, const DOMString& text, Node* extra) override;
    int32_t FatalError(int32_t code, const DOMString& text, Node* extra) override;

private:
    void Record(int32_t code, const DOMString& text, Node* extra);
    ParseSession& session_;
};

// Opens external entities as file sources below the document's folder, when allowed, and
// answers entity texts from the document type being built.
class DefaultEntityResolver : public EntityResolver {
public:
    DefaultEntityResolver(Document& document, LoadContext& context, ParseSession& session)
        : document_(document), context_(context), session_(session) {}
    InputSource* ResolveEntity(const DOMString& publicId, const DOMString& systemId) override;
    bool EntityText(const DOMString& name, DOMString& text) override;

private:
    Document& document_;
    LoadContext& context_;
    ParseSession& session_;
};

class ParseSession {
public:
    ParseSession(LoadContext& context) : context_(context) {}
    virtual ~ParseSession() = default;

    // Runs one parse of the source as the given kind; success is an error count of 0.
    virtual void Parse(InputSource& source, SessionKind kind);
    void SetDocumentHandler(DocumentHandler* handler) { documentHandler_ = handler; }
    void SetDTDHandler(DTDHandler* handler) { dtdHandler_ = handler; }
    void SetErrorHandler(ErrorHandler* handler) { errorHandler_ = handler; }
    void SetEntityResolver(EntityResolver* resolver) { entityResolver_ = resolver; }
    void SetLocator(Locator* locator) { locator_ = locator; }
    Locator* GetLocator() { return locator_; }

    DocumentHandler* GetDocumentHandler() const { return documentHandler_; }
    DTDHandler* GetDTDHandler() const { return dtdHandler_; }
    ErrorHandler* GetErrorHandler() const { return errorHandler_; }
    EntityResolver* GetEntityResolver() const { return entityResolver_; }
    LoadContext& GetContext() { return context_; }
    SessionKind GetKind() const { return kind_; }
    Scanner* GetScanner() const { return scanner_; }

    int32_t errorCount = 0;
    int32_t warningCount = 0;

private:
    DocumentHandler* documentHandler_ = nullptr;
    DTDHandler* dtdHandler_ = nullptr;
    ErrorHandler* errorHandler_ = nullptr;
    EntityResolver* entityResolver_ = nullptr;
    Locator ownLocator_;
    Locator* locator_ = &ownLocator_;
    LoadContext& context_;
    SessionKind kind_ = SESSION_DOCUMENT;
    Scanner* scanner_ = nullptr;
};

}  // namespace uDOX
