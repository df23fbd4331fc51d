/*
 * Checks the bag of keyed values that travels from one page to the next: what it stores, what its
 * typed getters answer, and how long it holds on to COM objects. Integers, texts and objects go in
 * through their setters or as variants, and come out only through the getter of the same type. The
 * object tests compare reference counts before and after each step, since each stored entry owns
 * one reference and reading adds none.
 */
#include "navpilot/shell/page_transition_data.h"
#include "navpilot/shell/page_keys.h"

#include "platform/com/com.h"
#include "testing/com_references.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using navpilot::CPageTransitionData;

// Adds no methods to IUnknown. The bag deals only in IUnknown pointers, so an interface with its
// own id is enough to make an object whose references can be counted.
struct IProbe : com::IUnknown {
    static constexpr com::IID iid = com::guid("{5E0A3C21-7C1F-4B7B-8E11-3A6E00000001}");
};
class Probe : public com::Object<Probe, IProbe> {};

using torvek_testing::referencesOf;

TEST(PageTransitionData, StoresIntegersTextsAndObjectsAsCopies) {
    auto probe = com::make<Probe>();
    CPageTransitionData bag;
    EXPECT_TRUE(bag.SetLong(navpilot::keys::kSkipBack, 1));
    EXPECT_TRUE(bag.SetString(navpilot::keys::kPageName, "NAVIGATION0"));
    EXPECT_TRUE(bag.SetString(navpilot::keys::kSearchText, "東京駅"));
    EXPECT_TRUE(bag.SetObject(navpilot::keys::kSpotObject, probe.get()));
    EXPECT_EQ(bag.GetLong(navpilot::keys::kSkipBack), 1);
    EXPECT_EQ(bag.GetString(navpilot::keys::kPageName), "NAVIGATION0");
    EXPECT_EQ(bag.GetString(navpilot::keys::kSearchText), "東京駅");
    // The bag answers with an IUnknown pointer, so the probe is cast to the same interface before
    // the addresses are compared.
    EXPECT_EQ(bag.GetObject(navpilot::keys::kSpotObject), static_cast<com::IUnknown*>(probe.get()));
    EXPECT_EQ(bag.GetValue(navpilot::keys::kSkipBack).vt, com::VT_I4);
    EXPECT_EQ(bag.GetValue(navpilot::keys::kPageName).vt, com::VT_BSTR);
    EXPECT_EQ(bag.GetValue(navpilot::keys::kSpotObject).vt, com::VT_UNKNOWN);
    // An absent key answers an empty variant, which is how a caller can tell it from a stored 0 or
    // an empty text.
    EXPECT_EQ(bag.GetValue("DATA.ABSENT").vt, com::VT_EMPTY);

    // A value given through SetValue is copied: changing the caller's variant leaves the bag alone.
    com::Variant text("before");
    bag.SetValue(navpilot::keys::kFilePath, text);
    text = com::Variant("after");
    EXPECT_EQ(bag.GetString(navpilot::keys::kFilePath), "before");
}

