// The skin background painted into images and sampled: the top strip tiled at its own size, the
// first row of background tiles, solid rows below, a page narrower than one tile, and what a
// missing picture leaves.
#include "navpilot/pages/navigation/page_background.h"

#include "navpilot/pages/testing/page_frame.h"
#include "navpilot/shell/skin_table.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using navpilot::CSkinTable;
using navpilot::DrawPageBackground;
using navpilot_test::SkinFolder;

const QColor kUnpainted(0, 0, 255);
const QColor kStrip(255, 0, 0);  // npbk00: the frame picture both schemes share, 30 x 10
const QColor kTile(0, 255, 0);   // npbk12: the day's background of kind 1, 40 x 20
// The day's colour of kind 1 (0xA0A0A0).
const QColor kFill(0xA0, 0xA0, 0xA0);

struct Sample {
    int x, y;
    QColor expected;
};

struct Case {
    const char* name;
    bool strip, tile;  // which pictures exist
    int width, height;
    bool answer;
    std::vector<Sample> samples;
};

QImage paint(CSkinTable& skin, int width, int height, bool* answer) {
    QImage image(100, 80, QImage::Format_RGB32);
    image.fill(kUnpainted);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    QPainter painter(&image);
    *answer = DrawPageBackground(painter, QRect(0, 0, width, height), skin, navpilot::kNavigationBackground);
    return image;
}

TEST(PageBackground, TilesTheStripThenOneRowOfPicturesThenSolidRows) {
    const Case cases[] = {
        {"whole page",
         true,
         true,
         100,
         80,
         true,
         {// The strip at x 0, 30, 60 and 90: the last tile starts within the width.
          {0, 0, kStrip},
          {95, 9, kStrip},
          // The first row of tiles below the strip (y 10 to 29), at x 0, 40 and 80.
          {0, 10, kTile},
          {99, 29, kTile},
          // Every further row is the colour, also under the tile columns.
          {0, 30, kFill},
          {50, 49, kFill},
          {99, 79, kFill}}},
        {"narrower than a tile", true, true, 10, 80, true, {{5, 5, kStrip}, {5, 15, kTile}, {5, 35, kFill}}},
        // The first tile of a row is drawn whole, even past the rectangle.
        {"narrower than a tile, whole tile", true, true, 10, 80, true, {{29, 5, kStrip}, {39, 15, kTile}}},
        {"no shared strip",
         false,
         true,
         100,
         80,
         false,
         {{0, 0, kUnpainted}, {5, 15, kUnpainted}, {50, 50, kUnpainted}}},
        {"no background picture",
         true,
         false,
         100,
         80,
         false,
         {{0, 0, kStrip}, {95, 5, kStrip}, {5, 15, kUnpainted}, {50, 50, kUnpainted}}},
        {"no width", true, true, 0, 80, true, {{0, 0, kUnpainted}, {5, 15, kUnpainted}}},
    };
    for (const Case& c : cases) {
        SkinFolder folder;
        folder.Remove("npbk00");
        folder.Remove("npbk12");
        if (c.strip) folder.Write("npbk00", kStrip, 30, 10);
        if (c.tile) folder.Write("npbk12", kTile, 40, 20);
        CSkinTable skin;
        bool answer = !c.answer;
        const QImage image = paint(skin, c.width, c.height, &answer);
        EXPECT_EQ(answer, c.answer) << c.name;
        for (const Sample& s : c.samples)
            EXPECT_EQ(image.pixelColor(s.x, s.y), s.expected) << c.name << " at " << s.x << "," << s.y;
    }
}

TEST(PageBackground, TheKindChoosesPictureAndColourOfTheCurrentScheme) {
    SkinFolder folder;
    folder.Write("npbk00", kStrip, 30, 10);
    folder.Write("npbk11", QColor(10, 20, 30), 40, 20);  // the day's kind 0
    folder.Write("npbk21", QColor(40, 50, 60), 40, 20);  // the night's kind 0
    CSkinTable skin;
    for (int scheme : {CSkinTable::kDayScheme, CSkinTable::kNightScheme}) {
        skin.currentScheme = scheme;
        QImage image(60, 60, QImage::Format_RGB32);
        image.fill(kUnpainted);
        QPainter painter(&image);
        ASSERT_TRUE(DrawPageBackground(painter, image.rect(), skin, navpilot::kRouteBackground));
        painter.end();
        const uint32_t fill = skin.GetBackgroundValue(navpilot::kRouteBackground);
        EXPECT_EQ(image.pixelColor(5, 15), scheme == CSkinTable::kDayScheme ? QColor(10, 20, 30) : QColor(40, 50, 60));
        EXPECT_EQ(image.pixelColor(5, 45), QColor(fill & 0xFF, (fill >> 8) & 0xFF, (fill >> 16) & 0xFF)) << scheme;
    }
}

}  // namespace
