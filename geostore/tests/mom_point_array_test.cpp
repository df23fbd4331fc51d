/*
 * Exercises the map point array through its C++ methods, its Automation members and its stored
 * records. The tests fill arrays with points, often at small offsets from the base point X0, Y0,
 * and check the remaining entries, the measurements and the COM reference counts. Those counts
 * rest on one ownership rule: adding a bare new pointer hands its creation reference to the array,
 * while adding a counted pointer makes the array take a reference of its own. An expected count
 * therefore also includes the local pointers and variants that still hold the point.
 */
#include "geostore/geometry/mom_point_array.h"
#include "geostore/geodesy.h"
#include "geostore/geometry/relative_point.h"
#include "geostore/model/mom_tag.h"
#include "geostore/tests/mom_frame_fixture.h"

#include "platform/com/com.h"
#include "platform/com/stream.h"
#include "platform/framework/little_endian.h"
#include "testing/com_references.h"

#include <gtest/gtest.h>

namespace {

using namespace com;
using namespace mom_testing;
using framework::tagLE;

using torvek_testing::referencesOf;
// Goes through IDispatch because a point also implements IMomPoint, so the route to IUnknown has
// to be named.
IUnknown* unk(CMomPoint* p) { return static_cast<IDispatch*>(p); }

// A route node stand-in: a 1/256 point that says it is a node.
class NodePoint : public Derive<NodePoint, CMomPoint256> {
public:
    using Derive::Derive;
    // RemoveSamePoints keeps a repeated point that answers true here, which is the only thing this
    // class is needed for.
    bool IsNode() const override { return true; }
};

class PointArrays : public ModelFrame {
protected:
    // An owning array of 1/256 points at (X0 + x, Y0 + y).
    static Ptr<CMomPointArray> line(std::initializer_list<std::pair<int32_t, int32_t>> points) {
        auto a = make<CMomPointArray>();
        a->AutoDelete(true);
        // Each bare new point gives its creation reference to the array, so nothing has to be
        // released here.
        for (auto [x, y] : points) a->Add(new CMomPoint256(X0 + x, Y0 + y));
        return a;
    }
    // Takes X0 off again, so expected lists read as the small offsets that were passed to line().
    static std::vector<int32_t> xs(const CMomPointArray& a) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < a.GetSize(); ++i) out.push_back(a.GetAt(i)->Get256X(K) - X0);
        return out;
    }
};

TEST_F(PointArrays, RemoveSamePoints) {
    auto three = line({{1, 1}, {1, 1}, {1, 1}});
    // The result is the number of points left, not the number removed: two of the three equal
    // points stay.
    EXPECT_EQ(three->RemoveSamePoints(K), 2);

    auto five = line({{1, 0}, {1, 0}, {2, 0}, {2, 0}, {3, 0}});
    // Five points lose one 1 and one 2, which leaves 1, 2, 3 and the result 3.
    EXPECT_EQ(five->RemoveSamePoints(K), 3);
    EXPECT_EQ(xs(*five), (std::vector<int32_t>{1, 2, 3}));

    auto withNode = line({{1, 0}, {2, 0}});
    // The node has the same position as entry 0, so only its being a node keeps it in the array.
    withNode->InsertAt(1, new NodePoint(X0 + 1, Y0));
    EXPECT_EQ(withNode->RemoveSamePoints(K), 3) << "a repeated point that is a node stays";

    // Entries sharing one point each give back their own reference, and only that.
    auto shared = make<CMomPoint256>(X0, Y0);
    auto sharing = make<CMomPointArray>();
    for (int i = 0; i < 3; ++i) sharing->Add(shared);
    sharing->Add(new CMomPoint256(X0 + 5, Y0));
    // One reference is the test's and three belong to the entries, since every Add of a counted
    // pointer takes its own.
    EXPECT_EQ(referencesOf(unk(shared.get())), 4u);
    EXPECT_EQ(sharing->RemoveSamePoints(K), 2);
    EXPECT_EQ(referencesOf(unk(shared.get())), 2u) << "the test's and the entry left";
    sharing = nullptr;
    EXPECT_EQ(referencesOf(unk(shared.get())), 1u);
}

