/*
 * Checks text notes of three kinds, plain, arrowed and road-number, by building one in memory and
 * comparing what comes out: recorded drawing operations, record bytes or a reloaded copy. The
 * fixture's canvas records operations and gives characters a fixed size, so expected coordinates
 * can be worked out by hand, with device y equal to 200 minus y. Edge, road type and number are
 * set before drawing or writing, because the output depends on them. Archive tests send a note
 * through Serialize and CMomCharSet::LoadObject, which picks the class by the leading tag.
 */
#include "geostore/notes/mom_char_set.h"

#include "geostore/model/mom_tag.h"
#include "geostore/notes/tests/notes_fixture.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/little_endian.h"

#include <gtest/gtest.h>

namespace {

using namespace notes_testing;
using namespace mom_testing;
using framework::tagLE;
using OpKind = geostore::RecordingCanvas::OpKind;

// Release returns the count left after it, so the pair reads the current count without changing
// it. The point must not be null and must still be held by someone.
int32_t refsAfterDraw(CMomPoint* p) {
    p->AddRef();
    return static_cast<int32_t>(p->Release());
}

class Notes : public ModelFrame {
protected:
    Context ctx;
    void SetUp() override {
        // An override replaces the base version, so the frame's own preparation runs only through
        // this call.
        ModelFrame::SetUp();
        ctx.canvas.charWidth = 10;
        ctx.canvas.lineHeight = 5;
    }
    // The bytes are copied out before the local stream goes away. A null clip means no clipping,
    // and an empty result means that no record was written.
    std::vector<uint8_t> vexil(CMomObject* note, const CMomRectangle* clip = nullptr) {
        framework::MemoryStream file;
        note->Write(S, ctx.g.get(), &file, 1, clip);
        return {file.bytes().begin(), file.bytes().end()};
    }
    // The pointers lead into the canvas's own list, so they hold only until it grows or is
    // cleared: draw first, then call this.
    std::vector<const geostore::RecordingCanvas::Op*> ops(OpKind kind) {
        std::vector<const geostore::RecordingCanvas::Op*> found;
        for (const auto& op : ctx.canvas.ops)
            if (op.kind == kind) found.push_back(&op);
        return found;
    }
};

// Numbering from 1 leaves 0 free to mean a miss. Point (15, -2) falls in x 10..20 and gives 2, -2
// and 1; (35, -2) lies right of the last character and (15, 10) above the text, so both give 0
// from all three calls.
TEST_F(Notes, HitNumberingCountsFromOneAndSidesAreNegative) {
    auto note = newNote("ABC");  // characters at x 0, 10, 20, each 10 wide, y -5..0
    struct Case {
        int32_t x, y;
        int32_t node;
    } cases[] = {{2, -2, 1}, {15, -2, 2}, {25, -2, 3}, {35, -2, 0}, {15, 10, 0}};
    for (const Case& c : cases) {
        auto hit = shape_testing::spot(c.x, c.y);
        EXPECT_EQ(note->HitTestNode(S, hit.get(), ctx.g.get()), c.node) << c.x << "," << c.y;
        EXPECT_EQ(note->HitTestSide(S, hit.get(), ctx.g.get()), -c.node) << c.x << "," << c.y;
        EXPECT_EQ(note->HitTestInside(S, hit.get(), ctx.g.get()), c.node != 0 ? 1 : 0) << c.x << "," << c.y;
    }
}

// The characters take the colour of code 3 although 0x123456 is set on the context. Text colour
// and background mode must be as before afterwards, or the next drawing in the same context would
// inherit the note's.
TEST_F(Notes, DrawingUsesTheNoteColourTransparentlyAndPutsEverythingBack) {
    auto note = newNote("AB");
    note->SetCode(3);
    note->SetFontSize(12);
    ctx.g->SetTextColor(0x123456);
    const int mode = ctx.g->GetBkMode();
    EXPECT_TRUE(note->DrawImage(S, ctx.g.get()));
    auto texts = ops(OpKind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->text, "A");
    EXPECT_EQ(texts[0]->color, ctx.canvas.colorOf(ctx.g->GetTextColorFromCode(3)));
    EXPECT_EQ(ctx.g->GetTextColor(), 0x123456u);
    EXPECT_EQ(ctx.g->GetBkMode(), mode);
    EXPECT_EQ(note->GetMomName(), tagLE("OCSB"));
    EXPECT_THROW(note->GetWholeRect(S, nullptr, nullptr, nullptr, nullptr), framework::NotSupportedException);
}

// A callback that returns 0 ends the call by an exception, not by a false result, and it is asked
// before anything reaches the canvas.
TEST_F(Notes, RefusingCallbackAbortsSelecterAndAnimate) {
    auto note = newNote("A");
    auto refuse = [](intptr_t, intptr_t) -> int32_t { return 0; };
    EXPECT_THROW(note->DrawSelecter(S, ctx.g.get(), refuse, 0, 0), framework::UserException);
    EXPECT_THROW(note->Animate(S, ctx.g.get(), refuse, 0, 0), framework::UserException);
    EXPECT_TRUE(ctx.canvas.ops.empty());
}

// Leader of an arrowed note "AB" at (0, 0): union rectangle L -1, R 21, T 1, B -6, cx 10.
struct LeaderCase {
    // Becomes part of the test's name, so it must be unique and hold just letters, digits and
    // underscores.
    const char* name;
    int32_t ex, ey;
    std::vector<QPoint> device;  // y' = 200 - y
};

class Leaders : public Notes, public ::testing::WithParamInterface<LeaderCase> {};

// The leader starts at the bottom corner farther from the edge and follows the bottom line. The
// side depends on x against cx: 0 is left of 10, so below_left starts at (21, 206), runs to (-1,
// 206) and ends at (0, 240). With the edge beside the text, as at y -3, the path closes into a
// frame instead.
TEST_P(Leaders, FrameOrLineToTheEdge) {
    const LeaderCase& c = GetParam();
    auto note = newNote<CMomCharSetArrowed>("AB");
    // The new point arrives with one reference, which the note takes over; the flag turns the
    // leader on.
    note->SetEdgePosition(new CMomLometricPoint(c.ex, c.ey), true);
    EXPECT_TRUE(note->DrawImage(S, ctx.g.get()));
    auto lines = ops(OpKind::Polyline);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->points, c.device);
}

