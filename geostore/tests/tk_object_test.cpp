/*
 * Checks CTKObject, a record kept as one run of bytes: a 16-byte head, an optional rectangle,
 * optional fields in a fixed order, and then a body whose layout depends on the class. Setting or
 * deleting a field shifts the bytes behind it, so the tests compare sizes and reread the
 * neighbouring fields after each change. Records either own their bytes or borrow the caller's,
 * and borrowed ones refuse the operations that would change their length. The last part feeds cut
 * and contradictory records to the readers and editors, which must stay inside the bytes they were
 * given.
 */
#include "geostore/records/tk_object.h"
#include "geostore/coord_unit.h"
#include "geostore/records/route_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using geostore::kUnitsPerDegree;
// An attribute without the absolute flag; such records keep coordinates in 16 bits instead of 32.
constexpr uint16_t kRelative = 0;

// Takes a separate copy of the raw bytes, so a test can compare a record before and after a call.
std::vector<uint8_t> bytesOf(const CTKObject& o) { return std::vector<uint8_t>(o.GetBuffer(), o.GetBuffer() + o.GetSize()); }

TEST(ObjectRecord, NewRecord) {
    CTKObject o(CTKObject::kAbsoluteFlag);
    // A new record is just the head, so record size and header size are equal until a body is
    // added.
    EXPECT_EQ(o.GetSize(), 16u);
    EXPECT_EQ(o.GetHeaderSize(), 16);
    EXPECT_EQ(o.GetAttribute(), 0x2000);
    EXPECT_EQ(o.GetClass(), 0);
    EXPECT_FALSE(o.HasRect());
    EXPECT_TRUE(o.GetRect().IsZero());
    EXPECT_TRUE(o.IsValid());
    EXPECT_EQ(o.IsAbsolute(), 1);
    EXPECT_EQ(CTKObject(kRelative).IsAbsolute(), 0);
}

TEST(ObjectRecord, RectangleFieldByEncoding) {
    CTKObject abs(CTKObject::kAbsoluteFlag);
    EXPECT_EQ(abs.SetRect(10, 40, 30, 20), 1);
    // Four 32-bit coordinates add 16 bytes to the head. The relative record below needs only 8 for
    // its four 16-bit values and ends at 24.
    EXPECT_EQ(abs.GetSize(), 32u);
    EXPECT_EQ(abs.GetHeaderSize(), 32);
    EXPECT_EQ(abs.GetRect(), CTKRectangle256(CTKPoint256(10, 40), CTKPoint256(30, 20)));
    CTKObject rel(kRelative);
    rel.SetRect(-1, 100, 50, -7);
    EXPECT_EQ(rel.GetSize(), 24u);
    EXPECT_EQ(rel.GetBuffer()[16], 0xFF);  // west stored as 0xFFFF
    EXPECT_EQ(rel.GetBuffer()[17], 0xFF);
    int32_t w, n, e, s;
    // This form returns the four values through pointers; the negative ones must come back
    // sign-extended from 16 bits.
    rel.GetRect(&w, &n, &e, &s);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(n, 100);
    EXPECT_EQ(s, -7);
    // Reading normalises an unnormalised rectangle.
    CTKObject swapped(CTKObject::kAbsoluteFlag);
    // The arguments are west, north, east and south, so here both pairs are reversed.
    swapped.SetRect(30, 20, 10, 40);
    EXPECT_EQ(swapped.GetRect(), CTKRectangle256(CTKPoint256(10, 40), CTKPoint256(30, 20)));
}

