/*
 * Checks the map points and sizes: conversion between 1/256 arc-second and lometric units,
 * arithmetic, the COM interfaces and the stored records. Conversions run from tables of cases
 * around the base point X0, Y0, where one arc-second at scale K measures W by H lometric units. A
 * value already in the requested unit comes back as stored, whatever the scale; otherwise the
 * scale enters the quotient, and a zero divisor gives -1. Relative points are tested last, because
 * their position also depends on a shared rectangle and a device extent.
 */
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/geometry/mom_size.h"
#include "geostore/geometry/relative_point.h"
#include "geostore/geometry/tk_point.h"
#include "geostore/model/mom_tag.h"
#include "geostore/tests/mom_frame_fixture.h"
#include "geostore/tk_numeric.h"

#include "geostore/coord_unit.h"
#include "geostore/mul_div.h"
#include "platform/com/com.h"
#include "platform/com/stream.h"
#include "platform/framework/little_endian.h"

#include <gtest/gtest.h>

namespace {

using namespace com;
using namespace mom_testing;
using framework::tagLE;

class Points : public ModelFrame {};

// A 1/256 point, the scale to convert at, and the lometric position expected relative to the base
// point.
struct ToLometricCase {
    int32_t x, y;  // 1/256 arc-second
    int32_t scale;
    int32_t lx, ly;
};

class PointToLometric : public ModelFrame, public ::testing::WithParamInterface<ToLometricCase> {};

TEST_P(PointToLometric, ConvertsAtTheScale) {
    const ToLometricCase& c = GetParam();
    CMomPoint256 p(c.x, c.y);
    EXPECT_EQ(p.GetLometricX(c.scale), c.lx);
    EXPECT_EQ(p.GetLometricY(c.scale), c.ly);
    // The stored unit needs no conversion, so these hold at every scale in the table, zero
    // included.
    EXPECT_EQ(p.Get256X(c.scale), c.x);
    EXPECT_EQ(p.Get256Y(c.scale), c.y);
}

// The base point maps to 0, 0 at any usable scale. One degree at 10000000 comes to 67.725 and
// rounds to 68. With a zero scale both axes answer -1, even x, which lies exactly on the base.
INSTANTIATE_TEST_SUITE_P(
    Vectors, PointToLometric,
    ::testing::Values(
        ToLometricCase{X0, Y0, 12500, 0, 0}, ToLometricCase{X0, Y0, 10000000, 0, 0},
        ToLometricCase{X0 + 256, Y0 + 256, K, W, H},
        // At 2K: 256 * K*W / (2K*256) = 752.5 and 846.5, rounded half away from zero.
        ToLometricCase{X0 + 256, Y0 + 256, 2 * K, 753, 847},
        ToLometricCase{X0 - 256, Y0 - 256, 2 * K, -753, -847},
        // One degree east at the largest scale: S * 256 does not fit 32 bits.
        ToLometricCase{X0 + geostore::kUnitsPerDegree, Y0, 10000000, 68, 0},
        ToLometricCase{X0, Y0 + 1, 0, -1, -1}));

struct ToAbsoluteCase {
    int32_t lx, ly;
    int32_t scale;
    int32_t x, y;  // offsets from the base point
};

class LometricTo256 : public ModelFrame, public ::testing::WithParamInterface<ToAbsoluteCase> {};

// This direction drops the fraction, whereas conversion to lometric units rounds: 204.8 becomes
// 204 and -204.8 becomes -204. A converted position therefore need not return to its starting
// value.
TEST_P(LometricTo256, TruncatesTowardZero) {
    const ToAbsoluteCase& c = GetParam();
    CMomLometricPoint p(c.lx, c.ly);
    EXPECT_EQ(p.Get256X(c.scale), X0 + c.x);
    EXPECT_EQ(p.Get256Y(c.scale), Y0 + c.y);
    EXPECT_EQ(p.GetLometricX(c.scale), c.lx);
}

INSTANTIATE_TEST_SUITE_P(Vectors, LometricTo256,
                         ::testing::Values(ToAbsoluteCase{W, H, K, 256, 256},
                                           // 1505*100*256/188125 = 204.8, 1693*100*256/211625 = 204.8
                                           ToAbsoluteCase{W, H, 100, 204, 204},
                                           ToAbsoluteCase{-W, -H, 100, -204, -204},
                                           // 68 * 1e7 * 256 / 188125 = 925342.7: a 64-bit product
                                           ToAbsoluteCase{68, 0, 10000000, 925342, 0}));

// One size and its expected value in both units; what is the label printed when a check fails.
struct SizeCase {
    const char* what;
    // Chooses the class that is built, and with it the unit in which width and height are given.
    bool lometric;
    int32_t width, height;
    int32_t scale;
    int32_t lw, lh, w256, h256;
};

class SizeConversions : public ModelFrame, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeConversions, ConvertBothWays) {
    const SizeCase& c = GetParam();
    // Both branches are converted to the base pointer, because the conditional needs one common
    // type.
    Ptr<CMomSize> s = c.lometric ? Ptr<CMomSize>(make<CMomLometricSize>(c.width, c.height))
                                 : Ptr<CMomSize>(make<CMomSize256>(c.width, c.height));
    EXPECT_EQ(s->GetLometricWidth(c.scale), c.lw) << c.what;
    EXPECT_EQ(s->GetLometricHeight(c.scale), c.lh) << c.what;
    EXPECT_EQ(s->Get256Width(c.scale), c.w256) << c.what;
    EXPECT_EQ(s->Get256Height(c.scale), c.h256) << c.what;
}

