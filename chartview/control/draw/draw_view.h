#pragma once
// What one drawing of the map depends on: a copy taken on the GUI thread when a pass starts, so
// that the worker never reads the control's live state.
#include <QtCore/QSize>
#include <QtGui/QRgb>

#include <array>
#include <cstdint>
#include <vector>

namespace chartview::draw {

// Sixteen 16-bit masks of a layer: bit (code % 16) of word (code / 16) shows the map objects of
// that object code (0-255); codes of 256 and above are always drawn. All ones shows the whole
// layer, all zeros hides it.
using LayerFlags = std::array<uint16_t, 16>;
inline constexpr LayerFlags kAllLayerFlags = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                              0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
inline bool hidesAll(const LayerFlags& flags) {
    for (uint16_t w : flags)
        if (w) return false;
    return true;
}

struct MapDrawView {
    // Centre in 1/256 arc-second and the real scale (denominator) of the current level.
    int32_t longitude = 0;
    int32_t latitude = 0;
    int32_t realScale = 25000;

    // Picture size in device pixels, the device's resolution and the drawing zoom in percent.
    QSize size{0, 0};
    int dpiX = 96;
    int dpiY = 96;
    int zoomX = 100;
    int zoomY = 100;
    bool printing = false;

    bool showRaster = true;     // kind 0
    bool showFigures = true;    // kind 1
    bool showMarks = true;      // kind 2 (marks and road numbers)
    bool showNotes = true;      // kind 3 (text notes)
    // Only the text notes, on a clear picture (premultiplied ARGB) to lay over what is drawn on
    // the map (routes and other spots), so that names stay readable over them.
    bool notesOnly = false;
    bool shadedRaster = false;  // the shaded raster class where the data has one
    LayerFlags vectorFlags = kAllLayerFlags;
    LayerFlags markFlags = kAllLayerFlags;
    LayerFlags charFlags = kAllLayerFlags;

    bool monochrome = false;
    int ditherPattern = 0;  // dither sheet of black-and-white drawing, 0 to 3
    bool invertColors = false;
    bool textEdges = false;

    // Centre cursor: its shape and size in HIMETRIC (hundredths of a millimetre).
    bool cursor = false;
    int cursorType = 0;
    int cursorWidth = 1000;
    int cursorHeight = 1000;

    // A scale gauge in the lower left corner.
    bool scaleGauge = false;

    // The colour set: the palette that the map's colour codes index (empty: the default set), and
    // the colour of the paper under the map.
    std::vector<QRgb> colours;
    QRgb paper = 0xFFFFFFFF;
};

}  // namespace chartview::draw
