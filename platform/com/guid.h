#pragma once
// Class, interface and category identifiers, written and read in the registry form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". Constants are parsed at compile time:
//     constexpr com::GUID CLSID_Thing = com::guid("{...}");
#include "platform/com/hresult.h"
#include "torvekcom_export.h"

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace com {

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    std::array<uint8_t, 8> Data4{};

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
    friend constexpr auto operator<=>(const GUID&, const GUID&) = default;

    constexpr bool isNull() const { return *this == GUID{}; }
    // Upper-case registry form with braces.
    TORVEKCOM_EXPORT std::string toString() const;
    // Accepts the registry form with or without braces, any letter case; nothing else.
    TORVEKCOM_EXPORT static std::optional<GUID> parse(std::string_view text);
};

using IID = GUID;
using CLSID = GUID;
using CATID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

constexpr GUID GUID_NULL{};

namespace detail {
constexpr int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
constexpr bool parseGuid(std::string_view s, GUID& out) {
    if (s.size() == 38) {
        if (s.front() != '{' || s.back() != '}') return false;
        s = s.substr(1, 36);
    }
    if (s.size() != 36) return false;
    if (s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
    auto hex = [&](std::size_t pos, std::size_t n, uint64_t& v) {
        v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            int h = hexValue(s[pos + i]);
            if (h < 0) return false;
            v = v * 16 + static_cast<uint64_t>(h);
        }
        return true;
    };
    uint64_t v = 0;
    if (!hex(0, 8, v)) return false;
    out.Data1 = static_cast<uint32_t>(v);
    if (!hex(9, 4, v)) return false;
    out.Data2 = static_cast<uint16_t>(v);
    if (!hex(14, 4, v)) return false;
    out.Data3 = static_cast<uint16_t>(v);
    const std::size_t bytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!hex(bytePos[i], 2, v)) return false;
        out.Data4[i] = static_cast<uint8_t>(v);
    }
    return true;
}
}  // namespace detail

// Compile-time GUID constant; a malformed text fails the build.
consteval GUID guid(std::string_view text) {
    GUID g;
    if (!detail::parseGuid(text, g)) throw "malformed GUID text";
    return g;
}

// The Windows names for the conversions, for code written against them.
TORVEKCOM_EXPORT HRESULT CLSIDFromString(std::string_view text, CLSID* out);
TORVEKCOM_EXPORT HRESULT IIDFromString(std::string_view text, IID* out);
inline std::string StringFromGUID(const GUID& g) { return g.toString(); }

// 16-byte binary layout of stored files: Data1, Data2, Data3 little-endian, then Data4 in order.
TORVEKCOM_EXPORT std::array<uint8_t, 16> guidToBytes(const GUID& g);
TORVEKCOM_EXPORT GUID guidFromBytes(const uint8_t* bytes);

}  // namespace com

template <>
struct std::hash<com::GUID> {
    std::size_t operator()(const com::GUID& g) const noexcept {
        uint64_t a = (uint64_t(g.Data1) << 32) | (uint64_t(g.Data2) << 16) | g.Data3;
        uint64_t b = 0;
        for (auto x : g.Data4) b = (b << 8) | x;
        return std::hash<uint64_t>{}(a * 0x9E3779B97F4A7C15ull ^ b);
    }
};
