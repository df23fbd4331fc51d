// Writes the map-folder fuzz seed corpus into the folder named on the command line: maps written by
// the test map-folder builder as the source and control tests write them (colour, political and
// colour-map tables, area polygons, notes and marks near Tokyo on two levels; the older layout)
// and damaged copies (tables whose directory sizes run to 1.1 GB and 4 GB in a small file, a unit
// size past the file, a cut control file). Each seed is a packed folder.
//   build: cmake --build build --target map_folder_fuzz_corpus
//   run:   build/geofetch/source/tests/map_folder_fuzz_corpus geofetch/source/tests/fuzz/corpus
#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"
#include "geostore/coord_unit.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/map_tables.h"

#include <functional>
#include <string>

namespace fs = std::filesystem;
using torvek_fuzz::overwrite;
using namespace torvek_testing;
using geostore::tagBE;

namespace {

constexpr int32_t kDegree = geostore::kUnitsPerDegree;
const CTKPoint256 kTokyo(139 * kDegree + 700 * 256, 35 * kDegree + 600 * 256);
constexpr uint32_t kLevel9 = 0x08000000;

std::vector<Note> sampleNotes() {
    Note text;
    text.kind = 0;
    text.name = "\x93\x8c" "a";
    text.fontSize = 3;
    text.x = 11, text.y = 22;
    text.positions = {{100, 50}, {160, 50}};
    Note number;
    number.kind = 3;
    number.roadNumber = 246;
    number.markCode = 3;
    number.positions = {{32, 24}};
    Note mark;
    mark.kind = 2;
    mark.markCode = 57;
    mark.positions = {{160, 120}};
    return {text, number, mark};
}

MapFolderBuilder sampleMap(bool newer) {
    MapFolderBuilder b;
    b.newerLayout = newer;
    b.bmlMask = 0x0A000000;  // levels 7 and 9
    b.rasterClasses = {{0, true, 0x0FF00000}, {3, false, 0x08000000}};
    b.addTable(tagBE("CCMT"), colourTable({{10, 20}, {0xFF, 30}, {40, 0xFF}}));
    b.addTable(tagBE("PLMT"), politicTable({"\x96\x6B\x8A\x43\x93\xB9", "\x90\xC2\x90\x58"},
                                            {{300, "city300"}, {100, "city100"}, {13101, "city13101"}}));
    std::array<uint8_t, 256> shifted{};
    for (int i = 0; i < 256; ++i) shifted[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 100);
    b.addTable(tagBE("0003"), colourMapTable(16, shifted));
    for (uint32_t level : {kLevel9, 0x02000000u}) {
        MapSubUnit& u = b.unit(CTKUnitCode(kTokyo, level));
        u.objects.push_back({tagBE("DPBD"), areaPolygonBlock(1000, 1000, {{7, {{0, 0}, {500, 0}, {500, 0}, {500, 500}}},
                                                                         {8, {{0, 0}, {0, 0}, {10, 10}}}})});
        u.objects.push_back({tagBE("FPBD"), areaPolygonBlock(4096, 4096, {{13101, {{0, 0}, {2048, 0}, {2048, 4096},
                                                                                      {0, 4096}, {0, 0}}}})});
        u.objects.push_back({tagBE("DFNM"), noteBlock(640, 480, {sampleNotes(), sampleNotes(), {}})});
    }
    return b;
}

void patchTablePages(const fs::path& control, uint32_t tag, uint32_t pages) {
    MapFolderBuilder::patchHeader(control, [&](uint8_t* h) {
        for (int i = 0; i < h[0xC7]; ++i) {
            uint8_t* e = h + 0x100 + 16 * i;
            if (geostore::readU32BE(e) == tag) geostore::writeU32BE(e + 12, pages);
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path corpus = torvek_fuzz::corpusFolder(argc, argv);
    if (corpus.empty()) return 2;
    const fs::path work = torvek_fuzz::scratchFolder();
    auto seed = [&](const std::string& name, bool newer,
                    const std::function<void(MapFolderBuilder&, const fs::path& control)>& change) {
        const fs::path folder = work / name;
        MapFolderBuilder b = sampleMap(newer);
        const fs::path control = b.write(folder);
        change(b, control);
        torvek_fuzz::writePackedSeed(corpus, name, folder);
    };
    seed("map", true, [](MapFolderBuilder&, const fs::path&) {});
    seed("older-layout", false, [](MapFolderBuilder&, const fs::path&) {});
    seed("colour-table-1gb", true, [](MapFolderBuilder& b, const fs::path& c) {
        patchTablePages(c, tagBE("CCMT"), 1'100'000'000u / b.pageSize);
    });
    seed("politic-table-4gb", true, [](MapFolderBuilder& b, const fs::path& c) {
        patchTablePages(c, tagBE("PLMT"), 0xFFFFF000u / b.pageSize);
    });
    seed("unit-size-past-file", true, [](MapFolderBuilder& b, const fs::path& c) {
        const uint32_t parent = b.parentOffset(CTKUnitCode(kTokyo, kLevel9));
        overwrite(c, parent, std::string("\x00\x0f\xff\xff\x3f\xff\xff\xff", 8));
    });
    seed("control-cut", true, [](MapFolderBuilder&, const fs::path& c) { fs::resize_file(c, fs::file_size(c) * 2 / 3); });
    return 0;
}
