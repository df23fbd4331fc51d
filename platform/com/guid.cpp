/*
 * Converts GUIDs to registry text and to the 16 bytes of stored files, and back, with the text
 * parsing left to detail::parseGuid.
 */
#include "platform/com/guid.h"
#include "platform/framework/little_endian.h"

#include <cstdio>

namespace com {

std::string GUID::toString() const {
    // The text takes 38 characters and a terminator, so 39 bytes are used.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Data1, Data2, Data3,
                  Data4[0], Data4[1], Data4[2], Data4[3], Data4[4], Data4[5], Data4[6], Data4[7]);
    return buf;
}

std::optional<GUID> GUID::parse(std::string_view text) {
    GUID g;
    // A failed parse may leave g partly filled, so it is dropped.
    if (!detail::parseGuid(text, g)) return std::nullopt;
    return g;
}

HRESULT CLSIDFromString(std::string_view text, CLSID* out) {
    if (!out) return E_POINTER;
    auto g = GUID::parse(text);
    // Bad text also resets the caller's id to null.
    if (!g) {
        *out = GUID_NULL;
        return CO_E_CLASSSTRING;
    }
    *out = *g;
    return S_OK;
}

// Differs from CLSIDFromString only in the error for bad text.
HRESULT IIDFromString(std::string_view text, IID* out) {
    if (!out) return E_POINTER;
    auto g = GUID::parse(text);
    if (!g) {
        *out = GUID_NULL;
        return E_INVALIDARG;
    }
    *out = *g;
    return S_OK;
}

std::array<uint8_t, 16> guidToBytes(const GUID& g) {
    std::array<uint8_t, 16> b{};
    // Shifting keeps the layout independent of the host's byte order.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(g.Data1 >> (8 * i));
    b[4] = static_cast<uint8_t>(g.Data2);
    b[5] = static_cast<uint8_t>(g.Data2 >> 8);
    b[6] = static_cast<uint8_t>(g.Data3);
    b[7] = static_cast<uint8_t>(g.Data3 >> 8);
    for (int i = 0; i < 8; ++i) b[8 + i] = g.Data4[i];
    return b;
}

// Needs 16 readable bytes.
GUID guidFromBytes(const uint8_t* b) {
    GUID g;
    g.Data1 = framework::readU32LE(b);
    g.Data2 = static_cast<uint16_t>(b[4] | b[5] << 8);
    g.Data3 = static_cast<uint16_t>(b[6] | b[7] << 8);
    for (int i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
    return g;
}

}  // namespace com
