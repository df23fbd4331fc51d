#pragma once
// The main frame over the real working objects, for the frame's tests: a builder map installed as
// the map data (one east-west road through a matching unit near Tokyo), the map control double
// served under the map control's class, the test positioning plug-in as the receiver, recording
// desktop hooks, a test clock with manual timers, and optionally the recording core calls.
// Message boxes go to a hook that records their texts and answers `answer`.
#include "navpilot/app/main_frame.h"

#include "geostore/unit_code.h"
#include "navpilot/app/navpilot_splash.h"
#include "navpilot/core/timer_source.h"
#include "platform/framework/clock.h"
#include "platform/ui/message_box.h"
#include "programkit/profile_app.h"
#include "recording_core.h"
#include "recording_hooks.h"
#include "testing/data_root.h"
#include "testing/installed_maps.h"
#include "testing/mapcontrol/served_map_control.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/road_network.h"
#include "testing/navreplay/road_index.h"
#include "testing/positioning/test_positioning.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace navpilot {

namespace fs = std::filesystem;
using torvek_testing::testPositioningScenario;

class TestFrame : public CMainFrame {
public:
    using CMainFrame::CMainFrame;
    int failAt = -1;
    std::vector<int> steps;
    void SetConnection(com::Ptr<webconnect::IINetConnect> connection) { internetConnection_ = std::move(connection); }

protected:
    bool RunCreationStep(int step) override {
        steps.push_back(step);
        if (step == failAt) return false;
        return CMainFrame::RunCreationStep(step);
    }
};

class MainFrameTest : public ::testing::Test {
protected:
    MainFrameTest() {
        profile.SetProfileLocation(torvek::kProfileMaker, "NavPilot", torvek::kProfileProduct,
                                   torvek::kProfileVersion);
        // A splash would take the first key or click of later tests.
        EnableSplashScreen(false);
        InstallRoads();
        auto& scenario = testPositioningScenario();
        scenario.reset();
        EXPECT_EQ(torvek_testing::registerTestPositioningDevice(0), com::S_OK);
        scenario.classes[0].deviceDetect = false;
        profile.WriteProfileString("GPS", "DeviceClass", torvek_testing::kTestPositioningClasses[0].clsid.toString());
        profile.WriteProfileInt("GPS", "ComPort", 3);
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& request) {
            messages.push_back(request.text);
            return answer;
        });
    }
    ~MainFrameTest() override {
        frame.reset();
        ui::setMessageBoxHook({});
    }

    // One east-west road through the middle of a matching unit near Tokyo.
    void InstallRoads() {
        constexpr int32_t kDegree = 3600 * 256;
        const CTKPoint256 tokyo(139 * kDegree + 700 * 256, 35 * kDegree + 600 * 256);
        const CTKUnitCode unit(tokyo, navreplay::kMatchingLevel);
        const CTKPoint256 corner = unit.opGetCorner();
        const CTKPoint256 far = unit.opGetMovedCode(1, 1).opGetCorner();
        x0 = corner.x + (far.x - corner.x) / 2;
        y0 = corner.y + (far.y - corner.y) / 2;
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

    // With `recordCore` the frame's core calls go through `core`, which logs them.
    TestFrame& Make() {
        frame = std::make_unique<TestFrame>(&hooks, recordCore ? &core : nullptr, &timers);
        core.controller = frame.get();
        return *frame;
    }
    TestFrame& Start() {
        TestFrame& f = Make();
        EXPECT_TRUE(f.Create());
        return f;
    }
    torvek_testing::MapControlDouble& control() { return *served->control; }

    int32_t x0 = 0, y0 = 0;
    torvek::CProfileApp profile;
    std::vector<std::string> messages;
    int answer = ui::IDOK;
    std::optional<torvek_testing::ServedMapControl> served{std::in_place};
    testing::RecordingHooks hooks;
    // The tick count the vehicle's refresh reads moves with the timers.
    framework::TestClock clock{std::chrono::system_clock::now(), 100000};
    ManualTimerSource timers{&clock};
    bool recordCore = false;
    testing::RecordingCore core;
    std::unique_ptr<TestFrame> frame;
};

}  // namespace navpilot