// Sizes follow the same rounding rules as points but have no base offset. For example, 1000 *
// 10000000 * 256 / 188125 = 13607973.4 is cut to 13607973, and a zero scale spoils only the
// lometric side.
INSTANTIATE_TEST_SUITE_P(
    Vectors, SizeConversions,
    ::testing::Values(SizeCase{"lometric at K", true, W, H, K, W, H, 256, 256},
                      SizeCase{"1/256 at K", false, 256, 256, K, W, H, 256, 256},
                      SizeCase{"1/256 at 2K rounds", false, 256, 256, 2 * K, 753, 847, 256, 256},
                      SizeCase{"1/256 at the largest scale", false, geostore::kUnitsPerDegree, 0, 10000000, 68, 0, geostore::kUnitsPerDegree, 0},
                      SizeCase{"lometric at the largest scale", true, 1000, 0, 10000000, 1000, 0, 13607973, 0},
                      SizeCase{"zero scale", false, 256, 256, 0, -1, -1, 256, 256}));

TEST_F(Points, SizeChangeAndArithmetic) {
    CMomLometricSize s(10, -7);
    // The size is multiplied by the second argument over the first, so 10 * 3 / 4 = 7.5, and
    // halves round away from zero.
    s.ChangeSize(4, 3);  // 7.5 -> 8, -5.25 -> -5
    EXPECT_EQ(s.width, 8);
    EXPECT_EQ(s.height, -5);
    s.ChangeSize(0, 3);
    EXPECT_EQ(s.width, -1) << "mulDivOrMinusOne's zero divisor";

    CMomSize256 a(7, -7);
    CMomSize256 q = a / 2;
    EXPECT_EQ(q.width, 3);
    EXPECT_EQ(q.height, -3) << "division truncates toward zero";
    // The remainder takes the sign of the dividend: -7 % 4 is -3, not 1.
    CMomSize256 r = a % CMomSize256(4, 4);
    EXPECT_EQ(r.width, 3);
    EXPECT_EQ(r.height, -3);
    // A plain number is applied to width and height alike.
    EXPECT_TRUE((a + 1) == CMomSize256(8, -6));
    CMomLometricSize l(1, 2);
    l += 5;
    EXPECT_TRUE(l == CMomLometricSize(6, 7));
    EXPECT_TRUE(-l == CMomLometricSize(-6, -7));
}

