// The vehicle mark: the marker icons as drawn from their description, the 72 turned images against
// the pictures kept in tests/data (compared bit for bit), the resampling's own rules, the index of
// a heading, and the mark placed on the recording map control.
//
// The turned pictures are made again, on purpose only, by
//
//     TORVEK_REGENERATE_PICTURES=1 ctest -R navpilot_map_tests
//
// from the build folder; look at them before committing them (the arrow turns clockwise by 5
// degrees a picture, left to right, then down).
#include "chartview/chartview_ids.h"
#include "navpilot/shell/map/map_icons.h"
#include "navpilot/shell/map/rotated_image_list.h"
#include "navpilot/shell/map/vehicle_overlay.h"
#include "platform/com/gui/ole_picture.h"
#include "testing/mapcontrol/map_control_double.h"
#include "testing/picture_compare.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>

namespace navpilot {
namespace {

namespace L = chartview::lumvix;
namespace S = chartview::spot;
using torvek_testing::MapControlDouble;

constexpr int kSide = CRotatedImageList::kSide;
constexpr int kSheetColumns = 9;  // 72 pictures as 9 × 8
constexpr const char* kDataFolder = "navpilot/shell/map/tests/data";

// One pixel in the byte order of the 24-bit buffers, blue first, so Bgr{0, 0, 128} is a dark red.
struct Bgr {
    int b, g, r;
    bool operator==(const Bgr&) const = default;
};

// Reads three raw bytes to a pixel, so it fits only the 24-bit images of CRotatedImageList. On a
// 32-bit image the offset 3 * x would land inside other pixels; QImage::pixel() serves for those.
Bgr pixel(const QImage& image, int x, int y) {
    const uchar* p = image.constScanLine(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

// scanLine() first gives the image its own copy of the bits if they are shared, so other QImages
// are not written to.
void setPixel(QImage& image, int x, int y, Bgr v) {
    uchar* p = image.scanLine(y) + 3 * x;
    p[0] = uchar(v.b), p[1] = uchar(v.g), p[2] = uchar(v.r);
}

// Any alpha but 0 counts, so a half-clear pixel is opaque here too.
bool opaque(const QImage& argb, int x, int y) { return qAlpha(argb.pixel(x, y)) != 0; }

// Built on the first call and then shared, so the 72 turns are made once. The check inside counts
// against whichever test calls first.
const CRotatedImageList& markers() {
    static CRotatedImageList list = [] {
        CRotatedImageList l;
        EXPECT_TRUE(l.Build(LoadMapIcon(IDI_VEHICLE_IMAGE), LoadMapIcon(IDI_VEHICLE_MASK), 72));
        return l;
    }();
    return list;
}

// Lays the pictures out row by row: picture 19 goes to column 19 % 9 = 1 and row 19 / 9 = 2. The
// operators have equal rank and run left to right, so the cell is worked out before it is
// multiplied by the side.
QImage sheet(bool colour) {
    QImage out(kSheetColumns * kSide, 72 / kSheetColumns * kSide, QImage::Format_RGB32);
    for (int i = 0; i < markers().GetImageCount(); ++i) {
        // The made pictures and the kept file are both brought to RGB32, so a pixel compares as
        // one number with its alpha fixed.
        const QImage one = (colour ? markers().GetColourImage(i) : markers().GetMaskImage(i))
                               .convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                out.setPixel(i % kSheetColumns * kSide + x, i / kSheetColumns * kSide + y, one.pixel(x, y));
    }
    return out;
}

::testing::AssertionResult sameAsKept(const QImage& made, const std::string& name) {
    const std::filesystem::path kept = torvek_testing::sourcePath(std::string(kDataFolder) + "/" + name);
    // When regenerating, the file is written and nothing is compared, so such a run passes
    // whatever the pictures look like.
    if (torvek_testing::regeneratingPictures()) {
        if (!made.save(QString::fromStdString(kept.string())))
            return ::testing::AssertionFailure() << "cannot write " << kept;
        return ::testing::AssertionSuccess();
    }
    // A missing or unreadable file gives a null image of size 0 by 0, which the size check catches
    // before a pixel is read.
    const QImage reference = QImage(QString::fromStdString(kept.string())).convertToFormat(QImage::Format_RGB32);
    if (reference.size() != made.size()) return ::testing::AssertionFailure() << kept << " missing or of another size";
    // Stops at the first difference and names the picture it lies in. With a side of 32, the point
    // (40, 70) is in column 1 and row 2, so picture 2 * 9 + 1 = 19, the turn by 95 degrees.
    for (int y = 0; y < made.height(); ++y)
        for (int x = 0; x < made.width(); ++x)
            if (made.pixel(x, y) != reference.pixel(x, y))
                return ::testing::AssertionFailure()
                       << name << " differs at (" << x << ", " << y << "): picture " << (y / kSide) * kSheetColumns + x / kSide;
    return ::testing::AssertionSuccess();
}

// ---- the icons

TEST(MarkerIcons, ColoursAndArrowAsDescribed) {
    const QImage colours = LoadMapIcon(IDI_VEHICLE_IMAGE).image();
    const QImage shape = LoadMapIcon(IDI_VEHICLE_MASK).image();
    ASSERT_EQ(colours.size(), QSize(32, 32));
    ASSERT_EQ(shape.size(), QSize(32, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            ASSERT_TRUE(opaque(colours, x, y)) << x << "," << y;
            // The mask takes off the alpha and leaves RRGGBB: dark red in columns 0 to 15, full
            // red from 16 on.
            EXPECT_EQ(colours.pixel(x, y) & 0xFFFFFF, x < 16 ? 0x800000u : 0xFF0000u) << x << "," << y;
        }
    // The apex, alone on its row, with nothing above it.
    EXPECT_TRUE(opaque(shape, 15, 8));
    EXPECT_FALSE(opaque(shape, 14, 8));
    EXPECT_FALSE(opaque(shape, 16, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x) EXPECT_FALSE(opaque(shape, x, y)) << x << "," << y;
    // Widest at rows 21 and 22, columns 10 to 20; narrower above; nothing below.
    for (int y = 9; y < 32; ++y) {
        // The outermost opaque columns, or -1 for an empty row. Gaps between them go unseen, so
        // the notch in the base has checks of its own below.
        int first = -1, last = -1;
        for (int x = 0; x < 32; ++x)
            if (opaque(shape, x, y)) {
                if (first < 0) first = x;
                last = x;
            }
        if (y == 21 || y == 22) {
            EXPECT_EQ(first, 10) << y;
            EXPECT_EQ(last, 20) << y;
        } else if (y > 22) {
            EXPECT_EQ(first, -1) << y;
        } else {
            // Fails on an empty row as well, where first is still -1, so the arrow cannot have a
            // gap between its apex and its widest rows.
            EXPECT_GT(first, 10) << y;
            EXPECT_LT(last, 20) << y;
            EXPECT_EQ(first + last, 30) << "symmetric about column 15 at row " << y;
        }
    }
    // The notch in the base reaches up to row 19.
    EXPECT_FALSE(opaque(shape, 15, 19));
    EXPECT_FALSE(opaque(shape, 15, 22));
    EXPECT_TRUE(opaque(shape, 15, 18));
    // Nothing for numbers the map layer does not have.
    EXPECT_TRUE(LoadMapIcon(509).isNull());
    // IDI_GENRE_END is one past the last genre icon and has no picture itself.
    EXPECT_TRUE(LoadMapIcon(IDI_GENRE_END).isNull());
}

// ---- the turned images

TEST(RotatedImageList, SeventyTwoStepsAsKept) {
    // Fatal on purpose: sheet() fills only the cells it has pictures for, and a new QImage starts
    // with undefined pixels, so comparing a short list would mean nothing.
    ASSERT_EQ(markers().GetImageCount(), 72);
    EXPECT_TRUE(sameAsKept(sheet(true), "vehicle_marks_colour.png"));
    EXPECT_TRUE(sameAsKept(sheet(false), "vehicle_marks_mask.png"));
}

TEST(RotatedImageList, UnturnedEqualsTheSourceInsideAWhiteBorder) {
    const QImage shape = LoadMapIcon(IDI_VEHICLE_MASK).image();
    const QImage colour = markers().GetColourImage(0), mask = markers().GetMaskImage(0);
    const Bgr white{255, 255, 255};
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // The outermost pixels come out white even without a turn. The arrow does not reach
            // them, so the mask would be white there anyway; only the colour image shows the rule.
            const bool border = x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1;
            const Bgr source = x < 16 ? Bgr{0, 0, 128} : Bgr{0, 0, 255};
            // The mask runs opposite to opacity: black where the icon is drawn, white where it is
            // clear.
            const Bgr sourceMask = opaque(shape, x, y) ? Bgr{0, 0, 0} : white;
            EXPECT_EQ(pixel(colour, x, y), border ? white : source) << x << "," << y;
            EXPECT_EQ(pixel(mask, x, y), border ? white : sourceMask) << x << "," << y;
        }
}

TEST(RotatedImageList, TurnsClockwise) {
    // The mask's black pixel farthest in a direction (dx, dy): the apex when the arrow points there.
    auto extreme = [](const QImage& mask, int dx, int dy) {
        QPoint best(-1, -1);
        // Lower than any score: with a side of 32 the least is -31 for the directions used here.
        // The comparison is strict, so of equal scores the first in reading order wins.
        int far = -1000;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (pixel(mask, x, y) == Bgr{0, 0, 0} && x * dx + y * dy > far) {
                    far = x * dx + y * dy;
                    best = QPoint(x, y);
                }
        return best;
    };
    EXPECT_EQ(extreme(markers().GetMaskImage(0), 0, -1), QPoint(15, 8));
    // 90 degrees: the apex (15, 8) lies right of the centre, near (24, 15).
    const QPoint east = extreme(markers().GetMaskImage(18), 1, 0);
    EXPECT_GE(east.x(), 23);
    EXPECT_NEAR(east.y(), 15, 1);
    // From the centre (16, 16) the apex lies at (-1, -8). Half a turn makes that (1, 8), so it is
    // expected near (17, 24), with a pixel of room for the resampling.
    const QPoint south = extreme(markers().GetMaskImage(36), 0, 1);
    EXPECT_GE(south.y(), 23);
    EXPECT_NEAR(south.x(), 17, 1);
    // Three quarters of a turn take (-1, -8) to (-8, 1), which is the point (8, 17).
    const QPoint west = extreme(markers().GetMaskImage(54), -1, 0);
    EXPECT_LE(west.x(), 9);
    EXPECT_NEAR(west.y(), 17, 1);
    // 45 degrees: up and to the right, near (21, 10).
    const QPoint northEast = extreme(markers().GetMaskImage(9), 1, -1);
    EXPECT_NEAR(northEast.x(), 21, 1);
    EXPECT_NEAR(northEast.y(), 10, 1);
}

TEST(RotatedImageList, ColumnAndRowZeroNeverContribute) {
    QImage a, b, outA, outB;
    ASSERT_TRUE(CRotatedImageList::CreateImageBuffer(a));
    ASSERT_TRUE(CRotatedImageList::CreateImageBuffer(b));
    ASSERT_TRUE(CRotatedImageList::CreateImageBuffer(outA));
    ASSERT_TRUE(CRotatedImageList::CreateImageBuffer(outB));
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // The value depends on both column and row, so reading a wrong neighbour would change
            // the result. The two sources share these pixels and differ only in row and column 0.
            const Bgr inner{(x * 7) % 256, (y * 9) % 256, 200};
            const bool edge = x == 0 || y == 0;
            setPixel(a, x, y, edge ? Bgr{0, 0, 0} : inner);
            setPixel(b, x, y, edge ? Bgr{255, 90, 17} : inner);
        }
    // Radians, from no turn to just short of a full one, with the quarter and half turns among
    // them.
    for (double angle : {0.0, 0.3, 1.0, 1.5707963, 2.5, 3.14159, 4.0, 5.5, 6.2}) {
        // The colour output shows even a small contribution from the edge, which the mask's
        // threshold could hide.
        for (bool colour : {true, false}) {
            CRotatedImageList::RotateImage(-16, -16, angle, a, outA, colour);
            CRotatedImageList::RotateImage(-16, -16, angle, b, outB, colour);
            EXPECT_EQ(outA, outB) << "angle " << angle << (colour ? " colour" : " mask");
        }
    }
}

TEST(RotatedImageList, EachWeightedTermIsTruncatedOnItsOwn) {
    // A uniform source stays uniform when a point falls on a pixel; between pixels the four
    // truncated terms lose up to 3 (one division of their sum would give 99 everywhere).
    QImage source, out;
    ASSERT_TRUE(CRotatedImageList::CreateImageBuffer(source));
    ASSERT_TRUE(CRotatedImageList::CreateImageBuffer(out));
    // 99 is not a multiple of 4: with four equal weights each term is 24.75, cut to 24, and the
    // sum is 96, the lowest value accepted below.
    source.fill(QColor(99, 99, 99));
    // Without a turn the point falls on a pixel, so one term carries the whole weight and nothing
    // is cut off.
    CRotatedImageList::RotateImage(-16, -16, 0.0, source, out, true);
    EXPECT_EQ(pixel(out, 16, 16), (Bgr{99, 99, 99}));
    CRotatedImageList::RotateImage(-16, -16, 0.05, source, out, true);
    int below = 0;
    // Stays four pixels away from the sides, where the white border would disturb the uniform
    // value.
    for (int y = 4; y < 28; ++y)
        for (int x = 4; x < 28; ++x) {
            const int red = pixel(out, x, y).r;
            EXPECT_TRUE(red >= 96 && red <= 99) << x << "," << y << ": " << red;
            below += red < 99;
        }
    // At least one pixel has to lose something; a single division of the sum would leave 99
    // everywhere and still pass the range check above.
    EXPECT_GT(below, 0);
    // The mask's threshold: 140 is white, 139 black, and nothing in between survives.
    for (auto [value, expected] : {std::pair{140, 255}, std::pair{139, 0}}) {
        source.fill(QColor(value, value, value));
        CRotatedImageList::RotateImage(-16, -16, 0.0, source, out, false);
        EXPECT_EQ(pixel(out, 16, 16), (Bgr{expected, expected, expected})) << value;
    }
}

TEST(RotatedImageList, RefusesWhatItCannotTurn) {
    CRotatedImageList list;
    const com::IconHandle image = LoadMapIcon(IDI_VEHICLE_IMAGE), mask = LoadMapIcon(IDI_VEHICLE_MASK);
    EXPECT_FALSE(list.Build(com::IconHandle(), mask, 72));
    EXPECT_FALSE(list.Build(image, com::IconHandle(), 72));
    EXPECT_FALSE(list.Build(image, mask, 0));
    // More than 360 steps leave no whole degree for each: 360 / 361 is 0.
    EXPECT_FALSE(list.Build(image, mask, 361));
    EXPECT_EQ(list.GetImageCount(), 0);
    // Steps that do not divide the turn: whole-degree steps, as many as fit below 360.
    ASSERT_TRUE(list.Build(image, mask, 7));
    // 360 / 7 is 51 in whole degrees, and 7 * 51 = 357 is still below 360, so seven steps asked
    // for give eight pictures. Code that walks such a list must go by GetImageCount().
    EXPECT_EQ(list.GetImageCount(), 8);  // 0, 51, ..., 357
    EXPECT_TRUE(list.GetIcon(8).isNull());
    EXPECT_TRUE(list.GetIcon(-1).isNull());
    // The icon: the colours where the mask is black, clear where it is white.
    const com::IconHandle icon = list.GetIcon(0);
    ASSERT_EQ(icon.size(), QSize(32, 32));
    const QImage shown = icon.image();
    EXPECT_EQ(shown.pixel(15, 8), qRgb(128, 0, 0));
    EXPECT_EQ(shown.pixel(18, 20), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(shown.pixel(3, 3)), 0);
    EXPECT_EQ(qAlpha(shown.pixel(15, 20)), 0);  // the notch
}

// ---- the index of a heading

TEST(VehicleOverlay, MarkerIndexOfAHeading) {
    // The index is direction * 72 / 360 in whole numbers, then % 72: 359 gives 25848 / 360 = 71,
    // and 32767 gives 6553, which leaves 1. Negative headings do not wrap round but end at 0, so
    // -5 shows the mark of 0 and not picture 71.
    const std::pair<int16_t, int> cases[] = {{0, 0},     {4, 0},  {5, 1},    {90, 18}, {359, 71}, {360, 0},
                                             {364, 0},   {365, 1}, {720, 0}, {-1, 0},  {-5, 0},   {-359, 0},
                                             {-32768, 0}, {32767, 1}};
    for (auto [direction, index] : cases) EXPECT_EQ(CVehicleOverlay::MarkerIndex(direction), index) << direction;
}

// ---- the overlay on the map

class VehicleOverlayTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can count on loaded
    // pictures.
    void SetUp() override {
        ASSERT_TRUE(overlay.LoadMarkerImages(LoadMapIcon(IDI_VEHICLE_IMAGE), LoadMapIcon(IDI_VEHICLE_MASK)));
    }
    void rebuild() {
        overlay.Remove(map.get(), placement.get());
        if (overlay.visible) overlay.Update(map.get(), placement.get());
    }
    static CTrackPoint at(int32_t x, int32_t y, int16_t direction) {
        CTrackPoint p;
        p.x = x;
        p.y = y;
        p.direction = direction;
        return p;
    }
    // For comparison only: the reference behind this raw pointer is released on return, and the
    // overlay's own list is what keeps the picture alive.
    com::IDispatch* shownPicture() {
        return com::getProperty(map->spots.at(0).second.get(), S::Picture).toDispatch().get();
    }

    com::Ptr<MapControlDouble> map = MapControlDouble::create();
    CVehicleOverlay overlay;
    std::unique_ptr<COverlayPlacement> placement = overlay.CreatePlacement();
    CSingleHandlePlacement& single() { return static_cast<CSingleHandlePlacement&>(*placement); }
};

TEST_F(VehicleOverlayTest, SeventyTwoPicturesOfTheTurnedIcons) {
    ASSERT_EQ(overlay.GetMarkerCount(), 72);
    for (int i : {0, 18, 71}) {
        // The expected image comes from the list in markers(), built from the same two icons apart
        // from the overlay.
        const QImage expected = markers().GetIcon(i).image();
        EXPECT_EQ(com::pictureImage(overlay.GetMarkerPicture(i)), expected) << i;
        EXPECT_FALSE(com::iconOfPicture(overlay.GetMarkerPicture(i)).isNull()) << "an icon picture";
    }
    EXPECT_EQ(overlay.GetMarkerPicture(72), nullptr);
}

TEST_F(VehicleOverlayTest, PlacesTheTurnedMarkAtThePositionAndMovesIt) {
    EXPECT_EQ(overlay.redrawMode, kUpToDate);  // nothing before the first position
    // A heading of 95 gives 95 * 72 / 360 = 19, the picture expected below.
    overlay.SetPosition(at(500000, 200000, 95));
    EXPECT_EQ(overlay.redrawMode, kRedrawOnce);
    rebuild();
    ASSERT_EQ(map->spots.size(), 1u);
    com::IDispatch* spot = map->spots[0].second.get();
    EXPECT_EQ(shownPicture(), overlay.GetMarkerPicture(19));
    EXPECT_EQ(com::getProperty(spot, S::Longitude).toInt32(), 500000);
    EXPECT_EQ(com::getProperty(spot, S::Latitude).toInt32(), 200000);
    EXPECT_TRUE(single().placed);
    EXPECT_EQ(single().handle, map->spots[0].first);

    // Two positions between refreshes: only the last shows, and the old spot goes.
    const int32_t first = single().handle;
    overlay.SetPosition(at(1, 2, 180));
    // A heading of -40 gives -8, which is raised to picture 0. The 180 set just before is
    // overwritten without being drawn.
    overlay.SetPosition(at(600000, 210000, -40));
    rebuild();
    ASSERT_EQ(map->spots.size(), 1u);
    EXPECT_NE(map->spots[0].first, first);
    EXPECT_EQ(shownPicture(), overlay.GetMarkerPicture(0));
    EXPECT_EQ(com::getProperty(map->spots[0].second.get(), S::Longitude).toInt32(), 600000);
    // The heading is stored as given; only the index made from it is limited.
    EXPECT_EQ(overlay.GetPosition().direction, -40);
    const auto deletes = map->callsOf(L::DeleteSpotAt);
    // The first rebuild had nothing recorded to remove, so the one delete comes from the second
    // and carries the first handle.
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].args[0].toInt32(), first);

