/*
 * Turns a description of roads into a model of units, chains, nodes and links per level, and that
 * into the big-endian road and network blocks of each unit. buildRoadModel checks the description,
 * cuts the roads once at the finest unit borders, builds each level from the cut roads and then
 * ties each level to the next coarser one. encodeRoadBlocks packs one unit into bytes and relies
 * on limits enforced while the model was built. writeRoadNetwork runs both and stores blocks and
 * masks in the builder. A description that breaks one of the checked limits ends in
 * std::invalid_argument.
 */
#include "testing/mapfolder/road_network.h"

#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"
#include "testing/mapfolder/map_folder_builder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

namespace torvek_testing {

namespace {

constexpr double kPi = 3.1415926;

[[noreturn]] void refuse(const std::string& why) { throw std::invalid_argument("road network: " + why); }

std::string where(const CTKPoint256& p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

// Both halves pass through uint32_t so that a negative y does not spread its sign bits over x: (1,
// -1) becomes 0x00000001FFFFFFFF.
uint64_t pointKey(const CTKPoint256& p) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32) | static_cast<uint32_t>(p.y);
}

// C++ division rounds towards zero, which would put negative positions in the wrong cell. This
// rounds down: -7 / 2 gives -4, not -3.
int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Unit borders of the finest level lie on multiples of its unit size; every coarser level's
// borders are among them.
struct Grid {
    int64_t width = 0;
    int64_t height = 0;
};

// The size is taken from the unit at (0, 0), so the border tests rest on units of one level all
// having the same size.
Grid gridOf(uint32_t mask) {
    const CTKPoint256 size = CTKUnitCode(0, 0, mask).opGetUnitSize(900, 600);
    return {size.x, size.y};
}

bool onXBorder(int64_t x, const Grid& g) { return x % g.width == 0; }
bool onYBorder(int64_t y, const Grid& g) { return y % g.height == 0; }

// Halves go towards the larger value on both sides of zero: 3/2 gives 2 and -3/2 gives -1. So a
// point is rounded the same way wherever it lies.
int64_t roundDiv(int64_t num, int64_t den) {  // den > 0, round half up
    return floorDiv(2 * num + den, 2 * den);
}

// The road's points with a point inserted wherever a segment crosses a border of the finest
// units; `original` tells which description point each refined point is (-1 for inserted).
void refineRoad(const RoadDescription& road, size_t roadIndex, const Grid& g, std::vector<CTKPoint256>& out,
                std::vector<int>& original) {
    out.clear();
    original.clear();
    for (size_t i = 0; i < road.points.size(); ++i) {
        const CTKPoint256 p = road.points[i];
        // A repeated point is dropped, since a segment without length has no direction. Its index
        // then never appears in `original`, but the kept point has the same position.
        if (!out.empty() && out.back().x == p.x && out.back().y == p.y) continue;
        if (!out.empty()) {
            const CTKPoint256 a = out.back();
            struct Cut {
                double t;
                CTKPoint256 at;
                bool x;
            };
            std::vector<Cut> cuts;
            const int64_t dx = int64_t{p.x} - a.x;
            const int64_t dy = int64_t{p.y} - a.y;
            // A segment on a border would belong to the units on both sides, and its midpoint
            // could not tell which one should hold the chain.
            if (dx == 0 && onXBorder(a.x, g)) refuse("road " + std::to_string(roadIndex) + " runs along a unit border at " + where(a));
            if (dy == 0 && onYBorder(a.y, g)) refuse("road " + std::to_string(roadIndex) + " runs along a unit border at " + where(a));
            if (dx != 0) {
                const int64_t lo = std::min<int64_t>(a.x, p.x), hi = std::max<int64_t>(a.x, p.x);
                // Starts at the first border strictly beyond the lower end and stops before the
                // upper one, so a described point already on a border is not cut again. With width
                // 100, a low end of -30 starts at 0 and one of 100 at 200.
                for (int64_t X = (floorDiv(lo, g.width) + 1) * g.width; X < hi; X += g.width) {
                    // The sign of dx moves into the numerator because roundDiv needs a positive
                    // divisor. From (10, 0) to (-10, 20) the border X = 0 gives -10 * 20 * -1 / 20
                    // = 10, so y is 10.
                    const int64_t y = a.y + roundDiv((X - a.x) * dy * (dx < 0 ? -1 : 1), std::llabs(dx));
                    cuts.push_back({static_cast<double>(X - a.x) / static_cast<double>(dx),
                                    CTKPoint256(static_cast<int32_t>(X), static_cast<int32_t>(y)), true});
                }
            }
            if (dy != 0) {
                const int64_t lo = std::min<int64_t>(a.y, p.y), hi = std::max<int64_t>(a.y, p.y);
                for (int64_t Y = (floorDiv(lo, g.height) + 1) * g.height; Y < hi; Y += g.height) {
                    const int64_t x = a.x + roundDiv((Y - a.y) * dx * (dy < 0 ? -1 : 1), std::llabs(dy));
                    cuts.push_back({static_cast<double>(Y - a.y) / static_cast<double>(dy),
                                    CTKPoint256(static_cast<int32_t>(x), static_cast<int32_t>(Y)), false});
                }
            }
            // The two kinds of border were collected one after the other, the vertical ones first.
            // Sorting by t puts the cuts in travel order, also for segments that run west or
            // south.
            std::sort(cuts.begin(), cuts.end(), [](const Cut& l, const Cut& r) { return l.t < r.t; });
            for (const Cut& c : cuts) {
                // Four units meet at a corner, and a border node can name one side and one
                // counterpart, so such a crossing has no representation.
                if (onXBorder(c.at.x, g) && onYBorder(c.at.y, g)) {
                    refuse("road " + std::to_string(roadIndex) + " passes through a unit corner at " + where(c.at));
                }
                if (c.at.x == out.back().x && c.at.y == out.back().y) continue;
                out.push_back(c.at);
                original.push_back(-1);
            }
            if (out.back().x == p.x && out.back().y == p.y) {  // a cut landed on the point itself
                original.back() = static_cast<int>(i);
                continue;
            }
        }
        out.push_back(p);
        original.push_back(static_cast<int>(i));
    }
    if (out.size() < 2) refuse("road " + std::to_string(roadIndex) + " has fewer than two distinct points");
    // A border node stands for a road that goes on in the neighbouring unit. A road ending there
    // would leave a border node without a counterpart.
    for (const CTKPoint256* end : {&out.front(), &out.back()}) {
        if (onXBorder(end->x, g) || onYBorder(end->y, g)) {
            refuse("road " + std::to_string(roadIndex) + " ends on a unit border at " + where(*end));
        }
    }
}

struct UnitGeometry {
    CTKPoint256 corner;
    int64_t width = 0, height = 0;
    int extentX = 0, extentY = 0;
};

UnitGeometry geometryOf(const CTKUnitCode& code) {
    UnitGeometry u;
    u.corner = code.opGetCorner();
    const CTKPoint256 size = code.opGetUnitSize(900, 600);
    u.width = size.x;
    u.height = size.y;
    // Both sides are shifted alike until they fit 15 bits. The encoder depends on this: it uses
    // the top bit of a written x as the node mark.
    int shift = 0;
    while ((u.width >> shift) > 32767 || (u.height >> shift) > 32767) ++shift;
    u.extentX = static_cast<int>(u.width >> shift);
    u.extentY = static_cast<int>(u.height >> shift);
    return u;
}

TKRelPoint relativeOf(const CTKPoint256& p, const UnitGeometry& u) {
    // Integer arithmetic, so a position gives the same result each time it is converted. The
    // unit's corner maps to 0 and its far border to the extent; points of a chain lie in the unit
    // or on its border, so nothing is clamped.
    const int64_t rx = roundDiv((int64_t{p.x} - u.corner.x) * u.extentX, u.width);
    const int64_t ry = roundDiv((int64_t{p.y} - u.corner.y) * u.extentY, u.height);
    return TKRelPoint(static_cast<int>(rx), static_cast<int>(ry));
}

// Side of the unit a point on its border lies on, -1 inside.
int sideOf(const CTKPoint256& p, const UnitGeometry& u) {
    // Sides are numbered 0 for the greater x, 1 for the greater y, 2 for the smaller x and 3 for
    // the smaller y. The same crossing has side 0 in one unit and 2 in its neighbour.
    if (int64_t{p.x} == u.corner.x + u.width) return 0;
    if (int64_t{p.y} == u.corner.y + u.height) return 1;
    if (p.x == u.corner.x) return 2;
    if (p.y == u.corner.y) return 3;
    return -1;
}

// Where an entry's link leaves its node on the road: to find the described point next to it.
struct EntryTrace {
    int road = 0;
    int refined = 0;  // index of the node in the road's refined points
    int step = 1;     // +1 along the road, -1 against it
};

// Lookups needed while a level is built and tied, but not part of the model. nodesAt and traces
// run parallel to the level's units, and traces also to the nodes and their entries, so whatever
// adds one of those must add here too.
struct LevelWork {
    std::unordered_map<uint64_t, int> unitIndex;                     // (x, y) cell key -> unit
    std::vector<std::unordered_map<uint64_t, int>> nodesAt;          // per unit: point -> node
    std::vector<std::vector<std::vector<EntryTrace>>> traces;        // per unit, node, entry
    std::vector<std::vector<std::pair<int, int>>> roadChains;        // per road: {unit, chain}
};

// Finds the heading from the first point that differs from the start. Rounding to the unit's grid
// can merge neighbours, and two equal points give no angle. `stop` is included; when all points
// coincide the sector is 0.
int sectorOfPoints(const std::vector<TKRelPoint>& points, int from, int step, int stop) {
    for (int i = from + step; step > 0 ? i <= stop : i >= stop; i += step) {
        if (!points[static_cast<size_t>(i)].opSamePoint(points[static_cast<size_t>(from)])) {
            return headingSector(points[static_cast<size_t>(from)].opGetAngle(points[static_cast<size_t>(i)]));
        }
    }
    return 0;
}

}  // namespace

