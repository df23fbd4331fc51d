// The conversion matrix of VariantChangeType and the fixed text forms of values.
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/variant.h"
#include "platform/framework/civil_date.h"
#include "platform/text/ascii_case.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace com {
namespace {

using Int = __int128;

// A number on its way between types.
struct Num {
    // Selects which of i and r counts. The defaults make a fresh Num the integer 0, and numberOf
    // relies on that: its integer cases set only i.
    enum Kind { Integer, Real, Currency } kind = Integer;
    // 128 bits hold the whole int64 and uint64 ranges, and also such a value times 10000, so
    // overflow is checked once, against the target type.
    Int i = 0;     // Integer, or ten-thousandths for Currency
    double r = 0;  // Real
};

constexpr int64_t kCyMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kCyMin = std::numeric_limits<int64_t>::min();
// OLE dates run from 1 January 100 to 31 December 9999.
constexpr double kDateMin = -657434.0;
// Exclusive bound: 2958465 is 9999/12/31, and any time on that day is still below this value.
constexpr double kDateMax = 2958466.0;

// Round half to even, as automation rounds.
double roundHalfEven(double x) {
    // floor keeps diff in [0, 1) for negative input too: -2.5 gives f = -3 and diff = 0.5, and as
    // -3 is odd the result is -2. 2.5 also gives 2, and 3.5 gives 4.
    double f = std::floor(x);
    double diff = x - f;
    if (diff > 0.5) return f + 1;
    if (diff < 0.5) return f;
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

// The rounding of roundHalfEven in integer arithmetic, so large currency amounts lose no digits in
// a double.
Int roundCurrencyToInt(Int tenThousandths) {
    Int q = tenThousandths / 10000, rem = tenThousandths % 10000;
    // Division truncates toward zero, so a negative remainder is moved to the floor form. -25000
    // gives q = -2, rem = -5000, then q = -3, rem = 5000; q is odd, so the result is -2.
    if (rem < 0) {
        rem += 10000;
        q -= 1;
    }
    if (rem > 5000 || (rem == 5000 && (q % 2 != 0))) q += 1;
    return q;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Plain decimal numbers: optional sign, digits, optional fraction and exponent. No grouping.
bool parseNumber(std::string_view text, Num& out) {
    std::string_view s = trim(text);
    if (s.empty()) return false;
    bool negative = false;
    std::string_view body = s;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    // The sign is already taken off, and the double parser would accept another minus, so "--5"
    // has to be refused here.
    if (body.empty() || body.front() == '+' || body.front() == '-') return false;
    // Whole numbers are tried as uint64 first, so they stay exact up to 18446744073709551615.
    // "12.5" stops at the point and larger numbers do not fit; both go on to the double parse.
    uint64_t u = 0;
    auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), u);
    if (ec == std::errc() && p == body.data() + body.size()) {
        out.kind = Num::Integer;
        out.i = negative ? -Int(u) : Int(u);
        return true;
    }
    double d = 0;
    auto [p2, ec2] = std::from_chars(body.data(), body.data() + body.size(), d, std::chars_format::general);
    // The whole text must be used up; "12abc" is not a number.
    if (p2 != body.data() + body.size()) return false;
    if (ec2 == std::errc::result_out_of_range) {
        d = std::numeric_limits<double>::infinity();
    } else if (ec2 != std::errc()) {
        return false;
    }
    // from_chars also reads "inf" and "nan", which do not count as numbers here.
    if (!std::isfinite(d)) return false;
    out.kind = Num::Real;
    out.r = negative ? -d : d;
    return true;
}

// Reads a by-value variant into n, which must be freshly constructed. The target type matters only
// for text, where it decides which notations are accepted.
HRESULT numberOf(const VARIANT& v, VARTYPE target, Num& n) {
    switch (v.vt) {
    case VT_EMPTY: n = {}; return S_OK;
    case VT_I2: n.i = v.iVal; return S_OK;
    case VT_I4: case VT_INT: n.i = v.lVal; return S_OK;
    case VT_I1: n.i = v.cVal; return S_OK;
    case VT_UI1: n.i = v.bVal; return S_OK;
    case VT_UI2: n.i = v.uiVal; return S_OK;
    case VT_UI4: case VT_UINT: n.i = v.ulVal; return S_OK;
    case VT_I8: n.i = v.llVal; return S_OK;
    case VT_UI8: n.i = v.ullVal; return S_OK;
    case VT_BOOL: n.i = v.boolVal ? -1 : 0; return S_OK;
    case VT_R4: n.kind = Num::Real; n.r = v.fltVal; return S_OK;
    case VT_R8: n.kind = Num::Real; n.r = v.dblVal; return S_OK;
    case VT_DATE: n.kind = Num::Real; n.r = v.date; return S_OK;
    case VT_CY: n.kind = Num::Currency; n.i = v.cyVal.int64; return S_OK;
    case VT_BSTR: {
        std::string_view s = bstrView(v.bstrVal);
        // The words are taken only when a BOOL is asked for; "True" to VT_I4 is a type mismatch.
        if (target == VT_BOOL) {
            if (text::equalsIgnoreAsciiCase(trim(s), "true")) { n.i = -1; return S_OK; }
            if (text::equalsIgnoreAsciiCase(trim(s), "false")) { n.i = 0; return S_OK; }
        }
        // Date text is the only text accepted for a DATE, with no fall back to plain numbers:
        // "2.5" is a mismatch, although a VT_R8 of 2.5 converts.
        if (target == VT_DATE) {
            auto d = parseDateText(s);
            if (!d) return DISP_E_TYPEMISMATCH;
            n.kind = Num::Real;
            n.r = *d;
            return S_OK;
        }
        // Decimal text is read exactly, without passing through a double. What that parser refuses
        // falls through to parseNumber, so "1.5e3" still works and an amount that is too large
        // ends as an overflow in fromNumber.
        if (target == VT_CY) {
            if (auto c = parseCurrencyText(s)) {
                n.kind = Num::Currency;
                n.i = c->int64;
                return S_OK;
            }
        }
        if (!parseNumber(s, n)) return DISP_E_TYPEMISMATCH;
        return S_OK;
    }
    default: return DISP_E_TYPEMISMATCH;
    }
}

// Rounds first and checks the range afterwards: 32767.5 becomes 32768 and overflows an int16_t.
// out is written only on success.
template <class T>
HRESULT toInteger(const Num& n, T& out) {
    Int x;
    if (n.kind == Num::Integer) {
        x = n.i;
    } else if (n.kind == Num::Currency) {
        x = roundCurrencyToInt(n.i);
    } else {
        if (!std::isfinite(n.r)) return DISP_E_OVERFLOW;
        double r = roundHalfEven(n.r);
        // A coarse bound just outside the int64 and uint64 ranges, which keeps the cast to Int
        // defined; the exact check for T follows below.
        if (r < -1.8e19 || r > 1.9e19) return DISP_E_OVERFLOW;
        x = static_cast<Int>(r);
    }
    if (x < Int(std::numeric_limits<T>::min()) || x > Int(std::numeric_limits<T>::max())) return DISP_E_OVERFLOW;
    out = static_cast<T>(x);
    return S_OK;
}

double toReal(const Num& n) {
    if (n.kind == Num::Integer) return static_cast<double>(n.i);
    if (n.kind == Num::Currency) return static_cast<double>(n.i) / 10000.0;
    return n.r;
}

// Sets the type before the value is known to fit, so on failure out is half filled. The caller
// must pass a scratch variant and drop it, as convert does.
HRESULT fromNumber(const Num& n, VARTYPE vt, VARIANT& out) {
    out.vt = vt;
    switch (vt) {
    case VT_I2: return toInteger(n, out.iVal);
    case VT_I4: case VT_INT: return toInteger(n, out.lVal);
    case VT_I1: return toInteger(n, out.cVal);
    case VT_UI1: return toInteger(n, out.bVal);
    case VT_UI2: return toInteger(n, out.uiVal);
    case VT_UI4: case VT_UINT: return toInteger(n, out.ulVal);
    case VT_I8: return toInteger(n, out.llVal);
    case VT_UI8: return toInteger(n, out.ullVal);
    case VT_R8: out.dblVal = toReal(n); return S_OK;
    case VT_R4: {
        double d = toReal(n);
        float f = static_cast<float>(d);
        // Only a finite value that turns infinite is an overflow; an infinity that came in is
        // passed on.
        if (std::isfinite(d) && !std::isfinite(f)) return DISP_E_OVERFLOW;
        out.fltVal = f;
        return S_OK;
    }
    case VT_CY: {
        Int x;
        if (n.kind == Num::Currency) {
            x = n.i;
        } else if (n.kind == Num::Integer) {
            x = n.i * 10000;
        } else {
            if (!std::isfinite(n.r)) return DISP_E_OVERFLOW;
            double r = roundHalfEven(n.r * 10000.0);
            // Slightly above the int64 limit of about 9.22e18, only to make the cast valid; the
            // exact limits are tested after it.
            if (std::fabs(r) >= 9.3e18) return DISP_E_OVERFLOW;
            x = static_cast<Int>(r);
        }
        if (x < kCyMin || x > kCyMax) return DISP_E_OVERFLOW;
        out.cyVal.int64 = static_cast<int64_t>(x);
        return S_OK;
    }
    case VT_DATE: {
        double d = toReal(n);
        // Written as a negated range so that NaN, which fails every comparison, is refused as
        // well.
        if (!(d >= kDateMin && d < kDateMax)) return DISP_E_OVERFLOW;
        out.date = d;
        return S_OK;
    }
    case VT_BOOL: {
        // Tested without rounding, so 0.4 and a currency of 0.0001 are both true.
        bool nonZero = n.kind == Num::Real ? n.r != 0 : n.i != 0;
        out.boolVal = nonZero ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    default: return DISP_E_BADVARTYPE;
    }
}

std::string realText(double d) {
    char buf[64];
    // Without a precision argument to_chars writes the shortest form that reads back, independent
    // of locale. That is at most 24 characters for a double, so the buffer cannot run out.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, p);
}
// Kept apart from realText because the shortest form depends on the type: 0.1f gives "0.1" here,
// but widened to double it would give "0.10000000149011612".
std::string floatText(float f) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, f);
    return std::string(buf, p);
}
template <class T>
std::string intText(T v) {
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, p);
}

