// Torvek used as a person would: the built program on a copy of the sample home, in an X server of
// its own, driven with real key and pointer input; what it shows is read from its probe lines and
// from the screen.
#include "testing/desktop/scenario.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/docview/print.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "program_homes.h"
#include "programkit/tk_url.h"
#include "reclib/mwdb_interface.h"
#include "testing/data_root.h"
#include "testing/desktop/shared_session.h"
#include "testing/pdf_pages.h"
#include "testing/small_disk.h"
#include "torvek/app/cardview/torvek_card_view.h"
#include "torvek/app/frame/main_frame.h"
#include "torvek/app/program/torvek_app.h"
#include "torvek/app/webview/web_view.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using torvek_testing::ProbeSeen;
using torvek_testing::ProgramRun;
using torvek_testing::Scenario;
using torvek_testing::XSession;

const fs::path kSampleHome = TORVEK_SAMPLE_HOME;

XSession& session() { return torvek_testing::sharedXSession(); }

// A copy of the sample home that opens on the start page (1) or on the map (0).
fs::path homeShowing(uint32_t startPage) {
    return torvek_program_homes::homeShowingStartPage(kSampleHome, startPage);
}

ProgramRun::Options torvekOn(const fs::path& home, std::vector<std::string> arguments = {}) {
    return {.program = "Torvek", .arguments = std::move(arguments), .home = home};
}

// Pixels much darker than the field's background: drawn text.
int darkPixels(const QImage& image) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100) ++dark;
    return dark;
}

bool isTextField(const std::string& className) {
    static const std::set<std::string> kinds = {"QLineEdit", "QTextEdit", "QPlainTextEdit", "QComboBox",
                                                "QSpinBox", "QDoubleSpinBox"};
    return kinds.count(className) != 0;
}

// The text fields the program has reported focus on so far (each once, by class, name and place).
std::vector<ProbeSeen> textFieldsSeen(const ProgramRun& run) {
    std::vector<ProbeSeen> fields;
    std::set<std::string> known;
    for (const auto& line : run.lines()) {
        if (line.event.compare(0, 6, "focus ") != 0) continue;
        const ProbeSeen seen = Scenario::seenIn(line.event);
        const std::string key = seen.className + " " + seen.name + " " + std::to_string(seen.rect.x()) + "," +
                                std::to_string(seen.rect.y());
        if (isTextField(seen.className) && known.insert(key).second) fields.push_back(seen);
    }
    return fields;
}

// Text typed into every field of the frame and its panes that the keyboard reaches (Tab forwards
// and backwards from the search pane): the program lives on and each field shows what was typed.
TEST(TorvekScenario, TypingIntoEveryFieldOfTheFrameAndItsPanes) {
    Scenario s(session(), torvekOn(homeShowing(1)));
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitFor(torvek::kEventWindowShown)) << s.error();
    ASSERT_TRUE(s.focusFrame()) << s.error();
    for (const std::string key : {"Tab", "shift+Tab"}) {
        for (int press = 0; press < 25; ++press) {
            ASSERT_TRUE(s.x().key(key)) << s.x().error();
            ASSERT_TRUE(s.sync()) << "after " << key << ": " << s.error();
        }
        ASSERT_TRUE(s.focusFrame()) << s.error();
    }

    std::set<std::string> typedInto;
    for (const ProbeSeen& field : textFieldsSeen(s.run())) {
        const QRect inside = field.rect.adjusted(3, 3, -3 - (field.className == "QComboBox" ? 20 : 0), -3);
        ASSERT_TRUE(s.x().click(field.rect.center() - QPoint(field.className == "QComboBox" ? 10 : 0, 0)))
            << s.x().error();
        ASSERT_TRUE(s.x().key(std::vector<std::string>{"ctrl+a", "BackSpace"}));
        ASSERT_TRUE(s.sync()) << s.error();
        const int before = darkPixels(s.x().grab(inside));
        ASSERT_TRUE(s.x().type("abc")) << s.x().error();
        ASSERT_TRUE(s.sync()) << "typing into " << field.className << " " << field.name << ": " << s.error();
        ASSERT_TRUE(s.run().running()) << "typing into " << field.className << " " << field.name;
        EXPECT_GT(darkPixels(s.x().grab(inside)), before)
            << "the typed text is not drawn in " << field.className << " " << field.name;
        typedInto.insert(field.name);
    }
    // The search pane's text and the address bar among them.
    EXPECT_TRUE(typedInto.count("txtstring")) << "the search pane's text field was not reached";
    EXPECT_TRUE(typedInto.count("AddressBox")) << "the address bar was not reached";
    EXPECT_TRUE(s.run().running());
}

// Opens the menu of `mnemonic` and walks down `path` (the commands' texts, a sub-menu at each level
// but the last) by the keyboard. With `choose` the last command is chosen, else the last menu is
// left open; choosing a sub-menu opens it. Answers the texts of the last menu opened; nothing when a text is not there (the
// menus are closed again then).
std::optional<std::vector<std::string>> walkMenu(Scenario& s, const std::string& mnemonic,
                                                 const std::vector<std::string>& path, bool choose) {
    if (!s.x().key("alt+" + mnemonic)) return std::nullopt;
    auto line = s.next("menu ");
    if (!line) return std::nullopt;
    std::vector<std::string> texts = Scenario::menuTexts(line->event);
    for (size_t level = 0; level < path.size(); ++level) {
        const auto at = std::find(texts.begin(), texts.end(), path[level]);
        if (at == texts.end()) {
            std::vector<std::string> escapes(level + 1, "Escape");
            s.x().key(escapes);
            s.settle();
            return std::nullopt;
        }
        std::vector<std::string> keys(static_cast<size_t>(at - texts.begin()), "Down");
        const bool last = level + 1 == path.size();
        if (last && !choose) break;
        const bool opensMenu = path[level].back() == '>';
        keys.push_back(opensMenu ? "Right" : "Return");
        if (!s.x().key(keys)) return std::nullopt;
        if (!opensMenu) break;
        line = s.next("menu ");
        if (!line) return std::nullopt;
        texts = Scenario::menuTexts(line->event);
    }
    return texts;
}

// Commands a walk leaves alone: leaving the program, starting the suite's other programs (they
// would outlive the test).
bool leftAlone(const std::string& text) {
    static const std::vector<std::string> kinds = {"終了",      "Glance",         "チャートセットアップ", "コンテンツセットアップ",
                                                   "Nav Pilot", "デバイスシンク", "Docsmith",             "Form Crafter"};
    for (const auto& kind : kinds)
        if (text.find(kind) != std::string::npos) return true;
    return false;
}

