#pragma once
// A user spot database for tests and benchmarks, made with RecLib's own CreateDB and filled
// through its tables with the map control's spot objects:
// - kinds: the default "一般" (a system icon) and "お店" and "景勝地", each with an icon of its
//   own added to the icon table;
// - `spotCount` spots spread over the kinds with names, readings, keywords and prefecture codes,
//   the first of them locked;
// - with `figures`, one figure of every object type in bit order (a route and a track among them),
//   each named "図形<n>" after its type's position, some with keywords;
// - one saved spot query and one saved object query.
// The file is closed again when made. Making it needs the ChartView32 module registered (the spot
// objects are made by ProgID) and a QGuiApplication (the figures' pictures).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace torvek_testing {

struct SpotDbSpec {
    int spotCount = 6;
    bool figures = true;
    // Where spot i lies (1/256 arc-second) and its name, taken in turn; with none, the spots make a
    // diagonal row from (503000000, 128000000) and are named "<city>の店<i>".
    std::vector<std::pair<int32_t, int32_t>> positions;
    std::vector<std::string> names;
    // Each spot's reading, prefecture code and keyword list, taken in turn like the names; with none,
    // "みせ<i>", a code and a list that cycle with the cities.
    std::vector<std::string> readings;
    std::vector<int32_t> prefCodes;
    std::vector<std::string> keywords;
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
    std::string keyword;  // RecLib's list: each keyword followed by a comma
    int32_t prefCode = 0;
    int32_t kindId = 0;
    bool locked = false;
};

struct SpotDbFigure {
    int32_t id = 0;
    int32_t type = 0;  // the object type bit
    std::string name;
    std::string keyword;
};

struct SpotDb {
    std::string path;
    std::vector<int32_t> kindIds;      // in table order
    std::vector<int32_t> userIconIds;  // the icons added, in kind order after the default kind
    std::vector<SpotDbRow> spots;      // in creation order
    std::vector<SpotDbFigure> figures; // in type bit order
};

// The object type bits, in bit order.
inline constexpr int32_t kFigureTypes[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512};

// An icon as the icon table stores it (the image of an icon resource): 16 x 16 pixels, 32 bits,
// every pixel the colour (0xRRGGBB), fully opaque.
std::vector<uint8_t> solidIconImage(uint32_t rgb);

// Makes the file at path (which must not exist); throws std::runtime_error when RecLib refuses.
SpotDb makeSpotDb(const std::string& path, const SpotDbSpec& spec = {});

}  // namespace torvek_testing