HRESULT textOf(const VARIANT& v, uint16_t flags, std::string& out) {
    switch (v.vt) {
    case VT_EMPTY: out.clear(); return S_OK;
    case VT_I2: out = intText(v.iVal); return S_OK;
    case VT_I4: case VT_INT: out = intText(v.lVal); return S_OK;
    case VT_I1: out = intText(int(v.cVal)); return S_OK;
    case VT_UI1: out = intText(unsigned(v.bVal)); return S_OK;
    case VT_UI2: out = intText(v.uiVal); return S_OK;
    case VT_UI4: case VT_UINT: out = intText(v.ulVal); return S_OK;
    case VT_I8: out = intText(v.llVal); return S_OK;
    case VT_UI8: out = intText(v.ullVal); return S_OK;
    case VT_R4: out = floatText(v.fltVal); return S_OK;
    case VT_R8: out = realText(v.dblVal); return S_OK;
    case VT_CY: out = currencyText(v.cyVal); return S_OK;
    case VT_DATE:
        // dateText answers an out-of-range date with an empty string, so the range is tested here
        // to report an overflow instead.
        if (!(v.date >= kDateMin && v.date < kDateMax)) return DISP_E_OVERFLOW;
        out = dateText(v.date);
        return S_OK;
    case VT_BOOL:
        if (flags & VARIANT_ALPHABOOL)
            out = v.boolVal ? "True" : "False";
        else
            out = v.boolVal ? "-1" : "0";
        return S_OK;
    default: return DISP_E_TYPEMISMATCH;
    }
}

