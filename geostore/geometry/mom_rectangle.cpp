/*
 * Computes the edges, corners, perimeter and surface of an anchored box and tests boxes against
 * points and against one another. Every edge getter takes the same path: the anchor coordinate and
 * the extent are converted at the given scale, then edgesOf places low, centre and high by that
 * axis's nibble of the placement word. Corners, hit tests and measures are built on those getters
 * and nothing is cached, so a new anchor, size or placement shows at the next call. Copying, the
 * setters and loading replace the owned anchor and size.
 */
#include "geostore/geometry/mom_rectangle.h"

#include "geostore/geometry/tk_point.h"
#include "geostore/geometry/tk_rectangle.h"
#include "geostore/model/mom_tag.h"
#include "geostore/tk_numeric.h"
#include "platform/framework/little_endian.h"

#include <algorithm>
#include <utility>

using framework::tagLE;
using geostore::kTagRect;
using geostore::wrapAdd;
using geostore::wrapSub;

namespace {
// A rectangle without its anchor or its size (one made without them, or a record that leaves them
// out) stands at the origin with no extent, so that every edge can still be measured.
const CMomPoint& anchorOf(const CMomPoint* anchor) {
    // A function-local static lives to the end of the program, so the reference handed back stays
    // valid. It is never put in a com::Ptr and so is never counted.
    static const CMomLometricPoint origin(0, 0);
    return anchor ? *anchor : origin;
}
const CMomSize& sizeOf(const CMomSize* size) {
    static const CMomLometricSize none(0, 0);
    return size ? *size : none;
}

// Truncates toward zero, so 5 gives 2 and -5 gives -2.
int32_t half(int32_t v) { return v / 2; }

// The three edges of one axis, from the anchor coordinate a, the extent e and the nibble.
struct Edges {
    int32_t low, centre, high;
};
// With a = 100 and e = 5, nibble 0 gives 100, 102, 105; nibble 1 gives 98, 100, 102; nibble 2
// gives 95, 98, 100. A negative extent makes low greater than high: the edges are not sorted here.
// Sums wrap on overflow instead of being undefined.
Edges edgesOf(int32_t a, int32_t e, uint32_t nibble) {
    switch (nibble) {
    case 0: return {a, wrapAdd(a, half(e)), wrapAdd(a, e)};
    case 1: return {wrapSub(a, half(e)), a, wrapAdd(a, half(e))};
    case 2: return {wrapSub(a, e), wrapSub(a, half(e)), a};
    default: return {a, a, a};
    }
}

// Placement 0x21 splits into horizontal 1 (anchor on the centre) and vertical 2 (anchor on the top
// edge). Bits above the lowest eight are ignored.
uint32_t horizontal(uint32_t placement) { return placement & 0x0F; }
uint32_t vertical(uint32_t placement) { return (placement >> 4) & 0x0F; }

// Windows rectangle rules over normalised (left <= right, top <= bottom) boxes.
using Rect = CMomRectangle::Rect;
// GetLometricRect puts the larger y in top, because y grows upward: a box from y 0 to 100 arrives
// as top 100, bottom 0. The swap makes it 0 and 100, which the tests below rely on; it also
// straightens boxes with a negative extent.
Rect normalised(Rect r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}
// No extent on a single axis is enough, so a line counts as empty here, unlike in IsRectEmpty.
bool isEmpty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }
bool equal(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Half-open: a point on left or top is inside, one on right or bottom is not.
bool contains(const Rect& r, int32_t x, int32_t y) { return r.left <= x && x < r.right && r.top <= y && y < r.bottom; }
// The strict comparison keeps boxes that only touch apart: 0 to 10 and 10 to 20 give 10 < 10,
// which is false.
bool intersects(const Rect& a, const Rect& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}
}  // namespace

CMomRectangle::CMomRectangle(CMomPoint* anchor, CMomSize* size, uint32_t placement)
    : anchor_(com::Ptr<CMomPoint>::adopt(anchor)), size_(com::Ptr<CMomSize>::adopt(size)), placement_(placement) {}

// Both parts are new objects whose first reference the pointers adopt. The extents wrap: left
// -2000000000 and right 2000000000 give a width of -294967296.
CMomRectangle::CMomRectangle(const Rect& r)
    : anchor_(com::Ptr<CMomPoint>::adopt(new CMomLometricPoint(r.left, r.top))),
      size_(com::Ptr<CMomSize>::adopt(new CMomLometricSize(wrapSub(r.right, r.left), wrapSub(r.bottom, r.top)))),
      placement_(0x20) {}

