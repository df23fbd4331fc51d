// Route search on synthetic grids of about 10^3 to 10^6 links, between the same start and goal
// links: the route-object path finder on a route of two nodes, the leg search over the hierarchy, one level search over the finest level alone (mode
// 0, the area over the whole grid), and a plain Dijkstra with a binary heap over the finest
// level's directed links.
//
// What each time includes:
// - route: making the two-node route, a fresh 4 MB work buffer, the whole route computation
//   (opComputePath: the leg search as below, the route assembly into route nodes, sound codes,
//   highway names and toll) and opGetTripObject handing out the new route, released after;
// - path finder: the same up to the end of the hierarchy search (the route assembly is left out:
//   the leg ends at the search objects);
// - leg search: a fresh 4 MB work buffer, road matching of both points scale by scale, the level
//   choice, every level search of the hierarchy with their network blocks read and checked from
//   the map files (page cache), up to the end of the hierarchy search (no route assembly);
// - level search: a fresh 4 MB work buffer and search head, the unit grid, reading and checking
//   every network block the search reaches from the map files (page cache), the search and the
//   path records;
// - Dijkstra: the search alone, over a graph already in memory (built from the builder's model
//   before any timing).
// The timed loops run the corner pair or the first 20 random pairs. Each map is written once by
// the builder before any timing. Counters, outside the timing: the searches that failed with a
// code; for the leg search and the path finder the hierarchy's own total over the finest
// level's optimum (`own_cost_ratio`: coarser links, without the turns at the crossings it
// passes, so it may read below 1); for the whole route, over all 200 random pairs, the returned
// route re-costed on the finest level (turn costs included) over the finest level's optimum
// between the same candidates (`ratio_mean`, `ratio_worst` and the pair it belongs to), the
// routes that take a turn only the finest level forbids (`forbidden_turns`, costed with the
// turn masks set aside) and the routes that do not follow the finest level's links at all
// (`off_network`); and the legs the search repaired on the finest level because their coarser
// levels' route took a turn only the finest level forbids (`repaired`; `top_level` stays the
// level the hierarchy reached).
#include "bench/bench_temp.h"
#include "geofetch/tkcontrol/ctl_core.h"
#include "geostore/geometry/mom_point_array.h"
#include "geostore/path_cond.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/route.h"
#include "pathcore/leg_search.h"
#include "pathcore/path_find2.h"
#include "pathcore/route_head.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/roadnet/grid_network.h"
#include "testing/roadnet/route_reference.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <queue>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace torvek_testing;

constexpr size_t kTimedPairs = 20;   // random pairs in the timed loops
constexpr int kQualityPairs = 200;  // random pairs whose whole routes are re-costed

// The finest level's directed links in arrays: link i = (unit, node, entry) in model order.
struct Graph {
    std::vector<size_t> firstOfNode;          // per unit, per node: index of its entry 0
    std::vector<size_t> unitStart;            // per unit: index into firstOfNode
    size_t links = 0;
    size_t id(int unit, int node, int entry) const {
        return firstOfNode[unitStart[static_cast<size_t>(unit)] + static_cast<size_t>(node)] + static_cast<size_t>(entry);
    }
};

struct Case {
    GridNetwork grid;
    RoadNetworkModel model;
    std::unique_ptr<TKCtlCore> core;
    Graph graph;
    TKPathCond conditions;
    std::vector<std::pair<std::vector<STransLink>, std::vector<STransLink>>> pairs;  // [0] corner to corner
    std::vector<std::pair<CTKPoint256, CTKPoint256>> points;  // the matched positions of the pairs
};

// The position of a candidate on its link (its chain point and fraction), absolute.
CTKPoint256 positionOf(const RoadLevelModel& level, const STransLink& c) {
    const auto& u = level.units[static_cast<size_t>(level.unitIndex(c.unit))];
    const auto& ch = u.chains[c.words[STransLink::kChain]];
    const TKRelPoint a = ch.points[c.words[STransLink::kPoint]], b = ch.points[c.words[STransLink::kPoint] + 1u];
    const int f = c.words[STransLink::kFraction];
    const TKRelPoint p(((b.x - a.x) * f + a.x * 100) / 100, ((b.y - a.y) * f + a.y * 100) / 100);
    return u.code.opGetAbsPoint(p, TKRelPoint(u.extentX, u.extentY));
}

