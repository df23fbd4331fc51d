// Road data and road matching over builder map folders installed in the test's own data root.
#include "navpilot/core/road_data_cache.h"
#include "navpilot/core/road_matcher.h"

#include "geofetch/wrap/mom_io_wrap.h"
#include "geostore/geometry/mom_point_array.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/model/mom_set.h"
#include "geostore/shapes/polypoints.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/road_polyline.h"
#include "testing/data_root.h"
#include "testing/installed_maps.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/road_network.h"
#include "testing/navreplay/road_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace navpilot {
namespace {

using torvek_testing::RoadDescription;
using torvek_testing::RoadNetworkDescription;
using torvek_testing::RoadNetworkModel;

constexpr uint32_t kLevel = navreplay::kMatchingLevel;
constexpr int32_t kDegree = 3600 * 256;
const CTKPoint256 kTokyo(139 * kDegree + 700 * 256, 35 * kDegree + 600 * 256);

// The unit of the matching level around kTokyo, its south-west corner and its far corner.
struct UnitBox {
    CTKUnitCode code;
    CTKPoint256 corner, far;
    CTKPoint256 middle() const { return CTKPoint256(corner.x + (far.x - corner.x) / 2, corner.y + (far.y - corner.y) / 2); }
};

UnitBox unitAt(const CTKPoint256& p) {
    UnitBox box;
    box.code = CTKUnitCode(p, kLevel);
    box.corner = box.code.opGetCorner();
    box.far = box.code.opGetMovedCode(1, 1).opGetCorner();
    return box;
}

RoadDescription road(std::vector<CTKPoint256> points, int roadClass = 6, int oneWay = 0) {
    RoadDescription r;
    r.points = std::move(points);
    r.roadClass = roadClass;
    r.oneWay = oneWay;
    return r;
}

// Writes the roads into a builder folder and lists it as installed map 0.
RoadNetworkModel installRoads(std::vector<RoadDescription> roads, const std::string& name = "roads") {
    RoadNetworkDescription d;
    d.levels = {kLevel};
    d.roads = std::move(roads);
    torvek_testing::MapFolderBuilder builder;
    RoadNetworkModel model = torvek_testing::writeRoadNetwork(builder, d);
    const auto folder = torvek_testing::dataRoot() / name;
    builder.write(folder);
    torvek_testing::installMap(0, 1u, folder.string());
    return model;
}

// Opens the matcher's road data and exposes the candidate collection of one fix, recording the
// units it handles.
class ProbeRoadMatcher : public CRoadMatcher {
public:
    std::vector<CMatchCandidate> collect(int32_t x, int32_t y) {
        candidates.clear();
        handled.clear();
        CTrackPoint fix;
        fix.x = x;
        fix.y = y;
        CollectCandidates(fix);
        return candidates;
    }
    void CollectRoadSegments(CMomSet* unit, CNaviPoint position) override {
        const CMomRectangle* r = unit->GetRect();
        handled.push_back(r ? std::to_string(r->Get256Left(kRoadDataScale)) + "," + std::to_string(r->Get256Bottom(kRoadDataScale))
                            : std::string("(no rectangle)"));
        CRoadMatcher::CollectRoadSegments(unit, position);
    }
    std::vector<std::string> handled;
};

std::set<int> roadsOf(const std::vector<CMatchCandidate>& candidates, const navreplay::RoadIndex& index) {
    std::set<int> roads;
    for (const auto& c : candidates) roads.insert(index.roadOf(c));
    return roads;
}

// Each builder road crossing a unit is one road polyline per chain of that unit, with the
// described points, road type and traffic direction.
TEST(RoadData, TheBuildersRoadsLoadAsRoadPolylines) {
    const UnitBox unit = unitAt(kTokyo);
    const CTKPoint256 m = unit.middle();
    const auto at = [&](int32_t dx, int32_t dy) { return CTKPoint256(m.x + dx, m.y + dy); };
    const std::vector<RoadDescription> roads = {
        road({at(-5000, 0), at(0, 0), at(5000, 0)}, 6),
        road({at(0, -5000), at(0, 0), at(0, 5000)}, 4),
        road({at(-6000, 3000), at(-2000, 3200), at(4000, 3100)}, 5, 1),  // one-way, in point order
        road({at(-6000, -3000), at(4000, -3100)}, 3, 2),
    };
    const RoadNetworkModel model = installRoads(roads);
    const navreplay::RoadIndex index(model);
    ASSERT_NE(index.level(), nullptr);
    CMomIOWrap sources;
    ASSERT_TRUE(sources.Init());
    for (const auto& u : index.level()->units) {
        SCOPED_TRACE(u.code.x);
        const CTKPoint256 inside(u.code.opGetCorner().x + 10, u.code.opGetCorner().y + 10);
        com::Ptr<CMomSet> set = com::Ptr<CMomSet>::adopt(
            sources.Load(CMomIO::FigureData, CMomIO::NoRaster, inside.x, inside.y, kRoadDataScale));
        ASSERT_TRUE(set);
        ASSERT_EQ(set->GetCount(), static_cast<int32_t>(u.chains.size()));
        for (size_t i = 0; i < u.chains.size(); ++i) {
            SCOPED_TRACE(i);
            auto* polyline = dynamic_cast<CMomRoadPolyline*>(set->GetAt(static_cast<int32_t>(i)));
            ASSERT_NE(polyline, nullptr);
            const auto& chain = u.chains[i];
            const RoadDescription& described = roads[static_cast<size_t>(chain.road)];
            com::Ptr<CMomPointArray> points = com::Ptr<CMomPointArray>::adopt(polyline->GetPoints(kRoadPointScale));
            ASSERT_EQ(points->GetSize(), static_cast<int32_t>(chain.absolute.size()));
            for (int32_t k = 0; k < points->GetSize(); ++k) {
                auto* p = dynamic_cast<CMomRoadPoint256*>(points->GetAt(k));
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(p->Get256X(kRoadPointScale), chain.absolute[static_cast<size_t>(k)].x);
                EXPECT_EQ(p->Get256Y(kRoadPointScale), chain.absolute[static_cast<size_t>(k)].y);
                EXPECT_EQ(p->GetRoadType(), described.roadClass);
                EXPECT_EQ(p->GetTrafficDirection(0), described.oneWay);
            }
        }
    }
    // Every described point is on its road's chains.
    for (size_t r = 0; r < roads.size(); ++r) EXPECT_FALSE(index.objectsOf(static_cast<int>(r)).empty()) << r;
}

TEST(RoadData, APositionWellInsideOneUnitAsksFourTimesAndHandlesItOnce) {
    const UnitBox unit = unitAt(kTokyo);
    const CTKPoint256 m = unit.middle();
    installRoads({road({CTKPoint256(m.x - 3000, m.y), CTKPoint256(m.x + 3000, m.y)})});
    ProbeRoadMatcher matcher;
    ASSERT_TRUE(matcher.OpenRoadData());
    const auto candidates = matcher.collect(m.x, m.y + 100);
    EXPECT_EQ(candidates.size(), 1u);
    EXPECT_EQ(matcher.handled.size(), 1u);
    EXPECT_EQ(matcher.GetRoadData()->counters().lookups, 4);
    EXPECT_EQ(matcher.GetRoadData()->counters().loads, 1);
    // The next fix is answered from the cache.
    matcher.collect(m.x + 50, m.y);
    EXPECT_EQ(matcher.GetRoadData()->counters().loads, 1);
}

// Near a unit corner the square reaches four units; a road through the corner lies in all four.
TEST(RoadData, APositionNearAUnitCornerHandlesFourUnits) {
    const UnitBox unit = unitAt(kTokyo);
    const CTKPoint256 c = unit.far;  // the corner of four units
    const auto model = installRoads({road({CTKPoint256(c.x - 4000, c.y - 300), CTKPoint256(c.x + 4000, c.y - 300)}),
                                     road({CTKPoint256(c.x - 4000, c.y + 300), CTKPoint256(c.x + 4000, c.y + 300)})});
    ProbeRoadMatcher matcher;
    ASSERT_TRUE(matcher.OpenRoadData());
    const auto candidates = matcher.collect(c.x + 100, c.y - 50);
    EXPECT_EQ(std::set<std::string>(matcher.handled.begin(), matcher.handled.end()).size(), 4u);
    EXPECT_EQ(matcher.handled.size(), 4u);
    // Each road gives one candidate on each side of the north-south border.
    EXPECT_EQ(candidates.size(), 4u);
    EXPECT_EQ(roadsOf(candidates, navreplay::RoadIndex(model)), (std::set<int>{0, 1}));
}

// The overlap rule: the segment's bounding rectangle and the ±800 square, bounds included.
TEST(RoadData, SegmentsWhoseBoundsOverlapTheSquareAreCandidates) {
    const CTKPoint256 m = unitAt(kTokyo).middle();
    const auto at = [&](int32_t dx, int32_t dy) { return CTKPoint256(m.x + dx, m.y + dy); };
    struct Case {
        const char* name;
        CTKPoint256 a, b;
        bool candidate;
    };
    const std::vector<Case> cases = {
        {"partly inside", at(-300, 200), at(2500, 300), true},
        {"crossing without a point inside", at(-2000, -100), at(2000, -150), true},
        {"touching the border", at(800, 500), at(2000, 600), true},
        {"diagonal past a corner outside", at(600, 1200), at(1200, 600), true},
        {"just outside", at(801, -400), at(2000, -450), false},
        {"far away", at(3000, 3000), at(4000, 3500), false},
    };
    std::vector<RoadDescription> roads;
    for (const Case& c : cases) roads.push_back(road({c.a, c.b}));
    const navreplay::RoadIndex index(installRoads(roads));
    ProbeRoadMatcher matcher;
    ASSERT_TRUE(matcher.OpenRoadData());
    const std::set<int> found = roadsOf(matcher.collect(m.x, m.y), index);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(found.count(static_cast<int>(i)) == 1, cases[i].candidate) << cases[i].name;
    EXPECT_EQ(found.count(-1), 0u);  // every candidate is one of the described roads
}

// Roads built in memory: a unit of other objects and roads of one and of five points.
TEST(RoadData, ARoadOfNPointsGivesAtMostNMinusOneCandidates) {
    const auto points = [](std::vector<std::pair<int32_t, int32_t>> xy, int32_t type, int32_t traffic) {
        auto* array = new CMomPointArray();
        array->AutoDelete(true);
        for (auto [x, y] : xy) {
            auto* p = new CMomRoadPoint256(x, y, 0, 3000, 0, type, 0, 0, 0, 0, 0);
            p->SetTrafficDirection(0, traffic);
            array->Add(p);
        }
        return array;
    };
    com::Ptr<CMomSet> unit = com::make<CMomSet>();
    unit->Add(com::make<CMomPolyline>(points({{0, 0}, {10, 10}}, 6, 0), 0));  // not a road
    unit->Add(com::make<CMomRoadPolyline>(points({{5, 5}}, 6, 0), 0));
    unit->Add(com::make<CMomRoadPolyline>(points({{0, 0}, {100, 0}, {200, 50}, {300, 50}, {5000, 5000}}, 4, 1), 0));
    ProbeRoadMatcher matcher;
    matcher.CollectRoadSegments(unit.get(), CNaviPoint(0, 0));
    const auto got = matcher.collect(0, 0);  // no road data: collects nothing
    EXPECT_TRUE(got.empty());
    matcher.CollectRoadSegments(unit.get(), CNaviPoint(0, 0));
    ASSERT_EQ(matcher.GetCandidateCount(), 4);
    for (int32_t j = 0; j < 4; ++j) {
        const CMatchCandidate& c = matcher.GetCandidate(j);
        EXPECT_EQ(c.objectIndex, 2);
        EXPECT_EQ(c.segmentIndex, j);
        EXPECT_EQ(c.roadType, 4);
        EXPECT_EQ(c.trafficDirection, 1);
        EXPECT_EQ(c.score, 0);
        EXPECT_FALSE(c.dropped);
        EXPECT_EQ(c.matchedPoint.x, 0);
    }
    EXPECT_EQ(matcher.GetCandidate(3).segmentStart.x, 300);
    EXPECT_EQ(matcher.GetCandidate(3).segmentEnd.x, 5000);
}

TEST(RoadData, NoInstalledMapGivesNoCandidates) {
    CRoadMatcher matcher;
    EXPECT_FALSE(matcher.OpenRoadData());
    EXPECT_EQ(matcher.GetRoadData(), nullptr);
    CTrackPoint fix;
    fix.x = kTokyo.x;
    fix.y = kTokyo.y;
    for (int i = 0; i < 3; ++i) {
        fix.x += 300;
        fix.time += 1000;
        EXPECT_TRUE(matcher.MatchPosition(fix));
        EXPECT_EQ(matcher.GetCandidateCount(), 0);
        matcher.Update();
        EXPECT_EQ(matcher.GetCandidateCount(), 0);
    }
    CRoadDataCache cache;
    EXPECT_EQ(cache.GetUnitAt(kTokyo.x, kTokyo.y), nullptr);  // not opened
}

// Sources that answer every load with a new copy of one unit.
class CopyingSources : public CMomIOWrap {
public:
    explicit CopyingSources(com::Ptr<CMomSet> unit) : unit_(std::move(unit)) {}
    bool Init() override { return true; }
    CMomSet* Load(CMomIO::MapDataType, CMomIO::RasterDataType, int32_t, int32_t, int32_t, Position*) override {
        com::Ptr<CMomSet> copy = com::make<CMomSet>(*unit_);
        copies.push_back(copy);  // the test's own reference on each copy
        return copy.detach();
    }
    std::vector<com::Ptr<CMomSet>> copies;

private:
    com::Ptr<CMomSet> unit_;
};

TEST(RoadData, AUnitLoadedTwiceIsKeptOnceAndTheCopyFreed) {
    const UnitBox box = unitAt(kTokyo);
    const CTKPoint256 m = box.middle();
    installRoads({road({CTKPoint256(m.x - 3000, m.y), CTKPoint256(m.x + 3000, m.y)})});
    CMomIOWrap real;
    ASSERT_TRUE(real.Init());
    com::Ptr<CMomSet> unit = com::Ptr<CMomSet>::adopt(real.Load(CMomIO::FigureData, CMomIO::NoRaster, m.x, m.y, kRoadDataScale));
    ASSERT_TRUE(unit);
    auto sources = std::make_unique<CopyingSources>(unit);
    CopyingSources* seen = sources.get();
    CRoadDataCache cache(std::move(sources));
    ASSERT_TRUE(cache.Open());
    CMomSet* first = cache.GetUnitAt(m.x, m.y);
    ASSERT_NE(first, nullptr);
    // A point outside that unit: the sources still answer with the same unit.
    CMomSet* second = cache.GetUnitAt(box.far.x + 5000, box.far.y + 5000);
    EXPECT_EQ(second, first);
    EXPECT_EQ(cache.CachedUnitCount(), 1);
    EXPECT_EQ(cache.counters().duplicates, 1);
    ASSERT_EQ(seen->copies.size(), 2u);
    // The cache holds the first copy; of the second only the test's reference is left.
    EXPECT_EQ(seen->copies[1].detach()->Release(), 0u);
    cache.Close();
}

// With a cache that keeps one unit, every lookup of a step drops the unit before: the step still
// handles four different units, each while it is in use, and no new unit is taken for a dropped
// one.
TEST(RoadData, AUnitDroppedDuringAStepIsNeitherFreedUnderItNorMistakenForAnother) {
    const CTKPoint256 c = unitAt(kTokyo).far;
    // Roads of many points, so that one unit alone fills the smallest cache.
    const auto dense = [&](int32_t dy) {
        std::vector<CTKPoint256> points;
        for (int32_t dx = -4000; dx <= 4000; dx += 10) points.emplace_back(c.x + dx, c.y + dy + (dx / 10) % 2);
        return road(points);
    };
    installRoads({dense(-300), dense(300)});
    const int32_t budget = CMomSetCacheList::SetCacheBytes(10241);
    ProbeRoadMatcher matcher;
    ASSERT_TRUE(matcher.OpenRoadData());
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        const auto candidates = matcher.collect(c.x + 100 + step * 10, c.y - 50);
        EXPECT_EQ(std::set<std::string>(matcher.handled.begin(), matcher.handled.end()).size(), 4u);
        EXPECT_GE(candidates.size(), 4u);
        EXPECT_EQ(matcher.GetRoadData()->CachedUnitCount(), 1);
    }
    matcher.CloseRoadData();
    CMomSetCacheList::SetCacheBytes(budget);
}

}  // namespace
}  // namespace navpilot
