/*
 * Checks the rectangle and ellipse map shapes: which part a spot hits, the cursor per hit value,
 * the drawing passes, copying, measures and the stored byte layouts. Shapes are built around a box
 * from newBox, given as position, width and height, or without a box to pin down the empty
 * answers. Where a device is needed, a Context supplies g for the shape to draw on, and its canvas
 * records operations and modes under matching indexes. Archive tests turn a shape into bytes with
 * stored and read it back through CMomObject::LoadMomObject, where the leading tag decides the
 * class.
 */
#include "geostore/shapes/rect_object.h"
#include "geostore/model/mom_tag.h"
#include "geostore/shapes/shape_cursor.h"
#include "geostore/shapes/tests/shape_fixture.h"
#include "platform/framework/little_endian.h"
#include "testing/com_references.h"

#include <gtest/gtest.h>

namespace {

using namespace shape_testing;
using namespace mom_testing;
using framework::tagLE;
using OpKind = geostore::RecordingCanvas::OpKind;

class RectObjects : public ModelFrame {};

// Corners count 1 to 4 clockwise from the north-west and side middles 5 to 8 clockwise from the
// north; 0 is no handle. The number follows the drawn position, not the anchor: with width -60 the
// box spans x 40 to 100, so a hit at (100, 140) is the north-east corner, 2, while with width 60
// the same spot is 1.
TEST_F(RectObjects, HandlesAreNumberedWhereTheySitAsDrawn) {
    struct Case {
        int32_t w, h;
        int32_t hx, hy;  // where the hit falls
        int32_t node;
    };
    // Anchored at the south-west corner (100, 100): west/east and south/north swap with the signs.
    const Case cases[] = {
        {60, 40, 100, 140, 1},   {-60, 40, 100, 140, 2}, {60, -40, 100, 60, 4},  {-60, -40, 100, 60, 3},
        {60, 40, 160, 140, 2},   {60, 40, 160, 100, 3},  {60, 40, 100, 100, 4},  {60, 40, 130, 140, 5},
        {60, 40, 160, 120, 6},   {60, 40, 130, 100, 7},  {60, 40, 100, 120, 8},  {60, 40, 130, 120, 0},
        {60, -40, 100, 100, 1},  {-60, 40, 40, 140, 1},  {-60, -40, 40, 60, 4},  {60, 40, 300, 300, 0},
    };
    for (const Case& c : cases) {
        auto object = com::make<CMomRectangleObject>(newBox(100, 100, c.w, c.h, 0), 0);
        EXPECT_EQ(object->HitTestNode(S, spot(c.hx, c.hy).get(), nullptr), c.node)
            << c.w << " x " << c.h << " at " << c.hx << ", " << c.hy;
    }
}

TEST_F(RectObjects, SideBandCentreAndEllipseCorners) {
    Context ctx;
    // 100 x 100 pixels with its top-left at device (50, 50).
    auto rect = com::make<CMomRectangleObject>(newBox(50, 150, 100, -100, 0), 0);
    auto ellipse = com::make<CMomEllipseObject>(newBox(50, 150, 100, -100, 0), 0);
    // -1 stands for the side band. x 50 is the left edge itself, and x 149 lies one pixel inside
    // the right edge at 150, so the band has some width.
    EXPECT_EQ(rect->HitTestSide(S, spot(50, 100).get(), ctx.g.get()), -1);
    EXPECT_EQ(rect->HitTestSide(S, spot(149, 120).get(), ctx.g.get()), -1);
    EXPECT_EQ(rect->HitTestSide(S, spot(100, 100).get(), ctx.g.get()), 0);
    EXPECT_NE(rect->HitTestInside(S, spot(100, 100).get(), ctx.g.get()), 0);
    EXPECT_EQ(rect->HitTestSide(S, spot(10, 10).get(), ctx.g.get()), 0);

    // (52, 148) is 2 pixels in from a corner. Around the centre (100, 100) with radius 50 it gives
    // (48/50)² + (48/50)² = 1.84, above 1, so it is in the rectangle but outside the ellipse.
    EXPECT_NE(rect->HitTestInside(S, spot(52, 148).get(), ctx.g.get()), 0);
    EXPECT_EQ(ellipse->HitTestInside(S, spot(52, 148).get(), ctx.g.get()), 0) << "a corner is outside the ellipse";
    EXPECT_NE(ellipse->HitTestInside(S, spot(100, 100).get(), ctx.g.get()), 0);
    EXPECT_EQ(ellipse->HitTestSide(S, spot(52, 148).get(), ctx.g.get()), 0);
    // The leftmost point of the ellipse touches the box edge, so here both shapes report the band.
    EXPECT_EQ(ellipse->HitTestSide(S, spot(50, 100).get(), ctx.g.get()), -1);

    // Smaller than a handle: no band at all.
    auto tiny = com::make<CMomRectangleObject>(newBox(50, 150, 10, -10, 0), 0);
    EXPECT_EQ(tiny->HitTestSide(S, spot(50, 150).get(), ctx.g.get()), 0);
    // A shape without a box must answer 0 to each of the three hit tests, even with a valid spot
    // and context.
    auto none = com::make<CMomRectangleObject>();
    EXPECT_EQ(none->HitTestSide(S, spot(50, 150).get(), ctx.g.get()), 0);
    EXPECT_EQ(none->HitTestInside(S, spot(50, 150).get(), ctx.g.get()), 0);
    EXPECT_EQ(none->HitTestNode(S, spot(50, 150).get(), ctx.g.get()), 0);
}

TEST_F(RectObjects, CursorPerHitValue) {
    std::vector<Qt::CursorShape> shown;
    SetMomCursorHook([&](Qt::CursorShape c) { shown.push_back(c); });
    auto object = com::make<CMomRectangleObject>();
    // Opposite corners share a diagonal, so 1 pairs with 3 and 2 with 4. The inside hit 0, the
    // side hit -1 and the out-of-range 9 all fall back to the move cursor.
    const std::pair<int32_t, Qt::CursorShape> cases[] = {
        {1, Qt::SizeFDiagCursor}, {3, Qt::SizeFDiagCursor}, {2, Qt::SizeBDiagCursor}, {4, Qt::SizeBDiagCursor},
        {5, Qt::SizeVerCursor},   {7, Qt::SizeVerCursor},   {6, Qt::SizeHorCursor},   {8, Qt::SizeHorCursor},
        {0, Qt::SizeAllCursor},   {-1, Qt::SizeAllCursor},  {9, Qt::SizeAllCursor},
    };
    for (auto [hit, cursor] : cases) {
        // Cleared for each case so that the size check proves one hook call per SetCursor, not a
        // running total.
        shown.clear();
        EXPECT_EQ(object->SetCursor(hit), 1);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], cursor) << hit;
    }
    // The hook captures the local vector by reference, so it has to be removed before the test
    // returns, or a later SetCursor would write to a dead object.
    SetMomCursorHook(nullptr);
    EXPECT_EQ(object->SetCursor(1), 1) << "no hook, nothing shown";
}

