/*
 * Draws points, lines, areas, rectangles and ellipses close to, across and far beyond a small draw
 * rectangle and compares what reaches the device with coordinates worked out by hand. The context
 * under test is attached to a recording canvas whose list of operations is then read back; where
 * pixels matter, a QImage is painted instead. The clipping and region functions are also called
 * directly with plain points. The last group draws one point array through a context that keeps
 * placed points and through one that does not, and takes the second as the expected result of the
 * first.
 */
#include "geostore/drawing/mom_graphic.h"
#include "geostore/gdi/gdi_objects.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_point_array.h"
#include "geostore/geometry/mom_rectangle.h"

#include <QtGui/QPainter>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

namespace {

using geostore::RecordingCanvas;
using geostore::clip::ClipPolyPoints;
using geostore::clip::ClipSegment;
using OpKind = RecordingCanvas::OpKind;

constexpr int32_t kClipScale = 12500;

// One lometric unit is one pixel; device y = 200 - logical y. Draw rectangle (0, 0, 100, 100).
struct ClipContext {
    // At 254 dots per inch, a tenth of a millimetre is one pixel, so expected values below can be
    // read straight from the input. A logical y of 190 lands at 200 - 190 = 10.
    ClipContext() {
        g->AttachDC(&canvas);
        g->SetViewportOrg({0, 200});
        g->SetDrawRect({0, 0, 100, 100});
    }
    // Declared before g because members are destroyed in reverse order: the context goes first,
    // while the canvas it is attached to still exists.
    RecordingCanvas canvas{{254, 254, 24, false}};
    com::Ptr<CMomGraphic> g = com::make<CMomGraphic>();
};

// A point array of lometric points given in device pixels (x, y down).
com::Ptr<CMomPointArray> devicePoints(std::initializer_list<std::pair<int32_t, int32_t>> points) {
    auto a = com::make<CMomPointArray>();
    a->AutoDelete(true);
    // Undoes the context's flip of y, so a test can state input and expected output in the same
    // pixels: {10, 30} is stored as (10, 170) and drawn at 200 - 170 = 30.
    for (auto [x, y] : points) a->Add(new CMomLometricPoint(x, 200 - y));
    return a;
}

// The draw rectangle grown by 100 on each side, which here equals its width and height. The
// literal values -100 and 200 in the tests below are the edges of this guard.
TEST(Clipping, GuardRectangle) {
    ClipContext c;
    EXPECT_EQ(c.g->GetGuardRect(), (MomRect{-100, -100, 200, 200}));
}

TEST(Clipping, InitSnapsAndDropsRepeats) {
    ClipContext c;
    CMomGraphic::CClippedPoints clipped(c.g.get());
    // Six points become four: the two repeats of (30, 30) go, and a coordinate one pixel from an
    // edge of the draw rectangle moves onto it. In the last point both coordinates snap, 99 to 100
    // and 1 to 0.
    auto a = devicePoints({{1, 50}, {50, 99}, {30, 30}, {30, 30}, {30, 30}, {99, 1}});
    clipped.Init(kClipScale, a.get());
    ASSERT_EQ(clipped.GetCount(), 4);
    EXPECT_EQ(clipped.GetPoints()[0], (MomPt{0, 50})) << "one pixel off the left edge";
    EXPECT_EQ(clipped.GetPoints()[1], (MomPt{50, 100})) << "one pixel off the bottom edge";
    EXPECT_EQ(clipped.GetPoints()[2], (MomPt{30, 30}));
    EXPECT_EQ(clipped.GetPoints()[3], (MomPt{100, 0}));

    // Repeats at the very start collapse too: three times (10, 10) and one (20, 20) give two
    // points.
    auto same = devicePoints({{10, 10}, {10, 10}, {10, 10}, {20, 20}});
    clipped.Init(kClipScale, same.get());
    EXPECT_EQ(clipped.GetCount(), 2);
    auto empty = com::make<CMomPointArray>();
    clipped.Init(kClipScale, empty.get());
    EXPECT_EQ(clipped.GetCount(), 2) << "an empty array leaves everything as it was";

    // If the copy shared storage with its source, the next Init would show through it, and its
    // first point would no longer be (10, 10).
    CMomGraphic::CClippedPoints copy = clipped;
    auto other = devicePoints({{1, 1}, {60, 60}, {70, 70}});
    clipped.Init(kClipScale, other.get());
    EXPECT_EQ(copy.GetPoints()[0], (MomPt{10, 10})) << "copies keep their own points";
}

// The result is 1 for a segment left as it is, -1 for one that was cut and 0 for one with nothing
// inside. ca and cb are the expected ends and are compared only when the result is not 0.
struct SegmentCase {
    const char* what;
    MomPt a, b;
    int result;
    MomPt ca, cb;
};

class SegmentClip : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SegmentClip, AgainstTheGuard) {
    const SegmentCase& c = GetParam();
    // ClipSegment moves the ends in place, so it works on copies and the parameter stays readable
    // for the checks.
    MomPt a = c.a, b = c.b;
    EXPECT_EQ(ClipSegment(a, b, {-100, -100, 200, 200}), c.result) << c.what;
    if (c.result != 0) {
        EXPECT_EQ(a, c.ca) << c.what;
        EXPECT_EQ(b, c.cb) << c.what;
    }
}

