// The built program bin/Torvek, started as a child on a copy of the sample home: its window, the
// hand-over of a second start, the lock of a dead or window-less first instance, registration.
#include "app_testing.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/paths/stored_path.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "program_homes.h"
#include "programkit/coordinate_text.h"
#include "programkit/product_identity.h"
#include "programkit/tk_url.h"
#include "sample/sample_home.h"
#include "testing/data_root.h"
#include "testing/pixel_count.h"
#include "testing/program/program_checks.h"
#include "testing/small_disk.h"
#include "torvek/app/cardview/torvek_card_view.h"
#include "torvek/app/program/torvek_app.h"
#include "torvek/app/shipped/template_database.h"
#include "torvek/app/webview/web_view.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QScreen>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using torvek_program_homes::inHome;
using torvek_program_homes::keptRealScale;
using torvek_program_homes::kGeneralKey;
using torvek_testing::ProgramRun;

ProgramRun::Options torvekOn(const fs::path& home, std::vector<std::string> arguments = {}) {
    return {.program = "Torvek", .arguments = std::move(arguments), .home = home};
}

// Runs until the child ends by itself (it reports nothing we wait for).
void waitForEnd(ProgramRun& run) {
    EXPECT_FALSE(run.waitFor("no such event"));
    EXPECT_TRUE(run.exitCode().has_value()) << run.error();
}

std::vector<std::string> events(const ProgramRun& run) {
    std::vector<std::string> out;
    for (const auto& line : run.lines())
        out.push_back(line.event);
    return out;
}

std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const fs::path kSampleHome = TORVEK_SAMPLE_HOME;

std::string savedPlacement(const fs::path& home) {
    std::string text = "<none>";
    inHome(home, [&] {
        registry::Key key;
        if (registry::openKey(registry::HKEY_CURRENT_USER, kGeneralKey, registry::KEY_READ, key) ==
            registry::ERROR_SUCCESS)
            key.getString("MainWindow", text);
    });
    return text;
}

// The database a home's profile has the program reopen (stored relative to the home).
std::string savedDatabase(const fs::path& home) {
    std::string path = "<none>";
    inHome(home, [&] {
        registry::Key key;
        if (registry::openKey(registry::HKEY_CURRENT_USER, kGeneralKey, registry::KEY_READ, key) ==
            registry::ERROR_SUCCESS)
            key.getString("DBmFileName", path);
        path = paths::resolveStoredPath(path);
    });
    return path;
}

fs::path homeShowingStartPage(uint32_t show) { return torvek_program_homes::homeShowingStartPage(kSampleHome, show); }
fs::path mapFirstHome() { return homeShowingStartPage(0); }

QSize grabSize(const torvek_testing::ReportLine* line) {
    if (!line || line->grab.empty())
        return {};
    const QImage image(QString::fromStdString(line->grab.string()));
    return image.size() / image.devicePixelRatio();
}