// The bottom -6 gives device y 206, the top 1 gives 199 and an edge at y -40 gives 240. Over the
// text, x 15 and 5 lie within -1..21, so the path climbs one side before it leaves; x 50 does not,
// and the climb is left out.
INSTANTIATE_TEST_SUITE_P(
    ArrowedNotes, Leaders,
    ::testing::Values(
        // Beside the text, on the left: a closed frame, no line out.
        LeaderCase{"beside_left", -30, -3, {{21, 206}, {-1, 206}, {-1, 199}, {21, 199}, {21, 206}}},
        LeaderCase{"beside_right", 40, -3, {{-1, 206}, {21, 206}, {21, 199}, {-1, 199}, {-1, 206}}},
        // Below the text: the bottom line and a line to the edge.
        LeaderCase{"below_left", 0, -40, {{21, 206}, {-1, 206}, {0, 240}}},
        LeaderCase{"below_right", 30, -40, {{-1, 206}, {21, 206}, {30, 240}}},
        // Above and over the text: up the near side first.
        LeaderCase{"above_right", 15, 30, {{-1, 206}, {21, 206}, {21, 199}, {15, 170}}},
        LeaderCase{"above_left", 5, 30, {{21, 206}, {-1, 206}, {-1, 199}, {5, 170}}},
        // Above but beyond the text's width: straight from the bottom line.
        LeaderCase{"above_outside", 50, 30, {{-1, 206}, {21, 206}, {50, 170}}}),
    [](const auto& info) { return std::string(info.param.name); });

// An edge position alone draws no leader: (0, -40) with true gives the three points of below_left,
// with false no polyline at all.
TEST_F(Notes, ArrowedNoteWithoutTheFlagDrawsOnlyItsText) {
    auto note = newNote<CMomCharSetArrowed>("AB");
    note->SetEdgePosition(new CMomLometricPoint(0, -40), false);
    EXPECT_TRUE(note->DrawImage(S, ctx.g.get()));
    EXPECT_TRUE(ops(OpKind::Polyline).empty());
    EXPECT_EQ(ops(OpKind::Text).size(), 2u);
}

