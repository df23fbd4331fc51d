/*
 * Implements the map points that can be reached through COM, held either as 1/256 arc-second
 * positions or as lometric offsets from a default base position. The XMomPoint methods check their
 * arguments and forward to the point object. Shared operations such as distance, angle and moving
 * are written once in CMomPoint on top of the virtual coordinate getters, which take a scale s
 * because a lometric value has a position only at a given scale. In archives a tag in front of
 * each record tells LoadObject which class to create.
 */
#include "geostore/geometry/mom_point.h"

#include "geostore/geometry/tk_point.h"
#include "geostore/model/model_frame.h"
#include "geostore/model/mom_tag.h"
#include "geostore/mul_div.h"
#include "geostore/scale_level.h"
#include "geostore/tk_numeric.h"
#include "platform/com/exceptions.h"
#include "platform/framework/little_endian.h"

#include <cmath>
#include <map>
#include <mutex>

using namespace com;
using framework::tagLE;
using geostore::mulDivOrMinusOne;
using geostore::mulDivWideOrMinusOne;
using geostore::wrapAdd;
using geostore::wrapSub;

namespace {
constexpr uint32_t kTagLometric = tagLE("PTLO");
constexpr uint32_t kTag256 = tagLE("PTFF");

// Maps a record tag to the function that creates its class. The mutex guards the map, which
// RegisterLoader can change while another thread is loading.
struct Loaders {
    std::mutex mutex;
    std::map<uint32_t, CMomPoint* (*)()> make{
        {kTag256, [] { return static_cast<CMomPoint*>(new CMomPoint256()); }},
        {kTagLometric, [] { return static_cast<CMomPoint*>(new CMomLometricPoint()); }},
    };
};
Loaders& loaders() {
    // Built on first use, so a loader can be registered during static initialisation of another
    // source file.
    static Loaders l;
    return l;
}

// 1/256 arc-second to lometric on one axis: mulDivOrMinusOne(v - base, K * unit, S * 256).
int32_t lometricOf(int32_t v256, int32_t base, int32_t unit, int32_t s) {
    // The difference and both factors are formed in 64 bits: v256 - base can exceed 32 bits, and
    // so can s * 256 once s reaches 8,388,608.
    const int64_t k = GetDefaultBaseScale();
    return mulDivWideOrMinusOne(int64_t{v256} - base, k * unit, int64_t{s} * 256);
}

// Lometric to 1/256 arc-second: truncated quotient, then a 32-bit sum.
int32_t absoluteOf(int32_t lometric, int32_t base, int32_t unit, int32_t s) {
    // lometric * s * 256 can need about 70 bits, hence the 128-bit type. With a divisor of 1000, s
    // = 100 and base 10, lometric 5 gives 128000 / 1000 = 128 and the result 138.
    const __int128 divisor = static_cast<__int128>(unit) * GetDefaultBaseScale();
    if (divisor == 0) return base;
    const __int128 q = static_cast<__int128>(lometric) * s * 256 / divisor;
    // Keeps the low 32 bits of the quotient, so a result that is too large wraps around.
    return wrapAdd(static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned __int128>(q))), base);
}

}  // namespace

// ---- IMomPoint ----------------------------------------------------------------------------------------

HRESULT XMomPoint::GetPoint(int32_t s, int32_t* longitude, int32_t* latitude) {
    if (s == 0 || !longitude || !latitude) return E_INVALIDARG;
    return resultOf([&] {
        *longitude = pointObject().Get256X(s);
        *latitude = pointObject().Get256Y(s);
    });
}

// The result is a 1/256 point whatever the class of this one, which itself stays where it is. dx
// is passed on as east and dy as north, with no change in height.
HRESULT XMomPoint::GetNewPoint(int32_t s, int32_t dx, int32_t dy, IUnknown** out) {
    if (s == 0 || !out) return E_INVALIDARG;
    *out = nullptr;
    return resultOf([&] {
        CMomPoint256 moved = pointObject().GetPoint(s, dx, dy, 0);
        auto* made = new CMomPoint256(moved);
        *out = made->identity();
    });
}

