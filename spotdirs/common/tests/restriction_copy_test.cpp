// Restriction sets built in task memory and copied back as values.
#include "platform/com/exceptions.h"
#include "spotdirs/common/restriction_copy.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace spotdirs;
using spotdir::RESTRICTION;
using spotdir::RESTRICTIONSET;

// Checks that restriction records keep the byte offsets their readers rely on, and that a
// RestrictionList survives the trip through buildRestrictionSet and copyRestrictionSet. The build
// turns values into raw records owned by a RestrictionSetPtr, and the copy turns raw records back
// into values that outlive them. The last test damages built records one field at a time to see
// the copy refuse them, and mends each field before going on, since the same set is used again and
// later released.
TEST(RestrictionRecords, LaidOutAsTheHostsReadThem) {
    // The union starts at the next 8-byte boundary after RT; the pointers right after Count.
    EXPECT_EQ(offsetof(RESTRICTION, PropertyRestriction), 8u);
    EXPECT_EQ(offsetof(RESTRICTIONSET, pRestriction), 8u);
    EXPECT_EQ(offsetof(spotdir::PROPERTYRESTRICTION, Name), 8u);
    // With 8-byte pointers three conditions need at least 8 + 3 * 8 = 32 bytes; the comparison
    // leaves room for padding.
    EXPECT_GE(spotdir::restrictionSetSize(3), 8u + 3 * sizeof(void*));
    // An empty set still takes the whole struct, so its declared members stay inside the
    // allocation.
    EXPECT_EQ(spotdir::restrictionSetSize(0), sizeof(RESTRICTIONSET));
}

TEST(RestrictionRecords, BuildThenCopyGivesTheSameConditions) {
    RestrictionList list;
    list.orFlag = -1;
    list.items = {propertyRestriction("Name", spotdir::IS_CONTAIN, com::Variant("東京")),
                  aroundRestriction(503884800, 128800000, 500, -1),
                  nestedRestriction({propertyRestriction("TK99GenreCode", spotdir::IS_BEGIN, com::Variant("TK01")),
                                     propertyRestriction("PrefCode", spotdir::IS_EQ, com::Variant(int32_t{13}), -1)})};
    RestrictionSetPtr set = buildRestrictionSet(list);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->Count, 3);
    RESTRICTION* const* items = spotdir::restrictionsOf(set.get());
    EXPECT_EQ(items[0]->RT, spotdir::RT_PR);
    EXPECT_EQ(com::bstrView(items[0]->PropertyRestriction.Name), "Name");
    EXPECT_EQ(items[1]->AroundRestriction.Radius, 500u);
    ASSERT_EQ(items[2]->RestrictionSet.Count, 2);
    // Index 1 is PrefCode, the second member of the nested set; its int32_t value arrives in lVal.
    EXPECT_EQ(spotdir::restrictionsOf(&items[2]->RestrictionSet)[1]->PropertyRestriction.Value.lVal, 13);

    RestrictionList copy = copyRestrictionSet(set.get());
    set.reset();  // the copy holds nothing of the records
    EXPECT_EQ(copy.orFlag, -1);
    ASSERT_EQ(copy.items.size(), 3u);
    EXPECT_EQ(copy.items[0].name, "Name");
    EXPECT_EQ(copy.items[0].sign, spotdir::IS_CONTAIN);
    EXPECT_EQ(copy.items[0].value, com::Variant("東京"));
    EXPECT_EQ(copy.items[1].kind, spotdir::RT_AR);
    EXPECT_EQ(copy.items[1].longitude, 503884800);
    EXPECT_EQ(copy.items[1].orFlag, -1);
    ASSERT_EQ(copy.items[2].members.size(), 2u);
    EXPECT_EQ(copy.items[2].members[1].value, com::Variant(int32_t{13}));
}

TEST(RestrictionRecords, MalformedSetsAreRefused) {
    // Turns the thrown exception into its result code, so that each case is one comparison; S_OK
    // means the set was accepted.
    auto refused = [](const RESTRICTIONSET* set) {
        try {
            copyRestrictionSet(set);
        } catch (const com::OleException& e) {
            return e.scode();
        }
        return com::S_OK;
    };
    EXPECT_EQ(refused(nullptr), com::E_INVALIDARG);

    RestrictionSetPtr negative = buildRestrictionSet({});
    negative->Count = -1;
    EXPECT_EQ(refused(negative.get()), com::E_INVALIDARG);
    negative->Count = 0;

    // A null member pointer, and a kind that does not exist.
    RestrictionList one;
    one.items = {propertyRestriction("Name", spotdir::IS_EQ, com::Variant("x"))};
    RestrictionSetPtr set = buildRestrictionSet(one);
    // While the slot is null this is the only pointer to the record, so it must be put back or the
    // record is lost to the set.
    RESTRICTION* kept = spotdir::restrictionsOf(set.get())[0];
    spotdir::restrictionsOf(set.get())[0] = nullptr;
    EXPECT_EQ(refused(set.get()), com::E_INVALIDARG);
    spotdir::restrictionsOf(set.get())[0] = kept;
    kept->RT = static_cast<spotdir::RT>(7);
    EXPECT_EQ(refused(set.get()), com::E_INVALIDARG);
    kept->RT = spotdir::RT_PR;

    // A value that cannot be copied.
    const com::VARTYPE type = kept->PropertyRestriction.Value.vt;
    kept->PropertyRestriction.Value.vt = 0x0FFF;
    EXPECT_EQ(refused(set.get()), com::DISP_E_BADVARTYPE);
    kept->PropertyRestriction.Value.vt = type;

    // Nesting beyond the depth any host builds.
    Restriction deep = propertyRestriction("Name", spotdir::IS_EQ, com::Variant("x"));
    // Wraps kMaxRestrictionDepth + 1 times: a limit of 4 would give five nested sets. Building
    // does not check the depth, only copying does.
    for (int i = 0; i <= kMaxRestrictionDepth; ++i) deep = nestedRestriction({deep});
    RestrictionList tooDeep;
    tooDeep.items = {deep};
    RestrictionSetPtr deepSet = buildRestrictionSet(tooDeep);
    EXPECT_EQ(refused(deepSet.get()), com::E_INVALIDARG);
}