// The members start out null and 0 by their initialisers, so the assignment has nothing to
// release.
CMomRectangle::CMomRectangle(const CMomRectangle& o) { *this = o; }

// A deep copy: the parts are cloned, so moving or resizing one rectangle leaves the other alone. A
// part the source lacks is cleared here too.
CMomRectangle& CMomRectangle::operator=(const CMomRectangle& o) {
    if (this == &o) return *this;
    SetAnchor(o.anchor_ ? o.anchor_->Clone() : nullptr);
    SetSize(o.size_ ? o.size_->Clone() : nullptr);
    placement_ = o.placement_;
    return *this;
}

CMomRectangle::~CMomRectangle() = default;

// Null clears the anchor. Handing back the pointer from GetAnchor without first adding a reference
// would give up the same reference twice.
void CMomRectangle::SetAnchor(CMomPoint* anchor) { anchor_ = com::Ptr<CMomPoint>::adopt(anchor); }

void CMomRectangle::SetSize(CMomSize* size) { size_ = com::Ptr<CMomSize>::adopt(size); }

int32_t CMomRectangle::GetBytes() const {
    return static_cast<int32_t>(sizeof(*this)) + (anchor_ ? anchor_->GetBytes() : 0) + (size_ ? size_->GetBytes() : 0);
}

CMomRectangle* CMomRectangle::Clone() const { return new CMomRectangle(*this); }

uint32_t CMomRectangle::GetMomName() const { return kTagRect; }

// The anchor and the extent are converted at the scale before the edge is worked out, so the
// halving and wrapping happen in the target unit.
int32_t CMomRectangle::GetLometricLeft(int32_t s) const {
    return edgesOf(anchorOf(anchor_.get()).GetLometricX(s), sizeOf(size_.get()).GetLometricWidth(s),
                   horizontal(placement_))
        .low;
}
int32_t CMomRectangle::GetLometricCenter(int32_t s) const {
    return edgesOf(anchorOf(anchor_.get()).GetLometricX(s), sizeOf(size_.get()).GetLometricWidth(s),
                   horizontal(placement_))
        .centre;
}
int32_t CMomRectangle::GetLometricRight(int32_t s) const {
    return edgesOf(anchorOf(anchor_.get()).GetLometricX(s), sizeOf(size_.get()).GetLometricWidth(s),
                   horizontal(placement_))
        .high;
}
// On the vertical axis low is the bottom and high the top, since y grows upward.
int32_t CMomRectangle::GetLometricBottom(int32_t s) const {
    return edgesOf(anchorOf(anchor_.get()).GetLometricY(s), sizeOf(size_.get()).GetLometricHeight(s),
                   vertical(placement_))
        .low;
}
int32_t CMomRectangle::GetLometricMiddle(int32_t s) const {
    return edgesOf(anchorOf(anchor_.get()).GetLometricY(s), sizeOf(size_.get()).GetLometricHeight(s),
                   vertical(placement_))
        .centre;
}
int32_t CMomRectangle::GetLometricTop(int32_t s) const {
    return edgesOf(anchorOf(anchor_.get()).GetLometricY(s), sizeOf(size_.get()).GetLometricHeight(s),
                   vertical(placement_))
        .high;
}
// Works from the 1/256 values of the anchor and the size, not from the lometric edge, so rounding
// can make it differ slightly from that edge converted afterwards.
int32_t CMomRectangle::Get256Left(int32_t s) const {
    return edgesOf(anchorOf(anchor_.get()).Get256X(s), sizeOf(size_.get()).Get256Width(s), horizontal(placement_)).low;
}
int32_t CMomRectangle::Get256Center(int32_t s) const {
    return edgesOf(anchorOf(anchor_.get()).Get256X(s), sizeOf(size_.get()).Get256Width(s), horizontal(placement_))
        .centre;
}
int32_t CMomRectangle::Get256Right(int32_t s) const {
    return edgesOf(anchorOf(anchor_.get()).Get256X(s), sizeOf(size_.get()).Get256Width(s), horizontal(placement_)).high;
}
int32_t CMomRectangle::Get256Bottom(int32_t s) const {
    return edgesOf(anchorOf(anchor_.get()).Get256Y(s), sizeOf(size_.get()).Get256Height(s), vertical(placement_)).low;
}
int32_t CMomRectangle::Get256Middle(int32_t s) const {
    return edgesOf(anchorOf(anchor_.get()).Get256Y(s), sizeOf(size_.get()).Get256Height(s), vertical(placement_))
        .centre;
}
int32_t CMomRectangle::Get256Top(int32_t s) const {
    return edgesOf(anchorOf(anchor_.get()).Get256Y(s), sizeOf(size_.get()).Get256Height(s), vertical(placement_)).high;
}

