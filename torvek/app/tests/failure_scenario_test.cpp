// Torvek when the database does not take what the user does, used as a person would: the user
// database on a small filesystem the test fills, a spot registered on the map and a card saved
// by real input; a saved database that is damaged or cannot be written at the next start; and the
// engine's undo taken from the map after a deletion in the database band.
#include "appservices/registry_values.h"
#include "edit_scenarios.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/registry/registry.h"
#include "program_homes.h"
#include "programkit/tk_url.h"
#include "reclib/attrib_table.h"
#include "reclib/mwdb_interface.h"
#include "testing/data_root.h"
#include "testing/desktop/scenario.h"
#include "testing/desktop/shared_session.h"
#include "testing/small_disk.h"
#include "torvek/app/cardview/torvek_card_view.h"
#include "torvek/app/frame/database_commands.h"
#include "torvek/app/mapview/map_view_events.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace torvek_failure_scenarios {

namespace fs = std::filesystem;
using torvek_testing::ProbeSeen;
using torvek_testing::Scenario;
using torvek_testing::SmallDisk;
using namespace torvek_edit_scenarios;

// OK pressed on the spot sheet whose name field `field` holds `typed`, with no space left: the user
// is told why, once, and the sheet comes back with the name as typed.
void okRefusedOnAFullDisk(Scenario& s, const ProbeSeen& field, const std::string& typed) {
    const size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    ASSERT_TRUE(answerMessage(s, "スポットの変更をデータベースに保存できませんでした。", mark))
        << "no message for the change not stored: " << s.error();
    EXPECT_EQ(messagesSince(s, mark).size(), 1u) << ::testing::PrintToString(messagesSince(s, mark));
    ASSERT_TRUE(s.run().waitForPrefix("window QDialog ", mark)) << "the sheet did not come back: " << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    const auto shown = s.under(field.rect.center());
    ASSERT_TRUE(shown) << s.error();
    EXPECT_EQ(shown->text, typed) << "the name typed is gone";
}

// ---- a spot registered on the map while the disk is full

// スポットの登録 from the map's shortcut menu with no space left for the database: the user reads
// why in Japanese, the map shows no spot there (a click with the select tool selects nothing) and
// the database holds its two spots. With space again the same command stores the spot, and the
// map shows it.
TEST(TorvekFailureScenario, ASpotRegisteredOnAFullDiskIsToldAndNotShown) {
    SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    const HomeWithTwoSpots made = onSmallDisk(disk);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    Scenario s(torvek_testing::sharedXSession(), torvekOn(made));
    fs::path database;
    ProbeSeen list;
    ASSERT_NO_FATAL_FAILURE(listTwoSpots(s, made, database, list));
    ASSERT_EQ(database, made.database);
    const auto map = selectToolOnMap(s);
    ASSERT_TRUE(map) << s.error();
    // South-west of the two spots, where nothing is.
    const QPoint place = map->center() + QPoint(-map->width() / 5, map->height() / 5);
    ASSERT_TRUE(s.x().click(place)) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_EQ(deleteOffered(s), false) << "something is selected where the spot is to be made";

    ASSERT_TRUE(disk.fill());
    size_t mark = s.run().lines().size();
    ASSERT_TRUE(chooseFromShortcutMenu(s, place, "スポットの登録")) << s.error();
    ASSERT_TRUE(answerMessage(s, "スポット", mark)) << "no message for the spot not stored: " << s.error();
    const std::vector<std::string> told = messagesSince(s, mark);
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
    // The database and why (the report gives the box's lines on one).
    EXPECT_EQ(told[0],
              "スポットをデータベースに保存できませんでした。 " + database.string() + " ディスクに空きがありません。");
    EXPECT_EQ(spotNames(database), (std::vector<std::string>{"消す点", "残す点"}));
    ASSERT_TRUE(s.x().click(place)) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_EQ(deleteOffered(s), false) << "the spot the database did not take is on the map";

    // Space again: the spot is stored and shown.
    disk.free();
    mark = s.run().lines().size();
    ASSERT_TRUE(chooseFromShortcutMenu(s, place, "スポットの登録")) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_TRUE(messagesSince(s, mark).empty()) << ::testing::PrintToString(messagesSince(s, mark));
    EXPECT_EQ(spotNames(database).size(), 3u);
    ASSERT_TRUE(s.x().click(place)) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_EQ(deleteOffered(s), true) << "the spot stored is not on the map";
    EXPECT_TRUE(s.run().running());
}

// A spot's property sheet (編集 › プロパティ) with a new name typed and OK pressed while the disk is
// full: the user reads why, and the sheet comes back with the name as typed. Cancel then leaves the
// database and the map as they were; with space again the same name is stored.
TEST(TorvekFailureScenario, TheSpotSheetOnAFullDiskKeepsWhatWasTyped) {
    SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    const std::string typed = "新しい名前";
    ASSERT_TRUE(torvek_testing::sharedXSession().addKeys(typed)) << torvek_testing::sharedXSession().error();
    const HomeWithTwoSpots made = onSmallDisk(disk);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    Scenario s(torvek_testing::sharedXSession(), torvekOn(made));
    fs::path database;
    ProbeSeen list;
    ASSERT_NO_FATAL_FAILURE(listTwoSpots(s, made, database, list));
    const auto map = selectToolOnMap(s);
    ASSERT_TRUE(map) << s.error();
    ASSERT_TRUE(s.x().click(map->center())) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();

    // The sheet over the spot where the map opened (編集 › プロパティ), its name field first.
    const auto nameField = openPropertySheet(s, "e");
    ASSERT_TRUE(nameField) << "no property sheet with its name field: " << s.error();
    ASSERT_TRUE(s.x().key("ctrl+a")) << s.x().error();
    ASSERT_TRUE(s.x().type(typed)) << s.x().error();
    ASSERT_TRUE(s.sync()) << s.error();

    ASSERT_TRUE(disk.fill());
    ASSERT_NO_FATAL_FAILURE(okRefusedOnAFullDisk(s, *nameField, typed));
    EXPECT_EQ(spotNames(database), (std::vector<std::string>{"消す点", "残す点"}));

    // Cancel: nothing changed.
    size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("Escape")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_TRUE(messagesSince(s, mark).empty()) << ::testing::PrintToString(messagesSince(s, mark));
    EXPECT_EQ(spotNames(database), (std::vector<std::string>{"消す点", "残す点"}));

    // Space again: the sheet shows the stored name, and the name typed over it is stored.
    disk.free();
    ASSERT_TRUE(s.x().click(map->center())) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    const auto storedField = openPropertySheet(s, "e");
    ASSERT_TRUE(storedField) << s.error();
    const auto before = s.under(storedField->rect.center());
    ASSERT_TRUE(before) << s.error();
    EXPECT_EQ(before->text, "消す点");
    ASSERT_TRUE(s.x().key("ctrl+a")) << s.x().error();
    ASSERT_TRUE(s.x().type(typed)) << s.x().error();
    mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_TRUE(messagesSince(s, mark).empty()) << ::testing::PrintToString(messagesSince(s, mark));
    EXPECT_EQ(spotNames(database), (std::vector<std::string>{typed, "残す点"}));
    EXPECT_TRUE(s.run().running());
}

