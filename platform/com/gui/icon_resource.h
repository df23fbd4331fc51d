#pragma once
// Icon images in their two byte forms: the icon resource image (what one image of an icon group
// holds, and what databases keep as an icon's bytes) and the icon file (a directory of such images).
// The format tables are at the top of icon_resource.cpp.
#include "torvekcomgui_export.h"

#include <QImage>

#include <cstdint>
#include <span>
#include <vector>

namespace com {

// The largest width or height an icon directory can name; larger images are not icons.
constexpr int kMaxIconSide = 256;

// The image of an icon resource image of 1, 4, 8, 24 or 32 bits per pixel, as ARGB32 with the
// mask's pixels transparent (or, at 32 bits, the image's own alpha when it has any). A null image
// when any count or size does not agree with the bytes.
TORVEKCOMGUI_EXPORT QImage imageOfIconResource(std::span<const uint8_t> bytes);
// The first image of the bytes a database keeps for an icon: an icon resource image, possibly
// followed by the further images of the file it came from (which are not read). Null when damaged,
// or when what follows the first image does not start another image.
TORVEKCOMGUI_EXPORT QImage imageOfStoredIcon(std::span<const uint8_t> bytes);
// The first image of an icon file (an icon resource image or a PNG file); null when damaged.
TORVEKCOMGUI_EXPORT QImage imageOfIconFile(std::span<const uint8_t> bytes);
// An icon file of one 32-bit image with its mask (clear where the image's alpha is 0); empty for
// a null image or one larger than kMaxIconSide either way.
TORVEKCOMGUI_EXPORT std::vector<uint8_t> iconFileOf(const QImage& image);

}  // namespace com