// Every command of the frame's menus and their sub-menus once, by the keyboard: none ends the
// program, and a window a command opens (a dialog, a message) shows, takes text in its fields and
// closes with Escape.
TEST(TorvekScenario, EveryMenuCommandOnce) {
    Scenario s(session(), torvekOn(homeShowing(0)));
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitFor(torvek::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.focusFrame()) << s.error();
    const std::string front = s.frame().className;

    std::vector<std::string> opened;
    std::set<std::string> chosen;
    int typedInDialogs = 0;
    for (const std::string mnemonic : {"f", "e", "v", "a", "g", "t", "h"}) {
        // The commands to choose, as paths through the sub-menus, found as the walk goes.
        std::vector<std::vector<std::string>> paths;
        const auto top = walkMenu(s, mnemonic, {}, false);
        ASSERT_TRUE(top && !top->empty()) << "menu " << mnemonic << ": " << s.error();
        ASSERT_TRUE(s.x().key("Escape"));
        ASSERT_TRUE(s.settle()) << s.error();
        for (const auto& text : *top) paths.push_back({text});
        for (size_t next = 0; next < paths.size(); ++next) {
            const std::vector<std::string> path = paths[next];
            const std::string& text = path.back();
            if (leftAlone(text) || text.empty()) continue;
            if (text.back() == '>') {
                if (path.size() > 2) continue;
                const auto sub = walkMenu(s, mnemonic, path, true);
                if (sub) {
                    for (const auto& subText : *sub) {
                        auto longer = path;
                        longer.push_back(subText);
                        paths.push_back(longer);
                    }
                    ASSERT_TRUE(s.x().key(std::vector<std::string>(path.size() + 1, "Escape")));
                    ASSERT_TRUE(s.settle()) << s.error();
                }
                continue;
            }
            // A menu follows the view in front (the edit menu above all): a command gone is passed.
            if (!walkMenu(s, mnemonic, path, true)) continue;
            auto inFront = s.settle();
            ASSERT_TRUE(inFront) << text << ": " << s.error();
            chosen.insert(text);
            // A window the command opened: digits typed into each text field Tab reaches in it.
            if (inFront && inFront->compare(0, front.size(), front) != 0) {
                for (int press = 0; press < 12; ++press) {
                    const auto moves = s.pressForFocus("Tab");
                    ASSERT_TRUE(moves) << text << ": " << s.error();
                    for (const ProbeSeen& field : *moves) {
                        if (!isTextField(field.className) || field.className == "QComboBox") continue;
                        ASSERT_TRUE(s.x().type("12")) << s.x().error();
                        ASSERT_TRUE(s.sync()) << text << ", typing into " << field.name << ": " << s.error();
                        ++typedInDialogs;
                    }
                }
                ASSERT_TRUE(s.run().running()) << "the program ended typing into what " << text << " opened";
                inFront = s.settle();
            }
            // Whatever the command opened is closed again, one Escape at a time.
            for (int escape = 0; inFront && inFront->compare(0, front.size(), front) != 0 && escape < 4; ++escape) {
                opened.push_back(text + " -> " + *inFront);
                ASSERT_TRUE(s.x().key("Escape"));
                inFront = s.settle();
            }
            ASSERT_TRUE(inFront) << text << ": " << s.error();
            ASSERT_EQ(inFront->compare(0, front.size(), front), 0) << text << " left " << *inFront << " in front";
            ASSERT_TRUE(s.run().running()) << "the program ended after " << text;
        }
    }
    EXPECT_GE(chosen.size(), 50u) << "the walk did not reach the sub-menus";
    EXPECT_GT(typedInDialogs, 3) << "no text field of a dialog was reached";
    // Commands that must show something of their own.
    for (const std::string wanted : {"インターネット オプション", "ページ設定", "表示設定"}) {
        bool found = false;
        for (const auto& entry : opened) found = found || entry.find(wanted) == 0;
        EXPECT_TRUE(found) << wanted << " opened nothing";
    }
    // Organising the favourites hands their folder to the desktop's file manager.
    const auto handed = s.opened();
    EXPECT_TRUE(std::any_of(handed.begin(), handed.end(), [](const std::string& entry) {
        return entry.size() > 10 && entry.compare(entry.size() - 10, 10, "/Favorites") == 0;
    })) << "お気に入りの整理 handed no favourites folder to the desktop";
}

// The mouse wheel over the map zooms it and keeps the program alive; the map is drawn anew.
TEST(TorvekScenario, WheelOverTheMapZooms) {
    Scenario s(session(), torvekOn(homeShowing(0)));
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitForPicture(torvek::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.focusFrame()) << s.error();
    const QRect frame = s.frame().rect;
    const QPoint middle = frame.center() + QPoint(frame.width() / 8, 0);
    const QRect around(middle - QPoint(150, 150), QSize(300, 300));
    const QImage before = s.x().grab(around);
    const size_t drawn = s.run().lines().size();
    ASSERT_TRUE(s.x().wheel(middle, 2)) << s.x().error();
    ASSERT_TRUE(s.sync()) << s.error();
    ASSERT_TRUE(s.run().waitForPrefix(torvek::kEventMapDrawn, drawn)) << s.error();
    ASSERT_TRUE(s.sync()) << s.error();
    EXPECT_NE(s.x().grab(around), before) << "the wheel did not change the map";
    EXPECT_TRUE(s.run().running());
}

// A second start with `link` on the first's home and display, as LinkOpen or Glance starts it: it
// ends with 0 once it has handed the link over.
void secondStartWith(Scenario& first, const std::string& link) {
    ProgramRun second({.program = "Torvek",
                       .arguments = {link},
                       .environment = {{"TORVEK_HOME", first.run().home().string()},
                                       {"DISPLAY", session().display()},
                                       {"QT_QPA_PLATFORM", "xcb"}}});
    ASSERT_TRUE(second.start()) << second.error();
    EXPECT_FALSE(second.waitFor("no such event"));
    ASSERT_TRUE(second.exitCode().has_value()) << second.error();
    EXPECT_EQ(*second.exitCode(), 0);
}

// A second start with a map link hands it to the first, which moves its map; the second ends.
TEST(TorvekScenario, SecondStartWithAMapLink) {
    Scenario first(session(), torvekOn(homeShowing(0)));
    ASSERT_TRUE(first.start()) << first.error();
    ASSERT_TRUE(first.run().waitFor(torvek::kEventMapDrawn)) << first.error();
    const size_t before = first.run().lines().size();
    ASSERT_NO_FATAL_FAILURE(secondStartWith(first, "tk://torvek/map/pos?longitude=E139.45.0.0&latitude=N35.40.30.0"));
    EXPECT_TRUE(first.run().waitForPrefix(torvek::kEventHandOver, before)) << first.error();
    EXPECT_TRUE(first.run().waitForPrefix(torvek::kEventMapDrawn, before)) << first.error();
    EXPECT_TRUE(first.run().running());
}

// Started on a home that does not exist, the program says so in a window a person can read, and
// ends with a failure once it is closed.
TEST(TorvekScenario, MissingHomeIsSaidAndEndsWithAFailure) {
    const fs::path missing = torvek_testing::dataRoot() / "no-such-home";
    Scenario s(session(), {.program = "Torvek", .environment = {{"TORVEK_HOME", missing.string()}}});
    ASSERT_TRUE(s.run().start()) << s.error();
    const auto window = s.next("window ");
    ASSERT_TRUE(window) << s.error();
    const ProbeSeen box = Scenario::seenIn(window->event);
    ASSERT_FALSE(window->grab.empty());
    EXPECT_GT(darkPixels(QImage(QString::fromStdString(window->grab.string()))), 50) << "an empty box";
    ASSERT_TRUE(s.x().click(box.rect.center())) << s.x().error();
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    EXPECT_FALSE(s.run().waitFor("no such event"));
    ASSERT_TRUE(s.run().exitCode().has_value()) << s.error();
    EXPECT_NE(*s.run().exitCode(), 0);
}

