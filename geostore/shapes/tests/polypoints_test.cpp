/*
 * Exercises the shapes built on a point array: separate markers, an open line and a closed ring.
 * Shapes are made from short point lists, then hit-tested, edited, measured, drawn on a recording
 * canvas, archived or exported, and the recorded operations or bytes are compared with values
 * worked out by hand. Map y grows upwards in the test frame, so y = 20 appears at device row 180.
 * Several tests deal with ownership: they watch reference counts, some with guard references held
 * by the test, so that an extra release shows up as a number.
 */
#include "geostore/shapes/polypoints.h"
#include "geostore/model/mom_tag.h"
#include "geostore/shapes/shape_cursor.h"
#include "geostore/shapes/tests/shape_fixture.h"
#include "platform/com/exceptions.h"
#include "platform/com/safearray.h"
#include "platform/framework/little_endian.h"
#include "testing/com_references.h"

#include <gtest/gtest.h>

namespace {

using namespace shape_testing;
using namespace mom_testing;
using framework::tagLE;
using OpKind = geostore::RecordingCanvas::OpKind;

class Polypoints : public ModelFrame {};

// AutoDelete is switched on before the first Add, so the array takes over the reference each new
// point starts with and the caller has no points to release.
CMomPointArray* newPoints256(std::initializer_list<std::pair<int32_t, int32_t>> points) {
    auto* a = new CMomPointArray();
    a->AutoDelete(true);
    for (auto [x, y] : points) a->Add(new CMomPoint256(x, y));
    return a;
}

std::vector<uint8_t> bytesOf(const framework::MemoryStream& m) { return {m.bytes().begin(), m.bytes().end()}; }

TEST_F(Polypoints, SideHitsAndTheClosingSide) {
    Context ctx;
    auto polygon = com::make<CMomPolygon>(newLine({{20, 20}, {120, 20}, {120, 120}}), 0);
    auto polyline = com::make<CMomPolyline>(newLine({{20, 20}, {120, 20}, {120, 120}}), 0);
    // Sides are numbered from 1 and returned as negative values; 0 is a miss. (70, 70) lies on the
    // diagonal from the third point back to the first, so it is side 3 of the polygon and nothing
    // on the open line.
    const struct {
        int32_t x, y, polygonSide, polylineSide;
    } cases[] = {
        {70, 20, -1, -1}, {120, 70, -2, -2}, {70, 70, -3, 0}, {20, 120, 0, 0}, {90, 45, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(polygon->HitTestSide(S, spot(c.x, c.y).get(), ctx.g.get()), c.polygonSide) << c.x << "," << c.y;
        EXPECT_EQ(polyline->HitTestSide(S, spot(c.x, c.y).get(), ctx.g.get()), c.polylineSide) << c.x << "," << c.y;
    }
    // The triangle covers x >= y, so (90, 45) is inside and (30, 100) is not. The open line has no
    // inside, even for the point that the polygon accepts.
    EXPECT_NE(polygon->HitTestInside(S, spot(90, 45).get(), ctx.g.get()), 0);
    EXPECT_EQ(polygon->HitTestInside(S, spot(30, 100).get(), ctx.g.get()), 0);
    EXPECT_EQ(polyline->HitTestInside(S, spot(90, 45).get(), ctx.g.get()), 0);

    EXPECT_EQ(polygon->HitTestNode(S, spot(20, 20).get(), ctx.g.get()), 1);
    // Nodes are numbered from 1 and returned as positive values. A spot 5 units off in both x and
    // y still counts for node 3 at (120, 120), while (70, 70) is on the closing side but near no
    // node.
    EXPECT_EQ(polygon->HitTestNode(S, spot(125, 115).get(), ctx.g.get()), 3);
    EXPECT_EQ(polygon->HitTestNode(S, spot(70, 70).get(), ctx.g.get()), 0);
    auto empty = com::make<CMomPolygon>();
    EXPECT_EQ(empty->HitTestNode(S, spot(20, 20).get(), ctx.g.get()), 0);
    EXPECT_EQ(empty->HitTestSide(S, spot(20, 20).get(), ctx.g.get()), 0);
    EXPECT_EQ(empty->HitTestInside(S, spot(20, 20).get(), ctx.g.get()), 0);
}

TEST_F(Polypoints, MidpointInsertion) {
    auto line = com::make<CMomPolyline>(newPoints256({{0, 0}, {3, 5}}), 0);
    // The exact middle is (1.5, 2.5) and the stored point is (2, 3), so halves are rounded up and
    // not cut.
    line->AddPoint(S, 0);
    ASSERT_EQ(line->GetPointCount(), 3);
    EXPECT_EQ((*line)[1]->Get256X(S), 2);
    EXPECT_EQ((*line)[1]->Get256Y(S), 3);

    auto polygon = com::make<CMomPolygon>(newPoints256({{0, 0}, {100, 0}, {100, 40}}), 0);
    // This index counts from 0, unlike the hit-test numbers: 2 is the side from (100, 40) back to
    // (0, 0), whose middle is (50, 20).
    polygon->AddPoint(S, 2);
    ASSERT_EQ(polygon->GetPointCount(), 4);
    EXPECT_EQ((*polygon)[3]->Get256X(S), 50) << "the middle of the closing side comes last";
    EXPECT_EQ((*polygon)[3]->Get256Y(S), 20);
    polygon->AddPoint(S, 4);
    polygon->AddPoint(S, -1);
    EXPECT_EQ(polygon->GetPointCount(), 4) << "indexes outside do nothing";
    polygon->RemovePoint(1, 2);
    EXPECT_EQ(polygon->GetPointCount(), 2);
}

TEST_F(Polypoints, WholeRectAndMeasures) {
    auto empty = com::make<CMomPolyline>();
    int32_t w = 0, n = 0, e = 0, s = 0;
    // The arguments run west, north, east, south. With no points, west exceeds east and south
    // exceeds north, an inside-out rectangle that no set of points can span, so the empty case can
    // be told apart.
    empty->GetWholeRect(S, &w, &n, &e, &s);
    EXPECT_EQ(w, 175103999);
    EXPECT_EQ(n, -82943999);
    EXPECT_EQ(e, -165887999);
    EXPECT_EQ(s, 82943999);
    EXPECT_EQ(empty->GetDistance(S), 0.0);

    auto polygon = com::make<CMomPolygon>(newPoints256({{X0, Y0}, {X0 + 2560, Y0}, {X0 + 2560, Y0 + 2560}}), 0);
    polygon->GetWholeRect(S, &w, &n, &e, &s);
    EXPECT_EQ(w, X0);
    EXPECT_EQ(e, X0 + 2560);
    EXPECT_EQ(s, Y0);
    EXPECT_EQ(n, Y0 + 2560);
    // The line gets its own clone of the array, so both shapes have the same corners and differ in
    // whether the ring is closed: the polygon's length includes the diagonal side.
    CMomPolyline line(polygon->GetPointArrayObject()->Clone(), 0);
    EXPECT_GT(polygon->GetDistance(S), line.GetDistance(S)) << "the ring closes";
    EXPECT_GT(polygon->GetSurface(S), 0.0);
    EXPECT_EQ(line.GetSurface(S), 0.0);

    com::Variant v = polygon->GetObject();
    ASSERT_EQ(v.vt, com::VT_ARRAY | com::VT_I4);
    // Three points give six coordinates in a zero-based array, so the upper bound is 5.
    int32_t upper = 0;
    com::SafeArrayGetUBound(v.parray, 1, &upper);
    EXPECT_EQ(upper, 5);
    int32_t index = 2, value = 0;
    com::SafeArrayGetElement(v.parray, &index, &value);
    EXPECT_EQ(value, X0 + 2560);
    EXPECT_EQ(empty->GetObject().vt, com::VT_EMPTY);
}

TEST_F(Polypoints, PolypointsMarkersArrowsButTheLast) {
    Context ctx;
    auto points = com::make<CMomPolypoints>(newLine({{20, 20}, {120, 20}, {120, 120}}), 10, 20, 0);
    // An arrow takes its direction from the next point. The last point has none and falls back to
    // an ellipse, so three points give two arrows and one ellipse.
    points->SetBeginEdge(CMomPointArray::arrow);
    EXPECT_EQ(points->DrawImage(S, ctx.g.get()), 1);
    ASSERT_EQ(ctx.canvas.ops.size(), 3u);
    EXPECT_EQ(ctx.canvas.ops[0].kind, OpKind::Polygon);
    EXPECT_EQ(ctx.canvas.ops[1].kind, OpKind::Polygon);
    EXPECT_EQ(ctx.canvas.ops[2].kind, OpKind::Ellipse);
    // The apex on the point, the base 20 further toward the next one, 10 across.
    const std::vector<QPoint> first = {{40, 175}, {20, 180}, {40, 185}};
    // The first point maps to device (20, 180) and the next lies to its right, so the base is at x
    // = 20 + 20 = 40 and runs from 180 - 5 to 180 + 5.
    EXPECT_EQ(ctx.canvas.ops[0].points, first);
    // The point itself is at device (120, 80). QRect takes its right and bottom edges as the last
    // pixels inside, so the centre of an even-sized rectangle falls on 119.5 and 79.5 and is cut
    // to (119, 79).
    EXPECT_EQ(ctx.canvas.ops[2].rect.center(), QPoint(119, 79));

    ctx.canvas.ops.clear();
    points->SetBeginEdge(CMomPointArray::dot);
    points->DrawImage(S, ctx.g.get());
    ASSERT_EQ(ctx.canvas.ops.size(), 3u);
    for (const auto& op : ctx.canvas.ops) {
        EXPECT_EQ(op.kind, OpKind::Ellipse);
    }
    // The mask pass returns 1 but adds nothing: the three operations are still those of DrawImage.
    EXPECT_EQ(points->DrawMask(S, ctx.g.get()), 1);
    EXPECT_EQ(ctx.canvas.ops.size(), 3u);
}

TEST_F(Polypoints, PolylineEnds) {
    Context ctx;
    auto line = com::make<CMomPolyline>(newLine({{20, 100}, {120, 100}}), 0);
    line->SetBeginEdge(CMomPointArray::arrow);
    line->SetEndEdge(CMomPointArray::dot);
    line->SetEdgeBeginWidth(10), line->SetEdgeBeginHeight(20);
    line->SetEdgeEndWidth(6), line->SetEdgeEndHeight(6);
    EXPECT_EQ(line->DrawImage(S, ctx.g.get()), 1);
    ASSERT_EQ(ctx.canvas.ops.size(), 3u);
    EXPECT_EQ(ctx.canvas.ops[0].kind, OpKind::Polyline);
    ASSERT_EQ(ctx.canvas.ops[1].kind, OpKind::Polygon);
    // Base across the line at the first point, apex 20 beyond it, away from the line.
    const std::vector<QPoint> arrow = {{20, 95}, {0, 100}, {20, 105}};
    // The line runs to the right, so the apex goes left to 20 - 20 = 0, and half the width of 10
    // puts the base at 100 - 5 and 100 + 5. This is the reverse of the arrows on separate markers,
    // whose tip stays on the point.
    EXPECT_EQ(ctx.canvas.ops[1].points, arrow);
    EXPECT_EQ(ctx.canvas.ops[2].kind, OpKind::Ellipse);
    // Six across and centred on device (120, 100): 120 - 3 = 117 and 100 - 3 = 97.
    EXPECT_EQ(ctx.canvas.ops[2].rect, QRect(117, 97, 6, 6));

    // One point: no arrow, the dot still.
    ctx.canvas.ops.clear();
    // With the second point gone there is nothing to give the arrow a direction, so no polygon may
    // be recorded.
    line->RemovePoint(1, 1);
    line->DrawImage(S, ctx.g.get());
    for (const auto& op : ctx.canvas.ops) {
        EXPECT_NE(op.kind, OpKind::Polygon);
    }
}

TEST_F(Polypoints, PolygonShadowsByCode) {
    Context ctx;
    ctx.g->SetBkMode(geostore::kOpaque);
    // The shift is in device pixels with y downwards: {2, -2} puts the shadow to the right and up,
    // {-2, 2} to the left and down.
    const struct {
        uint32_t code;
        int shadows;
        QPoint shift;
    } cases[] = {{0xD3, 1, {2, -2}}, {0xB7, 1, {-2, 2}}, {0x40, 0, {}}, {0, 0, {}}};
    for (const auto& c : cases) {
        ctx.canvas.ops.clear();
        auto polygon = com::make<CMomPolygon>(newLine({{20, 20}, {120, 20}, {120, 120}}), c.code);
        EXPECT_EQ(polygon->DrawImage(S, ctx.g.get()), 1);
        ASSERT_EQ(static_cast<int>(ctx.canvas.ops.size()), 1 + c.shadows) << c.code;
        // The shadow is recorded first so that the area is painted over it; without a shadow,
        // front and back are the same operation.
        const auto& area = ctx.canvas.ops.back();
        if (c.shadows) {
            const auto& shadow = ctx.canvas.ops.front();
            ASSERT_EQ(shadow.points.size(), area.points.size());
            for (std::size_t i = 0; i < area.points.size(); ++i) {
                EXPECT_EQ(shadow.points[i] - area.points[i], c.shift) << c.code;
            }
        }
    }
}

TEST_F(Polypoints, PolygonMaskAndMerge) {
    Context ctx;
    auto polygon = com::make<CMomPolygon>(newLine({{20, 20}, {120, 20}, {120, 120}}), 0);
    ctx.g->SetBkMode(geostore::kOpaque);
    // With an opaque background the mask pass reports success without drawing.
    EXPECT_EQ(polygon->DrawMask(S, ctx.g.get()), 1);
    EXPECT_TRUE(ctx.canvas.ops.empty());

    ctx.g->SetBkMode(geostore::kTransparent);
    EXPECT_EQ(polygon->Draw(S, ctx.g.get(), nullptr, 0, 0), 1);
    // Transparent drawing takes two passes. The first combines by AND with a white background, the
    // second by OR with a black one; both leave the target unchanged where the background falls,
    // so the map shows through there. The mix mode must be back at copy afterwards, or it would
    // carry over into whatever is drawn next.
    ASSERT_EQ(ctx.canvas.modes.size(), 2u);
    EXPECT_EQ(ctx.canvas.modes[0].rop2, geostore::kR2MaskPen);
    EXPECT_EQ(ctx.canvas.modes[0].bkColor, 0xFFFFFFu);
    EXPECT_EQ(ctx.canvas.modes[1].rop2, geostore::kR2MergePen);
    EXPECT_EQ(ctx.canvas.modes[1].bkColor, 0u);
    EXPECT_EQ(ctx.g->GetROP2(), geostore::kR2CopyPen);

    // A callback that returns 0 stops the drawing, which is reported as an exception; a null
    // callback is accepted and the drawing runs to its end.
    auto stop = [](intptr_t, intptr_t) -> int32_t { return 0; };
    EXPECT_ANY_THROW(polygon->DrawSelecter(S, ctx.g.get(), stop, 0, 0));
    ctx.canvas.ops.clear();
    EXPECT_EQ(polygon->DrawSelecter(S, ctx.g.get(), nullptr, 0, 0), 1);
    EXPECT_EQ(ctx.canvas.ops.size(), 3u);
}

TEST_F(Polypoints, CursorRules) {
    std::vector<Qt::CursorShape> shown;
    // The hook refers to a local vector, so it has to be removed before the test returns.
    SetMomCursorHook([&](Qt::CursorShape c) { shown.push_back(c); });
    CMomPolypoints points;
    CMomPolyline line;
    points.SetCursor(0);
    EXPECT_TRUE(shown.empty()) << "polypoints leave the cursor off their nodes";
    // The argument follows the hit-test results: positive for a node, negative for a side, 0 for
    // neither. A node gives the cross; the polyline answers the other two with the move cursor.
    points.SetCursor(2);
    line.SetCursor(1);
    line.SetCursor(-1);
    line.SetCursor(0);
    const std::vector<Qt::CursorShape> expected = {Qt::CrossCursor, Qt::CrossCursor, Qt::SizeAllCursor,
                                                   Qt::SizeAllCursor};
    EXPECT_EQ(shown, expected);
    SetMomCursorHook(nullptr);
}

TEST_F(Polypoints, ArchiveRoundTripAndFraming) {
    auto line = com::make<CMomPolyline>(newPoints256({{X0, Y0}, {X0 + 100, Y0 + 50}}), 42);
    line->SetEdgeBeginWidth(1), line->SetEdgeBeginHeight(2), line->SetEdgeEndWidth(3), line->SetEdgeEndHeight(4);
    line->SetName("線");
    line->SetBeginEdge(CMomPointArray::arrow);
    const auto bytes = stored([&](framework::Archive& ar) { line->Serialize(ar); });
    // Tag and version appear twice, once for each level of the polyline, followed by the edge
    // sizes in the order begin width, begin height, end width, end height. Just the front of the
    // stream is compared; loading it back covers the rest.
    const auto head = words({tagLE("OBPL"), 0x10000, tagLE("OBPL"), 0x10000, 1, 2, 3, 4, 2, tagLE("PTAR")});
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));