TEST(ObjectRecord, OptionalFieldsKeepTheirOrder) {
    CTKObject o(CTKObject::kAbsoluteFlag);
    // The angle is set first on purpose. The color set next has to be inserted in front of it,
    // because place in the record follows the field order and not the order of calls. Bytes 16 to
    // 21 therefore read AA BB CC DD 12 34.
    EXPECT_EQ(o.SetAngle(0x1234), 1);
    EXPECT_EQ(o.GetHeaderSize(), 18);
    EXPECT_EQ(o.SetForeColor(0xAABBCCDD), 1);
    EXPECT_EQ(o.GetHeaderSize(), 22);
    EXPECT_EQ(o.GetSize(), 22u);
    const auto b = bytesOf(o);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 16, b.end()), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0xDD, 0x12, 0x34}));
    EXPECT_EQ(o.GetAngle(), 0x1234);
    EXPECT_EQ(o.GetForeColor(), 0xAABBCCDDu);
    // A field that is not in the record reads as 0, so a caller that must tell absent from zero
    // needs the matching Has function.
    EXPECT_EQ(o.GetBackColor(), 0u);
    EXPECT_EQ(o.SetLineWidth(7), 1);
    EXPECT_EQ(o.SetSubBackColor(0x01020304), 1);
    EXPECT_EQ(o.SetPatternNumber(9), 1);
    EXPECT_EQ(o.SetForeColor(5), 1);  // in place
    // In record order: 4 for each of the two colors and 2 each for angle, line width and pattern
    // number. Setting the fore color a second time overwrites it and adds nothing.
    EXPECT_EQ(o.GetHeaderSize(), 16 + 4 + 4 + 2 + 2 + 2);
    EXPECT_EQ(o.GetLineWidth(), 7);
    EXPECT_EQ(o.GetSubBackColor(), 0x01020304u);
    EXPECT_EQ(o.GetPatternNumber(), 9);
    EXPECT_EQ(o.GetForeColor(), 5u);
    EXPECT_EQ(o.GetAngle(), 0x1234);
    // A rectangle goes in front of every field.
    o.SetRect(1, 2, 3, 4);
    EXPECT_EQ(o.GetAngle(), 0x1234);
    EXPECT_EQ(o.GetRect().West(), 1);
    // Deleting closes the gap: the header shrinks by 4 and the fields behind the color move
    // forward without changing value.
    EXPECT_EQ(o.DeleteForeColor(), 1);
    EXPECT_EQ(o.HasForeColor(), 0);
    EXPECT_EQ(o.GetAngle(), 0x1234);
    EXPECT_EQ(o.GetSubBackColor(), 0x01020304u);
    EXPECT_EQ(o.GetHeaderSize(), 32 + 4 + 2 + 2 + 2);
    EXPECT_TRUE(o.IsValid());
}

