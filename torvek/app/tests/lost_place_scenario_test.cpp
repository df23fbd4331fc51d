// Torvek when what it shows is gone or is not left, used as a person would: the installed map's
// folder moved away, a route deleted on the map while the route bar holds it (and one the database
// band only hides, which the bar keeps), and a step back in the history that the changed card it
// would leave refuses (kept by the user, or its save refused by a full disk).
#include "cardkit/card_doc.h"
#include "edit_scenarios.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/registry/registry.h"
#include "program_homes.h"
#include "testing/data_root.h"
#include "testing/desktop/scenario.h"
#include "testing/desktop/shared_session.h"
#include "testing/small_disk.h"
#include "torvek/app/cardview/torvek_card_view.h"
#include "torvek/app/frame/database_commands.h"
#include "torvek/app/mapview/map_view_events.h"
#include "torvek/app/program/torvek_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace torvek_lost_place_scenarios {

namespace fs = std::filesystem;
using torvek_testing::ProbeSeen;
using torvek_testing::Scenario;
using torvek_testing::SmallDisk;
using namespace torvek_edit_scenarios;

// The enabled commands of the 図形 menu among `wanted` (the menu is closed again).
std::optional<std::vector<std::string>> drawingCommands(Scenario& s, std::initializer_list<const char*> wanted) {
    if (!s.x().key("alt+d")) return std::nullopt;
    const auto line = s.next("menu ");
    if (!line) return std::nullopt;
    std::vector<std::string> found;
    for (const std::string& text : Scenario::menuTexts(line->event))
        for (const char* start : wanted)
            if (text.rfind(start, 0) == 0) found.push_back(text);
    s.x().key("Escape");
    if (!s.settle()) return std::nullopt;
    return found;
}

// The names of the route rows of a database.
std::vector<std::string> routeNamesIn(const fs::path& database) {
    auto db = dao::Database::open(database, false, true);
    std::vector<std::string> names;
    for (auto rs = db->openRecordset("SELECT name FROM object WHERE object_type = 512", dao::kOpenSnapshot); !rs->eof();
         rs->moveNext())
        names.push_back(rs->value("name").toString());
    return names;
}

size_t routesIn(const fs::path& database) { return routeNamesIn(database).size(); }

// A route drawn on the map from `from` to `to` with 図形 › 新しいルート: it is the database's one route,
// named after the command (as 図形 › ルート lists it), and the route bar takes it (ルート計算 and
// リセット offered).
void drawRoute(Scenario& s, const fs::path& database, QPoint from, QPoint to) {
    ASSERT_TRUE(chooseFromMenu(s, "d", "新しいルート")) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().click(from)) << s.x().error();
    ASSERT_TRUE(s.x().moveTo((from + to) / 2)) << s.x().error();
    ASSERT_TRUE(s.x().doubleClick(to)) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_EQ(routeNamesIn(database), std::vector<std::string>{"新しいルート"}) << "the route drawn, by its name";
    const auto offered = drawingCommands(s, {"ルート計算", "リセット"});
    ASSERT_TRUE(offered) << s.error();
    ASSERT_EQ(*offered, (std::vector<std::string>{"ルート計算", "リセット"})) << "the route bar did not take the route";
}

// ---- a map folder that is gone

