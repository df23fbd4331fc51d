/*
 * Drives a drawing context through unit conversion, text, fills, pictures, fonts and the selection
 * of pens and brushes, and checks what arrives at the device. Many tests attach the context to a
 * recording canvas and compare the recorded operations with rectangles worked out by hand; tests
 * about colour paint on a QImage and read its pixels. The traffic direction tests depend on a
 * registry value that is read once and remembered, so their fixture resets that memory around each
 * test. The final test leaves the context out and works on the canvas itself.
 */
#include "geostore/drawing/mom_graphic.h"
#include "geostore/gdi/color_codes.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/tests/mom_frame_fixture.h"

#include "platform/registry/registry.h"

#include <QtGui/QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

namespace {

using geostore::Canvas;
using geostore::RecordingCanvas;
using OpKind = RecordingCanvas::OpKind;
using namespace mom_testing;

constexpr int32_t S = 12500;

// At 254 dots per inch one lometric unit is one device pixel; the viewport origin (0, 200) turns
// logical y upwards into device y downwards: y' = 200 - y.
struct Context {
    // The four values are the dots per inch across and down, the bits per pixel and whether the
    // device is a printer.
    explicit Context(Canvas::Device device = {254, 254, 24, false}) : canvas(device) {
        g->AttachDC(&canvas);
        g->SetViewportOrg({0, 200});
        g->SetDrawRect({0, 0, 300, 300});
    }
    // Must stay ahead of g: it is then destroyed after the context that is attached to it.
    RecordingCanvas canvas;
    com::Ptr<CMomGraphic> g = com::make<CMomGraphic>();
};

// The high digit of the placement is vertical and the low digit horizontal: 0 puts the anchor at
// the bottom or left, 1 in the middle, 2 at the top or right. For a box of 50 by 20 at (10, 100),
// 0x00 gives a device top of 100 - 20 = 80 and 0x20 gives 100.
com::Ptr<CMomRectangle> box(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t placement) {
    return com::make<CMomRectangle>(new CMomLometricPoint(x, y), new CMomLometricSize(w, h), placement);
}

TEST(MomGraphic, ScalingFactor) {
    auto g = com::make<CMomGraphic>();
    // The smaller of the two factors is used both ways, so {150, 120} becomes 120 and proportions
    // are kept. The call returns the previous factor, and one with a 0 in it is refused without
    // changing anything.
    EXPECT_EQ(g->SetScalingFactor({150, 120}), (MomExtent{100, 100}));
    EXPECT_EQ(g->GetScalingFactor(), (MomExtent{120, 120}));
    EXPECT_EQ(g->SetScalingFactor({0, 50}), (MomExtent{120, 120}));
    EXPECT_EQ(g->GetScalingFactor(), (MomExtent{120, 120}));
}

// A point and a size are converted separately, because origins move a point but not a size. device
// and deviceSize are the expected results for logical and logicalSize.
struct MappingCase {
    const char* what;
    int mapMode;
    int dpi;
    int32_t scaling;
    MomPt windowOrg, viewportOrg;
    MomPt logical, device;
    MomExtent logicalSize, deviceSize;
};

class Mapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(Mapping, LogicalToDeviceAndBack) {
    const MappingCase& c = GetParam();
    auto g = com::make<CMomGraphic>();
    g->SetMapMode(c.mapMode);
    g->SetResolution(c.dpi, c.dpi);
    g->SetScalingFactor({c.scaling, c.scaling});
    g->SetWindowOrg(c.windowOrg);
    g->SetViewportOrg(c.viewportOrg);
    MomPt p = c.logical;
    g->LPtoDP(&p, 1);
    EXPECT_EQ(p, c.device) << c.what;
    // The way back starts from the rounded device point, so the logical points of the table are
    // chosen to give whole pixels; 254 units are exactly 96 pixels. Sizes are checked in one
    // direction only, since 1 unit rounds to 0 pixels.
    g->DPtoLP(&p, 1);
    EXPECT_EQ(p, c.logical) << c.what;
    MomExtent size = c.logicalSize;
    g->LPtoDP(&size);
    EXPECT_EQ(size, c.deviceSize) << c.what;
}

// In the case with origins, x is (354 - 100) * 96 / 254 + 10 = 106 and y is 20 - 96 = -76. A zoom
// of 200 doubles 96 to 192, and himetric takes 2540 units to the inch instead of 254. Mode 1
// neither scales nor flips: 5 - 1 + 10 = 14 and 7 - 1 + 10 = 16.
INSTANTIATE_TEST_SUITE_P(
    Vectors, Mapping,
    ::testing::Values(MappingCase{"lometric at 96 dpi", 2, 96, 100, {0, 0}, {0, 0}, {254, 254}, {96, -96}, {1, 1}, {0, 0}},
                      MappingCase{"rounds half away", 2, 96, 100, {0, 0}, {0, 0}, {-254, 0}, {-96, 0}, {2, -2}, {1, -1}},
                      MappingCase{"origins", 2, 96, 100, {100, 100}, {10, 20}, {354, 354}, {106, -76}, {254, 0}, {96, 0}},
                      MappingCase{"zoom", 2, 96, 200, {0, 0}, {0, 0}, {254, -254}, {192, 192}, {254, 254}, {192, 192}},
                      MappingCase{"himetric", 3, 96, 100, {0, 0}, {0, 0}, {2540, 2540}, {96, -96}, {2540, 0}, {96, 0}},
                      MappingCase{"map mode 1 only shifts", 1, 96, 100, {1, 1}, {10, 10}, {5, 7}, {14, 16}, {5, 7}, {5, 7}}));

TEST(MomGraphic, ClipBoxIsAlwaysSimple) {
    auto g = com::make<CMomGraphic>();
    MomRect r{1, 1, 1, 1};
    EXPECT_EQ(g->GetClipBox(&r), 2);
    EXPECT_TRUE(r.isEmpty());
    // The edges are given the wrong way round, left 50 with right 10 and top 60 with bottom 20,
    // and are swapped when stored.
    g->SetDrawRect({50, 60, 10, 20});
    EXPECT_EQ(g->GetClipBox(&r), 2);
    EXPECT_EQ(r, (MomRect{10, 20, 50, 60})) << "stored normalised";
}

TEST(MomGraphic, AttachSavesAndDetachRestoresTheDevice) {
    RecordingCanvas canvas({300, 200, 1, true});
    CPen* original = nullptr;
    {
        auto g = com::make<CMomGraphic>();
        // Set before attaching on purpose: AttachDC replaces the map mode with 2, so a caller that
        // wants another mode has to set it after attaching.
        g->SetMapMode(1);
        g->AttachDC(&canvas);
        EXPECT_EQ(g->GetMapMode(), 2);
        EXPECT_EQ(g->GetResolution(), (MomExtent{300, 200}));
        EXPECT_EQ(g->GetColorDepth(), 1);
        EXPECT_TRUE(g->IsPrinting());
        EXPECT_TRUE(g->HasCharEdge()) << "one bit per pixel";
        // Remembered so that its identity can be compared after the detach; the device must get
        // back the very same pen, not just one that looks alike.
        original = g->GetCurrentPen();
        g->SelectPen(g->CreatePen(0, 10, 0x0000FF));
        g->SetTextColor(0x123456);
        EXPECT_NE(canvas.pen().get(), original);

        // While the device is unusable, DetachDC returns null and changes nothing, so the context
        // can still restore and release it once the device is back.
        canvas.setUsable(false);
        EXPECT_EQ(g->DetachDC(), nullptr) << "a device that is gone stays attached";
        EXPECT_EQ(g->GetCanvas(), &canvas);
        canvas.setUsable(true);
        EXPECT_EQ(g->DetachDC(), &canvas);
        EXPECT_EQ(canvas.pen().get(), original);
        EXPECT_EQ(canvas.textColor(), 0x000000u);
        // Leaving the scope destroys the context after it has already let go of the canvas, which
        // the checks above found with no saved level remaining.
        EXPECT_EQ(canvas.savedLevels(), 0);
    }
}

TEST(MomGraphic, TextOutPlacesByTheTextAlignment) {
    Context c;
    CMomLometricPoint at(100, 100);
    // "abcd" measures 32 x 16.
    c.g->SetTextAlign(0x11);
    // A count of -1 takes the whole string. The canvas measures 8 by 16 for each character, so
    // 0x11 moves the start to 100 - 16 = 84 and 100 - 8 = 92.
    EXPECT_TRUE(c.g->TextOut(S, &at, "abcd", -1));
    c.g->SetTextAlign(0x00);
    c.g->TextOut(S, &at, "abcd", 2);
    c.g->SetTextAlign(0x22);
    // The count is in bytes, and each of these characters takes three in UTF-8. Four bytes hold
    // one whole character, which is 8 wide, so right alignment starts it at 100 - 8 = 92.
    c.g->TextOut(S, &at, "東京", 4);  // a count that would cut a character keeps whole ones
    ASSERT_EQ(c.canvas.ops.size(), 3u);
    EXPECT_EQ(c.canvas.ops[0].text, "abcd");
    EXPECT_EQ(c.canvas.ops[0].rect.topLeft(), QPoint(84, 92)) << "centred both ways on (100, 100)";
    EXPECT_EQ(c.canvas.ops[1].text, "ab");
    EXPECT_EQ(c.canvas.ops[1].rect.topLeft(), QPoint(100, 84)) << "left and bottom on the point";
    EXPECT_EQ(c.canvas.ops[2].text, "東");
    EXPECT_EQ(c.canvas.ops[2].rect.topLeft(), QPoint(92, 100)) << "right and top on the point";

    MomExtent extent = c.g->GetOutputTextExtent("abc", -1);
    EXPECT_EQ(extent, (MomExtent{24, 16}));
}

// A halo: nine drawings in the edge colour moved by the logical shifts (device y grows downwards),
// each left out on its own when it cannot reach the draw rectangle, then the text in its colour,
// which is the text colour again afterwards. A text that cannot show asks for no shifts.
TEST(MomGraphic, TextOutEdgedDrawsTheHaloAtTheShiftsThenTheText) {
    Context c;
    c.g->SetTextColor(0x0000FF);
    CMomLometricPoint at(100, 100);
    // The first eight shifts leave the copy near the text. The ninth puts its left edge at 100 +
    // 250 = 350, beyond the limit of 300 + 16.
    const MomPt shifts[9] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -2}, {0, 0}, {0, 2}, {1, -1}, {1, 0}, {250, 0}};
    int asked = 0;
    // Stands in for the caller that supplies the shifts and counts how often it is asked, so that
    // the test can tell a text that was skipped early from one whose copies were dropped singly.
    const auto give = [&](MomPt (&moved)[9]) {
        ++asked;
        std::copy(std::begin(shifts), std::end(shifts), moved);
    };
    // "abcd" measures 32 x 16, placed left and bottom on the point: top left (100, 84).
    EXPECT_TRUE(c.g->TextOutEdged(S, &at, "abcd", -1, 0xFFFFFF, give));
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(c.canvas.ops.size(), 9u) << "the copy moved 250 to the right is past the rectangle by its height";
    for (size_t k = 0; k < 8; ++k) {
        // Shifts are logical, so their y is subtracted: (0, -2) draws the copy at 84 + 2 = 86,
        // lower on the device.
        EXPECT_EQ(c.canvas.ops[k].rect.topLeft(), QPoint(100 + shifts[k].x, 84 - shifts[k].y)) << k;
        EXPECT_EQ(c.canvas.ops[k].color, QColor(255, 255, 255)) << k;
    }
    EXPECT_EQ(c.canvas.ops[8].rect.topLeft(), QPoint(100, 84));
    EXPECT_EQ(c.canvas.ops[8].color, QColor(255, 0, 0));
    // SetTextColor returns the colour it replaces, which shows that the halo colour did not stay
    // behind in the context.
    EXPECT_EQ(c.g->SetTextColor(0), 0x0000FFu);

    // Leaving a text out is not a failure: the call still answers true, but the shifts are not
    // asked for and nothing is recorded.
    CMomLometricPoint far(4000, 100);
    EXPECT_TRUE(c.g->TextOutEdged(S, &far, "abcd", -1, 0xFFFFFF, give));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(c.canvas.ops.size(), 9u);
}

