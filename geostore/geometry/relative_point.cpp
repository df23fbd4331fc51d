#include "geostore/geometry/relative_point.h"

#include "geostore/model/mom_tag.h"
#include "geostore/mul_div.h"
#include "geostore/tk_numeric.h"
#include "platform/framework/little_endian.h"

using framework::tagLE;
using geostore::mulDivOrMinusOne;
using geostore::wrapAdd;

namespace {
constexpr uint32_t kTagRelative = tagLE("PTRE");

const bool relativePointRegistered = [] {
    CMomPoint::RegisterLoader(kTagRelative, []() -> CMomPoint* { return new CMomRelativePoint(); });
    return true;
}();
}  // namespace

// ---- CMomRelativePoint --------------------------------------------------------------------------------

CMomRelativePoint::CMomRelativePoint(int32_t x, int32_t y, int32_t, const CMomSize::DeviceSize* extent,
                                     CMomRectangle* rectangle) {
    this->x = x;
    this->y = y;
    if (extent) cx = extent->cx, cy = extent->cy;
    SetRectangle(rectangle);
}

CMomRelativePoint::CMomRelativePoint(const CMomRelativePoint& o) : Derive(o), cx(o.cx), cy(o.cy), rect_(o.rect_) {}

CMomRelativePoint& CMomRelativePoint::operator=(const CMomRelativePoint& o) {
    CMomLongPoint::operator=(o);
    cx = o.cx;
    cy = o.cy;
    rect_ = o.rect_;
    return *this;
}

CMomRelativePoint::~CMomRelativePoint() = default;

void CMomRelativePoint::SetRectangle(CMomRectangle* rectangle) { rect_ = com::Ptr<CMomRectangle>(rectangle); }

int32_t CMomRelativePoint::GetBytes() const {
    return static_cast<int32_t>(sizeof(*this)) + (rect_ ? rect_->GetBytes() : 0);
}

CMomPoint* CMomRelativePoint::Clone() const { return new CMomRelativePoint(*this); }

// A relative point takes its frame from its rectangle. Without one (a point read from a record
// that its owner has not placed yet) it stands at its own numbers; its low edges are the
// rectangle's, so a rectangle without an anchor frames it as it measures itself.
void CMomRelativePoint::Offset(int32_t s, const CMomSize* delta) {
    if (!rect_ || !rect_->GetSize()) return;
    const CMomSize* size = rect_->GetSize();
    x = wrapAdd(x, mulDivOrMinusOne(delta->GetLometricWidth(s), cx, size->GetLometricWidth(s)));
    y = wrapAdd(y, mulDivOrMinusOne(delta->GetLometricHeight(s), cy, size->GetLometricHeight(s)));
}

int32_t CMomRelativePoint::GetLometricX(int32_t s) const {
    if (!rect_) return x;
    const int32_t w = rect_->GetLometricWidth(s);
    const int32_t left = rect_->GetLometricLeft(s);  // the rectangle's own edge, anchored or not
    return wrapAdd(left, mulDivOrMinusOne(x, w, cx));
}

int32_t CMomRelativePoint::GetLometricY(int32_t s) const {
    if (!rect_) return y;
    const int32_t h = rect_->GetLometricHeight(s);
    const int32_t bottom = rect_->GetLometricBottom(s);  // the rectangle's own edge, anchored or not
    return wrapAdd(bottom, mulDivOrMinusOne(y, h, cy));
}

int32_t CMomRelativePoint::Get256X(int32_t s) const {
    if (!rect_) return x;
    const int32_t w = rect_->Get256Width(s);
    const int32_t left = rect_->Get256Left(s);  // the rectangle's own edge, anchored or not
    return wrapAdd(left, mulDivOrMinusOne(x, w, cx));
}

int32_t CMomRelativePoint::Get256Y(int32_t s) const {
    if (!rect_) return y;
    const int32_t h = rect_->Get256Height(s);
    const int32_t bottom = rect_->Get256Bottom(s);  // the rectangle's own edge, anchored or not
    return wrapAdd(bottom, mulDivOrMinusOne(y, h, cy));
}

uint32_t CMomRelativePoint::GetMomName() const { return kTagRelative; }

void CMomRelativePoint::Serialize(framework::Archive& ar) {
    if (ar.isStoring()) {
        ar << kTagRelative << geostore::kMomVersion11 << x << y << cx << cy;
        return;
    }
    uint32_t version = 0;
    ar >> version;
    if (version == geostore::kMomVersion11) {
        ar >> x >> y >> cx >> cy;
    } else if (version == geostore::kMomVersion10) {
        uint32_t skipped = 0;
        ar >> x >> y >> skipped >> cx >> cy;
    }
}

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomRelativePoint)
