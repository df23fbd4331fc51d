// The built NavPilot as a child process on a copy of the sample home, offscreen, reporting through
// its test report: its window with the map, the single instance and the hand-over, the file types
// and the registration switches.
#include "navpilot/app/navpilot_app.h"

#include "navpilot/app/frame_controller.h"
#include "navpilot/app/main_frame.h"
#include "navpilot/core/track_log.h"

#include "platform/ipc/named_lock.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "programkit/installed_map_folders.h"
#include "programkit/product_identity.h"
#include "programkit/tk_url.h"
#include "programkit/user_settings.h"
#include "testing/data_root.h"
#include "testing/program/program_checks.h"
#include "testing/scoped_env.h"
#include "testing/small_disk.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using torvek_testing::ProgramRun;

ProgramRun::Options navPilot(std::vector<std::string> arguments = {}) {
    return torvek_testing::onSampleHome("NavPilot", std::move(arguments));
}

// The default value of a key under HKEY_CLASSES_ROOT of a home's registry store; none when the key
// is missing.
std::optional<std::string> classesRootDefault(const fs::path& home, const std::string& key) {
    torvek_testing::ScopedEnv env("TORVEK_HOME", home.string());
    registry::Key opened;
    if (registry::openKey(registry::HKEY_CLASSES_ROOT, key, registry::KEY_READ, opened) != registry::ERROR_SUCCESS)
        return std::nullopt;
    std::string text;
    opened.getString("", text);
    return text;
}

// A link near the sample home's own position would not show a move: a fixed one elsewhere.
const std::string kLink = tklink::MapPositionLink(128793600, 32870400, 50000);

TEST(NavPilotProgram, ShowsItsWindowWithTheMapAndTheFileTypes) {
    ProgramRun run(navPilot());
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitForPicture(navpilot::kEventWindowShown)) << run.error();
    ASSERT_TRUE(run.waitForPicture(navpilot::kEventMapDrawn)) << run.error();
    const QImage image = torvek_testing::pictureOf(run.picturedLine(navpilot::kEventMapDrawn));
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 400);
    // The map pane right of the page pane is drawn: many colours, not one plain face.
    std::set<QRgb> colours;
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
        for (int x = 260; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 8u);
    // Every start writes the file types, with a name and an icon.
    EXPECT_EQ(classesRootDefault(run.home(), ".rml"), std::optional<std::string>("rmlFile"));
    EXPECT_EQ(classesRootDefault(run.home(), "v01File"),
              std::optional<std::string>("Quarrow Torvek ロードディスク TypeII形式"));
    const auto icon = classesRootDefault(run.home(), "trkFile\\DefaultIcon");
    ASSERT_TRUE(icon.has_value());
    EXPECT_TRUE(icon->ends_with("NavPilot,4")) << *icon;
}

// The sample home's receiver plays a drive: fixes reach the frame and the vehicle mark's red
// marker shows near the middle of the map, which follows it.
TEST(NavPilotProgram, TheReplayedReceiverMovesTheVehicleMarkOverTheMap) {
    ProgramRun run(navPilot());
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitFor(navpilot::kEventWindowShown)) << run.error();
    ASSERT_TRUE(run.waitFor(navpilot::kEventFixDispatched)) << run.error();
    size_t fixAt = 0;
    while (run.lines()[fixAt].event != navpilot::kEventFixDispatched) ++fixAt;
    const auto drawn = run.waitForPrefix(navpilot::kEventMapDrawn, fixAt + 1);
    ASSERT_TRUE(drawn.has_value()) << run.error();
    const QImage image = torvek_testing::pictureOf(&*drawn);
    ASSERT_FALSE(image.isNull());
    // The map pane: right of the 210-pixel page pane, below the toolbar, above the status bar.
    const QRect map(navpilot::kPagePaneWidth + 4, 40, image.width() - navpilot::kPagePaneWidth - 8, image.height() - 80);
    const QPoint centre = map.center();
    const auto isRed = [&](int x, int y) {
        const QRgb p = image.pixel(x, y);
        return qRed(p) > 100 && qRed(p) > 2 * qGreen(p) && qRed(p) > 2 * qBlue(p);
    };
    // A filled marker, not a road's red line: the reddest 9 × 9 square near the centre is mostly red.
    int best = 0;
    for (int cy = centre.y() - 60; cy <= centre.y() + 60; ++cy)
        for (int cx = centre.x() - 60; cx <= centre.x() + 60; ++cx) {
            int red = 0;
            for (int y = cy - 4; y <= cy + 4; ++y)
                for (int x = cx - 4; x <= cx + 4; ++x) red += isRed(x, y) ? 1 : 0;
            best = std::max(best, red);
        }
    EXPECT_GE(best, 40) << "no red vehicle marker near the map's centre";
}

