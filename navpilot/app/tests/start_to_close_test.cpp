// One run of the program's working objects from start to close, with the real navigation core: a
// builder map folder with one road installed as the map data, a route along that road kept from an
// earlier run, the test positioning plug-in as the receiver reporting a few fixes, and a stand-in
// for the main frame that does what the frame does with the client's and guidance's messages.
#include "navpilot/app/frame_controller.h"

#include "appservices/appservices_interfaces.h"
#include "geostore/unit_code.h"
#include "navpilot/core/gps_device.h"
#include "navpilot/core/guide_message.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_file.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/timer_source.h"
#include "navpilot/core/track_log.h"
#include "navpilot/shell/map/vehicle_overlay.h"
#include "navpilot/shell/page_manager.h"
#include "navpilot/shell/page_site.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "testing/data_root.h"
#include "testing/installed_maps.h"
#include "testing/mapcontrol/served_map_control.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/road_network.h"
#include "testing/navreplay/road_index.h"
#include "testing/positioning/test_positioning.h"
#include "testing/route/route_builder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace navpilot {
namespace {

namespace fs = std::filesystem;
using torvek_testing::testPositioningScenario;

// What the main frame does with the messages of the positioning client and of guidance.
class StandInFrame : public QWidget {
public:
    CFrameController* controller = nullptr;
    int fixes = 0;
    int guidanceEvents = 0;