// Splits the circle into 32 sectors centred on their directions, so the last half sector wraps to
// 0. A quarter turn gives 8.5, cut to 8; 6.2 radians gives about 32.07, cut to 32 and wrapped to
// 0. The angle must not be negative, as the cast cuts towards zero.
int headingSector(double angle) {
    const int s = static_cast<int>(angle / (2 * kPi) * 32 + 0.5);
    return s % 32;
}

int RoadLevelModel::unitIndex(const CTKUnitCode& code) const {
    if (code.mask != mask) return -1;
    const auto it = unitLookup.find({code.x, code.y});
    return it == unitLookup.end() ? -1 : it->second;
}

RoadNetworkModel buildRoadModel(const RoadNetworkDescription& d) {
    if (d.levels.empty()) refuse("no levels");
    for (size_t l = 0; l < d.levels.size(); ++l) {
        const uint32_t m = d.levels[l];
        // A level is a single mask bit, and the finest has the highest: {0x01000000, 0x00100000}
        // passes and the reverse order is refused. The ties further down rely on level l + 1 being
        // the coarser one.
        if (!std::has_single_bit(m) || m < 0x00010000u) refuse("level " + std::to_string(l) + " is not a scale of groups 1 to 4");
        if (l > 0 && m >= d.levels[l - 1]) refuse("level " + std::to_string(l) + " is not coarser than the level before");
    }
    if (d.chainEntryWidth != 1 && d.chainEntryWidth != 2 && d.chainEntryWidth != 4) refuse("chain table entry width must be 1, 2 or 4");
    const int topLevel = static_cast<int>(d.levels.size()) - 1;
    for (size_t r = 0; r < d.roads.size(); ++r) {
        const RoadDescription& road = d.roads[r];
        const std::string name = "road " + std::to_string(r);
        // These ranges are the widths of the packed fields: class and kind share one byte with
        // four bits each, width class and one-way code take two bits each. A larger value would
        // spill into its neighbour.
        if (road.roadClass < 0 || road.roadClass > 15) refuse(name + ": road class outside 0-15");
        if (road.linkKind < 0 || road.linkKind > 15) refuse(name + ": link kind outside 0-15");
        if (road.widthClass < 0 || road.widthClass > 3) refuse(name + ": width class outside 0-3");
        if (road.oneWay < 0 || road.oneWay > 3) refuse(name + ": one-way code outside 0-3");
        if (road.topLevel < 0 || road.topLevel > topLevel) refuse(name + ": top level outside the levels");
    }

    RoadNetworkModel model;
    const Grid finest = gridOf(d.levels[0]);
    std::vector<std::vector<int>> originals(d.roads.size());
    model.refinedRoads.resize(d.roads.size());
    // The roads are cut once, at the finest borders, and all levels use the same points. A refined
    // index therefore means the same position on each level, which is what the ties between levels
    // compare.
    for (size_t r = 0; r < d.roads.size(); ++r) refineRoad(d.roads[r], r, finest, model.refinedRoads[r], originals[r]);

    std::vector<LevelWork> work(d.levels.size());
    for (size_t l = 0; l < d.levels.size(); ++l) {
        const uint32_t mask = d.levels[l];
        // This reference holds for the current pass only; the next emplace_back may move the
        // levels.
        RoadLevelModel& level = model.levels.emplace_back();
        level.mask = mask;
        LevelWork& w = work[l];
        w.roadChains.resize(d.roads.size());

        // Points shared by roads of this level, and the described nodes.
        std::unordered_map<uint64_t, int> occurrences;
        // Counts how often roads of this level pass each point. Roads whose top level is finer are
        // left out, so a crossing with a minor road is a node on the fine level but may be a plain
        // point on a coarser one.
        for (size_t r = 0; r < d.roads.size(); ++r) {
            if (d.roads[r].topLevel < static_cast<int>(l)) continue;
            for (const CTKPoint256& p : model.refinedRoads[r]) ++occurrences[pointKey(p)];
        }
        std::unordered_map<uint64_t, const NodeDescription*> described;
        for (const NodeDescription& n : d.nodes) {
            // Checked on the finest level alone, where every road is present. Further up the road
            // may be missing, and the described node then simply matches no point.
            if (l == 0 && occurrences.find(pointKey(n.at)) == occurrences.end()) refuse("the node at " + where(n.at) + " lies on no road point");
            described[pointKey(n.at)] = &n;
        }
        // A count above 1 means two roads meet or one road returns to the point. Described points
        // are nodes even in the middle of a single road.
        auto isNodePoint = [&](const CTKPoint256& p) {
            const uint64_t k = pointKey(p);
            return occurrences[k] > 1 || described.count(k) != 0;
        };

        // Answers the unit under a point and creates it on first use, together with its entries in
        // the parallel lookups. Creating one can move level.units, so references to units must be
        // taken after this call.
        auto unitOf = [&](const CTKPoint256& p) -> int {
            const CTKUnitCode code(p, mask);
            const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(code.x)) << 32) | static_cast<uint32_t>(code.y);
            const auto it = w.unitIndex.find(key);
            if (it != w.unitIndex.end()) return it->second;
            const int index = static_cast<int>(level.units.size());
            w.unitIndex.emplace(key, index);
            level.unitLookup[{code.x, code.y}] = index;
            RoadLevelModel::Unit& unit = level.units.emplace_back();
            unit.code = code;
            const UnitGeometry g = geometryOf(code);
            unit.extentX = g.extentX;
            unit.extentY = g.extentY;
            w.nodesAt.emplace_back();
            w.traces.emplace_back();
            return index;
        };

        for (size_t r = 0; r < d.roads.size(); ++r) {
            const RoadDescription& road = d.roads[r];
            if (road.topLevel < static_cast<int>(l)) continue;
            const std::vector<CTKPoint256>& q = model.refinedRoads[r];
            // Remembers the border node through which this road left its last unit, so that the
            // next chain can be joined to it. Reset for each road.
            int previousBorderUnit = -1, previousBorderNode = -1;
            size_t a = 0;
            while (a + 1 < q.size()) {
                // The midpoint decides the unit because a segment's ends may lie on a border. No
                // segment crosses a border after refineRoad, so the midpoint stands for all of it.
                const CTKPoint256 mid0(static_cast<int32_t>((int64_t{q[a].x} + q[a + 1].x) >> 1),
                                       static_cast<int32_t>((int64_t{q[a].y} + q[a + 1].y) >> 1));
                const int u = unitOf(mid0);
                const CTKUnitCode code = level.units[static_cast<size_t>(u)].code;
                size_t b = a + 1;
                // The chain grows while the next segment stays in the same unit. On coarser levels
                // this runs over points inserted at finer borders, which then are ordinary points
                // inside the chain.
                while (b + 1 < q.size()) {
                    const CTKPoint256 mid(static_cast<int32_t>((int64_t{q[b].x} + q[b + 1].x) >> 1),
                                          static_cast<int32_t>((int64_t{q[b].y} + q[b + 1].y) >> 1));
                    if (CTKUnitCode(mid, mask) != code) break;
                    ++b;
                }
                // Chain q[a..b] in unit u.
                RoadLevelModel::Unit& unit = level.units[static_cast<size_t>(u)];
                const UnitGeometry g = geometryOf(unit.code);
                const int chainIndex = static_cast<int>(unit.chains.size());
                if (chainIndex >= 32767) refuse("more than 32,767 chains in a unit");
                RoadLevelModel::Chain& chain = unit.chains.emplace_back();
                chain.road = static_cast<int>(r);
                chain.roadStart = static_cast<int>(a);
                w.roadChains[r].push_back({u, chainIndex});
                for (size_t i = a; i <= b; ++i) {
                    chain.absolute.push_back(q[i]);
                    chain.points.push_back(relativeOf(q[i], g));
                }
                auto& nodesAt = w.nodesAt[static_cast<size_t>(u)];
                for (size_t i = a; i <= b; ++i) {
                    // Chain ends are always nodes, so each chain has at least two node points and
                    // one link. The encoder counts on that when it takes the first link of a
                    // chain.
                    const bool end = i == a || i == b;
                    if (!end && !isNodePoint(q[i])) continue;
                    const int side = end ? sideOf(q[i], g) : -1;
                    // A border node has one counterpart. Two roads crossing there, or a described
                    // node, would need more than it can hold.
                    if (side >= 0 && isNodePoint(q[i])) refuse("roads meet on a unit border at " + where(q[i]));
                    // A position yields one node per unit. When a second chain arrives, emplace
                    // finds the existing node and the code below only adds another occurrence to
                    // it.
                    const auto [it, added] = nodesAt.emplace(pointKey(q[i]), static_cast<int>(unit.nodes.size()));
                    if (added) {
                        // Node numbers must stay below 8,192: link records keep them in 13 bits
                        // with the entry's slot in the three bits above.
                        if (unit.nodes.size() >= 8191) refuse("more than 8,191 nodes in a unit");
                        RoadLevelModel::Node& node = unit.nodes.emplace_back();
                        node.at = q[i];
                        node.rel = chain.points[i - a];
                        if (side >= 0) {
                            node.border = true;
                            node.side = side;
                        }
                        const auto dn = described.find(pointKey(q[i]));
                        if (dn != described.end()) {
                            node.name = dn->second->name;
                            node.facilityCode = dn->second->facilityCode;
                        }
                        w.traces[static_cast<size_t>(u)].emplace_back();
                    }
                    const int id = it->second;
                    unit.nodes[static_cast<size_t>(id)].occurrences.push_back({chainIndex, static_cast<int>(i - a)});
                    chain.nodePoints.push_back(static_cast<int>(i - a));
                    chain.nodes.push_back(id);
                    // The chain begins on a border, so its first node and the last node of the
                    // chain before it are one crossing seen from two units. Each is told the
                    // other's unit and number.
                    if (side >= 0 && i == a && previousBorderUnit >= 0) {
                        auto& here = unit.nodes[static_cast<size_t>(id)];
                        auto& there = level.units[static_cast<size_t>(previousBorderUnit)].nodes[static_cast<size_t>(previousBorderNode)];
                        here.counterpartUnit = previousBorderUnit;
                        here.counterpartNode = previousBorderNode;
                        there.counterpartUnit = u;
                        there.counterpartNode = id;
                    }
                    if (side >= 0 && i == b) {
                        previousBorderUnit = u;
                        previousBorderNode = id;
                    }
                }
                // Links between consecutive node points.
                for (size_t k = 0; k + 1 < chain.nodePoints.size(); ++k) {
                    const int p0 = chain.nodePoints[k], p1 = chain.nodePoints[k + 1];
                    const int n0 = chain.nodes[k], n1 = chain.nodes[k + 1];
                    // A loop without a node in between would put both ends into one node. A
                    // described node on the loop splits it into two links.
                    if (n0 == n1) refuse("a link of road " + std::to_string(r) + " starts and ends at one node, at " + where(q[a + static_cast<size_t>(p0)]));
                    const int number = static_cast<int>(unit.links.size());
                    if (number >= 16383) refuse("more than 16,383 links in a unit");
                    RoadLevelModel::Link link;
                    link.first = n0;
                    link.second = n1;
                    link.roadClass = road.roadClass;
                    link.linkKind = road.linkKind;
                    link.widthClass = road.widthClass;
                    link.oneWay = road.oneWay;
                    link.chain = chainIndex;
                    link.firstPoint = p0;
                    link.lastPoint = p1;
                    link.road = static_cast<int>(r);
                    double metres = 0;
                    const TKRelPoint range(unit.extentX, unit.extentY);
                    // Measures the points after rounding to the unit's grid, so the length agrees
                    // with the geometry that is written. The sum is rounded to whole metres, 120.5
                    // becoming 121, and has to fit 16 bits.
                    for (int i = p0; i < p1; ++i) {
                        const TKAbsPoint s(unit.code.opGetAbsPoint(chain.points[static_cast<size_t>(i)], range));
                        const TKAbsPoint e(unit.code.opGetAbsPoint(chain.points[static_cast<size_t>(i + 1)], range));
                        metres += s.opGetDistance(e);
                    }
                    if (metres + 0.5 > 65535) refuse("a link of road " + std::to_string(r) + " is longer than 65,535 m");
                    link.length = static_cast<int>(metres + 0.5);
                    // Adds one end of the link to a node and answers its slot there. Eight is the
                    // limit because the slot has three bits in the link record and turnMask has
                    // one bit per slot. The trace is pushed with the entry, so both lists share
                    // the index.
                    auto addEntry = [&](int node, int far, int from, int step, int stop, bool against) {
                        auto& n = unit.nodes[static_cast<size_t>(node)];
                        if (n.entries.size() >= 8) refuse("more than 8 links at the node at " + where(n.at));
                        RoadLevelModel::Entry e;
                        e.link = number;
                        e.farNode = far;
                        e.heading = sectorOfPoints(chain.points, from, step, stop);
                        e.against = against;
                        n.entries.push_back(e);
                        w.traces[static_cast<size_t>(u)][static_cast<size_t>(node)].push_back(
                            {static_cast<int>(r), chain.roadStart + from, step});
                        return static_cast<int>(n.entries.size()) - 1;
                    };
                    // The same stretch is entered twice: forwards from its first node, and from
                    // its last node with the step turned round and marked as against the road.
                    link.firstEntry = addEntry(n0, n1, p0, 1, p1, false);
                    link.secondEntry = addEntry(n1, n0, p1, -1, p0, true);
                    unit.links.push_back(link);
                    chain.links.push_back(number);
                }
                // The next chain starts at the point where this one ended, so a border point is in
                // both chains, once for each unit.
                a = b;
            }
        }

        // Sides of border entries, facility tables, forbidden turns.
        for (RoadLevelModel::Unit& unit : level.units) {
            for (RoadLevelModel::Node& node : unit.nodes) {
                for (RoadLevelModel::Entry& e : node.entries) {
                    const auto& far = unit.nodes[static_cast<size_t>(e.farNode)];
                    // Runs after all roads of the level are in, because the far node must be
                    // complete. An inner far node gets 0, which is also a real side, so the value
                    // counts only for a far node on a border.
                    e.side = far.border ? far.side : 0;
                }
                if (node.facilityCode != 0) {
                    // Equal codes share one table slot. The stored index counts from 1 so that 0
                    // can mean no facility, and 511 is the largest value its nine bits hold.
                    auto it = std::find(unit.facilities.begin(), unit.facilities.end(), node.facilityCode);
                    if (it == unit.facilities.end()) {
                        if (unit.facilities.size() >= 511) refuse("more than 511 facility codes in a unit");
                        unit.facilities.push_back(node.facilityCode);
                        it = unit.facilities.end() - 1;
                    }
                    node.facilityIndex = static_cast<int>(it - unit.facilities.begin()) + 1;
                }
            }
        }
        for (const ForbiddenTurn& turn : d.forbiddenTurns) {
            const CTKUnitCode code(turn.at, mask);
            const int u = level.unitIndex(code);
            const auto found = u < 0 ? nullptr : &w.nodesAt[static_cast<size_t>(u)];
            // A missing unit and a missing node are treated alike: an error on the finest level,
            // passed over on coarser ones, where the road or the crossing may not exist.
            const auto it = found ? found->find(pointKey(turn.at)) : decltype(found->find(0)){};
            if (found == nullptr || it == found->end()) {
                if (l == 0) refuse("the forbidden turn at " + where(turn.at) + " is at no node");
                continue;
            }
            RoadLevelModel::Node& node = level.units[static_cast<size_t>(u)].nodes[static_cast<size_t>(it->second)];
            if (node.border) refuse("a forbidden turn at a unit border, " + where(turn.at));
            const auto& traces = w.traces[static_cast<size_t>(u)][static_cast<size_t>(it->second)];
            // Finds the node's entry that leads to a given neighbouring point. It walks along each
            // entry's road, steps over points inserted at borders, and compares the first
            // described point only. The index fits node.entries because traces run parallel to
            // them.
            auto entryToward = [&](const CTKPoint256& p) {
                for (size_t j = 0; j < traces.size(); ++j) {
                    const EntryTrace& t = traces[j];
                    const auto& pts = model.refinedRoads[static_cast<size_t>(t.road)];
                    const auto& orig = originals[static_cast<size_t>(t.road)];
                    for (int i = t.refined + t.step; i >= 0 && i < static_cast<int>(pts.size()); i += t.step) {
                        if (orig[static_cast<size_t>(i)] < 0) continue;
                        if (pts[static_cast<size_t>(i)].x == p.x && pts[static_cast<size_t>(i)].y == p.y) return static_cast<int>(j);
                        break;
                    }
                }
                return -1;
            };
            const int from = entryToward(turn.from);
            const int to = entryToward(turn.to);
            if (from < 0 || to < 0) {
                if (l == 0) refuse("the forbidden turn at " + where(turn.at) + " names no road point next to it");
                continue;
            }
            // The bit is set in the entry the traveller comes from, at the slot of the one he may
            // not take: from slot 0 to slot 2 sets 0x04. The opposite turn needs its own
            // description.
            node.entries[static_cast<size_t>(from)].turnMask |= static_cast<uint8_t>(1u << to);
        }
    }

    // Ties to the next coarser level.
    for (size_t l = 0; l + 1 < d.levels.size(); ++l) {
        RoadLevelModel& level = model.levels[l];
        const RoadLevelModel& upper = model.levels[l + 1];
        const LevelWork& up = work[l + 1];
        // The chain of road r one level up that holds refined point g, in the unit `u`.
        auto upperChain = [&](int r, int g, int u) -> int {
            // Searches by refined index within one unit. The unit matters because a border point
            // belongs to two chains of the same road, one on each side.
            for (const auto& [cu, c] : up.roadChains[static_cast<size_t>(r)]) {
                if (cu != u) continue;
                const auto& ch = upper.units[static_cast<size_t>(cu)].chains[static_cast<size_t>(c)];
                if (g >= ch.roadStart && g < ch.roadStart + static_cast<int>(ch.points.size())) return c;
            }
            return -1;
        };
        for (RoadLevelModel::Unit& unit : level.units) {
            // The coarser unit that contains this one. Without it no road goes on up there, and
            // nodes and links keep their initial values.
            const int U = upper.unitIndex(unit.code.opGetNewScale(upper.mask));
            if (U < 0) continue;
            const auto& upperNodes = up.nodesAt[static_cast<size_t>(U)];
            const auto& upperUnit = upper.units[static_cast<size_t>(U)];
            for (RoadLevelModel::Node& node : unit.nodes) {
                // Class 3: the same position is a node on the coarser level too, which is the
                // direct way up and is preferred to a place on a chain.
                const auto it = upperNodes.find(pointKey(node.at));
                if (it != upperNodes.end()) {
                    node.upperClass = 3;
                    node.upperNode = it->second;
                    continue;
                }
                // Class 2: the point lies on a road that goes on but is no node there, as where a
                // minor road joins. A chain starting at refined point 4 and offset 3 give 7; in an
                // upper chain starting at 2 that is point 5.
                for (const auto& [c, p] : node.occurrences) {
                    const auto& ch = unit.chains[static_cast<size_t>(c)];
                    if (d.roads[static_cast<size_t>(ch.road)].topLevel <= static_cast<int>(l)) continue;
                    const int g = ch.roadStart + p;
                    const int uc = upperChain(ch.road, g, U);
                    if (uc < 0) continue;
                    node.upperClass = 2;
                    node.upperChain = uc;
                    node.upperPoint = g - upperUnit.chains[static_cast<size_t>(uc)].roadStart;
                    break;
                }
            }
            for (RoadLevelModel::Link& link : unit.links) {
                if (d.roads[static_cast<size_t>(link.road)].topLevel <= static_cast<int>(l)) continue;
                const auto& ch = unit.chains[static_cast<size_t>(link.chain)];
                const int g0 = ch.roadStart + link.firstPoint, g1 = ch.roadStart + link.lastPoint;
                const int uc = upperChain(link.road, g0, U);
                if (uc < 0) continue;
                const auto& uch = upperUnit.chains[static_cast<size_t>(uc)];
                // Looks for the upper link that covers this one's whole range. For points 3 to 5,
                // upper links over 0 to 3 and 3 to 9 give the second. Both levels number points
                // along the road, so the direction is the same.
                for (int k : uch.links) {
                    const auto& ul = upperUnit.links[static_cast<size_t>(k)];
                    if (uch.roadStart + ul.firstPoint <= g0 && g1 <= uch.roadStart + ul.lastPoint) {
                        link.upperLink = k;
                        link.upperReversed = false;
                        break;
                    }
                }
            }
        }
    }
    return model;
}