std::filesystem::path workDir() {
    static std::filesystem::path dir = [] {
        std::filesystem::path p = torvek_bench::makeTempDir("pathcore-bench");
        setenv("TORVEK_HOME", p.c_str(), 1);
        return p;
    }();
    return dir;
}

// The link of the level whose first node lies nearest to the corner (sign -1: south-west).
std::pair<int, int> cornerLink(const RoadLevelModel& level, int sign) {
    std::pair<int, int> best{0, 0};
    int64_t bestValue = INT64_MAX;
    for (size_t u = 0; u < level.units.size(); ++u) {
        for (size_t k = 0; k < level.units[u].links.size(); ++k) {
            const auto& at = level.units[u].nodes[static_cast<size_t>(level.units[u].links[k].first)].at;
            const int64_t value = sign * -(int64_t{at.x} + at.y);
            if (value < bestValue) {
                bestValue = value;
                best = {static_cast<int>(u), static_cast<int>(k)};
            }
        }
    }
    return best;
}

std::vector<STransLink> candidates(const RoadLevelModel& level, std::pair<int, int> at, bool goal) {
    const auto& link = level.units[static_cast<size_t>(at.first)].links[static_cast<size_t>(at.second)];
    return candidatesOnLink(level, at.first, at.second, link.firstPoint, 50, goal, 0);
}

void buildCase(Case& c, const GridNetworkOptions& o, const std::string& name);

Case& caseOf(int links) {
    static std::map<int, std::unique_ptr<Case>> cases;
    auto& slot = cases[links];
    if (slot) return *slot;
    slot = std::make_unique<Case>();
    GridNetworkOptions o = gridOptionsForLinks(links, 2024);
    // 16 grid lines a side to a finest unit of about 1.4 by 1.2 km: crossings every 90 m or so,
    // and every fourth line a major road on the next level.
    o.linesPerUnit = 16;
    buildCase(*slot, o, "grid" + std::to_string(links));
    return *slot;
}

// A network whose coarsest level still needs far more than 256 units between its corners: 10^6
// links, 4 grid lines a side to a finest unit, two levels (the coarser of 44 x 44 units).
Case& wideCase() {
    static std::unique_ptr<Case> slot;
    if (slot) return *slot;
    slot = std::make_unique<Case>();
    GridNetworkOptions o = gridOptionsForLinks(1000000, 2024);
    o.linesPerUnit = 4;
    o.levels = {0x08000000, 0x02000000};
    buildCase(*slot, o, "wide");
    return *slot;
}

void buildCase(Case& c, const GridNetworkOptions& o, const std::string& name) {
    c.grid = makeGridNetwork(o);
    MapFolderBuilder builder;
    c.model = writeRoadNetwork(builder, c.grid.description);
    const auto folder = workDir() / name;
    builder.write(folder);
    c.core = std::make_unique<TKCtlCore>(16);
    c.core->opInitialize(folder.string().c_str(), true);
    c.core->opSelectMap(0);
    c.conditions.opCreateCost();
    const RoadLevelModel& level = c.model.levels[0];
    for (const auto& u : level.units) {
        c.graph.unitStart.push_back(c.graph.firstOfNode.size());
        for (const auto& n : u.nodes) {
            c.graph.firstOfNode.push_back(c.graph.links);
            c.graph.links += n.entries.size();
        }
    }
    c.pairs.push_back({candidates(level, cornerLink(level, -1), false), candidates(level, cornerLink(level, 1), true)});
    std::mt19937 random(7);
    for (int p = 0; p < kQualityPairs; ++p) {
        const int su = static_cast<int>(random() % level.units.size());
        const int gu = static_cast<int>(random() % level.units.size());
        const int sl = static_cast<int>(random() % level.units[static_cast<size_t>(su)].links.size());
        const int gl = static_cast<int>(random() % level.units[static_cast<size_t>(gu)].links.size());
        c.pairs.push_back({candidates(level, {su, sl}, false), candidates(level, {gu, gl}, true)});
    }
    for (const auto& [starts, goals] : c.pairs) c.points.push_back({positionOf(level, starts[0]), positionOf(level, goals[0])});
}

