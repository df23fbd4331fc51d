// Object path records as the framework copies, frees and keeps them.
#include "platform/com/exceptions.h"
#include "spotdirs/common/object_path.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace spotdirs;
using spotdir::kObjectPathSize;

namespace {

// A task-allocated record as a directory hands it out.
OBJECTPATH* makeRecord(const char* name, com::Variant id, int32_t order = 1, int32_t attribute = 4) {
    // FreeObjectPath gives the block back to the task allocator, so it has to come from there. It
    // arrives uninitialised, which the memset makes up for.
    auto* r = static_cast<OBJECTPATH*>(com::CoTaskMemAlloc(sizeof(OBJECTPATH)));
    std::memset(r, 0, sizeof(OBJECTPATH));
    // The size marks the layout: a record with a different one, such as the 32 of ForeignRecord,
    // is refused by clone, clear, free and the map.
    r->cbSize = kObjectPathSize;
    r->Attribute = attribute;
    r->Order = order;
    r->Name = com::SysAllocString(name);
    // id was passed by value; detach moves its content into the record, which from then on owns
    // the string in it.
    id.detach(&r->ID);
    return r;
}

// A record of a layout this build does not know: whatever it holds must never be read as ours.
struct ForeignRecord {
    OBJECTPATH path{};
    ForeignRecord() {
        // The size alone makes the record foreign, so it has to be checked before either pointer
        // is touched.
        path.cbSize = 32;
        path.Name = reinterpret_cast<com::BSTR>(0x10);  // would crash if freed
        path.ID.vt = com::VT_BSTR;
        path.ID.bstrVal = reinterpret_cast<com::BSTR>(0x20);
    }
};

// Keeps the order in which forEach visits the records, so the tests can check the sorting too.
std::vector<std::string> keysOf(const ObjectPathMap& map) {
    std::vector<std::string> keys;
    map.forEach([&](const std::string& key, const OBJECTPATH&) { keys.push_back(key); });
    return keys;
}

}  // namespace

TEST(ObjectPath, CloneCopiesEveryFieldIntoItsOwnMemory) {
    OBJECTPATH* source = makeRecord("東京駅", com::Variant("lumvix.SpotObject\t13"), 7, 4);
    OBJECTPATH* copy = cloneObjectPath(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->cbSize, kObjectPathSize);
    EXPECT_EQ(copy->Attribute, 4);
    EXPECT_EQ(copy->Order, 7);
    // Different pointers with equal text: a shared string would be freed twice when both records
    // are released below.
    EXPECT_NE(copy->Name, source->Name);
    EXPECT_EQ(com::bstrView(copy->Name), "東京駅");
    EXPECT_NE(copy->ID.bstrVal, source->ID.bstrVal);
    EXPECT_EQ(com::Variant(copy->ID), com::Variant("lumvix.SpotObject\t13"));
    EXPECT_TRUE(spotdir::FreeObjectPath(source));
    EXPECT_TRUE(spotdir::FreeObjectPath(copy));
}

TEST(ObjectPath, ANullNameStaysNull) {
    OBJECTPATH* source = makeRecord(nullptr, com::Variant());
    OBJECTPATH* copy = cloneObjectPath(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Name, nullptr);
    EXPECT_EQ(copy->ID.vt, com::VT_EMPTY);
    spotdir::FreeObjectPath(source);
    spotdir::FreeObjectPath(copy);
}

TEST(ObjectPath, AForeignRecordIsNeitherCopiedNorFreed) {
    ForeignRecord foreign;
    // Refusal is a null result, not an exception as for an ID that cannot be copied.
    EXPECT_EQ(cloneObjectPath(&foreign.path), nullptr);
    EXPECT_FALSE(spotdir::ClearObjectPath(&foreign.path));
    EXPECT_FALSE(spotdir::FreeObjectPath(&foreign.path));
    EXPECT_EQ(foreign.path.Name, reinterpret_cast<com::BSTR>(0x10));
    EXPECT_EQ(foreign.path.ID.bstrVal, reinterpret_cast<com::BSTR>(0x20));

    // In an array, the foreign slot stays as it was while ours are freed (LeakSanitizer checks them).
    auto** array = static_cast<OBJECTPATH**>(com::CoTaskMemAlloc(3 * sizeof(OBJECTPATH*)));
    array[0] = makeRecord("a", com::Variant("1"));
    // This slot points to an object on the stack, which must not be handed to the allocator; the
    // null slot after it has to be skipped as well.
    array[1] = &foreign.path;
    array[2] = nullptr;
    freeObjectPathArray(array, 3);
    EXPECT_EQ(foreign.path.Name, reinterpret_cast<com::BSTR>(0x10));

    ObjectPathMap map;
    // The refused foreign record stays with the caller, unlike a refused duplicate.
    EXPECT_FALSE(map.insert(&foreign.path));
    EXPECT_TRUE(map.empty());
}

