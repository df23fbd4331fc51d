#include "navpilot/core/position_filter.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace navpilot {
namespace {

// Every fix carries its own time, speed and reported direction, so an output shows where each
// field came from.
CTrackPoint filterFixAt(int32_t x, int32_t y, int32_t serial = 0) {
    CTrackPoint f;
    f.x = x;
    f.y = y;
    f.date = 48000 + serial;
    f.time = 1000 * serial;
    f.velocity = static_cast<uint16_t>(10 + serial);
    f.direction = static_cast<int16_t>(300 + serial);
    return f;
}

void expectSameFix(const CTrackPoint& a, const CTrackPoint& b) {
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.date, b.date);
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.velocity, b.velocity);
    EXPECT_EQ(a.direction, b.direction);
}

TEST(PositionFilter, FirstFixAfterConstructionAndAfterResetPassesUnchanged) {
    CPositionFilter filter;
    CTrackPoint out;
    const CTrackPoint first = filterFixAt(1000, 2000, 1);
    ASSERT_TRUE(filter.Process(first, out));
    expectSameFix(out, first);

    // Far from the first and at a sharp angle: without the reset it would be judged.
    const CTrackPoint afterReset = filterFixAt(5000, 1500, 2);
    filter.RequestReset();
    ASSERT_TRUE(filter.Process(afterReset, out));
    expectSameFix(out, afterReset);
}

struct GateCase {
    const char* what;
    CTrackPoint start;
    CTrackPoint next;
    bool passes;
};