// The cut coordinate is rounded to a whole pixel: from (-103, 0) to (97, 10), y at x = -100 is 3 *
// 10 / 200 = 0.15, which becomes 0. Points on the border count as inside, so (200, 200) is not a
// cut. A segment with both ends beyond the same side is refused outright.
INSTANTIATE_TEST_SUITE_P(
    Vectors, SegmentClip,
    ::testing::Values(SegmentCase{"inside", {0, 0}, {50, 50}, 1, {0, 0}, {50, 50}},
                      SegmentCase{"from the left", {-300, 50}, {50, 50}, -1, {-100, 50}, {50, 50}},
                      SegmentCase{"both ends out", {-300, 50}, {500, 50}, -1, {-100, 50}, {200, 50}},
                      SegmentCase{"diagonal through a corner region", {-200, -200}, {100, 100}, -1, {-100, -100}, {100, 100}},
                      SegmentCase{"truncated crossing", {-103, 0}, {97, 10}, -1, {-100, 0}, {97, 10}},
                      SegmentCase{"both left", {-300, 0}, {-200, 50}, 0, {}, {}},
                      SegmentCase{"on the border", {200, 200}, {0, 0}, 1, {200, 200}, {0, 0}}));

TEST(Clipping, PolygonAroundTheWholeGuardBecomesTheGuard) {
    const MomRect guard{-100, -100, 200, 200};
    const MomPt square[4] = {{-1000, -1000}, {1000, -1000}, {1000, 1000}, {-1000, 1000}};
    // The last argument tells an open line (true) from a closed area (false). No vertex of the
    // square lies in the guard, so the result can hold nothing but guard corners. A corner may
    // appear more than once, which is why the distinct points are counted rather than the output.
    std::vector<MomPt> out = ClipPolyPoints(square, 4, guard, false);
    std::set<std::pair<int, int>> distinct;
    for (const MomPt& p : out) {
        EXPECT_TRUE(p.x == guard.left || p.x == guard.right) << p.x;
        EXPECT_TRUE(p.y == guard.top || p.y == guard.bottom) << p.y;
        distinct.insert({p.x, p.y});
    }
    EXPECT_EQ(distinct.size(), 4u) << "the four corners of the guard";
}

