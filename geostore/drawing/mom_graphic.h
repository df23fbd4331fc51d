#pragma once
// The drawing context through which every map object draws: a canvas (the device) with the map's
// own logical coordinates in tenths of a millimetre (lometric), y growing upwards, mapped to
// device pixels (y downwards) through a window origin, a viewport origin, the device resolution
// and a zoom percentage:
//
//   x' = mulDivLow32(x - windowOrg.x, resolution.x * scaling.x, K) + viewportOrg.x
//   y' = mulDivLow32(-(y - windowOrg.y), resolution.y * scaling.y, K) + viewportOrg.y
//
// with K = 25400 in map mode 2 (lometric) and 254000 in map mode 3 (himetric); any other map mode
// only shifts by the origins. Sizes map without origins or sign change. DPtoLP is the inverse.
//
// The draw rectangle (device pixels) is the clip box. Text, pictures and solid fills are placed
// by an object rectangle: anchor, size and placement (low nibble 0 left, 1 centre, 2 right; high
// nibble 0x00 bottom, 0x10 middle, 0x20 top; any other value of a nibble puts both edges of that
// axis on the anchor). The same codes are the context's text alignment.
//
// Pens, brushes and fonts are made on demand and kept in the context's lists (six of each, most
// recently used first); the caller selects them (CPenSelect and the other selectors) and never
// deletes them. Whatever the context selects stays alive until the context detaches.
//
// A drawing pass is abandoned by ThrowDrawInterrupt (the framework's user exception), which the
// map objects raise when the client's continue callback answers 0.
#include "geostore/drawing/canvas.h"
#include "geostore/gdi/gdi_object_list.h"
#include "geostore/gdi/gdi_state.h"
#include "geostore/gdi/graphic_handler.h"
#include "geostore/model/cmd_target.h"
#include "geostore_export.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

class CMomPoint;
class CMomPointArray;
class CMomRectangle;

struct MomPt {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const MomPt&) const = default;
};
struct MomExtent {
    int32_t cx = 0;
    int32_t cy = 0;
    bool operator==(const MomExtent&) const = default;
};
using geostore::MomRect;

// A point array's points placed on one drawing plane: device pixels as a context with viewport
// origin 0, 0 maps them. Contexts that differ only in their viewport origin (the tiles of one
// view) share a plane and place every point by a shift.
struct MomPlacedPoints {
    struct Plane {
        int32_t realScale = 0;
        int32_t mapMode = 0;
        MomPt windowOrg;
        int64_t unitsX = 0;
        int64_t unitsY = 0;
        bool operator==(const Plane&) const = default;
    };
    Plane plane;
    std::vector<MomPt> points;
};

// Answers 0 to abandon the drawing pass; called between objects with the client's window and value.
using MomDrawContinue = int32_t (*)(intptr_t window, intptr_t user);

// Throws the framework's user exception. The code names the kind of object whose drawing was
// abandoned (2 object, 9 polyline, 11 character, 12 note, 14 rectangle or polygon, 16 ellipse,
// 18 object array, 19 set list); the exception does not carry it.
[[noreturn]] GEOSTORE_EXPORT void ThrowDrawInterrupt(uint32_t code);