TEST(TorvekProgram, StartsShowsItsFrameAtTheDefaultPlacementAndGrabsIt) {
    torvek_testing::app();
    ProgramRun run(torvekOn(mapFirstHome()));
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitFor(torvek::kEventWindowShown)) << run.error();
    const auto* shown = run.line(torvek::kEventWindowShown);
    ASSERT_FALSE(shown->grab.empty());
    const QImage grab(QString::fromStdString(shown->grab.string()));
    ASSERT_FALSE(grab.isNull());
    // The default restored rectangle: 15 pixels in from the screen's usable area.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(grab.width() / grab.devicePixelRatio(), screen.width() - 30);
    EXPECT_EQ(grab.height() / grab.devicePixelRatio(), screen.height() - 30);
    // The frame is drawn over the whole grab (an undrawn window would come out transparent or black).
    std::set<QRgb> colours;
    for (int y = 0; y < grab.height(); y += 3)
        for (int x = 0; x < grab.width(); x += 3)
            colours.insert(grab.pixel(x, y));
    EXPECT_FALSE(colours.count(qRgba(0, 0, 0, 0)));
    // A first drawing can end before the frame shows: its line has no picture.
    ASSERT_TRUE(run.waitForPicture(torvek::kEventMapDrawn)) << run.error();
    const auto* drawn = run.picturedLine(torvek::kEventMapDrawn);
    const QImage map(QString::fromStdString(drawn->grab.string()));
    ASSERT_FALSE(map.isNull());
    // The map view fills the frame beside the explorer bar at its left: the map's own colours reach
    // the right edge.
    EXPECT_EQ(map.size(), grab.size());
    std::map<QRgb, int> counts;
    int samples = 0;
    for (int y = 0; y < map.height(); y += 2)
        for (int x = map.width() / 2; x < map.width(); x += 2, ++samples)
            ++counts[map.pixel(x, y)];
    const auto land = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    // The sample map's land: most of the picture, neither an empty white view nor the frame's background.
    EXPECT_GT(land->second, samples / 2);
    EXPECT_NE(land->first, qRgb(255, 255, 255));
    EXPECT_NE(land->first, QGuiApplication::palette().color(QPalette::Window).rgb());
    EXPECT_GT(qRed(land->first), qBlue(land->first));  // a warm paper tone
    // Roads run across it in the road classes' warm colours.
    int road = 0;
    for (const auto& [colour, n] : counts)
        if (qRed(colour) > 150 && qRed(colour) - qBlue(colour) > 80 && colour != land->first) road += n;
    EXPECT_GT(road, 50);
    // The frame's bars lie above and below the views: the map reaches the right edge between them.
    for (const int y : {map.height() * 2 / 5, map.height() / 2, map.height() * 3 / 5})
        EXPECT_NE(map.pixel(map.width() - 3, y), QGuiApplication::palette().color(QPalette::Window).rgb()) << y;
    // No file argument: the initial page was asked for, with the sample database the home names open.
    EXPECT_TRUE(run.line(std::string(torvek::kEventNavigate) + " initial"));
    EXPECT_TRUE(run.line(std::string(torvek::kEventDatabaseOpen) + " " + savedDatabase(run.home())));
    EXPECT_TRUE(run.line(torvek::kEventEndpointOpen));
}

// The first line of `event` after the first `after` lines, waiting for it as it comes.
const torvek_testing::ReportLine* nextLine(ProgramRun& run, size_t after, const std::string& event) {
    for (size_t i = after;; ++i) {
        if (i >= run.lines().size() && !run.waitForLines(i + 1))
            return nullptr;
        if (run.lines()[i].event == event)
            return &run.lines()[i];
    }
}

size_t indexOf(const ProgramRun& run, const std::string& event) {
    for (size_t i = 0; i < run.lines().size(); ++i)
        if (run.lines()[i].event == event)
            return i;
    return run.lines().size();
}

// The pixels of one colour in a part of a grab.
struct ColourSpread {
    int count = 0;
    double meanX = 0;
};
ColourSpread spreadOf(const QImage& image, const QRect& part, const std::function<bool(QRgb)>& wanted) {
    ColourSpread s;
    double sum = 0;
    for (int y = part.top(); y <= part.bottom(); y += 2)
        for (int x = part.left(); x <= part.right(); x += 2)
            if (wanted(image.pixel(x, y))) {
                ++s.count;
                sum += x;
            }
    if (s.count)
        s.meanX = sum / s.count;
    return s;
}

