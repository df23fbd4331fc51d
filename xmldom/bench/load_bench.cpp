// Loading a document of a few megabytes with and without validation, beside libxml2 reading
// the same bytes with and without DTD validation.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <memory>
#include <string>

#include "xmldom/document.h"
#include "xmldom/input_source.h"

namespace {

// A spot list as the suite writes them, with an internal DTD: about 4 MB.
const std::string& SpotList() {
    static const std::string text = [] {
        std::string s =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE spotlist [\n"
            "<!ELEMENT spotlist (spot*)>\n"
            "<!ELEMENT spot (name, address?, position, note*)>\n"
            "<!ELEMENT name (#PCDATA)>\n<!ELEMENT address (#PCDATA)>\n<!ELEMENT note (#PCDATA)>\n"
            "<!ELEMENT position (longitude, latitude)>\n"
            "<!ELEMENT longitude (#PCDATA)>\n<!ELEMENT latitude (#PCDATA)>\n"
            "<!ATTLIST spot id ID #REQUIRED near IDREF #IMPLIED kind (shop|park|station) \"park\">\n"
            "]>\n<spotlist>\n";
        for (int i = 0; i < 16000; ++i) {
            std::string id = "s" + std::to_string(i);
            s += "\t<spot id=\"" + id + "\"" + (i ? " near=\"s0\"" : "") + " kind=\"shop\">\n";
            s += "\t\t<name>\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC " + id + "</name>\n";
            s += "\t\t<address>\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD\xE6\xB8\xAF\xE5\x8C\xBA\xE8\x8A\x9D\xE5\x85\xAC\xE5\x9C\x92 4-2-8 &amp; more</address>\n";
            s += "\t\t<position><longitude>" + std::to_string(503884800 + i) + "</longitude><latitude>" +
                 std::to_string(128102400 + i) + "</latitude></position>\n";
            s += "\t\t<note>first note for the spot, with some words to make it longer</note>\n";
            s += "\t\t<note>second note</note>\n\t</spot>\n";
        }
        s += "</spotlist>\n";
        return s;
    }();
    return text;
}

void LoadWithXmlDom(benchmark::State& state, bool validate) {
    const std::string& bytes = SpotList();
    for (auto _ : state) {
        std::unique_ptr<uDOX::Document> doc(uDOX::DOMImplementation().CreateDocument());
        doc->GetOptions().validate = validate;
        uDOX::MemoryInputSource source(bytes);
        bool ok = doc->Load(source);
        if (!ok) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(doc.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void LoadWithLibxml2(benchmark::State& state, bool validate) {
    const std::string& bytes = SpotList();
    int options = XML_PARSE_NONET | (validate ? XML_PARSE_DTDVALID : 0);
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "spots.xml", nullptr, options);
        if (!doc) state.SkipWithError("libxml2 failed");
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_XmlDomLoad(benchmark::State& state) { LoadWithXmlDom(state, false); }
void BM_XmlDomLoadValidating(benchmark::State& state) { LoadWithXmlDom(state, true); }
void BM_Libxml2Read(benchmark::State& state) { LoadWithLibxml2(state, false); }
void BM_Libxml2ReadValidating(benchmark::State& state) { LoadWithLibxml2(state, true); }

BENCHMARK(BM_XmlDomLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlDomLoadValidating)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxml2Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxml2ReadValidating)->Unit(benchmark::kMillisecond);

}  // namespace
