// Torvek's edits used as a person would: the built program on a copy of the sample home in an X
// server of its own, real keys and pointer. A route drawn and searched with the route bar's buttons,
// the zoom slider dragged, a spot's card typed into and saved, a spot on the map deleted with Del,
// a kind right-clicked in the band's kind tree and deleted, a change in the map's property sheet
// taken back with 元に戻す; what the program keeps is read back from its database and its address
// box.
#include "appservices/registry_values.h"
#include "edit_scenarios.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "program_homes.h"
#include "programkit/tk_url.h"
#include "reclib/mwdb_interface.h"
#include "testing/data_root.h"
#include "testing/desktop/scenario.h"
#include "testing/desktop/shared_session.h"
#include "torvek/app/cardview/torvek_card_view.h"
#include "torvek/app/program/torvek_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Named, not unnamed: its helpers join a unity batch with the other scenarios'.
namespace torvek_edit_scenarios {

namespace fs = std::filesystem;
using torvek_testing::ProbeSeen;
using torvek_testing::ProgramRun;
using torvek_testing::Scenario;

const fs::path kSampleHomeForEdits = TORVEK_SAMPLE_HOME;

// A copy of the sample home opening on the map (each run copies it again for the program).
fs::path homeForEdits() { return torvek_program_homes::homeShowingStartPage(kSampleHomeForEdits, 0); }

ProgramRun::Options torvekOn(const fs::path& home) { return {.program = "Torvek", .home = home}; }

ProgramRun::Options torvekOn(const HomeWithTwoSpots& made) {
    return {.program = "Torvek", .arguments = {made.database.string()}, .home = made.home};
}

// The user database the program reported open.
fs::path databaseOf(const ProgramRun& run) {
    const std::string prefix = std::string(torvek::kEventDatabaseOpen) + " ";
    for (const auto& line : run.lines())
        if (line.event.rfind(prefix, 0) == 0) return line.event.substr(prefix.size());
    return {};
}

// Chooses the command of the menu of `mnemonic` whose text starts with `start`, by the keyboard;
// false when the menu does not offer it enabled (the menu is closed again then).
bool chooseFromMenu(Scenario& s, const std::string& mnemonic, const std::string& start) {
    if (!s.x().key("alt+" + mnemonic)) return false;
    const auto line = s.next("menu ");
    if (!line) return false;
    const std::vector<std::string> texts = Scenario::menuTexts(line->event);
    const auto at = std::find_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(start, 0) == 0; });
    if (at == texts.end()) {
        s.x().key("Escape");
        s.settle();
        return false;
    }
    std::vector<std::string> keys(static_cast<size_t>(at - texts.begin()), "Down");
    keys.push_back("Return");
    return s.x().key(keys);
}

bool chooseFromShortcutMenu(Scenario& s, QPoint at, const std::string& start) {
    const size_t mark = s.run().lines().size();
    if (!s.x().click(at, 3)) return false;
    const auto menu = s.run().waitForPrefix("menu ", mark);
    if (!menu) return false;
    const std::vector<std::string> texts = Scenario::menuTexts(menu->event);
    const auto found =
        std::find_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(start, 0) == 0; });
    if (found == texts.end()) {
        s.x().key("Escape");
        return false;
    }
    // With the pointer off the menu no command is marked and the first Down marks the first.
    if (!s.x().moveTo(at - QPoint(12, 12)) || !s.sync()) return false;
    std::vector<std::string> keys(static_cast<size_t>(found - texts.begin()) + 1, "Down");
    keys.push_back("Return");
    return s.x().key(keys);
}

const std::string kMessageBoxLine = std::string(ui::kEventMessageBox) + " ";

std::vector<std::string> messagesSince(Scenario& s, size_t from) {
    std::vector<std::string> texts;
    const auto& lines = s.run().lines();
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].event.rfind(kMessageBoxLine, 0) == 0)
            texts.push_back(lines[i].event.substr(kMessageBoxLine.size()));
    return texts;
}

bool answerMessage(Scenario& s, const std::string& start, size_t from, const std::string& key) {
    for (;;) {
        const auto line = s.run().waitForPrefix(kMessageBoxLine, from);
        if (!line) return false;
        // On past the line found only: the box this one's answer brings may have come already.
        const auto& lines = s.run().lines();
        while (from < lines.size() && lines[from].event != line->event) ++from;
        ++from;
        if (line->event.rfind(kMessageBoxLine + start, 0) == 0) break;
    }
    return s.settle() && s.x().key(key) && s.settle();
}

// A click into the map, which takes the keyboard: the map's rectangle on the screen.
std::optional<QRect> clickMap(Scenario& s, QPoint at) {
    const size_t mark = s.run().lines().size();
    if (!s.x().click(at)) return std::nullopt;
    const auto focused = s.run().waitForPrefix("focus ", mark);
    if (!focused) return std::nullopt;
    return Scenario::seenIn(focused->event).rect;
}

std::optional<QRect> selectToolOnMap(Scenario& s) {
    const QRect frame = s.frame().rect;
    const auto map = clickMap(s, frame.center() + QPoint(frame.width() / 8, 0));
    if (!map || !s.settle() || !chooseFromMenu(s, "d", "選択") || !s.settle()) return std::nullopt;
    return map;
}

// ---- widgets that take no focus, found under the pointer (findUnder)

// The real scale in a map link's text; nothing in another text.
std::optional<int> realScaleIn(const std::string& link) {
    const size_t at = link.find("realscale=");
    if (at == std::string::npos) return std::nullopt;
    return std::stoi(link.substr(at + 10));
}

