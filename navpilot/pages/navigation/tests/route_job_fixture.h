#pragma once
// What the route-job page tests share: the page frame with the guidance objects of the program
// (guidance, the guided route, the current holder, the route and spot overlays, the drive track),
// the test route engine served in place of the registered one, and readers of route-point lists.
#include "geostore/coord_unit.h"
#include "geostore/geometry/tk_point.h"
#include "geostore/unit_code.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_holder.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/core/track_log.h"
#include "navpilot/pages/navigation/route_job.h"
#include "navpilot/pages/testing/page_frame.h"
#include "navpilot/shell/map/map_overlay.h"
#include "navpilot/shell/map/spot_overlay.h"
#include "pathfinder/pathfinder_interfaces.h"
#include "platform/com/variant.h"
#include "testing/data_root.h"
#include "testing/installed_maps.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/road_network.h"
#include "testing/route/route_builder.h"
#include "testing/routeengine/test_route_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace navpilot_test {

// The page the tests come from: it marks itself as the page ReturnToMark goes to.
class MenuPage : public navpilot::CPageView {
public:
    explicit MenuPage(QObject* owner)
        : CPageView("MENU", navpilot::PageTemplate{40, 30, {{1, navpilot::PageItemKind::Static, "x", 0, 0, 10, 10}}},
                    owner) {}
    void OnLeavePage(navpilot::CPageTransitionData* outgoing) override {
        outgoing->SetLong(navpilot::keys::kBackMark, 1);
    }
};

inline com::Variant readOf(com::IUnknown* object, const char* key) {
    com::Variant value;
    if (auto bag = com::Ptr<com::IUnknown>(object).query<corebag::ICoreBag>()) bag->Read(key, value.put(), nullptr);
    return value;
}

// "name@x,y" per point, "*" for a temporary one (as the test engine records them).
inline std::vector<std::string> pointsOf(com::IUnknown* list) {
    std::vector<std::string> points;
    auto items = com::Ptr<com::IUnknown>(list).query<corebag::IObjectCollection>();
    if (!items) return {"(no list)"};
    int32_t count = 0;
    items->get_Count(&count);
    for (int32_t i = 1; i <= count; ++i) {
        com::Ptr<com::IUnknown> item;
        items->get_Item(i, item.put());
        std::string text = readOf(item.get(), "Name").toString() + "@" +
                           std::to_string(readOf(item.get(), "Longitude").toInt32()) + "," +
                           std::to_string(readOf(item.get(), "Latitude").toInt32());
        if (readOf(item.get(), "TEMPNODE").type() == com::VT_I4) text += "*";
        points.push_back(text);
    }
    return points;
}

// The guided route S → W1 → W2 → G; nodes 0,1 | 2,3 | 4,5 | 6 along the x axis.
inline constexpr const char* kGuidedRoute =
    "1 - - S : 0,0 100,0\n"
    "1 - - W1 : 200,0 300,0\n"
    "1 - - W2 : 400,0 500,0\n"
    "1 - - G : 600,0\n";

class GuidedFrame : public PageFrame {
public:
    GuidedFrame() {
        system.routeGuide = &guide;
        system.routeOverlay = &routeOverlay;
        system.spotOverlay = &spotOverlay;
        system.drivenTrackOverlay = &trackOverlay;
        data.routeHolder = &holder;
        data.guideRoute = &guided;
        data.drivenTrackLog = &drivenTrack;
        data.rawTrackLog = &rawTrack;
        trackOverlay.SetTrack(&drivenTrack);
        guide.SetPositioningState(navpilot::kPositioningNoFix);
        guide.SetPositioningState(navpilot::kPositioningFix);
    }
    // Puts S → W1 → W2 → G under guidance with its list current (guide state 1).
    void GuideExampleRoute() {
        guided.SetRoute(torvek_testing::BuildRoute(kGuidedRoute).get());
        auto list = navpilot::CreateObjectCollection();
        auto items = list.query<corebag::IObjectCollection2>();
        for (auto [name, x] : {std::pair{"S", 0}, {"W1", 200}, {"W2", 400}, {"G", 600}})
            items->AddTail(navpilot::CreateNodeBag(name, {x, 0}, false).get());
        holder.Attach(list.get());
        guide.SetRoute(&guided);
    }

    navpilot::CRouteGuide guide;
    navpilot::CGuideRoute guided;
    navpilot::CRouteHolder holder;
    navpilot::CRouteOverlay routeOverlay;
    navpilot::CSpotOverlay spotOverlay;
    navpilot::CTrackOverlay trackOverlay;
    navpilot::CTrackLog drivenTrack, rawTrack;
};

// The builder map of two crossing roads (testing/mapfolder's crossRoads), installed as map 0 of
// the test's data root for PathFinder; OnCross gives a position by its offset from the corner.
inline CTKPoint256 CrossOrigin() {
    constexpr int32_t degree = geostore::kUnitsPerDegree;
    return CTKUnitCode(CTKPoint256(139 * degree + 500000, 35 * degree + 600000), 0x02000000).opGetCorner();
}

inline navpilot::CNaviPoint OnCross(int32_t x, int32_t y) {
    const CTKPoint256 o = CrossOrigin();
    return navpilot::CNaviPoint{o.x + x, o.y + y};
}

inline void InstallCrossMap() {
    torvek_testing::MapFolderBuilder builder;
    torvek_testing::writeRoadNetwork(builder, torvek_testing::crossRoads(CrossOrigin(), 0x08000000));
    const auto folder = torvek_testing::dataRoot() / "map0";
    builder.write(folder);
    torvek_testing::installMap(0, 1, folder.string());
}

// PathFinder's route west to east along the cross's east-west road, put under guidance in the
// frame: the guided route, the holder's list and the guide. Fails the test when no route comes.
inline void GuideAcrossTheCross(GuidedFrame& frame) {
    auto list = navpilot::CreateObjectCollection();
    auto items = list.query<corebag::IObjectCollection2>();
    items->AddTail(navpilot::CreateNodeBag("出発地", OnCross(1500, 4000), false).get());
    items->AddTail(navpilot::CreateNodeBag("目的地", OnCross(8500, 4000), false).get());
    auto engine = com::createInstance<pathfinder::IRouteSearch>(navpilot::kRouteEngineProgId);
    ASSERT_TRUE(engine);
    com::Ptr<com::IUnknown> route;
    int32_t error = -1;
    ASSERT_EQ(engine->Search(list.get(), nullptr, route.put(), &error), com::S_OK) << error;
    frame.guided.SetRoute(route.get());
    frame.holder.Attach(list.get());
    frame.guide.SetRoute(&frame.guided);
}

}  // namespace navpilot_test
