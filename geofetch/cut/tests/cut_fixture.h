/*
 * Supplies the cut-out tests with a source map folder, a byte-level table list and a progress
 * recorder. sourceBuilder fills a MapFolderBuilder but leaves the writing to the caller, who can
 * change its fields first. The units are derived from one point by changing scale and moving, so
 * tests name exactly the units the builder filled. Polygon codes differ between the parent units,
 * which lets a test tell from a loaded code where the data came from.
 */
#pragma once
// A small source map for the cut-out tests, written by the map-folder builder:
//
//   level 2   the unit at Tokyo                          polygon code 2
//   level 6   the unit at Tokyo                          polygons (DPBD 6, FPBD 61), notes, rasters
//                                                        of classes 0 and 5 (5 is not kept)
//   level 6   the unit east of it                        polygon code 66
//   level 10  two children of the Tokyo level-6 unit      polygon code 10, a class-1 raster
//   level 10  one child of the eastern level-6 unit      polygon code 110
//
// Tables CCMT, PLMT and XTRA, all listed for copying; raster classes 0 and 1 are kept.
#include "geofetch/cut/cut_progress.h"
#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"
#include "geostore/coord_unit.h"
#include "geostore/geometry/tk_point.h"
#include "geostore/unit_code.h"
#include "testing/data_root.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/map_tables.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace cut_testing {

namespace fs = std::filesystem;
using namespace torvek_testing;
using geostore::tagBE;

constexpr int32_t kDegree = geostore::kUnitsPerDegree;
const CTKPoint256 kTokyo(139 * kDegree + 700 * 256, 35 * kDegree + 600 * 256);
// Each level is a single bit, bit 18 + level: level 6 is bit 24, 0x01000000. Several levels can
// therefore be joined with OR, as bmlMask does below.
constexpr uint32_t kLevel2 = 0x00100000;
constexpr uint32_t kLevel3 = 0x00200000;
constexpr uint32_t kLevel6 = 0x01000000;
constexpr uint32_t kLevel10 = 0x10000000;

inline CTKUnitCode tokyo(uint32_t mask) { return CTKUnitCode(kTokyo, mask); }
inline CTKUnitCode east6() { return tokyo(kLevel6).opGetMovedCode(1, 0); }
// The scale changes before the move, so i and j count level-10 units. Moving first would step by
// whole level-6 units.
inline CTKUnitCode tokyoChild(int i, int j) { return tokyo(kLevel6).opGetNewScale(kLevel10).opGetMovedCode(i, j); }
inline CTKUnitCode eastChild() { return east6().opGetNewScale(kLevel10).opGetMovedCode(3, 4); }

// The result is 20 bytes long: the 4-byte tag, the value, then 15 zero bytes. The value differs
// per raster, so the tiles can be told apart.
inline std::vector<uint8_t> solidRaster(uint8_t value) {
    std::vector<uint8_t> out;
    geostore::appendU32BE(out, tagBE("RCRL"));
    out.push_back(value);
    out.resize(20, 0);
    return out;
}

// A single triangle of three corners; the code is the part that tests look for after loading.
inline std::vector<uint8_t> polygon(uint16_t code) {
    return areaPolygonBlock(1000, 1000, {{code, {{0, 0}, {500, 0}, {500, 500}}}});
}

inline std::vector<Note> notes() {
    Note text;
    text.kind = 0;
    text.name = "Shinjuku";
    text.positions = {{100, 50}};
    return {text};
}