CMomLometricPoint CMomRectangle::GetLometricTopLeft(int32_t s) const {
    return CMomLometricPoint(GetLometricLeft(s), GetLometricTop(s));
}
CMomLometricPoint CMomRectangle::GetLometricTopRight(int32_t s) const {
    return CMomLometricPoint(GetLometricRight(s), GetLometricTop(s));
}
CMomLometricPoint CMomRectangle::GetLometricBottomLeft(int32_t s) const {
    return CMomLometricPoint(GetLometricLeft(s), GetLometricBottom(s));
}
CMomLometricPoint CMomRectangle::GetLometricBottomRight(int32_t s) const {
    return CMomLometricPoint(GetLometricRight(s), GetLometricBottom(s));
}
CMomLometricPoint CMomRectangle::GetLometricMiddleCenter(int32_t s) const {
    return CMomLometricPoint(GetLometricCenter(s), GetLometricMiddle(s));
}
CMomPoint256 CMomRectangle::GetTopLeft256(int32_t s) const { return CMomPoint256(Get256Left(s), Get256Top(s)); }
CMomPoint256 CMomRectangle::GetTopRight256(int32_t s) const { return CMomPoint256(Get256Right(s), Get256Top(s)); }
CMomPoint256 CMomRectangle::GetBottomLeft256(int32_t s) const { return CMomPoint256(Get256Left(s), Get256Bottom(s)); }
CMomPoint256 CMomRectangle::GetBottomRight256(int32_t s) const { return CMomPoint256(Get256Right(s), Get256Bottom(s)); }
CMomPoint256 CMomRectangle::GetMiddleCenter256(int32_t s) const {
    return CMomPoint256(Get256Center(s), Get256Middle(s));
}

// The extents come straight from the size, whatever the placement. Right minus Left can be
// smaller: a width of 5 around a centred anchor spans only 4, as each half is truncated to 2.
CMomLometricSize CMomRectangle::GetLometricSize(int32_t s) const { return sizeOf(size_.get()).GetLometricSize(s); }
int32_t CMomRectangle::GetLometricWidth(int32_t s) const { return sizeOf(size_.get()).GetLometricWidth(s); }
int32_t CMomRectangle::GetLometricHeight(int32_t s) const { return sizeOf(size_.get()).GetLometricHeight(s); }
CMomSize256 CMomRectangle::GetSize256(int32_t s) const { return sizeOf(size_.get()).GetSize256(s); }
int32_t CMomRectangle::Get256Width(int32_t s) const { return sizeOf(size_.get()).Get256Width(s); }
int32_t CMomRectangle::Get256Height(int32_t s) const { return sizeOf(size_.get()).Get256Height(s); }

// For a positive height top is greater than bottom, so normalise the result before applying tests
// that expect top <= bottom.
CMomRectangle::Rect CMomRectangle::GetLometricRect(int32_t s) const {
    return {GetLometricLeft(s), GetLometricTop(s), GetLometricRight(s), GetLometricBottom(s)};
}

// The point must not be null. Nothing is normalised, so a box with a negative extent holds no
// point. With edges 0 and 10 on both axes, (0, 10) is inside while (0, 0) and (10, 10) are not.
bool CMomRectangle::PtInRect(int32_t s, const CMomPoint* point) const {
    const int32_t x = point->GetLometricX(s);
    const int32_t y = point->GetLometricY(s);
    return GetLometricLeft(s) <= x && x < GetLometricRight(s) && GetLometricBottom(s) < y && y <= GetLometricTop(s);
}

