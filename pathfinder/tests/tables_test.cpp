// The engine's tables: route conditions into condition bytes, the path search's codes into the
// engine's error codes, and the names between questions, route nodes and answers.
#include "pathcore/path_error.h"
#include "pathfinder/path_error_map.h"
#include "pathfinder/path_finder_engine.h"
#include "pathfinder/route_answer.h"
#include "pathfinder/route_conditions.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace pathfinder;

// Reads back the byte that storePathCondition should have written for a condition. Four conditions
// own a whole byte; Rest owns only the low nibble of nibbles, so it is masked to compare directly
// with a row's stored value.
uint8_t byteOf(const TKPathCond& c, RouteCondition which) {
    switch (which) {
    case RouteCondition::Public: return c.roadMode;
    case RouteCondition::Highway: return c.highwayMode;
    case RouteCondition::Ferry: return c.ferryMode;
    case RouteCondition::Hier: return c.hierarchyMode;
    case RouteCondition::Rest: return static_cast<uint8_t>(c.nibbles & 0x0F);
    }
    // Reached only by a value outside the five cases. No row expects 0xFF, so a condition without
    // a case here fails its comparison.
    return 0xFF;
}

// An unreadable value and an out-of-range one are separate cases: Ferry stores 3 for nullopt but 0
// for 0, 3 or -1, so the two fallbacks cannot be merged.
TEST(ConditionTable, EveryValueOfEveryConditionAndTheFallbacks) {
    constexpr std::nullopt_t fails = std::nullopt;
    struct Row {
        RouteCondition which;
        std::optional<int32_t> value;
        uint8_t stored;
    } rows[] = {
        {RouteCondition::Public, 1, 0},  {RouteCondition::Public, 2, 1},   {RouteCondition::Public, 3, 2},
        {RouteCondition::Public, 4, 3},  {RouteCondition::Public, fails, 0},
        {RouteCondition::Highway, 1, 0}, {RouteCondition::Highway, 2, 1},  {RouteCondition::Highway, 3, 3},
        {RouteCondition::Highway, fails, 0},
        {RouteCondition::Ferry, 1, 3},   {RouteCondition::Ferry, 2, 0},    {RouteCondition::Ferry, fails, 3},
        {RouteCondition::Hier, 1, 1},    {RouteCondition::Hier, 2, 2},     {RouteCondition::Hier, 3, 0},
        {RouteCondition::Hier, fails, 0},
        {RouteCondition::Rest, 1, 2},    {RouteCondition::Rest, 2, 0},     {RouteCondition::Rest, fails, 0},
        // Outside the enumerations (a missing value reads as 0): the route's default, 0.
        {RouteCondition::Public, 0, 0},  {RouteCondition::Public, 5, 0},   {RouteCondition::Highway, 4, 0},
        {RouteCondition::Ferry, 0, 0},   {RouteCondition::Ferry, 3, 0},    {RouteCondition::Ferry, -1, 0},
        {RouteCondition::Hier, 4, 0},    {RouteCondition::Rest, 3, 0},     {RouteCondition::Rest, 0, 0},
    };
    for (const Row& r : rows) {
        TKPathCond c;
        // Start from bytes that no row stores, so that every row must write.
        c.roadMode = c.highwayMode = c.ferryMode = c.hierarchyMode = 9;
        // The low nibble 9 must be replaced and the high nibble 5 kept: Rest = 1 turns 0x59 into
        // 0x52, which byteOf reads as 2.
        c.nibbles = 0x59;
        storePathCondition(c, r.which, r.value);
        EXPECT_EQ(byteOf(c, r.which), r.stored)
            << conditionName(r.which) << " = " << (r.value ? std::to_string(*r.value) : "unreadable");
        if (r.which == RouteCondition::Rest) {
            EXPECT_EQ(c.nibbles & 0xF0, 0x50) << "the high nibble stays";
        }
        // The test never assigns roadClass7Mode, so 3 is the value a fresh TKPathCond is expected
        // to hold.
        EXPECT_EQ(c.roadClass7Mode, 3) << "no other byte changes";
    }
}

TEST(ConditionTable, NamesInTheOrderTheyAreRead) {
    std::vector<std::string> names;
    // Comparing whole vectors pins both the order and the number of conditions.
    for (RouteCondition c : kRouteConditions) names.push_back(conditionName(c));
    EXPECT_EQ(names, (std::vector<std::string>{"Public", "Highway", "Ferry", "Hier", "Rest"}));
}

TEST(ErrorTable, AllRowsAndCodesNotListed) {
    // Bare numbers on both sides keep the expectations fixed if a constant is renumbered. The
    // inputs come in runs with gaps, while the results run on without one: -1 gives 8 and 16 gives
    // 9.
    const std::pair<int32_t, int32_t> rows[] = {
        {0, 0},    {-8, 1},   {-7, 2},   {-6, 3},   {-5, 4},   {-4, 5},   {-3, 6},   {-2, 7},
        {-1, 8},   {16, 9},   {17, 10},  {18, 11},  {19, 12},  {32, 13},  {33, 14},  {34, 15},
        {35, 16},  {36, 17},  {48, 18},  {49, 19},  {50, 20},  {51, 21},  {52, 22},
    };
    for (auto [from, to] : rows) EXPECT_EQ(MapPathError(from), to) << from;
    // Mostly the neighbours of each run, such as 15 and 20 around 16 to 19, plus the int32_t
    // limits. An unlisted code comes back as no error, so a new search code needs its own row to
    // be reported.
    for (int32_t other : {-9, 1, 15, 20, 31, 37, 47, 53, 1000, INT32_MIN, INT32_MAX})
        EXPECT_EQ(MapPathError(other), PATHERROR_NOERROR) << other;
    // The named codes of both sides agree with the table.
    EXPECT_EQ(MapPathError(RNOSTART), PATHERROR_RNOSTART);
    EXPECT_EQ(MapPathError(CSHORTNODE), PATHERROR_CSHORTNODE);
}

// Each unsupported character becomes one question mark, not one per byte: the four-byte emoji
// gives "A?B". The split literals stop a hex escape from swallowing the letter after it, and the
// explicit length 3 carries the NUL into the string.
TEST(Names, QuestionNamesKeepWhatShiftJisHoldsAndNeverShrink) {
    const std::pair<std::string, std::string> rows[] = {
        {"", ""},
        {"Tokyo Station", "Tokyo Station"},
        {"東京駅 ｶﾅ ①", "東京駅 ｶﾅ ①"},
        {"A\xF0\x9F\x98\x80" "B", "A?B"},         // an emoji
        {"ma\xC3\xB1" "ana", "ma?ana"},           // n with tilde
        {std::string("a\0b", 3), "a?b"},          // a NUL would cut the name
        {"bad \xFF byte", "bad ? byte"},          // not UTF-8
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(routeNodeName(in), out) << in;
}

TEST(Names, AnswerNamesAreUtf8AndMapTextIsReadAsShiftJis) {
    EXPECT_EQ(answerName(nullptr), "");
    EXPECT_EQ(answerName(""), "");
    EXPECT_EQ(answerName("横浜"), "横浜");
    // "横浜" and half-width "ｶ" as the map data stores them.
    EXPECT_EQ(answerName("\x89\xA1\x95\x6C"), "横浜");
    // 0xB6, like the 0x89 above, cannot begin a UTF-8 character, so these bytes are readable only
    // as Shift-JIS.
    EXPECT_EQ(answerName("\xB6"), "ｶ");
}

}  // namespace