// After a start at the first fix, a step due east passes the heading gate (it is compared with
// the zero-length step, whose heading is east) and, its turn from the averagers' origin being a
// right angle, enters holding with the fix as output. A step due north is compared with east and
// dropped. So the result shows whether the step and jump gates let the fix on.
TEST(PositionFilter, StepAndJumpGates) {
    const GateCase cases[] = {
        {"200 units: inside the step gate", filterFixAt(100000, 0, 1), filterFixAt(100200, 0, 2), false},
        {"208 units: past the step gate", filterFixAt(100000, 0, 1), filterFixAt(100208, 0, 2), true},
        {"83091 units north: a jump restarts at the fix", filterFixAt(0, 1000, 1), filterFixAt(0, 1000 + 83091, 2),
         true},
        {"83090 units north: judged, dropped by the heading gate", filterFixAt(0, 1000, 1),
         filterFixAt(0, 1000 + 83090, 2), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPositionFilter filter;
        CTrackPoint out;
        ASSERT_TRUE(filter.Process(c.start, out));
        out = CTrackPoint{};
        EXPECT_EQ(filter.Process(c.next, out), c.passes);
        if (c.passes) {
            expectSameFix(out, c.next);
        } else {
            expectSameFix(out, CTrackPoint{});  // untouched
        }
    }
}

TEST(PositionFilter, StepGateReferenceMovesOnlyWhenPassed) {
    CPositionFilter filter;
    CTrackPoint out;
    ASSERT_TRUE(filter.Process(filterFixAt(100000, 0, 1), out));
    EXPECT_FALSE(filter.Process(filterFixAt(100200, 0, 2), out));  // reference stays at 100000
    // 208 from the first fix, 8 from the dropped one: passes because the reference did not move.
    EXPECT_TRUE(filter.Process(filterFixAt(100208, 0, 3), out));
    EXPECT_EQ(out.x, 100208);
}

TEST(HeadingGate, RightAngleDroppedWhilePointsAdvance) {
    CHeadingGate gate;
    CNaviPoint q;
    gate.Start({0, 0});
    // First step after the start is compared with the zero-length step (east): north is a right
    // angle away.
    EXPECT_FALSE(gate.Filter({0, 500}, q));
    EXPECT_EQ(q.y, 500);
    EXPECT_FALSE(gate.Filter({0, 1000}, q));  // zero-length (east) against north again
    EXPECT_TRUE(gate.Filter({0, 1500}, q));   // north after north
    EXPECT_EQ(gate.P0().y, 1500);
    // A right turn of 90°: dropped, but the gate's points move on to it...
    EXPECT_FALSE(gate.Filter({500, 1500}, q));
    EXPECT_EQ(gate.P1().y, 1500);
    EXPECT_EQ(gate.P2().x, 500);
    EXPECT_EQ(gate.P0().y, 1500);  // the last accepted point stays
    // ...so going on east is compared with the dropped eastward step and passes.
    EXPECT_TRUE(gate.Filter({1000, 1500}, q));
    EXPECT_EQ(gate.P0().x, 1000);
    // A turn of a little less than a right angle passes.
    EXPECT_TRUE(gate.Filter({1010, 2000}, q));
}

TEST(TurnAverager, MeanOverWindowAndMode) {
    CTurnAverager averager(2);
    // From the origin northward: no turn.
    EXPECT_EQ(averager.Update({0, 100}), 2);
    EXPECT_NEAR(averager.Mean(), 0.0, 1e-9);
    // A reversal: a turn of π; mean π/2 is above 80°.
    EXPECT_EQ(averager.Update({0, 50}), 1);
    EXPECT_NEAR(averager.Mean(), kPi / 2, 1e-9);
    // Straight on: the window of two holds π and 0.
    EXPECT_EQ(averager.Update({0, 0}), 1);
    EXPECT_NEAR(averager.Mean(), kPi / 2, 1e-9);
    // The reversal leaves the window.
    EXPECT_EQ(averager.Update({0, -50}), 2);
    EXPECT_NEAR(averager.Mean(), 0.0, 1e-9);
    // A quarter turn to the west: the window holds 0 and π/2.
    EXPECT_EQ(averager.Update({-50, -50}), 2);
    EXPECT_NEAR(averager.Mean(), kPi / 4, 1e-9);
}

TEST(DistanceGate, ThresholdInMetres) {
    CDistanceGate gate(50.0);  // 415.45 map units
    gate.SetReference({0, 0});
    double distance = 0, heading = 0;
    EXPECT_FALSE(gate.Check({0, 415}, &distance, &heading));
    EXPECT_DOUBLE_EQ(distance, 415.0);
    EXPECT_TRUE(gate.Check({0, 416}));
    EXPECT_TRUE(gate.Check({416, 0}, nullptr, &heading));
    EXPECT_NEAR(heading, kPi / 2, 1e-9);  // east
    EXPECT_EQ(gate.Reference().x, 0);     // checking does not move it
}

struct Step {
    CTrackPoint fix;
    // nullopt: dropped. Otherwise the output's point, direction and the fix (by serial) whose
    // date, time and speed it carries.
    std::optional<std::tuple<int32_t, int32_t, int16_t, int32_t>> out;
};

// A drive north along x = 0 in steps of 300 units, then back and forth (the heading wanders),
// on northward in steps of 210 while holding, steady again but still within 50 m of where the
// holding began, then tracking again with one diagonal step off the straight.
TEST(PositionFilter, ScriptedDriveThroughTrackingHoldingWaitingAndTrackingAgain) {
    auto f = [](int serial, int32_t x, int32_t y) { return filterFixAt(x, y, serial); };
    using Out = std::tuple<int32_t, int32_t, int16_t, int32_t>;
    const std::vector<Step> steps = {
        {f(1, 0, 1000), Out{0, 1000, 301, 1}},  // first fix: unchanged (its own direction)
        {f(2, 0, 1300), std::nullopt},          // compared with the zero-length step (east)
        {f(3, 0, 1600), std::nullopt},          // the zero-length step against north
        {f(4, 0, 1900), Out{0, 1900, 0, 4}},    // steady: more than 50 m from the first fix, tracking
        {f(5, 0, 2200), std::nullopt},          // the heading gate started again
        {f(6, 0, 2500), std::nullopt},
        {f(7, 0, 2800), Out{0, 2800, 0, 7}},  // tracking, straight: heading from the last output
        {f(8, 0, 3100), Out{0, 3100, 0, 8}},
        // Back and forth: every reversal dropped by the heading gate, the turns counting all the same.
        {f(9, 0, 2500), std::nullopt},
        {f(10, 0, 2800), std::nullopt},
        {f(11, 0, 2200), std::nullopt},
        {f(12, 0, 2500), std::nullopt},
        {f(13, 0, 1900), std::nullopt},  // the mean turn is now above 80°
        {f(14, 0, 2200), std::nullopt},
        // North again: the step passes, the heading wanders: the last output once more (every field).
        {f(15, 0, 2410), Out{0, 3100, 0, 8}},
        {f(16, 0, 2620), std::nullopt},  // holding
        {f(17, 0, 2830), std::nullopt},
        {f(18, 0, 3040), std::nullopt},
        {f(19, 0, 3250), std::nullopt},
        {f(20, 0, 3460), std::nullopt},       // steady again, but 360 units from where holding began
        {f(21, 0, 3670), Out{0, 3670, 0, 21}},  // 570 units: tracking again
        {f(22, 0, 3880), std::nullopt},         // the heading gate started again
        {f(23, 0, 4090), std::nullopt},
        // The reversals still weigh on the 25-step mean: not straight, so the gate's last point
        // and the heading of its last step (35.5°) rather than the heading from the last output (13.4°).
        {f(24, 150, 4300), Out{150, 4300, 35, 24}},
        {f(25, 300, 4510), Out{300, 4510, 35, 25}},
    };
    CPositionFilter filter;
    CTrackPoint out = filterFixAt(-1, -1, 99);
    CTrackPoint before = out;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "fix at y " << s.fix.y << " (serial " << s.fix.time / 1000 << ")");
        const bool kept = filter.Process(s.fix, out);
        ASSERT_EQ(kept, s.out.has_value());
        if (!kept) {
            expectSameFix(out, before);
            continue;
        }
        const auto [x, y, direction, carried] = *s.out;
        EXPECT_EQ(out.x, x);
        EXPECT_EQ(out.y, y);
        EXPECT_EQ(out.direction, direction);
        const CTrackPoint from = filterFixAt(0, 0, carried);
        EXPECT_EQ(out.date, from.date);
        EXPECT_EQ(out.time, from.time);
        EXPECT_EQ(out.velocity, from.velocity);
        before = out;
    }
}