TEST(Clipping, PolygonEdgeAcrossCornerRegionsGetsTheNearerCorner) {
    const MomRect r{0, 0, 100, 100};
    // From above-left (outcode 5) to below-right (outcode 10), passing nearer the top-right corner.
    const MomPt triangle[3] = {{-10, -200}, {300, 110}, {300, -300}};
    // The edge runs along y = x - 190. At x = 100 it passes 90 above the corner (100, 0), while at
    // x = 0 it is 290 away from (0, 100), so the top-right corner is inserted. Without that corner
    // the filled area would be cut off diagonally.
    std::vector<MomPt> out = ClipPolyPoints(triangle, 3, r, false);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], (MomPt{0, 0})) << "the first point clamped";
    EXPECT_EQ(out[1], (MomPt{100, 0})) << "(right, top) lies nearer the edge than (left, bottom)";

    // The mirrored edge runs along y = x + 190: 90 below (0, 100) at x = 0, but 290 away from
    // (100, 0) at x = 100. The choice therefore falls on the other corner.
    const MomPt other[3] = {{-200, -10}, {110, 300}, {-300, 300}};
    out = ClipPolyPoints(other, 3, r, false);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[1], (MomPt{0, 100})) << "this edge passes nearer (left, bottom)";
}

TEST(Clipping, OpenLineKeepsItsEnd) {
    const MomRect r{0, 0, 100, 100};
    const MomPt line[2] = {{10, 10}, {50, 20}};
    // A line wholly inside comes back point for point, with its last point kept although no
    // further edge starts there.
    std::vector<MomPt> out = ClipPolyPoints(line, 2, r, true);
    EXPECT_EQ(out, (std::vector<MomPt>{{10, 10}, {50, 20}}));
    const MomPt leaving[2] = {{10, 10}, {300, 10}};
    out = ClipPolyPoints(leaving, 2, r, true);
    // The clipped end is written twice: once as the edge's end, once as the provisional last point.
    EXPECT_EQ(out, (std::vector<MomPt>{{10, 10}, {100, 10}, {100, 10}}));
}

TEST(Clipping, PolylineIsDrawnInPiecesAndAnswersFalse) {
    ClipContext c;
    // In, far out to the right (beyond the guard), back in.
    auto a = devicePoints({{10, 10}, {50, 10}, {1000, 10}, {1000, 50}, {50, 50}, {10, 50}});
    ASSERT_TRUE(c.g->Polyline(kClipScale, a.get()));
    // A clipped segment ends its piece, even when it ends inside.
    ASSERT_EQ(c.canvas.ops.size(), 3u);
    // The second segment is cut at x = 200 and closes the first piece. The third lies wholly
    // beyond the guard and draws nothing. The fourth enters at (200, 50) and, being cut, closes
    // its own piece at (50, 50), so the untouched fifth needs a third piece that starts at that
    // same point.
    EXPECT_EQ(c.canvas.ops[0].points, (std::vector<QPoint>{{10, 10}, {50, 10}, {200, 10}}));
    EXPECT_EQ(c.canvas.ops[1].points, (std::vector<QPoint>{{200, 50}, {50, 50}}));
    EXPECT_EQ(c.canvas.ops[2].points, (std::vector<QPoint>{{50, 50}, {10, 50}}));

    CMomGraphic::CClippedPoints clipped(c.g.get());
    clipped.Init(kClipScale, a.get());
    // The context's Polyline answered true for these same points, so the false from the clipped
    // points must not be taken to mean that nothing was drawn. The three pieces are recorded
    // again, which makes six.
    EXPECT_FALSE(clipped.Polyline()) << "false even when it drew";
    EXPECT_EQ(c.canvas.ops.size(), 6u);

    // A line needs at least two points and an area at least three; with fewer, the call answers
    // false.
    auto one = devicePoints({{10, 10}});
    EXPECT_FALSE(c.g->Polyline(kClipScale, one.get()));
    auto two = devicePoints({{10, 10}, {20, 20}});
    EXPECT_FALSE(c.g->Polygon(kClipScale, two.get()));
}