    com::Ptr<CMomObject> loaded;
    EXPECT_EQ(mom_testing::loaded(
                  bytes,
                  [&](framework::Archive& ar) { loaded = com::Ptr<CMomObject>::adopt(CMomObject::LoadMomObject(ar)); }),
              0u);
    auto* back = dynamic_cast<CMomPolyline*>(loaded.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetMomName(), tagLE("OBPL"));
    EXPECT_EQ(back->GetCode(), 42u);
    EXPECT_STREQ(back->GetName(), "線");
    EXPECT_EQ(back->GetEdgeEndHeight(), 4);
    EXPECT_EQ(back->GetBeginEdge(), CMomPointArray::arrow);
    ASSERT_EQ(back->GetPointCount(), 2);
    EXPECT_EQ((*back)[1]->Get256X(S), X0 + 100);

    // A polygon writes its tag at all three levels; polypoints and an empty shape load by tag too.
    auto polygon = com::make<CMomPolygon>();
    const auto pg = stored([&](framework::Archive& ar) { polygon->Serialize(ar); });
    const auto pgHead = words({tagLE("OBPG"), 0x10000, tagLE("OBPG"), 0x10000, tagLE("OBPG"), 0x10000, 0, 0, 0,
                               0, 0, 1, 0});
    EXPECT_TRUE(std::equal(pgHead.begin(), pgHead.end(), pg.begin()));
    // Assigning to loaded gives up its reference to the polyline, so back must not be used from
    // here on.
    mom_testing::loaded(
        pg, [&](framework::Archive& ar) { loaded = com::Ptr<CMomObject>::adopt(CMomObject::LoadMomObject(ar)); });
    ASSERT_NE(dynamic_cast<CMomPolygon*>(loaded.get()), nullptr);
    EXPECT_EQ(loaded->GetPointCount(), 0);

