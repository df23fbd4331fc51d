// The frame's developer commands over the real working objects (main_frame_fixture.h): test-drive
// tracks written by the track log's own .trk writer and chosen through the file dialog's hook, a
// guided route made by the route builder, captures read back by QImage.
#include "main_frame_fixture.h"

#include "navpilot/app/nav_toolbar.h"
#include "navpilot/app/navpilot_resources.h"
#include "navpilot/core/guide_route.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_matcher.h"
#include "navpilot/core/track_log.h"
#include "navpilot/shell/map/map_overlay.h"
#include "navpilot/shell/map/vehicle_overlay.h"
#include "navpilot/shell/page_manager.h"
#include "navpilot/shell/page_site.h"
#include "navpilot/shell/page_view.h"
#include "platform/paths/data_root.h"
#include "platform/ui/file_filter.h"
#include "platform/ui/runners.h"
#include "testing/route/route_builder.h"

#include <QAction>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include <fstream>

namespace navpilot {
namespace {

// What a file dialog showed before the hook answered it.
struct DialogSeen {
    ui::FileChoice choice;
    // The request's name filters joined by ";;" and split again, one entry for each file type.
    QStringList filters;
    std::string offered;
    std::string suffix;
    // True when the request named an owner window; the tests expect that of the load and not of
    // the save.
    bool owned;
};

// Answers every file dialog from `choose` and notes in `dialogs` what it asked, so no test waits
// for a user. The tracks are rows of points that WriteTrack writes and TrackPoints predicts; a
// test loads one and compares positions at the other end.
class DeveloperCommandsTest : public MainFrameTest {
protected:
    DeveloperCommandsTest() {
        ui::setFileChooserHook([this](const ui::FileChooserRequest& r) -> std::vector<std::string> {
            // Noted before the choice is looked at, so a cancelled dialog counts in `dialogs` too.
            dialogs.push_back({r.choice, QString::fromStdString(ui::nameFiltersOf(r.filter)).split(QStringLiteral(";;")),
                               r.fileName, r.defaultSuffix, r.owner != nullptr});
            // An empty list is the answer of a cancelled dialog.
            if (!choose) return {};
            return {*choose};
        });
    }
    // The hook holds `this`, so it has to go with the fixture; left in place, the next dialog
    // would write into destroyed members.
    ~DeveloperCommandsTest() override { ui::setFileChooserHook({}); }

    // n points eastwards along the map's road, one a second, written by the track log's writer.
    fs::path WriteTrack(const std::string& name, int n) {
        CTrackLog log;
        for (int i = 0; i < n; ++i) {
            CTrackPoint point;
            // Point 0 lies at x0 - 5000 and point 4 at x0 - 1000. TrackPoints uses the same
            // formula, and the two must change together.
            point.x = x0 - 5000 + 1000 * i;
            point.y = y0;
            point.date = 20261215;
            // The time counts milliseconds: a step of 1000 puts the points one second apart.
            point.time = 36000000 + 1000 * i;
            point.direction = 90;
            point.velocity = 36;
            log.AddPoint(point);
        }
        const fs::path path = torvek_testing::dataRoot() / name;
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
        // After a failed write the test goes on with a path that may hold no track.
        EXPECT_TRUE(log.WriteTrk(path));
        return path;
    }
    // Loads a track through the load command.
    void Load(const fs::path& path) {
        choose = path.string();
        frame->OnCommand(ID_LOAD_TRACK);
        // The hook leaves `choose` as it is, so it is emptied here; a later dialog then counts as
        // cancelled unless the test chooses a file again.
        choose.reset();
    }
    // The points of a log, oldest first.
    static std::vector<CNaviPoint> Points(const CTrackLog& log) {
        // Keeps x and y only, so comparisons of these lists say nothing of time, direction or
        // speed. The index given to GetPointFromOldest starts at 0.
        std::vector<CNaviPoint> points;
        for (int32_t i = 0; i < log.GetCount(); ++i) {
            CTrackPoint p;
            log.GetPointFromOldest(p, i);
            points.emplace_back(p.x, p.y);
        }
        return points;
    }
    // What Points gives for a track that WriteTrack wrote with the same n: for n = 3 the x values
    // are x0 - 5000, x0 - 4000 and x0 - 3000, all at y0.
    std::vector<CNaviPoint> TrackPoints(int n) {
        std::vector<CNaviPoint> points;
        for (int i = 0; i < n; ++i) points.emplace_back(x0 - 5000 + 1000 * i, y0);
        return points;
    }
    // Asks the frame for a command's state through a fresh CommandUi, so nothing is left over from
    // an earlier query. The mark is optional: comparing it with std::optional<int>(0) demands that
    // it was set to 0, since one never set would not be equal.
    docview::CommandUi Update(unsigned command) {
        docview::CommandUi ui(command);
        frame->OnUpdateCmdUi(ui);
        return ui;
    }