// ---- a kind's properties the database does not take

std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each kind's row as the dialog edits it: id, icon, name and memo.
std::vector<std::string> kindRows(const fs::path& database) {
    auto db = dao::Database::open(database, false, true);
    std::vector<std::string> rows;
    for (auto rs = db->openRecordset("SELECT attrib_id, icon_id, attrib_name, attrib_comment FROM attrib "
                                     "ORDER BY attrib_id",
                                     dao::kOpenSnapshot);
         !rs->eof(); rs->moveNext())
        rows.push_back(std::to_string(rs->value(0).toInt32()) + "|" + std::to_string(rs->value(1).toInt32()) + "|" +
                       rs->rawValue(2).asText() + "|" + rs->rawValue(3).asText());
    return rows;
}

// The kind properties dialog (プロパティ) from the band's shortcut menu of the kind tree's row at `row`:
// its name field, once it has the keyboard and shows `name`.
std::optional<ProbeSeen> openKindProperties(Scenario& s, QPoint row, const std::string& name) {
    const size_t mark = s.run().lines().size();
    if (!chooseFromShortcutMenu(s, row, "プロパティ")) return std::nullopt;
    if (!s.run().waitForPrefix("window QDialog ", mark) || !s.settle()) return std::nullopt;
    for (int stop = 0; stop < 6; ++stop) {
        const auto moves = s.pressForFocus("Tab");
        if (!moves) return std::nullopt;
        if (moves->empty() || !isTextBox(moves->back())) continue;
        const auto shown = s.under(moves->back().rect.center());
        if (shown && shown->text == name) return moves->back();
    }
    return std::nullopt;
}

