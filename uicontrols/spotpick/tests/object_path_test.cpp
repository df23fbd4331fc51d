#include "uicontrols/spotpick/object_path.h"
#include "uicontrols/spotpick/object_path_set.h"
#include "uicontrols/spotpick/same_object.h"
#include "uicontrols/spotpick/spot_item_data.h"

#include "platform/com/object.h"
#include "platform/com/variant.h"
#include "testing/com_references.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace com;
using namespace dirclient;

// A task-memory record as a container hands it out.
OBJECTPATH* makePath(const char* name, int32_t order, const VARIANT& id, int32_t attribute = 4) {
    OBJECTPATH* p = DuplicateObjectPath(nullptr);
    EXPECT_NE(p, nullptr);
    p->Attribute = attribute;
    p->Order = order;
    p->Name = name ? SysAllocString(name) : nullptr;
    EXPECT_EQ(VariantCopy(&p->ID, &id), S_OK);
    return p;
}

OBJECTPATH* makePath(const char* name, int32_t order, const char* id) { return makePath(name, order, Variant(id)); }

std::string nameOf(const OBJECTPATH* p) { return p && p->Name ? std::string(bstrView(p->Name)) : std::string("<null>"); }

// A record of a layout this build does not know: only cbSize may be read.
struct ForeignPath {
    uint32_t cbSize = 32;
    unsigned char rest[60] = {};
};

struct IFirst : IUnknown {
    static constexpr IID iid = guid("{4E0B5C11-3C1A-4C0E-9D55-6A1F00000001}");
};
struct ISecond : IUnknown {
    static constexpr IID iid = guid("{4E0B5C11-3C1A-4C0E-9D55-6A1F00000002}");
};
class Thing : public Object<Thing, IFirst, ISecond> {};

using torvek_testing::referencesOf;

// ---- single records

TEST(ObjectPath, SizeDuplicateAndCopy) {
    OBJECTPATH* source = makePath("東京駅", 7, "L1\t13\t");
    EXPECT_EQ(ObjectPathSize(source), sizeof(OBJECTPATH));
    EXPECT_EQ(ObjectPathSize(nullptr), 0u);

    OBJECTPATH* copy = DuplicateObjectPath(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->cbSize, spotdir::kObjectPathSize);
    EXPECT_EQ(copy->Attribute, 4);
    EXPECT_EQ(copy->Order, 7);
    EXPECT_EQ(nameOf(copy), "東京駅");
    EXPECT_NE(copy->Name, source->Name);  // a copy, not the same string
    ASSERT_EQ(copy->ID.vt, VT_BSTR);
    EXPECT_NE(copy->ID.bstrVal, source->ID.bstrVal);
    EXPECT_TRUE(CObjectPathHolder(copy, false).IsEqual(CObjectPathHolder(source, true)));

    // Copying replaces what the target held; a null name stays null.
    OBJECTPATH* other = makePath(nullptr, 1, Variant(int32_t(42)), 5);
    ASSERT_TRUE(CopyObjectPath(source, other));
    EXPECT_EQ(source->Name, nullptr);
    EXPECT_EQ(source->Attribute, 5);
    EXPECT_EQ(source->ID.vt, VT_I4);
    EXPECT_EQ(source->ID.lVal, 42);
    EXPECT_TRUE(CopyObjectPath(source, source));
    EXPECT_EQ(source->ID.lVal, 42);
    EXPECT_TRUE(FreeObjectPath(source));
    EXPECT_TRUE(FreeObjectPath(other));
}