bool CMomRectangle::RectAndRect(int32_t s, const CMomRectangle* other) const {
    const Rect mine = normalised(GetLometricRect(s));
    const Rect theirs = normalised(other->GetLometricRect(s));
    const bool mineEmpty = isEmpty(mine), theirsEmpty = isEmpty(theirs);
    // Two empty boxes meet only when all four edges agree.
    if (mineEmpty && theirsEmpty) return equal(mine, theirs);
    // An empty box is judged by one corner, its lowest x and y. Against a box from 0 to 10 on both
    // axes, an empty one at (0, 0) meets it and one at (10, 5) does not.
    if (theirsEmpty) return contains(mine, theirs.left, theirs.top);
    if (mineEmpty) return contains(theirs, mine.left, mine.top);
    return intersects(mine, theirs);
}

bool CMomRectangle::Equal(int32_t s, const CMomRectangle& other) const {
    if (!anchor_ || !size_ || !other.anchor_ || !other.size_) return false;
    // Compares edges, not parts, so boxes with different anchors and placements are equal when
    // they cover the same lometric area at this scale.
    return GetLometricTop(s) == other.GetLometricTop(s) && GetLometricBottom(s) == other.GetLometricBottom(s) &&
           GetLometricLeft(s) == other.GetLometricLeft(s) && GetLometricRight(s) == other.GetLometricRight(s);
}

bool CMomRectangle::IsRectEmpty() const {
    if (!size_) return true;
    // Both extents must be 0, so a box 10 wide and 0 high is not empty here. The caller gives no
    // scale, so a fixed one serves the conversion.
    return size_->GetLometricWidth(1000) == 0 && size_->GetLometricHeight(1000) == 0;
}

void CMomRectangle::OffsetRect(int32_t s, const CMomSize* delta) {
    // Moving the anchor carries the whole box along, as every edge is measured from it. Without an
    // anchor nothing moves.
    if (anchor_) anchor_->Offset(s, delta);
}

void CMomRectangle::ChangeSize(int32_t divisor, int32_t multiplier) {
    // The anchor stays put, so the box grows or shrinks from the edge or centre that the placement
    // names.
    if (size_) size_->ChangeSize(divisor, multiplier);
}

double CMomRectangle::GetDistance(int32_t s) const {
    // The first corner is repeated at the end so that the fourth side is counted.
    const CTKPoint256 corners[5] = {{Get256Left(s), Get256Top(s)},
                                    {Get256Right(s), Get256Top(s)},
                                    {Get256Right(s), Get256Bottom(s)},
                                    {Get256Left(s), Get256Bottom(s)},
                                    {Get256Left(s), Get256Top(s)}};
    return CTKPoint256::GetDistance(corners, 5);
}

double CMomRectangle::GetSurface(int32_t s) const {
    return CTKRectangle256(CTKPoint256(Get256Left(s), Get256Top(s)), CTKPoint256(Get256Right(s), Get256Bottom(s)))
        .GetSurface();
}

void CMomRectangle::Serialize(framework::Archive& ar) {
    if (ar.isStoring()) {
        // The order of the words is the record format: tag, version, placement, anchor, size. A
        // missing part must still write its 0, or the loader would take the next word for that
        // part's tag.
        ar << kTagRect << geostore::kMomVersion10 << placement_;
        if (anchor_)
            anchor_->Serialize(ar);
        else
            ar << uint32_t{0};
        if (size_)
            size_->Serialize(ar);
        else
            ar << uint32_t{0};
        return;
    }
    uint32_t version = 0;
    ar >> version;
    // Another version leaves the rectangle as it was, with only the version word read.
    if (version != geostore::kMomVersion10) return;
    ar >> placement_;
    // The old anchor is released before the new one is read, so a load that throws here leaves no
    // anchor, while the old size is still in place.
    SetAnchor(nullptr);
    SetAnchor(CMomPoint::LoadObject(ar));
    SetSize(nullptr);
    SetSize(CMomSize::LoadObject(ar));
}

void CMomRectangle::SerializeForStream(framework::Archive& ar) {
    // Serialize writes the tag itself but expects it to be already consumed on loading, so only
    // the loading side reads and checks it here.
    if (ar.isLoading()) {
        uint32_t tag = 0;
        ar >> tag;
        if (tag != kTagRect)
            throw framework::ArchiveException(framework::ArchiveError::BadClass, {}, "not a rectangle record");
    }
    Serialize(ar);
}

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomRectangle)
