/*
 * Draws, hit-tests, drags, exports and archives a map object held as one rectangle, and derives
 * the ellipse from it by replacing the drawn shape, the inside test, the measures and the archive
 * level. Geometry stays in the rectangle's anchor and signed size; drawing, band tests and
 * dragging convert it to device pixels through the graphic. HitTestNode yields a screen-based
 * handle number that SetCursor and Track both interpret, so the three must agree. A transparent
 * fill takes two passes, DrawMask and then DrawImage. Objects without a rectangle are legal, and
 * the methods that read it check for null first.
 */
#include "geostore/shapes/rect_object.h"

#include "geostore/geometry/mom_point_array.h"
#include "geostore/model/mom_tag.h"
#include "geostore/shapes/shape_cursor.h"
#include "geostore/shapes/vexil_record.h"
#include "platform/framework/little_endian.h"

#include <QtGui/QRegion>
#include <algorithm>
#include <cstdlib>

using geostore::kMomVersion10;
using framework::tagLE;
using geostore::kPi;
using geostore::kTagRect;

namespace {
// Both archive factories are entered when the library loads.
const bool rectObjectRegistered = [] {
    // These tags must equal what GetStaticName returns for the class, because Serialize writes
    // that name first and the factory is looked up by the tag read back.
    CMomObject::SetMomObjectFactory(tagLE("OBRT"), &CMomRectangleObject::CreateObject);
    CMomObject::SetMomObjectFactory(tagLE("OBEP"), &CMomEllipseObject::CreateObject);
    return true;
}();

// Raster operation and background colour of a fill: copy over an opaque background, merge (so the
// mask pass's holes show the map) over a transparent one.
class FillModes {
public:
    // With a transparent background the colour is set to 0, since merging ORs the pixels: a map
    // pixel ORed with 0 stays as it is, while the pixels DrawMask blackened take the fill colour.
    // The setters return the former values, which the destructor puts back.
    explicit FillModes(CMomGraphic* g) : g_(g) {
        const bool opaque = g->GetBkMode() == geostore::kOpaque;
        bk_ = g->SetBkColor(opaque ? g->GetBkColor() : 0);
        rop_ = g->SetROP2(opaque ? geostore::kR2CopyPen : geostore::kR2MergePen);
    }
    ~FillModes() {
        g_->SetROP2(rop_);
        g_->SetBkColor(bk_);
    }

private:
    CMomGraphic* g_;
    COLORREF bk_;
    int rop_;
};

QRegion regionOf(const MomRect& r, bool elliptic) {
    return QRegion(r.toQRect(), elliptic ? QRegion::Ellipse : QRegion::Rectangle);
}

// Placement 0x11 centres the box on the point, so a handle can be grabbed equally far to either
// side of its place. The caller gets the only reference.
com::Ptr<CMomRectangle> handleBox(int32_t x, int32_t y, const CMomLometricSize& size) {
    return com::Ptr<CMomRectangle>::adopt(
        new CMomRectangle(new CMomLometricPoint(x, y), new CMomLometricSize(size.width, size.height), 0x11));
}
}  // namespace

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomRectangleObject)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomEllipseObject)

MomRect geostore::shapes::deviceHitRect(int32_t s, const CMomRectangle* hit, CMomGraphic* g) {
    // Sorts the edges, so a hit rectangle spanned in either direction works. Neither pointer may
    // be null; the callers here check both beforehand.
    return g->GetDeviceRect(s, hit).normalised();
}

bool geostore::shapes::regionHit(const QRegion& region, const MomRect& hit) {
    // A click without extent gives an empty rectangle, which would intersect nothing, so its top
    // left corner is tested as a single point.
    if (hit.isEmpty()) return region.contains(QPoint(hit.left, hit.top));
    return region.intersects(hit.toQRect());
}

// ---- CMomRectangleObject -----------------------------------------------------------------------

CMomRectangleObject::CMomRectangleObject(CMomRectangle* rect, uint32_t code)
    : Derive(code), rect_(com::Ptr<CMomRectangle>::adopt(rect)) {}