// The getters never convert between types: the text "42" gives 0 as a number, the number 42 gives
// an empty text, and the double 42.0 gives 0 and not 42. An absent key answers the same as a wrong
// type.
TEST(PageTransitionData, TypeMismatchesGiveZeroEmptyTextAndNull) {
    auto probe = com::make<Probe>();
    CPageTransitionData bag;
    bag.SetLong("DATA.NUMBER", 42);
    bag.SetString("DATA.TEXT", "42");
    bag.SetObject("DATA.OBJ", probe.get());
    bag.SetValue("DATA.DOUBLE", com::Variant(42.0));
    struct Case {
        const char* key;
        int32_t asLong;
        const char* asString;
        bool isObject;
    } cases[] = {
        {"DATA.NUMBER", 42, "", false}, {"DATA.TEXT", 0, "42", false}, {"DATA.OBJ", 0, "", true},
        {"DATA.DOUBLE", 0, "", false},  {"DATA.ABSENT", 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(bag.GetLong(c.key), c.asLong);
        EXPECT_EQ(bag.GetString(c.key), c.asString);
        EXPECT_EQ(bag.GetObject(c.key) != nullptr, c.isObject);
    }
}

TEST(PageTransitionData, KeysAreCaseSensitive) {
    CPageTransitionData bag;
    bag.SetLong("SYSTEM.SKIPBACK", 1);
    bag.SetLong("system.skipback", 0);
    EXPECT_EQ(bag.GetLong("SYSTEM.SKIPBACK"), 1);
    EXPECT_EQ(bag.GetLong("system.skipback"), 0);
    // The lower-case entry holds 0, which is also what a missing key would give, so only the count
    // proves that two separate entries exist.
    EXPECT_EQ(bag.Count(), 2u);
    EXPECT_FALSE(bag.Has("System.SkipBack"));
}

TEST(PageTransitionData, ReplacingAValueReleasesTheOldObject) {
    auto first = com::make<Probe>();
    auto second = com::make<Probe>();
    // The starting count is measured, not assumed to be 1, and the later checks are offsets from
    // it.
    const uint32_t before = referencesOf(first.get());
    CPageTransitionData bag;
    bag.SetObject(navpilot::keys::kRouteContainer, first.get());
    EXPECT_EQ(referencesOf(first.get()), before + 1);
    bag.SetObject(navpilot::keys::kRouteContainer, second.get());
    EXPECT_EQ(referencesOf(first.get()), before);
    EXPECT_EQ(bag.GetObject(navpilot::keys::kRouteContainer), static_cast<com::IUnknown*>(second.get()));
    // Reading borrows: no reference is added.
    const uint32_t held = referencesOf(second.get());
    bag.GetObject(navpilot::keys::kRouteContainer);
    EXPECT_EQ(referencesOf(second.get()), held);
    // An integer over an object releases it too.
    bag.SetLong(navpilot::keys::kRouteContainer, 5);
    EXPECT_EQ(referencesOf(second.get()), held - 1);
}

TEST(PageTransitionData, ADestroyedBagReleasesExactlyItsOneReference) {
    auto probe = com::make<Probe>();
    const uint32_t before = referencesOf(probe.get());
    {
        auto bag = std::make_unique<CPageTransitionData>();
        bag->SetObject(navpilot::keys::kSpotObject, probe.get());
        // The same object under a second key takes a second reference, because the bag counts by
        // entry and not by object. Storing null under that key afterwards gives just that one
        // back.
        bag->SetObject(navpilot::keys::kObject, probe.get());
        EXPECT_EQ(referencesOf(probe.get()), before + 2);
        bag->SetObject(navpilot::keys::kObject, nullptr);
        EXPECT_EQ(referencesOf(probe.get()), before + 1);
    }
    EXPECT_EQ(referencesOf(probe.get()), before);
}

TEST(PageTransitionData, CopyFromAddsIndependentCopies) {
    auto probe = com::make<Probe>();
    const uint32_t before = referencesOf(probe.get());
    CPageTransitionData source;
    source.SetLong(navpilot::keys::kGroup1Select, 3);
    source.SetString(navpilot::keys::kErrorText, "失敗");
    source.SetObject(navpilot::keys::kObject, probe.get());
    CPageTransitionData copy;
    copy.SetLong(navpilot::keys::kDataType, 7);
    copy.CopyFrom(source);
    // Three entries arrive from the source and the one already present stays, which makes 4.
    // CopyFrom merges into the bag and does not clear it first.
    EXPECT_EQ(copy.Count(), 4u);
    EXPECT_EQ(copy.GetLong(navpilot::keys::kDataType), 7);
    EXPECT_EQ(copy.GetString(navpilot::keys::kErrorText), "失敗");
    EXPECT_EQ(referencesOf(probe.get()), before + 2);
    source.SetLong(navpilot::keys::kGroup1Select, 9);
    EXPECT_EQ(copy.GetLong(navpilot::keys::kGroup1Select), 3);
    // Copying a bag onto itself must leave it intact; an implementation that emptied the target
    // first would lose the source with it.
    copy.CopyFrom(copy);
    EXPECT_EQ(copy.Count(), 4u);
}

}  // namespace