HRESULT XMomPoint::Clone(IUnknown** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    return resultOf([&] {
        CMomPoint* copy = pointObject().Clone();
        if (!copy) return E_OUTOFMEMORY;
        *out = copy->identity();
        return S_OK;
    });
}

HRESULT XMomPoint::Offset(int32_t s, int32_t longitude, int32_t latitude) {
    if (s == 0) return E_INVALIDARG;
    // A zero shift succeeds before the class is asked, so even a point that cannot be moved
    // returns S_OK.
    if (longitude == 0 && latitude == 0) return S_OK;
    try {
        CMomSize256 delta(longitude, latitude);
        pointObject().Offset(s, &delta);
        return S_OK;
    } catch (const framework::Exception&) {
        return E_NOTIMPL;
    } catch (...) {
        return resultFromCurrentException();
    }
}

HRESULT XMomPoint::IsRoute(int32_t* result) {
    if (!result) return E_INVALIDARG;
    *result = pointObject().IsRoute() ? 1 : 0;
    return S_OK;
}

HRESULT XMomPoint::IsNode(int32_t* result) {
    if (!result) return E_INVALIDARG;
    *result = pointObject().IsNode() ? 1 : 0;
    return S_OK;
}

HRESULT XMomPoint::IsRoad(int32_t* result) {
    if (!result) return E_INVALIDARG;
    *result = pointObject().IsRoad() ? 1 : 0;
    return S_OK;
}

HRESULT XMomPoint::Names(int32_t s, IDispatch** result) {
    if (s == 0 || !result) return E_INVALIDARG;
    return resultOf([&] { *result = pointObject().GetStringArray(s); });
}

// ---- CMomPoint ----------------------------------------------------------------------------------------

void CMomPoint::Offset(int32_t, const CMomSize*) {
    throw framework::NotSupportedException("this point class cannot be moved");
}

CMomLometricPoint CMomPoint::GetLometricPoint(int32_t s) const {
    return CMomLometricPoint(GetLometricX(s), GetLometricY(s));
}

CMomPoint256 CMomPoint::GetPoint256(int32_t s) const { return CMomPoint256(Get256X(s), Get256Y(s)); }

CMomPoint256 CMomPoint::GetPoint(int32_t s, double east, double north, double up) const {
    // Latitude goes in first, then longitude, both divided by 256 to give arc-seconds. The height
    // takes part in the calculation but is not kept in the 1/256 result.
    CTKPointDouble here(Get256Y(s) / 256.0, Get256X(s) / 256.0, static_cast<double>(GetAttitude()));
    CTKPoint256 moved(here.GetPoint(east, north, up));
    return CMomPoint256(moved.x, moved.y);
}

// Both points are converted at the same scale s, so points of different classes can be compared.
// other must not be null.
double CMomPoint::GetDistance(int32_t s, const CMomPoint* other) const {
    CTKPoint256 a(Get256X(s), Get256Y(s));
    CTKPoint256 b(other->Get256X(s), other->Get256Y(s));
    return a.GetDistance(b);
}

// Angle in tenths of a degree from the positive x axis, positive toward growing y, truncated
// toward zero: dx = 2, dy = 1 is 26.565 degrees and gives 265. Coinciding points give 0.
int CMomPoint::GetAngle(int32_t s, const CMomPoint* other) const {
    // Widened first, because the difference of two int32 values may not fit in 32 bits.
    const int64_t dx = int64_t{other->GetLometricX(s)} - GetLometricX(s);
    const int64_t dy = int64_t{other->GetLometricY(s)} - GetLometricY(s);
    if (dx == 0 && dy == 0) return 0;
    // The axis directions are returned as exact values, so truncating a rounded atan2 result
    // cannot make them one too small.
    if (dx == 0) return dy > 0 ? 900 : -900;
    if (dy == 0) return dx > 0 ? 0 : 1800;
    return static_cast<int>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 1800.0 / geostore::kPi);
}

// Reads the tag, creates the matching object and lets it read the rest of its record. An unknown
// tag returns null; by then the tag has been consumed but the record behind it has not.
CMomPoint* CMomPoint::LoadObject(framework::Archive& ar) {
    uint32_t tag = 0;
    ar >> tag;
    CMomPoint* (*make)() = nullptr;
    {
        Loaders& l = loaders();
        // Held only for the map search. The mutex is not recursive, so a loader or a Serialize
        // that came back to this map under the lock would block itself.
        std::lock_guard lock(l.mutex);
        auto it = l.make.find(tag);
        if (it == l.make.end()) return nullptr;
        make = it->second;
    }
    CMomPoint* point = make();
    return geostore::readNewObject(point, ar).detach();
}