// The widget of `className` and `name`, reached by Tab (or `key`) presses from where the focus is.
std::optional<ProbeSeen> tabTo(Scenario& s, const std::string& className, const std::string& name,
                               const std::string& key = "Tab") {
    for (int press = 0; press < 12; ++press) {
        const auto moves = s.pressForFocus(key);
        if (!moves) return std::nullopt;
        for (const ProbeSeen& seen : *moves)
            if (seen.className == className && seen.name == name) return seen;
    }
    return std::nullopt;
}

// A search as a first user makes it: a name typed into the search pane, the user's database chosen
// as the place to look, the search started; the hit listed, and opening it moves the map there.
TEST(TorvekScenario, SearchListsTheHitAndOpeningItShowsTheMapThere) {
    const std::string place = "大手町";
    ASSERT_TRUE(session().addKeys(place)) << session().error();
    Scenario s(session(), torvekOn(homeShowing(1)));
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitFor(torvek::kEventWindowShown)) << s.error();
    ASSERT_TRUE(s.focusFrame()) << s.error();
    // The search pane's text field has the focus from the start.
    const auto text = s.run().waitForPrefix("focus QLineEdit txtstring ");
    ASSERT_TRUE(text) << s.error();
    ASSERT_TRUE(s.x().click(Scenario::seenIn(text->event).rect.center())) << s.x().error();
    ASSERT_TRUE(s.x().type(place)) << s.x().error();
    // Tab moves to the next field, one at a time.
    const auto moves = s.pressForFocus("Tab");
    ASSERT_TRUE(moves) << s.error();
    std::vector<std::string> focused;
    for (const ProbeSeen& seen : *moves) focused.push_back(seen.name);
    EXPECT_EQ(focused, std::vector<std::string>{"lstpropertynames"});
    // Where to look: the last place of the list, the user's database.
    ASSERT_TRUE(tabTo(s, "QListWidget", "lstsearchengines")) << s.error();
    ASSERT_TRUE(s.x().key("End")) << s.x().error();
    ASSERT_TRUE(tabTo(s, "QPushButton", "cmdsearch")) << s.error();
    const size_t searched = s.run().lines().size();
    ASSERT_TRUE(s.x().key("space")) << s.x().error();
    // The hit list takes the focus once the search is done.
    ASSERT_TRUE(s.run().waitForPrefix("focus QTreeWidget sdstree ", searched)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.run().running());

    const size_t opened = s.run().lines().size();
    ASSERT_TRUE(s.x().key(std::vector<std::string>{"Down", "Return"})) << s.x().error();
    // Without a hit the map is never drawn: a minute says enough.
    const auto drawn = s.run().waitForPrefix(torvek::kEventMapDrawn, opened, std::chrono::minutes(1));
    ASSERT_TRUE(drawn) << s.error();
    const auto front = s.settle();
    ASSERT_TRUE(front) << s.error();
    // The map of the place found (the hit is the first row under the results' folder): the frame
    // names its district.
    EXPECT_NE(front->find("千代田区"), std::string::npos) << *front;
    EXPECT_TRUE(s.run().running());
}

// A copy of the sample home whose program opens on the map with the database band shown.
fs::path homeWithDatabaseBand() {
    const fs::path home = torvek_testing::dataRoot() / "home-database-band";
    if (fs::exists(home)) return home;
    fs::copy(kSampleHome, home, fs::copy_options::recursive);
    torvek_program_homes::inHome(home, [] {
        registry::Key key;
        EXPECT_EQ(registry::createKey(registry::HKEY_CURRENT_USER, torvek_program_homes::kGeneralKey,
                                      registry::KEY_WRITE, key),
                  registry::ERROR_SUCCESS);
        EXPECT_EQ(key.setDword("ShowStartPage", 0), registry::ERROR_SUCCESS);
        EXPECT_EQ(key.setString("ExplorerBar", "qRC.Torvek.Bands.DatabaseBand.5"), registry::ERROR_SUCCESS);
    });
    return home;
}

// A user database of `count` spots of its one kind, named "駅<n>" but for the last three in name
// order, whose names are rows of solid blocks that no other row draws.
void makeLargeDatabase(const fs::path& path, int count) {
    reclib::CMWDBInterface maker;
    ASSERT_EQ(maker.CreateDB(path.string()), reclib::kOk);
    dao::Database* db = nullptr;
    ASSERT_EQ(maker.GetDaoDatabase(db), reclib::kOk);
    ASSERT_TRUE(db);
    db->beginTrans();
    for (int i = 0; i < count; ++i) {
        const std::string name = i < count - 3 ? "駅" + std::to_string(100000 + (int64_t{i} * 7919) % count)
                                               : "ﾝ■■■■■■■■■■■■" + std::to_string(i);
        db->execute("INSERT INTO spot (name, attrib_id, pref_code, longitude, latitude, lock_flag, select_flag, "
                    "create_date, update_date) VALUES (?, 1, 13, ?, ?, False, True, 45000, 45000)",
                    dao::kFailOnError,
                    {dao::Value::text(name), dao::Value::integer(503000000 + i), dao::Value::integer(128000000 + i)});
    }
    db->commitTrans();
    maker.CloseDB();
}

