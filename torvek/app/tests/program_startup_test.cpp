// The built programs started as a user starts them, on homes that are copies of another, missing,
// empty or damaged: a copy works on its own files and leaves the original's alone; a start that
// cannot go on shows why and ends with a failure code, making nothing in the home; a user's first
// start on the XDG folders installs the build's registrations there.
#include "platform/paths/data_root.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "program_homes.h"
#include "programkit/program_home.h"
#include "reclib/exclusive_ctrl.h"
#include "sample/sample_home.h"
#include "testing/data_root.h"
#include "testing/ordinary_user.h"
#include "testing/program/program_run.h"
#include "testing/scoped_env.h"
#include "torvek/app/program/torvek_app.h"
#include "torvek/app/webview/web_view.h"

#include <gtest/gtest.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using torvek_program_homes::inHome;
using torvek_program_homes::kGeneralKey;
using torvek_testing::ProgramRun;

const fs::path kSampleHome = TORVEK_SAMPLE_HOME;
const fs::path kBuildStore = fs::path(TORVEK_SEED_DIR) / "config" / paths::kMachineStoreFile;

constexpr const char* kRecentKey = "Software\\Quarrow Corporation\\Torvek\\5.0\\Torvek\\Recent DBmFile List";


std::string storedText(const fs::path& home, const char* keyPath, const char* name) {
    std::string text = "<none>";
    inHome(home, [&] {
        registry::Key key;
        if (registry::openKey(registry::HKEY_CURRENT_USER, keyPath, registry::KEY_READ, key) == registry::ERROR_SUCCESS)
            key.getString(name, text);
    });
    return text;
}

void storeText(const fs::path& home, const char* keyPath, const char* name, const std::string& text) {
    inHome(home, [&] {
        registry::Key key;
        ASSERT_EQ(registry::createKey(registry::HKEY_CURRENT_USER, keyPath, registry::KEY_WRITE, key),
                  registry::ERROR_SUCCESS);
        ASSERT_EQ(key.setString(name, text), registry::ERROR_SUCCESS);
    });
}

std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs until the child ends by itself.
void waitForEnd(ProgramRun& run) {
    EXPECT_FALSE(run.waitFor("no such event"));
    EXPECT_TRUE(run.exitCode().has_value()) << run.error();
}

