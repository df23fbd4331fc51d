/*
 * Exercises the functions that allocate directory search restrictions and those that free them,
 * reading the returned records field by field. One helper compares property restrictions, whether
 * built singly or as members of a nested set. Records form a tree: a set takes over the pointers
 * given to it, so one free at the root releases what hangs below. The last two tests make chosen
 * allocations fail, to pin the error raised and who still owns the records.
 */
#include "uicontrols/spotpick/restriction_builders.h"

#include "platform/com/exceptions.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace com;
using namespace dirclient;
using spotdir::restrictionsOf;

// A null BSTR turns into a visible marker, so a failed comparison tells it from an empty string.
std::string text(BSTR s) { return s ? std::string(bstrView(s)) : std::string("<null>"); }

// One property restriction as the builders should have laid it out.
void expectProperty(const RESTRICTION* r, int32_t orValue, const char* name, IS sign, const VARIANT& value,
                    const std::string& what) {
    // A fatal assertion here leaves only this helper; the calling test goes on to its next check.
    ASSERT_NE(r, nullptr) << what;
    EXPECT_EQ(r->RT, spotdir::RT_PR) << what;
    const PROPERTYRESTRICTION& pr = r->PropertyRestriction;
    EXPECT_EQ(pr.OR, orValue) << what;
    EXPECT_EQ(text(pr.Name), name ? name : "<null>") << what;
    EXPECT_EQ(pr.InequalitySign, sign) << what;
    // The tag has to match before the union is read. Values other than VT_I4 and VT_BSTR are
    // compared by tag alone.
    ASSERT_EQ(pr.Value.vt, value.vt) << what;
    if (value.vt == VT_I4) {
        EXPECT_EQ(pr.Value.lVal, value.lVal) << what;
    }
    if (value.vt == VT_BSTR) {
        EXPECT_EQ(pr.Value.bstrVal == nullptr, value.bstrVal == nullptr) << what;
        EXPECT_EQ(text(pr.Value.bstrVal), text(value.bstrVal)) << what;
    }
}

TEST(RestrictionBuilders, PropertyAndAroundFields) {
    struct Case {
        const char* what;
        std::function<RESTRICTION*()> build;
        int32_t orValue;
        const char* name;
        IS sign;
        Variant value;
    };
    Variant nullText;
    nullText.vt = VT_BSTR;
    nullText.bstrVal = nullptr;
    // Flags 1 and 5 are both stored as -1 and flag 0 as 0, so the stored value is not the flag
    // itself. Null text must stay a null pointer, while empty text must become an empty string.
    const std::vector<Case> cases = {
        {"long, or", [] { return NewLongPropertyRestriction(1, "GenreCode", spotdir::IS_GE, 1200); }, -1,
         "GenreCode", spotdir::IS_GE, Variant(int32_t(1200))},
        {"long, and, any non-zero flag is or",
         [] { return NewLongPropertyRestriction(0, "Level", spotdir::IS_LT, -7); }, 0, "Level", spotdir::IS_LT,
         Variant(int32_t(-7))},
        {"long, flag 5", [] { return NewLongPropertyRestriction(5, "Level", spotdir::IS_NE, 0); }, -1, "Level",
         spotdir::IS_NE, Variant(int32_t(0))},
        {"string",
         [] { return NewStringPropertyRestriction(0, "Address", spotdir::IS_CONTAIN, "東京都千代田区"); }, 0,
         "Address", spotdir::IS_CONTAIN, Variant("東京都千代田区")},
        {"string, null text",
         [] { return NewStringPropertyRestriction(1, "ZipCode", spotdir::IS_EQ, nullptr); }, -1, "ZipCode",
         spotdir::IS_EQ, nullText},
        {"string, empty text", [] { return NewStringPropertyRestriction(1, "Name", spotdir::IS_BEGIN, ""); },
         -1, "Name", spotdir::IS_BEGIN, Variant("")},
        {"string, null name", [] { return NewStringPropertyRestriction(0, nullptr, spotdir::IS_MATCH, "x"); },
         0, nullptr, spotdir::IS_MATCH, Variant("x")},
    };
    for (const Case& c : cases) {
        RESTRICTION* r = c.build();
        expectProperty(r, c.orValue, c.name, c.sign, c.value, c.what);
        FreeRestriction(r);
    }

    struct AroundCase {
        int32_t flag, longitude, latitude;
        uint32_t radius;
        int32_t orValue;
    };
    // The longitude works out as 503 * 3600 * 256 = 463564800, still inside int32_t, then / 4 =
    // 115891200. The second case has negative coordinates and a radius with all bits set, which
    // would show a sign change or a narrowing.
    for (const AroundCase& c : {AroundCase{1, 503 * 3600 * 256 / 4, 35 * 3600 * 256, 500, -1},
                                AroundCase{0, -1, -2, 0xFFFFFFFFu, 0}}) {
        RESTRICTION* r = NewAroundRestriction(c.flag, c.longitude, c.latitude, c.radius);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->RT, spotdir::RT_AR);
        EXPECT_EQ(r->AroundRestriction.OR, c.orValue);
        EXPECT_EQ(r->AroundRestriction.Longitude, c.longitude);
        EXPECT_EQ(r->AroundRestriction.Latitude, c.latitude);
        EXPECT_EQ(r->AroundRestriction.Radius, c.radius);
        FreeRestriction(r);
    }
}