TEST(TorvekProgram, AMapLinkFromASecondStartMovesTheMap) {
    torvek_testing::app();
    ProgramRun first(torvekOn(mapFirstHome()));
    ASSERT_TRUE(first.start()) << first.error();
    ASSERT_TRUE(first.waitForPicture(torvek::kEventMapDrawn)) << first.error();
    ASSERT_TRUE(first.waitFor(torvek::kEventEndpointOpen)) << first.error();
    const QImage before(QString::fromStdString(first.picturedLine(torvek::kEventMapDrawn)->grab.string()));
    ASSERT_FALSE(before.isNull());

    // The east moat of the palace gardens, halfway along: the gardens' green to its west, the
    // streets' land to its east. At the start the map shows Tokyo Station, east of all of it.
    const CTKPoint256 crossing = torvek_sample::sampleCrossing("大手町");
    const CTKPoint256 moat(crossing.x - 750, crossing.y - 500);
    const std::string link = "tk://torvek/map/pos?longitude=" + torvek::InternalFormatLongitude(moat.x) +
                             "&latitude=" + torvek::InternalFormatLatitude(moat.y);
    ProgramRun second(torvek_testing::sharingHome(first, "Torvek", {link}));
    EXPECT_TRUE(torvek_testing::startsAndEndsQuietly(second)) << "a second start shows no window";

    ASSERT_TRUE(first.waitFor(std::string(torvek::kEventHandOver) + " " + link)) << first.error();
    const auto* drawn = nextLine(first, indexOf(first, std::string(torvek::kEventHandOver) + " " + link),
                                 torvek::kEventMapDrawn);
    ASSERT_TRUE(drawn) << first.error();
    const QImage after(QString::fromStdString(drawn->grab.string()));
    ASSERT_EQ(after.size(), before.size());

    // The map area: right of the explorer bar, from the first pixel of the start's land colour.
    std::map<QRgb, int> counts;
    for (int x = before.width() / 2; x < before.width(); ++x)
        ++counts[before.pixel(x, before.height() / 2)];
    const QRgb land = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                          return a.second < b.second;
                      })->first;
    int left = before.width() / 2;
    for (int y = before.height() / 8; y < before.height() * 7 / 8; y += 8) {
        int x = 0;
        while (x < left && before.pixel(x, y) != land)
            ++x;
        left = x;
    }
    const QRect area(left, before.height() / 4, before.width() - left, before.height() / 2);
    const int centre = area.center().x();
    const auto green = [](QRgb c) { return qGreen(c) > qRed(c) + 10 && qGreen(c) > qBlue(c) + 20; };
    const auto water = [](QRgb c) { return qBlue(c) > qRed(c) + 40; };
    const auto isLand = [land](QRgb c) { return c == land; };

    EXPECT_EQ(spreadOf(before, area, green).count, 0) << "the gardens are off the map at the start";
    // After: the gardens fill the west half, the streets' land the east, the moat runs between.
    const QRect west(area.left(), area.top(), centre - 40 - area.left(), area.height());
    const QRect east(centre + 40, area.top(), area.right() - centre - 40, area.height());
    const int westSamples = (west.width() / 2 + 1) * (west.height() / 2 + 1);
    const int eastSamples = (east.width() / 2 + 1) * (east.height() / 2 + 1);
    EXPECT_GT(spreadOf(after, west, green).count, westSamples * 7 / 10);
    EXPECT_GT(spreadOf(after, east, isLand).count, eastSamples / 2);
    const ColourSpread moatSpread = spreadOf(after, area, water);
    EXPECT_GT(moatSpread.count, 100);
    EXPECT_NEAR(moatSpread.meanX, centre, 30);
}

TEST(TorvekProgram, WithTheStartPageOnTheStartPageShowsInTheWebView) {
    torvek_testing::app();
    ProgramRun run(torvekOn(homeShowingStartPage(1)));
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitFor(torvek::kEventWindowShown)) << run.error();
    const QImage frame(QString::fromStdString(run.line(torvek::kEventWindowShown)->grab.string()));
    ASSERT_FALSE(frame.isNull());
    std::string loaded;
    ASSERT_TRUE(run.waitForLines(1));
    for (size_t i = 0; loaded.empty(); ++i) {
        if (i >= run.lines().size() && !run.waitForLines(i + 1)) break;
        if (run.lines()[i].event.starts_with(std::string(torvek::kEventWebPageLoaded) + " "))
            loaded = run.lines()[i].event;
    }
    ASSERT_FALSE(loaded.empty()) << run.error();
    EXPECT_TRUE(loaded.ends_with("/Web/start.html")) << loaded;

    // The start page's band lies across the view area, right of the explorer bar and below the
    // bars, in the first grab after the load that shows it.
    const QColor band(0x1f, 0x6f, 0xb4);
    const auto isBand = [band](QColor c) { return torvek_testing::colourDistance(c, band) < 12; };
    int bandPixels = 0;
    QImage shown;
    for (size_t i = indexOf(run, loaded); bandPixels == 0; ++i) {
        if (i >= run.lines().size() && !run.waitForLines(i + 1)) break;
        const auto& line = run.lines()[i];
        if (line.event != loaded && line.event != torvek::kEventWebPageDrawn) continue;
        shown = QImage(QString::fromStdString(line.grab.string()));
        bandPixels = torvek_testing::countPixels(shown, shown.rect(), isBand);
    }
    ASSERT_GT(bandPixels, 0) << run.error();
    EXPECT_EQ(torvek_testing::countPixels(frame, frame.rect(), isBand), 0) << "no band before the page";
    // A band at least a third of the window wide and 100 pixels high, whose rows lie together.
    int top = shown.height(), bottom = -1, widest = 0;
    for (int y = 0; y < shown.height(); ++y) {
        const int row = torvek_testing::countPixels(shown, QRect(0, y, shown.width(), 1), isBand);
        if (row > shown.width() / 3) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        widest = std::max(widest, row);
    }
    EXPECT_GT(widest, shown.width() / 3);
    EXPECT_GE(bottom - top, 100 * shown.devicePixelRatio());
    EXPECT_GT(top, 0) << "the bars lie above the view";
}

