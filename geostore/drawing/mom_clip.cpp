// Clipped drawing primitives and regions of the drawing context.
#include "geostore/drawing/mom_graphic.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_point_array.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/tk_numeric.h"

#include <QtGui/QPolygon>
#include <algorithm>
#include <cmath>

namespace geostore::clip {

// Edges are inclusive: a point exactly on a side gets code 0. With a normalised `r` a code has at
// most one of the bits 1 and 2 and one of 4 and 8, so the corner zones are 5 (left top), 6 (right
// top), 9 (left bottom) and 10 (right bottom).
int outcode(const MomPt& p, const MomRect& r) {
    int code = 0;
    if (p.x < r.left) code |= 1;
    if (p.x > r.right) code |= 2;
    if (p.y < r.top) code |= 4;
    if (p.y > r.bottom) code |= 8;
    return code;
}

// Returns 1 for a segment left as it was, 0 for one found to miss `r` (its ends may have been
// moved by then) and -1 for one that was cut. For r = {2, 0, 6, 10}, (0,0)-(8,4) becomes
// (2,1)-(6,3) with result -1.
int ClipSegment(MomPt& a, MomPt& b, const MomRect& r) {
    // The ends are copied because `a` and `b` are overwritten: a second crossing worked out from
    // an already truncated first one would lie on a slightly different line.
    const MomPt a0 = a, b0 = b;
    int ca = outcode(a, r), cb = outcode(b, r);
    if (ca == 0 && cb == 0) return 1;
    for (int moves = 0; (ca != 0 || cb != 0) && moves < 4; ++moves) {
        // Besides ending a miss, this test guards the divisions below: ends with equal x would
        // share the left or right bit and leave here, so atX never divides by zero, and the same
        // holds for y and atY.
        if (ca & cb) return 0;
        const bool first = ca != 0;
        MomPt& p = first ? a : b;
        const int code = first ? ca : cb;
        // Crossings are taken on the line through the original ends.
        auto atX = [&](int32_t edge) {
            const double t = static_cast<double>(edge - a0.x) / (b0.x - a0.x);
            return MomPt{edge, static_cast<int32_t>(a0.y + std::trunc(t * (b0.y - a0.y)))};
        };
        auto atY = [&](int32_t edge) {
            const double t = static_cast<double>(edge - a0.y) / (b0.y - a0.y);
            return MomPt{static_cast<int32_t>(a0.x + std::trunc(t * (b0.x - a0.x))), edge};
        };
        if (code & 1)
            p = atX(r.left);
        else if (code & 2)
            p = atX(r.right);
        else if (code & 4)
            p = atY(r.top);
        else
            p = atY(r.bottom);
        (first ? ca : cb) = outcode(p, r);
    }
    return -1;
}

namespace {

MomPt clamped(const MomPt& p, const MomRect& r) {
    return {std::clamp(p.x, r.left, r.right), std::clamp(p.y, r.top, r.bottom)};
}

// Projects `c` onto the line; t is where the foot falls between p (0) and q (1). A foot outside
// that range, or a segment of no length, leaves the distance to the nearer end.
double distanceToSegment(const MomPt& c, const MomPt& p, const MomPt& q) {
    const double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
    const double length2 = dx * dx + dy * dy;
    if (length2 > 0) {
        const double t = ((double(c.x) - p.x) * dx + (double(c.y) - p.y) * dy) / length2;
        if (t >= 0 && t <= 1) {
            const double fx = p.x + t * dx, fy = p.y + t * dy;
            return std::hypot(c.x - fx, c.y - fy);
        }
    }
    return std::min(std::hypot(double(c.x) - p.x, double(c.y) - p.y), std::hypot(double(c.x) - q.x, double(c.y) - q.y));
}

// The corner implied by the sides named in `first`, completed from `second`; none unless the two
// name one vertical and one horizontal side between them.
std::optional<MomPt> cornerOf(int first, int second, const MomRect& r) {
    if ((first & second) != 0) return std::nullopt;
    const int both = first | second;
    if (!(both & 3) || !(both & 12)) return std::nullopt;
    // `first` wins where both codes name a side on the same axis, so the order of the arguments
    // matters: (5, 2) gives left top, while (2, 5) gives right top.
    const int xs = (first & 3) ? first : second;
    const int ys = (first & 12) ? first : second;
    return MomPt{(xs & 1) ? r.left : r.right, (ys & 4) ? r.top : r.bottom};
}

}  // namespace

namespace {

// The clipped points into `out`, whose room is reused from call to call.
void clipPolyPointsInto(std::vector<MomPt>& out, const MomPt* points, int count, const MomRect& r, bool open) {
    out.clear();
    if (!points || count <= 0) return;
    // An edge adds at most three points and the provisional end takes one more slot, so four per
    // point and four over keep the indexed writes below inside the vector.
    out.resize(static_cast<std::size_t>(count) * 4 + 4);
    std::size_t k = 0;
    const int edges = open ? count - 1 : count;
    for (int i = 0; i < edges; ++i) {
        const MomPt& p = points[i];
        const MomPt& q = points[(i + 1) % count];
        MomPt s = p, e = q;
        if (ClipSegment(s, e, r) != 0) {
            // A start that was cut off is still represented, pushed onto the border of `r`, so the
            // outline follows the border up to the point where the edge enters.
            if (s != p) out[k++] = clamped(p, r);
            out[k] = s;
            if (e != q) {
                out[k + 1] = e;
                k += 2;
            } else {
                k += 1;
            }
            out[k] = e;  // provisional: the next edge writes over it
            continue;
        }
        // A missed edge cannot simply be dropped: an area that surrounds `r` may have nothing but
        // such edges, and it must still come out as an outline around `r`.
        out[k] = clamped(p, r);
        const int cp = outcode(p, r), cq = outcode(q, r);
        // The ends lie in diagonally opposite corner zones, for example 5 and 10. cornerOf would
        // return only the ends' own corners here, so the corner between them is chosen by which of
        // the two others lies nearer the segment.
        if ((cp | cq) == 15) {
            MomPt first, second;
            if (cp == 5 || cq == 5) {
                first = {r.left, r.bottom};
                second = {r.right, r.top};
            } else {
                first = {r.left, r.top};
                second = {r.right, r.bottom};
            }
            out[k + 1] = distanceToSegment(first, p, q) < distanceToSegment(second, p, q) ? first : second;
            k += 2;
            continue;
        }
        ++k;
        // Both orders are tried so that a path past two corners gets both: codes 5 and 2 add left
        // top, then right top. Codes 1 and 4 add left top twice, a repeated point that does not
        // change the outline.
        if (auto c = cornerOf(cp, cq, r)) out[k++] = *c;
        if (auto c = cornerOf(cq, cp, r)) out[k++] = *c;
    }
    // A closed ring drops the provisional end, since its first edge already wrote that vertex.
    out.resize(open ? k + 1 : k);
}

// Drawing threads keep their own working room for clipped points, so that drawing a line or an
// area allocates nothing once the room has grown to the longest one.
std::vector<MomPt>& clipRoom() {
    // Each thread has a single room, shared by Polyline and Polygon. Whoever takes it overwrites
    // the earlier contents, so a reference must not be held across another use on the same thread.
    thread_local std::vector<MomPt> room;
    return room;
}

const std::vector<QPoint>& qpoints(const MomPt* points, std::size_t n) {
    // This room is separate from clipRoom, so clipped points can be converted while they are still
    // being read. The result holds until the next call on the thread.
    thread_local std::vector<QPoint> room;
    room.resize(n);
    for (std::size_t i = 0; i < n; ++i) room[i] = QPoint(points[i].x, points[i].y);
    return room;
}

}  // namespace

// Gives the caller a vector of its own, unlike the shared room; null points or a count of zero or
// less yield an empty one.
std::vector<MomPt> ClipPolyPoints(const MomPt* points, int count, const MomRect& r, bool open) {
    std::vector<MomPt> out;
    clipPolyPointsInto(out, points, count, r, open);
    return out;
}

}  // namespace geostore::clip