// Texts off the draw rectangle (0, 0)-(300, 300) are left out unless their glyphs could still reach
// it: "abcd" measures 32 x 16 and is placed left and bottom on the point (device y = 200 - y).
struct TextReachCase {
    const char* what;
    int32_t x, y;
    bool drawn;
};

class TextOutReach : public ::testing::TestWithParam<TextReachCase> {};

TEST_P(TextOutReach, DrawsOnlyWhatCanReachTheDrawRectangle) {
    const TextReachCase& t = GetParam();
    Context c;
    CMomLometricPoint at(t.x, t.y);
    EXPECT_TRUE(c.g->TextOut(S, &at, "abcd", -1));
    EXPECT_EQ(c.canvas.ops.size(), t.drawn ? 1u : 0u) << t.what;
    // Without a draw rectangle nothing is left out.
    Context open;
    // An empty rectangle switches the test of reach off, so even the text at 4000 is handed to the
    // device.
    open.g->SetDrawRect({});
    open.g->TextOut(S, &at, "abcd", -1);
    EXPECT_EQ(open.canvas.ops.size(), 1u) << t.what;
}

// The margin is the text height, 16, on every side, and touching it is already too far. On the
// right 315 is under 300 + 16 and 316 is not. On the left the text ends at -47 + 32 = -15 or at
// -16. At y = 215 its bottom is at -15, and at y = -131 its top is at 331 - 16 = 315.
INSTANTIATE_TEST_SUITE_P(MomGraphic, TextOutReach,
                         ::testing::Values(TextReachCase{"inside", 100, 100, true},
                                           TextReachCase{"past the right, within its height", 315, 100, true},
                                           TextReachCase{"past the right by its height", 316, 100, false},
                                           TextReachCase{"far right", 4000, 100, false},
                                           TextReachCase{"past the left, within its height", -47, 100, true},
                                           TextReachCase{"past the left by its height", -48, 100, false},
                                           TextReachCase{"above, within its height", 100, 215, true},
                                           TextReachCase{"above by its height", 100, 216, false},
                                           TextReachCase{"below, within its height", 100, -131, true},
                                           TextReachCase{"below by its height", 100, -132, false}));