TEST(ObjectPath, ForeignAndMissingRecordsAreRefusedAndLeftAlone) {
    ForeignPath foreign;
    auto* f = reinterpret_cast<OBJECTPATH*>(&foreign);
    OBJECTPATH* good = makePath("駅", 3, "id");
    const ForeignPath before = foreign;

    EXPECT_EQ(ObjectPathSize(f), 0u);
    EXPECT_EQ(DuplicateObjectPath(f), nullptr);
    EXPECT_FALSE(CopyObjectPath(f, good));   // into a foreign record
    EXPECT_FALSE(CopyObjectPath(good, f));   // from one: the target is not cleared first
    EXPECT_FALSE(CopyObjectPath(nullptr, good));
    EXPECT_FALSE(CopyObjectPath(good, nullptr));
    EXPECT_EQ(nameOf(good), "駅");
    EXPECT_EQ(good->Order, 3);
    EXPECT_EQ(std::string(bstrView(good->ID.bstrVal)), "id");
    EXPECT_EQ(std::memcmp(&before, &foreign, sizeof foreign), 0);

    EXPECT_FALSE(ClearObjectPath(f));
    EXPECT_TRUE(ClearObjectPath(nullptr));
    // A foreign record is not ours to free: failure, and it is not handed to the task allocator
    // (this one lives on the stack, which the allocator would not survive).
    EXPECT_FALSE(FreeObjectPath(f));
    EXPECT_TRUE(FreeObjectPath(nullptr));
    EXPECT_EQ(std::memcmp(&before, &foreign, sizeof foreign), 0);

    EXPECT_FALSE(FreeObjectPathArray(nullptr, 3));
    auto** array = static_cast<OBJECTPATH**>(CoTaskMemAlloc(3 * sizeof(OBJECTPATH*)));
    array[0] = good;
    array[1] = nullptr;
    array[2] = f;
    EXPECT_TRUE(FreeObjectPathArray(array, 3));  // frees good and the array, leaves the foreign one
    EXPECT_EQ(std::memcmp(&before, &foreign, sizeof foreign), 0);
}

TEST(ObjectPath, DuplicateFailsCleanlyWhenMemoryRunsOut) {
    OBJECTPATH* source = makePath("名前", 1, "key");
    // Record, name and ID text: three allocations; each one failing gives null and leaks nothing.
    for (uint64_t at = 1;; ++at) {
        AllocationFailure failure(at);
        OBJECTPATH* copy = DuplicateObjectPath(source);
        if (!failure.failed()) {
            ASSERT_NE(copy, nullptr);
            FreeObjectPath(copy);
            EXPECT_EQ(at, 4u);
            break;
        }
        EXPECT_EQ(copy, nullptr) << "allocation " << at;
    }
    FreeObjectPath(source);
}

// ---- holder

TEST(ObjectPathHolder, OwnershipOperations) {
    OBJECTPATH* a = makePath("a", 1, "A");
    CObjectPathHolder copied(a, true);
    ASSERT_NE(copied.get(), nullptr);
    EXPECT_NE(copied.get(), a);
    CObjectPathHolder taken(a, false);
    EXPECT_EQ(taken.get(), a);
    EXPECT_TRUE(taken.IsEqual(copied));

    CObjectPathHolder empty;
    EXPECT_EQ(empty.get(), nullptr);
    EXPECT_TRUE(empty.IsEqual(CObjectPathHolder()));
    EXPECT_FALSE(empty.IsEqual(taken));
    EXPECT_FALSE(taken.IsEqual(empty));

    // Assignment duplicates; from an empty holder it empties; onto itself it keeps the record.
    CObjectPathHolder assigned;
    assigned = taken;
    EXPECT_NE(assigned.get(), a);
    EXPECT_TRUE(assigned.IsEqual(taken));
    CObjectPathHolder& self = assigned;
    assigned = self;
    EXPECT_EQ(nameOf(assigned.get()), "a");
    assigned = empty;
    EXPECT_EQ(assigned.get(), nullptr);

    OBJECTPATH* b = makePath("b", 2, "B");
    taken.attach(b);  // frees a
    EXPECT_EQ(taken.get(), b);
    taken.attach(b);  // the same record again is no change
    EXPECT_EQ(nameOf(taken.get()), "b");
    OBJECTPATH* out = taken.detach();
    EXPECT_EQ(out, b);
    EXPECT_EQ(taken.get(), nullptr);
    FreeObjectPath(out);

    CObjectPathHolder moved(std::move(copied));
    EXPECT_EQ(copied.get(), nullptr);
    EXPECT_EQ(nameOf(moved.get()), "a");
}

struct IdCase {
    const char* what;
    Variant a, b;
    bool equal;
};

