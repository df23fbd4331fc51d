// Directory-sized searches: 10^6 spots (another count in $DAO_BENCH_ROWS) searched by exact name,
// name prefix (Like "xy*"), name contents (Like "*n*"), keyword and a position rectangle, each
// through the database layer and through SQLite directly on the same file and indexes. The
// contents searches run again on a copy whose name column has the layer's trigram index, against
// SQLite reading the same trigram index, once with the pattern in the statement and once bound as
// a parameter (as the directory searches bind theirs). Making the trigram index of the 10^6 names
// is measured on its own, with and without a listener of its progress. The fixture is made once per run in $TMPDIR and removed at the end.
#include "bench/bench_dao.h"
#include "bench/bench_temp.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const int kRows = [] {
    const char* n = std::getenv("DAO_BENCH_ROWS");
    return n && *n ? std::atoi(n) : 1000000;
}();
constexpr int kKeywords = 1000;
const char* const kSyllables[] = {"ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "ケ", "コ", "サ", "シ", "ス", "セ",
                                  "ソ", "タ", "チ", "ツ", "テ", "ト", "ナ", "ニ", "ヌ", "ネ", "ノ", "ハ", "ヒ", "フ",
                                  "ヘ", "ホ", "マ", "ミ", "ム", "メ", "モ", "ヤ", "ユ", "ヨ", "ラ", "リ"};
constexpr int kSyllableCount = sizeof kSyllables / sizeof kSyllables[0];

uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    x ^= x >> 16;
    return x;
}

std::string spotName(int i) {
    const uint32_t h = mix(static_cast<uint32_t>(i));
    return std::string(kSyllables[h % kSyllableCount]) + kSyllables[(h / kSyllableCount) % kSyllableCount] +
           kSyllables[(h / kSyllableCount / kSyllableCount) % kSyllableCount] + " " + std::to_string(i);
}
std::string keyword(int i) { return "kw" + std::to_string(mix(static_cast<uint32_t>(i) + 7u) % kKeywords); }
int32_t longitude(int i) { return static_cast<int32_t>(mix(static_cast<uint32_t>(i) * 3u + 1u) % 10000000u); }
int32_t latitude(int i) { return static_cast<int32_t>(mix(static_cast<uint32_t>(i) * 5u + 2u) % 10000000u); }

using torvek_bench::check;

using torvek_bench::field;

dao::IndexInfo index(const char* name, const char* column) {
    dao::IndexInfo i;
    i.name = name;
    i.fields = {{column, false}};
    return i;
}

