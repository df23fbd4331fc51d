// Jet's arithmetic and text operators as SQLite functions. SQLite's own operators differ where it
// matters to a caller: 'x' + 'y' is 0 there, 7 / 2 is 3, Null || 'p' is Null, and text that is no
// number counts as 0. The translator writes every such operator as a call of one of these.
#include "platform/dao/database_impl.h"
#include "platform/dao/errors.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace dao::detail {
namespace {

// A failure that the layer turns back into the Jet number it names (sqlite_util.cpp).
void fail(sqlite3_context* ctx, int32_t number, const char* what) {
    const std::string msg = std::string(kJetErrorPrefix) + std::to_string(number) + " " + what;
    sqlite3_result_error(ctx, msg.c_str(), -1);
}

struct Number {
    bool isInteger = true;
    int64_t i = 0;
    double d = 0;
    double real() const { return isInteger ? static_cast<double>(i) : d; }
};

// Text that reads whole as a number, blanks around it allowed, as Jet converts it.
std::optional<Number> parseNumber(const char* text, int size) {
    std::string s(text ? text : "", static_cast<size_t>(size));
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    s = s.substr(first, s.find_last_not_of(" \t") - first + 1);
    Number n;
    char* end = nullptr;
    errno = 0;
    const long long i = std::strtoll(s.c_str(), &end, 10);
    if (end && *end == '\0' && errno == 0) {
        n.i = i;
        return n;
    }
    errno = 0;
    const double d = std::strtod(s.c_str(), &end);
    if (!end || *end != '\0' || s.find_first_of("xXnN") != std::string::npos) return std::nullopt;
    n.isInteger = false;
    n.d = d;
    return n;
}

// The value as a number, or none (and the context failed with 3464) for a text that is no number
// or bytes.
std::optional<Number> numberOf(sqlite3_context* ctx, sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return Number{true, sqlite3_value_int64(v), 0};
    case SQLITE_FLOAT: return Number{false, 0, sqlite3_value_double(v)};
    case SQLITE_TEXT:
        if (auto n = parseNumber(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v)))
            return n;
        break;
    default: break;
    }
    fail(ctx, kTypeMismatch, "type mismatch");
    return std::nullopt;
}

bool anyNull(sqlite3_value** argv, int n) {
    for (int i = 0; i < n; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return true;
    return false;
}

void resultReal(sqlite3_context* ctx, double d) {
    if (!std::isfinite(d)) return fail(ctx, kOverflow, "overflow");
    sqlite3_result_double(ctx, d);
}

template <typename IntOp, typename RealOp>
void arithmetic(sqlite3_context* ctx, sqlite3_value** argv, IntOp intOp, RealOp realOp) {
    if (anyNull(argv, 2)) return sqlite3_result_null(ctx);
    const auto a = numberOf(ctx, argv[0]);
    if (!a) return;
    const auto b = numberOf(ctx, argv[1]);
    if (!b) return;
    if (a->isInteger && b->isInteger) {
        int64_t r = 0;
        if (!intOp(a->i, b->i, &r)) return sqlite3_result_int64(ctx, r);
    }
    resultReal(ctx, realOp(a->real(), b->real()));
}

// Jet's text form of a value: whole numbers plainly, others with up to 15 significant digits.
std::string textForm(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return std::to_string(sqlite3_value_int64(v));
    case SQLITE_FLOAT: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.15G", sqlite3_value_double(v));
        return buf;
    }
    case SQLITE_NULL: return {};
    default: {
        const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
        return std::string(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(v)));
    }
    }
}

// + adds numbers and joins two texts; a text that reads as a number adds to a number.
void jetAdd(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(argv, 2)) return sqlite3_result_null(ctx);
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT && sqlite3_value_type(argv[1]) == SQLITE_TEXT) {
        const std::string out = textForm(argv[0]) + textForm(argv[1]);
        return sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
    }
    arithmetic(ctx, argv, [](int64_t a, int64_t b, int64_t* r) { return __builtin_add_overflow(a, b, r); },
               [](double a, double b) { return a + b; });
}

void jetSub(sqlite3_context* ctx, int, sqlite3_value** argv) {
    arithmetic(ctx, argv, [](int64_t a, int64_t b, int64_t* r) { return __builtin_sub_overflow(a, b, r); },
               [](double a, double b) { return a - b; });
}

void jetMul(sqlite3_context* ctx, int, sqlite3_value** argv) {
    arithmetic(ctx, argv, [](int64_t a, int64_t b, int64_t* r) { return __builtin_mul_overflow(a, b, r); },
               [](double a, double b) { return a * b; });
}

