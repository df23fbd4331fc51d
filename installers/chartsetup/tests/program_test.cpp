// The built ChartSetup as a child process on a copy of the sample home, offscreen, reporting
// through its test report: the picture of its main window and the single instance.
#include "testing/program/program_run.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using torvek_testing::ProgramRun;

ProgramRun::Options chartSetup(const fs::path& home = TORVEK_SAMPLE_HOME) {
    ProgramRun::Options o;
    o.program = "ChartSetup";
    o.home = home;
    return o;
}

// Pixels of a strong colour (the toolbar's and the list's pictures), and dark ones (text).
int colouredPixels(const QImage& image, QRect area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            if (c.saturation() > 120 && c.value() > 60) ++n;
        }
    return n;
}

int darkPixels(const QImage& image, QRect area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100) ++n;
    return n;
}

TEST(ChartSetupProgram, ShowsTheToolbarTheSampleMapsRowAndThePrefecturePane) {
    ProgramRun run(chartSetup());
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitForPicture("shown")) << run.error();
    const QImage grab(QString::fromStdString(run.line("shown")->grab.string()));
    ASSERT_FALSE(grab.isNull());
    const QImage image = grab.convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    ASSERT_GE(h, 300);
    // The six toolbar pictures near the top: the icon theme's line pictures, in colour.
    EXPECT_GT(colouredPixels(image, QRect(0, 0, w, 80)), 6 * 50);
    // Below the toolbar: the list's heading and the sample map's row with its picture and texts.
    const QRect upper(0, 80, w, (h - 80) / 2 - 20);
    EXPECT_GT(colouredPixels(image, upper), 100) << "the row's drive-type picture";
    EXPECT_GT(darkPixels(image, upper), 400) << "headings and the row's texts";
    // The prefecture pane's heading in the lower half.
    EXPECT_GT(darkPixels(image, QRect(0, h / 2 + 20, w, h / 2 - 60)), 30);
    EXPECT_TRUE(run.running());
    EXPECT_EQ(run.line("message-box"), nullptr) << "no message at start";
}

TEST(ChartSetupProgram, ASecondStartEndsSilently) {
    ProgramRun first(chartSetup());
    ASSERT_TRUE(first.start()) << first.error();
    ASSERT_TRUE(first.waitFor("shown")) << first.error();
    ProgramRun second({.program = "ChartSetup", .environment = {{"TORVEK_HOME", first.home().string()}}});
    ASSERT_TRUE(second.start()) << second.error();
    EXPECT_FALSE(second.waitFor("shown"));
    ASSERT_TRUE(second.exitCode().has_value()) << second.error();
    EXPECT_EQ(*second.exitCode(), 0);
    EXPECT_TRUE(second.lines().empty()) << "no window, no message";
    EXPECT_TRUE(first.running());
}

}  // namespace
