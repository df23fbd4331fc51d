#include "testing/data_root.h"
#include "testing/program/program_checks.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using torvek_testing::ProgramRun;

bool processGone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

std::string firstLine(const fs::path& file) {
    std::string line;
    std::getline(std::ifstream(file), line);
    return line;
}

TEST(ProgramRun, TheProbeReportsItsEventsAndAGrabOnACopyOfTheHome) {
    const fs::path home = torvek_testing::dataRoot() / "sample-home";
    fs::create_directories(home / "sub");
    std::ofstream(home / "greeting.txt") << "こんにちは\n";
    std::ofstream(home / "sub" / "kept.txt") << "x";

    int pid = 0;
    {
        ProgramRun run({.program = "report_probe", .home = home});
        ASSERT_TRUE(run.start()) << run.error();
        pid = run.pid();
        ASSERT_TRUE(run.waitFor("shown")) << run.error();
        ASSERT_EQ(run.lines().size(), 4u);
        EXPECT_EQ(run.lines()[0].event, "started");
        EXPECT_TRUE(run.lines()[0].grab.empty());
        EXPECT_EQ(run.lines()[1].event, "platform=offscreen");
        EXPECT_EQ(run.lines()[2].event, "greeting=こんにちは");

        const torvek_testing::ReportLine* shown = run.line("shown");
        ASSERT_NE(shown, nullptr);
        const QImage grab(QString::fromStdString(shown->grab.string()));
        ASSERT_FALSE(grab.isNull()) << shown->grab;
        EXPECT_EQ(grab.size(), QSize(80, 60));
        EXPECT_EQ(grab.pixelColor(40, 30), QColor(255, 128, 0));

        // The child had a copy: its write stays in the copy.
        EXPECT_TRUE(fs::exists(run.home() / "sub" / "kept.txt"));
        EXPECT_EQ(firstLine(run.home() / "greeting.txt"), "written by the probe");
        EXPECT_EQ(firstLine(home / "greeting.txt"), "こんにちは");
        EXPECT_TRUE(run.home().string().starts_with(torvek_testing::dataRoot().string()));

        EXPECT_FALSE(processGone(pid));  // the probe keeps running until the run ends it
    }
    EXPECT_TRUE(processGone(pid));
}

TEST(ProgramRun, AProgramThatNeverReportsFailsTheWaitAtTheBoundAndIsEnded) {
    ProgramRun run({.program = "report_probe", .arguments = {"--silent"}, .bound = std::chrono::milliseconds(1500)});
    ASSERT_TRUE(run.start()) << run.error();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(run.waitFor("shown"));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1400));
    EXPECT_NE(run.error().find("within 1500 ms"), std::string::npos) << run.error();
    EXPECT_TRUE(run.lines().empty());
    // The bound is one for the whole run: a later wait fails at once.
    EXPECT_FALSE(run.waitForLines(1));
    const int pid = run.pid();
    EXPECT_FALSE(processGone(pid));
    run.end();
    EXPECT_TRUE(processGone(pid));
    EXPECT_FALSE(run.exitCode());
}

TEST(ProgramRun, AProgramThatEndsEarlyFailsTheWaitAtOnceWithItsCode) {
    ProgramRun run({.program = "report_probe", .arguments = {"--exit", "3"}});
    ASSERT_TRUE(run.start()) << run.error();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(run.waitFor("shown"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));  // not the 60 s bound
    ASSERT_EQ(run.exitCode(), 3);
    // What it wrote before it ended is kept.
    ASSERT_EQ(run.lines().size(), 1u);
    EXPECT_EQ(run.lines()[0].event, "started");
    EXPECT_NE(run.error().find("code 3"), std::string::npos) << run.error();
}