// The plain Dijkstra, with the search's rules: seed costs, link cost of the link left behind
// plus the turn cost, one-way codes and forbidden turns, border crossings without a turn cost.
int64_t dijkstra(const Case& c, const std::vector<STransLink>& starts, const std::vector<STransLink>& goals,
                 std::vector<int64_t>& dist, std::vector<uint8_t>& done) {
    const RoadLevelModel& level = c.model.levels[0];
    const ReferenceSearch rules(level, c.conditions);
    std::fill(dist.begin(), dist.end(), INT64_MAX);
    std::fill(done.begin(), done.end(), 0);
    using Item = std::pair<int64_t, uint32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> heap;
    std::vector<int64_t> remaining(8, -1);
    std::vector<std::pair<size_t, int64_t>> goalLinks;
    for (const auto& s : starts) {
        if (!s.active) continue;
        const int u = level.unitIndex(s.unit);
        const auto& link = level.units[static_cast<size_t>(u)].links[s.words[STransLink::kLink]];
        const bool fromFirst = s.words[STransLink::kTailNode] == link.first;
        const size_t i = c.graph.id(u, fromFirst ? link.first : link.second, fromFirst ? link.firstEntry : link.secondEntry);
        if (dist[i] != INT64_MAX) continue;
        dist[i] = rules.linkCost(link, static_cast<int32_t>(s.measure)) - rules.linkCost(link, 0);
        heap.push({dist[i], static_cast<uint32_t>(i)});
    }
    for (const auto& g : goals) {
        if (!g.active) continue;
        const int u = level.unitIndex(g.unit);
        const auto& link = level.units[static_cast<size_t>(u)].links[g.words[STransLink::kLink]];
        const bool tailFirst = g.words[STransLink::kTailNode] == link.first;
        goalLinks.push_back({c.graph.id(u, tailFirst ? link.second : link.first, tailFirst ? link.secondEntry : link.firstEntry),
                             rules.linkCost(link, static_cast<int32_t>(g.measure))});
    }
    // Node and entry of an index, found back through the unit tables.
    int64_t best = -1;
    size_t goalsLeft = goalLinks.size();
    // Reverse lookup tables built once per call would cost more than the search; walk instead.
    std::vector<std::tuple<int, int, int>> where;  // filled lazily below
    (void)where;
    while (!heap.empty() && goalsLeft > 0) {
        const auto [d, i] = heap.top();
        heap.pop();
        if (done[i]) continue;
        done[i] = 1;
        for (const auto& [g, rest] : goalLinks) {
            if (g == i) {
                --goalsLeft;
                if (best < 0 || d + rest < best) best = d + rest;
            }
        }
        if (best >= 0 && d > best) break;
        // Find (unit, node, entry) of i: binary search in the prefix tables.
        const auto nodeIt = std::upper_bound(c.graph.firstOfNode.begin(), c.graph.firstOfNode.end(), i) - 1;
        const size_t flat = static_cast<size_t>(nodeIt - c.graph.firstOfNode.begin());
        const auto unitIt = std::upper_bound(c.graph.unitStart.begin(), c.graph.unitStart.end(), flat) - 1;
        const int unit = static_cast<int>(unitIt - c.graph.unitStart.begin());
        const int node = static_cast<int>(flat - *unitIt);
        const int entry = static_cast<int>(i - *nodeIt);
        const auto& un = level.units[static_cast<size_t>(unit)];
        const auto& e = un.nodes[static_cast<size_t>(node)].entries[static_cast<size_t>(entry)];
        const auto& link = un.links[static_cast<size_t>(e.link)];
        const auto& far = un.nodes[static_cast<size_t>(e.farNode)];
        auto relax = [&](int nu, int nn, int nj, int64_t cost) {
            const auto& nunit = level.units[static_cast<size_t>(nu)];
            const auto& nl = nunit.links[static_cast<size_t>(nunit.nodes[static_cast<size_t>(nn)].entries[static_cast<size_t>(nj)].link)];
            if (nl.oneWay == 3 || nl.roadClass == 7) return;
            if (nn == nl.first ? nl.oneWay == 2 : nl.oneWay == 1) return;
            const size_t k = c.graph.id(nu, nn, nj);
            if (done[k] || cost >= dist[k]) return;
            dist[k] = cost;
            heap.push({cost, static_cast<uint32_t>(k)});
        };
        if (far.entries.size() <= 1) {
            if (!far.border || far.counterpartUnit < 0) continue;
            const auto& other = level.units[static_cast<size_t>(far.counterpartUnit)].nodes[static_cast<size_t>(far.counterpartNode)];
            for (size_t j = 0; j < other.entries.size(); ++j) {
                relax(far.counterpartUnit, far.counterpartNode, static_cast<int>(j), d + rules.linkCost(link, 0));
            }
            continue;
        }
        const int arrival = e.farNode == link.second ? link.secondEntry : link.firstEntry;
        const auto& a = far.entries[static_cast<size_t>(arrival)];
        const int64_t base = d + rules.linkCost(link, 0);
        for (size_t j = 0; j < far.entries.size(); ++j) {
            if (static_cast<int>(j) == arrival || (a.turnMask & (1u << j))) continue;
            relax(unit, e.farNode, static_cast<int>(j), base + c.conditions.turnCosts[(far.entries[j].heading - a.heading + 32) % 32]);
        }
    }
    return best;
}