namespace {

void put8(std::vector<uint8_t>& out, unsigned v) { out.push_back(static_cast<uint8_t>(v)); }
// Overwrites bytes that are already there, unlike the append functions. The headers are laid down
// as zeros and filled through these once the offsets are known.
void setU16(std::vector<uint8_t>& out, size_t at, uint32_t v) { geostore::writeU16BE(&out[at], static_cast<uint16_t>(v)); }
void setU32(std::vector<uint8_t>& out, size_t at, uint32_t v) { geostore::writeU32BE(&out[at], v); }
void align(std::vector<uint8_t>& out, size_t to) {
    while (out.size() % to != 0) out.push_back(0);
}

}  // namespace

RoadBlocks encodeRoadBlocks(const RoadLevelModel::Unit& unit, const RoadNetworkDescription& d) {
    // With halved offsets the 16-bit fields reach 131,070 bytes. Nothing is lost by halving,
    // because node records and link lists have lengths that are multiples of four.
    const unsigned scale = d.halvedOffsets ? 2 : 1;
    const std::string at = " in unit (" + std::to_string(unit.code.x) + ", " + std::to_string(unit.code.y) + ")";

    // Node-record area and link-list area first: chains refer to them.
    std::vector<uint8_t> nodeArea;
    std::vector<uint32_t> nodeOffsets;
    for (size_t i = 0; i < unit.nodes.size(); ++i) {
        const auto& n = unit.nodes[i];
        nodeOffsets.push_back(static_cast<uint32_t>(nodeArea.size()));
        // The facility index has nine bits: the low eight go into the next byte and the ninth
        // becomes 0x4000 here. Index 300 is written as 0x2C with that flag set.
        geostore::appendU16BE(nodeArea, static_cast<uint16_t>(i | ((n.facilityIndex & 0x100) ? 0x4000 : 0)));
        put8(nodeArea, static_cast<unsigned>(n.facilityIndex) & 0xFF);
        // Fits a byte: each occurrence brings the node at least one entry, and a node has at most
        // eight.
        put8(nodeArea, static_cast<unsigned>(n.occurrences.size()));
        for (const auto& [c, p] : n.occurrences) {
            geostore::appendU16BE(nodeArea, static_cast<uint16_t>(c));
            geostore::appendU16BE(nodeArea, static_cast<uint16_t>(p));
        }
    }
    std::vector<uint8_t> linkArea;
    std::vector<uint32_t> listOffsets;
    for (const auto& ch : unit.chains) {
        listOffsets.push_back(static_cast<uint32_t>(linkArea.size()));
        // Link count, point of the first node, then each link's number with the point where it
        // ends. Node points 0, 3 and 7 give 2, 0, link, 3, link, 7.
        geostore::appendU16BE(linkArea, static_cast<uint16_t>(ch.links.size()));
        geostore::appendU16BE(linkArea, static_cast<uint16_t>(ch.nodePoints.front()));
        for (size_t k = 0; k < ch.links.size(); ++k) {
            geostore::appendU16BE(linkArea, static_cast<uint16_t>(ch.links[k]));
            geostore::appendU16BE(linkArea, static_cast<uint16_t>(ch.nodePoints[k + 1]));
        }
    }
    const uint32_t limit = 65535u * scale;
    // Offsets only grow, so testing the last one covers them all.
    if (!nodeOffsets.empty() && nodeOffsets.back() > limit) refuse("a node-record offset above " + std::to_string(limit) + at);
    if (!listOffsets.empty() && listOffsets.back() > limit) refuse("a link-list offset above " + std::to_string(limit) + at);

    const size_t width = static_cast<size_t>(d.chainEntryWidth);
    const size_t table = 32;
    // Header and chain table are reserved as zeros; records are appended behind them and their
    // positions filled in afterwards. One-byte entries can end on an odd address, hence the
    // alignment before the 16-bit fields.
    std::vector<uint8_t> road(table + unit.chains.size() * width, 0);
    align(road, 2);
    const uint64_t entryLimit = width == 1 ? 0xFFu : width == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    for (size_t c = 0; c < unit.chains.size(); ++c) {
        const auto& ch = unit.chains[c];
        const auto& first = unit.links[static_cast<size_t>(ch.links.front())];
        // Offsets count from the start of the block, so the entry width limits its size: with
        // width 1 the last chain record must start at byte 255 or before.
        if (road.size() > entryLimit) refuse("a chain record lies beyond what a table entry of width " + std::to_string(width) + " holds" + at);
        const size_t e = table + c * width;
        if (width == 1) road[e] = static_cast<uint8_t>(road.size());
        else if (width == 2) setU16(road, e, static_cast<uint32_t>(road.size()));
        else setU32(road, e, static_cast<uint32_t>(road.size()));
        // The attributes of the first link serve for the whole chain, since all its links come
        // from one road.
        put8(road, static_cast<unsigned>(first.roadClass << 4 | first.linkKind));
        put8(road, static_cast<unsigned>(first.widthClass << 6 | (d.halvedOffsets ? 0x08 : 0) | first.oneWay));
        geostore::appendU16BE(road, static_cast<uint16_t>(listOffsets[c] / scale));
        geostore::appendU16BE(road, static_cast<uint16_t>(ch.points.size()));
        geostore::appendU16BE(road, static_cast<uint16_t>(ch.nodePoints.size()));
        size_t k = 0;
        for (size_t i = 0; i < ch.points.size(); ++i) {
            const bool isNode = k < ch.nodePoints.size() && ch.nodePoints[k] == static_cast<int>(i);
            if (isNode) ++k;
            // The top bit of x marks a node point; the coordinates themselves need 15 bits at
            // most. Node points are in ascending order, so the single index k is enough to find
            // them.
            geostore::appendU16BE(road, static_cast<uint16_t>((ch.points[i].x & 0x7FFF) | (isNode ? 0x8000 : 0)));
            geostore::appendU16BE(road, static_cast<uint16_t>(ch.points[i].y & 0x7FFF));
        }
        // One node-record offset per marked point, in the same order, so a reader can pair them by
        // counting the marks.
        for (int n : ch.nodes) geostore::appendU16BE(road, static_cast<uint16_t>(nodeOffsets[static_cast<size_t>(n)] / scale));
    }
    align(road, 4);
    // Each area's start is noted after the padding and before its bytes are added. The offsets in
    // the chain records count from these starts, not from the block.
    setU32(road, 8, static_cast<uint32_t>(road.size()));
    road.insert(road.end(), nodeArea.begin(), nodeArea.end());
    align(road, 4);
    setU32(road, 12, static_cast<uint32_t>(road.size()));
    road.insert(road.end(), linkArea.begin(), linkArea.end());
    align(road, 4);
    setU32(road, 16, static_cast<uint32_t>(road.size()));
    for (uint32_t code : unit.facilities) geostore::appendU32BE(road, code);
    setU16(road, 0, static_cast<uint32_t>(unit.chains.size()));
    setU16(road, 2, static_cast<uint32_t>(width));
    setU32(road, 4, static_cast<uint32_t>(table));
    setU16(road, 24, static_cast<uint32_t>(unit.extentX));
    setU16(road, 26, static_cast<uint32_t>(unit.extentY));
    // Extension directory, with the node names when there are any.
    const size_t directory = road.size();
    setU32(road, 28, static_cast<uint32_t>(directory));
    std::vector<std::pair<int, const std::string*>> names;
    for (size_t i = 0; i < unit.nodes.size(); ++i) {
        if (!unit.nodes[i].name.empty()) names.push_back({static_cast<int>(i), &unit.nodes[i].name});
    }
    geostore::appendU16BE(road, names.empty() ? 0 : 2);
    geostore::appendU16BE(road, 0);
    if (!names.empty()) {
        geostore::appendU32BE(road, geostore::tagBE("MDMN"));
        geostore::appendU32BE(road, 12);  // the table follows the directory's 12 bytes
        const size_t nameTable = road.size();
        geostore::appendU16BE(road, static_cast<uint16_t>(names.size()));
        geostore::appendU16BE(road, 0);
        // Where the text begins, from the start of the name table: 8 header bytes and 6 per name,
        // so 20 for two names.
        geostore::appendU32BE(road, static_cast<uint32_t>(8 + 6 * names.size()));
        std::vector<uint8_t> text;
        for (const auto& [id, name] : names) {
            // Checks where a name starts, not where it ends; the last one may run past 65,535
            // because only starts are stored.
            if (text.size() > 0xFFFF) refuse("node names longer than 65,535 bytes" + at);
            geostore::appendU16BE(road, static_cast<uint16_t>(id));
            geostore::appendU16BE(road, static_cast<uint16_t>(text.size()));
            geostore::appendU16BE(road, 0);
            text.insert(text.end(), name->begin(), name->end());
            text.push_back(0);
        }
        (void)nameTable;
        road.insert(road.end(), text.begin(), text.end());
    }

    // Network block.
    const size_t netHead = 20;
    // The 20-byte header is followed by one 32-bit offset per node. The records behind it vary in
    // length, so a node can be reached only through this table.
    std::vector<uint8_t> net(netHead + 4 * unit.nodes.size(), 0);
    setU16(net, 0, static_cast<uint32_t>(unit.nodes.size()));
    setU16(net, 2, 4);
    setU32(net, 4, static_cast<uint32_t>(netHead));
    for (size_t i = 0; i < unit.nodes.size(); ++i) {
        const auto& n = unit.nodes[i];
        setU32(net, 20 + 4 * i, static_cast<uint32_t>(net.size()));
        put8(net, (n.border ? 0x80u : 0u) | static_cast<unsigned>(n.upperClass) << 4);
        put8(net, static_cast<unsigned>(n.entries.size()));
        for (const auto& e : n.entries) {
            // The far node's side sits above its number: node 5 on side 2 becomes 0x8005. The
            // limit on nodes per unit keeps the number clear of these bits.
            geostore::appendU16BE(net, static_cast<uint16_t>(e.farNode | e.side << 14));
            geostore::appendU16BE(net, static_cast<uint16_t>(e.link));
            put8(net, static_cast<unsigned>(e.heading) | (e.against ? 0x40u : 0u));
            put8(net, e.turnMask);
        }
        if (n.border) {
            geostore::appendU16BE(net, n.counterpartNode < 0 ? 0xFFFF : static_cast<uint16_t>(n.counterpartNode | ((n.side & 3) << 14)));
        }
        // The fields after the entries depend on the flags in the record's first byte, so their
        // order and conditions must match what a reader derives from it. A border node of class 3
        // with one entry takes 2 + 6 + 2 + 2 = 12 bytes.
        if (n.upperClass == 3) geostore::appendU16BE(net, static_cast<uint16_t>(n.upperNode));
        if (n.upperClass == 2) {
            geostore::appendU16BE(net, static_cast<uint16_t>(n.upperChain));
            geostore::appendU16BE(net, static_cast<uint16_t>(n.upperPoint));
        }
    }
    align(net, 4);
    setU16(net, 8, static_cast<uint32_t>(unit.links.size()));
    setU32(net, 12, static_cast<uint32_t>(net.size()));
    // Link records are 12 bytes each and have no offset table: link n is at the table's start plus
    // 12n, so the order must stay that of unit.links.
    for (const auto& link : unit.links) {
        // Node number in the low 13 bits, slot of the link's entry at that node above them: node 5
        // with slot 3 is 0x6005.
        geostore::appendU16BE(net, static_cast<uint16_t>(link.first | link.firstEntry << 13));
        geostore::appendU16BE(net, static_cast<uint16_t>(link.second | link.secondEntry << 13));
        put8(net, static_cast<unsigned>(link.roadClass << 4 | link.linkKind));
        put8(net, static_cast<unsigned>(link.widthClass << 6 | link.oneWay));
        geostore::appendU16BE(net, static_cast<uint16_t>(link.length));
        geostore::appendU16BE(net, static_cast<uint16_t>(link.chain));
        geostore::appendU16BE(net, link.upperLink < 0 ? 0xFFFF : static_cast<uint16_t>(link.upperLink | (link.upperReversed ? 0x8000 : 0)));
    }
    return {std::move(road), std::move(net)};
}

