/*
 * Implements a drawing context that sits on a canvas, turns logical coordinates into device pixels
 * and draws text, pictures and rectangles there. Attaching a canvas saves its state and takes over
 * its resolution and colour depth; detaching restores that state, so selections and drawing belong
 * between the two. Shapes are placed by an anchor, a size and a placement code, mapped to the
 * device, and text and pictures are then tested against the drawing rectangle before the canvas is
 * called. Objects that a selection replaces are held until detaching, which keeps the plain
 * pointers handed to callers valid. The selector classes at the end select in their constructor
 * and give the earlier object back in their destructor.
 */
#include "geostore/drawing/mom_graphic.h"

#include "geostore/gdi/color_codes.h"
#include "geostore/gdi/object_making.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_point_array.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/mul_div.h"
#include "geostore/scale_level.h"
#include "geostore/tk_numeric.h"
#include "platform/framework/bitmap_file_header.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/little_endian.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"

#include <QtGui/QPainter>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

using geostore::Canvas;
using geostore::wrapAdd;
using geostore::wrapSub;
namespace gdi = geostore::gdi;

// The argument is ignored. As an exception this unwinds through the drawing code, and selectors on
// the stack give back what they replaced on the way.
void ThrowDrawInterrupt(uint32_t) { throw framework::UserException(); }

// Only a difference of exactly one is closed, edge by edge: with onto.left = 256, a left edge of
// 255 or 257 becomes 256 and 258 stays. The result is true if at least one edge moved.
bool SnapRectEdges(MomRect& rect, const MomRect& onto) {
    bool moved = false;
    auto snap = [&](int32_t& edge, int32_t target) {
        if (edge - target == 1 || target - edge == 1) {
            edge = target;
            moved = true;
        }
    };
    snap(rect.left, onto.left);
    snap(rect.top, onto.top);
    snap(rect.right, onto.right);
    snap(rect.bottom, onto.bottom);
    return moved;
}

// ---- the "TrafficDirection" setting ------------------------------------------------------------------

namespace {
// One instance serves the whole process. An empty `value` means the setting has not been read yet,
// and `mutex` must be held for every access to it.
struct TrafficSetting {
    std::mutex mutex;
    std::optional<uint32_t> value;
};
TrafficSetting& trafficSetting() {
    static TrafficSetting s;
    return s;
}
uint32_t trafficDirection() {
    TrafficSetting& s = trafficSetting();
    std::lock_guard lock(s.mutex);
    // The registry is read on the first call only. A key that cannot be opened or a missing value
    // counts as 0, and that 0 is remembered as well.
    if (!s.value) {
        uint32_t v = 0;
        registry::Key key;
        if (registry::openKey(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Quarrow Corporation\\CHARTVIEW32\\Options",
                              registry::KEY_READ, key) == registry::ERROR_SUCCESS &&
            key.getDword("TrafficDirection", v) != registry::ERROR_SUCCESS)
            v = 0;
        s.value = v;
    }
    return *s.value;
}
}  // namespace

// Empties the remembered value, so the next query goes to the registry again.
void ResetTrafficDirectionSetting() {
    TrafficSetting& s = trafficSetting();
    std::lock_guard lock(s.mutex);
    s.value.reset();
}

// ---- construction ------------------------------------------------------------------------------------

CMomGraphic::CMomGraphic() { CGraphicHandler::SetDisplayMode(0xFFFFFFFF, 0); }

CMomGraphic::CMomGraphic(Canvas* canvas, MomPt windowOrg, MomPt viewportOrg) : CMomGraphic() {
    AttachDC(canvas);
    SetWindowOrg(windowOrg);
    SetViewportOrg(viewportOrg);
}

// Goes through the assignment below, so a copy starts with empty lists of pens, brushes and fonts
// and does not share those of `other`.
CMomGraphic::CMomGraphic(const CMomGraphic& other) : CMomGraphic() { *this = other; }

// The drawing rectangle widened by its own width and height on each side: {0, 0, 100, 50} becomes
// {-100, -50, 200, 100}. The clipped primitives cut at this border.
MomRect CMomGraphic::GetGuardRect() const {
    const MomRect d = drawRect_.normalised();
    const int32_t w = d.right - d.left, h = d.bottom - d.top;
    return {d.left - w, d.top - h, d.right + w, d.bottom + h};
}

CMomGraphic& CMomGraphic::operator=(const CMomGraphic& other) {
    if (this == &other) return *this;
    // Only the canvas and the two origins are taken over. AttachDC reads resolution and depth from
    // the device and sets map mode 2, whatever mode `other` had; a source without a canvas leaves
    // the present one attached.
    if (other.canvas_) AttachDC(other.canvas_);
    windowOrg_ = other.windowOrg_;
    viewportOrg_ = other.viewportOrg_;
    return *this;
}

CMomGraphic::~CMomGraphic() {
    // Detaching comes first so that the canvas returns to its saved state before the lists let go
    // of pens, brushes and fonts that may still be selected.
    DetachDC();
    pens_.RemoveAll();
    brushes_.RemoveAll();
    fonts_.RemoveAll();
}

MomExtent CMomGraphic::SetScalingFactor(MomExtent factor) {
    MomExtent previous = scaling_;
    if (factor.cx != 0 && factor.cy != 0) {
        // Both axes get the smaller factor, so drawings are not stretched: {3, 2} becomes {2, 2}.
        // A zero in either part leaves the scaling as it was.
        const int32_t smaller = std::min(factor.cx, factor.cy);
        scaling_ = {smaller, smaller};
    }
    return previous;
}