// Kind tree › a kind right-clicked › プロパティ, a new name typed and OK pressed, where the database
// does not take it: a name of 300 characters (on a disk with room), then an ordinary name with the
// disk full. Each time the user is told why, once, and the dialog comes back with the name typed;
// Cancel then leaves the file byte for byte as it was and the tree showing the stored name. With
// space again the ordinary name is stored and the tree shows it.
TEST(TorvekFailureScenario, AKindsNameTheDatabaseDoesNotTakeIsToldAndNotShown) {
    SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    const std::string renamed = "新しい種別";
    ASSERT_TRUE(torvek_testing::sharedXSession().addKeys(renamed)) << torvek_testing::sharedXSession().error();
    const HomeWithTwoSpots made = onSmallDisk(disk);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    Scenario s(torvek_testing::sharedXSession(), torvekOn(made));
    fs::path database;
    ASSERT_NO_FATAL_FAILURE(startOnDatabase(s, made, database));
    ASSERT_EQ(database, made.database);
    ProbeSeen list;
    ASSERT_NO_FATAL_FAILURE(focusList(s, list));
    size_t mark = s.run().lines().size();
    focusKindTree(s, list);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const auto treeLine = s.run().waitForPrefix("focus QTreeWidget AttribTreeWnd ", mark);
    ASSERT_TRUE(treeLine) << s.error();
    const QRect tree = Scenario::seenIn(treeLine->event).rect;
    const std::vector<std::string> kinds = kindNames(database);
    ASSERT_EQ(kinds.size(), 1u);
    const std::string stored = kinds[0];

    // The kind's row, found by the name it shows under the pointer.
    std::optional<QPoint> found;
    for (int y = tree.top() + 4; y < tree.top() + 120 && !found; y += 4) {
        const QPoint at(tree.left() + 50, y);
        const auto seen = s.under(at);
        ASSERT_TRUE(seen) << s.error();
        if (seen->text == stored) found = at;
    }
    ASSERT_TRUE(found) << "no row of the tree shows the kind " << stored;
    const QPoint row = *found;
    const auto treeShows = [&]() -> std::string {
        const auto seen = s.under(row);
        return seen ? seen->text : std::string("(nothing)");
    };

    struct Case {
        const char* what;
        std::string typed;
        bool fillDisk;
        std::string reason;
    };
    const Case cases[] = {
        {"a name of 300 characters", std::string(300, 'x'), false,
         "種別名称：入力された文字列が最大文字数を越えています。"},
        // The file and why, each on a line of its own (the report gives the box's lines on one).
        {"a full disk", renamed, true, " " + database.string() + " ディスクに空きがありません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The right click chooses the kind, which the tree writes: the file is read once the dialog is up.
        const auto nameField = openKindProperties(s, row, stored);
        ASSERT_TRUE(nameField) << "no kind properties dialog with the kind's name: " << s.error();
        const std::string before = fileBytes(database);
        const std::vector<std::string> kindRowsBefore = kindRows(database);
        ASSERT_TRUE(s.x().key("ctrl+a")) << s.x().error();
        ASSERT_TRUE(s.x().type(c.typed)) << s.x().error();
        ASSERT_TRUE(s.sync()) << s.error();
        if (c.fillDisk) {
            ASSERT_TRUE(disk.fill());
        }
        mark = s.run().lines().size();
        ASSERT_TRUE(s.x().key("Return")) << s.x().error();
        ASSERT_TRUE(answerMessage(s, "種別の変更をデータベースに保存できませんでした。", mark))
            << "no message for the change not stored: " << s.error();
        const std::vector<std::string> told = messagesSince(s, mark);
        ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
        EXPECT_EQ(told[0], std::string("種別の変更をデータベースに保存できませんでした。") + c.reason);
        ASSERT_TRUE(s.run().waitForPrefix("window QDialog ", mark)) << "the dialog did not come back: " << s.error();
        ASSERT_TRUE(s.settle()) << s.error();
        const auto shown = s.under(nameField->rect.center());
        ASSERT_TRUE(shown) << s.error();
        EXPECT_EQ(shown->text, c.typed) << "the name typed is gone";
        mark = s.run().lines().size();
        ASSERT_TRUE(s.x().key("Escape")) << s.x().error();
        ASSERT_TRUE(s.settle()) << s.error();
        EXPECT_TRUE(messagesSince(s, mark).empty()) << ::testing::PrintToString(messagesSince(s, mark));
        EXPECT_EQ(treeShows(), stored) << "the tree shows a name the database does not hold";
        if (c.fillDisk) disk.free();
        // On the full disk nothing at all may be written. With room the tree still writes which kinds
        // it chooses (select_flag) as the dialog closes; what the dialog edits must stay.
        if (c.fillDisk) {
            EXPECT_TRUE(fileBytes(database) == before) << "the database file changed";
        } else {
            EXPECT_EQ(kindRows(database), kindRowsBefore);
            EXPECT_EQ(spotNames(database), (std::vector<std::string>{"消す点", "残す点"}));
        }
        EXPECT_EQ(kindNames(database), kinds);
    }

    // With room again the name is stored, and the tree shows it.
    const auto nameField = openKindProperties(s, row, stored);
    ASSERT_TRUE(nameField) << s.error();
    ASSERT_TRUE(s.x().key("ctrl+a")) << s.x().error();
    ASSERT_TRUE(s.x().type(renamed)) << s.x().error();
    mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_TRUE(messagesSince(s, mark).empty()) << ::testing::PrintToString(messagesSince(s, mark));
    EXPECT_EQ(kindNames(database), std::vector<std::string>{renamed});
    EXPECT_EQ(treeShows(), renamed);
    EXPECT_TRUE(s.run().running());
}

// ---- a card saved while the disk is full

// A spot's card: its address typed, then スポット › データの保存 with no space left. The user reads
// why in Japanese; the card stays changed (データの保存 still offered), going back to the map asks
// whether to save and Cancel keeps the card with the address typed. With space again the same
// command stores the address. Then the card's property sheet (スポット › プロパティ) with a new name
// and no space left: the user reads why, and the sheet comes back with the name typed; Cancel
// leaves the row and the card as they were; with space again the name is stored and the card
// shows it.
TEST(TorvekFailureScenario, ACardSavedOnAFullDiskKeepsWhatWasTyped) {
    SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    const std::string address = "住所てすと", typedName = "新しい名前";
    ASSERT_TRUE(torvek_testing::sharedXSession().addKeys(address + typedName))
        << torvek_testing::sharedXSession().error();
    const HomeWithTwoSpots made = onSmallDisk(disk);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    Scenario s(torvek_testing::sharedXSession(), torvekOn(made));
    fs::path database;
    ProbeSeen list;
    ASSERT_NO_FATAL_FAILURE(listTwoSpots(s, made, database, list));
    const std::map<std::string, int32_t> ids = spotIds(database);
    const std::string name = openFirstSpotsCard(s, list, ids);
    ASSERT_FALSE(name.empty()) << "no spot's card opened from the list: " << s.error();
    const int32_t id = ids.at(name);
    const QRect frame = s.frame().rect;

    // The name field, then three Tabs down the card to the address (past the reading and the zip code).
    const auto nameField = cardNameField(s, frame, list, name);
    ASSERT_TRUE(nameField) << "no field showing " << name << " on the card: " << s.error();
    size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().click(nameField->rect.center())) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix("focus ", mark)) << s.error();
    std::optional<ProbeSeen> field;
    for (int tab = 0; tab < 3; ++tab) {
        const auto moves = s.pressForFocus("Tab");
        ASSERT_TRUE(moves && !moves->empty()) << s.error();
        field = moves->back();
    }
    ASSERT_TRUE(field && isTextBox(*field)) << "Tab went to " << (field ? field->className : "nothing");
    ASSERT_TRUE(s.x().key("ctrl+a")) << s.x().error();
    ASSERT_TRUE(s.x().type(address)) << s.x().error();
    ASSERT_TRUE(s.sync()) << s.error();

    ASSERT_TRUE(disk.fill());
    mark = s.run().lines().size();
    ASSERT_TRUE(chooseFromMenu(s, "s", "データの保存")) << "データの保存 is not offered: " << s.error();
    ASSERT_TRUE(answerMessage(s, "", mark)) << "no message for the card not saved: " << s.error();
    const std::vector<std::string> told = messagesSince(s, mark);
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
    // The database file and the one reason, and that the text is still on the card.
    EXPECT_EQ(told[0].rfind("カードのデータをデータベースのファイルに書き込めませんでした。", 0), 0u) << told[0];
    EXPECT_NE(told[0].find(database.string()), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("ディスクに空きがありません"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("入力した内容はカードに残っています"), std::string::npos) << told[0];
    EXPECT_EQ(spotTexts(database, id)["address"], "");
    // Still changed: the save is offered, the field still shows what was typed.
    mark = s.run().lines().size();
    EXPECT_TRUE(chooseFromMenu(s, "s", "データの保存")) << "the card not saved counts as saved";
    ASSERT_TRUE(answerMessage(s, "", mark)) << s.error();
    const auto typed = s.under(field->rect.center());
    ASSERT_TRUE(typed) << s.error();
    EXPECT_EQ(typed->text, address);

    // To the map's home (移動 › ホーム) asks first; Cancel keeps the card and what was typed.
    mark = s.run().lines().size();
    ASSERT_TRUE(chooseFromMenu(s, "g", "ホーム")) << "ホーム is not offered: " << s.error();
    ASSERT_TRUE(answerMessage(s, name, mark, "Escape")) << "leaving the changed card asked nothing: " << s.error();
    const auto kept = s.under(field->rect.center());
    ASSERT_TRUE(kept) << s.error();
    EXPECT_EQ(kept->text, address) << "the address typed is gone";

    // Space again: the same edits are saved.
    disk.free();
    mark = s.run().lines().size();
    ASSERT_TRUE(chooseFromMenu(s, "s", "データの保存")) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_TRUE(messagesSince(s, mark).empty()) << ::testing::PrintToString(messagesSince(s, mark));
    EXPECT_EQ(spotTexts(database, id)["address"], address);
    EXPECT_FALSE(chooseFromMenu(s, "s", "データの保存"));

    // The property sheet with no space left: told, and the sheet again with the name typed.
    ASSERT_TRUE(disk.fill());
    const auto sheetName = openPropertySheet(s, "s");
    ASSERT_TRUE(sheetName) << "no property sheet with its name field: " << s.error();
    ASSERT_TRUE(s.x().key("ctrl+a")) << s.x().error();
    ASSERT_TRUE(s.x().type(typedName)) << s.x().error();
    ASSERT_TRUE(s.sync()) << s.error();
    ASSERT_NO_FATAL_FAILURE(okRefusedOnAFullDisk(s, *sheetName, typedName));
    EXPECT_EQ(spotTexts(database, id)["name"], name);
    // Cancel: the row and the card as they were.
    mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("Escape")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_TRUE(messagesSince(s, mark).empty()) << ::testing::PrintToString(messagesSince(s, mark));
    EXPECT_EQ(spotTexts(database, id)["name"], name);
    const auto cardName = s.under(nameField->rect.center());
    ASSERT_TRUE(cardName) << s.error();
    EXPECT_EQ(cardName->text, name);

    // Space again: the sheet shows the stored name, and the name typed over it is stored and shown.
    disk.free();
    const auto storedName = openPropertySheet(s, "s");
    ASSERT_TRUE(storedName) << s.error();
    const auto before = s.under(storedName->rect.center());
    ASSERT_TRUE(before) << s.error();
    EXPECT_EQ(before->text, name);
    ASSERT_TRUE(s.x().key("ctrl+a")) << s.x().error();
    ASSERT_TRUE(s.x().type(typedName)) << s.x().error();
    mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix(std::string(torvek::kEventCardShown) + " " + tklink::CardLink(1, id), mark))
        << "the card was not shown again: " << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_TRUE(messagesSince(s, mark).empty()) << ::testing::PrintToString(messagesSince(s, mark));
    EXPECT_EQ(spotTexts(database, id)["name"], typedName);
    const auto shownName = s.under(nameField->rect.center());
    ASSERT_TRUE(shownName) << s.error();
    EXPECT_EQ(shownName->text, typedName) << "the card does not show the stored name";
    EXPECT_TRUE(s.run().running());
}