struct Outcome {
    int code = 0;
    int64_t cost = -1;
};

Outcome levelSearch(const Case& c, const std::vector<STransLink>& starts, const std::vector<STransLink>& goals) {
    const RoadLevelModel& level = c.model.levels[0];
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const auto& u : level.units) {
        x0 = std::min(x0, u.code.x);
        y0 = std::min(y0, u.code.y);
        x1 = std::max(x1, u.code.x);
        y1 = std::max(y1, u.code.y);
    }
    const int32_t cells = level.units[0].code.UnitCells();
    std::vector<uint8_t> buffer(4 << 20);
    std::vector<STransLink> s = starts, g = goals;
    SRouteHead head;
    head.controller = c.core.get();
    head.conditions = &c.conditions;
    head.fnSetArea(CTKUnitCode(x0, y0, level.mask), (x1 - x0) / cells + 1, (y1 - y0) / cells + 1);
    head.pool.opAttachBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
    head.pool.opSetHandleCount(256);
    head.startSeeds = s;
    head.goalSeeds = g;
    Outcome o;
    o.code = head.fnSearchLevel(0);
    o.cost = o.code == 0 ? head.bestCost : -1;
    return o;
}

// The leg search between the pair's points; its total cost at the top, the candidates it
// matched (for the Dijkstra between the same links), and its code.
struct LegOutcome {
    int code = 0;
    int64_t cost = -1;
    int level = -1;     // the top level of the hierarchy search
    bool repaired = false;  // the leg was repaired on the finest level
    int points = 0;  // of the whole route
    std::vector<STransLink> starts, goals;
    std::vector<CTKPoint256> polyline;  // of the whole route
};

LegOutcome pathFinderSearch(const Case& c, size_t p);
LegOutcome pathFinderRoute(const Case& c, size_t p);

LegOutcome legSearch(const Case& c, size_t p) {
    std::vector<uint8_t> buffer(4 << 20);
    TKLegSearch leg(*c.core, c.conditions);
    leg.opSetWorkBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
    LegOutcome o;
    leg.onSearched = [&](const SRouteHead& top, SRouteHead* const*, SRouteHead* const*, int level) {
        o.cost = top.bestCost;
        o.level = top.hierarchyLevel >= 0 ? top.hierarchyLevel : level;
        o.repaired = top.hierarchyLevel >= 0;
    };
    o.code = leg.fnFindPtoP(c.points[p].first, c.points[p].second);
    if (leg.startLevel == 0 && leg.goalLevel == 0) {
        o.starts.assign(leg.startCandidates, leg.startCandidates + leg.startCount);
        o.goals.assign(leg.goalCandidates, leg.goalCandidates + leg.goalCount);
    }
    return o;
}