TEST(ProgramStartup, ACopiedHomeOpensAndWritesItsOwnDatabaseAndLeavesTheOriginalAlone) {
    // The original is a copy of the build's sample home, so the build's own stays as it is.
    const fs::path original = torvek_testing::dataRoot() / "original";
    fs::copy(kSampleHome, original, fs::copy_options::recursive);
    const fs::path relative = fs::path("data/Databases") / torvek_sample::kSampleDatabaseName;
    const fs::path originalDatabase = original / relative;

    struct Case {
        const char* what;
        std::string stored;  // the original's database as its user store names it
    };
    const Case cases[] = {
        {"stored as this build stores it", relative.string()},
        {"stored by an older build: absolute, into the original", originalDatabase.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storeText(original, kGeneralKey, "DBmFileName", c.stored);
        storeText(original, kRecentKey, "DBmFile1", c.stored);
        const std::string originalStore = fileBytes(original / "config" / paths::kUserStoreFile);
        const std::string originalBytes = fileBytes(originalDatabase);

        ProgramRun run({.program = "Torvek", .home = original});
        ASSERT_TRUE(run.start()) << run.error();
        const fs::path own = run.home() / relative;
        ASSERT_TRUE(run.waitFor(std::string(torvek::kEventDatabaseOpen) + " " + own.string())) << run.error();
        ASSERT_TRUE(run.waitFor(torvek::kEventWindowShown)) << run.error();
        // The program holds its own database for its use; the original is free.
        inHome(run.home(), [&] {
            reclib::CExclusiveCtrl probe;
            EXPECT_EQ(probe.Register(own), 0);
            EXPECT_EQ(probe.Register(originalDatabase), 1);
        });
        run.end();

        // The copy was the original's bytes; opening stamps the database's last use into it.
        EXPECT_NE(fileBytes(own), originalBytes) << "the run wrote its own database";
        EXPECT_EQ(fileBytes(originalDatabase), originalBytes);
        EXPECT_EQ(fileBytes(original / "config" / paths::kUserStoreFile), originalStore);
        // Kept for the next start relative to the home, so a copy of this copy works on its own too.
        EXPECT_EQ(storedText(run.home(), kGeneralKey, "DBmFileName"), relative.string());
        EXPECT_EQ(storedText(run.home(), kRecentKey, "DBmFile1"), relative.string());
    }
}

// A start that cannot go on: the message names what is missing and what to do, the program ends
// with a failure code, and the home is left as it was.
TEST(ProgramStartup, AStartThatCannotGoOnSaysWhyAndEndsWithAFailure) {
    const fs::path nowhere = torvek_testing::dataRoot() / "nowhere";
    const fs::path damaged = torvek_testing::dataRoot() / "damaged";
    fs::copy(kSampleHome, damaged, fs::copy_options::recursive);
    const fs::path damagedStore = damaged / "config" / paths::kMachineStoreFile;
    std::ofstream(damagedStore, std::ios::app) << "not a line of the store\n";
    const std::string damagedBytes = fileBytes(damagedStore);
    // A sound machine store that does not register the folder object and the database engine.
    const fs::path unregistered = torvek_testing::dataRoot() / "unregistered";
    fs::copy(kSampleHome, unregistered, fs::copy_options::recursive);
    inHome(unregistered, [] {
        for (const char* progId : {"qRC.Torvek.TorvekFolderObject.5", "RecGrid.DBMEngineCtrl.1"})
            ASSERT_EQ(registry::deleteTree(registry::HKEY_CLASSES_ROOT, progId), registry::ERROR_SUCCESS) << progId;
    });
    // A runtime folder that cannot be made: the single-instance lock cannot be taken at all.
    const fs::path blocked = torvek_testing::dataRoot() / "blocked";
    fs::copy(kSampleHome, blocked, fs::copy_options::recursive);
    fs::remove_all(blocked / "run");
    std::ofstream(blocked / "run") << "a file where the runtime folder belongs\n";

    struct Case {
        const char* what;
        const char* program;
        fs::path home;  // copied for the child; empty gives an empty home
        std::vector<std::pair<std::string, std::string>> environment;
        std::vector<std::string> said;                       // parts of the message
        std::function<void(const ProgramRun&)> leftAsItWas;  // checked after the end, when given
    };
    const auto nothingMade = [&](const ProgramRun&) { EXPECT_FALSE(fs::exists(nowhere)); };
    const auto stillEmpty = [](const ProgramRun& run) { EXPECT_TRUE(fs::is_empty(run.home())); };
    const auto storeKept = [&](const ProgramRun& run) {
        EXPECT_EQ(fileBytes(run.home() / "config" / paths::kMachineStoreFile), damagedBytes);
    };
    const auto runKept = [](const ProgramRun& run) { EXPECT_TRUE(fs::is_regular_file(run.home() / "run")); };
    // A file named as the home: there, only not a folder.
    const fs::path aFile = torvek_testing::dataRoot() / "home-that-is-a-file.txt";
    std::ofstream(aFile) << "not a home\n";
    const auto fileKept = [&](const ProgramRun& run) {
        EXPECT_EQ(fileBytes(aFile), "not a home\n");
        EXPECT_EQ(run.lines().front().event.find("見つかりません"), std::string::npos) << "told missing";
    };
    const Case cases[] = {
        {"a home that is a file",
         "Torvek",
         {},
         {{"TORVEK_HOME", aFile.string()}},
         {aFile.string(), "TORVEK_HOME", "フォルダではありません"},
         fileKept},
        {"a home that is not there",
         "Torvek",
         {},
         {{"TORVEK_HOME", nowhere.string()}},
         {nowhere.string(), "TORVEK_HOME", "見つかりません"},
         nothingMade},
        {"an empty home",
         "Torvek",
         {},
         {},
         {"registry-machine.txt", kBuildStore.string(), "登録情報がありません"},
         stillEmpty},
        {"a damaged machine store",
         "Torvek",
         damaged,
         {},
         {"壊れています", " 行目: ", kBuildStore.string()},
         storeKept},
        {"DevSync on a home that is not there",
         "DevSync",
         {},
         {{"TORVEK_HOME", nowhere.string()}},
         {nowhere.string(), "見つかりません"},
         nothingMade},
        {"DevSync on a damaged machine store",
         "DevSync",
         damaged,
         {},
         {"壊れています", kBuildStore.string()},
         storeKept},
        {"a machine store without the folder object",
         "Torvek",
         unregistered,
         {},
         {"qRC.Torvek.TorvekFolderObject.5", kBuildStore.string()},
         {}},
        {"DevSync on a machine store without the database engine", "DevSync", unregistered, {}, {"DBMEngine"}, {}},
        {"a home whose runtime folder cannot be made", "Torvek", blocked, {}, {"home/run", "TORVEK_HOME"}, runKept},
        {"DevSync on a home whose runtime folder cannot be made", "DevSync", blocked, {}, {"home/run"}, runKept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun run({.program = c.program, .home = c.home, .environment = c.environment});
        ASSERT_TRUE(run.start()) << run.error();
        waitForEnd(run);
        EXPECT_EQ(run.exitCode(), 1);
        ASSERT_EQ(run.lines().size(), 1u) << "one message, no window";
        const std::string& line = run.lines().front().event;
        EXPECT_TRUE(line.starts_with(std::string(ui::kEventMessageBox) + " ")) << line;
        for (const std::string& part : c.said) EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
        // A user is not sent to the build's scripts or its sample home.
        for (const char* developers : {"scripts/", "sample-home", "ビルド"})
            EXPECT_EQ(line.find(developers), std::string::npos) << developers << " in " << line;
        if (c.leftAsItWas) c.leftAsItWas(run);
    }
}

// Each program of the suite with the report line that says its window (or bar) is there.
struct Program {
    const char* name;
    const char* shown;
};
constexpr Program kPrograms[] = {
    {"Torvek", "window-shown"}, {"NavPilot", "window-shown"}, {"DevSync", "shown"},    {"ChartSetupCE", "shown"},
    {"ChartSetup", "shown"},    {"ContentSetup", "shown"},    {"Glance", "bar-shown"}, {"LinkOpen", "shown"},
};

// Starts the program on the home (taken as it is, not copied: a file its test user cannot read
// stays so), waits for its window, ends it with `signal` (a logout's SIGTERM, a closing terminal's
// SIGHUP, a Ctrl+C's SIGINT: each ends it as closed, with 0) and waits for its exit.
// The message-box lines of the whole run.
std::vector<std::string> messagesOfARun(const Program& program, const fs::path& home, int signal = SIGTERM) {
    // What the run folder held before: a run leaves nothing of its own there (no lock file, no socket).
    const auto runFolder = [&] {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(home / "run", ec)) names.insert(entry.path().filename());
        return names;
    };
    // A lock file an earlier build left for a database long replaced, which nobody holds: the start
    // takes it away.
    const fs::path stale = home / "run" / "lock-dao-fe00-1.lock";
    const bool staleLeft = fs::is_directory(home / "run") && std::ofstream(stale).good();
    const std::set<std::string> before = runFolder();
    // Nothing unsaved: the end keeps nothing, and makes no folder for it.
    const fs::path kept = home / "data" / "Recovered";
    const bool keptBefore = fs::exists(kept);
    ProgramRun run({.program = program.name, .environment = {{"TORVEK_HOME", home.string()}}});
    std::vector<std::string> messages;
    EXPECT_TRUE(run.start()) << run.error();
    const bool shown = run.waitFor(program.shown);
    EXPECT_TRUE(shown) << run.error();
    if (!shown) return messages;
    ::kill(run.pid(), signal);
    waitForEnd(run);
    EXPECT_EQ(run.endingSignal(), std::nullopt) << "ended by the signal's default, nothing kept";
    EXPECT_EQ(run.exitCode(), 0);
    for (const std::string& left : runFolder()) EXPECT_TRUE(before.count(left)) << "left in the run folder: " << left;
    if (staleLeft) {
        EXPECT_FALSE(fs::exists(stale)) << "an earlier build's lock file nobody holds is left";
    }
    EXPECT_EQ(fs::exists(kept), keptBefore) << kept;
    bool boxBeforeWindow = false;
    for (const auto& line : run.lines()) {
        if (line.event == program.shown && !boxBeforeWindow) boxBeforeWindow = !messages.empty();
        if (line.event.starts_with(std::string(ui::kEventMessageBox) + " ")) messages.push_back(line.event);
    }
    EXPECT_TRUE(messages.empty() || boxBeforeWindow) << "told only after the window came";
    return messages;
}

// User settings that cannot be read: every program tells which file it is and why, once, before its
// window shows; it starts on its defaults, says nothing more at its end (no write went over the
// file), and the file is left as it was for the user to mend or restore. The runs end as a closing
// terminal and a Ctrl+C end them, each as closed.
TEST(ProgramStartup, UserSettingsThatCannotBeReadAreNamedOnceByEveryProgramAndLeftAsTheyWere) {
    struct Case {
        const char* what;
        void (*spoil)(const fs::path& store);
        std::vector<std::string> said;
        int signal;
    };
    const Case cases[] = {
        {"damaged",
         [](const fs::path& store) { std::ofstream(store, std::ios::app) << "not a line of the store\n"; },
         {"が壊れています。", " 行目: "},
         SIGHUP},
        {"a folder in its place",
         [](const fs::path& store) {
             fs::remove(store);
             fs::create_directories(store / "folder");
         },
         {"を読めません。", "フォルダです"},
         SIGINT},
    };
    for (const Case& c : cases) {
        for (const Program& program : kPrograms) {
            SCOPED_TRACE(std::string(c.what) + ", " + program.name);
            const fs::path home = torvek_testing::dataRoot() / (std::string("unreadable-settings-") + program.name);
            fs::remove_all(home);
            fs::copy(kSampleHome, home, fs::copy_options::recursive);
            const fs::path store = home / "config" / paths::kUserStoreFile;
            c.spoil(store);
            const std::string before = fs::is_regular_file(store) ? fileBytes(store) : std::string();

            const std::vector<std::string> messages = messagesOfARun(program, home, c.signal);
            ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
            EXPECT_NE(messages.front().find(store.string()), std::string::npos) << messages.front();
            for (const std::string& part : c.said)
                EXPECT_NE(messages.front().find(part), std::string::npos) << part << " in " << messages.front();
            if (before.empty()) {
                EXPECT_TRUE(fs::is_directory(store / "folder"));
            } else {
                EXPECT_EQ(fileBytes(store), before);
            }
            fs::remove_all(home);
        }
    }
}

// A settings file its user may write but not read (mode 200): the start names it with the reason,
// and the end does not claim that a save was refused for want of rights, since none was tried over it.
TEST(ProgramStartup, ASettingsFileThatMayBeWrittenButNotReadIsNamedAtTheStartAndNotBlamedAtTheEnd) {
    TORVEK_RUN_AS_ORDINARY_USER();  // root reads any file
    // The build's sample home is its maker's, much of it for no one else: this user makes its own.
    const fs::path sample = torvek_testing::dataRoot() / "sample-of-this-user";
    {
        const char* root = std::getenv("TORVEK_HOME");
        const torvek_testing::ScopedEnv keep("TORVEK_HOME", root ? std::optional<std::string>(root) : std::nullopt);
        ASSERT_EQ(torvek_sample::makeSampleHome(TORVEK_SEED_DIR, sample), "");
    }
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        const fs::path home = torvek_testing::dataRoot() / (std::string("write-only-settings-") + program.name);
        fs::remove_all(home);
        fs::copy(sample, home, fs::copy_options::recursive);
        const fs::path store = home / "config" / paths::kUserStoreFile;
        std::ofstream(store) << "settings the user may write but not read\n";
        const uintmax_t size = fs::file_size(store);
        fs::permissions(store, fs::perms::owner_write, fs::perm_options::replace);

        const std::vector<std::string> messages = messagesOfARun(program, home);
        ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
        EXPECT_NE(messages.front().find(store.string()), std::string::npos) << messages.front();
        EXPECT_NE(messages.front().find("を読めません。"), std::string::npos) << messages.front();
        EXPECT_NE(messages.front().find("アクセスが許されていません"), std::string::npos) << messages.front();
        EXPECT_EQ(messages.front().find(torvek::kSettingsNotSaved), std::string::npos) << messages.front();
        EXPECT_EQ(fs::file_size(store), size);
        fs::permissions(store, fs::perms::owner_all, fs::perm_options::replace);
        fs::remove_all(home);
    }
}

