/*
 * Implements map figures made of a list of points: a bare set of points, an open line built on it
 * and a closed polygon built on the line. Each holds a counted point array, where the begin and
 * end styles also live, while the sizes of the end decorations are kept in the figure. Points are
 * converted on each call, at the given scale, to lometric units for drawing and to device units
 * for hit tests, dragging and export. Node hits count from 1 and are the numbers the tracking
 * methods take, while side hits are negative. Archive levels nest, the polygon's around the
 * polyline's around the points'.
 */
#include "geostore/shapes/polypoints.h"

#include "geostore/model/mom_tag.h"
#include "geostore/scale_level.h"
#include "geostore/shapes/rect_object.h"
#include "geostore/shapes/shape_cursor.h"
#include "geostore/shapes/vexil_record.h"
#include "platform/com/exceptions.h"
#include "platform/com/safearray.h"
#include "platform/framework/little_endian.h"

#include <QtGui/QPolygon>
#include <QtGui/QRegion>
#include <algorithm>
#include <cmath>
#include <cstdlib>

using geostore::kMomVersion10;
using framework::tagLE;
using geostore::kPi;

namespace {
const bool polypointsRegistered = [] {
    CMomObject::SetMomObjectFactory(tagLE("OBPP"), &CMomPolypoints::CreateObject);
    CMomObject::SetMomObjectFactory(tagLE("OBPL"), &CMomPolyline::CreateObject);
    CMomObject::SetMomObjectFactory(tagLE("OBPG"), &CMomPolygon::CreateObject);
    return true;
}();

// A throw-away array of lometric points for one figure.
com::Ptr<CMomPointArray> lometricArray(std::initializer_list<CMomLometricPoint> points) {
    auto array = com::make<CMomPointArray>();
    for (const CMomLometricPoint& p : points) array->Add(new CMomLometricPoint(p.x, p.y));
    return array;
}

CMomLometricPoint lometricOf(const CMomPoint* p, int32_t s) {
    return CMomLometricPoint(p->GetLometricX(s), p->GetLometricY(s));
}

// The angle is in tenths of a degree, the unit GetAngle's results are used in throughout: 450
// turns the point by 45.0 degrees about the origin.
CMomLometricPoint rotated(int32_t x, int32_t y, int angleTenths) {
    CMomLometricPoint p(x, y);
    p.RotateDegree(angleTenths / 10.0);
    return p;
}

// Arrow and dot ends are filled in the colour of the pen the caller selected (none for a null pen)
// and outlined with nothing.
CBrush* edgeBrush(CMomGraphic* g) {
    CPen* pen = g->GetCurrentPen();
    if (!pen || pen->description().style == PenStyle::Null) return g->CreateBrush(-1, 0);
    return g->CreateBrush(0, pen->description().color | 0x02000000);
}

void drawTriangle(int32_t s, CMomGraphic* g, const CMomLometricPoint& a, const CMomLometricPoint& b,
                  const CMomLometricPoint& c) {
    // The brush has to be made before the null pen is selected. edgeBrush reads its colour from
    // the current pen and would otherwise find the null pen and take the branch for no colour.
    CBrushSelect brush(g, edgeBrush(g));
    CPenSelect pen(g, g->CreateStockPen(kNullPen));
    g->Polygon(s, lometricArray({a, b, c}).get());
}

void drawDot(int32_t s, CMomGraphic* g, const CMomLometricPoint& at, int32_t w, int32_t h) {
    // Unlike the triangle, the dot selects no pen or brush of its own and is drawn with whatever
    // is current in the graphic.
    CMomRectangle box(new CMomLometricPoint(at.x, at.y), new CMomLometricSize(w, h), 0x11);
    g->Ellipse(s, &box);
}

// The decoration of one end of a line: `at` is the end point, `toward` its neighbour on the line.
void drawLineEnd(int32_t s, CMomGraphic* g, int style, const CMomPoint* at, const CMomPoint* toward, int32_t w,
                 int32_t h) {
    const CMomLometricPoint p = lometricOf(at, s);
    if (style == CMomPointArray::arrow) {
        if (!toward) return;
        // The arrow sits beyond the end of the line. Its tip lies h away from the end point, on
        // the side opposite the neighbour, and its base crosses the end point. With the end at
        // (100, 0), the neighbour at angle 0, h = 30 and w = 20, the tip is (70, 0) and the base
        // corners are (100, 10) and (100, -10). A line of one point has no direction and gets no
        // arrow, though a dot is still drawn.
        const int angle = at->GetAngle(s, toward);
        const double radians = angle * kPi / 1800.0;
        const CMomLometricPoint apex(p.x - static_cast<int32_t>(h * std::cos(radians)),
                                     p.y - static_cast<int32_t>(h * std::sin(radians)));
        const CMomLometricPoint c1 = rotated(h, w / 2, angle), c2 = rotated(h, -(w / 2), angle);
        drawTriangle(s, g, CMomLometricPoint(c1.x + apex.x, c1.y + apex.y), apex,
                     CMomLometricPoint(c2.x + apex.x, c2.y + apex.y));
    } else if (style == CMomPointArray::dot) {
        drawDot(s, g, p, w, h);
    }
}

// The device offset as a lometric move: through two points, so that the direction of y turns.
CMomLometricSize lometricMove(CMomGraphic* g, int32_t dx, int32_t dy) {
    MomPt pts[2] = {{0, 0}, {dx, dy}};
    g->DPtoLP(pts, 2);
    // Subtracting the two converted points cancels the origin of the mapping, so only its scale
    // and axis directions remain in the result.
    return CMomLometricSize(pts[1].x - pts[0].x, pts[1].y - pts[0].y);
}

bool isRailwayCode(uint32_t code) { return code == 0 || (code >= 50 && code <= 57) || (code >= 66 && code <= 73); }

bool isAreaCode(uint32_t c) {
    // Both bounds of a pair belong to the range. Code 59 is accepted by the second pair, while 60
    // lies between 59 and 61 and is refused.
    static constexpr std::pair<uint32_t, uint32_t> ranges[] = {
        {0, 0},     {58, 59},   {61, 63},   {74, 75},   {77, 79},   {81, 95},   {97, 111},
        {114, 115}, {117, 120}, {124, 127}, {131, 132}, {140, 140}, {149, 149}, {160, 161},
        {168, 170}, {181, 184}, {187, 187}};
    for (auto [lo, hi] : ranges)
        if (c >= lo && c <= hi) return true;
    return false;
}

// The span of signed 16-bit coordinates, used as the clip area when an export is asked for without
// a clip rectangle.
const MomRect kWholeDevice{-32768, -32768, 32767, 32767};
}  // namespace

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomPolypoints)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomPolyline)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomPolygon)