TEST(MomGraphic, DrawTextOnlyInsideTheDrawRectangle) {
    Context c;
    auto inside = box(10, 100, 50, 20, 0x00);
    auto outside = box(400, 100, 50, 20, 0x00);
    // The box starts at 400, right of the draw rectangle's edge at 300. Nothing is drawn, yet the
    // answer is true, as for any text that is merely out of sight.
    EXPECT_TRUE(c.g->DrawText(S, outside.get(), "x", -1, 0x11));
    EXPECT_TRUE(c.canvas.ops.empty());
    // The alignment uses the same digits as a placement: 0x11 is centred both ways, 0x02 is right
    // and bottom, and 0x20 is left and top.
    c.g->DrawText(S, inside.get(), "word", -1, 0x11);
    c.g->DrawText(S, inside.get(), "word", -1, 0x02);
    c.g->DrawText(S, inside.get(), "word", -1, 0x20);
    ASSERT_EQ(c.canvas.ops.size(), 3u);
    EXPECT_EQ(c.canvas.ops[0].rect, QRect(10, 80, 50, 20));
    EXPECT_EQ(c.canvas.ops[0].alignment, int(Qt::AlignHCenter | Qt::AlignVCenter));
    EXPECT_EQ(c.canvas.ops[1].alignment, int(Qt::AlignRight | Qt::AlignBottom));
    EXPECT_EQ(c.canvas.ops[2].alignment, int(Qt::AlignLeft | Qt::AlignTop));
}

