// The list's rows without a database: the code page comparison of names and the header sort's
// order, equal keys coming out reversed at each sort.
#include "recgrid/views/list_rows.h"

#include "platform/text/cp932.h"

#include <gtest/gtest.h>

namespace {

using recgrid::ListRows;

std::string sj(const char* utf8) { return *text::utf8ToCp932(utf8); }

TEST(CompareCp932, OrdersByCharacterCodes) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"abc", "abc", 0},
        {"ab", "abc", -1},          // a prefix comes first
        {"B", "a", -1},             // bytes, not letters
        {"ｱ", "あ", -1},            // half-width kana 0xB1 against 0x82A0, not its lead byte 0x82
        {"z", "ｱ", -1},
        {"あい", "あう", -1},
        {"東京", "大阪", 1},        // 0x938C against 0x91E5
    };
    for (const Case& c : cases) {
        const int got = recgrid::compareCp932(sj(c.a), sj(c.b));
        EXPECT_EQ((got > 0) - (got < 0), c.expected) << c.a << " / " << c.b;
        const int back = recgrid::compareCp932(sj(c.b), sj(c.a));
        EXPECT_EQ((back > 0) - (back < 0), -c.expected) << c.b << " / " << c.a;
    }
}

ListRows rowsOf(std::initializer_list<std::pair<const char*, bool>> items) {
    ListRows rows;
    int32_t id = 1;
    for (const auto& [name, locked] : items) rows.append(1, id++, 12, name, locked);
    return rows;
}

TEST(SortRows, NamesAscendingThenDescendingWithEqualNamesReversedEachTime) {
    ListRows rows = rowsOf({{"b", false}, {"ｱ", false}, {"a", true}, {"b", true}, {"あ", false}});
    recgrid::sortRows(rows, 1, true);
    EXPECT_EQ(rows.id, (std::vector<int32_t>{3, 4, 1, 2, 5})) << "a, b(4), b(1), ｱ, あ";
    EXPECT_EQ(rows.lock, (std::vector<uint8_t>{1, 1, 0, 0, 0})) << "the lists move together";
    recgrid::sortRows(rows, 1, false);
    EXPECT_EQ(rows.id, (std::vector<int32_t>{5, 2, 1, 4, 3}));
}

TEST(SortRows, LockMarksAsBytes) {
    ListRows rows = rowsOf({{"x", true}, {"y", false}, {"z", true}, {"w", false}});
    recgrid::sortRows(rows, 2, true);
    EXPECT_EQ(rows.id, (std::vector<int32_t>{4, 2, 3, 1}));
    recgrid::sortRows(rows, 2, false);
    EXPECT_EQ(rows.id, (std::vector<int32_t>{1, 3, 2, 4}));
}

TEST(SortRows, AnotherColumnLeavesTheRows) {
    ListRows rows = rowsOf({{"b", false}, {"a", false}});
    recgrid::sortRows(rows, 3, true);
    EXPECT_EQ(rows.id, (std::vector<int32_t>{1, 2}));
}

}  // namespace