// Compared with below_right, (-1, 206) becomes (-2, 207) and (21, 206) becomes (22, 207), which
// makes room for the one-pixel halo of edged characters. The far end is the edge position itself
// and does not move.
TEST_F(Notes, EdgedLeaderCornersMoveOutByOneUnit) {
    auto note = newNote<CMomCharSetArrowed>("AB");
    note->SetEdgePosition(new CMomLometricPoint(30, -40), true);
    ctx.g->SetCharEdge(true);
    EXPECT_TRUE(note->DrawImage(S, ctx.g.get()));
    auto lines = ops(OpKind::Polyline);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->points, (std::vector<QPoint>{{-2, 207}, {22, 207}, {30, 240}}));
}

// Types 2 and 3 share one prefix, 4 and 5 the other; 7 and 0 give an empty string whatever the
// number. The text is built from type and number, so the note needs no characters.
TEST_F(Notes, RoadNumberTextByRoadType) {
    struct Case {
        int type;
        int number;
        std::string text;
    } cases[] = {
        {2, 246, sjis("国道246号")}, {3, 1, sjis("国道1号")}, {4, 12, sjis("県道12号")},
        {5, 7, sjis("県道7号")},     {7, 12, ""},             {0, 3, ""},
    };
    for (const Case& c : cases) {
        auto note = com::make<CMomCharSetRoadNumber>();
        EXPECT_EQ(note->SetRoadType(c.type), 2);
        EXPECT_EQ(note->SetNumber(c.number), 0);
        EXPECT_EQ(note->GetString(), c.text) << c.type;
    }
}

// The note holds "AB", yet the plate made from type and number is drawn in place of the
// characters.
TEST_F(Notes, RoadNumberNoteDrawsAPlateAtItsEdgeAndNotItsCharacters) {
    auto note = newNote<CMomCharSetRoadNumber>("AB");
    note->SetRoadType(4);
    note->SetNumber(12);
    note->SetEdgePosition(new CMomLometricPoint(100, 50), true);
    EXPECT_TRUE(note->DrawImage(S, ctx.g.get()));
    EXPECT_TRUE(ops(OpKind::Text).empty());
    auto pictures = ops(OpKind::Image);
    ASSERT_EQ(pictures.size(), 2u) << "mask and image passes of the plate";
    EXPECT_EQ(pictures[1]->rop, geostore::kSrcInvert);
    // An 8.5 mm plate centred on the edge position (device 100, 150).
    const QRect& plate = pictures[1]->rect;
    // QRect::right() is left + width - 1, so left + right + 1 is twice the centre. A width of 8
    // from 96 gives 96 + 103 + 1 = 200; a width of 9 gives 201, hence the tolerance of 1.
    EXPECT_LE(std::abs(plate.left() + plate.right() + 1 - 200), 1) << plate.left() << ".." << plate.right();
    EXPECT_LE(std::abs(plate.top() + plate.bottom() + 1 - 300), 1) << plate.top() << ".." << plate.bottom();
    EXPECT_EQ(refsAfterDraw(note->GetEdgePosition()), 1) << "the plate gave its reference back";
}

TEST_F(Notes, RoadNumberSelecterWritesTheNumberAtTheEdge) {
    auto note = com::make<CMomCharSetRoadNumber>();
    note->SetNumber(246);
    note->SetEdgePosition(new CMomLometricPoint(40, 20), true);
    auto refuse = [](intptr_t, intptr_t) -> int32_t { return 0; };
    EXPECT_TRUE(note->DrawSelecter(S, ctx.g.get(), refuse, 0, 0)) << "the callback is not asked";
    auto texts = ops(OpKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text, "246");
    // Edge y 20 is device 180. The text stands on that point, so its top is 180 - 5 = 175.
    EXPECT_EQ(texts[0]->rect.topLeft(), QPoint(40, 175)) << "bottom-left by the context's alignment";
}

