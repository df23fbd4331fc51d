/*
 * Builds small synthetic map folders on disk, opens them as draw sources, and computes the ground
 * positions where the drawn figures must appear. Apart from the two-level map, the public
 * constructors delegate to one private constructor that varies rasters, rings of units and note
 * count. Both building constructors follow one order: the application object first, then
 * `placeOn`, whose unit keys the builder's data, then the folder write, then the open that reads
 * it. The block coordinates and the positions from `placeOn` are separate statements of the same
 * places, so they must change together.
 */
#include "map_fixture.h"

#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"
#include "testing/data_root.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/map_tables.h"

#include <QtGui/QGuiApplication>

#include <algorithm>

namespace chartview_draw_testing {
namespace {

using namespace torvek_testing;

// A road block of relative positions on an extent of 1000 x 1000 (layout: tk2_mom_io.h).
std::vector<uint8_t> roadBlock(uint16_t flags, const std::vector<std::pair<uint16_t, uint16_t>>& points) {
    std::vector<uint8_t> out;
    geostore::appendU16BE(out, 1);
    geostore::appendU16BE(out, 2);
    // Placeholder for the table offset, which is known only after the points are written and is
    // then patched into bytes 4 to 7.
    geostore::appendU32BE(out, 0);
    out.resize(24, 0);
    geostore::appendU16BE(out, 1000);
    geostore::appendU16BE(out, 1000);
    // The record starts at 28: 24 header bytes plus the two extent values of 2 bytes each.
    const uint32_t record = static_cast<uint32_t>(out.size());
    geostore::appendU16BE(out, flags);
    geostore::appendU16BE(out, 0);
    geostore::appendU16BE(out, static_cast<uint16_t>(points.size()));
    geostore::appendU16BE(out, 0);
    for (auto [x, y] : points) geostore::appendU16BE(out, x), geostore::appendU16BE(out, y);
    // With two points the table lands at 44: 28, plus 8 bytes of record head, plus 4 bytes per
    // point. Its single entry is the record's offset as 16 bits.
    const uint32_t table = static_cast<uint32_t>(out.size());
    out[4] = uint8_t(table >> 24), out[5] = uint8_t(table >> 16), out[6] = uint8_t(table >> 8), out[7] = uint8_t(table);
    geostore::appendU16BE(out, static_cast<uint16_t>(record));
    return out;
}

// A raster block of one colour: the run-length form's tag, then the palette index.
std::vector<uint8_t> solidRaster(uint8_t value) {
    std::vector<uint8_t> out;
    geostore::appendU32BE(out, geostore::tagBE("RCRL"));
    out.push_back(value);
    return out;
}

}  // namespace

void ensureGuiApplication() {
    // Qt allows one application object per process, so later fixtures reuse the existing one.
    if (QGuiApplication::instance()) return;
    // Qt keeps references to argc and argv for the application's whole life, hence static storage.
    static int argc = 1;
    static char name[] = "chartview_draw_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

MapFixture::MapFixture() : MapFixture(nullptr, 0) {}

// The pointer is read only during construction, so a temporary layout is fine.
MapFixture::MapFixture(const RasterLayout& raster) : MapFixture(&raster, 0) {}

MapFixture::MapFixture(const UnitGrid& grid) : MapFixture(nullptr, grid.ring) {}

MapFixture::MapFixture(const NoteField& field) : MapFixture(nullptr, field.ring, field.perSide) {}

// The unit's extent comes from the corner of its diagonal north-east neighbour. The road's half
// height matches 500 of 1000 in the road block, and the note's quarter matches 160 of 640 and 120
// of 480 in the note block.
void MapFixture::placeOn(const CTKUnitCode& code) {
    unit = code;
    corner = unit.opGetCorner();
    const CTKPoint256 far = unit.opGetMovedCode(1, 1).opGetCorner();
    size = CTKPoint256(far.x - corner.x, far.y - corner.y);
    centre = CTKPoint256(corner.x + size.x / 2, corner.y + size.y / 2);
    roadWest = CTKPoint256(corner.x, centre.y);
    roadEast = CTKPoint256(far.x, centre.y);
    note = CTKPoint256(corner.x + size.x / 4, corner.y + size.y / 4);
}

MapFixture::MapFixture(const TwoLevels&) {
    ensureGuiApplication();
    // In units of 1/256 arc-second, 700 * 256 adds 11'40" to 139 degrees east and 600 * 256 adds
    // 10' to 35 degrees north.
    const CTKPoint256 tokyo(139 * kDegree + 700 * 256, 35 * kDegree + 600 * 256);
    coarseUnit = CTKUnitCode(tokyo, kLevel7);
    // The coarse unit's south-west corner selects the first detailed unit inside it; one step east
    // and north gives the second in both directions.
    placeOn(CTKUnitCode(coarseUnit.opGetCorner(), kLevel9).opGetMovedCode(1, 1));

    MapFolderBuilder builder;
    builder.bmlMask = kLevel9 | kLevel7;
    MapSubUnit& coarse = builder.unit(coarseUnit);
    coarse.objects.push_back(
        {geostore::tagBE("DPBD"), areaPolygonBlock(1000, 1000, {{7, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}}})});
    // The notes at a sixteenth and seven sixteenths of the unit east and three eighths and seven
    // sixteenths north, on the grid of part 0 and of part 1 (the coarse level's notes at 1:25,000).
    const auto notesAt = [](int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
        Note text;
        text.name = "\x91\xe5\x8d\xe3";  // two characters, Shift-JIS
        text.fontSize = 12;
        std::vector<Note> notes(2, text);
        notes[0].positions = {{x1, y1}, {int16_t(x1 + 10), y1}};
        notes[1].positions = {{x2, y2}, {int16_t(x2 + 10), y2}};
        return notes;
    };
    coarse.objects.push_back(
        {geostore::tagBE("DFNM"), noteBlock(640, 480, {notesAt(20, 90, 140, 105), notesAt(40, 180, 280, 210), {}})});
    const CTKPoint256 c = coarseUnit.opGetCorner(), f = coarseUnit.opGetMovedCode(1, 1).opGetCorner();
    // These fractions restate the second note list on 640 x 480: 40/640 is 1/16, 180/480 is 3/8,
    // and 280/640 and 210/480 are both 7/16. Multiplying before dividing matters, since 7 / 16
    // alone is 0 in integers.
    coarseNoteBeside = CTKPoint256(c.x + (f.x - c.x) / 16, c.y + (f.y - c.y) * 3 / 8);
    coarseNoteOver = CTKPoint256(c.x + (f.x - c.x) * 7 / 16, c.y + (f.y - c.y) * 7 / 16);

    MapSubUnit& u = builder.unit(unit);
    u.objects.push_back({geostore::tagBE("DRDS"), roadBlock(0xC000 | 0xC0, {{0, 500}, {1000, 500}})});
    Note text;
    text.name = "\x93\x8c\x8b\x9e";
    text.fontSize = 12;
    text.positions = {{160, 120}, {180, 120}};
    u.objects.push_back({geostore::tagBE("DFNM"), noteBlock(640, 480, {{text}, {}, {}})});

    folder = dataRoot() / "two-levels";
    builder.write(folder);
    sources = chartview::draw::openMapFolder(folder.string());
}

// Fills (2 * ring + 1) squared units, so ring 0 gives one and ring 1 gives nine. Rasters go to the
// centre unit alone.
MapFixture::MapFixture(const RasterLayout* raster, int ring, int notesPerSide) {
    ensureGuiApplication();
    const CTKPoint256 tokyo(139 * kDegree + 700 * 256, 35 * kDegree + 600 * 256);
    placeOn(CTKUnitCode(tokyo, kLevel9));

    MapFolderBuilder builder;
    builder.bmlMask = kLevel9;
    for (int dy = -ring; dy <= ring; ++dy) {
        for (int dx = -ring; dx <= ring; ++dx) {
            MapSubUnit& u = builder.unit(unit.opGetMovedCode(dx, dy));
            // Road class 12 (a highway), width class 3: wide enough to see at this scale.
            u.objects.push_back({geostore::tagBE("DRDS"), roadBlock(0xC000 | 0xC0, {{0, 500}, {1000, 500}})});
            // A note a quarter of the unit east and north of its south-west corner (extent 640 x 480),
            // or a field of them.
            Note text;
            text.kind = 0;
            text.name = "\x93\x8c\x8b\x9e";  // two characters, Shift-JIS
            text.fontSize = 12;
            std::vector<Note> notes;
            if (notesPerSide <= 1) {
                text.positions = {{160, 120}, {180, 120}};
                notes.push_back(text);
            }
            // Within the unit (positions lie on a grid of kNoteGridWidth x kNoteGridHeight), each
            // column a little lower and each row a little further east than the one before, so that
            // any straight line across the field meets some note.
            const int n = notesPerSide, across = 270 / std::max(n, 1), down = 200 / std::max(n, 1);
            for (int k = 0; n > 1 && k < n * n; ++k) {
                const int column = k % n, row = k / n;
                // The last note for n = 8 has column 7 and row 7: x = 10 + 231 + 28 = 269 and y =
                // 10 + 175 + 21 = 206. The slants stay below one step, so x stays under 280 and y
                // under 210 for larger n too.
                const int16_t x = static_cast<int16_t>(10 + column * across + row * across / n);
                const int16_t y = static_cast<int16_t>(10 + row * down + column * down / n);
                text.positions = {{x, y}, {int16_t(x + 20), y}};
                notes.push_back(text);
            }
            u.objects.push_back({geostore::tagBE("DFNM"), noteBlock(640, 480, {notes, {}, {}})});
        }
    }
    MapSubUnit& u = builder.unit(unit);

    if (raster) {
        builder.rasterClasses = {{0, true, kLevel9}};
        MapSubUnit::Raster plain;
        plain.rasterClass = 0;
        plain.tiles[0] = solidRaster(kPlainRasterIndex);
        u.rasters.push_back(plain);
        if (raster->shadedClass) {
            builder.rasterClasses.push_back({1, false, kLevel9});
            MapSubUnit::Raster shaded;
            shaded.rasterClass = 1;
            shaded.tiles[0] = solidRaster(kShadedRasterIndex);
            u.rasters.push_back(shaded);
        }
    }
    // Each distinct layout needs its own name, or one fixture would write over another's folder. A
    // note field with `perSide` 1 shares "grid-1" with a unit grid of ring 1, and their contents
    // are equal.
    folder = dataRoot() / (raster ? (raster->shadedClass ? "raster-shaded" : "raster")
                                  : notesPerSide > 1 ? "notes-" + std::to_string(ring) + "-" + std::to_string(notesPerSide)
                                  : ring             ? "grid-" + std::to_string(ring)
                                                     : "map");
    builder.write(folder);
    sources = chartview::draw::openMapFolder(folder.string());
}

chartview::draw::MapDrawView MapFixture::view(int width, int height) const {
    // The road runs through the middle of this view, because `centre` and the road share the same
    // y. Each call returns a fresh value that a test can alter without touching the fixture.
    chartview::draw::MapDrawView v;
    v.longitude = centre.x;
    v.latitude = centre.y;
    v.realScale = kScale;
    v.size = QSize(width, height);
    return v;
}

}  // namespace chartview_draw_testing
