/*
 * Checks single characters and the arrays that hold them: Shift-JIS value, measured rectangle,
 * drawing, hit tests, archive record and reference counts. Results are read from a canvas that
 * records operations or from stored bytes, with character sizes fixed so that positions can be
 * worked out by hand. Ownership runs through many tests: a raw pointer given to an array brings
 * its reference along, a smart pointer is shared, and copying an array clones its characters. A
 * character may have no position, and several tests pin down what it answers then.
 */
#include "geostore/notes/mom_char.h"

#include "geostore/geometry/mom_point_array.h"
#include "geostore/model/mom_tag.h"
#include "geostore/notes/tests/notes_fixture.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/little_endian.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace notes_testing;
using namespace mom_testing;
using framework::tagLE;
using OpKind = geostore::RecordingCanvas::OpKind;

class Characters : public ModelFrame {
protected:
    Context ctx;
    void SetUp() override {
        ModelFrame::SetUp();
        // Each character measures 10 by 5, and device y is 200 minus y. The boxes, hit points and
        // halo positions below all rest on these values.
        ctx.canvas.charWidth = 10;
        ctx.canvas.lineHeight = 5;
    }
};

// Release returns the count left after it, so this reads the current count and leaves it
// unchanged. The character must be held by someone, or the pair would destroy it.
int32_t refsOf(CMomChar* p) {
    p->AddRef();
    return static_cast<int32_t>(p->Release());
}

// The low byte comes out first, so 0xA082 gives 82 A0, and a zero high byte gives a string of one
// byte, as with 0x41 and 0xB1. GetString returns the raw bytes, GetText the converted character.
TEST_F(Characters, ValueHoldsOneOrTwoShiftJisBytesLowByteFirst) {
    struct Case {
        uint16_t value;
        std::string bytes;
        std::string text;
    } cases[] = {
        {0x41, "A", "A"},
        {0xA082, "\x82\xA0", "あ"},      // first byte 0x82 in the low half
        {0xB1, "\xB1", "ｱ"},             // half-width kana is one byte
        {0x8C93, "\x93\x8C", "東"},
    };
    for (const Case& c : cases) {
        com::Ptr<CMomChar> ch = com::Ptr<CMomChar>::adopt(newChar(0, 0, c.value));
        EXPECT_EQ(ch->GetString(), c.bytes) << std::hex << c.value;
        EXPECT_EQ(ch->GetText(), c.text) << std::hex << c.value;
    }
}

// Without a position GetPointCount still says 1 while GetPoints returns null, so the count does
// not tell a caller that there is an array to read.
TEST_F(Characters, ObjectPointsAndNearestFollowThePosition) {
    com::Ptr<CMomChar> lone = com::make<CMomChar>();
    EXPECT_EQ(lone->GetPointCount(), 1);
    EXPECT_EQ(lone->GetPoints(S), nullptr);
    EXPECT_EQ(lone->GetObject().type(), com::VT_EMPTY);
    EXPECT_EQ(lone->GetNearestPoint(S, nullptr), nullptr);
    EXPECT_THROW(lone->GetWholeRect(S, nullptr, nullptr, nullptr, nullptr), framework::NotSupportedException);

    com::Ptr<CMomChar> placed = com::Ptr<CMomChar>::adopt(newChar(3, 4, 0xA082));
    com::Variant v = placed->GetObject();
    ASSERT_EQ(v.type(), com::VT_I2);
    // VT_I2 is signed: 0xA082 arrives as -24446, and the cast restores 41090 for the comparison.
    EXPECT_EQ(static_cast<uint16_t>(v.toInt16()), 0xA082);
    com::Ptr<CMomPointArray> points = com::Ptr<CMomPointArray>::adopt(placed->GetPoints(S));
    ASSERT_EQ(points->GetSize(), 1);
    // GetPoints fills its array with copies, so changing them leaves the character where it is.
    // GetNearestPoint returns the position object itself, with a reference for the caller.
    EXPECT_NE(points->GetAt(0), placed->GetPosition());
    EXPECT_EQ(points->GetAt(0)->GetLometricX(S), 3);
    const com::Ptr<CMomPoint> nearest = com::Ptr<CMomPoint>::adopt(placed->GetNearestPoint(S, placed->GetPosition()));
    EXPECT_EQ(nearest.get(), placed->GetPosition());
    EXPECT_EQ(placed->GetMomName(), tagLE("OCHA"));
}