TEST(NavPilotProgram, ASecondStartHandsOverEveryArgumentInOrderAndEnds) {
    ProgramRun first(navPilot());
    ASSERT_TRUE(first.start()) << first.error();
    ASSERT_TRUE(first.waitFor(navpilot::kEventWindowShown)) << first.error();
    {
        torvek_testing::ScopedEnv home("TORVEK_HOME", first.home().string());
        ipc::NamedLock probe;
        EXPECT_FALSE(probe.acquire(torvek::BuildProductIdentity("NavPilot")));
    }
    ProgramRun second(torvek_testing::sharingHome(first, "NavPilot", {"/tmp/route.rml", kLink, "-RegServer"}));
    EXPECT_TRUE(torvek_testing::startsAndEndsQuietly(second));

    ASSERT_TRUE(first.waitFor(navpilot::kEventRaised)) << first.error();
    const std::string handOver = std::string(navpilot::kEventHandOver) + " ";
    // Each waited for its answer: once the last arrived, the others came before it.
    ASSERT_TRUE(first.waitFor(handOver + "-RegServer")) << first.error();
    std::vector<std::string> received;
    for (const auto& line : first.lines())
        if (line.event.starts_with(handOver)) received.push_back(line.event.substr(handOver.size()));
    EXPECT_EQ(received, (std::vector<std::string>{"/tmp/route.rml", kLink, "-RegServer"}));
    EXPECT_TRUE(first.running());  // the first runs on
}

TEST(NavPilotProgram, TheRegistrationSwitchesRegisterOrRemoveAndEnd) {
    {
        ProgramRun run(navPilot({"/regserver"}));
        ASSERT_TRUE(run.start()) << run.error();
        ASSERT_TRUE(run.waitFor(navpilot::kEventRegistered)) << run.error();
        EXPECT_FALSE(run.waitFor(navpilot::kEventWindowShown));
        ASSERT_TRUE(run.exitCode().has_value()) << run.error();
        EXPECT_EQ(*run.exitCode(), 0);
        EXPECT_EQ(classesRootDefault(run.home(), ".pnt"), std::optional<std::string>("pntFile"));
    }
    {
        ProgramRun run(navPilot({"-UnregServer"}));
        ASSERT_TRUE(run.start()) << run.error();
        ASSERT_TRUE(run.waitFor(navpilot::kEventUnregistered)) << run.error();
        EXPECT_FALSE(run.waitFor(navpilot::kEventWindowShown));
        for (const auto& row : navpilot::NavPilotFileTypes()) {
            EXPECT_FALSE(classesRootDefault(run.home(), row.extension).has_value()) << row.extension;
            EXPECT_FALSE(classesRootDefault(run.home(), row.progId).has_value()) << row.progId;
        }
    }
    {
        // Not the last argument: no switch, a normal start.
        ProgramRun run(navPilot({"/regserver", "x"}));
        ASSERT_TRUE(run.start()) << run.error();
        EXPECT_TRUE(run.waitFor(navpilot::kEventWindowShown)) << run.error();
    }
}

// A registration run the store refuses says which file and why, and ends with a failure.
TEST(NavPilotProgram, ARegistrationTheStoreRefusesNamesItsFileAndFails) {
    // Registered, then a folder where the store puts its new file beside the old one: no write or
    // removal is taken.
    const fs::path home = torvek_testing::dataRoot() / "registration-refused";
    fs::copy(torvek_testing::sampleHome(), home, fs::copy_options::recursive);
    fs::path blocker;
    {
        torvek_testing::ScopedEnv env("TORVEK_HOME", home.string());
        ASSERT_TRUE(navpilot::RegisterFileTypes("/opt/torvek/bin/NavPilot"));
        blocker = registry::storePath(registry::HKEY_CLASSES_ROOT);
    }
    const fs::path store = fs::relative(blocker, home);
    blocker += ".tmp";
    fs::create_directories(blocker);
    for (const auto& [program, switchGiven, sentence] : {
             std::tuple{"NavPilot", "/RegServer", "NavPilotの登録を保存できませんでした。"},
             std::tuple{"NavPilot", "/UnregServer", "NavPilotの登録を削除できませんでした。"},
         }) {
        SCOPED_TRACE(switchGiven);
        ProgramRun run({.program = program, .arguments = {switchGiven}, .home = home});
        ASSERT_TRUE(run.start()) << run.error();
        const std::string box = std::string(ui::kEventMessageBox) + " ";
        const auto told = run.waitForPrefix(box);
        ASSERT_TRUE(told) << run.error();
        // The report gives the box's lines on one.
        EXPECT_TRUE(told->event.starts_with(box + sentence + " " + (run.home() / store).string() + " ")) << told->event;
        EXPECT_FALSE(run.waitFor(navpilot::kEventWindowShown));
        EXPECT_EQ(run.exitCode(), 1);
    }
}

