// Routes through the path finder on route objects over a grid of three levels: one, two and three
// legs, near points on level 0 (at the reference's cost) and far points over the upper levels.
// Every route must run as one polyline from its first node to its last along the roads of the
// builder's model, each piece in a direction its road allows.
#include "pathcore/path_find.h"
#include "pathcore/path_find2.h"
#include "pathcore/route_head.h"
#include "pathcore/route_point.h"
#include "road_fixture.h"
#include "route_test_support.h"

#include "geostore/byte_order.h"
#include "geostore/geometry/mom_point_array.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/route.h"
#include "testing/roadnet/grid_network.h"
#include "testing/roadnet/route_reference.h"

#include <cmath>
#include <map>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace pathcore_testing;

struct AssemblyGrid {
    GridNetwork grid;
    BuiltMap map;
    explicit AssemblyGrid(const std::string& name) {
        GridNetworkOptions o = gridOptionsForLinks(40000, 77);
        o.linesPerUnit = 16;
        o.levels = {0x08000000, 0x02000000, 0x00800000};
        grid = makeGridNetwork(o);
        map = buildMap(grid.description, name);
    }
    CTKPoint256 between(int i, int j) const {
        const CTKPoint256 a = grid.at(i, j), b = grid.at(i + 1, j);
        return CTKPoint256((a.x + b.x) / 2, (a.y + b.y) / 2);
    }
};

// The segments of every chain of every level, found by place, with the directions allowed.
class RoadIndex {
public:
    explicit RoadIndex(const RoadNetworkModel& model) {
        for (const RoadLevelModel& level : model.levels) {
            for (const auto& unit : level.units) {
                const TKRelPoint range(unit.extentX, unit.extentY);
                for (const auto& link : unit.links) {
                    const auto& chain = unit.chains[static_cast<size_t>(link.chain)];
                    for (int p = link.firstPoint; p < link.lastPoint; ++p) {
                        Segment s;
                        s.a = unit.code.opGetAbsPoint(chain.points[static_cast<size_t>(p)], range);
                        s.b = unit.code.opGetAbsPoint(chain.points[static_cast<size_t>(p + 1)], range);
                        s.along = link.oneWay != 2 && link.oneWay != 3;
                        s.against = link.oneWay != 1 && link.oneWay != 3;
                        const size_t id = segments_.size();
                        segments_.push_back(s);
                        for (int64_t cx = cell(std::min(s.a.x, s.b.x)); cx <= cell(std::max(s.a.x, s.b.x)); ++cx) {
                            for (int64_t cy = cell(std::min(s.a.y, s.b.y)); cy <= cell(std::max(s.a.y, s.b.y)); ++cy) {
                                cells_[{cx, cy}].push_back(id);
                            }
                        }
                    }
                }
            }
        }
    }