// The rectangle is cloned rather than shared because Track changes its anchor and size in place; a
// shared one would move both objects.
CMomRectangleObject::CMomRectangleObject(const CMomRectangleObject& o)
    : Derive(o), rect_(com::Ptr<CMomRectangle>::adopt(o.rect_ ? o.rect_->Clone() : nullptr)) {}

CMomRectangleObject& CMomRectangleObject::operator=(const CMomRectangleObject& o) {
    if (this == &o) return *this;
    CMomObject::operator=(o);
    SetRectangle(o.rect_ ? o.rect_->Clone() : nullptr);
    return *this;
}

CMomRectangleObject::~CMomRectangleObject() = default;

// Takes over the caller's reference, so a borrowed pointer needs its own AddRef first. Null leaves
// the object without a rectangle.
void CMomRectangleObject::SetRectangle(CMomRectangle* rect) { rect_ = com::Ptr<CMomRectangle>::adopt(rect); }

uint32_t CMomRectangleObject::GetStaticName() { return tagLE("OBRT"); }
uint32_t CMomRectangleObject::GetMomName() const { return GetStaticName(); }
CMomObject* CMomRectangleObject::CreateObject() { return new CMomRectangleObject(); }
CMomObject* CMomRectangleObject::Clone() const { return new CMomRectangleObject(*this); }

int32_t CMomRectangleObject::GetBytes() const {
    return static_cast<int32_t>(sizeof(*this)) + (rect_ ? rect_->GetBytes() : 0);
}

// Returns a new array that the caller owns, with the four corners in ring order and the first one
// not repeated. It is null without a rectangle.
CMomPointArray* CMomRectangleObject::GetPoints(int32_t s) {
    if (!rect_) return nullptr;
    auto* points = new CMomPointArray();
    for (const CMomLometricPoint& p : {rect_->GetLometricTopLeft(s), rect_->GetLometricTopRight(s),
                                       rect_->GetLometricBottomRight(s), rect_->GetLometricBottomLeft(s)})
        points->Add(new CMomLometricPoint(p.x, p.y));
    return points;
}

void CMomRectangleObject::Offset(int32_t s, const CMomSize* delta) {
    if (rect_) rect_->OffsetRect(s, delta);
}

// Sorts the edges because a negative width or height swaps them: left 500 and right 300 give west
// 300 and east 500. North is the larger value, as latitude grows upwards. Null outputs are
// skipped, and without a rectangle no output is written, so callers must preset them.
void CMomRectangleObject::GetWholeRect(int32_t s, int32_t* west, int32_t* north, int32_t* east, int32_t* south) {
    if (!rect_) return;
    const int32_t x1 = rect_->Get256Left(s), x2 = rect_->Get256Right(s);
    const int32_t y1 = rect_->Get256Top(s), y2 = rect_->Get256Bottom(s);
    if (west) *west = std::min(x1, x2);
    if (east) *east = std::max(x1, x2);
    if (north) *north = std::max(y1, y2);
    if (south) *south = std::min(y1, y2);
}

bool CMomRectangleObject::drawShape(int32_t s, CMomGraphic* g) { return g->Rectangle(s, rect_.get()); }

int CMomRectangleObject::DrawImage(int32_t s, CMomGraphic* g) {
    if (!rect_ || !g) return 1;
    FillModes modes(g);
    drawShape(s, g);
    return 1;
}

// Runs before DrawImage for transparent fills. Masking ANDs the pixels: white background bits keep
// the map, black foreground bits clear it to 0, and DrawImage then merges the colour into those
// holes. An opaque fill overwrites everything and needs no mask. Returns 0 only when drawing the
// shape fails.
int CMomRectangleObject::DrawMask(int32_t s, CMomGraphic* g) {
    if (!g || g->GetBkMode() == geostore::kOpaque) return 1;
    if (!rect_) return 1;
    const COLORREF text = g->SetTextColor(0);
    const COLORREF bk = g->SetBkColor(0xFFFFFF);
    const int rop = g->SetROP2(geostore::kR2MaskPen);
    const bool drawn = drawShape(s, g);
    g->SetROP2(rop);
    g->SetBkColor(bk);
    g->SetTextColor(text);
    return drawn ? 1 : 0;
}

