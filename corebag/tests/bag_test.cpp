// The named-value store, the lock and the name enumeration, on every class that carries them.
#include "corebag/tests/corebag_test_support.h"
#include "testing/com_references.h"

#include <atomic>

using namespace corebag;
using namespace corebag_testing;

namespace {

// Each TEST_P below runs once for each of these classes, so what it checks holds for a plain bag
// and for the collections alike.
const com::CLSID kBagClasses[] = {CLSID_CoreBagObject, CLSID_ObjectCollection, CLSID_VariantCollection,
                                  CLSID_StringCollection};

// GoogleTest builds a new fixture for each test and parameter, so a test starts with a fresh
// object and an empty set of names.
class EveryBag : public ::testing::TestWithParam<com::CLSID> {
protected:
    com::Ptr<ICoreBag> bag = create<ICoreBag>(GetParam());
};

TEST_P(EveryBag, ReadOfAMissingNameAddsItEmpty) {
    com::Variant v(int32_t{77});  // whatever the caller put there is overwritten
    ASSERT_EQ(bag->Read("x", &v, nullptr), com::S_OK);
    EXPECT_EQ(v.vt, com::VT_EMPTY);
    EXPECT_EQ(propertyNames(bag.get()), std::vector<std::string>{"x"});
}

// The names are written out of order on purpose: the expected listing can only come from the key
// order, not from the order of insertion.
TEST_P(EveryBag, NamesAreKeysByCodeUnitsWithoutFolding) {
    ASSERT_EQ(writeValue(bag.get(), "name", com::Variant(int32_t{2})), com::S_OK);
    ASSERT_EQ(writeValue(bag.get(), "Name", com::Variant(int32_t{1})), com::S_OK);
    ASSERT_EQ(writeValue(bag.get(), "", com::Variant(int32_t{3})), com::S_OK);
    ASSERT_EQ(writeValue(bag.get(), nullptr, com::Variant(int32_t{4})), com::S_OK);
    ASSERT_EQ(writeValue(bag.get(), "Nam", com::Variant(int32_t{5})), com::S_OK);
    // U+FF21 (one unit) sorts after U+1F600 (a surrogate pair starting 0xD83D) by code units,
    // though not by code points.
    ASSERT_EQ(writeValue(bag.get(), "\xEF\xBC\xA1", com::Variant(int32_t{6})), com::S_OK);
    ASSERT_EQ(writeValue(bag.get(), "\xF0\x9F\x98\x80", com::Variant(int32_t{7})), com::S_OK);
    // Null comes first, then the empty name; "Nam" is a prefix of "Name"; 'N' (0x4E) is below 'n'
    // (0x6E); 0xD83D is below 0xFF21.
    EXPECT_EQ(propertyNames(bag.get()),
              (std::vector<std::string>{"<null>", "", "Nam", "Name", "name", "\xF0\x9F\x98\x80", "\xEF\xBC\xA1"}));
    EXPECT_EQ(readValue(bag.get(), "Name").toInt32(), 1);
    EXPECT_EQ(readValue(bag.get(), "name").toInt32(), 2);
    EXPECT_EQ(readValue(bag.get(), nullptr).toInt32(), 4);
    EXPECT_EQ(readValue(bag.get(), "").toInt32(), 3);
}

TEST_P(EveryBag, WriteReplacesAndANullValueRemoves) {
    ASSERT_EQ(writeValue(bag.get(), "a", com::Variant("one")), com::S_OK);
    // The second write changes the type as well as the value, from a string to a double, under the
    // same name.
    ASSERT_EQ(writeValue(bag.get(), "a", com::Variant(2.5)), com::S_OK);
    EXPECT_EQ(readValue(bag.get(), "a").toDouble(), 2.5);
    EXPECT_EQ(bag->Write("a", nullptr), com::S_OK);
    EXPECT_EQ(bag->Write("never", nullptr), com::S_OK);  // a missing name is no error
    EXPECT_TRUE(propertyNames(bag.get()).empty());
}

TEST_P(EveryBag, TheLockRefusesWritesOnly) {
    ASSERT_EQ(writeValue(bag.get(), "kept", com::Variant(int32_t{1})), com::S_OK);
    auto lock = bag.query<ILockObject>();
    // 5 is neither of the usual truth values, so the check below shows that get_Lock really wrote
    // its result.
    com::VARIANT_BOOL state = 5;
    ASSERT_EQ(lock->get_Lock(&state), com::S_OK);
    EXPECT_EQ(state, com::VARIANT_FALSE);
    ASSERT_EQ(lock->put_Lock(1), com::S_OK);  // any non-zero value locks, and is kept as given
    ASSERT_EQ(lock->get_Lock(&state), com::S_OK);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(writeValue(bag.get(), "kept", com::Variant(int32_t{2})), com::E_FAIL);
    // Removing a name is a write too, so the lock refuses it just like a replacement.
    EXPECT_EQ(bag->Write("kept", nullptr), com::E_FAIL);
    EXPECT_EQ(readValue(bag.get(), "kept").toInt32(), 1);
    EXPECT_EQ(readValue(bag.get(), "fresh").vt, com::VT_EMPTY);  // Read still adds the name
    EXPECT_EQ(propertyNames(bag.get()), (std::vector<std::string>{"fresh", "kept"}));
    ASSERT_EQ(lock->put_Lock(com::VARIANT_TRUE), com::S_OK);  // locking twice needs one unlock
    ASSERT_EQ(lock->put_Lock(com::VARIANT_FALSE), com::S_OK);
    EXPECT_EQ(writeValue(bag.get(), "kept", com::Variant(int32_t{3})), com::S_OK);
    EXPECT_EQ(lock->get_Lock(nullptr), com::E_POINTER);
}

TEST_P(EveryBag, NameEnumerationIsASnapshot) {
    ASSERT_EQ(writeValue(bag.get(), "x", com::Variant(int32_t{1})), com::S_OK);
    auto names = bag.query<IPropertyNameCollection>();
    com::Ptr<com::IUnknown> e;
    ASSERT_EQ(names->EnumPropertyName(e.put()), com::S_OK);
    // Written after the enumerator was taken: asking for two names still yields only "x", hence
    // S_FALSE with a count of 1.
    ASSERT_EQ(writeValue(bag.get(), "y", com::Variant(int32_t{2})), com::S_OK);
    auto strings = e.query<com::IEnumString>();
    ASSERT_TRUE(strings);
    char* got[2] = {};
    uint32_t fetched = 9;
    EXPECT_EQ(strings->Next(2, got, &fetched), com::S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_STREQ(got[0], "x");
    // Strings handed out by the enumerator belong to the caller, who frees them with the COM task
    // allocator.
    com::CoTaskMemFree(got[0]);
    // With more than one element asked for, the caller needs the count to know how many slots were
    // filled, so a null count pointer is refused.
    EXPECT_EQ(strings->Next(2, got, nullptr), com::E_POINTER);
    EXPECT_EQ(strings->Next(1, nullptr, nullptr), com::E_POINTER);
    EXPECT_EQ(names->EnumPropertyName(nullptr), com::E_POINTER);
}

TEST_P(EveryBag, NullOutPointers) {
    EXPECT_EQ(bag->Read("x", nullptr, nullptr), com::E_POINTER);
    // The pointer check comes before the lookup, so the refused read has not added "x".
    EXPECT_TRUE(propertyNames(bag.get()).empty());
}

TEST_P(EveryBag, StoredObjectsAreHeldAndReleased) {
    com::Ptr<ICoreBag> inner = create<ICoreBag>(CLSID_CoreBagObject);
    ASSERT_EQ(writeValue(bag.get(), "obj", com::Variant(static_cast<com::IUnknown*>(inner.get()))), com::S_OK);
    com::Variant v = readValue(bag.get(), "obj");
    ASSERT_EQ(v.vt, com::VT_UNKNOWN);
    // Compares COM identity, since two interface pointers to one object need not have the same
    // address.
    EXPECT_TRUE(com::sameObject(v.punkVal, inner.get()));
    // Drops the reference held by the copy that was read, so that the count taken next changes
    // only through the removal.
    v.clear();
    uint32_t before = torvek_testing::referencesOf(inner.get());
    ASSERT_EQ(bag->Write("obj", nullptr), com::S_OK);
    EXPECT_EQ(torvek_testing::referencesOf(inner.get()), before - 1);
}

INSTANTIATE_TEST_SUITE_P(CoreBag, EveryBag, ::testing::ValuesIn(kBagClasses));

TEST(CoreBagObject, AnswersItsInterfacesAndNoDispatch) {
    auto bag = create<com::IUnknown>(CLSID_CoreBagObject);
    EXPECT_TRUE(bag.query<ICoreBag>());
    EXPECT_TRUE(bag.query<IPropertyNameCollection>());
    EXPECT_TRUE(bag.query<ILockObject>());
    EXPECT_TRUE(bag.query<com::IPersist>());
    EXPECT_TRUE(bag.query<IPersistMSXMLDOMElement>());
    EXPECT_FALSE(bag.query<com::IDispatch>());
    EXPECT_FALSE(bag.query<IObjectCollection>());
    auto persist = bag.query<IPersistMSXMLDOMElement>();
    // A null pointer gives E_FAIL here, not the E_POINTER that other out-parameters give.
    EXPECT_EQ(persist->GetClassID(nullptr), com::E_FAIL);
    com::CLSID id;
    ASSERT_EQ(persist->GetClassID(&id), com::S_OK);
    EXPECT_EQ(id, CLSID_CoreBagObject);
    // Not an element: refused.
    EXPECT_EQ(persist->LoadXMLElement(bag.get()), com::E_INVALIDARG);
    EXPECT_EQ(persist->SaveXMLElement(nullptr), com::E_INVALIDARG);
}

}  // namespace
