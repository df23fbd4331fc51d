/*
 * Checks the sorted id list with its set operations and counted capacity, and the filter that
 * matches attribute values. Lists are filled through AddList and read back by position from 1, so
 * order and duplicates show in the ids returned. The filter sorts its entries into prefecture
 * codes and attribute ids; a value must satisfy each set that has entries.
 */
#include "poiengine/sd_list.h"

#include <gtest/gtest.h>

#include <vector>

using namespace poiengine;

namespace {

std::vector<uint32_t> idsOf(const CSDList& l) {
    std::vector<uint32_t> out;
    for (int32_t i = 1; i <= l.GetNumOfList(); ++i) out.push_back(l.GetRecordID(i));
    return out;
}

CSDList listOf(std::initializer_list<uint32_t> ids) {
    CSDList l;
    for (uint32_t id : ids) l.AddList(id);
    return l;
}

TEST(CSDList, KeepsIdsSortedWithoutDuplicates) {
    CSDList l = listOf({5, 3, 5, 9});
    EXPECT_EQ((std::vector<uint32_t>{3, 5, 9}), idsOf(l));
    // Positions run from 1 to 3 here. Outside them reading answers 0 and deleting answers
    // kListEmpty, even though the list has entries.
    EXPECT_EQ(0u, l.GetRecordID(0));
    EXPECT_EQ(0u, l.GetRecordID(4));
    EXPECT_EQ(kListEmpty, l.DeleteList(0));
    EXPECT_EQ(kListEmpty, l.DeleteList(4));
    // DeleteList takes a position, not an id, so 2 removes the id 5.
    EXPECT_EQ(kOk, l.DeleteList(2));
    EXPECT_EQ((std::vector<uint32_t>{3, 9}), idsOf(l));
}

TEST(CSDList, GrowsAndShrinksIn32KStepsAsCounted) {
    CSDList l;
    EXPECT_EQ(32768, l.capacityBytes());
    // An id takes 4 bytes, so 8192 of them fill the first 32768 exactly. Even ids leave 1 free to
    // be added later as a new first entry.
    for (uint32_t i = 1; i <= 8192; ++i) ASSERT_EQ(kOk, l.AddList(i * 2));
    EXPECT_EQ(32768, l.capacityBytes());
    ASSERT_EQ(kOk, l.AddList(1));  // the 8193rd id
    EXPECT_EQ(65536, l.capacityBytes());
    ASSERT_EQ(kOk, l.DeleteList(1));
    EXPECT_EQ(65536, l.capacityBytes());  // 8192 ids still fill 32768 bytes
    // With 8191 ids, 32764 bytes are in use, and only now does the capacity drop a step. Growing
    // and shrinking thus switch at different counts.
    ASSERT_EQ(kOk, l.DeleteList(1));
    EXPECT_EQ(8191, l.GetNumOfList());
    EXPECT_EQ(32768, l.capacityBytes());
}

struct SetCase {
    std::vector<uint32_t> into, a, b, orResult, andResult;
};

class ListSetTest : public ::testing::TestWithParam<SetCase> {};

// The target's earlier ids survive both operations: 5 stays in the And result of {1, 4} and {4,
// 0xFFFFFFFE} although neither holds it.
TEST_P(ListSetTest, OrAndAddToTheList) {
    const auto& c = GetParam();
    CSDList a, b, orList, andList;
    for (auto id : c.a) a.AddList(id);
    for (auto id : c.b) b.AddList(id);
    for (auto id : c.into) {
        orList.AddList(id);
        andList.AddList(id);
    }
    EXPECT_EQ(c.orResult, idsOf(orList.Or(a, b)));
    EXPECT_EQ(c.andResult, idsOf(andList.And(a, b)));
}

// The highest ids are included because a merge that used them as an end mark would lose them.
INSTANTIATE_TEST_SUITE_P(Cases, ListSetTest,
                         ::testing::Values(SetCase{{}, {}, {}, {}, {}},
                                           SetCase{{}, {1, 4, 7}, {}, {1, 4, 7}, {}},
                                           SetCase{{}, {1, 4, 7}, {2, 4, 8}, {1, 2, 4, 7, 8}, {4}},
                                           SetCase{{5}, {1, 4}, {4, 0xFFFFFFFE}, {1, 4, 5, 0xFFFFFFFE}, {4, 5}},
                                           SetCase{{}, {0xFFFFFFFF}, {0xFFFFFFFF}, {0xFFFFFFFF}, {0xFFFFFFFF}}));

TEST(CSDList, OrOfLargeListsCountsCapacityAsStepwiseGrowth) {
    CSDList a, b, out;
    for (uint32_t i = 0; i < 6000; ++i) {
        a.AddList(i * 2);
        b.AddList(i * 2 + 1);
    }
    out.Or(a, b);
    EXPECT_EQ(12000, out.GetNumOfList());
    // 12000 ids need 48000 bytes, which rounds up to two steps.
    EXPECT_EQ(65536, out.capacityBytes());
    CSDList copy;
    copy = out;
    EXPECT_EQ(idsOf(out), idsOf(copy));
    EXPECT_EQ(65536, copy.capacityBytes());
}

TEST(CSDSubList, MatchesByPrefectureCode) {
    CSDSubList f;
    ASSERT_EQ(kOk, f.AddList(13u << 24));
    EXPECT_TRUE(f.MatchAttrib((13u << 24) | 0x00100005));
    EXPECT_FALSE(f.MatchAttrib((14u << 24) | 0x00100005));
    EXPECT_FALSE(f.MatchAttrib(0x00100005));
}

TEST(CSDSubList, MatchesByAttributeWithAnyPrefecture) {
    CSDSubList f;
    ASSERT_EQ(kOk, f.AddList(0x40100005));
    EXPECT_TRUE(f.MatchAttrib(0x40100005));
    // The prefecture is ignored when only attribute ids are held, but bit 30 is part of the id,
    // not of the prefecture.
    EXPECT_TRUE(f.MatchAttrib(0x40100005 | (22u << 24)));
    EXPECT_FALSE(f.MatchAttrib(0x00100005));  // not the system attribute
    EXPECT_FALSE(f.MatchAttrib(0x40200005));  // another file's slot
    CSDSubList empty;
    EXPECT_TRUE(empty.MatchAttrib(0x12345678));
}

// Entries within one set are alternatives, while the two sets are combined with and.
TEST(CSDSubList, BothSetsMustMatch) {
    CSDSubList f;
    f.AddList(13u << 24);
    f.AddList(7);
    EXPECT_TRUE(f.MatchAttrib((13u << 24) | 7));
    EXPECT_FALSE(f.MatchAttrib((13u << 24) | 8));
    EXPECT_FALSE(f.MatchAttrib((12u << 24) | 7));
}

TEST(CSDSubList, LimitsAndDeletes) {
    CSDSubList f;
    // Prefecture codes end at 47.
    EXPECT_EQ(kBadArgument, f.AddList(48u << 24));
    EXPECT_EQ(kListEmpty, f.DeleteList(13u << 24));
    EXPECT_EQ(kListEmpty, f.DeleteList(5));
    for (uint32_t code = 1; code <= 47; ++code) ASSERT_EQ(kOk, f.AddList(code << 24));
    // Code 20 is already held, yet the answer is kListFull, so a full set refuses even a
    // duplicate.
    EXPECT_EQ(kListFull, f.AddList(20u << 24));
    EXPECT_EQ(kOk, f.DeleteList(20u << 24));
    // Deleting a missing code succeeds as long as the set has entries; kListEmpty is for an empty
    // one.
    EXPECT_EQ(kOk, f.DeleteList(20u << 24));  // not held: nothing changes
    EXPECT_EQ(46, f.prefectureCount());
    EXPECT_FALSE(f.MatchAttrib(20u << 24));

    for (uint32_t id = 1; id <= 8192; ++id) ASSERT_EQ(kOk, f.AddList(id));
    EXPECT_EQ(kListFull, f.AddList(9000));
    EXPECT_EQ(8192, f.attribCount());
}

}  // namespace
