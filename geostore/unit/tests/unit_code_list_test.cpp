/*
 * Exercises CMomUnitCodeList: direct insertion, climbing to ancestors with AddParent and
 * descending to children with AddChild. The codes all start from the point kTokyo, at levels that
 * mask() turns into scale masks, and the resulting list is mostly read head first and compared
 * with codes computed on the side. FakeSource limits which places and levels have data, while a
 * null source admits them all. recordCall serves as the list's callback and can end an operation
 * at a chosen call.
 */
#include "geostore/unit/mom_io.h"
#include "geostore/unit/mom_unit_code.h"

#include "geostore/unit_code.h"

#include "platform/com/com.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

namespace {

// Level 9 gives 0x8000000 and level 13 gives 0x80000000, the top bit, so a level above 13 would
// shift out of the 32 bits.
constexpr uint32_t mask(int level) { return 0x40000u << level; }

const CTKPoint256 kTokyo(128761088, 32836352);

// The result carries one reference, which must go either to a list that accepts the code or to a
// com::Ptr through adopt.
CMomUnitCode* newCode(const CTKUnitCode& code) { return new CMomUnitCode(code); }

std::vector<CTKUnitCode> codesOf(const CMomUnitCodeList& list) {
    std::vector<CTKUnitCode> out;
    for (const CMomUnitCode* c : list.GetCodes()) out.push_back(c->GetUnitCode());
    return out;
}

// A source with data at the levels of `levels`, wherever `holds` says so.
class FakeSource : public CMomIO {
public:
    // Left at 0, the source reports no level at any place, whatever the bounds are.
    uint32_t levels = 0;
    // eastOf is inclusive, westOf and southOf are exclusive; latitude has no lower bound.
    int32_t eastOf = INT32_MIN, westOf = INT32_MAX, southOf = INT32_MAX;
    mutable int asked = 0;
    uint32_t GetExistScale(int32_t longitude, int32_t latitude) override {
        // Counted before the bounds are checked, so questions about places without data count too.
        ++asked;
        const bool inside = longitude >= eastOf && longitude < westOf && latitude < southOf;
        return inside ? levels : 0;
    }
};

TEST(UnitCodeList, AddHeadRefusesCoarseLevelsAndDuplicates) {
    CMomUnitCodeList list;
    // Held by a Ptr because a refused code stays with the caller: the list takes over the
    // reference only when it returns true.
    const com::Ptr<CMomUnitCode> level1 = com::Ptr<CMomUnitCode>::adopt(newCode(CTKUnitCode(kTokyo, 0x80000)));
    EXPECT_FALSE(list.AddHead(level1.get()));
    EXPECT_FALSE(list.AddTail(level1.get()));

    ASSERT_TRUE(list.AddHead(newCode(CTKUnitCode(kTokyo, mask(2)))));
    ASSERT_TRUE(list.AddTail(newCode(CTKUnitCode(kTokyo, mask(9)))));
    // A different object with the same place and scale: duplicates are judged by value, not by
    // pointer.
    const com::Ptr<CMomUnitCode> again = com::Ptr<CMomUnitCode>::adopt(newCode(CTKUnitCode(kTokyo, mask(2))));
    EXPECT_FALSE(list.AddHead(again.get()));
    EXPECT_FALSE(list.AddTail(again.get()));
    EXPECT_FALSE(list.AddHead(nullptr));
    EXPECT_EQ(list.GetCount(), 2);

    auto found = list.Find(again.get());
    ASSERT_TRUE(found);
    // Level 2 went in at the head and level 9 at the tail, so the match is the first element.
    EXPECT_EQ(found.value(), list.GetCodes().begin());
    const com::Ptr<CMomUnitCode> absent = com::Ptr<CMomUnitCode>::adopt(newCode(CTKUnitCode(kTokyo, mask(5))));
    EXPECT_FALSE(list.Find(absent.get()));
}

// Follows the count of one object: 1 when made, 2 with the test's own, 1 after RemoveAll, 2 again
// for the second insertion, 1 once the list's destructor has run. The last Release therefore
// returns 0 only if the list gave back exactly what it took.
TEST(UnitCodeList, GivesBackItsReferences) {
    CMomUnitCode* code = newCode(CTKUnitCode(kTokyo, mask(9)));
    code->AddRef();  // ours; the list takes the first
    {
        CMomUnitCodeList list;
        ASSERT_TRUE(list.AddTail(code));
        list.RemoveAll();
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_EQ(code->AddRef(), 2u);
        ASSERT_TRUE(list.AddTail(code));  // the list's again
    }
    EXPECT_EQ(code->Release(), 0u);
}

struct ParentCase {
    int level;
    std::vector<int> expected;  // levels, head first
};

class UnitCodeListParents : public ::testing::TestWithParam<ParentCase> {};

TEST_P(UnitCodeListParents, AddsAncestorsFourLevelsApartAtTheHead) {
    const ParentCase& c = GetParam();
    const CTKUnitCode start(kTokyo, mask(c.level));
    auto code = com::make<CMomUnitCode>(start);
    CMomUnitCodeList list;
    EXPECT_TRUE(list.AddParent(code.get(), nullptr));
    std::vector<CTKUnitCode> expected;
    for (int level : c.expected) expected.push_back(CTKUnitCode(kTokyo, mask(level)));
    EXPECT_EQ(codesOf(list), expected);
}

// Each step goes up four levels and ends before it would pass level 2. From 13 come 9 and then 5,
// each put at the head, so 5 ends up first; the next would be 1, which the list refuses. From 5
// the first step already gives 1, so nothing is added, yet the call still succeeds.
INSTANTIATE_TEST_SUITE_P(Levels, UnitCodeListParents,
                         ::testing::Values(ParentCase{13, {5, 9}}, ParentCase{9, {5}}, ParentCase{6, {2}},
                                           ParentCase{10, {2, 6}}, ParentCase{5, {}}, ParentCase{2, {}},
                                           ParentCase{0, {}}));

// The gap at level 9 does not end the climb: the source is asked about 9 and then 5, and only 5 is
// listed.
TEST(UnitCodeList, AddParentKeepsOnlyLevelsTheSourceHolds) {
    auto source = com::make<FakeSource>();
    source->levels = mask(5) | mask(13);
    auto code = com::make<CMomUnitCode>(CTKUnitCode(kTokyo, mask(13)));
    CMomUnitCodeList list;
    EXPECT_TRUE(list.AddParent(code.get(), source.get()));
    EXPECT_EQ(codesOf(list), std::vector<CTKUnitCode>{CTKUnitCode(kTokyo, mask(5))});
    EXPECT_EQ(source->asked, 2);
}

// The null source would admit level 5 as well, so its absence shows that the climb ended at level
// 9.
TEST(UnitCodeList, AddParentStopsAtAListedAncestor) {
    auto code = com::make<CMomUnitCode>(CTKUnitCode(kTokyo, mask(13)));
    CMomUnitCodeList list;
    ASSERT_TRUE(list.AddHead(new CMomUnitCode(CTKUnitCode(kTokyo, mask(9)))));
    EXPECT_TRUE(list.AddParent(code.get(), nullptr));
    // Level 9 was there: its ancestors are taken as listed with it.
    EXPECT_EQ(codesOf(list), std::vector<CTKUnitCode>{CTKUnitCode(kTokyo, mask(9))});
}

// Four levels finer means 16 by 16 children. y runs fastest: index 1 is one unit north, index 16
// one unit east, and index 255 the north-east child at (15, 15).
TEST(UnitCodeList, AddChildWithoutSourceAddsEveryChildColumnByColumn) {
    const CTKUnitCode start(kTokyo, mask(9));
    auto code = com::make<CMomUnitCode>(start);
    CMomUnitCodeList list;
    EXPECT_TRUE(list.AddChild(code.get(), nullptr));
    const std::vector<CTKUnitCode> got = codesOf(list);
    ASSERT_EQ(got.size(), 256u);
    const CTKUnitCode first(start.x, start.y, mask(13));
    EXPECT_EQ(got[0], first);
    EXPECT_EQ(got[1], first.opGetMovedCode(0, 1));
    EXPECT_EQ(got[16], first.opGetMovedCode(1, 0));
    EXPECT_EQ(got[255], first.opGetMovedCode(15, 15));
    // Tuples are used because operator< of CTKUnitCode is only a partial order and cannot key a
    // set.
    std::set<std::tuple<int32_t, int32_t>> cells;
    for (const CTKUnitCode& c : got) {
        EXPECT_EQ(c.mask, mask(13));
        // Taking the child's corner back to level 9 must give the starting unit, which shows that
        // no child lies outside it.
        EXPECT_EQ(CTKUnitCode(c.opGetCorner(), mask(9)), start);
        cells.insert({c.x, c.y});
    }
    EXPECT_EQ(cells.size(), 256u);
}

// Children of level 10 would be at level 14, one bit past the top of the mask. Having no finer
// level counts as success, not as failure.
TEST(UnitCodeList, AddChildOfTheFinestLevelsAddsNothing) {
    for (int level = 10; level <= 13; ++level) {
        auto code = com::make<CMomUnitCode>(CTKUnitCode(kTokyo, mask(level)));
        CMomUnitCodeList list;
        EXPECT_TRUE(list.AddChild(code.get(), nullptr)) << level;
        EXPECT_TRUE(list.IsEmpty()) << level;
    }
}

// One question for each of the 256 children, even though none of them is listed.
TEST(UnitCodeList, AddChildWithAnEmptySourceAddsNothing) {
    auto source = com::make<FakeSource>();
    auto code = com::make<CMomUnitCode>(CTKUnitCode(kTokyo, mask(9)));
    CMomUnitCodeList list;
    EXPECT_TRUE(list.AddChild(code.get(), source.get()));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(source->asked, 256);
}

// Data only in the south-west level-9 unit of a level-5 unit: that unit and then, right behind
// it, its own children (the recursion) are listed, each child asked at its own corner.
TEST(UnitCodeList, AddChildDescendsWhereTheSourceHasData) {
    const CTKUnitCode start(kTokyo, mask(5));
    const CTKUnitCode firstChild(start.x, start.y, mask(9));
    const CTKPoint256 corner = firstChild.opGetCorner();
    // The corner of the diagonal neighbour gives the exclusive east and north bounds of
    // firstChild, so the corners of the other 255 level-9 children fall outside them.
    const CTKPoint256 beyond = firstChild.opGetMovedCode(1, 1).opGetCorner();
    auto source = com::make<FakeSource>();
    // With every level bit set, the bounds alone decide what exists.
    source->levels = 0xFFFFFFFFu;
    source->eastOf = corner.x;
    source->westOf = beyond.x;
    source->southOf = beyond.y;
    auto code = com::make<CMomUnitCode>(start);
    CMomUnitCodeList list;
    EXPECT_TRUE(list.AddChild(code.get(), source.get()));
    const std::vector<CTKUnitCode> got = codesOf(list);
    // One level-9 unit and its 256 level-13 children.
    ASSERT_EQ(got.size(), 257u);
    EXPECT_EQ(got[0], firstChild);
    EXPECT_EQ(got[1], CTKUnitCode(start.x, start.y, mask(13)));
    for (size_t i = 1; i < got.size(); ++i) {
        EXPECT_EQ(got[i].mask, mask(13));
        EXPECT_EQ(CTKUnitCode(got[i].opGetCorner(), mask(9)), firstChild);
    }
}

struct Calls {
    std::vector<std::pair<intptr_t, int32_t>> seen;
    int stopAt = 0;  // stop on this call (1-based); 0 never
};

// Nonzero means go on, 0 means stop. The call is recorded before the comparison, so the first call
// compares 1 with stopAt and a stopAt of 0 never matches.
int recordCall(intptr_t param, int32_t count) {
    auto* calls = reinterpret_cast<Calls*>(param);
    calls->seen.emplace_back(param, count);
    return static_cast<int>(calls->seen.size()) != calls->stopAt;
}

// The callback runs before the first insertion, hence the count of 0 and the empty list, for
// AddChild and AddParent alike.
TEST(UnitCodeList, CallbackThatStopsAtOnceLeavesTheListEmpty) {
    auto code = com::make<CMomUnitCode>(CTKUnitCode(kTokyo, mask(9)));
    Calls calls{.seen = {}, .stopAt = 1};
    CMomUnitCodeList list;
    list.m_lParam = reinterpret_cast<intptr_t>(&calls);
    list.m_pfnContinue = &recordCall;
    EXPECT_FALSE(list.AddChild(code.get(), nullptr));
    EXPECT_TRUE(list.IsEmpty());
    ASSERT_EQ(calls.seen.size(), 1u);
    EXPECT_EQ(calls.seen[0].first, list.m_lParam);
    EXPECT_EQ(calls.seen[0].second, 0);

    auto fine = com::make<CMomUnitCode>(CTKUnitCode(kTokyo, mask(13)));
    // Assigning in place keeps the address that m_lParam holds.
    calls = Calls{.seen = {}, .stopAt = 1};
    EXPECT_FALSE(list.AddParent(fine.get(), nullptr));
    EXPECT_TRUE(list.IsEmpty());
}

// A stop inside the recursion ends every level above it; the callback sees the growing count.
TEST(UnitCodeList, CallbackStopInsideTheRecursionEndsTheWholeOperation) {
    const CTKUnitCode start(kTokyo, mask(5));
    auto code = com::make<CMomUnitCode>(start);
    // The callback is asked before each insertion. Calls 1 to 3 see counts 0, 1 and 2 and let in
    // the level-9 unit and two of its children; call 4 sees 3 and stops, leaving three codes.
    Calls calls{.seen = {}, .stopAt = 4};
    CMomUnitCodeList list;
    list.m_lParam = reinterpret_cast<intptr_t>(&calls);
    list.m_pfnContinue = &recordCall;
    EXPECT_FALSE(list.AddChild(code.get(), nullptr));
    const CTKUnitCode level13(start.x, start.y, mask(13));
    EXPECT_EQ(codesOf(list), (std::vector<CTKUnitCode>{CTKUnitCode(start.x, start.y, mask(9)), level13,
                                                       level13.opGetMovedCode(0, 1)}));
    std::vector<int32_t> counts;
    for (auto& [param, count] : calls.seen) counts.push_back(count);
    EXPECT_EQ(counts, (std::vector<int32_t>{0, 1, 2, 3}));
}

// Without a callback the climb from level 13 runs to its end and lists levels 9 and 5.
TEST(UnitCodeList, NullCallbackMeansGoOn) {
    auto code = com::make<CMomUnitCode>(CTKUnitCode(kTokyo, mask(13)));
    CMomUnitCodeList list;
    list.m_pfnContinue = nullptr;
    EXPECT_TRUE(list.AddParent(code.get(), nullptr));
    EXPECT_EQ(list.GetCount(), 2);
}

}  // namespace