TEST_F(RectObjects, DrawingModesByBackground) {
    Context ctx;
    auto rect = com::make<CMomRectangleObject>(newBox(50, 150, 100, -100, 0), 0);
    auto ellipse = com::make<CMomEllipseObject>(newBox(50, 150, 100, -100, 0), 0);
    // An odd colour, unlike the black and white the transparent passes set, so that both its use
    // when opaque and its restoring afterwards can be told apart.
    ctx.g->SetBkColor(0x123456);

    ctx.g->SetBkMode(geostore::kOpaque);
    EXPECT_EQ(rect->Draw(S, ctx.g.get(), nullptr, 0, 0), 1);
    ASSERT_EQ(ctx.canvas.ops.size(), 1u) << "an opaque background has no mask pass";
    EXPECT_EQ(ctx.canvas.ops[0].kind, OpKind::Rectangle);
    EXPECT_EQ(ctx.canvas.ops[0].rect, QRect(50, 50, 100, 100));
    EXPECT_EQ(ctx.canvas.modes[0].rop2, geostore::kR2CopyPen);
    EXPECT_EQ(ctx.canvas.modes[0].bkColor, 0x123456u);

    // Operations and modes are matched by index, so both lists are emptied together before the
    // second drawing.
    ctx.canvas.ops.clear(), ctx.canvas.modes.clear();
    ctx.g->SetBkMode(geostore::kTransparent);
    EXPECT_EQ(ellipse->Draw(S, ctx.g.get(), nullptr, 0, 0), 1);
    ASSERT_EQ(ctx.canvas.ops.size(), 2u);
    EXPECT_EQ(ctx.canvas.ops[0].kind, OpKind::Ellipse);
    // The mask pass clears where the brush draws, the merge pass adds the colour over black gaps.
    EXPECT_EQ(ctx.canvas.modes[0].rop2, geostore::kR2MaskPen);
    // The mask pass ANDs with the target: black clears a pixel and white keeps it. With black text
    // on a white background only the brush's own marks are cleared and the gaps survive.
    EXPECT_EQ(ctx.canvas.modes[0].textColor, 0u);
    EXPECT_EQ(ctx.canvas.modes[0].bkColor, 0xFFFFFFu);
    EXPECT_EQ(ctx.canvas.modes[1].rop2, geostore::kR2MergePen);
    // The merge pass ORs, and OR with 0 changes nothing, so the black background leaves the gaps
    // as they were.
    EXPECT_EQ(ctx.canvas.modes[1].bkColor, 0u);
    EXPECT_EQ(ctx.g->GetROP2(), geostore::kR2CopyPen) << "modes are put back";
    EXPECT_EQ(ctx.g->GetBkColor(), 0x123456u);
}