// The path finder's view of a leg: the candidates it matched. With `searchOnly` a leg ends at its
// search objects, without the route assembly.
class Finder : public TKPathFind2 {
public:
    using TKPathFind2::TKPathFind2;
    using TKPathFind2::goalCandidates_;
    using TKPathFind2::goalCount_;
    using TKPathFind2::goalLevel_;
    using TKPathFind2::startCandidates_;
    using TKPathFind2::startCount_;
    using TKPathFind2::startLevel_;
    bool searchOnly = false;

protected:
    int fnCreateRoute(const SRouteHead& top, SRouteHead* const* startHeads, SRouteHead* const* goalHeads, int level,
                      const CTKPoint256& s, const CTKPoint256& g) override {
        if (!searchOnly) return TKPathFind2::fnCreateRoute(top, startHeads, goalHeads, level, s, g);
        if (onSearched) onSearched(top, startHeads, goalHeads, level);
        return PNOERROR;
    }
};

// The same leg through the route-object path finder: a route of the two nodes (start to be
// calculated) with the case's conditions, a fresh 4 MB work buffer, the route computation up to
// the end of the hierarchy search, or (`whole`) the whole computation and the new route.
LegOutcome pathFinderLeg(const Case& c, size_t p, bool whole) {
    std::vector<uint8_t> buffer(4 << 20);
    auto* points = new CMomPointArray();
    points->AutoDelete(true);
    for (const CTKPoint256& at : {c.points[p].first, c.points[p].second}) {
        auto* node = new CMomRouteNode(at.x, at.y, 0, 3000, 0, 6, 0, 0, 0, 0, 0);
        node->SetIsNode(1);
        node->SetIsFixed(1);
        node->SetToBeCalcToNextNode(points->GetSize() == 0);
        points->Add(node);
    }
    auto* route = new CMomRoute(points, 0);
    route->GetPathCond() = c.conditions;
    Finder finder(*c.core);
    finder.searchOnly = !whole;
    finder.opSetWorkBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
    LegOutcome o;
    bool searched = false;
    finder.onSearched = [&](const SRouteHead& top, SRouteHead* const*, SRouteHead* const*, int level) {
        o.cost = top.bestCost;
        o.level = top.hierarchyLevel >= 0 ? top.hierarchyLevel : level;
        o.repaired = top.hierarchyLevel >= 0;
        searched = true;
    };
    const TKPathError e = finder.opComputePath(route);
    o.code = e.opGetCount() == 1 ? e[0] : PUNKNOWN;
    if (whole) {
        CMomRoute* result = finder.opGetTripObject();
        if (result == nullptr && o.code == 0) o.code = PUNKNOWN;
        o.points = result ? result->GetPointCount() : 0;
        for (int i = 0; i < o.points; ++i) {
            if (const auto* point = dynamic_cast<CMomLongPoint*>((*result)[i])) o.polyline.emplace_back(point->GetX(), point->GetY());
        }
        if (result) result->Release();
    } else if (searched) {
        o.code = 0;  // the search succeeded; the leg went no further
    }
    if (o.code == 0 && finder.startLevel_ == 0 && finder.goalLevel_ == 0) {
        o.starts.assign(finder.startCandidates_, finder.startCandidates_ + finder.startCount_);
        o.goals.assign(finder.goalCandidates_, finder.goalCandidates_ + finder.goalCount_);
    }
    route->Release();
    return o;
}

LegOutcome pathFinderSearch(const Case& c, size_t p) { return pathFinderLeg(c, p, false); }
LegOutcome pathFinderRoute(const Case& c, size_t p) { return pathFinderLeg(c, p, true); }