// The start page of a copied home whose machine store cannot be written (its registration is not
// written again at the start) is the copy's own, even where an older build wrote the original's
// page into the store as an absolute path.
TEST(ProgramStartup, ACopiedHomeShowsItsOwnStartPageWhenItsStoreCannotBeWritten) {
    const fs::path original = torvek_program_homes::homeShowingStartPage(kSampleHome, 1);
    const fs::path originalPage = original / "data/Web/start.html";
    ASSERT_TRUE(fs::is_regular_file(originalPage)) << originalPage;
    inHome(original, [&] {
        registry::Key about;
        ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, torvek::kAboutUrlsKey, registry::KEY_WRITE, about),
                  registry::ERROR_SUCCESS);
        ASSERT_EQ(about.setString("Torvek.StartPage", originalPage.string()), registry::ERROR_SUCCESS);
    });
    // The store's every write goes through its temporary file: a folder in its place refuses them.
    const fs::path blocked = original / "config" / (std::string(paths::kMachineStoreFile) + ".tmp");
    fs::create_directories(blocked / "folder");

    ProgramRun run({.program = "Torvek", .home = original});
    ASSERT_TRUE(run.start()) << run.error();
    const auto loaded = run.waitForPrefix(std::string(torvek::kEventWebPageLoaded) + " ");
    fs::remove_all(blocked);
    ASSERT_TRUE(loaded) << run.error();
    const std::string own = "file://" + (run.home() / "data/Web/start.html").string();
    EXPECT_EQ(loaded->event, std::string(torvek::kEventWebPageLoaded) + " " + own);
    // The start could not write its registration: the store still names the original's page.
    inHome(run.home(), [&] {
        registry::Key about;
        std::string stored;
        ASSERT_EQ(registry::openKey(registry::HKEY_LOCAL_MACHINE, torvek::kAboutUrlsKey, registry::KEY_READ, about),
                  registry::ERROR_SUCCESS);
        EXPECT_EQ(about.getString("Torvek.StartPage", stored), registry::ERROR_SUCCESS);
        EXPECT_EQ(stored, originalPage.string());
    });
    run.end();
}

TEST(ProgramStartup, AFirstStartOnTheXdgFoldersInstallsTheBuildsRegistrationsAndShowsTheFrame) {
    const fs::path user = torvek_testing::dataRoot() / "user";
    const fs::path runtime = torvek_testing::dataRoot() / "runtime";
    fs::create_directories(user);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    // An empty TORVEK_HOME counts as none.
    ProgramRun run({.program = "Torvek",
                    .environment = {{"TORVEK_HOME", ""},
                                    {"HOME", user.string()},
                                    {"XDG_CONFIG_HOME", ""},
                                    {"XDG_DATA_HOME", ""},
                                    {"XDG_CACHE_HOME", ""},
                                    {"XDG_RUNTIME_DIR", runtime.string()}}});
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitFor(torvek::kEventWindowShown)) << run.error();
    // The build's registrations, which the start then added its own to.
    const std::string installed = fileBytes(user / ".config/torvek" / paths::kMachineStoreFile);
    EXPECT_NE(installed.find("[Software\\Classes\\qRC.Torvek.TorvekFolderObject.5]"), std::string::npos);
    for (const auto& line : run.lines()) EXPECT_FALSE(line.event.starts_with(ui::kEventMessageBox)) << line.event;
    run.end();
}

}  // namespace
