#pragma once
// The picture on the address search button: two houses side by side, 16 x 15 pixels, drawn here
// pixel by pixel (placeholder art) rather than loaded.
#include <QImage>

namespace placepick {

inline constexpr int kHousesWidth = 16;
inline constexpr int kHousesHeight = 15;

// A new image each call (RGB32, opaque, background in the button face grey).
QImage twoHousesBitmap();

}  // namespace placepick