TEST_F(Points, AngleTable) {
    struct Case {
        int32_t dx, dy;
        // Tenths of a degree, counted from the positive x axis towards positive y.
        int angle;
    };
    // Two equal points give 0, straight left gives 1800 and directions below the axis are
    // negative. For 10, 1 the angle is 5.71 degrees, which is cut to 57.
    const Case cases[] = {{0, 0, 0}, {0, 10, 900}, {0, -10, -900}, {-10, 0, 1800}, {10, 0, 0},
                          {10, 10, 450}, {-10, -10, -1350}, {10, 1, 57}};
    CMomLometricPoint from(100, 100);
    for (const Case& c : cases) {
        CMomLometricPoint to(100 + c.dx, 100 + c.dy);
        EXPECT_EQ(from.GetAngle(K, &to), c.angle) << c.dx << "," << c.dy;
    }
}

TEST_F(Points, RotateTruncatesTowardZero) {
    CMomLometricPoint p(100, 0);
    p.RotateDegree(90);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 99) << "sin of the library's half pi is just below 1";
    // After half a turn y is 100 * sin + 50 * cos, which falls just short of -50 and is cut to
    // -49, while the small sine term pushes x over to -100.
    CMomLometricPoint q(100, 50);
    q.Rotate(geostore::kPi);
    EXPECT_EQ(q.x, -100);  // -99.99999... minus a little of y
    EXPECT_EQ(q.y, -49);
}

TEST_F(Points, OffsetsAndMovesByMetres) {
    CMomPoint256 p(X0, Y0);
    CMomLometricSize d(W, H);
    // Offset converts the displacement into the point's own unit first: W by H at scale K is one
    // arc-second, or 256 units, on each axis.
    p.Offset(K, &d);
    EXPECT_EQ(p.x, X0 + 256);
    EXPECT_EQ(p.y, Y0 + 256);

    CMomLometricPoint l(0, 0);
    CMomSize256 d256(256, 256);
    l.Offset(K, &d256);
    EXPECT_EQ(l.x, W);
    // Offset marks the point as modified, unlike the Automation property setters.
    EXPECT_TRUE(l.IsModified());

    // One arc-second of latitude is about 30.8 m at 35°N.
    CMomPoint256 north = p.GetPoint(K, 0.0, 308.0, 0.0);
    EXPECT_EQ(north.x, p.x);
    // 308 m is about ten arc-seconds, or 2560 units; the tolerance of 30 units allows for the
    // approximate 30.8 m.
    EXPECT_NEAR(north.y - p.y, 10 * 256, 30);
    EXPECT_NEAR(p.GetDistance(K, &north), 308.0, 1.0);
}