// Alignment 0x11 centres the box: 10 wide round x 100 gives 95..105. The character's own alignment
// counts, not the 0x22 set on the context.
TEST_F(Characters, RectangleIsMeasuredInTheContextAndAnchoredByTheAlignment) {
    com::Ptr<CMomChar> ch = com::Ptr<CMomChar>::adopt(newChar(100, 50, 0xA082, 0x11));
    ctx.g->SetTextAlign(0x22);
    com::Ptr<CMomRectangle> box = com::Ptr<CMomRectangle>::adopt(ch->GetRect(S, ctx.g.get()));
    const CMomRectangle::Rect r = box->GetLometricRect(S);
    EXPECT_EQ(r.left, 95);
    EXPECT_EQ(r.right, 105);
    EXPECT_EQ(box->GetPlacement(), 0x11u);
    EXPECT_EQ(ctx.g->GetTextAlign(), 0x22u) << "alignment put back";
}

// The white copies must come before the coloured one, or they would cover it. One of the nine has
// offset (0, 0) and lies exactly under the final character.
TEST_F(Characters, EdgedCharacterDrawsAWhiteHaloOfNineThenTheCharacter) {
    com::Ptr<CMomChar> ch = com::Ptr<CMomChar>::adopt(newChar(20, 30));
    ctx.g->SetTextColor(0x0000FF);
    ctx.g->SetCharEdge(true);
    EXPECT_TRUE(ch->DrawImage(S, ctx.g.get()));
    ASSERT_EQ(ctx.canvas.ops.size(), 10u);
    std::set<std::pair<int, int>> halo;
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(ctx.canvas.ops[i].color, QColor(255, 255, 255));
        halo.insert({ctx.canvas.ops[i].rect.left(), ctx.canvas.ops[i].rect.top()});
    }
    EXPECT_EQ(halo.size(), 9u) << "every offset of -1, 0, 1 pixels";
    // Text colours keep red in the low byte, so 0x0000FF is QColor(255, 0, 0).
    EXPECT_EQ(ctx.canvas.ops[9].color, QColor(255, 0, 0));
    // The anchor (20, 30) is device (20, 200 - 30), and the character hangs below it.
    EXPECT_EQ(ctx.canvas.ops[9].rect.topLeft(), QPoint(20, 170));
    EXPECT_EQ(ch->GetPosition()->GetLometricX(S), 20) << "position moved back";
    EXPECT_EQ(ctx.g->GetTextColor(), 0x0000FFu);
}

// The halo's moves are kept from one drawing to the next: a character moved or given another's
// position in between draws its halo round its new place, never at the old moves' place.
TEST_F(Characters, HaloFollowsTheCharacterFromOneDrawingToTheNext) {
    com::Ptr<CMomChar> ch = com::Ptr<CMomChar>::adopt(newChar(20, 30));
    com::Ptr<CMomChar> other = com::Ptr<CMomChar>::adopt(newChar(60, 10));
    ctx.g->SetCharEdge(true);
    // Clearing the canvas makes the indices start at 0 again, so ops[9] is the text of this
    // drawing; the count is checked before it is read. Returning an AssertionResult lets a failure
    // be reported at the calling step with its reason.
    const auto haloRound = [&](QPoint text) {
        ctx.canvas.ops.clear();
        EXPECT_TRUE(ch->DrawImage(S, ctx.g.get()));
        if (ctx.canvas.ops.size() != 10u) return ::testing::AssertionFailure() << ctx.canvas.ops.size() << " drawings";
        if (ctx.canvas.ops[9].rect.topLeft() != text)
            return ::testing::AssertionFailure() << "text at " << ctx.canvas.ops[9].rect.left() << ", "
                                                 << ctx.canvas.ops[9].rect.top();
        // Sets ignore order but reveal repeats: nine drawings match the nine expected places only
        // if no offset occurs twice.
        std::set<std::pair<int, int>> halo, round;
        for (int i = 0; i < 9; ++i) halo.insert({ctx.canvas.ops[i].rect.left(), ctx.canvas.ops[i].rect.top()});
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) round.insert({text.x() + dx, text.y() + dy});
        return halo == round ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "halo off its text";
    };
    EXPECT_TRUE(haloRound(QPoint(20, 170)));
    EXPECT_TRUE(haloRound(QPoint(20, 170))) << "drawn again";
    // Moving (20, 30) by (7, -3) gives (27, 27), which is device (27, 173): y falls, so device y
    // grows.
    CMomLometricSize by(7, -3);
    ch->Offset(S, &by);
    EXPECT_TRUE(haloRound(QPoint(27, 173))) << "moved";
    *ch = *other;
    // The position is now that of the other character, and (60, 10) is device (60, 190).
    EXPECT_TRUE(haloRound(QPoint(60, 190))) << "given another's position";
}

