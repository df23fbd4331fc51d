/*
 * Checks the images that the art functions hand out by looking at their pixels, sizes and cache
 * keys, not by comparing them with stored reference pictures. The coverage helper scans an image
 * and reports how much of it is painted and whether that part has the expected colour, and the
 * tests set lower bounds on the result. Other tests probe single pixels for clear or opaque
 * corners, and unknown names must give null images.
 */
#include "platform/art/art.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <QGuiApplication>

namespace {

// How many pixels are at least half covered, and whether all of those have the colour's hue.
struct Coverage {
    int painted = 0;
    bool allInColour = true;
};

// The colour verdict starts out true and only a painted pixel can clear it, so a fully transparent
// image also reports allInColour. Callers therefore check painted as well.
Coverage coverage(const QImage& image, const QColor& colour) {
    Coverage c;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // fromRgba keeps the alpha of the pixel, which the QColor constructor taking a QRgb
            // would drop.
            const QColor pixel = QColor::fromRgba(image.pixel(x, y));
            // Faint edge pixels are skipped because dividing by a small alpha magnifies rounding
            // errors in the colour.
            if (pixel.alpha() < 128) continue;
            ++c.painted;
            // Edge pixels come back from premultiplied alpha a few steps off.
            if (std::abs(pixel.red() - colour.red()) > 4 || std::abs(pixel.green() - colour.green()) > 4 ||
                std::abs(pixel.blue() - colour.blue()) > 4)
                c.allInColour = false;
        }
    return c;
}

TEST(ArtTest, ThemeIconsOfStandardActionsAreDrawnInTheColourAtEachSize) {
    const QColor colour(30, 110, 210);
    for (const char* name :
         {"document-open", "document-save", "document-print", "go-previous",         "go-next",
          "process-stop",  "view-refresh",  "go-home",        "edit-find",           "folder",
          "edit-cut",      "edit-copy",     "edit-paste",     "edit-delete",         "edit-undo",
          "edit-redo",     "zoom-in",       "zoom-out",       "document-properties", "help-browser"}) {
        for (int side : {15, 16, 22}) {
            const QImage image = art::themeIcon(name, side, colour);
            ASSERT_EQ(image.size(), QSize(side, side)) << name << " " << side;
            const Coverage c = coverage(image, colour);
            // The floor is a tenth of the area in whole numbers: more than 22 pixels at side 15,
            // 25 at side 16 and 48 at side 22.
            EXPECT_GT(c.painted, side * side / 10) << name << " " << side;
            EXPECT_TRUE(c.allInColour) << name << " " << side;
        }
    }
    EXPECT_TRUE(art::themeIcon("no-such-standard-name", 16, colour).isNull());
}

TEST(ArtTest, SymbolsAndTilesFillTheirSide) {
    for (const char* name : {"restaurant", "lodging", "rail", "fuel", "parking", "hospital-JP", "school-JP", "shop"}) {
        ASSERT_TRUE(art::hasSymbol(name)) << name;
        const QImage mark = art::symbol(name, 32, Qt::black);
        ASSERT_EQ(mark.size(), QSize(32, 32)) << name;
        EXPECT_GT(coverage(mark, Qt::black).painted, 60) << name;
        EXPECT_TRUE(coverage(mark, Qt::black).allInColour) << name;
        const QImage tile = art::symbolTile(name, 16, QColor(200, 40, 40));
        ASSERT_EQ(tile.size(), QSize(16, 16)) << name;
        // The corners stay clear, the middle carries the white symbol over the ground.
        EXPECT_EQ(qAlpha(tile.pixel(0, 0)), 0) << name;
        EXPECT_GT(coverage(tile, Qt::white).painted, 0) << name;
    }
    EXPECT_FALSE(art::hasSymbol("no-such-symbol"));
    EXPECT_FALSE(art::hasSymbol(""));
    EXPECT_TRUE(art::symbol("no-such-symbol", 16, Qt::black).isNull());
}

TEST(ArtTest, PicturesAreDrawnOnceAndSharedFromTheCache) {
    const QImage first = art::symbolTile("fuel", 32, Qt::darkGreen);
    // Copies of a QImage that share their data have the same cacheKey, so equal keys show that the
    // second call returned the stored image and not a new drawing with equal pixels.
    EXPECT_EQ(first.cacheKey(), art::symbolTile("fuel", 32, Qt::darkGreen).cacheKey());
    EXPECT_NE(first.cacheKey(), art::symbolTile("fuel", 32, Qt::darkBlue).cacheKey());
    EXPECT_NE(first.cacheKey(), art::symbolTile("fuel", 16, Qt::darkGreen).cacheKey());
}

TEST(ArtTest, PicturesFillTheSizeAskedAndDifferByName) {
    const char* names[] = {"database-points", "database-routes", "database-tracks", "database-camera"};
    std::vector<QImage> drawn;
    for (const char* name : names) {
        const QImage image = art::picture(name, 120, 160);
        ASSERT_EQ(image.size(), QSize(120, 160)) << name;
        // The drawing's ground reaches every corner.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 255) << name;
        EXPECT_EQ(qAlpha(image.pixel(119, 159)), 255) << name;
        // QImage compares contents here, so two names that led to the same drawing would fail even
        // as separate images.
        for (const QImage& other : drawn) EXPECT_NE(image, other) << name;
        drawn.push_back(image);
    }
    EXPECT_EQ(art::picture("database-points", 60, 80).size(), QSize(60, 80));
    // Only the height differs, so both dimensions have to be part of what the cache tells apart.
    EXPECT_NE(art::picture("database-points", 60, 80).cacheKey(), art::picture("database-points", 60, 40).cacheKey());
    EXPECT_TRUE(art::picture("no-such-picture", 120, 160).isNull());
    EXPECT_TRUE(art::picture("database-points", 0, 160).isNull());
}

TEST(ArtTest, TheApplicationIconAndTextTilesArePainted) {
    for (int side : {16, 32, 48, 128}) {
        const QImage icon = art::applicationIcon(side);
        ASSERT_EQ(icon.size(), QSize(side, side));
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
        // The probe sits in the middle near the lower edge, at (8, 14) for side 16 and (64, 112)
        // for side 128.
        EXPECT_EQ(qAlpha(icon.pixel(side / 2, side - side / 8)), 255);
    }
    const QImage tile = art::textTile("3D", 32, Qt::darkMagenta);
    ASSERT_EQ(tile.size(), QSize(32, 32));
    EXPECT_GT(coverage(tile, Qt::white).painted, 10);
}

}  // namespace