inline MapFolderBuilder sourceBuilder(bool newerLayout = true) {
    MapFolderBuilder b;
    b.newerLayout = newerLayout;
    b.bmlMask = kLevel2 | kLevel6 | kLevel10;
    // Class 5 has no entry here although the Tokyo level-6 unit carries a raster of it.
    b.rasterClasses = {{0, true, kLevel6}, {1, false, kLevel10}};
    b.addTable(tagBE("CCMT"), colourTable({{1, 2}, {3, 4}}));
    b.addTable(tagBE("PLMT"), politicTable({"Hokkaido", "Tokyo"}, {{13101, "Chiyoda"}}));
    b.addTable(tagBE("XTRA"), std::vector<uint8_t>(40, 0x5A));
    b.unit(tokyo(kLevel2)).objects.push_back({tagBE("DPBD"), polygon(2)});
    // The reference points into the builder, so t6 is filled completely before unit() is called
    // again for another unit.
    MapSubUnit& t6 = b.unit(tokyo(kLevel6));
    t6.objects.push_back({tagBE("DPBD"), polygon(6)});
    t6.objects.push_back({tagBE("FPBD"), polygon(61)});
    t6.objects.push_back({tagBE("DFNM"), noteBlock(640, 480, {notes()})});
    MapSubUnit::Raster kept;
    kept.rasterClass = 0;
    kept.tiles[0] = solidRaster(7);
    MapSubUnit::Raster dropped;
    dropped.rasterClass = 5;
    dropped.tiles[0] = solidRaster(9);
    dropped.tiles[3] = solidRaster(10);
    // The dropped raster is listed before the kept one, so removing it also means moving the kept
    // one, not just cutting off the end.
    t6.rasters = {dropped, kept};
    b.unit(east6()).objects.push_back({tagBE("DPBD"), polygon(66)});
    for (int i = 0; i < 2; ++i) {
        MapSubUnit& c = b.unit(tokyoChild(i, 0));
        c.objects.push_back({tagBE("DPBD"), polygon(10)});
        MapSubUnit::Raster r;
        r.rasterClass = 1;
        r.tiles[0] = solidRaster(uint8_t(20 + i));
        c.rasters.push_back(r);
    }
    b.unit(eastChild()).objects.push_back({tagBE("DPBD"), polygon(110)});
    return b;
}

// A file that cannot be opened gives an empty vector, not an error.
inline std::vector<uint8_t> readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncation matters when the new content is shorter: writing 8,191 bytes over a longer file must
// leave exactly 8,191.
inline void writeAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A table list in the layout of "table.lst".
struct ListUnit {
    CTKUnitCode parent;  // the parent record's code (x, y)
    int group;
    uint16_t selection;
    uint32_t pages;
};
// Every field is big-endian. A zeroWord other than 0 produces a list that the reader has to refuse
// as damaged.
inline std::vector<uint8_t> tableList(const std::vector<uint32_t>& tags, const std::vector<uint32_t>& classes,
                                      const std::vector<ListUnit>& units, uint16_t zeroWord = 0) {
    std::vector<uint8_t> out;
    geostore::appendU32BE(out, uint32_t(tags.size()));
    for (uint32_t t : tags) geostore::appendU32BE(out, t);
    geostore::appendU32BE(out, uint32_t(classes.size()));
    for (uint32_t c : classes) geostore::appendU32BE(out, c);
    geostore::appendU16BE(out, 1);
    geostore::appendU16BE(out, 2);
    geostore::appendU16BE(out, zeroWord);
    uint16_t counts[5] = {};
    // The group is used as an index without a check, so it must be 0 to 4.
    for (const auto& u : units) ++counts[u.group];
    for (uint16_t c : counts) geostore::appendU16BE(out, c);
    // Units come out group by group whatever order they were passed in, matching the five counts
    // before them. Within a group the caller's order stays, so the x-then-y order is the caller's
    // duty.
    for (int g = 0; g < 5; ++g) {
        for (const auto& u : units) {
            if (u.group != g) continue;
            geostore::appendU32BE(out, uint32_t(u.parent.x));
            geostore::appendU32BE(out, uint32_t(u.parent.y));
            geostore::appendU16BE(out, uint16_t(u.group));
            geostore::appendU16BE(out, u.selection);
            geostore::appendU32BE(out, u.pages);
        }
    }
    return out;
}

// Records every progress call; can act when a position is reached.
class RecordingProgress : public cutout::CutProgress {
public:
    std::vector<std::string> calls;
    std::vector<int> positions;
    std::function<void(int)> onPos;
    void SetRange(int lower, int upper) override {
        calls.push_back("range " + std::to_string(lower) + " " + std::to_string(upper));
    }
    void SetPos(int position) override {
        calls.push_back("pos " + std::to_string(position));
        positions.push_back(position);
        // The callback runs after the position was recorded, so a position at which a test cancels
        // still appears in the log.
        if (onPos) onPos(position);
    }
    void SetStep(int step) override { calls.push_back("step " + std::to_string(step)); }
    void StepIt() override { calls.push_back("stepit"); }
    void SetStatusText(const std::string& text) override { calls.push_back("status " + text); }
};

}  // namespace cut_testing