    bool event(QEvent* e) override {
        if (e->type() == kGpsMessageBase + kMeasureCompleteOffset) {
            const auto* m = static_cast<DeviceMessageEvent*>(e);
            CRouteGuide& guide = *controller->GetRouteGuide();
            if (m->wParam() == 0) {
                guide.SetPositioningState(kPositioningNoFix);
                return true;
            }
            guide.SetPositioningState(kPositioningFix);
            CTrackPoint fix;
            if (controller->GetGpsDevice()->ReadFix(fix)) {
                controller->GetPageSite()->dataObjects->currentSpeed = fix.velocity;
                controller->DispatchFix(fix);
                ++fixes;
            }
            return true;
        }
        if (e->type() == static_cast<QEvent::Type>(kGuidanceMessage)) {
            controller->OnGuidanceEvent(static_cast<GuidanceEvent*>(e)->code());
            ++guidanceEvents;
            return true;
        }
        return QWidget::event(e);
    }
};

// Lets posted messages through until done() holds (or a generous limit passes).
template <class Done>
bool pumpUntil(Done done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(StartToClose, FixesFromTheReceiverReachTheMapGuidanceAndTheSavedTrack) {
    // One east-west road through the middle of a matching unit, installed as map 0.
    constexpr int32_t kDegree = 3600 * 256;
    const CTKPoint256 tokyo(139 * kDegree + 700 * 256, 35 * kDegree + 600 * 256);
    const CTKUnitCode unit(tokyo, navreplay::kMatchingLevel);
    const CTKPoint256 corner = unit.opGetCorner();
    const CTKPoint256 far = unit.opGetMovedCode(1, 1).opGetCorner();
    const int32_t x0 = corner.x + (far.x - corner.x) / 2, y0 = corner.y + (far.y - corner.y) / 2;
    {
        torvek_testing::RoadNetworkDescription roads;
        roads.levels = {navreplay::kMatchingLevel};
        torvek_testing::RoadDescription road;
        road.points = {CTKPoint256(x0 - 20000, y0), CTKPoint256(x0 + 20000, y0)};
        road.roadClass = 6;
        roads.roads = {road};
        torvek_testing::MapFolderBuilder builder;
        torvek_testing::writeRoadNetwork(builder, roads);
        const fs::path folder = torvek_testing::dataRoot() / "roads";
        builder.write(folder);
        torvek_testing::installMap(0, 1u, folder.string());
    }
    // The route under guidance when the program last closed: along the road.
    const fs::path routeFile = [] {
        auto folders = com::createInstance<appservices::ITorvekFolder>(appservices::kTorvekFolderProgId);
        com::Bstr text;
        folders->get_RouteFolder(text.put());
        return fs::path(text.str()) / "route.rml";
    }();
    fs::create_directories(routeFile.parent_path());
    auto route = torvek_testing::BuildRoute("1 - - start : " + std::to_string(x0 - 15000) + "," + std::to_string(y0) +
                                            " " + std::to_string(x0) + "," + std::to_string(y0) + "\n" +
                                            "1 - - goal : " + std::to_string(x0 + 15000) + "," + std::to_string(y0) +
                                            " " + std::to_string(x0 + 18000) + "," + std::to_string(y0) + "\n");
    ASSERT_EQ(WriteRmlFile(route.get(), routeFile.string().c_str()), com::S_OK);

    auto& scenario = testPositioningScenario();
    scenario.reset();
    ASSERT_EQ(torvek_testing::registerTestPositioningDevice(0), com::S_OK);
    scenario.classes[0].deviceDetect = false;

    torvek_testing::ServedMapControl served;
    StandInFrame frame;
    QWidget* pageParent = new QWidget(&frame);
    QWidget* mapParent = new QWidget(&frame);
    ManualTimerSource timers;
    {
        CFrameController controller(nullptr, &timers);
        frame.controller = &controller;
        // The frame's start.
        ASSERT_TRUE(controller.CreateObjects());
        ASSERT_TRUE(controller.CreateWindows(&frame, pageParent, mapParent));
        ASSERT_TRUE(controller.RegisterPages(&frame));
        controller.AutoLoad();
        PageDataObjects& data = *controller.GetPageSite()->dataObjects;
        data.deviceClass = torvek_testing::kTestPositioningClasses[0].clsid;
        data.comPort = 3;
        data.naviSettings.matching = true;
        ASSERT_TRUE(controller.ConnectDevice(&frame));
        ASSERT_TRUE(controller.GetGpsDevice()->IsConnected());
        ASSERT_TRUE(controller.GetModeList().SwitchTo(controller.GetNavigationIndex()));
        // The loaded route's event 1 arrives once the message loop runs.
        ASSERT_TRUE(pumpUntil([&] { return frame.guidanceEvents >= 1; }));
        ASSERT_NE(controller.GetGuideRoute()->GetRoute(), nullptr);
        EXPECT_NE(CNaviPoint(controller.GetNextWaypoint()).x, 0);

        // Five fixes 400 map units apart, 100 units north of the road, driving east.
        constexpr int kFixes = 5;
        for (int i = 0; i < kFixes; ++i) {
            torvek_testing::TestFix fix;
            fix.time = 46000.5 + i / 86400.0;
            fix.longitude = x0 - 2000 + 400 * i;
            fix.latitude = y0 + 100;
            fix.velocity = 40;
            fix.direction = 90;
            scenario.setFix(fix);
            scenario.fire({torvek_testing::TestPositioningEvent::Kind::MeasureComplete, 1});
            ASSERT_TRUE(scenario.waitFired(static_cast<size_t>(i) + 1));
            ASSERT_TRUE(pumpUntil([&] { return frame.fixes == i + 1; })) << "fix " << i;
        }
        EXPECT_EQ(controller.GetRawTrack()->GetCount(), kFixes);
        ASSERT_GT(controller.GetCurrentTrack()->GetCount(), 0);
        ASSERT_GT(controller.GetDrivenTrack()->GetCount(), 0);
        EXPECT_EQ(data.currentSpeed, 40);
        // The vehicle mark shows the newest current position, which matching put on the road.
        CTrackPoint newest;
        controller.GetCurrentTrack()->GetPoint(newest, 0);
        EXPECT_EQ(controller.GetVehicleOverlay()->GetPosition().x, newest.x);
        EXPECT_EQ(newest.y, y0);
        EXPECT_TRUE(controller.GetRouteGuide()->HasRawPosition());
        EXPECT_FALSE(controller.GetGuideMessage()->GetText().empty());

        // The frame's close.
        controller.AutoSave();
        controller.ReleaseWindows();
        EXPECT_FALSE(controller.GetGpsDevice()->IsConnected());
        controller.DestroyObjects();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(scenario.liveObjects.load(), 0);

    // The route and the run's fixes were kept for the next run.
    com::Ptr<com::IUnknown> saved;
    EXPECT_EQ(ReadRmlFile(saved.put(), routeFile.string().c_str()), com::S_OK);
    EXPECT_NE(saved, nullptr);
    auto folders = com::createInstance<appservices::ITorvekFolder>(appservices::kTorvekFolderProgId);
    com::Bstr trackFolder;
    folders->get_TrackFolder(trackFolder.put());
    CTrackLog track;
    ASSERT_TRUE(track.ReadTrk(fs::path(trackFolder.str()) / "track.trk"));
    EXPECT_EQ(track.GetCount(), 5);
}

}  // namespace
}  // namespace navpilot
