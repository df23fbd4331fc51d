#include "navpilot/core/map_matcher.h"

#include <gtest/gtest.h>

#include <vector>

namespace navpilot {
namespace {

// Hands out the candidates it is given for the next step, as a road or route matcher would.
class ScriptedMatcher : public CMapMatcher {
public:
    std::vector<CMatchCandidate> next;
    std::size_t historySize() const { return history.size(); }
    const std::vector<CMatchCandidate>& historyAt(std::size_t i) const { return history[i]; }

protected:
    void CollectCandidates(CTrackPoint) override { candidates = next; }
};

CMatchCandidate segment(int32_t id, CNaviPoint a, CNaviPoint b, int32_t traffic = 0) {
    CMatchCandidate c;
    c.segmentStart = a;
    c.segmentEnd = b;
    c.trafficDirection = traffic;
    c.objectIndex = id;
    return c;
}

CTrackPoint fixAt(int32_t x, int32_t y, int16_t direction) {
    CTrackPoint f;
    f.x = x;
    f.y = y;
    f.direction = direction;
    return f;
}

struct Expected {
    int32_t id;
    int32_t score;
    int32_t reversed;
    CNaviPoint matched;
};

struct MatchCase {
    const char* what;
    std::vector<std::vector<CMatchCandidate>> earlierSteps;  // each matched at earlierFix, then ended
    CTrackPoint earlierFix;
    std::vector<CMatchCandidate> candidates;
    CTrackPoint fix;
    std::vector<Expected> expected;  // best first
};

// Scores: direction penalty (0 along the allowed direction, 1000 against it) + 1000 for a segment
// unrelated to the previous best + the distance to the segment + 1000.
TEST(MapMatcher, ScoresCandidates) {
    const CNaviPoint o{0, 0}, n{0, 1000};
    const std::vector<MatchCase> cases = {
        {"one-way against travel: a penalty of 999, removed", {}, {}, {segment(1, o, n, 1)}, fixAt(10, 500, 180), {}},
        {"the same segment open only the other way: no penalty, kept",
         {},
         {},
         {segment(1, o, n, 2)},
         fixAt(10, 500, 180),
         {{1, 1010, 1, {0, 500}}}},
        {"every candidate removed",
         {},
         {},
         {segment(1, o, n, 1), segment(2, {100, 0}, {100, 1000}, 1)},
         fixAt(10, 500, 180),
         {}},
        {"a road open both ways driven from B to A: reversed, no penalty",
         {},
         {},
         {segment(1, o, n, 0)},
         fixAt(10, 500, 180),
         {{1, 1010, 1, {0, 500}}}},
        {"a penalty of 150 keeps, 151 drops",
         {},
         {},
         {segment(1, o, {5108, 10000}, 1), segment(2, o, {5154, 10000}, 1)},
         fixAt(0, 0, 0),
         {{1, 150 + 1000, 0, {0, 0}}}},
        // Its matched point comes from the truncated x of a steep line: (0, 0), 500 units away.
        {"a road open both ways close to north-south is compared as a line",
         {},
         {},
         {segment(1, o, {-1, 100000}, 0)},
         fixAt(0, 500, 0),
         {{1, 0 + 500 + 1000, 0, {0, 0}}}},
        {"a fix on a segment: the other penalties plus 1000",
         {},
         {},
         {segment(1, o, {1000, 1000}, 0)},
         fixAt(400, 400, 45),
         {{1, 1000, 0, {400, 400}}}},
        {"first step: no related-road penalty (the nearer segment wins)",
         {},
         {},
         {segment(1, o, n), segment(2, {5000, 0}, {5000, 1000})},
         fixAt(2600, 800, 0),
         {{2, 2400 + 1000, 0, {5000, 800}}, {1, 2600 + 1000, 0, {0, 800}}}},
        {"after a step on segment 1 northward, segment 2 is unrelated and costs 1000",
         {{segment(1, o, n), segment(2, {5000, 0}, {5000, 1000})}},
         fixAt(100, 500, 0),
         {segment(1, o, n), segment(2, {5000, 0}, {5000, 1000})},
         fixAt(2600, 800, 0),
         {{1, 2600 + 1000, 0, {0, 800}}, {2, 1000 + 2400 + 1000, 0, {5000, 800}}}},
        {"a segment touching the end driven toward (within 2 units) is related",
         {{segment(1, o, n)}},
         fixAt(0, 500, 0),
         {segment(3, {2, 1002}, {2, 1500}), segment(4, {3, 1000}, {3, 1500}), segment(5, {0, 1100}, {0, -2})},
         fixAt(0, 1000, 0),
         // 3: related, 2.8 units away. 4: 3 units from the end, unrelated. 5: touches the end
         // behind only, unrelated, and runs against travel on a road open both ways (no penalty).
         {{3, 2 + 1000, 0, {2, 1002}}, {5, 1000 + 0 + 1000, 1, {0, 1000}}, {4, 1000 + 3 + 1000, 0, {3, 1000}}}},
        // A segment holds a car driven on past its end at that end; one driven farther than 150
        // units on is on another road, or on none.
        {"150 units past either end of a segment keeps it, 151 drops it",
         {},
         {},
         {segment(1, o, n), segment(2, {0, -1000}, {0, 999}), segment(3, {0, 1301}, {0, 2000}),
          segment(4, {0, 2000}, {0, 1300})},
         fixAt(0, 1150, 0),
         {{1, 0 + 150 + 1000, 0, {0, 1000}}, {4, 0 + 150 + 1000, 1, {0, 1300}}}},
        {"driven against the segment: its start is the end driven toward",
         {{segment(1, o, n, 2)}},
         fixAt(0, 500, 180),
         {segment(6, {1, -500}, {1, 1}), segment(7, {0, 100}, {0, 1500})},
         fixAt(0, 0, 180),
         {{6, 1 + 1000, 1, {1, 0}}, {7, 1000 + 100 + 1000, 1, {0, 100}}}},
        {"after a step that found nothing: no penalty",
         {{segment(1, o, n, 1)}},
         fixAt(0, 500, 180),
         {segment(2, {5000, 0}, {5000, 1000})},
         fixAt(4000, 500, 0),
         {{2, 1000 + 1000, 0, {5000, 500}}}},
        {"equal scores keep the order they were collected in",
         {},
         {},
         {segment(8, {-100, 0}, {-100, 1000}), segment(9, {100, 0}, {100, 1000}), segment(10, {-100, 0}, {-100, 1000})},
         fixAt(0, 500, 0),
         {{8, 1100, 0, {-100, 500}}, {9, 1100, 0, {100, 500}}, {10, 1100, 0, {-100, 500}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedMatcher matcher;
        for (const auto& step : c.earlierSteps) {
            matcher.next = step;
            ASSERT_TRUE(matcher.Match(c.earlierFix));
            matcher.Update();
        }
        matcher.next = c.candidates;
        ASSERT_TRUE(matcher.MatchPosition(c.fix));
        ASSERT_EQ(matcher.GetCandidateCount(), static_cast<int32_t>(c.expected.size()));
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "candidate " << i);
            const CMatchCandidate& got = matcher.GetCandidate(static_cast<int32_t>(i));
            EXPECT_EQ(got.objectIndex, c.expected[i].id);
            EXPECT_EQ(got.score, c.expected[i].score);
            EXPECT_EQ(got.reversed, c.expected[i].reversed);
            EXPECT_EQ(got.matchedPoint.x, c.expected[i].matched.x);
            EXPECT_EQ(got.matchedPoint.y, c.expected[i].matched.y);
        }
    }
}

TEST(MapMatcher, HistoryKeepsTheLastTenStepsIncludingEmptyOnes) {
    ScriptedMatcher matcher;
    for (int step = 0; step < 11; ++step) {
        // Step k has k % 3 candidates, so the lists tell the steps apart.
        matcher.next.clear();
        for (int i = 0; i < step % 3; ++i) matcher.next.push_back(segment(step, {0, 0}, {0, 1000}));
        matcher.Match(fixAt(0, 500, 0));
        EXPECT_EQ(matcher.GetCandidateCount(), step % 3);
        matcher.UpdateCandidates();
        EXPECT_EQ(matcher.GetCandidateCount(), 0);  // emptied by the end of the step
    }
    ASSERT_EQ(matcher.historySize(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        const int step = static_cast<int>(i) + 1;  // step 0 has gone
        ASSERT_EQ(matcher.historyAt(i).size(), static_cast<std::size_t>(step % 3));
        if (!matcher.historyAt(i).empty()) {
            EXPECT_EQ(matcher.historyAt(i).front().objectIndex, step);
        }
    }
}

struct FootCase {
    const char* what;
    CNaviPoint p, a, b, expected;
};

TEST(NearestPointOnSegment, FootHeldWithinTheSegment) {
    const FootCase cases[] = {
        {"vertical: keeps the fix's y", {50, 300}, {0, 0}, {0, 1000}, {0, 300}},
        {"vertical: y held to the end", {50, 1500}, {0, 0}, {0, 1000}, {0, 1000}},
        {"vertical, drawn downward: y held to the lower end", {50, -20}, {0, 1000}, {0, 0}, {0, 0}},
        {"horizontal: keeps the fix's x", {300, 50}, {0, 0}, {1000, 0}, {300, 0}},
        {"horizontal: x held to the end", {1500, 50}, {0, 0}, {1000, 0}, {1000, 0}},
        {"one point: the point", {70, 80}, {5, 5}, {5, 5}, {5, 5}},
        {"diagonal: the foot of the perpendicular", {0, 1000}, {0, 0}, {1000, 1000}, {500, 500}},
        {"diagonal: held by x beyond the end", {2000, 2100}, {0, 0}, {1000, 1000}, {1000, 1000}},
        {"steep: y from the truncated x", {5000, 0}, {0, 0}, {1, 1000}, {0, 0}},
        {"x truncated toward zero (2.4)", {1, 4}, {0, 0}, {10, 5}, {2, 1}},
        {"x truncated toward zero (-2.4), not down", {-1, -4}, {0, 0}, {-10, -5}, {-2, -1}},
        {"a foot beyond the 32-bit range is held, not wrapped", {2100000000, 2100000000}, {0, 0}, {1000, 500},
         {1000, 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CNaviPoint got = NearestPointOnSegment(c.p, c.a, c.b);
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
    }
}

}  // namespace
}  // namespace navpilot