// The same drive up to tracking again (fix 21), then a step a little east of north: the heading gate,
// started again at fix 21, compares it with a step of no length (east) and lets it pass, its own last
// step then of no length too. The output heads the way the car went from the last output (8°), not
// east: a car driving north would otherwise be matched as one driving east, off its road.
TEST(PositionFilter, TheFirstStepAfterTheGateStartsAgainKeepsTheCarsHeading) {
    std::vector<std::pair<int32_t, int32_t>> drive;
    for (int32_t y = 1000; y <= 3100; y += 300) drive.push_back({0, y});
    for (int32_t y : {2500, 2800, 2200, 2500, 1900, 2200}) drive.push_back({0, y});
    for (int32_t y = 2410; y <= 3670; y += 210) drive.push_back({0, y});
    CPositionFilter filter;
    CTrackPoint out;
    int serial = 0;
    for (const auto& [x, y] : drive) filter.Process(filterFixAt(x, y, ++serial), out);
    ASSERT_EQ(out.y, 3670);  // tracking again
    ASSERT_TRUE(filter.Process(filterFixAt(30, 3880, ++serial), out));
    EXPECT_EQ(out.x, 30);
    EXPECT_EQ(out.y, 3880);
    EXPECT_EQ(out.direction, 8);
}

}  // namespace
}  // namespace navpilot