    auto pp = com::make<CMomPolypoints>(newPoints256({{1, 2}}), 5, 6, 7);
    const auto ppBytes = stored([&](framework::Archive& ar) { pp->Serialize(ar); });
    mom_testing::loaded(
        ppBytes, [&](framework::Archive& ar) { loaded = com::Ptr<CMomObject>::adopt(CMomObject::LoadMomObject(ar)); });
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_EQ(loaded->GetMomName(), tagLE("OBPP"));
    // The constructor takes the width before the height, so the 6 is the height.
    EXPECT_EQ(static_cast<CMomPolypoints*>(loaded.get())->GetEdgeBeginHeight(), 6);
}

// The loaded array belongs to the shape alone: it goes with the shape.
TEST_F(Polypoints, ALoadedShapeHoldsItsPointsOnce) {
    auto line = com::make<CMomPolyline>(newPoints256({{X0, Y0}, {X0 + 100, Y0 + 50}}), 42);
    const auto bytes = stored([&](framework::Archive& ar) { line->Serialize(ar); });
    com::Ptr<CMomObject> loaded;
    mom_testing::loaded(
        bytes, [&](framework::Archive& ar) { loaded = com::Ptr<CMomObject>::adopt(CMomObject::LoadMomObject(ar)); });
    ASSERT_NE(loaded.get(), nullptr);
    // This takes the test's own reference before the shape is dropped, so the array survives it.
    // Had loading left an extra count behind, the total would be 2 and the array would never be
    // freed.
    const com::Ptr<CMomPointArray> points(static_cast<CMomPolyline*>(loaded.get())->GetPointArrayObject());
    ASSERT_NE(points.get(), nullptr);
    loaded = nullptr;
    EXPECT_EQ(torvek_testing::referencesOf(static_cast<com::IDispatch*>(points.get())), 1u)
        << "only the test's reference is left";
}