    // The path the next dialogs answer with, for as long as it is set; without a value they are
    // cancelled.
    std::optional<std::string> choose;
    // One entry for each dialog in the order they were asked, so after one load a save is
    // dialogs[1].
    std::vector<DialogSeen> dialogs;
};

TEST_F(DeveloperCommandsTest, LoadingATrackReplacesTheTestDriveTrackAndRewindsTheReplay) {
    TestFrame& f = Start();
    Load(WriteTrack("five.trk", 5));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].choice, ui::FileChoice::Open);
    EXPECT_EQ(dialogs[0].suffix, "trk");
    EXPECT_TRUE(dialogs[0].owned);
    EXPECT_EQ(dialogs[0].filters, (QStringList{"軌跡ファイル(*.trk)", "全てのファイル(*.*)"}));
    EXPECT_EQ(Points(*f.GetTestDriveTrack()), TrackPoints(5));
    f.OnCommand(ID_REPLAY_STEP);
    f.OnCommand(ID_REPLAY_STEP);
    // The position counts the points already dispatched, so after two steps it is also the index
    // of the next point, 2.
    EXPECT_EQ(f.GetReplayPosition(), 2);

    // A second load empties the track first and starts the replay again; the second load command
    // does the same.
    choose = WriteTrack("three.trk", 3).string();
    // Sent directly, since Load sends only the first load command; `choose` therefore stays set
    // until it is reset below.
    f.OnCommand(ID_LOAD_TRACK_2);
    // Three points and not 5 + 3 = 8: the new track took the old one's place and was not added to
    // it.
    EXPECT_EQ(Points(*f.GetTestDriveTrack()), TrackPoints(3));
    EXPECT_EQ(f.GetReplayPosition(), 0);

    // Cancelled: nothing changes.
    choose.reset();
    f.OnCommand(ID_LOAD_TRACK);
    EXPECT_EQ(f.GetTestDriveTrack()->GetCount(), 3);
    EXPECT_TRUE(messages.empty());
}

TEST_F(DeveloperCommandsTest, AFailedLoadAndAFailedSaveSayWhat) {
    TestFrame& f = Start();
    Load(WriteTrack("three.trk", 3));
    // Moves the position to 1, so that a position left alone by the failed load can be told from
    // one rewound to 0.
    f.OnCommand(ID_REPLAY_STEP);
    const fs::path notATrack = torvek_testing::dataRoot() / "notes.trk";
    std::ofstream(notATrack) << "not a track\n";
    Load(notATrack);
    EXPECT_EQ(messages, std::vector<std::string>{kLoadTrackFailed});
    // The track was emptied before the read; the replay position stays.
    EXPECT_EQ(f.GetTestDriveTrack()->GetCount(), 0);
    EXPECT_EQ(f.GetReplayPosition(), 1);

    // A folder where the file should go cannot be written over.
    messages.clear();
    const fs::path folder = torvek_testing::dataRoot() / "taken.trk";
    fs::create_directories(folder);
    choose = folder.string();
    f.OnCommand(ID_SAVE_TRACK);
    EXPECT_EQ(messages, std::vector<std::string>{kSaveTrackFailed});
}