TEST(Clipping, PolygonRectangleEllipseAndFill) {
    ClipContext c;
    auto tri = devicePoints({{10, 10}, {90, 10}, {50, 90}});
    ASSERT_TRUE(c.g->Polygon(kClipScale, tri.get()));
    ASSERT_EQ(c.canvas.ops.size(), 1u);
    EXPECT_EQ(c.canvas.ops[0].kind, OpKind::Polygon);
    EXPECT_EQ(c.canvas.ops[0].points, (std::vector<QPoint>{{10, 10}, {90, 10}, {50, 90}}));

    // Placement 0x20 hangs the rectangle down from its anchor, so its device top is 200 - 5000 =
    // -4800. Rectangle cuts it to the guard, -100 to 200 both ways. Ellipse passes the full size,
    // because a smaller bounding box would change the curve.
    auto huge = com::make<CMomRectangle>(new CMomLometricPoint(-5000, 5000), new CMomLometricSize(10000, 10000), 0x20);
    c.g->Rectangle(kClipScale, huge.get());
    EXPECT_EQ(c.canvas.ops.back().rect, QRect(-100, -100, 300, 300)) << "cut to the guard rectangle";
    c.g->Ellipse(kClipScale, huge.get());
    EXPECT_EQ(c.canvas.ops.back().kind, OpKind::Ellipse);
    EXPECT_EQ(c.canvas.ops.back().rect, QRect(-5000, -4800, 10000, 10000)) << "ellipses are not cut";

    // Its left edge at 5000 is beyond the guard's right edge at 200. The ellipse is not cut, but
    // it is still left out when its box misses the guard altogether.
    auto far = com::make<CMomRectangle>(new CMomLometricPoint(5000, 200), new CMomLometricSize(10, 10), 0x20);
    const std::size_t before = c.canvas.ops.size();
    c.g->Ellipse(kClipScale, far.get());
    c.g->Rectangle(kClipScale, far.get());
    EXPECT_EQ(c.canvas.ops.size(), before) << "nothing beyond the guard";

    CBrush* brush = c.g->CreateBrush(0, 0x0000FF);
    auto inside = com::make<CMomRectangle>(new CMomLometricPoint(10, 190), new CMomLometricSize(20, 20), 0x20);
    c.g->FillRect(kClipScale, inside.get(), brush);
    EXPECT_EQ(c.canvas.ops.back().kind, OpKind::FillRect);
    EXPECT_EQ(c.canvas.ops.back().rect, QRect(10, 10, 20, 20));
    EXPECT_EQ(c.canvas.ops.back().brush, brush);
    const std::size_t count = c.canvas.ops.size();
    c.g->FillRect(kClipScale, inside.get(), nullptr);
    EXPECT_EQ(c.canvas.ops.size(), count) << "no brush, no fill";
}

TEST(Regions, LimitRectAndPoints) {
    MomRect r{-20000, 5, 20000, 16384};
    // Both limits are inclusive, -16384 and 16383, so a bottom of 16384 loses one while the top of
    // 5 is left alone.
    EXPECT_EQ(*LimitRectRgn(&r), (MomRect{-16384, 5, 16383, 16383}));
    MomPt p[2] = {{-16385, 16383}, {0, 99999}};
    LimitPointRgn(p, 2);
    EXPECT_EQ(p[0], (MomPt{-16384, 16383}));
    EXPECT_EQ(p[1], (MomPt{0, 16383}));
}

TEST(Regions, SegmentRegion) {
    QRegion region;
    ASSERT_TRUE(CreateSegmentRegion(&region, 10, 10, 50, 10, 3));
    // The band reaches 3 to each side and also 3 past both ends: x from 10 - 3 to 50 + 3 is 46
    // wide, y from 7 to 13 is 6 high.
    EXPECT_EQ(region.boundingRect(), QRect(7, 7, 46, 6));
    EXPECT_EQ(region.rectCount(), 1) << "a plain rectangle for a horizontal segment";

    QRegion diagonal;
    ASSERT_TRUE(CreateSegmentRegion(&diagonal, 10, 10, 50, 50, 3));
    EXPECT_TRUE(diagonal.contains(QPoint(30, 30)));
    // (45, 12) lies inside the region's bounding box but far from the line, so a region that was
    // merely the box would fail here. (8, 8) lies before the start point and shows that the band
    // is lengthened on a slope as well.
    EXPECT_FALSE(diagonal.contains(QPoint(45, 12))) << "the band follows the segment";
    EXPECT_TRUE(diagonal.contains(QPoint(8, 8)));

    // On failure the caller's region must keep what it held, both for a width of 0 and for points
    // beyond the 16383 limit.
    QRegion untouched(QRect(1, 2, 3, 4));
    EXPECT_FALSE(CreateSegmentRegion(&untouched, 10, 10, 50, 10, 0));
    EXPECT_FALSE(CreateSegmentRegion(&untouched, 20000, 20000, 30000, 30000, 3)) << "outside the region range";
    EXPECT_EQ(untouched.boundingRect(), QRect(1, 2, 3, 4));
}