void CMomPoint::RegisterLoader(uint32_t tag, CMomPoint* (*make)()) {
    Loaders& l = loaders();
    std::lock_guard lock(l.mutex);
    // Replaces an existing entry, so a built-in class can be overridden as well.
    l.make[tag] = make;
}

// Serialize writes the tag when storing but expects it to be consumed already when loading, as
// LoadObject does. This form loads into an existing object, so it reads and checks the tag itself.
// A GetMomName of 0 means there is no tag to read.
void CMomPoint::SerializeForStream(framework::Archive& ar) {
    if (ar.isLoading() && GetMomName() != 0) {
        uint32_t tag = 0;
        ar >> tag;
        if (tag != GetMomName())
            throw framework::ArchiveException(framework::ArchiveError::BadClass, {}, "not a record of this point");
    }
    Serialize(ar);
}

// ---- CMomLometricPoint --------------------------------------------------------------------------------

CMomPoint* CMomLometricPoint::Clone() const { return new CMomLometricPoint(*this); }

void CMomLometricPoint::Offset(int32_t s, const CMomSize* delta) {
    // The size is converted to lometric units at scale s before it is added.
    x = wrapAdd(x, delta->GetLometricWidth(s));
    y = wrapAdd(y, delta->GetLometricHeight(s));
    SetModified(true);
}

int32_t CMomLometricPoint::Get256X(int32_t s) const {
    return absoluteOf(x, GetDefaultBaseLongitude(), GetDefaultBaseWidth(), s);
}

int32_t CMomLometricPoint::Get256Y(int32_t s) const {
    return absoluteOf(y, GetDefaultBaseLatitude(), GetDefaultBaseHeight(), s);
}

uint32_t CMomLometricPoint::GetMomName() const { return kTagLometric; }

namespace {
// The x, y record shared by the lometric and the 1/256 point.
void serializeXY(framework::Archive& ar, uint32_t tag, int32_t& x, int32_t& y) {
    if (ar.isStoring()) {
        ar << tag << geostore::kMomVersion11 << x << y;
        return;
    }
    uint32_t version = 0;
    ar >> version;
    if (version == geostore::kMomVersion11) {
        ar >> x >> y;
    } else if (version == geostore::kMomVersion10) {
        // Version 10 records carry one more 32-bit value, which has to be read so that the archive
        // stands at the next record.
        uint32_t skipped = 0;
        ar >> x >> y >> skipped;
    }
}
}  // namespace

void CMomLometricPoint::Serialize(framework::Archive& ar) { serializeXY(ar, kTagLometric, x, y); }

// Turns the point about (0, 0) by a radians: (100, 0) turned by pi / 2 becomes (0, 100). Fractions
// are cut off, so many small turns drift more than one large one.
void CMomLometricPoint::Rotate(double a) {
    const double c = std::cos(a), s = std::sin(a);
    // Both new values are computed before either is stored, since each needs the old x and y.
    const double nx = c * x - s * y;
    const double ny = s * x + c * y;
    x = geostore::truncateToInt32(nx);
    y = geostore::truncateToInt32(ny);
}

// The factor is 1 / 180, which with pi turns degrees into radians.
void CMomLometricPoint::RotateDegree(double d) { Rotate(d * geostore::kPi * 0.005555555555555556); }