bool CMomGraphic::AttachDC(Canvas* canvas) {
    CGraphicHandler::SetDisplayMode(0xFFFFFFFF, 0);
    canvas_ = canvas;
    if (!canvas_) return true;
    // The level is needed by DetachDC and must be taken before this context changes anything on
    // the canvas.
    savedLevel_ = canvas_->save();
    SetMapMode(2);
    // The device's values replace whatever SetResolution or SetColorDepth set before, so overrides
    // have to be made after attaching.
    resolution_ = {canvas_->device().dpiX, canvas_->device().dpiY};
    colorDepth_ = canvas_->device().colorDepth;
    printing_ = canvas_->device().printing;
    return true;
}

Canvas* CMomGraphic::DetachDC() {
    if (!canvas_) return nullptr;
    // A canvas that is no longer usable is not restored; it stays attached and the caller gets
    // null.
    if (!canvas_->isUsable()) return nullptr;
    canvas_->restore(savedLevel_);
    // From here on, pointers returned earlier by the Select methods may no longer be valid,
    // because this list can have been their last owner.
    kept_.clear();
    return std::exchange(canvas_, nullptr);
}

// Takes a snapshot for the functions in gdi, which get no access to the context itself. Palette
// and font are plain pointers borrowed from the canvas, so the snapshot is for immediate use.
// Without a canvas they are null, the text black and the background white.
gdi::GdiState CMomGraphic::GetGdiState() const {
    gdi::GdiState s;
    s.mapMode = mapMode_;
    s.resolutionX = resolution_.cx;
    s.resolutionY = resolution_.cy;
    s.scalingX = scaling_.cx;
    s.scalingY = scaling_.cy;
    s.printing = printing_;
    s.colorDepth = colorDepth_;
    s.ditherPattern = ditherPattern_;
    s.quickDraw = quickDraw_;
    s.palette = GetCurrentPalette();
    s.font = GetCurrentFont();
    s.textColor = GetTextColor();
    s.bkColor = GetBkColor();
    return s;
}

// ---- selection ---------------------------------------------------------------------------------------

void CMomGraphic::keep(std::shared_ptr<CGdiObject> object) {
    // Null arrives when nothing was selected before, and there is nothing to hold then.
    if (!object) return;
    // Objects given back are mostly among the last few kept (a map object selects its pen and
    // brush and gives back the ones before, which the next object selects again).
    const std::size_t recent = std::min<std::size_t>(kept_.size(), 8);
    // Only the last eight entries are searched, which keeps a selection cheap however long the
    // list grows. An older object may therefore be listed twice, which costs one entry and nothing
    // else.
    if (std::find(kept_.end() - static_cast<std::ptrdiff_t>(recent), kept_.end(), object) != kept_.end()) return;
    kept_.push_back(std::move(object));
}

CPen* CMomGraphic::GetCurrentPen() const { return canvas_ ? canvas_->pen().get() : nullptr; }
CBrush* CMomGraphic::GetCurrentBrush() const { return canvas_ ? canvas_->brush().get() : nullptr; }
CPalette* CMomGraphic::GetCurrentPalette() const { return canvas_ ? canvas_->palette().get() : nullptr; }
CFont* CMomGraphic::GetCurrentFont() const { return canvas_ ? canvas_->font().get() : nullptr; }

// The previous pen is fetched before the new one replaces it and is then kept, since the canvas
// may have been its last owner. A null `pen` changes nothing and just returns the current one.
CPen* CMomGraphic::SelectPen(CPen* pen) {
    if (!canvas_) return nullptr;
    std::shared_ptr<CPen> previous = canvas_->pen();
    if (pen) canvas_->selectPen(std::static_pointer_cast<CPen>(pen->shared()));
    keep(previous);
    return previous.get();
}

CBrush* CMomGraphic::SelectBrush(CBrush* brush) {
    if (!canvas_) return nullptr;
    std::shared_ptr<CBrush> previous = canvas_->brush();
    if (brush) canvas_->selectBrush(std::static_pointer_cast<CBrush>(brush->shared()));
    keep(previous);
    return previous.get();
}

CFont* CMomGraphic::SelectFont(CFont* font) {
    // A null font returns null at once, unlike SelectPen and SelectBrush, which then report the
    // current object.
    if (!canvas_ || !font) return nullptr;
    std::shared_ptr<CFont> previous = canvas_->selectFont(std::static_pointer_cast<CFont>(font->shared()));
    keep(previous);
    return previous.get();
}

// Null is passed on to the canvas and means no palette; CPaletteSelect uses this to go back to
// that state. The flag has no effect.
CPalette* CMomGraphic::SelectPalette(CPalette* palette, bool) {
    if (!canvas_) return nullptr;
    std::shared_ptr<CPalette> previous =
        canvas_->selectPalette(palette ? std::static_pointer_cast<CPalette>(palette->shared()) : nullptr);
    keep(previous);
    return previous.get();
}

uint32_t CMomGraphic::RealizePalette() { return canvas_ ? canvas_->realizePalette() : 0; }

// Without a canvas the result is a default point, so it cannot be told from a real origin of that
// value.
MomPt CMomGraphic::SetBrushOrg(MomPt origin) {
    if (!canvas_) return {};
    QPoint previous = canvas_->setBrushOrg(QPoint(origin.x, origin.y));
    return {previous.x(), previous.y()};
}

