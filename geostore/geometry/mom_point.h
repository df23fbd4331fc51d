#pragma once
// Point objects: the positions of the map object model. Every point answers in 1/256 arc-second
// (Get256X/Y) and in lometric units (GetLometricX/Y: 0.1 mm on the model plane at a real scale S,
// from the model frame's base point, y growing northwards). With the model frame X0, Y0 (base
// longitude and latitude), W, H (base width and height) and K (base scale):
//   1/256 point:     GetLometricX(S) = mulDivOrMinusOne(x - X0, K * W, S * 256), y likewise with Y0 and H
//   lometric point:  Get256X(S) = (x * S * 256) / (W * K) + X0, truncated toward zero
//   relative point:  relative_point.h (a fraction of a reference rectangle)
// Products are formed in 64 bits; mulDivOrMinusOne rounds half away from zero and gives -1 for a zero
// divisor. The model frame is read as it stands at each call.
//
// Archive records (framework archive, little-endian 32-bit words); Serialize writes the tag, and
// on loading starts after it (LoadObject reads the tag and picks the class):
//   lometric "PTLO", 1/256 "PTFF":  tag, version 0x10001, x, y
//                                   (version 0x10000 has one more word after y, skipped)
// A record of any other version reads nothing more and leaves the point as it was.
//
// Points are reference-counted objects. Clone, LoadObject and the factories give an object whose
// one reference the caller owns (Release it); value results (GetLometricPoint, operators) are
// plain objects for the stack.
#include "geostore/geometry/mom_size.h"
#include "geostore/model/cmd_target.h"
#include "geostore_export.h"

#include <cstdint>
#include <functional>

class CMomPoint;
class CMomLometricPoint;
class CMomPoint256;

// The custom interface of every point. IsRoute, IsNode and IsRoad write a 32-bit BOOL (1 or 0).
struct IMomPoint : com::IUnknown {
    static constexpr com::IID iid = com::guid("{59120720-8D0D-11D1-8540-444553540000}");
    // E_INVALIDARG for a zero scale or a null pointer.
    virtual com::HRESULT GetPoint(int32_t realScale, int32_t* longitude, int32_t* latitude) = 0;
    // A new 1/256 point dx metres east and dy metres north of this one.
    virtual com::HRESULT GetNewPoint(int32_t realScale, int32_t dx, int32_t dy, com::IUnknown** out) = 0;
    // E_OUTOFMEMORY when the class makes no clones.
    virtual com::HRESULT Clone(com::IUnknown** out) = 0;
    // Moves by a 1/256 offset; E_NOTIMPL when the class cannot move.
    virtual com::HRESULT Offset(int32_t realScale, int32_t longitude, int32_t latitude) = 0;
    virtual com::HRESULT IsRoute(int32_t* result) = 0;
    virtual com::HRESULT IsNode(int32_t* result) = 0;
    virtual com::HRESULT IsRoad(int32_t* result) = 0;
    virtual com::HRESULT Names(int32_t realScale, com::IDispatch** result) = 0;
};

// Answered only by the point objects of this library: the object behind an interface pointer.
struct IMomPointObject : com::IUnknown {
    static constexpr com::IID iid = com::guid("{8C1F62A4-5B3E-4D7A-9E2F-1A0B3C4D5E60}");
    virtual CMomPoint* momPointObject() = 0;
};

constexpr com::IID DIID_IMomLometricPoint = com::guid("{E4A39FE2-8D00-11D1-8540-444553540000}");
constexpr com::CLSID CLSID_MomLometricPoint = com::guid("{E4A39FE4-8D00-11D1-8540-444553540000}");
constexpr com::IID DIID_IMomPoint256 = com::guid("{E4A39FE6-8D00-11D1-8540-444553540000}");
constexpr com::CLSID CLSID_MomPoint256 = com::guid("{E4A39FE8-8D00-11D1-8540-444553540000}");

// IMomPoint over the owning point's virtuals.
class GEOSTORE_EXPORT XMomPoint : public IMomPoint {
public:
    using interface_type = IMomPoint;
    com::HRESULT GetPoint(int32_t realScale, int32_t* longitude, int32_t* latitude) override;
    com::HRESULT GetNewPoint(int32_t realScale, int32_t dx, int32_t dy, com::IUnknown** out) override;
    com::HRESULT Clone(com::IUnknown** out) override;
    com::HRESULT Offset(int32_t realScale, int32_t longitude, int32_t latitude) override;
    com::HRESULT IsRoute(int32_t* result) override;
    com::HRESULT IsNode(int32_t* result) override;
    com::HRESULT IsRoad(int32_t* result) override;
    com::HRESULT Names(int32_t realScale, com::IDispatch** result) override;

protected:
    virtual CMomPoint& pointObject() = 0;
};