TEST(MomGraphic, SolidFillsAndHandles) {
    Context c;
    auto r = box(10, 100, 30, 20, 0x20);
    EXPECT_TRUE(c.g->FillSolidRect(S, r.get(), 0x0000FF));
    // FillSolidRect leaves its colour behind as the background colour, so code that draws with a
    // background afterwards has to set its own again.
    EXPECT_EQ(c.g->GetBkColor(), 0x0000FFu) << "the background colour becomes the fill colour";
    CMomLometricPoint p(50, 50);
    // The point lands at device (50, 150). Two millimetres are 20 pixels here, so the square
    // starts 10 to the left and 10 above, at (40, 140).
    EXPECT_TRUE(c.g->DrawHandleRect(S, &p, 0x00FF00));
    ASSERT_EQ(c.canvas.ops.size(), 2u);
    EXPECT_EQ(c.canvas.ops[0].rect, QRect(10, 100, 30, 20));
    EXPECT_EQ(c.canvas.ops[0].color, QColor(255, 0, 0));
    EXPECT_EQ(c.canvas.ops[1].rect, QRect(40, 140, 20, 20)) << "2 mm square centred on the point";
}

TEST(MomGraphic, PicturesSnapAndClipToTheDrawRectangle) {
    Context c;
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    auto outside = box(400, 100, 10, 10, 0x00);
    EXPECT_TRUE(c.g->PaintImage(S, picture, outside.get(), geostore::kSrcCopy));
    EXPECT_TRUE(c.canvas.ops.empty());

    // Left edge at -1 and top edge at 1 are one pixel off the draw rectangle: they snap onto it.
    auto nearEdge = box(-1, 199, 50, 60, 0x20);
    EXPECT_TRUE(c.g->PaintImage(S, picture, nearEdge.get(), geostore::kSrcAnd));
    // The box spans 280 to 330 and the draw rectangle ends at 300. The full target rectangle is
    // still passed on, with a clip 20 wide, because shrinking the target would squeeze the
    // picture.
    auto partly = box(280, 100, 50, 10, 0x00);
    EXPECT_TRUE(c.g->PaintImage(S, picture, partly.get(), geostore::kSrcCopy));
    ASSERT_EQ(c.canvas.ops.size(), 2u);
    EXPECT_EQ(c.canvas.ops[0].rect, QRect(0, 0, 49, 61));
    EXPECT_EQ(c.canvas.ops[0].rop, geostore::kSrcAnd);
    EXPECT_EQ(c.canvas.ops[1].rect, QRect(280, 90, 50, 10));
    EXPECT_EQ(c.canvas.ops[1].clip, QRect(280, 90, 20, 10));

    // This box is in view, so the three refusals below come from the pictures: an empty image, a
    // file that cannot be opened and a bitmap whose header announces 40 bytes while only 20 are
    // given. A good picture out of view answers true instead.
    auto inside = box(10, 100, 10, 10, 0x00);
    EXPECT_FALSE(c.g->PaintImage(S, QImage(), inside.get(), geostore::kSrcCopy));
    EXPECT_FALSE(c.g->PaintImage(S, "/nonexistent/picture.png", inside.get(), geostore::kSrcCopy));
    const uint8_t truncated[20] = {40};
    EXPECT_FALSE(c.g->PaintImage(S, std::span<const uint8_t>(truncated), inside.get(), geostore::kSrcCopy));
}

TEST(MomGraphic, SnapRectEdges) {
    // An edge moves only when it is one away from its counterpart: left 1 to 0, top 9 to 10 and
    // bottom 101 to 100. The right edge, 50 against 52, stays. In the second call all four are two
    // away, so nothing moves and the answer is false.
    MomRect r{1, 9, 50, 101};
    EXPECT_TRUE(SnapRectEdges(r, {0, 10, 52, 100}));
    EXPECT_EQ(r, (MomRect{0, 10, 50, 100}));
    EXPECT_FALSE(SnapRectEdges(r, {2, 12, 52, 102}));
}

// A packed 2 x 2 bitmap of 24 bits per pixel: bottom row blue, green; top row red, white.
std::vector<uint8_t> packedDib() {
    // Forty zero bytes for the header, of which only size, width, height, planes and bits per
    // pixel are filled in below. A positive height means that the rows are stored from the bottom
    // up.
    std::vector<uint8_t> dib(40, 0);
    // Writes the value low byte first, as the bitmap format wants it, whatever the byte order of
    // the machine.
    auto put32 = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, 2);
    put32(8, 2);
    dib[12] = 1;
    dib[14] = 24;
    // Pixels are stored blue, green, red. Two pixels take 6 bytes, and each row is filled up to a
    // multiple of four, so it takes 8 and both rows take 16.
    const uint8_t rows[16] = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0,   // blue, green (+2 padding)
                              0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};  // red, white
    dib.insert(dib.end(), rows, rows + 16);
    return dib;
}

