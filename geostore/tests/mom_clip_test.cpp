#include "geostore/gdi/gdi_objects.h"
#include "geostore/mom_graphic.h"
#include "geostore/mom_point.h"
#include "geostore/mom_point_array.h"
#include "geostore/mom_rectangle.h"

#include <QtGui/QPainter>
#include <gtest/gtest.h>

#include <set>

namespace {

using geostore::RecordingCanvas;
using geostore::clip::ClipPolyPoints;
using geostore::clip::ClipSegment;
using OpKind = RecordingCanvas::OpKind;

constexpr int32_t S = 12500;

// One lometric unit is one pixel; device y = 200 - logical y. Draw rectangle (0, 0, 100, 100).
struct Context {
    Context() {
        g->AttachDC(&canvas);
        g->SetViewportOrg({0, 200});
        g->SetDrawRect({0, 0, 100, 100});
    }
    RecordingCanvas canvas{{254, 254, 24, false}};
    com::Ptr<CMomGraphic> g = com::make<CMomGraphic>();
};

// A point array of lometric points given in device pixels (x, y down).
com::Ptr<CMomPointArray> devicePoints(std::initializer_list<std::pair<int32_t, int32_t>> points) {
    auto a = com::make<CMomPointArray>();
    a->AutoDelete(true);
    for (auto [x, y] : points) a->Add(new CMomLometricPoint(x, 200 - y));
    return a;
}

TEST(Clipping, GuardRectangle) {
    Context c;
    EXPECT_EQ(c.g->GetGuardRect(), (MomRect{-100, -100, 200, 200}));
}

TEST(Clipping, InitSnapsAndDropsRepeats) {
    Context c;
    CMomGraphic::CClippedPoints clipped(c.g.get());
    auto a = devicePoints({{1, 50}, {50, 99}, {30, 30}, {30, 30}, {30, 30}, {99, 1}});
    clipped.Init(S, a.get());
    ASSERT_EQ(clipped.GetCount(), 4);
    EXPECT_EQ(clipped.GetPoints()[0], (MomPt{0, 50})) << "one pixel off the left edge";
    EXPECT_EQ(clipped.GetPoints()[1], (MomPt{50, 100})) << "one pixel off the bottom edge";
    EXPECT_EQ(clipped.GetPoints()[2], (MomPt{30, 30}));
    EXPECT_EQ(clipped.GetPoints()[3], (MomPt{100, 0}));

    auto same = devicePoints({{10, 10}, {10, 10}, {10, 10}, {20, 20}});
    clipped.Init(S, same.get());
    EXPECT_EQ(clipped.GetCount(), 2);
    auto empty = com::make<CMomPointArray>();
    clipped.Init(S, empty.get());
    EXPECT_EQ(clipped.GetCount(), 2) << "an empty array leaves everything as it was";

    CMomGraphic::CClippedPoints copy = clipped;
    auto other = devicePoints({{1, 1}, {60, 60}, {70, 70}});
    clipped.Init(S, other.get());
    EXPECT_EQ(copy.GetPoints()[0], (MomPt{10, 10})) << "copies keep their own points";
}

struct SegmentCase {
    const char* what;
    MomPt a, b;
    int result;
    MomPt ca, cb;
};

class SegmentClip : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SegmentClip, AgainstTheGuard) {
    const SegmentCase& c = GetParam();
    MomPt a = c.a, b = c.b;
    EXPECT_EQ(ClipSegment(a, b, {-100, -100, 200, 200}), c.result) << c.what;
    if (c.result != 0) {
        EXPECT_EQ(a, c.ca) << c.what;
        EXPECT_EQ(b, c.cb) << c.what;
    }
}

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
    std::vector<MomPt> out = ClipPolyPoints(triangle, 3, r, false);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], (MomPt{0, 0})) << "the first point clamped";
    EXPECT_EQ(out[1], (MomPt{100, 0})) << "(right, top) lies nearer the edge than (left, bottom)";

    const MomPt other[3] = {{-200, -10}, {110, 300}, {-300, 300}};
    out = ClipPolyPoints(other, 3, r, false);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[1], (MomPt{0, 100})) << "this edge passes nearer (left, bottom)";
}

TEST(Clipping, OpenLineKeepsItsEnd) {
    const MomRect r{0, 0, 100, 100};
    const MomPt line[2] = {{10, 10}, {50, 20}};
    std::vector<MomPt> out = ClipPolyPoints(line, 2, r, true);
    EXPECT_EQ(out, (std::vector<MomPt>{{10, 10}, {50, 20}}));
    const MomPt leaving[2] = {{10, 10}, {300, 10}};
    out = ClipPolyPoints(leaving, 2, r, true);
    // The clipped end is written twice: once as the edge's end, once as the provisional last point.
    EXPECT_EQ(out, (std::vector<MomPt>{{10, 10}, {100, 10}, {100, 10}}));
}

TEST(Clipping, PolylineIsDrawnInPiecesAndAnswersFalse) {
    Context c;
    // In, far out to the right (beyond the guard), back in.
    auto a = devicePoints({{10, 10}, {50, 10}, {1000, 10}, {1000, 50}, {50, 50}, {10, 50}});
    ASSERT_TRUE(c.g->Polyline(S, a.get()));
    // A clipped segment ends its piece, even when it ends inside.
    ASSERT_EQ(c.canvas.ops.size(), 3u);
    EXPECT_EQ(c.canvas.ops[0].points, (std::vector<QPoint>{{10, 10}, {50, 10}, {200, 10}}));
    EXPECT_EQ(c.canvas.ops[1].points, (std::vector<QPoint>{{200, 50}, {50, 50}}));
    EXPECT_EQ(c.canvas.ops[2].points, (std::vector<QPoint>{{50, 50}, {10, 50}}));

    CMomGraphic::CClippedPoints clipped(c.g.get());
    clipped.Init(S, a.get());
    EXPECT_FALSE(clipped.Polyline()) << "false even when it drew";
    EXPECT_EQ(c.canvas.ops.size(), 6u);

    auto one = devicePoints({{10, 10}});
    EXPECT_FALSE(c.g->Polyline(S, one.get()));
    auto two = devicePoints({{10, 10}, {20, 20}});
    EXPECT_FALSE(c.g->Polygon(S, two.get()));
}

