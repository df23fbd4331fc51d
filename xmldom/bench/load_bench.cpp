// Loading spot lists from files of 5, 36 and 72 MB, in UTF-8 and in Shift_JIS, with and without
// validation, beside libxml2 reading the same files with and without DTD validation; then the
// hostile set: inputs that cost a parser with quadratic steps minutes per megabyte.
//
// Each load of ours also reports peak_per_byte: the most memory the library's allocations held
// at once during the load, divided by the file size.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/bench_temp.h"
#include "xmldom/document.h"
#include "xmldom/input_source.h"

// ---- allocation accounting (every C++ allocation of the process; libxml2 uses malloc) ----

namespace {

std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> peakBytes{0};
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* CountedAlloc(std::size_t size) {
    void* block = std::malloc(size + kHeader);
    if (!block) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    int64_t now = liveBytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed) + static_cast<int64_t>(size);
    int64_t peak = peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return static_cast<char*>(block) + kHeader;
}

void CountedFree(void* p) {
    if (!p) return;
    void* block = static_cast<char*>(p) - kHeader;
    liveBytes.fetch_sub(static_cast<int64_t>(*static_cast<std::size_t*>(block)), std::memory_order_relaxed);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return CountedAlloc(size); }
void* operator new[](std::size_t size) { return CountedAlloc(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }
// Over-aligned blocks (the node arena's large chunks) are counted too; the header is kept a
// multiple of the alignment so the block handed out stays aligned.
void* operator new(std::size_t size, std::align_val_t align) {
    std::size_t header = std::max(kHeader, static_cast<std::size_t>(align));
    void* block = std::aligned_alloc(static_cast<std::size_t>(align), (size + 2 * header - 1) / header * header);
    if (!block) throw std::bad_alloc();
    char* p = static_cast<char*>(block) + header;
    reinterpret_cast<std::size_t*>(p)[-1] = size;
    reinterpret_cast<void**>(p)[-2] = block;
    liveBytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
    int64_t now = liveBytes.load(std::memory_order_relaxed);
    int64_t peak = peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}
void operator delete(void* p, std::align_val_t) noexcept {
    if (!p) return;
    liveBytes.fetch_sub(static_cast<int64_t>(reinterpret_cast<std::size_t*>(p)[-1]), std::memory_order_relaxed);
    std::free(reinterpret_cast<void**>(p)[-2]);
}
void operator delete(void* p, std::size_t, std::align_val_t align) noexcept { operator delete(p, align); }

namespace {

// By default the C library hands a freed heap top back to the system, and whether it does after a
// load depends on which blocks happen to sit last (a parser that ran before can decide it): the
// next load then faults every page in again, which on virtual machines costs more than the parse
// itself. Keeping freed memory, and taking large blocks from the heap as well, makes every timed
// load a warm one, for both parsers alike.
const bool kFreedMemoryKept = [] {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    return true;
}();

// ---- the files ----

struct SpotText {
    const char* encodingName;
    const char* tower;    // 東京タワー
    const char* address;  // 東京都港区芝公園
};

const SpotText kUtf8{"UTF-8", "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC",
                     "\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD\xE6\xB8\xAF\xE5\x8C\xBA\xE8\x8A\x9D\xE5\x85\xAC\xE5\x9C\x92"};
const SpotText kShiftJis{"Shift_JIS", "\x93\x8C\x8B\x9E\x83\x5E\x83\x8F\x81\x5B",
                         "\x93\x8C\x8B\x9E\x93\x73\x8D\x60\x8B\xE6\x8E\xC5\x8C\xF6\x89\x80"};

// A spot list as the suite writes them, with an internal DTD, IDs, IDREFs and Japanese text,
// grown to at least `bytes`.
std::string SpotList(const SpotText& t, std::size_t bytes) {
    std::string s = std::string("<?xml version=\"1.0\" encoding=\"") + t.encodingName +
                    "\"?>\n"
                    "<!DOCTYPE spotlist [\n"
                    "<!ELEMENT spotlist (spot*)>\n"
                    "<!ELEMENT spot (name, address?, position, note*)>\n"
                    "<!ELEMENT name (#PCDATA)>\n<!ELEMENT address (#PCDATA)>\n<!ELEMENT note (#PCDATA)>\n"
                    "<!ELEMENT position (longitude, latitude)>\n"
                    "<!ELEMENT longitude (#PCDATA)>\n<!ELEMENT latitude (#PCDATA)>\n"
                    "<!ATTLIST spot id ID #REQUIRED near IDREF #IMPLIED kind (shop|park|station) \"park\">\n"
                    "]>\n<spotlist>\n";
    s.reserve(bytes + 1024);
    for (int i = 0; s.size() < bytes; ++i) {
        std::string id = "s" + std::to_string(i);
        s += "\t<spot id=\"" + id + "\"" + (i ? " near=\"s" + std::to_string(i / 2) + "\"" : std::string()) +
             " kind=\"shop\">\n";
        s += std::string("\t\t<name>") + t.tower + " " + id + "</name>\n";
        s += std::string("\t\t<address>") + t.address + " 4-2-8 &amp; more</address>\n";
        s += "\t\t<position><longitude>" + std::to_string(503884800 + i) + "</longitude><latitude>" +
             std::to_string(128102400 + i) + "</latitude></position>\n";
        s += "\t\t<note>first note for the spot, with some words to make it longer</note>\n";
        s += "\t\t<note>second note</note>\n\t</spot>\n";
    }
    s += "</spotlist>\n";
    return s;
}

struct Workspace {
    std::filesystem::path dir = torvek_bench::makeTempDir("xmldom_bench");
    std::map<std::string, std::pair<std::string, std::size_t>> files;  // key -> path, size
    ~Workspace() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    const std::pair<std::string, std::size_t>& File(int megabytes, bool shiftJis) {
        std::string key = std::to_string(megabytes) + (shiftJis ? "sjis" : "utf8");
        auto it = files.find(key);
        if (it != files.end()) return it->second;
        std::string text = SpotList(shiftJis ? kShiftJis : kUtf8, static_cast<std::size_t>(megabytes) << 20);
        std::string path = (dir / ("spots_" + key + ".xml")).string();
        std::ofstream(path, std::ios::binary) << text;
        return files.emplace(key, std::make_pair(path, text.size())).first->second;
    }
};

Workspace& Files() {
    static Workspace workspace;
    return workspace;
}

// One load and free of the document with our parser; false when the load failed.
bool LoadOnceWithXmlDom(const std::u16string& path, bool validate) {
    std::unique_ptr<uDOX::Document> doc(uDOX::DOMImplementation().CreateDocument());
    doc->GetOptions().validate = validate;
    uDOX::FileInputSource source(path);
    bool loaded = doc->Load(source);
    benchmark::DoNotOptimize(doc.get());
    return loaded;
}

// The same with libxml2.
bool LoadOnceWithLibxml2(const std::string& path, bool validate) {
    int options = XML_PARSE_NONET | XML_PARSE_HUGE | (validate ? XML_PARSE_DTDVALID : 0);
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, options);
    benchmark::DoNotOptimize(doc);
    if (doc) xmlFreeDoc(doc);
    return doc != nullptr;
}

void LoadWithXmlDom(benchmark::State& state, bool validate, bool shiftJis) {
    const auto& [path, size] = Files().File(static_cast<int>(state.range(0)), shiftJis);
    std::u16string path16(path.begin(), path.end());
    double peakRatio = 0;
    for (auto _ : state) {
        peakBytes.store(liveBytes.load());
        int64_t before = liveBytes.load();
        if (!LoadOnceWithXmlDom(path16, validate)) state.SkipWithError("load failed");
        peakRatio = static_cast<double>(peakBytes.load() - before) / static_cast<double>(size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    state.counters["peak_per_byte"] = peakRatio;
}

void LoadWithLibxml2(benchmark::State& state, bool validate, bool shiftJis) {
    const auto& [path, size] = Files().File(static_cast<int>(state.range(0)), shiftJis);
    for (auto _ : state)
        if (!LoadOnceWithLibxml2(path, validate)) state.SkipWithError("libxml2 failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// Both parsers in turn on the same file, each pair timed back to back: on a shared machine the
// speed of either drifts by a tenth or more from one second to the next, which separate cases
// read as a difference between the parsers. `speedup` is the median over the pairs of
// libxml2's time divided by ours; the times are the medians of each.
void SideBySide(benchmark::State& state, bool validate, bool shiftJis) {
    const auto& [path, size] = Files().File(static_cast<int>(state.range(0)), shiftJis);
    std::u16string path16(path.begin(), path.end());
    std::vector<double> ours, theirs, ratios;
    auto secondsSince = [](std::chrono::steady_clock::time_point from) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    };
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!LoadOnceWithXmlDom(path16, validate)) state.SkipWithError("load failed");
        ours.push_back(secondsSince(start));
        start = std::chrono::steady_clock::now();
        if (!LoadOnceWithLibxml2(path, validate)) state.SkipWithError("libxml2 failed");
        theirs.push_back(secondsSince(start));
        ratios.push_back(theirs.back() / ours.back());
    }
    auto median = [](std::vector<double> values) {
        auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
        std::nth_element(values.begin(), middle, values.end());
        return *middle;
    };
    if (ratios.empty()) return;
    state.counters["ours_ms"] = median(ours) * 1000;
    state.counters["libxml2_ms"] = median(theirs) * 1000;
    state.counters["speedup"] = median(ratios);
}

void BM_XmlDomLoad(benchmark::State& state) { LoadWithXmlDom(state, false, false); }
void BM_XmlDomLoadValidating(benchmark::State& state) { LoadWithXmlDom(state, true, false); }
void BM_Libxml2Read(benchmark::State& state) { LoadWithLibxml2(state, false, false); }
void BM_Libxml2ReadValidating(benchmark::State& state) { LoadWithLibxml2(state, true, false); }
void BM_XmlDomLoadShiftJis(benchmark::State& state) { LoadWithXmlDom(state, false, true); }
void BM_XmlDomLoadValidatingShiftJis(benchmark::State& state) { LoadWithXmlDom(state, true, true); }
void BM_Libxml2ReadShiftJis(benchmark::State& state) { LoadWithLibxml2(state, false, true); }
void BM_Libxml2ReadValidatingShiftJis(benchmark::State& state) { LoadWithLibxml2(state, true, true); }

// Loads are timed warm, for both parsers: the memory a load frees stays with the process for the
// next one (see kFreedMemoryKept), and each case loads once before it is timed.
#define XMLDOM_SIZES ->Arg(5)->Arg(36)->Arg(72)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.1)
BENCHMARK(BM_XmlDomLoad) XMLDOM_SIZES;
BENCHMARK(BM_Libxml2Read) XMLDOM_SIZES;
BENCHMARK(BM_XmlDomLoadValidating) XMLDOM_SIZES;
BENCHMARK(BM_Libxml2ReadValidating) XMLDOM_SIZES;
BENCHMARK(BM_XmlDomLoadShiftJis) XMLDOM_SIZES;
BENCHMARK(BM_Libxml2ReadShiftJis) XMLDOM_SIZES;
BENCHMARK(BM_XmlDomLoadValidatingShiftJis) XMLDOM_SIZES;
BENCHMARK(BM_Libxml2ReadValidatingShiftJis) XMLDOM_SIZES;
#undef XMLDOM_SIZES

void BM_SideBySide(benchmark::State& state) { SideBySide(state, false, false); }
void BM_SideBySideValidating(benchmark::State& state) { SideBySide(state, true, false); }
void BM_SideBySideShiftJis(benchmark::State& state) { SideBySide(state, false, true); }
void BM_SideBySideValidatingShiftJis(benchmark::State& state) { SideBySide(state, true, true); }

// Enough pairs for a median to mean something; a pair of the larger files takes seconds.
#define XMLDOM_PAIRS(function)                                                                            \
    BENCHMARK(function)->Arg(5)->Iterations(21)->Unit(benchmark::kMillisecond)->UseRealTime();            \
    BENCHMARK(function)->Arg(36)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();            \
    BENCHMARK(function)->Arg(72)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime()
XMLDOM_PAIRS(BM_SideBySide);
XMLDOM_PAIRS(BM_SideBySideValidating);
XMLDOM_PAIRS(BM_SideBySideShiftJis);
XMLDOM_PAIRS(BM_SideBySideValidatingShiftJis);
#undef XMLDOM_PAIRS

// ---- hostile input: each must load, or be refused, well under half a second ----

std::string ManyAttributes() {
    std::string s = "<?xml version=\"1.0\"?>\n<r";
    for (int i = 0; i < 100000; ++i) s += " a" + std::to_string(i) + "=\"v\"";
    return s + "/>\n";
}

std::string ManyEntities() {
    std::string s = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n";
    for (int i = 0; i < 50000; ++i) s += "<!ENTITY e" + std::to_string(i) + " \"v\">\n";
    return s + "]>\n<r>&e49999;</r>\n";
}

std::string EntityChain() {
    std::string s = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY e0 \"x\">\n";
    for (int i = 1; i < 20000; ++i)
        s += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";\">\n";
    return s + "]>\n<r>&e19999;</r>\n";
}

void LoadHostile(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        std::unique_ptr<uDOX::Document> doc(uDOX::DOMImplementation().CreateDocument());
        doc->GetOptions().validate = 0;
        uDOX::MemoryInputSource source(bytes);
        benchmark::DoNotOptimize(doc->Load(source));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_HostileManyAttributes(benchmark::State& state) {
    static const std::string bytes = ManyAttributes();
    LoadHostile(state, bytes);
}
void BM_HostileManyEntities(benchmark::State& state) {
    static const std::string bytes = ManyEntities();
    LoadHostile(state, bytes);
}
void BM_HostileEntityChain(benchmark::State& state) {
    static const std::string bytes = EntityChain();
    LoadHostile(state, bytes);
}

BENCHMARK(BM_HostileManyAttributes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_HostileManyEntities)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_HostileEntityChain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
