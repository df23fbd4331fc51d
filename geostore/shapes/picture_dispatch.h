#pragma once
// A map object that shows an automation picture object (IPictureDisp) in its object rectangle.
// The picture is read through its dispatch members (Type 3, Handle 0) at every drawing, so any
// picture object of the runtime draws: a bitmap stretched into the rectangle with SRCCOPY, an icon
// in its own size at the rectangle's top-left corner, over the map where it is transparent. The
// runtime's pictures hold no metafiles (a copied drawing comes in as a bitmap), so no other kind
// draws.
//
// Archive level (little-endian): "OBPD", 0x00010000, the picture as an archived variant (a
// dispatch variant: the class id, then the picture's own stream data; an empty variant when there
// is no picture), then the bitmap level. Only the runtime's picture class is created on reading.
#include "geostore/shapes/bitmap.h"
#include "geostore_export.h"
#include "platform/com/gui/ole_picture.h"

#include <QImage>

#include <cstdint>

constexpr com::CLSID CLSID_MomPicture = com::guid("{4905FEA8-8EA6-11D1-8540-444553540000}");
constexpr com::IID DIID_IMomPicture = com::guid("{4905FEA6-8EA6-11D1-8540-444553540000}");

class GEOSTORE_EXPORT CMomPictureDispatch : public com::Derive<CMomPictureDispatch, CMomBitmap> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_MomPicture,
                                              .name = "MomPicture",
                                              .interfaceName = "IMomPicture",
                                              .progId = "lumvix.Mom.Picture",
                                              .versionIndependentProgId = "lumvix.Mom.Picture",
                                              .description = "MomPicture"};

    CMomPictureDispatch() = default;
    // With a dispatch object that is a picture: keeps the picture and takes over the caller's
    // reference to the rectangle. Otherwise neither is kept (the rectangle is released).
    CMomPictureDispatch(CMomRectangle* rect, com::IDispatch* picture);
    // The copy holds a copy of the picture, not the same object.
    CMomPictureDispatch(const CMomPictureDispatch& o);
    CMomPictureDispatch& operator=(const CMomPictureDispatch& o);

    const com::IID& GetDispatchIID() const override { return DIID_IMomPicture; }
    static uint32_t GetStaticName();
    static CMomObject* CreateObject();

    com::IPictureDisp* GetPictureDisp() const { return picture_.get(); }

    int32_t GetBytes() const override { return static_cast<int32_t>(sizeof(*this)); }
    CMomObject* Clone() const override;
    com::Variant GetObject() override;
    int DrawMask(int32_t, CMomGraphic*) override { return 1; }
    int DrawImage(int32_t realScale, CMomGraphic* graphic) override;
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

private:
    com::Ptr<com::IPictureDisp> picture_;
};