// A large spot database opened in the database band: its spots chosen in the tree, the list shows
// its first rows; PgDn scrolls on, and End goes to the very last spot, which shows.
TEST(TorvekScenario, TheDatabaseListScrollsToItsLastSpotWithEnd) {
    const fs::path home = homeWithDatabaseBand();
    const fs::path database = home / "large-spots.dbm";
    if (!fs::exists(database)) {
        makeLargeDatabase(database, 20000);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
    }
    Scenario s(session(), torvekOn(home, {database.string()}));
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitForPrefix(std::string(torvek::kEventDatabaseOpen) + " " + database.string())) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.focusFrame()) << s.error();
    // The band's list fills the lower left of the frame: a click there gives it the keyboard (it
    // is empty until a kind is chosen).
    const QRect frame = s.frame().rect;
    const size_t clicked = s.run().lines().size();
    ASSERT_TRUE(s.x().click(QPoint(frame.left() + 60, frame.top() + frame.height() * 2 / 3))) << s.x().error();
    const auto listLine = s.run().waitForPrefix("focus QTableView ", clicked);
    ASSERT_TRUE(listLine) << s.error();
    const ProbeSeen emptyList = Scenario::seenIn(listLine->event);
    // The kind tree just above it; wherever its caret starts, two rows down and Home choose the
    // spots' root, which lists every spot.
    const size_t treeClicked = s.run().lines().size();
    ASSERT_TRUE(s.x().click(emptyList.rect.topLeft() + QPoint(10, -30))) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix("focus QTreeWidget AttribTreeWnd ", treeClicked)) << s.error();
    ASSERT_TRUE(s.x().key(std::vector<std::string>{"Down", "Down", "Home"})) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    // Back to the list, now full, with a click on one of its rows.
    const size_t listClicked = s.run().lines().size();
    ASSERT_TRUE(s.x().click(emptyList.rect.center())) << s.x().error();
    const auto list = s.run().waitForPrefix("focus QTableView ", listClicked);
    ASSERT_TRUE(list) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    // The rows below the header, which is about as tall as a row.
    const QRect rows = emptyList.rect.adjusted(2, emptyList.rect.height() / 8, -2, -2);
    ASSERT_GT(rows.height(), 60) << "a list too small to scroll";

    ASSERT_TRUE(s.x().key("Home")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    const QImage first = s.x().grab(rows);
    const int firstDark = darkPixels(first);
    EXPECT_GT(firstDark, 100) << "the first rows are not drawn";

    ASSERT_TRUE(s.x().key(std::vector<std::string>{"Page_Down", "Page_Down", "Page_Down"})) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_TRUE(s.x().grab(rows) != first) << "PgDn did not scroll the list";

    ASSERT_TRUE(s.x().key("End")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    const int lastDark = darkPixels(s.x().grab(rows));
    // The blocks of the last spots (the caret's own row is drawn light on the highlight).
    EXPECT_GT(lastDark, firstDark + 600) << "the last spots do not show after End";
    // PgDn at the end stays there.
    ASSERT_TRUE(s.x().key("Page_Down")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_GT(darkPixels(s.x().grab(rows)), firstDark + 600);
    EXPECT_TRUE(s.run().running());
}

// The large spot database of the sample home with the database band, made once.
fs::path largeDatabaseIn(const fs::path& home) {
    const fs::path database = home / "large-spots.dbm";
    if (!fs::exists(database)) makeLargeDatabase(database, 20000);
    return database;
}

// A large database's spots chosen in the kind tree: the list takes keys while the map view puts
// every spot of the list on the map; choosing another branch and then the spots again, the map
// follows each time and ends with the list's spots.
TEST(TorvekScenario, TheMapShowsTheSpotsTheDatabaseListShows) {
    const fs::path home = homeWithDatabaseBand();
    const fs::path database = largeDatabaseIn(home);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    Scenario s(session(), torvekOn(home, {database.string()}));
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitForPrefix(std::string(torvek::kEventDatabaseOpen) + " " + database.string())) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.focusFrame()) << s.error();
    const std::string mapSpots = std::string(torvek::kEventMapSpots) + " ";
    const QRect frame = s.frame().rect;
    const size_t clicked = s.run().lines().size();
    ASSERT_TRUE(s.x().click(QPoint(frame.left() + 60, frame.top() + frame.height() * 2 / 3))) << s.x().error();
    const auto listLine = s.run().waitForPrefix("focus QTableView ", clicked);
    ASSERT_TRUE(listLine) << s.error();
    const ProbeSeen list = Scenario::seenIn(listLine->event);
    const QRect rows = list.rect.adjusted(2, list.rect.height() / 8, -2, -2);
    const size_t treeClicked = s.run().lines().size();
    ASSERT_TRUE(s.x().click(list.rect.topLeft() + QPoint(10, -30))) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix("focus QTreeWidget AttribTreeWnd ", treeClicked)) << s.error();

    // Every spot: the list's rows show, and keys in the list are taken while the map fills.
    const size_t chosen = s.run().lines().size();
    ASSERT_TRUE(s.x().key(std::vector<std::string>{"Down", "Down", "Home"})) << s.x().error();
    ASSERT_TRUE(s.sync()) << s.error();
    EXPECT_GT(darkPixels(s.x().grab(rows)), 100) << "the list's first rows are not drawn";
    const size_t listClicked = s.run().lines().size();
    ASSERT_TRUE(s.x().click(list.rect.center())) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix("focus QTableView ", listClicked)) << s.error();
    const QImage top = s.x().grab(rows);
    ASSERT_TRUE(s.x().key(std::vector<std::string>{"Page_Down", "Page_Down"})) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_NE(s.x().grab(rows), top) << "PgDn did not scroll the list";
    // The map fills between events, the keys above handled meanwhile: its report of every spot
    // comes when the last part is on it, and no other report follows.
    EXPECT_TRUE(s.settlesOn(mapSpots, "20000", chosen)) << s.error();

    // Another branch (the last of the tree, no spot of this database), then the spots again.
    const size_t treeAgain = s.run().lines().size();
    ASSERT_TRUE(s.x().click(list.rect.topLeft() + QPoint(10, -30))) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix("focus QTreeWidget AttribTreeWnd ", treeAgain)) << s.error();
    const size_t emptied = s.run().lines().size();
    ASSERT_TRUE(s.x().key("End")) << s.x().error();
    EXPECT_TRUE(s.settlesOn(mapSpots, "0", emptied)) << s.error();
    const size_t again = s.run().lines().size();
    ASSERT_TRUE(s.x().key(std::vector<std::string>{"Home", "Down", "Home"})) << s.x().error();
    EXPECT_TRUE(s.settlesOn(mapSpots, "20000", again)) << s.error();
    EXPECT_TRUE(s.run().running());
}

// The PDF files below a folder.
std::vector<fs::path> pdfsBelow(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().extension() == ".pdf") found.push_back(it->path());
    return found;
}

// Ctrl+P, and the print dialog in front: waited for as it shows, which takes a while on a busy
// machine, then settled on.
void printDialogByCtrlP(Scenario& s) {
    const size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("ctrl+p")) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix("window QPrintDialog ", mark)) << "no print dialog: " << s.error();
    const auto dialog = s.settle();
    ASSERT_TRUE(dialog) << s.error();
    ASSERT_EQ(dialog->rfind("QPrintDialog", 0), 0u) << *dialog;
}

// The program started on a home that opens on the start page (`startPage` 1) or the map (0), the
// page shown and the frame holding the keyboard.
void startShowing(Scenario& s, uint32_t startPage) {
    ASSERT_TRUE(s.start()) << s.error();
    if (startPage) {
        ASSERT_TRUE(s.run().waitForPrefix(std::string(torvek::kEventWebPageLoaded) + " ")) << s.error();
    } else {
        ASSERT_TRUE(s.run().waitFor(torvek::kEventMapDrawn)) << s.error();
    }
    ASSERT_TRUE(s.focusFrame()) << s.error();
}

// Printing the map on a machine without a printer: Ctrl+P shows the print dialog, Return prints,
// and the page lands in a PDF file of the user's documents that a PDF reader shows as the map.
TEST(TorvekScenario, PrintingTheMapWritesAPdfPage) {
    Scenario s(session(), torvekOn(homeShowing(0)));
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitFor(torvek::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.focusFrame()) << s.error();
    const std::string front = s.frame().className;
    ASSERT_NO_FATAL_FAILURE(printDialogByCtrlP(s));
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    const auto after = s.settle();
    ASSERT_TRUE(after) << s.error();
    EXPECT_EQ(after->rfind(front, 0), 0u) << *after;

    const std::vector<fs::path> printed = pdfsBelow(s.run().home());
    ASSERT_EQ(printed.size(), 1u) << "one PDF file below the home";
    const QString pdf = QString::fromStdString(printed[0].string());
    EXPECT_EQ(torvek_testing::pdfPageCount(pdf), 1);
    const QImage page = torvek_testing::pdfPageImage(pdf, 1, 50);
    ASSERT_FALSE(page.isNull());
    // The map's paper tone and roads, not a blank sheet.
    int coloured = 0;
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2)
            if (page.pixel(x, y) != qRgb(255, 255, 255)) ++coloured;
    EXPECT_GT(coloured, page.width() * page.height() / 16);
    EXPECT_TRUE(s.run().running());
}