TEST_F(PointArrays, DistanceAndSurface) {
    // The last argument asks for the closing leg from the last point back to the first; a single
    // point has no leg at all.
    EXPECT_EQ(line({{0, 0}})->GetDistance(K, true), 0.0);
    auto triangle = line({{0, 0}, {2560, 0}, {0, 2560}});
    CMomPoint256 a(X0, Y0), b(X0 + 2560, Y0), c(X0, Y0 + 2560);
    const double perimeter = a.GetDistance(K, &b) + b.GetDistance(K, &c) + c.GetDistance(K, &a);
    EXPECT_DOUBLE_EQ(triangle->GetDistance(K, true), perimeter);
    // Without the closing leg only a-b and b-c are summed.
    EXPECT_DOUBLE_EQ(triangle->GetDistance(K, false), a.GetDistance(K, &b) + b.GetDistance(K, &c));

    // Two points enclose nothing, so the surface is exactly zero.
    EXPECT_EQ(line({{0, 0}, {10, 10}})->GetSurface(K), 0.0);
    const CTKPoint256 corners[3] = {{X0, Y0}, {X0 + 2560, Y0}, {X0, Y0 + 2560}};
    EXPECT_DOUBLE_EQ(triangle->GetSurface(K), tkuGetAreaSize(3, corners));
    // Rules out that the equality above holds merely because both sides are zero.
    EXPECT_GT(triangle->GetSurface(K), 0.0);
}

TEST_F(PointArrays, NearestPoint) {
    // An empty array answers null without needing a target.
    EXPECT_EQ(make<CMomPointArray>()->GetNearestPoint(K, nullptr), nullptr);
    // Measured from x = 120 the distances are 120, 20, 20 and 180, so entries 1 and 2 tie.
    auto a = line({{0, 0}, {100, 0}, {100, 0}, {300, 0}});
    CMomPoint256 to(X0 + 120, Y0);
    // The returned pointer carries a reference for the caller. Adopting it takes that one over
    // without adding another, which gives the count of 2 below: the entry's and this one.
    const Ptr<CMomPoint> nearest = Ptr<CMomPoint>::adopt(a->GetNearestPoint(K, &to));
    ASSERT_EQ(nearest.get(), a->GetAt(1)) << "the first of equal distances wins";
    EXPECT_EQ(referencesOf(unk(nearest.get())), 2u);
}

TEST_F(PointArrays, ClipRect) {
    // Points at x = 0, 10, 20, 30, 40, 50 (lometric); the box takes x from 25 to 45.
    auto a = make<CMomPointArray>();
    a->AutoDelete(true);
    for (int32_t x : {0, 10, 20, 30, 40, 50}) a->Add(new CMomLometricPoint(x, 5));
    // With the flags 0x00 the anchor is the left edge, not the centre. The points' y of 5 lies
    // within the box, so x alone decides.
    CMomRectangle box(new CMomLometricPoint(25, 0), new CMomLometricSize(20, 10), 0x00);

    // start is read as well as written: it goes in as the index to search from and comes back as
    // the first index of the clipped run. It has to be set again before each call.
    int32_t start = 0, count = 0;
    ASSERT_TRUE(a->ClipRect(K, &box, start, count));
    EXPECT_EQ(start, 2) << "one point before the first inside one (point 3)";
    EXPECT_EQ(count, 4) << "points 2, 3, 4 and the first outside one, 5";

    start = 0;
    // Without a rectangle nothing is clipped, so the run is the whole array of six points.
    EXPECT_TRUE(a->ClipRect(K, nullptr, start, count));
    EXPECT_EQ(count, 6);

    start = 5;
    EXPECT_FALSE(a->ClipRect(K, &box, start, count)) << "start at the last point";
    CMomRectangle far(new CMomLometricPoint(1000, 0), new CMomLometricSize(20, 10), 0x00);
    start = 0;
    EXPECT_FALSE(a->ClipRect(K, &far, start, count));
    // This box covers x from 48 to 68, so only the point at 50 is inside.
    CMomRectangle onlyLast(new CMomLometricPoint(48, 0), new CMomLometricSize(20, 10), 0x00);
    start = 0;
    EXPECT_FALSE(a->ClipRect(K, &onlyLast, start, count)) << "only the last point is inside";
}

