/*
 * Exercises map objects, the arrays, sets and lists that hold them, and the size-bound set cache,
 * mostly by counting COM references before and after each operation. Marker is a stub that records
 * its mask and image calls and answers with a settable result, so drawing order and early stops
 * can be read off its counters; TwoLevels adds a second archive level on top of it. Archive tests
 * go through stored and loaded, comparing exact bytes and the number of bytes left unread. The
 * factory table, the cache bound and the wait cursor hook outlive a single object, so tests that
 * change them put them back.
 */
#include "geostore/model/mom_object.h"
#include "geostore/geometry/mom_point_array.h"
#include "geostore/model/mom_set.h"
#include "geostore/model/mom_tag.h"
#include "geostore/tests/mom_frame_fixture.h"

#include "platform/com/com.h"
#include "platform/framework/little_endian.h"
#include "testing/com_references.h"

#include <gtest/gtest.h>

namespace {

using namespace com;
using namespace mom_testing;
using framework::tagLE;

using torvek_testing::referencesOf;

// A small map object standing in for the real ones: a marker at a lometric point, tag "OBRT".
class Marker : public Derive<Marker, CMomObject> {
public:
    Marker() = default;
    Marker(int32_t x, int32_t y, uint32_t code = 0) : Derive(code), x(x), y(y) {}
    // Copies the position and drawResult but leaves masks and images at 0, so a clone counts only
    // its own draw calls.
    Marker(const Marker& o) : Derive(o), x(o.x), y(o.y), drawResult(o.drawResult) {}

    CMomObject* Clone() const override { return new Marker(*this); }
    // Moves the marker by the size in place; the scale argument is ignored because the position is
    // held in lometric units.
    void Offset(int32_t, const CMomSize* d) override { x += d->width, y += d->height; }
    // The bounds have no extent: left equals right and top equals bottom, all at the marker's
    // point.
    void GetWholeRect(int32_t, int32_t* l, int32_t* t, int32_t* r, int32_t* b) override { *l = *r = x, *t = *b = y; }
    // Counts the call before answering, so a failing mask is still recorded; setting drawResult to
    // 0 makes the holding array stop here.
    int DrawMask(int32_t, CMomGraphic*) override {
        ++masks;
        return drawResult;
    }
    int DrawImage(int32_t, CMomGraphic*) override {
        ++images;
        return drawResult;
    }
    int DrawSelecter(int32_t, CMomGraphic*, MomDrawContinue, intptr_t, intptr_t) override { return drawResult; }
    int DrawTracker(int32_t, CMomGraphic*) override { return 1; }
    int HitTestInside(int32_t, const CMomRectangle*, CMomGraphic*) override { return 0; }
    int32_t HitTestNode(int32_t, const CMomRectangle*, CMomGraphic*) override { return 0; }
    int32_t HitTestSide(int32_t, const CMomRectangle*, CMomGraphic*) override { return 0; }
    int SetCursor(int32_t) override { return 0; }
    // Builds a new point on each call and passes its reference to the caller, who must adopt or
    // release it.
    CMomPoint* GetNearestPoint(int32_t, const CMomPoint*) override { return new CMomLometricPoint(x, y); }
    uint32_t GetMomName() const override { return tagLE("OBRT"); }
    void Serialize(framework::Archive& ar) override {
        // This level has no fields of its own, hence the empty field callback; the last callback
        // writes the CMomObject part with code and name after the level's tag and version.
        serializeLevel(ar, 0x10000, false, [](framework::Archive&, uint32_t) {}, [&] { CMomObject::Serialize(ar); });
    }