TEST(Clipping, PolygonRectangleEllipseAndFill) {
    Context c;
    auto tri = devicePoints({{10, 10}, {90, 10}, {50, 90}});
    ASSERT_TRUE(c.g->Polygon(S, tri.get()));
    ASSERT_EQ(c.canvas.ops.size(), 1u);
    EXPECT_EQ(c.canvas.ops[0].kind, OpKind::Polygon);
    EXPECT_EQ(c.canvas.ops[0].points, (std::vector<QPoint>{{10, 10}, {90, 10}, {50, 90}}));

    auto huge = com::make<CMomRectangle>(new CMomLometricPoint(-5000, 5000), new CMomLometricSize(10000, 10000), 0x20);
    c.g->Rectangle(S, huge.get());
    EXPECT_EQ(c.canvas.ops.back().rect, QRect(-100, -100, 300, 300)) << "cut to the guard rectangle";
    c.g->Ellipse(S, huge.get());
    EXPECT_EQ(c.canvas.ops.back().kind, OpKind::Ellipse);
    EXPECT_EQ(c.canvas.ops.back().rect, QRect(-5000, -4800, 10000, 10000)) << "ellipses are not cut";

    auto far = com::make<CMomRectangle>(new CMomLometricPoint(5000, 200), new CMomLometricSize(10, 10), 0x20);
    const std::size_t before = c.canvas.ops.size();
    c.g->Ellipse(S, far.get());
    c.g->Rectangle(S, far.get());
    EXPECT_EQ(c.canvas.ops.size(), before) << "nothing beyond the guard";

    CBrush* brush = c.g->CreateBrush(0, 0x0000FF);
    auto inside = com::make<CMomRectangle>(new CMomLometricPoint(10, 190), new CMomLometricSize(20, 20), 0x20);
    c.g->FillRect(S, inside.get(), brush);
    EXPECT_EQ(c.canvas.ops.back().kind, OpKind::FillRect);
    EXPECT_EQ(c.canvas.ops.back().rect, QRect(10, 10, 20, 20));
    EXPECT_EQ(c.canvas.ops.back().brush, brush);
    const std::size_t count = c.canvas.ops.size();
    c.g->FillRect(S, inside.get(), nullptr);
    EXPECT_EQ(c.canvas.ops.size(), count) << "no brush, no fill";
}

TEST(Regions, LimitRectAndPoints) {
    MomRect r{-20000, 5, 20000, 16384};
    EXPECT_EQ(*LimitRectRgn(&r), (MomRect{-16384, 5, 16383, 16383}));
    MomPt p[2] = {{-16385, 16383}, {0, 99999}};
    LimitPointRgn(p, 2);
    EXPECT_EQ(p[0], (MomPt{-16384, 16383}));
    EXPECT_EQ(p[1], (MomPt{0, 16383}));
}

TEST(Regions, SegmentRegion) {
    QRegion region;
    ASSERT_TRUE(CreateSegmentRegion(&region, 10, 10, 50, 10, 3));
    EXPECT_EQ(region.boundingRect(), QRect(7, 7, 46, 6));
    EXPECT_EQ(region.rectCount(), 1) << "a plain rectangle for a horizontal segment";

    QRegion diagonal;
    ASSERT_TRUE(CreateSegmentRegion(&diagonal, 10, 10, 50, 50, 3));
    EXPECT_TRUE(diagonal.contains(QPoint(30, 30)));
    EXPECT_FALSE(diagonal.contains(QPoint(45, 12))) << "the band follows the segment";
    EXPECT_TRUE(diagonal.contains(QPoint(8, 8)));

    QRegion untouched(QRect(1, 2, 3, 4));
    EXPECT_FALSE(CreateSegmentRegion(&untouched, 10, 10, 50, 10, 0));
    EXPECT_FALSE(CreateSegmentRegion(&untouched, 20000, 20000, 30000, 30000, 3)) << "outside the region range";
    EXPECT_EQ(untouched.boundingRect(), QRect(1, 2, 3, 4));
}

TEST(Regions, SegmentTrackerAndFocusSegmentInvertABand) {
    Context c;
    CMomLometricPoint a(10, 190), b(50, 190);
    EXPECT_TRUE(c.g->DrawSegmentTracker(S, &a, &b));
    ASSERT_EQ(c.canvas.ops.size(), 1u);
    EXPECT_EQ(c.canvas.ops[0].kind, OpKind::Invert);
    EXPECT_EQ(c.canvas.ops[0].rect, QRect(7, 7, 46, 6));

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
    image.fill(Qt::red);
    {
        QPainter painter(&image);
        geostore::QPainterCanvas canvas(painter, {254, 254, 1, false});
        auto g = com::make<CMomGraphic>();
        g->AttachDC(&canvas);
        g->SetViewportOrg({0, 16});
        g->SetDrawRect({0, 0, 16, 16});
        ASSERT_EQ(g->GetColorDepth(), 1);
        CBrush* brush = g->CreateBrush(COLORREF{100});  // a mid grey: half the cell is ink
        auto r = com::make<CMomRectangle>(new CMomLometricPoint(0, 0), new CMomLometricSize(16, 16), 0x00);
        g->FillRect(S, r.get(), brush);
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

}  // namespace