using geostore::wrapAdd;
using geostore::clip::ClipPolyPoints;
using geostore::clip::clipRoom;
using geostore::clip::ClipSegment;
using geostore::clip::qpoints;

// ---- region helpers ----------------------------------------------------------------------------------

MomRect* LimitRectRgn(MomRect* rect) {
    if (!rect) return rect;
    rect->left = std::clamp(rect->left, -16384, 16383);
    rect->top = std::clamp(rect->top, -16384, 16383);
    rect->right = std::clamp(rect->right, -16384, 16383);
    rect->bottom = std::clamp(rect->bottom, -16384, 16383);
    return rect;
}

void LimitPointRgn(MomPt* points, int count) {
    for (int i = 0; points && i < count; ++i) {
        points[i].x = std::clamp(points[i].x, -16384, 16383);
        points[i].y = std::clamp(points[i].y, -16384, 16383);
    }
}

bool CreateSegmentRegion(QRegion* region, int x1, int y1, int x2, int y2, int w) {
    if (!region || w <= 0) return false;
    MomRect s1{x1 - w, y1 - w, x1 + w, y1 + w};
    MomRect s2{x2 - w, y2 - w, x2 + w, y2 + w};
    LimitRectRgn(&s1);
    LimitRectRgn(&s2);
    // The limits can flatten a square: for x1 = 20000 and w = 3, left and right both become 16383.
    // Such a segment gets no region and `*region` keeps its old content.
    if (s1.isEmpty() || s2.isEmpty()) return false;
    const int minL = std::min(s1.left, s2.left), maxL = std::max(s1.left, s2.left);
    const int minT = std::min(s1.top, s2.top), maxT = std::max(s1.top, s2.top);
    const int minR = std::min(s1.right, s2.right), maxR = std::max(s1.right, s2.right);
    const int minB = std::min(s1.bottom, s2.bottom), maxB = std::max(s1.bottom, s2.bottom);
    MomPt hexagon[6];
    // The hexagon is the outline around both end squares, and the sign of the slope decides which
    // corners it joins. For (0,10)-(10,0) with w = 1 it runs (-1,9), (9,-1), (11,-1), (11,1),
    // (1,11), (-1,11). A level or upright segment takes this branch too and gives a plain
    // rectangle. The product is formed in 64 bits.
    if (int64_t{x1 - x2} * (y1 - y2) <= 0) {
        hexagon[0] = {minL, maxT}, hexagon[1] = {maxL, minT}, hexagon[2] = {maxR, minT};
        hexagon[3] = {maxR, minB}, hexagon[4] = {minR, maxB}, hexagon[5] = {minL, maxB};
    } else {
        hexagon[0] = {minL, minB}, hexagon[1] = {minL, minT}, hexagon[2] = {minR, minT};
        hexagon[3] = {maxR, maxT}, hexagon[4] = {maxR, maxB}, hexagon[5] = {maxL, maxB};
    }
    LimitPointRgn(hexagon, 6);
    QPolygon polygon;
    for (const MomPt& p : hexagon) polygon << QPoint(p.x, p.y);
    *region = QRegion(polygon, Qt::WindingFill);
    return true;
}