TEST(RestrictionBuilders, NestedSetsHoldOneMemberPerValueInOrder) {
    const int32_t codes[] = {101, 205, 309};
    // The first flag belongs to the set and the second to its members: 1, 0 gives OR -1 on the set
    // and 0 on the members. The string set below passes 0, 1, so swapped flags would show.
    RESTRICTION* longs = NewLongPropertyRestrictionSet(1, 0, "PrefCode", spotdir::IS_EQ, 3, codes);
    ASSERT_NE(longs, nullptr);
    EXPECT_EQ(longs->RT, spotdir::RT_RS);
    EXPECT_EQ(longs->RestrictionSet.OR, -1);
    ASSERT_EQ(longs->RestrictionSet.Count, 3);
    for (int i = 0; i < 3; ++i) {
        expectProperty(restrictionsOf(&longs->RestrictionSet)[i], 0, "PrefCode", spotdir::IS_EQ,
                       Variant(codes[i]), "long member " + std::to_string(i));
    }

    // The null in the middle must become a member with a null string. If it were skipped, the
    // count would be 2 and the third text would move up a slot.
    const char* const genres[] = {"駅", nullptr, "公園"};
    RESTRICTION* texts = NewStringPropertyRestrictionSet(0, 1, "Genre", spotdir::IS_BEGIN, 3, genres);
    ASSERT_NE(texts, nullptr);
    EXPECT_EQ(texts->RT, spotdir::RT_RS);
    EXPECT_EQ(texts->RestrictionSet.OR, 0);
    ASSERT_EQ(texts->RestrictionSet.Count, 3);
    Variant nullText;
    nullText.vt = VT_BSTR;
    nullText.bstrVal = nullptr;
    expectProperty(restrictionsOf(&texts->RestrictionSet)[0], -1, "Genre", spotdir::IS_BEGIN, Variant("駅"), "m0");
    expectProperty(restrictionsOf(&texts->RestrictionSet)[1], -1, "Genre", spotdir::IS_BEGIN, nullText, "m1");
    expectProperty(restrictionsOf(&texts->RestrictionSet)[2], -1, "Genre", spotdir::IS_BEGIN, Variant("公園"), "m2");

    // An empty nested set is a record of its own; bad counts and missing values give none.
    RESTRICTION* none = NewLongPropertyRestrictionSet(0, 0, "PrefCode", spotdir::IS_EQ, 0, nullptr);
    // A count of 0 with a null array is valid here, unlike NewRestrictionSet, which returns null
    // for a count of 0.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->RestrictionSet.Count, 0);
    EXPECT_EQ(NewLongPropertyRestrictionSet(0, 0, "PrefCode", spotdir::IS_EQ, -1, codes), nullptr);
    EXPECT_EQ(NewLongPropertyRestrictionSet(0, 0, "PrefCode", spotdir::IS_EQ, 2, nullptr), nullptr);
    EXPECT_EQ(NewStringPropertyRestrictionSet(0, 0, "Genre", spotdir::IS_EQ, 1, nullptr), nullptr);

    // A set of the three, freed with everything below it (the sanitizer build checks every block).
    RESTRICTION* around = NewAroundRestriction(0, 1, 2, 3);
    RESTRICTION* members[] = {longs, texts, none, around};
    // The set stores the four pointers themselves, as the slot comparison below shows, so from
    // here on the members must not be freed one by one.
    RESTRICTIONSET* set = NewRestrictionSet(4, members);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->OR, 0);
    ASSERT_EQ(set->Count, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(restrictionsOf(set)[i], members[i]);
    }
    FreeRestrictionSet(set, 1);
}

