#pragma once
// Map objects shaped by one anchored box: the rectangle object and the ellipse inscribed in it.
// They draw with the pen and brush the host has selected; pictures, icons and rasters derive from
// the rectangle object and share its handles, hit tests, resizing, exchange record and archive level.
//
// Handles are numbered by where they sit on the box as drawn: 1 north-west, 2 north-east,
// 3 south-east, 4 south-west, 5 north middle, 6 east middle, 7 south middle, 8 west middle.
//
// Archive levels (little-endian 32-bit words; the loader has read the first tag):
//   ellipse    tag "OBEP", 0x00010000, then the rectangle level (its tag again)
//   rectangle  tag "OBRT" (or the derived class's), 0x00010000, the box's record ("RECT" ...) or
//              the word 0, then the map object part
// A level of another version reads nothing of its own; the rectangle level then goes straight to
// the map object part. A box word other than "RECT" leaves the object without a box.
//
// Exchange record (26 bytes): u8 5, u8 0, u16 area class of the code, u16 5, then the corners
// (i16 x, i16 y) of the device box: top-left, top-right, bottom-right, bottom-left, top-left.
#include "geostore/model/mom_object.h"
#include "geostore_export.h"

#include <cstdint>

constexpr com::CLSID CLSID_MomRectangleObject = com::guid("{411C3244-8CF8-11D1-8540-444553540000}");
constexpr com::IID DIID_IMomRectangleObject = com::guid("{411C3242-8CF8-11D1-8540-444553540000}");
constexpr com::CLSID CLSID_MomEllipseObject = com::guid("{411C3248-8CF8-11D1-8540-444553540000}");
constexpr com::IID DIID_IMomEllipseObject = com::guid("{411C3246-8CF8-11D1-8540-444553540000}");

class GEOSTORE_EXPORT CMomRectangleObject : public com::Derive<CMomRectangleObject, CMomObject> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_MomRectangleObject,
                                              .name = "MomRectangleObject",
                                              .interfaceName = "IMomRectangleObject",
                                              .progId = "lumvix.Mom.RectangleObject",
                                              .versionIndependentProgId = "lumvix.Mom.RectangleObject",
                                              .description = "MomRectangleObject"};

    CMomRectangleObject() = default;
    // Takes over the caller's reference to the box.
    CMomRectangleObject(CMomRectangle* rect, uint32_t code);
    // The copy gets a clone of the box, the code and the name.
    CMomRectangleObject(const CMomRectangleObject& o);
    CMomRectangleObject& operator=(const CMomRectangleObject& o);
    ~CMomRectangleObject() override;

    const com::IID& GetDispatchIID() const override { return DIID_IMomRectangleObject; }
    static uint32_t GetStaticName();
    static CMomObject* CreateObject();

    CMomRectangle* GetRectangle() const { return rect_.get(); }
    // Adopts the caller's reference, releasing the box held before.
    void SetRectangle(CMomRectangle* rect);

    int32_t GetBytes() const override;
    CMomObject* Clone() const override;
    int32_t GetPointCount() const override { return rect_ ? 4 : 0; }
    // The four lometric corners: top-left, top-right, bottom-right, bottom-left.
    CMomPointArray* GetPoints(int32_t realScale) override;
    void Offset(int32_t realScale, const CMomSize* delta) override;
    void GetWholeRect(int32_t realScale, int32_t* west, int32_t* north, int32_t* east, int32_t* south) override;
    int DrawMask(int32_t realScale, CMomGraphic* graphic) override;
    int DrawImage(int32_t realScale, CMomGraphic* graphic) override;
    int DrawSelecter(int32_t realScale, CMomGraphic* graphic, MomDrawContinue proceed, intptr_t window,
                     intptr_t user) override;
    int DrawTracker(int32_t realScale, CMomGraphic* graphic) override;
    int HitTestInside(int32_t realScale, const CMomRectangle* hit, CMomGraphic* graphic) override;
    int32_t HitTestNode(int32_t realScale, const CMomRectangle* hit, CMomGraphic* graphic) override;
    int32_t HitTestSide(int32_t realScale, const CMomRectangle* hit, CMomGraphic* graphic) override;
    int SetCursor(int32_t hit) override;
    CMomPoint* GetNearestPoint(int32_t realScale, const CMomPoint* to) override;
    double GetDistance(int32_t realScale) const override;
    double GetSurface(int32_t realScale) const override;
    int Track(int32_t realScale, CMomGraphic* graphic, geostore::TrackingSurface* window, int32_t hit) override;
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

protected:
    void WriteVexil(int32_t realScale, CMomGraphic* graphic, framework::ByteStream* file,
                    const CMomRectangle* clip) override;
    // The figure itself, with what is selected in the context.
    virtual bool drawShape(int32_t realScale, CMomGraphic* graphic);
    virtual bool elliptic() const { return false; }
    virtual uint32_t interruptCode() const { return 14; }
    // The rectangle level alone (tag, version, box, map object part).
    void serializeRectangleLevel(framework::Archive& ar);

    com::Ptr<CMomRectangle> rect_;
};

class GEOSTORE_EXPORT CMomEllipseObject : public com::Derive<CMomEllipseObject, CMomRectangleObject> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_MomEllipseObject,
                                              .name = "MomEllipseObject",
                                              .interfaceName = "IMomEllipseObject",
                                              .progId = "lumvix.Mom.EllipseObject",
                                              .versionIndependentProgId = "lumvix.Mom.EllipseObject",
                                              .description = "MomEllipseObject"};

    CMomEllipseObject() = default;
    CMomEllipseObject(CMomRectangle* rect, uint32_t code) : Derive(rect, code) {}
    CMomEllipseObject(const CMomEllipseObject& o) : Derive(o) {}
    CMomEllipseObject& operator=(const CMomEllipseObject& o) {
        CMomRectangleObject::operator=(o);
        return *this;
    }

    const com::IID& GetDispatchIID() const override { return DIID_IMomEllipseObject; }
    static uint32_t GetStaticName();
    static CMomObject* CreateObject();

    CMomObject* Clone() const override;
    int HitTestInside(int32_t realScale, const CMomRectangle* hit, CMomGraphic* graphic) override;
    double GetDistance(int32_t realScale) const override;
    double GetSurface(int32_t realScale) const override;
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

protected:
    bool drawShape(int32_t realScale, CMomGraphic* graphic) override;
    bool elliptic() const override { return true; }
    uint32_t interruptCode() const override { return 16; }
};

namespace geostore::shapes {
// The hit rectangle's device box (normalised) and whether a device region is hit by it: an empty
// box by its top-left point, any other by overlap.
GEOSTORE_EXPORT MomRect deviceHitRect(int32_t realScale, const CMomRectangle* hit, CMomGraphic* graphic);
GEOSTORE_EXPORT bool regionHit(const QRegion& region, const MomRect& hit);
}  // namespace geostore::shapes