TEST(TorvekProgram, ACardLinkFromASecondStartShowsTheCard) {
    torvek_testing::app();
    ProgramRun first(torvekOn(mapFirstHome()));
    ASSERT_TRUE(first.start()) << first.error();
    ASSERT_TRUE(first.waitFor(torvek::kEventMapDrawn)) << first.error();
    ASSERT_TRUE(first.waitFor(torvek::kEventEndpointOpen)) << first.error();
    // Tokyo Station's spot in the sample database the program has open.
    int32_t id = 0;
    {
        const auto db = dao::Database::open(savedDatabase(first.home()));
        auto rs = db->openRecordset("SELECT spot_id FROM spot WHERE name = ?", dao::kOpenSnapshot, 0,
                                    {dao::Value::text(torvek_sample::samplePlaces().front().name)});
        ASSERT_FALSE(rs->eof());
        id = rs->value(0).toInt32();
    }
    const std::string link = tklink::CardLink(1, id);
    ProgramRun second(torvek_testing::sharingHome(first, "Torvek", {link}));
    ASSERT_TRUE(second.start()) << second.error();
    waitForEnd(second);
    EXPECT_EQ(second.exitCode(), 0);
    const std::string shownEvent = std::string(torvek::kEventCardShown) + " " + link;
    ASSERT_TRUE(first.waitFor(shownEvent)) << first.error();
    const auto* shown = first.line(shownEvent);
    ASSERT_FALSE(shown->grab.empty());
    const QImage card(QString::fromStdString(shown->grab.string()));
    ASSERT_FALSE(card.isNull());
    // The shipped spot form paints the card silver and frames its fields in the card's upper part:
    // the silver covers much of the view's middle, broken by the fields' frames and texts.
    const QColor silver(192, 192, 192);
    const QRect middle(card.width() / 3, card.height() / 4, card.width() / 3, card.height() / 2);
    const int area = middle.width() * middle.height();
    const int background =
        torvek_testing::countPixels(card, middle, [&](QColor c) { return torvek_testing::colourDistance(c, silver) < 6; });
    EXPECT_GT(background, area / 3);
    EXPECT_LT(background, area);
    const int dark =
        torvek_testing::countPixels(card, middle, [](QColor c) { return c.red() + c.green() + c.blue() < 200; });
    EXPECT_GT(dark, 50) << "the fields' frames and texts";
}

