/*
 * Fetches the shared picture by name and size, then converts it to RGB32.
 */
#include "uicontrols/placepick/mapaddr_art.h"

#include "platform/art/art.h"

namespace placepick {

QImage twoHousesBitmap() {
    return art::picture("controls/two-houses", kHousesWidth, kHousesHeight).convertToFormat(QImage::Format_RGB32);
}

}  // namespace placepick
