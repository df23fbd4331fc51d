/*
 * Keeps one picture and its bits per pixel in step. Loading, handing in and dithering all end in
 * SetImage, which first brings the pixels to one of the handled formats and then records their
 * depth. Both loaders empty the handler before they look at their input, so a failed load leaves
 * no old picture behind.
 */
#include "geostore/gdi/graphic_handler.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QImageReader>
#include <atomic>
#include <limits>

namespace {

std::atomic<uint32_t> displayMode{0};

// Goes by meaning rather than storage: RGB32 takes 32 bits a pixel but has no alpha, so it counts
// as 24. Formats not named here count as 32.
int bitsPerPixelOf(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_Invalid: return 0;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return 1;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8: return 8;
    case QImage::Format_RGB16:
    case QImage::Format_RGB555:
    case QImage::Format_RGB444: return 16;
    case QImage::Format_RGB32:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_RGBX8888: return 24;
    default: return 32;
    }
}

// Formats outside the few the drawing code handles become the nearest of them.
QImage normalised(QImage image) {
    // 16-bit pictures widen to RGB32, so SetImage then records 24 for them. Pictures of 8 bits or
    // fewer keep their format and colour table.
    switch (bitsPerPixelOf(image)) {
    case 0:
    case 1:
    case 8: return image;
    case 16:
    case 24: return image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    default: return image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
    }
}

}  // namespace

// QImage shares pixels on plain assignment; copy() gives this picture its own at once.
CGraphicHandler::CGraphicHandler(const CGraphicHandler& other)
    : image_(other.image_.copy()), bitsPerPixel_(other.bitsPerPixel_) {}

CGraphicHandler& CGraphicHandler::operator=(const CGraphicHandler& other) {
    if (this != &other) {
        image_ = other.image_.copy();
        bitsPerPixel_ = other.bitsPerPixel_;
    }
    return *this;
}

uint32_t CGraphicHandler::SetDisplayMode(uint32_t mask, uint32_t value) {
    uint32_t previous = displayMode.load();
    // A failed exchange reloads `previous`, so a change by another thread is merged and not lost.
    // With flags 6, mask 3 and value 1 the result is (6 & ~3) | 1 = 5, and 6 is returned.
    while (!displayMode.compare_exchange_weak(previous, (previous & ~mask) | (value & mask))) {
    }
    return previous;
}

void CGraphicHandler::SetImage(QImage image) {
    image_ = normalised(std::move(image));
    // Must follow the conversion, which can change the depth.
    bitsPerPixel_ = bitsPerPixelOf(image_);
}

int32_t CGraphicHandler::LoadBitmapMemory(const uint8_t* data, int32_t size) {
    Free();
    if (!data || size <= 0) return kNoPicture;
    // Wraps the caller's bytes without copying; they need to last only until decoding ends.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), size);
    QImage image;
    if (!image.loadFromData(bytes)) return kBadFormat;
    SetImage(std::move(image));
    return kSuccess;
}

int32_t CGraphicHandler::LoadFile(const std::string& path, int bitsPerPixel) {
    Free();
    QImageReader reader(QString::fromStdString(path));
    QImage image = reader.read();
    if (image.isNull()) return kBadFormat;
    // Any other number keeps the depth the file was read with.
    switch (bitsPerPixel) {
    case 1: image = image.convertToFormat(QImage::Format_Mono); break;
    case 8: image = image.convertToFormat(QImage::Format_Indexed8); break;
    case 24: image = image.convertToFormat(QImage::Format_RGB32); break;
    case 32: image = image.convertToFormat(QImage::Format_ARGB32); break;
    default: break;
    }
    SetImage(std::move(image));
    return kSuccess;
}

int32_t CGraphicHandler::SaveMemory(std::vector<uint8_t>& out) const {
    // Cleared first, so a failure leaves the output empty and not stale.
    out.clear();
    if (image_.isNull()) return kNoPicture;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image_.save(&buffer, "PNG")) return kCannotWrite;
    out.assign(bytes.begin(), bytes.end());
    return kSuccess;
}

int32_t CGraphicHandler::Monocrome(bool printing) {
    if (image_.isNull() || bitsPerPixel_ == 1) return 1;
    const Qt::ImageConversionFlags flags = Qt::MonoOnly | (printing ? Qt::DiffuseDither : Qt::OrderedDither);
    SetImage(image_.convertToFormat(QImage::Format_Mono, flags));
    return 1;
}