// ---- a database that cannot be written

// The bytes of a file, to tell that nothing was written to it.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The texts of the menu (or shortcut menu) the input just opened, closed again: its enabled commands;
// nothing when no menu opened.
std::optional<std::vector<std::string>> menuOpenedBy(Scenario& s, const std::function<bool()>& open) {
    const size_t mark = s.run().lines().size();
    if (!open()) return std::nullopt;
    const auto menu = s.run().waitForPrefix("menu ", mark, std::chrono::seconds(20));
    if (!menu) return std::nullopt;
    s.x().key("Escape");
    s.settle();
    return Scenario::menuTexts(menu->event);
}

// The commands of `texts` that start with one of `starts`.
std::vector<std::string> offered(const std::vector<std::string>& texts, std::initializer_list<const char*> starts) {
    std::vector<std::string> found;
    for (const std::string& text : texts)
        for (const char* start : starts)
            if (text.rfind(start, 0) == 0) found.push_back(text);
    return found;
}

constexpr fs::perms kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;

// The two spots' database copied into `name`, a folder of the data root made afresh that nobody may
// write; `change` changes the copy first, while it can still be written. The home opens the copy.
HomeWithTwoSpots onReadOnlyFolder(const std::string& name, const std::function<void(const fs::path&)>& change = {}) {
    HomeWithTwoSpots made = homeWithTwoSpots();
    const fs::path folder = torvek_testing::dataRoot() / name;
    if (fs::exists(folder)) fs::permissions(folder, kWrite, fs::perm_options::add);
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(made.database, folder / made.database.filename());
    made.database = folder / made.database.filename();
    if (change) change(made.database);
    fs::permissions(folder, kWrite, fs::perm_options::remove);
    return made;
}

// Torvek started on a read-only database named on its command line: it says the file cannot be
// written before its window shows, and opens it for reading; the band's kind tree then takes the
// keyboard on the spots' root, so that its list shows both spots, and so does the map. The frame
// and the list as the probe saw them.
void startOnReadOnlyDatabase(Scenario& s, const fs::path& database, QRect& frame, ProbeSeen& list) {
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(answerMessage(s, "データベースが読み込み専用です。", 0)) << "nothing said of the file: " << s.error();
    // The home's last database opens first, then the one named on the command line.
    const std::string opened = std::string(torvek::kEventDatabaseOpen) + " " + database.string();
    ASSERT_TRUE(s.run().waitForPrefix(opened)) << s.error();
    ASSERT_TRUE(s.run().waitForPicture(torvek::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    // The message came first, so the frame is the program's window shown after it.
    std::optional<QRect> frameShown;
    for (const auto& line : s.run().lines())
        if (line.event.rfind("window QMainWindow ", 0) == 0) frameShown = Scenario::seenIn(line.event).rect;
    ASSERT_TRUE(frameShown) << "no frame window reported";
    frame = *frameShown;
    size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().click(QPoint(frame.left() + 60, frame.top() + frame.height() * 2 / 3))) << s.x().error();
    const auto listLine = s.run().waitForPrefix("focus QTableView ", mark);
    ASSERT_TRUE(listLine) << s.error();
    list = Scenario::seenIn(listLine->event);
    focusKindTree(s, list);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key(std::vector<std::string>{"Down", "Down", "Home"})) << s.x().error();
    ASSERT_TRUE(s.settlesOn(std::string(torvek::kEventMapSpots) + " ", "2", mark)) << s.error();
}