// ---- CMomPolypoints ---------------------------------------------------------------------------

CMomPolypoints::CMomPolypoints(CMomPointArray* points, int32_t edgeBeginWidth, int32_t edgeBeginHeight,
                               uint32_t code)
    : Derive(code),
      points_(com::Ptr<CMomPointArray>::adopt(points)),
      edgeBeginWidth_(edgeBeginWidth),
      edgeBeginHeight_(edgeBeginHeight) {}

// The copy gets an array of its own, so adding or removing points in one figure leaves the other's
// list alone. Clone returns a new reference, which adopt takes over without counting it again.
CMomPolypoints::CMomPolypoints(const CMomPolypoints& o)
    : Derive(o),
      points_(com::Ptr<CMomPointArray>::adopt(o.points_ ? o.points_->Clone() : nullptr)),
      edgeBeginWidth_(o.edgeBeginWidth_),
      edgeBeginHeight_(o.edgeBeginHeight_),
      edgeEndWidth_(o.edgeEndWidth_),
      edgeEndHeight_(o.edgeEndHeight_) {}

CMomPolypoints& CMomPolypoints::operator=(const CMomPolypoints& o) {
    if (this == &o) return *this;
    CMomObject::operator=(o);
    points_ = com::Ptr<CMomPointArray>::adopt(o.points_ ? o.points_->Clone() : nullptr);
    edgeBeginWidth_ = o.edgeBeginWidth_;
    edgeBeginHeight_ = o.edgeBeginHeight_;
    edgeEndWidth_ = o.edgeEndWidth_;
    edgeEndHeight_ = o.edgeEndHeight_;
    return *this;
}

CMomPolypoints::~CMomPolypoints() = default;

uint32_t CMomPolypoints::GetStaticName() { return tagLE("OBPP"); }
uint32_t CMomPolypoints::GetMomName() const { return GetStaticName(); }
CMomObject* CMomPolypoints::CreateObject() { return new CMomPolypoints(); }
CMomObject* CMomPolypoints::Clone() const { return new CMomPolypoints(*this); }

int32_t CMomPolypoints::GetBytes() const {
    return static_cast<int32_t>(sizeof(*this)) + (points_ ? points_->GetBytes() : 0);
}

int32_t CMomPolypoints::GetPointCount() const { return count(); }

// A second reference is counted and detached, so the caller receives one that it has to release.
// The scale plays no part.
CMomPointArray* CMomPolypoints::GetPoints(int32_t) {
    return com::Ptr<CMomPointArray>(points_).detach();
}

// The array is shared here, not adopted as in the constructor: the caller keeps its own reference,
// and later changes to the array show in both places.
void CMomPolypoints::SetPoints(CMomPointArray* points) { points_ = com::Ptr<CMomPointArray>(points); }

void CMomPolypoints::Offset(int32_t s, const CMomSize* delta) {
    if (points_) points_->Offset(s, delta);
}

