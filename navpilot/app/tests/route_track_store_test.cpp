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

void AddFixes(CTrackLog& log, std::initializer_list<int32_t> xs) {
    for (int32_t x : xs) {
        CTrackPoint p;
        p.x = x;
        p.y = 9000000;
        log.AddPoint(p);
    }
}

std::vector<int32_t> LongitudesIn(const fs::path& trackFile) {
    CTrackLog saved;
    std::vector<int32_t> xs;
    if (!saved.ReadTrk(trackFile)) return xs;
    for (int32_t i = 0; i < saved.GetCount(); ++i) {
        CTrackPoint p;
        saved.GetPointFromOldest(p, i);
        xs.push_back(p.x);
    }
    return xs;
}

std::string BytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The raw log started afresh (a cleared cache): the track file's earlier drives stay the history the
// run goes on from, and a raw log that holds them already does not take them twice.
TEST_F(RouteTrackStoreTest, TheTrackFileKeepsTheEarlierDrivesWhenTheRawLogStartsAfresh) {
    {
        ProgramRun run;  // no raw log: the close writes the run's fixes alone
        AddFixes(*run.controller.GetRawTrack(), {35000000, 35000100, 35000200});
        run.controller.AutoSave();
    }
    ASSERT_FALSE(fs::exists(rawLogPath()));
    {
        ProgramRun run;
        run.controller.AutoLoad();
        ASSERT_TRUE(run.controller.GetRawTrack()->IsRawFileOpen());
        EXPECT_EQ(run.controller.GetTestDriveTrack()->GetCount(), 0);
        AddFixes(*run.controller.GetRawTrack(), {36000000});
        run.controller.AutoSave();
    }
    EXPECT_EQ(LongitudesIn(TrackFile()), (std::vector<int32_t>{35000000, 35000100, 35000200, 36000000}));
    {
        ProgramRun run;  // the raw log now holds the same four
        run.controller.AutoLoad();
        AddFixes(*run.controller.GetRawTrack(), {37000000});
        run.controller.AutoSave();
    }
    EXPECT_EQ(LongitudesIn(TrackFile()), (std::vector<int32_t>{35000000, 35000100, 35000200, 36000000, 37000000}));
    EXPECT_TRUE(messages.empty());
}

// A track file of more points than the run's track (one the start did not read) is not replaced by
// it: the close names the file and why it kept it.
TEST_F(RouteTrackStoreTest, ATrackFileOfMorePointsIsNotReplacedByTheRunsShorterTrack) {
    fs::create_directories(trackFolder);
    std::ofstream(TrackFile(), std::ios::binary) << "16\r\n1,2\r\n3,4\r\n5,6\r\n";
    const std::string before = BytesOf(TrackFile());
    ProgramRun run;
    AddFixes(*run.controller.GetRawTrack(), {35000000, 35000100});
    run.controller.AutoSave();
    EXPECT_EQ(BytesOf(TrackFile()), before);
    EXPECT_EQ(messages, std::vector<std::string>{std::string(kTrackNotSavedMessage) + "\n" + TrackFile().string() +
                                                 "\n" + kTrackShorterReason + "。"});
}

// Ignored silently at the start, and kept at the close: the run never had its route to end.
TEST_F(RouteTrackStoreTest, AFileThatIsNoRouteDocumentIsIgnoredSilentlyAndKept) {
    fs::create_directories(routeFolder);
    std::ofstream(RouteFile()) << "<?xml version=\"1.0\"?>\n<spots><route/></spots>\n";
    const std::string before = BytesOf(RouteFile());
    ProgramRun run;
    run.controller.AutoLoad();
    EXPECT_EQ(run.controller.GetGuideRoute()->GetRoute(), nullptr);
    EXPECT_TRUE(run.core.Entries("CRouteGuide::SetRoute").empty());
    run.controller.AutoSave();
    EXPECT_EQ(BytesOf(RouteFile()), before);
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

// The raw log is named with why it cannot be opened; the route under guidance and the earlier drives
// come back all the same, and the close keeps both, the track with the run's fixes after them.
TEST_F(RouteTrackStoreTest, ARawLogThatCannotBeOpenedIsShownAndTheRouteAndTrackComeBack) {
    WriteRoute("Lake drive");
    fs::create_directories(trackFolder);
    std::ofstream(TrackFile(), std::ios::binary) << "16\r\n9000000,35000000\r\n9000000,35000100\r\n";
    fs::create_directories(rawLogPath());  // a folder took the log's name
    {
        ProgramRun run;
        run.controller.GetTestDriveTrack()->AddPoint(CTrackPoint());
        run.controller.AutoLoad();
        EXPECT_EQ(messages, std::vector<std::string>{"軌跡ファイルがオープンできません。\n" + rawLogPath().string() +
                                                     "\nフォルダです。"});
        EXPECT_FALSE(run.controller.GetRawTrack()->IsRawFileOpen());
        EXPECT_NE(run.controller.GetGuideRoute()->GetRoute(), nullptr);
        EXPECT_EQ(run.controller.GetTestDriveTrack()->GetCount(), 0);
        EXPECT_EQ(run.controller.GetRawTrack()->GetCount(), 2);
        AddFixes(*run.controller.GetRawTrack(), {35000200});
        messages.clear();
        run.controller.AutoSave();
        EXPECT_TRUE(messages.empty());
    }
    EXPECT_EQ(LongitudesIn(TrackFile()), (std::vector<int32_t>{35000000, 35000100, 35000200}));
    com::Ptr<com::IUnknown> saved;
    ASSERT_EQ(ReadRmlFile(saved.put(), RouteFile().string().c_str()), com::S_OK);
    EXPECT_NE(saved, nullptr);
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
