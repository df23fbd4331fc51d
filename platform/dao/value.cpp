/*
 * Converts a stored value to the type a caller asks for. Each conversion switches on kind(), which
 * is the variant's index, so Kind and the variant's alternatives must keep the same order. A kind
 * without a conversion gives zero or empty instead of an error; only currency() refuses its input.
 */
#include "platform/dao/value.h"

#include "platform/dao/errors.h"

#include <charconv>
#include <cmath>

namespace dao {

// The amount is kept as a real: 12345 becomes 1.2345, and asCurrency() rounds 1.2345 * 10000 back
// to 12345. The limit is checked first, then that round trip.
Value Value::currency(int64_t tenThousandths) {
    if (tenThousandths > kCurrencyLimit || tenThousandths < -kCurrencyLimit) throw Error(kOverflow);
    const double amount = static_cast<double>(tenThousandths) / 10000.0;
    if (std::llround(amount * 10000.0) != tenThousandths) throw Error(kOverflow);
    return real(amount);
}

// Reals lose their fraction toward zero (-2.9 gives -2). Text is read up to the first character
// that doesn't fit: "12abc" gives 12, while "abc", a leading space or an out-of-range number
// leaves 0.
int64_t Value::asInteger() const {
    switch (kind()) {
    case Kind::Integer: return std::get<int64_t>(data_);
    case Kind::Real: return static_cast<int64_t>(std::get<double>(data_));
    case Kind::Text: {
        const std::string& s = std::get<std::string>(data_);
        int64_t v = 0;
        std::from_chars(s.data(), s.data() + s.size(), v);
        return v;
    }
    default: return 0;
    }
}

double Value::asReal() const {
    switch (kind()) {
    case Kind::Integer: return static_cast<double>(std::get<int64_t>(data_));
    case Kind::Real: return std::get<double>(data_);
    case Kind::Text: {
        const std::string& s = std::get<std::string>(data_);
        double v = 0;
        std::from_chars(s.data(), s.data() + s.size(), v);
        return v;
    }
    default: return 0;
    }
}

std::string Value::asText() const {
    switch (kind()) {
    case Kind::Integer: return std::to_string(std::get<int64_t>(data_));
    case Kind::Real: {
        char buf[64];
        // to_chars writes the shortest digits that read back as the same double, and no
        // terminating zero, so r.ptr marks the end.
        auto r = std::to_chars(buf, buf + sizeof buf, std::get<double>(data_));
        return std::string(buf, r.ptr);
    }
    case Kind::Text: return std::get<std::string>(data_);
    case Kind::Blob: {
        const auto& b = std::get<std::vector<uint8_t>>(data_);
        return std::string(b.begin(), b.end());
    }
    default: return {};
    }
}

const std::vector<uint8_t>& Value::asBlob() const {
    // Static, so the returned reference stays valid when there are no bytes to refer to.
    static const std::vector<uint8_t> empty;
    if (kind() == Kind::Blob) return std::get<std::vector<uint8_t>>(data_);
    return empty;
}

int64_t Value::asCurrency() const {
    // Whole numbers are scaled as integers, without rounding through a double; text "1.5" goes
    // through asReal() and gives 15000.
    if (kind() == Kind::Integer) return std::get<int64_t>(data_) * 10000;
    return std::llround(asReal() * 10000.0);
}

}  // namespace dao