// The two spots' database in a folder nobody may write, opened from the command line: the program
// says so and opens it for reading. Then every way of changing it is tried with real input. On the
// map the tools that draw figures and routes, スポットの登録, 貼り付け, 切り取り, 削除 and the locks are
// not offered; a drag of a spot and the property sheet's OK are refused with "データベースは編集出来ません"
// and the spot stays where it was. In the band the list's and the tree's commands that change the
// database are not offered and Del is refused. The card can be read but not typed into or saved,
// and leaving it asks nothing. The file's bytes are the same at the end.
TEST(TorvekFailureScenario, EveryChangeOfAReadOnlyDatabaseIsGreyedOrRefused) {
    const HomeWithTwoSpots made = onReadOnlyFolder("read-only-database");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const fs::path folder = made.database.parent_path();
    const std::map<std::string, int32_t> ids = spotIds(made.database);
    const std::string stored = bytesOf(made.database);
    ASSERT_FALSE(stored.empty());

    // Opened from the command line: the program says the file cannot be written before its window
    // shows, and opens it for reading; the band lists its two spots.
    const std::string refusal = "データベースは編集出来ません";
    // Each refusal names the file on a line of its own and says why it cannot be written (the
    // report reads the line breaks as blanks).
    const std::string refusalInFull =
        refusal + " " + made.database.string() + " ファイルのあるフォルダーに書き込む権限がありません。";
    Scenario s(torvek_testing::sharedXSession(), torvekOn(made));
    QRect frame;
    ProbeSeen list;
    ASSERT_NO_FATAL_FAILURE(startOnReadOnlyDatabase(s, made.database, frame, list));
    const fs::path database = made.database;

    // The map: of the drawing tools only the select tool is offered.
    const auto map = clickMap(s, frame.center() + QPoint(frame.width() / 8, 0));
    ASSERT_TRUE(map) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    const auto drawingMenu = menuOpenedBy(s, [&] { return s.x().key("alt+d"); });
    ASSERT_TRUE(drawingMenu) << "no 図形 menu: " << s.error();
    const std::vector<std::string>& drawing = *drawingMenu;
    EXPECT_EQ(offered(drawing, {"選択"}).size(), 1u) << ::testing::PrintToString(drawing);
    EXPECT_EQ(offered(drawing, {"直線", "四角形", "円", "連続線", "多角形", "テキストボックス", "矢印付き",
                                "新しいルート", "点の"}),
              std::vector<std::string>{});
    ASSERT_TRUE(chooseFromMenu(s, "d", "選択")) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();

    // Nothing to register at an empty place.
    const QPoint empty = map->center() + QPoint(-map->width() / 5, map->height() / 5);
    const auto emptyMenu = menuOpenedBy(s, [&] { return s.x().click(empty, 3); });
    ASSERT_TRUE(emptyMenu) << "no shortcut menu on the map: " << s.error();
    const std::vector<std::string>& atEmpty = *emptyMenu;
    EXPECT_EQ(offered(atEmpty, {"スポットの登録", "貼り付け"}), std::vector<std::string>{});

    // The spot where the map opened, selected and copied: it can be read, not changed.
    ASSERT_TRUE(s.x().click(map->center())) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("ctrl+c")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    const auto editMenu = menuOpenedBy(s, [&] { return s.x().key("alt+e"); });
    ASSERT_TRUE(editMenu) << "no 編集 menu: " << s.error();
    const std::vector<std::string>& edit = *editMenu;
    EXPECT_EQ(offered(edit, {"プロパティ"}).size(), 1u)
        << "the spot is not selected: " << ::testing::PrintToString(edit);
    EXPECT_EQ(offered(edit, {"スポットの登録", "貼り付け", "切り取り", "削除", "スポットのロック"}),
              std::vector<std::string>{});
    const auto spotMenu = menuOpenedBy(s, [&] { return s.x().click(map->center(), 3); });
    ASSERT_TRUE(spotMenu) << "no shortcut menu on the spot: " << s.error();
    const std::vector<std::string>& onSpot = *spotMenu;
    EXPECT_EQ(offered(onSpot, {"スポットのロック", "点の", "切り取り", "貼り付け", "削除"}),
              std::vector<std::string>{});

    // Del on the map takes nothing away; a drag of the spot is refused in words.
    size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("Delete")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    // Del is greyed, or refused in words by the control's request; either way nothing goes.
    const std::vector<std::string> toldForDel = messagesSince(s, mark);
    EXPECT_TRUE(toldForDel.empty() || toldForDel == std::vector<std::string>{refusalInFull})
        << ::testing::PrintToString(toldForDel);
    if (!toldForDel.empty()) {
        ASSERT_TRUE(s.x().key("Return")) << s.x().error();
        ASSERT_TRUE(s.settle()) << s.error();
    }
    mark = s.run().lines().size();
    ASSERT_TRUE(s.x().drag(map->center(), map->center() + QPoint(60, 40))) << s.x().error();
    ASSERT_TRUE(answerMessage(s, refusal, mark)) << "a drag of the spot was not refused: " << s.error();
    EXPECT_EQ(messagesSince(s, mark), std::vector<std::string>{refusalInFull});
    // Still where it was: a click there selects it.
    ASSERT_TRUE(s.x().click(empty)) << s.x().error();
    ASSERT_TRUE(s.x().click(map->center())) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    // The property sheet opens on it; its OK is refused in words.
    mark = s.run().lines().size();
    ASSERT_TRUE(chooseFromMenu(s, "e", "プロパティ")) << "the spot moved away from where it was: " << s.error();
    ASSERT_TRUE(s.run().waitForPrefix("window ", mark)) << "no property sheet: " << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    ASSERT_TRUE(answerMessage(s, refusal, mark)) << "the sheet's OK was not refused: " << s.error();
    EXPECT_EQ(messagesSince(s, mark), std::vector<std::string>{refusalInFull});

    // The band: the list's first row, Del refused in words, its menu offering nothing that changes it.
    // The refusal is closed with a click on its OK, and the menu opened on the list right after:
    // on a desktop where the frame does not get the keyboard back then, the menu is the list's all
    // the same (the band's own test takes the keyboard away for certain).
    const QPoint firstRow = list.rect.topLeft() + QPoint(40, 32);
    ASSERT_TRUE(s.x().click(firstRow)) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("Delete")) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix(kMessageBoxLine + refusal, mark))
        << "Del in the list was not refused: " << s.error();
    const auto ok = s.run().waitForPrefix("focus QPushButton ", mark);
    ASSERT_TRUE(ok) << "no button on the refusal: " << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    // No sync in between: its key would hand the frame the keyboard.
    ASSERT_TRUE(s.x().click(Scenario::seenIn(ok->event).rect.center())) << s.x().error();
    const auto rowMenu = menuOpenedBy(s, [&] { return s.x().click(firstRow, 3); });
    EXPECT_EQ(messagesSince(s, mark), std::vector<std::string>{refusalInFull});
    ASSERT_TRUE(rowMenu) << "no shortcut menu on the list: " << s.error();
    const std::vector<std::string>& row = *rowMenu;
    EXPECT_EQ(offered(row, {"カードで開く"}).size(), 1u) << ::testing::PrintToString(row);
    EXPECT_EQ(offered(row, {"ロック", "切り取り", "貼り付け", "削除"}), std::vector<std::string>{});
    focusKindTree(s, list);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const auto treeMenu = menuOpenedBy(s, [&] { return s.x().click(list.rect.topLeft() + QPoint(10, -30), 3); });
    ASSERT_TRUE(treeMenu) << "no shortcut menu on the kind tree: " << s.error();
    const std::vector<std::string>& tree = *treeMenu;
    EXPECT_EQ(offered(tree, {"新規種別", "デフォルトの種別", "削除", "貼り付け", "切り取り", "プロパティ"}),
              std::vector<std::string>{});

    // The card: shown, not typed into (the first key typed says why, once), nothing to save, and
    // leaving it asks nothing.
    const std::string name = openFirstSpotsCard(s, list, ids);
    ASSERT_FALSE(name.empty()) << "no spot's card opened from the list: " << s.error();
    const auto nameField = cardNameField(s, frame, list, name);
    ASSERT_TRUE(nameField) << "no field showing " << name << " on the card: " << s.error();
    ASSERT_TRUE(s.x().click(nameField->rect.center())) << s.x().error();
    mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key(std::vector<std::string>{"End", "x"})) << s.x().error();
    ASSERT_TRUE(answerMessage(s, refusal, mark)) << "typing into the locked card said nothing: " << s.error();
    EXPECT_EQ(messagesSince(s, mark), std::vector<std::string>{refusalInFull});
    mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key(std::vector<std::string>{"y", "BackSpace"})) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_EQ(messagesSince(s, mark), std::vector<std::string>{}) << "said again on the same card";
    const auto shown = s.under(nameField->rect.center());
    ASSERT_TRUE(shown) << s.error();
    EXPECT_EQ(shown->text, name) << "the card of a read-only database took typing";
    const auto cardMenu = menuOpenedBy(s, [&] { return s.x().key("alt+s"); });
    ASSERT_TRUE(cardMenu) << "no スポット menu: " << s.error();
    EXPECT_EQ(offered(*cardMenu, {"プロパティ"}).size(), 1u) << ::testing::PrintToString(*cardMenu);
    EXPECT_EQ(offered(*cardMenu, {"データの保存", "スポットのロック"}), std::vector<std::string>{});
    mark = s.run().lines().size();
    ASSERT_TRUE(chooseFromMenu(s, "g", "ホーム")) << "ホーム is not offered: " << s.error();
    ASSERT_TRUE(s.run().waitForPrefix(torvek::kEventMapDrawn, mark)) << "ホーム did not show the map: " << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_EQ(messagesSince(s, mark), std::vector<std::string>{}) << "leaving the card asked something";
    EXPECT_TRUE(s.run().running());

    EXPECT_EQ(spotNames(database), (std::vector<std::string>{"消す点", "残す点"}));
    EXPECT_TRUE(bytesOf(database) == stored) << "the read-only database was written";
    fs::permissions(folder, kWrite, fs::perm_options::add);
}

