/*
 * Builds the byte images of map tables and drawing blocks, and cuts figures given in absolute
 * positions into the units of one level. addPolylines and addAreas walk the units under a figure's
 * bounding box, clip the figure to each, bring the result onto the unit's own grid through frameOf
 * and relativeIn, and gather the pieces per unit. Once all figures are cut, polylineBlock or
 * areaPolygonBlock turns each unit's pieces into one object class in the builder. The other table
 * functions depend on their arguments alone.
 */
#include "testing/mapfolder/map_tables.h"

#include "geostore/byte_order.h"
#include "geostore/records/object_block.h"
#include "testing/mapfolder/map_folder_builder.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace torvek_testing {

// Eight zero bytes, then four per entry, so the entry for data code n starts at 8 + 4n: code 2 at
// byte 16. The code is not stored, so a code without a colour still needs an entry.
std::vector<uint8_t> colourTable(const std::vector<std::pair<uint8_t, uint8_t>>& entries) {
    std::vector<uint8_t> t(8, 0);
    for (const auto& [object, notation] : entries) {
        t.push_back(object);
        t.push_back(notation);
        t.push_back(0);
        t.push_back(0);
    }
    return t;
}

// GCC 12 warns that the second big-endian write copies into a zero-sized region: it loses the
// size the first insert gave the vector (-Wstringop-overflow, a false positive of range inserts
// into a vector that started empty). Each insert grows the vector before it copies.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
std::vector<uint8_t> politicTable(const std::vector<std::string>& prefectures,
                                  const std::vector<std::pair<uint16_t, std::string>>& cities) {
    // The name pool is filled first because each record stores where its name starts in it.
    // Prefectures "AB" and "C" get offsets 0 and 3, and the first city follows at 5.
    std::vector<uint8_t> names;
    std::vector<uint16_t> prefOffsets, cityOffsets;
    for (const auto& n : prefectures) {
        prefOffsets.push_back(static_cast<uint16_t>(names.size()));
        names.insert(names.end(), n.begin(), n.end());
        names.push_back(0);
    }
    for (const auto& c : cities) {
        cityOffsets.push_back(static_cast<uint16_t>(names.size()));
        names.insert(names.end(), c.second.begin(), c.second.end());
        names.push_back(0);
    }
    std::vector<uint8_t> t;
    geostore::appendU32BE(t, 0);
    geostore::appendU32BE(t, static_cast<uint32_t>(prefectures.size()));
    geostore::appendU32BE(t, static_cast<uint32_t>(cities.size()));
    // Start of the name pool: 16 header bytes and 4 per record. Two prefectures and one city put
    // it at 28. The records' offsets count from here, not from the table's start.
    geostore::appendU32BE(t, static_cast<uint32_t>(16 + 4 * (prefectures.size() + cities.size())));
    for (size_t i = 0; i < prefectures.size(); ++i) {
        geostore::appendU16BE(t, static_cast<uint16_t>(i + 1));
        geostore::appendU16BE(t, prefOffsets[i]);
    }
    for (size_t i = 0; i < cities.size(); ++i) {
        geostore::appendU16BE(t, cities[i].first);
        geostore::appendU16BE(t, cityOffsets[i]);
    }
    t.insert(t.end(), names.begin(), names.end());
    return t;
}

std::vector<uint8_t> colourMapTable(uint32_t colours, const std::array<uint8_t, 256>& map) {
    std::vector<uint8_t> t;
    geostore::appendU32BE(t, 0);
    geostore::appendU32BE(t, colours);
    geostore::appendU32BE(t, 0);
    geostore::appendU32BE(t, 0);
    t.insert(t.end(), map.begin(), map.end());
    return t;
}
#pragma GCC diagnostic pop

// Each record takes the block's attribute, so both agree on the coordinate form, while the unit
// size goes straight into the header bytes. SetPolygon receives a 16-bit count, so a ring may have
// at most 65,535 points, its closing point included.
std::vector<uint8_t> areaPolygonBlock(int16_t unitWidth, int16_t unitHeight, const std::vector<AreaPolygon>& polygons) {
    CTKObjectBlock block;  // relative coordinates, header size 64
    geostore::writeI16BE(block.GetBuffer() + 16, unitWidth);
    geostore::writeI16BE(block.GetBuffer() + 18, unitHeight);
    for (const AreaPolygon& p : polygons) {
        CTKObject record(block.GetAttribute());
        record.SetPolygon(p.points.data(), static_cast<uint16_t>(p.points.size()));
        record.SetDataCode(p.code);
        block.AddList(record);
    }
    return std::vector<uint8_t>(block.GetBuffer(), block.GetBuffer() + block.GetSize());
}

