#pragma once
// Integer arithmetic with the results the map data and the other deliverables were made with:
// 32-bit products and sums that wrap, C truncation toward zero, and the rounding
// multiply-divide of the platform the suite was written for.
#include <cmath>
#include <cstdint>
#include <limits>

namespace geostore {

inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Truncation toward zero to 32 bits. A value that does not fit (or NaN) gives INT32_MIN,
// the "integer indefinite" the processor answers, never undefined behaviour.
inline int32_t truncateToInt32(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// a * b / c rounded half away from zero, in 64 bits; -1 on a zero divisor or when the
// result does not fit 32 bits.
inline int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    const int64_t product = static_cast<int64_t>(a) * b;
    const int64_t divisor = c;
    int64_t q = product / divisor;
    const int64_t r = product % divisor;
    // Round half away from zero: compare twice the remainder with the divisor.
    const int64_t twiceR = r < 0 ? -2 * r : 2 * r;
    const int64_t absDivisor = divisor < 0 ? -divisor : divisor;
    if (twiceR >= absDivisor) q += ((product < 0) != (divisor < 0)) ? -1 : 1;
    if (q > std::numeric_limits<int32_t>::max() || q < std::numeric_limits<int32_t>::min()) return -1;
    return static_cast<int32_t>(q);
}

}  // namespace geostore

namespace geostore {

// MulDiv with 64-bit factors: a * b / c rounded half away from zero, with a 128-bit product;
// -1 on a zero divisor or when the result does not fit 32 bits. Serves the conversions whose
// factors (the real scale times a unit) outgrow 32 bits at the largest scales.
inline int32_t MulDivWide(int64_t a, int64_t b, int64_t c) {
    if (c == 0) return -1;
    const __int128 product = static_cast<__int128>(a) * b;
    __int128 q = product / c;
    const __int128 r = product % c;
    const __int128 twiceR = r < 0 ? -2 * r : 2 * r;
    const __int128 absDivisor = c < 0 ? -static_cast<__int128>(c) : static_cast<__int128>(c);
    if (twiceR >= absDivisor) q += ((product < 0) != (c < 0)) ? -1 : 1;
    if (q > std::numeric_limits<int32_t>::max() || q < std::numeric_limits<int32_t>::min()) return -1;
    return static_cast<int32_t>(q);
}

}  // namespace geostore