TEST(MomGraphic, PaintsAPackedBitmapOnAnImage) {
    QImage target(4, 4, QImage::Format_RGB32);
    target.fill(Qt::black);
    QPainter painter(&target);
    geostore::QPainterCanvas canvas(painter, {254, 254, 32, false});
    auto g = com::make<CMomGraphic>();
    g->AttachDC(&canvas);
    g->SetViewportOrg({0, 4});
    g->SetDrawRect({0, 0, 4, 4});
    // The 2 by 2 picture is stretched over 4 by 4 pixels, so each source pixel covers one quarter
    // and the four corners read below show both the row order and the colour order.
    auto r = box(0, 0, 4, 4, 0x00);
    const std::vector<uint8_t> dib = packedDib();
    ASSERT_TRUE(g->PaintImage(S, std::span<const uint8_t>(dib), r.get(), geostore::kSrcCopy));
    g->DetachDC();
    painter.end();
    EXPECT_EQ(target.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(3, 0), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(0, 3), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(3, 3), qRgb(0, 255, 0));

    std::vector<uint8_t> cut(dib.begin(), dib.end() - 1);
    EXPECT_FALSE(g->PaintImage(S, std::span<const uint8_t>(cut), r.get(), geostore::kSrcCopy));
}

TEST(MomGraphic, TransparencyByMaskAndMergePasses) {
    QImage target(8, 8, QImage::Format_RGB32);
    target.fill(Qt::white);
    // The sprite is the 4 x 4 square at the top left: mask black there, image red there.
    QImage mask(8, 8, QImage::Format_RGB32), image(8, 8, QImage::Format_RGB32);
    // Outside the square the two pictures must be neutral for their operation: white leaves the
    // target alone under the and, black leaves it alone under the or.
    mask.fill(Qt::white);
    image.fill(Qt::black);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            mask.setPixel(x, y, qRgb(0, 0, 0));
            image.setPixel(x, y, qRgb(255, 0, 0));
        }
    {
        QPainter painter(&target);
        geostore::QPainterCanvas canvas(painter, {254, 254, 32, false});
        auto g = com::make<CMomGraphic>();
        g->AttachDC(&canvas);
        g->SetViewportOrg({0, 8});
        g->SetDrawRect({0, 0, 8, 8});
        auto r = box(0, 0, 8, 8, 0x00);
        // The mask has to come first. It turns the square black and keeps the rest, after which
        // the or puts red into the black. On the white target the or alone would leave the square
        // white.
        g->PaintImage(S, mask, r.get(), geostore::kSrcAnd);
        g->PaintImage(S, image, r.get(), geostore::kSrcPaint);
        g->DetachDC();
    }
    EXPECT_EQ(target.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(6, 6), qRgb(255, 255, 255)) << "the background shows through";

    // The icon form does the same in one call (mask, then image).
    QImage again(8, 8, QImage::Format_RGB32);
    again.fill(Qt::white);
    {
        QPainter painter(&again);
        geostore::QPainterCanvas canvas(painter, {254, 254, 32, false});
        auto g = com::make<CMomGraphic>();
        g->AttachDC(&canvas);
        g->SetViewportOrg({0, 8});
        g->SetDrawRect({0, 0, 8, 8});
        auto r = box(0, 0, 8, 8, 0x00);
        EXPECT_TRUE(g->PaintImage(S, geostore::MomIcon{image, mask}, r.get(), geostore::kSrcCopy));
        g->DetachDC();
    }
    EXPECT_EQ(again.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(again.pixel(6, 6), qRgb(255, 255, 255));
}

TEST(MomGraphic, RoadWidth) {
    // One context visits three devices in turn and is detached before each new attach. The last
    // two differ only in the printer flag, so their equal widths show that the resolution decides
    // and not the flag alone.
    RecordingCanvas printer({600, 600, 24, true});
    RecordingCanvas screen({96, 96, 24, false});
    RecordingCanvas lowPrinter({96, 96, 24, true});
    auto g = com::make<CMomGraphic>();
    g->AttachDC(&printer);
    EXPECT_EQ(g->GetRoadWidth(12500, 10000), 8);
    g->DetachDC();
    g->AttachDC(&screen);
    EXPECT_EQ(g->GetRoadWidth(12500, 10000), 2);
    g->DetachDC();
    g->AttachDC(&lowPrinter);
    EXPECT_EQ(g->GetRoadWidth(12500, 10000), 2) << "printing at 96 dpi counts as the screen";
    g->DetachDC();
}

class TrafficDirection : public ::testing::Test {
protected:
    // The remembered setting belongs to the process, not to a context. Without a reset on both
    // sides, a test would see what an earlier one had read, and the result would depend on the
    // order of the tests.
    void SetUp() override { ResetTrafficDirectionSetting(); }
    void TearDown() override { ResetTrafficDirectionSetting(); }
    // Has to run before the first question about the setting, or the remembered value hides it. A
    // failed ASSERT in here leaves only this helper, and the calling test carries on.
    static void setValue(uint32_t v) {
        registry::Key key;
        ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Quarrow Corporation\\CHARTVIEW32\\Options",
                                      registry::KEY_ALL_ACCESS, key),
                  registry::ERROR_SUCCESS);
        ASSERT_EQ(key.setDword("TrafficDirection", v), registry::ERROR_SUCCESS);
    }
};

TEST_F(TrafficDirection, AtLeastTheScale) {
    setValue(25000);
    auto g = com::make<CMomGraphic>();
    // The setting is the largest scale number at which directions are drawn, and the limit itself
    // is included: 25000 and 12500 are drawn, 25001 is not.
    EXPECT_TRUE(g->IsDrawTrafficDirection(25000));
    EXPECT_TRUE(g->IsDrawTrafficDirection(12500));
    EXPECT_FALSE(g->IsDrawTrafficDirection(25001));
}