// Same layout and limits as areaPolygonBlock, but SetPolyline makes the records, so an AreaPolygon
// here is an open run of points.
std::vector<uint8_t> polylineBlock(int16_t unitWidth, int16_t unitHeight, const std::vector<AreaPolygon>& lines) {
    CTKObjectBlock block;  // relative coordinates, header size 64
    geostore::writeI16BE(block.GetBuffer() + 16, unitWidth);
    geostore::writeI16BE(block.GetBuffer() + 18, unitHeight);
    for (const AreaPolygon& p : lines) {
        CTKObject record(block.GetAttribute());
        record.SetPolyline(p.points.data(), static_cast<uint16_t>(p.points.size()));
        record.SetDataCode(p.code);
        block.AddList(record);
    }
    return std::vector<uint8_t>(block.GetBuffer(), block.GetBuffer() + block.GetSize());
}

namespace {

struct UnitFrame {
    CTKUnitCode code;
    double west = 0, south = 0, width = 0, height = 0;
    int extentX = 0, extentY = 0;
};

UnitFrame frameOf(const CTKUnitCode& code) {
    UnitFrame f;
    f.code = code;
    const CTKPoint256 corner = code.opGetCorner();
    const CTKPoint256 size = code.opGetUnitSize(900, 600);
    f.west = corner.x, f.south = corner.y, f.width = size.x, f.height = size.y;
    // Both sides are halved by the same shift until they fit a signed 16-bit field, which keeps
    // their proportions. A size of 230,400 by 153,600 needs three shifts and gives a grid of
    // 28,800 by 19,200.
    int shift = 0;
    while ((int64_t{size.x} >> shift) > 32767 || (int64_t{size.y} >> shift) > 32767) ++shift;
    f.extentX = static_cast<int>(int64_t{size.x} >> shift);
    f.extentY = static_cast<int>(int64_t{size.y} >> shift);
    return f;
}

// The part of the segment a-b inside the rectangle, as parameters t0 <= t1 of a + t (b - a);
// false when it misses.
bool clipSegment(double ax, double ay, double bx, double by, const UnitFrame& f, double& t0, double& t1) {
    // Liang-Barsky clipping: a negative p enters across its edge and can raise t0, a positive one
    // leaves and can lower t1. For x running from -50 to 150 over a rectangle from 0 to 100, the
    // west edge gives 50/200 = 0.25 and the east edge 150/200 = 0.75.
    t0 = 0, t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - f.west, f.west + f.width - ax, ay - f.south, f.south + f.height - ay};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: the segment is either wholly beyond it or not limited by it, and
        // there is nothing to divide by.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, r);
        else t1 = std::min(t1, r);
    }
    return t0 <= t1;
}

CTKPoint256 relativeIn(const UnitFrame& f, double x, double y) {
    // Rounding comes before the clamp, so a clipped point that floating-point error left just
    // outside the unit lands on its edge, and the value stays between 0 and the extent.
    const auto clamp = [](double v, int hi) { return static_cast<int32_t>(std::clamp<double>(std::lround(v), 0, hi)); };
    return CTKPoint256(clamp((x - f.west) * f.extentX / f.width, f.extentX),
                       clamp((y - f.south) * f.extentY / f.height, f.extentY));
}

}  // namespace