int CMomGraphic::SetROP2(int mode) { return canvas_ ? canvas_->setRop2(mode) : 0; }
int CMomGraphic::GetROP2() const { return canvas_ ? canvas_->rop2() : 0; }
int CMomGraphic::SetBkMode(int mode) { return canvas_ ? canvas_->setBkMode(mode) : 0; }
int CMomGraphic::GetBkMode() const { return canvas_ ? canvas_->bkMode() : 0; }
COLORREF CMomGraphic::SetTextColor(COLORREF color) { return canvas_ ? canvas_->setTextColor(color) : 0; }
COLORREF CMomGraphic::GetTextColor() const { return canvas_ ? canvas_->textColor() : gdi::kBlack; }
COLORREF CMomGraphic::SetBkColor(COLORREF color) { return canvas_ ? canvas_->setBkColor(color) : 0; }
COLORREF CMomGraphic::GetBkColor() const { return canvas_ ? canvas_->bkColor() : gdi::kWhite; }

// ---- pens, brushes, fonts, colours -------------------------------------------------------------------

CPen* CMomGraphic::CreatePen(COLORREF code) { return gdi::CreatePen(GetGdiState(), pens_, code); }
CPen* CMomGraphic::CreatePen(int style, int width, COLORREF color) {
    return gdi::CreatePen(GetGdiState(), pens_, style, width, color);
}
// Map objects ask for their pen and brush at every drawing: a stock pen or a solid brush the
// context already holds serves again (moved to the head of its list) instead of a new one each time.
CPen* CMomGraphic::CreateStockPen(int number) {
    // A number without a description skips the search and goes straight to gdi::CreateStockPen.
    if (const std::optional<LogicalPen> stock = gdi::stockPenDescription(number))
        if (CPen* held = pens_.FindObject(*stock, true)) return held;
    return gdi::CreateStockPen(pens_, number);
}
CBrush* CMomGraphic::CreateBrush(COLORREF code) {
    const gdi::GdiState state = GetGdiState();
    // At a colour depth of 1 the search for a solid brush is skipped and gdi::CreateBrush decides
    // from the state, which also carries the dither pattern.
    if (state.colorDepth != 1)
        if (CBrush* held = brushes_.FindObject({BrushStyle::Solid, gdi::GetColorFromCode(state, code)}, false))
            return held;
    return gdi::CreateBrush(state, brushes_, code);
}
CBrush* CMomGraphic::CreateBrush(int style, COLORREF color) {
    // Only solid brushes are looked up among those held; a request for another style goes to
    // gdi::CreateBrush each time.
    if (style == gdi::kStyleSolid)
        if (CBrush* held = brushes_.FindObject({BrushStyle::Solid, color}, false)) return held;
    return gdi::CreateBrush(GetGdiState(), brushes_, style, color);
}
CBrush* CMomGraphic::CreateMonoBrush(COLORREF code) { return gdi::CreateMonoBrush(GetGdiState(), brushes_, code); }
CBrush* CMomGraphic::CreateStockBrush(int number) { return gdi::CreateStockBrush(brushes_, number); }
COLORREF CMomGraphic::GetTextColorFromCode(COLORREF code) const {
    return gdi::GetTextColorFromCode(GetGdiState(), code);
}
COLORREF CMomGraphic::GetColorFromCode(COLORREF code) const { return gdi::GetColorFromCode(GetGdiState(), code); }
int CMomGraphic::GetTextColorEntryNumber(COLORREF code) const {
    return gdi::GetTextColorEntryNumber(GetGdiState(), code);
}
int CMomGraphic::GetColorEntryNumber(COLORREF code) const { return gdi::GetColorEntryNumber(code); }
CFont* CMomGraphic::CreateFont(int size, COLORREF) { return gdi::CreateFont(GetGdiState(), fonts_, size); }
// The three unnamed numbers are accepted but not used. The font is made against the list `fonts_`,
// like those of the shorter form.
CFont* CMomGraphic::CreateFont(int height, const char* face, bool bold, bool italic, bool underline, bool strikeOut,
                               int, int, int escapement, int orientation) {
    return gdi::CreateFont(GetGdiState(), fonts_, height, face, bold, italic, underline, strikeOut, escapement,
                           orientation);
}

// ---- mapping -----------------------------------------------------------------------------------------

int32_t CMomGraphic::mapK() const { return mapMode_ == 2 ? 25400 : mapMode_ == 3 ? 254000 : 0; }

// A size has no origin and keeps its sign, so neither the origins nor the turned y axis of the
// point version apply. In mode 2, where k is 25400, and with unitsX() at 9600, a width of 254
// becomes 254 * 9600 / 25400 = 96. Modes for which mapK gives 0 leave the size alone.
void CMomGraphic::LPtoDP(MomExtent* size) const {
    const int32_t k = mapK();
    if (!size || k == 0) return;
    size->cx = geostore::mulDivLow32(size->cx, static_cast<int32_t>(unitsX()), k);
    size->cy = geostore::mulDivLow32(size->cy, static_cast<int32_t>(unitsY()), k);
}

void CMomGraphic::LPtoDP(MomPt* points, int count) const {
    const int32_t k = mapK();
    for (int i = 0; points && i < count; ++i) {
        MomPt& p = points[i];
        // With no metric mode only the origins are exchanged: scale 1, and y keeps its direction.
        if (k == 0) {
            p.x = wrapAdd(wrapSub(p.x, windowOrg_.x), viewportOrg_.x);
            p.y = wrapAdd(wrapSub(p.y, windowOrg_.y), viewportOrg_.y);
            continue;
        }
        p.x = wrapAdd(geostore::mulDivLow32(wrapSub(p.x, windowOrg_.x), static_cast<int32_t>(unitsX()), k),
                      viewportOrg_.x);
        // Logical y grows upwards and device y downwards, so the distance from the window origin
        // is negated before scaling. With both origins at 0, k at 25400 and unitsY() at 9600, y =
        // 254 lands on -96.
        p.y = wrapAdd(geostore::mulDivLow32(wrapSub(0, wrapSub(p.y, windowOrg_.y)), static_cast<int32_t>(unitsY()), k),
                      viewportOrg_.y);
    }
}