class GEOSTORE_EXPORT CMomGraphic : public com::Derive<CMomGraphic, CPersistStreamCmdTarget> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    // The work buffer of the clipped primitives: an object's points in device pixels (snapped onto
    // the draw rectangle where one pixel off, repeats dropped) or its device rectangle, clipped
    // against the guard rectangle (the draw rectangle grown by its own width and height on each
    // side) before they reach the device. Copies have points of their own.
    class GEOSTORE_EXPORT CClippedPoints {
    public:
        explicit CClippedPoints(CMomGraphic* owner) : owner_(owner) {}
        // The object rectangle placed at the real scale, in device pixels, normalised.
        void Init(int32_t realScale, const CMomRectangle* rect);
        // The points at the real scale; an empty array leaves everything as it was.
        void Init(int32_t realScale, const CMomPointArray* points);
        // The points first to first + count - 1 of the array (count at least 1, all in the array).
        void Init(int32_t realScale, const CMomPointArray* points, int32_t first, int32_t count);
        // Draws the line in as many pieces as the clipping gives; always false (callers loop on it).
        bool Polyline();
        void Polygon();
        void Rectangle();
        // The whole ellipse when its rectangle meets the guard rectangle.
        void Ellipse();
        void FillRect(CBrush* brush);

        const MomRect& GetRect() const { return rect_; }
        int32_t GetCount() const { return count_; }
        const MomPt* GetPoints() const { return points_.data(); }

    private:
        friend class CMomGraphic;
        CMomGraphic* owner_;
        MomRect rect_;
        std::vector<MomPt> points_;
        int32_t count_ = 0;
        int32_t state_ = -1;
    };

    CMomGraphic();
    CMomGraphic(geostore::Canvas* canvas, MomPt windowOrg, MomPt viewportOrg);
    // Attaches the other context's canvas and copies its origins; nothing else.
    CMomGraphic(const CMomGraphic& other);
    CMomGraphic& operator=(const CMomGraphic& other);
    ~CMomGraphic() override;

    MomExtent GetScalingFactor() const { return scaling_; }
    // Ignores a size with a zero component; otherwise stores the smaller component in both.
    // Gives the previous factor.
    MomExtent SetScalingFactor(MomExtent factor);

    // Saves the canvas state, sets the map mode to lometric and reads resolution, colour depth
    // and the printing flag from the canvas. Always true.
    virtual bool AttachDC(geostore::Canvas* canvas);
    // Restores the canvas state saved at attach; null (keeping the canvas) when it is gone.
    virtual geostore::Canvas* DetachDC();
    geostore::Canvas* GetCanvas() const { return canvas_; }

    virtual CPen* GetCurrentPen() const;
    virtual CBrush* GetCurrentBrush() const;
    virtual CPalette* GetCurrentPalette() const;
    virtual CFont* GetCurrentFont() const;
    virtual void SetDrawRect(const MomRect& rect);
    virtual MomRect GetDrawRect() const { return drawRect_; }

    // The device rectangle of an object rectangle at the real scale, normalised.
    MomRect GetDeviceRect(int32_t realScale, const CMomRectangle* rect) const;

    // Clipped primitives with the selected pen and brush. Polygon needs 3 points, Polyline 2.
    virtual bool Polygon(int32_t realScale, const CMomPointArray* points);
    virtual bool Polyline(int32_t realScale, const CMomPointArray* points);
    // The line through points first to first + count - 1 of the array; needs 2 of them.
    bool PolylinePart(int32_t realScale, const CMomPointArray* points, int32_t first, int32_t count);
    virtual bool Ellipse(int32_t realScale, const CMomRectangle* rect);
    virtual bool Rectangle(int32_t realScale, const CMomRectangle* rect);
    virtual bool FillRect(int32_t realScale, const CMomRectangle* rect, CBrush* brush);
    // Inverts a halftone band 3 pixels either side of the segment between the two points.
    virtual bool DrawSegmentTracker(int32_t realScale, const CMomPoint* p1, const CMomPoint* p2);
    // The draw rectangle grown by its own width and height on each side.
    MomRect GetGuardRect() const;

    virtual bool DrawFocusRect(int32_t realScale, const CMomRectangle* rect);
    // Fills the device rectangle; the background colour becomes the colour.
    virtual bool FillSolidRect(int32_t realScale, const CMomRectangle* rect, COLORREF color);
    // A 2 x 2 mm square centred on the point.
    virtual bool DrawHandleRect(int32_t realScale, const CMomPoint* point, COLORREF color);
    // The text (count bytes of UTF-8; -1 up to the end) placed at the point by the text alignment.
    virtual bool TextOut(int32_t realScale, const CMomPoint* point, const char* text, int32_t count);
    // The same text with a halo in `edge` round it: drawn in that colour nine times, moved by the
    // logical shifts `shifts` gives (asked only when the text can show at all), then in the text
    // colour in its place. Placed and measured once for all ten drawings, which go to the canvas
    // together (Canvas::drawHaloText).
    bool TextOutEdged(int32_t realScale, const CMomPoint* point, const char* text, int32_t count, COLORREF edge,
                      const std::function<void(MomPt (&shifts)[9])>& shifts);
    // Word-wrapped text in the object rectangle: format & 0x0F 1 centres, 2 right-aligns; format &
    // 0xF0 0x00 puts it at the bottom, 0x10 in the middle. Nothing outside the clip box.
    virtual bool DrawText(int32_t realScale, const CMomRectangle* rect, const char* text, int32_t count,
                          uint32_t format);
    // The text's extent in logical units, in the selected font.
    virtual MomExtent GetOutputTextExtent(const char* text, int32_t count);
    virtual uint32_t SetTextAlign(uint32_t align);
    virtual uint32_t GetTextAlign() const { return textAlign_; }
    // True when the flag is set or the device has one bit per pixel.
    virtual bool HasCharEdge() const;
    virtual bool SetCharEdge(bool on);

    // Pictures, stretched into the device rectangle of the object rectangle (snapped onto the
    // draw rectangle where an edge is one pixel off) and clipped to the draw rectangle. Nothing
    // is drawn outside it. Pictures are reduced to one bit per pixel on one-bit devices. False
    // when the picture cannot be read.
    virtual bool PaintImage(int32_t realScale, CGraphicHandler* kitBitmap, const CMomRectangle* rect, uint32_t rop);
    // A packed device-independent bitmap: header, colour table, pixels (see the source).
    virtual bool PaintImage(int32_t realScale, std::span<const uint8_t> packedDib, const CMomRectangle* rect,
                            uint32_t rop);
    // A recorded picture (what a metafile was); the raster operation is not used.
    virtual bool PaintImage(int32_t realScale, const QPicture& picture, const CMomRectangle* rect, uint32_t rop);
    virtual bool PaintImage(int32_t realScale, const QImage& bitmap, const CMomRectangle* rect, uint32_t rop);
    // At the rectangle's top-left corner in its own size: SRCINVERT draws only the image, SRCAND
    // only the mask, anything else both.
    virtual bool PaintImage(int32_t realScale, const geostore::MomIcon& icon, const CMomRectangle* rect, uint32_t rop);
    virtual bool PaintImage(int32_t realScale, const char* fileName, const CMomRectangle* rect, uint32_t rop);
    virtual bool DrawAnimatedRects(int32_t realScale, const CMomRectangle* rect) { return false; }

    // Pens, brushes and fonts by the rules of the colour codes; they belong to the context.
    virtual CPen* CreatePen(COLORREF code);
    virtual CPen* CreatePen(int style, int width, COLORREF color);
    virtual CPen* CreateStockPen(int number);
    // Selects the pen (nothing for null); gives the previous one.
    virtual CPen* SelectPen(CPen* pen);
    virtual MomPt SetBrushOrg(MomPt origin);
    MomPt SetBrushOrg(int x, int y) { return SetBrushOrg(MomPt{x, y}); }
    virtual CBrush* CreateBrush(COLORREF code);
    virtual CBrush* CreateBrush(int style, COLORREF color);
    virtual CBrush* CreateMonoBrush(COLORREF code);
    virtual CBrush* CreateStockBrush(int number);
    virtual CBrush* SelectBrush(CBrush* brush);
    // Null selects the default (no palette).
    virtual CPalette* SelectPalette(CPalette* palette, bool forceBackground);
    virtual uint32_t RealizePalette();
    virtual COLORREF GetTextColorFromCode(COLORREF code) const;
    virtual COLORREF GetColorFromCode(COLORREF code) const;
    virtual int GetTextColorEntryNumber(COLORREF code) const;
    virtual int GetColorEntryNumber(COLORREF code) const;
    // Null while quick draw counts.
    virtual CFont* CreateFont(int size, COLORREF color);
    virtual CFont* CreateFont(int height, const char* face, bool bold, bool italic, bool underline, bool strikeOut,
                              int width, int weight, int escapement, int orientation);
    // A null font selects nothing and gives null.
    virtual CFont* SelectFont(CFont* font);

    virtual int SetROP2(int mode);
    virtual int GetROP2() const;
    virtual int SetBkMode(int mode);
    virtual int GetBkMode() const;
    virtual COLORREF SetTextColor(COLORREF color);
    virtual COLORREF GetTextColor() const;
    virtual COLORREF SetBkColor(COLORREF color);
    virtual COLORREF GetBkColor() const;

    // mulDivOrMinusOne(width, 10, realScale): as it is when printing above 96 dots per inch, else a quarter.
    // The width is a road point's, the road's real width in millimetres (the map reader gives 3000,
    // 5500 and 13000 by width class, the route search 1500 to 13000); the answer is lometric, the
    // road's width on paper at that scale, which a pen then maps to the device's dots (a pen of
    // width 0 still draws one dot).
    virtual int32_t GetRoadWidth(int realScale, int width) const;
    // True when the "TrafficDirection" setting is at least the real scale.
    virtual bool IsDrawTrafficDirection(int32_t realScale) const;
    virtual MomExtent GetTrafficDirectionSize() const { return {10, 8}; }
    virtual bool IsPrinting() const { return printing_; }
    virtual void SetQuickDraw(bool on) { quickDraw_ = on; }
    // Lets the point arrays this context draws keep their points placed on its plane, for every
    // context on the same plane to reuse (the tiles of a view, the next passes at the same scale).
    // Only for objects whose points nobody moves in place behind their array's back, as the
    // loaded map units' points.
    void SetKeepPlacedPoints(bool on) { keepPlaced_ = on; }
    bool IsKeepPlacedPoints() const { return keepPlaced_; }
    // The plane this context places points on at the real scale.
    MomPlacedPoints::Plane GetPlane(int32_t realScale) const;
    // The array's points on this context's plane: those the array keeps when they are on it,
    // else placed now (and kept in the array when this context lets arrays keep them).
    std::shared_ptr<const MomPlacedPoints> PlacedPoints(int32_t realScale, const CMomPointArray* points) const;
    virtual bool IsQuickDraw() const { return quickDraw_ && !printing_; }

    virtual void LPtoDP(MomExtent* size) const;
    virtual void LPtoDP(MomRect* rect) const;
    virtual void LPtoDP(MomPt* points, int count) const;
    virtual void DPtoLP(MomExtent* size) const;
    virtual void DPtoLP(MomRect* rect) const;
    virtual void DPtoLP(MomPt* points, int count) const;
    virtual int SetMapMode(int mode);
    virtual int GetMapMode() const { return mapMode_; }
    virtual MomPt SetWindowOrg(MomPt origin);
    virtual MomPt GetWindowOrg() const { return windowOrg_; }
    virtual MomPt SetViewportOrg(MomPt origin);
    virtual MomPt GetViewportOrg() const { return viewportOrg_; }
    // Copies the draw rectangle; always 2 (a simple region).
    virtual int GetClipBox(MomRect* rect) const;
    virtual MomExtent SetResolution(int32_t x, int32_t y);
    MomExtent SetResolution(MomExtent r) { return SetResolution(r.cx, r.cy); }
    virtual MomExtent GetResolution() const { return resolution_; }
    virtual int SetColorDepth(int depth);
    virtual int GetColorDepth() const { return colorDepth_; }
    virtual void SetDitherPattern(int pattern) { ditherPattern_ = pattern; }
    virtual int GetDitherPattern() const { return ditherPattern_; }

    // What the colour, pen, brush and font rules read of this context.
    geostore::gdi::GdiState GetGdiState() const;
    CPenList& GetPenList() { return pens_; }
    CBrushList& GetBrushList() { return brushes_; }
    CFontList& GetFontList() { return fonts_; }

