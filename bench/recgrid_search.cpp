// The engine's search over a user database of 10^5 spots (another count in
// $RECGRID_BENCH_SPOTS): Search by a contained name, and GetSpotObject of its results (the spot
// objects of every hit). Spot objects are the map control's: run with $TORVEK_SEED naming the
// build's registered store (build/seed), as the tests are.
#include "bench/bench_temp.h"
#include "platform/dao/database.h"
#include "recgrid/engine/dbm_engine.h"
#include "reclib/mwdb_interface.h"
#include "spotdirs/common/restriction_copy.h"
#include "platform/com/handle_table.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// An unset or empty variable gives 100000. Text that does not start with a number reads as 0, and
// the fixture is then built with no inserted spots.
int spotCount() {
    const char* n = std::getenv("RECGRID_BENCH_SPOTS");
    return n && *n ? std::atoi(n) : 100000;
}

// The engine with the fixture database open: the spots written straight into the file, one in
// eight named "... Station ...".
recgrid::CDBMEngine& engine() {
    // These statics are built in this order on the first call and destroyed in reverse, so the
    // folder outlives the application.
    static torvek_bench::DataRoot folder("recgrid-search-bench");
    // Qt keeps references to argc and argv for as long as the application object lives, so they
    // must be static too.
    static int argc = 1;
    static char name[] = "bench_recgrid_search";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    // The lambda runs once, so both benchmarks share one database and one open engine.
    static recgrid::CDBMEngine& e = []() -> recgrid::CDBMEngine& {
        const std::string path = (folder.dir / "spots.dbm").string();
        {
            reclib::CMWDBInterface maker;
            if (maker.CreateDB(path) != reclib::kOk) throw std::runtime_error("cannot create " + path);
            dao::Database* db = nullptr;
            maker.GetDaoDatabase(db);
            const char* words[] = {"Tower", "Station", "Park", "Temple", "Bridge", "Museum", "Market", "Garden"};
            // One transaction spans all the inserts, so they are not committed row by row.
            db->beginTrans();
            for (int i = 0, n = spotCount(); i < n; ++i) {
                // Index 1 of each eight is a Station: i = 9 gives "Station 9", and 100000 spots
                // hold 12500 of them.
                const std::string spotName = std::string(words[i % 8]) + " " + std::to_string(i);
                db->execute("INSERT INTO spot (name, attrib_id, pref_code, longitude, latitude, lock_flag, "
                            "select_flag, create_date, update_date) VALUES (?, 1, ?, ?, ?, False, True, 45000, 45000)",
                            dao::kFailOnError,
                            {dao::Value::text(spotName), dao::Value::integer(1 + i % 47),
                             dao::Value::integer(470000000 + (i * 7919) % 50000000),
                             dao::Value::integer(110000000 + (i * 104729) % 35000000)});
            }
            db->commitTrans();
            // The maker closes the file before the engine opens the same path below.
            maker.CloseDB();
        }
        recgrid::CDBMEngine& made = recgrid::CDBMEngine::instance();
        if (made.OpenDB(path) != 0) throw std::runtime_error("cannot open " + path);
        return made;
    }();
    return e;
}

int32_t stationSet() {
    spotdirs::RestrictionList list{0, {spotdirs::propertyRestriction("Name", spotdir::IS_CONTAIN, com::Variant("Station"))}};
    // The set is registered on the first call only, and later calls return the same handle.
    // release() passes ownership to the shared_ptr, whose deleter frees the set.
    static const uint32_t id = com::handles().add(
        std::shared_ptr<spotdir::RESTRICTIONSET>(spotdirs::buildRestrictionSet(list).release(), spotdirs::RestrictionSetFree{}));
    return static_cast<int32_t>(id);
}

void BM_SearchByContainedName(benchmark::State& state) {
    // Building the fixture on a first call happens here, outside the timed loop.
    recgrid::CDBMEngine& e = engine();
    const int32_t set = stationSet();
    for (auto _ : state) {
        if (!e.Search(set)) state.SkipWithError("search refused");
    }
}
BENCHMARK(BM_SearchByContainedName)->Unit(benchmark::kMillisecond);

void BM_SpotObjectsOfTheResults(benchmark::State& state) {
    recgrid::CDBMEngine& e = engine();
    // GetSpotObject answers the results of the last search, so this must come first. It runs once,
    // untimed; if it is refused, the loop below makes no pass.
    if (!e.Search(stationSet())) state.SkipWithError("search refused");
    int64_t hits = 0;
    for (auto _ : state) {
        const com::Variant spots = e.GetSpotObject();
        if (spots.type() != (com::VT_ARRAY | com::VT_DISPATCH)) state.SkipWithError("no spot objects (store not seeded?)");
        // A null array counts as 0 hits; otherwise the count is the length of its first dimension.
        hits = spots.parray ? spots.parray->rgsabound[0].cElements : 0;
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_SpotObjectsOfTheResults)->Unit(benchmark::kMillisecond);

}  // namespace
