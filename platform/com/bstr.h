#pragma once
// Strings that cross component boundaries. A BSTR is UTF-8 text with a length prefix, allocated by
// the runtime and freed by whoever owns it (the receiver, for out-parameters and results). It is
// nullable, and a null BSTR is not an empty one: callers tell them apart. Lengths in "characters"
// count code points. Every allocation below answers null when out of memory, and counts for
// com::AllocationFailure (unknown.h), the test seam that makes a chosen one fail.
#include "platform/com/hresult.h"
#include "torvekcom_export.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace com {

using BSTR = char*;

// A copy of the zero-terminated text; null gives null.
TORVEKCOM_EXPORT BSTR SysAllocString(const char* utf8);
// `bytes` bytes of text (which may hold NULs); null text gives a zero-filled string of that size.
TORVEKCOM_EXPORT BSTR SysAllocStringLen(const char* utf8, uint32_t bytes);
TORVEKCOM_EXPORT BSTR SysAllocStringView(std::string_view utf8);
TORVEKCOM_EXPORT BSTR SysAllocStringUtf16(std::u16string_view text);
TORVEKCOM_EXPORT void SysFreeString(BSTR s);
// Replaces *target with a copy of text; false when out of memory.
TORVEKCOM_EXPORT bool SysReAllocString(BSTR* target, const char* utf8);
// Code points; 0 for null.
TORVEKCOM_EXPORT uint32_t SysStringLen(BSTR s);
// Bytes; 0 for null.
TORVEKCOM_EXPORT uint32_t SysStringByteLen(BSTR s);
inline std::string_view bstrView(BSTR s) { return s ? std::string_view(s, SysStringByteLen(s)) : std::string_view(); }

// Owning wrapper. Default-constructed it is null.
class TORVEKCOM_EXPORT Bstr {
public:
    Bstr() = default;
    Bstr(std::nullptr_t) {}
    Bstr(const char* utf8);  // null stays null
    Bstr(std::string_view utf8);
    Bstr(const std::string& utf8) : Bstr(std::string_view(utf8)) {}
    static Bstr fromUtf16(std::u16string_view text);
    static Bstr adopt(BSTR s);     // takes ownership
    static Bstr copyOf(BSTR s);    // copies, null stays null

    Bstr(const Bstr& o);
    Bstr(Bstr&& o) noexcept;
    Bstr& operator=(const Bstr& o);
    Bstr& operator=(Bstr&& o) noexcept;
    ~Bstr();

    BSTR get() const { return s_; }
    // Frees what is held and hands out the slot for an out-parameter.
    BSTR* put();
    BSTR detach();
    BSTR copy() const;  // a new BSTR for an out-parameter
    void reset();

    bool isNull() const { return s_ == nullptr; }
    bool empty() const { return byteLength() == 0; }  // null or ""
    std::string_view view() const { return bstrView(s_); }
    std::string str() const { return std::string(view()); }
    std::u16string utf16() const;
    uint32_t length() const { return SysStringLen(s_); }  // code points
    uint32_t byteLength() const { return SysStringByteLen(s_); }

    // Null sorts before every other string, the empty one included; the rest by bytes.
    friend std::strong_ordering operator<=>(const Bstr& a, const Bstr& b) {
        if (a.isNull() || b.isNull()) return !a.isNull() <=> !b.isNull();
        return a.view().compare(b.view()) <=> 0;
    }
    friend bool operator==(const Bstr& a, const Bstr& b) { return (a <=> b) == 0; }
    friend bool operator==(const Bstr& a, std::string_view b) { return !a.isNull() && a.view() == b; }
    friend bool operator==(const Bstr& a, const char* b) {
        return b ? a == std::string_view(b) : a.isNull();
    }

private:
    BSTR s_ = nullptr;
};

}  // namespace com
