#include "geostore/mul_div.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using geostore::mulDivLow32;
using geostore::mulDivOrMinusOne;
using geostore::mulDivWideOrMinusOne;

// Where the result fits, the three agree: rounding half away from zero whatever the signs.
TEST(MulDiv, RoundsHalfAwayFromZero) {
    const struct { int32_t a, b, c, result; } cases[] = {
        {7, 1, 2, 4},   {-7, 1, 2, -4}, {5, 1, 3, 2},   {7, -1, 2, -4}, {-7, -1, 2, 4}, {1, 1, 3, 0},
        {2, 1, 3, 1},   {-2, 1, 3, -1}, {3, 1, -2, -2}, {1000000, 1000000, 1000, 1000000000},
        {21, 2540, 96, 556}, {-1, 1, 2, -1}, {1, 1, -2, -1}, {INT32_MIN, 1, 1, INT32_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mulDivLow32(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
        EXPECT_EQ(mulDivOrMinusOne(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
        EXPECT_EQ(mulDivWideOrMinusOne(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
    }
}

// Where it does not, each answers by the rule its name gives.
TEST(MulDiv, OverflowRules) {
    const struct { int32_t a, b, c, orMinusOne, low32; } cases[] = {
        {INT32_MAX, 2, 1, -1, -2},
        {INT32_MIN, INT32_MIN, 1, -1, 0},
        {INT32_MIN, -1, 1, -1, INT32_MIN},
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {65536, 65536, 1, -1, 0},
        {5, 5, 0, -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mulDivOrMinusOne(c.a, c.b, c.c), c.orMinusOne) << c.a << "*" << c.b << "/" << c.c;
        EXPECT_EQ(mulDivWideOrMinusOne(c.a, c.b, c.c), c.orMinusOne) << c.a << "*" << c.b << "/" << c.c;
        EXPECT_EQ(mulDivLow32(c.a, c.b, c.c), c.low32) << c.a << "*" << c.b << "/" << c.c;
    }
}

// The wide form takes factors beyond 32 bits as long as the quotient fits.
TEST(MulDiv, WideFactors) {
    EXPECT_EQ(mulDivWideOrMinusOne(int64_t{6400000} * 921600, 3, int64_t{6400000} * 256), 10800);
    EXPECT_EQ(mulDivWideOrMinusOne(INT64_MAX, INT64_MAX, INT64_MAX), -1);
    EXPECT_EQ(mulDivWideOrMinusOne(INT64_MAX, 2, INT64_MAX), 2);
    EXPECT_EQ(mulDivWideOrMinusOne(1, 1, 0), -1);
}

}  // namespace