    int32_t x = 0, y = 0;
    // Answer given by DrawMask, DrawImage and DrawSelecter alike; 1 lets the array go on, 0 stops
    // it.
    int drawResult = 1;
    int masks = 0, images = 0;
};

// Two tagged levels over the marker: "OBPG", 1.1 with one field of its own.
class TwoLevels : public Derive<TwoLevels, Marker> {
public:
    // The override also changes what Marker's level writes: both levels ask the virtual
    // GetMomName, so the bytes carry OBPG twice and OBRT not at all.
    uint32_t GetMomName() const override { return tagLE("OBPG"); }
    CMomObject* Clone() const override { return new TwoLevels(*this); }
    void Serialize(framework::Archive& ar) override {
        serializeLevel(
            ar, 0x10001, true,
            [&](framework::Archive& a, uint32_t) {
                // One callback serves both directions, so the field order cannot differ between
                // storing and loading. The level's version is passed in but not needed here.
                if (a.isStoring())
                    a << extra;
                else
                    a >> extra;
            },
            [&] { Marker::Serialize(ar); });
    }
    int32_t extra = 0;
};

class MapObjects : public ModelFrame {};

// Pins the archive layout byte by byte. The marker gives 18 bytes: the tag, level version 0x10000,
// object part version 1, code 0x1234 with the low byte first, then a length byte of 1 and the
// letter A. For two levels the outer tag, version 0x10001 and extra come before the whole inner
// level.
TEST_F(MapObjects, GoldenBytesOfTheFraming) {
    Marker m(0, 0, 0x1234);
    m.SetName("A");
    EXPECT_EQ(stored([&](framework::Archive& ar) { m.Serialize(ar); }),
              (std::vector<uint8_t>{'O', 'B', 'R', 'T', 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x34, 0x12,
                                    0x00, 0x00, 0x01, 0x41}));

    TwoLevels t;
    t.extra = 7;
    t.SetCode(5);
    const std::vector<uint8_t> bytes = stored([&](framework::Archive& ar) { t.Serialize(ar); });
    std::vector<uint8_t> expected = words({tagLE("OBPG"), 0x10001, 7, tagLE("OBPG"), 0x10000, 1, 5});
    expected.push_back(0);  // empty name
    EXPECT_EQ(bytes, expected) << "every tagged level writes the object's own tag";

    // Loading through the factory table reads it all back.
    const CMomObject::Factory previous =
        CMomObject::SetMomObjectFactory(tagLE("OBPG"), [] { return static_cast<CMomObject*>(new TwoLevels()); });
    Ptr<CMomObject> back;
    // loaded returns the number of bytes left over, so 0 shows that both levels and the empty name
    // were consumed exactly.
    EXPECT_EQ(
        loaded(bytes, [&](framework::Archive& ar) { back = Ptr<CMomObject>::adopt(CMomObject::LoadMomObject(ar)); }),
        0u);
    // The previous factory goes back before the ASSERT below, which could otherwise leave the test
    // with its own factory still in the table.
    CMomObject::SetMomObjectFactory(tagLE("OBPG"), previous);
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(static_cast<TwoLevels*>(back.get())->extra, 7);
    EXPECT_EQ(back->GetCode(), 5u);
    // The new object starts with one reference and adopt takes it over without adding another.
    EXPECT_EQ(referencesOf(static_cast<IDispatch*>(back.get())), 1u);

    EXPECT_EQ(CMomObject::SetMomObjectFactory(tagLE("OBSI"), [] { return static_cast<CMomObject*>(new Marker()); }),
              nullptr)
        << "only the suite's own archivable tags take a factory";
}

TEST_F(MapObjects, UnknownTagsLoadNothingAndReadNoFurther) {
    for (uint32_t tag : {tagLE("OBSI"), tagLE("ZZZZ")}) {
        // Starts from a non-null dummy value, so the null check proves that the loader's answer
        // was really stored.
        CMomObject* o = reinterpret_cast<CMomObject*>(1);
        // Four words are 16 bytes; only the 4-byte tag is read before the loader gives up, which
        // leaves 12.
        EXPECT_EQ(loaded(words({tag, 0x10000, 1, 2}), [&](framework::Archive& ar) { o = CMomObject::LoadMomObject(ar); }),
                  12u);
        EXPECT_EQ(o, nullptr);
    }
}

// The qualified call to CMomObject::Serialize skips Marker's level, so the bytes begin directly
// with the object part's version. Version 1 is read; with version 2 the code and name already in
// the object must survive, even though another word follows.
TEST_F(MapObjects, ObjectPartOfAnotherVersionKeepsCodeAndName) {
    Marker m(0, 0, 9);
    m.SetName("keep");
    std::vector<uint8_t> part = words({2, 0x77});
    loaded(part, [&](framework::Archive& ar) { m.CMomObject::Serialize(ar); });
    EXPECT_EQ(m.GetCode(), 9u);
    EXPECT_STREQ(m.GetName(), "keep");

    // Version 1, code 0x77 and a length byte of 0: a known version replaces both values, and the
    // old name "keep" becomes an empty string and not null.
    std::vector<uint8_t> empty = words({1, 0x77});
    empty.push_back(0);
    loaded(empty, [&](framework::Archive& ar) { m.CMomObject::Serialize(ar); });
    EXPECT_EQ(m.GetCode(), 0x77u);
    ASSERT_NE(m.GetName(), nullptr) << "an empty stored name is an empty name";
    EXPECT_STREQ(m.GetName(), "");
}

// Names are UTF-8 in memory and are converted on the way to and from the archive. The length byte
// counts Shift-JIS bytes, not characters: two kanji of two bytes each plus one '?' make 5.
TEST_F(MapObjects, NamesAreShiftJisInTheArchive) {
    Marker m;
    m.SetName("東京😀");
    const std::vector<uint8_t> bytes = stored([&](framework::Archive& ar) { m.CMomObject::Serialize(ar); });
    std::vector<uint8_t> expected = words({1, 0});
    for (uint8_t b : {0x05, 0x93, 0x8C, 0x8B, 0x9E, 0x3F}) expected.push_back(b);
    EXPECT_EQ(bytes, expected) << "a character without a Shift-JIS code is written as '?'";

    // A length of 2 followed by a pair with no character assigned; the two bytes together come
    // back as a single U+FFFD, which is three bytes in UTF-8.
    std::vector<uint8_t> broken = words({1, 0});
    for (uint8_t b : {0x02, 0x85, 0x40}) broken.push_back(b);
    loaded(broken, [&](framework::Archive& ar) { m.CMomObject::Serialize(ar); });
    EXPECT_STREQ(m.GetName(), "\xEF\xBF\xBD") << "undecodable bytes read as U+FFFD";
}

TEST_F(MapObjects, CodeNameAndTheMomObjectInterface) {
    auto m = make<Marker>();
    // SetCode returns the code it replaces: 0 from the fresh marker, then 3.
    EXPECT_EQ(m->SetCode(3), 0u);
    EXPECT_EQ(m->SetCode(4), 3u);
    m->SetName(nullptr);
    EXPECT_EQ(m->GetName(), nullptr);

    Ptr<IMomObject> mo = Ptr<IDispatch>(static_cast<IDispatch*>(m.get())).query<IMomObject>();
    ASSERT_TRUE(mo);
    // A null name in the object still comes out of the interface as an allocated, zero-length
    // BSTR. The null check is needed because SysStringLen also gives 0 for a null BSTR; the caller
    // frees the string.
    BSTR name = nullptr;
    EXPECT_EQ(mo->GetName(&name), S_OK);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(SysStringLen(name), 0u);
    SysFreeString(name);
    EXPECT_EQ(mo->GetName(nullptr), E_FAIL);
    EXPECT_EQ(mo->GetCode(nullptr), E_FAIL);

    Bstr tokyo("東京");
    EXPECT_EQ(mo->SetName(tokyo.get()), S_OK);
    EXPECT_STREQ(m->GetName(), "東京");
    EXPECT_EQ(mo->SetName(nullptr), S_OK);
    EXPECT_STREQ(m->GetName(), "") << "a null BSTR gives an empty name";
    int32_t code = 0;
    // The interface carries the code as a signed number while the object's constructor takes it
    // unsigned, so a negative value has to survive the round trip.
    EXPECT_EQ(mo->SetCode(-2), S_OK);
    EXPECT_EQ(mo->GetCode(&code), S_OK);
    EXPECT_EQ(code, -2);

    // A map object without points of its own refuses them: SetPoints throws NotSupportedException,
    // SetPointArray throws OleException for an object that is not a point array, and GetPointArray
    // answers null.
    EXPECT_THROW(m->SetPoints(nullptr), framework::NotSupportedException);
    auto foreign = make<CMomPoint256>();
    EXPECT_THROW(m->SetPointArray(static_cast<IDispatch*>(foreign.get())), OleException);
    EXPECT_EQ(m->GetPointArray(), nullptr);
}

// The table holds one bit per code: word code / 16, bit code % 16. Sixteen words cover codes 0 to
// 255, and a code beyond them, such as 300, is drawn with or without a table.
TEST_F(MapObjects, OrderTable) {
    auto a = make<CMomObjectArray>();
    EXPECT_TRUE(a->IsDrawObject(300));
    uint16_t table[16];
    std::fill(std::begin(table), std::end(table), 0xFFFF);
    table[0] = 0x0000;
    // The array keeps this pointer, so the table must stay alive while the array consults it, and
    // later writes to it take effect at once.
    a->SetOrderTable(table);
    for (uint32_t code = 0; code < 16; ++code) {
        EXPECT_FALSE(a->IsDrawObject(code)) << code;
    }
    EXPECT_TRUE(a->IsDrawObject(16));
    EXPECT_TRUE(a->IsDrawObject(300));
    // 0x0004 sets only bit 2 of word 1, which is code 16 + 2 = 18; code 17 would need bit 1 and is
    // now hidden.
    table[1] = 0x0004;
    EXPECT_FALSE(a->IsDrawObject(17));
    EXPECT_TRUE(a->IsDrawObject(18)) << "the table is kept, not copied";
}

TEST_F(MapObjects, NearestObjectHoldsExactlyOneReference) {
    // One far marker, then two at the same nearer place.
    auto far = make<Marker>(0, 5000), first = make<Marker>(0, 3000), second = make<Marker>(0, 3000);
    auto a = make<CMomObjectArray>();
    // The braced list holds copies of the three pointers, but they are gone when the loop ends and
    // do not show in the counts below.
    for (const Ptr<Marker>& m : {far, first, second}) a->Add(m);
    CMomLometricPoint origin(0, 0);
    Ptr<CMomObject> nearest = Ptr<CMomObject>::adopt(a->GetNearestObject(K, &origin));
    // Both nearer markers are 3000 away from the origin; on a tie the one added first wins.
    EXPECT_EQ(nearest.get(), first.get());
    EXPECT_EQ(referencesOf(static_cast<IDispatch*>(first.get())), 3u) << "the test's, the array's and the answer's";
    EXPECT_EQ(referencesOf(static_cast<IDispatch*>(far.get())), 2u);
    // Gives back the answer's reference, as a caller of GetNearestObject has to.
    nearest = nullptr;

    const Ptr<CMomPoint> point = Ptr<CMomPoint>::adopt(a->GetNearestPoint(K, &origin));
    ASSERT_NE(point.get(), nullptr);
    EXPECT_EQ(point->GetLometricY(K), 3000);
    // The point was made for this call and the array keeps no hold on it, so the test owns the
    // only reference.
    EXPECT_EQ(referencesOf(static_cast<IDispatch*>(point.get())), 1u);
}

// Every way of putting an element in: whatever the array was told about owning, the element's
// count is back where it was once the element has left or the array has gone.
TEST_F(MapObjects, ElementsAreGivenBackHoweverTheyCameIn) {
    // One row per way in and out. The callbacks capture nothing, so they fit plain function
    // pointers; a null empty means that the array is destroyed while it still holds the element.
    struct Case {
        const char* name;
        bool autoDelete;
        void (*fill)(CMomObjectArray& a, const Ptr<Marker>& m);
        // Includes the test's own reference: 2 for one place in the array, 3 when InsertAt puts
        // the same element in twice.
        uint32_t held;  // the element's count while the array holds it
        void (*empty)(CMomObjectArray& a);
    };
    // Add with a smart pointer takes a further reference, while Add with a raw pointer takes over
    // the one it is given. In "handed over" the copied pointer raises the count to 2 and detach
    // passes that reference on without releasing it, so the count stays 2.
    const Case cases[] = {
        {"shared, removed", false, [](CMomObjectArray& a, const Ptr<Marker>& m) { a.Add(m); }, 2,
         [](CMomObjectArray& a) { a.RemoveAt(0); }},
        {"shared, owning, array gone", true, [](CMomObjectArray& a, const Ptr<Marker>& m) { a.Add(m); }, 2, nullptr},
        {"inserted twice", true, [](CMomObjectArray& a, const Ptr<Marker>& m) { a.InsertAt(0, m, 2); }, 3,
         [](CMomObjectArray& a) { a.RemoveAll(); }},
        {"handed over", false,
         [](CMomObjectArray& a, const Ptr<Marker>& m) { a.Add(Ptr<Marker>(m).detach()); }, 2, nullptr},
        {"replaced", false,
         [](CMomObjectArray& a, const Ptr<Marker>& m) {
             a.Add(new Marker());
             a.SetAt(0, m);
         },
         2, [](CMomObjectArray& a) { a.SetAt(0, Ptr<CMomObject>()); }},
    };
    for (const Case& c : cases) {
        // A fresh marker for each row starts at one reference; the inner block ends the array's
        // life before the last count is taken.
        const auto m = make<Marker>(1, 2, 3);
        {
            auto a = make<CMomObjectArray>();
            a->AutoDelete(c.autoDelete);
            c.fill(*a, m);
            EXPECT_EQ(referencesOf(static_cast<IDispatch*>(m.get())), c.held) << c.name;
            if (c.empty) {
                c.empty(*a);
                EXPECT_EQ(referencesOf(static_cast<IDispatch*>(m.get())), 1u) << c.name << ": given back on leaving";
            }
        }
        EXPECT_EQ(referencesOf(static_cast<IDispatch*>(m.get())), 1u) << c.name;
    }
}

// The copy holds clones and is set to auto delete even though the source was never told to own
// anything, so emptying the source leaves the copy's element intact.
TEST_F(MapObjects, CopiesOwnClonesAndSetAtReleasesWhatItOwns) {
    auto source = make<CMomObjectArray>();
    auto m = make<Marker>(1, 2, 7);
    source->Add(m);
    CMomObjectArray copy(*source);
    EXPECT_TRUE(copy.IsAutoDelete());
    ASSERT_EQ(copy.GetSize(), 1);
    EXPECT_NE(copy.GetAt(0), m.get());
    EXPECT_EQ(copy.GetAt(0)->GetCode(), 7u);
    source->RemoveAll();
    EXPECT_EQ(copy.GetAt(0)->GetCode(), 7u);

    auto replacement = make<Marker>();
    // Takes an extra reference so the clone outlives its replacement and can still be counted: 2
    // before SetAt, 1 after.
    const Ptr<CMomObject> clone(copy.GetAt(0));
    copy.SetAt(0, replacement);
    EXPECT_EQ(referencesOf(static_cast<IDispatch*>(clone.get())), 1u) << "the replaced element was released";
    EXPECT_EQ(referencesOf(static_cast<IDispatch*>(replacement.get())), 2u);
}

// Continue callback with a budget: user carries the address of an int that is lowered on each
// call, and the answer is 1 until it drops below zero. A budget of 1 allows one call and refuses
// the second; a budget of 0 refuses the first.
int stopAfter(intptr_t, intptr_t user) { return --*reinterpret_cast<int*>(user) >= 0 ? 1 : 0; }

TEST_F(MapObjects, DrawingStopsAndInterrupts) {
    auto a = make<CMomObjectArray>();
    auto m1 = make<Marker>(0, 0, 1), m2 = make<Marker>(0, 0, 2), m3 = make<Marker>(0, 0, 3);
    for (const Ptr<Marker>& m : {m1, m2, m3}) a->Add(m);
    m2->drawResult = 0;
    // Each element gets its mask and then its image before the next one starts. Draw still answers
    // 1 when an element stops it, so only the counters show how far it went.
    EXPECT_EQ(a->Draw(K, nullptr, nullptr, 0, 0), 1);
    EXPECT_EQ(m1->images, 1);
    EXPECT_EQ(m2->masks, 1);
    EXPECT_EQ(m2->images, 0) << "no image after a failed mask";
    EXPECT_EQ(m3->masks, 0) << "drawing stops at the first element that answers 0";
    // Unlike Draw, DrawSelecter passes the failing element's 0 on to its caller.
    EXPECT_EQ(a->DrawSelecter(K, nullptr, nullptr, 0, 0), 0);

    int budget = 0;
    // With no budget the array's own first question is refused, and the refusal arrives as an
    // exception, not as a return value.
    EXPECT_THROW(a->Draw(K, nullptr, &stopAfter, 0, reinterpret_cast<intptr_t>(&budget)), framework::UserException);
    budget = 1;  // the array asks once, then the first element asks and is refused
    EXPECT_THROW(a->Draw(K, nullptr, &stopAfter, 0, reinterpret_cast<intptr_t>(&budget)), framework::UserException);
}

// Pins sample codes of the classification functions, with several neighbours that fall on
// different sides of a boundary: icon 127 comes back unchanged while 128 becomes 343, and text
// size 20 gives 5 while 21 gives 6.
TEST(ExchangeTables, Classifications) {
    EXPECT_EQ(VexilIconSymbol(9), 343);
    EXPECT_EQ(VexilIconSymbol(89), 343);
    EXPECT_EQ(VexilIconSymbol(6), 322);
    EXPECT_EQ(VexilIconSymbol(128), 343);
    EXPECT_EQ(VexilIconSymbol(127), 127);
    EXPECT_EQ(VexilIconSymbol(65536 + 6), 322) << "compared as a 16-bit value";
    EXPECT_EQ(VexilAreaClass(160), 4);
    EXPECT_EQ(VexilAreaClass(96), 2);
    EXPECT_EQ(VexilAreaClass(161), 16);
    EXPECT_EQ(VexilAreaClass(91), 8);
    EXPECT_EQ(VexilAreaClass(100), 6);
    EXPECT_EQ(VexilAreaClass(187), 9);
    EXPECT_EQ(VexilAreaClass(168), 3);
    EXPECT_EQ(VexilTextSizeClass(10), 2);
    EXPECT_EQ(VexilTextSizeClass(21), 6);
    EXPECT_EQ(VexilTextSizeClass(-5), 1);
    EXPECT_EQ(VexilTextSizeClass(20), 5);
    EXPECT_EQ(VexilRailwayClass(51), 1);
    EXPECT_EQ(VexilRailwayClass(57), 2);
    EXPECT_EQ(VexilRailwayClass(73), 3);
    // 58 lies just past 57, which has class 2, and belongs to no class, so the answer is 0.
    EXPECT_EQ(VexilRailwayClass(58), 0);
}

// ---- sets, lists and the cache ---------------------------------------------------------------------

// A set of `count` markers for the lometric box (x, y)-(x + 100, y + 100), serving scales (lower, upper].
Ptr<CMomSet> unitSet(int32_t x, int32_t y, int count = 1, int32_t upper = 25000, int32_t lower = 6250, int32_t raster = 0) {
    auto set = make<CMomSet>();
    set->AutoDelete(true);
    auto rect = make<CMomRectangle>(new CMomLometricPoint(x, y), new CMomLometricSize(100, 100), 0x00);
    // The set takes its own reference to the rectangle, so the local one can go when the helper
    // returns.
    set->SetRect(rect.get());
    set->m_nUpperScale = upper;
    set->m_nLowerScale = lower;
    set->m_eRasterType = raster;
    // The markers lie 10 units inside the box and take codes from 0 upwards; their number is what
    // makes a set larger or smaller for the cache tests.
    for (int i = 0; i < count; ++i) set->Add(new Marker(x + 10, y + 10, i));
    return set;
}

class Sets : public ModelFrame {
protected:
    // The cache bound is static and shared by every cache list, so it is reset after each test;
    // CacheBound relies on starting from 4194304.
    void TearDown() override {
        CMomSetCacheList::SetCacheBytes(4194304);
        ModelFrame::TearDown();
    }
};

// SetCacheBytes returns the previous bound when it accepts a value and 0 when it refuses one.
// 10240 is refused and leaves the bound alone; 10241 is the smallest value accepted.
TEST_F(Sets, CacheBound) {
    EXPECT_EQ(CMomSetCacheList::SetCacheBytes(10240), 0);
    EXPECT_EQ(CMomSetCacheList::GetCacheBytes(), 4194304);
    EXPECT_EQ(CMomSetCacheList::SetCacheBytes(10241), 4194304);
    EXPECT_EQ(CMomSetCacheList::GetCacheBytes(), 10241);
}

TEST_F(Sets, CacheEvictsTheLeastRecentlyUsedBySize) {
    auto s1 = unitSet(0, 0, 100), s2 = unitSet(1000, 0, 100), s3 = unitSet(2000, 0, 100);
    // The bound chosen below must exceed 10240 or it would be refused and nothing would be
    // evicted.
    ASSERT_GT(s1->GetBytes() + s2->GetBytes(), 10240);
    CMomSetCacheList cache;
    ASSERT_TRUE(cache.AddHead(s1.get()));
    ASSERT_TRUE(cache.AddHead(s2.get()));
    // The cache also counts its own size, so holding s1 and s2 already passes this bound by more
    // than the spare byte. Adding s3 therefore drops s1 from the tail, after which s2 alone fits;
    // s3 is not weighed before it goes in, so the total ends above the bound again.
    CMomSetCacheList::SetCacheBytes(s1->GetBytes() + s2->GetBytes() + 1);
    ASSERT_TRUE(cache.AddHead(s3.get()));
    ASSERT_EQ(cache.GetCount(), 2);
    EXPECT_EQ(cache.GetSets().front(), s3.get());
    EXPECT_EQ(cache.GetSets().back(), s2.get());
    EXPECT_EQ(referencesOf(static_cast<IDispatch*>(s1.get())), 1u) << "the evicted set's reference was given back";
    EXPECT_GT(cache.GetBytes(), CMomSetCacheList::GetCacheBytes()) << "the newest set may pass the bound";
}

// The cache's byte count follows its sets through additions at both ends, evictions from both
// ends, removals, a copy and an assignment, as walking every set would count them.
TEST_F(Sets, CacheCountsItsSetsThroughEveryChange) {
    // Recounts from scratch, starting with the size of the list object itself, which an empty
    // cache reports too.
    const auto walked = [](const CMomSetCacheList& cache) {
        int64_t bytes = sizeof(CMomSetCacheList);
        for (CMomSet* set : cache.GetSets()) bytes += set->GetBytes();
        return bytes;
    };
    std::vector<Ptr<CMomSet>> sets;
    // Each set has its own box, since the cache refuses a second set for the same unit, and its
    // own size from 20 to 230 markers, so subtracting the wrong set's bytes would show.
    for (int i = 0; i < 8; ++i) sets.push_back(unitSet(i * 1000, 0, 20 + 30 * i));
    CMomSetCacheList cache;
    EXPECT_EQ(cache.GetBytes(), walked(cache));
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(i % 2 ? cache.AddTail(sets[i].get()) : cache.AddHead(sets[i].get()));
        EXPECT_EQ(cache.GetBytes(), walked(cache)) << "after adding set " << i;
    }
    // A bound of about three sets: each addition evicts from the other end.
    CMomSetCacheList::SetCacheBytes(static_cast<int32_t>(walked(cache) - sets[3]->GetBytes()));
    // The four sets now exceed the bound by the size of set 3, so the next addition must evict.
    // Even numbers go in at the head and push sets out at the tail, odd ones the other way round.
    for (int i = 4; i < 8; ++i) {
        ASSERT_TRUE(i % 2 ? cache.AddTail(sets[i].get()) : cache.AddHead(sets[i].get()));
        EXPECT_LT(cache.GetCount(), i + 1) << "set " << i << " evicted one";
        EXPECT_EQ(cache.GetBytes(), walked(cache)) << "after adding set " << i;
    }
    CMomSet* head = cache.GetSets().front();
    EXPECT_EQ(cache.RemoveHead(), head);
    EXPECT_EQ(cache.GetBytes(), walked(cache));
    const CMomSetCacheList copy(cache);
    EXPECT_EQ(copy.GetCount(), cache.GetCount());
    EXPECT_EQ(copy.GetBytes(), walked(copy));
    // Starts with a set of its own, so the assignment has to drop the old bytes as well as count
    // the new ones.
    CMomSetCacheList assigned;
    assigned.AddHead(sets[0].get());
    assigned = cache;
    EXPECT_EQ(assigned.GetBytes(), walked(assigned));
    cache.RemoveAll();
    EXPECT_EQ(cache.GetBytes(), walked(cache));
    // After everything went, the same sets come back counted afresh.
    CMomSetCacheList::SetCacheBytes(4194304);
    for (auto& set : sets) ASSERT_TRUE(cache.AddHead(set.get()));
    EXPECT_EQ(cache.GetBytes(), walked(cache));
}