// A start that must end by itself without a word: the quiet end passes, a report or another exit
// code fails, each said in the failure.
TEST(ProgramChecks, OnlyAQuietEndWithCodeZeroEndsQuietly) {
    struct Case {
        std::vector<std::string> arguments;
        bool quiet;
        const char* said;
    };
    const Case cases[] = {
        {{"--quiet", "0"}, true, ""},
        {{"--quiet", "3"}, false, "ended with 3"},
        {{"--exit", "0"}, false, "reported started"},
        {{}, false, "reported started"},  // a window: it does not end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "window" : c.arguments[0] + " " + c.arguments[1]);
        ProgramRun run({.program = "report_probe", .arguments = c.arguments});
        const ::testing::AssertionResult result = torvek_testing::startsAndEndsQuietly(run);
        EXPECT_EQ(static_cast<bool>(result), c.quiet);
        EXPECT_NE(std::string(result.message()).find(c.said), std::string::npos) << result.message();
    }
}

TEST(ProgramChecks, ASecondStartSharesTheFirstsHomeAndTheLinesPictureIsRead) {
    ProgramRun probe({.program = "report_probe"});
    ASSERT_TRUE(probe.start()) << probe.error();
    ASSERT_TRUE(probe.waitForPicture("shown")) << probe.error();
    const QImage picture = torvek_testing::pictureOf(probe.line("shown"));
    ASSERT_EQ(picture.size(), QSize(80, 60));
    EXPECT_EQ(picture.format(), QImage::Format_RGB32);
    EXPECT_EQ(QColor(picture.pixel(40, 30)), QColor(255, 128, 0));
    EXPECT_TRUE(torvek_testing::pictureOf(probe.line("started")).isNull()) << "a line without a picture";
    EXPECT_TRUE(torvek_testing::pictureOf(nullptr).isNull());

    // The second writes its greeting over the first's: one home, not a copy.
    ProgramRun second(torvek_testing::sharingHome(probe, "report_probe"));
    ASSERT_TRUE(second.start()) << second.error();
    ASSERT_TRUE(second.waitFor("greeting=written by the probe")) << second.error();
}

// A program the test started by itself and did not end, as a script's request can leave one: run
// only by the test below, whose harness must fail it and end the program.
TEST(ProgramHarness, DISABLED_LeavesAProgramRunning) {
    const fs::path home = torvek_testing::dataRoot() / "left";
    fs::create_directories(home);
    std::string program = (torvek_testing::programDir() / "report_probe").string(), silent = "--silent";
    std::vector<std::string> variables{"TORVEK_HOME=" + home.string(), "QT_QPA_PLATFORM=offscreen"};
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    char* argv[] = {program.data(), silent.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    std::printf("left running: %d\n", pid);
    std::fflush(stdout);
}

// The harness ends what a test left running and fails that test, so a run that passes left nothing.
TEST(ProgramHarness, ATestThatLeavesAProgramRunningFailsAndTheProgramIsEnded) {
    const fs::path said = torvek_testing::dataRoot() / "harness.txt";
    const std::string command = "env -u GTEST_OUTPUT '" + fs::read_symlink("/proc/self/exe").string() +
                                "' --gtest_also_run_disabled_tests "
                                "--gtest_filter=ProgramHarness.DISABLED_LeavesAProgramRunning >'" +
                                said.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(said);
    const std::string output((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
    EXPECT_NE(output.find("The test left report_probe running"), std::string::npos) << output;
    EXPECT_NE(output.find("[  FAILED  ] ProgramHarness.DISABLED_LeavesAProgramRunning"), std::string::npos) << output;
    const size_t at = output.find("left running: ");
    ASSERT_NE(at, std::string::npos) << output;
    const int pid = std::stoi(output.substr(at + std::string("left running: ").size()));
    // Gone, or a zombie its parent, which has ended, left to the system to reap.
    std::string stat;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
    EXPECT_TRUE(stat.empty() || stat.find(") Z") != std::string::npos) << "still running: " << stat;
}

TEST(ProgramRun, BadStarts) {
    ProgramRun missing({.program = "no_such_program"});
    EXPECT_FALSE(missing.start());
    EXPECT_NE(missing.error().find("no_such_program"), std::string::npos);
    EXPECT_FALSE(missing.waitForLines(1));

    ProgramRun noHome({.program = "report_probe", .home = torvek_testing::dataRoot() / "absent"});
    EXPECT_FALSE(noHome.start());
    EXPECT_EQ(noHome.pid(), 0);
}

}  // namespace