// The operators use 32-bit wrapping arithmetic, so an overflow wraps around instead of being
// undefined.
CMomLometricPoint CMomLometricPoint::operator+(const CMomLometricPoint& o) const {
    return CMomLometricPoint(wrapAdd(x, o.x), wrapAdd(y, o.y));
}
CMomLometricPoint CMomLometricPoint::operator-(const CMomLometricPoint& o) const {
    return CMomLometricPoint(wrapSub(x, o.x), wrapSub(y, o.y));
}
CMomLometricPoint CMomLometricPoint::operator+(const CMomLometricSize& sz) const {
    return CMomLometricPoint(wrapAdd(x, sz.width), wrapAdd(y, sz.height));
}
CMomLometricPoint CMomLometricPoint::operator-(const CMomLometricSize& sz) const {
    return CMomLometricPoint(wrapSub(x, sz.width), wrapSub(y, sz.height));
}
CMomLometricPoint CMomLometricPoint::operator-() const { return CMomLometricPoint(wrapSub(0, x), wrapSub(0, y)); }
// The compound forms go through the binary operators and therefore wrap in the same way.
CMomLometricPoint& CMomLometricPoint::operator+=(const CMomLometricPoint& o) { return *this = *this + o; }
CMomLometricPoint& CMomLometricPoint::operator-=(const CMomLometricPoint& o) { return *this = *this - o; }
CMomLometricPoint& CMomLometricPoint::operator+=(const CMomLometricSize& sz) { return *this = *this + sz; }
CMomLometricPoint& CMomLometricPoint::operator-=(const CMomLometricSize& sz) { return *this = *this - sz; }

// ---- CMomAbsolutePoint and CMomPoint256 ---------------------------------------------------------------

int32_t CMomAbsolutePoint::Get256X(int32_t) const {
    const int32_t u = GetUnit();
    return u == 256 ? x : mulDivWideOrMinusOne(x, 256, u);
}

int32_t CMomAbsolutePoint::Get256Y(int32_t) const {
    const int32_t u = GetUnit();
    return u == 256 ? y : mulDivWideOrMinusOne(y, 256, u);
}

// Goes through the 1/256 value, so classes with different units share one conversion.
int32_t CMomAbsolutePoint::GetLometricX(int32_t s) const {
    return lometricOf(Get256X(s), GetDefaultBaseLongitude(), GetDefaultBaseWidth(), s);
}

int32_t CMomAbsolutePoint::GetLometricY(int32_t s) const {
    return lometricOf(Get256Y(s), GetDefaultBaseLatitude(), GetDefaultBaseHeight(), s);
}

CMomPoint* CMomPoint256::Clone() const { return new CMomPoint256(*this); }

// Adds the size in 1/256 units; s matters only when the size has to be converted from another
// unit.
void CMomPoint256::Offset(int32_t s, const CMomSize* delta) {
    x = wrapAdd(x, delta->Get256Width(s));
    y = wrapAdd(y, delta->Get256Height(s));
}

uint32_t CMomPoint256::GetMomName() const { return kTag256; }

// Same layout as the lometric record, so the tag alone tells the two apart.
void CMomPoint256::Serialize(framework::Archive& ar) { serializeXY(ar, kTag256, x, y); }

CMomPoint256 CMomPoint256::operator+(const CMomPoint256& o) const {
    return CMomPoint256(wrapAdd(x, o.x), wrapAdd(y, o.y));
}
CMomPoint256 CMomPoint256::operator-(const CMomPoint256& o) const {
    return CMomPoint256(wrapSub(x, o.x), wrapSub(y, o.y));
}
CMomPoint256 CMomPoint256::operator+(const CMomSize256& sz) const {
    return CMomPoint256(wrapAdd(x, sz.width), wrapAdd(y, sz.height));
}
CMomPoint256 CMomPoint256::operator-(const CMomSize256& sz) const {
    return CMomPoint256(wrapSub(x, sz.width), wrapSub(y, sz.height));
}
// Written as 0 - x with wrapping, because the smallest int32 has no positive counterpart; it stays
// as it is.
CMomPoint256 CMomPoint256::operator-() const { return CMomPoint256(wrapSub(0, x), wrapSub(0, y)); }
CMomPoint256& CMomPoint256::operator+=(const CMomPoint256& o) { return *this = *this + o; }
CMomPoint256& CMomPoint256::operator-=(const CMomPoint256& o) { return *this = *this - o; }
CMomPoint256& CMomPoint256::operator+=(const CMomSize256& sz) { return *this = *this + sz; }
CMomPoint256& CMomPoint256::operator-=(const CMomSize256& sz) { return *this = *this - sz; }

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomPoint)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomLongPoint)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomDoublePoint)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomLometricPoint)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomAbsolutePoint)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomPoint256)