TEST_F(DeveloperCommandsTest, SavingWritesTheRawFixTrack) {
    TestFrame& f = Start();
    Load(WriteTrack("four.trk", 4));
    // Each step dispatches one loaded point, and the raw-fix track receives it. Four steps fill
    // the track that the save writes; without them it would be empty and the file would prove
    // nothing.
    for (int i = 0; i < 4; ++i) f.OnCommand(ID_REPLAY_STEP);
    ASSERT_EQ(Points(*f.GetRawTrack()), TrackPoints(4));
    const fs::path saved = torvek_testing::dataRoot() / "saved.trk";
    choose = saved.string();
    f.OnCommand(ID_SAVE_TRACK);
    // The first dialog was the load's.
    ASSERT_EQ(dialogs.size(), 2u);
    // A reference into the vector: another dialog while it is in use could move the entries and
    // leave it dangling.
    const DialogSeen& save = dialogs[1];
    EXPECT_EQ(save.choice, ui::FileChoice::Save);
    EXPECT_EQ(save.suffix, "trk");
    EXPECT_FALSE(save.owned);
    // The second label has a space before "(*.*)" that the load's label lacks, and the comparison
    // is exact.
    EXPECT_EQ(save.filters, (QStringList{"軌跡ファイル(*.trk)", "全てのファイル (*.*)"}));
    EXPECT_EQ(save.offered, "gps.trk");
    CTrackLog back;
    ASSERT_TRUE(back.ReadTrk(saved));
    EXPECT_EQ(Points(back), TrackPoints(4));
    EXPECT_TRUE(messages.empty());
}

// The replay's edge cases: what each step dispatches (the raw-fix track receives every dispatched
// fix) and where the replay position goes.
TEST_F(DeveloperCommandsTest, ReplayEdgeCases) {
    TestFrame& f = Start();
    PageDataObjects& data = *f.GetPageSite()->dataObjects;
    Load(WriteTrack("three.trk", 3));
    const std::vector<CNaviPoint> track = TrackPoints(3);
    // Moves the tests' clock on by one period of the test-drive timer, which makes one tick while
    // the timer is active and none otherwise; no real time is waited for.
    const auto tick = [&] { timers.advance(std::chrono::milliseconds(kTestDriveTimerPeriod)); };

    // A test drive over n points dispatches the n points, oldest first, spends one tick resetting,
    // then starts again with the oldest.
    ASSERT_TRUE(f.OnCommand(ID_TEST_DRIVE));
    EXPECT_TRUE(f.IsTestDriveRunning());
    EXPECT_TRUE(timers.isActive(kTestDriveTimerId));
    for (int i = 0; i < 3; ++i) tick();
    EXPECT_EQ(Points(*f.GetRawTrack()), track);
    // Position 3 equals the number of points, so the next tick finds nothing to dispatch and only
    // rewinds.
    EXPECT_EQ(f.GetReplayPosition(), 3);
    tick();
    EXPECT_EQ(f.GetRawTrack()->GetCount(), 3);
    EXPECT_EQ(f.GetReplayPosition(), 0);
    tick();
    EXPECT_EQ(Points(*f.GetRawTrack()).back(), track[0]);

    // F10 after the test drive stopped continues where it stopped.
    ASSERT_TRUE(f.OnCommand(ID_TEST_DRIVE));
    EXPECT_FALSE(f.IsTestDriveRunning());
    EXPECT_FALSE(timers.isActive(kTestDriveTimerId));
    tick();
    // Three points of the first round and the one of the restart; the tick after the stop added
    // none.
    EXPECT_EQ(f.GetRawTrack()->GetCount(), 4);
    f.OnCommand(ID_REPLAY_STEP);
    // The restart had dispatched track[0] and left the position at 1, so this step gives track[1].
    EXPECT_EQ(Points(*f.GetRawTrack()).back(), track[1]);
    EXPECT_EQ(f.GetReplayPosition(), 2);
    // The timer's tick outside a test drive does nothing.
    f.OnTimer(kTestDriveTimerId);
    // Still five: three of the first round, one of the restart and one of the single step.
    EXPECT_EQ(f.GetRawTrack()->GetCount(), 5);

    // Match all from there: the rest of the track through the fix processing, then one vehicle
    // and display update; the replay starts again.
    const uint32_t refreshedBefore = f.GetLastRefreshTime();
    // Lets two refresh intervals pass, so an update made now carries another time than the one
    // noted above and the comparison can show it.
    timers.advance(std::chrono::milliseconds(2 * kVehicleRefreshInterval));
    f.OnCommand(ID_MATCH_ALL);
    EXPECT_EQ(Points(*f.GetRawTrack()).back(), track[2]);
    // Only one point was left at position 2, so match all adds one to the five.
    EXPECT_EQ(f.GetRawTrack()->GetCount(), 6);
    EXPECT_EQ(f.GetReplayPosition(), 0);
    EXPECT_NE(f.GetLastRefreshTime(), refreshedBefore);
    // Compared by position alone. Map matching may have a say in where the mark goes, so a failure
    // prints that setting.
    EXPECT_EQ(CNaviPoint(f.GetVehicleOverlay()->GetPosition()), CNaviPoint(track[2]))
        << "matching " << data.naviSettings.matching;

    // An empty track: a step only rewinds, match all processes nothing but still updates once.
    f.OnCommand(ID_REPLAY_STEP);
    f.OnCommand(ID_REPLAY_STEP);
    // The position has to be away from 0 here, or the rewind below could not be seen.
    ASSERT_EQ(f.GetReplayPosition(), 2);
    // Emptied directly and not by a load, which would rewind too: the position stays at 2, past
    // the end of the empty track.
    f.GetTestDriveTrack()->Clear();
    const int32_t raw = f.GetRawTrack()->GetCount();
    f.OnCommand(ID_REPLAY_STEP);
    EXPECT_EQ(f.GetReplayPosition(), 0);
    EXPECT_EQ(f.GetRawTrack()->GetCount(), raw);
    const uint32_t refreshed = f.GetLastRefreshTime();
    timers.advance(std::chrono::milliseconds(2 * kVehicleRefreshInterval));
    f.OnCommand(ID_MATCH_ALL);
    EXPECT_EQ(f.GetRawTrack()->GetCount(), raw);
    EXPECT_NE(f.GetLastRefreshTime(), refreshed);
    EXPECT_EQ(f.GetReplayPosition(), 0);

    // Clearing empties the three drawn tracks, not the test-drive track.
    Load(WriteTrack("two.trk", 2));
    // Gives the raw-fix track a point to lose before the clear.
    f.OnCommand(ID_REPLAY_STEP);
    f.OnCommand(ID_CLEAR_TRACKS);
    EXPECT_EQ(f.GetRawTrack()->GetCount(), 0);
    EXPECT_EQ(f.GetDrivenTrack()->GetCount(), 0);
    EXPECT_EQ(f.GetFilteredTrack()->GetCount(), 0);
    EXPECT_EQ(f.GetTestDriveTrack()->GetCount(), 2);
    EXPECT_TRUE(messages.empty());
}