TEST_F(Polypoints, ExchangeRecordsByCode) {
    Context ctx;
    // An empty head stands for a code that writes no record.
    const struct {
        uint32_t code;
        std::vector<uint8_t> head;  // kind, 0, identifier
    } lines[] = {{60, {}}, {52, {2, 0, 2, 0}}, {50, {2, 0, 1, 0}}, {70, {2, 0, 3, 0}}, {0, {4, 0, 2, 0}}};
    for (const auto& c : lines) {
        auto line = com::make<CMomPolyline>(newLine({{20, 20}, {120, 20}}), c.code);
        framework::MemoryStream out;
        line->Write(S, ctx.g.get(), &out, 1, nullptr);
        const auto bytes = bytesOf(out);
        if (c.head.empty()) {
            EXPECT_TRUE(bytes.empty()) << c.code;
            continue;
        }
        // The fields are 16 bits wide, low byte first: kind, identifier, number of points, then x
        // and y for each point. The y values are device rows, so map 20 becomes 180.
        const std::vector<uint8_t> expected = {c.head[0], 0, c.head[2], 0, 2, 0, 20, 0, 180, 0, 120, 0, 180, 0};
        EXPECT_EQ(bytes, expected) << c.code;
    }

    auto points = com::make<CMomPolypoints>(newLine({{20, 20}, {120, 20}}), 0, 0, 0);
    framework::MemoryStream out;
    points->Write(S, ctx.g.get(), &out, 1, nullptr);
    // Markers are not joined in one record: each of the two points gets its own, with a count of
    // 1.
    const std::vector<uint8_t> two = {6, 0, 111, 0, 1, 0, 20, 0, 180, 0, 6, 0, 111, 0, 1, 0, 120, 0, 180, 0};
    EXPECT_EQ(bytesOf(out), two);

    auto area = com::make<CMomPolygon>(newLine({{20, 20}, {120, 20}, {120, 120}}), 60);
    framework::MemoryStream none;
    area->Write(S, ctx.g.get(), &none, 1, nullptr);
    EXPECT_TRUE(bytesOf(none).empty()) << "60 is no area code";
    area->SetCode(0);
    framework::MemoryStream ring;
    area->Write(S, ctx.g.get(), &ring, 1, nullptr);
    const auto bytes = bytesOf(ring);
    // Checked with ASSERT because the fixed offsets below must not be read from a shorter record.
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(bytes[0], 5);
    EXPECT_EQ(bytes[2], VexilAreaClass(0));
    // Six header bytes and then four for each point, two per coordinate. The count is taken from
    // the record itself, so the check holds however many points the ring is written with.
    EXPECT_EQ(bytes.size(), 6u + 4u * bytes[4]);
}

