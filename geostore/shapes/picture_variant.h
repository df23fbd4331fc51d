#pragma once
// A picture handed out as an automation value: what a picture-holding map object (a bitmap, a
// map raster, a picture) and the spot list give a script that asks for their image.
#include "platform/com/dispatch.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/variant.h"

#include <QImage>

namespace geostore {

// A dispatch variant holding a new picture object of the image; empty for a null image or one
// the runtime cannot make a picture of.
inline com::Variant PictureVariantOf(const QImage& image) {
    if (image.isNull()) return com::Variant();
    com::Ptr<com::IPictureDisp> picture = com::createPicture(image);
    if (!picture) return com::Variant();
    return com::Variant(static_cast<com::IDispatch*>(picture.get()));
}

}  // namespace geostore
