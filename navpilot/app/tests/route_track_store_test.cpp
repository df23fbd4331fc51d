// The guided route and the raw-fix track kept from run to run, on each test's own data root: files
// written by the core's own writers, the product folders of the installed folder object, and the
// message boxes caught by the user-interface hook.
#include "navpilot/app/frame_controller.h"

#include "appservices/appservices_interfaces.h"
#include "navpilot/app/tests/recording_core.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_bag_access.h"
#include "navpilot/core/route_file.h"
#include "navpilot/core/route_holder.h"
#include "navpilot/core/timer_source.h"
#include "navpilot/core/track_log.h"
#include "navpilot/shell/map/map_overlay.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "testing/mapcontrol/served_map_control.h"
#include "testing/route/route_builder.h"
#include "testing/small_disk.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace navpilot {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRoute =
    "1 - - start : 0,0 1000,0 2000,0\n"
    "1 - - goal : 3000,0 3000,1000\n";

// One run of the program as far as these files go: start, then close.
struct ProgramRun {
    ProgramRun() {
        core.controller = &controller;
        EXPECT_TRUE(controller.CreateObjects());
        EXPECT_TRUE(controller.CreateWindows(&frame, pageParent, mapParent));
    }
    ~ProgramRun() {
        controller.ReleaseWindows();
        controller.DestroyObjects();
    }
    QWidget frame;
    QWidget* pageParent = new QWidget(&frame);
    QWidget* mapParent = new QWidget(&frame);
    testing::RecordingCore core;
    ManualTimerSource timers;
    CFrameController controller{&core, &timers};
};

class RouteTrackStoreTest : public ::testing::Test {
protected:
    RouteTrackStoreTest() {
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
            messages.push_back(r.text);
            return 1;
        });
        auto folders = com::createInstance<appservices::ITorvekFolder>(appservices::kTorvekFolderProgId);
        com::Bstr text;
        EXPECT_EQ(folders->get_RouteFolder(text.put()), com::S_OK);
        routeFolder = text.str();
        EXPECT_EQ(folders->get_TrackFolder(text.put()), com::S_OK);
        trackFolder = text.str();
        EXPECT_FALSE(routeFolder.empty());
        EXPECT_FALSE(trackFolder.empty());
    }
    ~RouteTrackStoreTest() override { ui::setMessageBoxHook({}); }

    fs::path RouteFile() const { return routeFolder / "route.rml"; }
    fs::path TrackFile() const { return trackFolder / "track.trk"; }
    void WriteRoute(const char* name) {
        fs::create_directories(routeFolder);
        auto route = torvek_testing::BuildRoute(kRoute);
        writeKey(*bagOf(route.get()), "Name", com::Variant(name));
        ASSERT_EQ(WriteRmlFile(route.get(), RouteFile().string().c_str()), com::S_OK);
    }
    static std::string NameOf(com::IUnknown* route) { return readKey(*bagOf(route), "Name").toString(); }

    torvek_testing::ServedMapControl served;
    fs::path routeFolder, trackFolder;
    std::vector<std::string> messages;
};

