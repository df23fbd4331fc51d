#pragma once
// The main program's pictures, by their resource numbers, made from the suite's pictures
// (platform/art/pictures/torvek).
#include <cstdint>
#include <vector>

namespace torvek {

inline constexpr int kSplashBitmapId = 148;
inline constexpr int kSplashWidth = 400;
inline constexpr int kSplashHeight = 247;

// Bitmap resource 148: a packed 8-bit bitmap of 400 x 247 pixels with a 256-colour table.
std::vector<uint8_t> SplashBitmap();

}  // namespace torvek
