// Fuzz entry for Document::Load over arbitrary bytes: whatever the bytes, the load ends with a
// result and leaves a tree that can be written and destroyed. Built as a libFuzzer target with
// -DTORVEK_FUZZERS=ON (clang); the tests replay the checked-in corpus through the same entry.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "xmldom/document.h"
#include "xmldom/input_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    for (bool validate : {true, false}) {
        std::unique_ptr<uDOX::Document> doc(uDOX::DOMImplementation().CreateDocument());
        doc->GetOptions().validate = validate;
        uDOX::MemoryInputSource source(bytes);
        try {
            doc->Load(source);
        } catch (const uDOX::DOMException&) {
            // a content model that cannot be built leaves the load; the document stays usable
        }
        doc->ToString(true);
    }
    return 0;
}
