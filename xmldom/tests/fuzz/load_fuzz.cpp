// Fuzz entry for Document::Load over arbitrary bytes: whatever the bytes, the load ends with a
// result and leaves a tree that can be written and destroyed, and that tree is the one a
// document with a factory of its own gets (its load takes every node from the factory, by the
// general paths, where the library's own factory lets the load make and fill nodes directly).
// Built as a libFuzzer target with -DTORVEK_FUZZERS=ON (clang); the tests replay the checked-in
// corpus through the same entry.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "xmldom/document.h"
#include "xmldom/input_source.h"
#include "xmldom/node_factory.h"

namespace {

// A factory of the document's own that makes the library's nodes.
class PlainFactory : public uDOX::NodeFactory {};

struct Outcome {
    bool loaded = false;
    uDOX::DOMString text;
};

Outcome LoadAndWrite(const std::string& bytes, bool validate, uDOX::NodeFactory* factory) {
    Outcome out;
    std::unique_ptr<uDOX::Document> doc(uDOX::DOMImplementation().CreateDocument(factory));
    doc->GetOptions().validate = validate;
    uDOX::MemoryInputSource source(bytes);
    try {
        out.loaded = doc->Load(source);
    } catch (const uDOX::DOMException&) {
        // a content model that cannot be built leaves the load; the document stays usable
    }
    out.text = doc->ToString(true);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    PlainFactory plain;
    for (bool validate : {true, false}) {
        Outcome own = LoadAndWrite(bytes, validate, nullptr);
        Outcome general = LoadAndWrite(bytes, validate, &plain);
        if (own.loaded != general.loaded || own.text != general.text) {
            std::fprintf(stderr, "the load's own nodes differ from the factory's (validate %d)\n", validate);
            std::abort();
        }
    }
    return 0;
}