TEST_F(Points, MomPointInterface) {
    auto plain = make<CMomLongPoint>(1, 2);
    IMomPoint* ip = static_cast<XMomPoint*>(plain.get());
    // The zero displacement is answered before the point is asked to move, which a plain point
    // cannot do.
    EXPECT_EQ(ip->Offset(K, 0, 0), S_OK) << "a zero offset succeeds even on a plain point";
    EXPECT_EQ(ip->Offset(K, 5, 0), E_NOTIMPL);
    // The scale is checked first too, so a zero scale is reported as a bad argument and not as
    // E_NOTIMPL.
    EXPECT_EQ(ip->Offset(0, 5, 0), E_INVALIDARG);
    // The junk start value shows that a failing Clone still sets the output to null, so a caller
    // never releases a stray pointer.
    IUnknown* out = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(ip->Clone(&out), E_OUTOFMEMORY);
    EXPECT_EQ(out, nullptr);
    // Starts at 7 so that the 0 below must have been written by the call.
    int32_t flag = 7;
    EXPECT_EQ(ip->IsRoad(&flag), S_OK);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(ip->IsRoute(nullptr), E_INVALIDARG);

    auto p = make<CMomPoint256>(X0 + 5, Y0 + 6);
    Ptr<IMomPoint> mp = Ptr<IDispatch>(static_cast<IDispatch*>(p.get())).query<IMomPoint>();
    ASSERT_TRUE(mp);
    int32_t lon = 0, lat = 0;
    EXPECT_EQ(mp->GetPoint(K, &lon, &lat), S_OK);
    EXPECT_EQ(lon, X0 + 5);
    EXPECT_EQ(lat, Y0 + 6);
    EXPECT_EQ(mp->GetPoint(0, &lon, &lat), E_INVALIDARG);
    EXPECT_EQ(mp->Offset(K, 10, -10), S_OK);
    EXPECT_EQ(p->x, X0 + 15);

    // Clone hands out a counted IUnknown, so the test has to query for the interface it wants.
    Ptr<IUnknown> clone;
    ASSERT_EQ(mp->Clone(clone.put()), S_OK);
    Ptr<IDispatch> cloneDisp = clone.query<IDispatch>();
    // The clone is made after the move and carries the moved position, X0 + 5 + 10.
    EXPECT_EQ(getProperty(cloneDisp.get(), 1).toInt32(), X0 + 15);

    Ptr<IUnknown> moved;
    // A zero displacement still yields a new point that implements IMomPoint.
    ASSERT_EQ(mp->GetNewPoint(K, 0, 0, moved.put()), S_OK);
    EXPECT_TRUE(moved.query<IMomPoint>());
    IDispatch* names = reinterpret_cast<IDispatch*>(1);
    // A point without names succeeds with a null collection, so callers must test the pointer and
    // not just the result.
    EXPECT_EQ(mp->Names(K, &names), S_OK);
    EXPECT_EQ(names, nullptr);
}

TEST_F(Points, AutomationPropertiesAndDispinterfaces) {
    auto p = make<CMomPoint256>(1, 2);
    Ptr<IUnknown> unk(static_cast<IDispatch*>(p.get()));
    Ptr<IUnknown> viaDisp;
    // The point answers for its own dispinterface id as well as for IDispatch.
    EXPECT_EQ(unk->QueryInterface(DIID_IMomPoint256, viaDisp.putVoid()), S_OK);
    Ptr<IDispatch> d = unk.query<IDispatch>();
    EXPECT_EQ(dispidOf(d.get(), "Latitude"), 2);
    putProperty(d.get(), 1, int32_t(77));
    EXPECT_EQ(p->x, 77);
    EXPECT_FALSE(p->IsModified()) << "the accessors do not mark the point";

    auto l = make<CMomLometricPoint>(3, 4);
    Ptr<IDispatch> ld(static_cast<IDispatch*>(l.get()));
    EXPECT_EQ(getProperty(ld.get(), 2).toInt32(), 4);
    // The two point classes name their members differently, but ids 1 and 2 are the x and y values
    // in both.
    EXPECT_EQ(dispidOf(ld.get(), "x"), 1);
    GUID id;
    EXPECT_EQ(l->GetClassID(&id), S_OK);
    EXPECT_EQ(id, CLSID_MomLometricPoint);
}