TEST_F(DeveloperCommandsTest, TheTestDriveRunsOnlyInTheNavigationModeAndEndsWithTheFrame) {
    TestFrame& f = Start();
    Load(WriteTrack("three.trk", 3));
    EXPECT_TRUE(Update(ID_TEST_DRIVE).enabled());
    EXPECT_EQ(Update(ID_TEST_DRIVE).checked(), std::optional<int>(0));
    f.OnCommand(ID_MODE_ROUTE);
    EXPECT_FALSE(Update(ID_TEST_DRIVE).enabled());
    // The command itself refuses as well, so a key or a direct call cannot start the drive where
    // the menu shows it disabled.
    EXPECT_FALSE(f.OnCommand(ID_TEST_DRIVE));
    EXPECT_FALSE(f.IsTestDriveRunning());
    f.OnCommand(ID_MODE_NAVIGATION);
    ASSERT_TRUE(f.OnCommand(ID_TEST_DRIVE));
    EXPECT_EQ(Update(ID_TEST_DRIVE).checked(), std::optional<int>(1));
    // The key's action follows on the next idle time.
    f.show();
    // Called directly instead of waiting for the event loop to become idle.
    f.OnIdleUpdate();
    QAction* key = f.GetCommandAction(ID_TEST_DRIVE);
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->isChecked());
    EXPECT_EQ(key->text().toStdString(), "自動走行");
    // Closed while the drive is still running: the close has to stop the timer, or its ticks would
    // go on reaching a closed frame.
    f.OnClose();
    EXPECT_FALSE(timers.isActive(kTestDriveTimerId));
    EXPECT_FALSE(f.IsTestDriveRunning());
}

