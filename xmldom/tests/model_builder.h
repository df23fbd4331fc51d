#pragma once
// Test fixtures: documents with a DTD written as content-model text, and a sink that records
// every validity report.
#include <string>
#include <utility>
#include <vector>

#include "xmldom/document.h"
#include "xmldom/document_type.h"
#include "xmldom/element.h"

namespace xmldom_testing {

// A document whose document type is named `root`; validation stays on.
uDOX::Document* MakeDocumentWithDtd(const std::u16string& root);

// Declares an element: model is "EMPTY", "ANY", or a content model such as "(a, b?)",
// "(#PCDATA | a)*" or "((a | b)+, c)".
uDOX::ElementDefinition* Declare(uDOX::Document& doc, const std::u16string& name, const std::string& model);

// Declares an attribute: type is a keyword ("CDATA", "ID", ...) or "(x|y)" for an enumeration;
// kind is 0 none, 1 #FIXED, 2 #REQUIRED, 3 #IMPLIED.
uDOX::AttributeDefinition* DeclareAttribute(uDOX::Document& doc, const std::u16string& element,
                                            const std::u16string& name, const std::string& type, int32_t kind = 3,
                                            const std::u16string& defaultValue = u"");

// Appends element children named by the letters of a space-separated list ("a b b"), with
// validation switched off while building so invalid content can be made.
uDOX::Element* ElementWithChildren(uDOX::Document& doc, const std::u16string& name, const std::string& children);

// The DOMException code f throws, or 0 when it throws none.
template <typename F>
int32_t CodeOf(F f) {
    try {
        f();
    } catch (const uDOX::DOMException& e) {
        return e.code;
    }
    return 0;
}

class RecordingSink : public uDOX::ValidationSink {
public:
    void Error() override { reports.emplace_back(code, name); }
    std::vector<std::pair<int32_t, std::u16string>> reports;
};

}  // namespace xmldom_testing
