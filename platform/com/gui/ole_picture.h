#pragma once
// The picture object of automation (IPictureDisp), holding its image in a QImage.
// Members by dispatch id: Handle 0 (an opaque id, never a pointer), hPal 2 (an opaque id of the
// colour table, 0 without one), Type 3 (1 bitmap, 3 icon, 0 none), Width 4 and Height 5 in HIMETRIC
// (hundredths of a millimetre). It saves itself through IPersistStream as
//   4 bytes  "lt\0\0"
//   4 bytes  byte count of the image data (little-endian)
//   n bytes  a bitmap as a BMP file (reading also takes PNG, JPEG and GIF), an icon as an icon file
//            (icon_resource.h); the data's own signature tells which type is read back
#include "platform/com/com.h"
#include "platform/com/gui/icon.h"
#include "torvekcomgui_export.h"

#include <QImage>

namespace com {

struct IPictureDisp : IDispatch {
    static constexpr IID iid = guid("{7BF80981-BF32-101A-8BBB-00AA00300CAB}");
};
constexpr CLSID CLSID_StdPicture = guid("{0BE35204-8F91-11CE-9DE3-00AA004BB851}");

constexpr DISPID DISPID_PICT_HANDLE = 0;
constexpr DISPID DISPID_PICT_HPAL = 2;
constexpr DISPID DISPID_PICT_TYPE = 3;
constexpr DISPID DISPID_PICT_WIDTH = 4;
constexpr DISPID DISPID_PICT_HEIGHT = 5;

constexpr int16_t PICTYPE_NONE = 0;
constexpr int16_t PICTYPE_BITMAP = 1;
constexpr int16_t PICTYPE_ICON = 3;

// A picture holding a copy of the image (a null image gives an empty picture of type 0).
TORVEKCOMGUI_EXPORT Ptr<IPictureDisp> createPicture(const QImage& image);
// An icon picture sharing the handle's image (the handle stays the caller's); an empty picture of
// type 0 for the null handle.
TORVEKCOMGUI_EXPORT Ptr<IPictureDisp> createIconPicture(const IconHandle& icon);
// The icon of an icon picture made here; the null handle for a bitmap, an empty picture or anything else.
TORVEKCOMGUI_EXPORT IconHandle iconOfPicture(IUnknown* picture);
// The image of a picture object made here, bitmap or icon (a null image for anything else).
TORVEKCOMGUI_EXPORT QImage pictureImage(IUnknown* picture);
// The image behind a Handle value, while its picture is alive; a null image otherwise.
TORVEKCOMGUI_EXPORT QImage imageOfHandle(int32_t handle);
// The colour table behind an hPal value; empty when unknown.
TORVEKCOMGUI_EXPORT QList<QRgb> paletteOfHandle(int32_t hPal);
// A copy of the same type: a bitmap's image and colour table copied, an icon's shared handle kept;
// null for null or a picture of another kind.
TORVEKCOMGUI_EXPORT Ptr<IPictureDisp> copyPicture(IUnknown* picture);
// Pixels to HIMETRIC at the image's resolution (96 dpi when it has none).
TORVEKCOMGUI_EXPORT int32_t himetricOf(int pixels, int dotsPerMeter);

}  // namespace com