class GEOSTORE_EXPORT XMomPointObject : public IMomPointObject {
public:
    using interface_type = IMomPointObject;
};

class GEOSTORE_EXPORT CMomPoint : public com::Derive<CMomPoint, CPersistStreamCmdTarget, XMomPoint, XMomPointObject> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CMomPoint() = default;
    CMomPoint(const CMomPoint&) {}
    CMomPoint& operator=(const CMomPoint&) { return *this; }

    virtual int32_t GetBytes() const { return static_cast<int32_t>(sizeof(*this)); }
    // A copy of the same class (the caller owns its reference); null for the plain holders.
    virtual CMomPoint* Clone() const { return nullptr; }
    // Moves the point by the size; the plain holders throw the framework's not-supported exception.
    virtual void Offset(int32_t realScale, const CMomSize* delta);
    virtual com::IDispatch* GetStringArray(int32_t realScale) { return nullptr; }
    virtual int32_t GetLometricX(int32_t realScale) const { return 0; }
    virtual int32_t GetLometricY(int32_t realScale) const { return 0; }
    virtual int32_t Get256X(int32_t realScale) const { return 0; }
    virtual int32_t Get256Y(int32_t realScale) const { return 0; }
    virtual int32_t GetAttitude() const { return 0; }
    virtual bool IsRoute() const { return false; }
    virtual bool IsNode() const { return false; }
    virtual bool IsRoad() const { return false; }
    virtual uint32_t GetMomName() const { return 0; }

    CMomLometricPoint GetLometricPoint(int32_t realScale) const;
    CMomPoint256 GetPoint256(int32_t realScale) const;
    // The point moved east, north and up by metres on the ellipsoid.
    CMomPoint256 GetPoint(int32_t realScale, double east, double north, double up) const;
    // Ground distance in metres to the other point.
    double GetDistance(int32_t realScale, const CMomPoint* other) const;
    // Direction to the other point in tenths of a degree, counter-clockwise from east (-1800..1800).
    int GetAngle(int32_t realScale, const CMomPoint* other) const;

    // Reads a tag and the record after it: "PTFF" and "PTLO" here, and the tags other
    // point classes add with RegisterLoader. Null (the tag consumed) for any other tag.
    static CMomPoint* LoadObject(framework::Archive& ar);
    // Lets a point class of another part of the library be loaded by its tag.
    static void RegisterLoader(uint32_t tag, CMomPoint* (*make)());

    CMomPoint* momPointObject() override { return this; }

protected:
    CMomPoint& pointObject() override { return *this; }
    void SerializeForStream(framework::Archive& ar) override;
};

class GEOSTORE_EXPORT CMomLongPoint : public com::Derive<CMomLongPoint, CMomPoint> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CMomLongPoint() = default;
    CMomLongPoint(int32_t x, int32_t y, int32_t realScale = 0) : x(x), y(y) {}
    CMomLongPoint(const CMomLongPoint& o) : Derive(o), x(o.x), y(o.y) {}
    CMomLongPoint& operator=(const CMomLongPoint& o) {
        x = o.x;
        y = o.y;
        return *this;
    }
    bool operator==(const CMomLongPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const CMomLongPoint& o) const { return !(*this == o); }

    int32_t GetX() const { return x; }
    void SetX(int32_t v) { x = v; }
    int32_t GetY() const { return y; }
    void SetY(int32_t v) { y = v; }

    int32_t x = 0;
    int32_t y = 0;
};

class GEOSTORE_EXPORT CMomDoublePoint : public com::Derive<CMomDoublePoint, CMomPoint> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CMomDoublePoint() = default;
    CMomDoublePoint(double x, double y, double z) : x(x), y(y), z(z) {}
    CMomDoublePoint(const CMomDoublePoint& o) : Derive(o), x(o.x), y(o.y), z(o.z) {}
    CMomDoublePoint& operator=(const CMomDoublePoint& o) {
        x = o.x, y = o.y, z = o.z;
        return *this;
    }
    bool operator==(const CMomDoublePoint& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const CMomDoublePoint& o) const { return !(*this == o); }

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