// The zoom slider of the map-edit bar, dragged by its knob to the other end: the map is drawn at
// another scale, which the address box's link names; the slider stays where it was let go.
TEST(TorvekEditScenario, TheZoomSliderDraggedChangesTheMapsScale) {
    Scenario s(torvek_testing::sharedXSession(), torvekOn(homeForEdits()));
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitForPicture(torvek::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.focusFrame()) << s.error();
    const QRect frame = s.frame().rect;

    // The map-edit bar lies above the status bar, its zoom band first.
    std::vector<QPoint> points;
    for (int y = frame.bottom() - 4; y > frame.bottom() - 160; y -= 4)
        for (int x : {40, 70, 100}) points.emplace_back(frame.left() + x, y);
    const auto slider = findUnder(s, points, [](const ProbeSeen& seen) { return seen.name == "ZoomSlider"; });
    ASSERT_TRUE(slider) << "no zoom slider on the frame: " << s.error();
    points.clear();
    for (int y = frame.top() + 20; y < frame.top() + 200; y += 6)
        for (int x : {frame.center().x() - 200, frame.center().x()}) points.emplace_back(x, y);
    const auto address =
        findUnder(s, points, [](const ProbeSeen& seen) { return realScaleIn(seen.text).has_value(); });
    ASSERT_TRUE(address) << "no map link in the address box: " << s.error();
    const int scale = *realScaleIn(address->text);

    // The knob sits along the groove in proportion to the value (levels 0 to 11).
    const int value = std::stoi(slider->text);
    const int handle = 12;
    const QRect r = slider->rect;
    const auto knobAt = [&](int level) {
        return QPoint(r.left() + handle / 2 + (r.width() - handle) * level / 11, r.center().y());
    };
    const int target = value > 5 ? 0 : 11;
    const size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().drag(knobAt(value), knobAt(target) + QPoint(target ? 8 : -8, 0), 12)) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix(torvek::kEventMapDrawn, mark)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();

    const auto moved = s.under(r.center());
    ASSERT_TRUE(moved) << s.error();
    EXPECT_EQ(moved->text, std::to_string(target)) << "the knob was not dragged from " << value;
    const auto after = s.under(address->rect.center());
    ASSERT_TRUE(after && realScaleIn(after->text)) << s.error();
    EXPECT_NE(*realScaleIn(after->text), scale) << after->text;
    EXPECT_TRUE(target == 0 ? *realScaleIn(after->text) > scale : *realScaleIn(after->text) < scale)
        << scale << " -> " << after->text;
    EXPECT_TRUE(s.run().running());
}

// ---- a route with the route bar's buttons

// The route object rows of the database: each one's length of drawing data.
std::vector<std::string> routeRows(const fs::path& database) {
    auto db = dao::Database::open(database, false, true);
    std::vector<std::string> sizes;
    for (auto rs = db->openRecordset("SELECT object_data FROM object WHERE object_type = 512 ORDER BY object_id",
                                     dao::kOpenSnapshot);
         !rs->eof(); rs->moveNext())
        sizes.push_back(std::to_string(rs->rawValue(0).asBlob().size()));
    return sizes;
}

// The route bar shown from the View menu: its buttons pressed by the pointer. 新規 takes the route
// tool, with which a route is drawn on the map from its middle (the sample's station) to another
// place (a click, then a double click at the end); the database holds it. ルート計算 searches it along
// the roads (its drawing grows in the database); リセット takes the search back.
TEST(TorvekEditScenario, ARouteDrawnAndSearchedWithTheRouteBarsButtons) {
    Scenario s(torvek_testing::sharedXSession(), torvekOn(homeForEdits()));
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitForPrefix(torvek::kEventDatabaseOpen)) << s.error();
    ASSERT_TRUE(s.run().waitForPicture(torvek::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.focusFrame()) << s.error();
    const fs::path database = databaseOf(s.run());
    ASSERT_TRUE(routeRows(database).empty());
    const QRect frame = s.frame().rect;
    const auto map = clickMap(s, frame.center() + QPoint(frame.width() / 8, 0));
    ASSERT_TRUE(map) << s.error();

    ASSERT_TRUE(chooseFromMenu(s, "v", "ルートバー")) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    // The bar docks at the frame's right: its buttons found under the pointer by their words.
    // The new-route button says 新規 beside its picture and 新しいルート in its tip.
    const std::set<std::string> words = {"新規", "新しいルート", "ルート計算", "条件設定", "リセット"};
    std::vector<std::string> seenTexts;
    const auto isButton = [&](const ProbeSeen& seen) { return words.count(seen.text) != 0; };
    std::vector<QPoint> points;
    for (int y = frame.top() + 30; y < frame.bottom() - 30; y += 6)
        for (int x : {30, 90}) points.emplace_back(frame.right() - x, y);
    // 条件設定 opens a sheet of its own and is left alone.
    const auto first = findUnder(
        s, points, [&](const ProbeSeen& seen) { return isButton(seen) || seen.name == "RouteBarToolBar"; });
    ASSERT_TRUE(first) << "no route bar found: " << s.error();
    std::map<std::string, QPoint> buttons;
    for (int x = std::max(frame.left(), first->rect.left() - 300); x < frame.right(); x += 6) {
        const auto seen = s.under({x, first->rect.center().y()});
        ASSERT_TRUE(seen) << s.error();
        seenTexts.push_back(seen->className + ":" + seen->text);
        if (isButton(*seen)) buttons.emplace(seen->text, seen->rect.center());
    }
    if (buttons.count("新しいルート")) buttons.emplace("新規", buttons["新しいルート"]);
    for (const std::string used : {"新規", "ルート計算", "リセット"})
        ASSERT_TRUE(buttons.count(used)) << "no " << used << " on the route bar: " << ::testing::PrintToString(seenTexts);

    // 新規, then the route drawn.
    ASSERT_TRUE(s.x().click(buttons["新規"])) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    const QPoint from = map->center(), to = map->center() + QPoint(-150, -110);
    ASSERT_TRUE(s.x().click(from)) << s.x().error();
    ASSERT_TRUE(s.x().moveTo((from + to) / 2)) << s.x().error();
    ASSERT_TRUE(s.x().doubleClick(to)) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    auto rows = routeRows(database);
    ASSERT_EQ(rows.size(), 1u) << "the route drawn is not in the database";
    const int drawn = std::stoi(rows[0]);

    // ルート計算: the searched route replaces the drawn one.
    ASSERT_TRUE(s.x().click(buttons["ルート計算"])) << s.x().error();
    for (int wait = 0; wait < 60 && std::stoi(routeRows(database).at(0)) == drawn; ++wait) ASSERT_TRUE(s.settle());
    rows = routeRows(database);
    ASSERT_EQ(rows.size(), 1u);
    const int searched = std::stoi(rows[0]);
    EXPECT_GT(searched, drawn) << "the route was not searched along the roads";

    // リセット: the searched roads go again (the route keeps its nodes, marked as not searched).
    ASSERT_TRUE(s.x().click(buttons["リセット"])) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    rows = routeRows(database);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_LT(std::stoi(rows[0]), searched);
    EXPECT_TRUE(s.run().running());
}

