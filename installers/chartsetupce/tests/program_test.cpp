// The built ChartSetupCE as a child process on a copy of the sample home, offscreen, reporting
// through its test report: the picture of its window with the sample map drawn, and a second start
// handing its map link to the first.
#include "testing/pixel_count.h"
#include "testing/program/program_checks.h"
#include "torvek/shared/tk_url.h"

#include <gtest/gtest.h>

#include <QImage>

#include <map>
#include <string>

namespace {

using torvek_testing::darkPixels;
using torvek_testing::ProgramRun;

// Tokyo Station, on the sample map.
constexpr int32_t kStationLongitude = 128810982;
constexpr int32_t kStationLatitude = 32883827;

ProgramRun::Options chartSetupCE(int32_t longitude, int scale) {
    return torvek_testing::onSampleHome("ChartSetupCE",
                                        {torvek::BuildMapPositionUrl(longitude, kStationLatitude, scale)});
}

TEST(ChartSetupCEProgram, ShowsTheToolbarTheStatusPanesAndTheSampleMapAtTheLink) {
    ProgramRun run(chartSetupCE(kStationLongitude, 12500));
    ASSERT_TRUE(run.start()) << run.error();
    ASSERT_TRUE(run.waitForPicture("drawn")) << run.error();
    const QImage image = torvek_testing::pictureOf(run.line("drawn"));
    ASSERT_FALSE(image.isNull());
    const int w = image.width(), h = image.height();
    ASSERT_GE(h, 300);
    // The menu bar and the toolbar's texts along the top, the status panes' texts along the bottom.
    EXPECT_GT(darkPixels(image, QRect(0, 0, w, 60)), 300);
    EXPECT_GT(darkPixels(image, QRect(w / 3, h - 24, w - w / 3, 24)), 60) << "scale and coordinates";
    // The map in the middle: many colours of the map's areas and roads, not one blank fill.
    std::map<QRgb, int> colours;
    const QRect map(w / 6, h / 5, w * 2 / 3, h * 3 / 5);
    for (int y = map.top(); y <= map.bottom(); y += 2)
        for (int x = map.left(); x <= map.right(); x += 2) ++colours[image.pixel(x, y)];
    int distinct = 0, largest = 0, total = 0;
    for (const auto& [rgb, n] : colours) {
        total += n;
        largest = std::max(largest, n);
        if (n * 200 > total / 4) ++distinct;
    }
    EXPECT_GE(distinct, 3) << "land, water and roads";
    EXPECT_LT(largest, total * 9 / 10) << "not a blank view";
    EXPECT_EQ(run.line("message-box"), nullptr) << "no message at start";
    EXPECT_TRUE(run.running());
}

TEST(ChartSetupCEProgram, ASecondStartHandsItsLinkToTheFirstAndOpensNoWindow) {
    ProgramRun first(chartSetupCE(kStationLongitude, 50000));
    ASSERT_TRUE(first.start()) << first.error();
    ASSERT_TRUE(first.waitFor("shown")) << first.error();
    ProgramRun second(torvek_testing::sharingHome(
        first, "ChartSetupCE", {torvek::BuildMapPositionUrl(kStationLongitude + 2000, kStationLatitude, 12500)}));
    EXPECT_TRUE(torvek_testing::startsAndEndsQuietly(second)) << "no window, no message";
    const auto raised = first.waitForPrefix("raised");
    ASSERT_TRUE(raised) << first.error();
    const auto link = first.waitForPrefix("link");
    ASSERT_TRUE(link) << first.error();
    EXPECT_EQ(link->event, "link:12500") << "the active view at the link's scale";
    EXPECT_TRUE(first.running());
}

}  // namespace
