#pragma once
// Byte images of the map tables and blocks, for MapFolderBuilder::addTable and for sub-units:
// colour table, political table, raster colour maps, area polygons ("FPBD") and notes
// ("DFNM"), and the cutting of lines and areas in absolute positions into the units of a level.
// Layouts are those the map-file library reads (geofetch/tkcontrol).
#include "geostore/geometry/tk_point.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace torvek_testing {

class MapFolderBuilder;

// One entry per data code: {object colour, notation colour}.
std::vector<uint8_t> colourTable(const std::vector<std::pair<uint8_t, uint8_t>>& entries);
// Prefecture names in number order; cities {code, name} in any order. Names are Shift-JIS.
std::vector<uint8_t> politicTable(const std::vector<std::string>& prefectures,
                                  const std::vector<std::pair<uint16_t, std::string>>& cities);
std::vector<uint8_t> colourMapTable(uint32_t colours, const std::array<uint8_t, 256>& map);

struct AreaPolygon {
    uint16_t code = 0;
    std::vector<CTKPoint256> points;  // unit-relative
};
// An object block of relative polygon records with the unit size at +16.
std::vector<uint8_t> areaPolygonBlock(int16_t unitWidth, int16_t unitHeight, const std::vector<AreaPolygon>& polygons);

// A line of the map's figures (railway, river, canal) in absolute 1/256 arc-second positions;
// the code is its data code, which also names its colour.
struct MapPolyline {
    uint16_t code = 0;
    std::vector<CTKPoint256> points;
};
// A relative object block of polyline records with the unit size at +16.
std::vector<uint8_t> polylineBlock(int16_t unitWidth, int16_t unitHeight, const std::vector<AreaPolygon>& lines);
// Cuts every line at the borders of the units of `level` it crosses and adds, to each unit it
// crosses, an object class `tag` (a drawing tag: it begins with "D") holding that unit's pieces
// in unit-relative positions; adds the level to the builder's BML and exist masks.
void addPolylines(MapFolderBuilder& builder, uint32_t level, uint32_t tag, const std::vector<MapPolyline>& lines);

// An area of the map's figures (land, water, green) in absolute 1/256 arc-second positions: a
// closed ring, its last point joined back to the first; the code is its data code.
struct MapArea {
    uint16_t code = 0;
    std::vector<CTKPoint256> points;
};
// The part of the ring inside the rectangle [west, east] x [south, north] (Sutherland-Hodgman): one
// ring that runs along the rectangle's edges between the parts where the ring leaves it, so it
// fills the same ground; empty when nothing of it lies inside.
std::vector<CTKPoint256> clipRing(const std::vector<CTKPoint256>& ring, int32_t west, int32_t south, int32_t east,
                                  int32_t north);
// Cuts every area at the borders of the units of `level` it covers and adds, to each of those
// units, an object class `tag` (a drawing tag: it begins with "D") holding that unit's pieces in
// unit-relative positions, in the order given (later areas lie over earlier ones); pieces that
// fill nothing once on the unit's grid are left out. Adds the level to the builder's BML and
// exist masks.
void addAreas(MapFolderBuilder& builder, uint32_t level, uint32_t tag, const std::vector<MapArea>& areas);

struct Note {
    int kind = 0;          // 0 text, 1 text with arrow, 2 mark, 3 road number
    uint8_t colour = 0;    // kinds 0 and 1: the text colour code (its high nibble picks the colour)
    int number = 0;        // appended to kinds 1-3 (bits 11-8)
    int roadNumber = 0;    // kind 3
    int16_t x = 0, y = 0;
    std::string name;      // kinds 0 and 1, Shift-JIS
    int16_t markCode = 0;  // kind 2
    uint8_t fontSize = 9;
    std::vector<std::pair<int16_t, int16_t>> positions;
};
// The grid a note's positions lie on, per unit side, in part 0 of its block (part 1 twice as fine,
// part 2 four times), whatever unit size the block gives: that size is the grid of the note's own
// x and y only.
inline constexpr int16_t kNoteGridWidth = 320;
inline constexpr int16_t kNoteGridHeight = 240;
// A note block with one note list per part.
std::vector<uint8_t> noteBlock(uint16_t unitWidth, uint16_t unitHeight, const std::vector<std::vector<Note>>& parts);

}  // namespace torvek_testing