void CMomPolypoints::GetWholeRect(int32_t s, int32_t* west, int32_t* north, int32_t* east, int32_t* south) {
    // The limits start inside out, so the first point replaces all four. With no points they are
    // returned that way, west greater than east and south greater than north, which callers can
    // use to recognise an empty figure. Values of y grow to the north.
    int32_t w = 175103999, e = -165887999, so = 82943999, n = -82943999;
    for (int32_t i = 0; i < count(); ++i) {
        const CMomPoint* p = points_->GetAt(i);
        const int32_t x = p->Get256X(s), y = p->Get256Y(s);
        w = std::min(w, x), e = std::max(e, x), so = std::min(so, y), n = std::max(n, y);
    }
    if (west) *west = w;
    if (north) *north = n;
    if (east) *east = e;
    if (south) *south = so;
}

void CMomPolypoints::AddPoint(int32_t s, int32_t index) {
    const int32_t n = count();
    if (index < 0 || index >= n) return;
    const CMomPoint* a = points_->GetAt(index);
    // The successor wraps round, so the last point is paired with the first. In a figure of 4
    // points, index 3 puts the new point between points 3 and 0 and appends it at the end.
    const CMomPoint* b = points_->GetAt((index + 1) % n);
    CMomPoint* middle = b->Clone();
    if (!middle) return;
    // The new point begins as a clone of the far point and is moved back half the distance. With x
    // going from 100 to 205 the difference is 105, its half is cut to 52, and the new x is 153.
    CMomSize256 back(-((b->Get256X(s) - a->Get256X(s)) / 2), -((b->Get256Y(s) - a->Get256Y(s)) / 2));
    middle->Offset(s, &back);
    if (index + 1 == n)
        points_->Add(middle);
    else
        points_->InsertAt(index + 1, middle);
}

void CMomPolypoints::RemovePoint(int32_t index, int32_t n) {
    if (points_) points_->RemoveAt(index, n);
}

com::Variant CMomPolypoints::GetObject() {
    const int32_t n = count();
    if (n == 0) return com::Variant();
    // The result is one flat array of x and y in turn, not a list of pairs. Three points give 6
    // elements, and the second point takes elements 2 and 3. The default scale is used because the
    // call has no scale argument.
    com::SafeArray array(com::VT_I4, static_cast<uint32_t>(2 * n));
    for (int32_t i = 0; i < n; ++i) {
        const CMomPoint* p = points_->GetAt(i);
        const int32_t x = p->Get256X(geostore::kDefaultRealScale), y = p->Get256Y(geostore::kDefaultRealScale);
        const int32_t ix = 2 * i, iy = 2 * i + 1;
        com::SafeArrayPutElement(array.get(), &ix, &x);
        com::SafeArrayPutElement(array.get(), &iy, &y);
    }
    return com::Variant(std::move(array));
}

int CMomPolypoints::DrawImage(int32_t s, CMomGraphic* g) {
    if (!points_ || !g) return 1;
    CPenSelect pen(g, GetCode() ? g->CreatePen(GetCode()) : nullptr);
    const int32_t n = count();
    const int32_t w = edgeBeginWidth_, h = edgeBeginHeight_;
    for (int32_t i = 0; i < n; ++i) {
        const CMomPoint* p = points_->GetAt(i);
        const CMomLometricPoint at = lometricOf(p, s);
        // The begin style decorates each point, not only the first. The arrow's tip is on the
        // point itself and its base lies towards the next point. The last point has no successor
        // to give a direction, so with the arrow style it gets a dot instead.
        if (GetBeginEdge() == CMomPointArray::arrow && i + 1 < n) {
            const int angle = p->GetAngle(s, points_->GetAt(i + 1));
            const CMomLometricPoint c1 = rotated(h, w / 2, angle), c2 = rotated(h, -(w / 2), angle);
            drawTriangle(s, g, CMomLometricPoint(c1.x + at.x, c1.y + at.y), at,
                         CMomLometricPoint(c2.x + at.x, c2.y + at.y));
        } else if (GetBeginEdge() == CMomPointArray::arrow || GetBeginEdge() == CMomPointArray::dot) {
            drawDot(s, g, at, w, h);
        }
    }
    return 1;
}

int CMomPolypoints::DrawSelecter(int32_t s, CMomGraphic* g, MomDrawContinue proceed, intptr_t window,
                                 intptr_t user) {
    // The callback is asked once, before any handle is drawn. An answer of 0 breaks off the
    // drawing, and without a callback the drawing goes ahead.
    if (proceed && proceed(window, user) == 0) ThrowDrawInterrupt(9);
    if (!points_ || !g) return 1;
    CPenSelect pen(g, GetCode() ? g->CreatePen(GetCode()) : nullptr);
    for (int32_t i = 0; i < count(); ++i) g->DrawHandleRect(s, points_->GetAt(i), 0);
    return 1;
}

int CMomPolypoints::DrawTracker(int32_t s, CMomGraphic* g) {
    if (!g) return 1;
    for (int32_t i = 0; i + 1 < count(); ++i) g->DrawSegmentTracker(s, points_->GetAt(i), points_->GetAt(i + 1));
    return 1;
}