// Two sets are the same unit when box, scales and raster type agree. The twin is turned away at
// both ends and no reference to it is kept; otherRaster differs only in its raster type and is
// accepted.
TEST_F(Sets, SameUnitIsNotAddedTwice) {
    auto s1 = unitSet(0, 0), twin = unitSet(0, 0), otherRaster = unitSet(0, 0, 1, 25000, 6250, 1);
    CMomSetCacheList cache;
    cache.AddHead(s1.get());
    EXPECT_EQ(cache.HasSameUnit(twin.get()), s1.get());
    EXPECT_FALSE(cache.AddHead(twin.get()));
    EXPECT_FALSE(cache.AddTail(twin.get()));
    EXPECT_EQ(cache.GetCount(), 1);
    EXPECT_EQ(referencesOf(static_cast<IDispatch*>(twin.get())), 1u);
    EXPECT_TRUE(cache.AddTail(otherRaster.get()));
}

// A set serves scales above its lower bound up to and including its upper one, so 25000 finds b
// and 6250 finds nothing. A hit reorders the list, and the pointer returned is borrowed: the
// caller must not release it.
TEST_F(Sets, FindPointScaleEdgesRasterAndMoveToFront) {
    auto a = unitSet(0, 0), b = unitSet(1000, 0), raster = unitSet(2000, 0, 1, 25000, 6250, 2);
    CMomSetList list;
    list.AddTail(a.get());
    list.AddTail(b.get());
    list.AddTail(raster.get());
    CMomLometricPoint inB(1050, 50);
    EXPECT_EQ(list.FindPoint(25000, &inB, 0), b.get()) << "the upper scale is served";
    EXPECT_EQ(list.GetSets().front(), b.get()) << "moved to the front";
    EXPECT_EQ(list.FindPoint(6250, &inB, 0), nullptr) << "the lower scale is not";
    CMomLometricPoint inRaster(2050, 50);
    EXPECT_EQ(list.FindPoint(12500, &inRaster, 0), nullptr) << "another raster type";
    EXPECT_EQ(list.FindPoint(12500, &inRaster, 2), raster.get());
    EXPECT_EQ(referencesOf(static_cast<IDispatch*>(b.get())), 2u) << "no reference added by the look-up";

    CMomSetList empty;
    EXPECT_EQ(empty.RemoveHead(), nullptr);
    EXPECT_EQ(empty.RemoveTail(), nullptr);
}