TEST_F(RectObjects, SelecterHandlesAndInterrupt) {
    Context ctx;
    auto rect = com::make<CMomRectangleObject>(newBox(50, 50, 100, 100, 0), 0);
    EXPECT_EQ(rect->DrawSelecter(S, ctx.g.get(), nullptr, 0, 0), 1);
    std::vector<QPoint> centres;
    // QRect::center rounds down because right is left + width - 1. A 6-pixel box from 47 ends at
    // 52 and reports 49, so one is added to get the true middle, 50.
    for (const auto& op : ctx.canvas.ops) centres.push_back(op.rect.center() + QPoint(1, 1));
    // The handles come row by row, left to right, and the middle of the box is left out. This
    // drawing order differs from the handle numbers of the hit test.
    const std::vector<QPoint> expected = {{50, 50},  {100, 50},  {150, 50},  {50, 100},
                                          {150, 100}, {50, 150}, {100, 150}, {150, 150}};
    EXPECT_EQ(centres, expected);
    // A callback that returns 0 asks the drawing to stop, which reaches the caller as an exception
    // and not as a return value.
    auto stop = [](intptr_t, intptr_t) -> int32_t { return 0; };
    EXPECT_ANY_THROW(rect->DrawSelecter(S, ctx.g.get(), stop, 0, 0));
}

TEST_F(RectObjects, CopiesKeepCodeAndName) {
    auto rect = com::make<CMomEllipseObject>(newBox(10, 20, 30, 40, 0x11), 77);
    rect->SetName("池");
    // Clone hands over a reference that the caller owns, so it is adopted and not counted again.
    com::Ptr<CMomObject> copy = com::Ptr<CMomObject>::adopt(rect->Clone());
    EXPECT_EQ(copy->GetMomName(), tagLE("OBEP"));
    EXPECT_EQ(copy->GetCode(), 77u);
    EXPECT_STREQ(copy->GetName(), "池");
    auto* e = static_cast<CMomEllipseObject*>(copy.get());
    ASSERT_NE(e->GetRectangle(), nullptr);
    // The copy is deep: a separate rectangle with equal contents, so changing one shape's box
    // cannot move the other.
    EXPECT_NE(e->GetRectangle(), rect->GetRectangle());
    EXPECT_TRUE(e->GetRectangle()->Equal(S, *rect->GetRectangle()));

    CMomRectangleObject assigned;
    // Assignment also works across the two classes: the ellipse's code and name land in a
    // rectangle object.
    assigned = *rect;
    EXPECT_EQ(assigned.GetCode(), 77u);
    EXPECT_STREQ(assigned.GetName(), "池");
}