TEST_F(TrafficDirection, BelowTheScale) {
    setValue(24999);
    EXPECT_FALSE(com::make<CMomGraphic>()->IsDrawTrafficDirection(25000));
}

TEST_F(TrafficDirection, MissingCountsAsZero) {
    EXPECT_FALSE(com::make<CMomGraphic>()->IsDrawTrafficDirection(25000));
    EXPECT_EQ(com::make<CMomGraphic>()->GetTrafficDirectionSize(), (MomExtent{10, 8}));
}

TEST_F(TrafficDirection, ReadOncePerProcess) {
    auto g = com::make<CMomGraphic>();
    EXPECT_FALSE(g->IsDrawTrafficDirection(25000));
    // This write comes too late: the question above has already fixed the answer for the process.
    // The new value counts only after the reset.
    setValue(25000);
    EXPECT_FALSE(g->IsDrawTrafficDirection(25000)) << "the first answer stands";
    ResetTrafficDirectionSetting();
    EXPECT_TRUE(g->IsDrawTrafficDirection(25000));
}

TEST(Selectors, TwoSelectorsOfOnePen) {
    Context c;
    CPen* before = c.g->GetCurrentPen();
    CPen* pen = c.g->CreatePen(0, 10, 0x0000FF);
    {
        CPenSelect first(c.g.get(), pen);
        EXPECT_EQ(c.g->GetCurrentPen(), pen);
        {
            // The pen is already selected, so this selector has nothing to put back. The pen must
            // survive its end, since the first selector still relies on it.
            CPenSelect second(c.g.get(), pen);
            EXPECT_EQ(c.g->GetCurrentPen(), pen);
        }
        EXPECT_EQ(c.g->GetCurrentPen(), pen) << "the second selector restores nothing";
    }
    EXPECT_EQ(c.g->GetCurrentPen(), before);
    {
        // A null pen makes the selector do nothing at either end, so a caller need not test
        // whether a pen could be made.
        CPenSelect none(c.g.get(), nullptr);
        EXPECT_EQ(c.g->GetCurrentPen(), before);
    }
}

TEST(Selectors, NestedBrushFontAndPalette) {
    Context c;
    CBrush* b1 = c.g->CreateBrush(0, 0x0000FF);
    CBrush* b2 = c.g->CreateBrush(0, 0x00FF00);
    CBrush* before = c.g->GetCurrentBrush();
    auto palette = std::make_shared<CPalette>(std::vector<QRgb>{qRgb(1, 2, 3), qRgb(4, 5, 6)});
    {
        // The selectors are destroyed in reverse order: the palette goes back first, then inner
        // restores b1, then outer restores the brush from before. Any other order would leave b1
        // or b2 selected.
        CBrushSelect outer(c.g.get(), b1);
        CBrushSelect inner(c.g.get(), b2);
        CPaletteSelect pal(c.g.get(), palette.get());
        EXPECT_EQ(c.g->GetCurrentBrush(), b2);
        EXPECT_EQ(c.g->GetCurrentPalette(), palette.get());
        // Returns the number of entries in the selected palette, here two.
        EXPECT_EQ(c.g->RealizePalette(), 2u);
        // The high byte 02 marks the colour as palette-relative; below it come blue 3, green 2 and
        // red 1 of the first entry.
        EXPECT_EQ(c.g->GetColorFromCode(0), 0x02030201u) << "entry 0 as a palette-relative colour";
    }
    EXPECT_EQ(c.g->GetCurrentBrush(), before);
    EXPECT_EQ(c.g->GetCurrentPalette(), nullptr);

    CFont* font = c.g->CreateFont(-20, "IPAGothic", false, false, false, false, 0, 0, 0, 0);
    ASSERT_NE(font, nullptr);
    CFont* system = c.g->GetCurrentFont();
    {
        CFontSelect fs(c.g.get(), font);
        EXPECT_EQ(c.g->GetCurrentFont(), font);
        EXPECT_EQ(c.g->SelectFont(nullptr), nullptr) << "a null font selects nothing";
        EXPECT_EQ(c.g->GetCurrentFont(), font);
    }
    EXPECT_EQ(c.g->GetCurrentFont(), system);
}

TEST(Selectors, ASelectedPenOutlivesItsList) {
    Context c;
    CPen* pen = c.g->CreatePen(0, 10, 0x0000FF);
    // A weak pointer watches the pen without keeping it alive; holding a shared one would make the
    // check below pass for the wrong reason.
    std::weak_ptr<CGdiObject> watch = pen->shared();
    CPenSelect select(c.g.get(), pen);
    // Six different colours, so each call makes a pen of its own and the list, which has a limited
    // length, drops the oldest. From then on the raw pointer is valid only because the pen is
    // still selected.
    for (int i = 1; i <= 6; ++i) c.g->CreatePen(0, 10, static_cast<COLORREF>(i));
    EXPECT_FALSE(c.g->GetPenList().Contains(pen)) << "pushed out of the list";
    EXPECT_FALSE(watch.expired()) << "but alive while selected";
    EXPECT_EQ(c.g->GetCurrentPen()->description().color, 0x0000FFu);
}