// Tells two outcomes apart: a set whose box misses the drawing area answers 1 without asking its
// elements, while a set without a rectangle answers 0.
TEST_F(Sets, DrawingSkipsSetsOutsideAndStopsWithoutARectangle) {
    geostore::RecordingCanvas canvas({254, 254, 24, false});
    auto g = make<CMomGraphic>();
    g->AttachDC(&canvas);
    g->SetViewportOrg({0, 200});
    g->SetDrawRect({0, 0, 200, 200});
    auto inside = unitSet(0, 0), outside = unitSet(5000, 5000);
    auto noRect = make<CMomSet>();
    noRect->Add(new Marker());
    noRect->AutoDelete(true);

    EXPECT_EQ(outside->Draw(12500, g.get(), nullptr, 0, 0), 1);
    EXPECT_EQ(static_cast<Marker*>(outside->GetAt(0))->masks, 0);
    EXPECT_EQ(noRect->Draw(12500, g.get(), nullptr, 0, 0), 0);

    CMomSetList list;
    list.AddTail(inside.get());
    list.AddTail(noRect.get());
    list.AddTail(outside.get());
    // The list draws inside, reaches noRect and returns its 0.
    EXPECT_EQ(list.Draw(12500, g.get(), nullptr, 0, 0), 0);
    EXPECT_EQ(static_cast<Marker*>(inside->GetAt(0))->masks, 1);
    int budget = 0;
    EXPECT_THROW(list.Draw(12500, g.get(), &stopAfter, 0, reinterpret_cast<intptr_t>(&budget)),
                 framework::UserException);
    g->DetachDC();
}

