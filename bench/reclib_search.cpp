// The spot search of the record database library over a database of 10^5 spots (another count,
// 10^6 say, in $RECLIB_BENCH_SPOTS): Search with a text term, ten prefectures and an area, then the
// result's record count, its list rows and the position of its last spot, each step on its own
// and the four together. Then a contained name alone (Like "*x*" on spot names) on the file as
// made, and on a copy opened by a user's connection, which adds trigram indexes on the spot names
// and keywords the first time (measured on its own: the one-time cost of a file's first open).
#include "bench/bench_temp.h"
#include "platform/com/safearray.h"
#include "platform/dao/database.h"
#include "reclib/mwdb_interface.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

int spotCount() {
    const char* n = std::getenv("RECLIB_BENCH_SPOTS");
    return n && *n ? std::atoi(n) : 100000;
}

// The fixture's folder, also the data root of the run, removed when the program ends.
// One connection on the fixture database, open for the whole run.
reclib::CMWDBInterface& connection() {
    static torvek_bench::DataRoot folder("reclib-search-bench");
    static reclib::CMWDBInterface* c = [] {
        auto* made = new reclib::CMWDBInterface;
        const std::string path = (folder.dir / "spots.dbm").string();
        if (made->CreateDB(path) != reclib::kOk) throw std::runtime_error("cannot create " + path);
        made->GetAttribTable().CreateAttrib(2, "shops", "", 1, 0);
        made->GetAttribTable().CreateAttrib(3, "hidden", "", 0, 0);
        dao::Database* db = nullptr;
        made->GetDaoDatabase(db);
        const char* words[] = {"Tower", "Station", "Park", "Temple", "Bridge", "Museum", "Market", "Garden"};
        db->beginTrans();
        const int n = spotCount();
        for (int i = 0; i < n; ++i) {
            const std::string name = std::string(words[i % 8]) + " " + std::to_string(i);
            // Positions spread over Japan in 1/256 arc-second units.
            const int32_t longitude = 470000000 + (i * 7919) % 50000000;
            const int32_t latitude = 110000000 + (i * 104729) % 35000000;
            db->execute("INSERT INTO spot (name, attrib_id, pref_code, longitude, latitude, lock_flag, select_flag, "
                        "create_date, update_date) VALUES (?, ?, ?, ?, ?, False, False, 45000, 45000)",
                        dao::kFailOnError,
                        {dao::Value::text(name), dao::Value::integer(1 + i % 3), dao::Value::integer(1 + i % 47),
                         dao::Value::integer(longitude), dao::Value::integer(latitude)});
        }
        db->commitTrans();
        return made;
    }();
    return *c;
}

com::Variant tenPrefectures() {
    com::SafeArray a(com::VT_BOOL, 47);
    for (int i = 0; i < 47; ++i) a.set(i, com::Variant(i % 5 == 0));
    return com::Variant(std::move(a));
}

com::Variant area() {
    com::SafeArray a(com::VT_I4, 4);
    const int32_t bounds[] = {480000000, 140000000, 505000000, 120000000};  // west, north, east, south
    for (int i = 0; i < 4; ++i) a.set(i, com::Variant(bounds[i]));
    return com::Variant(std::move(a));
}

reclib::CSpotSearchQuery& searched() {
    reclib::CSpotSearchQuery& q = connection().GetSpotSearchQuery();
    q.SetSearchTerm("spot.name", 2, std::string("Tower"));
    q.Search(1, tenPrefectures(), area());
    return q;
}

void BM_Search(benchmark::State& state) {
    reclib::CSpotSearchQuery& q = connection().GetSpotSearchQuery();
    q.SetSearchTerm("spot.name", 2, std::string("Tower"));
    const com::Variant prefectures = tenPrefectures(), rectangle = area();
    for (auto _ : state) benchmark::DoNotOptimize(q.Search(1, prefectures, rectangle));
}

void BM_RecordNum(benchmark::State& state) {
    reclib::CSpotSearchQuery& q = searched();
    int32_t count = 0;
    for (auto _ : state) q.GetRecordNum(count);
    state.counters["hits"] = count;
}