TEST_F(RectObjects, MeasuresAndPoints) {
    auto rect = com::make<CMomRectangleObject>(newBox(10, 20, 30, 40, 0), 0);
    auto ellipse = com::make<CMomEllipseObject>(newBox(10, 20, 30, 40, 0), 0);
    // π·(w/2)·(h/2) equals w·h·π/4, hence the factor 0.25. The short 3.1415926 is part of the
    // expected result; a fuller π would break the equality.
    EXPECT_DOUBLE_EQ(ellipse->GetSurface(S), rect->GetSurface(S) * 3.1415926 * 0.25);
    EXPECT_DOUBLE_EQ(ellipse->GetDistance(S), rect->GetDistance(S) * 3.1415926 * 0.25);
    EXPECT_EQ(rect->GetPointCount(), 4);
    com::Ptr<CMomPointArray> corners = com::Ptr<CMomPointArray>::adopt(rect->GetPoints(S));
    ASSERT_EQ(corners->GetSize(), 4);
    // North-west, north-east, south-east, south-west: x runs from 10 to 10 + 30 = 40 and y from 20
    // to 20 + 40 = 60.
    const std::pair<int32_t, int32_t> expected[] = {{10, 60}, {40, 60}, {40, 20}, {10, 20}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(corners->GetAt(i)->GetLometricX(S), expected[i].first);
        EXPECT_EQ(corners->GetAt(i)->GetLometricY(S), expected[i].second);
    }
    const com::Ptr<CMomPoint> nearest = com::Ptr<CMomPoint>::adopt(rect->GetNearestPoint(S, nullptr));
    // With no spot given the answer is the box's own anchor object, not a copy of it.
    EXPECT_EQ(nearest.get(), rect->GetRectangle()->GetAnchor());

    int32_t w = 0, n = 0, e = 0, s = 0;
    // The outputs go west, north, east, south. North is the larger y, as the last comparison below
    // confirms.
    rect->GetWholeRect(S, &w, &n, &e, &s);
    EXPECT_EQ(w, rect->GetRectangle()->Get256Left(S));
    EXPECT_EQ(e, rect->GetRectangle()->Get256Right(S));
    EXPECT_EQ(n, rect->GetRectangle()->Get256Top(S));
    EXPECT_EQ(s, rect->GetRectangle()->Get256Bottom(S));
    EXPECT_LT(w, e);
    EXPECT_GT(n, s);

    auto none = com::make<CMomRectangleObject>();
    EXPECT_EQ(none->GetPointCount(), 0);
    EXPECT_EQ(none->GetPoints(S), nullptr);
    EXPECT_EQ(none->GetNearestPoint(S, nullptr), nullptr);
    // The corners come from the box, so replacing the points is refused with an exception.
    EXPECT_THROW(none->SetPoints(nullptr), framework::NotSupportedException);
}

// The loaded rectangle belongs to the shape alone: it goes with the shape.
TEST_F(RectObjects, ALoadedShapeHoldsItsRectangleOnce) {
    auto ellipse = com::make<CMomEllipseObject>(newBox(10, 20, 30, 40, 0x11), 5);
    const auto bytes = stored([&](framework::Archive& ar) { ellipse->Serialize(ar); });
    com::Ptr<CMomObject> loaded;
    mom_testing::loaded(
        bytes, [&](framework::Archive& ar) { loaded = com::Ptr<CMomObject>::adopt(CMomObject::LoadMomObject(ar)); });
    ASSERT_NE(loaded.get(), nullptr);
    // Built from the raw pointer without adopt, so this adds the test's own reference, and the
    // rectangle outlives the release of its shape just below.
    const com::Ptr<CMomRectangle> rect(static_cast<CMomEllipseObject*>(loaded.get())->GetRectangle());
    ASSERT_NE(rect.get(), nullptr);
    loaded = nullptr;
    EXPECT_EQ(torvek_testing::referencesOf(static_cast<com::IDispatch*>(rect.get())), 1u)
        << "only the test's reference is left";
}