// File › Print Setup on a machine without a printer: the printer chooser opens with its own
// title offering the PDF file and the buttons of a setup (OK, キャンセル), Return keeps the choice,
// and printing afterwards still writes the map's page.
TEST(TorvekScenario, PrintSetupFromTheFileMenu) {
    Scenario s(session(), torvekOn(homeShowing(0)));
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitFor(torvek::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.focusFrame()) << s.error();
    const std::string front = s.frame().className;
    const auto texts = walkMenu(s, "f", {"プリンタの設定(R)..."}, true);
    ASSERT_TRUE(texts) << "no Print Setup in the File menu: " << s.error();
    // Between the page setup and printing.
    const auto at = std::find(texts->begin(), texts->end(), "プリンタの設定(R)...");
    ASSERT_TRUE(at != texts->begin() && at + 1 != texts->end());
    EXPECT_EQ(at[-1].rfind("ページ設定", 0), 0u) << at[-1];
    EXPECT_EQ(at[1].rfind("印刷", 0), 0u) << at[1];
    const auto dialog = s.settle();
    ASSERT_TRUE(dialog) << s.error();
    EXPECT_EQ(*dialog, "QPrintDialog プリンタの設定");
    // It is a setup: the buttons along its foot, read under the pointer from right to left, take
    // the choice with OK and print nothing (no 印刷 among them).
    std::optional<ProbeSeen> shown;
    for (const auto& line : s.run().lines())
        if (line.event.rfind("window QPrintDialog", 0) == 0) shown = Scenario::seenIn(line.event);
    ASSERT_TRUE(shown) << "no window line for the setup";
    std::vector<std::string> buttons;
    for (int x = shown->rect.right() - 8; x > shown->rect.left() && buttons.size() < 3; x -= 12) {
        const auto seen = s.under(QPoint(x, shown->rect.bottom() - 22));
        ASSERT_TRUE(seen) << s.error();
        if (seen->className == "QPushButton" && (buttons.empty() || buttons.back() != seen->text))
            buttons.push_back(seen->text);
    }
    EXPECT_NE(std::find(buttons.begin(), buttons.end(), "OK"), buttons.end()) << ::testing::PrintToString(buttons);
    EXPECT_NE(std::find(buttons.begin(), buttons.end(), "キャンセル"), buttons.end())
        << ::testing::PrintToString(buttons);
    for (const std::string& b : buttons) EXPECT_EQ(b.find("印刷"), std::string::npos) << b;
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    const auto back = s.settle();
    ASSERT_TRUE(back) << s.error();
    ASSERT_EQ(back->rfind(front, 0), 0u) << *back;
    // The setup printed nothing itself.
    const auto pdfsBelowHome = [&] { return pdfsBelow(s.run().home()); };
    EXPECT_TRUE(pdfsBelowHome().empty());

    ASSERT_NO_FATAL_FAILURE(printDialogByCtrlP(s));
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    const std::vector<fs::path> printed = pdfsBelowHome();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(torvek_testing::pdfPageCount(QString::fromStdString(printed[0].string())), 1);
    EXPECT_TRUE(s.run().running());
}

// Printing the web start page on a machine without a printer, twice: each time Ctrl+P shows the
// print dialog, Return prints, and the page lands in a PDF file in the folder the map's print writes
// to (the user's documents in the program's home), the second print replacing the first; nothing is
// written in the account's own home.
TEST(TorvekScenario, PrintingTheStartPageWritesAPdfWhereTheMapsGoes) {
    const fs::path account = torvek_testing::dataRoot() / "account-home";
    fs::create_directories(account);
    ProgramRun::Options options = torvekOn(homeShowing(1));
    options.environment = {{"HOME", account.string()}};
    Scenario s(session(), options);
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitForPrefix(std::string(torvek::kEventWebPageLoaded) + " ")) << s.error();
    ASSERT_TRUE(s.focusFrame()) << s.error();
    const std::string front = s.frame().className;
    // Where the map's print writes: the documents folder of the program's home, or that home.
    const fs::path home = s.run().home() / "home";
    const fs::path documents = fs::is_directory(home / "Documents") ? home / "Documents" : home;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("print " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(printDialogByCtrlP(s));
        const size_t mark = s.run().lines().size();
        ASSERT_TRUE(s.x().key("Return")) << s.x().error();
        if (round == 2) {
            // The same file again: the print dialog asks before it replaces the first print's.
            const auto asked = s.settle();
            ASSERT_TRUE(asked) << s.error();
            ASSERT_EQ(asked->rfind("QMessageBox", 0), 0u) << *asked;
            ASSERT_TRUE(s.x().key("y")) << s.x().error();
        }
        const auto printed = s.run().waitForPrefix(torvek::kEventWebPagePrinted, mark, std::chrono::seconds(60));
        ASSERT_TRUE(printed) << "the print ends and says so: " << s.error();
        EXPECT_EQ(printed->event, std::string(torvek::kEventWebPagePrinted) + " ok");
        const auto back = s.settle();
        ASSERT_TRUE(back) << s.error();
        EXPECT_EQ(back->rfind(front, 0), 0u) << *back;
        const std::vector<fs::path> pdfs = pdfsBelow(s.run().home());
        ASSERT_EQ(pdfs.size(), 1u) << "one PDF file below the home";
        EXPECT_EQ(pdfs[0].parent_path(), documents);
        EXPECT_GE(torvek_testing::pdfPageCount(QString::fromStdString(pdfs[0].string())), 1);
        EXPECT_TRUE(pdfsBelow(account).empty()) << pdfsBelow(account)[0];
    }
    EXPECT_TRUE(s.run().running());
}