TEST_F(DeveloperCommandsTest, TogglesAndTheirCheckMarks) {
    TestFrame& f = Start();
    PageDataObjects& data = *f.GetPageSite()->dataObjects;
    // The starting value is read and not assumed; the checks ask only for its opposite after the
    // toggle.
    const bool matching = data.naviSettings.matching;
    EXPECT_EQ(Update(ID_MATCHING).checked(), std::optional<int>(matching ? 1 : 0));
    f.OnCommand(ID_MATCHING);
    EXPECT_EQ(data.naviSettings.matching, !matching);
    EXPECT_EQ(Update(ID_MATCHING).checked(), std::optional<int>(matching ? 0 : 1));

    // A menu command and the overlay whose visibility it turns over.
    struct Overlay {
        unsigned command;
        CTrackOverlay* overlay;
    };
    const Overlay overlays[] = {{ID_RAW_TRACK, f.GetRawTrackOverlay()},
                                {ID_DRIVEN_TRACK, f.GetDrivenTrackOverlay()},
                                {ID_FILTERED_TRACK, f.GetFilteredTrackOverlay()}};
    for (const Overlay& o : overlays) {
        SCOPED_TRACE(o.command);
        const bool visible = f.GetMapPane().IsOverlayVisible(o.overlay);
        EXPECT_EQ(Update(o.command).checked(), std::optional<int>(visible ? 1 : 0));
        // Counted before the toggle, since earlier steps have already redrawn the map; the toggle
        // must add at least one call.
        const size_t redraws = control().callsOf(chartview::lumvix::Refresh).size();
        f.OnCommand(o.command);
        EXPECT_EQ(f.GetMapPane().IsOverlayVisible(o.overlay), !visible);
        EXPECT_EQ(Update(o.command).checked(), std::optional<int>(visible ? 0 : 1));
        EXPECT_GT(control().callsOf(chartview::lumvix::Refresh).size(), redraws);
    }

    // Show all points twice gives every overlay back its spacing and limit.
    overlays[0].overlay->SetSpacing(1234);
    // This limit and the spacing set above are unusual on purpose: a second command that put back
    // fixed defaults instead of the remembered values would fail the comparison.
    overlays[1].overlay->SetMaxPoints(77);
    std::vector<std::pair<int32_t, int32_t>> before;
    for (const Overlay& o : overlays) before.emplace_back(o.overlay->GetSpacing(), o.overlay->GetMaxPoints());
    EXPECT_EQ(Update(ID_SHOW_ALL_POINTS).checked(), std::optional<int>(0));
    f.OnCommand(ID_SHOW_ALL_POINTS);
    EXPECT_EQ(Update(ID_SHOW_ALL_POINTS).checked(), std::optional<int>(1));
    for (const Overlay& o : overlays) {
        EXPECT_EQ(o.overlay->GetSpacing(), 1);
        EXPECT_EQ(o.overlay->GetMaxPoints(), kAllPointsLimit);
    }
    f.OnCommand(ID_SHOW_ALL_POINTS);
    EXPECT_EQ(Update(ID_SHOW_ALL_POINTS).checked(), std::optional<int>(0));
    std::vector<std::pair<int32_t, int32_t>> after;
    for (const Overlay& o : overlays) after.emplace_back(o.overlay->GetSpacing(), o.overlay->GetMaxPoints());
    EXPECT_EQ(after, before);

    // Adjust opens the route mode's calculation page, which refuses to start with no route being
    // edited: the page manager says so and comes back to the page the command left.
    messages.clear();
    const auto* left = f.GetPageManager()->GetCurrentPage();
    ASSERT_NE(left, nullptr);
    ASSERT_TRUE(f.OnCommand(ID_ADJUST));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].empty());
    // The same page object and not merely a page of the same kind.
    EXPECT_EQ(f.GetPageManager()->GetCurrentPage(), left);
}

