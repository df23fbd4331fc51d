#pragma once
// What the colour, pen, brush and font rules read of a drawing context. The context keeps these
// values (and the lists the rules fill) and passes them in; the rules keep nothing of their own
// but the remembered pattern sheet.
#include "geostore/gdi/colorref.h"
#include "geostore_export.h"

#include <cstdint>

class CFont;
class CPalette;

namespace geostore::gdi {

struct GdiState {
    // Logical-to-device mapping: 2 tenths of a millimetre, 3 hundredths; any other value is
    // device units.
    int32_t mapMode = 2;
    int32_t resolutionX = 96;  // dots per inch
    int32_t resolutionY = 96;
    int32_t scalingX = 100;  // zoom in percent
    int32_t scalingY = 100;
    bool printing = false;
    int32_t colorDepth = 8;     // bits per pixel of the device
    int32_t ditherPattern = 0;  // dither sheet used on one-bit devices, 0 to 3
    bool quickDraw = false;
    const CPalette* palette = nullptr;  // the selected palette, if any
    const CFont* font = nullptr;        // the selected font, if any
    COLORREF textColor = kBlack;
    COLORREF bkColor = kWhite;

    // Quick draw counts only on the screen.
    bool isQuickDraw() const { return quickDraw && !printing; }
};

struct DeviceSize {
    int32_t cx = 0;
    int32_t cy = 0;
};

// A logical size in device pixels: cx * resolution.x * scaling.x / K (K = 25400 for tenths of a
// millimetre, 254000 for hundredths), likewise cy, rounded half away from zero, no sign change;
// unchanged in any other map mode.
GEOSTORE_EXPORT DeviceSize logicalToDeviceSize(const GdiState& state, int32_t cx, int32_t cy);

}  // namespace geostore::gdi