// The box covers x 0..10 and y -5..0, so x 5 is inside and 15 outside. A single character has no
// numbered nodes: HitTestNode gives 0 even inside the box, where a note would give the character's
// number.
TEST_F(Characters, HitTestMeetsTheMeasuredBox) {
    com::Ptr<CMomChar> ch = com::Ptr<CMomChar>::adopt(newChar(0, 0));
    EXPECT_TRUE(ch->HitTestInside(S, shape_testing::spot(5, -2).get(), ctx.g.get()));
    EXPECT_FALSE(ch->HitTestInside(S, shape_testing::spot(15, -2).get(), ctx.g.get()));
    EXPECT_EQ(ch->HitTestNode(S, shape_testing::spot(5, -2).get(), ctx.g.get()), 0);
}

// The record holds tag, version, two character bytes with the low one first and four bytes of
// alignment. The position follows as a record with its own tag, and the common part with code and
// name comes last.
TEST_F(Characters, ArchiveRecordWithAndWithoutPosition) {
    com::Ptr<CMomChar> ch = com::Ptr<CMomChar>::adopt(newChar(7, -9, 0xA082, 0x12));
    ch->SetCode(44);
    std::vector<uint8_t> bytes = stored([&](framework::Archive& ar) { ch->Serialize(ar); });
    std::vector<uint8_t> head = words({tagLE("OCHA"), 0x10000});
    head.insert(head.end(), {0x82, 0xA0, 0x12, 0, 0, 0});
    std::vector<uint8_t> point = words({tagLE("PTLO")});
    // The comparison below reads four bytes from head.size() on, so the test stops here if they
    // are not there.
    ASSERT_GT(bytes.size(), head.size() + 4);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    EXPECT_TRUE(std::equal(point.begin(), point.end(), bytes.begin() + head.size()));

    com::Ptr<CMomChar> back = com::make<CMomChar>();
    // Loading through Serialize expects the tag to have been read already, so the first four bytes
    // are left out.
    std::vector<uint8_t> body(bytes.begin() + 4, bytes.end());
    EXPECT_EQ(loaded(body, [&](framework::Archive& ar) { back->Serialize(ar); }), 0u);
    EXPECT_EQ(back->GetCharacter(), 0xA082);
    EXPECT_EQ(back->GetAlignment(), 0x12);
    EXPECT_EQ(back->GetCode(), 44u);
    ASSERT_NE(back->GetPosition(), nullptr);
    EXPECT_EQ(back->GetPosition()->GetLometricY(S), -9);

    // A missing position is stored as a single zero word where the point's tag would stand, so the
    // fields after it keep their order.
    com::Ptr<CMomChar> lone = com::make<CMomChar>();
    std::vector<uint8_t> empty = stored([&](framework::Archive& ar) { lone->Serialize(ar); });
    std::vector<uint8_t> expected = words({tagLE("OCHA"), 0x10000});
    expected.insert(expected.end(), {0, 0, 0, 0, 0, 0});
    std::vector<uint8_t> zero = words({0, 1, 0});  // no position; map object part: version 1, code 0
    expected.insert(expected.end(), zero.begin(), zero.end());
    expected.push_back(0);  // empty name
    EXPECT_EQ(empty, expected);
}