TEST(ObjectPathHolder, IsEqualComparesIdsByType) {
    Ptr<Thing> one = make<Thing>(), two = make<Thing>();
    Variant nullValue;
    nullValue.vt = VT_NULL;
    Variant errorA, errorB;
    errorA.vt = errorB.vt = VT_ERROR;
    errorA.scode = errorB.scode = DISP_E_PARAMNOTFOUND;
    Variant nullText;
    nullText.vt = VT_BSTR;
    nullText.bstrVal = nullptr;
    const std::vector<IdCase> cases = {
        {"empty", Variant(), Variant(), true},
        {"null", nullValue, nullValue, true},
        {"empty and null", Variant(), nullValue, false},
        {"i2", Variant(int16_t(5)), Variant(int16_t(5)), true},
        {"i2 differs", Variant(int16_t(5)), Variant(int16_t(6)), false},
        {"bool", Variant(true), Variant(true), true},
        {"bool differs", Variant(true), Variant(false), false},
        {"i4", Variant(int32_t(70000)), Variant(int32_t(70000)), true},
        {"i4 differs", Variant(int32_t(70000)), Variant(int32_t(70001)), false},
        {"i4 and i2 of one value", Variant(int32_t(5)), Variant(int16_t(5)), false},
        {"error", errorA, errorB, true},
        {"unknown same object", Variant(static_cast<IUnknown*>(static_cast<IFirst*>(one.get()))),
         Variant(static_cast<IUnknown*>(static_cast<IFirst*>(one.get()))), true},
        {"unknown other object", Variant(static_cast<IUnknown*>(static_cast<IFirst*>(one.get()))),
         Variant(static_cast<IUnknown*>(static_cast<IFirst*>(two.get()))), false},
        {"r4", Variant(1.5f), Variant(1.5f), true},
        {"r8", Variant(0.1), Variant(0.1), true},
        {"r8 differs", Variant(0.1), Variant(0.2), false},
        {"date", Variant(Date{45000.25}), Variant(Date{45000.25}), true},
        {"date and r8", Variant(Date{2.0}), Variant(2.0), false},
        {"currency", Variant(CY{123456}), Variant(CY{123456}), true},
        {"currency differs", Variant(CY{123456}), Variant(CY{123457}), false},
        {"text", Variant("駅前"), Variant("駅前"), true},
        {"text differs", Variant("駅前"), Variant("駅後"), false},
        {"text prefix", Variant("abc"), Variant("ab"), false},
        {"null text and empty text", nullText, Variant(""), true},
        {"byte", Variant(uint8_t(9)), Variant(uint8_t(9)), true},
        {"byte differs", Variant(uint8_t(9)), Variant(uint8_t(8)), false},
        // Types the comparison does not know are unequal, even to themselves.
        {"ui4", Variant(uint32_t(3)), Variant(uint32_t(3)), false},
        {"i8", Variant(int64_t(3)), Variant(int64_t(3)), false},
    };
    for (const IdCase& c : cases) {
        CObjectPathHolder a(makePath("n", 1, c.a), false), b(makePath("n", 1, c.b), false);
        EXPECT_EQ(a.IsEqual(b), c.equal) << c.what;
        EXPECT_EQ(b.IsEqual(a), c.equal) << c.what << " (swapped)";
    }
}

TEST(ObjectPathHolder, IsEqualComparesNamesAttributeAndOrder) {
    struct Case {
        const char* what;
        const char* nameA;
        const char* nameB;
        int32_t orderB, attributeB;
        bool equal;
    };
    const Case cases[] = {
        {"same", "駅", "駅", 1, 4, true},
        {"both names null", nullptr, nullptr, 1, 4, true},
        {"null and empty name", nullptr, "", 1, 4, false},
        {"empty and null name", "", nullptr, 1, 4, false},
        {"both empty", "", "", 1, 4, true},
        {"other name", "駅", "町", 1, 4, false},
        {"longer name", "駅", "駅前", 1, 4, false},
        {"other order", "駅", "駅", 2, 4, false},
        {"other attribute", "駅", "駅", 1, 5, false},
    };
    for (const Case& c : cases) {
        CObjectPathHolder a(makePath(c.nameA, 1, "id"), false);
        CObjectPathHolder b(makePath(c.nameB, c.orderB, Variant("id"), c.attributeB), false);
        EXPECT_EQ(a.IsEqual(b), c.equal) << c.what;
    }
    // A foreign record never equals a valid one, either way round.
    ForeignPath foreign;
    CObjectPathHolder f(reinterpret_cast<OBJECTPATH*>(&foreign), false);
    CObjectPathHolder good(makePath("駅", 1, "id"), false);
    EXPECT_FALSE(f.IsEqual(good));
    EXPECT_FALSE(good.IsEqual(f));
    EXPECT_TRUE(f.IsEqual(f));  // the same record
    f.detach();                 // the stack record is not the holder's to free
}

