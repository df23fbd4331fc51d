#include "reclib/builtin_icons.h"

#include "platform/com/gui/icon.h"

#include <array>
#include <mutex>
#include <string_view>

namespace reclib {
namespace {

#include "reclib/builtin_icons.inc"

using IconBytes = std::array<uint8_t, kBuiltinIconBytes>;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The icons' bytes, decoded from their text once. A damaged entry stays all zero, which the icon
// reader refuses, so it shows as a missing icon rather than as wrong pixels.
const std::array<IconBytes, kBuiltinIconCount>& iconBytes() {
    static const std::array<IconBytes, kBuiltinIconCount> bytes = [] {
        std::array<IconBytes, kBuiltinIconCount> all{};
        for (std::size_t n = 0; n < all.size(); ++n) {
            const std::string_view hex(kBuiltinIconHex[n]);
            if (hex.size() != 2 * kBuiltinIconBytes) continue;
            IconBytes icon{};
            bool good = true;
            for (std::size_t i = 0; i < icon.size() && good; ++i) {
                const int high = hexDigit(hex[2 * i]), low = hexDigit(hex[2 * i + 1]);
                good = high >= 0 && low >= 0;
                icon[i] = static_cast<uint8_t>(high << 4 | (low & 0x0F));
            }
            if (good) all[n] = icon;
        }
        return all;
    }();
    return bytes;
}

}  // namespace

std::span<const uint8_t> builtinIconResource(int32_t id) {
    if (!isBuiltinIcon(id)) return {};
    return iconBytes()[static_cast<std::size_t>(id - 1)];
}

com::IconHandle builtinIconHandle(int32_t id) {
    if (!isBuiltinIcon(id)) return {};
    // Decoded once: every caller shares the image, and the handles live as long as the library.
    static std::mutex mutex;
    static std::array<com::IconHandle, kBuiltinIconCount> handles;
    std::lock_guard lock(mutex);
    com::IconHandle& handle = handles[static_cast<std::size_t>(id - 1)];
    if (handle.isNull()) handle = com::IconHandle::fromResource(builtinIconResource(id));
    return handle;
}

}  // namespace reclib