void addPolylines(MapFolderBuilder& builder, uint32_t level, uint32_t tag, const std::vector<MapPolyline>& lines) {
    // Pieces of all lines are collected by unit before the builder is touched, so a unit crossed
    // by several lines gets one object class with all their pieces instead of one class per line.
    std::map<std::pair<int32_t, int32_t>, std::pair<UnitFrame, std::vector<AreaPolygon>>> units;
    for (const MapPolyline& line : lines) {
        if (line.points.size() < 2) continue;
        int32_t west = line.points[0].x, east = west, south = line.points[0].y, north = south;
        for (const CTKPoint256& p : line.points) {
            west = std::min(west, p.x), east = std::max(east, p.x);
            south = std::min(south, p.y), north = std::max(north, p.y);
        }
        // The units at the bounding box's two corners limit the walk below. It also visits units
        // the line misses; those yield no piece and are passed over, so they get no empty class.
        const CTKUnitCode first(CTKPoint256(west, south), level), last(CTKPoint256(east, north), level);
        for (CTKUnitCode column = first; column.x <= last.x; column = column.opGetMovedCode(1, 0)) {
            for (CTKUnitCode unit = column; unit.y <= last.y; unit = unit.opGetMovedCode(0, 1)) {
                const UnitFrame f = frameOf(unit);
                const int32_t ux = unit.x, uy = unit.y;
                // Consecutive clipped segments that join make one piece; a gap starts the next.
                std::vector<AreaPolygon> pieces;
                AreaPolygon piece{line.code, {}};
                auto flush = [&] {
                    if (piece.points.size() >= 2) pieces.push_back(piece);
                    piece.points.clear();
                };
                for (size_t i = 0; i + 1 < line.points.size(); ++i) {
                    const double ax = line.points[i].x, ay = line.points[i].y;
                    const double bx = line.points[i + 1].x, by = line.points[i + 1].y;
                    double t0 = 0, t1 = 0;
                    if (!clipSegment(ax, ay, bx, by, f, t0, t1)) {
                        flush();
                        continue;
                    }
                    const CTKPoint256 from = relativeIn(f, ax + t0 * (bx - ax), ay + t0 * (by - ay));
                    const CTKPoint256 to = relativeIn(f, ax + t1 * (bx - ax), ay + t1 * (by - ay));
                    // A positive t0 means the segment came in from outside, so it cannot continue
                    // the piece before it. Otherwise `from` is already stored as the last
                    // segment's end: two joined segments inside a unit give three points.
                    if (t0 > 0 || piece.points.empty()) {
                        flush();
                        piece.points.push_back(from);
                    }
                    piece.points.push_back(to);
                    if (t1 < 1) flush();
                }
                flush();
                if (pieces.empty()) continue;
                auto& entry = units[{ux, uy}];
                entry.first = f;
                entry.second.insert(entry.second.end(), pieces.begin(), pieces.end());
            }
        }
    }
    for (auto& [key, entry] : units) {
        const UnitFrame& f = entry.first;
        // The extents fit int16_t because frameOf shifted them below 32,768. The class is appended
        // to what the unit already holds, so a second call with the same tag adds another class.
        builder.unit(f.code).objects.push_back(
            {tag, polylineBlock(static_cast<int16_t>(f.extentX), static_cast<int16_t>(f.extentY), entry.second)});
    }
    builder.bmlMask |= level;
    builder.existMask |= level;
}

std::vector<CTKPoint256> clipRing(const std::vector<CTKPoint256>& ring, int32_t west, int32_t south, int32_t east,
                                  int32_t north) {
    // One edge of the rectangle at a time; a point on an edge counts as inside.
    struct Edge {
        bool vertical;  // an edge of constant x
        double at;
        bool keepAbove;  // inside is where the coordinate is >= at
    };
    const Edge edges[4] = {{true, double(west), true}, {true, double(east), false}, {false, double(south), true},
                           {false, double(north), false}};
    std::vector<std::pair<double, double>> points;
    for (const CTKPoint256& p : ring) points.emplace_back(p.x, p.y);
    // Each pass cuts the whole ring at one edge and hands its result to the next. An empty ring
    // stops the passes early, since nothing is left to cut.
    for (const Edge& e : edges) {
        if (points.empty()) break;
        const auto inside = [&](const std::pair<double, double>& p) {
            const double v = e.vertical ? p.first : p.second;
            return e.keepAbove ? v >= e.at : v <= e.at;
        };
        // Called for two points on opposite sides of the edge, so the divisor is not zero. From
        // (-10, 0) to (10, 20) the edge x = 0 is met at (0, 10).
        const auto cross = [&](const std::pair<double, double>& a, const std::pair<double, double>& b) {
            if (e.vertical) return std::pair{e.at, a.second + (b.second - a.second) * (e.at - a.first) / (b.first - a.first)};
            return std::pair{a.first + (b.first - a.first) * (e.at - a.second) / (b.second - a.second), e.at};
        };
        std::vector<std::pair<double, double>> kept;
        for (size_t i = 0; i < points.size(); ++i) {
            const auto& previous = points[i == 0 ? points.size() - 1 : i - 1];
            const auto& current = points[i];
            if (inside(current)) {
                if (!inside(previous)) kept.push_back(cross(previous, current));
                kept.push_back(current);
            } else if (inside(previous)) {
                kept.push_back(cross(previous, current));
            }
        }
        points = std::move(kept);
    }
    std::vector<CTKPoint256> out;
    for (const auto& [x, y] : points) {
        const CTKPoint256 p(static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)));
        // Rounding can bring neighbours together. Only consecutive equal points are dropped here;
        // the last may still equal the first, which addAreas removes itself.
        if (out.empty() || out.back().x != p.x || out.back().y != p.y) out.push_back(p);
    }
    return out;
}

