#include "geostore/shapes/picture_dispatch.h"

#include "geostore/canvas.h"
#include "geostore/mom_tag.h"
#include "platform/com/dispatch.h"
#include "platform/com/persist.h"

#include <vector>

using geostore::kMomVersion10;
using geostore::momTag;

namespace {
const bool registered = [] {
    CMomObject::SetMomObjectFactory(momTag("OBPD"), &CMomPictureDispatch::CreateObject);
    return true;
}();

uint32_t le32(std::span<const uint8_t> b, std::size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
}  // namespace

QImage geostore::ImageOfPackedDib(std::span<const uint8_t> dib) {
    if (dib.size() < 12) return QImage();
    const uint32_t headerSize = le32(dib, 0);
    uint64_t width = 0, rows = 0;
    uint32_t bits = 0, compression = 0, imageSize = 0, colors = 0, entry = 4;
    if (headerSize == 12) {
        width = static_cast<uint32_t>(dib[4] | dib[5] << 8);
        rows = static_cast<uint32_t>(dib[6] | dib[7] << 8);
        bits = static_cast<uint32_t>(dib[10] | dib[11] << 8);
        entry = 3;
    } else if (headerSize >= 40 && headerSize <= 124 && dib.size() >= headerSize) {
        const int32_t w = static_cast<int32_t>(le32(dib, 4));
        const int32_t h = static_cast<int32_t>(le32(dib, 8));
        if (w <= 0 || h == 0 || h == INT32_MIN) return QImage();
        width = static_cast<uint64_t>(w);
        rows = static_cast<uint64_t>(h < 0 ? -int64_t{h} : h);
        bits = static_cast<uint32_t>(dib[14] | dib[15] << 8);
        compression = le32(dib, 16);
        imageSize = le32(dib, 20);
        colors = le32(dib, 32);
    } else {
        return QImage();
    }
    if (width == 0 || rows == 0) return QImage();
    if (colors == 0) colors = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    if (colors > 256) return QImage();
    uint64_t offset = uint64_t{headerSize} + uint64_t{colors} * entry;
    if (compression == 3 && headerSize == 40) offset += 12;
    const uint64_t rowBytes = ((width * bits + 31) / 32) * 4;
    const uint64_t pixels = (compression == 1 || compression == 2) ? imageSize : rowBytes * rows;
    if (offset > dib.size() || pixels > dib.size() - offset) return QImage();
    // The bitmap file header in front makes it a file the image readers know.
    std::vector<uint8_t> file(14);
    const uint64_t fileSize = 14 + dib.size();
    const uint64_t pixelOffset = 14 + offset;
    file[0] = 'B';
    file[1] = 'M';
    for (int i = 0; i < 4; ++i) {
        file[2 + i] = static_cast<uint8_t>(fileSize >> (8 * i));
        file[10 + i] = static_cast<uint8_t>(pixelOffset >> (8 * i));
    }
    file.insert(file.end(), dib.begin(), dib.end());
    QImage image;
    if (!image.loadFromData(file.data(), static_cast<int>(file.size()), "BMP")) return QImage();
    return image;
}

com::Variant geostore::PictureVariantOf(const QImage& image) {
    if (image.isNull()) return com::Variant();
    com::Ptr<com::IPictureDisp> picture = com::createPicture(image);
    if (!picture) return com::Variant();
    return com::Variant(static_cast<com::IDispatch*>(picture.get()));
}

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomPictureDispatch)

CMomPictureDispatch::CMomPictureDispatch(CMomRectangle* rect, com::IDispatch* picture) {
    if (picture) picture_ = com::Ptr<com::IDispatch>(picture).query<com::IPictureDisp>();
    if (picture_)
        rect_ = rect;
    else if (rect)
        rect->Release();
}

CMomPictureDispatch::CMomPictureDispatch(const CMomPictureDispatch& o)
    : Derive(o), picture_(o.picture_ ? com::copyPicture(o.picture_.get()) : nullptr) {}

CMomPictureDispatch& CMomPictureDispatch::operator=(const CMomPictureDispatch& o) {
    if (this == &o) return *this;
    picture_ = o.picture_ ? com::copyPicture(o.picture_.get()) : nullptr;
    CMomRectangleObject::operator=(o);
    return *this;
}

uint32_t CMomPictureDispatch::GetStaticName() { return momTag("OBPD"); }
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
        if (type.vt != com::VT_I2 || type.iVal != com::PICTYPE_BITMAP || handle.vt != com::VT_I4) return 1;
        const QImage image = com::imageOfHandle(handle.lVal);
        if (!image.isNull()) g->PaintImage(s, image, rect_, geostore::kSrcCopy);
    } catch (const std::exception&) {
    }
    return 1;
}

void CMomPictureDispatch::Serialize(framework::Archive& ar) {
    if (ar.isStoring()) {
        ar << GetMomName() << kMomVersion10;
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
        picture_ = nullptr;
        if ((v.vt == com::VT_DISPATCH || v.vt == com::VT_UNKNOWN) && v.punkVal)
            picture_ = com::Ptr<com::IUnknown>(v.punkVal).query<com::IPictureDisp>();
        uint32_t baseTag = 0;
        ar >> baseTag;
    }
    serializeBitmapLevel(ar);
}