TEST(RestrictionBuilders, SetCountsAndFreeFlags) {
    RESTRICTION* one = NewAroundRestriction(0, 0, 0, 1);
    EXPECT_EQ(NewRestrictionSet(0, &one), nullptr);
    EXPECT_EQ(NewRestrictionSet(-1, &one), nullptr);

    // A null member array gives a set of the requested size with null slots, and freeing it has to
    // pass over them.
    RESTRICTIONSET* empty = NewRestrictionSet(2, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Count, 2);
    EXPECT_EQ(restrictionsOf(empty)[0], nullptr);
    EXPECT_EQ(restrictionsOf(empty)[1], nullptr);
    FreeRestrictionSet(empty, 1);

    // Flag 0: the members go, the set record stays (still readable, its slots emptied) for the
    // caller to free.
    RESTRICTIONSET* set = NewRestrictionSet(1, &one);
    // This also frees the record that one points to, so that pointer is dead from here on.
    FreeRestrictionSet(set, 0);
    EXPECT_EQ(set->Count, 1);
    EXPECT_EQ(restrictionsOf(set)[0], nullptr);
    FreeRestrictionSet(set, 0);  // nothing left to free twice
    CoTaskMemFree(set);

    // Only 1 frees the set: any other value behaves as 0.
    RESTRICTIONSET* set2 = NewRestrictionSet(1, nullptr);
    FreeRestrictionSet(set2, 2);
    EXPECT_EQ(set2->Count, 1);
    CoTaskMemFree(set2);

    FreeRestrictionSet(nullptr, 1);
    FreeRestriction(nullptr);
}

// Every allocation of a builder, failed in turn: the out-of-memory error each time, nothing left
// allocated (checked by the sanitizer build), and a complete record once no allocation fails.
TEST(RestrictionBuilders, EachAllocationFailureRaisesOutOfMemoryAndLeaksNothing) {
    const int32_t codes[] = {1, 2, 3};
    const char* const texts[] = {"一", "二", nullptr};
    struct Case {
        const char* what;
        std::function<void()> buildAndFree;
        uint64_t allocations;  // of a successful build
    };
    // Static, so that a lambda without captures can name it.
    static RESTRICTION* const none[1] = {nullptr};
    // The counts add up from the parts: a long restriction takes a record and a name, 2; a string
    // adds its text, 3; null strings take nothing. The long set is 1 + 3 * 2 = 7. The string set
    // is 1 + 3 * 3 - 1 = 9, since its third text is null.
    const std::vector<Case> cases = {
        {"set", [] { FreeRestrictionSet(NewRestrictionSet(1, none), 1); }, 1},
        {"long", [] { FreeRestriction(NewLongPropertyRestriction(1, "Level", spotdir::IS_EQ, 3)); }, 2},
        {"string", [] { FreeRestriction(NewStringPropertyRestriction(1, "Name", spotdir::IS_EQ, "駅")); }, 3},
        {"string, null text and name",
         [] { FreeRestriction(NewStringPropertyRestriction(1, nullptr, spotdir::IS_EQ, nullptr)); }, 1},
        {"around", [] { FreeRestriction(NewAroundRestriction(1, 2, 3, 4)); }, 1},
        {"long set",
         [&] { FreeRestriction(NewLongPropertyRestrictionSet(1, 0, "Pref", spotdir::IS_EQ, 3, codes)); }, 7},
        {"string set",
         [&] { FreeRestriction(NewStringPropertyRestrictionSet(1, 0, "Genre", spotdir::IS_EQ, 3, texts)); }, 9},
    };
    for (const Case& c : cases) {
        // Here at is the number of the allocation to fail. In the long case 1 and 2 throw and a
        // third is never asked for, so the build succeeds and the loop stops with at = 3, one more
        // than the 2 allocations.
        uint64_t at = 1;
        for (;; ++at) {
            AllocationFailure failure(at);
            try {
                c.buildAndFree();
            } catch (const OleException& e) {
                EXPECT_EQ(e.scode(), E_OUTOFMEMORY) << c.what << " allocation " << at;
                EXPECT_TRUE(failure.failed()) << c.what;
                continue;
            }
            // Getting here with the failure already injected would mean that the builder swallowed
            // it and carried on.
            EXPECT_FALSE(failure.failed()) << c.what << ": allocation " << at << " failed unnoticed";
            break;
        }
        EXPECT_EQ(at, c.allocations + 1) << c.what;
    }
}

TEST(RestrictionBuilders, AFailedSetLeavesTheRecordsToTheCaller) {
    RESTRICTION* member = NewAroundRestriction(0, 1, 2, 3);
    {
        // The member was built before this object exists, so allocation 1 is the set's own. The
        // block ends the injection before the checks that follow.
        AllocationFailure failure(1);
        EXPECT_THROW(NewRestrictionSet(1, &member), OleException);
    }
    // If the failed call had released the member, these reads and the free after them would trip
    // the sanitizer build.
    EXPECT_EQ(member->RT, spotdir::RT_AR);
    EXPECT_EQ(member->AroundRestriction.Radius, 3u);
    FreeRestriction(member);
}

}  // namespace
