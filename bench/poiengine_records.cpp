// The older spot database engine: records made per second, and key and area searches over a
// file of 10^5 records.
#include "bench/bench_temp.h"
#include "geostore/byte_order.h"
#include "geostore/coord_unit.h"
#include "poiengine/sd_mgr.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace {

using geostore::tagBE;

// Also the fixed iteration count of BM_MakeRecords, so that benchmark fills its own database to
// the same size as the one the searches read.
constexpr int kRecords = 100000;
// Positions spread over a square of Japan-sized coordinates.
constexpr int32_t kWest = 128 * geostore::kUnitsPerDegree, kSouth = 30 * geostore::kUnitsPerDegree, kSide = 10 * geostore::kUnitsPerDegree;

// The static initializer runs once, so every database shares one folder, and TORVEK_HOME is
// pointed at it, replacing any value already set.
std::filesystem::path workDir() {
    static std::filesystem::path dir = [] {
        std::filesystem::path p = torvek_bench::makeTempDir("poiengine-bench");
        setenv("TORVEK_HOME", p.c_str(), 1);
        return p;
    }();
    return dir;
}

struct Database {
    std::unique_ptr<CSDMgr> mgr = std::make_unique<CSDMgr>();
    uint32_t file = 0;
    uint32_t attribs[8] = {};
};

// The record must exist and be open before its fields are changed. db.attribs must already be
// filled, because each record takes its ATTR value from there.
void addRecord(Database& db, int i, std::mt19937& rng) {
    uint32_t id = 0;
    db.mgr->MakeRecord(db.file, &id);
    db.mgr->OpenRecord(id);
    const std::string name = "SPOT" + std::to_string(rng() % 50000) + "NAME";
    // The stored length counts the terminating zero, unlike the three bytes given to the name
    // search.
    db.mgr->ChangeField(id, tagBE("KNAM"), name.c_str(), int32_t(name.size() + 1));
    // Kinds rotate with i: records 3, 11, 19 and so on take attribs[3], which gives 12,500 of
    // 100,000. The top byte holds 13 beside the id.
    const uint32_t attrib = db.attribs[i % 8] | (13u << 24);
    db.mgr->ChangeField(id, tagBE("ATTR"), &attrib, 4);
    const CTKPoint256 pos(kWest + int32_t(rng() % kSide), kSouth + int32_t(rng() % kSide));
    db.mgr->ChangeField(id, tagBE("Pos "), &pos, 8);
    db.mgr->CloseRecord(id);
}

// The system file is initialised before the spot file is added, and adding it yields the file id
// that the attribute and record calls need. With records at 0 the result has its eight kinds but
// no spots.
std::unique_ptr<Database> makeDatabase(const std::string& name, int records) {
    auto db = std::make_unique<Database>();
    const std::string system = (workDir() / (name + "-SYSTEM.SPF")).string();
    const std::string path = (workDir() / (name + ".spf")).string();
    db->mgr->MakeDBFile(system.c_str());
    db->mgr->MakeDBFile(path.c_str());
    db->mgr->InitDB(system.c_str(), 0);
    db->mgr->AddDBFile(path.c_str(), &db->file, 0);
    db->mgr->BeginUpdate(db->file);
    for (int k = 0; k < 8; ++k) db->mgr->MakeAttrib(db->file, ("KIND" + std::to_string(k)).c_str(), 1, &db->attribs[k]);
    db->mgr->EndUpdate(db->file);
    // A fixed seed repeats the same sequence, so runs search the same data.
    std::mt19937 rng(1);
    for (int i = 0; i < records; ++i) addRecord(*db, i, rng);
    return db;
}

// Built on first use and then shared by the three searches, which only read it. Each calls this
// before its loop, so building is not timed.
Database& bigDatabase() {
    static std::unique_ptr<Database> db = makeDatabase("big", kRecords);
    return *db;
}

void BM_MakeRecords(benchmark::State& state) {
    auto db = makeDatabase("make" + std::to_string(state.range(0)), 0);
    std::mt19937 rng(2);
    int i = 0;
    // The database grows from empty as this runs, so the reported time is an average over all
    // sizes up to kRecords.
    for (auto _ : state) addRecord(*db, i++, rng);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MakeRecords)->Arg(0)->Iterations(kRecords)->Unit(benchmark::kMicrosecond);

void BM_SearchNameContains(benchmark::State& state) {
    Database& db = bigDatabase();
    int32_t found = 0;
    for (auto _ : state) {
        CSDList* list = nullptr;
        db.mgr->SearchKey(&list, tagBE("KNAM"), "123", 3, nullptr, 0);
        found = list->GetNumOfList();
        // Each search yields a new list that is released here, so the measured time includes
        // freeing it.
        db.mgr->FreeSearchList(list);
    }
    state.counters["found"] = found;
}
BENCHMARK(BM_SearchNameContains)->Unit(benchmark::kMillisecond);

void BM_SearchAttribute(benchmark::State& state) {
    Database& db = bigDatabase();
    int32_t found = 0;
    for (auto _ : state) {
        CSDList* list = nullptr;
        db.mgr->SearchKey(&list, tagBE("ATTR"), &db.attribs[3], 4, nullptr, 0);
        found = list->GetNumOfList();
        db.mgr->FreeSearchList(list);
    }
    state.counters["found"] = found;
}
BENCHMARK(BM_SearchAttribute)->Unit(benchmark::kMillisecond);

void BM_SearchMapTenth(benchmark::State& state) {
    Database& db = bigDatabase();
    // A tenth of the area: a strip of the full height and a tenth of the width.
    CTKRectangle256 rect;
    // North is the larger y, so nw takes the top edge. The strip spans 133 to 134 degrees east and
    // 30 to 40 north, holding roughly 10,000 of the evenly spread records.
    rect.nw = CTKPoint256(kWest + kSide / 2, kSouth + kSide);
    rect.se = CTKPoint256(kWest + kSide / 2 + kSide / 10, kSouth);
    int32_t found = 0;
    for (auto _ : state) {
        CSDList* list = nullptr;
        db.mgr->SearchMap(&list, rect);
        found = list->GetNumOfList();
        db.mgr->FreeSearchList(list);
    }
    state.counters["found"] = found;
}
BENCHMARK(BM_SearchMapTenth)->Unit(benchmark::kMillisecond);

}  // namespace