// Names everything the placed points depend on apart from the viewport origin. A new influence on
// the mapping must be added here too, or PlacedPoints would take points kept under another mapping
// for its own.
MomPlacedPoints::Plane CMomGraphic::GetPlane(int32_t s) const { return {s, mapMode_, windowOrg_, unitsX(), unitsY()}; }

std::shared_ptr<const MomPlacedPoints> CMomGraphic::PlacedPoints(int32_t s, const CMomPointArray* points) const {
    const MomPlacedPoints::Plane plane = GetPlane(s);
    const std::size_t n = static_cast<std::size_t>(points->GetSize());
    if (keepPlaced_) {
        std::shared_ptr<const MomPlacedPoints> kept = points->GetPlacedPoints();
        // Plane and count are compared, coordinates are not, so this relies on the array not to
        // hand out a set made before one of its points changed.
        if (kept && kept->plane == plane && kept->points.size() == n) return kept;
    }
    // This context's mapping with the viewport origin left out.
    const int32_t k = mapK();
    auto placed = std::make_shared<MomPlacedPoints>();
    placed->plane = plane;
    placed->points.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const CMomPoint* p = points->GetAt(static_cast<int32_t>(i));
        const int32_t x = wrapSub(p->GetLometricX(s), windowOrg_.x), y = wrapSub(p->GetLometricY(s), windowOrg_.y);
        // Must stay the same calculation as LPtoDP without the viewport origin, because
        // CClippedPoints::Init uses either way and both should give the same pixels.
        placed->points[i] = k == 0 ? MomPt{x, y}
                                   : MomPt{geostore::mulDivLow32(x, static_cast<int32_t>(unitsX()), k),
                                           geostore::mulDivLow32(wrapSub(0, y), static_cast<int32_t>(unitsY()), k)};
    }
    // Stored only after all points are filled in, and as a pointer to const, so whoever picks the
    // set up later sees it complete.
    if (keepPlaced_) points->KeepPlacedPoints(placed);
    return placed;
}