// The table is described through the layer (Jet types, text compared without case), filled
// through SQLite (the layer's own inserts are not what is measured), indexed through the layer.
const std::filesystem::path& fixture() {
    static torvek_bench::TempDir folder("dao-directory-bench");
    static const std::filesystem::path path = [] {
        const auto p = folder.dir / "spots.dbm";
        {
            auto db = dao::Database::create(p);
            dao::TableDef t;
            t.name = "spot";
            t.fields = {field("spot_id", dao::kLong), field("name", dao::kText, 80), field("keyword", dao::kText, 40),
                        field("longitude", dao::kLong), field("latitude", dao::kLong)};
            t.fields[0].attributes = dao::kFixedField | dao::kAutoIncrField;
            db->appendTableDef(t);
        }
        sqlite3* db = nullptr;
        check(sqlite3_open(p.c_str(), &db), db);
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(db, "INSERT INTO spot (name, keyword, longitude, latitude) VALUES (?, ?, ?, ?)", -1,
                                 &st, nullptr),
              db);
        for (int i = 0; i < kRows; ++i) {
            const std::string n = spotName(i), k = keyword(i);
            sqlite3_bind_text(st, 1, n.data(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, k.data(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 3, longitude(i));
            sqlite3_bind_int(st, 4, latitude(i));
            check(sqlite3_step(st), db);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        sqlite3_close(db);
        auto layer = dao::Database::open(p);
        layer->appendIndex("spot", index("name", "name"));
        layer->appendIndex("spot", index("keyword", "keyword"));
        layer->appendIndex("spot", index("longitude", "longitude"));
        return p;
    }();
    return path;
}

// The same file with a trigram index on the name column.
const std::filesystem::path& trigramFixture() {
    static const std::filesystem::path path = [] {
        const auto p = fixture().parent_path() / "spots-trigram.dbm";
        std::filesystem::copy_file(fixture(), p);
        if (!dao::Database::open(p)->ensureSubstringIndex("spot", "name")) throw std::runtime_error("no trigram index");
        return p;
    }();
    return path;
}

// The searches. Exact and keyword searches take another value at every run, so that a kept
// statement is measured with new parameters, not one answer again.
struct Search {
    const char* jet;     // through the layer (DAO dialect)
    const char* direct;  // through SQLite
    enum Params { None, Name, Keyword, Box, Contains } params;
};

const Search kExact{"SELECT spot_id, name FROM spot WHERE name = ?", "SELECT spot_id, name FROM spot WHERE name = ?",
                    Search::Name};
const Search kPrefix{"SELECT spot_id, name FROM spot WHERE name Like \"トウ*\"",
                     "SELECT spot_id, name FROM spot WHERE name >= 'トウ' AND name < 'トェ'", Search::None};
const Search kContains{"SELECT spot_id, name FROM spot WHERE name Like \"*12345*\"",
                       "SELECT spot_id, name FROM spot WHERE name LIKE '%12345%'", Search::None};
const Search kContainsKana{"SELECT spot_id, name FROM spot WHERE name Like \"*アイウ*\"",
                           "SELECT spot_id, name FROM spot WHERE name LIKE '%アイウ%'", Search::None};
// SQLite reading the same trigram index, then its own LIKE on those rows: what the layer's search
// does without Jet's folding (digits and kana of one width each).
const Search kIndexedContains{"SELECT spot_id, name FROM spot WHERE name Like \"*12345*\"",
                              "SELECT spot_id, name FROM spot WHERE rowid IN (SELECT rowid FROM \"_dao_trigram.spot.name\""
                              " WHERE \"_dao_trigram.spot.name\" MATCH '\"123\" AND \"345\"') AND name LIKE '%12345%'",
                              Search::None};
const Search kIndexedContainsKana{"SELECT spot_id, name FROM spot WHERE name Like \"*アイウ*\"",
                                  "SELECT spot_id, name FROM spot WHERE rowid IN (SELECT rowid FROM "
                                  "\"_dao_trigram.spot.name\" WHERE \"_dao_trigram.spot.name\" MATCH '\"アイウ\"')"
                                  " AND name LIKE '%アイウ%'",
                                  Search::None};
// The same pattern bound: the layer chooses the trigram index once it sees the pattern's value.
const Search kBoundIndexedContains{"SELECT spot_id, name FROM spot WHERE name Like ?", kIndexedContains.direct,
                                   Search::Contains};
const Search kKeyword{"SELECT spot_id, name FROM spot WHERE keyword = ?",
                      "SELECT spot_id, name FROM spot WHERE keyword = ?", Search::Keyword};
const Search kBox{"SELECT spot_id, name FROM spot WHERE longitude Between ? And ? AND latitude Between ? And ?",
                  "SELECT spot_id, name FROM spot WHERE longitude BETWEEN ? AND ? AND latitude BETWEEN ? AND ?",
                  Search::Box};

// The values of run n: a name or keyword of the table, or a box of about 100 spots.
std::vector<dao::Value> parameters(const Search& s, int64_t n) {
    const int i = static_cast<int>((n * 7919) % kRows);
    switch (s.params) {
    case Search::Name: return {dao::Value::text(spotName(i))};
    case Search::Keyword: return {dao::Value::text(keyword(i))};
    case Search::Box: {
        const int64_t west = (n * 104729) % 9900000, south = (n * 130363) % 9000000;
        return {dao::Value::integer(west), dao::Value::integer(west + 10000), dao::Value::integer(south),
                dao::Value::integer(south + 1000000)};
    }
    case Search::Contains: return {dao::Value::text("*12345*")};
    case Search::None: break;
    }
    return {};
}

void runLayer(benchmark::State& state, const Search& s, const std::filesystem::path& file = fixture(),
              int32_t type = dao::kOpenForwardOnly) {
    auto db = dao::Database::open(file, false, true);
    int64_t n = 0, hits = 0;
    for (auto _ : state) {
        auto rs = db->openRecordset(s.jet, type, 0, parameters(s, n++));
        hits = 0;
        for (; !rs->eof(); rs->moveNext()) {
            benchmark::DoNotOptimize(rs->value(0));
            benchmark::DoNotOptimize(rs->value(1));
            ++hits;
        }
    }
    state.counters["hits"] = static_cast<double>(hits);
}

// The yardstick's read-only connection. The layer's connections map the file into memory; the
// yardstick reads it the same way.
sqlite3* openYardstick(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db);
    check(sqlite3_exec(db, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr), db);
    return db;
}

// Steps the statement to its end, reading each hit's id and name as the layer's callers do.
int64_t readHits(sqlite3_stmt* st) {
    int64_t hits = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
        benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                                             static_cast<size_t>(sqlite3_column_bytes(st, 1))));
        ++hits;
    }
    return hits;
}