TEST_F(Points, ArchiveRecords) {
    CMomPoint256 p(0x1234, -2);
    // A point record is tag, version, x and y, one 32-bit word each; -2 is stored in two's
    // complement as 0xFFFFFFFE.
    EXPECT_EQ(stored([&](framework::Archive& ar) { p.Serialize(ar); }),
              words({tagLE("PTFF"), 0x10001, 0x1234, 0xFFFFFFFE}));

    // Version 1.0 has a further word that is skipped: four words after the tag.
    com::Ptr<CMomPoint> loaded10;
    EXPECT_EQ(loaded(words({tagLE("PTFF"), 0x10000, 5, 6, 99, 0xAAAA}),
                     [&](framework::Archive& ar) { loaded10 = com::Ptr<CMomPoint>::adopt(CMomPoint::LoadObject(ar)); }),
              4u);
    ASSERT_NE(loaded10.get(), nullptr);
    EXPECT_EQ(loaded10->Get256X(K), 5);
    EXPECT_EQ(loaded10->Get256Y(K), 6);

    // Version 1.1 has no further word, so again only the trailing marker 0xAAAA, four bytes, is
    // left unread.
    com::Ptr<CMomPoint> loaded11;
    EXPECT_EQ(loaded(words({tagLE("PTLO"), 0x10001, 7, 8, 0xAAAA}),
                     [&](framework::Archive& ar) { loaded11 = com::Ptr<CMomPoint>::adopt(CMomPoint::LoadObject(ar)); }),
              4u);
    ASSERT_NE(loaded11.get(), nullptr);
    EXPECT_EQ(loaded11->GetMomName(), tagLE("PTLO"));
    EXPECT_EQ(loaded11->GetLometricX(K), 7);

    // Another version reads nothing more.
    com::Ptr<CMomPoint> other;
    EXPECT_EQ(loaded(words({tagLE("PTFF"), 0x20000, 7, 8}),
                     [&](framework::Archive& ar) { other = com::Ptr<CMomPoint>::adopt(CMomPoint::LoadObject(ar)); }),
              8u);
    ASSERT_NE(other.get(), nullptr);
    // The object is still created, but its coordinates keep their default of zero.
    EXPECT_EQ(other->Get256X(K), 0);

    // For a tag that is not a point's, LoadObject returns null after reading just the tag; the
    // version word stays unread. The array's loader turns the same case into an exception.
    CMomPoint* none = reinterpret_cast<CMomPoint*>(1);
    EXPECT_EQ(loaded(words({tagLE("PTAR"), 0x10000}), [&](framework::Archive& ar) { none = CMomPoint::LoadObject(ar); }),
              4u);
    EXPECT_EQ(none, nullptr);

    CMomRelativePoint rel;
    rel.x = 1, rel.y = 2, rel.cx = 3, rel.cy = 4;
    EXPECT_EQ(stored([&](framework::Archive& ar) { rel.Serialize(ar); }),
              words({tagLE("PTRE"), 0x10001, 1, 2, 3, 4}));
    com::Ptr<CMomPoint> rel10;
    // In version 1.0 the additional word sits between y and cx, so 9 must be skipped for cx and cy
    // to come out as 3 and 4.
    loaded(words({tagLE("PTRE"), 0x10000, 1, 2, 9, 3, 4}),
           [&](framework::Archive& ar) { rel10 = com::Ptr<CMomPoint>::adopt(CMomPoint::LoadObject(ar)); });
    ASSERT_NE(rel10.get(), nullptr);
    // The cast relies on the PTRE tag having created a relative point.
    EXPECT_EQ(static_cast<CMomRelativePoint*>(rel10.get())->cx, 3);
    EXPECT_EQ(static_cast<CMomRelativePoint*>(rel10.get())->cy, 4);
}

TEST_F(Points, PersistStreamRoundTrip) {
    auto p = make<CMomPoint256>(11, 12);
    Ptr<IPersistStream> persist = Ptr<IDispatch>(static_cast<IDispatch*>(p.get())).query<IPersistStream>();
    auto stream = make<MemoryStream>();
    ASSERT_EQ(persist->Save(stream.get(), true), S_OK);
    auto back = make<CMomPoint256>();
    // Saving left the position at the end of the record.
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    Ptr<IPersistStream> loader = Ptr<IDispatch>(static_cast<IDispatch*>(back.get())).query<IPersistStream>();
    ASSERT_EQ(loader->Load(stream.get()), S_OK);
    EXPECT_EQ(back->x, 11);
    EXPECT_EQ(back->y, 12);

    // A lometric point's record is not a 1/256 point's.
    auto wrong = make<CMomLometricPoint>();
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    Ptr<IPersistStream> wrongLoader = Ptr<IDispatch>(static_cast<IDispatch*>(wrong.get())).query<IPersistStream>();
    // Load accepts only the tag of the object's own class; it does not convert between units.
    EXPECT_EQ(wrongLoader->Load(stream.get()), E_FAIL);
}