void BM_ListRows(benchmark::State& state) {
    reclib::CSpotSearchQuery& q = searched();
    int32_t count = 0;
    q.GetRecordNum(count);
    const auto n = static_cast<std::size_t>(count);
    std::vector<int32_t> ids(n), kinds(n);
    std::vector<std::string> names(n);
    std::vector<int> locks(n);
    std::vector<double> created(n), updated(n);
    for (auto _ : state)
        q.GetTKListData(static_cast<uint32_t>(n), ids.data(), names.data(), kinds.data(), locks.data(),
                        created.data(), updated.data());
    state.counters["rows"] = count;
}

void BM_LastSpotPosition(benchmark::State& state) {
    reclib::CSpotSearchQuery& q = searched();
    int32_t count = 0, last = 0;
    q.GetRecordNum(count);
    q.GetSpotID(static_cast<uint32_t>(count - 1), last);
    uint32_t position = 0;
    for (auto _ : state) q.GetSpotPos(last, position);
    state.counters["position"] = position;
}

void BM_SearchCountListAndPosition(benchmark::State& state) {
    reclib::CSpotSearchQuery& q = connection().GetSpotSearchQuery();
    q.SetSearchTerm("spot.name", 2, std::string("Tower"));
    const com::Variant prefectures = tenPrefectures(), rectangle = area();
    std::vector<int32_t> ids, kinds;
    std::vector<std::string> names;
    std::vector<int> locks;
    std::vector<double> created, updated;
    for (auto _ : state) {
        q.Search(1, prefectures, rectangle);
        int32_t count = 0;
        q.GetRecordNum(count);
        const auto n = static_cast<std::size_t>(count);
        ids.resize(n), kinds.resize(n), names.resize(n), locks.resize(n), created.resize(n), updated.resize(n);
        q.GetTKListData(static_cast<uint32_t>(n), ids.data(), names.data(), kinds.data(), locks.data(),
                        created.data(), updated.data());
        uint32_t position = 0;
        if (n) q.GetSpotPos(ids[n - 1], position);
        benchmark::DoNotOptimize(position);
    }
}

// The fixture file, its writes committed, copied beside it.
std::filesystem::path copyOfFixture(const std::string& name) {
    dao::Database* db = nullptr;
    connection().GetDaoDatabase(db);
    const auto copy = db->path().parent_path() / name;
    std::filesystem::remove(copy);
    std::filesystem::copy_file(db->path(), copy);
    return copy;
}

void BM_FirstOpenMakesTrigramIndexes(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto copy = copyOfFixture("first-open.dbm");
        reclib::CMWDBInterface c;
        state.ResumeTiming();
        if (c.OpenDB(copy.string(), 0) != reclib::kOk) throw std::runtime_error("cannot open the copy");
        state.PauseTiming();
        c.CloseDB();
        state.ResumeTiming();
    }
}

void BM_LaterOpen(benchmark::State& state) {
    const auto copy = copyOfFixture("later-open.dbm");
    {
        reclib::CMWDBInterface c;
        c.OpenDB(copy.string(), 0);
    }
    for (auto _ : state) {
        reclib::CMWDBInterface c;
        if (c.OpenDB(copy.string(), 0) != reclib::kOk) throw std::runtime_error("cannot open the copy");
    }
}

// About 1 in 8,000 names hold "ower 123".
void runContainedName(benchmark::State& state, reclib::CMWDBInterface& c) {
    reclib::CSpotSearchQuery& q = c.GetSpotSearchQuery();
    q.SetSearchTerm("name", 2, std::string("ower 123"));
    int32_t count = 0;
    for (auto _ : state) {
        q.Search(1, com::Variant(), com::Variant());
        q.GetRecordNum(count);
    }
    state.counters["hits"] = count;
}

void BM_ContainedNameWithoutIndex(benchmark::State& state) { runContainedName(state, connection()); }

void BM_ContainedNameThroughIndex(benchmark::State& state) {
    static reclib::CMWDBInterface* indexed = [] {
        auto* c = new reclib::CMWDBInterface;
        if (c->OpenDB(copyOfFixture("indexed.dbm").string(), 0) != reclib::kOk) throw std::runtime_error("cannot open");
        return c;
    }();
    runContainedName(state, *indexed);
}

}  // namespace

BENCHMARK(BM_FirstOpenMakesTrigramIndexes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainedNameWithoutIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainedNameThroughIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordNum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LastSpotPosition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchCountListAndPosition)->Unit(benchmark::kMillisecond);
