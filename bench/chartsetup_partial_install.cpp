// The partial-install job cutting half the units out of a synthetic disc of tens of thousands of
// full unit blocks (object, road and network parts, rasters of two classes in three slots, and
// data no record points to), written and read back in 8-byte units.
#include "bench/bench_temp.h"
#include "geofetch/cut/unit_size_table.h"
#include "geofetch/tkcontrol/control_tables.h"
#include "geostore/byte_order.h"
#include "installers/chartsetup/partial_install.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/map_tables.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>

namespace {

using namespace chartsetup;
using geostore::tagBE;

constexpr int kColumns = 200;
constexpr int kUnits = 20000;

struct Disc {
    torvek_bench::DataRoot root{"chartsetup-partial-install"};
    std::filesystem::path folder = root.dir / "disc";
    std::filesystem::path table = root.dir / "out" / "table.lst";
    std::filesystem::path output = root.dir / "out" / "torvek.dat";
    uint64_t sourceBytes = 0;

    Disc() {
        torvek_testing::MapFolderBuilder b;
        b.controlFileName = "torvek.dat";
        b.dataCode = 'D';
        b.bmlMask = 0xFFFF0000;
        b.rasterClasses = {{1, true, 0x10000000}, {2, false, 0x20000000}};
        b.addTable(tagBE("CCMT"), torvek_testing::colourTable({{1, 2}}));
        b.addTable(tagBE("PLMT"), torvek_testing::politicTable({"Tokyo"}, {{13101, "Chiyoda"}}));
        b.cutOutTags = {tagBE("CCMT"), tagBE("PLMT")};
        b.unreferencedData.assign(64, 0xEE);
        const CTKUnitCode first(CTKPoint256(5031000 * 256 / 10, 1284000 * 256 / 10), 0x10000000);
        for (int i = 0; i < kUnits; ++i) {
            torvek_testing::MapSubUnit& u = b.unit(first.opGetMovedCode(i % kColumns, i / kColumns));
            const uint8_t tone = static_cast<uint8_t>(i);
            std::vector<uint8_t> object = {0, 2, 0, 4, 0, 0, 0, 8};
            object.resize(200, tone);
            u.objects.push_back({tagBE("DPBD"), object});
            u.road.assign(256, tone);
            u.network.assign(320, tone);
            torvek_testing::MapSubUnit::Raster one, two;
            one.rasterClass = 1;
            one.tiles[0] = std::vector<uint8_t>(512, tone);
            one.tiles[5] = std::vector<uint8_t>(128, tone);
            two.rasterClass = 2;
            two.tiles[20] = std::vector<uint8_t>(384, tone);
            u.rasters = {two, one};
        }
        b.write(folder);
        sourceBytes = std::filesystem::file_size(folder / "torvek.dat");

        // Every other unit in use.
        std::filesystem::create_directories(table.parent_path());
        TKControl control;
        if (control.opInitialize(folder.c_str(), true) != 0) throw std::runtime_error("disc unreadable");
        CUnitSizeTable sizes;
        sizes.SetControl(&control);
        if (!sizes.Load()) throw std::runtime_error("no size table");
        for (int i = 0; i < sizes.GetCount(4); i += 2) sizes.SetSelection(4, i, 1);
        if (!sizes.Write(table.string())) throw std::runtime_error("table.lst not written");
    }
};

Disc& disc() {
    static Disc d;
    return d;
}

void BM_PartialInstallHalfTheUnits(benchmark::State& state) {
    Disc& d = disc();
    CPartialInstallJob job;
    for (auto _ : state) {
        job.Setup(d.folder.string(), d.table.string(), d.output.string());
        job.Start({}, CPartialInstallJob::kProgressMessage);
        job.Wait();
        if (job.GetResult() != 0) state.SkipWithError("the job failed");
    }
    const uint64_t written = std::filesystem::file_size(d.output);
    // What the job reads of the disc (half its blocks) and writes, per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
    state.counters["units"] = kUnits / 2;
    state.counters["disc MB"] = static_cast<double>(d.sourceBytes) / 1e6;
    state.counters["written MB"] = static_cast<double>(written) / 1e6;
}
// The job runs on its own thread: the wall clock is what counts.
BENCHMARK(BM_PartialInstallHalfTheUnits)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