void runLegs(benchmark::State& state, bool corner, LegOutcome (*legSearch)(const Case&, size_t) = &legSearch) {
    const Case& c = caseOf(static_cast<int>(state.range(0)));
    std::vector<int64_t> dist(c.graph.links);
    std::vector<uint8_t> done(c.graph.links);
    const size_t first = corner ? 0 : 1;
    const size_t last = corner ? 1 : 1 + kTimedPairs;
    const bool whole = legSearch == &pathFinderRoute;
    // Whole routes are judged over all random pairs, the searches alone over the timed ones.
    const size_t checked = corner || !whole ? last : c.pairs.size();
    for (auto _ : state) {
        for (size_t p = first; p < last; ++p) benchmark::DoNotOptimize(legSearch(c, p).cost);
    }
    int failures = 0, compared = 0, lastCode = 0, offNetwork = 0, forbiddenTurns = 0, oneWayAgainst = 0, judged = 0;
    int turnBacks = 0;
    int repaired = 0;
    double ratio = 0, levels = 0, points = 0, recosted = 0, worst = 0;
    size_t worstPair = 0;
    int worstLevel = -1;
    int64_t worstOptimum = 0;
    for (size_t p = first; p < checked; ++p) {
        const LegOutcome o = legSearch(c, p);
        if (o.code != 0) {
            ++failures;
            lastCode = o.code;
            continue;
        }
        levels += o.level;
        points += o.points;
        repaired += o.repaired ? 1 : 0;
        const std::vector<STransLink>& starts = o.starts.empty() ? c.pairs[p].first : o.starts;
        const std::vector<STransLink>& goals = o.starts.empty() ? c.pairs[p].second : o.goals;
        // The optimum between the same candidates is the same in every repetition.
        static std::map<std::tuple<const Case*, size_t, bool>, int64_t> optima;
        const auto key = std::make_tuple(&c, p, o.starts.empty());
        auto known = optima.find(key);
        if (known == optima.end()) known = optima.emplace(key, dijkstra(c, starts, goals, dist, done)).first;
        const int64_t optimum = known->second;
        if (optimum <= 0) continue;
        if (!o.starts.empty() && o.cost >= 0) {
            ratio += static_cast<double>(o.cost) / static_cast<double>(optimum);
            ++compared;
        }
        if (whole) {
            if (routeLegalityOnLevel(c.model.levels[0], c.conditions, o.polyline, starts, goals) == RouteLegality::TurnBack)
                ++turnBacks;
            int64_t cost = routeCostOnLevel(c.model.levels[0], c.conditions, o.polyline, starts, goals);
            if (cost < 0) {
                // A route that breaks a rule of the finest level (a turn that the upper levels
                // pass as a mere shape point) is counted by what it breaks, and costed with
                // that rule set aside.
                const RouteLegality broken =
                    routeLegalityOnLevel(c.model.levels[0], c.conditions, o.polyline, starts, goals);
                TKPathCond relaxed = c.conditions;
                if (broken == RouteLegality::ForbiddenTurn) {
                    ++forbiddenTurns;
                    relaxed.nibbles = static_cast<uint8_t>((relaxed.nibbles & 0xF0) | 1);
                } else if (broken == RouteLegality::OneWayAgainst) {
                    ++oneWayAgainst;
                    relaxed.nibbles = static_cast<uint8_t>((relaxed.nibbles & 0xF0) | 2);
                }
                if (broken != RouteLegality::OffNetwork)
                    cost = routeCostOnLevel(c.model.levels[0], relaxed, o.polyline, starts, goals);
            }
            if (cost < 0) {
                ++offNetwork;
                continue;
            }
            const double r = static_cast<double>(cost) / static_cast<double>(optimum);
            recosted += r;
            ++judged;
            if (r > worst) {
                worst = r;
                worstPair = p;
                worstLevel = o.level;
                worstOptimum = optimum;
            }
        }
    }
    const size_t runs = checked - first;
    state.counters["failed"] = failures;
    if (failures) state.counters["code"] = lastCode;
    if (!whole) state.counters["own_cost_ratio"] = compared ? ratio / compared : 0;
    if (whole) {
        state.counters["ratio_mean"] = judged ? recosted / judged : 0;
        state.counters["ratio_worst"] = worst;
        state.counters["worst_pair"] = static_cast<double>(worstPair);
        state.counters["worst_top_level"] = worstLevel;
        state.counters["worst_optimum"] = static_cast<double>(worstOptimum);
        state.counters["off_network"] = offNetwork;
        state.counters["forbidden_turns"] = forbiddenTurns;
        state.counters["one_way_against"] = oneWayAgainst;
        state.counters["turn_backs"] = turnBacks;
        state.counters["pairs_judged"] = static_cast<double>(runs);
    }
    state.counters["top_level"] = (runs - failures) ? levels / (runs - failures) : 0;
    state.counters["repaired"] = repaired;
    state.counters["directed_links"] = static_cast<double>(c.graph.links);
    if (points > 0) state.counters["route_points"] = points / (runs - failures);
}

