#pragma once
// What Torvek's edit scenarios share: a home with a database of two spots, the program started on
// it with the database band listing both, the menus and the map driven by real input, and what the
// program keeps read back from its database.
#include "testing/desktop/scenario.h"
#include "testing/small_disk.h"

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace torvek_edit_scenarios {

// A copy of the sample home opening on the map with the database band (made once), and a database
// of two spots made afresh beside it, which the program opens in place: "消す点" where the map
// opens and "残す点" a little east of it.
struct HomeWithTwoSpots {
    std::filesystem::path home, database;
};
HomeWithTwoSpots homeWithTwoSpots();
// Torvek on that home, opening the two spots' database named on its command line.
torvek_testing::ProgramRun::Options torvekOn(const HomeWithTwoSpots& made);
// The two spots' database moved onto the small disk, the home beside it as it was.
HomeWithTwoSpots onSmallDisk(const torvek_testing::SmallDisk& disk);

// The user database the program reported open.
std::filesystem::path databaseOf(const torvek_testing::ProgramRun& run);

// Chooses the command of the menu of `mnemonic` whose text starts with `start`, by the keyboard;
// false when the menu does not offer it enabled (the menu is closed again then).
bool chooseFromMenu(torvek_testing::Scenario& s, const std::string& mnemonic, const std::string& start);
// The map's shortcut menu at `at` (a right click), its command starting with `start` chosen by the
// keyboard; false when it is not offered.
bool chooseFromShortcutMenu(torvek_testing::Scenario& s, QPoint at, const std::string& start);
// The start of a report line that tells a message box shown.
extern const std::string kMessageBoxLine;
// The message boxes the program showed since line `from`, by their texts.
std::vector<std::string> messagesSince(torvek_testing::Scenario& s, size_t from);
// Waits for a message box whose text starts with `start` after line `from` and closes it with `key`;
// false when none came.
bool answerMessage(torvek_testing::Scenario& s, const std::string& start, size_t from,
                   const std::string& key = "Return");
// A click into the map, which takes the keyboard: the map's rectangle on the screen.
std::optional<QRect> clickMap(torvek_testing::Scenario& s, QPoint at);
// The map right of the band clicked, and 図形 › 選択 chosen: the map's rectangle; nothing when either
// did not happen.
std::optional<QRect> selectToolOnMap(torvek_testing::Scenario& s);
// The first of `points` where the widget under the pointer passes `wanted`.
template <class Wanted>
std::optional<torvek_testing::ProbeSeen> findUnder(torvek_testing::Scenario& s, const std::vector<QPoint>& points,
                                                   Wanted wanted) {
    for (const QPoint& at : points) {
        const auto seen = s.under(at);
        if (!seen) return std::nullopt;
        if (wanted(*seen)) return seen;
    }
    return std::nullopt;
}

// The names of the spots of a database, in id order.
std::vector<std::string> spotNames(const std::filesystem::path& database);
// The kinds of a database, in table order.
std::vector<std::string> kindNames(const std::filesystem::path& database);
// A spot row's texts by column; a null column reads as empty.
std::map<std::string, std::string> spotTexts(const std::filesystem::path& database, int32_t id);
// The id of each spot of a database by its name.
std::map<std::string, int32_t> spotIds(const std::filesystem::path& database);
bool isTextBox(const torvek_testing::ProbeSeen& seen);
// The name field of the card shown right of the band's `list` in the frame `frame`: the highest text
// box showing `name` in the card's upper left.
std::optional<torvek_testing::ProbeSeen> cardNameField(torvek_testing::Scenario& s, const QRect& frame,
                                                       const torvek_testing::ProbeSeen& list, const std::string& name);

// Whether the Edit menu offers 削除 enabled (the menu is closed again).
std::optional<bool> deleteOffered(torvek_testing::Scenario& s);
// The program started on `made`'s database with the frame holding the keyboard and the map drawn:
// the database the program opened (the home's last one opens first).
void startOnDatabase(torvek_testing::Scenario& s, const HomeWithTwoSpots& made, std::filesystem::path& database);
// A click on the band's list at the frame's lower left: the list as the probe saw it take the focus.
void focusList(torvek_testing::Scenario& s, torvek_testing::ProbeSeen& list);
// A click on the kind tree, just above the band's list, and the tree has the focus.
void focusKindTree(torvek_testing::Scenario& s, const torvek_testing::ProbeSeen& list);
// The card of the band list's first spot opened from the list's shortcut menu (カードで開く): the
// spot's name; empty when no spot's card came.
std::string openFirstSpotsCard(torvek_testing::Scenario& s, const torvek_testing::ProbeSeen& list,
                               const std::map<std::string, int32_t>& ids);
// The spot property sheet of the command プロパティ chosen from the menu of `mnemonic`: its name
// field, which has the keyboard; nothing when no sheet came or no text box took the focus.
std::optional<torvek_testing::ProbeSeen> openPropertySheet(torvek_testing::Scenario& s, const std::string& mnemonic);
// The program started on the two spots' database with the frame holding the keyboard, the band's
// kind tree on the spots' root so that its list shows both spots (and so does the map): the
// database the program opened, and the list as the probe saw it take the focus.
void listTwoSpots(torvek_testing::Scenario& s, const HomeWithTwoSpots& made, std::filesystem::path& database,
                  torvek_testing::ProbeSeen& list);

}  // namespace torvek_edit_scenarios