    // True when a to b lies on one segment and runs along it in an allowed direction (or a and b
    // are the same place, give or take the rounding of two units' frames).
    bool travels(const CTKPoint256& a, const CTKPoint256& b) const {
        if (std::abs(a.x - b.x) <= 3 && std::abs(a.y - b.y) <= 3) return true;
        const auto it = cells_.find({cell(a.x), cell(a.y)});
        if (it == cells_.end()) return false;
        for (size_t id : it->second) {
            const Segment& s = segments_[id];
            double ta = 0, tb = 0;
            if (!near(s, a, ta) || !near(s, b, tb)) continue;
            if (tb > ta ? s.along : s.against) return true;
        }
        return false;
    }

private:
    struct Segment {
        CTKPoint256 a, b;
        bool along = true, against = true;
    };
    static int64_t cell(int32_t v) { return static_cast<int64_t>(std::floor(v / 2048.0)); }
    static bool near(const Segment& s, const CTKPoint256& p, double& t) {
        const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
        const double len2 = dx * dx + dy * dy;
        if (len2 == 0) return false;
        t = ((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / len2;
        const double length = std::sqrt(len2);
        if (t < -3 / length || t > 1 + 3 / length) return false;
        const double cross = std::abs((p.x - s.a.x) * dy - (p.y - s.a.y) * dx) / length;
        return cross <= 3;
    }
    std::vector<Segment> segments_;
    std::map<std::pair<int64_t, int64_t>, std::vector<size_t>> cells_;
};

com::Ptr<CMomRoute> routeThrough(const std::vector<CTKPoint256>& via) {
    auto* points = new CMomPointArray();
    points->AutoDelete(true);
    for (size_t i = 0; i < via.size(); ++i) {
        auto* p = new CMomRouteNode(via[i].x, via[i].y, 0, 3000, 0, 6, 0, 0, 0, 0, 0);
        p->SetIsNode(1);
        p->SetIsFixed(1);
        p->SetToBeCalcToNextNode(i + 1 < via.size());
        points->Add(p);
    }
    return com::Ptr<CMomRoute>::adopt(new CMomRoute(points, 0));
}

// A path finder whose leg candidates the test may read.
struct AssemblyFinder : TKPathFind2 {
    using TKPathFind2::TKPathFind2;
    std::vector<STransLink> starts() const { return {startCandidates_, startCandidates_ + startCount_}; }
    std::vector<STransLink> goals() const { return {goalCandidates_, goalCandidates_ + goalCount_}; }
};

struct Leg {
    int level = -1;
    int64_t cost = -1;
    int64_t reference = -2;
};

// Computes the route through `via`; the legs' top levels and costs (with the reference's where
// the leg stayed on level 0) come back in `legs`.
com::Ptr<CMomRoute> compute(TKCtlCore& core, const RoadNetworkModel& model, const std::vector<CTKPoint256>& via,
                            std::vector<Leg>* legs = nullptr, std::vector<int>* codes = nullptr) {
    com::Ptr<CMomRoute> in = routeThrough(via);
    std::vector<uint8_t> buffer(4 << 20);
    AssemblyFinder finder(core);
    finder.opSetWorkBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
    TKPathCond cond = in->GetPathCond();
    cond.opCreateCost();
    finder.onSearched = [&](const SRouteHead& top, SRouteHead* const*, SRouteHead* const*, int level) {
        if (!legs) return;
        Leg l;
        // A leg repaired on the finest level was still searched over the levels it reached.
        l.level = top.hierarchyLevel >= 0 ? top.hierarchyLevel : level;
        l.cost = top.bestCost;
        if (l.level == 0) l.reference = torvek_testing::ReferenceSearch(model.levels[0], cond).cost(finder.starts(), finder.goals());
        legs->push_back(l);
    };
    const TKPathError e = finder.opComputePath(in.get());
    if (codes) {
        for (int i = 0; i < e.opGetCount(); ++i) codes->push_back(e[i]);
    }
    return com::Ptr<CMomRoute>::adopt(finder.opGetTripObject());
}

TEST(RouteAssembly, RoutesOfOneTwoAndThreeLegsRunAlongAllowedRoads) {
    AssemblyGrid g("routes");
    const RoadIndex roads(g.map.model);
    struct Case {
        const char* what;
        std::vector<CTKPoint256> via;
        std::vector<bool> upper;  // per leg: searched over the upper levels
    };
    const std::vector<Case> cases = {
        {"one near leg", {g.between(10, 10), g.between(12, 13)}, {false}},
        {"one far leg", {g.between(3, 3), g.between(135, 138)}, {true}},
        {"two legs", {g.between(3, 3), g.between(60, 75), g.between(135, 138)}, {true, true}},
        {"three legs, near and far", {g.between(20, 20), g.between(22, 24), g.between(120, 110), g.between(121, 112)},
         {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Leg> legs;
        std::vector<int> codes;
        com::Ptr<CMomRoute> out = compute(*g.map.core, g.map.model, c.via, &legs, &codes);
        EXPECT_EQ(codes, std::vector<int>(c.via.size() - 1, 0));
        ASSERT_TRUE(out);
        ASSERT_EQ(legs.size(), c.upper.size());
        for (size_t l = 0; l < legs.size(); ++l) {
            SCOPED_TRACE(l);
            EXPECT_EQ(legs[l].level > 0, c.upper[l]);
            if (legs[l].level == 0) { EXPECT_EQ(legs[l].cost, legs[l].reference); }
        }
        const int n = out->GetPointCount();
        ASSERT_GT(n, static_cast<int>(c.via.size()) + 2);
        // Starts and ends at the given nodes and passes the via nodes in order, fixed.
        size_t next = 0;
        for (int i = 0; i < n; ++i) {
            CMomRouteNode* p = nodeAt(*out, i);
            ASSERT_NE(p, nullptr);
            if (p->IsFixed()) {
                ASSERT_LT(next, c.via.size());
                EXPECT_EQ(p->GetX(), c.via[next].x);
                EXPECT_EQ(p->GetY(), c.via[next].y);
                ++next;
            }
        }
        EXPECT_EQ(next, c.via.size());
        EXPECT_EQ(nodeAt(*out, 0)->GetSoundCode(), 1);
        EXPECT_EQ(nodeAt(*out, n - 1)->GetSoundCode(), 2);
        // Between the given nodes and the roads (the legs' first and last pieces) the polyline
        // runs along the roads, piece by piece in an allowed direction.
        int checked = 0;
        for (int i = 0; i + 1 < n; ++i) {
            CMomRouteNode* a = nodeAt(*out, i);
            CMomRouteNode* b = nodeAt(*out, i + 1);
            if (a->IsFixed() || b->IsFixed()) continue;
            EXPECT_TRUE(roads.travels(CTKPoint256(a->GetX(), a->GetY()), CTKPoint256(b->GetX(), b->GetY())))
                << "piece " << i << " from (" << a->GetX() - g.grid.origin.x << ", " << a->GetY() - g.grid.origin.y
                << ") to (" << b->GetX() - g.grid.origin.x << ", " << b->GetY() - g.grid.origin.y << ")";
            ++checked;
        }
        EXPECT_GT(checked, n / 2);
    }
}

TEST(RouteAssembly, TheRouteBlockFormRunsAlongAllowedRoadsToo) {
    AssemblyGrid g("blocks");
    const RoadIndex roads(g.map.model);
    const std::vector<CTKPoint256> via = {g.between(3, 3), g.between(60, 75), g.between(135, 138)};
    std::vector<uint8_t> in(4 + 16 * via.size());
    geostore::writeU16BE(in.data(), static_cast<uint16_t>(via.size()));
    geostore::writeU16BE(in.data() + 2, static_cast<uint16_t>(via.size()));
    for (size_t i = 0; i < via.size(); ++i) {
        TKRoutePoint r;
        r.x = via[i].x;
        r.y = via[i].y;
        r.node = r.fixed = true;
        r.calculateToNext = i + 1 < via.size();
        r.opEncode(in.data() + 4 + 16 * i);
    }
    std::vector<uint8_t> buffer(4 << 20);
    TKPathFind finder(*g.map.core);
    finder.opSetWorkBuffer(static_cast<int32_t>(buffer.size()), buffer.data());
    const TKPathError e = finder.opComputePath(in.data());
    ASSERT_EQ(e.opGetCount(), 2);
    EXPECT_EQ(e[0], 0);
    EXPECT_EQ(e[1], 0);
    const uint8_t* out = finder.opGetTripObject();
    ASSERT_NE(out, nullptr);
    const int n = geostore::readU16BE(out);
    ASSERT_GT(n, 10);
    std::vector<TKRoutePoint> points;
    int nodes = 0;
    for (int i = 0; i < n; ++i) {
        points.push_back(TKRoutePoint::opDecode(out + 4 + 16 * i));
        nodes += points.back().node ? 1 : 0;
    }
    EXPECT_EQ(geostore::readU16BE(out + 2), nodes);
    size_t next = 0;
    for (const TKRoutePoint& p : points) {
        if (!p.fixed) continue;
        ASSERT_LT(next, via.size());
        EXPECT_EQ(p.x, via[next].x);
        ++next;
    }
    EXPECT_EQ(next, via.size());
    for (int i = 0; i + 1 < n; ++i) {
        if (points[static_cast<size_t>(i)].fixed || points[static_cast<size_t>(i + 1)].fixed) continue;
        EXPECT_TRUE(roads.travels(CTKPoint256(points[static_cast<size_t>(i)].x, points[static_cast<size_t>(i)].y),
                                  CTKPoint256(points[static_cast<size_t>(i + 1)].x, points[static_cast<size_t>(i + 1)].y)))
            << "piece " << i;
    }
    // Ordinary roads only: the highway list holds the off-highway mark once.
    ASSERT_EQ(finder.opGetHwyCount(), 1);
    EXPECT_EQ(finder.opGetHwyCode(0), -1);
}

// Each path finder with its own controller (one serves one thread at a time) and its own buffer:
// two at once on two threads give the routes one gives after the other.
TEST(RouteAssembly, TwoPathFindersOnTwoThreadsGiveTheSameRoutes) {
    AssemblyGrid g("threads");
    const std::vector<std::vector<CTKPoint256>> routes = {
        {g.between(3, 3), g.between(135, 138)},
        {g.between(130, 5), g.between(60, 75), g.between(8, 120)},
    };
    auto controller = [] {
        auto core = std::make_unique<TKCtlCore>(8);
        EXPECT_EQ(core->opInitialize((dataRoot() / "threads").string().c_str(), true), TKCtlCore::kOk);
        EXPECT_EQ(core->opSelectMap(0), TKCtlCore::kOk);
        return core;
    };
    using Places = std::vector<std::tuple<int32_t, int32_t, bool, int32_t>>;
    auto placesOf = [&](TKCtlCore& core, const std::vector<CTKPoint256>& via) {
        Places out;
        for (int round = 0; round < 3; ++round) {
            com::Ptr<CMomRoute> r = compute(core, g.map.model, via);
            if (!r) return Places();
            if (round == 0) {
                for (int i = 0; i < r->GetPointCount(); ++i) {
                    CMomRouteNode* n = nodeAt(*r, i);
                    out.emplace_back(n->GetX(), n->GetY(), n->IsNode(), n->GetSoundCode());
                }
            }
        }
        return out;
    };
    std::vector<Places> alone;
    for (const auto& via : routes) {
        auto core = controller();
        alone.push_back(placesOf(*core, via));
        ASSERT_GT(alone.back().size(), 10u);
    }
    std::vector<Places> together(routes.size());
    std::vector<std::thread> threads;
    for (size_t k = 0; k < routes.size(); ++k) {
        threads.emplace_back([&, k] {
            auto core = controller();
            together[k] = placesOf(*core, routes[k]);
        });
    }
    for (auto& t : threads) t.join();
    for (size_t k = 0; k < routes.size(); ++k) {
        EXPECT_EQ(together[k], alone[k]) << k;
    }
}

}  // namespace