int CMomRectangleObject::DrawSelecter(int32_t s, CMomGraphic* g, MomDrawContinue proceed, intptr_t window,
                                      intptr_t user) {
    // Asked before anything is drawn, so a cancelled redraw stops ahead of the first handle.
    if (proceed && proceed(window, user) == 0) ThrowDrawInterrupt(interruptCode());
    if (!rect_ || !g) return 1;
    const int32_t w = rect_->GetLometricLeft(s), e = rect_->GetLometricRight(s);
    const int32_t c = rect_->GetLometricCenter(s), m = rect_->GetLometricMiddle(s);
    const int32_t n = rect_->GetLometricTop(s), so = rect_->GetLometricBottom(s);
    const int32_t handles[8][2] = {{w, n}, {c, n}, {e, n}, {w, m}, {e, m}, {w, so}, {c, so}, {e, so}};
    for (const auto& h : handles) {
        CMomLometricPoint p(h[0], h[1]);
        g->DrawHandleRect(s, &p, 0);
    }
    return 1;
}

int CMomRectangleObject::DrawTracker(int32_t s, CMomGraphic* g) {
    if (rect_ && g) g->DrawFocusRect(s, rect_.get());
    return 1;
}

int CMomRectangleObject::HitTestInside(int32_t s, const CMomRectangle* hit, CMomGraphic*) {
    if (!rect_ || !hit) return 0;
    return rect_->RectAndRect(s, hit) ? 1 : 0;
}

int32_t CMomRectangleObject::HitTestNode(int32_t s, const CMomRectangle* hit, CMomGraphic*) {
    // The size is needed as well as the rectangle, because its signs choose the column of the node
    // table.
    if (!rect_ || !hit || !rect_->GetSize()) return 0;
    const int32_t w = rect_->GetLometricLeft(s), e = rect_->GetLometricRight(s);
    const int32_t c = rect_->GetLometricCenter(s), m = rect_->GetLometricMiddle(s);
    const int32_t n = rect_->GetLometricTop(s), so = rect_->GetLometricBottom(s);
    // The order of the places is the row order of the table below; change both together.
    const int32_t places[8][2] = {{w, n}, {c, n}, {e, n}, {w, m}, {e, m}, {w, so}, {c, so}, {e, so}};
    // Node numbers by the handle tested and the signs of width and height: columns (w >= 0, h >= 0),
    // (w < 0, h >= 0), (w >= 0, h < 0), (w < 0, h < 0).
    static constexpr int32_t nodes[8][4] = {{1, 2, 4, 3}, {5, 5, 7, 7}, {2, 1, 3, 4}, {8, 6, 8, 6},
                                            {6, 8, 6, 8}, {4, 3, 1, 2}, {7, 7, 5, 5}, {3, 4, 2, 1}};
    // The table turns a handle's place into its position on screen: 1 to 4 are the corners
    // clockwise from the north-west, 5 to 8 the side middles clockwise from the north. With a
    // negative width and positive height the column is 1, so the place (w, n) gives 2, the
    // north-east corner, because the left edge then lies in the east.
    const int column = (rect_->GetSize()->width < 0 ? 1 : 0) + (rect_->GetSize()->height < 0 ? 2 : 0);
    const CMomLometricSize handle = GetHandleSize();
    // Where handles of a small box overlap, the first place in the list wins.
    for (int i = 0; i < 8; ++i)
        if (handleBox(places[i][0], places[i][1], handle)->RectAndRect(s, hit)) return nodes[i][column];
    return 0;
}

