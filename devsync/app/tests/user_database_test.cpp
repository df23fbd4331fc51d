// Opening the user's database: the engine's results, the messages and the recent list; the
// database page's rules over the same engine.
#include "devsync/app/devsync_settings.h"
#include "devsync/app/user_database.h"

#include "platform/ui/message_box.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace devsync;
using Paths = std::vector<std::string>;

// An engine that answers a given result and writes down the calls.
struct ScriptedEngine final : UserDatabaseEngine {
    bool open = false;
    int32_t result = 0;
    std::vector<std::string> calls;
    bool IsDBOpen() override { return open; }
    bool CloseDB() override {
        calls.push_back("close");
        const bool was = open;
        open = false;
        return was;
    }
    int32_t OpenDB(const std::string& path) override {
        calls.push_back("open " + path);
        if (result == 0) open = true;
        return result;
    }
};

struct UserDatabaseMessages {
    std::vector<ui::MessageBoxRequest> shown;
    UserDatabaseMessages() {
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
            shown.push_back(r);
            return ui::IDOK;
        });
    }
    ~UserDatabaseMessages() { ui::setMessageBoxHook({}); }
    Paths texts() const {
        Paths out;
        for (const auto& r : shown) out.push_back(r.text);
        return out;
    }
};

TEST(OpenUserDatabase, ClosesTheOpenOneAndPutsTheNewOneFirst) {
    UserDatabaseMessages messages;
    ScriptedEngine engine;
    engine.open = true;
    RecentDatabaseList recent;
    recent.Add("/d/new.dbm");
    recent.Add("/d/old.dbm");
    EXPECT_TRUE(OpenUserDatabase(engine, recent, "/d/new.dbm"));
    EXPECT_EQ(engine.calls, (Paths{"close", "open /d/new.dbm"}));
    EXPECT_EQ(recent.entries(), (Paths{"/d/new.dbm", "/d/old.dbm"}));
    EXPECT_TRUE(messages.shown.empty());

    // Nothing open: nothing closed.
    ScriptedEngine idle;
    EXPECT_TRUE(OpenUserDatabase(idle, recent, "/d/old.dbm"));
    EXPECT_EQ(idle.calls, (Paths{"open /d/old.dbm"}));
}

// Each text names the file; a file that cannot be written also says why (here: its permissions).
TEST(OpenUserDatabase, AFailureShowsItsTextAndDropsEveryEqualEntry) {
    struct Case {
        int32_t result;
        const char* text;  // null: nothing shown
        const char* reason;  // the line after the file, when there is one
    };
    const Case cases[] = {
        {1, "一般エラー", nullptr},
        {0x10000001, "データベースではありません", nullptr},
        {0x10000003, "データベースが読み込み専用です", "ファイルに書き込む権限がありません。"},
        {0x10000004, "データベースが排他オープン出来ません", nullptr},
        {0x10000002, nullptr, nullptr},
        {-1, nullptr, nullptr},
    };
    // The path names a file that is there (a missing one is told apart below).
    const std::string held = (torvek_testing::dataRoot() / "held.dbm").string();
    std::ofstream(held) << "not a database";
    for (const Case& c : cases) {
        UserDatabaseMessages messages;
        ScriptedEngine engine;
        engine.result = c.result;
        // The engine's read-only answer is for a file nobody may write.
        std::filesystem::permissions(
            held, c.reason ? std::filesystem::perms::owner_read
                           : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        // The profile may hold the same path twice (written by hand or by an older version).
        CDevSyncApp app;
        app.InitProfile();
        app.WriteProfileString(kRecentSection, "DBMFile1", held);
        app.WriteProfileString(kRecentSection, "DBMFile2", "/d/other.dbm");
        app.WriteProfileString(kRecentSection, "DBMFile3", held);
        app.recent.Load(app);
        ASSERT_EQ(app.recent.entries().size(), 3u);
        EXPECT_FALSE(OpenUserDatabase(engine, app.recent, held)) << c.result;
        EXPECT_EQ(app.recent.entries(), (Paths{"/d/other.dbm"})) << c.result;
        const std::string told =
            c.text ? std::string(c.text) + "\n" + held + (c.reason ? std::string("\n") + c.reason : "") : "";
        EXPECT_EQ(messages.texts(), c.text ? Paths{told} : Paths{}) << c.result;
    }
    std::filesystem::permissions(held, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A database that is not there at all is named, and leaves the recent list.
    UserDatabaseMessages messages;
    ScriptedEngine engine;
    engine.result = 0x10000001;
    RecentDatabaseList recent;
    recent.Add("/d/gone.dbm");
    EXPECT_FALSE(OpenUserDatabase(engine, recent, "/d/gone.dbm"));
    EXPECT_EQ(messages.texts(), Paths{std::string(kDatabaseMissingText) + "\n/d/gone.dbm"});
    EXPECT_TRUE(recent.entries().empty());
}

TEST(CloseUserDatabase, AnswersWhetherOneWasOpen) {
    ScriptedEngine engine;
    EXPECT_FALSE(CloseUserDatabase(engine));
    EXPECT_TRUE(engine.calls.empty());
    engine.open = true;
    EXPECT_TRUE(CloseUserDatabase(engine));
    EXPECT_FALSE(engine.open);
}

TEST(DatabasePageModel, RefusesAnEmptyPathAndClearsThePathOfAFailedOpen) {
    UserDatabaseMessages messages;
    ScriptedEngine engine;
    RecentDatabaseList recent;
    recent.Add("/d/b.dbm");
    recent.Add("/d/a.dbm");
    DatabasePageModel page(engine, recent);

    EXPECT_FALSE(page.Next());
    EXPECT_EQ(messages.texts(), (Paths{"ファイル名が設定されていません"}));
    EXPECT_TRUE(engine.calls.empty());

    page.ChooseRecent(1);
    EXPECT_EQ(page.path(), "/d/b.dbm");
    engine.result = 0x10000004;
    EXPECT_FALSE(page.Next());
    EXPECT_EQ(page.path(), "");
    EXPECT_EQ(page.RecentEntries(), (Paths{"/d/a.dbm"}));
    EXPECT_EQ(messages.texts().back(), "データベースが排他オープン出来ません\n/d/b.dbm");

    page.SetPath("/d/c.dbm");
    engine.result = 0;
    EXPECT_TRUE(page.Next());
    EXPECT_EQ(page.path(), "/d/c.dbm");
    EXPECT_EQ(page.RecentEntries(), (Paths{"/d/c.dbm", "/d/a.dbm"}));

    page.EnterForward();
    EXPECT_EQ(page.path(), "");
}

}  // namespace