TEST(Regions, SegmentTrackerAndFocusSegmentInvertABand) {
    ClipContext c;
    // These are logical points: y 190 becomes device y 10, so the inverted band is the one the
    // horizontal case of the SegmentRegion test measures.
    CMomLometricPoint a(10, 190), b(50, 190);
    EXPECT_TRUE(c.g->DrawSegmentTracker(kClipScale, &a, &b));
    ASSERT_EQ(c.canvas.ops.size(), 1u);
    EXPECT_EQ(c.canvas.ops[0].kind, OpKind::Invert);
    EXPECT_EQ(c.canvas.ops[0].rect, QRect(7, 7, 46, 6));

    // Takes device coordinates and a canvas, with no context in between. The band reaches 1 to
    // each side: x from 9 to 11 and y from 19 to 61 give 2 by 42.
    EXPECT_TRUE(DrawFocusSegment(&c.canvas, 10, 20, 10, 60));
    EXPECT_EQ(c.canvas.ops.back().rect, QRect(9, 19, 2, 42));

    // On an image the band is a halftone: half its pixels change, and a second pass restores them.
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QImage before = image;
    {
        QPainter painter(&image);
        geostore::QPainterCanvas canvas(painter, {96, 96, 32, false});
        DrawFocusSegment(&canvas, 2, 10, 17, 10);
    }
    int changed = 0;
    for (int x = 1; x < 19; ++x)
        for (int y = 9; y < 11; ++y) changed += image.pixel(x, y) != before.pixel(x, y);
    EXPECT_GT(changed, 0);
    EXPECT_LT(changed, 36);
    {
        QPainter painter(&image);
        geostore::QPainterCanvas canvas(painter, {96, 96, 32, false});
        DrawFocusSegment(&canvas, 2, 10, 17, 10);
    }
    EXPECT_EQ(image, before);
}

TEST(Clipping, DitheredBrushAtOneBitFillsWithAPattern) {
    QImage image(16, 16, QImage::Format_RGB32);
    // Red is neither of the two colours the brush can produce, so a pixel the fill missed would be
    // absent from both counts and the sum would fall short of 16 * 16 = 256.
    image.fill(Qt::red);
    {
        QPainter painter(&image);
        geostore::QPainterCanvas canvas(painter, {254, 254, 1, false});
        auto g = com::make<CMomGraphic>();
        g->AttachDC(&canvas);
        // The box is anchored at logical (0, 0) and grows upwards, so an origin of 16 puts it on
        // device rows 0 to 15, the whole image.
        g->SetViewportOrg({0, 16});
        g->SetDrawRect({0, 0, 16, 16});
        ASSERT_EQ(g->GetColorDepth(), 1);
        CBrush* brush = g->CreateBrush(COLORREF{100});  // a mid grey: half the cell is ink
        auto r = com::make<CMomRectangle>(new CMomLometricPoint(0, 0), new CMomLometricSize(16, 16), 0x00);
        g->FillRect(kClipScale, r.get(), brush);
        g->DetachDC();
    }
    int black = 0, white = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb p = image.pixel(x, y);
            if (p == qRgb(0, 0, 0)) ++black;
            else if (p == qRgb(255, 255, 255)) ++white;
        }
    EXPECT_EQ(black + white, 256) << "only the text and background colours, no red left";
    EXPECT_GT(black, 0);
    EXPECT_GT(white, 0);
}

// ---- points kept placed on a drawing plane ------------------------------------------------------

