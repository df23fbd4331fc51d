// Torvek's editing used as a person would: the built program on a copy of the sample home in an X
// server of its own, real keys and pointer. A card typed into and saved, a spot deleted on the map
// with Del, a route drawn and searched with the route bar's buttons, the zoom slider dragged; what
// the program keeps is read back from its database.
#include "testing/data_root.h"
#include "testing/desktop/scenario.h"
#include "testing/desktop/shared_session.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/registry/registry.h"
#include "torvek/app/cardview/torvek_card_view.h"
#include "torvek/app/program/torvek_app.h"
#include "torvek/shared/tk_url.h"
#include "program_homes.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Named, not unnamed: its helpers join a unity batch with the other scenarios'.
namespace torvek_edit_scenarios {

namespace fs = std::filesystem;
using torvek_testing::ProbeSeen;
using torvek_testing::ProgramRun;
using torvek_testing::Scenario;

const fs::path kSampleHomeForEdits = TORVEK_SAMPLE_HOME;

// A copy of the sample home opening on the map, with the database band shown when asked (the map
// shows the spots the band lists). Each run copies it again for the program.
fs::path homeForEdits(bool databaseBand) {
    const fs::path map = torvek_program_homes::homeShowingStartPage(kSampleHomeForEdits, 0);
    if (!databaseBand) return map;
    const fs::path home = torvek_testing::dataRoot() / "home-edits-database-band";
    if (fs::exists(home)) return home;
    fs::copy(map, home, fs::copy_options::recursive);
    torvek_program_homes::inHome(home, [] {
        registry::Key key;
        EXPECT_EQ(registry::createKey(registry::HKEY_CURRENT_USER, torvek_program_homes::kGeneralKey,
                                      registry::KEY_WRITE, key),
                  registry::ERROR_SUCCESS);
        EXPECT_EQ(key.setString("ExplorerBar", "qRC.Torvek.Bands.DatabaseBand.5"), registry::ERROR_SUCCESS);
    });
    return home;
}

ProgramRun::Options torvekOn(const fs::path& home) { return {.program = "Torvek", .home = home}; }

// The user database the program reported open.
fs::path databaseOf(const ProgramRun& run) {
    const std::string prefix = std::string(torvek::kEventDatabaseOpen) + " ";
    for (const auto& line : run.lines())
        if (line.event.rfind(prefix, 0) == 0) return line.event.substr(prefix.size());
    return {};
}

// One query's first column of every row, as text, read beside the running program.
std::vector<std::string> column(const fs::path& database, const std::string& sql) {
    auto db = dao::Database::open(database, false, true);
    std::vector<std::string> values;
    for (auto rs = db->openRecordset(sql, dao::kOpenSnapshot); !rs->eof(); rs->moveNext())
        values.push_back(rs->value(0).toString());
    return values;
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

// Whether the menu of `mnemonic` offers a command starting with `start` enabled; the menu is closed.
std::optional<bool> menuOffers(Scenario& s, const std::string& mnemonic, const std::string& start) {
    if (!s.x().key("alt+" + mnemonic)) return std::nullopt;
    const auto line = s.next("menu ");
    if (!line) return std::nullopt;
    const std::vector<std::string> texts = Scenario::menuTexts(line->event);
    if (!s.x().key("Escape") || !s.settle()) return std::nullopt;
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(start, 0) == 0; });
}

// A click into the map, which takes the keyboard: the map's rectangle on the screen.
std::optional<QRect> clickMap(Scenario& s, QPoint at) {
    const size_t mark = s.run().lines().size();
    if (!s.x().click(at)) return std::nullopt;
    const auto focused = s.run().waitForPrefix("focus ", mark);
    if (!focused) return std::nullopt;
    return Scenario::seenIn(focused->event).rect;
}

int differingPixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

// ---- a card typed into and saved

// The texts of one spot's row, by column, read beside the running program.
std::map<std::string, std::string> spotRow(const fs::path& database, int32_t id) {
    auto db = dao::Database::open(database, false, true);
    auto rs = db->openRecordset("SELECT * FROM spot WHERE spot_id = " + std::to_string(id), dao::kOpenSnapshot);
    std::map<std::string, std::string> row;
    if (rs->eof()) return row;
    for (int i = 0; i < rs->fieldCount(); ++i) {
        std::string text;
        if (rs->textValue(i, text)) row[rs->field(i).name] = text;
    }
    return row;
}

