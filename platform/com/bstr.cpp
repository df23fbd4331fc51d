/*
 * Allocates, measures and frees length-prefixed strings, and implements the owning Bstr wrapper on
 * top of them. The allocating functions end up in SysAllocStringLen, which writes the prefix that
 * the length functions and bstrView read back. The plain functions report lack of memory through
 * their result, while Bstr turns it into std::bad_alloc.
 */
#include "platform/com/bstr.h"

#include "platform/com/unknown.h"
#include "platform/text/utf.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace com {
namespace {

// Layout: a 32-bit byte count, the bytes, a terminating NUL. The BSTR points at the bytes.
constexpr std::size_t kPrefix = sizeof(uint32_t);

uint32_t& prefix(BSTR s) { return *reinterpret_cast<uint32_t*>(s - kPrefix); }

}  // namespace

BSTR SysAllocStringLen(const char* utf8, uint32_t bytes) {
    if (!allocationMayProceed()) return nullptr;
    // Three bytes of text take 4 + 3 + 1 = 8 bytes; the prefix holds 3, leaving out the
    // terminator.
    auto* block = static_cast<char*>(std::malloc(kPrefix + std::size_t(bytes) + 1));
    if (!block) return nullptr;
    BSTR s = block + kPrefix;
    prefix(s) = bytes;
    if (utf8)
        std::memcpy(s, utf8, bytes);
    else
        std::memset(s, 0, bytes);
    s[bytes] = 0;
    return s;
}

BSTR SysAllocString(const char* utf8) {
    if (!utf8) return nullptr;
    return SysAllocStringLen(utf8, static_cast<uint32_t>(std::strlen(utf8)));
}

BSTR SysAllocStringView(std::string_view utf8) {
    // A view without data becomes an empty string, not a null one, so a null result here always
    // means a failed allocation.
    return SysAllocStringLen(utf8.data() ? utf8.data() : "", static_cast<uint32_t>(utf8.size()));
}

BSTR SysAllocStringUtf16(std::u16string_view text) { return SysAllocStringView(text::toUtf8(text)); }

void SysFreeString(BSTR s) {
    if (s) std::free(s - kPrefix);
}

bool SysReAllocString(BSTR* target, const char* utf8) {
    // The copy is made before the old string is freed, so text may point into *target, and a
    // failure leaves *target as it was.
    if (!target) return false;
    BSTR n = SysAllocString(utf8);
    if (utf8 && !n) return false;
    SysFreeString(*target);
    *target = n;
    return true;
}

uint32_t SysStringByteLen(BSTR s) { return s ? prefix(s) : 0; }

uint32_t SysStringLen(BSTR s) {
    // A two-byte character such as é adds 2 to the byte length but 1 here.
    return s ? static_cast<uint32_t>(text::codePointCount(std::string_view(s, prefix(s)))) : 0;
}

Bstr::Bstr(const char* utf8) : s_(SysAllocString(utf8)) {
    if (utf8 && !s_) throw std::bad_alloc();
}
Bstr::Bstr(std::string_view utf8) : s_(SysAllocStringView(utf8)) {
    if (!s_) throw std::bad_alloc();
}
Bstr Bstr::fromUtf16(std::u16string_view t) { return Bstr(std::string_view(text::toUtf8(t))); }
Bstr Bstr::adopt(BSTR s) {
    Bstr b;
    b.s_ = s;
    return b;
}
Bstr Bstr::copyOf(BSTR s) {
    if (!s) return Bstr();
    return Bstr(bstrView(s));
}
Bstr::Bstr(const Bstr& o) : Bstr(copyOf(o.s_)) {}
Bstr::Bstr(Bstr&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
Bstr& Bstr::operator=(const Bstr& o) {
    // The copy is complete before the move assignment releases the old string, so a bad_alloc
    // leaves this object unchanged.
    if (this != &o) *this = copyOf(o.s_);
    return *this;
}
Bstr& Bstr::operator=(Bstr&& o) noexcept {
    if (this != &o) {
        reset();
        s_ = std::exchange(o.s_, nullptr);
    }
    return *this;
}
Bstr::~Bstr() { reset(); }

BSTR* Bstr::put() {
    reset();
    return &s_;
}
BSTR Bstr::detach() { return std::exchange(s_, nullptr); }
BSTR Bstr::copy() const {
    if (!s_) return nullptr;
    BSTR c = SysAllocStringView(view());
    if (!c) throw std::bad_alloc();
    return c;
}
void Bstr::reset() { SysFreeString(std::exchange(s_, nullptr)); }
std::u16string Bstr::utf16() const { return text::toUtf16(view()); }

}  // namespace com