TEST(NavPilotProgram, AFirstStartTakesItsOwnMapLinkAfterTheWindowShows) {
    ProgramRun run(navPilot({"/tmp/not-a-link.txt", kLink}));
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitFor(navpilot::kEventWindowShown)) << run.error();
    EXPECT_TRUE(run.waitFor(std::string(navpilot::kEventMapLink) + " 0 /tmp/not-a-link.txt")) << run.error();
    EXPECT_TRUE(run.waitFor(std::string(navpilot::kEventMapLink) + " 1 " + kLink)) << run.error();
}

// A map link whose latitude has 60 seconds is refused with the message Torvek gives, on the first
// start's command line (a well-formed link and a text that is no link beside it are taken without a
// word) and when a second start hands it over (that start has its answer first and ends).
TEST(NavPilotProgram, AMalformedMapLinkIsRefusedWithTheLinkMessage) {
    const std::string malformed = "tk://torvek/map/pos?longitude=E139.46.13.0&latitude=N35.40.60.0&realscale=50000";
    const std::string message = std::string(ui::kEventMessageBox) + " " + tklink::kMalformedMapLinkMessage;
    const auto messages = [&](const ProgramRun& run) {
        return std::count_if(run.lines().begin(), run.lines().end(),
                             [&](const torvek_testing::ReportLine& line) { return line.event == message; });
    };
    ProgramRun refused(navPilot({"/tmp/not-a-link.txt", kLink, malformed}));
    ASSERT_TRUE(refused.start()) << refused.error();
    ASSERT_TRUE(refused.waitFor(std::string(navpilot::kEventMapLink) + " 0 " + malformed)) << refused.error();
    ASSERT_TRUE(refused.waitFor(message)) << refused.error();
    EXPECT_EQ(messages(refused), 1);
    refused.end();

    ProgramRun first(navPilot());
    ASSERT_TRUE(first.start()) << first.error();
    ASSERT_TRUE(first.waitFor(navpilot::kEventWindowShown)) << first.error();
    ProgramRun second(torvek_testing::sharingHome(first, "NavPilot", {malformed}));
    EXPECT_TRUE(torvek_testing::startsAndEndsQuietly(second));
    const std::string handedOver = std::string(navpilot::kEventHandOver) + " " + malformed;
    ASSERT_TRUE(first.waitFor(handedOver)) << first.error();
    ASSERT_TRUE(first.waitFor(message)) << first.error();
    EXPECT_EQ(messages(first), 1);
}

// The message-box lines of a run.
std::vector<std::string> messagesOf(const ProgramRun& run) {
    std::vector<std::string> messages;
    const std::string box = std::string(ui::kEventMessageBox) + " ";
    for (const auto& line : run.lines())
        if (line.event.starts_with(box)) messages.push_back(line.event.substr(box.size()));
    return messages;
}

// Until the child has ended by itself.
void waitForEnd(ProgramRun& run) {
    EXPECT_FALSE(run.waitFor("no such event"));
    EXPECT_TRUE(run.exitCode().has_value()) << run.error();
}