// Text and points leave out 'B', which has no position, but GetPointCount includes it: 2 is
// counted and one point returned. The count is thus no measure of the array's length.
TEST_F(Characters, ArrayTextTakesOnlyPlacedCharacters) {
    CMomCharArray chars;
    chars.Add(newChar(0, 0, 0xA082));
    chars.Add(new CMomChar(nullptr, 'B', 0, 0));
    chars.AutoDelete(true);
    com::Variant v = chars.GetObject();
    ASSERT_EQ(v.type(), com::VT_BSTR);
    EXPECT_EQ(v.toString(), "あ");
    EXPECT_EQ(chars.GetPointCount(), 2);
    com::Ptr<CMomPointArray> points = com::Ptr<CMomPointArray>::adopt(chars.GetPoints(S));
    EXPECT_EQ(points->GetSize(), 1);
    // An empty array answers with VT_EMPTY and null, not with an empty string or array, so callers
    // have to check before use.
    EXPECT_EQ(CMomCharArray().GetObject().type(), com::VT_EMPTY);
    EXPECT_EQ(CMomCharArray().GetPoints(S), nullptr);
}

TEST_F(Characters, RemoveAllReleasesOwnedCharactersAndAssignmentOwnsClones) {
    const com::Ptr<CMomChar> kept = com::Ptr<CMomChar>::adopt(newChar(0, 0));
    {
        CMomCharArray chars;
        // Adding through the smart pointer gives the array a reference of its own, which makes 2
        // with the one the test holds.
        chars.Add(kept);
        chars.AutoDelete(true);
        EXPECT_EQ(refsOf(kept.get()), 2);
        chars.RemoveAll();
        // RemoveAll drops the ownership flag along with the characters, so an array that is filled
        // again has to be told anew.
        EXPECT_FALSE(chars.IsAutoDelete());
        EXPECT_EQ(chars.GetSize(), 0);
        EXPECT_EQ(refsOf(kept.get()), 1) << "the array gave its reference back";
    }
    // The array was already empty when it was destroyed, so the count must not fall a second time.
    EXPECT_EQ(refsOf(kept.get()), 1);

    CMomCharArray target;
    // With nothing to clone there is nothing to own, and the flag stays off.
    target = CMomCharArray();
    EXPECT_FALSE(target.IsAutoDelete());
    CMomCharArray source;
    source.Add(kept);  // shared with the test, never told to own it
    // The target owns its clones although the source's flag is off: the flag is set by the
    // assignment, not copied.
    target = source;
    EXPECT_TRUE(target.IsAutoDelete());
    ASSERT_EQ(target.GetSize(), 1);
    EXPECT_NE(target[0], kept.get());
    EXPECT_EQ(target[0]->GetCharacter(), 'A');
    EXPECT_EQ(target[0]->GetPosition(), kept->GetPosition()) << "a clone shares the position";
}

// An array never told to own its characters still gives back the references it holds, shared or
// handed over.
TEST_F(Characters, ArraysNotToldToOwnGiveTheirCharactersBack) {
    const com::Ptr<CMomChar> shared = com::Ptr<CMomChar>::adopt(newChar(0, 0));
    const com::Ptr<CMomChar> handed = com::Ptr<CMomChar>::adopt(newChar(10, 0));
    {
        CMomCharArray chars;
        chars.Add(shared);
        // The temporary pointer raises the count to 2, and detach gives the address away without
        // lowering it. The array takes over that reference, so its Add must not count again.
        chars.Add(com::Ptr<CMomChar>(handed).detach());  // a reference of its own, handed over
        EXPECT_FALSE(chars.IsAutoDelete());
        EXPECT_EQ(refsOf(shared.get()), 2);
        EXPECT_EQ(refsOf(handed.get()), 2);
        CMomCharArray copy(chars);
        EXPECT_EQ(refsOf(shared.get()), 2) << "a copy holds clones";
    }
    // Both arrays are gone here. The first gave back one reference to each character, and the copy
    // released just its clones.
    EXPECT_EQ(refsOf(shared.get()), 1);
    EXPECT_EQ(refsOf(handed.get()), 1);
}

