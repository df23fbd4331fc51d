/*
 * Checks the base map source by calling it directly, without any map data. One test goes through
 * the empty answers, two check the creation date against the real clock and a set one, and the
 * last checks that the code page cannot be changed.
 */
#include "geostore/unit/mom_io.h"

#include "platform/com/com.h"
#include "platform/framework/clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// The base class answers "nothing" everywhere; sources override what they support.
TEST(MomIOBase, AnswersNothing) {
    auto io = com::make<CMomIO>();
    EXPECT_FALSE(io->NowUsing());
    EXPECT_FALSE(io->Init("/nonexistent"));
    EXPECT_EQ(io->Load(CMomIO::AllData, CMomIO::DefaultRaster, 128761088, 32836352, 25000), nullptr);
    EXPECT_TRUE(io->GetArea().IsRectEmpty());
    EXPECT_EQ(io->GetTitle(), nullptr);
    EXPECT_EQ(io->GetPathName(), nullptr);
    // Needed beside the next check, because EXPECT_STRNE treats null and an empty text as
    // different and would let a null pass.
    ASSERT_NE(io->GetCopyright(0, 0, 12500), nullptr);
    EXPECT_STRNE(io->GetCopyright(0, 0, 12500), "");
    EXPECT_EQ(io->GetExistScale(128761088, 32836352), 0u);
    EXPECT_EQ(io->GetExistRaster(), 0);
    EXPECT_EQ(io->SetMonocrome(true), 0);
    EXPECT_FALSE(io->GetMonocrome());
    EXPECT_EQ(io->GetLandName(128761088, 32836352), "");
    CMomLometricPoint org = io->GetMapUnitOrg(128761088, 32836352, 25000);
    CMomLometricSize size = io->GetMapUnitSize(128761088, 32836352, 25000);
    EXPECT_EQ(org.x, 0);
    EXPECT_EQ(org.y, 0);
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
}

TEST(MomIOBase, CreationDateIsNow) {
    auto io = com::make<CMomIO>();
    // Rounded down like the answer itself: with a start at 10.7 s the date may be 10 s, which
    // would fail against an unrounded bound. The upper bound needs no rounding.
    const auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const auto date = io->GetCreationDate();
    const auto after = std::chrono::system_clock::now();
    EXPECT_GE(date, before);
    EXPECT_LE(date, after);
}

TEST(MomIOBase, CreationDateComesFromTheSuitesClock) {
    using namespace std::chrono;
    auto io = com::make<CMomIO>();
    const struct {
        framework::DateTime set;
        // The expected day and time are written out apart from the input, so the test does not
        // repeat the conversion it checks.
        sys_days day;
        seconds time;
    } cases[] = {
        {{2026, 12, 13, 15, 30, 45, 750, 0}, 2026y / 12 / 13, 15h + 30min + 45s},
        // Before the epoch the second is rounded down, not toward zero.
        {{1969, 12, 31, 23, 59, 59, 500, 3}, 1969y / 12 / 31, 23h + 59min + 59s},
    };
    for (const auto& c : cases) {
        // Built anew on each pass and kept alive through the call below. The second case lies half
        // a second before 1970, so rounding toward zero would give midnight of January 1 instead
        // of 23:59:59.
        framework::TestClock clock(framework::timeFromUtc(c.set));
        EXPECT_EQ(io->GetCreationDate(), c.day + c.time);
    }
}

TEST(MomIOBase, CodepageStaysAt932) {
    auto io = com::make<CMomIO>();
    EXPECT_EQ(io->SetCodepage(1252), 932u);
    EXPECT_EQ(io->GetCodepage(), 932u);
}

}  // namespace