// The column of a row holding `text`; empty when none does.
std::string columnHolding(const std::map<std::string, std::string>& row, const std::string& text) {
    for (const auto& [name, value] : row)
        if (value.find(text) != std::string::npos) return name;
    return {};
}

// A right click into the card below its fields: the menu's texts.
std::optional<std::vector<std::string>> cardMenu(Scenario& s) {
    const QRect frame = s.frame().rect;
    if (!s.x().click({frame.left() + frame.width() * 3 / 4, frame.top() + frame.height() * 7 / 10}, 3))
        return std::nullopt;
    const auto line = s.next("menu ");
    if (!line) return std::nullopt;
    return Scenario::menuTexts(line->event);
}

bool offers(const std::vector<std::string>& texts, const std::string& start) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(start, 0) == 0; });
}

// A spot's card opened from a link: the first two text fields the keyboard reaches on the card get
// a new text each, and データの保存 from the card's menu (offered only once something changed)
// stores both in the spot's row, each in a column of its own; the other spots keep theirs.
TEST(TorvekEditScenario, ACardTypedIntoAndSavedReachesTheDatabase) {
    Scenario s(torvek_testing::sharedXSession(), torvekOn(homeForEdits(false)));
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitFor(torvek::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.run().waitForPrefix(torvek::kEventDatabaseOpen)) << s.error();
    const fs::path database = databaseOf(s.run());
    const std::vector<std::string> unlocked =
        column(database, "SELECT spot_id FROM spot WHERE lock_flag = 0 ORDER BY spot_id");
    ASSERT_GE(unlocked.size(), 2u) << "too few unlocked spots in the sample database";
    const int32_t id = std::stoi(unlocked[0]);
    const auto otherBefore = spotRow(database, std::stoi(unlocked[1]));
    const std::string link = torvek::BuildCardUrl(1, id);
    ProgramRun linkStart({.program = "Torvek",
                       .arguments = {link},
                       .environment = {{"TORVEK_HOME", s.run().home().string()},
                                       {"DISPLAY", s.x().display()},
                                       {"QT_QPA_PLATFORM", "xcb"}}});
    ASSERT_TRUE(linkStart.start()) << linkStart.error();
    EXPECT_FALSE(linkStart.waitFor("no such event"));
    ASSERT_TRUE(s.run().waitFor(std::string(torvek::kEventCardShown) + " " + link)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.focusFrame()) << s.error();
    auto menu = cardMenu(s);
    ASSERT_TRUE(menu) << s.error();
    EXPECT_FALSE(offers(*menu, "データの保存")) << "a save is offered with nothing changed";
    ASSERT_TRUE(s.x().key("Escape"));
    ASSERT_TRUE(s.settle()) << s.error();

    // The card's fields have no names of their own; the frame's fields all do.
    std::vector<ProbeSeen> fields;
    for (int press = 0; press < 40 && fields.size() < 2; ++press) {
        const auto moves = s.pressForFocus("Tab");
        ASSERT_TRUE(moves) << s.error();
        for (const ProbeSeen& seen : *moves)
            if ((seen.className == "QPlainTextEdit" || seen.className == "QLineEdit") && seen.name == "-" &&
                std::none_of(fields.begin(), fields.end(), [&](const ProbeSeen& f) { return f.rect == seen.rect; }))
                fields.push_back(seen);
    }
    ASSERT_EQ(fields.size(), 2u) << "the card's fields were not reached";
    const std::vector<std::string> typed = {"Typed1", "Typed2"};
    for (size_t i = 0; i < fields.size(); ++i) {
        ASSERT_TRUE(s.x().click(fields[i].rect.center())) << s.x().error();
        ASSERT_TRUE(s.x().key(std::vector<std::string>{"ctrl+a", "BackSpace"})) << s.x().error();
        ASSERT_TRUE(s.x().type(typed[i])) << s.x().error();
        ASSERT_TRUE(s.settle()) << s.error();
    }
    EXPECT_TRUE(columnHolding(spotRow(database, id), typed[0]).empty()) << "stored before the save";

    menu = cardMenu(s);
    ASSERT_TRUE(menu) << s.error();
    ASSERT_TRUE(offers(*menu, "データの保存")) << "no save offered after typing";
    ASSERT_TRUE(s.x().key("s")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();

    const auto row = spotRow(database, id);
    const std::string first = columnHolding(row, typed[0]), second = columnHolding(row, typed[1]);
    EXPECT_FALSE(first.empty()) << typed[0] << " is not in the spot's row";
    EXPECT_FALSE(second.empty()) << typed[1] << " is not in the spot's row";
    EXPECT_NE(first, second);
    if (!first.empty()) {
        EXPECT_EQ(row.at(first), typed[0]) << "the field's old text was not replaced";
    }
    EXPECT_EQ(spotRow(database, std::stoi(unlocked[1])), otherBefore);
    EXPECT_TRUE(s.run().running());
}

// ---- Del on a spot of the map

// The spots put on the map by the database band: its list clicked, then the spots' root of the kind
// tree above it chosen. The number of spots the map holds then, once it is drawn again.
std::optional<int> showBandSpotsOnTheMap(Scenario& s) {
    const QRect frame = s.frame().rect;
    size_t mark = s.run().lines().size();
    if (!s.x().click(QPoint(frame.left() + 60, frame.top() + frame.height() * 2 / 3))) return std::nullopt;
    const auto list = s.run().waitForPrefix("focus QTableView ", mark);
    if (!list) return std::nullopt;
    mark = s.run().lines().size();
    if (!s.x().click(Scenario::seenIn(list->event).rect.topLeft() + QPoint(10, -30))) return std::nullopt;
    if (!s.run().waitForPrefix("focus QTreeWidget AttribTreeWnd ", mark)) return std::nullopt;
    mark = s.run().lines().size();
    if (!s.x().key(std::vector<std::string>{"Down", "Down", "Home"})) return std::nullopt;
    const std::string mapSpots = std::string(torvek::kEventMapSpots) + " ";
    const auto shown = s.run().waitForPrefix(mapSpots, mark);
    if (!shown || !s.run().waitForPrefix(torvek::kEventMapDrawn, mark) || !s.settle()) return std::nullopt;
    std::optional<int> count;
    for (size_t i = mark; i < s.run().lines().size(); ++i)
        if (s.run().lines()[i].event.rfind(mapSpots, 0) == 0) count = std::stoi(s.run().lines()[i].event.substr(mapSpots.size()));
    return count;
}

// Where a spot is drawn: of the pixels `after` changed against `before`, the middle of those within
// a spot's reach of the changed pixel nearest `near`.
std::optional<QPoint> drawnNear(const QImage& before, const QImage& after, QPoint near) {
    std::optional<QPoint> nearest;
    int best = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            if (before.pixel(x, y) == after.pixel(x, y)) continue;
            const int d = (QPoint(x, y) - near).manhattanLength();
            if (!nearest || d < best) nearest = QPoint(x, y), best = d;
        }
    if (!nearest) return std::nullopt;
    QPoint sum;
    int n = 0;
    for (int y = nearest->y() - 8; y <= nearest->y() + 8; ++y)
        for (int x = nearest->x() - 8; x <= nearest->x() + 8; ++x)
            if (after.rect().contains(x, y) && before.pixel(x, y) != after.pixel(x, y)) sum += QPoint(x, y), ++n;
    return sum / n;
}