// Coordinates are 16 bits, low byte first. The length byte before the text counts the closing NULs
// too and is even: five letters and one NUL make 6.
TEST_F(Notes, VexilRecordOfAFiveByteText) {
    auto note = newNote("ABCDE");
    note->SetFontSize(12);
    // Union: x -1..51, y -6..1; centre (25, -2) lies at device (25, 202).
    const std::vector<uint8_t> expected{7, 0, 25, 0, 202, 0, 4, 6, 'A', 'B', 'C', 'D', 'E', 0};
    EXPECT_EQ(vexil(note.get()), expected);
    // Outside the clip rectangle: nothing.
    com::Ptr<CMomRectangle> far = com::Ptr<CMomRectangle>::adopt(shape_testing::newBox(500, 500, 10, 10, 0));
    EXPECT_TRUE(vexil(note.get(), far.get()).empty());
    com::Ptr<CMomRectangle> near = com::Ptr<CMomRectangle>::adopt(shape_testing::newBox(40, 0, 100, 100, 0x20));
    // Clipping decides on the record as a whole: a box that meets the text leaves every byte as it
    // was, with no letters cut off.
    EXPECT_EQ(vexil(note.get(), near.get()), expected);
    // A note without characters writes nothing, not even the header.
    EXPECT_TRUE(vexil(com::make<CMomCharSet>().get()).empty());
}

// The padded length is even and must fit one byte, so 254 is the most. Two NULs leave 252 bytes,
// or 126 characters of two bytes; the other 24 are dropped with none split.
TEST_F(Notes, VexilTextIsCutToFitItsLengthByte) {
    auto note = com::make<CMomCharSet>();
    for (int i = 0; i < 150; ++i) note->Add(newChar(10 * i, 0, 0xA082));  // 300 bytes of "あ"
    note->AutoDelete(true);
    const std::vector<uint8_t> bytes = vexil(note.get());
    // This has to stop the test on failure, because the reads by index below need the eight header
    // bytes.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes[7], 254) << "252 bytes of whole characters and two NULs";
    ASSERT_EQ(bytes.size(), 8u + 254u);
    EXPECT_EQ(bytes[8 + 250], 0x82);
    EXPECT_EQ(bytes[8 + 251], 0xA0);
    EXPECT_EQ(bytes[8 + 252], 0);
}

// The record is placed by the edge and not by the text's centre: x is 40, and y is 164, 16 above
// the edge's device y of 180. "AB" takes two NULs to reach the even length 4.
TEST_F(Notes, ArrowedVexilRecordSitsAtTheEdgeWithSizeClassOne) {
    auto note = newNote<CMomCharSetArrowed>("AB");
    note->SetFontSize(30);
    note->SetEdgePosition(new CMomLometricPoint(40, 20), true);
    const std::vector<uint8_t> expected{7, 0, 40, 0, 164, 0, 1, 4, 'A', 'B', 0, 0};
    EXPECT_EQ(vexil(note.get()), expected);
    com::Ptr<CMomRectangle> far = com::Ptr<CMomRectangle>::adopt(shape_testing::newBox(500, 500, 10, 10, 0));
    EXPECT_TRUE(vexil(note.get(), far.get()).empty());

    auto road = com::make<CMomCharSetRoadNumber>();
    road->SetEdgePosition(new CMomLometricPoint(40, 20), true);
    road->SetRoadType(7);
    EXPECT_TRUE(vexil(road.get()).empty()) << "no plate text, no record";
    road->SetRoadType(4);
    road->SetNumber(12);
    const std::vector<uint8_t> bytes = vexil(road.get());
    const std::string text = sjis("県道12号");
    // The text is 8 bytes in Shift-JIS, and (8 + 2) / 2 * 2 = 10 adds two NULs, so the record has
    // 18 bytes. The integer division gives an odd length just one NUL: 5 becomes 6.
    ASSERT_EQ(bytes.size(), 8 + (text.size() + 2) / 2 * 2);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 8 + static_cast<long>(text.size())), text);
}