protected:
    // The logical rectangle of an anchored box: (left, top, right, bottom).
    static MomRect placedRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t placement);
    // The device box of a text placed at the point; none when no pixel of it, `margin` pixels
    // round it included, can fall on the drawing rectangle.
    std::optional<MomRect> textBox(int32_t realScale, const CMomPoint* point, const std::string& text, int32_t margin);
    // The same for a text's logical box.
    std::optional<MomRect> placedTextBox(MomRect logical, int32_t margin) const;
    // The same for a text's device box, already normalised.
    std::optional<MomRect> reachingTextBox(MomRect device, int32_t margin) const;
    // Device rectangle of a picture, snapped onto the draw rectangle; false when it is outside.
    bool pictureRect(int32_t realScale, const CMomRectangle* rect, MomRect& target, MomRect& clip) const;
    // Keeps whatever was selected alive until detach (callers hold the raw pointers handed back).
    void keep(std::shared_ptr<CGdiObject> object);

private:
    int64_t unitsX() const { return int64_t{resolution_.cx} * scaling_.cx; }
    int64_t unitsY() const { return int64_t{resolution_.cy} * scaling_.cy; }
    int32_t mapK() const;

    geostore::Canvas* canvas_ = nullptr;
    int savedLevel_ = 0;
    bool printing_ = false;
    MomRect drawRect_;
    uint32_t textAlign_ = 0;
    bool charEdge_ = false;
    CPenList pens_;
    CBrushList brushes_;
    CFontList fonts_;
    bool quickDraw_ = false;
    bool keepPlaced_ = false;
    int colorDepth_ = 8;
    int ditherPattern_ = 0;
    MomExtent scaling_{100, 100};
    int mapMode_ = 2;
    MomPt windowOrg_;
    MomPt viewportOrg_;
    MomExtent resolution_{96, 96};
    // Everything selected and given back (an object may be there more than once).
    std::vector<std::shared_ptr<CGdiObject>> kept_;
    CClippedPoints clipped_{this};
};

