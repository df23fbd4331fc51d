#pragma once
// A field value as it is stored: Null, a whole number, a real number, text or bytes. What the
// number means (Yes/No, Currency, Date/Time, ...) comes from the field it belongs to.
#include "torvekdao_export.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace dao {

class TORVEKDAO_EXPORT Value {
public:
    enum class Kind : uint8_t { Null, Integer, Real, Text, Blob };

    Value() = default;
    static Value integer(int64_t v) { Value x; x.data_ = v; return x; }
    static Value real(double v) { Value x; x.data_ = v; return x; }
    static Value text(std::string v) { Value x; x.data_ = std::move(v); return x; }
    static Value blob(std::vector<uint8_t> v) { Value x; x.data_ = std::move(v); return x; }
    // Yes/No as Jet stores it: -1 for Yes, 0 for No.
    static Value boolean(bool v) { return integer(v ? -1 : 0); }
    // A currency amount given in ten-thousandths. Amounts whose stored number would not give back
    // the same ten-thousandths are refused with kOverflow.
    static Value currency(int64_t tenThousandths);

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    int64_t asInteger() const;           // numbers converted; text parsed; Null 0
    double asReal() const;               // numbers converted; text parsed; Null 0
    std::string asText() const;          // numbers in the "C" form; Null ""
    const std::vector<uint8_t>& asBlob() const;  // empty unless the value holds bytes
    // The text held, read in place; null unless the value holds text.
    const std::string* textData() const { return std::get_if<std::string>(&data_); }
    int64_t asCurrency() const;          // the stored amount back in ten-thousandths

    bool operator==(const Value& o) const { return data_ == o.data_; }

private:
    std::variant<std::monostate, int64_t, double, std::string, std::vector<uint8_t>> data_;
};

// The largest currency amount, in ten-thousandths, that is stored exactly.
inline constexpr int64_t kCurrencyLimit = int64_t(1) << 50;

}  // namespace dao