TEST(ObjectRecord, Names) {
    CTKObject o(CTKObject::kAbsoluteFlag);
    o.SetAngle(1);
    ASSERT_NE(o.SetName("abc", 3), nullptr);
    // The name takes a two-byte length and its characters, filled up to an even size: 2 + 3
    // becomes 6. "wxyz" below also takes 6, so the record size stays the same.
    EXPECT_EQ(o.GetSize(), 16u + 2 + 6);
    EXPECT_EQ(o.GetNameLength(), 3);
    char buffer[16];
    EXPECT_EQ(o.GetName(buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "abc");
    char small[3];
    // The return value is the full length, not the number of characters copied. With room for two
    // characters and the terminator, a result of 3 is no smaller than the buffer, which is how a
    // caller can detect the cut.
    EXPECT_EQ(o.GetName(small, sizeof small), 3);  // cut, and says so
    EXPECT_STREQ(small, "ab");
    EXPECT_NE(o.SetName("wxyz", 4), nullptr);
    EXPECT_EQ(o.GetNameBytes(), "wxyz");
    EXPECT_EQ(o.GetSize(), 16u + 2 + 6);
    // The four color bytes push the name back, so a pointer obtained from SetName earlier no
    // longer points at the name.
    o.SetForeColor(3);  // a field before the name moves it
    EXPECT_EQ(o.GetNameBytes(), "wxyz");
    ASSERT_NE(o.SetNameUtf8("東京"), nullptr);
    // The UTF-8 text is stored as Shift_JIS, two bytes for each of these characters, and converted
    // back when read as UTF-8.
    EXPECT_EQ(o.GetNameBytes(), "\x93\x8C\x8B\x9E");
    EXPECT_EQ(o.GetNameUtf8(), "東京");
    EXPECT_EQ(o.DeleteName(), 1);
    EXPECT_EQ(o.HasName(), 0);
    EXPECT_EQ(o.GetName(), nullptr);
    EXPECT_EQ(o.GetSize(), 16u + 2 + 4);
    EXPECT_EQ(o.GetAngle(), 1);
}

TEST(ObjectRecord, Polylines) {
    const CTKPoint256 pts[3] = {CTKPoint256(139 * kUnitsPerDegree, 35 * kUnitsPerDegree), CTKPoint256(139 * kUnitsPerDegree + 2560, 35 * kUnitsPerDegree + 100),
                                CTKPoint256(139 * kUnitsPerDegree + 100, 35 * kUnitsPerDegree - 50)};
    CTKObject o(CTKObject::kAbsoluteFlag);
    EXPECT_EQ(o.SetPolyline(pts, 3), 1);
    EXPECT_EQ(o.GetClass(), 34);
    EXPECT_EQ(o.GetPolylinePoints(), 3);
    // Point counts answer only for their own class, so a polyline reports no polygon points.
    EXPECT_EQ(o.GetPolygonPoints(), 0);
    CTKPoint256 back[3];
    EXPECT_EQ(o.GetPolyline(back), 3);
    EXPECT_EQ(back[1], pts[1]);
    // The rectangle is the bounding box of the points: north comes from the second point and south
    // from the third, not from the first and last.
    EXPECT_EQ(o.GetRect(), CTKRectangle256(CTKPoint256(139 * kUnitsPerDegree, 35 * kUnitsPerDegree + 100), CTKPoint256(139 * kUnitsPerDegree + 2560, 35 * kUnitsPerDegree - 50)));
    EXPECT_NEAR(o.GetDistance(), CTKPoint256::GetDistance(pts, 3), 1e-9);
    // Head and rectangle take 32 bytes, the start of the body 4, and three points of two 32-bit
    // coordinates 24.
    EXPECT_EQ(o.GetSize(), 32u + 4 + 24);
    EXPECT_TRUE(o.IsValid());

    // Relative records keep 16 bits and read them back sign-extended.
    CTKObject rel(kRelative);
    // These coordinates fit in 16 signed bits, so they survive unchanged.
    const CTKPoint256 small[2] = {CTKPoint256(-5, 10), CTKPoint256(4000, -300)};
    EXPECT_EQ(rel.SetPolygon(small, 2), 1);
    CTKPoint256 got[2];
    EXPECT_EQ(rel.GetPolygon(got), 2);
    EXPECT_EQ(got[0], small[0]);
    EXPECT_EQ(got[1], small[1]);
    // Relative coordinates have no place on the earth to measure from, so length and area are 0
    // rather than an error.
    EXPECT_EQ(rel.GetDistance(), 0.0);
    EXPECT_EQ(rel.GetSurface(), 0.0);
}

TEST(ObjectRecord, TooFewPointsAreRefusedBeforeAnythingChanges) {
    const CTKPoint256 one(100, 200);
    CTKObject o(CTKObject::kAbsoluteFlag);
    o.SetForeColor(1);
    // The record already holds a field, so a setter that cleared or resized anything before
    // checking its point count would change these bytes.
    const auto before = bytesOf(o);
    EXPECT_EQ(o.SetPolyline(&one, 1), 0);
    EXPECT_EQ(o.SetPolygon(&one, 1), 0);
    // Polypoints are refused only at zero points, whereas lines, polygons and routes need at least
    // two.
    EXPECT_EQ(o.SetPolypoints(&one, 0, 0), 0);
    EXPECT_EQ(bytesOf(o), before);
    CTKRouteBlock256 route;
    CTKRouteNode256 single;
    route.StoreNodes(1, &single);
    EXPECT_EQ(o.SetRouteBlock(route), 0);
    EXPECT_EQ(bytesOf(o), before);
}

TEST(ObjectRecord, PolypointsOfOnePoint) {
    const CTKPoint256 one(100, 200);
    CTKObject o(CTKObject::kAbsoluteFlag);
    EXPECT_EQ(o.SetPolypoints(&one, 1, 7), 1);
    EXPECT_EQ(o.GetClass(), 4);
    // With a single point the bounding box shrinks to that point, and the record is still
    // accepted.
    EXPECT_EQ(o.GetRect(), CTKRectangle256(one, one));
    EXPECT_EQ(o.GetPolypointsRound(), 7);
    // The round value has four bits: 0x1F is cut to 15, and the point count is not disturbed by
    // the rewrite.
    EXPECT_EQ(o.SetPolypointsRound(0x1F), 1);
    EXPECT_EQ(o.GetPolypointsRound(), 15);
    EXPECT_EQ(o.GetPolypointsPoints(), 1);
}

TEST(ObjectRecord, RectangleMeasures) {
    CTKObject o(CTKObject::kAbsoluteFlag);
    const CTKRectangle256 r(CTKPoint256(139 * kUnitsPerDegree, 35 * kUnitsPerDegree + 256), CTKPoint256(139 * kUnitsPerDegree + 256, 35 * kUnitsPerDegree));
    EXPECT_EQ(o.SetRectangle(r), 1);
    EXPECT_EQ(o.GetClass(), 32);
    // For a rectangle the distance is its perimeter.
    EXPECT_NEAR(o.GetDistance(), 112.2, 0.3);
    EXPECT_NEAR(o.GetSurface(), r.GetSurface(), 1e-9);
    EXPECT_EQ(o.SetEllipse(CTKEllipse256(r)), 1);
    EXPECT_EQ(o.GetClass(), 33);
    // The ellipse takes the perimeter of its rectangle times pi / 4. For a square of side a that
    // is 4a * pi / 4 = pi * a, the circumference of the inscribed circle.
    EXPECT_NEAR(o.GetDistance(), 112.2 * 3.1415926 * 0.25, 0.3);
    EXPECT_EQ(o.GetSize(), 32u);  // no body
    // Corners in order around the square. Only four are given, so the side back to the north-west
    // corner exists only if the measurement adds it.
    const CTKPoint256 square[4] = {r.nw, CTKPoint256(r.se.x, r.nw.y), r.se, CTKPoint256(r.nw.x, r.se.y)};
    o.SetPolygon(square, 4);
    EXPECT_NEAR(o.GetSurface(), r.GetSurface(), 1e-6);
    EXPECT_NEAR(o.GetDistance(), 112.2, 0.3);  // closed through the first point
}

TEST(ObjectRecord, Text) {
    CTKObject o(kRelative);
    const std::string longFace = "0123456789012345678901234567890123456789";
    EXPECT_EQ(o.SetText("hello", 0x41, 12, longFace.c_str(), 0x12), 1);
    EXPECT_EQ(o.GetClass(), 64);
    EXPECT_EQ(o.GetTextLength(), 5);
    char text[4];
    uint16_t style = 0, size = 0, placement = 0;
    char face[32];
    // As with names, the result is the full length 5, while the four-byte buffer holds three
    // characters and a terminator.
    EXPECT_EQ(o.GetText(text, sizeof text, &style, &size, face, &placement), 5);
    EXPECT_STREQ(text, "hel");
    EXPECT_EQ(style, 0x41);
    EXPECT_EQ(size, 12);
    EXPECT_EQ(placement, 0x12);
    // The face buffer has 32 bytes with the terminator, so 31 of the 40 characters remain.
    EXPECT_EQ(std::string(face), longFace.substr(0, 31));
    EXPECT_EQ(o.GetTextBytes(), "hello");
    // A two-byte character that would straddle byte 31 is left out whole.
    const std::string sjisFace = std::string(30, 'a') + "\x82\xA0";
    o.SetText("x", 0, 9, sjisFace.c_str(), 0);
    EXPECT_EQ(o.GetFaceName(), std::string(30, 'a'));
    EXPECT_TRUE(o.IsValid());
}

TEST(ObjectRecord, BitmapsAndInformation) {
    const uint8_t image[5] = {1, 2, 3, 4, 5};
    CTKObject o(CTKObject::kAbsoluteFlag);
    EXPECT_EQ(o.SetBitmap(image, 0x424D, 5), 1);
    EXPECT_EQ(o.GetClass(), 96);
    EXPECT_EQ(o.GetBitmapClass(), 0x424Du);
    EXPECT_EQ(o.GetBitmapSize(), 5u);
    uint8_t out[3];
    // Unlike the text readers, this returns the number of bytes copied, so a full buffer does not
    // show whether more remained; GetBitmapSize gives the real size.
    EXPECT_EQ(o.GetBitmap(out, sizeof out), 3u);
    EXPECT_EQ(out[2], 3);
    // Setting another kind of body on the same object replaces the class and the old body, and the
    // bitmap readers work for thumbnails too.
    EXPECT_EQ(o.SetThumbnail(image, 1, 2), 1);
    EXPECT_EQ(o.GetClass(), 97);
    EXPECT_EQ(o.GetBitmapSize(), 2u);
    EXPECT_EQ(o.SetInformation(image, 4), 1);
    EXPECT_EQ(o.GetClass(), 224);
    uint8_t info[8] = {};
    EXPECT_EQ(o.GetInformation(info, sizeof info), 4u);
    EXPECT_EQ(info[3], 4);
    // The information body is the bare four bytes behind the head, with no length of its own.
    EXPECT_EQ(o.GetSize(), 20u);
}

TEST(ObjectRecord, Routes) {
    std::vector<CTKRouteNode256> entries(5);
    // Each step goes east and south, so the first entry is the north-west corner of the route's
    // rectangle and the last its south-east corner.
    for (int i = 0; i < 5; ++i) entries[static_cast<size_t>(i)] = CTKPoint256(139 * kUnitsPerDegree + i * 300, 35 * kUnitsPerDegree - i * 100);
    entries[0].SetIsNode(1);
    entries[4].SetIsNode(1);
    entries[2].StoreOutAngle(9);
    CTKRouteBlock256 route;
    route.StoreNodes(5, entries.data());
    CTKObject o(CTKObject::kAbsoluteFlag);
    EXPECT_EQ(o.SetRouteBlock(route), 1);
    EXPECT_EQ(o.GetClass(), 129);
    // Four bytes in front of the entries and 16 bytes for each of the five: 4 + 80.
    EXPECT_EQ(o.GetSize() - o.GetHeaderSize(), 84u);
    EXPECT_EQ(o.GetRouteNodeCount(), 2);
    EXPECT_EQ(o.GetRouteLinkCount(), 3);
    EXPECT_EQ(o.GetRect(), CTKRectangle256(entries[0].GetPoint(), entries[4].GetPoint()));
    CTKRouteBlock256 back;
    EXPECT_EQ(o.GetRouteBlock(&back), 1);
    EXPECT_EQ(back.GetEntryCount(), 5);
    // An angle on a middle entry shows that the link data survives the trip, not only the
    // positions.
    EXPECT_EQ(back.GetBuffer()[2].GetOutAngle(), 9);
    EXPECT_NEAR(o.GetDistance(), route.GetDistance(), 1e-9);
}

TEST(ObjectRecord, FixedSizeMovesTheFieldsBehindTheRectangle) {
    CTKObject o(CTKObject::kAbsoluteFlag);
    o.SetRectangle(CTKRectangle256(CTKPoint256(1000, 2000), CTKPoint256(70000, -5)));
    o.SetForeColor(0x11223344);
    o.SetName("nm", 2);
    EXPECT_EQ(o.SetIsFixedSize(1), 1);
    // The fixed form shrinks the absolute rectangle from 16 bytes to 12: west and north keep 32
    // bits, east and south only 16. The color and the name, 4 bytes each, must move forward by 4
    // and still read the same.
    EXPECT_EQ(o.GetSize(), 16u + 12 + 4 + 4);
    EXPECT_EQ(o.GetForeColor(), 0x11223344u);
    EXPECT_EQ(o.GetNameBytes(), "nm");
    int32_t w, n, e, s;
    o.GetRect(&w, &n, &e, &s);
    EXPECT_EQ(w, 1000);
    EXPECT_EQ(n, 2000);
    // 70000 does not fit in 16 bits and becomes 70000 - 65536 = 4464. Switching back widens the
    // field again but cannot recover the lost high bits.
    EXPECT_EQ(e, static_cast<int16_t>(70000));  // low 16 bits, as the fixed form holds them
    EXPECT_EQ(s, -5);
    EXPECT_EQ(o.GetDistance(), 0.0);
    EXPECT_EQ(o.SetIsFixedSize(0), 1);
    EXPECT_EQ(o.GetSize(), 16u + 16 + 4 + 4);
    EXPECT_EQ(o.GetForeColor(), 0x11223344u);
    EXPECT_EQ(o.GetNameBytes(), "nm");
    EXPECT_TRUE(o.IsValid());

    // Relative records only flip the bit.
    CTKObject rel(kRelative);
    // The relative rectangle already uses 16 bits per side, so there is nothing to shrink and the
    // size stays 24.
    rel.SetRect(1, 2, 3, 4);
    EXPECT_EQ(rel.SetIsFixedSize(1), 1);
    EXPECT_EQ(rel.GetSize(), 24u);
    EXPECT_EQ(rel.IsFixedSize(), 1);
}

TEST(ObjectRecord, TransferCoordinate) {
    CTKObject o(CTKObject::kAbsoluteFlag);
    o.SetRectangle(CTKRectangle256(CTKPoint256(1000, 2000), CTKPoint256(3000, 1000)));
    // The first two values replace west and north, the last two go into the 16-bit east and south
    // places, and the record becomes fixed-size as part of the call.
    EXPECT_EQ(o.TransferCoordinate(5000, 6000, 32, -32), 1);
    EXPECT_EQ(o.IsFixedSize(), 1);
    int32_t w, n, e, s;
    o.GetRect(&w, &n, &e, &s);
    EXPECT_EQ(w, 5000);
    EXPECT_EQ(n, 6000);
    EXPECT_EQ(e, 32);  // as it stands, not normalised
    EXPECT_EQ(s, -32);
    CTKObject empty(CTKObject::kAbsoluteFlag);
    // North equals south, so the rectangle has no height. The transfer is refused and must leave
    // the record in its old form.
    empty.SetRectangle(CTKRectangle256(CTKPoint256(1, 5), CTKPoint256(9, 5)));
    EXPECT_EQ(empty.TransferCoordinate(1, 2, 3, 4), 0);
    EXPECT_EQ(empty.IsFixedSize(), 0);
}

TEST(ObjectRecord, CopiesOwnTheirBytes) {
    CTKObject o(CTKObject::kAbsoluteFlag);
    o.SetName("abc", 3);
    CTKObject copy(o);
    EXPECT_TRUE(copy.IsOwned());
    EXPECT_NE(copy.GetBuffer(), o.GetBuffer());
    EXPECT_EQ(bytesOf(copy), bytesOf(o));
    EXPECT_EQ(copy.IsAbsolute(), 1);
    // The shorter name is written into the copy alone; a shared buffer would show up in the
    // source's name.
    copy.SetName("xy", 2);
    EXPECT_EQ(o.GetNameBytes(), "abc");
}

TEST(ObjectRecord, BorrowedRecordsDoNotChangeLength) {
    CTKObject source(CTKObject::kAbsoluteFlag);
    source.SetRect(1, 2, 3, 4);
    source.SetForeColor(7);
    std::vector<uint8_t> bytes = bytesOf(source);
    // The object works directly on the vector's memory, so the vector must outlive it and must not
    // reallocate in the meantime.
    CTKObject borrowed(CTKObject::kAbsoluteFlag, bytes.data(), bytes.size());
    EXPECT_FALSE(borrowed.IsOwned());
    EXPECT_TRUE(borrowed.IsValid());
    EXPECT_EQ(borrowed.SetForeColor(9), 1);  // in place
    // The source still has 7 because the vector was copied from it; the write went to the vector.
    EXPECT_EQ(source.GetForeColor(), 7u);
    EXPECT_EQ(borrowed.GetForeColor(), 9u);
    // Taken after the accepted write, so it covers only the calls that must be refused.
    const auto before = bytes;
    EXPECT_EQ(borrowed.SetAngle(1), 0);
    EXPECT_EQ(borrowed.SetName("a", 1), nullptr);
    // Refused although the record already has a rectangle field; replacing the shape is not
    // treated as a write in place.
    EXPECT_EQ(borrowed.SetRectangle(CTKRectangle256()), 0);
    EXPECT_EQ(borrowed.DeleteForeColor(), 0);
    EXPECT_EQ(borrowed.SetIsFixedSize(1), 0);
    EXPECT_EQ(bytes, before);
}

TEST(MapFileReference, Displacement) {
    // With the flag set the value counts units of two bytes. 0x9000 doubled is 0x12000, and 16
    // bits keep 0x2000; without the flag the value stays as given.
    EXPECT_EQ(DsplcMnt(0x9000, true).displacement, 0x2000);
    EXPECT_EQ(DsplcMnt(0x9000, false).displacement, 0x9000);
    unsigned char base[8] = {};
    EXPECT_EQ(DsplcMnt(3, true).opGetPeaceAddress(base), base + 6);
    NameID id(42, eNameRoad);
    NameID copy;
    copy = id;
    EXPECT_EQ(copy.opGetNameIndex(), 42);
    EXPECT_EQ(copy.opGetWhichName(), eNameRoad);
}

// Damaged records: every reader stays inside the bytes and answers "nothing there".
std::vector<uint8_t> recordOfClass(int which) {
    CTKObject o(CTKObject::kAbsoluteFlag);
    // Four letters make a 6-byte name field, which puts the body of a record with a rectangle at
    // 16 + 16 + 6 = 38. The offsets in LyingFieldsAreRefused are built on this, so a different
    // name here means new offsets there.
    o.SetName("name", 4);
    const CTKPoint256 pts[3] = {CTKPoint256(10, 20), CTKPoint256(30, 40), CTKPoint256(50, 5)};
    CTKRouteNode256 entries[2];
    entries[0].SetIsNode(1);
    entries[1] = CTKPoint256(5, 5);
    CTKRouteBlock256 route;
    route.StoreNodes(2, entries);
    switch (which) {
    case 0: o.SetPolyline(pts, 3); break;
    case 1: o.SetText("text", 1, 2, "face", 3); break;
    case 2: o.SetRouteBlock(route); break;
    case 3: o.SetBitmap("abcd", 1, 4); break;
    default: o.SetRectangle(CTKRectangle256(pts[0], pts[1])); break;
    }
    return bytesOf(o);
}

// Results are ignored on purpose: the point is to run every reader over damaged bytes, where a
// read outside them can crash or be reported by a memory checker such as AddressSanitizer.
void readEverything(CTKObject& o) {
    CTKPoint256 pts[8];
    char text[64];
    char face[32];
    uint8_t bytes[64];
    CTKRouteBlock256 route;
    o.GetRect();
    o.GetName(text, sizeof text);
    o.GetNameBytes();
    // GetPolyline takes no buffer size, so the count claimed by the record has to be checked
    // against the array first.
    if (o.GetPolylinePoints() <= 8) o.GetPolyline(pts);
    o.GetText(text, sizeof text, nullptr, nullptr, face, nullptr);
    o.GetTextBytes();
    o.GetFaceName();
    o.GetBitmap(bytes, sizeof bytes);
    o.GetInformation(bytes, sizeof bytes);
    o.GetRouteBlock(&route);
    o.GetDistance();
    o.GetSurface();
    o.GetForeColor();
    o.GetAngle();
    o.GetObject();
}

// Every operation that changes a record's length; on a damaged copy they must stay inside it.
void changeEverything(CTKObject& o) {
    const CTKPoint256 pts[2] = {CTKPoint256(1, 2), CTKPoint256(3, 4)};
    // Return values are not checked, since a damaged record may refuse any of these. The order
    // matters a little: fields are added before they are deleted, and the rectangle is set before
    // its size is switched both ways.
    o.SetForeColor(1);
    o.SetAngle(2);
    o.DeleteForeColor();
    o.SetName("abc", 3);
    o.DeleteName();
    o.SetRect(1, 2, 3, 4);
    o.SetIsFixedSize(1);
    o.SetIsFixedSize(0);
    o.SetPolyline(pts, 2);
    o.SetText("t", 0, 0, "f", 0);
    o.SetInformation("x", 1);
}

TEST(ObjectRecordDamage, TruncatedRecordsAreRefused) {
    for (int which = 0; which < 5; ++which) {
        const auto full = recordOfClass(which);
        for (size_t length = 0; length < full.size(); ++length) {
            // A vector of exactly the cut length, so that reading past the record also means
            // reading past the vector's elements.
            std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
            CTKObject o(CTKObject::kAbsoluteFlag, cut.data(), cut.size());
            EXPECT_FALSE(o.IsValid()) << which << " at " << length;
            readEverything(o);
            // The copy owns its bytes. On the borrowed original the calls that change the length
            // would be refused at once, and their handling of damaged data would not be reached.
            CTKObject copy(o);
            changeEverything(copy);
            readEverything(copy);
        }
        std::vector<uint8_t> whole = full;
        CTKObject o(CTKObject::kAbsoluteFlag, whole.data(), whole.size());
        // The uncut record must be accepted, which shows that the refusals above come from the cut
        // and not from the record itself.
        EXPECT_TRUE(o.IsValid()) << which;
    }
}

TEST(ObjectRecordDamage, LyingFieldsAreRefused) {
    // Offsets in the test records: head 16, rectangle 16, name 6, body at 38; a text record
    // has no rectangle, so its body starts at 22.
    const struct { int which; size_t offset; std::vector<uint8_t> value; bool inBody; const char* what; } cases[] = {
        {0, 8, {0, 0, 0x10, 0}, false, "record size beyond the bytes"},
        {0, 6, {0x7F, 0xFF}, false, "header size beyond the record"},
        {0, 6, {0, 4}, false, "header size inside the head"},
        {0, 32, {0, 0xFF}, false, "name longer than the header"},
        {0, 38, {0x40, 0}, true, "more points than the body holds"},
        {1, 22 + 36, {0xFF, 0xFF}, true, "text longer than the body"},
        {2, 38, {0, 9}, true, "more route entries than the body holds"},
        {2, 40, {0, 3}, true, "more nodes than entries"},
    };
    for (const auto& c : cases) {
        auto bytes = recordOfClass(c.which);
        // Fatal, because the copy below would write past the vector if an offset no longer fitted
        // the record.
        ASSERT_LE(c.offset + c.value.size(), bytes.size()) << c.what;
        std::copy(c.value.begin(), c.value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
        CTKObject o(CTKObject::kAbsoluteFlag, bytes.data(), bytes.size());
        EXPECT_FALSE(o.IsValid()) << c.what;
        readEverything(o);
        // When only the body lies, its readers must all answer empty. Rows with a damaged header
        // are held only to IsValid and to staying inside the bytes.
        if (c.inBody) {
            EXPECT_EQ(o.GetPolylinePoints(), 0) << c.what;
            EXPECT_EQ(o.GetTextLength(), 0) << c.what;
            EXPECT_EQ(o.GetTextBytes(), "") << c.what;
            EXPECT_EQ(o.GetRouteNodeCount() + o.GetRouteLinkCount(), 0) << c.what;
            CTKRouteBlock256 route;
            EXPECT_EQ(o.GetRouteBlock(&route), 0) << c.what;
        }
        CTKObject copy(o);  // copies stay inside the bytes too
        readEverything(copy);
        changeEverything(copy);
        readEverything(copy);
    }
}

}  // namespace