// Edge snapping: each edge of `rect` (left, top, right, bottom in that order) that is exactly one
// unit off the same edge of `onto` moves onto it. True when any edge moved.
GEOSTORE_EXPORT bool SnapRectEdges(MomRect& rect, const MomRect& onto);

// Keep coordinates inside the range regions accept (-16384 to 16383).
GEOSTORE_EXPORT MomRect* LimitRectRgn(MomRect* rect);
GEOSTORE_EXPORT void LimitPointRgn(MomPt* points, int count);
// The hexagon around the segment spanned by the squares of half-width w around its ends (device
// coordinates). False, leaving the region as it was, when w <= 0 or a square is empty once limited.
GEOSTORE_EXPORT bool CreateSegmentRegion(QRegion* region, int x1, int y1, int x2, int y2, int halfWidth);
// The segment as an inverted halftone band one pixel either side; a second call takes it away.
GEOSTORE_EXPORT bool DrawFocusSegment(geostore::Canvas* canvas, int x1, int y1, int x2, int y2);

namespace geostore::clip {
// Outcode of a point: 1 left of, 2 right of, 4 above, 8 below the rectangle (y down).
GEOSTORE_EXPORT int outcode(const MomPt& p, const MomRect& r);
// Cohen-Sutherland: 1 inside (unchanged), 0 outside (dropped), -1 clipped (ends moved, at most
// four moves, each computed from the unmoved ends).
GEOSTORE_EXPORT int ClipSegment(MomPt& a, MomPt& b, const MomRect& r);
// A closed (open = false) or open point list against the rectangle: inside parts kept, outside
// parts replaced by points on the border with the corners they pass around.
GEOSTORE_EXPORT std::vector<MomPt> ClipPolyPoints(const MomPt* points, int count, const MomRect& r, bool open);
}  // namespace geostore::clip