TEST(ObjectPath, NullRecordsAreAcceptedWhereverAFreeIsAsked) {
    EXPECT_TRUE(spotdir::ClearObjectPath(nullptr));
    EXPECT_TRUE(spotdir::FreeObjectPath(nullptr));
    EXPECT_EQ(cloneObjectPath(nullptr), nullptr);
    freeObjectPathArray(nullptr, 5);
}

TEST(ObjectPath, AnIdThatCannotBeCopiedFailsWithItsErrorAndLeavesNothing) {
    OBJECTPATH* source = makeRecord("x", com::Variant());
    source->ID.vt = 0x0FFF;  // no such variant type
    try {
        cloneObjectPath(source);
        FAIL() << "the copy should have failed";
    } catch (const com::OleException& e) {
        EXPECT_EQ(e.scode(), com::DISP_E_BADVARTYPE);
    }
    // Back to an empty value before the release, so that clearing the ID does not meet the invalid
    // type.
    source->ID.vt = com::VT_EMPTY;
    spotdir::FreeObjectPath(source);
}

TEST(ObjectPathMap, KeysInByteOrderOfTheIdTextAndTheFirstInsertWins) {
    ObjectPathMap map;
    EXPECT_TRUE(map.insert(makeRecord("b", com::Variant("b"), 1)));
    EXPECT_TRUE(map.insert(makeRecord("東", com::Variant("東"), 2)));
    EXPECT_TRUE(map.insert(makeRecord("B", com::Variant("B"), 3)));
    EXPECT_TRUE(map.insert(makeRecord("ten", com::Variant(int32_t{10}), 4)));
    EXPECT_TRUE(map.insert(makeRecord("root", com::Variant(), 5)));
    // insert owns the record from the call on, even when it returns false for a duplicate, so no
    // pointer is kept here. The record stored first stays in place.
    EXPECT_FALSE(map.insert(makeRecord("second b", com::Variant("b"), 6)));
    // An empty ID gives the key "" and the number 10 gives "10". Bytes decide the order: 1 is
    // 0x31, B is 0x42, b is 0x62, and 東 starts with 0xE6 in UTF-8.
    EXPECT_EQ(keysOf(map), (std::vector<std::string>{"", "10", "B", "b", "東"}));
    ASSERT_NE(map.find("b"), nullptr);
    EXPECT_EQ(com::bstrView(map.find("b")->Name), "b");
    EXPECT_EQ(map.find("c"), nullptr);
}

TEST(ObjectPathMap, ExportIsAnArrayOfClonesInKeyOrder) {
    ObjectPathMap map;
    map.insert(makeRecord("second", com::Variant("2"), 1));
    map.insert(makeRecord("first", com::Variant("1"), 2));
    int32_t count = -1;
    OBJECTPATH** array = map.exportArray(&count);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(com::bstrView(array[0]->Name), "first");
    EXPECT_EQ(com::bstrView(array[1]->Name), "second");
    EXPECT_NE(array[0], map.find("1"));
    freeObjectPathArray(array, count);
    // The array held clones, so freeing them leaves the map's own records in place.
    EXPECT_EQ(map.count(), 2);
}

TEST(ObjectPathMap, ExportOfAnEmptyMapIsANullArrayAndZero) {
    ObjectPathMap map;
    int32_t count = 9;
    EXPECT_EQ(map.exportArray(&count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(ObjectPathMap, CopyReplacesTheTargetWithClones) {
    ObjectPathMap source, target;
    source.insert(makeRecord("a", com::Variant("a")));
    source.insert(makeRecord("b", com::Variant("b")));
    target.insert(makeRecord("old", com::Variant("z")));
    target.copyFrom(source);
    EXPECT_EQ(keysOf(target), (std::vector<std::string>{"a", "b"}));
    EXPECT_NE(target.find("a"), source.find("a"));
    // If the target shared its records with the source, the name read next would be gone.
    source.clear();
    EXPECT_EQ(com::bstrView(target.find("b")->Name), "b");
}

TEST(ObjectPathMap, AnIdWithoutTextFreesTheRecordAndThrows) {
    ObjectPathMap map;
    OBJECTPATH* record = makeRecord("x", com::Variant());
    record->ID.vt = com::VT_ERROR;  // an error value has no text form
    record->ID.scode = com::E_FAIL;
    // The record belongs to the map even when its ID cannot be turned into a key: it is freed
    // before the exception leaves insert and must not be used afterwards.
    EXPECT_THROW(map.insert(record), com::OleException);
    EXPECT_TRUE(map.empty());
}