// The result is true even when there is no canvas or no band could be made, so it does not tell
// whether anything was drawn.
bool DrawFocusSegment(geostore::Canvas* canvas, int x1, int y1, int x2, int y2) {
    if (!canvas) return true;
    QRegion band;
    if (CreateSegmentRegion(&band, x1, y1, x2, y2, (1 + 1) / 2)) canvas->invertRegion(band);
    return true;
}

// ---- CClippedPoints ----------------------------------------------------------------------------------

void CMomGraphic::CClippedPoints::Init(int32_t s, const CMomRectangle* rect) { rect_ = owner_->GetDeviceRect(s, rect); }

// An empty or null array leaves the points of the previous call in place; Polygon and Polyline of
// the context rule that out by testing the size first.
void CMomGraphic::CClippedPoints::Init(int32_t s, const CMomPointArray* points) {
    const int32_t n = points ? points->GetSize() : 0;
    if (n > 0) Init(s, points, 0, n);
}

void CMomGraphic::CClippedPoints::Init(int32_t s, const CMomPointArray* points, int32_t first, int32_t n) {
    // The buffer only grows, so its size says nothing about the current points: count_ alone marks
    // how many entries are valid.
    if (static_cast<std::size_t>(n) > points_.size()) points_.assign(static_cast<std::size_t>(n), MomPt{});
    count_ = 0;
    state_ = 0;
    const MomRect d = owner_->GetDrawRect();
    // Points one pixel inside the drawing rectangle are moved onto its edge, and a point equal to
    // the one before is dropped. With d.left = 0, neighbours at x = 1 and x = 0 on the same y
    // merge into one, so count_ may end below `n`.
    auto add = [&](MomPt device) {
        if (device.x == d.left + 1)
            device.x = d.left;
        else if (device.x == d.right - 1)
            device.x = d.right;
        if (device.y == d.top + 1)
            device.y = d.top;
        else if (device.y == d.bottom - 1)
            device.y = d.bottom;
        if (count_ == 0 || device != points_[static_cast<std::size_t>(count_ - 1)])
            points_[static_cast<std::size_t>(count_++)] = device;
    };
    if (owner_->keepPlaced_) {
        // The placed points cover the whole array, hence the index `i` from `first`, and lack the
        // viewport origin, which is added here. One kept set can thus serve contexts that differ
        // only in that origin.
        const std::shared_ptr<const MomPlacedPoints> placed = owner_->PlacedPoints(s, points);
        const MomPt shift = owner_->viewportOrg_;
        for (int32_t i = first; i < first + n; ++i) {
            const MomPt& p = placed->points[static_cast<std::size_t>(i)];
            add({wrapAdd(p.x, shift.x), wrapAdd(p.y, shift.y)});
        }
        return;
    }
    for (int32_t i = first; i < first + n; ++i) {
        const CMomPoint* p = points->GetAt(i);
        MomPt device{p->GetLometricX(s), p->GetLometricY(s)};
        owner_->LPtoDP(&device, 1);
        add(device);
    }
}