// The installed map's folder moved away: the map draws white with no place names at every scale, so
// the first time it shows the user reads which folder is missing; zooming in and out, which draws
// the map at other scales, says nothing more.
TEST(TorvekLostPlaceScenario, AMapFolderThatIsGoneIsNamedOnce) {
    const fs::path home = torvek_testing::dataRoot() / "home-map-gone";
    fs::remove_all(home);
    fs::copy(torvek_program_homes::homeShowingStartPage(TORVEK_SAMPLE_HOME, 0), home, fs::copy_options::recursive);
    // The map's folder as the home lists it: relative to the home.
    std::string map;
    torvek_program_homes::inHome(home, [&] {
        registry::Key key;
        ASSERT_EQ(registry::openKey(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Quarrow Corporation\\CHARTVIEW32\\Map_0",
                                    registry::KEY_READ, key),
                  registry::ERROR_SUCCESS);
        ASSERT_EQ(key.getString("Path", map), registry::ERROR_SUCCESS);
    });
    ASSERT_TRUE(!map.empty() && fs::path(map).is_relative()) << map;
    fs::rename(home / map, home / "moved-away");
    Scenario s(torvek_testing::sharedXSession(), {.program = "Torvek", .home = home});
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(answerMessage(s, "地図が見つからない", 0)) << "nothing said of the missing map: " << s.error();
    const std::string folder = (s.run().home() / map).lexically_normal().string();
    std::vector<std::string> told = messagesSince(s, 0);
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
    EXPECT_NE(told[0].find(folder), std::string::npos) << told[0];

    ASSERT_TRUE(s.focusFrame()) << s.error();
    const QRect frame = s.frame().rect;
    const QPoint middle = frame.center() + QPoint(frame.width() / 8, 0);
    for (int notches : {2, -4}) {
        const size_t mark = s.run().lines().size();
        ASSERT_TRUE(s.x().wheel(middle, notches)) << s.x().error();
        ASSERT_TRUE(s.run().waitForPrefix(torvek::kEventMapDrawn, mark)) << s.error();
        ASSERT_TRUE(s.settle()) << s.error();
    }
    told = messagesSince(s, 0);
    EXPECT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
    EXPECT_TRUE(s.run().running());
}

// ---- a route deleted while the route bar holds it