void BM_LegSearchCorner(benchmark::State& s) { runLegs(s, true); }
void BM_LegSearchPairs(benchmark::State& s) { runLegs(s, false); }
void BM_PathFind2Corner(benchmark::State& s) { runLegs(s, true, &pathFinderSearch); }
void BM_PathFind2Pairs(benchmark::State& s) { runLegs(s, false, &pathFinderSearch); }
void BM_RouteCorner(benchmark::State& s) { runLegs(s, true, &pathFinderRoute); }
void BM_RoutePairs(benchmark::State& s) { runLegs(s, false, &pathFinderRoute); }

// Corner to corner over the wide network: the whole route, the top level's units (the finest
// level's, for a leg repaired there) and the code.
void BM_RouteAcrossManyUnits(benchmark::State& state) {
    const Case& c = wideCase();
    LegOutcome o;
    for (auto _ : state) {
        o = pathFinderRoute(c, 0);
        benchmark::DoNotOptimize(o.code);
    }
    int units = 0;
    bool repaired = false;
    {
        std::vector<uint8_t> buffer(4 << 20);
        TKLegSearch leg(*c.core, c.conditions);
        leg.opSetWorkBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
        leg.onSearched = [&](const SRouteHead& top, SRouteHead* const*, SRouteHead* const*, int) {
            units = top.unitCount;
            repaired = top.hierarchyLevel >= 0;
        };
        leg.fnFindPtoP(c.points[0].first, c.points[0].second);
    }
    state.counters["code"] = o.code;
    state.counters["top_level"] = o.level;
    // A leg repaired on the finest level is handed over as one path there: its area is counted.
    state.counters[repaired ? "finest_units" : "top_units"] = units;
    state.counters["route_points"] = o.points;
    state.counters["directed_links"] = static_cast<double>(c.graph.links);
}

