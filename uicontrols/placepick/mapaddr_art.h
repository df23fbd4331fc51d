#pragma once
// The picture on the address search button: two houses side by side on the button face's grey,
// 16 x 15 pixels (the suite's picture controls/two-houses).
#include <QImage>

namespace placepick {

inline constexpr int kHousesWidth = 16;
inline constexpr int kHousesHeight = 15;

// A new image each call (RGB32, opaque, background in the button face grey).
QImage twoHousesBitmap();

}  // namespace placepick
