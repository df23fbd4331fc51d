// The level tree over a synthetic address database of about 10^5 rows (47 prefectures, their
// cities, town areas and blocks): listing a prefecture, a town area's blocks, and an address built
// from the database for a block. The fixture is written once per run in $TMPDIR and removed at the
// end; writing it is measured once as well.
#include "bench/bench_temp.h"
#include "spotdirs/common/db_access.h"
#include "spotdirs/common/level_tree.h"
#include "spotdirs/common/level_tree_listing.h"
#include "spotdirs/spotdirs_ids.h"
#include "testing/spotdata/spot_data.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>

namespace {

// Times listings and address building on the level tree through its database interface, without a
// directory object. Fixture implements that interface: it writes the synthetic file, keeps one
// connection to it and runs the queries the tree code hands it. listing() fills a new
// LevelTreeListing per iteration and compares the entry count, while BM_AddressOfBlock passes
// Fixture::run() as a function.
constexpr size_t kRows = 100000;

class Fixture final : public spotdirs::LevelTreeDatabase {
public:
    Fixture() : dir_(torvek_bench::makeTempDir("spotdirs-level-tree")) {
        auto start = std::chrono::steady_clock::now();
        spotdata::write(dir_ / "address.dbs", spotdata::syntheticAddressData(kRows));
        writeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!connection_.Open(dir_ / "address.dbs", "")) throw std::runtime_error("cannot open the fixture");
    }
    ~Fixture() override {
        // The connection is a member and would outlive this body, so it is closed here before its
        // file is deleted.
        connection_.Close();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // The caller owns the guard, and the mutex is held until it goes away. It is recursive, so a
    // thread already holding it can lock again; run() takes no lock itself.
    std::unique_lock<std::recursive_mutex> lock() override { return std::unique_lock(mutex_); }
    std::unique_ptr<spotdirs::DbRecordset> run(const spotdirs::BoundQuery& q) override {
        return connection_.Execute(q.sql, q.parameters);
    }
    double writeSeconds = 0;

private:
    std::filesystem::path dir_;
    std::recursive_mutex mutex_;
    spotdirs::DbConnection connection_;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

constexpr std::string_view kProgId = spotdirs::kStreetDirectoryProgId;

// The caller provides holder so that the variant behind p.ID stays alive while the path is in use;
// listing() declares it ahead of the path.
spotdir::OBJECTPATH pathOf(const std::string& id, com::Variant& holder) {
    spotdir::OBJECTPATH p{};
    p.cbSize = spotdir::kObjectPathSize;
    p.Attribute = spotdir::kObjectPathContainer;
    holder = com::Variant(id);
    p.ID = holder;
    return p;
}

void listing(benchmark::State& state, const std::string& id, int64_t expected) {
    auto& f = fixture();
    com::Variant holder;
    spotdir::OBJECTPATH own = pathOf(id, holder);
    for (auto _ : state) {
        spotdirs::LevelTreeListing l(kProgId);
        l.fill(f, own, {});
        if (l.entries().count() != expected) state.SkipWithError("unexpected listing");
    }
    state.counters["write_s"] = f.writeSeconds;
}

void BM_ListPrefecture(benchmark::State& state) {
    // Gives 100000 / 5734 = 17. It must equal the number of cities syntheticAddressData() makes
    // per prefecture for the same kRows, so a change in that generator has to be followed here.
    const size_t cities = std::max<size_t>(1, kRows / (47 * 122));
    listing(state, std::string(kProgId) + "\t03\t13\t0\t", static_cast<int64_t>(cities));
}
BENCHMARK(BM_ListPrefecture);

void BM_ListTownAreaBlocks(benchmark::State& state) {
    listing(state, std::string(kProgId) + "\t03\t13\t0001\t0005\t0\t", 10);
}
BENCHMARK(BM_ListTownAreaBlocks);

void BM_AddressOfBlock(benchmark::State& state) {
    auto& f = fixture();
    // The town area whose blocks BM_ListTownAreaBlocks lists, with block 0007 added. The key is
    // parsed once, outside the timing.
    spotdirs::LevelKey key = spotdirs::LevelKey::parse("lumvix.SpotObject\t03\t13\t0001\t0005\t0007\t0\t", kProgId);
    for (auto _ : state) {
        auto a = spotdirs::addressFromDatabase(key, [&](const spotdirs::BoundQuery& q) { return f.run(q); });
        benchmark::DoNotOptimize(a);
        if (a.first.empty()) state.SkipWithError("no address");
    }
}
BENCHMARK(BM_AddressOfBlock);

}  // namespace