TEST_F(Points, RelativePointInItsRectangle) {
    // The flags 0x11 make the anchor the centre, so x runs from 75 to 125 and y from 180 to 220.
    auto rect = make<CMomRectangle>(new CMomLometricPoint(100, 200), new CMomLometricSize(50, 40), 0x11);
    CMomSize::DeviceSize extent{2, 4};
    // The position is a fraction of the extent: 1 of 2 across 50 gives 25, and 1 of 4 across 40
    // gives 10, added to the left and bottom edges.
    CMomRelativePoint p(1, 1, K, &extent, rect.get());
    EXPECT_EQ(p.GetLometricX(K), 75 + 25);
    EXPECT_EQ(p.GetLometricY(K), 180 + 10);
    CMomRelativePoint corner(0, 0, K, &extent, rect.get());
    EXPECT_EQ(corner.GetLometricX(K), rect->GetLometricLeft(K));
    EXPECT_EQ(corner.GetLometricY(K), rect->GetLometricBottom(K));
    // A position equal to the extent lands on the right and top edges, so y grows upwards from the
    // bottom.
    CMomRelativePoint far(2, 4, K, &extent, rect.get());
    EXPECT_EQ(far.GetLometricX(K), rect->GetLometricRight(K));
    EXPECT_EQ(far.GetLometricY(K), rect->GetLometricTop(K));

    CMomRelativePoint flat(1, 1, K, nullptr, rect.get());
    EXPECT_EQ(flat.GetLometricX(K), 74) << "a zero extent scales by mulDivOrMinusOne's -1";

    // A move is scaled back into extent units: 25 * 2 / 50 = 1 step.
    CMomLometricSize d(25, 0);
    p.Offset(K, &d);
    EXPECT_EQ(p.x, 2);

    // The rectangle is shared by counted reference.
    uint32_t before = (rect->AddRef(), rect->Release());
    {
        CMomRelativePoint copy(p);
        EXPECT_EQ((rect->AddRef(), rect->Release()), before + 1);
        EXPECT_EQ(copy.GetRectangle(), rect.get());
    }
    // The copy gave its reference back when it went out of scope.
    EXPECT_EQ((rect->AddRef(), rect->Release()), before);
}

// A relative point read from a record and not yet placed in a rectangle, or placed in one without
// an anchor, measures without reaching through the missing parts.
TEST_F(Points, RelativePointWithoutItsFrame) {
    CMomSize::DeviceSize extent{2, 4};
    CMomRelativePoint unplaced(7, 9, K, &extent, nullptr);
    // Without a rectangle the stored numbers come back as they are in either unit, and Offset
    // changes nothing.
    EXPECT_EQ(unplaced.GetLometricX(K), 7);
    EXPECT_EQ(unplaced.Get256Y(K), 9);
    CMomLometricSize d(25, 0);
    unplaced.Offset(K, &d);
    EXPECT_EQ(unplaced.x, 7);

    // A missing anchor counts as 0, 0. Centred on it, the rectangle starts at -25 and -20, which
    // puts the point at 0, -10.
    auto bare = make<CMomRectangle>(nullptr, new CMomLometricSize(50, 40), 0x11);
    CMomRelativePoint inBare(1, 1, K, &extent, bare.get());
    EXPECT_EQ(inBare.GetLometricX(K), -25 + 25);
    EXPECT_EQ(inBare.GetLometricY(K), -20 + 10);
    EXPECT_EQ(inBare.Get256X(K), bare->Get256Left(K) + geostore::mulDivOrMinusOne(1, bare->Get256Width(K), 2));
}

}  // namespace