// ---- set

struct Listing {
    std::vector<OBJECTPATH*> records;
    OBJECTPATH** array() { return records.data(); }
    int32_t count() const { return static_cast<int32_t>(records.size()); }
    ~Listing() {
        for (OBJECTPATH* p : records) FreeObjectPath(p);
    }
};

// The names a walk gives, First to the null after the last.
std::vector<std::string> walk(CObjectPathSet& set) {
    std::vector<std::string> names;
    for (OBJECTPATH* p = set.First(); p; p = set.Next()) names.push_back(nameOf(p));
    return names;
}

TEST(ObjectPathSet, FillEdgeCases) {
    CObjectPathSet set;
    set.Add(makePath("old", 1, "old"));

    // Count 0 with an array and the free flag: an empty set, the array untouched.
    auto** array = static_cast<OBJECTPATH**>(CoTaskMemAlloc(sizeof(OBJECTPATH*)));
    array[0] = makePath("kept", 1, "k");
    EXPECT_TRUE(set.Fill(array, 0, true));
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(nameOf(array[0]), "kept");

    set.Add(makePath("old", 1, "old"));
    EXPECT_FALSE(set.Fill(nullptr, 2, true));
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.Fill(array, -1, true));
    EXPECT_EQ(nameOf(array[0]), "kept");

    // With the free flag the source goes (the sanitizer build would see a leak or a double free).
    EXPECT_TRUE(set.Fill(array, 1, true));
    EXPECT_EQ(walk(set), (std::vector<std::string>{"kept"}));

    // Without it the source stays the caller's, and the set holds copies.
    Listing listing;
    listing.records = {makePath("x", 2, "x"), nullptr, makePath("y", 1, "y")};
    EXPECT_TRUE(set.Fill(listing.array(), listing.count(), false));
    EXPECT_EQ(set.size(), 2u);
    OBJECTPATH* first = set.First();
    EXPECT_NE(first, listing.records[2]);
    EXPECT_EQ(nameOf(first), "y");
}

TEST(ObjectPathSet, WalkInOrderAndDuplicateKeys) {
    Listing listing;
    listing.records = {makePath("three", 3, "c"), makePath("one", 1, "a"), makePath("two", 2, "b"),
                       makePath("one again", 0, "a")};
    CObjectPathSet set;
    EXPECT_EQ(set.Next(), nullptr);  // before any First
    ASSERT_TRUE(set.Fill(listing.array(), listing.count(), false));
    EXPECT_EQ(set.size(), 3u);  // the first record of key "a" stays
    EXPECT_EQ(walk(set), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(set.Next(), nullptr);
    EXPECT_EQ(set.Next(), nullptr);
    EXPECT_EQ(nameOf(set.First()), "one");  // First restarts
    EXPECT_EQ(nameOf(set.Next()), "two");

    // Add keeps the earlier record of a key and frees the new one; null is ignored.
    EXPECT_FALSE(set.Add(makePath("b again", 9, "b")));
    EXPECT_FALSE(set.Add(nullptr));
    EXPECT_TRUE(set.Add(makePath("four", 4, "d")));
    EXPECT_EQ(walk(set), (std::vector<std::string>{"one", "two", "three", "four"}));

    // Clearing ends the walk: no freed record is handed out.
    set.First();
    set.clear();
    EXPECT_EQ(set.Next(), nullptr);
    EXPECT_EQ(set.First(), nullptr);
}

TEST(ObjectPathSet, KeysAreTheIdTextsByteWise) {
    Variant nullValue;
    nullValue.vt = VT_NULL;
    CObjectPathSet set;
    // Integer 12 and text "12" share a key; characters outside the old code page keep theirs apart;
    // equal Orders follow the key bytes ("A" < "a" < "é" < "𠮷").
    EXPECT_TRUE(set.Add(makePath("int", 5, Variant(int32_t(12)))));
    EXPECT_FALSE(set.Add(makePath("text", 5, "12")));
    EXPECT_TRUE(set.Add(makePath("kanji", 5, "𠮷")));
    EXPECT_TRUE(set.Add(makePath("accent", 5, "é")));
    EXPECT_TRUE(set.Add(makePath("lower", 5, "a")));
    EXPECT_TRUE(set.Add(makePath("upper", 5, "A")));
    EXPECT_TRUE(set.Add(makePath("root", 5, Variant())));  // an empty ID is the key ""
    // An ID without a text form is not kept.
    EXPECT_FALSE(set.Add(makePath("null", 0, nullValue)));
    EXPECT_EQ(walk(set), (std::vector<std::string>{"root", "int", "upper", "lower", "accent", "kanji"}));

    // A foreign record is refused and stays the caller's.
    ForeignPath foreign;
    EXPECT_FALSE(set.Add(reinterpret_cast<OBJECTPATH*>(&foreign)));
    EXPECT_EQ(set.size(), 6u);

    int32_t count = -1;
    OBJECTPATH** array = set.ExportArray(&count);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(count, 6);
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) names.push_back(nameOf(array[i]));
    EXPECT_EQ(names, (std::vector<std::string>{"root", "int", "upper", "lower", "accent", "kanji"}));
    EXPECT_TRUE(FreeObjectPathArray(array, count));
}

