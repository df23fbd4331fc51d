/*
 * Checks the small value types that carry leg results: the folding of per-leg codes into one
 * answer, deep copies, and a code list that drops repeats. The tests build the objects directly
 * and need no map or work buffer. They share no state and can run in any order.
 */
#include "pathcore/path_error.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PathError, FoldingOfLegCodes) {
    struct Case {
        std::vector<int> codes;
        int folded;
    };
    // No legs fold to -1, and 0 and -5 both count as success. A single failed leg gives its own
    // code, several legs that all failed give -7, and a mix such as {33, 0, -5} gives -6.
    for (const Case& c : std::vector<Case>{{{}, -1},
                                           {{0, -5, 0}, 0},
                                           {{0, 19}, -6},
                                           {{32}, 32},
                                           {{18, 19}, -7},
                                           {{-5}, 0},
                                           {{33, 0, -5}, -6}}) {
        const TKPathError e(static_cast<int>(c.codes.size()), c.codes.data());
        EXPECT_EQ(e.opGetErrorCode(), c.folded) << testing::PrintToString(c.codes);
        EXPECT_EQ(static_cast<int>(e), c.folded);
    }
}

TEST(PathError, CopiesAreDeepAndClearEmpties) {
    const int codes[] = {0, 19};
    TKPathError a(2, codes);
    TKPathError b(a);
    TKPathError c;
    c = a;
    // Cleared after both copies were made, so the 19 still read from b and c shows that neither
    // shares a's array.
    a.Clear();
    EXPECT_EQ(a.opGetCount(), 0);
    EXPECT_EQ(a.opGetErrorCode(), -1);
    ASSERT_EQ(b.opGetCount(), 2);
    EXPECT_EQ(b[1], 19);
    EXPECT_EQ(c[1], 19);
    const TKPathError none(-3, codes);
    EXPECT_EQ(none.opGetCount(), 0);
}

TEST(IntList, AppendSkipsRepeatsAndGrowsBy32) {
    TKIntList l;
    for (int v : {7, 7, 8, 7}) l.append(v);
    ASSERT_EQ(l.getCount(), 3);
    EXPECT_EQ(l.getCapacity(), 32);
    EXPECT_EQ(l.getCode(0), 7);
    EXPECT_EQ(l.getCode(1), 8);
    EXPECT_EQ(l.getCode(2), 7);
    // Neighbouring values differ, so 29 of them, 100 to 128, fill the 32 slots exactly.
    for (int v = 100; l.getCount() < 32; ++v) l.append(v);
    EXPECT_EQ(l.getCapacity(), 32);
    l.append(-1);  // the 33rd value
    EXPECT_EQ(l.getCapacity(), 64);
    EXPECT_EQ(l.getCount(), 33);
    EXPECT_EQ(l.getCode(32), -1);
    EXPECT_EQ(l.getCode(0), 7);
}

TEST(IntList, ClearKeepsSlotsAndEmptyAssignmentEmpties) {
    TKIntList l;
    l.append(1);
    l.append(2);
    l.clear();
    EXPECT_EQ(l.getCount(), 0);
    EXPECT_EQ(l.getCapacity(), 32);
    // 2 was also the last value before clear(), so the repeat check must not look at old slots.
    l.append(2);
    EXPECT_EQ(l.getCount(), 1);
    EXPECT_EQ(l.getCapacity(), 32);
    TKIntList copy(l);
    EXPECT_EQ(copy.getCode(0), 2);
    const TKIntList empty;
    // Unlike clear(), assigning an empty list gives up the slots too.
    l = empty;
    EXPECT_EQ(l.getCount(), 0);
    EXPECT_EQ(l.getCapacity(), 0);
    l = l;
    EXPECT_EQ(l.getCount(), 0);
}

TEST(TransLink, DefaultAndCopy) {
    STransLink a;
    EXPECT_EQ(a.unit.mask, 0u);
    a.unit = CTKUnitCode(5, 6, 0x08000000);
    a.words[STransLink::kTailNode] = 0xFFFF;
    a.measure = 1234;
    const STransLink b = a;
    EXPECT_EQ(b.unit, a.unit);
    EXPECT_EQ(b.words[1], 0xFFFF);
    EXPECT_EQ(b.measure, 1234u);
}

}  // namespace