// MomRect lists left, top, right, bottom. One unit on each side turns 0..10 by -5..0 into -1, 1,
// 11, -6, while an empty array gives plain zeros without the growth. The second character reaches
// x 40 and y 25, which moves only right and top, to 41 and 26.
TEST_F(Characters, UnionRectangleIsGrownByOneWithTheLargerYOnTop) {
    CMomCharArray chars;
    EXPECT_EQ(chars.opGetUnionRect(S, ctx.g.get()), (MomRect{0, 0, 0, 0}));
    chars.Add(newChar(0, 0));  // spans x 0..10, y -5..0
    chars.AutoDelete(true);
    EXPECT_EQ(chars.opGetUnionRect(S, ctx.g.get()), (MomRect{-1, 1, 11, -6}));
    chars.Add(newChar(30, 20, 'B', 0x00));  // anchor bottom-left: x 30..40, y 20..25
    EXPECT_EQ(chars.opGetUnionRect(S, ctx.g.get()), (MomRect{-1, 26, 41, -6}));
}

// A callback result of 0 ends the call by an exception, and 1 lets it continue. The focus
// rectangle starts at device y 200, because the box's top is at y 0, and takes its size from the
// measured character.
TEST_F(Characters, RefusingCallbackStopsTheSelecterBeforeAnyCharacter) {
    CMomCharArray chars;
    chars.Add(newChar(0, 0));
    chars.AutoDelete(true);
    auto refuse = [](intptr_t, intptr_t) -> int32_t { return 0; };
    EXPECT_THROW(chars.DrawSelecter(S, ctx.g.get(), refuse, 0, 0), framework::UserException);
    EXPECT_TRUE(ctx.canvas.ops.empty());
    auto go = [](intptr_t, intptr_t) -> int32_t { return 1; };
    EXPECT_TRUE(chars.DrawSelecter(S, ctx.g.get(), go, 0, 0));
    ASSERT_EQ(ctx.canvas.ops.size(), 1u);
    EXPECT_EQ(ctx.canvas.ops[0].kind, OpKind::FocusRect);
    EXPECT_EQ(ctx.canvas.ops[0].rect, QRect(0, 200, 10, 5));
    // Later drawing in the same context would otherwise inherit the mode used for the selecter.
    EXPECT_EQ(ctx.g->GetROP2(), geostore::kR2CopyPen) << "modes put back";
}

// The band is made by inverting pixels, and inverting the same ones twice restores them, so
// drawing an unchanged tracker again takes it off.
TEST_F(Characters, TrackerIsAHatchedBandRoundTheBox) {
    com::Ptr<CMomChar> ch = com::Ptr<CMomChar>::adopt(newChar(0, 0));
    EXPECT_TRUE(ch->DrawTracker(S, ctx.g.get()));
    ASSERT_EQ(ctx.canvas.ops.size(), 1u);
    EXPECT_EQ(ctx.canvas.ops[0].kind, OpKind::Invert);
}

// The distances are 100, 10 and 10. The character at -10 merely ties with the one at 10, and a tie
// does not replace the earlier find, so index 1 is returned; a comparison that accepted equality
// would give index 2.
TEST_F(Characters, NearestPointOfTheArrayIsTheFirstStrictlyNearest) {
    CMomCharArray chars;
    chars.Add(newChar(100, 0));
    chars.Add(newChar(10, 0));
    chars.Add(newChar(-10, 0));
    chars.AutoDelete(true);
    CMomLometricPoint origin(0, 0);
    const com::Ptr<CMomPoint> p = com::Ptr<CMomPoint>::adopt(chars.GetNearestPoint(S, &origin));
    ASSERT_NE(p.get(), nullptr);
    EXPECT_EQ(p.get(), chars[1]->GetPosition());
}

}  // namespace