    overlay.Remove(map.get(), placement.get());
    EXPECT_TRUE(map->spots.empty());
    EXPECT_FALSE(single().placed);
    overlay.Remove(map.get(), placement.get());  // nothing recorded: no call
    EXPECT_EQ(map->callsOf(L::DeleteSpotAt).size(), 2u);
}

TEST_F(VehicleOverlayTest, AClearedRecordPlacesTheMarkAtZero) {
    // Once SetPosition has been called, a default track point is drawn like any other; zeros do
    // not stand for "no position".
    overlay.SetPosition(CTrackPoint());
    rebuild();
    ASSERT_EQ(map->spots.size(), 1u);
    EXPECT_EQ(com::getProperty(map->spots[0].second.get(), S::Longitude).toInt32(), 0);
    EXPECT_EQ(com::getProperty(map->spots[0].second.get(), S::Latitude).toInt32(), 0);
    EXPECT_EQ(shownPicture(), overlay.GetMarkerPicture(0));
}

TEST_F(VehicleOverlayTest, ARefusedSpotIsNotRecorded) {
    map->addFailsFrom = 1;
    overlay.SetPosition(at(5, 5, 10));
    rebuild();
    EXPECT_TRUE(map->spots.empty());
    EXPECT_FALSE(single().placed);
    EXPECT_EQ(single().handle, 0);
    overlay.Remove(map.get(), placement.get());
    EXPECT_TRUE(map->callsOf(L::DeleteSpotAt).empty());  // never DeleteSpotAt(0)
}

TEST(VehicleOverlayWithoutPictures, ShowsNoMarkForAHeadingWithoutItsPicture) {
    auto map = MapControlDouble::create();
    CVehicleOverlay overlay;
    EXPECT_FALSE(overlay.LoadMarkerImages(com::IconHandle(), LoadMapIcon(IDI_VEHICLE_MASK)));
    EXPECT_EQ(overlay.GetMarkerCount(), 0);
    auto placement = overlay.CreatePlacement();
    CTrackPoint p;
    p.direction = 200;
    overlay.SetPosition(p);
    overlay.Update(map.get(), placement.get());
    // Heading 200 asks for picture 40 of an empty list. Update ends before it makes a spot, so the
    // map gets no call at all.
    EXPECT_TRUE(map->calls.empty());
    EXPECT_FALSE(static_cast<CSingleHandlePlacement&>(*placement).placed);
}

}  // namespace
}  // namespace navpilot
