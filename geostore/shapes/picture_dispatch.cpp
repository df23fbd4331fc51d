/*
 * Shows a picture object in the rectangle held by the base class and keeps both in one archive
 * record. The constructor and the archive reader query the object for IPictureDisp, so the other
 * methods deal with a picture that answered that interface or with none. Drawing needs both
 * rectangle and picture, and asks the picture for its image afresh. Copying duplicates the picture
 * and leaves the rest to the base class.
 */
#include "geostore/shapes/picture_dispatch.h"

#include "geostore/drawing/canvas.h"
#include "geostore/model/mom_tag.h"
#include "platform/com/dispatch.h"
#include "platform/com/persist.h"
#include "platform/framework/little_endian.h"

#include <vector>

using geostore::kMomVersion10;
using framework::tagLE;

namespace {
const bool pictureDispatchRegistered = [] {
    CMomObject::SetMomObjectFactory(tagLE("OBPD"), &CMomPictureDispatch::CreateObject);
    return true;
}();
}  // namespace

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomPictureDispatch)

CMomPictureDispatch::CMomPictureDispatch(CMomRectangle* rect, com::IDispatch* picture) {
    // The rectangle's reference is handed over; it is dropped when there is no picture to place.
    com::Ptr<CMomRectangle> given = com::Ptr<CMomRectangle>::adopt(rect);
    if (picture) picture_ = com::Ptr<com::IDispatch>(picture).query<com::IPictureDisp>();
    if (picture_) rect_ = std::move(given);
}

CMomPictureDispatch::CMomPictureDispatch(const CMomPictureDispatch& o)
    : Derive(o), picture_(o.picture_ ? com::copyPicture(o.picture_.get()) : nullptr) {}

CMomPictureDispatch& CMomPictureDispatch::operator=(const CMomPictureDispatch& o) {
    if (this == &o) return *this;
    picture_ = o.picture_ ? com::copyPicture(o.picture_.get()) : nullptr;
    CMomRectangleObject::operator=(o);
    return *this;
}

uint32_t CMomPictureDispatch::GetStaticName() { return tagLE("OBPD"); }
uint32_t CMomPictureDispatch::GetMomName() const { return GetStaticName(); }
CMomObject* CMomPictureDispatch::CreateObject() { return new CMomPictureDispatch(); }
CMomObject* CMomPictureDispatch::Clone() const { return new CMomPictureDispatch(*this); }

com::Variant CMomPictureDispatch::GetObject() {
    if (!picture_) return com::Variant();
    return com::Variant(static_cast<com::IDispatch*>(picture_.get()));
}

int CMomPictureDispatch::DrawImage(int32_t s, CMomGraphic* g) {
    if (!g || !rect_ || !picture_) return 1;
    // The picture may be any object answering the picture members; a failing one draws nothing.
    try {
        com::Variant type = com::getProperty(picture_.get(), com::DISPID_PICT_TYPE);
        com::Variant handle = com::getProperty(picture_.get(), com::DISPID_PICT_HANDLE);
        // The two values must arrive in exactly these variant types. No conversion is tried, so a
        // picture that answers its type as VT_I4, for example, draws nothing.
        if (type.vt != com::VT_I2 || handle.vt != com::VT_I4) return 1;
        const QImage image = com::imageOfHandle(handle.lVal);
        if (image.isNull()) return 1;
        if (type.iVal == com::PICTYPE_BITMAP)
            g->PaintImage(s, image, rect_.get(), geostore::kSrcCopy);
        else if (type.iVal == com::PICTYPE_ICON)
            g->PaintImage(s, geostore::momIconOf(image), rect_.get(), geostore::kSrcCopy);
    } catch (const std::exception&) {
    }
    return 1;
}

void CMomPictureDispatch::Serialize(framework::Archive& ar) {
    if (ar.isStoring()) {
        ar << GetMomName() << kMomVersion10;
        // A missing picture is still written, as an empty variant, because the reader expects a
        // variant here before the bitmap level.
        com::writeVariant(ar, picture_ ? com::Variant(static_cast<com::IDispatch*>(picture_.get())) : com::Variant());
        serializeBitmapLevel(ar);
        return;
    }
    uint32_t version = 0;
    ar >> version;
    if (version == kMomVersion10) {
        // Only the runtime's own picture class may come out of a file.
        const std::vector<com::CLSID> allowed{com::CLSID_StdPicture};
        com::Variant v = com::readVariant(ar, &allowed);
        // The old picture goes first, so a record with an empty variant leaves the object without
        // a picture instead of with its former one.
        picture_ = nullptr;
        if ((v.vt == com::VT_DISPATCH || v.vt == com::VT_UNKNOWN) && v.punkVal)
            picture_ = com::Ptr<com::IUnknown>(v.punkVal).query<com::IPictureDisp>();
        // The bitmap level was stored with its own tag in front. Loading a level starts at the
        // word after the tag, so the tag is consumed here and its value is not looked at.
        uint32_t baseTag = 0;
        ar >> baseTag;
    }
    serializeBitmapLevel(ar);
}
