#pragma once
// The built-in icons every user database holds as its first icon records (identifiers 1 to 171),
// carried in the library as icon resource images and always drawn from here, whatever the table
// holds for them. The art is generated (tools/make_builtin_icons.cpp).
#include "reclib_export.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace com {
class IconHandle;
}

namespace reclib {

inline constexpr int32_t kBuiltinIconCount = 171;
inline constexpr int kBuiltinIconSide = 32;
// 40-byte header, 16 colours, 32 x 32 pixels at 4 bits, the 1-bit mask.
inline constexpr std::size_t kBuiltinIconBytes = 40 + 16 * 4 + 32 * 32 / 2 + 32 * 32 / 8;
static_assert(kBuiltinIconBytes == 744);

// True for the identifiers of the built-in icons.
inline bool isBuiltinIcon(int32_t id) { return id >= 1 && id <= kBuiltinIconCount; }

// The icon resource image of a built-in icon; empty for any other identifier.
RECLIB_EXPORT std::span<const uint8_t> builtinIconResource(int32_t id);
// A handle of a built-in icon (every call for one identifier gives the same image); the null handle
// for any other identifier.
RECLIB_EXPORT com::IconHandle builtinIconHandle(int32_t id);

}  // namespace reclib