// A route drawn with 図形 › 新しいルート goes to the route bar, which offers ルート計算 and リセット
// for it. Deleted with Del on the map, it leaves the bar too: neither command is offered any more.
TEST(TorvekLostPlaceScenario, ARouteDeletedOnTheMapLeavesTheRouteBar) {
    Scenario s(torvek_testing::sharedXSession(),
               {.program = "Torvek", .home = torvek_program_homes::homeShowingStartPage(TORVEK_SAMPLE_HOME, 0)});
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitForPrefix(torvek::kEventDatabaseOpen)) << s.error();
    ASSERT_TRUE(s.run().waitForPicture(torvek::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.focusFrame()) << s.error();
    const fs::path database = databaseOf(s.run());
    ASSERT_EQ(routesIn(database), 0u);
    const QRect frame = s.frame().rect;
    const auto map = clickMap(s, frame.center() + QPoint(frame.width() / 8, 0));
    ASSERT_TRUE(map) << s.error();

    ASSERT_NO_FATAL_FAILURE(drawRoute(s, database, map->center(), map->center() + QPoint(-150, -110)));

    // The route drawn is the selection: Del takes it off the map and out of the database.
    ASSERT_EQ(deleteOffered(s), true) << "the route drawn is not selected";
    ASSERT_TRUE(s.x().key("Delete")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_EQ(routesIn(database), 0u) << "Del did not delete the route";
    const auto left = drawingCommands(s, {"ルート計算", "リセット"});
    ASSERT_TRUE(left) << s.error();
    EXPECT_EQ(*left, std::vector<std::string>{}) << "the route bar still holds the deleted route";
    EXPECT_TRUE(s.run().running());
}

// A route the database band only hides stays in the route bar: choosing the spots' kind in the band's
// kind tree takes the drawn route off the map (the map shows what the band lists), its record stays,
// and ルート計算 and リセット are still offered for it, as they are with the routes' kind chosen again.
TEST(TorvekLostPlaceScenario, ARouteTheDatabaseBandOnlyHidesStaysInTheRouteBar) {
    const HomeWithTwoSpots made = homeWithTwoSpots();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    Scenario s(torvek_testing::sharedXSession(), torvekOn(made));
    fs::path database;
    ProbeSeen list;
    ASSERT_NO_FATAL_FAILURE(listTwoSpots(s, made, database, list));
    const QRect frame = s.frame().rect;
    const auto map = clickMap(s, frame.center() + QPoint(frame.width() / 8, 0));
    ASSERT_TRUE(map) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    // Away from the two spots, which lie on the map's middle row.
    ASSERT_NO_FATAL_FAILURE(
        drawRoute(s, database, map->center() + QPoint(-100, 120), map->center() + QPoint(-250, 10)));
    const std::vector<std::string> both = {"ルート計算", "リセット"};

    // The kind tree: its last kind (the routes) lists the route, its first (the spots) does not.
    const std::string mapSpots = std::string(torvek::kEventMapSpots) + " ";
    for (const auto& [key, shown] : {std::pair{"End", "1"}, {"Home", "2"}, {"End", "1"}}) {
        // A click gives the tree the keyboard again (the menu left it in the menu bar).
        ASSERT_TRUE(s.x().click(list.rect.topLeft() + QPoint(10, -30))) << s.x().error();
        ASSERT_TRUE(s.settle()) << s.error();
        const size_t mark = s.run().lines().size();
        ASSERT_TRUE(s.x().key(key)) << s.x().error();
        ASSERT_TRUE(s.settlesOn(mapSpots, shown, mark)) << key << ": " << s.error();
        EXPECT_EQ(drawingCommands(s, {"ルート計算", "リセット"}), both)
            << "the route bar let go of a route still stored (" << key << ")";
        if (::testing::Test::HasFailure()) return;
    }

    EXPECT_TRUE(s.run().running());
}

// ---- a step back that the card refuses

// The spot where the map opens, selected and opened as a map place and then as a card (地図を開く and
// カードを開く from its shortcut menu): the place goes into the history (a start that opens a database
// named on its command line records no page), so 前に戻る is offered on the card.
void openCardThroughTheMap(Scenario& s) {
    const auto map = selectToolOnMap(s);
    ASSERT_TRUE(map) << s.error();
    ASSERT_TRUE(s.x().click(map->center())) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    size_t mark = s.run().lines().size();
    ASSERT_TRUE(chooseFromShortcutMenu(s, map->center(), "地図を開く")) << "地図を開く is not offered: " << s.error();
    ASSERT_TRUE(s.run().waitForPrefix(torvek::kEventMapDrawn, mark)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    mark = s.run().lines().size();
    ASSERT_TRUE(chooseFromShortcutMenu(s, map->center(), "カードを開く"))
        << "カードを開く is not offered: " << s.error();
    ASSERT_TRUE(s.run().waitForPrefix(std::string(torvek::kEventCardShown) + " ", mark)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
}

// The card of the spot where the map opens, its name changed by typing (the spot shown on the map,
// then its card: 地図を開く and カードを開く from the spot's shortcut menu). 移動 › 前に戻る asks whether
// to save, and the card stays: the user says キャンセル, or says はい and the save fails on a full
// disk. The history stays where it was: 前に戻る again (the save taken this time) shows the map the
// card was opened from.
TEST(TorvekLostPlaceScenario, AStepBackTheChangedCardRefusesKeepsTheHistory) {
    for (const bool fullDisk : {false, true}) {
        SCOPED_TRACE(fullDisk ? "はい, the save refused by a full disk" : "キャンセル");
        std::optional<SmallDisk> disk;
        if (fullDisk) {
            disk.emplace("small-disk-step-back");
            if (!disk->mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
        }
        const HomeWithTwoSpots made = disk ? onSmallDisk(*disk) : homeWithTwoSpots();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        Scenario s(torvek_testing::sharedXSession(), torvekOn(made));
        fs::path database;
        ProbeSeen list;
        ASSERT_NO_FATAL_FAILURE(listTwoSpots(s, made, database, list));
        ASSERT_NO_FATAL_FAILURE(openCardThroughTheMap(s));

        const std::string name = "消す点";
        const QRect frame = s.frame().rect;
        const auto nameField = cardNameField(s, frame, list, name);
        ASSERT_TRUE(nameField) << "no field showing " << name << " on the card: " << s.error();
        ASSERT_TRUE(s.x().click(nameField->rect.center())) << s.x().error();
        ASSERT_TRUE(s.x().key(std::vector<std::string>{"End", "x", "y"})) << s.x().error();
        ASSERT_TRUE(s.settle()) << s.error();
        const std::string changed = name + "xy";

        if (disk) {
            ASSERT_TRUE(disk->fill());
        }
        size_t mark = s.run().lines().size();
        ASSERT_TRUE(chooseFromMenu(s, "g", "前に戻る")) << "前に戻る is not offered on the card: " << s.error();
        ASSERT_TRUE(answerMessage(s, name, mark, disk ? "Return" : "Escape"))
            << "leaving the changed card asked nothing: " << s.error();
        if (disk) {
            // The file and the one reason, not a guess between two.
            const std::string notSaved = std::string(cardkit::kMsgCardNotWritten) + " " + database.string() +
                                         " ディスクに空きがありません。 " + cardkit::kMsgCardEditsKept;
            ASSERT_TRUE(answerMessage(s, notSaved, mark))
                << "no message naming the database and the full disk: "
                << ::testing::PrintToString(messagesSince(s, mark)) << s.error();
        }
        const auto kept = s.under(nameField->rect.center());
        ASSERT_TRUE(kept) << s.error();
        EXPECT_EQ(kept->text, changed) << "the card was left";
        EXPECT_EQ(spotNames(database), (std::vector<std::string>{name, "残す点"}));

        if (disk) disk->free();
        mark = s.run().lines().size();
        ASSERT_TRUE(chooseFromMenu(s, "g", "前に戻る")) << "前に戻る is not offered after the refusal: " << s.error();
        ASSERT_TRUE(answerMessage(s, name, mark)) << "leaving the changed card asked nothing: " << s.error();
        EXPECT_TRUE(s.run().waitForPrefix(torvek::kEventMapDrawn, mark))
            << "前に戻る did not show the map: " << s.error();
        ASSERT_TRUE(s.settle()) << s.error();
        EXPECT_EQ(messagesSince(s, mark).size(), 1u) << ::testing::PrintToString(messagesSince(s, mark));
        EXPECT_EQ(spotNames(database), (std::vector<std::string>{changed, "残す点"}));
        EXPECT_TRUE(s.run().running());
    }
}

// The files a session's end kept below a home, in `program`'s folder.
std::vector<fs::path> keptFiles(const fs::path& home, const std::string& program) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(home / "data" / "Recovered" / program, ec))
        if (entry.path().filename() != "not-told.txt") files.push_back(entry.path());
    return files;
}

// The desktop session ends (SIGTERM, as a logout sends it) while the card holds a change not saved:
// with nothing else open, and with the card's own save question open (前に戻る asked it); the
// terminal that started the program closes (SIGHUP) or a Ctrl+C in it ends it (SIGINT). The
// program ends with 0, as closed, without asking; the database is as it was; the typed text is kept
// in the home, and the next start says where (once).
// Two starts of Torvek on `home` after a session's end: the first tells, in a box starting with
// `told` that `key` closes, what became of the card's change (`check` looks at the box's line); the
// second says nothing.
void nextStartTellsOnce(const fs::path& home, const std::string& told, const char* key,
                        const std::function<void(const std::string& line)>& check) {
    for (int start = 0; start < 2; ++start) {
        Scenario next(torvek_testing::sharedXSession(),
                      {.program = "Torvek", .environment = {{"TORVEK_HOME", home.string()}}});
        ASSERT_TRUE(next.start()) << next.error();
        ASSERT_TRUE(next.run().waitFor(torvek::kEventWindowShown)) << next.error();
        if (start == 0) {
            ASSERT_TRUE(answerMessage(next, told, 0, key)) << "the end's outcome was not told: " << next.error();
            const auto line = next.run().waitForPrefix(kMessageBoxLine + told);
            ASSERT_TRUE(line) << next.error();
            check(line->event);
        } else {
            ASSERT_TRUE(next.settle()) << next.error();
            EXPECT_TRUE(messagesSince(next, 0).empty()) << ::testing::PrintToString(messagesSince(next, 0));
        }
        EXPECT_TRUE(next.run().running());
        ASSERT_EQ(::kill(next.run().pid(), SIGTERM), 0);
        EXPECT_FALSE(next.run().waitFor("no such event"));
        EXPECT_EQ(next.run().exitCode(), 0);
    }
}

TEST(TorvekLostPlaceScenario, ASessionsEndKeepsWhatTheCardHadNotSavedAndTheNextStartSaysWhere) {
    struct Case {
        bool asking;
        int ending;  // the signal that ends the program
    };
    const Case cases[] = {{false, SIGTERM}, {true, SIGTERM}, {false, SIGHUP}, {true, SIGINT}};
    for (const auto& [asking, ending] : cases) {
        SCOPED_TRACE(std::string(asking ? "the save question open" : "nothing open") + ", signal " +
                     std::to_string(ending));
        const HomeWithTwoSpots made = homeWithTwoSpots();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        Scenario s(torvek_testing::sharedXSession(), torvekOn(made));
        fs::path database;
        ProbeSeen list;
        ASSERT_NO_FATAL_FAILURE(listTwoSpots(s, made, database, list));
        ASSERT_NO_FATAL_FAILURE(openCardThroughTheMap(s));
        const std::string name = "消す点";
        const auto nameField = cardNameField(s, s.frame().rect, list, name);
        ASSERT_TRUE(nameField) << "no field showing " << name << " on the card: " << s.error();
        ASSERT_TRUE(s.x().click(nameField->rect.center())) << s.x().error();
        ASSERT_TRUE(s.x().key(std::vector<std::string>{"End", "x", "y"})) << s.x().error();
        ASSERT_TRUE(s.settle()) << s.error();
        if (asking) {
            const size_t mark = s.run().lines().size();
            ASSERT_TRUE(chooseFromMenu(s, "g", "前に戻る")) << s.error();
            ASSERT_TRUE(s.run().waitForPrefix(kMessageBoxLine + name, mark)) << "no save question: " << s.error();
            const auto front = s.settle();
            ASSERT_TRUE(front) << s.error();
            ASSERT_EQ(front->rfind("QMessageBox", 0), 0u) << *front;
        }

        ASSERT_EQ(::kill(s.run().pid(), ending), 0);
        EXPECT_FALSE(s.run().waitFor("no such event"));
        EXPECT_EQ(s.run().endingSignal(), std::nullopt) << "the program crashed";
        EXPECT_EQ(s.run().exitCode(), 0) << "not ended as closed: " << s.error();
        EXPECT_EQ(spotNames(database), (std::vector<std::string>{name, "残す点"})) << "saved without being asked to";
        const std::vector<fs::path> kept = keptFiles(s.run().home(), "Torvek");
        ASSERT_EQ(kept.size(), 1u) << "nothing kept of the changed card";
        std::ifstream in(kept[0]);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(text.find(name + "xy"), std::string::npos) << text;

        // The next start on the same home says where the change is, and only once.
        ASSERT_NO_FATAL_FAILURE(nextStartTellsOnce(
            s.run().home(), "前回、保存されないまま終了したときの変更を", "Escape", [&](const std::string& line) {
                EXPECT_NE(line.find(kept[0].filename().string()), std::string::npos) << line;
            }));
        EXPECT_TRUE(fs::exists(kept[0])) << "the kept file is the user's to delete";
    }
}

// The desktop session ends while the card holds a change not saved, and what the end writes does
// not go as it would: the spot's name is long (80 characters of three bytes, more than a file name
// holds with the time after it), or the disk has no room left. The program ends as closed, and the
// next start says where the change is, or which file could not be written and why; once.
TEST(TorvekLostPlaceScenario, ASessionsEndThatCannotKeepTheCardAsNamedSaysSoAtTheNextStart) {
    for (const bool fullDisk : {false, true}) {
        SCOPED_TRACE(fullDisk ? "a full disk" : "a long name");
        std::optional<SmallDisk> disk;
        if (fullDisk) {
            disk.emplace("small-disk-session-end");
            if (!disk->mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
        }
        const HomeWithTwoSpots made = homeWithTwoSpots();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        Scenario s(torvek_testing::sharedXSession(), torvekOn(made));
        fs::path database;
        ProbeSeen list;
        ASSERT_NO_FATAL_FAILURE(listTwoSpots(s, made, database, list));
        // The card reads its spot when it opens: the name is made long before that.
        std::string name = "消す点";
        if (!fullDisk) {
            name.clear();
            for (int i = 0; i < 80; ++i) name += "長";
            dao::Database::open(database)->execute("UPDATE spot SET name = '" + name + "' WHERE name = '消す点'");
        }
        ASSERT_NO_FATAL_FAILURE(openCardThroughTheMap(s));
        const auto nameField = cardNameField(s, s.frame().rect, list, name);
        ASSERT_TRUE(nameField) << "no field showing " << name << " on the card: " << s.error();
        ASSERT_TRUE(s.x().click(nameField->rect.center())) << s.x().error();
        ASSERT_TRUE(s.x().key(std::vector<std::string>{"End", "x", "y"})) << s.x().error();
        ASSERT_TRUE(s.settle()) << s.error();
        const fs::path recovered = s.run().home() / "data" / "Recovered";
        if (disk) {
            // What the end writes goes onto the small disk, which has no room left.
            fs::create_directories(recovered.parent_path());
            fs::remove_all(recovered);
            fs::create_directory_symlink(disk->dir(), recovered);
            ASSERT_TRUE(disk->fill());
        }

        ASSERT_EQ(::kill(s.run().pid(), SIGTERM), 0);
        EXPECT_FALSE(s.run().waitFor("no such event"));
        EXPECT_EQ(s.run().endingSignal(), std::nullopt) << "the program crashed";
        EXPECT_EQ(s.run().exitCode(), 0) << "not ended as closed: " << s.error();
        const std::vector<fs::path> kept = keptFiles(s.run().home(), "Torvek");
        std::string told;
        if (!fullDisk) {
            ASSERT_EQ(kept.size(), 1u) << "nothing kept of the changed card";
            const std::string file = kept[0].filename().string();
            EXPECT_LE(file.size(), 255u);
            EXPECT_EQ(file.rfind("長長長", 0), 0u) << file;
            std::ifstream in(kept[0]);
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            EXPECT_NE(text.find(name + "xy"), std::string::npos) << text;
            told = "前回、保存されないまま終了したときの変更を次のファイルに残しました。";
        } else {
            for (const fs::path& file : kept)
                EXPECT_TRUE(file.filename().string().ends_with(".not-kept")) << "half a file kept: " << file;
            told = "前回、保存されないまま終了したときの変更を次のファイルに残せませんでした。";
        }

        ASSERT_NO_FATAL_FAILURE(
            nextStartTellsOnce(s.run().home(), told, fullDisk ? "Return" : "Escape", [&](const std::string& line) {
                if (fullDisk) {
                    EXPECT_NE(line.find((recovered / "Torvek").string() + "/消す点 "), std::string::npos) << line;
                    EXPECT_TRUE(line.ends_with(".txt ディスクに空きがありません。")) << line;
                } else {
                    EXPECT_NE(line.find(kept[0].filename().string()), std::string::npos) << line;
                }
            }));
    }
}

}  // namespace torvek_lost_place_scenarios