// A clone gets characters of its own and owns them, but holds the same edge object as its source,
// so changing that point in place would affect both notes.
TEST_F(Notes, ClonesKeepTheirFieldsAndArrowedClonesShareTheEdge) {
    auto note = newNote<CMomCharSetArrowed>("AB");
    note->SetCode(9);
    note->SetName("駅前");
    note->SetFontSize(11);
    note->SetEdgePosition(new CMomLometricPoint(1, 2), true);
    // Clone hands its reference to the caller, so it is adopted without adding another.
    com::Ptr<CMomCharSetArrowed> copy =
        com::Ptr<CMomCharSetArrowed>::adopt(static_cast<CMomCharSetArrowed*>(note->Clone()));
    EXPECT_EQ(copy->GetCode(), 9u);
    EXPECT_STREQ(copy->GetName(), "駅前");
    EXPECT_EQ(copy->GetFontSize(), 11);
    EXPECT_TRUE(copy->IsArrowed());
    EXPECT_EQ(copy->GetEdgePosition(), note->GetEdgePosition());
    ASSERT_EQ(copy->GetChars().GetSize(), 2);
    EXPECT_NE((*copy)[0], (*note)[0]);
    EXPECT_EQ((*copy)[1]->GetCharacter(), 'B');
    EXPECT_TRUE(copy->GetChars().IsAutoDelete());
    EXPECT_EQ(copy->GetString(), "AB");
}

class NoteArchive : public Notes, public ::testing::WithParamInterface<const char*> {};

TEST_P(NoteArchive, StoreAndLoadGiveTheSameNote) {
    // A std::string makes the comparisons below look at the letters and not at the pointer.
    const std::string kind = GetParam();
    com::Ptr<CMomCharSet> note;
    if (kind == "OCSB") note = newNote<CMomCharSet>("AB");
    if (kind == "OCSA") note = newNote<CMomCharSetArrowed>("AB");
    if (kind == "OCSR") note = newNote<CMomCharSetRoadNumber>("AB");
    note->SetCode(77);
    note->SetName("川");
    note->SetFontSize(13);
    if (auto* arrowed = dynamic_cast<CMomCharSetArrowed*>(note.get()))
        arrowed->SetEdgePosition(new CMomPoint256(mom_testing::X0 + 5, mom_testing::Y0 + 6), true);
    if (auto* road = dynamic_cast<CMomCharSetRoadNumber*>(note.get())) {
        road->SetRoadType(4);
        road->SetNumber(12);
    }
    const std::vector<uint8_t> bytes = stored([&](framework::Archive& ar) { note->Serialize(ar); });
    const std::vector<uint8_t> head = words({tagLE(kind == "OCSB" ? "OCSB" : kind == "OCSA" ? "OCSA" : "OCSR"), 0x10000});
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));

    CMomCharSet* back = nullptr;
    // The result is the number of bytes left unread, so 0 shows that loading took exactly what
    // storing wrote.
    EXPECT_EQ(loaded(bytes, [&](framework::Archive& ar) { back = CMomCharSet::LoadObject(ar); }), 0u);
    ASSERT_NE(back, nullptr);
    // The loaded note belongs to the caller; adopting it here frees it even when a later assertion
    // ends the test.
    com::Ptr<CMomCharSet> owned = com::Ptr<CMomCharSet>::adopt(back);
    EXPECT_EQ(back->GetMomName(), note->GetMomName());
    EXPECT_EQ(back->GetCode(), 77u);
    EXPECT_STREQ(back->GetName(), "川");
    EXPECT_EQ(back->GetFontSize(), 13);
    ASSERT_EQ(back->GetChars().GetSize(), 2);
    EXPECT_TRUE(back->GetChars().IsAutoDelete()) << "loaded characters belong to the note";
    EXPECT_EQ((*back)[1]->GetCharacter(), 'B');
    EXPECT_EQ((*back)[1]->GetPosition()->GetLometricX(S), 10);
    if (auto* arrowed = dynamic_cast<CMomCharSetArrowed*>(back)) {
        EXPECT_TRUE(arrowed->IsArrowed());
        ASSERT_NE(arrowed->GetEdgePosition(), nullptr);
        EXPECT_EQ(arrowed->GetEdgePosition()->Get256X(S), mom_testing::X0 + 5);
    }
    if (auto* road = dynamic_cast<CMomCharSetRoadNumber*>(back)) {
        EXPECT_EQ(road->GetRoadType(), 4);
        EXPECT_EQ(road->GetNumber(), 12);
    }
}

// Each value is a tag that selects the class in the test body. A value without a branch there
// would leave the note null.
INSTANTIATE_TEST_SUITE_P(Kinds, NoteArchive, ::testing::Values("OCSB", "OCSA", "OCSR"));