// ---- a spot on the map deleted with Del

HomeWithTwoSpots homeWithTwoSpots() {
    const fs::path home = torvek_testing::dataRoot() / "home-two-spots";
    const fs::path database = torvek_testing::dataRoot() / "two-spots.dbm";
    if (!fs::exists(home)) fs::copy(kSampleHomeForEdits, home, fs::copy_options::recursive);
    fs::remove(database);
    uint32_t longitude = 0, latitude = 0;  // where the map opens
    torvek_program_homes::inHome(home, [&] {
        registry::Key key;
        EXPECT_EQ(registry::createKey(registry::HKEY_CURRENT_USER, torvek_program_homes::kGeneralKey,
                                      registry::KEY_WRITE, key),
                  registry::ERROR_SUCCESS);
        EXPECT_EQ(key.setDword("ShowStartPage", 0), registry::ERROR_SUCCESS);
        EXPECT_EQ(key.setString("ExplorerBar", "qRC.Torvek.Bands.DatabaseBand.5"), registry::ERROR_SUCCESS);
        const std::string common = appservices::GetCommonSettingsKeyPath();
        longitude = appservices::ReadRegistryDword(registry::HKEY_CURRENT_USER, common, "Last.Longitude");
        latitude = appservices::ReadRegistryDword(registry::HKEY_CURRENT_USER, common, "Last.Latitude");
    });
    EXPECT_NE(longitude, 0u);
    reclib::CMWDBInterface maker;
    EXPECT_EQ(maker.CreateDB(database.string()), reclib::kOk);
    dao::Database* db = nullptr;
    EXPECT_EQ(maker.GetDaoDatabase(db), reclib::kOk);
    if (!db) return {};
    // 1/256 arc-second: a spot 40 seconds east lies well away from the first on any scale the map opens at.
    for (const auto& [spot, east] : {std::pair<const char*, int32_t>{"消す点", 0}, {"残す点", 40 * 256}})
        db->execute("INSERT INTO spot (name, attrib_id, pref_code, longitude, latitude, lock_flag, select_flag, "
                    "create_date, update_date) VALUES (?, 1, 13, ?, ?, False, True, 45000, 45000)",
                    dao::kFailOnError,
                    {dao::Value::text(spot), dao::Value::integer(static_cast<int32_t>(longitude) + east),
                     dao::Value::integer(static_cast<int32_t>(latitude))});
    maker.CloseDB();
    return {home, database};
}

HomeWithTwoSpots onSmallDisk(const torvek_testing::SmallDisk& disk) {
    HomeWithTwoSpots made = homeWithTwoSpots();
    const fs::path moved = disk.dir() / made.database.filename();
    fs::copy_file(made.database, moved, fs::copy_options::overwrite_existing);
    made.database = moved;
    return made;
}

// The names of the spots of a database, in id order.
std::vector<std::string> spotNames(const fs::path& database) {
    auto db = dao::Database::open(database, false, true);
    std::vector<std::string> names;
    for (auto rs = db->openRecordset("SELECT name FROM spot ORDER BY spot_id", dao::kOpenSnapshot); !rs->eof();
         rs->moveNext())
        names.push_back(rs->rawValue(0).asText());
    return names;
}

// Whether the Edit menu offers 削除 enabled (the menu is closed again).
std::optional<bool> deleteOffered(Scenario& s) {
    if (!s.x().key("alt+e")) return std::nullopt;
    const auto line = s.next("menu ");
    if (!line) return std::nullopt;
    const std::vector<std::string> texts = Scenario::menuTexts(line->event);
    s.x().key("Escape");
    if (!s.settle()) return std::nullopt;
    return std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("削除", 0) == 0; });
}

// A click on the kind tree, just above the band's list, and the tree has the focus.
void focusKindTree(Scenario& s, const ProbeSeen& list) {
    const size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().click(list.rect.topLeft() + QPoint(10, -30))) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix("focus QTreeWidget AttribTreeWnd ", mark)) << s.error();
}

// The program started on the two spots' database with the frame holding the keyboard, the band's
// kind tree on the spots' root so that its list shows both spots (and so does the map): the
// database the program opened, and the list as the probe saw it take the focus.
void startOnDatabase(Scenario& s, const HomeWithTwoSpots& made, fs::path& database) {
    ASSERT_TRUE(s.start()) << s.error();
    // The home's last database opens first, then the one named on the command line.
    const std::string opened = std::string(torvek::kEventDatabaseOpen) + " ";
    auto openedOurs = [&]() -> fs::path {
        for (const auto& line : s.run().lines())
            if (line.event.rfind(opened, 0) == 0 && fs::path(line.event.substr(opened.size())).filename() == made.database.filename())
                return line.event.substr(opened.size());
        return {};
    };
    while (openedOurs().empty()) ASSERT_TRUE(s.run().waitForPrefix(opened, s.run().lines().size())) << s.error();
    database = openedOurs();
    ASSERT_TRUE(s.run().waitForPicture(torvek::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.focusFrame()) << s.error();
}

void focusList(Scenario& s, ProbeSeen& list) {
    const QRect frame = s.frame().rect;
    const size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().click(QPoint(frame.left() + 60, frame.top() + frame.height() * 2 / 3))) << s.x().error();
    const auto listLine = s.run().waitForPrefix("focus QTableView ", mark);
    ASSERT_TRUE(listLine) << s.error();
    list = Scenario::seenIn(listLine->event);
}