// The two spots' database given a second kind, お店, that 残す点 moves to (消す点 stays in 一般).
void moveTheSecondSpotToANewKind(const fs::path& database) {
    reclib::CMWDBInterface connection;
    ASSERT_EQ(connection.OpenDB(database.string(), 0), reclib::kOk);
    int32_t icon = 0, shops = 0;
    connection.GetIconTable().GetIconID(uint32_t{0}, icon);
    ASSERT_EQ(connection.GetAttribTable().CreateAttrib(icon, "お店", "", 1, 0, shops), reclib::kOk);
    dao::Database* db = nullptr;
    ASSERT_EQ(connection.GetDaoDatabase(db), reclib::kOk);
    ASSERT_TRUE(db);
    db->execute("UPDATE spot SET attrib_id = ? WHERE name = ?", dao::kFailOnError,
                {dao::Value::integer(shops), dao::Value::text("残す点")});
    ASSERT_EQ(connection.CloseDB(), reclib::kOk);
}

// With the band's kind tree holding the keyboard on the spots' root: each kind chosen with the keys
// lists its own spot only, the map shows only that one, and the card opened from the list is that
// spot's; the root lists both again.
void eachKindListsItsOwnSpot(Scenario& s, const ProbeSeen& list, const std::map<std::string, int32_t>& ids) {
    const std::string mapSpots = std::string(torvek::kEventMapSpots) + " ";
    // The kinds follow the root in the tree, in the order they were made.
    const struct {
        const char* kind;
        const char* spot;
    } kinds[] = {{"一般", "消す点"}, {"お店", "残す点"}};
    for (size_t down = 1; down <= std::size(kinds); ++down) {
        SCOPED_TRACE(kinds[down - 1].kind);
        // The tree has the keyboard from the start; after a card it takes it again with a click.
        if (down > 1) focusKindTree(s, list);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        size_t mark = s.run().lines().size();
        std::vector<std::string> keys = {"Home"};
        keys.insert(keys.end(), down, "Down");
        ASSERT_TRUE(s.x().key(keys)) << s.x().error();
        EXPECT_TRUE(s.settlesOn(mapSpots, "1", mark)) << "the map does not show the kind's spot alone: " << s.error();
        EXPECT_EQ(openFirstSpotsCard(s, list, ids), kinds[down - 1].spot) << "the list's first spot: " << s.error();
        mark = s.run().lines().size();
        ASSERT_TRUE(chooseFromMenu(s, "g", "ホーム")) << "ホーム is not offered: " << s.error();
        ASSERT_TRUE(s.run().waitForPrefix(torvek::kEventMapDrawn, mark))
            << "ホーム did not show the map: " << s.error();
        ASSERT_TRUE(s.settle()) << s.error();
    }
    focusKindTree(s, list);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("Home")) << s.x().error();
    EXPECT_TRUE(s.settlesOn(mapSpots, "2", mark)) << s.error();
}

// The two spots in two kinds of a database opened for reading: 消す点 of 一般, 残す点 of お店. A kind
// chosen with the keys in the band's tree lists its own spot only, the map shows only that one, and
// the card opened from the list is that spot's; the root lists both again. Choosing writes nothing:
// the file's bytes are the same at the end.
TEST(TorvekFailureScenario, EachKindOfAReadOnlyDatabaseListsItsOwnSpots) {
    const HomeWithTwoSpots made = onReadOnlyFolder("read-only-kinds", moveTheSecondSpotToANewKind);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const std::map<std::string, int32_t> ids = spotIds(made.database);
    const std::string stored = bytesOf(made.database);
    ASSERT_FALSE(stored.empty());
    Scenario s(torvek_testing::sharedXSession(), torvekOn(made));
    QRect frame;
    ProbeSeen list;
    ASSERT_NO_FATAL_FAILURE(startOnReadOnlyDatabase(s, made.database, frame, list));
    ASSERT_NO_FATAL_FAILURE(eachKindListsItsOwnSpot(s, list, ids));
    EXPECT_TRUE(s.run().running());
    EXPECT_TRUE(bytesOf(made.database) == stored) << "choosing kinds wrote to the read-only database";
    fs::permissions(made.database.parent_path(), kWrite, fs::perm_options::add);
}

// The same two kinds of a database whose disk is full: choosing a kind is a read, so each lists its
// own spot and the map shows it, nothing is said, and the file's bytes are the same at the end (no
// journal is even begun).
TEST(TorvekFailureScenario, EachKindOfADatabaseOnAFullDiskListsItsOwnSpots) {
    SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    const HomeWithTwoSpots made = onSmallDisk(disk);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(moveTheSecondSpotToANewKind(made.database));
    const std::map<std::string, int32_t> ids = spotIds(made.database);
    const std::string stored = bytesOf(made.database);
    ASSERT_FALSE(stored.empty());
    ASSERT_TRUE(disk.fill());
    Scenario s(torvek_testing::sharedXSession(), torvekOn(made));
    fs::path database;
    ProbeSeen list;
    ASSERT_NO_FATAL_FAILURE(listTwoSpots(s, made, database, list));
    ASSERT_NO_FATAL_FAILURE(eachKindListsItsOwnSpot(s, list, ids));
    EXPECT_TRUE(messagesSince(s, 0).empty()) << ::testing::PrintToString(messagesSince(s, 0));
    EXPECT_FALSE(fs::exists(made.database.string() + "-journal")) << "a write was begun";
    EXPECT_TRUE(s.run().running());
    EXPECT_TRUE(bytesOf(made.database) == stored) << "choosing kinds wrote to the database";
}

// A logout (SIGTERM) while the band's kind tree deletes お店, grown to a few thousand spots (each
// batch of the deletion made slow enough to be caught midway): the program ends as closed, every
// spot is still in the file and SQLite finds the file whole.
TEST(TorvekFailureScenario, ASessionsEndWhileAKindIsDeletedLeavesEverySpot) {
    const HomeWithTwoSpots made = homeWithTwoSpots();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(moveTheSecondSpotToANewKind(made.database));
    {
        auto db = dao::Database::open(made.database);
        db->beginTrans();
        for (int i = 0; i < 3000; ++i)
            db->execute(
                "INSERT INTO spot (name, attrib_id, pref_code, longitude, latitude, lock_flag, select_flag, "
                "create_date, update_date) SELECT ?, attrib_id, 13, ?, ?, False, False, 45000, 45000 "
                "FROM attrib WHERE attrib_name = 'お店'",
                dao::kFailOnError,
                {dao::Value::text("店" + std::to_string(i)), dao::Value::integer(503000000 + i * 64),
                 dao::Value::integer(128000000 + i * 64)});
        db->commitTrans();
    }
    const size_t before = spotNames(made.database).size();
    ASSERT_EQ(before, 3002u);
    auto options = torvekOn(made);
    options.environment.emplace_back("TORVEK_TEST_UNIT_STEP_MS", "200");
    Scenario s(torvek_testing::sharedXSession(), options);
    fs::path database;
    ASSERT_NO_FATAL_FAILURE(startOnDatabase(s, made, database));
    ProbeSeen list;
    ASSERT_NO_FATAL_FAILURE(focusList(s, list));
    ASSERT_NO_FATAL_FAILURE(focusKindTree(s, list));
    // The kinds follow the root: お店 is the second.
    ASSERT_TRUE(s.x().key(std::vector<std::string>{"Home", "Down", "Down"})) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    const size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("Delete")) << s.x().error();
    // The unit reads the kind's spots first; 256 of them deleted, it is ended.
    ASSERT_TRUE(s.run().waitForPrefix("unit-step 256/", mark)) << "the deletion did not start: " << s.error();
    ASSERT_EQ(::kill(s.run().pid(), SIGTERM), 0);
    EXPECT_FALSE(s.run().waitFor("no such event"));
    EXPECT_EQ(s.run().endingSignal(), std::nullopt) << "the program crashed";
    EXPECT_EQ(s.run().exitCode(), 0) << "not ended as closed: " << s.error();
    EXPECT_EQ(spotNames(made.database).size(), before) << "the logout left the kind half deleted";
    EXPECT_FALSE(fs::exists(made.database.string() + "-journal")) << "a hot journal was left: " << s.error();
    EXPECT_NO_THROW(dao::repairDatabase(made.database)) << "the file is damaged";
}