TEST(ObjectPathSet, ExportArrayOfAnEmptySetAndUnderMemoryFailure) {
    CObjectPathSet set;
    int32_t count = 5;
    EXPECT_EQ(set.ExportArray(&count), nullptr);
    EXPECT_EQ(count, 0);

    set.Add(makePath("a", 1, "a"));
    set.Add(makePath("b", 2, "b"));
    // The array, then per record its block, name and ID text: 7 allocations. Any one failing gives
    // null and a count of 0, never an array with holes.
    for (uint64_t at = 1;; ++at) {
        AllocationFailure failure(at);
        count = -1;
        OBJECTPATH** array = set.ExportArray(&count);
        if (!failure.failed()) {
            ASSERT_NE(array, nullptr);
            EXPECT_EQ(count, 2);
            FreeObjectPathArray(array, count);
            EXPECT_EQ(at, 8u);
            break;
        }
        EXPECT_EQ(array, nullptr) << "allocation " << at;
        EXPECT_EQ(count, 0);
    }
    EXPECT_EQ(set.size(), 2u);
}

// ---- row data and identity

TEST(SpotItemData, HoldsAReferenceAndACopyOfThePath) {
    Ptr<Thing> thing = make<Thing>();
    IUnknown* unknown = static_cast<IFirst*>(thing.get());
    const uint32_t before = referencesOf(unknown);
    OBJECTPATH* path = makePath("行", 4, "row");
    {
        CSpotItemData data(unknown, path, 17);
        EXPECT_EQ(referencesOf(unknown), before + 1);
        EXPECT_EQ(data.object(), unknown);
        ASSERT_NE(data.path().get(), nullptr);
        EXPECT_NE(data.path().get(), path);
        EXPECT_TRUE(data.path().IsEqual(CObjectPathHolder(path, true)));
        EXPECT_EQ(data.value(), 17);
    }
    EXPECT_EQ(referencesOf(unknown), before);
    FreeObjectPath(path);

    CSpotItemData bare(nullptr, nullptr, 0);
    EXPECT_EQ(bare.object(), nullptr);
    EXPECT_EQ(bare.path().get(), nullptr);
}

TEST(SameComObject, ComparesIdentities) {
    Ptr<Thing> one = make<Thing>(), two = make<Thing>();
    IFirst* first = one.get();
    ISecond* second = one.get();
    EXPECT_TRUE(SameComObject(first, second));  // two interfaces of one object
    EXPECT_FALSE(SameComObject(first, static_cast<IFirst*>(two.get())));
    EXPECT_FALSE(SameComObject(first, nullptr));
    EXPECT_FALSE(SameComObject(nullptr, second));
    EXPECT_TRUE(SameComObject(nullptr, nullptr));
}

}  // namespace