TEST_F(Sets, NearestSearchesShowTheWaitCursor) {
    std::vector<bool> cursor;
    SetMomWaitCursorHook([&](bool on) { cursor.push_back(on); });
    auto a = unitSet(0, 0), b = unitSet(1000, 0);
    CMomSetList list;
    list.AddTail(a.get());
    list.AddTail(b.get());
    // The point is 10 units from b's marker at (1010, 10) in each direction and far from a's at
    // (10, 10), so both searches must look past the first set.
    CMomLometricPoint near(1000, 0);
    const Ptr<CMomObject> o = Ptr<CMomObject>::adopt(list.GetNearestObject(12500, &near));
    EXPECT_EQ(o.get(), b->GetAt(0));
    const Ptr<CMomPoint> p = Ptr<CMomPoint>::adopt(list.GetNearestPoint(12500, &near));
    ASSERT_NE(p.get(), nullptr);
    EXPECT_EQ(p->GetLometricX(12500), 1010);
    // The hook refers to the local vector, so it is removed before the vector goes out of scope.
    SetMomWaitCursorHook(nullptr);
    // Each search turns the cursor on once and off once for the whole list, not once per set.
    EXPECT_EQ(cursor, (std::vector<bool>{true, false, true, false}));
}

// A set a script makes and fills is never told to own its objects: what AddHead and AddTail
// took comes back when the set goes.
TEST_F(Sets, ScriptFilledSetGivesBackWhatItTook) {
    auto m1 = make<Marker>(1, 1, 11), m2 = make<Marker>(2, 2, 22);
    {
        auto set = make<CMomSet>();
        // This second hold on the set ends with the block too, so the set is really destroyed
        // before the final counts.
        Ptr<IDispatch> d(static_cast<IDispatch*>(set.get()));
        EXPECT_TRUE(call(d.get(), 3, Ptr<IDispatch>(static_cast<IDispatch*>(m1.get()))).toBool());
        EXPECT_TRUE(call(d.get(), 2, Ptr<IDispatch>(static_cast<IDispatch*>(m2.get()))).toBool());
        EXPECT_EQ(referencesOf(static_cast<IDispatch*>(m1.get())), 2u);
        EXPECT_EQ(referencesOf(static_cast<IDispatch*>(m2.get())), 2u);
    }
    EXPECT_EQ(referencesOf(static_cast<IDispatch*>(m1.get())), 1u);
    EXPECT_EQ(referencesOf(static_cast<IDispatch*>(m2.get())), 1u);
}