// The spots of the sample database on the map: a click on the one drawn nearest the map's middle
// selects it (Edit offers 削除), Del deletes it. It is gone from the map (its place drawn as before
// the spots showed; a click there selects nothing) and from the database, the other spots stay.
TEST(TorvekEditScenario, DelDeletesTheSpotClickedOnTheMap) {
    Scenario s(torvek_testing::sharedXSession(), torvekOn(homeForEdits(true)));
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitForPrefix(torvek::kEventDatabaseOpen)) << s.error();
    ASSERT_TRUE(s.run().waitForPicture(torvek::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.focusFrame()) << s.error();
    const fs::path database = databaseOf(s.run());
    const std::vector<std::string> names = column(database, "SELECT name FROM spot ORDER BY spot_id");
    ASSERT_GE(names.size(), 2u);

    const QRect frame = s.frame().rect;
    const auto map = clickMap(s, frame.center() + QPoint(frame.width() / 8, 0));
    ASSERT_TRUE(map) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    const QImage bare = s.x().grab(*map);
    const auto onMap = showBandSpotsOnTheMap(s);
    ASSERT_TRUE(onMap) << s.error();
    ASSERT_EQ(*onMap, static_cast<int>(names.size()));
    const QImage withSpots = s.x().grab(*map);
    const auto spot = drawnNear(bare, withSpots, QPoint(map->width() / 2, map->height() / 2));
    ASSERT_TRUE(spot) << "no spot is drawn on the map";
    const QPoint at = map->topLeft() + *spot;

    ASSERT_TRUE(clickMap(s, at)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    auto offered = menuOffers(s, "e", "削除");
    ASSERT_TRUE(offered) << s.error();
    ASSERT_TRUE(*offered) << "the click selected no spot";

    const size_t pressed = s.run().lines().size();
    ASSERT_TRUE(s.x().key("Delete")) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix(torvek::kEventMapDrawn, pressed)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();

    const std::vector<std::string> left = column(database, "SELECT name FROM spot ORDER BY spot_id");
    EXPECT_EQ(left.size(), names.size() - 1);
    std::vector<std::string> gone, before = names, after = left;
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
    EXPECT_EQ(gone.size(), 1u);

    const QRect place(*spot - QPoint(10, 10), QSize(21, 21));
    const QImage now = s.x().grab(*map);
    EXPECT_GT(differingPixels(bare.copy(place), withSpots.copy(place)), 20);
    EXPECT_LT(differingPixels(bare.copy(place), now.copy(place)), 5) << "the spot is still drawn";
    ASSERT_TRUE(clickMap(s, at)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    offered = menuOffers(s, "e", "削除");
    ASSERT_TRUE(offered) << s.error();
    EXPECT_FALSE(*offered) << "a click where the spot was still selects something";
    EXPECT_TRUE(s.run().running());
}

// ---- widgets that take no focus, found under the pointer

// The first of `points` where the widget under the pointer passes `wanted`.
template <class Wanted>
std::optional<ProbeSeen> findUnder(Scenario& s, const std::vector<QPoint>& points, Wanted wanted) {
    for (const QPoint& at : points) {
        const auto seen = s.under(at);
        if (!seen) return std::nullopt;
        if (wanted(*seen)) return seen;
    }
    return std::nullopt;
}

// The real scale in a map link's text; nothing in another text.
std::optional<int> realScaleIn(const std::string& link) {
    const size_t at = link.find("realscale=");
    if (at == std::string::npos) return std::nullopt;
    return std::stoi(link.substr(at + 10));
}

// The zoom slider of the map-edit bar, dragged by its knob to the other end: the map is drawn at
// another scale, which the address box's link names; the slider stays where it was let go.
TEST(TorvekEditScenario, TheZoomSliderDraggedChangesTheMapsScale) {
    Scenario s(torvek_testing::sharedXSession(), torvekOn(homeForEdits(false)));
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
    return column(database, "SELECT length(object_data) FROM object WHERE object_type = 512 ORDER BY object_id");
}

// The route bar shown from the View menu: its buttons pressed by the pointer. 新規 takes the route
// tool, with which a route is drawn on the map from its middle (the sample's station) to another
// place (a click, then a double click at the end); the database holds it. ルート計算 searches it along
// the roads (its drawing grows in the database); リセット takes the search back.
TEST(TorvekEditScenario, ARouteDrawnAndSearchedWithTheRouteBarsButtons) {
    Scenario s(torvek_testing::sharedXSession(), torvekOn(homeForEdits(false)));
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
    const std::set<std::string> words = {"新規", "ルート計算", "条件設定", "リセット"};
    const auto isButton = [&](const ProbeSeen& seen) { return words.count(seen.text) != 0; };
    std::vector<QPoint> points;
    for (int y = frame.top() + 30; y < frame.bottom() - 30; y += 6)
        for (int x : {30, 90}) points.emplace_back(frame.right() - x, y);
    const auto first = findUnder(
        s, points, [&](const ProbeSeen& seen) { return isButton(seen) || seen.name == "RouteBarToolBar"; });
    ASSERT_TRUE(first) << "no route bar found: " << s.error();
    std::map<std::string, QPoint> buttons;
    for (int x = std::max(frame.left(), first->rect.left() - 300); x < frame.right(); x += 6) {
        const auto seen = s.under({x, first->rect.center().y()});
        ASSERT_TRUE(seen) << s.error();
        if (isButton(*seen)) buttons.emplace(seen->text, seen->rect.center());
    }
    ASSERT_EQ(buttons.size(), words.size()) << "the route bar's buttons";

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
    EXPECT_GT(std::stoi(rows[0]), drawn) << "the route was not searched along the roads";

    // リセット: back to the route as drawn.
    ASSERT_TRUE(s.x().click(buttons["リセット"])) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    rows = routeRows(database);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::stoi(rows[0]), drawn);
    EXPECT_TRUE(s.run().running());
}

}  // namespace torvek_edit_scenarios
