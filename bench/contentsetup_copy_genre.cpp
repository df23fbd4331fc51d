// The facility install's genre copy: one genre of 10^5 points copied from a generated disc
// database into an installed database that holds nothing yet (its tables and indexes made as the
// installer makes them), in one transaction, the progress callback called after each row as the
// install's progress window has it. Reports rows per second.
#include "bench/bench_temp.h"
#include "installers/contentsetup/data_install.h"
#include "installers/contentsetup/spot_data_store.h"
#include "testing/spotdata/spot_data.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <filesystem>

namespace {

constexpr int kPoints = 100000;

spotdata::Entry point(int n) {
    char code[8];
    std::snprintf(code, sizeof code, "%04d", n % 10000);
    spotdata::Entry e;
    e.code = code;
    e.name = "施設" + std::to_string(n);
    e.reading = "シセツ" + std::to_string(n);
    e.genreCode = "TK010101";
    e.tel = "03-0000-0000";
    e.address = "東京都千代田区丸の内" + std::to_string(n);
    e.longitude = 503130000 + n;
    e.latitude = 128540000 + n;
    e.prefCode = 13;
    return e;
}

// One group, one genre, its points in sub-genres of 10^4 (a level code holds four digits).
spotdata::SpotData disc() {
    spotdata::SpotData d;
    d.kind = spotdata::SpotData::Kind::Guide;
    spotdata::Entry group;
    group.code = "01";
    group.name = "交通";
    group.pointRow = false;
    spotdata::Entry genre;
    genre.code = "01";
    genre.name = "駅";
    genre.pointRow = false;
    for (int s = 0; s < kPoints / 10000; ++s) {
        spotdata::Entry sub;
        char code[8];
        std::snprintf(code, sizeof code, "%04d", s + 1);
        sub.code = code;
        sub.name = "区分" + std::to_string(s + 1);
        sub.pointRow = false;
        for (int i = 0; i < 10000; ++i) sub.children.push_back(point(s * 10000 + i));
        genre.children.push_back(std::move(sub));
    }
    group.children.push_back(std::move(genre));
    d.groups.push_back(std::move(group));
    return d;
}

void BM_CopyGenreData(benchmark::State& state) {
    torvek_bench::DataRoot root("contentsetup-bench");
    const std::string source = (root.dir / "Guide-disc.dbs").string();
    spotdata::write(source, disc());
    const std::string destination = (root.dir / "Guide.dbs").string();
    int64_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(destination);
        if (!contentsetup::CreateGuideDatabase(source, destination)) {
            state.SkipWithError("the destination could not be made");
            return;
        }
        std::atomic<bool> cancel{false};
        int64_t copied = 0;
        const contentsetup::RowProgress progress = [&] {
            ++copied;
            return cancel.load(std::memory_order_relaxed);
        };
        state.ResumeTiming();
        const int result = contentsetup::SpotDataStore::CopyGenreData(&progress, source, destination, {"01", "01"});
        if (result != contentsetup::kCopyDone) {
            state.SkipWithError("the copy failed");
            return;
        }
        rows += copied;
    }
    state.counters["rows_per_second"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CopyGenreData)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