// Tiles of one view at 96 dots per inch (a lometric unit is not a whole number of pixels): each
// context differs from the others only in its viewport origin.
struct Tile {
    // One lometric unit is 96 / 254, about 0.38 pixels here, so every point is rounded. Reused
    // points must round exactly as freshly placed ones do, or neighbouring tiles would not meet.
    Tile(MomPt origin, bool keep) : canvas({96, 96, 24, false}) {
        g->AttachDC(&canvas);
        g->SetViewportOrg(origin);
        g->SetDrawRect({0, 0, 512, 512});
        g->SetKeepPlacedPoints(keep);
    }
    // What the context hands the device for the array: polyline, polygon and a part of the line.
    std::vector<std::vector<QPoint>> draw(const CMomPointArray* a, int32_t scale = kClipScale) {
        // Earlier operations are dropped so that the result belongs to this call alone. Clipping
        // can split one line into several operations, so callers compare whole results and do not
        // rely on a fixed count.
        canvas.ops.clear();
        g->Polyline(scale, a);
        g->Polygon(scale, a);
        g->PolylinePart(scale, a, 1, a->GetSize() - 2);
        std::vector<std::vector<QPoint>> out;
        for (const auto& op : canvas.ops) out.push_back(op.points);
        return out;
    }
    RecordingCanvas canvas;
    com::Ptr<CMomGraphic> g = com::make<CMomGraphic>();
};

// The first four step by 512, the size of the draw rectangle: 1200 - 512 = 688 and 1200 - 1024 =
// 176. The last two lie off that grid, so reuse is also tested for shifts that are not whole
// tiles.
const MomPt kTileOrigins[] = {{0, 1200}, {-512, 1200}, {0, 688}, {-1024, 176}, {7, 1193}, {-300, 900}};

// Lometric and 1/256-second points (the latter placed by the scale), at odd coordinates.
com::Ptr<CMomPointArray> mixedPoints() {
    auto a = com::make<CMomPointArray>();
    a->AutoDelete(true);
    const int32_t xs[] = {13, 707, 1361, 2999, 2440, 1799, 421, 95};
    const int32_t ys[] = {2999, 1777, 2411, 1203, 37, 619, 333, 1550};
    // Indexes 2 and 5 get the points placed by the scale; the other six are lometric.
    for (int i = 0; i < 8; ++i) {
        if (i % 3 == 2)
            a->Add(new CMomPoint256(xs[i] * 3, ys[i] * 3));
        else
            a->Add(new CMomLometricPoint(xs[i], ys[i]));
    }
    return a;
}

TEST(PlacedPoints, TilesSharingThePlaneDrawWhatEachPlacesItself) {
    auto a = mixedPoints();
    // Holding the first plane keeps its memory from being used again, so an equal pointer later
    // really means the same object and not a new one at the old address.
    std::shared_ptr<const MomPlacedPoints> first;
    for (const MomPt& origin : kTileOrigins) {
        SCOPED_TRACE(testing::Message() << "viewport origin " << origin.x << ", " << origin.y);
        Tile keeping(origin, true), plain(origin, false);
        const auto expected = plain.draw(a.get());
        ASSERT_GE(expected.size(), 3u) << "the line, the area and the part's line reach the tile";
        EXPECT_EQ(keeping.draw(a.get()), expected);
        ASSERT_TRUE(a->GetPlacedPoints());
        if (!first) first = a->GetPlacedPoints();
        EXPECT_EQ(a->GetPlacedPoints(), first) << "the other tiles reuse the points the first one placed";
    }
    Tile plain({0, 1200}, false);
    plain.draw(a.get());
    EXPECT_EQ(a->GetPlacedPoints(), first) << "a context that does not keep them leaves them as they are";
}