// Tests a band one handle wide, centred on the outline. With a handle of 6 pixels and a box from
// 100 to 200, inner runs from 103 to 197 and outer from 97 to 203. The whole outline counts as one
// side, so a hit is -1 whichever edge was touched.
int32_t CMomRectangleObject::HitTestSide(int32_t s, const CMomRectangle* hit, CMomGraphic* g) {
    if (!rect_ || !hit || !g) return 0;
    const CMomLometricSize handle = GetHandleSize();
    MomExtent d{handle.width, handle.height};
    g->LPtoDP(&d);
    const int32_t dx = std::abs(d.cx), dy = std::abs(d.cy);
    MomRect r = g->GetDeviceRect(s, rect_.get()).normalised();
    MomRect inner{r.left + dx / 2, r.top + dy / 2, r.right - dx / 2, r.bottom - dy / 2};
    LimitRectRgn(&inner);
    // A box smaller than one handle has no band to hit.
    if (inner.isEmpty()) return 0;
    MomRect outer{inner.left - dx, inner.top - dy, inner.right + dx, inner.bottom + dy};
    LimitRectRgn(&outer);
    // Inner lies within outer, so the exclusive or leaves just the ring between them.
    const QRegion band = regionOf(inner, elliptic()).xored(regionOf(outer, elliptic()));
    return geostore::shapes::regionHit(band, geostore::shapes::deviceHitRect(s, hit, g)) ? -1 : 0;
}

// Uses the screen-based numbers of HitTestNode, so a flipped box still gets the right diagonal.
// The default also covers side hits (-1) and hits inside, which move the whole object.
int CMomRectangleObject::SetCursor(int32_t hit) {
    switch (hit) {
    case 1:
    case 3: geostore::ShowMomCursor(Qt::SizeFDiagCursor); break;
    case 2:
    case 4: geostore::ShowMomCursor(Qt::SizeBDiagCursor); break;
    case 5:
    case 7: geostore::ShowMomCursor(Qt::SizeVerCursor); break;
    case 6:
    case 8: geostore::ShowMomCursor(Qt::SizeHorCursor); break;
    default: geostore::ShowMomCursor(Qt::SizeAllCursor); break;
    }
    return 1;
}

// Ignores the scale and the given point and returns the anchor with an added reference, which the
// caller must release.
CMomPoint* CMomRectangleObject::GetNearestPoint(int32_t, const CMomPoint*) {
    if (!rect_ || !rect_->GetAnchor()) return nullptr;
    rect_->GetAnchor()->AddRef();
    return rect_->GetAnchor();
}

double CMomRectangleObject::GetDistance(int32_t s) const { return rect_ ? rect_->GetDistance(s) : 0.0; }
double CMomRectangleObject::GetSurface(int32_t s) const { return rect_ ? rect_->GetSurface(s) : 0.0; }

