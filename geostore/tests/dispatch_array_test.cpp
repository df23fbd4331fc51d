/*
 * Checks the reference counting, enumeration and archiving of a collection of automation objects.
 * Counting elements show how many references the array, its enumerator and the filled variants
 * hold at each step, so the expected numbers depend on the exact order of calls. The enumerator
 * tests move a cursor over a small filled array and check results, fetched counts and position
 * together. The archive tests register class factories first, then store an array to bytes and
 * load it into another, where only classes on the archivable list may be created.
 */
#include "geostore/model/dispatch_array.h"
#include "geostore/model/archivable_classes.h"
#include "geostore/model/enum_array.h"

#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/com.h"
#include "platform/com/persist.h"
#include "platform/framework/byte_stream.h"
#include "testing/com_references.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace com;

using torvek_testing::referencesOf;

// A counting fake element: an automation object whose references the tests read.
class Item : public Object<Item, IDispatch> {
public:
    // The tag tells elements apart once they come back through a variant or a slot.
    explicit Item(int32_t tag = 0) : tag(tag) {}
    int32_t tag;
};

// Lends the pointer without adding a reference, so calls to it do not disturb the counts under
// test.
IDispatch* dispOf(const Ptr<Item>& p) { return static_cast<IDispatch*>(p.get()); }

TEST(DispatchArray, ReferenceRules) {
    auto a = make<CDispatchArray>();
    auto x = make<Item>(1);
    auto y = make<Item>(2);
    EXPECT_EQ(referencesOf(dispOf(x)), 1u);

    // InternalAdd refuses null and reports -1 instead of an index, whereas InsertAt below accepts
    // a null element.
    EXPECT_EQ(a->InternalAdd(nullptr), -1);
    EXPECT_EQ(a->GetSize(), 0);
    EXPECT_EQ(a->InternalAdd(dispOf(x)), 0);
    EXPECT_EQ(referencesOf(dispOf(x)), 2u);
    // The count of 2 stores the pointer twice, with one reference for each slot: 1 + 2 = 3.
    a->InsertAt(0, dispOf(y), 2);
    EXPECT_EQ(referencesOf(dispOf(y)), 3u);
    a->InsertAt(1, nullptr, 1);
    ASSERT_EQ(a->GetCount(), 4);  // y, null, y, x

    {
        // Adopting takes over the reference GetAt added, so it is released at the end of the block
        // and the count of x falls back to 2.
        const Ptr<IDispatch> got = Ptr<IDispatch>::adopt(a->GetAt(3));
        EXPECT_EQ(got.get(), dispOf(x));
        EXPECT_EQ(referencesOf(dispOf(x)), 3u) << "GetAt adds a reference for the caller";
    }

    // This is the slot itself, not a copy; the pointer read from it is borrowed from the array.
    IDispatch*& slot = (*a)[3];
    EXPECT_EQ(slot, dispOf(x));
    EXPECT_EQ(referencesOf(dispOf(x)), 2u) << "the slot operator adds nothing";

    EXPECT_EQ(a->Find(dispOf(y)), 0) << "first of a pointer stored twice";
    EXPECT_EQ(a->Find(dispOf(x)), 3);

    // Replacing releases the old occupant and references the new one: y goes from 3 to 2, x from 2
    // to 3.
    a->SetAt(0, dispOf(x));
    EXPECT_EQ(referencesOf(dispOf(y)), 2u);
    EXPECT_EQ(referencesOf(dispOf(x)), 3u);

    // The array now holds x, null, y, x; removing two from index 1 leaves x twice.
    a->RemoveAt(1, 2);  // null and y
    EXPECT_EQ(referencesOf(dispOf(y)), 1u);
    EXPECT_EQ(a->GetSize(), 2);

    // Both slots of x are released, which takes it from 3 back to the test's own reference.
    a->RemoveAll();
    EXPECT_TRUE(a->IsEmpty());
    EXPECT_EQ(referencesOf(dispOf(x)), 1u);
    EXPECT_EQ(a->Find(dispOf(x)), -1);
}

TEST(DispatchArray, FinalReleaseLetsGoOfTheElements) {
    auto x = make<Item>();
    {
        // The block ends the array's only reference, and its destruction must release both slots
        // of the same element.
        auto a = make<CDispatchArray>();
        a->InternalAdd(dispOf(x));
        a->InternalAdd(dispOf(x));
        EXPECT_EQ(referencesOf(dispOf(x)), 3u);
    }
    EXPECT_EQ(referencesOf(dispOf(x)), 1u);
}