// Every map object asks for its pen and brush at each drawing: equal ones already held serve again.
TEST(Selectors, StockPensAndSolidBrushesServeAgain) {
    Context c;
    // Width 0 and black draw the same as the stock pen. Only its origin sets it apart, and that
    // must be enough to keep it from being served as one.
    CPen* made = c.g->CreatePen(0, 0, 0x000000);
    ASSERT_FALSE(made->isStock());
    CPen* black = c.g->CreateStockPen(kBlackPen);
    EXPECT_NE(black, made) << "a made pen is not the stock pen even when it draws the same";
    EXPECT_TRUE(black->isStock());
    CPen* none = c.g->CreateStockPen(kNullPen);
    EXPECT_EQ(c.g->CreateStockPen(kNullPen), none);
    EXPECT_EQ(c.g->CreateStockPen(kBlackPen), black);

    CBrush* code = c.g->CreateBrush(COLORREF{63});
    EXPECT_EQ(c.g->CreateBrush(COLORREF{63}), code);
    // Asked for by style and colour instead of by code, the brush already held is found again,
    // because the search goes by what the brush draws.
    EXPECT_EQ(c.g->CreateBrush(0, code->description().color), code) << "the same solid colour by style";
    EXPECT_NE(c.g->CreateBrush(0, 0x00FF00), c.g->CreateBrush(0, 0x0000FF));
    EXPECT_NE(c.g->CreateBrush(geostore::gdi::kStyleCross, code->description().color), code) << "hatched";
    EXPECT_NE(c.g->CreateStockBrush(kWhiteBrush), c.g->CreateBrush(0, 0xFFFFFF)) << "stock brushes stay apart";
    // Taken after the requests above, so the twenty repeats must leave it unchanged. Without reuse
    // they would push other brushes off the list.
    const int brushes = c.g->GetBrushList().GetCount();
    for (int i = 0; i < 20; ++i) c.g->CreateBrush(COLORREF{63});
    EXPECT_EQ(c.g->GetBrushList().GetCount(), brushes) << "asking again adds nothing";
    EXPECT_EQ(c.g->GetBrushList().GetAt(0), code) << "but makes it the most recently used";

    // One-bit devices fill with a pattern cell of the code: made anew as before.
    Context mono({254, 254, 1, false});
    EXPECT_NE(mono.g->CreateBrush(COLORREF{63}), mono.g->CreateBrush(COLORREF{63}));
}

// What was selected and given back lives until the context lets go of its device, however often
// it came back and however far down its list it went.
TEST(Selectors, GivenBackObjectsLiveUntilDetach) {
    Context c;
    CBrush* first = c.g->CreateBrush(0, 0x0000FF);
    std::weak_ptr<CGdiObject> watch = first->shared();
    for (int round = 0; round < 3; ++round) {
        // Selecting and giving back the same brush three times must not upset how long it is kept
        // alive.
        CBrushSelect select(c.g.get(), first);
        CPenSelect pen(c.g.get(), c.g->CreateStockPen(kNullPen));
    }
    // Forty different brushes push the first one off the list. It survives because it was once
    // selected, and only DetachDC lets it go, so a raw pointer to it must not be used after that.
    for (int i = 1; i <= 40; ++i) {
        CBrushSelect select(c.g.get(), c.g->CreateBrush(0, static_cast<COLORREF>(i)));
    }
    EXPECT_FALSE(c.g->GetBrushList().Contains(first));
    EXPECT_FALSE(watch.expired());
    c.g->DetachDC();
    EXPECT_TRUE(watch.expired());
}

TEST(MomGraphic, NoFontsUnderQuickDrawUnlessPrinting) {
    Context screen;
    screen.g->SetQuickDraw(true);
    EXPECT_TRUE(screen.g->IsQuickDraw());
    // Both forms of CreateFont give null under quick draw, so a caller must be ready to go without
    // a font. Selecting a null font is harmless: it leaves the current one in place.
    EXPECT_EQ(screen.g->CreateFont(12, 0), nullptr);
    EXPECT_EQ(screen.g->CreateFont(-20, nullptr, false, false, false, false, 0, 0, 0, 0), nullptr);
    screen.g->SetQuickDraw(false);
    EXPECT_NE(screen.g->CreateFont(12, 0), nullptr);

    Context printer({600, 600, 24, true});
    // On a printer the request has no effect: the context goes on reporting that quick draw is off
    // and makes fonts as usual.
    printer.g->SetQuickDraw(true);
    EXPECT_FALSE(printer.g->IsQuickDraw());
    EXPECT_NE(printer.g->CreateFont(12, 0), nullptr);
}

TEST(MomGraphic, DrawInterrupt) {
    // Drawing is broken off by an exception, so it passes through all callers up to the first one
    // that catches a UserException.
    EXPECT_THROW(ThrowDrawInterrupt(9), framework::UserException);
}

TEST(MomGraphic, CopyAttachesTheSameDeviceAndOrigins) {
    Context c;
    c.g->SetWindowOrg({5, 6});
    c.g->SetScalingFactor({50, 50});
    CMomGraphic copy(*c.g);
    EXPECT_EQ(copy.GetCanvas(), &c.canvas);
    EXPECT_EQ(copy.GetWindowOrg(), (MomPt{5, 6}));
    EXPECT_EQ(copy.GetViewportOrg(), (MomPt{0, 200}));
    // The source was set to 50, yet the copy has the initial 100. Code that copies a context has
    // to carry the zoom over itself.
    EXPECT_EQ(copy.GetScalingFactor(), (MomExtent{100, 100})) << "nothing else is copied";
    // Two contexts are attached to one canvas here. The copy was attached last and lets go first,
    // so the states saved on the canvas are restored in reverse order.
    copy.DetachDC();
}

}  // namespace