// A program ended in the middle of a write of the two spots' database (a process that began
// deleting both and was killed): the next start takes the write back as it opens the file, says so
// with the file, and lists both spots; the start after says nothing.
TEST(TorvekFailureScenario, TheStartAfterAWriteThatDidNotEndSaysItWasTakenBack) {
    const HomeWithTwoSpots made = homeWithTwoSpots();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        auto db = dao::Database::open(made.database);
        db->beginTrans();
        db->execute("DELETE FROM spot", dao::kFailOnError);
        ::_exit(0);  // neither committed nor rolled back
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(fs::exists(made.database.string() + "-journal")) << "the writer left no journal";
    for (int start = 0; start < 2; ++start) {
        Scenario s(torvek_testing::sharedXSession(), torvekOn(made));
        ASSERT_TRUE(s.start()) << s.error();
        const std::string tookBack = torvek::kInterruptedWriteTakenBackMessage;
        if (start == 0) {
            ASSERT_TRUE(answerMessage(s, tookBack, 0)) << "the taken-back write was not told: " << s.error();
            // The report gives the box's lines on one.
            EXPECT_EQ(messagesSince(s, 0), std::vector<std::string>{tookBack + " " + made.database.string()});
        }
        ASSERT_TRUE(s.run().waitForPrefix(std::string(torvek::kEventDatabaseOpen) + " ")) << s.error();
        ASSERT_TRUE(s.settle()) << s.error();
        if (start == 1) {
            EXPECT_TRUE(messagesSince(s, 0).empty()) << ::testing::PrintToString(messagesSince(s, 0));
        }
        EXPECT_EQ(spotNames(made.database), (std::vector<std::string>{"消す点", "残す点"}));
        EXPECT_FALSE(fs::exists(made.database.string() + "-journal"));
        ASSERT_EQ(::kill(s.run().pid(), SIGTERM), 0);
        EXPECT_FALSE(s.run().waitFor("no such event"));
        EXPECT_EQ(s.run().exitCode(), 0);
    }
}

// The card of a spot of a read-only database, スポット › プロパティ with a new name typed and OK: the
// user reads "データベースは編集出来ません", the card still shows the stored name and so does the sheet
// opened again; the file's bytes are the same at the end.
TEST(TorvekFailureScenario, TheCardsPropertySheetOnAReadOnlyDatabaseIsRefused) {
    const std::string typed = "新しい名前";
    ASSERT_TRUE(torvek_testing::sharedXSession().addKeys(typed)) << torvek_testing::sharedXSession().error();
    const HomeWithTwoSpots made = onReadOnlyFolder("read-only-card-database");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const std::map<std::string, int32_t> ids = spotIds(made.database);
    const std::string stored = bytesOf(made.database);
    ASSERT_FALSE(stored.empty());
    Scenario s(torvek_testing::sharedXSession(), torvekOn(made));
    QRect frame;
    ProbeSeen list;
    ASSERT_NO_FATAL_FAILURE(startOnReadOnlyDatabase(s, made.database, frame, list));
    const std::string name = openFirstSpotsCard(s, list, ids);
    ASSERT_FALSE(name.empty()) << "no spot's card opened from the list: " << s.error();
    const auto nameField = cardNameField(s, frame, list, name);
    ASSERT_TRUE(nameField) << "no field showing " << name << " on the card: " << s.error();

    const auto sheetName = openPropertySheet(s, "s");
    ASSERT_TRUE(sheetName) << "no property sheet with its name field: " << s.error();
    ASSERT_TRUE(s.x().key("ctrl+a")) << s.x().error();
    ASSERT_TRUE(s.x().type(typed)) << s.x().error();
    ASSERT_TRUE(s.sync()) << s.error();
    size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().key("Return")) << s.x().error();
    const std::string refusal = "データベースは編集出来ません";
    ASSERT_TRUE(answerMessage(s, refusal, mark)) << "the sheet's OK was not refused: " << s.error();
    EXPECT_EQ(messagesSince(s, mark).size(), 1u) << ::testing::PrintToString(messagesSince(s, mark));
    const auto onCard = s.under(nameField->rect.center());
    ASSERT_TRUE(onCard) << s.error();
    EXPECT_EQ(onCard->text, name);
    const auto again = openPropertySheet(s, "s");
    ASSERT_TRUE(again) << s.error();
    const auto inSheet = s.under(again->rect.center());
    ASSERT_TRUE(inSheet) << s.error();
    EXPECT_EQ(inSheet->text, name) << "the sheet shows a name the database does not hold";
    ASSERT_TRUE(s.x().key("Escape")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    EXPECT_TRUE(s.run().running());

    EXPECT_EQ(spotNames(made.database), (std::vector<std::string>{"消す点", "残す点"}));
    EXPECT_TRUE(bytesOf(made.database) == stored) << "the read-only database was written";
    fs::permissions(made.database.parent_path(), kWrite, fs::perm_options::add);
}

// ---- the saved database at the next start

// A home whose saved database is `data/saved.dbm`: the two spots' database, changed by `spoil`
// (given the file and its folder).
template <class Spoil>
fs::path homeWithSavedDatabase(const std::string& name, Spoil spoil) {
    const HomeWithTwoSpots made = homeWithTwoSpots();
    const fs::path home = torvek_testing::dataRoot() / name;
    fs::remove_all(home);
    fs::copy(made.home, home, fs::copy_options::recursive);
    fs::create_directories(home / "data");
    const fs::path saved = home / "data" / "saved.dbm";
    fs::copy_file(made.database, saved, fs::copy_options::overwrite_existing);
    torvek_program_homes::inHome(home, [] {
        appservices::WriteRegistryString(registry::HKEY_CURRENT_USER, torvek_program_homes::kGeneralKey, "DBmFileName",
                                         "data/saved.dbm");
    });
    spoil(saved, home / "data");
    return home;
}

