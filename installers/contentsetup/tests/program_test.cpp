// The built ContentSetup as a child process on a copy of the sample home, offscreen, reporting
// through its test report: the picture of its window, the single instance and the registration
// switches.
#include "platform/registry/registry.h"
#include "testing/data_root.h"
#include "testing/program/program_run.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using torvek_testing::ProgramRun;

ProgramRun::Options contentSetup(std::vector<std::string> arguments = {}) {
    ProgramRun::Options o;
    o.program = "ContentSetup";
    o.home = TORVEK_SAMPLE_HOME;
    o.arguments = std::move(arguments);
    return o;
}

int darkPixels(const QImage& image, QRect area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100) ++n;
    return n;
}

int whitePixels(const QImage& image, QRect area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) > 250) ++n;
    return n;
}

// The child's machine store, read as text.
std::string machineStoreOf(const ProgramRun& run) {
    const fs::path mine = registry::storePath(registry::HKEY_LOCAL_MACHINE);
    const fs::path relative = fs::relative(mine, torvek_testing::dataRoot());
    std::ifstream in(run.home() / relative);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ContentSetupProgram, ShowsBothTabsWithTheFacilityPageDrawn) {
    ProgramRun run(contentSetup());
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitForPicture("shown")) << run.error();
    const QImage image = QImage(QString::fromStdString(run.line("shown")->grab.string())).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull());
    const int w = image.width();
    const int h = image.height();
    ASSERT_GE(h, 300);
    // The menu bar and the two tabs' titles in the upper band.
    EXPECT_GT(darkPixels(image, QRect(0, 0, w, 60)), 150);
    // The facility page: the path rows, and the two white genre lists below them.
    EXPECT_GT(darkPixels(image, QRect(0, 60, w, 80)), 150) << "labels and buttons of the path rows";
    EXPECT_GT(whitePixels(image, QRect(0, h / 3, w, h / 3)), w * h / 12) << "the genre lists";
    EXPECT_TRUE(run.running());
    EXPECT_EQ(run.line("message-box"), nullptr) << "no message at start";
}

TEST(ContentSetupProgram, ASecondStartEndsSilently) {
    ProgramRun first(contentSetup());
    ASSERT_TRUE(first.start()) << first.error();
    ASSERT_TRUE(first.waitFor("shown")) << first.error();
    ProgramRun second({.program = "ContentSetup", .environment = {{"TORVEK_HOME", first.home().string()}}});
    ASSERT_TRUE(second.start()) << second.error();
    EXPECT_FALSE(second.waitFor("shown"));
    ASSERT_TRUE(second.exitCode().has_value()) << second.error();
    EXPECT_EQ(*second.exitCode(), 0);
    EXPECT_TRUE(second.lines().empty()) << "no window, no message";
    EXPECT_TRUE(first.running());
}

TEST(ContentSetupProgram, RegistrationSwitchesWriteOrRemoveTheAppIdWithoutAWindow) {
    const std::string id = "{DF518302-8E98-11D2-813B-00A0C96135CA}";
    for (const char* reg : {"/RegServer", "-regserver"}) {
        ProgramRun run(contentSetup({reg}));
        ASSERT_TRUE(run.start()) << run.error();
        EXPECT_FALSE(run.waitFor("shown")) << reg;
        ASSERT_TRUE(run.exitCode().has_value()) << run.error();
        EXPECT_EQ(*run.exitCode(), 0);
        const std::string store = machineStoreOf(run);
        EXPECT_NE(store.find(id), std::string::npos) << reg;
        EXPECT_NE(store.find("ContentSetup.EXE"), std::string::npos) << reg;
    }
    // Registered, then removed in the same home.
    ProgramRun both(contentSetup({"/REGSERVER"}));
    ASSERT_TRUE(both.start()) << both.error();
    EXPECT_FALSE(both.waitFor("shown"));
    ProgramRun remove({.program = "ContentSetup", .arguments = {"-unregserver"},
                       .environment = {{"TORVEK_HOME", both.home().string()}}});
    ASSERT_TRUE(remove.start()) << remove.error();
    EXPECT_FALSE(remove.waitFor("shown"));
    ASSERT_TRUE(remove.exitCode().has_value());
    EXPECT_EQ(*remove.exitCode(), 0);
    const std::string store = machineStoreOf(both);
    EXPECT_EQ(store.find(id), std::string::npos);
    EXPECT_EQ(store.find("ContentSetup.EXE"), std::string::npos);
    EXPECT_NE(store.find("AppID"), std::string::npos) << "the key AppID stays";
}

}  // namespace
