// Loads every XML 1.0 document of a conformance test catalog (the flattened catalog of the public
// XML test suite: TESTCASES groups with xml:base, TEST entries with TYPE, ENTITIES, URI) and
// compares each load, not validating and validating, with the result the catalog gives:
//   valid      loads both ways
//   invalid    loads not validating, fails validating
//   not-wf     fails both ways
// Entries for XML 1.1, for namespaces, for the fifth edition's names (the library keeps the
// fourth edition's name tables) and of TYPE "error" are skipped.
//
//   xmldom_conformance CATALOG [KNOWN]
// KNOWN lists the identifiers of entries still judged wrongly, one a line ("#" starts a comment):
// the run fails for any other wrong result, and for a listed entry that now passes, so the list
// only shrinks. Without KNOWN every wrong result is printed and fails the run.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/text/utf.h"
#include "xmldom/document.h"
#include "xmldom/element.h"
#include "xmldom/input_source.h"
#include "xmldom/node_factory.h"

using namespace uDOX;

namespace {

struct Entry {
    std::string id;
    std::string type;
    std::filesystem::path file;
};

std::string Utf8(const DOMString& s) { return text::toUtf8(s); }

bool Applies(Element* test) {
    std::string recommendation = Utf8(test->GetAttribute(u"RECOMMENDATION"));
    std::string version = Utf8(test->GetAttribute(u"VERSION"));
    std::string edition = Utf8(test->GetAttribute(u"EDITION"));
    std::string type = Utf8(test->GetAttribute(u"TYPE"));
    if (type == "error") return false;
    if (recommendation.rfind("NS", 0) == 0 || recommendation == "XML1.1") return false;
    if (!version.empty() && version != "1.0") return false;
    if (!edition.empty() && edition.find('4') == std::string::npos) return false;
    return true;
}

void Collect(Node* node, const std::filesystem::path& base, std::vector<Entry>& out) {
    for (Node* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->GetNodeType() != ELEMENT_NODE) continue;
        auto* element = static_cast<Element*>(child);
        std::filesystem::path here = base;
        DOMString xmlBase = element->GetAttribute(u"xml:base");
        if (!xmlBase.empty()) here = base / Utf8(xmlBase);
        if (element->GetNodeName() == u"TEST") {
            if (Applies(element))
                out.push_back({Utf8(element->GetAttribute(u"ID")), Utf8(element->GetAttribute(u"TYPE")),
                               (here / Utf8(element->GetAttribute(u"URI"))).lexically_normal()});
            continue;
        }
        Collect(element, here, out);
    }
}

struct Outcome {
    bool ok;
    int32_t code;
    int32_t line;
};

Outcome Load(const std::filesystem::path& file, bool validate) {
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    doc->GetOptions().validate = validate;
    doc->GetOptions().requireDoctype = 1;
    doc->GetOptions().loadExternal = 1;
    Outcome out{false, -1, 0};
    try {
        FileInputSource source(text::toUtf16(file.string()));
        out.ok = doc->Load(source);
    } catch (...) {
        // A source that cannot be opened, or a content model that cannot be built: not loaded.
        out.ok = false;
    }
    out.code = doc->GetValidationSink()->code;
    out.line = doc->GetValidationSink()->line;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CATALOG [KNOWN]\n", argv[0]);
        return 2;
    }
    std::filesystem::path catalog = std::filesystem::absolute(argv[1]);
    std::unique_ptr<Document> doc(DOMImplementation().CreateDocument());
    doc->GetOptions().validate = 0;
    FileInputSource catalogSource(text::toUtf16(catalog.string()));
    if (!doc->Load(catalogSource)) {
        std::fprintf(stderr, "%s: the catalog does not load (code %d, line %d)\n", catalog.c_str(),
                     doc->GetValidationSink()->code, doc->GetValidationSink()->line);
        return 2;
    }
    std::vector<Entry> entries;
    Collect(doc.get(), catalog.parent_path(), entries);

    std::set<std::string> known;
    bool haveKnown = argc > 2;
    if (haveKnown) {
        std::ifstream in(argv[2]);
        std::string line;
        while (std::getline(in, line)) {
            if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
            if (!line.empty()) known.insert(line);
        }
    }

    int passed = 0, failed = 0, knownWrong = 0;
    std::map<std::string, int> wrongByType;
    for (const Entry& e : entries) {
        Outcome plain = Load(e.file, false);
        Outcome validating = Load(e.file, true);
        bool right = e.type == "valid"     ? plain.ok && validating.ok
                     : e.type == "invalid" ? plain.ok && !validating.ok
                                           : !plain.ok && !validating.ok;
        bool listed = known.count(e.id) != 0;
        if (right && !listed) {
            ++passed;
            continue;
        }
        if (!right && listed) {
            ++knownWrong;
            continue;
        }
        ++failed;
        if (right) {
            std::printf("NOW RIGHT %s (remove it from the list)\n", e.id.c_str());
            continue;
        }
        ++wrongByType[e.type];
        std::printf("WRONG %s %s %s: not validating %s (%d line %d), validating %s (%d line %d)\n", e.type.c_str(),
                    e.id.c_str(), e.file.c_str(), plain.ok ? "ok" : "fail", plain.code, plain.line,
                    validating.ok ? "ok" : "fail", validating.code, validating.line);
    }
    for (const auto& [type, count] : wrongByType) std::printf("wrong %s: %d\n", type.c_str(), count);
    if (haveKnown) std::printf("known wrong: %d\n", knownWrong);
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
