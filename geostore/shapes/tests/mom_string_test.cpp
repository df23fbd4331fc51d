/*
 * Checks callouts: a text box tied by a leader line to a spot on the map. callout() builds one
 * from a line and two rectangles and calls Relink, which makes the line's first point the anchor
 * of the reference rectangle and its last point the anchor of the text box. The tests then follow
 * this link through hit testing, drawing, the archive and copying, since a loaded or cloned
 * callout must be tied to its own points. The exchange record is compared byte by byte through
 * vexil().
 */
#include "geostore/shapes/mom_string.h"
#include "geostore/model/mom_tag.h"
#include "geostore/shapes/tests/shape_fixture.h"
#include "platform/framework/little_endian.h"
#include "platform/text/cp932.h"

#include <gtest/gtest.h>

namespace {

using namespace shape_testing;
using namespace mom_testing;
using framework::tagLE;
using OpKind = geostore::RecordingCanvas::OpKind;

class Callouts : public ModelFrame {};

// A callout from the spot (20, 20) to a 60 x 30 box hanging at (100, 100), three line points.
com::Ptr<CMomString> callout(const char* text, bool withRectangles = true) {
    // Both rectangles start at (0, 0); it is Relink that puts them at (20, 20) and (100, 100).
    // Without rectangles Relink has nothing to tie.
    CMomPointArray* line = newLine({{20, 20}, {60, 60}, {100, 100}});
    com::Ptr<CMomRectangle> reference, box;
    if (withRectangles) {
        reference = com::Ptr<CMomRectangle>::adopt(newBox(0, 0, 20, 20, 0x11));
        box = com::Ptr<CMomRectangle>::adopt(newBox(0, 0, 60, 30, 0));
    }
    auto s = com::make<CMomString>(reference.get(), line, box.get(), text, 0x0000FF, 0x11);
    s->Relink();
    return s;
}

std::vector<uint8_t> vexil(CMomString* s, CMomGraphic* g, const CMomRectangle* clip = nullptr) {
    framework::MemoryStream out;
    s->Write(S, g, &out, 1, clip);
    return {out.bytes().begin(), out.bytes().end()};
}

TEST_F(Callouts, ExchangeTextRecord) {
    Context ctx;
    EXPECT_TRUE(vexil(callout("").get(), ctx.g.get()).empty());
    // The spot (20, 20) is written as the 16-bit device pixels 20 and 180, as device y runs
    // downwards. The eighth byte is the length of the text with its closing zero: 3 + 1 = 4.
    const std::vector<uint8_t> abc = {7, 0, 20, 0, 180, 0, 5, 4, 'A', 'B', 'C', 0};
    EXPECT_EQ(vexil(callout("ABC").get(), ctx.g.get()), abc);
    // Four letters and the zero are 5 bytes, padded to an even 6, and the length counts the
    // padding.
    const std::vector<uint8_t> abcd = {7, 0, 20, 0, 180, 0, 5, 6, 'A', 'B', 'C', 'D', 0, 0};
    EXPECT_EQ(vexil(callout("ABCD").get(), ctx.g.get()), abcd);

    auto far = com::Ptr<CMomRectangle>::adopt(newBox(500, 500, 10, 10, 0));
    EXPECT_TRUE(vexil(callout("ABC").get(), ctx.g.get(), far.get()).empty());
    // This clip holds the spot but neither the other line points nor the text box, and the record
    // is still written whole: 8 + 4 bytes.
    auto near = com::Ptr<CMomRectangle>::adopt(newBox(0, 0, 50, 50, 0));
    EXPECT_EQ(vexil(callout("ABC").get(), ctx.g.get(), near.get()).size(), 12u);

    // Long texts: at most 253 bytes of Shift-JIS, never half a character.
    const std::string ascii(300, 'x');
    auto longRecord = vexil(callout(ascii.c_str()).get(), ctx.g.get());
    // The length has one byte and must be even, so 254 is the most it can hold: 253 bytes of text
    // and the zero.
    ASSERT_EQ(longRecord.size(), 8u + 254u);
    EXPECT_EQ(longRecord[7], 254);
    EXPECT_EQ(longRecord[8 + 252], 'x');
    EXPECT_EQ(longRecord[8 + 253], 0);
    std::string kana;
    // Each character takes 2 bytes in Shift-JIS and 3 in UTF-8. 253 bytes would split the 127th,
    // so 126 are kept: 252 bytes, then a zero and a padding zero.
    for (int i = 0; i < 200; ++i) kana += "あ";
    auto wide = vexil(callout(kana.c_str()).get(), ctx.g.get());
    ASSERT_EQ(wide.size(), 8u + 254u);
    EXPECT_EQ(wide[7], 254);
    const std::string written(wide.begin() + 8, wide.begin() + 8 + 252);
    EXPECT_EQ(text::cp932ToUtf8(written), kana.substr(0, 126 * 3)) << "126 whole characters";
    EXPECT_EQ(wide[8 + 252], 0);
}

TEST_F(Callouts, ArrowedAndFlips) {
    auto s = callout("x");
    // Borrowed from the rectangle, so a write through this pointer changes the callout itself.
    CMomSize* size = s->GetReferenceRectangle()->GetSize();
    s->SetArrowed(true);
    EXPECT_EQ(size->width, 20);
    // 7 is a marker: it shows whether SetArrowed sets the size again. That happens when the arrow
    // goes from off to on, not when it is on already.
    size->width = 7;
    s->SetArrowed(false);
    s->SetArrowed(true);
    EXPECT_EQ(size->width, 20) << "switched on again";
    size->width = 7;
    s->SetArrowed(true);
    EXPECT_EQ(size->width, 7) << "already on";

    s->FlipRect(-1, 1);
    EXPECT_EQ(s->GetTextBox()->GetRectangle()->GetSize()->width, -60);
    EXPECT_EQ(s->GetTextBox()->GetRectangle()->GetSize()->height, 30);
    // The factors set the sign and are not multiplied in: the width is -60 here, and a factor of 1
    // makes it 60 again. The reference rectangle is flipped as well, hence the height of -20
    // below.
    s->FlipRect(1, -1);
    EXPECT_EQ(s->GetTextBox()->GetRectangle()->GetSize()->width, 60);
    EXPECT_EQ(s->GetTextBox()->GetRectangle()->GetSize()->height, -30);
    EXPECT_EQ(size->height, -20);
}

TEST_F(Callouts, HandlesLineFirstThenTheBox) {
    auto s = callout("x");
    // The box stands on (100, 100): its second handle (north-east) at (160, 130).
    EXPECT_EQ(s->HitTestNode(S, spot(20, 20).get(), nullptr), 1);
    EXPECT_EQ(s->HitTestNode(S, spot(60, 60).get(), nullptr), 2);
    EXPECT_EQ(s->HitTestNode(S, spot(160, 130).get(), nullptr), 5);
    // The middle of the top edge, 100 + 60 / 2 across and 100 + 30 up; the next spot is the middle
    // of the right edge.
    EXPECT_EQ(s->HitTestNode(S, spot(130, 130).get(), nullptr), 3 + 5);
    EXPECT_EQ(s->HitTestNode(S, spot(160, 115).get(), nullptr), 3 + 6);
    EXPECT_NE(s->HitTestInside(S, spot(130, 115).get(), nullptr), 0);
    s->SetArrowed(false);
    // With the arrow off the leader line has no handles to hit or track.
    EXPECT_EQ(s->HitTestNode(S, spot(60, 60).get(), nullptr), 0);
    EXPECT_EQ(s->Track(S, nullptr, nullptr, 2), 0);
    auto bare = callout("x", false);
    // (130, 115) is the middle of the text box, so with no box the same spot misses.
    EXPECT_EQ(bare->HitTestInside(S, spot(130, 115).get(), nullptr), 0);
    int32_t a = 0, b = 0, c = 0, d = 0;
    EXPECT_THROW(s->GetWholeRect(S, &a, &b, &c, &d), framework::NotSupportedException);
}

TEST_F(Callouts, DrawsLineBoxThenText) {
    Context ctx;
    auto s = callout("地図");
    // Set before drawing and checked on the text below: in this mode the text leaves the ground
    // between its strokes as it is.
    ctx.g->SetBkMode(geostore::kTransparent);
    EXPECT_EQ(s->Draw(S, ctx.g.get(), nullptr, 0, 0), 1);
    std::vector<OpKind> kinds;
    for (const auto& op : ctx.canvas.ops) kinds.push_back(op.kind);
    const std::vector<OpKind> expected = {OpKind::Rectangle, OpKind::Polyline, OpKind::Rectangle, OpKind::TextInRect};
    EXPECT_EQ(kinds, expected);
    // The box is drawn twice, first combined with the map by AND, then by OR. The order matters:
    // an AND coming last would act on the colours just put in.
    EXPECT_EQ(ctx.canvas.modes[0].rop2, geostore::kR2MaskPen);
    EXPECT_EQ(ctx.canvas.modes[2].rop2, geostore::kR2MergePen);
    EXPECT_EQ(ctx.canvas.modes[3].textColor, 0x0000FFu);
    EXPECT_EQ(ctx.canvas.modes[3].bkMode, geostore::kTransparent);
    EXPECT_EQ(ctx.canvas.ops[3].text, "地図");

    // Emptied so that the count below is that of DrawImage alone.
    ctx.canvas.ops.clear();
    s->SetArrowed(false);
    s->DrawImage(S, ctx.g.get());
    ASSERT_EQ(ctx.canvas.ops.size(), 2u) << "no leader line";
    EXPECT_EQ(s->GetObject().vt, com::VT_BSTR);
}

TEST_F(Callouts, ArchiveRoundTripRelinks) {
    auto s = callout("注記");
    s->SetCode(3);
    const auto bytes = stored([&](framework::Archive& ar) { s->Serialize(ar); });
    auto head = words({tagLE("OBSZ"), 0x10000});
    // Two characters of 2 bytes each. The length is a single byte here, so it cannot go through
    // words().
    head.push_back(4);  // the text's length in Shift-JIS
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));

    com::Ptr<CMomObject> loaded;
    EXPECT_EQ(mom_testing::loaded(
                  bytes,
                  [&](framework::Archive& ar) { loaded = com::Ptr<CMomObject>::adopt(CMomObject::LoadMomObject(ar)); }),
              0u);
    auto* back = dynamic_cast<CMomString*>(loaded.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetText(), "注記");
    EXPECT_EQ(back->GetColour(), 0x0000FFu);
    EXPECT_EQ(back->GetFormat(), 0x11u);
    EXPECT_TRUE(back->IsArrowed());
    EXPECT_EQ(back->GetCode(), 3u);
    ASSERT_EQ(back->GetPointCount(), 3);
    ASSERT_NE(back->GetReferenceRectangle(), nullptr);
    // The pointers are compared, not the coordinates: an equal but separate point would stay
    // behind when the line's first point moves.
    EXPECT_EQ(back->GetReferenceRectangle()->GetAnchor(), (*back)[0]) << "the spot is the anchor itself";
    ASSERT_NE(back->GetTextBox(), nullptr);
    EXPECT_EQ(back->GetTextBox()->GetRectangle()->GetAnchor(), (*back)[2]);

    // Without rectangles: two zero words, and back with neither.
    auto bare = callout("a", false);
    const auto bareBytes = stored([&](framework::Archive& ar) { bare->Serialize(ar); });
    auto expectedStart = words({tagLE("OBSZ"), 0x10000});
    expectedStart.insert(expectedStart.end(), {1, 'a'});
    // The colour and the format come right after the text, and the next level begins with the same
    // tag and version.
    for (uint8_t b : words({0x0000FF, 0x11, 1, 0, 0, tagLE("OBSZ"), 0x10000})) expectedStart.push_back(b);
    EXPECT_TRUE(std::equal(expectedStart.begin(), expectedStart.end(), bareBytes.begin()));
    mom_testing::loaded(bareBytes, [&](framework::Archive& ar) {
        loaded = com::Ptr<CMomObject>::adopt(CMomObject::LoadMomObject(ar));
    });
    back = dynamic_cast<CMomString*>(loaded.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetReferenceRectangle(), nullptr);
    EXPECT_EQ(back->GetTextBox(), nullptr);
}

