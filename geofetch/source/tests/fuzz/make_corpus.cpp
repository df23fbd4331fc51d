// Writes the map-folder fuzz seed corpus into the folder named on the command line: maps written by
// the test map-folder builder as the source and control tests write them (colour, political and
// colour-map tables, area polygons, notes and marks near Tokyo on two levels; the older layout)
// and damaged copies (tables whose directory sizes run to 1.1 GB and 4 GB in a small file, a unit
// size past the file, a cut control file); the same map with raster tiles of every small kind (one
// value, run code, PNG, JPEG, a tile cut short) on its unit, and with land, water and green areas
// cut over the units around the point. Each seed is a packed folder.
//   build: cmake --build build --target map_folder_fuzz_corpus
//   run:   build/geofetch/source/tests/map_folder_fuzz_corpus geofetch/source/tests/fuzz/corpus
#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"
#include "geostore/coord_unit.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/map_tables.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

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

std::vector<uint8_t> raster(const char (&kind)[5], const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    geostore::appendU32BE(out, tagBE(kind));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A 320 by 240 grey picture of bands, as the pictured kinds store it.
std::vector<uint8_t> pictureRaster(const char (&kind)[5], const char* format, int quality) {
    QImage image(320, 240, QImage::Format_Grayscale8);
    for (int y = 0; y < 240; ++y) std::fill_n(image.scanLine(y), 320, static_cast<uchar>(y < 120 ? 201 : 210));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    // A stored JPEG leaves out its first 13 bytes; the reader puts a head of its own there.
    if (std::string(kind) == "RJPG") std::fill_n(data.begin(), std::min<size_t>(13, data.size()), 0);
    return raster(kind, data);
}

void addRasters(MapFolderBuilder& b) {
    MapSubUnit::Raster r;
    r.rasterClass = 0;
    r.tiles[0] = raster("RCRL", {7});
    r.tiles[1] = raster("RBMM", {0x05, 0x03, 0x00, 0x81, 0x7F});
    r.tiles[2] = pictureRaster("RPNG", "PNG", -1);
    r.tiles[4] = pictureRaster("NJPG", "JPEG", 20);
    r.tiles[5] = raster("NBM8", std::vector<uint8_t>(100, 3));  // shorter than its kind
    r.tiles[20] = raster("NCLR", {20});
    b.unit(CTKUnitCode(kTokyo, kLevel9)).rasters.push_back(r);
}

// Land, water and green, each across the borders of the units around the point.
void addSeveralAreas(MapFolderBuilder& b) {
    const CTKUnitCode unit(kTokyo, kLevel9);
    const CTKPoint256 c = unit.opGetCorner();
    const CTKPoint256 far = unit.opGetMovedCode(1, 1).opGetCorner();
    const int32_t w = far.x - c.x, h = far.y - c.y;
    auto at = [&](double x, double y) { return CTKPoint256(c.x + static_cast<int32_t>(x * w), c.y + static_cast<int32_t>(y * h)); };
    addAreas(b, kLevel9, tagBE("DPBD"),
             {{1, {at(-0.5, -0.5), at(1.5, -0.5), at(1.5, 1.5), at(-0.5, 1.5)}},
              {5, {at(0.2, -0.3), at(0.9, 0.1), at(0.6, 1.2), at(-0.2, 0.8)}},
              {12, {at(0.4, 0.4), at(1.3, 0.5), at(0.5, 0.6)}}});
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
                    const std::function<void(MapFolderBuilder&, const fs::path& control)>& change,
                    const std::function<void(MapFolderBuilder&)>& extend = {}) {
        const fs::path folder = work / name;
        MapFolderBuilder b = sampleMap(newer);
        if (extend) extend(b);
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
    seed("raster-tiles", true, [](MapFolderBuilder&, const fs::path&) {}, addRasters);
    seed("several-areas", true, [](MapFolderBuilder&, const fs::path&) {}, addSeveralAreas);
    seed("control-cut", true, [](MapFolderBuilder&, const fs::path& c) { fs::resize_file(c, fs::file_size(c) * 2 / 3); });
    return 0;
}