// The arrival check on a route of three fixed points along the map's road.
TEST_F(DeveloperCommandsTest, TheArrivalCheckSimulatesTheVehicleAtTheMapCentre) {
    TestFrame& f = Start();
    // Without a route both commands are disabled, and the check refuses to run when it is sent all
    // the same.
    EXPECT_FALSE(Update(ID_ARRIVAL_CHECK).enabled());
    EXPECT_FALSE(Update(ID_ARRIVAL_RESET).enabled());
    EXPECT_FALSE(f.OnCommand(ID_ARRIVAL_CHECK));

    const auto at = [](int32_t x, int32_t y) { return std::to_string(x) + "," + std::to_string(y); };
    // Three lines of two points each, all at y0 and running east: -8000 to -4000, 0 to 4000 and
    // 8000 to 12000 from x0.
    const std::string text = "1 - - start : " + at(x0 - 8000, y0) + " " + at(x0 - 4000, y0) + "\n" +
                             "1 - - via : " + at(x0, y0) + " " + at(x0 + 4000, y0) + "\n" +
                             "1 - - goal : " + at(x0 + 8000, y0) + " " + at(x0 + 12000, y0) + "\n";
    const com::Ptr<com::IUnknown> route = torvek_testing::BuildRoute(text);
    f.GetGuideRoute()->SetRoute(route.get());
    EXPECT_TRUE(Update(ID_ARRIVAL_CHECK).enabled());
    EXPECT_TRUE(Update(ID_ARRIVAL_RESET).enabled());

    ASSERT_TRUE(f.OnCommand(ID_ARRIVAL_RESET));
    // Waypoints count from 0, the start, so number 1 is the first one to arrive at. The reset aims
    // the simulation at it and empties the simulated record, which then reads as (0, 0).
    const CNaviPointEx waypoint1 = f.GetGuideRoute()->GetWaypoint(1);
    EXPECT_EQ(CNaviPoint(f.GetSimulationTarget()), CNaviPoint(waypoint1));
    EXPECT_EQ(CNaviPoint(f.GetSimulationRecord()), CNaviPoint());

    // The centre near the route: projected onto it.
    const CNaviPoint near(x0 - 6000, y0 + 200);
    f.MoveMapTo(near);
    // The projection the check should make by itself: from the map's centre, with no earlier
    // record, towards waypoint 1.
    const CNaviPointEx expected = f.GetGuideRoute()->ProjectPosition(near, CNaviPointEx(), waypoint1);
    // (0, 0) means no projection; with it the comparisons below would not show a vehicle on the
    // route.
    ASSERT_NE(CNaviPoint(expected), CNaviPoint());
    ASSERT_TRUE(f.OnCommand(ID_ARRIVAL_CHECK));
    // A reference to the live guide, so the second check's results are read through it as well.
    const CRouteGuide& guide = *f.GetRouteGuide();
    EXPECT_TRUE(guide.IsOnRoute());
    EXPECT_EQ(CNaviPoint(guide.GetLastPosition()), CNaviPoint(expected));
    EXPECT_EQ(CNaviPoint(f.GetRouteMatcher()->GetMatchedRecord()), CNaviPoint(expected));
    // Guidance also gets the centre as it was, 200 units off the road, beside the projected
    // position.
    EXPECT_EQ(guide.GetRawPosition(), near);
    EXPECT_EQ(guide.GetPositioningState(), kPositioningFix);
    EXPECT_EQ(CNaviPoint(f.GetSimulationRecord()), CNaviPoint(expected));
    const CTrackPoint mark = f.GetVehicleOverlay()->GetPosition();
    EXPECT_EQ(CNaviPoint(mark), CNaviPoint(expected));
    // The simulated vehicle stands still, so its mark has neither heading nor speed.
    EXPECT_EQ(mark.direction, 0);
    EXPECT_EQ(mark.velocity, 0);

    // Far from the route: the projection is (0, 0); guidance hears it is off the route.
    const CNaviPoint far(x0 - 6000, y0 + 20000);
    f.MoveMapTo(far);
    ASSERT_TRUE(f.OnCommand(ID_ARRIVAL_CHECK));
    EXPECT_FALSE(guide.IsOnRoute());
    // The last position on the route is kept everywhere; only the raw position below follows the
    // centre.
    EXPECT_EQ(CNaviPoint(guide.GetLastPosition()), CNaviPoint(expected));
    EXPECT_EQ(CNaviPoint(f.GetRouteMatcher()->GetMatchedRecord()), CNaviPoint(expected));
    EXPECT_EQ(guide.GetRawPosition(), far);
    EXPECT_EQ(CNaviPoint(f.GetSimulationRecord()), CNaviPoint(expected));
    EXPECT_EQ(CNaviPoint(f.GetVehicleOverlay()->GetPosition()), CNaviPoint(expected));
    f.GetGuideRoute()->SetRoute(nullptr);
}