TEST_F(PointArrays, AutomationCollection) {
    auto a = make<CMomPointArray>();
    a->AutoDelete(true);
    Ptr<IDispatch> d(static_cast<IDispatch*>(a.get()));
    auto p1 = make<CMomPoint256>(1, 2);
    auto p2 = make<CMomLometricPoint>(3, 4);

    // Member 3 adds at the tail and member 2 at the head, so p2 ends up as entry 0 and p1 as entry
    // 1 although p1 was added first.
    EXPECT_TRUE(call(d.get(), 3, Ptr<IDispatch>(static_cast<IDispatch*>(p1.get()))).toBool());
    EXPECT_TRUE(call(d.get(), 2, Ptr<IDispatch>(static_cast<IDispatch*>(p2.get()))).toBool());
    EXPECT_EQ(getProperty(d.get(), 1).toInt32(), 2);
    EXPECT_EQ(referencesOf(unk(p1.get())), 2u) << "the array keeps the reference it took";

    // Objects that are not map points are refused and leave the array as it was.
    auto notAPoint = make<CMomPointArray>();
    EXPECT_FALSE(call(d.get(), 3, Ptr<IDispatch>(static_cast<IDispatch*>(notAPoint.get()))).toBool());
    // An empty dispatch pointer is refused with false as well, not with an exception.
    EXPECT_FALSE(call(d.get(), 3, Ptr<IDispatch>()).toBool());
    EXPECT_EQ(a->GetSize(), 2);

    EXPECT_EQ(getProperty(d.get(), 6, int32_t(0)).toDispatch().get(), static_cast<IDispatch*>(p2.get()));
    // Id 0 is Automation's default member and answers by index just as member 6 does.
    EXPECT_EQ(getProperty(d.get(), 0, int32_t(1)).toDispatch().get(), static_cast<IDispatch*>(p1.get()));
    // An index below zero or equal to the count gives an empty dispatch pointer, not an error.
    EXPECT_FALSE(getProperty(d.get(), 6, int32_t(-1)).toDispatch());
    EXPECT_FALSE(getProperty(d.get(), 6, int32_t(2)).toDispatch());
    EXPECT_FALSE(getProperty(d.get(), 7, int32_t(12500)).toDispatch());
    EXPECT_THROW(putProperty(d.get(), 1, int32_t(5)), framework::Exception) << "Count is read-only";

    // _NewEnum gives a new point enumerator over the array.
    Ptr<IEnumVARIANT> e = getProperty(d.get(), DISPID_NEWENUM).toUnknown().query<IEnumVARIANT>();
    ASSERT_TRUE(e);
    Variant v[3];
    uint32_t fetched = 0;
    // Three items are asked for and two exist, so Next hands out the two and reports the shortfall
    // with S_FALSE.
    EXPECT_EQ(e->Next(3, v, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(v[0].pdispVal, static_cast<IDispatch*>(p2.get()));
    EXPECT_EQ(v[1].pdispVal, static_cast<IDispatch*>(p1.get()));

    // Member 4 removes the entry at an index, here p2 at the head.
    call(d.get(), 4, int32_t(0));
    EXPECT_EQ(referencesOf(unk(p2.get())), 2u) << "removed and released (the variant still holds one)";
    call(d.get(), 5);
    EXPECT_EQ(a->GetSize(), 0);
    // The array has let p1 go; the test's reference and the one in v[1] are left.
    EXPECT_EQ(referencesOf(unk(p1.get())), 2u);
}

// A script makes an array and fills it through AddTail and AddHead, never saying it owns what it
// holds: each point's reference goes back when the point is removed or the array goes.
TEST_F(PointArrays, AScriptFilledArrayGivesBackWhatItTook) {
    // AutoDelete is deliberately not called, so the counts below show that references are given
    // back without it.
    auto a = make<CMomPointArray>();
    Ptr<IDispatch> d(static_cast<IDispatch*>(a.get()));
    auto p1 = make<CMomPoint256>(1, 2);
    auto p2 = make<CMomLometricPoint>(3, 4);
    ASSERT_TRUE(call(d.get(), 3, Ptr<IDispatch>(static_cast<IDispatch*>(p1.get()))).toBool());
    ASSERT_TRUE(call(d.get(), 2, Ptr<IDispatch>(static_cast<IDispatch*>(p2.get()))).toBool());
    ASSERT_TRUE(call(d.get(), 3, Ptr<IDispatch>(static_cast<IDispatch*>(p2.get()))).toBool());
    // p2 is now both head and tail of p2, p1, p2: two entries and the test's own reference make 3.
    EXPECT_EQ(referencesOf(unk(p2.get())), 3u);
    call(d.get(), 4, int32_t(0));
    EXPECT_EQ(referencesOf(unk(p2.get())), 2u) << "removed through the script";
    a = nullptr;
    // Both a and d hold the array, so it is destroyed, and its points released, only after the
    // second of them is cleared.
    d = nullptr;
    EXPECT_EQ(referencesOf(unk(p1.get())), 1u) << "given back when the array goes";
    EXPECT_EQ(referencesOf(unk(p2.get())), 1u);
}

// Replacing an entry gives back the old point's reference and keeps the new one; swapping counts
// nothing; a point shared by two arrays lives until the last of them lets it go.
TEST_F(PointArrays, ReplacingAndSharingCountEachHolder) {
    auto a = line({{1, 0}, {2, 0}, {3, 0}});
    // Built from a plain pointer, this takes a reference of its own, so the old point outlives its
    // replacement and can still be counted.
    const Ptr<CMomPoint> old(a->GetAt(1));
    auto replacement = make<CMomPoint256>(X0 + 9, Y0);
    a->SetAt(1, replacement);
    EXPECT_EQ(referencesOf(unk(old.get())), 1u) << "only the test's is left";
    EXPECT_EQ(referencesOf(unk(replacement.get())), 2u);
    // Setting an entry to the point it already holds must take one reference and give one back,
    // leaving the count as it was.
    a->SetAt(1, Ptr<CMomPoint>(a->GetAt(1)));
    EXPECT_EQ(referencesOf(unk(replacement.get())), 2u) << "put back in its own place";

    a->Swap(0, 2);
    EXPECT_EQ(xs(*a), (std::vector<int32_t>{3, 9, 1}));
    EXPECT_EQ(referencesOf(unk(replacement.get())), 2u);

    auto sharing = make<CMomPointArray>();
    for (int32_t i = 0; i < a->GetSize(); ++i) sharing->Add(Ptr<CMomPoint>(a->GetAt(i)));
    const Ptr<CMomPoint> first(a->GetAt(0));
    // This array goes first. The points must stay alive through the references that sharing took
    // when it was filled.
    a = nullptr;
    EXPECT_EQ(referencesOf(unk(first.get())), 2u) << "the test's and the sharing array's";
    EXPECT_EQ(xs(*sharing), (std::vector<int32_t>{3, 9, 1}));
    sharing->RemoveAll();
    EXPECT_EQ(referencesOf(unk(first.get())), 1u);
    EXPECT_EQ(referencesOf(unk(replacement.get())), 1u);
}

TEST_F(PointArrays, AssignmentClonesAndOwns) {
    auto shared = make<CMomPoint256>(X0, Y0);
    // The source is never told to own its points, yet the copy below reports that it owns its
    // clones.
    CMomPointArray source(CMomPointArray::arrow, CMomPointArray::dot);
    source.Add(shared);
    CMomPointArray copy(source);
    EXPECT_TRUE(copy.IsAutoDelete());
    EXPECT_NE(copy.GetAt(0), shared.get());
    EXPECT_EQ(copy.GetBeginEdge(), CMomPointArray::arrow);
    EXPECT_EQ(copy.GetEndEdge(), CMomPointArray::dot);
    EXPECT_EQ(referencesOf(unk(shared.get())), 2u) << "the test's and the source's: the copy holds a clone";
    CMomSize256 d(5, 0);
    // The new point is the last one moved by d, and the result is its index: X0 plus 5 at entry 1.
    EXPECT_EQ(copy.AddRelative(K, &d), 1);
    EXPECT_EQ(copy.GetAt(1)->Get256X(K), X0 + 5);
}

TEST_F(PointArrays, ArchiveRecords) {
    CMomPointArray empty(CMomPointArray::arrow, CMomPointArray::dot);
    // An array record is the tag, the version, the begin edge, the end edge and the point count,
    // with arrow stored as 1 and dot as 2. The points' own records would follow the count.
    EXPECT_EQ(stored([&](framework::Archive& ar) { empty.Serialize(ar); }), words({tagLE("PTAR"), 0x10000, 1, 2, 0}));

    auto a = line({{1, 2}});
    // There is no PTAR tag in front, because Serialize expects the caller to have read it. The
    // words are version, begin edge 0, end edge 1, count 2, and then two point records, each with
    // its own tag.
    const std::vector<uint8_t> body = words({0x10000, 0, 1, 2, tagLE("PTFF"), 0x10001, 7, 8, tagLE("PTLO"), 0x10001, 9, 10});
    // The helper returns the number of bytes left unread, so 0 means the whole body was consumed.
    EXPECT_EQ(loaded(body, [&](framework::Archive& ar) { a->Serialize(ar); }), 0u);
    ASSERT_EQ(a->GetSize(), 3) << "loaded points come after those already there";
    EXPECT_EQ(a->GetAt(0)->Get256X(K), X0 + 1);
    EXPECT_EQ(a->GetAt(1)->Get256X(K), 7);
    EXPECT_EQ(a->GetAt(2)->GetLometricX(K), 9);
    EXPECT_EQ(a->GetEndEdge(), CMomPointArray::arrow);

    // A record that is not a point fails the load, and through IPersistStream answers E_FAIL.
    auto b = make<CMomPointArray>();
    // The count promises one point, but the record that follows carries an array's tag.
    const std::vector<uint8_t> bad = words({0x10000, 0, 0, 1, tagLE("PTAR"), 0x10000});
    EXPECT_THROW(loaded(bad, [&](framework::Archive& ar) { b->Serialize(ar); }), framework::ArchiveException);
    // Loading through IPersistStream reads the tag itself, so it has to be put back in front of
    // the body.
    std::vector<uint8_t> badStream = words({tagLE("PTAR")});
    badStream.insert(badStream.end(), bad.begin(), bad.end());
    auto stream = make<MemoryStream>(badStream);
    Ptr<IPersistStream> persist = Ptr<IDispatch>(static_cast<IDispatch*>(b.get())).query<IPersistStream>();
    EXPECT_EQ(persist->Load(stream.get()), E_FAIL);

    // A whole round trip through a stream.
    auto source = line({{1, 1}, {2, 2}});
    Ptr<IPersistStream> saver = Ptr<IDispatch>(static_cast<IDispatch*>(source.get())).query<IPersistStream>();
    auto out = make<MemoryStream>();
    ASSERT_EQ(saver->Save(out.get(), true), S_OK);
    // Saving leaves the position at the end, so the stream must be rewound before anything can be
    // loaded from it.
    out->Seek(0, STREAM_SEEK_SET, nullptr);
    auto restored = make<CMomPointArray>();
    Ptr<IPersistStream> restorer = Ptr<IDispatch>(static_cast<IDispatch*>(restored.get())).query<IPersistStream>();
    ASSERT_EQ(restorer->Load(out.get()), S_OK);
    EXPECT_EQ(xs(*restored), (std::vector<int32_t>{1, 2}));
}

TEST_F(PointArrays, RelativeArrayRoundTrips) {
    // Both forms of the record are tried, since the rectangle is optional and must come back
    // exactly when it was stored.
    for (bool withRect : {false, true}) {
        CMomRelPointArray source;
        source.AutoDelete(true);
        CMomSize::DeviceSize extent{10, 10};
        Ptr<CMomRectangle> rect =
            withRect ? make<CMomRectangle>(new CMomLometricPoint(0, 0), new CMomLometricSize(100, 100), 0) : nullptr;
        source.Add(new CMomRelativePoint(5, 5, K, &extent, rect.get()));
        source.SetRectangle(rect.get());
        const std::vector<uint8_t> bytes = stored([&](framework::Archive& ar) { source.Serialize(ar); });
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), words({tagLE("PTRA"), 0x10000}));

        CMomRelPointArray back;
        // Drops the four bytes of the tag, since Serialize starts loading at the version.
        std::vector<uint8_t> body(bytes.begin() + 4, bytes.end());
        EXPECT_EQ(loaded(body, [&](framework::Archive& ar) { back.Serialize(ar); }), 0u) << withRect;
        ASSERT_EQ(back.GetSize(), 1);
        EXPECT_EQ(back.GetRectangle() != nullptr, withRect);
        EXPECT_EQ(stored([&](framework::Archive& ar) { back.Serialize(ar); }), bytes) << "stores back the same bytes";
        if (withRect) {
            // Position 5 in an extent of 10 across a width of 100 from left edge 0 gives 5 * 100 /
            // 10 = 50.
            EXPECT_EQ(back.GetAt(0)->GetLometricX(K), 50) << "the loaded points measure against the rectangle";
        }
    }
}

}  // namespace