TEST_F(Callouts, CopiesRelinkAndEmptyLinesStayPut) {
    auto s = callout("x");
    com::Ptr<CMomObject> copy = com::Ptr<CMomObject>::adopt(s->Clone());
    auto* c = static_cast<CMomString*>(copy.get());
    EXPECT_NE(c->GetReferenceRectangle(), s->GetReferenceRectangle());
    // The copy's rectangles must hang on the copy's points; tied to the original's, they would
    // move whenever the original does.
    EXPECT_EQ(c->GetReferenceRectangle()->GetAnchor(), (*c)[0]);
    EXPECT_EQ(c->GetTextBox()->GetRectangle()->GetAnchor(), (*c)[2]);

    // Moving the callout moves the spot, and the box follows only through its own anchor.
    CMomLometricSize by(5, 0);
    const int32_t before = (*s)[0]->GetLometricX(S);
    s->Offset(S, &by);
    // The spot is both a line point and the rectangle's anchor, yet it must move once: from 20 to
    // 25, not to 30.
    EXPECT_EQ((*s)[0]->GetLometricX(S), before + 5);

    auto empty = com::make<CMomString>(nullptr, new CMomPointArray(), nullptr, "x", 0, 0);
    auto reference = com::Ptr<CMomRectangle>::adopt(newBox(1, 2, 3, 4, 0));
    // Kept to show that Relink leaves a rectangle its own anchor when the line has no points.
    CMomPoint* anchor = reference->GetAnchor();
    auto withReference = com::make<CMomString>(reference.get(), new CMomPointArray(), nullptr, "x", 0, 0);
    withReference->Relink();
    EXPECT_EQ(reference->GetAnchor(), anchor) << "nothing to anchor to";
    com::Ptr<CMomObject> emptyCopy = com::Ptr<CMomObject>::adopt(empty->Clone());
    EXPECT_EQ(emptyCopy->GetPointCount(), 0);
}

}  // namespace