// The types convert accepts as a single value, on either side. Types with the array or
// by-reference bit fail, and so does VT_VARIANT, which convertArray handles as an element type.
bool isScalarType(VARTYPE vt) {
    switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE:
    case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN: case VT_I1: case VT_UI1:
    case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
        return true;
    default: return false;
    }
}

HRESULT convert(const VARIANT& v, uint16_t flags, VARTYPE vt, Variant& out, int depth);

// Converts element by element into a new array with the same lower bound, so indexes 1 to 3 stay 1
// to 3. The first element that fails fails the whole conversion, and out is set only at the end.
HRESULT convertArray(const VARIANT& v, uint16_t flags, VARTYPE vt, Variant& out, int depth) {
    if (!(v.vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
    VARTYPE element = vt & VT_TYPEMASK;
    // A null array stays null and only takes the new type. Writing the fields directly relies on
    // out being empty on entry.
    if (!v.parray) {
        out.vt = vt;
        out.parray = nullptr;
        return S_OK;
    }
    SafeArray source = SafeArray::copyOf(v.parray);
    SafeArray target(element, source.size(), source.lowerBound());
    for (uint32_t k = 0; k < source.size(); ++k) {
        int32_t index = source.lowerBound() + int32_t(k);
        Variant item = source.at(index), converted;
        // Copied as it is, because convert would reject VT_VARIANT as a target type.
        if (element == VT_VARIANT) {
            converted = item;
        } else {
            HRESULT hr = convert(item, flags, element, converted, depth);
            if (FAILED(hr)) return hr;
        }
        target.set(index, converted);
    }
    out = Variant(std::move(target));
    return S_OK;
}

// v must not be by reference; both the entry point and the default-value step dereference with
// VariantCopyInd first. The order of the checks decides the error code: an unknown target is
// reported before an unsuitable source.
HRESULT convert(const VARIANT& v, uint16_t flags, VARTYPE vt, Variant& out, int depth) {
    // Has to come first: it is what lets NULL to NULL and ERROR to ERROR succeed, which the checks
    // below would refuse.
    if (v.vt == vt) return VariantCopy(&out, &v);
    if (vt & VT_ARRAY) {
        if ((vt & ~(VT_ARRAY | VT_TYPEMASK)) != 0) return DISP_E_BADVARTYPE;
        return convertArray(v, flags, vt, out, depth);
    }
    if (!isScalarType(vt)) return DISP_E_BADVARTYPE;
    if (v.vt & VT_ARRAY) return DISP_E_TYPEMISMATCH;
    if (!isScalarType(v.vt)) return DISP_E_BADVARTYPE;

    if (vt == VT_EMPTY) {
        out.clear();
        return S_OK;
    }
    if (vt == VT_NULL) {
        if (v.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        out.clear();
        out.vt = VT_NULL;
        return S_OK;
    }
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        if (v.vt != VT_DISPATCH && v.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
        // A null object pointer converts to a null pointer of the other interface type.
        if (!v.punkVal) {
            out.clear();
            out.vt = vt;
            out.punkVal = nullptr;
            return S_OK;
        }
        void* p = nullptr;
        // QueryInterface returns a pointer that already carries a reference. out takes that
        // reference over, so there is no further AddRef.
        HRESULT hr = v.punkVal->QueryInterface(vt == VT_DISPATCH ? IDispatch::iid : IUnknown::iid, &p);
        if (FAILED(hr)) return hr;
        out.clear();
        out.vt = vt;
        out.byref = p;
        return S_OK;
    }
    // The default value may itself be an object, so this recurses. The depth limit allows five
    // such reads, at depths 0 to 4, and stops an object that keeps returning itself.
    if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) {
        // An object converts through its default value.
        if ((flags & VARIANT_NOVALUEPROP) || !v.punkVal || depth > 4) return DISP_E_TYPEMISMATCH;
        Ptr<IDispatch> disp;
        if (FAILED(v.punkVal->QueryInterface(IDispatch::iid, disp.putVoid())) || !disp)
            return DISP_E_TYPEMISMATCH;
        DISPPARAMS none;
        Variant value;
        // A failure to read the default value is reported as a type mismatch, not with the
        // object's own error code.
        HRESULT hr = disp->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
        if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
        Variant direct;
        hr = VariantCopyInd(&direct, &value);
        if (FAILED(hr)) return hr;
        return convert(direct, flags, vt, out, depth + 1);
    }
    // VT_EMPTY targets were dealt with above, so NULL and ERROR convert only to themselves or to
    // EMPTY, and nothing else converts to ERROR.
    if (v.vt == VT_NULL || v.vt == VT_ERROR || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
    if (vt == VT_BSTR) {
        std::string text;
        HRESULT hr = textOf(v, flags, text);
        if (FAILED(hr)) return hr;
        Variant r{std::string_view(text)};
        out = std::move(r);
        return S_OK;
    }
    // Numeric conversions go through Num, so each type needs one way in and one way out: "2.5" to
    // VT_I4 becomes Real 2.5, then 2. The scratch variant r keeps out untouched when the second
    // step fails.
    Num n;
    HRESULT hr = numberOf(v, vt, n);
    if (FAILED(hr)) return hr;
    Variant r;
    hr = fromNumber(n, vt, r);
    if (FAILED(hr)) return hr;
    out = std::move(r);
    return S_OK;
}

using framework::civilFromDays;
using framework::daysFromCivil;
// Day 0 of OLE dates in the numbering of daysFromCivil; subtracted when making a date and added
// back when splitting one.
const int64_t kOleEpoch = daysFromCivil(1899, 12, 30);

bool validCivil(int y, int m, int d) {
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int len = lengths[m - 1];
    // Century years are leap only when divisible by 400: 2000 has a 29 February, 1900 does not.
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) len = 29;
    return d <= len;
}

// Reads exactly `count` digits.
bool digits(std::string_view& s, int minCount, int maxCount, int& value) {
    // Takes from minCount to maxCount digits and leaves the rest in s: "12345" with a maximum of 4
    // gives 1234 and leaves "5". On failure s is unchanged, but value may have been overwritten.
    int n = 0;
    value = 0;
    while (n < maxCount && n < int(s.size()) && s[n] >= '0' && s[n] <= '9') {
        value = value * 10 + (s[n] - '0');
        ++n;
    }
    if (n < minCount) return false;
    s.remove_prefix(n);
    return true;
}
bool expect(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

// Seconds are optional: "9:05" gives 9, 5, 0. Text after the time stays in s, and the caller must
// check that nothing is left.
bool parseTime(std::string_view& s, int& h, int& mi, int& sec) {
    if (!digits(s, 1, 2, h) || !expect(s, ':') || !digits(s, 1, 2, mi)) return false;
    sec = 0;
    if (!s.empty() && s.front() == ':') {
        s.remove_prefix(1);
        if (!digits(s, 1, 2, sec)) return false;
    }
    return h < 24 && mi < 60 && sec < 60;
}

}  // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t flags, VARTYPE vt) {
    if (!dest || !src) return E_INVALIDARG;
    if (vt & VT_BYREF) return DISP_E_BADVARTYPE;
    try {
        // The source is copied and converted completely before dest is touched. This is what
        // allows dest to be src and leaves dest unchanged on failure.
        Variant value;
        HRESULT hr = VariantCopyInd(&value, src);
        if (FAILED(hr)) return hr;
        Variant out;
        hr = convert(value, flags, vt, out, 0);
        if (FAILED(hr)) return hr;
        VariantClear(dest);
        // Hands ownership to dest without freeing what it held, so dest has to be cleared first.
        out.detach(dest);
        return S_OK;
    } catch (...) {
        // Turns exceptions from the conversion into a result code, so none leaves through this
        // HRESULT interface.
        return resultFromCurrentException();
    }
}

std::optional<DATE> makeDate(int year, int month, int day, int hour, int minute, int second) {
    if (!validCivil(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59)
        return std::nullopt;
    int64_t days = daysFromCivil(year, unsigned(month), unsigned(day)) - kOleEpoch;
    double t = (hour * 3600 + minute * 60 + second) / 86400.0;
    // The fraction is the time of day counted forward even before the epoch, so it is subtracted
    // from a negative day: 1899/12/29 06:00 is -1.25, not -0.75.
    return days >= 0 ? double(days) + t : double(days) - t;
}

std::optional<DateParts> splitDate(DATE d) {
    if (!(d >= kDateMin && d < kDateMax)) return std::nullopt;
    double whole = std::trunc(d);
    int64_t days = static_cast<int64_t>(whole);
    // The sign of the fraction is dropped, undoing makeDate: -1.25 splits into day -1 and 0.25,
    // which is 21600 seconds or 06:00. Rounding to whole seconds absorbs the error of the double.
    int64_t seconds = static_cast<int64_t>(std::llround(std::fabs(d - whole) * 86400.0));
    if (seconds >= 86400) {
        // Rounded up to midnight: the next civil day, for negative dates too.
        seconds = 0;
        days += 1;
    }
    DateParts p{};
    civilFromDays(days + kOleEpoch, p.year, p.month, p.day);
    // Rounding up in the last half second of 9999/12/31 would reach the year 10000.
    if (p.year > 9999) return std::nullopt;
    p.hour = int(seconds / 3600);
    p.minute = int(seconds / 60 % 60);
    p.second = int(seconds % 60);
    return p;
}

std::string dateText(DATE d) {
    auto p = splitDate(d);
    if (!p) return std::string();
    char buf[40];
    // Takes precedence over the midnight form, so date 0 is written "00:00:00" and not
    // "1899/12/30".
    bool onEpochDay = p->year == 1899 && p->month == 12 && p->day == 30;
    bool midnight = p->hour == 0 && p->minute == 0 && p->second == 0;
    if (onEpochDay)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p->hour, p->minute, p->second);
    else if (midnight)
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", p->year, p->month, p->day);
    else
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", p->year, p->month, p->day, p->hour,
                      p->minute, p->second);
    return buf;
}

