// Reading a web search answer of about 10 MB: every field of every spot taken, beside the same
// file only loaded into a document, and a hostile answer whose spots have very many children.
#include "bench/bench_temp.h"
#include "platform/text/utf.h"
#include "spotdirs/onlinedir/search_answer.h"
#include "xmldom/document.h"
#include "xmldom/input_source.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>

namespace {

// The directory is made on the first call and the same path returned afterwards, so the answer
// writers and the clean-up in main agree on it.
const std::filesystem::path& folder() {
    static const std::filesystem::path dir = torvek_bench::makeTempDir("onlinedir-answer");
    return dir;
}

// Ordinary spots with every field filled, about 330 bytes each.
std::string fullAnswer() {
    std::string file = (folder() / "full.xml").string();
    // The library may call a benchmark function several times while it settles the iteration
    // count, and two benchmarks share each file; only the first call writes it.
    if (std::filesystem::exists(file)) return file;
    std::ofstream out(file, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<poix class=\"g\"><header><status>200</status></header>"
           "<body><spotlist>";
    // The size is tested before each spot, so the file ends just past 10 << 20 = 10,485,760 bytes,
    // by at most one spot and the closing tags. The running number keeps record ids, names and
    // positions distinct.
    for (int i = 0; out.tellp() < 10 << 20; ++i)
        out << "<spot><source><recordid>R" << i << "</recordid></source><position><point><longitude>"
            << 503000000 + i << "</longitude><latitude>" << 128000000 + i
            << "</latitude></point></position><name>東京タワー" << i
            << "</name><namepronounce>とうきょうたわー</namepronounce><zip>1050011</zip>"
               "<address>東京都港区芝公園4-2-8</address><tel>03-0000-0000</tel><prefcode>13</prefcode>"
               "<order>" << i << "</order><genre class=\"g\">0101</genre></spot>";
    out << "</spotlist></body></poix>";
    return file;
}

// A few spots with 160,000 empty children each.
std::string wideAnswer() {
    std::string file = (folder() / "wide.xml").string();
    if (std::filesystem::exists(file)) return file;
    std::ofstream out(file, std::ios::binary);
    out << "<poix><header/><body><spotlist>";
    // 4 x 160,000 gives 640,000 empty elements in only about 2.5 MB. Finding each child by
    // counting from the first would take about 160,000² / 2 = 12.8 billion steps per spot, so
    // quadratic handling shows up at once.
    for (int s = 0; s < 4; ++s) {
        out << "<spot><name>w</name>";
        for (int i = 0; i < 160000; ++i) out << "<x/>";
        out << "</spot>";
    }
    out << "</spotlist></body></poix>";
    return file;
}

// The baseline for parse() on the same file. Each pass makes and destroys its own document inside
// the timing, with validation and external loading switched off before the load.
void loadPlain(benchmark::State& state, const std::string& file) {
    for (auto _ : state) {
        std::unique_ptr<uDOX::Document> doc(uDOX::DOMImplementation().CreateDocument());
        doc->GetOptions().validate = 0;
        doc->GetOptions().loadExternal = 0;
        uDOX::FileInputSource source(text::toUtf16(file));
        doc->Load(source);
        benchmark::DoNotOptimize(doc->GetFirstChild());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(file)));
}

void parse(benchmark::State& state, const std::string& file) {
    std::size_t hits = 0;
    for (auto _ : state) {
        // A new vector each pass, so growing and freeing the records is timed and hits holds the
        // count of a single pass, not a sum.
        std::vector<onlinedir::WebSpotRecord> records;
        if (!onlinedir::ParseSearchAnswer(file, records).ok) state.SkipWithError("the answer was not read");
        hits = records.size();
    }
    state.counters["hits"] = static_cast<double>(hits);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(file)));
}

void BM_LoadFullAnswerPlain(benchmark::State& state) { loadPlain(state, fullAnswer()); }
void BM_ParseFullAnswer(benchmark::State& state) { parse(state, fullAnswer()); }
void BM_LoadWideAnswerPlain(benchmark::State& state) { loadPlain(state, wideAnswer()); }
void BM_ParseWideAnswer(benchmark::State& state) { parse(state, wideAnswer()); }

BENCHMARK(BM_LoadFullAnswerPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseFullAnswer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWideAnswerPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseWideAnswer)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of BENCHMARK_MAIN so that the generated files can be deleted once the last
// benchmark has finished with them.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder());
    return 0;
}