void listTwoSpots(Scenario& s, const HomeWithTwoSpots& made, fs::path& database, ProbeSeen& list) {
    ASSERT_NO_FATAL_FAILURE(startOnDatabase(s, made, database));
    ASSERT_EQ(spotNames(database), (std::vector<std::string>{"消す点", "残す点"}));
    // The band's list at the lower left, its kind tree above it.
    ASSERT_NO_FATAL_FAILURE(focusList(s, list));
    focusKindTree(s, list);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key(std::vector<std::string>{"Down", "Down", "Home"})) << s.x().error();
    ASSERT_TRUE(s.settlesOn(std::string(torvek::kEventMapSpots) + " ", "2", mark)) << s.error();
}

// The database band lists a database's spots and the map shows them. With 図形 › 選択 a click on the
// spot where the map opens selects it and Edit offers 削除; Del deletes it from the map and from
// the database, and the other spot stays. A click on the same place afterwards selects nothing;
// Ctrl+Z brings it back to the database, and to the map once the list shows the spots again.
TEST(TorvekEditScenario, DelDeletesTheSpotSelectedOnTheMap) {
    const HomeWithTwoSpots made = homeWithTwoSpots();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_FALSE(made.database.empty());
    Scenario s(torvek_testing::sharedXSession(), torvekOn(made));
    fs::path database;
    ProbeSeen list;
    ASSERT_NO_FATAL_FAILURE(listTwoSpots(s, made, database, list));
    const QRect frame = s.frame().rect;

    // The map, right of the band, takes the keyboard; the select tool from the 図形 menu.
    const auto map = clickMap(s, frame.center() + QPoint(frame.width() / 8, 0));
    ASSERT_TRUE(map) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_EQ(deleteOffered(s), false) << "削除 offered with nothing selected";
    ASSERT_TRUE(chooseFromMenu(s, "d", "選択")) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();

    // The map opens centred on the first spot.
    const QPoint spot = map->center();
    ASSERT_TRUE(s.x().click(spot)) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_EQ(deleteOffered(s), true) << "the click did not select the spot";

    // A click on the selected spot keeps it selected and gives the map the keyboard again.
    ASSERT_TRUE(s.x().click(spot)) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("Delete")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_EQ(spotNames(database), std::vector<std::string>{"残す点"});
    // The map holds the other spot only: a click where the deleted one was selects nothing.
    ASSERT_TRUE(s.x().click(spot)) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_EQ(deleteOffered(s), false) << "the deleted spot is still on the map";

    // Ctrl+Z takes the deletion back: the database holds the spot again. The kind tree is built
    // afresh and keeps the spots' root chosen, so the list and the map it drives show both spots
    // at once, and a click there selects the spot again.
    const std::string mapSpots = std::string(torvek::kEventMapSpots) + " ";
    const size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("ctrl+z")) << s.x().error();
    EXPECT_TRUE(s.settlesOn(mapSpots, "2", mark)) << "the undo lost the kind tree's choice: " << s.error();
    std::vector<std::string> names = spotNames(database);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"残す点", "消す点"}));
    ASSERT_TRUE(s.x().click(spot)) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_EQ(deleteOffered(s), true) << "the spot taken back is not on the map";
    EXPECT_TRUE(s.run().running());
}

// ---- a spot's card from the band's list

// The card of the band list's first spot opened from the list's shortcut menu (カードで開く): the
// spot's name.
std::string openFirstSpotsCard(Scenario& s, const ProbeSeen& list, const std::map<std::string, int32_t>& ids) {
    const QPoint firstRow = list.rect.topLeft() + QPoint(40, 32);
    if (!s.x().click(firstRow) || !s.settle()) return {};
    size_t mark = s.run().lines().size();
    if (!s.x().click(firstRow, 3)) return {};
    const auto menu = s.run().waitForPrefix("menu ", mark);
    if (!menu) return {};
    const std::vector<std::string> texts = Scenario::menuTexts(menu->event);
    const auto open =
        std::find_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("カードで開く", 0) == 0; });
    if (open == texts.end()) return {};
    if (!s.x().moveTo(firstRow - QPoint(12, 12)) || !s.sync()) return {};
    std::vector<std::string> keys(static_cast<size_t>(open - texts.begin()) + 1, "Down");
    keys.push_back("Return");
    mark = s.run().lines().size();
    if (!s.x().key(keys)) return {};
    const auto shown = s.run().waitForPrefix(std::string(torvek::kEventCardShown) + " ", mark);
    if (!shown || !s.settle()) return {};
    for (const auto& [spot, id] : ids)
        if (shown->event == std::string(torvek::kEventCardShown) + " " + tklink::CardLink(1, id)) return spot;
    return {};
}

// ---- the kind tree's 削除 on a right-clicked kind

// The two spots' home, its database given the kinds "お店" (three spots) and "景勝地" (one) beside the
// default kind with the two spots; a count of spots for each row of the tree, so that what the list
// and the map show tells which row was chosen.
HomeWithTwoSpots homeWithThreeKinds() {
    const HomeWithTwoSpots made = homeWithTwoSpots();
    if (made.database.empty()) return made;
    auto db = dao::Database::open(made.database);
    auto first = db->openRecordset(
        "SELECT icon_id, longitude, latitude FROM spot INNER JOIN attrib ON "
        "spot.attrib_id = attrib.attrib_id ORDER BY spot_id",
        dao::kOpenSnapshot);
    const int32_t icon = first->value(0).toInt32(), longitude = first->value(1).toInt32(),
                  latitude = first->value(2).toInt32();
    first->close();
    const std::vector<std::pair<std::string, std::vector<std::string>>> kinds = {{"お店", {"店一", "店二", "店三"}},
                                                                                 {"景勝地", {"景色"}}};
    int32_t south = 0;
    for (const auto& [kind, spots] : kinds) {
        db->execute(
            "INSERT INTO attrib (icon_id, attrib_name, attrib_comment, select_flag, default_flag) "
            "VALUES (?, ?, '', True, False)",
            dao::kFailOnError, {dao::Value::integer(icon), dao::Value::text(kind)});
        auto row = db->openRecordset("SELECT attrib_id FROM attrib WHERE attrib_name = ?", dao::kOpenSnapshot, 0,
                                     {dao::Value::text(kind)});
        const int32_t kindId = row->value(0).toInt32();
        row->close();
        for (const std::string& spot : spots) {
            south += 20 * 256;
            db->execute(
                "INSERT INTO spot (name, attrib_id, pref_code, longitude, latitude, lock_flag, select_flag, "
                "create_date, update_date) VALUES (?, ?, 13, ?, ?, False, True, 45000, 45000)",
                dao::kFailOnError,
                {dao::Value::text(spot), dao::Value::integer(kindId), dao::Value::integer(longitude),
                 dao::Value::integer(latitude - south)});
        }
    }
    db->close();
    return made;
}

