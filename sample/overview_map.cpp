#include "sample/overview_map.h"

#include "geostore/byte_order.h"
#include "geostore/unit_code.h"
#include "platform/text/cp932.h"
#include "sample/japan_land.h"
#include "sample/prefectures.h"
#include "sample/shift_jis.h"
#include "sample/sample_home.h"
#include "testing/mapfolder/map_folder_builder.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace torvek_sample {
namespace {

using namespace torvek_testing;

// Where each overview level reaches (degrees on the Tokyo datum) and how much open sea it keeps:
// the units holding land and this many units around them, or every unit of the rectangle.
struct OverviewLevel {
    uint32_t level;
    double west, south, east, north;
    int seaAround;  // -1: every unit
    bool allCapitals;
};
constexpr OverviewLevel kOverviewLevels[] = {
    {kJapanLevel, 120, 16, 160, 48, -1, false},
    {kRegionLevel, 120, 16, 160, 48, 1, true},
    {kPrefectureLevel, 120, 16, 160, 48, 1, true},
    {kKantoLevel, 138.5, 34.5, 141, 36.75, 1, true},
};

// A level's units are some 430 pixels wide at its own scale: a ring is thinned to half a pixel.
constexpr double kThinningPerUnitWidth = 1.0 / 860;
// Between the centres of a capital's characters, in steps of the note grid (about 13 pixels).
constexpr int kNameSpacing = 10;
constexpr uint8_t kNameFontSize = 10;
// The note blocks' unit size: the grid of a note's own point.
constexpr uint16_t kNoteBlockWidth = 640;
constexpr uint16_t kNoteBlockHeight = 480;
// The parts of a note block the capitals fill: the level's own and the next finer one's.
constexpr int kNameParts = 2;

using UnitKey = std::pair<int32_t, int32_t>;

struct Rect {
    int32_t west, south, east, north;
};
Rect rectOf(const CTKUnitCode& unit) {
    const CTKPoint256 corner = unit.opGetCorner();
    const CTKPoint256 size = unit.opGetUnitSize(900, 600);
    return {corner.x, corner.y, corner.x + size.x, corner.y + size.y};
}

// The land of a rectangle, thinned for the level: each ring cut to the rectangle.
std::vector<Ring> landIn(uint32_t level, const Rect& r) {
    const double tolerance = CTKUnitCode(CTKPoint256(r.west, r.south), level).opGetUnitSize(900, 600).x * kThinningPerUnitWidth;
    std::vector<Ring> out;
    for (const Ring& ring : japanLand()) {
        int32_t west = ring[0].x, east = west, south = ring[0].y, north = south;
        for (const CTKPoint256& p : ring) {
            west = std::min(west, p.x), east = std::max(east, p.x);
            south = std::min(south, p.y), north = std::max(north, p.y);
        }
        if (east <= r.west || west >= r.east || north <= r.south || south >= r.north) continue;
        Ring cut = clipRing(ring, r.west, r.south, r.east, r.north);
        if (cut.size() < 3) continue;
        cut = thinRing(cut, tolerance);
        if (!cut.empty()) out.push_back(std::move(cut));
    }
    return out;
}

MapArea rectangleArea(uint16_t code, const Rect& r) {
    return {code, {CTKPoint256(r.west, r.south), CTKPoint256(r.east, r.south), CTKPoint256(r.east, r.north),
                   CTKPoint256(r.west, r.north)}};
}

// The capitals' names in one unit: each centred on its capital, moved inside the unit where the
// unit's border would cut it (a unit's notes are drawn only with the unit).
std::vector<std::vector<Note>> capitalsIn(const CTKUnitCode& unit, bool allCapitals) {
    const Rect r = rectOf(unit);
    std::vector<std::vector<Note>> parts(kNameParts);
    for (const Prefecture& prefecture : prefectures()) {
        if (!allCapitals && !prefecture.national) continue;
        const CTKPoint256 at = capitalPosition(prefecture);
        if (CTKUnitCode(at, unit.mask) != unit) continue;
        const std::string name = sjis(prefecture.capital);
        const int characters = static_cast<int>(name.size() / 2);
        for (int part = 0; part < kNameParts; ++part) {
            const int gridX = kNoteGridWidth << part, gridY = kNoteGridHeight << part;
            const double fx = double(at.x - r.west) / (r.east - r.west), fy = double(at.y - r.south) / (r.north - r.south);
            const int half = (characters - 1) * kNameSpacing / 2;
            const int centreX = std::clamp(static_cast<int>(fx * gridX), half + kNameSpacing / 2, gridX - half - kNameSpacing / 2);
            const int centreY = std::clamp(static_cast<int>(fy * gridY), kNameSpacing / 2, gridY - kNameSpacing / 2);
            Note note;
            note.kind = 0;
            note.name = name;
            note.fontSize = kNameFontSize;
            for (int k = 0; k < characters; ++k)
                note.positions.push_back({static_cast<int16_t>(centreX - half + k * kNameSpacing), static_cast<int16_t>(centreY)});
            // The note's own point is on the block's unit grid.
            note.x = static_cast<int16_t>(fx * kNoteBlockWidth);
            note.y = static_cast<int16_t>(fy * kNoteBlockHeight);
            parts[static_cast<size_t>(part)].push_back(std::move(note));
        }
    }
    return parts;
}

}  // namespace

