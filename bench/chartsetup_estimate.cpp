// The install size estimate and the size-table job for all 47 prefectures of a synthetic disc
// with a record for every second-level unit of the prefecture table, their parents and a few
// children each (tens of thousands of unit records).
#include "bench/bench_temp.h"
#include "geofetch/tkcontrol/control_tables.h"
#include "geostore/byte_order.h"
#include "installers/chartsetup/prefecture_areas.h"
#include "installers/chartsetup/size_estimate.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/map_tables.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <set>

namespace {

using namespace chartsetup;
using geostore::tagBE;

struct Disc {
    // Declared first, so TORVEK_HOME is set before the other members are made and the folder is
    // removed after they are gone.
    torvek_bench::DataRoot root{"chartsetup-estimate"};
    MapSetEntry entry;
    PrefectureSet all;
    size_t records = 0;

    Disc() {
        for (int code = 1; code <= 47; ++code) all.Add(code);
        torvek_testing::MapFolderBuilder b;
        b.controlFileName = "torvek.dat";
        b.dataCode = 'D';
        b.addTable(tagBE("CCMT"), torvek_testing::colourTable({{1, 2}}));
        b.addTable(tagBE("PLMT"), torvek_testing::politicTable({"Tokyo"}, {{13101, "Chiyoda"}}));
        b.addTable(tagBE("CLS1"), std::vector<uint8_t>(4096, 1), "tables.dat", tagBE("TABL"));
        b.cutOutTags = {tagBE("CLS1")};
        std::set<std::pair<int32_t, int32_t>> units, parents;
        for (uint32_t mesh : MeshesOfPrefectures(all)) {
            const CTKUnitCode unit = UnitOfMesh(mesh);
            // Meshes that fall in the same unit count once, and the first one met sets the size:
            // mesh 1234 would give 100 + 234 = 334.
            if (!units.insert({unit.x, unit.y}).second) continue;
            b.sizeRecords.push_back({3, unit.x, unit.y, 0, 100 + mesh % 500});
            // Units share parents, so a second set keeps each parent to one record.
            const CTKUnitCode parent = unit.opGetNewScale(0x100000);
            if (parents.insert({parent.x, parent.y}).second) b.sizeRecords.push_back({2, parent.x, parent.y, 0, 5000});
            const CTKUnitCode child = unit.opGetNewScale(0x10000000);
            // Four children on a diagonal from the child code: a new unit adds five records, six
            // when its parent is new too.
            for (int c = 0; c < 4; ++c) b.sizeRecords.push_back({4, child.x + c, child.y + c, 0, 20});
        }
        records = b.sizeRecords.size();
        b.prefCode = "13";
        const std::filesystem::path folder = root.dir / "disc";
        b.write(folder);
        entry.Type = 1;
        entry.Path = folder.string();
        // The size is read from the written control file, so this has to follow write.
        entry.Size = std::filesystem::file_size(folder / "torvek.dat");
        entry.Prefectures.Add(13);
    }
};

// Built on the first call and shared by both benchmarks, which therefore work on the same records.
Disc& disc() {
    static Disc d;
    return d;
}

void BM_EstimateAllPrefectures(benchmark::State& state) {
    InstallSizeEstimator estimator;
    uint64_t bytes = 0;
    for (auto _ : state) {
        bytes = estimator.Estimate(disc().entry, disc().all, true);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["records"] = static_cast<double>(disc().records);
    state.counters["units"] = static_cast<double>(estimator.Units().size());
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_EstimateAllPrefectures)->Unit(benchmark::kMillisecond);

void BM_SizeTableJobAllPrefectures(benchmark::State& state) {
    InstallSizeEstimator estimator;
    // Run once for what it leaves in the estimator: the job below takes its control and its units
    // from there, so this must come before Load and Prepare.
    estimator.Estimate(disc().entry, disc().all, true);
    const std::string out = (disc().root.dir / "table.lst").string();
    CSizeTableJob& job = estimator.SizeTable();
    for (auto _ : state) {
        // Loading and preparing are repeated for every run but kept off the clock; the time covers
        // the job from Start to the end of Wait.
        state.PauseTiming();
        job.Load(*estimator.Source().Control());
        job.Prepare(estimator.Units(), 0x1000000, out);
        state.ResumeTiming();
        job.Start({}, 0);
        job.Wait();
        // The result is read only after Wait, when the job has ended; 1 is the value taken as
        // success here.
        if (job.GetResult() != 1) state.SkipWithError("table.lst not written");
    }
    state.counters["units"] = static_cast<double>(estimator.Units().size());
}
BENCHMARK(BM_SizeTableJobAllPrefectures)->Unit(benchmark::kMillisecond);

}  // namespace