// Returns the number of the first point whose handle box meets the hit rectangle, counted from 1,
// or 0 for none. Where handles overlap, the point that comes earlier in the list wins.
int32_t CMomPolypoints::HitTestNode(int32_t s, const CMomRectangle* hit, CMomGraphic*) {
    if (!hit) return 0;
    const CMomLometricSize handle = GetHandleSize();
    for (int32_t i = 0; i < count(); ++i) {
        const CMomLometricPoint at = lometricOf(points_->GetAt(i), s);
        CMomRectangle box(new CMomLometricPoint(at.x, at.y), new CMomLometricSize(handle.width, handle.height), 0x11);
        if (box.RectAndRect(s, hit)) return i + 1;
    }
    return 0;
}

int CMomPolypoints::SetCursor(int32_t hit) {
    if (hit > 0) geostore::ShowMomCursor(Qt::CrossCursor);
    return 1;
}

CMomPoint* CMomPolypoints::GetNearestPoint(int32_t s, const CMomPoint* to) {
    return points_ ? points_->GetNearestPoint(s, to) : nullptr;
}

double CMomPolypoints::GetDistance(int32_t s) const { return points_ ? points_->GetDistance(s, false) : 0.0; }

// Nothing is checked here: callers make sure that the array and the graphic exist and that the
// index, which counts from 0, is in range.
MomPt CMomPolypoints::devicePoint(int32_t s, CMomGraphic* g, int32_t index) const {
    const CMomPoint* p = points_->GetAt(index);
    MomPt d{p->GetLometricX(s), p->GetLometricY(s)};
    g->LPtoDP(&d, 1);
    return d;
}

// Lets the user drag one node, with rubber lines to its neighbours, and hands back the drop
// position in logical units without changing the figure. Nodes count from 1, so the neighbours are
// at indices node - 2 and node. In a ring of 4 points, node 1 has points 3 and 1 as neighbours.
// The output is written only when true is returned.
bool CMomPolypoints::dragNode(int32_t s, CMomGraphic* g, geostore::TrackingSurface* window, int32_t node, bool ring,
                              MomPt* dropped) {
    const int32_t n = count();
    if (!g || node < 1 || node > n) return false;
    std::optional<QPoint> previous, next;
    auto qpoint = [&](int32_t i) {
        const MomPt d = devicePoint(s, g, i);
        return QPoint(d.x, d.y);
    };
    if (node > 1)
        previous = qpoint(node - 2);
    else if (ring && n > 1)
        previous = qpoint(n - 1);
    if (node < n)
        next = qpoint(node);
    else if (ring && n > 1)
        next = qpoint(0);
    QPoint position = qpoint(node - 1);
    if (!TrackSegment(&position, previous ? &*previous : nullptr, next ? &*next : nullptr, window)) return false;
    MomPt p{position.x(), position.y()};
    g->DPtoLP(&p, 1);
    *dropped = p;
    return true;
}

int CMomPolypoints::Track(int32_t s, CMomGraphic* g, geostore::TrackingSurface* window, int32_t node) {
    MomPt p;
    if (!dragNode(s, g, window, node, false, &p)) return 0;
    CMomPoint* moved = points_->GetAt(node - 1);
    const CMomLometricPoint target(p.x, p.y);
    // The point is moved by a difference and not replaced, so it keeps its own class and its place
    // in the array. Both positions are read at the same scale before the subtraction.
    CMomSize256 delta(target.Get256X(s) - moved->Get256X(s), target.Get256Y(s) - moved->Get256Y(s));
    moved->Offset(s, &delta);
    // The point was changed directly and not through the array, which therefore has to be told.
    points_->PointsMoved();
    return 1;
}

// A variant of Track for lines that end in a text. The first node is dragged with a line to the
// second; a later node is dragged with a line from its predecessor only. The tracker's own result
// is returned, and 0 means that nothing was changed.
int CMomPolypoints::Track2(int32_t s, CMomGraphic* g, geostore::TrackingSurface* window, int32_t node) {
    const int32_t n = count();
    if (!g || node < 1 || node > n) return 0;
    const MomPt start = devicePoint(s, g, node - 1);
    QPoint position(start.x, start.y);
    int result = 0;
    if (node == 1) {
        std::optional<QPoint> next;
        if (n > 1) {
            const MomPt d = devicePoint(s, g, 1);
            next = QPoint(d.x, d.y);
        }
        result = TrackSegment(&position, nullptr, next ? &*next : nullptr, window);
    } else {
        const MomPt a = devicePoint(s, g, node - 2);
        const QPoint anchor(a.x, a.y);
        result = TrackArrowTextSegment(&position, &anchor, 10, 10, window);
    }
    if (!result) return result;
    MomPt p{position.x(), position.y()};
    g->DPtoLP(&p, 1);
    CMomPoint* moved = points_->GetAt(node - 1);
    const CMomLometricPoint target(p.x, p.y);
    CMomSize256 delta(target.Get256X(s) - moved->Get256X(s), target.Get256Y(s) - moved->Get256Y(s));
    moved->Offset(s, &delta);
    // A second point that is placed relative to the first was carried along by the move. Shifting
    // it by the opposite amount puts it back: a move of (30, -10) is followed by one of (-30, 10).
    if (node == 1 && n > 1) {
        CMomSize256 back(-delta.width, -delta.height);
        points_->GetAt(1)->Offset(s, &back);
    }
    points_->PointsMoved();
    return result;
}

