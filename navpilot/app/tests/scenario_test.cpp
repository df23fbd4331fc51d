// NavPilot used as a person would: the built program on a copy of the sample home (its receiver
// replays a drive over the sample map), in an X server of its own, driven with real keys and
// pointer; what it does is read from its report lines and what it shows from the screen.
#include "testing/desktop/scenario.h"
#include "navpilot/app/frame_controller.h"
#include "navpilot/app/main_frame.h"
#include "navpilot/app/navpilot_app.h"
#include "navpilot/app/tests/guided_route_home.h"
#include "navpilot/app/tests/page_scenario.h"
#include "navpilot/core/track_log.h"
#include "navpilot/pages/navigation/driving_screen_page.h"
#include "navpilot/pages/navigation/navigation_list_page.h"
#include "navpilot/pages/navigation/navigation_menu_pages.h"
#include "navpilot/pages/navigation/nearby_search_page.h"
#include "navpilot/pages/record/record_choice_pages.h"
#include "platform/serial/pty_pair.h"
#include "programkit/window_placement_store.h"
#include "sample/sample_home.h"
#include "testing/data_root.h"
#include "testing/desktop/shared_session.h"
#include "testing/desktop/x_session.h"
#include "testing/navreplay/drive_generator.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using torvek_testing::ProgramRun;
using torvek_testing::Scenario;

const fs::path kSampleHome = TORVEK_SAMPLE_HOME;

ProgramRun::Options navPilot() { return {.program = "NavPilot", .arguments = {}, .home = kSampleHome}; }

bool isRed(QRgb p) { return qRed(p) > 100 && qRed(p) > 2 * qGreen(p) && qRed(p) > 2 * qBlue(p); }

// The most red pixels of any 9 × 9 square within `reach` of `centre`: a filled marker, not a line.
int reddestSquare(const QImage& image, QPoint centre, int reach) {
    int best = 0;
    for (int cy = centre.y() - reach; cy <= centre.y() + reach; ++cy)
        for (int cx = centre.x() - reach; cx <= centre.x() + reach; ++cx) {
            int red = 0;
            for (int y = cy - 4; y <= cy + 4; ++y)
                for (int x = cx - 4; x <= cx + 4; ++x)
                    if (image.rect().contains(x, y) && isRed(image.pixel(x, y))) ++red;
            best = std::max(best, red);
        }
    return best;
}

// The toolbar's buttons, found under the pointer along the toolbar's row (tool buttons take no
// focus): each button's rectangle on the screen and what it shows (its text or tooltip), left to right.
constexpr int kToolbarRow = 18;

std::vector<torvek_testing::ProbeSeen> toolbarButtons(torvek_testing::Scenario& s, const QRect& frame) {
    std::vector<torvek_testing::ProbeSeen> buttons;
    for (int x = 2; x < frame.width(); x += 8) {
        const auto seen = s.under(frame.topLeft() + QPoint(x, kToolbarRow));
        if (!seen || seen->className != "QToolButton") continue;
        if (!buttons.empty() && buttons.back().rect == seen->rect) continue;
        buttons.push_back(*seen);
    }
    return buttons;
}

// Where the scale button's drop-down arrow is on the screen: the right edge of the button that
// shows the scale. None when no such button is found.
std::optional<QPoint> scaleArrow(torvek_testing::Scenario& s, const QRect& frame) {
    for (const auto& button : toolbarButtons(s, frame))
        if (button.text.find("縮尺") != std::string::npos)
            return QPoint(button.rect.right() - 4, button.rect.center().y());
    return std::nullopt;
}

// How many pixels differ between two pictures of one size.
int differingPixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