// Torvek started on a home whose saved database it cannot use as it is: the user reads the same
// message an open by hand gives, with the file named on a line of its own (the user did not choose
// it this time). A damaged file stays closed; a file, or a folder, that cannot be written is opened
// for reading, why it cannot be written is said under the file, and its spots are listed.
TEST(TorvekFailureScenario, ASavedDatabaseThatCannotBeUsedIsToldAtStart) {
    struct Case {
        const char* name;
        void (*spoil)(const fs::path& file, const fs::path& folder);
        const char* message;
        bool opens;
        std::string reason;  // said after the file, on a line of its own
    };
    const Case cases[] = {
        {"truncated", [](const fs::path& file, const fs::path&) { fs::resize_file(file, fs::file_size(file) / 3); },
         "データベースではありません。", false, ""},
        {"read-only-file",
         [](const fs::path& file, const fs::path&) {
             fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                             fs::perm_options::remove);
         },
         "データベースが読み込み専用です。", true, " ファイルに書き込む権限がありません。"},
        {"read-only-folder",
         [](const fs::path&, const fs::path& folder) {
             fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                             fs::perm_options::remove);
         },
         "データベースが読み込み専用です。", true, " ファイルのあるフォルダーに書き込む権限がありません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path home = homeWithSavedDatabase(std::string("home-saved-") + c.name, c.spoil);
        Scenario s(torvek_testing::sharedXSession(), {.program = "Torvek", .home = home});
        ASSERT_TRUE(s.start()) << s.error();
        const auto told = s.run().waitForPrefix(kMessageBoxLine);
        ASSERT_TRUE(told) << "nothing said of the saved database: " << s.error();
        // The line break of the message reads as a blank in the report.
        const std::string start = kMessageBoxLine + c.message + " /";
        EXPECT_EQ(told->event.rfind(start, 0), 0u) << told->event;
        EXPECT_TRUE(told->event.ends_with("/data/saved.dbm" + c.reason)) << told->event;
        ASSERT_TRUE(s.settle()) << s.error();
        ASSERT_TRUE(s.x().key("Return")) << s.x().error();
        ASSERT_TRUE(s.run().waitForPicture(torvek::kEventMapDrawn)) << s.error();
        ASSERT_TRUE(s.settle()) << s.error();
        const fs::path opened = databaseOf(s.run());
        if (!c.opens) {
            EXPECT_TRUE(opened.empty()) << opened;
            EXPECT_TRUE(s.run().running());
            continue;
        }
        EXPECT_EQ(opened.filename(), "saved.dbm");
        // Opened for reading: the band lists its spots and the map shows them. The message came
        // first, so the frame is the program's window shown after it.
        std::optional<QRect> shown;
        for (const auto& line : s.run().lines())
            if (line.event.rfind("window QMainWindow ", 0) == 0) shown = Scenario::seenIn(line.event).rect;
        ASSERT_TRUE(shown) << "no frame window reported";
        const QRect frame = *shown;
        size_t mark = s.run().lines().size();
        ASSERT_TRUE(s.x().click(QPoint(frame.left() + 60, frame.top() + frame.height() * 2 / 3))) << s.x().error();
        const auto listLine = s.run().waitForPrefix("focus QTableView ", mark);
        ASSERT_TRUE(listLine) << s.error();
        focusKindTree(s, Scenario::seenIn(listLine->event));
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        mark = s.run().lines().size();
        ASSERT_TRUE(s.x().key(std::vector<std::string>{"Down", "Down", "Home"})) << s.x().error();
        EXPECT_TRUE(s.settlesOn(std::string(torvek::kEventMapSpots) + " ", "2", mark)) << s.error();
        EXPECT_TRUE(s.run().running());
    }
}

// ---- undo from the map

// The band list's first row clicked, then Del: one of the two spots is gone from the database.
void deleteFirstRowWithDel(Scenario& s, const ProbeSeen& list, const fs::path& database) {
    const size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().click(list.rect.topLeft() + QPoint(40, 32))) << s.x().error();
    ASSERT_TRUE(s.run().waitForPrefix("focus QTableView ", mark)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("Delete")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_EQ(spotNames(database).size(), 1u) << "Del in the band's list deleted nothing";
}

// A spot deleted with Del in the database band's list; then the map takes the keyboard (a click
// with the select tool where the spot was) and Ctrl+Z brings the spot back to the database.
TEST(TorvekFailureScenario, CtrlZOnTheMapTakesBackADeletionInTheBand) {
    const HomeWithTwoSpots made = homeWithTwoSpots();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    Scenario s(torvek_testing::sharedXSession(), torvekOn(made));
    fs::path database;
    ProbeSeen list;
    ASSERT_NO_FATAL_FAILURE(listTwoSpots(s, made, database, list));

    ASSERT_NO_FATAL_FAILURE(deleteFirstRowWithDel(s, list, database));

    // The select tool, and a click where the map opened (the spot deleted was there).
    const auto map = selectToolOnMap(s);
    ASSERT_TRUE(map) << s.error();
    ASSERT_TRUE(s.x().click(map->center())) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().key("ctrl+z")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    std::vector<std::string> names = spotNames(database);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"残す点", "消す点"})) << "Ctrl+Z on the map took nothing back";
    EXPECT_TRUE(s.run().running());
}

// The same deletion taken back with the keyboard in the info pane, the chip window over the map:
// Undo is the frame's command there as well.
TEST(TorvekFailureScenario, CtrlZInTheInfoPaneTakesBackADeletionInTheBand) {
    const HomeWithTwoSpots made = homeWithTwoSpots();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    Scenario s(torvek_testing::sharedXSession(), torvekOn(made));
    fs::path database;
    ProbeSeen list;
    ASSERT_NO_FATAL_FAILURE(listTwoSpots(s, made, database, list));

    ASSERT_NO_FATAL_FAILURE(deleteFirstRowWithDel(s, list, database));

    size_t mark = s.run().lines().size();

    mark = s.run().lines().size();
    ASSERT_TRUE(chooseFromMenu(s, "v", "インフォチップ")) << s.error();
    const auto shown = s.run().waitForPrefix("window QDialog ", mark);
    ASSERT_TRUE(shown) << "the info pane was not shown: " << s.error();
    const ProbeSeen seen = Scenario::seenIn(shown->event);
    ASSERT_EQ(seen.name, "インフォチップ") << shown->event;
    const QRect pane = seen.rect;
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.x().click(pane.center())) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    // The keyboard is in the pane: the last widget to take it lies inside it.
    std::optional<ProbeSeen> focused;
    for (size_t i = mark; i < s.run().lines().size(); ++i)
        if (s.run().lines()[i].event.rfind("focus ", 0) == 0) focused = Scenario::seenIn(s.run().lines()[i].event);
    ASSERT_TRUE(focused) << "nothing took the keyboard";
    ASSERT_TRUE(pane.contains(focused->rect.center()))
        << "the keyboard is not in the info pane: " << focused->className;
    ASSERT_TRUE(s.x().key("ctrl+z")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();
    std::vector<std::string> names = spotNames(database);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"残す点", "消す点"})) << "Ctrl+Z in the info pane took nothing back";
    EXPECT_TRUE(s.run().running());
}

}  // namespace torvek_failure_scenarios