CMomPoint* CMomPolypoints::operator[](int32_t index) const { return points_ ? points_->GetAt(index) : nullptr; }

void CMomPolypoints::AddPoint(CMomPoint* point) {
    if (points_) points_->Add(point);
}

void CMomPolypoints::InsertPointBefore(int32_t index, CMomPoint* point, int32_t n) {
    if (!points_ || n <= 0) return;
    // Every entry counts a reference of its own; the handed-over one goes when the last is in.
    const com::Ptr<CMomPoint> handed = com::Ptr<CMomPoint>::adopt(point);
    for (int32_t i = 0; i < n; ++i) points_->InsertAt(index, handed);
}

CMomPointArray::EdgeStyle CMomPolypoints::GetBeginEdge() const {
    return points_ ? points_->GetBeginEdge() : CMomPointArray::plain;
}
void CMomPolypoints::SetBeginEdge(CMomPointArray::EdgeStyle style) {
    // SetEdges takes both styles at once, so the style of the other end is read and passed back
    // unchanged.
    if (points_) points_->SetEdges(style, points_->GetEndEdge());
}
CMomPointArray::EdgeStyle CMomPolypoints::GetEndEdge() const {
    return points_ ? points_->GetEndEdge() : CMomPointArray::plain;
}
void CMomPolypoints::SetEndEdge(CMomPointArray::EdgeStyle style) {
    if (points_) points_->SetEdges(points_->GetBeginEdge(), style);
}

// Counts only the points that are route points, so the result can be smaller than GetPointCount.
int32_t CMomPolypoints::GetNodeCount() const {
    int32_t nodes = 0;
    for (int32_t i = 0; i < count(); ++i)
        if (points_->GetAt(i)->IsRoute()) ++nodes;
    return nodes;
}

void CMomPolypoints::WriteVexil(int32_t s, CMomGraphic* g, framework::ByteStream* file, const CMomRectangle* clip) {
    const int32_t n = count();
    if (n < 2 || !g) return;
    int32_t first = 0;
    while (first < n) {
        int32_t run = n - first;
        // ClipRect works on first and run in place: they go in as the rest of the list and come
        // out as the next stretch to write. A false result ends the export.
        if (!points_->ClipRect(s, clip, first, run) || run <= 0) break;
        for (int32_t i = first; i < first + run && i < n; ++i)
            geostore::vexil::writePoints(file, 6, 111, {devicePoint(s, g, i)});
        // The next search begins on the last point of this stretch, since the segment leaving it
        // starts there: after points 2 to 5 it resumes at 5. A stretch of one point would advance
        // by 0, so the loop has to end here.
        if (run <= 1) break;
        first += run - 1;
    }
}

com::Ptr<com::IDispatch> CMomPolypoints::pointArrayProperty() {
    return com::Ptr<com::IDispatch>::adopt(GetPointArray());
}

void CMomPolypoints::setPointArrayProperty(com::Ptr<com::IDispatch> points) { SetPointArray(points.get()); }

void CMomPolypoints::serializePolypointsLevel(framework::Archive& ar) {
    if (ar.isStoring()) {
        const uint32_t n = static_cast<uint32_t>(count());
        // GetMomName is virtual, so a derived figure writes its own tag at this level too. The
        // reader does not compare the tag.
        ar << GetMomName() << kMomVersion10 << edgeBeginWidth_ << edgeBeginHeight_ << edgeEndWidth_
           << edgeEndHeight_ << n;
        if (n) points_->Serialize(ar);
        CMomObject::Serialize(ar);
        return;
    }
    uint32_t version = 0;
    ar >> version;
    if (version == kMomVersion10) {
        ar >> edgeBeginWidth_ >> edgeBeginHeight_ >> edgeEndWidth_ >> edgeEndHeight_;
        // The old array is dropped before the count is read, so a record without points leaves the
        // figure empty.
        SetPoints(nullptr);
        uint32_t n = 0;
        ar >> n;
        if (n) {
            // The count only tells whether an array record follows. That record opens with its own
            // tag, which is consumed here because the new array reads on from the word after it.
            uint32_t arrayTag = 0;
            ar >> arrayTag;
            points_ = geostore::readNewObject(new CMomPointArray(), ar);
        }
    }
    CMomObject::Serialize(ar);
}

void CMomPolypoints::Serialize(framework::Archive& ar) { serializePolypointsLevel(ar); }

// ---- CMomPolyline -----------------------------------------------------------------------------