// The modes by their keys, the scale menu by the pointer and the keyboard, a developer command by
// its key, and the screen showing the sample map with the vehicle mark the replayed receiver moves.
TEST(NavPilotScenario, ModesByKeyTheScaleMenuAndTheMapOnTheScreen) {
    Scenario s(torvek_testing::sharedXSession(), navPilot());
    ASSERT_TRUE(s.start()) << s.error();
    EXPECT_EQ(s.frame().name, navpilot::kFrameTitle);
    ASSERT_TRUE(s.next(navpilot::kEventFixDispatched)) << s.error();
    ASSERT_TRUE(s.next(navpilot::kEventMapDrawn)) << s.error();
    // The frame is in front and takes the keys, with no window manager to give them to it.
    const auto front = s.settle();
    ASSERT_TRUE(front) << s.error();
    EXPECT_EQ(*front, std::string("QMainWindow ") + navpilot::kFrameTitle);

    // The screen: the sample map's land, water and roads in the map pane, right of the page pane,
    // and the vehicle mark's red marker at its centre, where the map follows it.
    const QRect frame = s.frame().rect;
    const QImage shown = s.x().grab(frame).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shown.isNull());
    const QRect map(navpilot::kPagePaneWidth + 4, 40, shown.width() - navpilot::kPagePaneWidth - 8, shown.height() - 80);
    std::set<QRgb> colours;
    for (int y = map.top(); y < map.bottom(); y += 2)
        for (int x = map.left(); x < map.right(); x += 2) colours.insert(shown.pixel(x, y));
    EXPECT_GT(colours.size(), 8u) << "the map pane shows no map";
    EXPECT_GE(reddestSquare(shown, map.center(), 40), 20) << "no vehicle marker at the map's centre";

    // The four modes by their keys, each reported as switched.
    const std::pair<const char*, const char*> modes[] = {{"ctrl+r", "mode route"},
                                                         {"ctrl+k", "mode record"},
                                                         {"ctrl+c", "mode configuration"},
                                                         {"ctrl+n", "mode navigation"}};
    for (const auto& [key, reported] : modes) {
        ASSERT_TRUE(s.x().key(key)) << s.x().error();
        ASSERT_TRUE(s.next(reported)) << key << ": " << s.error();
    }

    // The scale button's arrow opens the scale menu with the scales the sample map offers; one
    // chosen by the keyboard is set and the map is drawn again at it.
    const auto arrow = scaleArrow(s, frame);
    ASSERT_TRUE(arrow) << "no scale arrow on the toolbar: " << s.error();
    ASSERT_TRUE(s.x().click(*arrow)) << s.x().error();
    const auto menu = s.next("menu ");
    ASSERT_TRUE(menu) << s.error();
    const std::vector<std::string> scales = Scenario::menuTexts(menu->event);
    const auto at = std::find(scales.begin(), scales.end(), "1/25000");
    ASSERT_NE(at, scales.end()) << menu->event;
    const QImage before = s.x().grab(frame.adjusted(map.left(), map.top(), 0, 0));
    // A menu opened by the pointer has no entry selected: the first Down selects the first.
    std::vector<std::string> keys(static_cast<size_t>(at - scales.begin()) + 1, "Down");
    keys.push_back("Return");
    ASSERT_TRUE(s.x().key(keys)) << s.x().error();
    ASSERT_TRUE(s.next("action 1/25000")) << s.error();
    ASSERT_TRUE(s.next(navpilot::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_GT(differingPixels(before, s.x().grab(frame.adjusted(map.left(), map.top(), 0, 0))), 1000)
        << "the map did not change with its scale";

    // The toolbar's own menu offers the About entry; Escape closes it.
    ASSERT_TRUE(s.x().click({frame.right() - 40, frame.top() + 18}, 3)) << s.x().error();
    const auto about = s.next("menu ");
    ASSERT_TRUE(about) << s.error();
    EXPECT_EQ(Scenario::menuTexts(about->event), std::vector<std::string>{"バージョン情報(A)..."});
    ASSERT_TRUE(s.x().key("Escape"));
    ASSERT_TRUE(s.settle()) << s.error();

    // A developer command by its key: the page pane captured into the capture folder.
    const fs::path captures = s.run().home() / "data" / navpilot::kCaptureFolderName;
    fs::create_directories(captures);
    ASSERT_TRUE(s.x().key("ctrl+space")) << s.x().error();
    const auto captured = s.next(navpilot::kEventCaptured);
    ASSERT_TRUE(captured) << s.error();
    const QImage page(QString::fromStdString((captures / "N0.BMP").string()));
    ASSERT_FALSE(page.isNull()) << captured->event;
    EXPECT_EQ(page.width(), navpilot::kPagePaneWidth);
    EXPECT_TRUE(s.run().running());
}

// A track loaded through the file dialog by the keyboard and replayed a step at a time by F10.
TEST(NavPilotScenario, ATrackLoadedByTheKeyboardIsReplayedByF10) {
    Scenario s(torvek_testing::sharedXSession(), navPilot());
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.next(navpilot::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    // Two points near the sample home, written by the track log's own writer.
    const fs::path track = s.run().home() / "drive.trk";
    {
        navpilot::CTrackLog log;
        for (int i = 0; i < 2; ++i) {
            navpilot::CTrackPoint point;
            point.x = 128800000 + 2000 * i;
            point.y = 32870000;
            point.date = 20261215;
            point.time = 36000000 + 1000 * i;
            log.AddPoint(point);
        }
        ASSERT_TRUE(log.WriteTrk(track));
    }
    ASSERT_TRUE(s.x().key("ctrl+l")) << s.x().error();
    const auto dialog = s.next("window ");
    ASSERT_TRUE(dialog) << s.error();
    EXPECT_EQ(Scenario::seenIn(dialog->event).className, "QFileDialog");
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().type(track.string())) << s.x().error();
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    const auto back = s.settle();
    ASSERT_TRUE(back) << s.error();
    ASSERT_EQ(*back, std::string("QMainWindow ") + navpilot::kFrameTitle);
    for (const char* expected : {"replayed 128800000 32870000", "replayed 128802000 32870000"}) {
        ASSERT_TRUE(s.x().key("F10")) << s.x().error();
        const auto replayed = s.next(navpilot::kEventReplayed);
        ASSERT_TRUE(replayed) << s.error();
        EXPECT_EQ(replayed->event, expected);
    }
    EXPECT_TRUE(s.run().running());
}

// 軌跡クリア (F2) in the middle of a drive, on a home with earlier drives and a receiver on a
// pseudo-terminal: the close writes the track driven after it, and the next start goes on from that,
// so the track file holds exactly the fixes after F2, not what was cleared.
TEST(NavPilotScenario, TheTracksClearedByF2StayClearedAndTheDriveAfterIsKept) {
    const fs::path home = torvek_testing::dataRoot() / "track-clear-home";
    fs::remove_all(home);
    fs::copy(kSampleHome, home, fs::copy_options::recursive);
    ASSERT_TRUE(navpilot_testing::writeEarlierDrives(home, 40));
    serial_testing::PtyPair receiver;
    ASSERT_EQ(navpilot_testing::receiverOnTheProgramsPort(home, receiver.path()), "");
    // Fixes 50 units apart heading east, first at one crossing, then at another 2 km off.
    double time = navreplay::DriveOptions().startTime;
    const auto fixesFrom = [&](CTKPoint256 at, int count) {
        std::vector<navreplay::DriveFix> fixes;
        for (int i = 0; i < count; ++i) {
            navreplay::DriveFix fix;
            fix.time = time += 1.0 / 86400;
            fix.x = at.x + 50 * i;
            fix.y = at.y;
            fix.velocity = 20;
            fix.direction = 90;
            fixes.push_back(fix);
        }
        return fixes;
    };
    const auto before = fixesFrom(torvek_sample::sampleCrossing("日比谷"), 3);
    const auto after = fixesFrom(torvek_sample::sampleCrossing("大手町"), 4);

    Scenario s(torvek_testing::sharedXSession(), {.program = "NavPilot", .home = home});
    ASSERT_TRUE(s.start()) << s.error();
    const auto front = s.settle();
    ASSERT_TRUE(front) << s.error();
    ASSERT_EQ(*front, std::string("QMainWindow ") + navpilot::kFrameTitle);
    // Each burst on its own, once the frame has taken the last one's fix.
    const auto drive = [&](const std::vector<navreplay::DriveFix>& fixes) {
        for (const std::string& burst : navreplay::nmeaBursts(fixes)) {
            ASSERT_TRUE(receiver.writeBurst(burst));
            ASSERT_TRUE(s.next(navpilot::kEventFixDispatched)) << s.error();
        }
    };
    ASSERT_NO_FATAL_FAILURE(drive(before));
    ASSERT_TRUE(s.x().key("F2")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_NO_FATAL_FAILURE(drive(after));
    const auto close = [](torvek_testing::ProgramRun& run) {
        ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
        EXPECT_FALSE(run.waitFor("no such event"));
        ASSERT_TRUE(run.exitCode().has_value()) << run.error();
        EXPECT_EQ(*run.exitCode(), 0);
    };
    ASSERT_NO_FATAL_FAILURE(close(s.run()));

    Scenario again(torvek_testing::sharedXSession(), {.program = "NavPilot", .home = s.run().home()});
    ASSERT_TRUE(again.start()) << again.error();
    ASSERT_NO_FATAL_FAILURE(close(again.run()));
    navpilot::CTrackLog saved;
    ASSERT_TRUE(saved.ReadTrk(again.run().home() / "data" / "Track" / navpilot::kAutoTrackFileName));
    ASSERT_EQ(saved.GetCount(), static_cast<int32_t>(after.size()));
    for (int32_t i = 0; i < saved.GetCount(); ++i) {
        navpilot::CTrackPoint point;
        saved.GetPointFromOldest(point, i);
        const double metres = std::hypot((point.x - after[size_t(i)].x) * navreplay::metresPerUnitX(point.y),
                                         (point.y - after[size_t(i)].y) * navreplay::metresPerUnitY());
        EXPECT_LT(metres, 5) << "point " << i << " at " << point.x << " " << point.y;
    }
}

// Help (the toolbar's seventh button): without its page in the help folder the program says where
// it looked and opens nothing; with the page there the desktop's opener gets it.
TEST(NavPilotScenario, HelpOpensItsPageOrSaysWhyNot) {
    Scenario s(torvek_testing::sharedXSession(), navPilot());
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.next(navpilot::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    const QRect frame = s.frame().rect;
    const auto buttons = toolbarButtons(s, frame);
    ASSERT_GE(buttons.size(), 7u) << "no help button on the toolbar: " << s.error();
    const QPoint help = buttons[6].rect.center();

    // The sample home's own page, in the help folder (the web folder, where the skin's pictures are).
    fs::path web;
    for (const auto& entry : fs::recursive_directory_iterator(s.run().home()))
        if (entry.path().filename() == "npbk11.bmp") web = entry.path().parent_path().parent_path();
    ASSERT_FALSE(web.empty());
    ASSERT_TRUE(fs::is_regular_file(web / "help" / "NavPilot.html")) << "the sample home ships NavPilot's page";
    ASSERT_TRUE(s.x().click(help)) << s.x().error();
    const auto opened = s.next("help ");
    ASSERT_TRUE(opened) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    const std::vector<std::string> pages = s.opened();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(pages[0].find("help/NavPilot.html"), std::string::npos) << pages[0];

    // Without its page the program says why, and opens nothing more.
    fs::remove(web / "help" / "NavPilot.html");
    ASSERT_TRUE(s.x().click(help)) << s.x().error();
    const auto box = s.next("window ");
    ASSERT_TRUE(box) << s.error();
    EXPECT_EQ(Scenario::seenIn(box->event).className, "QMessageBox");
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_EQ(s.opened().size(), 1u);
    EXPECT_TRUE(s.run().running());
}

// On a 3840 × 2160 screen the map pane at the start scale, dragged a third of its width east,
// reaches past the sample map's detailed level: the coarser level shows there, so the land
// reaches the pane's edges, with no strip of paper. The land is the pane's commonest colour; every
// column of the pane shows some of it (the sample's water runs in narrow channels and a bay only).
TEST(NavPilotScenario, OnAFourKScreenTheMapFillsThePaneToItsEdges) {
    torvek_testing::XSession screen;
    ASSERT_TRUE(screen.start({3840, 2160})) << screen.error();
    Scenario s(screen, navPilot());
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.next(navpilot::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    const QRect frame = s.frame().rect;
    const QPoint middle = frame.center() + QPoint(navpilot::kPagePaneWidth / 2, 0);
    ASSERT_TRUE(s.x().drag(middle, middle + QPoint(frame.width() / 3, 0))) << s.x().error();
    ASSERT_TRUE(s.next(navpilot::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    const QImage shown = s.x().grab(frame).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shown.isNull());
    const QRect map(navpilot::kPagePaneWidth + 4, 40, shown.width() - navpilot::kPagePaneWidth - 8,
                    shown.height() - 80);
    ASSERT_GT(map.width(), 3000);
    std::map<QRgb, int> counts;
    for (int y = map.top(); y < map.bottom(); y += 4)
        for (int x = map.left(); x < map.right(); x += 4) ++counts[shown.pixel(x, y)];
    const QRgb land = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                          return a.second < b.second;
                      })->first;
    std::vector<int> without;
    for (int x = map.left(); x < map.right(); x += 8) {
        bool seen = false;
        for (int y = map.top(); y < map.bottom() && !seen; y += 2) seen = shown.pixel(x, y) == land;
        if (!seen) without.push_back(x);
    }
    EXPECT_TRUE(without.empty()) << without.size() << " columns of the map pane show no land, the first at x "
                                 << without.front() << " of the frame";
    EXPECT_TRUE(s.run().running());
}

// 周辺検索 by the pointer alone, in a small and a large window: the driving screen's menu button,
// the menu's 周辺検索, then ▽ and △ beside the genre list bring each of the nine genres under the
// pointer, and a click on the last one found starts its search.
void everyGenreByThePointer(QSize window) {
    torvek_testing::XSession screen;
    // The window takes the screen less the default placement's margins.
    constexpr int kMargin = torvek::kDefaultPlacementMargin;
    ASSERT_TRUE(screen.start({window.width() + 2 * kMargin, window.height() + 2 * kMargin})) << screen.error();
    Scenario s(screen, navPilot());
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.next(navpilot::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_EQ(s.frame().rect.size(), window);
    const auto clickOn = [&](const std::optional<navpilot_testing::PageSeen>& page, int id) {
        ASSERT_TRUE(page) << s.error();
        ASSERT_TRUE(page->rects.count(id)) << "no control " << id;
        ASSERT_TRUE(s.settle()) << s.error();
        ASSERT_TRUE(s.x().click(page->centreOf(id))) << s.x().error();
    };
    // The driving screen entered anew, from another mode.
    ASSERT_TRUE(s.x().key("ctrl+k")) << s.x().error();
    ASSERT_TRUE(navpilot_testing::awaitPage(s, navpilot::kRecordMenuPageId)) << s.error();
    ASSERT_TRUE(s.x().key("ctrl+n")) << s.x().error();
    auto page = navpilot_testing::awaitPage(s, navpilot::kDrivingScreenPageId);
    clickOn(page, navpilot::kMenuGpsButtonId);
    page = navpilot_testing::awaitPage(s, navpilot::kNavigationMenuPageId);
    clickOn(page, navpilot::kMenuNearbyButtonId);
    page = navpilot_testing::awaitPage(s, navpilot::kNearbyGenrePageId);
    ASSERT_TRUE(page) << s.error();
    for (int id : {navpilot::kPromptId, navpilot::kBackButtonId, navpilot::kScrollUpButtonId, navpilot::kScrollDownButtonId})
        ASSERT_TRUE(page->rects.count(id)) << "no control " << id;
    const QRect prompt = page->rects.at(navpilot::kPromptId), back = page->rects.at(navpilot::kBackButtonId);

    const std::set<std::string> genres = {"ガソリンスタンド", "レジャー", "スポーツ", "宿泊施設", "金融機関",
                                          "ファーストフード", "ファミリーレストラン", "駐車場", "交差点"};
    std::map<std::string, QRect> seen;  // where each genre was last found under the pointer
    const auto look = [&] {
        // Down the list's column, between the prompt and 戻る.
        for (int y = prompt.bottom() + 2; y < back.top(); y += 12) {  // a list button is 32 or more high
            const auto under = s.under({prompt.left() + 30, y});
            if (under && genres.count(under->text)) seen[under->text] = under->rect;
        }
    };
    ASSERT_TRUE(s.settle()) << s.error();
    look();
    for (int press = 0; press < 8 && seen.size() < genres.size(); ++press) {
        ASSERT_TRUE(s.x().click(page->centreOf(navpilot::kScrollDownButtonId))) << s.x().error();
        ASSERT_TRUE(s.settle()) << s.error();
        look();
    }
    std::set<std::string> found;
    for (const auto& [text, rect] : seen) found.insert(text);
    EXPECT_EQ(found, genres);
    ASSERT_TRUE(seen.count("交差点")) << "the last genre is out of the pointer's reach";
    ASSERT_TRUE(s.x().click(seen.at("交差点").center())) << s.x().error();
    EXPECT_TRUE(navpilot_testing::awaitPage(s, navpilot::kNearbySearchPageId)) << s.error();
    EXPECT_TRUE(s.run().running());
}

TEST(NavPilotScenario, EveryNearbyGenreIsReachedByThePointerInAnEightHundredByFourHundredEightyWindow) {
    everyGenreByThePointer({800, 480});
}

TEST(NavPilotScenario, EveryNearbyGenreIsReachedByThePointerInASixteenHundredByOneThousandWindow) {
    everyGenreByThePointer({1600, 1000});
}

}  // namespace
