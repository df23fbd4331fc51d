// The address directory's searches over a generated address database of about 10^6 points: the 47
// prefectures, each with cities "桜N市" of ten town areas "緑A町" of ten blocks of ten numbers.
// An address down to the second number, the same by its reading, and a postal code. The database
// and the directory's settings live in a temporary data root made for the run.
#include "bench/bench_temp.h"
#include "geostore/gdi/prefecture.h"
#include "platform/registry/registry.h"
#include "spotdirs/common/object_path.h"
#include "spotdirs/common/restriction_copy.h"
#include "spotdirs/streetdir/address_database.h"
#include "spotdirs/streetdir/street_directory.h"
#include "testing/spotdata/spot_data.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// Builds an address tree in memory, writes it to a database file, points the directory at it
// through the registry and times searches that must each find one known address. Fixture does the
// writing, the settings and the opening in that order, once, when the first benchmark asks for
// fixture(). The benchmarks then go through search(), which keeps that set-up outside the timed
// loop and reports its cost as counters beside the search time.
constexpr size_t kRows = 1000000;
// Works out to 1122 rows a city, so addressData() makes 1000000 / (47 * 1122) = 18 cities in each
// prefecture. The searches below name city 17: a kRows under 17 * 52734 = 896478 would leave it
// out and make them fail.
constexpr size_t kRowsPerCity = 2 + 10 * (2 + 10 * (1 + 10));

std::string code(size_t n, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*zu", width, n);
    return buf;
}

spotdata::Entry node(std::string c, std::string name, std::string reading, std::string zip = {}) {
    spotdata::Entry e;
    e.code = std::move(c);
    e.name = std::move(name);
    e.reading = std::move(reading);
    e.zipCode = std::move(zip);
    e.longitude = 500000000;
    e.latitude = 125000000;
    return e;
}

spotdata::SpotData addressData() {
    spotdata::SpotData d;
    d.level = 0;
    const size_t cities = std::max<size_t>(1, kRows / (47 * kRowsPerCity));
    d.groups.push_back(node("01", "全国", "ゼンコク"));
    for (int jis = 1; jis <= 47; ++jis) {
        auto pref = node(code(static_cast<size_t>(jis), 2), GetPrefNameFromJISCode(jis), GetPrefReadingFromJISCode(jis));
        for (size_t c = 1; c <= cities; ++c) {
            auto city = node(code(c, 4), "桜" + std::to_string(c) + "市", "サクラ" + std::to_string(c) + "シ");
            for (size_t a = 1; a <= 10; ++a) {
                // The postal code is two digits of prefecture, three of city and two of area, so
                // it differs for each area: 13, 17 and 5 give 1301705, which BM_PostalCodeSearch
                // looks for.
                auto area = node(code(a, 4), "緑" + std::to_string(a) + "町", "ミドリ" + std::to_string(a) + "チョウ",
                                 code(static_cast<size_t>(jis), 2) + code(c, 3) + code(a, 2));
                for (size_t b = 1; b <= 10; ++b) {
                    auto block = node(code(b, 4), std::to_string(b), std::to_string(b));
                    for (size_t n = 1; n <= 10; ++n) block.children.push_back(node(code(n, 4), std::to_string(n), std::to_string(n)));
                    area.children.push_back(std::move(block));
                }
                city.children.push_back(std::move(area));
            }
            pref.children.push_back(std::move(city));
        }
        d.groups[0].children.push_back(std::move(pref));
    }
    return d;
}

struct Fixture {
    Fixture() : dir(torvek_bench::makeTempDir("spotdirs-address")) {
        // Must come before the first registry call, so that the settings written below land in the
        // temporary data root.
        setenv("TORVEK_HOME", dir.c_str(), 1);
        auto start = std::chrono::steady_clock::now();
        spotdata::SpotData data = addressData();
        rows = spotdata::pointRowCount(data);
        spotdata::write(dir / "address.dbs", data);
        writeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        registry::Key key;
        registry::createKey(registry::HKEY_LOCAL_MACHINE,
                            "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\StreetDirectory",
                            registry::KEY_ALL_ACCESS, key);
        key.setString("DataPath_0", (dir / "address.dbs").string());
        // Reloaded only after DataPath_0 is written, so that the open below finds the new file.
        streetdir::reloadSettingsForTesting();
        directory = com::make<streetdir::StreetDirectory>();
        // Opening the file adds the indexes the searches need, once: timed apart.
        start = std::chrono::steady_clock::now();
        streetdir::AddressDatabase::instance().open();
        openSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ~Fixture() {
        // The directory is released before its files are deleted; the error code keeps a failed
        // removal from throwing out of the destructor.
        directory = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
    size_t rows = 0;
    double writeSeconds = 0;
    double openSeconds = 0;
    com::Ptr<streetdir::StreetDirectory> directory;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void search(benchmark::State& state, const char* property, spotdir::IS sign, const char* value, const char* expected) {
    auto& f = fixture();
    spotdirs::RestrictionList list;
    list.items = {spotdirs::propertyRestriction(property, sign, com::Variant(value))};
    auto set = spotdirs::buildRestrictionSet(list);
    for (auto _ : state) {
        com::Ptr<spotdir::ISpotContainer> result;
        if (com::FAILED(f.directory->Search(set.get(), nullptr, result.put())) || !result) {
            state.SkipWithError("search failed");
            break;
        }
        spotdir::OBJECTPATH** paths = nullptr;
        int32_t n = 0;
        result->EnumObjectPath(&paths, &n);
        // The count is tested first, so paths[0] is not read for an empty result. The array is
        // freed before a mismatch can leave the loop.
        bool found = n == 1 && com::bstrView(paths[0]->Name) == expected;
        spotdirs::freeObjectPathArray(paths, n);
        if (!found) {
            state.SkipWithError("unexpected result");
            break;
        }
    }
    state.counters["rows"] = static_cast<double>(f.rows);
    state.counters["write_s"] = f.writeSeconds;
    state.counters["open_s"] = f.openSeconds;
}

void BM_AddressSearch(benchmark::State& state) {
    // Number 4 keeps the prefix search to one hit: read as text, 3-1 would also begin 3-10.
    search(state, "Address", spotdir::IS_BEGIN, "東京都桜17市緑5町3-4", "東京都桜17市緑5町-3-4");
}
BENCHMARK(BM_AddressSearch)->Unit(benchmark::kMillisecond);

void BM_ReadingSearch(benchmark::State& state) {
    // The query is in hiragana while addressData() stores city and area readings in katakana, so a
    // hit needs the two kana forms to match. The expected text is still the written name.
    search(state, "AddressPronounce", spotdir::IS_BEGIN, "とうきょうとさくら17しみどり5ちょう3-4", "東京都桜17市緑5町-3-4");
}
BENCHMARK(BM_ReadingSearch)->Unit(benchmark::kMillisecond);

void BM_PostalCodeSearch(benchmark::State& state) {
    search(state, "ZipCode", spotdir::IS_EQ, "130-1705", "東京都桜17市緑5町");
}
BENCHMARK(BM_PostalCodeSearch)->Unit(benchmark::kMillisecond);

}  // namespace