uint32_t CMomPolyline::GetStaticName() { return tagLE("OBPL"); }
uint32_t CMomPolyline::GetMomName() const { return GetStaticName(); }
CMomObject* CMomPolyline::CreateObject() { return new CMomPolyline(); }
CMomObject* CMomPolyline::Clone() const { return new CMomPolyline(*this); }

void CMomPolyline::drawLineAndEnds(int32_t s, CMomGraphic* g) {
    {
        // The inner block confines the pen made from the code to the line itself. The ends drawn
        // below take their colour from the pen that the caller had selected.
        CPenSelect pen(g, GetCode() ? g->CreatePen(GetCode()) : nullptr);
        g->Polyline(s, points_.get());
    }
    const int32_t n = count();
    if (n == 0) return;
    drawLineEnd(s, g, GetBeginEdge(), points_->GetAt(0), n > 1 ? points_->GetAt(1) : nullptr, edgeBeginWidth_,
                edgeBeginHeight_);
    drawLineEnd(s, g, GetEndEdge(), points_->GetAt(n - 1), n > 1 ? points_->GetAt(n - 2) : nullptr, edgeEndWidth_,
                edgeEndHeight_);
}

int CMomPolyline::DrawImage(int32_t s, CMomGraphic* g) {
    if (points_ && g) drawLineAndEnds(s, g);
    return 1;
}

// Tests the sides as bands in device units and returns minus the number of the first one hit, or
// 0. The negative sign keeps sides apart from nodes, which are positive. A ring has as many sides
// as points, an open line one fewer.
int32_t CMomPolyline::hitSide(int32_t s, const CMomRectangle* hit, CMomGraphic* g, bool ring, int32_t minBand) {
    const int32_t n = count();
    if (!hit || !g || n < 2) return 0;
    std::vector<MomPt> device(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) device[static_cast<std::size_t>(i)] = devicePoint(s, g, i);
    MomExtent band{GetHandleSize().width, GetHandleSize().height};
    g->LPtoDP(&band);
    // The band is as wide as a handle on the device. The absolute value is needed because a
    // mirrored axis gives a negative extent, and minBand keeps the band from vanishing at small
    // scales: the open line asks for at least 3, the polygon for 0.
    const int32_t width = std::max(std::abs(band.cx), minBand);
    const MomRect h = geostore::shapes::deviceHitRect(s, hit, g);
    const int32_t sides = ring ? n : n - 1;
    for (int32_t i = 1; i <= sides; ++i) {
        const MomPt& a = device[static_cast<std::size_t>(i - 1)];
        // Side i runs from index i - 1 to index i, and the remainder closes the ring. With 4
        // points, side 4 joins index 3 to index 0 and is reported as -4.
        const MomPt& b = device[static_cast<std::size_t>(i % n)];
        QRegion region;
        if (!CreateSegmentRegion(&region, a.x, a.y, b.x, b.y, width)) continue;
        if (geostore::shapes::regionHit(region, h)) return -i;
    }
    return 0;
}

int32_t CMomPolyline::HitTestSide(int32_t s, const CMomRectangle* hit, CMomGraphic* g) {
    return hitSide(s, hit, g, false, 3);
}

int CMomPolyline::SetCursor(int32_t hit) {
    geostore::ShowMomCursor(hit > 0 ? Qt::CrossCursor : Qt::SizeAllCursor);
    return 1;
}

void CMomPolyline::WriteVexilRailway(int32_t s, CMomGraphic* g, framework::ByteStream* file,
                                     const CMomRectangle* clip) {
    MomRect deviceClip = kWholeDevice;
    if (clip) deviceClip = g->GetDeviceRect(s, clip).normalised();
    // Class 0 is written as kind 4 with identifier 2. Any other class is written as kind 2 with
    // the class itself as identifier.
    const int railway = VexilRailwayClass(static_cast<int>(GetCode()));
    const int kind = railway == 0 ? 4 : 2;
    const int identifier = railway == 0 ? 2 : railway;
    const int32_t n = count();
    int32_t first = 0;
    while (first < n) {
        int32_t run = n - first;
        if (!points_->ClipRect(s, clip, first, run) || run <= 0) break;
        if (run >= 2) {
            std::vector<MomPt> device;
            for (int32_t i = first; i < first + run && i < n; ++i) device.push_back(devicePoint(s, g, i));
            // ClipRect has picked the stretch from the map points; this second pass cuts its lines
            // in device units. What is left may be too short to be a line, hence the test for 2
            // points.
            const std::vector<MomPt> clipped =
                geostore::clip::ClipPolyPoints(device.data(), static_cast<int>(device.size()), deviceClip, true);
            if (clipped.size() >= 2) geostore::vexil::writePoints(file, kind, identifier, clipped);
        }
        if (run <= 1) break;
        first += run - 1;
    }
}

