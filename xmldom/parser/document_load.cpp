// Loading a document: the parse sessions a document runs over its sources.
#include <cstdlib>

#include "xmldom/document.h"
#include "xmldom/input_source.h"
#include "xmldom/node_arena.h"
#include "xmldom/parser/builders.h"
#include "xmldom/parser/parse_session.h"
#include "xmldom/path.h"

namespace uDOX {

// Runs the top-level parse. The system id is stored before parsing because
// DTDBuilder::ExternalSubset joins relative ids to its directory while the parse is under way.
bool Document::Load(InputSource& source) {
    InputSourceSink sink;
    sink.Attach(&source);
    DocumentOptions& options = GetOptions();
    DOMString id;
    // Clearing the id when the source has none keeps a reused document from resolving against the
    // folder of an earlier load.
    if (source.GetSystemId(id))
        options.documentSystemId = ResolvePath(id);
    else
        options.documentSystemId.clear();
    LoadContext context;
    if (options.loadExternal && !options.documentSystemId.empty()) {
        if (std::optional<std::string> folder = ToFileSystemPath(DirectoryOf(options.documentSystemId))) {
            // Given a null buffer, realpath allocates the result, so it is freed once copied. If
            // the folder can't be resolved, allowExternal is not set here.
            if (char* real = realpath(folder->c_str(), nullptr)) {
                context.allowedRoot = real;
                std::free(real);
                // The closing slash marks a whole folder name: "/data/dtd/" is no prefix of
                // "/data/dtd2/x", while "/data/dtd" is.
                if (context.allowedRoot.empty() || context.allowedRoot.back() != '/') context.allowedRoot += '/';
                context.allowExternal = true;
            }
        }
    }
    bool ok = ParseDocument(sink, &context);
    return ok && !context.exhausted;
}

bool Document::ParseDocument(InputSourceSink& sink, LoadContext* context) {
    return RunSession(sink, SESSION_DOCUMENT, context);
}

bool Document::ParseExternalSubset(InputSourceSink& sink, LoadContext* context) {
    return RunSession(sink, SESSION_EXTERNAL_SUBSET, context);
}

bool Document::ParseExternalEntity(InputSourceSink& sink, bool parameter, LoadContext* context) {
    return RunSession(sink, parameter ? SESSION_PARAMETER_ENTITY : SESSION_GENERAL_ENTITY, context);
}

bool Document::RunSession(InputSourceSink& sink, int32_t kind, LoadContext* context) {
    InputSource* source = sink.GetSource();
    if (!source) return false;
    NodeArena::Scope arena;
    LoadContext own;
    LoadContext& shared = context ? *context : own;
    // A destructor lowers the depth on every way out, exceptions included. EnterNested reads this
    // count to refuse parses nested too deeply.
    struct Depth {
        LoadContext& context;
        explicit Depth(LoadContext& c) : context(c) { ++context.depth; }
        ~Depth() { --context.depth; }
    } depth(shared);
    ParseSession session(shared);
    DocumentBuilder documentBuilder(session, this);
    DTDBuilder dtdBuilder(session, this);
    DefaultErrorHandler errorHandler(session);
    DefaultEntityResolver resolver(*this, shared, session);
    // All four handlers must be set before Parse, as DTDBuilder dereferences them unchecked.
    session.SetDocumentHandler(&documentBuilder);
    session.SetDTDHandler(&dtdBuilder);
    session.SetErrorHandler(&errorHandler);
    session.SetEntityResolver(&resolver);
    session.Parse(*source, static_cast<SessionKind>(kind));
    // With a caller's context, own stays untouched, so Load tests exhaustion itself.
    return session.errorCount == 0 && !own.exhausted;
}

}  // namespace uDOX
