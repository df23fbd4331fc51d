// The facility directory's search over generated facility databases of 10^5 and 10^6 facilities
// spread over a square of about 40 km around E139°45'30" N35°40'12.5" in ten genres: the nearby
// search (around 1 km and a genre) and a name-prefix search. Each database and the directory's
// settings live in a temporary data root made for the run.
#include "bench/bench_temp.h"
#include "platform/registry/registry.h"
#include "spotdirs/common/object_path.h"
#include "spotdirs/common/restriction_copy.h"
#include "spotdirs/venuedir/venue_database.h"
#include "spotdirs/venuedir/venue_directory.h"
#include "testing/spotdata/spot_data.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>

namespace {

// Times two searches of the facility directory at each database size given as the benchmark
// argument. search() first asks Fixture::use() for a size, which writes the generated file if it
// is new, names it in the registry and closes the shared database; the timed loop follows. One
// Fixture, with its directory object and its record of files already written, serves all runs, so
// sizes can come in any order. A run without hits is reported as an error rather than as a fast
// time.
constexpr int32_t kLongitude = (139 * 3600 + 45 * 60 + 30) * 256;
constexpr int32_t kLatitude = static_cast<int32_t>((35 * 3600 + 40 * 60 + 12.5) * 256);
constexpr int32_t kHalfSpan = 640 * 256;  // about 16 km east and 20 km north of the centre

std::string code(size_t n, int width) {
    std::string digits = std::to_string(n);
    // Pads with zeros on the left; a number already at the width or longer is left whole, so
    // code(7, 4) is 0007 and code(10, 2) is 10.
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

spotdata::SpotData facilityData(size_t facilities) {
    spotdata::SpotData d;
    d.kind = spotdata::SpotData::Kind::Guide;
    // The fixed seed gives the same positions on each run with the same standard library, so hit
    // counts can be compared between runs.
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> offset(-kHalfSpan, kHalfSpan);
    const size_t genres = 10, perFolder = 1000;
    for (size_t g = 1; g <= genres; ++g) {
        spotdata::Entry genre;
        genre.code = code(g, 2);
        genre.name = "ジャンル" + std::to_string(g);
        genre.pointRow = false;
        // Rounds up: 25000 facilities are 2500 a genre and need 3 folders. The second condition of
        // the inner loop then stops the last folder at 500.
        size_t folders = (facilities / genres + perFolder - 1) / perFolder;
        for (size_t f = 1; f <= folders; ++f) {
            spotdata::Entry folder;
            folder.code = code(f, 4);
            folder.name = "分類" + std::to_string(f);
            folder.pointRow = false;
            for (size_t i = 1; i <= perFolder && (f - 1) * perFolder + i <= facilities / genres; ++i) {
                spotdata::Entry e;
                e.code = code(i, 4);
                e.name = "施設" + std::to_string(g) + "-" + std::to_string(f) + "-" + std::to_string(i);
                e.reading = "シセツ";
                e.genreCode = "TK" + code(g, 2) + "0101";
                e.longitude = kLongitude + offset(random);
                e.latitude = kLatitude + offset(random);
                e.prefCode = 13;
                folder.children.push_back(std::move(e));
            }
            genre.children.push_back(std::move(folder));
        }
        d.groups.push_back(std::move(genre));
    }
    return d;
}

struct Fixture {
    Fixture() : dir(torvek_bench::makeTempDir("spotdirs-facility")) {
        setenv("TORVEK_HOME", dir.c_str(), 1);
        registry::Key key;
        registry::createKey(registry::HKEY_LOCAL_MACHINE,
                            "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\VenueDirectory",
                            registry::KEY_ALL_ACCESS, key);
        key.setDword("MaxResultCount", 1000);
        venuedir::reloadSettingsForTesting();
        directory = com::make<venuedir::VenueDirectory>();
    }
    ~Fixture() {
        directory = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Makes the database of that size the directory's (written once per size).
    double use(size_t facilities) {
        auto path = dir / ("guide" + std::to_string(facilities) + ".dbs");
        // Google Benchmark may call a benchmark function several times to settle the iteration
        // count, so the file and its write time are kept and reused.
        if (!written.count(facilities)) {
            auto start = std::chrono::steady_clock::now();
            spotdata::write(path, facilityData(facilities));
            written[facilities] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        registry::Key key;
        registry::createKey(registry::HKEY_LOCAL_MACHINE,
                            "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\VenueDirectory",
                            registry::KEY_ALL_ACCESS, key);
        key.setString("DataPath_0", path.string());
        // Closed after the new path is set, so that the next search does not go on reading the
        // file of the previous size.
        venuedir::VenueDatabase::instance().close();
        return written[facilities];
    }
    std::filesystem::path dir;
    std::map<size_t, double> written;
    com::Ptr<venuedir::VenueDirectory> directory;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void search(benchmark::State& state, std::vector<spotdirs::Restriction> items) {
    auto& f = fixture();
    const double writeSeconds = f.use(static_cast<size_t>(state.range(0)));
    spotdirs::RestrictionList list{0, std::move(items)};
    auto set = spotdirs::buildRestrictionSet(list);
    int32_t hits = 0;
    for (auto _ : state) {
        com::Ptr<spotdir::ISpotContainer> result;
        if (com::FAILED(f.directory->Search(set.get(), nullptr, result.put())) || !result) {
            state.SkipWithError("search failed");
            break;
        }
        result->get_Count(&hits);
        if (hits == 0) {
            state.SkipWithError("no hits");
            break;
        }
    }
    state.counters["hits"] = hits;
    state.counters["write_s"] = writeSeconds;
}

void BM_NearbySearch(benchmark::State& state) {
    // With positions spread evenly over about 32 by 40 km, a circle of 1 km holds roughly one
    // facility in 400: about 25 of a genre's 10000 at the smaller size, 250 at the larger.
    search(state, {spotdirs::aroundRestriction(kLongitude, kLatitude, 1000),
                   spotdirs::propertyRestriction("TK99GenreCode", spotdir::IS_BEGIN, com::Variant("TK030000"))});
}
BENCHMARK(BM_NearbySearch)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_NamePrefixSearch(benchmark::State& state) {
    // Matches genre 3, folder 7 and the numbers beginning with 1: 1, 10 to 19, 100 to 199 and
    // 1000, so 112 names at either size. The hyphen after 7 keeps folders 70 to 79 of the larger
    // database out.
    search(state, {spotdirs::propertyRestriction("Name", spotdir::IS_BEGIN, com::Variant("施設3-7-1"))});
}
BENCHMARK(BM_NamePrefixSearch)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