// Lets the user drag a handle, then moves the anchor and rewrites the size so that the box matches
// the tracked one. The size keeps its former signs even when the drag crosses the opposite edge.
// Returns 0 with nothing changed if an argument or part is lacking or tracking is abandoned.
int CMomRectangleObject::Track(int32_t s, CMomGraphic* g, geostore::TrackingSurface* window, int32_t node) {
    if (!rect_ || !g || !rect_->GetAnchor() || !rect_->GetSize()) return 0;
    MomPt corners[2] = {{rect_->GetLometricLeft(s), rect_->GetLometricTop(s)},
                        {rect_->GetLometricRight(s), rect_->GetLometricBottom(s)}};
    g->LPtoDP(corners, 2);
    // u keeps the edge order and thus the signs of the size for the end of the method; r0 is the
    // sorted box against which the drag is measured.
    const MomRect u{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    const MomRect r0 = u.normalised();
    MomRect tracked = r0;
    if (!TrackRect(&tracked, window, node)) return 0;
    const MomRect d = tracked.normalised();

    const int32_t cx = rect_->GetSize()->width, cy = rect_->GetSize()->height;
    // The low four bits tell where the anchor sits across the box (0 left, 1 centre, 2 right), the
    // next four where it sits vertically (0x00 bottom, 0x10 middle, 0x20 top), for a positive
    // size.
    const uint32_t horizontal = rect_->GetPlacement() & 0x0F, vertical = rect_->GetPlacement() & 0xF0;
    const bool westSide = node == 1 || node == 4 || node == 8;
    const bool eastSide = node == 2 || node == 3 || node == 6;
    const bool southSide = node == 3 || node == 4 || node == 7;
    const bool northSide = node == 1 || node == 2 || node == 5;
    // The anchor's move in pixels, with dy counted upwards although device y grows downwards;
    // hence the old minus new order in the vertical cases.
    int32_t dx = 0, dy = 0;
    // With a positive width the anchor is the left edge and follows it. With a negative width it
    // is the right edge, which moves only if the drag crossed it, seen by d.right differing from
    // r0.right.
    if (horizontal == 0 && westSide) {
        if (d.right != r0.right) dx = d.right - d.left;
        if (cx > 0) dx = d.left - r0.left;
    } else if (horizontal == 0 && eastSide) {
        if (d.left != r0.left) dx = d.left - d.right;
        if (cx < 0) dx = d.right - r0.right;
    } else if (horizontal == 1 && westSide) {
        // A centred anchor moves half as far as the dragged edge, and e is where that edge ended.
        // For a box from 100 to 200, dragging west to 80 gives -10 (centre 150 to 140); dragging
        // across to 240 gives 70 (centre 220).
        const int32_t e = d.right == r0.right ? d.left : d.right;
        dx = (e - r0.left) / 2;
    } else if (horizontal == 1 && eastSide) {
        const int32_t e = d.left == r0.left ? d.right : d.left;
        dx = (e - r0.right) / 2;
    } else if (horizontal == 2 && eastSide) {
        dx = d.right - r0.right;
    }
    if (vertical == 0x00 && southSide) {
        dy = r0.bottom - d.bottom;
    } else if (vertical == 0x10 && southSide) {
        dy = d.top == r0.top ? (r0.bottom - d.bottom) / 2 : (r0.bottom - d.top) / 2;
    } else if (vertical == 0x10 && northSide) {
        dy = d.bottom == r0.bottom ? (r0.top - d.top) / 2 : (r0.top - d.bottom) / 2;
    } else if (vertical == 0x20 && southSide) {
        if (d.top != r0.top) dy = d.bottom - d.top;
        if (cy < 0) dy = r0.bottom - d.bottom;
    } else if (vertical == 0x20 && northSide) {
        if (d.bottom != r0.bottom) dy = d.top - d.bottom;
        if (cy > 0) dy = r0.top - d.top;
    }
    MomExtent shift{dx, dy};
    g->DPtoLP(&shift);
    CMomLometricSize move(shift.cx, shift.cy);
    rect_->GetAnchor()->Offset(s, &move);

    // Only magnitudes are taken here, since the conversion to logical units may change signs; sx
    // and sy supply them afterwards.
    MomExtent extent{std::abs(d.right - d.left), std::abs(d.bottom - d.top)};
    g->DPtoLP(&extent);
    CMomLometricSize l(std::abs(extent.cx), std::abs(extent.cy));
    const int32_t sx = u.right - u.left < 1 ? -1 : 1;
    const int32_t sy = u.bottom - u.top < 1 ? -1 : 1;
    CMomSize* size = rect_->GetSize();
    // The size object is updated in its own unit: SZLO takes the logical extent directly, SZFF the
    // 1/256 values at this scale. A size of another class is left unchanged.
    if (size->GetMomName() == tagLE("SZLO")) {
        size->width = sx * std::abs(l.width);
        size->height = sy * std::abs(l.height);
    } else if (size->GetMomName() == tagLE("SZFF")) {
        size->width = sx * std::abs(l.Get256Width(s));
        size->height = sy * std::abs(l.Get256Height(s));
    }
    return 1;
}

void CMomRectangleObject::WriteVexil(int32_t s, CMomGraphic* g, framework::ByteStream* file,
                                     const CMomRectangle* clip) {
    if (!rect_ || !g) return;
    // The clip only decides whether the object is written at all; a box partly inside goes out
    // whole. A null clip lets everything through.
    if (clip && !rect_->RectAndRect(s, clip)) return;
    const MomRect r = g->GetDeviceRect(s, rect_.get()).normalised();
    // Five points for four corners: the first is repeated to close the ring.
    geostore::vexil::writePoints(file, 5, VexilAreaClass(static_cast<int>(GetCode())),
                                 {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom},
                                  {r.left, r.top}});
}