TEST_F(RectObjects, ArchiveFramingAndLoadByTag) {
    auto ellipse = com::make<CMomEllipseObject>(newBox(10, 20, 30, 40, 0x11), 5);
    const auto bytes = stored([&](framework::Archive& ar) { ellipse->Serialize(ar); });
    // The ellipse writes its tag and version twice before the box record, while the plain
    // rectangle below writes its own once. 0x11 is the last value given to newBox.
    const auto head = words({tagLE("OBEP"), 0x10000, tagLE("OBEP"), 0x10000, tagLE("RECT"), 0x10000, 0x11});
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    // The final 9 bytes are two 4-byte words, version 1 and code 5, and a single zero byte for the
    // empty name.
    const auto tail = words({1, 5});
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - 9)) << "base part: version, code, empty name";

    com::Ptr<CMomObject> loaded;
    EXPECT_EQ(mom_testing::loaded(
                  bytes,
                  [&](framework::Archive& ar) { loaded = com::Ptr<CMomObject>::adopt(CMomObject::LoadMomObject(ar)); }),
              0u);
    ASSERT_NE(loaded.get(), nullptr);
    auto* back = dynamic_cast<CMomEllipseObject*>(loaded.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetCode(), 5u);
    ASSERT_NE(back->GetRectangle(), nullptr);
    EXPECT_TRUE(back->GetRectangle()->Equal(S, *ellipse->GetRectangle()));

    // No box: the zero word, and back without one.
    auto empty = com::make<CMomRectangleObject>();
    const auto noBox = stored([&](framework::Archive& ar) { empty->Serialize(ar); });
    EXPECT_EQ(noBox, [] {
        auto w = words({tagLE("OBRT"), 0x10000, 0, 1, 0});
        w.push_back(0);
        return w;
    }());
    mom_testing::loaded(
        noBox, [&](framework::Archive& ar) { loaded = com::Ptr<CMomObject>::adopt(CMomObject::LoadMomObject(ar)); });
    ASSERT_NE(dynamic_cast<CMomRectangleObject*>(loaded.get()), nullptr);
    EXPECT_EQ(static_cast<CMomRectangleObject*>(loaded.get())->GetRectangle(), nullptr);

    // Another version reads none of its fields: straight to the map object part.
    auto other = words({tagLE("OBRT"), 0x20000, 1, 9});
    other.push_back(0);
    mom_testing::loaded(
        other, [&](framework::Archive& ar) { loaded = com::Ptr<CMomObject>::adopt(CMomObject::LoadMomObject(ar)); });
    ASSERT_NE(loaded.get(), nullptr);
    // After the unknown version 0x20000 the words 1 and 9 are taken as the base part's version and
    // code, so 9 arrives as the code and no box is looked for.
    EXPECT_EQ(loaded->GetCode(), 9u);
}

TEST_F(RectObjects, ExchangeRecordOfTheDeviceBox) {
    Context ctx;
    auto rect = com::make<CMomRectangleObject>(newBox(50, 150, 100, -100, 0), 0);
    framework::MemoryStream out;
    rect->Write(S, ctx.g.get(), &out, 1, nullptr);
    const std::vector<uint8_t> bytes(out.bytes().begin(), out.bytes().end());
    // Words of 16 bits, low byte first: three leading words, then the corners (50, 50), (150, 50),
    // (150, 150), (50, 150) and the first again to close the outline, five points in all.
    const std::vector<uint8_t> expected = {5, 0, 2, 0, 5, 0, 50, 0, 50, 0, 150, 0, 50, 0, 150, 0,
                                           150, 0, 50, 0, 150, 0, 50, 0, 50, 0};
    EXPECT_EQ(bytes, expected);

    framework::MemoryStream clipped;
    // This box is not given to a shape, so the test adopts it. It lies far from the shape, and
    // then Write must leave the stream empty, without even the leading words.
    auto far = com::Ptr<CMomRectangle>::adopt(newBox(1000, 1000, 10, 10, 0));
    rect->Write(S, ctx.g.get(), &clipped, 1, far.get());
    EXPECT_EQ(clipped.bytes().size(), 0u);
}

}  // namespace