// Every class level writes its own header but with the object's tag, not a tag of the level. Type
// 5 and number 33 come first, then the arrowed level, then the plain one, and last the common part
// with version 1 and code 0. Loading has to follow the same order.
TEST_F(Notes, RoadNumberRecordNestsItsBaseLevelsWithTheSameTag) {
    auto road = com::make<CMomCharSetRoadNumber>();
    road->SetRoadType(5);
    road->SetNumber(33);
    const std::vector<uint8_t> bytes = stored([&](framework::Archive& ar) { road->Serialize(ar); });
    const uint32_t tag = tagLE("OCSR");
    std::vector<uint8_t> expected = words({tag, 0x10000, 5, 33, tag, 0x10000, 0, 0, 0, tag, 0x10000, 0, 0, 1, 0});
    expected.push_back(0);  // empty name
    EXPECT_EQ(bytes, expected);
}

// A foreign tag gives null without an exception. Only the tag is read: of 12 bytes, 8 remain.
TEST_F(Notes, LoadObjectRefusesOtherTags) {
    std::vector<uint8_t> bytes = words({tagLE("OCHA"), 0x10000, 0});
    // A non-null start value that is never dereferenced, so the null checked below must come from
    // LoadObject.
    CMomCharSet* note = reinterpret_cast<CMomCharSet*>(1);
    EXPECT_EQ(loaded(bytes, [&](framework::Archive& ar) { note = CMomCharSet::LoadObject(ar); }), 8u);
    EXPECT_EQ(note, nullptr);
}

// With version 0x20000 the note's own fields are not looked for. What follows is read as the base
// part: version 1, code 42 and one byte for the empty name, which uses up all 17 bytes.
TEST_F(Notes, UnknownVersionReadsOnlyTheBasePart) {
    const uint32_t tag = tagLE("OCSB");
    std::vector<uint8_t> bytes = words({tag, 0x20000, 1, 42});
    bytes.push_back(0);
    com::Ptr<CMomCharSet> note;
    EXPECT_EQ(loaded(bytes,
                     [&](framework::Archive& ar) { note = com::Ptr<CMomCharSet>::adopt(CMomCharSet::LoadObject(ar)); }),
              0u);
    ASSERT_NE(note.get(), nullptr);
    EXPECT_EQ(note->GetCode(), 42u);
    EXPECT_EQ(note->GetChars().GetSize(), 0);
}

TEST_F(Notes, DamagedCharacterRecordIsAnArchiveError) {
    // One character is announced, but a point's tag stands where its record must begin.
    std::vector<uint8_t> bytes = words({tagLE("OCSB"), 0x10000, 10, 1, tagLE("PTLO")});
    EXPECT_THROW(loaded(bytes, [&](framework::Archive& ar) { com::Ptr<CMomCharSet>::adopt(CMomCharSet::LoadObject(ar)); }),
                 framework::ArchiveException);
    // Three characters are announced and the data ends inside the first, just after its version.
    // The test leaves the type of the exception open.
    std::vector<uint8_t> shortened = words({tagLE("OCSB"), 0x10000, 10, 3, tagLE("OCHA"), 0x10000});
    EXPECT_ANY_THROW(
        loaded(shortened, [&](framework::Archive& ar) { com::Ptr<CMomCharSet>::adopt(CMomCharSet::LoadObject(ar)); }));
}

}  // namespace

namespace {
// GetBytes adds the held objects to the sizeof of the note's actual class. A new plain field is
// covered by sizeof, but a new object held by pointer has to be added in GetBytes.
TEST(NoteSizes, CountTheClassTheCharactersAndTheEdge) {
    auto plain = notes_testing::newNote("AB");
    const int32_t chars = (*plain)[0]->GetBytes() + (*plain)[1]->GetBytes();
    EXPECT_EQ(plain->GetBytes(), static_cast<int32_t>(sizeof(CMomCharSet)) + chars);
    auto road = notes_testing::newNote<CMomCharSetRoadNumber>("AB");
    road->SetEdgePosition(new CMomLometricPoint(1, 1), true);
    EXPECT_EQ(road->GetBytes(), static_cast<int32_t>(sizeof(CMomCharSetRoadNumber)) + chars +
                                    road->GetEdgePosition()->GetBytes());
}
}  // namespace