class GEOSTORE_EXPORT CMomLometricPoint : public com::Derive<CMomLometricPoint, CMomLongPoint> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_MomLometricPoint,
                                              .name = "MomLometricPoint",
                                              .interfaceName = "IMomLometricPoint",
                                              .progId = "lumvix.Mom.LometricPoint",
                                              .versionIndependentProgId = "lumvix.Mom.LometricPoint",
                                              .description = "MomLometricPoint"};
    static constexpr auto members = com::members(com::property(1, "x", &CMomLongPoint::GetX, &CMomLongPoint::SetX),
                                                 com::property(2, "y", &CMomLongPoint::GetY, &CMomLongPoint::SetY));

    CMomLometricPoint() = default;
    CMomLometricPoint(int32_t x, int32_t y, int32_t realScale = 0) { this->x = x, this->y = y; }
    CMomLometricPoint(const CMomLometricPoint& o) : Derive(o) {}
    CMomLometricPoint& operator=(const CMomLometricPoint& o) {
        CMomLongPoint::operator=(o);
        return *this;
    }

    const com::IID& GetDispatchIID() const override { return DIID_IMomLometricPoint; }
    int32_t GetBytes() const override { return static_cast<int32_t>(sizeof(*this)); }
    CMomPoint* Clone() const override;
    void Offset(int32_t realScale, const CMomSize* delta) override;
    int32_t GetLometricX(int32_t) const override { return x; }
    int32_t GetLometricY(int32_t) const override { return y; }
    int32_t Get256X(int32_t realScale) const override;
    int32_t Get256Y(int32_t realScale) const override;
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

    // Turns the point about the lometric origin (the model frame's base point).
    virtual void Rotate(double radians);
    virtual void RotateDegree(double degrees);

    CMomLometricPoint operator+(const CMomLometricPoint& o) const;
    CMomLometricPoint operator-(const CMomLometricPoint& o) const;
    CMomLometricPoint operator+(const CMomLometricSize& s) const;
    CMomLometricPoint operator-(const CMomLometricSize& s) const;
    CMomLometricPoint operator-() const;
    CMomLometricPoint& operator+=(const CMomLometricPoint& o);
    CMomLometricPoint& operator-=(const CMomLometricPoint& o);
    CMomLometricPoint& operator+=(const CMomLometricSize& s);
    CMomLometricPoint& operator-=(const CMomLometricSize& s);
};

// A point in 1/GetUnit arc-second. Units other than 256 convert through 1/256 first
// (Get256X = mulDivOrMinusOne(x, 256, unit)), so every unit agrees with itself both ways.
class GEOSTORE_EXPORT CMomAbsolutePoint : public com::Derive<CMomAbsolutePoint, CMomLongPoint> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CMomAbsolutePoint() = default;
    CMomAbsolutePoint(int32_t longitude, int32_t latitude, int32_t realScale = 0) { x = longitude, y = latitude; }
    CMomAbsolutePoint(const CMomAbsolutePoint& o) : Derive(o) {}
    CMomAbsolutePoint& operator=(const CMomAbsolutePoint& o) {
        CMomLongPoint::operator=(o);
        return *this;
    }

    virtual int32_t GetUnit() const { return 10; }
    int32_t GetLometricX(int32_t realScale) const override;
    int32_t GetLometricY(int32_t realScale) const override;
    int32_t Get256X(int32_t realScale) const override;
    int32_t Get256Y(int32_t realScale) const override;
};

class GEOSTORE_EXPORT CMomPoint256 : public com::Derive<CMomPoint256, CMomAbsolutePoint> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_MomPoint256,
                                              .name = "MomPoint256",
                                              .interfaceName = "IMomPoint256",
                                              .progId = "lumvix.Mom.Point256",
                                              .versionIndependentProgId = "lumvix.Mom.Point256",
                                              .description = "MomPoint256"};
    static constexpr auto members =
        com::members(com::property(1, "Longitude", &CMomLongPoint::GetX, &CMomLongPoint::SetX),
                     com::property(2, "Latitude", &CMomLongPoint::GetY, &CMomLongPoint::SetY));

    CMomPoint256() = default;
    CMomPoint256(int32_t longitude, int32_t latitude, int32_t realScale = 0) { x = longitude, y = latitude; }
    CMomPoint256(const CMomPoint256& o) : Derive(o) {}
    CMomPoint256& operator=(const CMomPoint256& o) {
        CMomLongPoint::operator=(o);
        return *this;
    }

    const com::IID& GetDispatchIID() const override { return DIID_IMomPoint256; }
    int32_t GetUnit() const override { return 256; }
    int32_t GetBytes() const override { return static_cast<int32_t>(sizeof(*this)); }
    CMomPoint* Clone() const override;
    void Offset(int32_t realScale, const CMomSize* delta) override;
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

    int32_t GetLongitude() const { return x; }
    int32_t GetLatitude() const { return y; }

    CMomPoint256 operator+(const CMomPoint256& o) const;
    CMomPoint256 operator-(const CMomPoint256& o) const;
    CMomPoint256 operator+(const CMomSize256& s) const;
    CMomPoint256 operator-(const CMomSize256& s) const;
    CMomPoint256 operator-() const;
    CMomPoint256& operator+=(const CMomPoint256& o);
    CMomPoint256& operator-=(const CMomPoint256& o);
    CMomPoint256& operator+=(const CMomSize256& s);
    CMomPoint256& operator-=(const CMomSize256& s);
};