// The corners are mapped as they are and not put in order. In a metric mode a rectangle with top
// 254 and bottom 0 comes out with top above bottom, while one given the other way round comes out
// reversed; callers that need order normalise.
void CMomGraphic::LPtoDP(MomRect* rect) const {
    if (!rect) return;
    MomPt corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    LPtoDP(corners, 2);
    *rect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// The inverse of LPtoDP for sizes, with factor and divisor exchanged: 96 pixels at 9600 units in
// mode 2 give 96 * 25400 / 9600 = 254.
void CMomGraphic::DPtoLP(MomExtent* size) const {
    const int32_t k = mapK();
    if (!size || k == 0) return;
    size->cx = geostore::mulDivLow32(size->cx, k, static_cast<int32_t>(unitsX()));
    size->cy = geostore::mulDivLow32(size->cy, k, static_cast<int32_t>(unitsY()));
}

// Undoes the steps of LPtoDP in reverse order: viewport origin off, y turned, scaled, window
// origin on. Both directions yield whole numbers and, in the example above, a pixel spans about
// 2.6 logical units, so going to the device and back need not return the starting point.
void CMomGraphic::DPtoLP(MomPt* points, int count) const {
    const int32_t k = mapK();
    for (int i = 0; points && i < count; ++i) {
        MomPt& p = points[i];
        if (k == 0) {
            p.x = wrapAdd(wrapSub(p.x, viewportOrg_.x), windowOrg_.x);
            p.y = wrapAdd(wrapSub(p.y, viewportOrg_.y), windowOrg_.y);
            continue;
        }
        p.x = wrapAdd(geostore::mulDivLow32(wrapSub(p.x, viewportOrg_.x), k, static_cast<int32_t>(unitsX())),
                      windowOrg_.x);
        p.y =
            wrapAdd(geostore::mulDivLow32(wrapSub(0, wrapSub(p.y, viewportOrg_.y)), k, static_cast<int32_t>(unitsY())),
                    windowOrg_.y);
    }
}

void CMomGraphic::DPtoLP(MomRect* rect) const {
    if (!rect) return;
    MomPt corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    DPtoLP(corners, 2);
    *rect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// This and the other setters built on std::exchange return the old value, so a caller can put it
// back afterwards.
int CMomGraphic::SetMapMode(int mode) { return std::exchange(mapMode_, mode); }
MomPt CMomGraphic::SetWindowOrg(MomPt origin) { return std::exchange(windowOrg_, origin); }
MomPt CMomGraphic::SetViewportOrg(MomPt origin) { return std::exchange(viewportOrg_, origin); }
// Normalised on entry because the text test and the picture clipping compare its edges on the
// understanding that left is not beyond right nor top beyond bottom.
void CMomGraphic::SetDrawRect(const MomRect& rect) { drawRect_ = rect.normalised(); }

int CMomGraphic::GetClipBox(MomRect* rect) const {
    // The answer is the drawing rectangle in device pixels, not a clip asked of the canvas, and
    // the result is 2 whatever the rectangle holds.
    if (rect) *rect = drawRect_;
    return 2;
}

MomExtent CMomGraphic::SetResolution(int32_t x, int32_t y) { return std::exchange(resolution_, MomExtent{x, y}); }
int CMomGraphic::SetColorDepth(int depth) { return std::exchange(colorDepth_, depth); }

// ---- placing -----------------------------------------------------------------------------------------

MomRect CMomGraphic::placedRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t placement) {
    MomRect r;
    // The low four bits say where `x` lies in the box: 0 at its left, 1 in its middle, 2 at its
    // right. Other values give a box without width.
    switch (placement & 0x0F) {
    case 0: r.left = x, r.right = wrapAdd(x, w); break;
    // The half is truncated and used on both sides, so an odd size loses one unit: a width of 21
    // around x = 100 gives 90 to 110.
    case 1: r.left = wrapSub(x, w / 2), r.right = wrapAdd(x, w / 2); break;
    case 2: r.left = wrapSub(x, w), r.right = x; break;
    default: r.left = r.right = x; break;
    }
    // The next four bits do the same for `y`, with top as the larger value since logical y grows
    // upwards: 0x00 sets the box on `y`, 0x10 centres it there and 0x20 hangs it below.
    switch (placement & 0xF0) {
    case 0x00: r.bottom = y, r.top = wrapAdd(y, h); break;
    case 0x10: r.bottom = wrapSub(y, h / 2), r.top = wrapAdd(y, h / 2); break;
    case 0x20: r.bottom = wrapSub(y, h), r.top = y; break;
    default: r.bottom = r.top = y; break;
    }
    return r;
}

// Reads the rectangle, its anchor and its size without tests, so none of them may be null.
MomRect CMomGraphic::GetDeviceRect(int32_t s, const CMomRectangle* rect) const {
    const CMomPoint* anchor = rect->GetAnchor();
    const CMomSize* size = rect->GetSize();
    MomRect r = placedRect(anchor->GetLometricX(s), anchor->GetLometricY(s), size->GetLometricWidth(s),
                           size->GetLometricHeight(s), rect->GetPlacement());
    LPtoDP(&r);
    // placedRect puts top at the larger y. The metric modes turn that round, but with mapK at 0 it
    // stays, and a negative size reverses edges as well, so the order is settled here for all
    // callers.
    return r.normalised();
}

bool CMomGraphic::DrawFocusRect(int32_t s, const CMomRectangle* rect) {
    if (canvas_) canvas_->drawFocusRect(GetDeviceRect(s, rect).toQRect());
    return true;
}

bool CMomGraphic::FillSolidRect(int32_t s, const CMomRectangle* rect, COLORREF color) {
    if (!canvas_) return true;
    // The background colour stays set on the canvas after the call; it is not put back.
    canvas_->setBkColor(color);
    canvas_->fillSolidRect(GetDeviceRect(s, rect).toQRect(), canvas_->colorOf(color));
    return true;
}

bool CMomGraphic::DrawHandleRect(int32_t s, const CMomPoint* point, COLORREF color) {
    // Placement 0x11 centres the square of 20 by 20 logical units on the point, so its size in
    // pixels follows the resolution and scaling.
    CMomRectangle handle(new CMomLometricPoint(point->GetLometricX(s), point->GetLometricY(s)),
                         new CMomLometricSize(20, 20), 0x11);
    return FillSolidRect(s, &handle, color);
}

namespace {
// The first `count` bytes of the text (all of it for -1), never cutting a character in two.
std::string textPart(const char* text, int32_t count) {
    if (!text) return {};
    // The length is found by looking for the closing zero, so the text must end in one even when
    // `count` is given.
    std::string_view all(text);
    if (count < 0 || static_cast<std::size_t>(count) >= all.size()) return std::string(all);
    return std::string(text::cutAtCodePoint(all, static_cast<std::size_t>(count)));
}
}  // namespace

MomExtent CMomGraphic::GetOutputTextExtent(const char* text, int32_t count) {
    if (!canvas_) return {};
    QSize size = canvas_->textExtent(textPart(text, count));
    MomExtent extent{size.width(), size.height()};
    // The canvas measures in pixels, while placedRect needs logical units to set the box around a
    // logical point.
    DPtoLP(&extent);
    return extent;
}

// Measures the text, places its box around the point by textAlign_ and maps it to the device. An
// empty result means the text cannot show, and the caller then skips the drawing.
std::optional<MomRect> CMomGraphic::textBox(int32_t s, const CMomPoint* point, const std::string& text,
                                            int32_t margin) {
    const MomExtent extent = GetOutputTextExtent(text.c_str(), -1);
    return placedTextBox(placedRect(point->GetLometricX(s), point->GetLometricY(s), std::abs(extent.cx),
                                    std::abs(extent.cy), textAlign_),
                         margin);
}

std::optional<MomRect> CMomGraphic::placedTextBox(MomRect r, int32_t margin) const {
    LPtoDP(&r);
    return reachingTextBox(r.normalised(), margin);
}

std::optional<MomRect> CMomGraphic::reachingTextBox(MomRect r, int32_t margin) const {
    // A text wholly off the drawing rectangle leaves no pixel there, and laying it out is the dear
    // part of drawing it (a unit's notes are drawn once for every tile the unit touches). Glyphs
    // reach past their box by less than its height.
    const int64_t reach = std::max<int64_t>(int64_t{r.bottom} - r.top, 1) + margin;
    // For a box 12 pixels high and no margin the reach is 12: with drawRect_.left = 0, a right
    // edge at -12 is skipped and one at -11 is kept. An empty drawing rectangle switches the test
    // off, so every text passes. `reach` has 64 bits, which keeps these sums from overflowing.
    if (!drawRect_.isEmpty() && (r.right + reach <= drawRect_.left || r.left - reach >= drawRect_.right ||
                                 r.bottom + reach <= drawRect_.top || r.top - reach >= drawRect_.bottom))
        return std::nullopt;
    return r;
}

bool CMomGraphic::TextOut(int32_t s, const CMomPoint* point, const char* text, int32_t count) {
    if (!canvas_) return true;
    const std::string part = textPart(text, count);
    // The canvas gets the left top corner of the device box, so alignment is already settled and
    // only a position is passed on.
    if (const std::optional<MomRect> r = textBox(s, point, part, 0)) canvas_->drawText(QPoint(r->left, r->top), part);
    return true;
}

bool CMomGraphic::TextOutEdged(int32_t s, const CMomPoint* point, const char* text, int32_t count, COLORREF edge,
                               const std::function<void(MomPt (&)[9])>& shifts) {
    if (!canvas_) return true;
    const std::string part = textPart(text, count);
    const MomExtent extent = GetOutputTextExtent(part.c_str(), -1);
    const MomRect placed = placedRect(point->GetLometricX(s), point->GetLometricY(s), std::abs(extent.cx),
                                      std::abs(extent.cy), textAlign_);
    // Shifts reach a few pixels at most: a text that cannot show with them is left at once.
    constexpr int32_t kShiftReach = 4;
    // Each box is mapped to the device once, then tested and placed (mapping was a fair part of a
    // halo text's cost, each box twice).
    const auto device = [this](MomRect r) {
        LPtoDP(&r);
        return r.normalised();
    };
    const MomRect itself = device(placed);
    // Tested before `shifts` is called, so a text out of reach costs neither the callback nor the
    // mapping of nine boxes.
    if (!reachingTextBox(itself, kShiftReach)) return true;
    MomPt moved[9] = {};
    shifts(moved);
    // Every drawing is placed whether or not it reaches the rectangle: a canvas that keeps the
    // whole halo as one picture places it the same in every tile.
    geostore::HaloText halo;
    halo.edge = edge;
    halo.reaching = 0;
    for (size_t k = 0; k < 9; ++k) {
        const MomPt& d = moved[k];
        // The shifts are logical units, added before mapping. Each shifted box is therefore
        // rounded to pixels on its own instead of all sharing the rounding of the unshifted one.
        const MomRect there{wrapAdd(placed.left, d.x), wrapAdd(placed.top, d.y), wrapAdd(placed.right, d.x),
                            wrapAdd(placed.bottom, d.y)};
        const MomRect r = device(there);
        halo.halo[k] = QPoint(r.left, r.top);
        // Bit k marks drawing k as able to show, so k = 3 sets 8. The margin is 0 here because the
        // shift is already in the box.
        if (reachingTextBox(r, 0)) halo.reaching |= uint16_t(1u << k);
    }
    halo.at = QPoint(itself.left, itself.top);
    // The text itself has its own flag beside the nine shift bits, so the canvas can tell when
    // only parts of the halo reach the rectangle.
    if (reachingTextBox(itself, 0)) halo.reaching |= geostore::HaloText::kItself;
    canvas_->drawHaloText(halo, part);
    return true;
}

bool CMomGraphic::DrawText(int32_t s, const CMomRectangle* rect, const char* text, int32_t count, uint32_t format) {
    if (!canvas_) return true;
    const MomRect r = GetDeviceRect(s, rect);
    // The text is laid out inside the rectangle, so a rectangle off the drawing area is skipped
    // without measuring the text.
    if (!r.intersects(drawRect_)) return true;
    // Uses the same two groups of four bits as placedRect, but they align the text within the
    // rectangle. Unlisted values fall back to left and to top.
    int alignment = Qt::AlignLeft;
    if ((format & 0x0F) == 1) alignment = Qt::AlignHCenter;
    if ((format & 0x0F) == 2) alignment = Qt::AlignRight;
    if ((format & 0xF0) == 0x00)
        alignment |= Qt::AlignBottom;
    else if ((format & 0xF0) == 0x10)
        alignment |= Qt::AlignVCenter;
    else
        alignment |= Qt::AlignTop;
    canvas_->drawTextInRect(r.toQRect(), textPart(text, count), alignment);
    return true;
}

// The value is a placement code as read by placedRect, and the text methods use it when they next
// place a box.
uint32_t CMomGraphic::SetTextAlign(uint32_t align) { return std::exchange(textAlign_, align); }
// At a colour depth of 1 edges are reported as on, whatever SetCharEdge was given.
bool CMomGraphic::HasCharEdge() const { return charEdge_ || colorDepth_ == 1; }
bool CMomGraphic::SetCharEdge(bool on) { return std::exchange(charEdge_, on); }

// ---- road hooks --------------------------------------------------------------------------------------

int32_t CMomGraphic::GetRoadWidth(int s, int width) const {
    const int32_t w = geostore::mulDivOrMinusOne(width, 10, s);
    // The full width is used only when printing at more than 96 dots per inch. For width 4000 and
    // s = 1000, `w` is 40, and anything else, such as a screen, gets 10.
    return resolution_.cx > 96 && printing_ ? w : w / 4;
}

// The setting is the largest `s` for which the direction is drawn. With the default of 0 it is off
// for every positive `s`.
bool CMomGraphic::IsDrawTrafficDirection(int32_t s) const { return static_cast<int64_t>(trafficDirection()) >= s; }

// ---- pictures ----------------------------------------------------------------------------------------

bool CMomGraphic::pictureRect(int32_t s, const CMomRectangle* rect, MomRect& target, MomRect& clip) const {
    target = GetDeviceRect(s, rect);
    // Rounding can leave a picture one pixel short of the drawing rectangle or one past it;
    // snapping closes that seam. It has to come before the intersection so that the clip follows
    // the snapped edges.
    SnapRectEdges(target, drawRect_);
    // `target` stays whole because it sets the scale of the picture, while `clip` only limits
    // which part is painted.
    clip = target.intersected(drawRect_);
    return !clip.isEmpty();
}

namespace {
bool oneBit(const CMomGraphic& g) { return g.GetColorDepth() == 1; }
}  // namespace

// As in the other overloads, false means there is no usable picture, while true also covers having
// no canvas or lying outside the drawing rectangle.
bool CMomGraphic::PaintImage(int32_t s, CGraphicHandler* kit, const CMomRectangle* rect, uint32_t rop) {
    if (!kit || !kit->IsAllocated()) return false;
    MomRect target, clip;
    if (!canvas_ || !pictureRect(s, rect, target, clip)) return true;
    // This works on the caller's own kit, not on a copy. It applies when either this context or
    // the device has a colour depth of 1.
    if (oneBit(*this) || canvas_->device().colorDepth == 1) kit->Monocrome(printing_);
    canvas_->drawImage(target.toQRect(), kit->image(), clip.toQRect(), rop);
    return true;
}

bool CMomGraphic::PaintImage(int32_t s, const QImage& bitmap, const CMomRectangle* rect, uint32_t rop) {
    if (bitmap.isNull()) return false;
    MomRect target, clip;
    // Tested here so that no kit is set up for a picture out of view, though the overload called
    // below works out the rectangle again.
    if (!canvas_ || !pictureRect(s, rect, target, clip)) return true;
    CGraphicHandler kit;
    kit.SetImage(bitmap);
    return PaintImage(s, &kit, rect, rop);
}

// Packed device-independent bitmap (all numbers little-endian):
//   offset  size  field
//   0       4     header size (40, or 108 / 124 for the extended headers)
//   4       4     width in pixels (signed)
//   8       4     height in pixels (signed; negative: rows top-down)
//   12      2     planes (1)
//   14      2     bits per pixel (1, 4, 8, 16, 24, 32)
//   16      4     compression (0 none, 1 RLE8, 2 RLE4, 3 bit fields)
//   20      4     image size in bytes (may be 0 when uncompressed)
//   24      8     pixels per metre, x and y
//   32      4     colours used (0: 2 for 1 bit, 16 for 4 bits, 256 for 8 bits, none otherwise)
//   36      4     important colours
//   header  ...   three 4-byte colour masks when compressed as bit fields with a 40-byte header
//   then          the colour table, 4 bytes an entry (blue, green, red, 0)
//   then          the pixels, rows bottom-up padded to 4 bytes (or the RLE stream)
// The bitmap is read as the file it would be with a 14-byte file header in front.
bool CMomGraphic::PaintImage(int32_t s, std::span<const uint8_t> dib, const CMomRectangle* rect, uint32_t rop) {
    auto u32 = [&](std::size_t at) { return framework::readU32LE(dib.data() + at); };
    // Must come before any field is read: the lambda does no checking, and the last field used
    // ends at byte 36.
    if (dib.size() < 40) return false;
    const uint32_t headerSize = u32(0);
    if (headerSize < 40 || headerSize > 124 || headerSize > dib.size()) return false;
    const int32_t width = static_cast<int32_t>(u32(4));
    const int32_t height = static_cast<int32_t>(u32(8));
    const uint16_t bits = framework::readU16LE(dib.data() + 14);
    const uint32_t compression = u32(16);
    const uint32_t imageSize = u32(20);
    uint32_t colors = u32(32);
    // Negative heights are allowed and mean rows stored top-down. INT32_MIN is refused because it
    // has no positive counterpart in 32 bits.
    if (width <= 0 || height == 0 || height == INT32_MIN) return false;
    if (colors == 0) colors = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    if (colors > 256) return false;
    // Finds where the pixels begin. For 8 bits, 10 by 5 pixels and a 40-byte header this is 40 +
    // 256 * 4 = 1064; rows padded to 12 bytes make 60 more, so at least 1124 bytes are needed.
    uint64_t offset = uint64_t{headerSize} + uint64_t{colors} * 4;
    if (compression == 3 && headerSize == 40) offset += 12;
    const uint64_t rows = static_cast<uint64_t>(height < 0 ? -int64_t{height} : height);
    const uint64_t rowBytes = framework::bitmapRowBytes(static_cast<uint32_t>(width), bits);
    // Run-length data has no fixed row size, so the size stated in the header is used for it.
    const uint64_t pixelBytes = (compression == 1 || compression == 2) ? imageSize : rowBytes * rows;
    // `offset` is tested first so that the subtraction cannot go below zero.
    if (offset > dib.size() || pixelBytes > dib.size() - offset) return false;

    std::vector<uint8_t> file(framework::kBitmapFileHeaderSize + dib.size());
    // The file header has to state where the pixels begin counted from the start of the file,
    // hence its own size on top of `offset`.
    framework::writeBitmapFileHeader(file.data(), static_cast<uint32_t>(file.size()),
                                     static_cast<uint32_t>(framework::kBitmapFileHeaderSize + offset));
    std::copy(dib.begin(), dib.end(), file.begin() + framework::kBitmapFileHeaderSize);
    QImage image;
    if (!image.loadFromData(file.data(), static_cast<int>(file.size()), "BMP")) return false;
    return PaintImage(s, image, rect, rop);
}

bool CMomGraphic::PaintImage(int32_t s, const QPicture& picture, const CMomRectangle* rect, uint32_t) {
    if (picture.isNull()) return false;
    MomRect target, clip;
    if (!canvas_ || !pictureRect(s, rect, target, clip)) return true;
    // A recorded picture is played into the whole target; the raster operation of the other
    // overloads is ignored.
    canvas_->drawPicture(target.toQRect(), picture, clip.toQRect());
    return true;
}

bool CMomGraphic::PaintImage(int32_t s, const geostore::MomIcon& icon, const CMomRectangle* rect, uint32_t rop) {
    if (icon.image.isNull() && icon.mask.isNull()) return false;
    MomRect target, clip;
    if (!canvas_ || !pictureRect(s, rect, target, clip)) return true;
    // An icon keeps its own size in pixels: the rectangle supplies only the left top corner and
    // the clip, and does not scale it.
    const QSize size = icon.image.isNull() ? icon.mask.size() : icon.image.size();
    const QRect at(QPoint(target.left, target.top), size);
    if (rop == geostore::kSrcInvert) {
        canvas_->drawImage(at, icon.image, clip.toQRect(), geostore::kSrcCopy);
    } else if (rop == geostore::kSrcAnd) {
        canvas_->drawImage(at, icon.mask, clip.toQRect(), geostore::kSrcAnd);
    } else {
        // The order matters. The mask first blackens the pixels the icon covers and leaves the
        // others, then the image is combined by exclusive or: on black it appears as it is, and
        // its black parts leave the background alone.
        if (!icon.mask.isNull()) canvas_->drawImage(at, icon.mask, clip.toQRect(), geostore::kSrcAnd);
        canvas_->drawImage(at, icon.image, clip.toQRect(), geostore::kSrcInvert);
    }
    return true;
}

bool CMomGraphic::PaintImage(int32_t s, const char* fileName, const CMomRectangle* rect, uint32_t rop) {
    if (!fileName) return false;
    MomRect target, clip;
    // Comes before the file is opened, so a picture out of view costs no reading, and a missing
    // file goes unreported in that case.
    if (!canvas_ || !pictureRect(s, rect, target, clip)) return true;
    CGraphicHandler kit;
    const int depth = canvas_->device().colorDepth;
    // Rounds the device depth up to one the loader is asked for: 4 becomes 8, 16 becomes 24, and
    // anything above 24 becomes 32.
    const int bits = depth <= 1 ? 1 : depth <= 8 ? 8 : depth <= 24 ? 24 : 32;
    if (kit.LoadFile(fileName, bits) != CGraphicHandler::kSuccess) return false;
    return PaintImage(s, &kit, rect, rop);
}

// ---- selectors ---------------------------------------------------------------------------------------

CPenSelect::CPenSelect(CMomGraphic* graphic, CPen* pen) : graphic_(graphic) {
    // Selecting the pen that is already current does nothing, and previous_ stays empty so that
    // the destructor does nothing either.
    if (!graphic_ || !pen || pen == graphic_->GetCurrentPen()) return;
    CPen* current = graphic_->GetCurrentPen();
    // Held as a shared pointer so that the earlier pen lives as long as this selector, even if the
    // context lets go of it meanwhile.
    previous_ = current ? std::static_pointer_cast<CPen>(current->shared()) : nullptr;
    graphic_->SelectPen(pen);
}

// The context must outlive the selector, and nested selectors must end in reverse order, or an
// inner pen would be put back after an outer one.
CPenSelect::~CPenSelect() {
    if (previous_) graphic_->SelectPen(previous_.get());
}

// Works like CPenSelect, for the brush.
CBrushSelect::CBrushSelect(CMomGraphic* graphic, CBrush* brush) : graphic_(graphic) {
    if (!graphic_ || !brush || brush == graphic_->GetCurrentBrush()) return;
    CBrush* current = graphic_->GetCurrentBrush();
    previous_ = current ? std::static_pointer_cast<CBrush>(current->shared()) : nullptr;
    graphic_->SelectBrush(brush);
}

CBrushSelect::~CBrushSelect() {
    if (previous_) graphic_->SelectBrush(previous_.get());
}

// Same pattern for the font. SelectFont ignores null, so the tests here and in the destructor
// match what it accepts.
CFontSelect::CFontSelect(CMomGraphic* graphic, CFont* font) : graphic_(graphic) {
    if (!graphic_ || !font || font == graphic_->GetCurrentFont()) return;
    CFont* current = graphic_->GetCurrentFont();
    previous_ = current ? std::static_pointer_cast<CFont>(current->shared()) : nullptr;
    graphic_->SelectFont(font);
}

CFontSelect::~CFontSelect() {
    if (previous_) graphic_->SelectFont(previous_.get());
}

CPaletteSelect::CPaletteSelect(CMomGraphic* graphic, CPalette* palette) : graphic_(graphic) {
    if (!graphic_ || !palette || palette == graphic_->GetCurrentPalette()) return;
    CPalette* current = graphic_->GetCurrentPalette();
    previous_ = current ? std::static_pointer_cast<CPalette>(current->shared()) : nullptr;
    graphic_->SelectPalette(palette, false);
    // Selecting alone does not realize the palette on the canvas, so each change of palette, here
    // and in the destructor, is followed by this call.
    graphic_->RealizePalette();
    // A flag is needed because an empty previous_ is a valid state to return to: having had no
    // palette is restored by selecting null.
    selected_ = true;
}

CPaletteSelect::~CPaletteSelect() {
    if (!selected_) return;
    graphic_->SelectPalette(previous_.get(), false);
    graphic_->RealizePalette();
}

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomGraphic)
