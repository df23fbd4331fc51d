/*
 * Checks CMomRectangle, a box kept as an anchor point, a size and a placement whose edges are
 * worked out on request. The low nibble of the placement sets where the box lies sideways of the
 * anchor, the high nibble where it lies up or down, and y grows upwards. The tests go from edges
 * to hit and overlap checks, then to copying, measuring and archive records, and end with
 * rectangles that lack an anchor or a size.
 */
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/model/mom_tag.h"
#include "geostore/tests/mom_frame_fixture.h"

#include "geostore/mul_div.h"
#include "platform/com/com.h"
#include "platform/framework/little_endian.h"

#include <gtest/gtest.h>

namespace {

using namespace com;
using namespace mom_testing;
using framework::tagLE;

class Rectangles : public ModelFrame {};

// A lometric box hanging from (ax, ay).
Ptr<CMomRectangle> box(int32_t ax, int32_t ay, int32_t w, int32_t h, uint32_t placement) {
    return make<CMomRectangle>(new CMomLometricPoint(ax, ay), new CMomLometricSize(w, h), placement);
}

TEST_F(Rectangles, FromARect) {
    // The rectangle passed in counts y downwards and the model counts it upwards, so a height of
    // 50 becomes a bottom of -50. Placement 0x20 makes the anchor the top left corner.
    CMomRectangle r(CMomRectangle::Rect{0, 0, 100, 50});
    EXPECT_EQ(r.GetPlacement(), 0x20u);
    EXPECT_EQ(r.GetLometricLeft(K), 0);
    EXPECT_EQ(r.GetLometricRight(K), 100);
    EXPECT_EQ(r.GetLometricTop(K), 0);
    EXPECT_EQ(r.GetLometricBottom(K), -50);
    EXPECT_EQ(r.GetLometricMiddle(K), -25);
    EXPECT_EQ(r.GetLometricCenter(K), 50);
}

struct EdgeCase {
    uint32_t placement;
    int32_t left, center, right, bottom, middle, top;
};

class PlacementEdges : public ModelFrame, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(PlacementEdges, AroundTheAnchor) {
    const EdgeCase& c = GetParam();
    // Odd extents show how halves are cut, toward zero: 7 / 2 gives 3 and -7 / 2 gives -3. Centred
    // with 0x11 the box runs from -3 to 3, so its edges lie 6 apart although its width is 7.
    auto r = box(0, 0, 7, 5, c.placement);
    EXPECT_EQ(r->GetLometricLeft(K), c.left);
    EXPECT_EQ(r->GetLometricCenter(K), c.center);
    EXPECT_EQ(r->GetLometricRight(K), c.right);
    EXPECT_EQ(r->GetLometricBottom(K), c.bottom);
    EXPECT_EQ(r->GetLometricMiddle(K), c.middle);
    EXPECT_EQ(r->GetLometricTop(K), c.top);
    CMomLometricPoint mc = r->GetLometricMiddleCenter(K);
    EXPECT_EQ(mc.x, c.center);
    EXPECT_EQ(mc.y, c.middle);
}

// In either nibble 0 starts the box at the anchor, 1 centres it and 2 ends it there. For 0x20 the
// low 0 gives x from 0 to 7 and the high 2 gives y from -5 to 0.
INSTANTIATE_TEST_SUITE_P(Table, PlacementEdges,
                         ::testing::Values(EdgeCase{0x00, 0, 3, 7, 0, 2, 5},
                                           EdgeCase{0x11, -3, 0, 3, -2, 0, 2},
                                           EdgeCase{0x22, -7, -3, 0, -5, -2, 0},
                                           EdgeCase{0x20, 0, 3, 7, -5, -2, 0},
                                           // other nibbles collapse the box onto the anchor
                                           EdgeCase{0x33, 0, 0, 0, 0, 0, 0},
                                           EdgeCase{0x03, 0, 0, 0, 0, 2, 5}));

TEST_F(Rectangles, EdgesIn256UseTheSameRules) {
    CMomRectangle r(new CMomPoint256(X0, Y0), new CMomSize256(100, 60), 0x20);
    EXPECT_EQ(r.Get256Middle(K), Y0 - 30);
    EXPECT_EQ(r.Get256Bottom(K), Y0 - 60);
    EXPECT_EQ(r.Get256Top(K), Y0);
    EXPECT_EQ(r.Get256Right(K), X0 + 100);
    CMomPoint256 mc = r.GetMiddleCenter256(K);
    EXPECT_EQ(mc.x, X0 + 50);
    EXPECT_EQ(mc.y, Y0 - 30);
    // The argument stands in the divisor, so doubling it halves the width; the one multiply and
    // divide rounds only once.
    EXPECT_EQ(r.GetLometricWidth(2 * K), geostore::mulDivLow32(100, K * W, 2 * K * 256));
}

TEST_F(Rectangles, PtInRectEdges) {
    auto r = box(0, 0, 10, 10, 0x00);  // x 0..10, y 0..10
    struct Case {
        int32_t x, y;
        bool inside;
    };
    // The left and top edges belong to the box, the right and bottom ones do not: x = 0 and y = 10
    // are inside, x = 10 and y = 0 are outside.
    const Case cases[] = {{0, 5, true},  {10, 5, false}, {5, 10, true}, {5, 0, false},
                          {0, 10, true}, {5, 5, true},   {-1, 5, false}};
    for (const Case& c : cases) {
        CMomLometricPoint p(c.x, c.y);
        EXPECT_EQ(r->PtInRect(K, &p), c.inside) << c.x << "," << c.y;
    }
}

TEST_F(Rectangles, RectAndRect) {
    auto big = box(0, 0, 100, 100, 0x00);
    auto overlapping = box(50, 50, 100, 100, 0x00);
    auto apart = box(200, 200, 10, 10, 0x00);
    auto emptyInside = box(10, 20, 0, 0, 0x00);
    auto emptyOutside = box(500, 20, 0, 0, 0x00);
    auto emptySame = box(10, 20, 0, 0, 0x11);
    auto flatInside = box(10, 20, 30, 0, 0x00);

    EXPECT_TRUE(big->RectAndRect(K, overlapping.get()));
    EXPECT_FALSE(big->RectAndRect(K, apart.get()));
    // An empty box has no area to share, so what counts is whether its point lies within the other
    // box.
    EXPECT_TRUE(big->RectAndRect(K, emptyInside.get()));
    EXPECT_TRUE(emptyInside->RectAndRect(K, big.get())) << "whichever of the two is this one";
    EXPECT_FALSE(big->RectAndRect(K, emptyOutside.get()));
    EXPECT_FALSE(emptyOutside->RectAndRect(K, big.get()));
    EXPECT_TRUE(emptyInside->RectAndRect(K, emptySame.get()));
    EXPECT_FALSE(emptyInside->RectAndRect(K, emptyOutside.get()));
    EXPECT_FALSE(emptyInside->RectAndRect(K, flatInside.get())) << "two empty boxes must be equal";
}

TEST_F(Rectangles, EmptinessAndEquality) {
    EXPECT_FALSE(box(0, 0, 0, 10, 0)->IsRectEmpty());
    EXPECT_TRUE(box(0, 0, 0, 0, 0)->IsRectEmpty());
    CMomRectangle none;
    EXPECT_TRUE(none.IsRectEmpty());

    auto a = box(0, 0, 10, 10, 0x00);
    // Half of 10 is 5, so centring on (5, 5) gives the same edges from 0 to 10 as a. Equal goes by
    // the edges, not by anchor or placement.
    auto b = box(5, 5, 10, 10, 0x11);
    EXPECT_TRUE(a->Equal(K, *b));
    EXPECT_FALSE(a->Equal(K, none));
    // A rectangle without its parts equals nothing, not even itself.
    EXPECT_FALSE(none.Equal(K, none));
}

TEST_F(Rectangles, CopiesAreDeep) {
    auto a = box(1, 2, 3, 4, 0x11);
    CMomRectangle copy(*a);
    EXPECT_NE(copy.GetAnchor(), a->GetAnchor());
    EXPECT_TRUE(copy.Equal(K, *a));
    CMomLometricSize d(10, 0);
    copy.OffsetRect(K, &d);
    // With a shared anchor a would have moved too, and the two left edges would still be the same.
    EXPECT_EQ(copy.GetLometricLeft(K), a->GetLometricLeft(K) + 10);
    // The first argument divides and the second multiplies: 3 * 2 / 1 = 6.
    copy.ChangeSize(1, 2);
    EXPECT_EQ(copy.GetLometricWidth(K), 6);
    EXPECT_EQ(a->GetLometricWidth(K), 3);
}

TEST_F(Rectangles, DistanceAndSurface) {
    // 10 by 10 arc-seconds: about 253 m by 308 m at 35°N.
    CMomRectangle r(new CMomPoint256(X0, Y0), new CMomSize256(2560, 2560), 0x00);
    const double perimeter = r.GetDistance(K);
    const double surface = r.GetSurface(K);
    EXPECT_NEAR(perimeter, 2 * (253.6 + 308.2), 3.0);
    EXPECT_NEAR(surface, 253.6 * 308.2, 800.0);
}

TEST_F(Rectangles, ArchiveRecords) {
    CMomRectangle none;
    none.SetPlacement(0x11);
    // A missing anchor or size is written as one zero word, in the place where its tag would
    // stand.
    EXPECT_EQ(stored([&](framework::Archive& ar) { none.Serialize(ar); }), words({tagLE("RECT"), 0x10000, 0x11, 0, 0}));

    auto back = box(1, 1, 1, 1, 0);
    EXPECT_EQ(loaded(words({0x10000, 0x11, 0, 0}), [&](framework::Archive& ar) { back->Serialize(ar); }), 0u);
    EXPECT_EQ(back->GetAnchor(), nullptr);
    EXPECT_EQ(back->GetSize(), nullptr);
    EXPECT_EQ(back->GetPlacement(), 0x11u);

    CMomRectangle full(new CMomPoint256(7, 8), new CMomLometricSize(30, 40), 0x22);
    const std::vector<uint8_t> bytes = stored([&](framework::Archive& ar) { full.Serialize(ar); });
    EXPECT_EQ(bytes, words({tagLE("RECT"), 0x10000, 0x22, tagLE("PTFF"), 0x10001, 7, 8, tagLE("SZLO"), 0x10000, 30,
                            40}));
    CMomRectangle again;
    // Serialize writes the tag but does not read it back, so the body handed to it starts after
    // those four bytes.
    std::vector<uint8_t> body(bytes.begin() + 4, bytes.end());
    EXPECT_EQ(loaded(body, [&](framework::Archive& ar) { again.Serialize(ar); }), 0u);
    EXPECT_TRUE(again.Equal(K, full));
    EXPECT_EQ(again.GetAnchor()->GetMomName(), tagLE("PTFF"));

    // The start value is not null and is never dereferenced, so a null afterwards can only have
    // come from LoadObject, which does not take a rectangle's record for a size.
    CMomSize* notASize = reinterpret_cast<CMomSize*>(1);
    loaded(words({tagLE("RECT"), 0x10000}), [&](framework::Archive& ar) { notASize = CMomSize::LoadObject(ar); });
    EXPECT_EQ(notASize, nullptr);
}

// A rectangle without its anchor or its size, as a record may leave them out, measures from the
// origin with no extent instead of reaching through the missing parts; moving it changes nothing.
TEST_F(Rectangles, WithoutAnchorOrSizeEdgesMeasureFromTheOrigin) {
    Ptr<CMomRectangle> loadedBare = box(5, 5, 5, 5, 0);
    loaded(words({0x10000, 0x11, 0, 0}), [&](framework::Archive& ar) { loadedBare->Serialize(ar); });
    auto noSize = make<CMomRectangle>(new CMomLometricPoint(300, 400), nullptr, 0x11);
    const struct {
        const char* what;
        CMomRectangle* r;
        int32_t x, y;
    } cases[] = {{"loaded without both", loadedBare.get(), 0, 0}, {"made without a size", noSize.get(), 300, 400}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.r->GetLometricLeft(K), c.x) << c.what;
        EXPECT_EQ(c.r->GetLometricRight(K), c.x) << c.what;
        EXPECT_EQ(c.r->GetLometricTop(K), c.y) << c.what;
        EXPECT_EQ(c.r->GetLometricBottom(K), c.y) << c.what;
        EXPECT_EQ(c.r->GetLometricWidth(K), 0) << c.what;
        EXPECT_EQ(c.r->Get256Height(K), 0) << c.what;
        EXPECT_TRUE(c.r->IsRectEmpty()) << c.what;
        CMomLometricSize step(10, 10);
        c.r->OffsetRect(K, &step);
        c.r->ChangeSize(1, 2);
    }
    EXPECT_EQ(loadedBare->GetLometricLeft(K), 0);
    // A missing size does not keep the anchor from moving: 300 + 10 = 310. The bare rectangle has
    // no anchor to move and stays at 0.
    EXPECT_EQ(noSize->GetLometricLeft(K), 310);
}

}  // namespace