TEST_F(RouteTrackStoreTest, TheRouteUnderGuidanceComesBackAtTheNextStart) {
    WriteRoute("Lake drive");
    {
        ProgramRun run;
        run.controller.AutoLoad();
        CFrameController& c = run.controller;
        ASSERT_NE(c.GetGuideRoute()->GetRoute(), nullptr);
        EXPECT_EQ(run.core.Entries("CRouteGuide::SetRoute"),
                  std::vector<std::string>{"CRouteGuide::SetRoute(guided route)"});
        EXPECT_EQ(c.GetRouteHolder()->GetCount(), 2);
        EXPECT_EQ(c.GetRouteOverlay()->GetGuideRoute().GetRoute(), c.GetGuideRoute()->GetRoute());
        EXPECT_TRUE(c.GetRawTrack()->IsRawFileOpen());
        run.controller.AutoSave();
    }
    // Saved under the file's own name, whatever the route was called.
    com::Ptr<com::IUnknown> saved;
    ASSERT_EQ(ReadRmlFile(saved.put(), RouteFile().string().c_str()), com::S_OK);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(NameOf(saved.get()), "route.rml");
    {
        ProgramRun run;
        run.controller.AutoLoad();
        EXPECT_NE(run.controller.GetGuideRoute()->GetRoute(), nullptr);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(RouteTrackStoreTest, ClosingWithoutARouteRemovesTheFileAndTheNextStartLoadsNone) {
    WriteRoute("Old");
    {
        ProgramRun run;
        run.controller.AutoSave();
    }
    EXPECT_FALSE(fs::exists(RouteFile()));
    ProgramRun run;
    run.controller.AutoLoad();
    EXPECT_EQ(run.controller.GetGuideRoute()->GetRoute(), nullptr);
    EXPECT_TRUE(run.core.Entries("CRouteGuide::SetRoute").empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(RouteTrackStoreTest, AMissingTrackFolderIsMadeWithItsParents) {
    const fs::path parent = trackFolder.parent_path();
    fs::remove_all(trackFolder);
    fs::remove_all(routeFolder);
    if (parent != routeFolder.parent_path()) fs::remove_all(parent);
    ProgramRun run;
    run.controller.GetRawTrack()->AddPoint(CTrackPoint());
    run.controller.AutoSave();
    EXPECT_TRUE(fs::is_directory(trackFolder));
    EXPECT_TRUE(fs::is_directory(routeFolder));
    EXPECT_TRUE(fs::exists(TrackFile()));
}

// The record pages export into the two folders before the first close: the start makes them,
// for the owner only, and the start goes on without a message.
TEST_F(RouteTrackStoreTest, TheStartMakesTheMissingFoldersForTheOwnerOnly) {
    fs::remove_all(trackFolder);
    fs::remove_all(routeFolder);
    ProgramRun run;
    run.controller.AutoLoad();
    for (const fs::path& folder : {routeFolder, trackFolder}) {
        ASSERT_TRUE(fs::is_directory(folder)) << folder;
        EXPECT_EQ(fs::status(folder).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
            << folder;
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(run.controller.GetRawTrack()->IsRawFileOpen());
}

TEST_F(RouteTrackStoreTest, TheTrackIsRewrittenAtEveryCloseAndNotReadAtStart) {
    auto fixes = [](ProgramRun& run, std::initializer_list<int32_t> xs) {
        for (int32_t x : xs) {
            CTrackPoint p;
            p.x = x;
            p.y = 9000000;
            run.controller.GetRawTrack()->AddPoint(p);
        }
    };
    {
        ProgramRun run;
        fixes(run, {35000000, 35000100, 35000200});
        run.controller.AutoSave();
    }
    {
        ProgramRun run;
        run.controller.AutoLoad();
        // Neither the test-drive track nor the raw-fix track takes the saved track.
        EXPECT_EQ(run.controller.GetTestDriveTrack()->GetCount(), 0);
        for (int32_t i = 0; i < run.controller.GetRawTrack()->GetCount(); ++i) {
            CTrackPoint p;
            run.controller.GetRawTrack()->GetPointFromOldest(p, i);
            EXPECT_NE(p.x, 35000100);
        }
        run.controller.GetRawTrack()->Clear();
        fixes(run, {36000000});
        run.controller.AutoSave();
    }
    CTrackLog saved;
    ASSERT_TRUE(saved.ReadTrk(TrackFile()));
    ASSERT_EQ(saved.GetCount(), 1);
    CTrackPoint p;
    saved.GetPoint(p, 0);
    EXPECT_EQ(p.x, 36000000);
}

TEST_F(RouteTrackStoreTest, AFileThatIsNoRouteDocumentIsIgnoredSilently) {
    fs::create_directories(routeFolder);
    std::ofstream(RouteFile()) << "<?xml version=\"1.0\"?>\n<spots><route/></spots>\n";
    ProgramRun run;
    run.controller.AutoLoad();
    EXPECT_EQ(run.controller.GetGuideRoute()->GetRoute(), nullptr);
    EXPECT_TRUE(run.core.Entries("CRouteGuide::SetRoute").empty());
    EXPECT_TRUE(messages.empty());
}

// A route file that reads as a route but cannot be guided (its middle section has no nodes to
// start from): the program starts as without a route, and nothing of it stays behind.
TEST_F(RouteTrackStoreTest, ARouteThatReadsButCannotBeGuidedStartsWithoutARoute) {
    fs::create_directories(routeFolder);
    std::ofstream(RouteFile())
        << "<?xml version=\"1.0\"?>\n<ordax version=\"1.0\"><route>"
           "<section><property name=\"Name\" value=\"start\"/><nodelist><node longitude=\"1000\" latitude=\"2000\"/>"
           "<node longitude=\"1500\" latitude=\"2000\"/></nodelist></section>"
           "<section><property name=\"Name\" value=\"nowhere\"/><nodelist/></section>"
           "<section><property name=\"Name\" value=\"goal\"/><nodelist><node longitude=\"1500\" latitude=\"2600\"/>"
           "</nodelist></section></route></ordax>\n";
    {
        com::Ptr<com::IUnknown> read;
        ASSERT_EQ(ReadRmlFile(read.put(), RouteFile().string().c_str()), com::S_OK);
        ASSERT_NE(read, nullptr) << "the file must read as a route for the guidance to refuse it";
    }
    ProgramRun run;
    run.controller.AutoLoad();
    CFrameController& c = run.controller;
    EXPECT_EQ(c.GetGuideRoute()->GetRoute(), nullptr);
    EXPECT_EQ(c.GetRouteOverlay()->GetGuideRoute().GetRoute(), nullptr);
    EXPECT_EQ(c.GetRouteHolder()->GetCollection(), nullptr);
    const std::vector<std::string> guided = run.core.Entries("CRouteGuide::SetRoute");
    EXPECT_NE(guided.empty() ? std::string() : guided.back(), "CRouteGuide::SetRoute(guided route)");
    EXPECT_TRUE(c.GetRawTrack()->IsRawFileOpen());
    EXPECT_TRUE(messages.empty());
}

TEST_F(RouteTrackStoreTest, ARawLogThatCannotBeOpenedIsShownAndNoRouteIsLoaded) {
    WriteRoute("Lake drive");
    fs::create_directories(rawLogPath());  // a folder took the log's name
    ProgramRun run;
    run.controller.GetTestDriveTrack()->AddPoint(CTrackPoint());
    run.controller.AutoLoad();
    // The file named, and why it could not be opened.
    EXPECT_EQ(messages, std::vector<std::string>{"軌跡ファイルがオープンできません。\n" + rawLogPath().string() +
                                                 "\nフォルダです。"});
    EXPECT_EQ(run.controller.GetGuideRoute()->GetRoute(), nullptr);
    EXPECT_EQ(run.controller.GetTestDriveTrack()->GetCount(), 1);
}

// The disk under the raw log and the track folder fills while the program runs: the fixes that
// come then do not reach the raw log, and the close names it and the track it could not keep, each
// with the reason; the track file kept before is left as it was.
TEST_F(RouteTrackStoreTest, FilesTheDiskDoesNotTakeAreNamedAtTheCloseWithTheReason) {
    torvek_testing::SmallDisk disk("full-track", {.size = "1m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    const fs::path cache = rawLogPath().parent_path();
    for (const fs::path& folder : {cache, trackFolder}) {
        fs::remove_all(folder);
        fs::create_directories(folder.parent_path());
        fs::create_directories(disk.dir() / folder.filename());
        fs::create_directory_symlink(disk.dir() / folder.filename(), folder);
    }
    std::ofstream(TrackFile()) << "16\r\n1,2\r\n";
    ProgramRun run;
    run.controller.AutoLoad();
    ASSERT_TRUE(run.controller.GetRawTrack()->IsRawFileOpen());
    ASSERT_TRUE(disk.fill());
    // Beyond the raw log's first block, which the disk gave before it filled.
    bool refused = false;
    for (int i = 0; i < 1000 && !refused; ++i) {
        CTrackPoint p;
        p.x = 35000000 + i;
        p.y = 9000000;
        refused = !run.controller.GetRawTrack()->AddPoint(p);
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ(run.controller.GetRawTrack()->RawWriteError(), ENOSPC);
    messages.clear();
    run.controller.AutoSave();
    EXPECT_EQ(
        messages,
        (std::vector<std::string>{
            std::string(kRawLogNotWrittenMessage) + "\n" + rawLogPath().string() + "\nディスクに空きがありません。",
            std::string(kTrackNotSavedMessage) + "\n" + TrackFile().string() + "\nディスクに空きがありません。"}));
    std::ifstream in(TrackFile());
    const std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "16\r\n1,2\r\n");
}

TEST_F(RouteTrackStoreTest, WithoutTheFolderObjectsTheStartSaysSoAndLoadsNothing) {
    WriteRoute("Lake drive");
    ASSERT_EQ(registry::deleteTree(registry::HKEY_CLASSES_ROOT, appservices::kSpecialFolderProgId),
              registry::ERROR_SUCCESS);
    ProgramRun run;
    run.controller.AutoLoad();
    EXPECT_EQ(messages, std::vector<std::string>{"APPSERVICESが生成できません。"});
    EXPECT_FALSE(run.controller.GetRawTrack()->IsRawFileOpen());
    EXPECT_EQ(run.controller.GetGuideRoute()->GetRoute(), nullptr);
}

}  // namespace
}  // namespace navpilot