TEST(TorvekProgram, ASecondStartHandsOverItsLinksThenItsFilesAndEnds) {
    torvek_testing::app();
    ProgramRun first(torvekOn(kSampleHome));
    ASSERT_TRUE(first.start()) << first.error();
    ASSERT_TRUE(first.waitFor(torvek::kEventEndpointOpen)) << first.error();
    const size_t before = first.lines().size();

    const std::string link1 = "tk://torvek/map/pos?lon=503750400&lat=128812288";
    const std::string link2 = "tk://torvek/map/pos?lon=503760000&lat=128820000";
    const fs::path database = torvek_testing::dataRoot() / "user.dbm";
    ASSERT_EQ(torvek::WriteTemplateDatabase(database), "");
    ProgramRun second(
        torvek_testing::sharingHome(first, "Torvek", {link1, database.string(), "-" + link2, "notes.txt"}));
    EXPECT_TRUE(torvek_testing::startsAndEndsQuietly(second)) << "a second start shows no window";

    const std::string open = std::string(torvek::kEventHandOver) + " [open(\"" + database.string() + "\")]";
    ASSERT_TRUE(first.waitFor(open)) << first.error();
    const std::vector<std::string> all = events(first);
    const std::vector<std::string> handedOver(all.begin() + static_cast<long>(before), all.end());
    // Each hand-over line may be followed by the navigation it caused; the order is what counts.
    std::vector<std::string> messages;
    for (const std::string& e : handedOver)
        if (e == torvek::kEventShownNormal || e.starts_with(torvek::kEventHandOver))
            messages.push_back(e);
    EXPECT_EQ(messages, (std::vector<std::string>{torvek::kEventShownNormal,
                                                  std::string(torvek::kEventHandOver) + " " + link1,
                                                  std::string(torvek::kEventHandOver) + " " + link2, open}));
    // The handed-over database is now the running program's.
    EXPECT_TRUE(first.waitFor(std::string(torvek::kEventDatabaseOpen) + " " + database.string())) << first.error();
}

TEST(TorvekProgram, ADatabaseOnTheCommandLineTakesThePlaceOfTheSavedOne) {
    torvek_testing::app();
    const fs::path database = torvek_testing::dataRoot() / "given.dbm";
    ASSERT_EQ(torvek::WriteTemplateDatabase(database), "");
    ProgramRun run(torvekOn(kSampleHome, {database.string()}));
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitFor(torvek::kEventWindowShown)) << run.error();
    std::vector<std::string> opened;
    for (const std::string& e : events(run))
        if (e.starts_with(torvek::kEventDatabaseOpen)) opened.push_back(e);
    const std::string prefix = std::string(torvek::kEventDatabaseOpen) + " ";
    EXPECT_EQ(opened, (std::vector<std::string>{prefix + savedDatabase(run.home()), prefix + database.string()}));
}

TEST(TorvekProgram, TheSavedPlacementIsAppliedRestoredByASecondStartAndWrittenOnlyByTheFirst) {
    torvek_testing::app();
    const fs::path home = torvek_testing::dataRoot() / "home-copy";
    fs::copy(kSampleHome, home, fs::copy_options::recursive);
    const std::string maximised = "3,0,0,0,40,50,640,450";
    inHome(home, [&] {
        registry::Key key;
        ASSERT_EQ(registry::createKey(registry::HKEY_CURRENT_USER, kGeneralKey, registry::KEY_WRITE, key),
                  registry::ERROR_SUCCESS);
        ASSERT_EQ(key.setString("MainWindow", maximised), registry::ERROR_SUCCESS);
    });

    ProgramRun first(torvekOn(home));
    ASSERT_TRUE(first.start()) << first.error();
    ASSERT_TRUE(first.waitFor(torvek::kEventWindowShown)) << first.error();
    // Maximised: the screen less the window frame's border, well beyond the restored 600 by 400.
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    const QSize shown = grabSize(first.line(torvek::kEventWindowShown));
    EXPECT_GE(shown.width(), screen.width() - 10) << shown.width();
    EXPECT_GE(shown.height(), screen.height() - 40) << shown.height();

    ProgramRun second(torvek_testing::sharingHome(first, "Torvek", {}));
    ASSERT_TRUE(second.start()) << second.error();
    waitForEnd(second);
    ASSERT_TRUE(first.waitFor(torvek::kEventShownNormal)) << first.error();
    EXPECT_EQ(grabSize(first.line(torvek::kEventShownNormal)), QSize(600, 400));
    EXPECT_EQ(savedPlacement(first.home()), maximised) << "the second start wrote a placement";

    // Ended politely, the first keeps its window as it was last: restored to its rectangle.
    first.end();
    EXPECT_EQ(savedPlacement(first.home()).substr(0, 2), "1,");
    EXPECT_NE(savedPlacement(first.home()).find(",40,50,640,450"), std::string::npos)
        << savedPlacement(first.home());
}

