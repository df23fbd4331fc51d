// The built ContentSetup as a child process on a copy of the sample home, offscreen, reporting
// through its test report: the picture of its window, the single instance and the registration
// switches.
#include "platform/registry/registry.h"
#include "testing/data_root.h"
#include "testing/pixel_count.h"
#include "testing/program/program_checks.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using torvek_testing::darkPixels;
using torvek_testing::ProgramRun;
using torvek_testing::whitePixels;

ProgramRun::Options contentSetup(std::vector<std::string> arguments = {}) {
    return torvek_testing::onSampleHome("ContentSetup", std::move(arguments));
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
    const QImage image = torvek_testing::pictureOf(run.line("shown"));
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
    ProgramRun second(torvek_testing::sharingHome(first, "ContentSetup"));
    EXPECT_TRUE(torvek_testing::startsAndEndsQuietly(second)) << "no window, no message";
    EXPECT_TRUE(first.running());
}

TEST(ContentSetupProgram, RegistrationSwitchesWriteOrRemoveTheAppIdWithoutAWindow) {
    const std::string id = "{DF518302-8E98-11D2-813B-00A0C96135CA}";
    for (const char* reg : {"/RegServer", "-regserver"}) {
        ProgramRun run(contentSetup({reg}));
        ASSERT_TRUE(torvek_testing::startsAndEndsQuietly(run)) << reg;
        const std::string store = machineStoreOf(run);
        EXPECT_NE(store.find(id), std::string::npos) << reg;
        EXPECT_NE(store.find("ContentSetup.EXE"), std::string::npos) << reg;
    }
    // Registered, then removed in the same home.
    ProgramRun both(contentSetup({"/REGSERVER"}));
    ASSERT_TRUE(torvek_testing::startsAndEndsQuietly(both));
    ProgramRun remove(torvek_testing::sharingHome(both, "ContentSetup", {"-unregserver"}));
    ASSERT_TRUE(torvek_testing::startsAndEndsQuietly(remove));
    const std::string store = machineStoreOf(both);
    EXPECT_EQ(store.find(id), std::string::npos);
    EXPECT_EQ(store.find("ContentSetup.EXE"), std::string::npos);
    EXPECT_NE(store.find("AppID"), std::string::npos) << "the key AppID stays";
}

}  // namespace