// Joins neighbouring segments into runs and sends each run to the canvas at once. A true result
// would ask the caller to call again; everything is drawn in one pass here, so it is false.
bool CMomGraphic::CClippedPoints::Polyline() {
    geostore::Canvas* canvas = owner_->GetCanvas();
    if (!canvas || count_ < 2) return false;
    const MomRect guard = owner_->GetGuardRect();
    std::vector<MomPt>& run = clipRoom();
    run.clear();
    auto flush = [&] {
        if (run.size() >= 2) canvas->polyline(qpoints(run.data(), run.size()));
        run.clear();
    };
    for (int32_t i = 0; i + 1 < count_; ++i) {
        MomPt a = points_[static_cast<std::size_t>(i)], b = points_[static_cast<std::size_t>(i + 1)];
        const int result = ClipSegment(a, b, guard);
        if (result == 0) {
            flush();
            continue;
        }
        // The end of the previous segment is the start of this one, so it is replaced rather than
        // stored twice.
        if (run.empty())
            run.push_back(a);
        else
            run.back() = a;
        run.push_back(b);
        // A cut segment closes its run. Otherwise a line that leaves the guard rectangle and comes
        // back would get a stroke from its exit to its next entry.
        if (result == -1) flush();
    }
    flush();
    return false;
}