// The kinds of a database, in table order.
std::vector<std::string> kindNames(const fs::path& database) {
    auto db = dao::Database::open(database, false, true);
    std::vector<std::string> names;
    for (auto rs = db->openRecordset("SELECT attrib_name FROM attrib ORDER BY attrib_id", dao::kOpenSnapshot);
         !rs->eof(); rs->moveNext())
        names.push_back(rs->rawValue(0).asText());
    return names;
}

// The last number of spots the map was given since line `from`; empty when it was given none.
std::string lastMapSpots(Scenario& s, size_t from) {
    const std::string prefix = std::string(torvek::kEventMapSpots) + " ";
    std::string last;
    const auto lines = s.run().lines();
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].event.rfind(prefix, 0) == 0) last = lines[i].event.substr(prefix.size());
    return last;
}

// A desktop tree's right click on an item that is not among the chosen ones acts on that item
// alone. The kind tree's spots' root is clicked (the list and the map show all six spots), then
// お店 is right-clicked: the list and the map show its three spots, and 削除 from the band's menu
// deletes them and the kind, without a word; the default kind's two spots and 景勝地 with its spot
// stay in the database.
TEST(TorvekEditScenario, DeleteOnARightClickedKindDeletesThatKindAlone) {
    const HomeWithTwoSpots made = homeWithThreeKinds();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_FALSE(made.database.empty());
    Scenario s(torvek_testing::sharedXSession(), torvekOn(made));
    fs::path database;
    ASSERT_NO_FATAL_FAILURE(startOnDatabase(s, made, database));
    ProbeSeen list;
    ASSERT_NO_FATAL_FAILURE(focusList(s, list));
    size_t mark = s.run().lines().size();
    focusKindTree(s, list);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const auto treeLine = s.run().waitForPrefix("focus QTreeWidget AttribTreeWnd ", mark);
    ASSERT_TRUE(treeLine) << s.error();
    const QRect tree = Scenario::seenIn(treeLine->event).rect;

    // The rows down the tree, clicked on their labels until the map shows a row's count of spots:
    // six for the root, three for お店.
    const std::string mapSpots = std::string(torvek::kEventMapSpots) + " ";
    const auto rowShowing = [&](const std::string& count) -> std::optional<QPoint> {
        for (int y = tree.top() + 4; y < tree.top() + 160; y += 4) {
            const QPoint at(tree.left() + 55, y);
            const size_t from = s.run().lines().size();
            if (!s.x().click(at) || !s.settle()) return std::nullopt;
            if (lastMapSpots(s, from) == count && s.settlesOn(mapSpots, count, from)) return at;
        }
        return std::nullopt;
    };
    const auto shop = rowShowing("3");
    ASSERT_TRUE(shop) << "no row of the tree shows お店's three spots: " << s.error();
    const auto root = rowShowing("6");
    ASSERT_TRUE(root) << "no row of the tree shows all six spots: " << s.error();
    ASSERT_LT(root->y(), shop->y());

    // お店 right-clicked while the root is chosen: the list follows, and the band's menu opens.
    mark = s.run().lines().size();
    ASSERT_TRUE(s.x().click(*shop, 3)) << s.x().error();
    const auto menu = s.run().waitForPrefix("menu ", mark);
    ASSERT_TRUE(menu) << s.error();
    const std::vector<std::string> texts = Scenario::menuTexts(menu->event);
    const auto del =
        std::find_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("削除", 0) == 0; });
    ASSERT_NE(del, texts.end()) << "削除 is not offered: " << menu->event;
    ASSERT_TRUE(s.x().moveTo(*shop - QPoint(12, 12))) << s.x().error();
    ASSERT_TRUE(s.sync()) << s.error();
    EXPECT_EQ(lastMapSpots(s, mark), "3") << "the list does not show the right-clicked kind's spots";
    std::vector<std::string> keys(static_cast<size_t>(del - texts.begin()) + 1, "Down");
    keys.push_back("Return");
    mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key(keys)) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_EQ(messagesSince(s, mark), std::vector<std::string>{});
    EXPECT_EQ(spotNames(database), (std::vector<std::string>{"消す点", "残す点", "景色"}));
    const std::vector<std::string> kinds = kindNames(database);
    ASSERT_EQ(kinds.size(), 2u) << ::testing::PrintToString(kinds);
    EXPECT_EQ(kinds[1], "景勝地");
    EXPECT_TRUE(s.run().running());
}

// ---- a spot's card typed into and saved

// A spot row's texts by column; a null column reads as empty.
std::map<std::string, std::string> spotTexts(const fs::path& database, int32_t id) {
    auto db = dao::Database::open(database, false, true);
    const std::vector<std::string> columns = {"name", "reading", "zip_code", "address", "tel", "fax", "network_id", "memo"};
    auto rs = db->openRecordset("SELECT name, reading, zip_code, address, tel, fax, network_id, memo FROM spot "
                                "WHERE spot_id = ?",
                                dao::kOpenSnapshot, 0, {dao::Value::integer(id)});
    std::map<std::string, std::string> texts;
    if (rs->eof()) return texts;
    for (size_t i = 0; i < columns.size(); ++i) texts[columns[i]] = rs->rawValue(static_cast<int>(i)).asText();
    return texts;
}

// The id of each spot of a database by its name.
std::map<std::string, int32_t> spotIds(const fs::path& database) {
    auto db = dao::Database::open(database, false, true);
    std::map<std::string, int32_t> ids;
    for (auto rs = db->openRecordset("SELECT spot_id, name FROM spot", dao::kOpenSnapshot); !rs->eof(); rs->moveNext())
        ids[rs->rawValue(1).asText()] = rs->value(0).toInt32();
    return ids;
}