void runDirect(benchmark::State& state, const Search& s, const std::filesystem::path& file = fixture()) {
    sqlite3* db = openYardstick(file);
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, s.direct, -1, &st, nullptr), db);
    int64_t n = 0, hits = 0;
    for (auto _ : state) {
        auto values = parameters(s, n++);
        if (s.params == Search::Contains) values.clear();  // the direct statement has it written in
        for (size_t i = 0; i < values.size(); ++i) {
            const auto& v = values[i];
            if (v.kind() == dao::Value::Kind::Text) {
                const std::string t = v.asText();
                sqlite3_bind_text(st, static_cast<int>(i) + 1, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int64(st, static_cast<int>(i) + 1, v.asInteger());
            }
        }
        hits = readHits(st);
        sqlite3_reset(st);
    }
    state.counters["hits"] = static_cast<double>(hits);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void BM_LayerExact(benchmark::State& s) { runLayer(s, kExact); }
void BM_DirectExact(benchmark::State& s) { runDirect(s, kExact); }
void BM_LayerPrefix(benchmark::State& s) { runLayer(s, kPrefix); }
void BM_DirectPrefix(benchmark::State& s) { runDirect(s, kPrefix); }
void BM_LayerContains(benchmark::State& s) { runLayer(s, kContains); }
void BM_DirectContains(benchmark::State& s) { runDirect(s, kContains); }
void BM_LayerContainsKana(benchmark::State& s) { runLayer(s, kContainsKana); }
void BM_DirectContainsKana(benchmark::State& s) { runDirect(s, kContainsKana); }
void BM_LayerIndexedContains(benchmark::State& s) { runLayer(s, kIndexedContains, trigramFixture()); }
void BM_DirectIndexedContains(benchmark::State& s) { runDirect(s, kIndexedContains, trigramFixture()); }
void BM_LayerIndexedContainsKana(benchmark::State& s) { runLayer(s, kIndexedContainsKana, trigramFixture()); }
void BM_DirectIndexedContainsKana(benchmark::State& s) { runDirect(s, kIndexedContainsKana, trigramFixture()); }
void BM_LayerBoundIndexedContains(benchmark::State& s) { runLayer(s, kBoundIndexedContains, trigramFixture()); }

// Making the trigram index of the name column on a copy of the fixture: the one-time cost of the
// first open that keeps it; again with a listener, as a user's first open shows the build.
void makeSubstringIndex(benchmark::State& state, const dao::BuildProgress& progress) {
    const auto copy = fixture().parent_path() / "spots-made.dbm";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(copy);
        std::filesystem::copy_file(fixture(), copy);
        auto db = dao::Database::open(copy);
        state.ResumeTiming();
        if (!db->ensureSubstringIndex("spot", "name", progress)) throw std::runtime_error("no trigram index");
    }
    std::filesystem::remove(copy);
}
void BM_MakeSubstringIndex(benchmark::State& state) { makeSubstringIndex(state, {}); }
void BM_MakeSubstringIndexWithProgress(benchmark::State& state) {
    int64_t reports = 0;
    makeSubstringIndex(state, [&](int64_t, int64_t) { return ++reports > 0; });
    state.counters["reports"] = static_cast<double>(reports);
}
void BM_LayerKeyword(benchmark::State& s) { runLayer(s, kKeyword); }
// A dynaset, as the record library opens its searches: the keys listed, each hit's values read
// through its row id.
void BM_LayerKeywordDynaset(benchmark::State& s) { runLayer(s, kKeyword, fixture(), dao::kOpenDynaset); }

