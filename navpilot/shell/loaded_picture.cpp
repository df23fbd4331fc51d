/*
 * Reads a picture file into a memory stream, decodes it with QImage and keeps it as a COM picture
 * object that is later measured and painted. The held picture changes only at the last loading
 * step, in SetPicture, so a file that cannot be read or decoded leaves it alone. Sizes come from
 * the picture in HIMETRIC and become pixels at a device's resolution; Draw takes its rectangle
 * from DrawTarget. Two free functions connect and disconnect event sinks by a cookie and use no
 * picture state.
 */
#include "navpilot/shell/loaded_picture.h"

#include "geostore/mul_div.h"
#include "platform/com/connection.h"
#include "platform/com/dispatch.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/stream.h"

#include <QPaintDevice>
#include <QPainter>
#include <QRect>
#include <QSize>

#include <cstdio>
#include <fstream>
#include <new>
#include <system_error>
#include <vector>

namespace navpilot {

namespace {

constexpr int32_t kHimetricPerInch = 2540;

// The picture's HIMETRIC width and height, as its automation members give them.
bool himetricSize(com::IPictureDisp* picture, int32_t& w, int32_t& h) {
    try {
        w = com::getProperty(picture, com::DISPID_PICT_WIDTH).toInt32();
        h = com::getProperty(picture, com::DISPID_PICT_HEIGHT).toInt32();
        return true;
    } catch (const std::exception&) { return false; }
}

// A picture 5080 units wide at 96 dots per inch gives 5080 * 96 / 2540 = 192 pixels.
int32_t toPixels(int32_t himetric, int dotsPerInch) {
    return geostore::mulDivOrMinusOne(himetric, dotsPerInch, kHimetricPerInch);
}

}  // namespace

CLoadedPicture::~CLoadedPicture() = default;

com::IUnknown* CLoadedPicture::GetPicture() const { return picture_.get(); }

com::HRESULT CLoadedPicture::FileToStream(const std::filesystem::path& path, com::IStream** stream, uint32_t* size) {
    // Each output that was passed is cleared before the pointer check, so it is reset even when
    // the other one is null.
    if (stream) *stream = nullptr;
    if (size) *size = 0;
    if (!stream || !size) return com::E_POINTER;
    std::ifstream in(path, std::ios::binary);
    if (!in) return com::E_ACCESSDENIED;
    std::error_code ec;
    const auto length = std::filesystem::file_size(path, ec);
    if (ec || length >= 0xFFFFFFFFu) return com::E_ACCESSDENIED;
    std::vector<uint8_t> bytes;
    if (!com::allocationMayProceed()) return com::E_OUTOFMEMORY;
    try {
        bytes.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) { return com::E_OUTOFMEMORY; }
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank after it was sized ends here; an empty file passes and yields an empty
    // stream.
    if (static_cast<uint64_t>(in.gcount()) != length) return com::E_FAIL;
    // detach hands the stream's reference to the caller. The size is written only after this
    // succeeds, so a failure leaves both outputs cleared.
    try {
        *stream = com::createMemoryStream(std::move(bytes)).detach();
    } catch (const std::bad_alloc&) { return com::E_OUTOFMEMORY; }
    *size = static_cast<uint32_t>(length);
    return com::S_OK;
}

bool CLoadedPicture::LoadFromFile(const std::filesystem::path& path) {
    com::Ptr<com::IStream> stream;
    uint32_t size = 0;
    if (com::FAILED(FileToStream(path, stream.put(), &size))) return false;
    std::vector<uint8_t> bytes;
    if (com::FAILED(com::readAllBytes(stream.get(), bytes))) return false;
    QImage image;
    if (!image.loadFromData(bytes.data(), static_cast<int>(bytes.size())) || image.isNull()) return false;
    // SetPicture takes over the reference, so detach must give it up here; otherwise it would be
    // released twice.
    SetPicture(com::createPicture(image).detach());
    return true;
}

void CLoadedPicture::SetPicture(com::IUnknown* picture) {
    if (!picture) return;
    // The caller's reference is released on return, whichever way the query goes; the held picture
    // lives on the reference the query obtained.
    auto passed = com::Ptr<com::IUnknown>::adopt(picture);
    if (auto disp = passed.query<com::IPictureDisp>()) picture_ = std::move(disp);
}

QSize CLoadedPicture::GetSize(const QPaintDevice& device) const {
    int32_t w = 0, h = 0;
    if (!picture_ || !himetricSize(picture_.get(), w, h)) return QSize(0, 0);
    return QSize(toPixels(w, device.logicalDpiX()), toPixels(h, device.logicalDpiY()));
}

QRect CLoadedPicture::DrawTarget(const QRect& rect, bool keepProportions, int dotsPerInchX, int dotsPerInchY) const {
    int32_t w = 0, h = 0;
    if (!picture_ || !himetricSize(picture_.get(), w, h)) return QRect();
    if (!keepProportions) return QRect(rect.left(), rect.top(), toPixels(w, dotsPerInchX), toPixels(h, dotsPerInchY));
    int32_t left = rect.left(), top = rect.top();
    // These edges are exclusive, unlike QRect::right() and bottom(), which lie one less, so right
    // - left is the width.
    int32_t right = left + rect.width(), bottom = top + rect.height();
    const int64_t width = rect.width(), height = rect.height();
    // With a side of zero there is no aspect to work with, and the rectangle is returned as it
    // came.
    if (w != 0 && h != 0 && width != 0 && height != 0) {
        // Integer aspects in thousandths: the picture's against the rectangle's.
        const int64_t pictureAspect = int64_t{w} * 1000 / h;
        const int64_t rectAspect = width * 1000 / height;
        if (pictureAspect > rectAspect) {
            // A 4000 x 2000 picture has aspect 2000; in a 300 x 300 rectangle (1000) the height
            // becomes 300 * 1000 / 2000 = 150, with an inset of 75 above and below.
            const int64_t newHeight = width * 1000 / pictureAspect;
            const auto inset = static_cast<int32_t>((height - newHeight + 1) / 2);
            top += inset;
            bottom -= inset;
        } else {
            const int64_t newWidth = height * pictureAspect / 1000;
            // The inset rounds up: a spare width of 151 gives 76 on each side, so the target ends
            // one pixel narrower than newWidth, not wider.
            const auto inset = static_cast<int32_t>((width - newWidth + 1) / 2);
            left += inset;
            right -= inset;
        }
    }
    return QRect(left, top, right - left, bottom - top);
}

bool CLoadedPicture::Draw(QPainter& painter, const QRect& rect, bool keepProportions) const {
    if (!picture_) return false;
    const QImage image = com::pictureImage(picture_.get());
    if (image.isNull()) return false;
    const QPaintDevice* device = painter.device();
    const int dpiX = device ? device->logicalDpiX() : 96, dpiY = device ? device->logicalDpiY() : 96;
    const QRect target = DrawTarget(rect, keepProportions, dpiX, dpiY);
    if (target.isEmpty()) return true;
    painter.drawImage(target, image);
    return true;
}

uint32_t AdviseSink(com::IUnknown* object, const com::IID& iid, com::IUnknown* sink) {
    if (!object || !sink) return 0;
    com::Ptr<com::IConnectionPointContainer> container;
    if (com::FAILED(object->QueryInterface(com::IConnectionPointContainer::iid, container.putVoid())) || !container)
        return 0;
    com::Ptr<com::IConnectionPoint> point;
    if (com::FAILED(container->FindConnectionPoint(iid, point.put())) || !point) return 0;
    uint32_t cookie = 0;
    if (com::FAILED(point->Advise(sink, &cookie))) return 0;
    // The cookie belongs to this one connection point: UnadviseSink needs the same object and iid
    // with it.
    return cookie;
}

void UnadviseSink(com::IUnknown* object, const com::IID& iid, uint32_t cookie) {
    if (!object || cookie == 0) return;
    com::Ptr<com::IConnectionPointContainer> container;
    if (com::FAILED(object->QueryInterface(com::IConnectionPointContainer::iid, container.putVoid())) || !container)
        return;
    com::Ptr<com::IConnectionPoint> point;
    if (com::FAILED(container->FindConnectionPoint(iid, point.put())) || !point) return;
    point->Unadvise(cookie);
}

}  // namespace navpilot
