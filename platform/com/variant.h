#pragma once
// Variants: the Windows record (VARIANT) and functions over it, and Variant, an owning wrapper of
// the same layout (a Variant* may be passed where a VARIANT* is asked for).
//
// Conversions (VariantChangeType) use fixed, locale-free text forms:
//   R8, R4   shortest text that reads back to the same value, "." as decimal point
//   CY       "." and up to four decimals, trailing zeros dropped ("12.5")
//   DATE     "YYYY/MM/DD HH:MM:SS"; the date alone at midnight; the time alone on 1899/12/30
//   BOOL     "-1" and "0"; reading also takes "True"/"False" in any case and any number
#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/com/unknown.h"
#include "platform/com/variant_types.h"
#include "torvekcom_export.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace com {

// Flags of VariantChangeType.
constexpr uint16_t VARIANT_NOVALUEPROP = 0x01;  // do not read an object's default value
constexpr uint16_t VARIANT_ALPHABOOL = 0x02;    // BOOL to text as "True"/"False"

TORVEKCOM_EXPORT void VariantInit(VARIANT* v);
// Frees what the variant owns (BSTR, reference, array) and leaves it VT_EMPTY.
TORVEKCOM_EXPORT HRESULT VariantClear(VARIANT* v);
// dest is cleared first; a by-reference source is copied as a reference.
TORVEKCOM_EXPORT HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Like VariantCopy, but a by-reference source gives its value.
TORVEKCOM_EXPORT HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
// dest may be src. On failure dest is left unchanged (DISP_E_TYPEMISMATCH for text that is not of
// the type, DISP_E_OVERFLOW for values out of range, DISP_E_BADVARTYPE for unknown types).
TORVEKCOM_EXPORT HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t flags, VARTYPE vt);

// The date and currency text forms, for code that shows them outside a variant.
TORVEKCOM_EXPORT std::string dateText(DATE d);
TORVEKCOM_EXPORT std::optional<DATE> parseDateText(std::string_view text);
TORVEKCOM_EXPORT std::string currencyText(CY c);
TORVEKCOM_EXPORT std::optional<CY> parseCurrencyText(std::string_view text);
// Civil date and time to an OLE date and back (years 100 to 9999).
TORVEKCOM_EXPORT std::optional<DATE> makeDate(int year, int month, int day, int hour = 0, int minute = 0,
                                              int second = 0);
struct DateParts {
    int year, month, day, hour, minute, second;
};
TORVEKCOM_EXPORT std::optional<DateParts> splitDate(DATE d);

// Distinct type for constructing a DATE variant (DATE itself is a double).
struct Date {
    DATE value = 0;
};

class TORVEKCOM_EXPORT Variant : public VARIANT {
public:
    Variant() { VariantInit(this); }
    Variant(const VARIANT& o);
    Variant(const Variant& o) : Variant(static_cast<const VARIANT&>(o)) {}
    Variant(Variant&& o) noexcept;
    ~Variant() { VariantClear(this); }
    Variant& operator=(const VARIANT& o);
    Variant& operator=(const Variant& o) { return *this = static_cast<const VARIANT&>(o); }
    Variant& operator=(Variant&& o) noexcept;

    Variant(bool v);                  // VT_BOOL
    Variant(uint8_t v);               // VT_UI1
    Variant(int16_t v);               // VT_I2
    Variant(int32_t v);               // VT_I4
    Variant(uint32_t v);              // VT_UI4
    Variant(int64_t v);               // VT_I8
    Variant(float v);                 // VT_R4
    Variant(double v);                // VT_R8
    Variant(CY v);                    // VT_CY
    Variant(Date v);                  // VT_DATE
    Variant(const char* utf8);        // VT_BSTR; null gives a null BSTR
    Variant(std::string_view utf8);   // VT_BSTR
    Variant(const std::string& utf8) : Variant(std::string_view(utf8)) {}
    Variant(const Bstr& s);           // VT_BSTR, null kept
    Variant(Bstr&& s);
    Variant(IDispatch* p);            // VT_DISPATCH, adds a reference
    Variant(IUnknown* p);             // VT_UNKNOWN, adds a reference
    template <class T>
    Variant(const Ptr<T>& p) : Variant(p.get()) {}
    Variant(SafeArray&& a);           // VT_ARRAY | element type

