// Pasting on Torvek's map as a person does: text copied in another program of the desktop, then
// Edit › Paste, with a spot database open; the map shows the text where it was looking, and the
// database holds the new spot.
#include "testing/data_root.h"
#include "testing/desktop/scenario.h"
#include "testing/desktop/shared_session.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "reclib/mwdb_interface.h"
#include "torvek/app/program/torvek_app.h"
#include "program_homes.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using torvek_testing::ProbeSeen;
using torvek_testing::ProgramRun;
using torvek_testing::Scenario;

const fs::path kSampleHome = TORVEK_SAMPLE_HOME;

// Where among them the paste command is; nothing when it is not enabled.
std::optional<size_t> pasteCommand(const std::vector<std::string>& commands) {
    const auto at = std::find_if(commands.begin(), commands.end(),
                                 [](const std::string& text) { return text.rfind("貼り付け", 0) == 0; });
    if (at == commands.end()) return std::nullopt;
    return static_cast<size_t>(at - commands.begin());
}

// The records of a spot database: its spots and its drawn objects (texts among them).
int64_t recordsIn(const fs::path& database) {
    auto db = dao::Database::open(database, false, true);
    int64_t count = 0;
    for (const char* table : {"spot", "object"})
        count += db->openRecordset(std::string("SELECT COUNT(*) FROM ") + table, dao::kOpenSnapshot)->value(0).toInt64();
    return count;
}

int differingPixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

TEST(TorvekPasteScenario, TextCopiedInAnotherProgramIsPastedOnTheMapAsATextSpot) {
    const fs::path home = torvek_program_homes::homeShowingStartPage(kSampleHome, 0);
    const fs::path database = torvek_testing::dataRoot() / "paste-spots.dbm";
    {
        reclib::CMWDBInterface maker;
        ASSERT_EQ(maker.CreateDB(database.string()), reclib::kOk);
        maker.CloseDB();
    }
    Scenario s(torvek_testing::sharedXSession(),
               {.program = "Torvek", .arguments = {database.string()}, .home = home});
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitForPrefix(std::string(torvek::kEventDatabaseOpen) + " " + database.string())) << s.error();
    ASSERT_TRUE(s.run().waitForPicture(torvek::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();

    // A click on the map makes it the view the Edit menu works on.
    const QRect frame = s.frame().rect;
    size_t mark = s.run().lines().size();
    ASSERT_TRUE(s.x().click(frame.center() + QPoint(frame.width() / 8, 0))) << s.x().error();
    const auto focused = s.run().waitForPrefix("focus ", mark);
    ASSERT_TRUE(focused) << s.error();
    const QRect map = Scenario::seenIn(focused->event).rect;
    ASSERT_TRUE(s.settle()) << s.error();
    const QRect around(map.center() - QPoint(180, 80), QSize(360, 160));
    const QImage before = s.x().grab(around);
    ASSERT_EQ(recordsIn(database), 0);

    // Nothing on the clipboard: Edit › Paste is grey.
    ASSERT_TRUE(s.x().key("alt+e")) << s.x().error();
    auto menu = s.next("menu ");
    ASSERT_TRUE(menu) << s.error();
    EXPECT_FALSE(pasteCommand(Scenario::menuTexts(menu->event))) << menu->event;
    ASSERT_TRUE(s.x().key("Escape")) << s.x().error();
    ASSERT_TRUE(s.settle()) << s.error();

    // Another program copies a text.
    ProgramRun copier({.program = "clipboard_owner",
                       .arguments = {"text", "貼り付けた地点"},
                       .environment = {{"DISPLAY", s.x().display()}, {"QT_QPA_PLATFORM", "xcb"}}});
    ASSERT_TRUE(copier.start()) << copier.error();
    ASSERT_TRUE(copier.waitFor("clipboard-owned")) << copier.error();

    // Edit › Paste is there now, and chosen.
    ASSERT_TRUE(s.x().key("alt+e")) << s.x().error();
    menu = s.next("menu ");
    ASSERT_TRUE(menu) << s.error();
    const auto paste = pasteCommand(Scenario::menuTexts(menu->event));
    ASSERT_TRUE(paste) << menu->event;
    std::vector<std::string> keys(*paste, "Down");
    keys.push_back("Return");
    ASSERT_TRUE(s.x().key(keys)) << s.x().error();
    const auto chosen = s.next("action ");
    ASSERT_TRUE(chosen) << s.error();
    EXPECT_EQ(chosen->event.rfind("action 貼り付け", 0), 0u) << chosen->event;
    ASSERT_TRUE(s.settle()) << s.error();
    ASSERT_TRUE(s.settle()) << s.error();

    // The text shows in the middle of the map, and the database holds the spot.
    const QImage after = s.x().grab(around);
    EXPECT_GT(differingPixels(before, after), 300) << "the map did not change where it was looking";
    EXPECT_EQ(recordsIn(database), 1);
    EXPECT_TRUE(s.run().running());
    EXPECT_TRUE(copier.running());
}

}  // namespace