// Drives the set as a script would, by dispatch id. Id 3 appends and id 2 puts in front, so m2,
// added second, is at index 0.
TEST_F(Sets, MomSetInterfaceAndEnumeration) {
    auto set = make<CMomSet>();
    set->AutoDelete(true);
    Ptr<IDispatch> d(static_cast<IDispatch*>(set.get()));
    auto point = make<CMomPoint256>();
    EXPECT_FALSE(call(d.get(), 3, Ptr<IDispatch>(static_cast<IDispatch*>(point.get()))).toBool())
        << "a point is not a map object";
    auto m1 = make<Marker>(1, 1, 11), m2 = make<Marker>(2, 2, 22);
    EXPECT_TRUE(call(d.get(), 3, Ptr<IDispatch>(static_cast<IDispatch*>(m1.get()))).toBool());
    EXPECT_TRUE(call(d.get(), 2, Ptr<IDispatch>(static_cast<IDispatch*>(m2.get()))).toBool());
    EXPECT_EQ(getProperty(d.get(), 1).toInt32(), 2);
    EXPECT_EQ(referencesOf(static_cast<IDispatch*>(m1.get())), 2u);
    EXPECT_EQ(getProperty(d.get(), 4, int32_t(0)).toDispatch().get(), static_cast<IDispatch*>(m2.get()));
    // Id 0, the default member, looks up by the same zero-based index as id 4; an index past the
    // end gives an empty result.
    EXPECT_EQ(getProperty(d.get(), 0, int32_t(1)).toDispatch().get(), static_cast<IDispatch*>(m1.get()));
    EXPECT_FALSE(getProperty(d.get(), 4, int32_t(2)).toDispatch());

    Ptr<IEnumVARIANT> e = getProperty(d.get(), DISPID_NEWENUM).toUnknown().query<IEnumVARIANT>();
    ASSERT_TRUE(e);
    Variant v;
    // COM allows a null fetched count only when a single element is asked for. The enumeration
    // follows set order and ends with S_FALSE.
    EXPECT_EQ(e->Next(1, &v, nullptr), S_OK);
    EXPECT_EQ(v.pdispVal, static_cast<IDispatch*>(m2.get()));
    EXPECT_EQ(e->Next(1, &v, nullptr), S_OK);
    EXPECT_EQ(v.pdispVal, static_cast<IDispatch*>(m1.get()));
    EXPECT_EQ(e->Next(1, &v, nullptr), S_FALSE);

    GUID id;
    EXPECT_EQ(set->GetClassID(&id), S_OK);
    EXPECT_EQ(id, CLSID_MomSet);
}

// A copied set points to the same rectangle object, so changing that rectangle in place would show
// in both sets, while its map objects are separate clones.
TEST_F(Sets, CopiesShareTheRectangleAndCloneTheObjects) {
    auto a = unitSet(0, 0, 2);
    CMomSet copy(*a);
    EXPECT_EQ(copy.GetRect(), a->GetRect());
    EXPECT_EQ(referencesOf(static_cast<IDispatch*>(a->GetRect())), 2u);  // the set's and the copy's
    EXPECT_EQ(copy.GetCount(), 2);
    EXPECT_NE(copy.GetAt(0), a->GetAt(0));
    EXPECT_EQ(copy.m_nUpperScale, 25000);

    CMomSetList list;
    list.AddTail(a.get());
    // Copying a plain list clones its sets, and the list holds the only reference to each clone.
    CMomSetList listCopy(list);
    ASSERT_EQ(listCopy.GetCount(), 1);
    EXPECT_NE(listCopy.GetSets().front(), a.get());
    EXPECT_EQ(referencesOf(static_cast<IDispatch*>(listCopy.GetSets().front())), 1u) << "held by the list only";
}

}  // namespace