std::optional<DATE> parseDateText(std::string_view text) {
    std::string_view s = trim(text);
    // The defaults are the epoch day at midnight, so a time alone becomes a pure fraction: "06:00"
    // gives 0.25.
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0, sec = 0;
    // Reads ahead on a copy, since the first number may turn out to be an hour; s then still
    // stands at its start for parseTime.
    std::string_view probe = s;
    int first = 0;
    bool hasDate = false;
    if (digits(probe, 1, 4, first) && !probe.empty() && (probe.front() == '/' || probe.front() == '-')) {
        char sep = probe.front();
        // The size difference is the number of digits read. The year needs exactly four, so
        // "99/01/02" is refused rather than given a century.
        if (s.size() - probe.size() != 4) return std::nullopt;
        y = first;
        probe.remove_prefix(1);
        if (!digits(probe, 1, 2, mo) || !expect(probe, sep) || !digits(probe, 1, 2, d)) return std::nullopt;
        hasDate = true;
        s = probe;
        if (!s.empty()) {
            if (!expect(s, ' ')) return std::nullopt;
            while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        }
    }
    if (!s.empty()) {
        if (!parseTime(s, h, mi, sec) || !s.empty()) return std::nullopt;
    } else if (!hasDate) {
        return std::nullopt;
    }
    // The day is checked against the month only here, so "2023/02/30" gives no value.
    return makeDate(y, mo, d, h, mi, sec);
}

