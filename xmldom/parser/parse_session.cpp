/*
 * Runs one parse by joining a scanner to the engine, and supplies the default error handler and
 * entity resolver. The error handler reaches the document through the session's document handler
 * and reports to its validation sink. Handlers must be set before Parse, because the scanner is
 * given their pointers when it is constructed.
 */
#include "xmldom/parser/parse_session.h"

#include <climits>
#include <cstdlib>

#include "xmldom/document.h"
#include "xmldom/document_type.h"
#include "xmldom/input_source.h"
#include "xmldom/parser/parse_actions.h"
#include "xmldom/parser/parser_engine.h"
#include "xmldom/path.h"

namespace uDOX {

bool LoadContext::Spend(int64_t amount, ParseSession& session) {
    if (exhausted) return false;
    // An exact fit passes: with 10 left, spending 10 leaves 0 and answers true, and a further 1
    // fails. The flag then turns away later calls before they can report again.
    budget -= amount;
    if (budget >= 0) return true;
    exhausted = true;
    if (ErrorHandler* errors = session.GetErrorHandler()) errors->FatalError(0, DOMString(), nullptr);
    return false;
}

// ---- error handler ----

void DefaultErrorHandler::Record(int32_t code, const DOMString& text, Node* extra) {
    Locator* locator = session_.GetLocator();
    DocumentHandler* handler = session_.GetDocumentHandler();
    Document* document = handler ? handler->GetDocument() : nullptr;
    // Without a document or locator nothing is recorded, yet the callers still count the problem.
    if (!document || !locator) return;
    document->GetValidationSink()->Report(code, text, locator->line, locator->column, locator->systemId, extra);
}

int32_t DefaultErrorHandler::Warning(int32_t code, const DOMString& text, Node* extra) {
    Record(code, text, extra);
    return ++session_.warningCount;
}

int32_t DefaultErrorHandler::Error(int32_t code, const DOMString& text, Node* extra) {
    Record(code, text, extra);
    return ++session_.errorCount;
}

int32_t DefaultErrorHandler::FatalError(int32_t code, const DOMString& text, Node* extra) {
    Record(code, text, extra);
    ++session_.GetContext().fatalErrors;
    return ++session_.errorCount;
}

// ---- entity resolver ----

InputSource* DefaultEntityResolver::ResolveEntity(const DOMString&, const DOMString& systemId) {
    if (systemId.empty() || !context_.allowExternal || context_.allowedRoot.empty()) return nullptr;
    // A relative id is joined to the main document's folder, even when the reference stands in an
    // external entity.
    DOMString path = IsAbsolutePath(systemId)
                         ? NormalizeSeparators(systemId)
                         : JoinPath(DirectoryOf(document_.GetOptions().documentSystemId), systemId);
    std::optional<std::string> native = ToFileSystemPath(path);
    if (!native) return nullptr;
    // Judged on the real location, so neither ".." nor a symbolic link leads out of the folder.
    char* real = realpath(native->c_str(), nullptr);
    // realpath also fails for a file that does not exist.
    if (!real) return nullptr;
    std::string resolved(real);
    std::free(real);
    // The root's trailing "/" matters to this prefix test: "/a/doc/" does not match "/a/docs/x".
    if (resolved.compare(0, context_.allowedRoot.size(), context_.allowedRoot) != 0) return nullptr;
    try {
        return new FileInputSource(path);
    } catch (const UDOXStreamException&) {
        return nullptr;
    }
}

bool DefaultEntityResolver::EntityText(const DOMString& name, DOMString& text) {
    // Set before the look-up, so a reference to an undeclared entity marks the load too.
    context_.externalMarkup = true;
    DocumentType* type = document_.GetDocumentType();
    Entity* entity = type ? type->FindEntity(name, true) : nullptr;
    if (!entity) return false;
    // Parameter entities expand into the declaration text as it is read: the same budget.
    if (!context_.Spend(static_cast<int64_t>(entity->GetNodeValue().size()), session_)) return false;
    text = entity->GetNodeValue();
    return true;
}

// ---- session ----

void ParseSession::Parse(InputSource& source, SessionKind kind) {
    kind_ = kind;
    DOMString id;
    if (source.GetSystemId(id)) locator_->systemId = id;
    Scanner scanner(kind, source, errorHandler_, entityResolver_, locator_);
    scanner_ = &scanner;
    // The scanner lives on this stack frame, so the pointer is cleared even when an action throws.
    struct Reset {
        Scanner*& scanner;
        ~Reset() { scanner = nullptr; }
    } reset{scanner_};
    ParserEngine engine(150);
    engine.Parse(&scanner, ParseActions(), this);
}

}  // namespace uDOX