void CMomPolyline::WriteVexil(int32_t s, CMomGraphic* g, framework::ByteStream* file, const CMomRectangle* clip) {
    if (count() < 2 || !g) return;
    // A line with any other code adds nothing to the export.
    if (!isRailwayCode(GetCode())) return;
    WriteVexilRailway(s, g, file, clip);
}

void CMomPolyline::serializePolylineLevel(framework::Archive& ar) {
    // The polyline has no fields of its own to store, so the points' level is handed in to be run
    // inside this one. The polygon ends its own record with the same call.
    serializeBareLevel(ar, kMomVersion10, [&] { serializePolypointsLevel(ar); });
}

void CMomPolyline::Serialize(framework::Archive& ar) { serializePolylineLevel(ar); }

// ---- CMomPolygon ------------------------------------------------------------------------------

uint32_t CMomPolygon::GetStaticName() { return tagLE("OBPG"); }
uint32_t CMomPolygon::GetMomName() const { return GetStaticName(); }
CMomObject* CMomPolygon::CreateObject() { return new CMomPolygon(); }
CMomObject* CMomPolygon::Clone() const { return new CMomPolygon(*this); }

int CMomPolygon::DrawShadow(int32_t s, CMomGraphic* g, const CMomSize* offset) {
    if (!points_ || !g) return 1;
    CBrushSelect brush(g, g->CreateBrush(0, 0x010000A1));
    CPenSelect pen(g, g->CreateStockPen(kNullPen));
    const COLORREF text = g->SetTextColor(g->GetColorFromCode(GetCode()));
    const COLORREF bk = g->SetBkColor(0xFFFFFF);
    const int mode = g->SetBkMode(geostore::kTransparent);
    // The shift is applied to a clone of the array, which is dropped when the method ends.
    com::Ptr<CMomPointArray> moved = com::Ptr<CMomPointArray>::adopt(points_->Clone());
    moved->Offset(s, offset);
    g->Polygon(s, moved.get());
    g->SetBkMode(mode);
    g->SetBkColor(bk);
    g->SetTextColor(text);
    return 1;
}

int CMomPolygon::DrawImage(int32_t s, CMomGraphic* g) {
    if (!points_ || !g) return 1;
    const bool opaque = g->GetBkMode() == geostore::kOpaque;
    // On a transparent background the figure is merged by OR with what is already drawn. The
    // background colour is therefore set to 0 below, since OR with 0 leaves the map as it is
    // between the strokes of a pattern. An opaque figure simply overwrites and keeps the caller's
    // background colour.
    const int rop = g->SetROP2(opaque ? geostore::kR2CopyPen : geostore::kR2MergePen);
    const uint32_t code = GetCode();
    const COLORREF bk = g->GetBkColor();
    if (code) {
        int32_t dx = 0, dy = 0;
        // Only the low byte of the code decides about a shadow. Codes ending in 0xD0 to 0xDF get
        // one moved by (2, -2) device units and those ending in 0xB7 one moved by (-2, 2). A code
        // of 0xD3, masked with 0xF0, gives 0xD0 and so falls in the first group. The shadow is
        // drawn first, so the figure lies over it.
        if ((code & 0xF0) == 0xD0)
            dx = 2, dy = -2;
        else if ((code & 0xFF) == 0xB7)
            dx = -2, dy = 2;
        if (dx || dy) {
            const CMomLometricSize offset = lometricMove(g, dx, dy);
            DrawShadow(s, g, &offset);
        }
        CPenSelect pen(g, g->CreateStockPen(kNullPen));
        CBrushSelect brush(g, g->CreateBrush(code));
        const COLORREF text = g->SetTextColor(g->GetColorFromCode(code));
        g->SetBkColor(opaque ? bk : 0);
        g->Polygon(s, points_.get());
        g->SetTextColor(text);
    } else {
        // Without a code the figure is drawn with the pen, brush and text colour that the caller
        // has selected.
        g->SetBkColor(opaque ? bk : 0);
        g->Polygon(s, points_.get());
    }
    g->SetBkColor(bk);
    g->SetROP2(rop);
    return 1;
}

int CMomPolygon::DrawMask(int32_t s, CMomGraphic* g) {
    if (!g || g->GetBkMode() == geostore::kOpaque) return 1;
    if (!points_) return 1;
    const COLORREF text = g->SetTextColor(0);
    const COLORREF bk = g->SetBkColor(0xFFFFFF);
    // The counterpart of the merge in DrawImage. The figure is combined by AND, black where the
    // pattern has its foreground and white elsewhere: black clears the map, white leaves it.
    // DrawImage can then put its colours on the cleared pixels by OR, so the mask has to be drawn
    // first. An opaque figure overwrites anyway and needs no mask.
    const int rop = g->SetROP2(geostore::kR2MaskPen);
    bool drawn = false;
    if (GetCode()) {
        CPenSelect pen(g, g->CreateStockPen(kNullPen));
        CBrushSelect brush(g, g->CreateBrush(GetCode()));
        drawn = g->Polygon(s, points_.get());
    } else {
        drawn = g->Polygon(s, points_.get());
    }
    g->SetROP2(rop);
    g->SetBkColor(bk);
    g->SetTextColor(text);
    return drawn ? 1 : 0;
}