// / always divides as real numbers (7 / 2 is 3.5).
void jetDiv(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(argv, 2)) return sqlite3_result_null(ctx);
    const auto a = numberOf(ctx, argv[0]);
    if (!a) return;
    const auto b = numberOf(ctx, argv[1]);
    if (!b) return;
    if (b->real() == 0) return fail(ctx, kDivisionByZero, "division by zero");
    resultReal(ctx, a->real() / b->real());
}

// \ and Mod round both sides to whole numbers (half to even) before they divide.
std::optional<int64_t> whole(sqlite3_context* ctx, const Number& n) {
    if (n.isInteger) return n.i;
    const double r = std::nearbyint(n.d);
    if (!(r >= -9.2e18 && r <= 9.2e18)) {
        fail(ctx, kOverflow, "overflow");
        return std::nullopt;
    }
    return static_cast<int64_t>(r);
}

template <bool Remainder>
void jetWholeDivision(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(argv, 2)) return sqlite3_result_null(ctx);
    const auto a = numberOf(ctx, argv[0]);
    if (!a) return;
    const auto b = numberOf(ctx, argv[1]);
    if (!b) return;
    const auto x = whole(ctx, *a);
    if (!x) return;
    const auto y = whole(ctx, *b);
    if (!y) return;
    if (*y == 0) return fail(ctx, kDivisionByZero, "division by zero");
    if (*x == std::numeric_limits<int64_t>::min() && *y == -1) return fail(ctx, kOverflow, "overflow");
    sqlite3_result_int64(ctx, Remainder ? *x % *y : *x / *y);
}

void jetNeg(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(argv, 1)) return sqlite3_result_null(ctx);
    const auto a = numberOf(ctx, argv[0]);
    if (!a) return;
    if (a->isInteger && a->i != std::numeric_limits<int64_t>::min()) return sqlite3_result_int64(ctx, -a->i);
    resultReal(ctx, -a->real());
}

// Jet's text form of a value as textForm gives it: a text's or blob's own bytes, a number written
// into buffer.
std::string_view textView(sqlite3_value* v, char (&buffer)[40]) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: {
        const int n = std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(sqlite3_value_int64(v)));
        return {buffer, static_cast<size_t>(n)};
    }
    case SQLITE_FLOAT: {
        const int n = std::snprintf(buffer, sizeof buffer, "%.15G", sqlite3_value_double(v));
        return {buffer, static_cast<size_t>(n)};
    }
    case SQLITE_NULL: return {};
    default: {
        const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
        return {p ? p : "", static_cast<size_t>(sqlite3_value_bytes(v))};
    }
    }
}

// & joins the text forms, Null taken as an empty text; only Null & Null stays Null. Written
// straight into the result: a search's bound pattern (Like ? & "*") is joined once per range.
void jetConcat(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL && sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    char first[40], second[40];
    const std::string_view a = textView(argv[0], first);
    const std::string_view b = textView(argv[1], second);
    auto* out = static_cast<char*>(sqlite3_malloc64(a.size() + b.size() + 1));
    if (!out) return sqlite3_result_error_nomem(ctx);
    // An empty text may have no characters behind it at all: nothing to copy, not even from null.
    if (!a.empty()) std::memcpy(out, a.data(), a.size());
    if (!b.empty()) std::memcpy(out + a.size(), b.data(), b.size());
    out[a.size() + b.size()] = '\0';
    sqlite3_result_text64(ctx, out, a.size() + b.size(), sqlite3_free, SQLITE_UTF8);
}

}  // namespace

void registerOperators(sqlite3* db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function(db, "jet_add", 2, flags, nullptr, jetAdd, nullptr, nullptr);
    sqlite3_create_function(db, "jet_sub", 2, flags, nullptr, jetSub, nullptr, nullptr);
    sqlite3_create_function(db, "jet_mul", 2, flags, nullptr, jetMul, nullptr, nullptr);
    sqlite3_create_function(db, "jet_div", 2, flags, nullptr, jetDiv, nullptr, nullptr);
    sqlite3_create_function(db, "jet_idiv", 2, flags, nullptr, jetWholeDivision<false>, nullptr, nullptr);
    sqlite3_create_function(db, "jet_mod", 2, flags, nullptr, jetWholeDivision<true>, nullptr, nullptr);
    sqlite3_create_function(db, "jet_neg", 1, flags, nullptr, jetNeg, nullptr, nullptr);
    sqlite3_create_function(db, "jet_concat", 2, flags, nullptr, jetConcat, nullptr, nullptr);
}

}  // namespace dao::detail