namespace {

TEST(MomGraphic, FocusRectAndCharEdge) {
    Context c;
    // Placement 0x11 centres the box on its anchor: 10 - 15 = -5 across and 100 - 10 = 90 down.
    auto r = box(10, 100, 30, 20, 0x11);
    EXPECT_TRUE(c.g->DrawFocusRect(S, r.get()));
    ASSERT_EQ(c.canvas.ops.size(), 1u);
    EXPECT_EQ(c.canvas.ops[0].kind, OpKind::FocusRect);
    EXPECT_EQ(c.canvas.ops[0].rect, QRect(-5, 90, 30, 20));
    EXPECT_FALSE(c.g->HasCharEdge());
    // The setters for the character edge and the text alignment return the previous value, so the
    // false and the 0 here are the old settings and not signs of failure.
    EXPECT_FALSE(c.g->SetCharEdge(true));
    EXPECT_TRUE(c.g->HasCharEdge());
    EXPECT_EQ(c.g->SetTextAlign(0x22), 0u);
    EXPECT_EQ(c.g->GetTextAlign(), 0x22u);
    EXPECT_FALSE(c.g->DrawAnimatedRects(S, r.get()));
}

}  // namespace

// A canvas makes each Qt pen and brush once per style; a style that looks the same but draws in
// another palette, text colour or pattern must still draw in its own colours.
TEST(QPainterCanvasStyles, EqualDescriptionsInAnotherPaletteColourOrPattern) {
    using geostore::gdi::paletteIndexColor;
    using geostore::gdi::rgbColor;
    QImage target(10, 8, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter painter(&target);
    geostore::QPainterCanvas canvas(painter, {96, 96, 32, false});
    const auto reds = std::make_shared<CPalette>(std::vector<QRgb>{qRgb(0, 0, 0), qRgb(255, 0, 0)});
    const auto blues = std::make_shared<CPalette>(std::vector<QRgb>{qRgb(0, 0, 0), qRgb(0, 0, 255)});
    // The colour is an index, not a red, green and blue value: entry 1 is red in one palette and
    // blue in the other. A pen remembered by its description alone would keep the colour of the
    // first palette.
    const LogicalPen indexOne{PenStyle::Solid, 1, paletteIndexColor(1)};
    const LogicalBrush noBrush{BrushStyle::Null, 0};
    // Each call makes new pen and brush objects from the same descriptions, so a match can come
    // only from equal content, not from the same object. Every case draws in its own column and
    // reads back its first pixel.
    const auto outlineAt = [&](std::shared_ptr<CPalette> palette, int x) {
        canvas.selectPalette(std::move(palette));
        canvas.selectPen(std::make_shared<CPen>(indexOne));
        canvas.selectBrush(std::make_shared<CBrush>(noBrush));
        canvas.polyline({{x, 0}, {x, 1}});
        return target.pixel(x, 0);
    };
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Fills of one-bit bitmap brushes: all bits 0 take the text colour, all bits 1 the background.
    const auto fillAt = [&](const std::array<uint8_t, 8>& rows, COLORREF text, int x) {
        // With a null pen the rectangle has no outline, so the pixel read back shows the fill
        // alone.
        canvas.selectPen(std::make_shared<CPen>(LogicalPen{PenStyle::Null, 0, 0}));
        canvas.selectBrush(std::make_shared<CBrush>(rows));
        canvas.setTextColor(text);
        canvas.setBkColor(rgbColor(0, 255, 0));
        // The squares are 2 wide and start at x = 3, 5 and 7, so none covers a pixel that another
        // case reads.
        canvas.rectangle(QRect(x, 4, 2, 2));
        return target.pixel(x, 4);
    };
    const std::array<uint8_t, 8> zeros{}, ones{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    struct Case {
        const char* what;
        std::function<QRgb()> draw;
        QRgb expected;
    };
    // The order is part of the test. Each case follows one that looks the same apart from its
    // palette, text colour or pattern, and the third returns to the first palette to show that the
    // style made for the second does not stick.
    const std::vector<Case> cases = {
        {"pen, first palette", [&] { return outlineAt(reds, 0); }, qRgb(255, 0, 0)},
        {"same pen, other palette", [&] { return outlineAt(blues, 1); }, qRgb(0, 0, 255)},
        {"same pen, first palette again", [&] { return outlineAt(reds, 2); }, qRgb(255, 0, 0)},
        {"bitmap brush in red text", [&] { return fillAt(zeros, rgbColor(255, 0, 0), 3); }, qRgb(255, 0, 0)},
        {"bitmap brush in blue text", [&] { return fillAt(zeros, rgbColor(0, 0, 255), 5); }, qRgb(0, 0, 255)},
        {"other bitmap, same text", [&] { return fillAt(ones, rgbColor(0, 0, 255), 7); }, qRgb(0, 255, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.draw(), c.expected) << c.what;
}