TEST_F(Polypoints, PointArrayProperty) {
    auto line = com::make<CMomPolyline>(newLine({{1, 2}, {3, 4}}), 0);
    com::IDispatch* dispatch = line.get();
    com::Variant got = com::getProperty(dispatch, 1);
    ASSERT_EQ(got.vt, com::VT_DISPATCH);
    // The property hands out the shape's own array and not a copy, so edits made through it reach
    // the shape.
    EXPECT_EQ(dynamic_cast<CMomPointArray*>(got.pdispVal), line->GetPointArrayObject());

    auto other = com::make<CMomPolygon>();
    bool mismatch = false;
    try {
        com::putProperty(dispatch, 1, com::Variant(static_cast<com::IDispatch*>(other.get())));
    } catch (const com::DispatchException& e) {
        mismatch = e.scode() == com::DISP_E_TYPEMISMATCH;
    } catch (const com::OleException& e) {
        mismatch = e.scode() == com::DISP_E_TYPEMISMATCH;
    }
    EXPECT_TRUE(mismatch);
    EXPECT_EQ(line->GetPointCount(), 2) << "a refused put leaves the shape unchanged";

    auto replacement = com::Ptr<CMomPointArray>::adopt(newLine({{5, 6}}));
    // A put keeps the very array it is given, and putting a null object empties the shape instead
    // of failing.
    com::putProperty(dispatch, 1, com::Variant(static_cast<com::IDispatch*>(replacement.get())));
    EXPECT_EQ(line->GetPointArrayObject(), replacement.get());
    com::putProperty(dispatch, 1, com::Variant(static_cast<com::IDispatch*>(nullptr)));
    EXPECT_EQ(line->GetPointCount(), 0);
}

