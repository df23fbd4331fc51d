// The built ChartSetup as a child process on a copy of the sample home, offscreen, reporting
// through its test report: the picture of its main window and the single instance.
#include "testing/pixel_count.h"
#include "testing/program/program_checks.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

using torvek_testing::colouredPixels;
using torvek_testing::darkPixels;
using torvek_testing::ProgramRun;

TEST(ChartSetupProgram, ShowsTheToolbarTheSampleMapsRowAndThePrefecturePane) {
    ProgramRun run(torvek_testing::onSampleHome("ChartSetup"));
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitForPicture("shown")) << run.error();
    const QImage image = torvek_testing::pictureOf(run.line("shown"));
    ASSERT_FALSE(image.isNull());
    const int w = image.width();
    const int h = image.height();
    ASSERT_GE(h, 300);
    // The six toolbar pictures near the top, in colour.
    EXPECT_GT(colouredPixels(image, QRect(0, 0, w, 80)), 6 * 50);
    // Below the toolbar: the list's heading and the sample map's row, current and selected, with
    // its picture and texts on the selection's band.
    const QRect upper(0, 80, w, (h - 80) / 2 - 20);
    // The row's drive-type picture: the drawn drive's shades, neither the ground nor the text's ink.
    auto shaded = [](QColor c) { return c.saturation() > 60 || (c.lightness() > 70 && c.lightness() < 215); };
    EXPECT_GT(torvek_testing::countPixels(image, upper, shaded), 100) << "the row's drive-type picture";
    EXPECT_GT(darkPixels(image, upper), 100) << "the headings";
    auto band = [](QColor c) { return c.hsvSaturation() > 120 && c.value() > 100; };
    EXPECT_GT(torvek_testing::countPixels(image, upper, band), w * 10) << "the selected row's band";
    // The prefecture pane in the lower half: its heading and, below it, the selected set's one
    // prefecture, two lines of ink.
    const QRect lower(0, h / 2 + 20, w, h / 2 - 60);
    int lines = 0;
    bool inLine = false;
    for (int y = lower.top(); y <= lower.bottom(); ++y) {
        const bool ink = darkPixels(image, QRect(lower.left(), y, lower.width(), 1)) > 0;
        if (ink && !inLine) ++lines;
        inLine = ink;
    }
    EXPECT_GE(lines, 2) << "the heading and the sample map's prefecture";
    EXPECT_TRUE(run.running());
    EXPECT_EQ(run.line("message-box"), nullptr) << "no message at start";
}

TEST(ChartSetupProgram, ASecondStartEndsSilently) {
    ProgramRun first(torvek_testing::onSampleHome("ChartSetup"));
    ASSERT_TRUE(first.start()) << first.error();
    ASSERT_TRUE(first.waitFor("shown")) << first.error();
    ProgramRun second(torvek_testing::sharingHome(first, "ChartSetup"));
    EXPECT_TRUE(torvek_testing::startsAndEndsQuietly(second)) << "no window, no message";
    EXPECT_TRUE(first.running());
}

}  // namespace