void CMomGraphic::CClippedPoints::Polygon() {
    geostore::Canvas* canvas = owner_->GetCanvas();
    if (!canvas || count_ < 3) return;
    std::vector<MomPt>& clipped = clipRoom();
    // Cutting at the guard rectangle, which is wider than the drawing rectangle, keeps the sides
    // that clipping adds along the border out of view.
    geostore::clip::clipPolyPointsInto(clipped, points_.data(), count_, owner_->GetGuardRect(), false);
    if (clipped.size() >= 3) canvas->polygon(qpoints(clipped.data(), clipped.size()));
}

void CMomGraphic::CClippedPoints::Rectangle() {
    geostore::Canvas* canvas = owner_->GetCanvas();
    if (!canvas) return;
    const MomRect r = rect_.intersected(owner_->GetGuardRect());
    if (!r.isEmpty()) canvas->rectangle(r.toQRect());
}

void CMomGraphic::CClippedPoints::Ellipse() {
    geostore::Canvas* canvas = owner_->GetCanvas();
    // The rectangle is tested but passed on whole, because an ellipse fitted into a cut rectangle
    // would be a different curve.
    if (canvas && rect_.intersects(owner_->GetGuardRect())) canvas->ellipse(rect_.toQRect());
}

void CMomGraphic::CClippedPoints::FillRect(CBrush* brush) {
    geostore::Canvas* canvas = owner_->GetCanvas();
    if (!canvas || !brush) return;
    const MomRect r = rect_.intersected(owner_->GetGuardRect());
    if (!r.isEmpty()) canvas->fillRect(r.toQRect(), *brush);
}

// ---- the context's clipped primitives ----------------------------------------------------------------

bool CMomGraphic::Polygon(int32_t s, const CMomPointArray* points) {
    if (!points || points->GetSize() < 3) return false;
    clipped_.Init(s, points);
    clipped_.Polygon();
    return true;
}

bool CMomGraphic::Polyline(int32_t s, const CMomPointArray* points) {
    if (!points || points->GetSize() < 2) return false;
    clipped_.Init(s, points);
    while (clipped_.Polyline()) {
    }
    return true;
}

bool CMomGraphic::PolylinePart(int32_t s, const CMomPointArray* points, int32_t first, int32_t count) {
    // Written as a subtraction so that a large `first` cannot overflow in first + count.
    if (!points || count < 2 || first < 0 || first > points->GetSize() - count) return false;
    clipped_.Init(s, points, first, count);
    while (clipped_.Polyline()) {
    }
    return true;
}

// `rect` must not be null here, nor in Rectangle and FillRect: GetDeviceRect reads it without a
// test.
bool CMomGraphic::Ellipse(int32_t s, const CMomRectangle* rect) {
    clipped_.Init(s, rect);
    clipped_.Ellipse();
    return true;
}

bool CMomGraphic::Rectangle(int32_t s, const CMomRectangle* rect) {
    clipped_.Init(s, rect);
    clipped_.Rectangle();
    return true;
}

bool CMomGraphic::FillRect(int32_t s, const CMomRectangle* rect, CBrush* brush) {
    clipped_.Init(s, rect);
    clipped_.FillRect(brush);
    return true;
}

bool CMomGraphic::DrawSegmentTracker(int32_t s, const CMomPoint* p1, const CMomPoint* p2) {
    if (!canvas_) return true;
    MomPt ends[2] = {{p1->GetLometricX(s), p1->GetLometricY(s)}, {p2->GetLometricX(s), p2->GetLometricY(s)}};
    LPtoDP(ends, 2);
    QRegion band;
    // A half width of 3 gives a band about six pixels across, wider than that of DrawFocusSegment.
    if (CreateSegmentRegion(&band, ends[0].x, ends[0].y, ends[1].x, ends[1].y, 3)) canvas_->invertRegion(band);
    return true;
}
