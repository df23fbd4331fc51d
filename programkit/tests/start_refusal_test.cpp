// Every program of the suite started on a home it cannot use: one this user may not read (run as an
// ordinary user, the home's folder closed to them) and one on a read-only disk. Each program ends
// with 1 after one message that names the folder and the reason and gives advice that fits it: not
// a registration that is missing from a home that has it, not a lock file's name spelled for the
// file system, not a user who could write where nobody can.
#include "platform/ui/message_box.h"
#include "testing/data_root.h"
#include "testing/ordinary_user.h"
#include "testing/program/program_checks.h"
#include "testing/program/program_run.h"
#include "testing/small_disk.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using torvek_testing::copyReadableSampleHome;
using torvek_testing::modesBelow;
using torvek_testing::ownerMayWrite;
using torvek_testing::ProgramRun;

const char* const kPrograms[] = {"Torvek", "NavPilot",   "DevSync",      "LinkOpen",
                                 "Glance", "ChartSetup", "ChartSetupCE", "ContentSetup"};
// LinkOpen takes no single-instance lock: on a read-only home it shows its dialog.
const char* const kLockingPrograms[] = {"Torvek",     "NavPilot",     "DevSync",     "Glance",
                                        "ChartSetup", "ChartSetupCE", "ContentSetup"};

// The program on `home` as it is (not copied) until it ends; its message boxes, as they were shown.
std::vector<std::string> messagesOfRunOn(const std::string& program, const fs::path& home, ProgramRun& run) {
    EXPECT_TRUE(run.start()) << run.error();
    EXPECT_FALSE(run.waitFor("(never reported)"));
    EXPECT_EQ(run.exitCode(), 1) << run.error();
    const std::string box = std::string(ui::kEventMessageBox) + " ";
    std::vector<std::string> messages;
    for (const auto& line : run.lines())
        if (line.event.starts_with(box)) messages.push_back(line.event.substr(box.size()));
    return messages;
}

ProgramRun::Options on(const std::string& program, const fs::path& home) {
    return {.program = program, .environment = {{"TORVEK_HOME", home.string()}}};
}

// A report line has the box's line breaks as spaces.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(StartRefusal, AHomeThisUserCannotReadIsSaidToBeRefusedByEveryProgram) {
    TORVEK_RUN_AS_ORDINARY_USER();
    // Another user's home of mode 700 is, to this user, a folder it may not enter; so is a home in
    // such a folder, which cannot even be seen to be there. The folder named is the one that refuses.
    struct Case {
        fs::path home;
        fs::path closed;
    };
    const fs::path closedParent = torvek_testing::dataRoot() / "closed-parent";
    const Case cases[] = {{torvek_testing::dataRoot() / "closed-home", torvek_testing::dataRoot() / "closed-home"},
                          {closedParent / "home", closedParent}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home.string());
        const fs::path& home = c.home;
        copyReadableSampleHome(home);
        fs::permissions(c.closed, fs::perms::none);
        if (::access((home / "config").c_str(), F_OK) == 0) {
            fs::permissions(c.closed, fs::perms::owner_all);
            GTEST_SKIP() << "this user passes every permission check";
        }
        for (const char* program : kPrograms) {
            SCOPED_TRACE(program);
            ProgramRun run(on(program, home));
            const std::vector<std::string> said = messagesOfRunOn(program, home, run);
            ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
            const std::string& text = said[0];
            EXPECT_TRUE(contains(text, c.closed.string() + " を読めません。")) << text;
            EXPECT_TRUE(contains(text, "アクセスが許されていません")) << text;
            EXPECT_TRUE(contains(text, "読めるユーザー")) << text;
            EXPECT_FALSE(contains(text, "登録情報がありません")) << text;
            EXPECT_FALSE(contains(text, "見つかりません")) << text;
        }
        fs::permissions(c.closed, fs::perms::owner_all);
        EXPECT_FALSE(fs::exists(home / "run")) << "a refused start made folders in the home";
    }
}