TEST(PlacedPoints, AnotherPlaneOrAChangedArrayPlacesAgain) {
    struct Change {
        const char* what;
        std::function<void(CMomPointArray&)> apply;
    };
    // Each change has to drop the kept points by itself. The last one moves a point through GetAt,
    // which the array does not see, so PointsMoved must be called or the old positions would be
    // drawn.
    const Change changes[] = {
        {"offset", [](CMomPointArray& a) { CMomLometricSize d(31, -17); a.Offset(kClipScale, &d); }},
        {"added", [](CMomPointArray& a) { a.Add(new CMomLometricPoint(1500, 1500)); }},
        {"inserted", [](CMomPointArray& a) { a.InsertAt(2, new CMomLometricPoint(100, 2900)); }},
        {"removed", [](CMomPointArray& a) { a.RemoveAt(1, 2); }},
        {"replaced", [](CMomPointArray& a) { a.SetAt(0, com::Ptr<CMomPoint>::adopt(new CMomLometricPoint(2000, 2000))); }},
        {"emptied and filled", [](CMomPointArray& a) {
             a.RemoveAll();
             for (int i = 0; i < 5; ++i) a.Add(new CMomLometricPoint(100 + i * 500, 2900 - i * 400));
         }},
        {"a point moved in place, then said", [](CMomPointArray& a) {
             CMomLometricSize d(200, 200);
             a.GetAt(3)->Offset(kClipScale, &d);
             a.PointsMoved();
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        auto a = mixedPoints();
        Tile keeping({-512, 1200}, true);
        keeping.draw(a.get());
        ASSERT_TRUE(a->GetPlacedPoints());
        change.apply(*a);
        // Checked before the next drawing, which would place the points again and hide a plane
        // that had not been dropped.
        EXPECT_FALSE(a->GetPlacedPoints());
        Tile plain({-512, 1200}, false);
        EXPECT_EQ(keeping.draw(a.get()), plain.draw(a.get()));
    }

    // The same array at another scale, resolution or zoom.
    auto a = mixedPoints();
    // The settings below add up: each is made on both contexts and stays in force for the
    // following comparisons. Only the doubled scale is passed to a single pair of drawings.
    Tile keeping({0, 1200}, true), plain({0, 1200}, false);
    keeping.draw(a.get());
    const auto before = a->GetPlacedPoints();
    EXPECT_EQ(keeping.draw(a.get(), kClipScale * 2), plain.draw(a.get(), kClipScale * 2)) << "another scale";
    EXPECT_NE(a->GetPlacedPoints(), before);
    keeping.g->SetResolution(120, 120), plain.g->SetResolution(120, 120);
    EXPECT_EQ(keeping.draw(a.get()), plain.draw(a.get())) << "another resolution";
    keeping.g->SetScalingFactor({150, 150}), plain.g->SetScalingFactor({150, 150});
    EXPECT_EQ(keeping.draw(a.get()), plain.draw(a.get())) << "another zoom";
    keeping.g->SetWindowOrg({-40, 77}), plain.g->SetWindowOrg({-40, 77});
    EXPECT_EQ(keeping.draw(a.get()), plain.draw(a.get())) << "another window origin";
    keeping.g->SetMapMode(1), plain.g->SetMapMode(1);
    EXPECT_EQ(keeping.draw(a.get()), plain.draw(a.get())) << "a map mode that only shifts";
}

// Tiles of one view are drawn on several threads at once, each placing or reusing the same arrays.
TEST(PlacedPoints, TilesOnSeveralThreadsAtOnce) {
    std::vector<com::Ptr<CMomPointArray>> arrays;
    for (int i = 0; i < 40; ++i) arrays.push_back(mixedPoints());
    std::vector<std::vector<std::vector<QPoint>>> expected;
    for (const MomPt& origin : kTileOrigins) {
        Tile plain(origin, false);
        // All forty arrays hold the same points, so one drawing per origin by a context that keeps
        // nothing serves as the expected result for every array.
        expected.push_back(plain.draw(arrays[0].get()));
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // The thread number is captured by value because the loop goes on changing it; everything
        // else is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 30; ++round) {
                // Six threads and six origins: in a given round each thread has a different tile,
                // so the same arrays are asked for under different origins.
                const size_t tile = static_cast<size_t>(t + round) % std::size(kTileOrigins);
                Tile keeping(kTileOrigins[tile], true);
                for (const auto& a : arrays) wrong += keeping.draw(a.get()) != expected[tile];
                // Now and then the next scale, so that planes are replaced while others read them.
                if (round % 7 == t % 7) keeping.draw(arrays[static_cast<size_t>(round)].get(), kClipScale * 2);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
