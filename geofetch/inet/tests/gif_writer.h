#pragma once
// GIF pictures for the map-image server of the tests (Qt reads GIF but does not write it).
#include <functional>
#include <string>

namespace torvek_testing {

// A GIF89a picture of w by h pixels with a four-colour table (black, red, green, blue); colour(x, y)
// gives each pixel's index 0..3. The image data is LZW with a clear code after every two pixels,
// so the codes stay three bits wide: simple and valid, not small.
std::string gifPicture(int w, int h, const std::function<int(int x, int y)>& colour);

}  // namespace torvek_testing