// The corner route of a network searched with progress reports: the longest gap between two
// reports over a whole computation, and, stopped from another thread once its level searches
// report, the time from the stop to the end of the computation (milliseconds).
void BM_RouteCancel(benchmark::State& state) {
    const Case& c = state.range(0) == 0 ? wideCase() : caseOf(static_cast<int>(state.range(0)));
    using Clock = std::chrono::steady_clock;
    double worstGap = 0, worstLatency = 0;
    int cancelled = 0, runs = 0;
    auto compute = [&](bool stop) {
        std::vector<uint8_t> buffer(4 << 20);
        auto* points = new CMomPointArray();
        points->AutoDelete(true);
        for (const CTKPoint256& at : {c.points[0].first, c.points[0].second}) {
            auto* node = new CMomRouteNode(at.x, at.y, 0, 3000, 0, 6, 0, 0, 0, 0, 0);
            node->SetIsNode(1);
            node->SetIsFixed(1);
            node->SetToBeCalcToNextNode(points->GetSize() == 0);
            points->Add(node);
        }
        auto* route = new CMomRoute(points, 0);
        route->GetPathCond() = c.conditions;
        TKPathFind2 finder(*c.core);
        finder.opSetWorkBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
        std::atomic<bool> cancel{false};
        finder.opSetCancelFlag(&cancel);
        Clock::time_point last = Clock::now(), stopped{};
        std::atomic<int> reports{0};
        finder.onProgress = [&](int, int, int) {
            const Clock::time_point now = Clock::now();
            if (!stop) worstGap = std::max(worstGap, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            ++reports;
        };
        std::atomic<bool> ended{false};
        std::thread stopper([&] {
            // Once the level searches report (the leg's start is the first report), stop it.
            while (stop && !ended.load() && reports.load() < 2)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (!stop || ended.load()) return;
            stopped = Clock::now();
            cancel.store(true);
        });
        const TKPathError e = finder.opComputePath(route);
        const Clock::time_point end = Clock::now();
        ended.store(true);
        stopper.join();
        const int code = e.opGetCount() == 1 ? e[0] : PUNKNOWN;
        if (stop && code == PCANCEL) {
            ++cancelled;
            worstLatency = std::max(worstLatency, std::chrono::duration<double, std::milli>(end - stopped).count());
        }
        if (CMomRoute* result = finder.opGetTripObject()) result->Release();
        route->Release();
    };
    compute(false);  // the gaps of a whole computation
    for (auto _ : state) {
        compute(true);
        ++runs;
    }
    state.counters["cancelled"] = cancelled;
    state.counters["runs"] = runs;
    state.counters["report_gap_ms"] = worstGap;
    state.counters["cancel_latency_ms"] = worstLatency;
}

void run(benchmark::State& state, bool corner, bool usePathCore) {
    const Case& c = caseOf(static_cast<int>(state.range(0)));
    std::vector<int64_t> dist(c.graph.links);
    std::vector<uint8_t> done(c.graph.links);
    const size_t first = corner ? 0 : 1;
    const size_t last = corner ? 1 : 1 + kTimedPairs;
    int failures = 0, compared = 0;
    double ratio = 0;
    for (auto _ : state) {
        for (size_t p = first; p < last; ++p) {
            if (usePathCore) {
                const Outcome o = levelSearch(c, c.pairs[p].first, c.pairs[p].second);
                benchmark::DoNotOptimize(o.cost);
            } else {
                benchmark::DoNotOptimize(dijkstra(c, c.pairs[p].first, c.pairs[p].second, dist, done));
            }
        }
    }
    // Outside the timing: the level search's costs against the optimum, and its failures.
    for (size_t p = first; p < last; ++p) {
        const Outcome o = levelSearch(c, c.pairs[p].first, c.pairs[p].second);
        const int64_t optimum = dijkstra(c, c.pairs[p].first, c.pairs[p].second, dist, done);
        if (o.code != 0) {
            ++failures;
            state.counters["code"] = o.code;
            continue;
        }
        if (optimum > 0) {
            ratio += static_cast<double>(o.cost) / static_cast<double>(optimum);
            ++compared;
        }
    }
    state.counters["failed"] = failures;
    state.counters["cost_ratio"] = compared ? ratio / compared : 0;
    state.counters["searches"] = benchmark::Counter(static_cast<double>(last - first), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["directed_links"] = static_cast<double>(c.graph.links);
}

void BM_LevelSearchCorner(benchmark::State& s) { run(s, true, true); }
void BM_DijkstraCorner(benchmark::State& s) { run(s, true, false); }
void BM_LevelSearchPairs(benchmark::State& s) { run(s, false, true); }
void BM_DijkstraPairs(benchmark::State& s) { run(s, false, false); }

// CI runs the first size only (--benchmark_filter=/1000$).
#define SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_LegSearchCorner) SIZES;
BENCHMARK(BM_LegSearchPairs) SIZES;
BENCHMARK(BM_PathFind2Corner) SIZES;
BENCHMARK(BM_PathFind2Pairs) SIZES;
BENCHMARK(BM_RouteCorner) SIZES;
BENCHMARK(BM_RoutePairs) SIZES;
BENCHMARK(BM_LevelSearchCorner) SIZES;
BENCHMARK(BM_DijkstraCorner) SIZES;
BENCHMARK(BM_LevelSearchPairs) SIZES;
BENCHMARK(BM_DijkstraPairs) SIZES;
BENCHMARK(BM_RouteAcrossManyUnits)->Unit(benchmark::kMillisecond)->Iterations(1);
// 0: the wide network.
BENCHMARK(BM_RouteCancel)->Arg(0)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
