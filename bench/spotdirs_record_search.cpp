// The user database directory's search for a contained name or reading (Like "%x%") over user
// databases of 10^5 and 10^6 spots, one spot in 10^4 holding the text: on a file the directory may
// write, whose trigram indexes its first search adds (outside the timing), and on a read-only copy
// without them, where every spot is read. Beside each, the yardsticks on the same file through
// SQLite alone: the indexed lookup (the trigram index, re-checked with SQLite's LIKE) and the scan.
// The files are made by the record library and filled through SQLite in a temporary data root.
#include "bench/bench_dao.h"
#include "bench/bench_temp.h"
#include "platform/dao/like_match.h"
#include "platform/text/utf.h"
#include "reclib/mwdb_interface.h"
#include "spotdirs/common/restriction_copy.h"
#include "spotdirs/recorddir/record_directory.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace {

constexpr int kHolderEvery = 10000;

using torvek_bench::check;

struct Files {
    std::filesystem::path writable, readOnly;
};

torvek_bench::DataRoot& root() {
    static torvek_bench::DataRoot r("spotdirs-record-search");
    return r;
}

// The two files of that size, made once.
const Files& files(int spots) {
    static std::map<int, Files> made;
    if (auto it = made.find(spots); it != made.end()) return it->second;
    Files f{root().dir / ("spots" + std::to_string(spots) + ".dbm"),
            root().dir / ("spots" + std::to_string(spots) + "-read-only.dbm")};
    {
        reclib::CMWDBInterface c;
        if (c.CreateDB(f.writable.string()) != reclib::kOk) throw std::runtime_error("cannot create the database");
    }
    sqlite3* db = nullptr;
    check(sqlite3_open(f.writable.c_str(), &db), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO spot (name, reading, keyword, attrib_id, pref_code, longitude, latitude, lock_flag,"
                             " select_flag, create_date, update_date) VALUES (?, ?, ?, 1, 13, ?, ?, 0, 0, 45000, 45000)",
                             -1, &st, nullptr),
          db);
    for (int i = 0; i < spots; ++i) {
        const bool holder = i % kHolderEvery == 0;
        const std::string name = (holder ? "ｶﾌｪ " : "店舗 ") + std::to_string(i) + " 駅前通り";
        const std::string reading = (holder ? "かふぇ" : "てんぽ") + std::to_string(i);
        const std::string keyword = "kw" + std::to_string(i % 1000) + ",";
        sqlite3_bind_text(st, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, reading.data(), static_cast<int>(reading.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, keyword.data(), static_cast<int>(keyword.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 4, i);
        sqlite3_bind_int(st, 5, i / 3);
        check(sqlite3_step(st), db);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    std::filesystem::copy_file(f.writable, f.readOnly);
    std::filesystem::permissions(f.readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                 std::filesystem::perms::others_read);
    return made.emplace(spots, f).first->second;
}

com::Ptr<recorddir::RecordDirectory> directoryOn(const std::filesystem::path& file) {
    auto dir = com::make<recorddir::RecordDirectory>();
    if (com::FAILED(dir->Open(com::Bstr(file.string()).get(), 0))) throw std::runtime_error("cannot open " + file.string());
    return dir;
}

int32_t searchOnce(recorddir::RecordDirectory& dir, spotdir::RESTRICTIONSET* set) {
    com::Ptr<spotdir::ISpotContainer> result;
    if (com::FAILED(dir.Search(set, nullptr, result.put())) || !result) throw std::runtime_error("search failed");
    int32_t hits = 0;
    result->get_Count(&hits);
    return hits;
}

void runDirectory(benchmark::State& state, const char* property, const char* text, bool indexed) {
    const int spots = static_cast<int>(state.range(0));
    const Files& f = files(spots);
    auto dir = directoryOn(indexed ? f.writable : f.readOnly);
    spotdirs::RestrictionList list{0, {spotdirs::propertyRestriction("SpotType", spotdir::IS_EQ, com::Variant("Spot")),
                                       spotdirs::propertyRestriction(property, spotdir::IS_CONTAIN, com::Variant(text))}};
    auto set = spotdirs::buildRestrictionSet(list);
    int32_t hits = searchOnce(*dir, set.get());  // the first search adds the indexes it may
    for (auto _ : state) hits = searchOnce(*dir, set.get());
    if (hits != (spots + kHolderEvery - 1) / kHolderEvery) state.SkipWithError("wrong hit count");
    state.counters["hits"] = hits;
}

// Reads the spot rows a search lists (id, kind and name) with the statement given.
void runYardstick(benchmark::State& state, const std::string& sql, const char* bound) {
    const int spots = static_cast<int>(state.range(0));
    {
        auto dir = directoryOn(files(spots).writable);
        spotdirs::RestrictionList list{0, {spotdirs::propertyRestriction("Name", spotdir::IS_CONTAIN, com::Variant("ｶﾌｪ"))}};
        auto set = spotdirs::buildRestrictionSet(list);
        searchOnce(*dir, set.get());  // the indexes exist
    }
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(files(spots).writable.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db);
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db);
    int hits = 0;
    for (auto _ : state) {
        sqlite3_bind_text(st, 1, bound, -1, SQLITE_STATIC);
        hits = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(st, 2));
            ++hits;
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.counters["hits"] = hits;
}

void BM_DirectoryContainedName(benchmark::State& s) { runDirectory(s, "Name", "カフェ", true); }
void BM_DirectoryContainedNameWithoutIndex(benchmark::State& s) { runDirectory(s, "Name", "カフェ", false); }
void BM_DirectoryContainedReading(benchmark::State& s) { runDirectory(s, "NamePronounce", "カフェ", true); }
void BM_DirectoryContainedReadingWithoutIndex(benchmark::State& s) { runDirectory(s, "NamePronounce", "カフェ", false); }
void BM_YardstickIndexedName(benchmark::State& s) {
    // The index holds the names folded as Like folds them: it is asked for the folded text.
    static const std::string query = [] {
        std::string folded;
        for (char32_t c : dao::foldForMatching("カフェ")) folded += text::toUtf8(c);
        return "\"" + folded + "\"";
    }();
    runYardstick(s,
                 "SELECT spot_id, attrib_id, name FROM spot WHERE rowid IN (SELECT rowid FROM \"_dao_trigram.spot.name\""
                 " WHERE \"_dao_trigram.spot.name\" MATCH ?) AND name LIKE '%ｶﾌｪ%'",
                 query.c_str());
}
void BM_YardstickScannedName(benchmark::State& s) {
    runYardstick(s, "SELECT spot_id, attrib_id, name FROM spot WHERE name LIKE ?", "%ｶﾌｪ%");
}

}  // namespace

BENCHMARK(BM_DirectoryContainedName)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YardstickIndexedName)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectoryContainedNameWithoutIndex)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YardstickScannedName)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectoryContainedReading)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectoryContainedReadingWithoutIndex)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