RoadNetworkModel writeRoadNetwork(MapFolderBuilder& builder, const RoadNetworkDescription& d) {
    // Built before the builder is touched, so a description refused here leaves the builder as it
    // was.
    RoadNetworkModel model = buildRoadModel(d);
    // The route search hands over to the next coarser scale of the BML mask: no other scale may
    // lie between two road levels there.
    uint32_t between = 0;
    // Collects the bits from the coarsest road level up to the finest. For 0x00100000 and
    // 0x01000000 that is 0x01F00000, which is cleared before the two levels are set again. A later
    // addPolylines or addAreas at a scale in between would set its bit anew. The test for 0 ends
    // the loop when the top bit is shifted out.
    for (uint32_t bit = d.levels.back(); bit != 0 && bit <= d.levels.front(); bit <<= 1) between |= bit;
    uint32_t levels = 0;
    for (uint32_t m : d.levels) levels |= m;
    builder.bmlMask = (builder.bmlMask & ~between) | levels;
    builder.existMask |= levels;
    for (const RoadLevelModel& level : model.levels) {
        for (const RoadLevelModel::Unit& unit : level.units) {
            // The encoder can refuse as well, for offsets or names too long. By then the masks and
            // any units before this one are already in the builder.
            RoadBlocks blocks = encodeRoadBlocks(unit, d);
            MapSubUnit& sub = builder.unit(unit.code);
            // Replaces road and network data the unit may have had; its objects and rasters stay.
            sub.road = std::move(blocks.road);
            sub.network = std::move(blocks.network);
            // The drawing reads the same chains as its road records: the map shows what is routed.
            sub.roadDrawingTag = d.drawingTag;
        }
    }
    return model;
}

RoadNetworkDescription crossRoads(const CTKPoint256& origin, uint32_t level) {
    const auto at = [&](int32_t x, int32_t y) { return CTKPoint256(origin.x + x, origin.y + y); };
    RoadNetworkDescription d;
    d.levels = {level};
    // Both roads list the point at (5000, 4000), and that shared point makes the crossing a node.
    // When all points fall into one unit the model has five nodes and four links. The origin must
    // keep the points off the unit borders, or refineRoad and buildRoadModel may refuse the roads.
    RoadDescription across, upDown;
    across.points = {at(1000, 4000), at(5000, 4000), at(9000, 4000)};
    across.roadClass = 6;
    upDown.points = {at(5000, 1000), at(5000, 4000), at(5000, 7000)};
    upDown.roadClass = 6;
    d.roads = {across, upDown};
    return d;
}

}  // namespace torvek_testing
