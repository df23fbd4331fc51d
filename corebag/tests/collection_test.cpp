// The three 1-based collections: check order and results, references, and their enumerators.
#include "corebag/tests/corebag_test_support.h"
#include "testing/com_references.h"

using namespace corebag;
using namespace corebag_testing;

namespace {

using torvek_testing::referencesOf;

// A list holding [a, b, c] and a spare object x outside it. The four objects are separate
// instances, so pointer comparison tells which one sits at an index.
struct ObjectList {
    com::Ptr<IObjectCollection2> list = create<IObjectCollection2>(CLSID_ObjectCollection);
    com::Ptr<com::IUnknown> a = create<com::IUnknown>(CLSID_CoreBagObject);
    com::Ptr<com::IUnknown> b = create<com::IUnknown>(CLSID_CoreBagObject);
    com::Ptr<com::IUnknown> c = create<com::IUnknown>(CLSID_CoreBagObject);
    com::Ptr<com::IUnknown> x = create<com::IUnknown>(CLSID_CoreBagObject);
    ObjectList() {
        // EXPECT is used because GoogleTest's ASSERT macros cannot be used in a constructor.
        for (auto* p : {a.get(), b.get(), c.get()}) EXPECT_EQ(list->AddTail(p), com::S_OK);
    }
    // The pointer comes back without a reference of its own, because p releases it on return. Use
    // it for comparing while the list or the fixture still holds the object. A null item passes
    // the S_OK check and gives nullptr.
    com::IUnknown* at(int32_t index) {
        com::Ptr<com::IUnknown> p;
        EXPECT_EQ(list->get_Item(index, p.put()), com::S_OK);
        return p.get();
    }
    int32_t count() {
        // Starts at -1 so that a call that writes nothing cannot pass for an empty list.
        int32_t n = -1;
        EXPECT_EQ(list->get_Count(&n), com::S_OK);
        return n;
    }
};

// Reading is lenient at the low end only: 1, 0 and -5 all give position 0, while 4 gives position
// 3, which is past the end of three items.
TEST(ObjectCollection, ItemGetStepsFromTheFirst) {
    ObjectList l;
    struct Case {
        int32_t index;
        com::HRESULT hr;
        int expected;  // 0 a, 1 b, 2 c
    } cases[] = {{1, com::S_OK, 0}, {0, com::S_OK, 0}, {-5, com::S_OK, 0}, {2, com::S_OK, 1},
                 {3, com::S_OK, 2}, {4, com::E_FAIL, -1}};
    com::IUnknown* items[] = {l.a.get(), l.b.get(), l.c.get()};
    for (const Case& k : cases) {
        com::Ptr<com::IUnknown> p;
        EXPECT_EQ(l.list->get_Item(k.index, p.put()), k.hr) << k.index;
        // -1 marks the case that fails, where there is no item to compare.
        if (k.expected >= 0) {
            EXPECT_EQ(p.get(), items[k.expected]) << k.index;
        }
    }
    com::Ptr<IObjectCollection2> empty = create<IObjectCollection2>(CLSID_ObjectCollection);
    com::Ptr<com::IUnknown> p;
    // Emptiness is checked before the index is turned into a position, so even index 1 fails here.
    EXPECT_EQ(empty->get_Item(1, p.put()), com::E_FAIL);
    EXPECT_EQ(l.list->get_Item(1, nullptr), com::E_POINTER);
    EXPECT_EQ(l.list->get_Count(nullptr), com::E_POINTER);
}

// Adding is lenient at the high end only, the reverse of reading an item.
TEST(ObjectCollection, AddInsertsBeforeTheIndexOrAppends) {
    ObjectList l;
    ASSERT_EQ(l.list->Add(2, l.x.get()), com::S_OK);  // [a, x, b, c]
    EXPECT_EQ(l.at(2), l.x.get());
    EXPECT_EQ(l.at(3), l.b.get());
    // The list has 4 items, so the index is 9; position 8 is cut down to the size, 4, and x lands
    // at the end as item 5.
    ASSERT_EQ(l.list->Add(l.count() + 5, l.x.get()), com::S_OK);
    EXPECT_EQ(l.count(), 5);
    EXPECT_EQ(l.at(5), l.x.get());
    // An index below 1 is refused here, although get_Item takes it as the first item.
    EXPECT_EQ(l.list->Add(0, l.x.get()), com::E_INVALIDARG);
    ASSERT_EQ(l.list->Add(1, nullptr), com::S_OK);  // a null item counts
    EXPECT_EQ(l.count(), 6);
    EXPECT_EQ(l.at(1), nullptr);
}

TEST(ObjectCollection, AddThenRemoveLeavesTheReferenceCount) {
    ObjectList l;
    uint32_t before = referencesOf(l.x.get());
    ASSERT_EQ(l.list->Add(1, l.x.get()), com::S_OK);
    // The list takes exactly one reference for the item it now holds.
    EXPECT_EQ(referencesOf(l.x.get()), before + 1);
    ASSERT_EQ(l.list->Remove(1), com::S_OK);
    EXPECT_EQ(referencesOf(l.x.get()), before);
    // x went in before a, so taking out item 1 must bring a back to the front.
    EXPECT_EQ(l.at(1), l.a.get());
}

// Replacing and removing need an existing item, so both ends are strict: 4 is one past the last of
// three items and is refused, where Add would append.
TEST(ObjectCollection, IndexChecksOfPutAndRemove) {
    ObjectList l;
    struct Case {
        int32_t index;
        com::HRESULT put, remove;
    } cases[] = {{0, com::E_INVALIDARG, com::E_INVALIDARG}, {-1, com::E_INVALIDARG, com::E_INVALIDARG},
                 {4, com::E_INVALIDARG, com::E_INVALIDARG}};
    for (const Case& k : cases) {
        EXPECT_EQ(l.list->put_Item(k.index, l.x.get()), k.put) << k.index;
        EXPECT_EQ(l.list->Remove(k.index), k.remove) << k.index;
    }
    // The refused calls above left the list alone, so b is still item 2 and the count is a sound
    // starting point.
    uint32_t before = referencesOf(l.b.get());
    ASSERT_EQ(l.list->put_Item(2, l.x.get()), com::S_OK);
    EXPECT_EQ(l.at(2), l.x.get());
    // The replaced item loses the reference the list held for it.
    EXPECT_EQ(referencesOf(l.b.get()), before - 1);
    // Null is a valid replacement and keeps its place in the list, so the item stays readable as a
    // null pointer.
    ASSERT_EQ(l.list->put_Item(2, nullptr), com::S_OK);
    EXPECT_EQ(l.at(2), nullptr);
}

// Index 0 on a locked list breaks two rules at once, so the code that comes back shows which check
// ran first.
TEST(ObjectCollection, LockedRefusesChangesInTheListedOrder) {
    ObjectList l;
    setLock(l.list.get(), com::VARIANT_TRUE);
    // Index checks of Item put come before the lock; Add and Remove check the lock first.
    EXPECT_EQ(l.list->put_Item(0, l.x.get()), com::E_INVALIDARG);
    EXPECT_EQ(l.list->put_Item(1, l.x.get()), com::E_FAIL);
    EXPECT_EQ(l.list->Add(0, l.x.get()), com::E_FAIL);
    EXPECT_EQ(l.list->Remove(0), com::E_FAIL);
    EXPECT_EQ(l.list->AddTail(l.x.get()), com::E_FAIL);
    EXPECT_EQ(l.list->RemoveAll(), com::E_FAIL);
    // None of the refused calls may have changed the list, so the count and the first item are as
    // they were built.
    EXPECT_EQ(l.count(), 3);
    EXPECT_EQ(l.at(1), l.a.get());
    com::Ptr<com::IUnknown> e;
    // Taking an enumerator only reads the list, so the lock does not stop it.
    EXPECT_EQ(l.list->get__NewEnum(e.put()), com::S_OK);
}

TEST(ObjectCollection, RemoveAllEmptiesItemsAndNamedValues) {
    ObjectList l;
    ASSERT_EQ(writeValue(l.list.get(), "Name", com::Variant("list")), com::S_OK);
    uint32_t before = referencesOf(l.a.get());
    ASSERT_EQ(l.list->RemoveAll(), com::S_OK);
    EXPECT_EQ(l.count(), 0);
    // Emptying the list must also give back the reference it held for each item, checked here on
    // a.
    EXPECT_EQ(referencesOf(l.a.get()), before - 1);
    // Reading a missing name yields VT_EMPTY, so this shows that the string written above is gone.
    EXPECT_EQ(readValue(l.list.get(), "Name").vt, com::VT_EMPTY);
}

// The enumerator keeps a position, not a copy of the items, so running off the end is not final:
// after an append the same enumerator continues with the new item.
TEST(ObjectCollection, EnumeratorWalksTheLiveList) {
    ObjectList l;
    com::Ptr<com::IUnknown> e;
    ASSERT_EQ(l.list->get__NewEnum(e.put()), com::S_OK);
    auto items = e.query<com::IEnumUnknown>();
    ASSERT_TRUE(items);
    com::IUnknown* got[3] = {};
    uint32_t fetched = 0;
    ASSERT_EQ(items->Next(3, got, &fetched), com::S_OK);
    ASSERT_EQ(fetched, 3u);
    EXPECT_EQ(got[0], l.a.get());
    // Each pointer handed out by Next carries a reference that the caller must release.
    for (auto* p : got) p->Release();
    // The count pointer may be null here because just one element is asked for; the result alone
    // says whether it was filled.
    EXPECT_EQ(items->Next(1, got, nullptr), com::S_FALSE);
    // Appended after the enumerator was taken: handed out by a later Next.
    ASSERT_EQ(l.list->AddTail(l.x.get()), com::S_OK);
    ASSERT_EQ(items->Next(1, got, nullptr), com::S_OK);
    EXPECT_EQ(got[0], l.x.get());
    got[0]->Release();
    // Skip past the end, Reset, Clone at the same position.
    EXPECT_EQ(items->Skip(1), com::S_FALSE);
    ASSERT_EQ(items->Reset(), com::S_OK);
    ASSERT_EQ(items->Skip(1), com::S_OK);
    com::Ptr<com::IEnumUnknown> clone;
    ASSERT_EQ(items->Clone(clone.put()), com::S_OK);
    ASSERT_EQ(clone->Next(1, got, nullptr), com::S_OK);
    // Reset and Skip(1) left the position on the second item, and the clone starts from there, so
    // its first item is b.
    EXPECT_EQ(got[0], l.b.get());
    got[0]->Release();
    // Two elements without a count pointer are refused, as is a null array on the next line.
    EXPECT_EQ(items->Next(2, got, nullptr), com::E_POINTER);
    EXPECT_EQ(items->Next(1, nullptr, &fetched), com::E_POINTER);
}

TEST(ObjectCollection, ListChangedDuringEnumerationDoesNotCrash) {
    ObjectList l;
    com::Ptr<com::IUnknown> e;
    ASSERT_EQ(l.list->get__NewEnum(e.put()), com::S_OK);
    auto items = e.query<com::IEnumUnknown>();
    com::IUnknown* got[4] = {};
    uint32_t fetched = 0;
    // Takes a and b, which leaves the position at 2; once the list is emptied that position lies
    // past the end, and Next and Skip must report the end.
    ASSERT_EQ(items->Next(2, got, &fetched), com::S_OK);
    for (uint32_t i = 0; i < fetched; ++i) got[i]->Release();
    ASSERT_EQ(l.list->RemoveAll(), com::S_OK);
    EXPECT_EQ(items->Next(4, got, &fetched), com::S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(items->Skip(3), com::S_FALSE);
    // The enumerator keeps the collection alive.
    l.list = nullptr;
    EXPECT_EQ(items->Next(1, got, nullptr), com::S_FALSE);
}

// Reaches the list through IDispatch as a script would, using the member table's dispatch ids
// instead of the interface methods.
TEST(ObjectCollection, AutomationMembersByDispatchId) {
    ObjectList l;
    auto disp = l.list.query<com::IDispatch>();
    ASSERT_TRUE(disp);
    EXPECT_EQ(com::getProperty(disp.get(), DISPID_CollectionCount).toInt32(), 3);
    com::Variant first = com::getProperty(disp.get(), DISPID_CollectionItem, int32_t{1});
    // The item comes back wrapped in a variant, so COM identity is compared, not the raw pointer.
    EXPECT_TRUE(com::sameObject(first.toUnknown().get(), l.a.get()));
    com::call(disp.get(), DISPID_CollectionRemove, int32_t{1});
    EXPECT_EQ(l.count(), 2);
    // Through automation a failing HRESULT surfaces as an exception; its scode must still carry
    // the E_INVALIDARG that Remove gives for index 9 of two items. ADD_FAILURE catches the case
    // where nothing is thrown.
    try {
        com::call(disp.get(), DISPID_CollectionRemove, int32_t{9});
        ADD_FAILURE() << "Remove(9) of two items succeeded";
    } catch (const com::DispatchException& e) {
        EXPECT_EQ(e.scode(), com::E_INVALIDARG);
    }
    // Names are looked up without regard to case: "addtail" finds AddTail.
    EXPECT_EQ(com::dispidOf(disp.get(), "addtail"), DISPID_CollectionAddTail);
    com::Variant e = com::getProperty(disp.get(), com::DISPID_NEWENUM);
    EXPECT_TRUE(e.toUnknown().query<com::IEnumUnknown>());
    EXPECT_TRUE(l.list.query<IObjectCollection>());
    EXPECT_TRUE(l.list.query<ICoreBag>());
    EXPECT_TRUE(l.list.query<IPersistMSXMLDOMElement>());
}

// ---- variant and string collections --------------------------------------------------------------

TEST(VariantCollection, ChecksInTheirOrder) {
    auto list = create<IVariantCollection2>(CLSID_VariantCollection);
    // Three different types, so the table below can tell the items apart by their text form.
    com::Variant one(int32_t{1}), two("two"), three(3.5);
    for (auto* v : {&one, &two, &three}) ASSERT_EQ(list->AddTail(v), com::S_OK);
    struct Case {
        int32_t index;
        com::HRESULT get;
        const char* text;
    } gets[] = {{0, com::S_OK, "1"}, {-5, com::S_OK, "1"}, {2, com::S_OK, "two"}, {4, com::E_FAIL, nullptr}};
    for (const Case& k : gets) {
        com::Variant v;
        EXPECT_EQ(list->get_Item(k.index, &v), k.get) << k.index;
        // A null text marks the failing index, which has no value to compare.
        if (k.text) {
            EXPECT_EQ(v.toString(), k.text);
        }
    }
    // The index is valid here, so the null value alone causes the refusal; an object list would
    // have accepted a null item.
    EXPECT_EQ(list->put_Item(1, nullptr), com::E_POINTER);
    EXPECT_EQ(list->put_Item(0, &one), com::E_INVALIDARG);
    EXPECT_EQ(list->put_Item(4, &one), com::E_INVALIDARG);
    EXPECT_EQ(list->AddTail(nullptr), com::E_POINTER);
    ASSERT_EQ(list->put_Item(3, &one), com::S_OK);
    com::Variant v;
    ASSERT_EQ(list->get_Item(3, &v), com::S_OK);
    EXPECT_EQ(v.toInt32(), 1);
    setLock(list.get(), com::VARIANT_TRUE);
    // Both the lock and index 0 are wrong: E_FAIL shows the lock is checked first, whereas
    // ObjectCollection answers E_INVALIDARG for the same call.
    EXPECT_EQ(list->put_Item(0, &one), com::E_FAIL);  // the lock before the index here
    EXPECT_EQ(list->AddTail(&one), com::E_FAIL);
    EXPECT_EQ(list->RemoveAll(), com::E_FAIL);
    // Add and Remove are not offered, locked or not.
    EXPECT_EQ(list->Add(1, &one), com::E_NOTIMPL);
    EXPECT_EQ(list->Remove(1), com::E_NOTIMPL);
    setLock(list.get(), com::VARIANT_FALSE);
    EXPECT_EQ(list->Add(1, &one), com::E_NOTIMPL);
    // The lock has to be off by now, since it would refuse this write and the RemoveAll after it.
    ASSERT_EQ(writeValue(list.get(), "Kind", com::Variant(int32_t{4})), com::S_OK);
    ASSERT_EQ(list->RemoveAll(), com::S_OK);
    int32_t n = -1;
    ASSERT_EQ(list->get_Count(&n), com::S_OK);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(readValue(list.get(), "Kind").vt, com::VT_EMPTY);
}

TEST(VariantCollection, EnumeratorCopiesLiveValues) {
    auto list = create<IVariantCollection2>(CLSID_VariantCollection);
    com::Variant one(int32_t{1});
    ASSERT_EQ(list->AddTail(&one), com::S_OK);
    com::Ptr<com::IUnknown> e;
    ASSERT_EQ(list->get__NewEnum(e.put()), com::S_OK);
    auto values = e.query<com::IEnumVARIANT>();
    com::Variant two("two");
    ASSERT_EQ(list->AddTail(&two), com::S_OK);
    com::Variant got[3];
    uint32_t fetched = 0;
    // Three are asked for and two exist, one of them added after the enumerator was taken, so the
    // call fills two slots and reports S_FALSE.
    EXPECT_EQ(values->Next(3, got, &fetched), com::S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(got[0].toInt32(), 1);
    EXPECT_EQ(got[1].toString(), "two");
}

TEST(StringCollection, ChecksInTheirOrder) {
    auto list = create<IStringCollection2>(CLSID_StringCollection);
    ASSERT_EQ(list->AddTail("a"), com::S_OK);
    ASSERT_EQ(list->AddTail("b"), com::S_OK);
    EXPECT_EQ(list->put_Item(5, nullptr), com::E_INVALIDARG);  // the null string first
    EXPECT_EQ(list->put_Item(0, "x"), com::E_INVALIDARG);
    EXPECT_EQ(list->put_Item(3, "x"), com::E_INVALIDARG);
    EXPECT_EQ(list->AddTail(nullptr), com::E_INVALIDARG);
    ASSERT_EQ(list->put_Item(2, "日本"), com::S_OK);
    char* s = nullptr;
    // Index 0 gives the first string, the same leniency as in the other two collections.
    ASSERT_EQ(list->get_Item(0, &s), com::S_OK);
    EXPECT_STREQ(s, "a");
    // get_Item hands out a string the caller owns, so it is freed before s is used again.
    com::CoTaskMemFree(s);
    ASSERT_EQ(list->get_Item(2, &s), com::S_OK);
    EXPECT_STREQ(s, "日本");
    com::CoTaskMemFree(s);
    EXPECT_EQ(list->get_Item(3, &s), com::E_FAIL);
    setLock(list.get(), com::VARIANT_TRUE);
    EXPECT_EQ(list->put_Item(0, "x"), com::E_INVALIDARG);  // index checks before the lock here
    // With a valid index the lock is the only reason left to refuse.
    EXPECT_EQ(list->put_Item(1, "x"), com::E_FAIL);
    EXPECT_EQ(list->AddTail("x"), com::E_FAIL);
    EXPECT_EQ(list->Add(1, "x"), com::E_NOTIMPL);
    EXPECT_EQ(list->Remove(1), com::E_NOTIMPL);
    com::Ptr<com::IUnknown> e;
    ASSERT_EQ(list->get__NewEnum(e.put()), com::S_OK);
    auto strings = e.query<com::IEnumString>();
    char* got[2] = {};
    uint32_t fetched = 0;
    // The list is still locked here; enumerating it, and the automation read below, work all the
    // same.
    ASSERT_EQ(strings->Next(2, got, &fetched), com::S_OK);
    EXPECT_STREQ(got[1], "日本");
    for (char* p : got) com::CoTaskMemFree(p);
    auto disp = list.query<com::IDispatch>();
    EXPECT_EQ(com::getProperty(disp.get(), DISPID_CollectionItem, int32_t{2}).toString(), "日本");
}

}  // namespace