bool isTextBox(const ProbeSeen& seen) { return seen.className == "QLineEdit" || seen.className == "QPlainTextEdit"; }

// The card fills the frame right of the band, its fields at its upper left.
std::optional<ProbeSeen> cardNameField(Scenario& s, const QRect& frame, const ProbeSeen& list,
                                       const std::string& name) {
    std::vector<QPoint> points;
    for (int y = frame.top() + 40; y < frame.center().y(); y += 5)
        for (int x = list.rect.right() + 20; x < list.rect.right() + 420; x += 40) points.emplace_back(x, y);
    return findUnder(s, points, [&](const ProbeSeen& seen) { return isTextBox(seen) && seen.text == name; });
}

// The band's list shortcut menu opens the first spot's card (カードで開く). Its name field, found
// under the pointer, is clicked; Tab then goes round the card in its form's order (past the
// address and memo, boxes of several lines, as past one-line ones) and the reading, zip code,
// address, phone, fax, network id and memo are typed over. Nothing is written until スポット ›
// データの保存, which writes them to the spot's row and leaves the name and the other spot as they
// were; the card then has nothing left to save.
TEST(TorvekEditScenario, ASpotsCardTypedIntoAndSaved) {
    const std::string reading = "よみてすと", address = "住所てすと", memo = "メモてすと";
    ASSERT_TRUE(torvek_testing::sharedXSession().addKeys(reading + address + memo))
        << torvek_testing::sharedXSession().error();
    const HomeWithTwoSpots made = homeWithTwoSpots();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_FALSE(made.database.empty());
    Scenario s(torvek_testing::sharedXSession(), torvekOn(made));
    fs::path database;
    ProbeSeen list;
    ASSERT_NO_FATAL_FAILURE(listTwoSpots(s, made, database, list));
    const std::map<std::string, int32_t> ids = spotIds(database);

    // The first row, below the list's header: its shortcut menu.
    const QPoint firstRow = list.rect.topLeft() + QPoint(40, 32);
    ASSERT_TRUE(s.x().click(firstRow)) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().click(firstRow, 3)) << s.x().error();
    const auto menu = s.run().waitForPrefix("menu ", mark);
    ASSERT_TRUE(menu) << s.error();
    const std::vector<std::string> texts = Scenario::menuTexts(menu->event);
    const auto open = std::find_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("カードで開く", 0) == 0; });
    ASSERT_NE(open, texts.end()) << "カードで開く is not offered: " << menu->event;
    // The menu opens below and right of the pointer; with the pointer off it, no command is marked
    // and the first Down marks the first.
    ASSERT_TRUE(s.x().moveTo(firstRow - QPoint(12, 12))) << s.x().error();
    ASSERT_TRUE(s.sync()) << s.error();
    std::vector<std::string> keys(static_cast<size_t>(open - texts.begin()) + 1, "Down");
    keys.push_back("Return");
    mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key(keys)) << s.x().error();
    const auto shown = s.run().waitForPrefix(std::string(torvek::kEventCardShown) + " ", mark);
    ASSERT_TRUE(shown) << s.error();
    std::string name;
    for (const auto& [spot, id] : ids)
        if (shown->event == std::string(torvek::kEventCardShown) + " " + tklink::CardLink(1, id)) name = spot;
    ASSERT_FALSE(name.empty()) << "the card shown is no spot's of the list: " << shown->event;
    const int32_t id = ids.at(name);
    const std::string other = name == "消す点" ? "残す点" : "消す点";
    const std::map<std::string, std::string> otherBefore = spotTexts(database, ids.at(other));
    ASSERT_TRUE(s.settle()) << s.error();
    const QRect frame = s.frame().rect;

    // The name field is the highest showing the name.
    const auto nameField = cardNameField(s, frame, list, name);
    ASSERT_TRUE(nameField) << "no field showing " << name << " on the card: " << s.error();
    mark = s.run().lines().size();
    ASSERT_TRUE(s.x().click(nameField->rect.center())) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix("focus ", mark)) << s.error();

    // Tab to each stop in the form's order, down the card (the fax field beside the phone), a text
    // typed over what each field held; the hyperlink list takes nothing typed, and the last Tab
    // comes back to the name field.
    const std::vector<std::pair<std::string, std::string>> stops = {
        {"reading", reading}, {"zip_code", "100-0005"}, {"address", address},  {"tel", "03-1234-5678"},
        {"fax", "03-1234-5679"}, {"network_id", "id-1"}, {"", ""}, {"memo", memo}, {"name", ""}};
    QRect last = nameField->rect;
    for (const auto& [column, text] : stops) {
        const auto moves = s.pressForFocus("Tab");
        ASSERT_TRUE(moves) << s.error();
        ASSERT_FALSE(moves->empty()) << "Tab stayed in the field before " << column;
        const ProbeSeen& now = moves->back();
        if (column == "name") {
            EXPECT_EQ(now.rect, nameField->rect) << "Tab did not come back to the name field";
            break;
        }
        ASSERT_EQ(isTextBox(now), !column.empty()) << "Tab went to " << now.className << " before " << column;
        EXPECT_GE(now.rect.top(), last.top()) << "Tab went up the card to " << column;
        EXPECT_NE(now.rect, last) << column;
        last = now.rect;
        if (text.empty()) continue;
        ASSERT_TRUE(s.x().key("ctrl+a")) << s.x().error();
        ASSERT_TRUE(s.x().type(text)) << s.x().error();
        ASSERT_TRUE(s.sync()) << s.error();
    }
    EXPECT_EQ(spotTexts(database, id)["reading"], "") << "written before the save";

    ASSERT_TRUE(chooseFromMenu(s, "s", "データの保存")) << "データの保存 is not offered: " << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    const std::map<std::string, std::string> row = spotTexts(database, id);
    ASSERT_FALSE(row.empty()) << "the spot's row is gone";
    for (const auto& [column, text] : stops) {
        if (!text.empty()) {
            EXPECT_EQ(row.at(column), text) << column;
        }
    }
    EXPECT_EQ(row.at("name"), name);
    EXPECT_EQ(spotTexts(database, ids.at(other)), otherBefore);
    // Saved, the card has nothing left to save.
    EXPECT_FALSE(chooseFromMenu(s, "s", "データの保存"));
    EXPECT_TRUE(s.run().running());
}

