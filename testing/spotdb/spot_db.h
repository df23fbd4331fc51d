#pragma once
// A user spot database for tests and benchmarks, made with RecLib's own CreateDB and filled
// through its tables: a second kind beside the default one, `spotCount` spots spread over both
// kinds with names, readings, keywords and prefecture codes, the first of them locked, and one
// saved spot query and one saved object query. The file is closed again when made.
#include <cstdint>
#include <string>
#include <vector>

namespace torvek_testing {

struct SpotDbSpec {
    int spotCount = 6;
    // Saved queries: "TKSpot/<spotQuery>" (name contains spotQueryText) and
    // "TKObject/<objectQuery>" (name contains objectQueryText).
    std::string spotQuery = "東京の店";
    std::string spotQueryText = "東京";
    std::string objectQuery = "全図形";
    std::string objectQueryText = "図";
};

struct SpotDbRow {
    int32_t id = 0;
    std::string name;
    std::string keyword;
    int32_t prefCode = 0;
    bool locked = false;
};

struct SpotDb {
    std::string path;
    std::vector<int32_t> kindIds;  // in table order
    std::vector<SpotDbRow> spots;  // in creation order
};

// Makes the file at path (which must not exist); throws std::runtime_error when RecLib refuses.
SpotDb makeSpotDb(const std::string& path, const SpotDbSpec& spec = {});

}  // namespace torvek_testing