TEST(StartRefusal, AHomeOnAReadOnlyDiskNamesTheRunFolderAndAdvisesAnotherHome) {
    for (const bool usedBefore : {false, true}) {
        for (const char* program : kLockingPrograms) {
            SCOPED_TRACE(std::string(program) + (usedBefore ? ", its run folder made by an earlier start" : ""));
            torvek_testing::SmallDisk disk(std::string("read-only-") + program + (usedBefore ? "-used" : ""),
                                           {.size = "16m"});
            if (!disk.mounted()) GTEST_SKIP() << "a read-only disk needs root to mount it";
            const fs::path home = disk.dir() / "home";
            fs::copy(torvek_testing::sampleHome(), home, fs::copy_options::recursive);
            fs::remove_all(home / "run");
            if (usedBefore) {
                fs::create_directory(home / "run");
                fs::permissions(home / "run", fs::perms::owner_all);
            }
            ASSERT_TRUE(disk.remountReadOnly());
            ProgramRun run(on(program, home));
            const std::vector<std::string> said = messagesOfRunOn(program, home, run);
            ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
            const std::string& text = said[0];
            EXPECT_TRUE(contains(text, (home / "run").string() + " 読み込み専用の場所です。")) << text;
            EXPECT_TRUE(contains(text, "TORVEK_HOME")) << text;
            EXPECT_TRUE(contains(text, "どのユーザーも書き込めない")) << text;
            EXPECT_FALSE(contains(text, "書き込めるユーザーで")) << text;
            EXPECT_FALSE(contains(text, "%")) << "a file name spelled for the file system: " << text;
            EXPECT_FALSE(contains(text, "lock-")) << text;
        }
    }
}

// A home of this user's own, used before (its run folder made) and made read-only by its owner
// (chmod -R a-w): every locking program refuses it with the folder that is read-only and says so,
// and leaves every mode below the home as the owner set it.
TEST(StartRefusal, AUsersOwnReadOnlyHomeIsToldReadOnlyAndKeepsItsModes) {
    TORVEK_RUN_AS_ORDINARY_USER();
    for (const char* program : kLockingPrograms) {
        SCOPED_TRACE(program);
        const fs::path home = torvek_testing::dataRoot() / (std::string("own-read-only-") + program);
        copyReadableSampleHome(home);
        fs::create_directory(home / "run");
        fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
        ownerMayWrite(home, false);
        if (::access(home.c_str(), W_OK) == 0) {
            ownerMayWrite(home, true);
            GTEST_SKIP() << "this user passes every permission check";
        }
        const std::map<fs::path, fs::perms> before = modesBelow(home);
        ProgramRun run(on(program, home));
        const std::vector<std::string> said = messagesOfRunOn(program, home, run);
        EXPECT_EQ(modesBelow(home), before) << "a mode the owner set was changed";
        ownerMayWrite(home, true);
        ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
        const std::string& text = said[0];
        EXPECT_TRUE(contains(text, (home / "run").string() + " 読み取り専用になっています。")) << text;
        EXPECT_TRUE(contains(text, "書き込めるようにする")) << text;
        EXPECT_FALSE(contains(text, "書き込めるユーザーで")) << text;
        EXPECT_FALSE(contains(text, "%")) << "a file name spelled for the file system: " << text;
        EXPECT_FALSE(contains(text, "lock-")) << text;
    }
}

// The installers keep their lists in the machine part of the store: one whose folder this user may
// not write says so at the start with the folder and why, and the program goes on.
TEST(StartRefusal, TheInstallersNameTheStoreFolderTheyCannotWriteAndWhy) {
    TORVEK_RUN_AS_ORDINARY_USER();
    for (const char* program : {"ChartSetup", "ContentSetup"}) {
        SCOPED_TRACE(program);
        const fs::path home = torvek_testing::dataRoot() / (std::string(program) + "-home");
        copyReadableSampleHome(home);
        fs::permissions(home / "config", fs::perms::owner_read | fs::perms::owner_exec);
        if (::access((home / "config").c_str(), W_OK) == 0) {
            fs::permissions(home / "config", fs::perms::owner_all);
            GTEST_SKIP() << "this user passes every permission check";
        }
        ProgramRun run(on(program, home));
        ASSERT_TRUE(run.start()) << run.error();
        const auto box = run.waitForPrefix(std::string(ui::kEventMessageBox) + " ");
        ASSERT_TRUE(box) << run.error();
        EXPECT_TRUE(contains(box->event, "Administrator権限")) << box->event;
        EXPECT_TRUE(contains(box->event, (home / "config").string() + " アクセスが許されていません。")) << box->event;
        ASSERT_TRUE(run.waitFor("shown")) << run.error();
        EXPECT_TRUE(run.running());
        ::kill(run.pid(), SIGTERM);
        EXPECT_FALSE(run.waitFor("(never reported)"));
        fs::permissions(home / "config", fs::perms::owner_all);
    }
}

}  // namespace