// A message box's text as its report line holds it: one line, a blank for each line break.
std::string reportedText(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Printing the map, and the start page, onto a full disk (the user's documents on a small disk with
// no room left): the print dialog takes the file, the user reads that the disk is full, and no empty
// PDF file is left to pass for the print; with room made, the same keys print the page.
TEST(TorvekFailureScenario, PrintingOntoAFullDiskSaysSoAndLeavesNoFile) {
    struct Case {
        const char* name;
        uint32_t startPage;
    };
    for (const Case& c : {Case{"map", 0}, Case{"start page", 1}}) {
        SCOPED_TRACE(c.name);
        torvek_testing::SmallDisk disk("full-documents", {.size = "256k"});
        if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
        const fs::path home = torvek_testing::dataRoot() / "home-documents-on-small-disk";
        fs::remove_all(home);
        fs::copy(homeShowing(c.startPage), home, fs::copy_options::recursive);
        fs::remove_all(home / "home" / "Documents");
        fs::create_directories(home / "home");
        fs::create_directory_symlink(disk.dir(), home / "home" / "Documents");
        Scenario s(session(), torvekOn(home));
        ASSERT_NO_FATAL_FAILURE(startShowing(s, c.startPage));
        const std::string front = s.frame().className;
        ASSERT_TRUE(disk.fill());

        ASSERT_NO_FATAL_FAILURE(printDialogByCtrlP(s));
        const size_t mark = s.run().lines().size();
        ASSERT_TRUE(s.x().key("Return")) << s.x().error();
        const std::string messageLine = std::string(ui::kEventMessageBox) + " ";
        const auto told = s.run().waitForPrefix(messageLine, mark, std::chrono::seconds(60));
        ASSERT_TRUE(told) << "no word of the print the disk did not take: " << s.error();
        const std::string text = told->event.substr(messageLine.size());
        const std::string documents = (s.run().home() / "home" / "Documents").string() + "/";
        EXPECT_EQ(text.rfind(reportedText(std::string(docview::kPrintNotWritten) + "\n" + documents), 0), 0u) << text;
        EXPECT_TRUE(text.ends_with(reportedText(".pdf\nディスクに空きがありません。"))) << text;
        const auto box = s.settle();
        ASSERT_TRUE(box) << s.error();
        ASSERT_EQ(box->rfind("QMessageBox", 0), 0u) << *box;
        ASSERT_TRUE(s.x().key("Return")) << s.x().error();
        const auto back = s.settle();
        ASSERT_TRUE(back) << s.error();
        EXPECT_EQ(back->rfind(front, 0), 0u) << *back;
        EXPECT_TRUE(pdfsBelow(disk.dir()).empty()) << pdfsBelow(disk.dir())[0];

        // Room made: the same keys print the page.
        disk.free();
        ASSERT_NO_FATAL_FAILURE(printDialogByCtrlP(s));
        const size_t again = s.run().lines().size();
        ASSERT_TRUE(s.x().key("Return")) << s.x().error();
        if (c.startPage) {
            const auto printed = s.run().waitForPrefix(torvek::kEventWebPagePrinted, again, std::chrono::seconds(60));
            ASSERT_TRUE(printed) << "the print ends and says so: " << s.error();
            EXPECT_EQ(printed->event, std::string(torvek::kEventWebPagePrinted) + " ok");
        }
        const auto printed = s.settle();
        ASSERT_TRUE(printed) << s.error();
        EXPECT_EQ(printed->rfind(front, 0), 0u) << *printed;
        for (size_t i = again; i < s.run().lines().size(); ++i)
            EXPECT_NE(s.run().lines()[i].event.rfind(messageLine, 0), 0u) << s.run().lines()[i].event;
        const std::vector<fs::path> pdfs = pdfsBelow(disk.dir());
        ASSERT_EQ(pdfs.size(), 1u);
        EXPECT_EQ(torvek_testing::pdfPageCount(QString::fromStdString(pdfs[0].string())), 1);
        EXPECT_TRUE(s.run().running());
    }
}

// The page's ページ設定 on a machine without a printer: the File menu's command opens the program's
// page setup of paper, orientation and margins over the PDF file; 横 (Alt+A) and OK there, and the
// start page printed after it lies on its side in its PDF file, laid out across the sheet.
TEST(TorvekScenario, ThePagesPageSetupWorksWithoutAPrinterAndItsPrintUsesIt) {
    Scenario s(session(), torvekOn(homeShowing(1)));
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitForPrefix(std::string(torvek::kEventWebPageLoaded) + " ")) << s.error();
    ASSERT_TRUE(s.focusFrame()) << s.error();
    const std::string front = s.frame().className;
    ASSERT_TRUE(walkMenu(s, "f", {"ページ設定(U)..."}, true)) << "no page setup in the File menu: " << s.error();
    const auto dialog = s.settle();
    ASSERT_TRUE(dialog) << s.error();
    ASSERT_EQ(*dialog, std::string("QDialog ") + torvek::kWebPageSetupTitle) << "the page setup did not open";
    ASSERT_TRUE(s.x().key("alt+a")) << s.x().error();
    ASSERT_TRUE(s.sync()) << s.error();
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    const auto back = s.settle();
    ASSERT_TRUE(back) << s.error();
    ASSERT_EQ(back->rfind(front, 0), 0u) << *back;

    ASSERT_NO_FATAL_FAILURE(printDialogByCtrlP(s));
    const size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    const auto printed = s.run().waitForPrefix(torvek::kEventWebPagePrinted, mark, std::chrono::seconds(60));
    ASSERT_TRUE(printed) << "the print ends and says so: " << s.error();
    EXPECT_EQ(printed->event, std::string(torvek::kEventWebPagePrinted) + " ok");
    const std::vector<fs::path> pdfs = pdfsBelow(s.run().home());
    ASSERT_EQ(pdfs.size(), 1u) << "one PDF file below the home";
    const QImage page = torvek_testing::pdfPageImage(QString::fromStdString(pdfs[0].string()), 1, 20);
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(page.width(), page.height()) << "the page does not lie on its side";
    // The page is laid out on the sheet as it lies: the start page's blue band spans its width.
    int widestBand = 0;
    for (int y = 0; y < page.height() / 3; ++y) {
        int run = 0;
        for (int x = 0; x < page.width(); ++x) {
            const QRgb c = page.pixel(x, y);
            run = qBlue(c) > qRed(c) + 60 ? run + 1 : 0;
            widestBand = std::max(widestBand, run);
        }
    }
    EXPECT_GT(widestBand, page.width() * 9 / 10) << "the page was laid out for a sheet standing upright";
    EXPECT_TRUE(s.run().running());
}

// The frame's placement as the profile in `home` holds it, "<none>" without one.
std::string savedPlacement(const fs::path& home) {
    std::string text = "<none>";
    torvek_program_homes::inHome(home, [&] {
        registry::Key key;
        if (registry::openKey(registry::HKEY_CURRENT_USER, torvek_program_homes::kGeneralKey, registry::KEY_READ,
                              key) == registry::ERROR_SUCCESS)
            key.getString("MainWindow", text);
    });
    return text;
}

// The session ends (SIGTERM) while the print dialog asks whether to replace the file the first
// print wrote, on the map and on the start page: the program ends with 0, as it does without a box
// open, and keeps its placement on the way out.
TEST(TorvekScenario, ASessionsEndWhileThePrintDialogAsksToReplaceTheFileEndsTheProgramWell) {
    struct Case {
        const char* name;
        uint32_t startPage;
    };
    for (const Case& c : {Case{"map", 0}, Case{"start page", 1}}) {
        SCOPED_TRACE(c.name);
        const fs::path home =
            torvek_testing::dataRoot() / (std::string("home-ended-asking-") + (c.startPage ? "1" : "0"));
        fs::remove_all(home);
        fs::copy(homeShowing(c.startPage), home, fs::copy_options::recursive);
        torvek_program_homes::inHome(home, [] {
            registry::Key key;
            ASSERT_EQ(registry::createKey(registry::HKEY_CURRENT_USER, torvek_program_homes::kGeneralKey,
                                          registry::KEY_WRITE, key),
                      registry::ERROR_SUCCESS);
            key.deleteValue("MainWindow");
        });
        ASSERT_EQ(savedPlacement(home), "<none>");
        Scenario s(session(), torvekOn(home));
        ASSERT_NO_FATAL_FAILURE(startShowing(s, c.startPage));
        // The first print writes the file the dialog proposes.
        ASSERT_NO_FATAL_FAILURE(printDialogByCtrlP(s));
        const size_t mark = s.run().lines().size();
        ASSERT_TRUE(s.x().key("Return")) << s.x().error();
        if (c.startPage) {
            ASSERT_TRUE(s.run().waitForPrefix(torvek::kEventWebPagePrinted, mark, std::chrono::seconds(60)))
                << s.error();
        }
        ASSERT_TRUE(s.settle()) << s.error();
        ASSERT_EQ(pdfsBelow(s.run().home()).size(), 1u) << "the first print wrote no PDF file";
        ASSERT_TRUE(s.focusFrame()) << s.error();
        // The second to the same file: the dialog asks.
        ASSERT_NO_FATAL_FAILURE(printDialogByCtrlP(s));
        ASSERT_TRUE(s.x().key("Return")) << s.x().error();
        const auto asked = s.settle();
        ASSERT_TRUE(asked) << s.error();
        ASSERT_EQ(asked->rfind("QMessageBox", 0), 0u) << *asked;

        ASSERT_EQ(::kill(s.run().pid(), SIGTERM), 0);
        EXPECT_FALSE(s.run().waitFor("no such event"));
        EXPECT_EQ(s.run().endingSignal(), std::nullopt) << "the program crashed";
        EXPECT_EQ(s.run().exitCode(), 0) << s.error();
        EXPECT_NE(savedPlacement(s.run().home()), "<none>") << "the placement was not kept";
    }
}

// ---- the card view's context menu

// Whether a menu's texts hold one starting with `start`.
bool hasItem(const std::vector<std::string>& texts, const std::string& start) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(start, 0) == 0; });
}

