#pragma once
// Map objects that show a picture in their object rectangle. The size is fixed (a lometric size,
// paper size that does not follow the scale) or variable (a 1/256 arc-second size that grows with
// the map). A bitmap handler holds a picture loaded from a file or memory and, when the picture has
// transparent pixels, a mask: white where the picture is transparent, black elsewhere (and the
// picture is made black there), so the mask pass (SRCAND) and the picture pass (SRCPAINT) leave
// the map showing through.
//
// Archive levels (little-endian; the loader has read the first tag; each known level skips its
// base's tag):
//   bitmap handler  "OBHD", 0x00010000, u32 n, n bytes of the picture (PNG), u32 m, m bytes of the
//                   mask (PNG); 0 for a missing one; then the bitmap level
//   bitmap          "OBMP", 0x00010000, then the rectangle object level
// Picture bytes that do not decode load as no picture.
#include "geostore/gdi/graphic_handler.h"
#include "geostore/shapes/rect_object.h"
#include "geostore_export.h"

#include <cstdint>
#include <memory>
#include <string>

constexpr com::CLSID CLSID_MomBitmap = com::guid("{4905FEA4-8EA6-11D1-8540-444553540000}");
constexpr com::IID DIID_IMomBitmap = com::guid("{4905FEA2-8EA6-11D1-8540-444553540000}");

class GEOSTORE_EXPORT CMomBitmap : public com::Derive<CMomBitmap, CMomRectangleObject> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    CMomBitmap() = default;
    CMomBitmap(const CMomBitmap& o) : Derive(o) {}
    CMomBitmap& operator=(const CMomBitmap& o) {
        CMomRectangleObject::operator=(o);
        return *this;
    }

    // True when the rectangle's size is a lometric size.
    virtual bool IsFixed() const;
    virtual void ChangeToFixed(int32_t realScale);
    virtual void ChangeToVariable(int32_t realScale);
    // The size times to / from.
    virtual void ChangeSize(int32_t from, int32_t to);
    virtual CMomRectangle* GetRect(int32_t realScale) { return rect_.get(); }

    int32_t GetBytes() const override { return static_cast<int32_t>(sizeof(*this)); }
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

protected:
    void serializeBitmapLevel(framework::Archive& ar);
};

class GEOSTORE_EXPORT CMomBitmapHandler : public com::Derive<CMomBitmapHandler, CMomBitmap> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_MomBitmap,
                                              .name = "MomBitmap",
                                              .interfaceName = "IMomBitmap",
                                              .progId = "lumvix.Mom.Bitmap",
                                              .versionIndependentProgId = "lumvix.Mom.Bitmap",
                                              .description = "MomBitmap"};

    CMomBitmapHandler() = default;
    CMomBitmapHandler(const CMomBitmapHandler& o);
    CMomBitmapHandler& operator=(const CMomBitmapHandler& o);

    const com::IID& GetDispatchIID() const override { return DIID_IMomBitmap; }
    static uint32_t GetStaticName();
    static CMomObject* CreateObject();

    // Fixed size: one pixel is 1/96 inch. The point (adopted) anchors the picture by the placement.
    bool Load(CMomPoint* anchor, const std::string& fileName, uint32_t align);
    bool Load(CMomPoint* anchor, const uint8_t* data, uint32_t size, uint32_t align);
    // Variable size: the same paper size at the real scale, as 1/256 arc-second.
    bool Load(CMomPoint* anchor, int32_t realScale, const std::string& fileName, uint32_t align);
    bool Load(CMomPoint* anchor, int32_t realScale, const uint8_t* data, uint32_t size, uint32_t align);
    // Makes the mask from the picture's transparent pixels; none without them.
    void CreateMaskBitmap();

    const CGraphicHandler* GetImage() const { return image_.get(); }
    const CGraphicHandler* GetMask() const { return mask_.get(); }

    int32_t GetBytes() const override;
    CMomObject* Clone() const override;
    // A new picture object of the image (the object keeps its own); empty without an image.
    com::Variant GetObject() override;
    int DrawMask(int32_t realScale, CMomGraphic* graphic) override;
    int DrawImage(int32_t realScale, CMomGraphic* graphic) override;
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

private:
    bool adopt(CMomPoint* anchor, int32_t realScale, bool variable, std::unique_ptr<CGraphicHandler> image,
               uint32_t align);
    bool useMask(const CMomGraphic* graphic) const;

    std::unique_ptr<CGraphicHandler> image_;
    std::unique_ptr<CGraphicHandler> mask_;
};