std::string currencyText(CY c) {
    // Widened so that the smallest int64 can be negated below.
    Int v = c.int64;
    bool negative = v < 0;
    if (negative) v = -v;
    uint64_t whole = static_cast<uint64_t>(v / 10000);
    unsigned frac = static_cast<unsigned>(v % 10000);
    std::string s = negative ? "-" : "";
    s += intText(whole);
    if (frac) {
        char buf[8];
        // Four padded digits keep the leading zeros: 500 gives ".0500" and then ".05". The
        // trimming loop ends because frac is not zero.
        std::snprintf(buf, sizeof buf, ".%04u", frac);
        std::string f = buf;
        while (f.back() == '0') f.pop_back();
        s += f;
    }
    return s;
}

std::optional<CY> parseCurrencyText(std::string_view text) {
    std::string_view s = trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    Int whole = 0, frac = 0;
    int wholeDigits = 0, fracDigits = 0;
    while (!s.empty() && s.front() >= '0' && s.front() <= '9') {
        whole = whole * 10 + (s.front() - '0');
        // Checked at each digit so that a long run of digits cannot overflow whole; the exact
        // limit is applied at the end.
        if (whole > Int(kCyMax)) return std::nullopt;
        s.remove_prefix(1);
        ++wholeDigits;
    }
    bool roundUp = false, sticky = false;
    int roundDigit = -1;
    if (!s.empty() && s.front() == '.') {
        s.remove_prefix(1);
        while (!s.empty() && s.front() >= '0' && s.front() <= '9') {
            // Four digits are kept, the fifth decides the rounding, and later ones only record
            // whether anything nonzero follows.
            int dgt = s.front() - '0';
            if (fracDigits < 4)
                frac = frac * 10 + dgt;
            else if (fracDigits == 4)
                roundDigit = dgt;
            else if (dgt)
                sticky = true;
            ++fracDigits;
            s.remove_prefix(1);
        }
    }
    // One digit on either side of the point is enough: "5." and ".5" are accepted, "." and "-" are
    // not.
    if (!s.empty() || wholeDigits + fracDigits == 0) return std::nullopt;
    // Scales short fractions to ten-thousandths: ".5" has frac = 5, which becomes 5000.
    for (int k = fracDigits; k < 4; ++k) frac *= 10;
    Int value = whole * 10000 + frac;
    // An exact half goes to the even neighbour: "0.00005" gives 0 and "0.00015" gives 2
    // ten-thousandths. With a nonzero digit after it, "0.000051" is above half and gives 1.
    if (roundDigit > 5 || (roundDigit == 5 && (sticky || value % 2 != 0))) roundUp = true;
    if (roundUp) value += 1;
    // The sign is applied after rounding, so both signs round alike, and before the range check,
    // so "-922337203685477.5808" is accepted while its positive counterpart is not.
    if (negative) value = -value;
    if (value < kCyMin || value > kCyMax) return std::nullopt;
    return CY{static_cast<int64_t>(value)};
}

}  // namespace com