// The database the program reported open.
std::string openDatabase(const ProgramRun& run) {
    const std::string prefix = std::string(torvek::kEventDatabaseOpen) + " ";
    for (const auto& line : run.lines())
        if (line.event.rfind(prefix, 0) == 0) return line.event.substr(prefix.size());
    return {};
}

// A right click into the lower part of the view, below the card's fields: the menu's texts.
std::optional<std::vector<std::string>> cardMenuAt(Scenario& s, QPoint at) {
    if (!s.x().click(at, 3)) return std::nullopt;
    const auto line = s.next("menu ");
    if (!line) return std::nullopt;
    return Scenario::menuTexts(line->event);
}

// A card shown from a link: its context menu offers what can act there (Back, not Forward; the
// lock and the unlock, radio items of the spot's state) and each command chosen acts: the properties sheet opens, printing asks
// for the printer, the map shows the spot, and back on the card Forward is offered; Back leaves
// the card again.
TEST(TorvekScenario, TheCardsContextMenuActs) {
    Scenario s(session(), torvekOn(homeShowing(0)));
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitFor(torvek::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.run().waitForPrefix(torvek::kEventDatabaseOpen)) << s.error();
    int32_t id = 0;
    {
        const auto db = dao::Database::open(openDatabase(s.run()));
        auto rs = db->openRecordset("SELECT spot_id FROM spot WHERE lock_flag = 0 ORDER BY spot_id", dao::kOpenSnapshot);
        ASSERT_FALSE(rs->eof()) << "no unlocked spot in the sample database";
        id = rs->value(0).toInt32();
    }
    const std::string link = tklink::CardLink(1, id);
    const std::string shown = std::string(torvek::kEventCardShown) + " " + link;
    ProgramRun second({.program = "Torvek",
                       .arguments = {link},
                       .environment = {{"TORVEK_HOME", s.run().home().string()},
                                       {"DISPLAY", session().display()},
                                       {"QT_QPA_PLATFORM", "xcb"}}});
    ASSERT_TRUE(second.start()) << second.error();
    EXPECT_FALSE(second.waitFor("no such event"));
    ASSERT_TRUE(s.run().waitFor(shown)) << s.error();
    ASSERT_TRUE(s.focusFrame()) << s.error();
    const std::string front = s.frame().className;
    const QRect frame = s.frame().rect;
    const QPoint below(frame.left() + frame.width() * 3 / 4, frame.top() + frame.height() * 7 / 10);

    // The スポット menu's lock items are a pair of radio items showing the state: the unlock, marked
    // on a spot not locked, is offered with the lock, not greyed.
    // The card takes the keyboard from the side pane first.
    ASSERT_TRUE(s.x().click(below)) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    // Alt+S is the side pane's search button: Alt alone puts the menu bar in front, then S.
    const size_t menuMark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("alt")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("s")) << s.x().error();
    const auto spotMenu = s.run().waitForPrefix("menu ", menuMark);
    ASSERT_TRUE(spotMenu) << s.error();
    const std::vector<std::string> spotItems = Scenario::menuTexts(spotMenu->event);
    for (const std::string item : {"スポットのロック(", "スポットのロック解除("})
        EXPECT_TRUE(hasItem(spotItems, item)) << item << " is greyed: " << ::testing::PrintToString(spotItems);
    ASSERT_TRUE(s.x().key("Escape")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();

    auto menu = cardMenuAt(s, below);
    ASSERT_TRUE(menu) << s.error();
    for (const std::string item : {"地図で表示", "前に戻る", "印刷", "プロパティ", "スポットをロック(",
                                   "スポットのロックを解除", "データの保存"})
        EXPECT_EQ(hasItem(*menu, item), item != "データの保存") << item;
    for (const std::string item : {"次に進む", "カードで表示"})
        EXPECT_FALSE(hasItem(*menu, item)) << item << " is offered where it cannot act";

    // プロパティ: the spot's sheet.
    ASSERT_TRUE(s.x().key("r")) << s.x().error();
    auto inFront = s.settle();
    ASSERT_TRUE(inFront) << s.error();
    EXPECT_NE(inFront->find("スポットのプロパティ"), std::string::npos) << *inFront;
    ASSERT_TRUE(s.x().key("Escape"));
    inFront = s.settle();
    ASSERT_TRUE(inFront && inFront->rfind(front, 0) == 0) << (inFront ? *inFront : s.error());

    // 印刷: the print dialog.
    ASSERT_TRUE(cardMenuAt(s, below)) << s.error();
    ASSERT_TRUE(s.x().key("p")) << s.x().error();
    inFront = s.settle();
    ASSERT_TRUE(inFront) << s.error();
    EXPECT_EQ(inFront->rfind("QPrintDialog", 0), 0u) << *inFront;
    ASSERT_TRUE(s.x().key("Escape"));
    inFront = s.settle();
    ASSERT_TRUE(inFront && inFront->rfind(front, 0) == 0) << (inFront ? *inFront : s.error());

    // 地図で表示: the map at the spot.
    ASSERT_TRUE(cardMenuAt(s, below)) << s.error();
    size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("m")) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix(torvek::kEventMapDrawn, mark)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();

    // Back to the card, where Forward is now offered; 前に戻る leaves the card for the map again.
    mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("alt+Left")) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix(shown, mark)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    menu = cardMenuAt(s, below);
    ASSERT_TRUE(menu) << s.error();
    EXPECT_TRUE(hasItem(*menu, "次に進む"));
    EXPECT_TRUE(hasItem(*menu, "前に戻る"));
    mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("b")) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix(torvek::kEventMapDrawn, mark)) << s.error();
    EXPECT_TRUE(s.run().running());
}