namespace {

// Twice the signed area of a closed ring.
int64_t doubledArea(const std::vector<CTKPoint256>& ring) {
    // Shoelace sum in 64 bits, because products of coordinates can exceed 32. The sign tells the
    // direction round the ring. The triangle (0, 0), (4, 0), (0, 3) gives 12 for an area of 6.
    int64_t sum = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const CTKPoint256& a = ring[i];
        const CTKPoint256& b = ring[(i + 1) % ring.size()];
        sum += int64_t{a.x} * b.y - int64_t{b.x} * a.y;
    }
    return sum;
}

}  // namespace

void addAreas(MapFolderBuilder& builder, uint32_t level, uint32_t tag, const std::vector<MapArea>& areas) {
    std::map<std::pair<int32_t, int32_t>, std::pair<UnitFrame, std::vector<AreaPolygon>>> units;
    for (const MapArea& area : areas) {
        if (area.points.size() < 3) continue;
        int32_t west = area.points[0].x, east = west, south = area.points[0].y, north = south;
        for (const CTKPoint256& p : area.points) {
            west = std::min(west, p.x), east = std::max(east, p.x);
            south = std::min(south, p.y), north = std::max(north, p.y);
        }
        const CTKUnitCode first(CTKPoint256(west, south), level), last(CTKPoint256(east, north), level);
        for (CTKUnitCode column = first; column.x <= last.x; column = column.opGetMovedCode(1, 0)) {
            for (CTKUnitCode unit = column; unit.y <= last.y; unit = unit.opGetMovedCode(0, 1)) {
                const UnitFrame f = frameOf(unit);
                const int32_t x0 = static_cast<int32_t>(f.west), y0 = static_cast<int32_t>(f.south);
                const std::vector<CTKPoint256> piece =
                    clipRing(area.points, x0, y0, x0 + static_cast<int32_t>(f.width), y0 + static_cast<int32_t>(f.height));
                AreaPolygon relative{area.code, {}};
                for (const CTKPoint256& p : piece) {
                    const CTKPoint256 r = relativeIn(f, p.x, p.y);
                    // clipRing removed doubles in absolute positions, but the unit's grid can be
                    // coarser and merge neighbours again.
                    if (relative.points.empty() || relative.points.back().x != r.x || relative.points.back().y != r.y)
                        relative.points.push_back(r);
                }
                while (relative.points.size() > 1 && relative.points.front().x == relative.points.back().x &&
                       relative.points.front().y == relative.points.back().y)
                    relative.points.pop_back();
                // A ring that only touches the unit, or a strip thinner than the grid, ends here
                // and creates no entry for the unit. The ring is still open at this point, so
                // three means three corners.
                if (relative.points.size() < 3 || doubledArea(relative.points) == 0) continue;
                // The records are closed rings: the first point again at the end.
                relative.points.push_back(relative.points.front());
                auto& entry = units[{unit.x, unit.y}];
                entry.first = f;
                entry.second.push_back(std::move(relative));
            }
        }
    }
    for (auto& [key, entry] : units) {
        const UnitFrame& f = entry.first;
        builder.unit(f.code).objects.push_back(
            {tag, areaPolygonBlock(static_cast<int16_t>(f.extentX), static_cast<int16_t>(f.extentY), entry.second)});
    }
    builder.bmlMask |= level;
    builder.existMask |= level;
}

