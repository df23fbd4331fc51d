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

// Products at the edge of 64 bits: one just inside (the machine's division), INT64_MIN over -1
// and products just past it (the wide division); halves of odd divisors near the edge round away
// from zero.
TEST(MulDiv, WideProductsAtTheEdgeOf64Bits) {
    const struct { int64_t a, b, c; int32_t result; } cases[] = {
        {INT64_MIN, 1, -1, -1},
        {INT64_MIN / 2, 2, -1, -1},
        {INT64_MIN / 2, 2, INT64_MIN, 1},
        {INT64_MAX, 1, INT64_MAX, 1},
        {INT64_MAX / 2 + 1, 2, INT64_MAX, 1},        // one past INT64_MAX: wide
        {INT64_MAX / 3, 3, INT64_MAX / 3 * 2 + 1, 1},  // a quotient of just under 1.5
        {INT64_MAX / 3, 3, INT64_MAX / 3 * 2, 2},      // 1.5 exactly: away from zero
        {-(INT64_MAX / 3), 3, INT64_MAX / 3 * 2, -2},
        {4611686018427387904, 4, 4611686018427387904, 4},  // 2^64 over 2^62: wide
    };
    for (const auto& c : cases)
        EXPECT_EQ(mulDivWideOrMinusOne(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

// The 64-bit division agrees with the exact one over factors of every size and sign.
TEST(MulDiv, MachineDivisionAgreesWithTheExactOne) {
    uint64_t state = 0x9E3779B97F4A7C15u;
    const auto next = [&] {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 200000; ++i) {
        const auto factor = [&] { return static_cast<int32_t>(next()) >> static_cast<int>(next() % 32); };
        const int32_t a = factor(), b = factor(), c = factor();
        if (c == 0) continue;
        const __int128 exact = geostore::detail::roundedQuotient(static_cast<__int128>(int64_t{a} * b), c);
        const int32_t orMinusOne = geostore::detail::fitsInt32(exact) ? static_cast<int32_t>(exact) : -1;
        ASSERT_EQ(mulDivOrMinusOne(a, b, c), orMinusOne) << a << "*" << b << "/" << c;
        ASSERT_EQ(mulDivWideOrMinusOne(a, b, c), orMinusOne) << a << "*" << b << "/" << c;
        ASSERT_EQ(mulDivLow32(a, b, c), static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned __int128>(exact))))
            << a << "*" << b << "/" << c;
    }
}

}  // namespace