// A three- or five-element collection with its enumerator.
struct Fixture {
    // Each item ends up with two references, one from the items vector and one from the array; the
    // counts in the enumerator tests start from there.
    explicit Fixture(int n) {
        for (int i = 0; i < n; ++i) {
            items.push_back(make<Item>(i));
            array->InternalAdd(dispOf(items.back()));
        }
        enumerator->SetDispatchArray(array.get());
    }
    // Meant for variants filled from this fixture, since the object pointer is cast to Item
    // unchecked.
    int32_t tagOf(const VARIANT& v) const {
        EXPECT_EQ(v.vt, VT_DISPATCH);
        return static_cast<Item*>(v.pdispVal)->tag;
    }
    Ptr<CDispatchArray> array = make<CDispatchArray>();
    std::vector<Ptr<Item>> items;
    Ptr<CEnumArray> enumerator = make<CEnumArray>();
};

TEST(EnumArray, NextOneAtATime) {
    Fixture f(3);
    Variant v;
    uint32_t fetched = 99;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.enumerator->Next(1, &v, &fetched), S_OK);
        EXPECT_EQ(fetched, 1u);
        EXPECT_EQ(f.tagOf(v), i);
    }
    // Three holders: the items vector, the array and the variant.
    EXPECT_EQ(referencesOf(dispOf(f.items[2])), 3u) << "the variant holds its own reference";
    v.clear();
    // Past the last element the call is not an error: it answers S_FALSE, fetches nothing and
    // leaves the variant empty.
    EXPECT_EQ(f.enumerator->Next(1, &v, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(v.vt, VT_EMPTY);

    EXPECT_EQ(f.enumerator->Reset(), S_OK);
    EXPECT_EQ(f.enumerator->Next(1, &v, &fetched), S_OK);
    EXPECT_EQ(f.tagOf(v), 0);
    EXPECT_EQ(f.enumerator->Next(1, &v, &fetched), S_OK);
    EXPECT_EQ(f.tagOf(v), 1) << "a reused variant is cleared first";
    // The variant let go of element 0 when it was refilled with element 1, so only the vector and
    // the array still hold it.
    EXPECT_EQ(referencesOf(dispOf(f.items[0])), 2u);
}

TEST(EnumArray, NextOfSeveralFollowsTheEnumeratorContract) {
    Fixture f(5);
    Variant v[3];
    uint32_t fetched = 0;
    EXPECT_EQ(f.enumerator->Next(2, v, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(f.tagOf(v[0]), 0);
    EXPECT_EQ(f.tagOf(v[1]), 1);
    EXPECT_EQ(f.enumerator->GetIndex(), 2);

    // The cursor stands at 2 of 5, so exactly three are left and the request is met in full.
    EXPECT_EQ(f.enumerator->Next(3, v, &fetched), S_OK);
    EXPECT_EQ(f.tagOf(v[2]), 4);
    EXPECT_EQ(f.enumerator->Next(3, v, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(f.enumerator->GetIndex(), 5);

    // From 3 only two elements remain: a partial answer is S_FALSE, with fetched telling how many
    // variants are valid.
    f.enumerator->SetIndex(3);
    EXPECT_EQ(f.enumerator->Next(3, v, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    // Asking for none succeeds even with no elements left.
    EXPECT_EQ(f.enumerator->Next(0, v, &fetched), S_OK);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(f.enumerator->Next(1, nullptr, &fetched), E_INVALIDARG);
}

// Start and cursor are positions before and after skipping count elements.
struct SkipCase {
    int32_t start;
    uint32_t count;
    HRESULT expected;
    int32_t cursor;
};

class EnumSkip : public ::testing::TestWithParam<SkipCase> {};

TEST_P(EnumSkip, OnThreeElements) {
    const SkipCase& c = GetParam();
    Fixture f(3);
    f.enumerator->SetIndex(c.start);
    EXPECT_EQ(f.enumerator->Skip(c.count), c.expected);
    EXPECT_EQ(f.enumerator->GetIndex(), c.cursor);
}

// Landing exactly on the end, 0 + 3 of three, still succeeds. Going further gives S_FALSE, yet the
// cursor moves by the full count and may lie beyond the end, as in 0 + 4 = 4 and 3 + 1 = 4.
INSTANTIATE_TEST_SUITE_P(Cases, EnumSkip,
                         ::testing::Values(SkipCase{0, 3, S_OK, 3}, SkipCase{0, 4, S_FALSE, 4},
                                           SkipCase{2, 1, S_OK, 3}, SkipCase{1, 0, S_OK, 1},
                                           SkipCase{3, 1, S_FALSE, 4}));

TEST(EnumArray, CloneContinuesIndependently) {
    Fixture f(3);
    Variant v;
    // The fetched pointer may be null when a single element is asked for. This first step puts the
    // cursor at 1, where the clone then starts.
    f.enumerator->Next(1, &v, nullptr);
    Ptr<IEnumVARIANT> clone;
    ASSERT_EQ(f.enumerator->Clone(clone.put()), S_OK);
    EXPECT_EQ(f.enumerator->Clone(nullptr), E_INVALIDARG);

    EXPECT_EQ(clone->Next(1, &v, nullptr), S_OK);
    EXPECT_EQ(f.tagOf(v), 1);
    EXPECT_EQ(clone->Next(1, &v, nullptr), S_OK);
    EXPECT_EQ(f.tagOf(v), 2);
    EXPECT_EQ(f.enumerator->Next(1, &v, nullptr), S_OK);
    EXPECT_EQ(f.tagOf(v), 1) << "the original kept its own cursor";
}

TEST(EnumArray, HoldsItsCollectionAlive) {
    auto x = make<Item>();
    Ptr<CEnumArray> e = make<CEnumArray>();
    {
        auto a = make<CDispatchArray>();
        a->InternalAdd(dispOf(x));
        e->SetDispatchArray(a.get());
        // One reference from the local pointer and one from the enumerator, which is what keeps
        // the array alive after the block.
        EXPECT_EQ(referencesOf(static_cast<IDispatch*>(a.get())), 2u);
    }
    // The array's last outside reference is gone, but the enumerator still reaches its element.
    EXPECT_EQ(referencesOf(dispOf(x)), 2u);
    Variant v;
    EXPECT_EQ(e->Next(1, &v, nullptr), S_OK);
    // The variant's own reference must go first, or x would still count 2 at the end.
    v.clear();
    // Lets go of the collection while the enumerator itself lives on; the index of -1 marks it as
    // having none.
    e->Destruct();
    EXPECT_EQ(e->GetIndex(), -1);
    EXPECT_EQ(referencesOf(dispOf(x)), 1u) << "the collection went with the enumerator's reference";
}

TEST(EnumBase, AnswersNotImplemented) {
    auto e = make<CEnumBase>();
    // Starts with a number, so that the variant coming back empty shows it was cleared despite the
    // failure.
    Variant v(int32_t(5));
    uint32_t fetched = 3;
    EXPECT_EQ(e->Next(1, &v, &fetched), E_NOTIMPL);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(e->Skip(1), E_NOTIMPL);
    EXPECT_EQ(e->Reset(), E_NOTIMPL);
    // A non-null marker that is not dereferenced; it shows that Clone nulls its out parameter even
    // when it fails.
    IEnumVARIANT* out = reinterpret_cast<IEnumVARIANT*>(1);
    EXPECT_EQ(e->Clone(&out), E_NOTIMPL);
    EXPECT_EQ(out, nullptr);
}

// A stored element: a persistent object of a class the tests register.
constexpr CLSID kStoredClsid = guid("{6A0E5B1C-2D3F-4A5B-8C7D-9E0F1A2B3C01}");
constexpr CLSID kForeignClsid = guid("{6A0E5B1C-2D3F-4A5B-8C7D-9E0F1A2B3C02}");

class Stored : public Derive<Stored, CPersistStreamCmdTarget> {
public:
    static constexpr ClassInfo classInfo{.clsid = kStoredClsid, .name = "Stored"};
    int32_t tag = 0;
    // Stores nothing but the four bytes of the tag, which the size check on the stored list counts
    // on.
    void Serialize(framework::Archive& ar) override {
        if (ar.isStoring())
            ar << tag;
        else
            ar >> tag;
    }
};
// Has a class factory like Stored but is kept off the archivable list, so its refusal cannot come
// from a missing factory.
class Foreign : public Derive<Foreign, CPersistStreamCmdTarget> {
public:
    static constexpr ClassInfo classInfo{.clsid = kForeignClsid, .name = "Foreign"};
};

// Both classes can be created through COM during a test, but only Stored is registered as
// archivable; that one difference decides which loads succeed.
class DispatchArrayArchive : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoRegisterClassObject(kStoredClsid, makeClassFactory<Stored>().get(), CLSCTX_INPROC_SERVER, 0,
                                        &storedCookie),
                  S_OK);
        ASSERT_EQ(CoRegisterClassObject(kForeignClsid, makeClassFactory<Foreign>().get(), CLSCTX_INPROC_SERVER, 0,
                                        &foreignCookie),
                  S_OK);
        RegisterArchivableClass(kStoredClsid);
    }
    // Revokes the factories by the cookies from registration, so the next test can register the
    // same class ids afresh.
    void TearDown() override {
        CoRevokeClassObject(storedCookie);
        CoRevokeClassObject(foreignCookie);
    }
    static std::vector<uint8_t> store(CDispatchArray& a) {
        framework::MemoryStream stream;
        framework::Archive ar(stream, framework::Archive::Mode::Store);
        a.Serialize(ar);
        // The archive may still be holding written data, so it is flushed before the stream's
        // bytes are copied.
        ar.flush();
        return {stream.bytes().begin(), stream.bytes().end()};
    }
    static void load(CDispatchArray& a, const std::vector<uint8_t>& bytes) {
        // The stream is only a view, so the bytes must stay in place until loading is done; the
        // caller's vector sees to that.
        framework::ByteViewStream stream(std::span<const uint8_t>(bytes.data(), bytes.size()));
        framework::Archive ar(stream, framework::Archive::Mode::Load);
        a.Serialize(ar);
    }
    uint32_t storedCookie = 0;
    uint32_t foreignCookie = 0;
};

TEST_F(DispatchArrayArchive, KeepsTheOrderAndSkipsValuesThatAreNotObjects) {
    auto a = make<CDispatchArray>();
    for (int32_t t : {3, 1, 2}) {
        auto s = make<Stored>();
        s->tag = t;
        a->InternalAdd(static_cast<IDispatch*>(s.get()));
    }
    std::vector<uint8_t> bytes = store(*a);
    // Two bytes of count, then for each object a 2-byte type, a 16-byte class id and the 4-byte
    // tag: 2 + 3 * 22 = 68 at least.
    ASSERT_GE(bytes.size(), 2u + 3 * (2 + 16 + 4));
    EXPECT_EQ(bytes[0], 3);  // the count
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], VT_DISPATCH);

    // Splice a number variant into the stored list (count 4).
    std::vector<uint8_t> withNumber(bytes);
    // The count must grow with the inserted entry, or the load would stop one entry short and miss
    // the last object.
    withNumber[0] = 4;
    const std::vector<uint8_t> number{0x03, 0x00, 0x2A, 0, 0, 0};
    // Offset 2 is just past the count, so the number comes first; the load has to consume all its
    // bytes to find the objects behind it.
    withNumber.insert(withNumber.begin() + 2, number.begin(), number.end());

    auto back = make<CDispatchArray>();
    back->InternalAdd(static_cast<IDispatch*>(make<Stored>().get()));  // replaced by the load
    load(*back, withNumber);
    // Three, not four or five: the number is dropped and the element added before the load is
    // gone.
    ASSERT_EQ(back->GetSize(), 3);
    std::vector<int32_t> tags;
    for (int32_t i = 0; i < 3; ++i) tags.push_back(static_cast<Stored*>((*back)[i])->tag);
    EXPECT_EQ(tags, (std::vector<int32_t>{3, 1, 2}));
}

TEST_F(DispatchArrayArchive, CreatesOnlyArchivableClasses) {
    auto a = make<CDispatchArray>();
    a->InternalAdd(static_cast<IDispatch*>(make<Foreign>().get()));
    // Storing does not consult the archivable list; the refusal comes when the class would be
    // created on loading.
    std::vector<uint8_t> bytes = store(*a);
    auto back = make<CDispatchArray>();
    EXPECT_THROW(load(*back, bytes), framework::Exception);
    // The refused load leaves no half-built element behind.
    EXPECT_EQ(back->GetSize(), 0);

    // Through IPersistStream the refusal is a failed load.
    auto stream = make<MemoryStream>(bytes);
    Ptr<IPersistStream> persist = Ptr<IDispatch>(static_cast<IDispatch*>(back.get())).query<IPersistStream>();
    // The exception seen above must not cross the COM interface; it becomes a failing HRESULT.
    EXPECT_TRUE(FAILED(persist->Load(stream.get())));
}

}  // namespace