std::vector<uint8_t> noteBlock(uint16_t unitWidth, uint16_t unitHeight, const std::vector<std::vector<Note>>& parts) {
    // Four areas are filled side by side and joined at the end. Each list entry pairs the byte
    // offset of a note's record with that of its positions; a record is 10 bytes, so the third
    // note's is at 20.
    std::vector<uint8_t> records, positions, names, lists;
    std::vector<std::pair<uint16_t, uint16_t>> partEntries;  // list offset (from the lists), count
    for (const auto& part : parts) {
        partEntries.push_back({static_cast<uint16_t>(lists.size()), static_cast<uint16_t>(part.size())});
        for (const Note& n : part) {
            geostore::appendU16BE(lists, static_cast<uint16_t>(records.size()));
            geostore::appendU16BE(lists, static_cast<uint16_t>(positions.size()));
            // The kind takes the two top bits and decides what fills the rest. Kind 1 with number
            // 2 and colour 0x30 gives 0x4000 | 0x0200 | 0x30 = 0x4230.
            uint16_t flags = static_cast<uint16_t>(n.kind << 14);
            if (n.kind == 3) flags |= static_cast<uint16_t>(n.roadNumber & 0x3FFF);
            if (n.kind >= 1) flags = static_cast<uint16_t>((flags & ~0x0F00) | ((n.number & 0x0F) << 8));
            if (n.kind <= 1) flags = static_cast<uint16_t>(flags | n.colour);
            geostore::appendU16BE(records, flags);
            geostore::appendU16BE(records, static_cast<uint16_t>(n.x));
            geostore::appendU16BE(records, static_cast<uint16_t>(n.y));
            // One field with two uses: the mark code for kind 2, otherwise the byte offset of the
            // name. Names get no terminator, so the length byte below is what ends them; it limits
            // a name to 255 bytes.
            if (n.kind == 2) {
                geostore::appendU16BE(records, static_cast<uint16_t>(n.markCode));
            } else {
                geostore::appendU16BE(records, static_cast<uint16_t>(names.size()));
            }
            records.push_back(static_cast<uint8_t>(n.name.size()));
            records.push_back(n.fontSize);
            names.insert(names.end(), n.name.begin(), n.name.end());
            for (const auto& [x, y] : n.positions) {
                geostore::appendU16BE(positions, static_cast<uint16_t>(x));
                geostore::appendU16BE(positions, static_cast<uint16_t>(y));
            }
        }
    }
    const uint32_t head = 24;
    const uint32_t partsAt = head;
    // Each area starts where the one before ends. One part with one note, a 5-byte name and no
    // positions gives lists at 28, records at 32, positions and names both at 42 and a size of 47.
    const uint32_t listsAt = partsAt + static_cast<uint32_t>(4 * partEntries.size());
    const uint32_t recordsAt = listsAt + static_cast<uint32_t>(lists.size());
    const uint32_t positionsAt = recordsAt + static_cast<uint32_t>(records.size());
    const uint32_t namesAt = positionsAt + static_cast<uint32_t>(positions.size());
    const uint32_t size = namesAt + static_cast<uint32_t>(names.size());
    std::vector<uint8_t> b;
    // Bytes 0-3 are read only by the object directory, which sizes a class block as
    // count * width + the word at 4: so "count" covers everything after the note records.
    geostore::appendU16BE(b, static_cast<uint16_t>(size - recordsAt));
    geostore::appendU16BE(b, 1);
    geostore::appendU32BE(b, recordsAt);
    geostore::appendU32BE(b, positionsAt);
    geostore::appendU32BE(b, partsAt);
    geostore::appendU32BE(b, namesAt);
    geostore::appendU16BE(b, unitWidth);
    geostore::appendU16BE(b, unitHeight);
    for (const auto& [list, count] : partEntries) {
        // List offsets were noted from the start of the list area and are moved here to count from
        // the start of the block. The offsets inside the lists stay relative to their own areas.
        geostore::appendU16BE(b, static_cast<uint16_t>(listsAt + list));
        geostore::appendU16BE(b, count);
    }
    b.insert(b.end(), lists.begin(), lists.end());
    b.insert(b.end(), records.begin(), records.end());
    b.insert(b.end(), positions.begin(), positions.end());
    b.insert(b.end(), names.begin(), names.end());
    return b;
}

}  // namespace torvek_testing
