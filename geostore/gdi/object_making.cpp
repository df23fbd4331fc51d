/*
 * Turns style numbers, colour codes and font requests into drawing objects and puts them at the
 * head of the caller's list. Pens and fonts pass through a find-or-make step, so equal requests
 * share one object, while brushes and stock objects skip it. Widths and font steps are mapped to
 * device pixels before the lookup, which makes the list's contents depend on the zoom and
 * resolution at the time of the call.
 */
#include "geostore/gdi/object_making.h"

#include "geostore/gdi/color_codes.h"
#include "geostore/gdi/font_faces.h"
#include "geostore/gdi/pattern_sheets.h"
#include "geostore/mul_div.h"
#include "geostore/scale_level.h"
#include "platform/framework/exceptions.h"

#include <array>
#include <limits>
#include <memory>
#include <string>

namespace geostore::gdi {

namespace {

constexpr uint8_t kTrueTypePrecision = 4;
constexpr uint8_t kClipPrecision = 0x30;
constexpr uint8_t kDraftQuality = 1;
constexpr uint8_t kDefaultPitch = 0;

template <class T>
T* addToList(CGdiObjectList& list, std::shared_ptr<T> object) {
    // Taken before the move, which empties `object`. The pointer stays good as long as the list or
    // another shared owner holds the object.
    T* raw = object.get();
    list.AddHead(std::move(object));
    return raw;
}

// The width compared is the device width, so two logical widths that round to the same pixel count
// share a pen.
CPen* findOrMakePen(CPenList& pens, PenStyle style, int32_t width, COLORREF color) {
    if (CPen* found = pens.FindObject(static_cast<int>(style), width, color)) return found;
    return addToList(pens, std::make_shared<CPen>(LogicalPen{style, width, color}));
}

CFont* findOrMakeFont(CFontList& fonts, LogicalFont font) {
    // The description is moved from only after the lookup has failed, since the lookup still needs
    // it.
    if (CFont* found = fonts.FindObject(font)) return found;
    return addToList(fonts, std::make_shared<CFont>(std::move(font)));
}

// The lowest 32-bit value has no positive counterpart and negating it would overflow, so it
// becomes the highest one.
int32_t absHeight(int32_t h) { return h == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : (h < 0 ? -h : h); }

}  // namespace

CPen* CreatePen(const GdiState& state, CPenList& pens, int style, int width, COLORREF color) {
    // These starting values serve the unknown styles as they are; the broken-line and inside-frame
    // styles change the style but keep the width of 1.
    PenStyle penStyle = PenStyle::Null;
    int32_t penWidth = 1;
    switch (style) {
    case kStyleDash: penStyle = PenStyle::Dash; break;
    case kStyleDot: penStyle = PenStyle::Dot; break;
    case kStyleDashDot: penStyle = PenStyle::DashDot; break;
    case kStyleDashDotDot: penStyle = PenStyle::DashDotDot; break;
    case kStyleInsideFrame: penStyle = PenStyle::InsideFrame; break;
    case kStyleSolid:
    case kStyleBackwardDiagonal:
    case kStyleCross:
    case kStyleDiagonalCross:
    case kStyleForwardDiagonal:
    case kStyleHorizontal:
    case kStyleVertical:
        penStyle = PenStyle::Solid;
        // At 96 dpi, 100 percent and map mode 2, a width of 10 gives 10 * 96 * 100 / 25400 = 3.78,
        // so 4 pixels. A width of 1 gives 0.38 and rounds to 0, which still draws one pixel wide.
        penWidth = logicalToDeviceSize(state, width, 0).cx;
        break;
    default: break;
    }
    return findOrMakePen(pens, penStyle, penWidth, color);
}

CPen* CreatePen(const GdiState& state, CPenList& pens, uint32_t code) {
    // In map mode 2 at 600 dpi and 100 percent, 2 units give 2 * 600 * 100 / 25400 = 4.72, so a 5
    // pixel line.
    const int32_t logicalWidth = (state.resolutionX > 96 && state.printing) ? 2 : 1;
    return findOrMakePen(pens, PenStyle::Solid, logicalToDeviceSize(state, logicalWidth, 0).cx,
                         GetColorFromCode(state, code));
}

CPen* CreateStockPen(CPenList& pens, int number) {
    std::shared_ptr<CPen> pen = makeStockPen(number);
    // Thrown before the list is touched, so a bad number leaves it unchanged.
    if (!pen) throw framework::ResourceException("no stock pen " + std::to_string(number));
    return addToList(pens, std::move(pen));
}

CBrush* CreateBrush(const GdiState&, CBrushList& brushes, int style, COLORREF color) {
    std::shared_ptr<CBrush> brush;
    auto hatched = [&](HatchStyle h) { return std::make_shared<CBrush>(LogicalBrush{BrushStyle::Hatched, color, h}); };
    switch (style) {
    case kStyleSolid: brush = std::make_shared<CBrush>(LogicalBrush{BrushStyle::Solid, color}); break;
    case kStyleBackwardDiagonal: brush = hatched(HatchStyle::BackwardDiagonal); break;
    case kStyleCross: brush = hatched(HatchStyle::Cross); break;
    case kStyleDiagonalCross: brush = hatched(HatchStyle::DiagonalCross); break;
    case kStyleForwardDiagonal: brush = hatched(HatchStyle::ForwardDiagonal); break;
    case kStyleHorizontal: brush = hatched(HatchStyle::Horizontal); break;
    case kStyleVertical: brush = hatched(HatchStyle::Vertical); break;
    // The null brush is one of the stock brushes makeStockBrush knows, so an unknown style still
    // yields an object to add.
    default: brush = makeStockBrush(kNullBrush); break;
    }
    return addToList(brushes, std::move(brush));
}

CBrush* CreateBrush(const GdiState& state, CBrushList& brushes, uint32_t code) {
    if (state.colorDepth != 1) return CreateBrush(state, brushes, kStyleSolid, GetColorFromCode(state, code));
    // The depth is 1 at this point and so doubles as the kind, which picks the dither sheets.
    PatternCell cell = CreatePatternBitmap(state, code, state.colorDepth, state.ditherPattern);
    return addToList(brushes, std::make_shared<CBrush>(std::move(cell)));
}

CBrush* CreateMonoBrush(const GdiState& state, CBrushList& brushes, uint32_t code) {
    // Kind 1 is fixed here, whatever the device's depth. The cell's colours are dropped and its
    // pixel indexes alone are used.
    const PatternCell cell = CreatePatternBitmap(state, code, 1, state.ditherPattern);
    std::array<uint8_t, 8> rows{};
    for (int y = 0; y < PatternCell::kSize; ++y) {
        uint8_t row = 0;
        // Packs the leftmost pixel into the high bit: nonzero indexes at columns 0 and 7 give 0x80
        // | 0x01 = 0x81.
        for (int x = 0; x < PatternCell::kSize; ++x)
            if (cell.pixelIndex(x, y) != 0) row |= static_cast<uint8_t>(0x80 >> x);
        rows[static_cast<size_t>(y)] = row;
    }
    return addToList(brushes, std::make_shared<CBrush>(rows));
}

CBrush* CreateStockBrush(CBrushList& brushes, int number) {
    std::shared_ptr<CBrush> brush = makeStockBrush(number);
    if (!brush) throw framework::ResourceException("no stock brush " + std::to_string(number));
    return addToList(brushes, std::move(brush));
}

CFont* CreateFont(const GdiState& state, CFontList& fonts, int height, const char* face, int bold, int italic,
                  int underline, int strikeOut, int escapement, int orientation) {
    // Callers must be ready for null here; the font list is not touched.
    if (state.isQuickDraw()) return nullptr;
    LogicalFont font;
    font.height = height;
    font.width = 0;
    font.escapement = escapement;
    font.orientation = orientation;
    font.weight = bold ? 700 : 400;
    // Only the low byte is kept, so 1 stores 1 but 256 stores 0.
    font.italic = static_cast<uint8_t>(italic);
    font.underline = static_cast<uint8_t>(underline);
    font.strikeOut = static_cast<uint8_t>(strikeOut);
    font.charSet = kDefaultCharSet;
    font.outPrecision = kTrueTypePrecision;
    font.clipPrecision = kClipPrecision;
    font.quality = kDraftQuality;
    font.pitchAndFamily = kDefaultPitch;
    font.faceName = face ? face : kDefaultFaceName;
    return findOrMakeFont(fonts, std::move(font));
}

CFont* CreateFont(const GdiState& state, CFontList& fonts, int size) {
    if (state.isQuickDraw()) return nullptr;
    // Sizes are in 1/96 inch; D maps such a length to device pixels through the lometric mapping.
    auto deviceHeight = [&](int32_t v) { return logicalToDeviceSize(state, 0, geostore::mulDivLow32(v, 254, 96)).cy; };
    LogicalFont font;
    if (state.font) {
        font = state.font->description();
        const int32_t d13 = logicalToDeviceSize(state, geostore::mulDivLow32(13, 254, 96), 0).cx;
        // The sign of the selected height is dropped, so -16 and 16 give the same result. At 96
        // dpi, 100 percent and map mode 2, size 20 on a selected height of 16 gives 20 + 16 - 13 =
        // 23, and size 13 leaves the 16 as it is.
        font.height = deviceHeight(size) + deviceHeight(absHeight(font.height)) - d13;
    } else {
        font.height = deviceHeight(size);
        font.escapement = 0;
        font.orientation = 0;
        font.weight = 400;
        font.charSet = kShiftJisCharSet;
        font.outPrecision = kTrueTypePrecision;
        font.clipPrecision = kClipPrecision;
        font.quality = kDraftQuality;
        font.pitchAndFamily = kDefaultPitch;
        font.faceName = kDefaultFaceName;
    }
    // Drops any width copied from the selected font, which belonged to its old height.
    font.width = 0;
    // Steps can cancel out: under the same mapping, size 5 on a selected height of 8 gives 5 + 8 -
    // 13 = 0. Done before the lookup so that the stored description holds the 1.
    if (font.height == 0) font.height = 1;
    return findOrMakeFont(fonts, std::move(font));
}

}  // namespace geostore::gdi