// The raw log and the track folder on a full disk: the start names the raw log it cannot open and
// why, the close names the track it could not keep and why, as the suite's programs tell a save
// that failed, and the program still ends with 0; neither file is left behind. The session ended
// the program, which closes the close's box at once: the next start names the track again, as the
// last end's.
TEST(NavPilotProgram, TrackFilesOnAFullDiskAreNamedWithTheReason) {
    torvek_testing::SmallDisk disk("full-track", {.size = "1m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    const fs::path home = torvek_testing::dataRoot() / "home-track-on-small-disk";
    fs::remove_all(home);
    fs::copy(torvek_testing::sampleHome(), home, fs::copy_options::recursive);
    disk.hold(home, {"cache", fs::path("data") / "Track"});
    ASSERT_TRUE(disk.fill());

    ProgramRun run({.program = "NavPilot", .home = home});
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitFor(navpilot::kEventWindowShown)) << run.error();
    ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
    waitForEnd(run);
    EXPECT_EQ(run.exitCode(), 0);

    const auto told = [&](const char* sentence, const fs::path& file) {
        return std::string(sentence) + " " + (run.home() / file).string() + " ディスクに空きがありません。";
    };
    EXPECT_EQ(messagesOf(run),
              (std::vector<std::string>{
                  told(navpilot::kRawLogOpenFailedMessage, fs::path("cache") / navpilot::kRawLogFileName),
                  told(navpilot::kTrackNotSavedMessage, fs::path("data") / "Track" / navpilot::kAutoTrackFileName)}));
    EXPECT_FALSE(fs::exists(disk.dir() / "Track" / navpilot::kAutoTrackFileName));
    // The raw log the start could not begin is not left as an empty history for the next start.
    EXPECT_FALSE(fs::exists(disk.dir() / "cache" / navpilot::kRawLogFileName));

    disk.free();
    ProgramRun next({.program = "NavPilot", .home = run.home()});
    ASSERT_TRUE(next.start()) << next.error();
    ASSERT_TRUE(next.waitFor(navpilot::kEventWindowShown)) << next.error();
    ASSERT_EQ(::kill(next.pid(), SIGTERM), 0);
    waitForEnd(next);
    const fs::path track = next.home() / "data" / "Track" / navpilot::kAutoTrackFileName;
    EXPECT_EQ(messagesOf(next),
              (std::vector<std::string>{std::string(navpilot::kTrackNotSavedMessage) + " " + track.string() +
                                        " ディスクに空きがありません。 " + torvek::kSaidAtTheLastEnd}));
}

// The installed map's folder moved away: the map draws white at every scale, so the start names the
// folder once, over the window, as the suite's other map programs do. With no map installed at all
// the map shows nothing, and the start says that no map is installed.
TEST(NavPilotProgram, AMapFolderThatIsGoneIsNamedOnceAtTheStart) {
    for (const bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "the map's folder moved away" : "no map installed");
        const fs::path home = torvek_testing::dataRoot() / "home-map-gone";
        fs::remove_all(home);
        fs::copy(torvek_testing::sampleHome(), home, fs::copy_options::recursive);
        std::string map;
        {
            torvek_testing::ScopedEnv env("TORVEK_HOME", home.string());
            const std::string key = "SOFTWARE\\Quarrow Corporation\\CHARTVIEW32\\Map_0";
            registry::Key entry;
            ASSERT_EQ(registry::openKey(registry::HKEY_LOCAL_MACHINE, key, registry::KEY_READ, entry),
                      registry::ERROR_SUCCESS);
            ASSERT_EQ(entry.getString("Path", map), registry::ERROR_SUCCESS);
            entry = {};
            // The sample installs one map.
            if (!installed) {
                ASSERT_EQ(registry::deleteTree(registry::HKEY_LOCAL_MACHINE, key), registry::ERROR_SUCCESS);
            }
        }
        ASSERT_TRUE(!map.empty() && fs::path(map).is_relative()) << map;
        if (installed) fs::rename(home / map, home / "moved-away");

        ProgramRun run({.program = "NavPilot", .home = home});
        ASSERT_TRUE(run.start()) << run.error();
        ASSERT_TRUE(run.waitFor(navpilot::kEventWindowShown)) << run.error();
        ASSERT_TRUE(run.waitForPrefix("message-box ")) << run.error();
        // Time for a second word, which must not come.
        ASSERT_TRUE(run.waitFor(navpilot::kEventMapDrawn)) << run.error();
        std::string expected = installed
                                   ? torvek::MissingMapFoldersText({(run.home() / map).lexically_normal().string()})
                                   : torvek::kNoMapInstalledText;
        std::replace(expected.begin(), expected.end(), '\n', ' ');
        EXPECT_EQ(messagesOf(run), std::vector<std::string>{expected});
        EXPECT_TRUE(run.running());
    }
}

TEST(NavPilotProgram, AStartAfterTheFirstWasKilledStartsNormally) {
    ProgramRun first(navPilot());
    ASSERT_TRUE(first.start()) << first.error();
    ASSERT_TRUE(first.waitFor(navpilot::kEventWindowShown)) << first.error();
    ::kill(first.pid(), SIGKILL);
    while (first.running()) first.waitForLines(first.lines().size() + 1);
    ProgramRun second(torvek_testing::sharingHome(first, "NavPilot"));
    ASSERT_TRUE(second.start()) << second.error();
    EXPECT_TRUE(second.waitFor(navpilot::kEventWindowShown)) << second.error();
}

}  // namespace