// A dragged polygon corner is replaced by a new point. The array may have been handed its points or
// share points its caller keeps; either way every point the caller kept must come out of the drag
// and the polygon's end with the caller's references intact, and the old corner counted down only
// by the reference the array held.
TEST_F(Polypoints, PolygonDragKeepsTheCountsOfPointsItDoesNotOwn) {
    // Release returns the count that remains, so adding a reference and releasing it reads the
    // count without changing it.
    const auto refs = [](CMomPoint* p) {
        p->AddRef();
        return p->Release();
    };
    for (const bool owning : {false, true}) {
        SCOPED_TRACE(owning ? "owning array" : "referring array");
        Context ctx;
        // Each point has the test's reference and a guard, so a point released once too often
        // shows in its count instead of being freed under the test.
        std::vector<com::Ptr<CMomPoint>> kept;
        auto* array = new CMomPointArray();
        array->AutoDelete(owning);
        for (auto [x, y] : {std::pair{20, 20}, {120, 20}, {120, 120}}) {
            // The smart pointer holds one reference and the guard adds another, which gives the 2
            // expected once the array has let go.
            kept.push_back(com::make<CMomLometricPoint>(x, y));
            kept.back()->AddRef();
            if (owning) {
                kept.back()->AddRef();  // the array's own, handed over
                array->Add(kept.back().get());
            } else {
                array->Add(kept.back());
            }
        }
        auto polygon = com::make<CMomPolygon>(array, 0);
        const int32_t x = (*polygon)[1]->Get256X(S);
        // Tracking uses node numbers from 1, so node 2 is the corner at index 1.
        ASSERT_EQ(polygon->Track(S, ctx.g.get(), nullptr, 2), 1);
        ASSERT_EQ(polygon->GetPointCount(), 3);
        EXPECT_NEAR((*polygon)[1]->Get256X(S), x, 16) << "within a pixel of where it was";
        EXPECT_EQ(refs(kept[1].get()), 2u) << "the replaced corner";
        EXPECT_EQ((*polygon)[0], kept[0].get());
        EXPECT_EQ((*polygon)[2], kept[2].get());

        // A later edit through the array still releases only what the array counted.
        polygon->RemovePoint(0, 1);
        polygon = nullptr;
        // Each point should be back at 2. Were one at 1, the inner loop would raise it to 2,
        // releasing the guard would bring it to 1, and the smart pointer would then free it once.
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const uint32_t left = refs(kept[i].get());
            EXPECT_EQ(left, 2u) << "point " << i;
            for (uint32_t k = left; k < 2; ++k) kept[i]->AddRef();  // keep a failing run from freeing it twice
            kept[i]->Release();
        }
    }
}

TEST_F(Polypoints, RepeatedInsertionCountsEachEntry) {
    auto polygon = com::make<CMomPolygon>(newLine({{20, 20}, {120, 20}}), 0);
    auto point = com::make<CMomLometricPoint>(70, 70);
    // One reference from make, one handed over and two guards come to 4. The three entries need a
    // count each, so the array has to add two more, 6 in total, and its end takes away three,
    // leaving 3. Without those two extra counts the point would be left at 1.
    point->AddRef();  // the reference handed over
    point->AddRef();  // two guards, so a point released too often shows in its count
    point->AddRef();
    polygon->InsertPointBefore(1, point.get(), 3);
    ASSERT_EQ(polygon->GetPointCount(), 5);
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ((*polygon)[i], point.get()) << i;
    polygon = nullptr;
    point->AddRef();
    const uint32_t left = point->Release();
    EXPECT_EQ(left, 3u) << "the test's and the guards";
    for (uint32_t k = left; k < 3; ++k) point->AddRef();  // keep a failing run from freeing it twice
    // The two guards go here; the last reference belongs to the smart pointer, which frees the
    // point at the end of the test.
    point->Release();
    point->Release();
}

}  // namespace