// The "TrafficDirection" setting is read once per process; tests forget it with this.
GEOSTORE_EXPORT void ResetTrafficDirectionSetting();

// Scope selectors: select an object into a context for as long as they live, when it differs from
// the one selected, and put back exactly the previous one. Nested selectors unwind in reverse.
class GEOSTORE_EXPORT CPenSelect {
public:
    CPenSelect(CMomGraphic* graphic, CPen* pen);
    ~CPenSelect();
    CPenSelect(const CPenSelect&) = default;
    CPenSelect& operator=(const CPenSelect&) = default;

private:
    std::shared_ptr<CPen> previous_;
    CMomGraphic* graphic_;
};

class GEOSTORE_EXPORT CBrushSelect {
public:
    CBrushSelect(CMomGraphic* graphic, CBrush* brush);
    ~CBrushSelect();
    CBrushSelect(const CBrushSelect&) = default;
    CBrushSelect& operator=(const CBrushSelect&) = default;

private:
    std::shared_ptr<CBrush> previous_;
    CMomGraphic* graphic_;
};

class GEOSTORE_EXPORT CFontSelect {
public:
    CFontSelect(CMomGraphic* graphic, CFont* font);
    ~CFontSelect();
    CFontSelect(const CFontSelect&) = default;
    CFontSelect& operator=(const CFontSelect&) = default;

private:
    std::shared_ptr<CFont> previous_;
    CMomGraphic* graphic_;
};

// Realises the palette after selecting it and again after putting the previous one back.
class GEOSTORE_EXPORT CPaletteSelect {
public:
    CPaletteSelect(CMomGraphic* graphic, CPalette* palette);
    ~CPaletteSelect();
    CPaletteSelect(const CPaletteSelect&) = default;
    CPaletteSelect& operator=(const CPaletteSelect&) = default;

private:
    std::shared_ptr<CPalette> previous_;
    bool selected_ = false;
    CMomGraphic* graphic_;
};