// The value written into the statement's text, new at every run, as callers that build their
// texts do: the layer translates and prepares each text (and describes its columns) afresh, the
// yardstick prepares each text too.
std::string writtenSearch(bool layer, bool prefix, int64_t n) {
    if (prefix) {
        // Two syllables of the names' first three: about 600 names at 10^6 spots.
        const uint32_t h = mix(static_cast<uint32_t>(n));
        const std::string start = std::string(kSyllables[h % kSyllableCount]) + kSyllables[(h / 64) % kSyllableCount];
        if (layer) return "SELECT spot_id, name FROM spot WHERE name Like \"" + start + "*\"";
        // The same range SQLite reads: the start and its last character moved one on.
        std::string high = start;
        high.back() = static_cast<char>(high.back() + 1);
        return "SELECT spot_id, name FROM spot WHERE name >= '" + start + "' AND name < '" + high + "'";
    }
    const std::string k = keyword(static_cast<int>((n * 7919) % kRows));
    return layer ? "SELECT spot_id, name FROM spot WHERE keyword = \"" + k + "\""
                 : "SELECT spot_id, name FROM spot WHERE keyword = '" + k + "'";
}

void runWrittenLayer(benchmark::State& state, bool prefix) {
    auto db = dao::Database::open(fixture(), false, true);
    int64_t n = 0, hits = 0;
    for (auto _ : state) {
        auto rs = db->openRecordset(writtenSearch(true, prefix, n++), dao::kOpenForwardOnly);
        hits = 0;
        for (; !rs->eof(); rs->moveNext()) {
            benchmark::DoNotOptimize(rs->value(0));
            benchmark::DoNotOptimize(rs->value(1));
            ++hits;
        }
    }
    state.counters["hits"] = static_cast<double>(hits);
}

void runWrittenDirect(benchmark::State& state, bool prefix) {
    sqlite3* db = openYardstick(fixture());
    int64_t n = 0, hits = 0;
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(db, writtenSearch(false, prefix, n++).c_str(), -1, &st, nullptr), db);
        hits = readHits(st);
        sqlite3_finalize(st);
    }
    state.counters["hits"] = static_cast<double>(hits);
    sqlite3_close(db);
}
void BM_LayerWrittenKeyword(benchmark::State& s) { runWrittenLayer(s, false); }
void BM_DirectWrittenKeyword(benchmark::State& s) { runWrittenDirect(s, false); }
void BM_LayerWrittenPrefix(benchmark::State& s) { runWrittenLayer(s, true); }
void BM_DirectWrittenPrefix(benchmark::State& s) { runWrittenDirect(s, true); }
void BM_DirectKeyword(benchmark::State& s) { runDirect(s, kKeyword); }
void BM_LayerBox(benchmark::State& s) { runLayer(s, kBox); }
void BM_DirectBox(benchmark::State& s) { runDirect(s, kBox); }

}  // namespace

BENCHMARK(BM_LayerExact)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectExact)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayerPrefix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectPrefix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayerContains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectContains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerContainsKana)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectContainsKana)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerIndexedContains)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectIndexedContains)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayerIndexedContainsKana)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectIndexedContainsKana)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayerBoundIndexedContains)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MakeSubstringIndex)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeSubstringIndexWithProgress)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerKeyword)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectKeyword)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayerKeywordDynaset)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayerWrittenKeyword)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectWrittenKeyword)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayerWrittenPrefix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectWrittenPrefix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayerBox)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectBox)->Unit(benchmark::kMicrosecond);
