#pragma once
// How a drawing context makes the pens, brushes and fonts the map objects ask for. Every object
// returned belongs to the list it was put in; the caller selects it and never deletes it. Pens and
// fonts are looked up in their list before one is made; brushes are made anew every time.
#include "geostore/gdi/gdi_object_list.h"
#include "geostore/gdi/gdi_state.h"
#include "geostore_export.h"

#include <cstdint>

namespace geostore::gdi {

// Style numbers 1-4: a dash, dot, dash-dot or dash-dot-dot pen one pixel wide; 5: an inside-frame
// pen one pixel wide; 0 and 6-11: a solid pen of the width mapped to device pixels; any other: a
// null pen one pixel wide. A pen of that style, width and colour already in the list is returned
// (and becomes the most recently used).
GEOSTORE_EXPORT CPen* CreatePen(const GdiState& state, CPenList& pens, int style, int width, COLORREF color);
// A solid pen of the colour of the code, 2 logical units wide when printing above 96 dots per
// inch, else 1, mapped to device pixels; looked up as above.
GEOSTORE_EXPORT CPen* CreatePen(const GdiState& state, CPenList& pens, uint32_t code);
// A new wrapper of stock pen `number` (6 white, 7 black, 8 null, 19 the device pen) added to the
// list; framework::ResourceException for a number that is not a stock pen.
GEOSTORE_EXPORT CPen* CreateStockPen(CPenList& pens, int number);

// Style 0: solid; 6-11: hatched (backward diagonal, cross, diagonal cross, forward diagonal,
// horizontal, vertical); any other: the null brush.
GEOSTORE_EXPORT CBrush* CreateBrush(const GdiState& state, CBrushList& brushes, int style, COLORREF color);
// On a one-bit device the dither cell of the code (kind 1, the context's dither pattern) as a
// pattern brush; on any other a solid brush of the code's colour.
GEOSTORE_EXPORT CBrush* CreateBrush(const GdiState& state, CBrushList& brushes, uint32_t code);
// The dither cell of the code as a one-bit pattern brush, drawn in the device's text colour (0
// bits) and background colour (1 bits) of the moment it is used.
GEOSTORE_EXPORT CBrush* CreateMonoBrush(const GdiState& state, CBrushList& brushes, uint32_t code);
// A new wrapper of stock brush `number` (0-5, 18) added to the list; framework::ResourceException
// for a number that is not a stock brush.
GEOSTORE_EXPORT CBrush* CreateStockBrush(CBrushList& brushes, int number);

// Null while quick draw counts (quick draw on and not printing). Otherwise a font of the given
// height (device units, unchanged), weight 700 when bold else 400, the low bytes of italic,
// underline and strike-out, the escapement and orientation, and the face (the default face
// "ＭＳ ゴシック" when null); an equal font already in the list is returned.
GEOSTORE_EXPORT CFont* CreateFont(const GdiState& state, CFontList& fonts, int height, const char* face, int bold,
                                  int italic, int underline, int strikeOut, int escapement, int orientation);
// Null while quick draw counts. A font `size` steps (1/96 inch each) away from the selected one:
// with D(v) the device height of mulDivLow32(v, 254, 96) tenths of a millimetre and D13 the device
// width of 13 such steps, the height is D(size) + D(|selected height|) - D13 and everything else
// is the selected font's; with no font selected, the height is D(size) in the default face and
// the character set of code page 932. A height of 0 becomes 1. An equal font already in the list
// is returned.
GEOSTORE_EXPORT CFont* CreateFont(const GdiState& state, CFontList& fonts, int size);

}  // namespace geostore::gdi
