/*
 * Converts, scales, combines and stores a width and height kept either in lometric units or in
 * fractions of an arc-second. Both kinds share the two stored numbers and one record layout;
 * virtual getters turn them into the other unit at a real scale. Lometric sizes convert through
 * the default base scale and base extents, absolute ones through their unit. LoadObject reads a
 * tag to choose the class, then has the new object read the rest of its record.
 */
#include "geostore/geometry/mom_size.h"

#include "geostore/model/model_frame.h"
#include "geostore/model/mom_tag.h"
#include "geostore/mul_div.h"
#include "geostore/scale_level.h"
#include "geostore/tk_numeric.h"
#include "platform/framework/little_endian.h"

using framework::tagLE;
using geostore::mulDivOrMinusOne;
using geostore::mulDivWideOrMinusOne;
using geostore::wrapAdd;
using geostore::wrapMul;
using geostore::wrapSub;

namespace {
// These words are both the names the classes report and the tags in stored records, so changing
// one makes existing records unreadable.
constexpr uint32_t kTagSizeLometric = tagLE("SZLO");
constexpr uint32_t kTagSize256 = tagLE("SZFF");

// Truncating division and remainder without the one overflowing case (INT32_MIN / -1).
int32_t divide(int32_t a, int32_t b) { return b == -1 ? wrapSub(0, a) : a / b; }
// The sign follows the dividend: -7 by 3 leaves -1. With a divisor of -1 the remainder is 0 for
// every value. Neither helper checks for a divisor of 0, which callers must rule out.
int32_t remainder(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
}  // namespace

// ---- CMomSize ---------------------------------------------------------------------------------------

void CMomSize::ChangeSize(int32_t divisor, int32_t multiplier) {
    // The divisor comes first in the parameters but last in the calculation: ChangeSize(4, 3)
    // turns a width of 100 into 75.
    width = mulDivOrMinusOne(width, multiplier, divisor);
    height = mulDivOrMinusOne(height, multiplier, divisor);
}

// The virtual getters do the conversion, so this one body serves every kind of size.
CMomLometricSize CMomSize::GetLometricSize(int32_t s) const {
    return CMomLometricSize(GetLometricWidth(s), GetLometricHeight(s));
}

CMomSize256 CMomSize::GetSize256(int32_t s) const { return CMomSize256(Get256Width(s), Get256Height(s)); }

// Device units are the lometric numbers unchanged.
CMomSize::DeviceSize CMomSize::GetDeviceSize(int32_t s) const { return {GetLometricWidth(s), GetLometricHeight(s)}; }

// Gives null for a tag it does not know, having read just that word. This is how the single 0 that
// a rectangle writes for a missing size comes back as no size.
CMomSize* CMomSize::LoadObject(framework::Archive& ar) {
    uint32_t tag = 0;
    ar >> tag;
    CMomSize* size = nullptr;
    if (tag == kTagSizeLometric)
        size = new CMomLometricSize();
    else if (tag == kTagSize256)
        size = new CMomSize256();
    else
        return nullptr;
    // detach passes the reference on, so the caller must adopt or release the result.
    return geostore::readNewObject(size, ar).detach();
}

// Storing writes tag, version, width and height, but loading starts at the version, because
// whoever chose or checked the class has already read the tag. GetMomName supplies the tag of the
// actual class.
void CMomSize::serializeBody(framework::Archive& ar) {
    if (ar.isStoring()) {
        ar << GetMomName() << geostore::kMomVersion10 << width << height;
        return;
    }
    uint32_t version = 0;
    ar >> version;
    // With another version the width and height keep the values they had.
    if (version == geostore::kMomVersion10) ar >> width >> height;
}

void CMomSize::SerializeForStream(framework::Archive& ar) {
    if (ar.isLoading()) {
        uint32_t tag = 0;
        ar >> tag;
        // The object's class is already fixed, so only its own tag will do: a lometric size
        // refuses a 1/256 record. Use LoadObject when the kind is not known beforehand.
        if (tag != GetMomName())
            throw framework::ArchiveException(framework::ArchiveError::BadClass, {}, "not a size record");
    }
    Serialize(ar);
}

// ---- CMomLometricSize -------------------------------------------------------------------------------

CMomSize* CMomLometricSize::Clone() const { return new CMomLometricSize(*this); }

// The result is width * 256 * s / (base width * base scale). With an assumed base width of 30 and
// base scale of 1000000, a width of 60 at scale 500000 gives 7680000000 / 30000000 = 256, one
// arc-second. The products are formed in 64 bits because they outgrow 32.
int32_t CMomLometricSize::Get256Width(int32_t s) const {
    const int64_t w = GetDefaultBaseWidth(), k = GetDefaultBaseScale();
    return mulDivWideOrMinusOne(int64_t{width} * 256, s, w * k);
}

// Uses the base height, so equal lometric width and height may stand for different arcs.
int32_t CMomLometricSize::Get256Height(int32_t s) const {
    const int64_t h = GetDefaultBaseHeight(), k = GetDefaultBaseScale();
    return mulDivWideOrMinusOne(int64_t{height} * 256, s, h * k);
}

// Loading and storing both go through this value, so it must match the tag that LoadObject maps to
// this class.
uint32_t CMomLometricSize::GetMomName() const { return kTagSizeLometric; }

void CMomLometricSize::Serialize(framework::Archive& ar) { serializeBody(ar); }

// The operators work on the bare numbers without converting units, so both operands should be of
// the same kind; the result takes the class of the left one. Sums, differences and products wrap
// on overflow. Division truncates toward zero, and no divisor, neither a scalar nor a component of
// a size, may be 0. The compound forms reuse the binary ones, so the two cannot drift apart.
#define MOM_SIZE_OPERATORS(Class)                                                                        \
    Class Class::operator+(const CMomSize& o) const {                                                    \
        return Class(wrapAdd(width, o.width), wrapAdd(height, o.height));                                \
    }                                                                                                    \
    Class Class::operator-(const CMomSize& o) const {                                                    \
        return Class(wrapSub(width, o.width), wrapSub(height, o.height));                                \
    }                                                                                                    \
    Class Class::operator+(int32_t v) const { return Class(wrapAdd(width, v), wrapAdd(height, v)); }     \
    Class Class::operator-(int32_t v) const { return Class(wrapSub(width, v), wrapSub(height, v)); }     \
    Class Class::operator-() const { return Class(wrapSub(0, width), wrapSub(0, height)); }              \
    Class Class::operator*(const CMomSize& o) const {                                                    \
        return Class(wrapMul(width, o.width), wrapMul(height, o.height));                                \
    }                                                                                                    \
    Class Class::operator/(const CMomSize& o) const {                                                    \
        return Class(divide(width, o.width), divide(height, o.height));                                  \
    }                                                                                                    \
    Class Class::operator%(const CMomSize& o) const {                                                    \
        return Class(remainder(width, o.width), remainder(height, o.height));                            \
    }                                                                                                    \
    Class Class::operator*(int32_t v) const { return Class(wrapMul(width, v), wrapMul(height, v)); }     \
    Class Class::operator/(int32_t v) const { return Class(divide(width, v), divide(height, v)); }       \
    Class Class::operator%(int32_t v) const { return Class(remainder(width, v), remainder(height, v)); } \
    Class& Class::operator+=(const CMomSize& o) { return *this = *this + o; }                            \
    Class& Class::operator-=(const CMomSize& o) { return *this = *this - o; }                            \
    Class& Class::operator*=(const CMomSize& o) { return *this = *this * o; }                            \
    Class& Class::operator/=(const CMomSize& o) { return *this = *this / o; }                            \
    Class& Class::operator%=(const CMomSize& o) { return *this = *this % o; }                            \
    Class& Class::operator*=(int32_t v) { return *this = *this * v; }                                    \
    Class& Class::operator/=(int32_t v) { return *this = *this / v; }                                    \
    Class& Class::operator%=(int32_t v) { return *this = *this % v; }

// Expanded once per concrete class because the results are returned by value in that class.
MOM_SIZE_OPERATORS(CMomLometricSize)
MOM_SIZE_OPERATORS(CMomSize256)
#undef MOM_SIZE_OPERATORS

CMomLometricSize& CMomLometricSize::operator+=(int32_t v) { return *this = *this + v; }
// Adding or subtracting a number in place is defined outside the macro, for the lometric class
// alone.
CMomLometricSize& CMomLometricSize::operator-=(int32_t v) { return *this = *this - v; }

// ---- CMomAbsoluteSize and CMomSize256 ---------------------------------------------------------------

int32_t CMomAbsoluteSize::Get256Width(int32_t) const {
    // The unit is the number of steps in an arc-second: with a unit of 1000, a width of 500
    // becomes 500 * 256 / 1000 = 128. A unit of 256 needs no arithmetic. The scale plays no part,
    // since an arc is the same at every scale.
    const int32_t u = GetUnit();
    return u == 256 ? width : mulDivWideOrMinusOne(width, 256, u);
}

int32_t CMomAbsoluteSize::Get256Height(int32_t) const {
    const int32_t u = GetUnit();
    return u == 256 ? height : mulDivWideOrMinusOne(height, 256, u);
}

// The reverse of the lometric conversion, going through the 1/256 value first. With the assumed
// base width of 30 and base scale of 1000000, 256 at scale 500000 gives 256 * 30000000 / (500000 *
// 256) = 60. Widening the first factor keeps each product in 64 bits.
int32_t CMomAbsoluteSize::GetLometricWidth(int32_t s) const {
    const int64_t kw = int64_t{GetDefaultBaseScale()} * GetDefaultBaseWidth();
    return mulDivWideOrMinusOne(Get256Width(s), kw, int64_t{s} * 256);
}

// The same steps with the base height, which may differ from the base width.
int32_t CMomAbsoluteSize::GetLometricHeight(int32_t s) const {
    const int64_t kh = int64_t{GetDefaultBaseScale()} * GetDefaultBaseHeight();
    return mulDivWideOrMinusOne(Get256Height(s), kh, int64_t{s} * 256);
}

CMomSize* CMomSize256::Clone() const { return new CMomSize256(*this); }

uint32_t CMomSize256::GetMomName() const { return kTagSize256; }

// Shares its layout with the lometric record; only the tag tells the two apart.
void CMomSize256::Serialize(framework::Archive& ar) { serializeBody(ar); }

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomSize)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomLometricSize)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomAbsoluteSize)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomSize256)