int CMomPolygon::DrawSelecter(int32_t s, CMomGraphic* g, MomDrawContinue proceed, intptr_t window, intptr_t user) {
    if (proceed && proceed(window, user) == 0) ThrowDrawInterrupt(14);
    if (!points_ || !g) return 1;
    for (int32_t i = 0; i < count(); ++i) g->DrawHandleRect(s, points_->GetAt(i), 0);
    return 1;
}

int CMomPolygon::HitTestInside(int32_t s, const CMomRectangle* hit, CMomGraphic* g) {
    const int32_t n = count();
    if (!hit || !g || n < 3) return 0;
    std::vector<MomPt> device(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) device[static_cast<std::size_t>(i)] = devicePoint(s, g, i);
    // The corners and, further down, the hit rectangle are both limited before they are compared,
    // so that far-off coordinates stay within the range used for regions.
    LimitPointRgn(device.data(), n);
    QPolygon polygon;
    for (const MomPt& p : device) polygon << QPoint(p.x, p.y);
    // With the winding rule, a part that the outline goes round twice in the same direction still
    // counts as inside, where the odd-even rule would leave a hole.
    const QRegion region(polygon, Qt::WindingFill);
    if (region.isEmpty()) return 0;
    MomRect h = geostore::shapes::deviceHitRect(s, hit, g);
    LimitRectRgn(&h);
    return geostore::shapes::regionHit(region, h) ? 1 : 0;
}

int32_t CMomPolygon::HitTestSide(int32_t s, const CMomRectangle* hit, CMomGraphic* g) {
    return hitSide(s, hit, g, true, 0);
}

double CMomPolygon::GetDistance(int32_t s) const { return points_ ? points_->GetDistance(s, true) : 0.0; }
double CMomPolygon::GetSurface(int32_t s) const { return points_ ? points_->GetSurface(s) : 0.0; }

int CMomPolygon::Track(int32_t s, CMomGraphic* g, geostore::TrackingSurface* window, int32_t node) {
    MomPt p;
    // The ring flag makes the first and last corners neighbours, so the rubber lines show the
    // closed outline while dragging.
    if (!dragNode(s, g, window, node, true, &p)) return 0;
    const CMomLometricPoint target(p.x, p.y);
    // A new corner in place of the old one, which may be shared with other shapes and so is not
    // moved itself.
    points_->SetAt(node - 1, com::Ptr<CMomPoint>::adopt(new CMomPoint256(target.Get256X(s), target.Get256Y(s))));
    return 1;
}

void CMomPolygon::WriteVexilPolygon(int32_t s, CMomGraphic* g, framework::ByteStream* file,
                                    const CMomRectangle* clip) {
    MomRect deviceClip = kWholeDevice;
    if (clip) {
        int32_t w = 0, n = 0, e = 0, so = 0;
        GetWholeRect(s, &w, &n, &e, &so);
        // The rectangle is built from its south-west corner with positive extents, as y grows to
        // the north. A polygon whose bounds miss the clip rectangle is dropped here, before any
        // point is converted.
        CMomRectangle whole(new CMomPoint256(w, so), new CMomSize256(e - w, n - so), 0);
        if (!whole.RectAndRect(s, clip)) return;
        deviceClip = g->GetDeviceRect(s, clip).normalised();
    }
    std::vector<MomPt> device;
    for (int32_t i = 0; i < count(); ++i) device.push_back(devicePoint(s, g, i));
    // The whole ring is clipped in one go, not in stretches as the open line is, because the
    // result has to remain one closed outline.
    const std::vector<MomPt> clipped =
        geostore::clip::ClipPolyPoints(device.data(), static_cast<int>(device.size()), deviceClip, false);
    if (clipped.size() < 2) return;
    geostore::vexil::writePoints(file, 5, VexilAreaClass(static_cast<int>(GetCode())), clipped);
}

void CMomPolygon::WriteVexil(int32_t s, CMomGraphic* g, framework::ByteStream* file, const CMomRectangle* clip) {
    if (count() < 2 || !g) return;
    if (!isAreaCode(GetCode())) return;
    WriteVexilPolygon(s, g, file, clip);
}

void CMomPolygon::Serialize(framework::Archive& ar) {
    if (ar.isStoring()) {
        // The polygon's level is only a tag and a version in front of the polyline's level, which
        // writes a tag again.
        ar << GetMomName() << kMomVersion10;
    } else {
        uint32_t version = 0;
        ar >> version;
        if (version == kMomVersion10) {
            uint32_t nextTag = 0;
            // Skips the tag that opens the polyline's level. For a different version no tag is
            // read, and the polyline's level carries on directly after the version word.
            ar >> nextTag;
        }
    }
    serializePolylineLevel(ar);
}