// The settings file on a disk that has no room left when the program ends: the 1/25000 of this run
// (from the link it started with) cannot be kept. The user is told which file did not take the
// settings and that the disk is full; the program still ends with 0, and the file keeps what it had.
// The session ended the program, which closes the box at once: the next start says it again, as
// the last end's.
TEST(TorvekProgram, SettingsTheDiskDoesNotTakeAtTheEndAreTold) {
    torvek_testing::app();
    torvek_testing::SmallDisk disk("full-settings", {.size = "1m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    const fs::path home = torvek_testing::dataRoot() / "home-settings-on-small-disk";
    fs::remove_all(home);
    fs::copy(mapFirstHome(), home, fs::copy_options::recursive);
    fs::copy(home / "config", disk.dir() / "config", fs::copy_options::recursive);
    fs::remove_all(home / "config");
    fs::create_directory_symlink(disk.dir() / "config", home / "config");
    const int32_t kept = keptRealScale(home);
    ASSERT_NE(kept, 25000);

    const CTKPoint256 crossing = torvek_sample::sampleCrossing("大手町");
    const std::string link = "tk://torvek/map/pos?longitude=" + torvek::InternalFormatLongitude(crossing.x) +
                             "&latitude=" + torvek::InternalFormatLatitude(crossing.y) + "&realscale=25000";
    ProgramRun run(torvekOn(home, {link}));
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitFor(torvek::kEventMapDrawn)) << run.error();
    ASSERT_TRUE(run.waitFor(torvek::kEventEndpointOpen)) << run.error();
    ASSERT_TRUE(disk.fill());
    ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
    waitForEnd(run);
    EXPECT_EQ(run.exitCode(), 0) << run.error();

    std::string store;
    inHome(run.home(), [&] { store = registry::storePath(registry::HKEY_CURRENT_USER).string(); });
    const std::string told = std::string(ui::kEventMessageBox) + " " + torvek::kSettingsNotSaved + " " + store +
                             " ディスクに空きがありません。";
    const std::vector<std::string> lines = events(run);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), told), 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(keptRealScale(run.home()), kept);
    // Room made, the next run says what the last end could not keep and keeps its settings
    // without another word.
    disk.free();
    ProgramRun next(torvekOn(run.home(), {link}));
    ASSERT_TRUE(next.start()) << next.error();
    ASSERT_TRUE(next.waitFor(torvek::kEventEndpointOpen)) << next.error();
    ASSERT_EQ(::kill(next.pid(), SIGTERM), 0);
    waitForEnd(next);
    std::vector<std::string> boxes;
    for (const std::string& line : events(next))
        if (line.rfind(std::string(ui::kEventMessageBox) + " ", 0) == 0) boxes.push_back(line);
    std::string nextStore;
    inHome(next.home(), [&] { nextStore = registry::storePath(registry::HKEY_CURRENT_USER).string(); });
    EXPECT_EQ(boxes,
              std::vector<std::string>{std::string(ui::kEventMessageBox) + " " + torvek::kSettingsNotSaved + " " +
                                       nextStore + " ディスクに空きがありません。 " + torvek::kSaidAtTheLastEnd});
    EXPECT_EQ(keptRealScale(next.home()), 25000);
}

TEST(TorvekProgram, AKilledFirstInstanceLeavesTheNextStartFirst) {
    torvek_testing::app();
    ProgramRun first(torvekOn(kSampleHome));
    ASSERT_TRUE(first.start()) << first.error();
    ASSERT_TRUE(first.waitFor(torvek::kEventEndpointOpen)) << first.error();
    first.end();

    ProgramRun next(torvek_testing::sharingHome(first, "Torvek", {}));
    ASSERT_TRUE(next.start()) << next.error();
    EXPECT_TRUE(next.waitFor(torvek::kEventWindowShown)) << next.error();
    EXPECT_TRUE(next.line(torvek::kEventEndpointOpen));
}