// Shared by both classes. Storing writes tag, version and the rectangle's record, or a zero word
// in its place, then the base part. Loading starts at the version, because the tag has been
// consumed by then. With another version no field of this level is read and the base part follows
// directly.
void CMomRectangleObject::serializeRectangleLevel(framework::Archive& ar) {
    if (ar.isStoring()) {
        // GetMomName is virtual, so an ellipse writes its own tag at this level too.
        ar << GetMomName() << kMomVersion10;
        if (rect_)
            rect_->Serialize(ar);
        else
            ar << uint32_t{0};
        CMomObject::Serialize(ar);
        return;
    }
    uint32_t version = 0;
    ar >> version;
    if (version == kMomVersion10) {
        SetRectangle(nullptr);
        uint32_t word = 0;
        ar >> word;
        // The tag is already read here, so the new rectangle loads from what follows it. The zero
        // word stored for a missing rectangle leaves rect_ null.
        if (word == kTagRect) {
            rect_ = geostore::readNewObject(new CMomRectangle(), ar);
        }
    }
    CMomObject::Serialize(ar);
}

void CMomRectangleObject::Serialize(framework::Archive& ar) { serializeRectangleLevel(ar); }

// ---- CMomEllipseObject -------------------------------------------------------------------------

uint32_t CMomEllipseObject::GetStaticName() { return tagLE("OBEP"); }
uint32_t CMomEllipseObject::GetMomName() const { return GetStaticName(); }
CMomObject* CMomEllipseObject::CreateObject() { return new CMomEllipseObject(); }
CMomObject* CMomEllipseObject::Clone() const { return new CMomEllipseObject(*this); }

bool CMomEllipseObject::drawShape(int32_t s, CMomGraphic* g) { return g->Ellipse(s, rect_.get()); }

// The rectangle's test would accept the empty corners of the bounding box, so this one uses an
// elliptic device region. In a box of 100 by 100 pixels the point (5, 5) lies about 64 from the
// centre, beyond the radius of 50, and misses.
int CMomEllipseObject::HitTestInside(int32_t s, const CMomRectangle* hit, CMomGraphic* g) {
    if (!rect_ || !hit || !g) return 0;
    MomRect r = g->GetDeviceRect(s, rect_.get()).normalised();
    LimitRectRgn(&r);
    if (r.isEmpty()) return 0;
    MomRect h = geostore::shapes::deviceHitRect(s, hit, g);
    LimitRectRgn(&h);
    return geostore::shapes::regionHit(regionOf(r, true), h) ? 1 : 0;
}

// Pi / 4 is the ratio of an ellipse's area to that of its bounding box: 4 by 2 gives 8 * 0.785 =
// 6.28. For the length of the outline the same factor is exact only for a circle.
double CMomEllipseObject::GetDistance(int32_t s) const { return CMomRectangleObject::GetDistance(s) * kPi * 0.25; }
double CMomEllipseObject::GetSurface(int32_t s) const { return CMomRectangleObject::GetSurface(s) * kPi * 0.25; }

void CMomEllipseObject::Serialize(framework::Archive& ar) {
    if (ar.isStoring()) {
        ar << GetMomName() << kMomVersion10;
    } else {
        uint32_t version = 0;
        ar >> version;
        if (version == kMomVersion10) {
            uint32_t rectangleTag = 0;
            // Skips the tag that the rectangle level wrote, so that serializeRectangleLevel finds
            // its version word next. Without this read it would take the tag for a version.
            ar >> rectangleTag;
        }
    }
    serializeRectangleLevel(ar);
}
