#pragma once
// Integer arithmetic with the results the map data and the other deliverables were made with:
// 32-bit products and sums that wrap, and C truncation toward zero. The rounding multiply-divide
// is in geostore/mul_div.h.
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

}  // namespace geostore