std::vector<MapArea> groundOf(uint32_t level, int32_t west, int32_t south, int32_t east, int32_t north) {
    const Rect r{west, south, east, north};
    std::vector<MapArea> areas{rectangleArea(kWaterCode, r)};
    for (Ring& ring : landIn(level, r)) areas.push_back({kLandCode, std::move(ring)});
    return areas;
}

void addOverviewLevels(MapFolderBuilder& builder) {
    for (const OverviewLevel& plan : kOverviewLevels) {
        const CTKUnitCode first(CTKPoint256(unitsOfDegrees(plan.west), unitsOfDegrees(plan.south)), plan.level);
        const CTKUnitCode last(CTKPoint256(unitsOfDegrees(plan.east) - 1, unitsOfDegrees(plan.north) - 1), plan.level);
        const Rect whole{rectOf(first).west, rectOf(first).south, rectOf(last).east, rectOf(last).north};
        const std::vector<Ring> land = landIn(plan.level, whole);

        // The land of every unit, and so the units that hold some.
        std::map<UnitKey, std::vector<Ring>> landOf;
        for (const Ring& ring : land) {
            int32_t west = ring[0].x, east = west, south = ring[0].y, north = south;
            for (const CTKPoint256& p : ring) {
                west = std::min(west, p.x), east = std::max(east, p.x);
                south = std::min(south, p.y), north = std::max(north, p.y);
            }
            const CTKUnitCode a(CTKPoint256(west, south), plan.level), b(CTKPoint256(east, north), plan.level);
            for (CTKUnitCode column = a; column.x <= b.x; column = column.opGetMovedCode(1, 0)) {
                for (CTKUnitCode unit = column; unit.y <= b.y; unit = unit.opGetMovedCode(0, 1)) {
                    const Rect u = rectOf(unit);
                    Ring piece = clipRing(ring, u.west, u.south, u.east, u.north);
                    if (piece.size() >= 3) landOf[{unit.x, unit.y}].push_back(std::move(piece));
                }
            }
        }
        const int32_t step = first.UnitCells();
        std::set<UnitKey> written;
        for (int32_t x = first.x; x <= last.x; x += step) {
            for (int32_t y = first.y; y <= last.y; y += step) {
                bool wanted = plan.seaAround < 0;
                for (int dx = -plan.seaAround; !wanted && dx <= plan.seaAround; ++dx)
                    for (int dy = -plan.seaAround; !wanted && dy <= plan.seaAround; ++dy)
                        wanted = landOf.count({x + dx * step, y + dy * step}) > 0;
                if (wanted) written.insert({x, y});
            }
        }

        std::vector<MapArea> areas;
        for (const UnitKey& key : written) {
            const CTKUnitCode unit(key.first, key.second, plan.level);
            areas.push_back(rectangleArea(kWaterCode, rectOf(unit)));
            if (auto it = landOf.find(key); it != landOf.end())
                for (const Ring& piece : it->second) areas.push_back({kLandCode, piece});
        }
        addAreas(builder, plan.level, geostore::tagBE("DPBD"), areas);

        for (const UnitKey& key : written) {
            const CTKUnitCode unit(key.first, key.second, plan.level);
            auto names = capitalsIn(unit, plan.allCapitals);
            if (std::all_of(names.begin(), names.end(), [](const auto& part) { return part.empty(); })) continue;
            names.emplace_back();  // part 2, for the levels this one does not serve
            builder.unit(unit).objects.push_back(
                {geostore::tagBE("DFNM"), noteBlock(kNoteBlockWidth, kNoteBlockHeight, names)});
        }
    }
}

}  // namespace torvek_sample