// ---- the map and the keyboard

// The address box, reached by Tab from where the focus is.
std::optional<ProbeSeen> addressBox(Scenario& s) {
    for (int press = 0; press < 30; ++press) {
        const auto moves = s.pressForFocus("Tab");
        if (!moves) return std::nullopt;
        for (const ProbeSeen& seen : *moves)
            if (seen.name == "AddressBox") return seen;
    }
    return std::nullopt;
}

// Text typed into the address box, then a click on the map: the map has the keyboard. Letters no
// longer reach the address box and an arrow moves the map.
TEST(TorvekScenario, AClickGivesTheMapTheKeyboard) {
    Scenario s(session(), torvekOn(homeShowing(0)));
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitForPicture(torvek::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.focusFrame()) << s.error();
    const auto address = addressBox(s);
    ASSERT_TRUE(address) << s.error();
    ASSERT_TRUE(s.x().type("abc")) << s.x().error();
    ASSERT_TRUE(s.sync()) << s.error();
    const QRect typedArea = address->rect.adjusted(3, 3, -23, -3);
    const QImage typed = s.x().grab(typedArea);

    const QRect frame = s.frame().rect;
    const QPoint middle = frame.center() + QPoint(frame.width() / 8, 0);
    size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().click(middle)) << s.x().error();
    const auto focused = s.run().waitForPrefix("focus ", mark);
    ASSERT_TRUE(focused) << s.error();
    const ProbeSeen map = Scenario::seenIn(focused->event);
    EXPECT_FALSE(isTextField(map.className)) << focused->event;
    EXPECT_TRUE(map.rect.contains(middle)) << focused->event;

    // Letters: the address box shows what was typed before, no more (its caret may have gone).
    const int typedDark = darkPixels(typed);
    ASSERT_TRUE(s.x().type("xxxx")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_LE(darkPixels(s.x().grab(typedArea)), typedDark + 5) << "the letters landed in the address box";

    // An arrow moves the map.
    const QRect around(middle - QPoint(150, 150), QSize(300, 300));
    const QImage before = s.x().grab(around);
    mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("Right")) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix(torvek::kEventMapDrawn, mark)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_NE(s.x().grab(around), before) << "Right did not move the map";

    EXPECT_TRUE(s.run().running());
}

// The top rebar's bands as the program reported them last (from `from` on): each band's row and
// gripper in the window.
struct BandSeen {
    int row = -1;
    QRect grip;
};
std::map<std::string, BandSeen> lastBandLayout(ProgramRun& run, size_t from = 0) {
    std::map<std::string, BandSeen> bands;
    const auto lines = run.lines();
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].event.rfind(std::string(torvek::kEventReBarLayout) + " ", 0) != 0) continue;
        bands.clear();
        std::istringstream in(lines[i].event);
        std::string word;
        in >> word >> word;
        while (in >> word) {
            BandSeen band;
            int x = 0, y = 0, w = 0, h = 0;
            char name[64] = {};
            if (std::sscanf(word.c_str(), "%63[^@]@%d:%d,%d,%d,%d", name, &band.row, &x, &y, &w, &h) == 6) {
                band.grip = QRect(x, y, w, h);
                bands[name] = band;
            }
        }
    }
    return bands;
}

// The links band dragged by its gripper up beside the main toolbar stays there while the program
// runs; ended from its menu and started again on the home it left, the program lays its bands out
// as made (the band layout is not saved).
TEST(TorvekScenario, ABandDraggedToAnotherRowStaysThereUntilTheProgramEnds) {
    Scenario s(session(), torvekOn(homeShowing(0)));
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitFor(torvek::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.run().waitForPrefix(torvek::kEventReBarLayout)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    auto bands = lastBandLayout(s.run());
    ASSERT_EQ(bands.size(), 5u);
    ASSERT_EQ(bands["MainToolBar"].row, 1);
    ASSERT_EQ(bands["LinksBar"].row, 2);
    const QPoint origin = s.frame().rect.topLeft();
    const QPoint from = origin + bands["LinksBar"].grip.center();
    const QPoint to(s.frame().rect.right() - 60, origin.y() + bands["MainToolBar"].grip.center().y());
    const size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().drag(from, to)) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    bands = lastBandLayout(s.run(), mark);
    ASSERT_EQ(bands["LinksBar"].row, 1) << "the links did not go up beside the main toolbar";
    EXPECT_EQ(bands["AddressBar"].row, 2);

    // 終了 from the file menu.
    ASSERT_TRUE(s.x().key("alt+f")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("x")) << s.x().error();
    EXPECT_FALSE(s.run().waitFor("no such event"));
    ASSERT_TRUE(s.run().exitCode().has_value()) << s.error();

    Scenario again(session(), torvekOn(s.run().home()));
    ASSERT_TRUE(again.start()) << again.error();
    ASSERT_TRUE(again.run().waitForPrefix(torvek::kEventReBarLayout)) << again.error();
    ASSERT_TRUE(again.settle()) << again.error();
    bands = lastBandLayout(again.run());
    EXPECT_EQ(bands["MainToolBar"].row, 1);
    EXPECT_EQ(bands["LinksBar"].row, 2);
    EXPECT_EQ(bands["AddressBar"].row, 2);
}

// ---- help

// The program's help as a user reaches it: F1 and the ヘルプ menu's pages (no address of the maker's
// is set) show the program's own page of the web folder in the web view, not an address that leads
// nowhere; nothing is handed to the desktop's opener, which a desktop may not have.
TEST(TorvekScenario, HelpOpensTheProgramsOwnPage) {
    Scenario s(session(), torvekOn(homeShowing(0)));
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitFor(torvek::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.focusFrame()) << s.error();
    const std::string page = "/help/Torvek.html";
    for (const std::string way : {"F1", "ホームページ", "製品のページ", "ユーザーサポート"}) {
        SCOPED_TRACE(way);
        const size_t mark = s.run().lines().size();
        if (way == "F1")
            ASSERT_TRUE(s.x().key("F1")) << s.x().error();
        else
            ASSERT_TRUE(walkMenu(s, "h", {way}, true)) << s.error();
        const auto loaded = s.run().waitForPrefix(std::string(torvek::kEventWebPageLoaded) + " ", mark);
        ASSERT_TRUE(loaded) << way << " showed no page: " << s.error();
        EXPECT_TRUE(loaded->event.ends_with(page)) << loaded->event;
        ASSERT_TRUE(s.settle()) << s.error();
    }
    EXPECT_EQ(s.opened(), std::vector<std::string>{}) << "handed to the desktop";
    EXPECT_TRUE(s.run().running());
}

}  // namespace