// The mode's word becomes one letter, whatever its case and as often as it occurs; the rest of the
// id stays and ".BMP" follows. RECORD gives K, which keeps RECORD2 apart from ROUTE2.
TEST(CaptureFileNames, PageIdsAreShortened) {
    const std::pair<const char*, const char*> cases[] = {
        {"CONFIGURATION0", "C0.BMP"}, {"NAVIGATION0111", "N0111.BMP"}, {"ROUTE31", "R31.BMP"},
        {"RECORD2", "K2.BMP"},        {"navigation0", "N0.BMP"},       {"ROUTEROUTE1", "RR1.BMP"},
        {"", ".BMP"},
    };
    for (const auto& [page, file] : cases) EXPECT_EQ(CaptureFileName(page), file) << page;
}

TEST_F(DeveloperCommandsTest, TheCaptureWritesThePagePaneAsA24BitBitmap) {
    TestFrame& f = Start();
    f.show();
    f.resize(800, 600);
    // Lets the new size reach the panes before the page is drawn and measured.
    QCoreApplication::processEvents();
    f.OnCommand(ID_MODE_CONFIGURATION);
    ASSERT_NE(f.GetPageManager()->GetCurrentPage(), nullptr);
    const std::string page = f.GetPageManager()->GetCurrentPage()->GetPageId();
    // The file name C0.BMP used below follows from this page id.
    ASSERT_EQ(page, "CONFIGURATION0");

    // Without the folder nothing is written and nothing is said.
    const fs::path folder = paths::dataDir() / kCaptureFolderName;
    fs::remove_all(folder);
    f.OnCommand(ID_CAPTURE);
    EXPECT_FALSE(fs::exists(folder));

    fs::create_directories(folder);
    // Text under the capture's own name: the image can load below only if the capture replaced it.
    std::ofstream(folder / "C0.BMP") << "an older file";
    ASSERT_TRUE(f.OnCommand(ID_CAPTURE));
    const fs::path file = folder / "C0.BMP";
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(file.string()), "BMP"));
    EXPECT_EQ(image.size(), f.GetPagePane()->size());
    std::ifstream bytes(file, std::ios::binary);
    // Reaches just past the depth field of a BMP file: 14 bytes of file header, then 14 into the
    // info header, make offset 28. The depth is read from the bytes because QImage may hold the
    // loaded picture in another format.
    char header[30] = {};
    bytes.read(header, sizeof header);
    EXPECT_EQ(std::string(header, 2), "BM");
    EXPECT_EQ(static_cast<uint8_t>(header[28]), 24) << "bits per pixel";
    EXPECT_TRUE(messages.empty());
}

TEST_F(DeveloperCommandsTest, TheScaleMenuMarksTheCurrentScale) {
    TestFrame& f = Start();
    f.OnCommand(32801);  // 1/25000
    std::vector<ui::MenuItem> shown;
    // Keeps the items instead of showing the menu; -1 chooses none of them, so the scale stays as
    // it was.
    ui::setMenuHook([&](const std::vector<ui::MenuItem>& items) {
        shown = items;
        return -1;
    });
    f.GetToolBar()->ShowDropDownMenu(ID_SCALE, QRect(0, 0, 10, 10));
    // Removed before the first ASSERT can leave the test, since the hook refers to the local
    // `shown`.
    ui::setMenuHook({});
    ASSERT_EQ(shown.size(), 12u);
    for (const ui::MenuItem& item : shown) {
        SCOPED_TRACE(item.text);
        // Checks both ways: the current scale must carry the mark and the others must not.
        EXPECT_EQ(item.checked, item.text == "1/25000");
    }
}

TEST_F(DeveloperCommandsTest, TheStatusTextFollowsTheMapWhenTheProgramIsIdle) {
    TestFrame& f = Start();
    f.show();
    f.resize(900, 600);
    // Runs a real event loop for 30 ms, so that it runs out of events and the idle update takes
    // place.
    const auto idle = [] {
        QEventLoop loop;
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
        loop.exec();
    };
    idle();
    auto* text = f.GetStatusBar()->findChild<QLabel*>("StatusText");
    ASSERT_NE(text, nullptr);
    const QString before = text->text();
    EXPECT_FALSE(before.isEmpty());
    // 256 * 3600 = 921,600 units to the east, far enough for the text to change.
    f.MoveMapTo(CNaviPoint(x0 + 256 * 3600, y0));
    idle();
    EXPECT_NE(text->text(), before);
    // The label must show what StatusText gives now, not merely something different from before.
    EXPECT_EQ(text->text().toStdString(), f.StatusText());
}

}  // namespace
}  // namespace navpilot
