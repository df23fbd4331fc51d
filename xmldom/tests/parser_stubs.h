#pragma once
// Stub handlers for driving the scanner and the engine without the document builders: an error
// handler that records codes, a resolver over a fixed table, and the mode-switching actions the
// grammar needs to be parsed at all (after a Misc item, after an end tag, after a comment in the
// internal subset).
#include <map>
#include <string>
#include <vector>

#include "xmldom/parser/parser_engine.h"
#include "xmldom/parser/scanner.h"

namespace xmldom_testing {

class RecordingErrorHandler : public uDOX::ErrorHandler {
public:
    int32_t Warning(int32_t code, const uDOX::DOMString&, uDOX::Node*) override {
        warnings.push_back(code);
        return static_cast<int32_t>(warnings.size());
    }
    int32_t Error(int32_t code, const uDOX::DOMString&, uDOX::Node*) override {
        errors.push_back(code);
        return static_cast<int32_t>(errors.size() + fatals.size());
    }
    int32_t FatalError(int32_t code, const uDOX::DOMString&, uDOX::Node*) override {
        fatals.push_back(code);
        return static_cast<int32_t>(errors.size() + fatals.size());
    }
    std::vector<int32_t> warnings, errors, fatals;
};

class TableResolver : public uDOX::EntityResolver {
public:
    uDOX::InputSource* ResolveEntity(const uDOX::DOMString&, const uDOX::DOMString&) override { return nullptr; }
    bool EntityText(const uDOX::DOMString& name, uDOX::DOMString& text) override {
        auto it = entities.find(name);
        if (it == entities.end()) return false;
        text = it->second;
        return true;
    }
    std::map<uDOX::DOMString, uDOX::DOMString> entities;
};

// What the stub actions saw.
struct StubState {
    int depth = 0;
    std::vector<std::string> events;
};

// Actions that keep the scanner's modes right and record elements as "<name" and "</name". They
// switch modes as the library's own actions do: markup after a Misc item and after the root
// element's end (an empty root element included), declarations after a comment in a DTD.
const uDOX::ActionTable& StubActions();

struct StubParse {
    int32_t result = -1;
    RecordingErrorHandler errors;
    StubState state;
};

// Parses text of a session kind with the stub actions.
void ParseWithStubs(const std::u16string& text, uDOX::SessionKind kind, StubParse& out,
                    uDOX::EntityResolver* resolver = nullptr);

}  // namespace xmldom_testing