TEST(TorvekProgram, AHeldLockWithoutAWindowEndsASecondStartQuietly) {
    torvek_testing::app();
    ProgramRun holder({.program = "ipc_peer",
                       .arguments = {"first", "--lock", torvek::BuildProductIdentity("Torvek"), "--class", "Torvek",
                                     "--no-endpoint", "--log", (torvek_testing::dataRoot() / "peer.log").string()},
                       .home = kSampleHome});
    ASSERT_TRUE(holder.start()) << holder.error();
    ASSERT_TRUE(holder.waitFor("ready-without-endpoint")) << holder.error();

    ProgramRun second(torvek_testing::sharingHome(holder, "Torvek", {"tk://torvek/map/pos?lon=1&lat=2"}));
    EXPECT_TRUE(torvek_testing::startsAndEndsQuietly(second));
    EXPECT_EQ(fileText(torvek_testing::dataRoot() / "peer.log"), "");
}

TEST(TorvekProgram, RegServerAndUnregServerWriteAndRemoveTheDesktopFilesWithoutAWindow) {
    torvek_testing::app();
    ProgramRun reg(torvekOn(kSampleHome, {"/REGSERVER"}));
    ASSERT_TRUE(torvek_testing::startsAndEndsQuietly(reg)) << "no window for a registration run";
    const fs::path desktop = reg.home() / "home/.local/share/applications/torvek.desktop";
    const fs::path mime = reg.home() / "home/.local/share/mime/packages/torvek-files.xml";
    const std::string entry = fileText(desktop);
    EXPECT_NE(entry.find("MimeType=application/x-torvek-database;application/x-torvek-map-shortcut;"),
              std::string::npos)
        << entry;
    EXPECT_NE(entry.find("/Torvek\" %f"), std::string::npos) << entry;
    // Links of the tk scheme have one handler, LinkOpen's entry: Torvek's would be handed them as files.
    EXPECT_EQ(entry.find("x-scheme-handler"), std::string::npos) << entry;
    // The entry's icon, where the desktop looks for the name it gives.
    const fs::path icon = reg.home() / "home/.local/share/icons/hicolor/128x128/apps/torvek.png";
    EXPECT_NE(entry.find("\nIcon=torvek\n"), std::string::npos) << entry;
    EXPECT_EQ(QImage(QString::fromStdString(icon.string())).size(), QSize(128, 128));
    EXPECT_NE(fileText(mime).find("<glob pattern=\"*.dbs\""), std::string::npos);

    ProgramRun unreg(torvek_testing::sharingHome(reg, "Torvek", {"-unregserver"}));
    EXPECT_TRUE(torvek_testing::startsAndEndsQuietly(unreg));
    EXPECT_FALSE(fs::exists(desktop));
    EXPECT_FALSE(fs::exists(mime));
    EXPECT_FALSE(fs::exists(icon));

    // Followed by another argument the switch is not one: the program starts normally.
    ProgramRun normal(torvek_testing::sharingHome(reg, "Torvek", {"-RegServer", "x"}));
    ASSERT_TRUE(normal.start()) << normal.error();
    EXPECT_TRUE(normal.waitFor(torvek::kEventWindowShown)) << normal.error();
    EXPECT_FALSE(fs::exists(desktop));
}

// A registration the disk refuses in part says which file and why, and ends with a failure.
TEST(TorvekProgram, ARegServerThatCannotWriteAFileNamesItAndFails) {
    torvek_testing::app();
    // A file where the MIME package's folder should be.
    const fs::path home = torvek_testing::dataRoot() / "regserver-refused";
    fs::copy(kSampleHome, home, fs::copy_options::recursive);
    const fs::path packages = "home/.local/share/mime/packages";
    fs::remove_all(home / packages);
    fs::create_directories(home / packages.parent_path());
    std::ofstream(home / packages) << "a file where the folder should be";
    ProgramRun reg(torvekOn(home, {"/RegServer"}));
    ASSERT_TRUE(reg.start()) << reg.error();
    const std::string box = std::string(ui::kEventMessageBox) + " ";
    const auto told = reg.waitForPrefix(box);
    ASSERT_TRUE(told) << reg.error();
    // The report gives the box's lines on one.
    EXPECT_EQ(told->event, box + "Torvekの登録を保存できませんでした。 " +
                               (reg.home() / packages / "torvek-files.xml").string() +
                               " 途中がフォルダではありません。");
    EXPECT_FALSE(reg.waitFor("(never reported)"));
    EXPECT_EQ(reg.exitCode(), 1);
}

}  // namespace