    static Variant null();
    static Variant error(SCODE sc);
    // An optional argument left out (VT_ERROR with DISP_E_PARAMNOTFOUND).
    static Variant missing() { return error(DISP_E_PARAMNOTFOUND); }
    // A by-reference variant pointing at the caller's storage (not owned).
    static Variant byRef(VARTYPE vt, void* target);
    template <class T>
    static Variant ref(T* target);

    VARTYPE type() const { return vt; }
    bool isEmpty() const { return vt == VT_EMPTY; }
    bool isNull() const { return vt == VT_NULL; }
    bool isMissing() const { return vt == VT_ERROR && scode == DISP_E_PARAMNOTFOUND; }

    // Frees what is held and hands out the record for an out-parameter.
    VARIANT* put() {
        VariantClear(this);
        return this;
    }
    // Moves the value into dest (which must be cleared or uninitialised), leaving this empty.
    void detach(VARIANT* dest) noexcept;
    void clear() { VariantClear(this); }

    // In-place conversion; throws OleException on failure.
    void changeType(VARTYPE vt, uint16_t flags = 0);
    HRESULT tryChangeType(VARTYPE vt, uint16_t flags = 0) noexcept;
    Variant convertedTo(VARTYPE vt, uint16_t flags = 0) const;

    // Value by conversion (throwing OleException when it does not convert).
    bool toBool() const;
    uint8_t toUInt8() const;
    int16_t toInt16() const;
    int32_t toInt32() const;
    int64_t toInt64() const;
    float toFloat() const;
    double toDouble() const;
    CY toCurrency() const;
    DATE toDate() const;
    std::string toString() const;  // null BSTR and EMPTY give ""
    Bstr toBstr() const;           // a null BSTR stays null
    Ptr<IDispatch> toDispatch() const;
    Ptr<IUnknown> toUnknown() const;

    friend TORVEKCOM_EXPORT bool operator==(const Variant& a, const Variant& b);
};

template <class T>
struct VarTypeOf;
template <> struct VarTypeOf<int16_t> { static constexpr VARTYPE value = VT_I2; };
template <> struct VarTypeOf<int32_t> { static constexpr VARTYPE value = VT_I4; };
template <> struct VarTypeOf<uint8_t> { static constexpr VARTYPE value = VT_UI1; };
template <> struct VarTypeOf<float> { static constexpr VARTYPE value = VT_R4; };
template <> struct VarTypeOf<double> { static constexpr VARTYPE value = VT_R8; };
template <> struct VarTypeOf<CY> { static constexpr VARTYPE value = VT_CY; };
template <> struct VarTypeOf<BSTR> { static constexpr VARTYPE value = VT_BSTR; };
template <> struct VarTypeOf<VARIANT> { static constexpr VARTYPE value = VT_VARIANT; };
template <> struct VarTypeOf<Variant> { static constexpr VARTYPE value = VT_VARIANT; };
template <> struct VarTypeOf<IDispatch*> { static constexpr VARTYPE value = VT_DISPATCH; };
template <> struct VarTypeOf<IUnknown*> { static constexpr VARTYPE value = VT_UNKNOWN; };
template <> struct VarTypeOf<int64_t> { static constexpr VARTYPE value = VT_I8; };
template <> struct VarTypeOf<uint32_t> { static constexpr VARTYPE value = VT_UI4; };
template <> struct VarTypeOf<uint16_t> { static constexpr VARTYPE value = VT_UI2; };
template <> struct VarTypeOf<int8_t> { static constexpr VARTYPE value = VT_I1; };
template <> struct VarTypeOf<uint64_t> { static constexpr VARTYPE value = VT_UI8; };

// Variant::ref(&x): VARIANT_BOOL* gives VT_BYREF|VT_BOOL (VARIANT_BOOL is int16_t, so use
// byRef(VT_BOOL | VT_BYREF, p) for it), DATE* use byRef(VT_DATE | VT_BYREF, p).
template <class T>
Variant Variant::ref(T* target) {
    return byRef(static_cast<VARTYPE>(VarTypeOf<T>::value | VT_BYREF), target);
}

static_assert(sizeof(Variant) == sizeof(VARIANT), "Variant must keep the VARIANT layout");

}  // namespace com
