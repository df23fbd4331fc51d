// The built DevSync as a child process on a copy of the sample home, offscreen, reporting through
// its test report: the picture of its main dialog and the single instance.
#include "devsync/app/main_dialog.h"

#include "platform/ipc/named_lock.h"
#include "programkit/product_identity.h"
#include "testing/program/program_checks.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using torvek_testing::ProgramRun;

std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool near(QRgb pixel, const QColor& c) {
    return std::abs(qRed(pixel) - c.red()) <= 2 && std::abs(qGreen(pixel) - c.green()) <= 2 &&
           std::abs(qBlue(pixel) - c.blue()) <= 2;
}

TEST(DevSyncProgram, ShowsItsDialogWithTheThemeBandsAndTheButtons) {
    ProgramRun run(torvek_testing::onSampleHome("DevSync"));
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitFor("shown")) << run.error();
    const QImage image = torvek_testing::pictureOf(run.line("shown"));
    ASSERT_FALSE(image.isNull());

    // The colours the program read: those of the home it runs on.
    devsync::ThemeColors expected;
    {
        torvek_testing::ScopedEnv home("TORVEK_HOME", run.home().string());
        expected = devsync::ReadThemeColors();
    }
    const int bandHeight = 36;  // each of the two bands of the 72-pixel banner
    for (int x : {1, 6}) {
        EXPECT_TRUE(near(image.pixel(x, 3), expected.top)) << x;
        EXPECT_TRUE(near(image.pixel(x, bandHeight + bandHeight / 2), expected.bottom)) << x;
    }
    // Both bands fade: the right end is lighter than the left.
    EXPECT_GT(qGray(image.pixel(image.width() - 2, bandHeight + 4)), qGray(image.pixel(2, bandHeight + 4)));
    // Below the banner the buttons and their texts are drawn: many colours, not one plain face.
    std::set<QRgb> colours;
    for (int y = 2 * bandHeight + 4; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 8u);
    EXPECT_GE(image.height(), 2 * bandHeight + 3 * 24);
}

TEST(DevSyncProgram, ASecondStartRaisesTheFirstAndEndsWithoutWindowOrProfileWrite) {
    ProgramRun first(torvek_testing::onSampleHome("DevSync"));
    ASSERT_TRUE(first.start()) << first.error();
    ASSERT_TRUE(first.waitFor("shown")) << first.error();
    {
        // The program's lock, as a start on the same home sees it.
        torvek_testing::ScopedEnv home("TORVEK_HOME", first.home().string());
        ipc::NamedLock probe;
        EXPECT_FALSE(probe.acquire(torvek::BuildProductIdentity("DevSync")));
    }

    const fs::path userStore = first.home() / "config" / "registry-user.txt";
    const std::string before = bytesOf(userStore);
    ProgramRun second(torvek_testing::sharingHome(first, "DevSync"));
    EXPECT_TRUE(torvek_testing::startsAndEndsQuietly(second));
    EXPECT_TRUE(first.waitFor("raised")) << first.error();
    EXPECT_FALSE(first.exitCode().has_value());  // the first runs on
    EXPECT_EQ(bytesOf(userStore), before);
}

}  // namespace