// ---- a spot's property sheet from its card

// The property sheet a command chosen after line `mark` opens: its name field, reached from the sheet's
// tabs by Tab; nothing when no sheet came or no text box took the focus.
std::optional<ProbeSeen> sheetNameField(Scenario& s, size_t mark) {
    if (!s.run().waitForPrefix("window QDialog ", mark) || !s.settle()) return std::nullopt;
    for (int tab = 0; tab < 3; ++tab) {
        const auto moves = s.pressForFocus("Tab");
        if (!moves) return std::nullopt;
        if (!moves->empty() && isTextBox(moves->back())) return moves->back();
    }
    return std::nullopt;
}

std::optional<ProbeSeen> openPropertySheet(Scenario& s, const std::string& mnemonic) {
    const size_t mark = s.run().lines().size();
    if (!chooseFromMenu(s, mnemonic, "プロパティ")) return std::nullopt;
    return sheetNameField(s, mark);
}

// A spot's card, スポット › プロパティ: the sheet shows the spot's name, a new one is typed over it and
// OK pressed. The spot's row holds the new name at once, the card shows it again with the new name
// and has nothing left to save; the other spot is as it was. The sheet opened again shows the name
// stored.
TEST(TorvekEditScenario, TheCardsPropertySheetStoresItsChangeAndTheCardShowsIt) {
    const std::string typed = "新しい名前";
    ASSERT_TRUE(torvek_testing::sharedXSession().addKeys(typed)) << torvek_testing::sharedXSession().error();
    const HomeWithTwoSpots made = homeWithTwoSpots();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_FALSE(made.database.empty());
    Scenario s(torvek_testing::sharedXSession(), torvekOn(made));
    fs::path database;
    ProbeSeen list;
    ASSERT_NO_FATAL_FAILURE(listTwoSpots(s, made, database, list));
    const std::map<std::string, int32_t> ids = spotIds(database);
    const std::string name = openFirstSpotsCard(s, list, ids);
    ASSERT_FALSE(name.empty()) << "no spot's card opened from the list: " << s.error();
    const int32_t id = ids.at(name);
    const std::string other = name == "消す点" ? "残す点" : "消す点";
    const std::map<std::string, std::string> otherBefore = spotTexts(database, ids.at(other));
    const QRect frame = s.frame().rect;
    const auto nameField = cardNameField(s, frame, list, name);
    ASSERT_TRUE(nameField) << "no field showing " << name << " on the card: " << s.error();

    const auto sheetName = openPropertySheet(s, "s");
    ASSERT_TRUE(sheetName) << "no property sheet with its name field: " << s.error();
    const auto shown = s.under(sheetName->rect.center());
    ASSERT_TRUE(shown) << s.error();
    EXPECT_EQ(shown->text, name);
    ASSERT_TRUE(s.x().key("ctrl+a")) << s.x().error();
    ASSERT_TRUE(s.x().type(typed)) << s.x().error();
    ASSERT_TRUE(s.sync()) << s.error();
    size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    const std::string cardShown = std::string(torvek::kEventCardShown) + " " + tklink::CardLink(1, id);
    ASSERT_TRUE(s.run().waitForPrefix(cardShown, mark)) << "the card was not shown again: " << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_EQ(spotTexts(database, id)["name"], typed) << "the sheet's change is not in the spot's row";
    EXPECT_EQ(spotTexts(database, ids.at(other)), otherBefore);
    const auto onCard = s.under(nameField->rect.center());
    ASSERT_TRUE(onCard) << s.error();
    EXPECT_EQ(onCard->text, typed) << "the card does not show the change";
    EXPECT_FALSE(chooseFromMenu(s, "s", "データの保存")) << "the stored change left the card with something to save";

    // Again: the sheet shows the name stored; Cancel changes nothing.
    const auto again = openPropertySheet(s, "s");
    ASSERT_TRUE(again) << s.error();
    const auto stored = s.under(again->rect.center());
    ASSERT_TRUE(stored) << s.error();
    EXPECT_EQ(stored->text, typed);
    ASSERT_TRUE(s.x().key("Escape")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_EQ(spotTexts(database, id)["name"], typed);
    EXPECT_TRUE(s.run().running());
}

// The spot property sheet of the map (編集 › プロパティ) and of the card (スポット › プロパティ), a name
// of 300 characters typed and OK pressed on a database with room: the user reads that the text is
// too long for 名称, once, not that the disk is full; the sheet comes back with the name typed, and
// Cancel leaves the database file byte for byte as it was.
TEST(TorvekEditScenario, ANameTooLongInASpotsSheetIsToldAsTooLong) {
    const HomeWithTwoSpots made = homeWithTwoSpots();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_FALSE(made.database.empty());
    Scenario s(torvek_testing::sharedXSession(), torvekOn(made));
    fs::path database;
    ProbeSeen list;
    ASSERT_NO_FATAL_FAILURE(listTwoSpots(s, made, database, list));
    const auto bytesOf = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytesOf(database);
    const std::string typed(300, 'x');
    const auto refusedAsTooLong = [&](const ProbeSeen& field) {
        ASSERT_TRUE(s.x().key("ctrl+a")) << s.x().error();
        ASSERT_TRUE(s.x().type(typed)) << s.x().error();
        ASSERT_TRUE(s.sync()) << s.error();
        size_t mark = s.run().lines().size();
        ASSERT_TRUE(s.x().key("Return")) << s.x().error();
        ASSERT_TRUE(answerMessage(s, "スポットの変更をデータベースに保存できませんでした。", mark))
            << "no message for the change not stored: " << s.error();
        EXPECT_EQ(messagesSince(s, mark),
                  std::vector<std::string>{"スポットの変更をデータベースに保存できませんでした。"
                                           "名称：入力された文字列が最大文字数を越えています。"});
        ASSERT_TRUE(s.run().waitForPrefix("window QDialog ", mark)) << "the sheet did not come back: " << s.error();
        ASSERT_TRUE(s.settle()) << s.error();
        const auto shown = s.under(field.rect.center());
        ASSERT_TRUE(shown) << s.error();
        EXPECT_EQ(shown->text, typed) << "the name typed is gone";
        mark = s.run().lines().size();
        ASSERT_TRUE(s.x().key("Escape")) << s.x().error();
        ASSERT_TRUE(s.settle()) << s.error();
        EXPECT_TRUE(messagesSince(s, mark).empty()) << ::testing::PrintToString(messagesSince(s, mark));
        EXPECT_TRUE(bytesOf(database) == before) << "the database file changed";
    };

    // The map's sheet over the spot where the map opens.
    const auto map = selectToolOnMap(s);
    ASSERT_TRUE(map) << s.error();
    ASSERT_TRUE(s.x().click(map->center())) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    const auto mapSheet = openPropertySheet(s, "e");
    ASSERT_TRUE(mapSheet) << "no property sheet on the map: " << s.error();
    {
        SCOPED_TRACE("the map's sheet");
        refusedAsTooLong(*mapSheet);
    }

    // The card's sheet of the list's first spot.
    const std::map<std::string, int32_t> ids = spotIds(database);
    const std::string name = openFirstSpotsCard(s, list, ids);
    ASSERT_FALSE(name.empty()) << "no spot's card opened from the list: " << s.error();
    const auto cardSheet = openPropertySheet(s, "s");
    ASSERT_TRUE(cardSheet) << "no property sheet on the card: " << s.error();
    {
        SCOPED_TRACE("the card's sheet");
        refusedAsTooLong(*cardSheet);
    }
    EXPECT_EQ(spotNames(database), (std::vector<std::string>{"消す点", "残す点"}));
    EXPECT_TRUE(s.run().running());
}

// ---- undo after the map's property sheet

// Every column of every spot row as text, in id order: what an undo must give back whole.
std::vector<std::vector<std::string>> spotRows(const fs::path& database) {
    auto db = dao::Database::open(database, false, true);
    std::vector<std::vector<std::string>> rows;
    for (auto rs = db->openRecordset("SELECT * FROM spot ORDER BY spot_id", dao::kOpenSnapshot); !rs->eof();
         rs->moveNext()) {
        std::vector<std::string>& row = rows.emplace_back();
        for (int i = 0; i < rs->fieldCount(); ++i) row.push_back(rs->rawValue(i).asText());
    }
    return rows;
}

// The map's property sheet of the spot at `at`, from its shortcut menu (プロパティ): its name field,
// which has the keyboard; nothing when no sheet came or no text box took the focus.
std::optional<ProbeSeen> openMapSpotSheet(Scenario& s, QPoint at) {
    const size_t mark = s.run().lines().size();
    if (!chooseFromShortcutMenu(s, at, "プロパティ")) return std::nullopt;
    return sheetNameField(s, mark);
}

// A spot on the map right-clicked, プロパティ, a new name typed and OK: the spot's row takes it, and
// 編集 › 元に戻す is offered and takes it back, the spot's row and the other one as they were, column
// for column; the map's sheet shows the old name again, and 元に戻す is not offered a second time.
TEST(TorvekEditScenario, UndoTakesBackAChangeMadeInTheMapsPropertySheet) {
    const std::string typed = "変えた名前";
    ASSERT_TRUE(torvek_testing::sharedXSession().addKeys(typed)) << torvek_testing::sharedXSession().error();
    const HomeWithTwoSpots made = homeWithTwoSpots();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_FALSE(made.database.empty());
    Scenario s(torvek_testing::sharedXSession(), torvekOn(made));
    fs::path database;
    ProbeSeen list;
    ASSERT_NO_FATAL_FAILURE(listTwoSpots(s, made, database, list));
    const std::vector<std::vector<std::string>> before = spotRows(database);
    const int32_t id = spotIds(database).at("消す点");

    // The map opens centred on the first spot: selected with the select tool, then right-clicked.
    const auto map = selectToolOnMap(s);
    ASSERT_TRUE(map) << s.error();
    const QPoint spot = map->center();
    ASSERT_TRUE(s.x().click(spot)) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    const auto sheet = openMapSpotSheet(s, spot);
    ASSERT_TRUE(sheet) << "no property sheet from the spot's shortcut menu: " << s.error();
    const auto shown = s.under(sheet->rect.center());
    ASSERT_TRUE(shown) << s.error();
    ASSERT_EQ(shown->text, "消す点");
    ASSERT_TRUE(s.x().key("ctrl+a")) << s.x().error();
    ASSERT_TRUE(s.x().type(typed)) << s.x().error();
    ASSERT_TRUE(s.sync()) << s.error();
    size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_EQ(spotTexts(database, id)["name"], typed) << "the sheet's change is not in the spot's row";
    EXPECT_TRUE(messagesSince(s, mark).empty()) << ::testing::PrintToString(messagesSince(s, mark));

    ASSERT_TRUE(chooseFromMenu(s, "e", "元に戻す")) << "元に戻す is not offered after the change: " << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_EQ(spotRows(database), before) << "元に戻す did not take the sheet's change back";
    EXPECT_FALSE(chooseFromMenu(s, "e", "元に戻す")) << "元に戻す is offered again with nothing to take back";

    // The map holds the spot as it is stored again: its sheet shows the old name.
    ASSERT_TRUE(s.x().click(spot)) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    const auto again = openMapSpotSheet(s, spot);
    ASSERT_TRUE(again) << "no property sheet after the undo: " << s.error();
    const auto restored = s.under(again->rect.center());
    ASSERT_TRUE(restored) << s.error();
    EXPECT_EQ(restored->text, "消す点") << "the map still holds the name taken back";
    ASSERT_TRUE(s.x().key("Escape")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_EQ(spotRows(database), before);
    EXPECT_TRUE(s.run().running());
}

}  // namespace torvek_edit_scenarios
