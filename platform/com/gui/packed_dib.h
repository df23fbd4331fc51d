#pragma once
// The reader of packed device-independent bitmaps: an information header, its colour table and
// the rows, with no file header in front (the form bitmaps take inside resources, clipboards and
// map objects). The format table is at the top of packed_dib.cpp.
#include "torvekcomgui_export.h"

#include <QImage>

#include <cstdint>
#include <span>

namespace com {

// The image of a packed bitmap (info header of 40 to 124 bytes or the older 12-byte core header,
// colour table, rows); a null image when the bytes do not hold one.
TORVEKCOMGUI_EXPORT QImage imageOfPackedDib(std::span<const uint8_t> dib);

}  // namespace com
