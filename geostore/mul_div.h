#pragma once
// Multiply-divide: a * b / c with an exact intermediate product, rounded half away from zero, as
// the platform the suite was written for scales every coordinate and size. The variants differ
// only in what a result that does not fit 32 bits gives, and each name says which; a caller picks
// the rule its data was made with rather than writing another. A zero divisor gives -1 in all.
#include <cstdint>
#include <limits>

namespace geostore {

namespace detail {

// The quotient of product / divisor rounded half away from zero: twice the remainder against the
// divisor decides.
inline __int128 roundedQuotient(__int128 product, __int128 divisor) {
    __int128 q = product / divisor;
    const __int128 r = product % divisor;
    const __int128 twiceR = r < 0 ? -2 * r : 2 * r;
    const __int128 absDivisor = divisor < 0 ? -divisor : divisor;
    if (twiceR >= absDivisor) q += ((product < 0) != (divisor < 0)) ? -1 : 1;
    return q;
}

// The same for a product that fits 64 bits (never INT64_MIN over -1): the common case, and a
// 128-bit division is a library call several times dearer than the machine's own.
inline int64_t roundedQuotient64(int64_t product, int64_t divisor) {
    int64_t q = product / divisor;
    const int64_t r = product % divisor;
    const uint64_t absR = r < 0 ? 0 - static_cast<uint64_t>(r) : static_cast<uint64_t>(r);
    const uint64_t absDivisor = divisor < 0 ? 0 - static_cast<uint64_t>(divisor) : static_cast<uint64_t>(divisor);
    if (absR >= absDivisor - absR) q += ((product < 0) != (divisor < 0)) ? -1 : 1;
    return q;
}

inline bool fitsInt32(__int128 v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

}  // namespace detail

// The platform's own rule: -1 when the result does not fit 32 bits. The lometric and 1/256
// conversions of points and sizes answer this way.
inline int32_t mulDivOrMinusOne(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    const int64_t q = detail::roundedQuotient64(int64_t{a} * b, c);
    return detail::fitsInt32(q) ? static_cast<int32_t>(q) : -1;
}

// The same rule with 64-bit factors, for conversions whose factors (the real scale times a unit)
// outgrow 32 bits at the largest scales.
inline int32_t mulDivWideOrMinusOne(int64_t a, int64_t b, int64_t c) {
    if (c == 0) return -1;
    int64_t product = 0;
    if (!__builtin_mul_overflow(a, b, &product) && !(product == INT64_MIN && c == -1)) {
        const int64_t q = detail::roundedQuotient64(product, c);
        return detail::fitsInt32(q) ? static_cast<int32_t>(q) : -1;
    }
    const __int128 q = detail::roundedQuotient(static_cast<__int128>(a) * b, c);
    return detail::fitsInt32(q) ? static_cast<int32_t>(q) : -1;
}

// The drawing surface's rule: a result that does not fit keeps its low 32 bits, as the device
// mapping of the map objects was made with.
inline int32_t mulDivLow32(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    const int64_t q = detail::roundedQuotient64(int64_t{a} * b, c);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(q)));
}

}  // namespace geostore
