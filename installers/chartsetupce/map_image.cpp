// A picture's rows are kept top row first with the bitmap's row stride, so a 1-bit or 8-bit
// picture is a QImage without copying; the BMP writer turns them bottom-up as the file wants.
#include "installers/chartsetupce/map_image.h"

#include "platform/gif/gif_writer.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <new>

namespace chartsetupce {

namespace {

int colorCountOf(int bits) { return bits >= 1 && bits <= 8 ? 1 << bits : 0; }

bool depthKnown(int bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

constexpr uint32_t kStandardColours[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                           0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                           0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

}  // namespace

std::vector<uint32_t> DefaultColorTable(int bits) {
    switch (colorCountOf(bits)) {
    case 2:
        return {0x000000, 0xFFFFFF};
    case 4:
        return {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};
    case 16:
    case 256: {
        std::vector<uint32_t> table(static_cast<std::size_t>(colorCountOf(bits)));
        for (std::size_t i = 0; i < table.size(); ++i) table[i] = kStandardColours[i % 16];
        return table;
    }
    default:
        return {};
    }
}

CDibImage::~CDibImage() = default;

bool CDibImage::CreateColorTableOnly(int bits) {
    if (!depthKnown(bits)) return false;
    try {
        if (colorCountOf(bits) != ColorCount() || bitmap_.palette.empty() != (colorCountOf(bits) == 0)) {
            bitmap_.palette = DefaultColorTable(bits);
            gifColorEntries_ = ColorCount();
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    bitmap_.pixels = {};
    bitmap_.width = 0;
    bitmap_.height = 0;
    bitmap_.bitsPerPixel = bits;
    bitmap_.stride = 0;
    return true;
}

bool CDibImage::Create(int width, int height, int bits) {
    if (width <= 0 || height <= 0 || !depthKnown(bits)) return false;
    const std::ptrdiff_t stride = gif::BitmapStride(width, bits);
    if (static_cast<uint64_t>(stride) * static_cast<uint64_t>(height) > gif::kMaxPictureBytes) return false;
    try {
        bitmap_.pixels.assign(static_cast<std::size_t>(stride * height), 0);
    } catch (const std::bad_alloc&) {
        bitmap_.pixels.clear();
        return false;
    }
    if (colorCountOf(bits) != ColorCount() || bitmap_.palette.empty() != (colorCountOf(bits) == 0)) {
        bitmap_.palette = DefaultColorTable(bits);
        gifColorEntries_ = ColorCount();
    }
    bitmap_.width = width;
    bitmap_.height = height;
    bitmap_.bitsPerPixel = bits;
    bitmap_.stride = stride;
    return true;
}

void CDibImage::SetColorTable(int count, const uint32_t* entries) {
    if (!entries) return;
    const int n = std::min(count, ColorCount());
    for (int i = 0; i < n; ++i) bitmap_.palette[static_cast<std::size_t>(i)] = entries[i] & 0xFFFFFF;
}

void CDibImage::SetColorTableRGB(int count, const uint8_t* red, const uint8_t* green, const uint8_t* blue) {
    if (!red) return;
    if (!green) green = red;
    if (!blue) blue = green;
    const int n = std::min(count, ColorCount());
    for (int i = 0; i < n; ++i)
        bitmap_.palette[static_cast<std::size_t>(i)] =
            static_cast<uint32_t>(red[i]) << 16 | static_cast<uint32_t>(green[i]) << 8 | blue[i];
}

QImage CDibImage::Image() const {
    if (!HasBitmap()) return {};
    const int w = bitmap_.width;
    const int h = bitmap_.height;
    const auto bpl = static_cast<qsizetype>(bitmap_.stride);
    QList<QRgb> table;
    for (uint32_t c : bitmap_.palette) table.push_back(0xFF000000u | c);
    switch (bitmap_.bitsPerPixel) {
    case 1:
    case 8: {
        QImage image(bitmap_.pixels.data(), w, h, bpl, bitmap_.bitsPerPixel == 1 ? QImage::Format_Mono : QImage::Format_Indexed8);
        image.setColorTable(table);
        return image;
    }
    case 2:
    case 4: {
        QImage image(w, h, QImage::Format_Indexed8);
        image.setColorTable(table);
        const int bits = bitmap_.bitsPerPixel;
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = bitmap_.pixels.data() + y * bitmap_.stride;
            uchar* out = image.scanLine(y);
            for (int x = 0; x < w; ++x) {
                const int bit = x * bits;
                out[x] = static_cast<uchar>((row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1));
            }
        }
        return image;
    }
    case 16:
        return QImage(bitmap_.pixels.data(), w, h, bpl, QImage::Format_RGB555);
    case 24:
        return QImage(bitmap_.pixels.data(), w, h, bpl, QImage::Format_BGR888);
    default:
        return QImage(bitmap_.pixels.data(), w, h, bpl, QImage::Format_RGB32);
    }
}

bool CDibImage::Encode(std::vector<uint8_t>& out) { return HasBitmap() && gif::WriteBmp(bitmap_, gifColorEntries_, out); }

bool CDibImage::Decode(framework::ByteStream& in) {
    const bool ok = gif::ReadBmp(in, bitmap_);
    gifColorEntries_ = ColorCount();
    return ok;
}

void CDibImage::MoveInto(CDibImage& to) {
    to.bitmap_ = std::move(bitmap_);
    to.gifColorEntries_ = gifColorEntries_;
    bitmap_ = gif::Bitmap{};
}

CGifImage::CGifImage() = default;
CGifImage::~CGifImage() = default;

bool CGifImage::Encode(std::vector<uint8_t>& out) {
    if (!HasBitmap() || bitmap_.bitsPerPixel != 8) return false;
    try {
        if (!encoder_) encoder_ = std::make_unique<gif::CGifLzwEncoder>();
    } catch (const std::bad_alloc&) {
        return false;
    }
    gif::Picture8 view;
    view.width = bitmap_.width;
    view.height = bitmap_.height;
    view.pixels = bitmap_.pixels.data();
    view.stride = bitmap_.stride;
    if (gifColorEntries_ != 0) view.palette = bitmap_.palette;
    view.transparentIndex = bitmap_.transparentIndex;
    return gif::WriteGif87a(view, out, encoder_.get());
}

bool CGifImage::Decode(framework::ByteStream& in) {
    std::vector<uint32_t> own = std::move(bitmap_.palette);
    if (!gif::ReadGif(in, bitmap_)) {
        bitmap_.palette = std::move(own);
        return false;
    }
    if (bitmap_.palette.empty()) bitmap_.palette = std::move(own);
    bitmap_.palette.resize(256, 0);  // an 8-bit picture has 256 entries, whatever the file's table held
    gifColorEntries_ = ColorCount();
    return true;
}

CMapImage::CMapImage() : impl_(std::make_unique<CDibImage>()) {}
CMapImage::~CMapImage() = default;

void CMapImage::switchTo(int format, bool keepPixels) {
    if (format == format_) return;
    std::unique_ptr<CDibImage> next;
    if (format == kFormatGif) next = std::make_unique<CGifImage>();
    else next = std::make_unique<CDibImage>();
    if (keepPixels) impl_->MoveInto(*next);
    impl_ = std::move(next);
    format_ = format;
}

bool CMapImage::Create(int width, int height, int bits, int format) {
    if (format != kFormatDib && format != kFormatGif) return false;
    switchTo(format, true);  // the colour table stays when the colour count does
    return impl_->Create(width, height, bits);
}

bool CMapImage::CreateColorTableOnly(int bits, int format) {
    if (format != kFormatDib && format != kFormatGif) return false;
    switchTo(format, true);  // the colour table stays when the colour count does
    return impl_->CreateColorTableOnly(bits);
}

QImage CMapImage::Image() const { return impl_->Image(); }

void CMapImage::Draw(QPainter& painter, int x, int y, int width, int height, int srcX, int srcY) const {
    if (!HasBitmap()) return;
    if (width == -1) width = Width();
    if (height == -1) height = Height();
    painter.drawImage(QPoint(x, y), Image(), QRect(srcX, srcY, width, height));
}

void CMapImage::StretchDraw(QPainter& painter, int x, int y, int w, int h, int srcX, int srcY, int srcW, int srcH) const {
    if (!HasBitmap()) return;
    if (w == -1) w = Width();
    if (h == -1) h = Height();
    if (srcW == -1) srcW = Width() - srcX;
    if (srcH == -1) srcH = Height() - srcY;
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(x, y, w, h), Image(), QRect(srcX, srcY, srcW, srcH));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

bool CMapImage::WriteAt(framework::FileStream& file, int64_t offset, int origin, int format, int* systemError) {
    if (systemError) *systemError = 0;
    if (format != kFormatDib && format != kFormatGif) return false;
    switchTo(format, true);
    std::vector<uint8_t> bytes;
    if (!impl_->Encode(bytes)) return false;
    try {
        if (offset != 0 || origin != SEEK_CUR) file.seek(offset, origin);
        file.write(bytes.data(), bytes.size());
    } catch (const framework::FileException& e) {
        if (systemError) *systemError = e.osError();
        return false;
    } catch (const framework::Exception&) {
        return false;
    }
    return true;
}

bool CMapImage::ReadAt(framework::FileStream& file, int64_t offset, int origin, int format) {
    if (format != kFormatDib && format != kFormatGif) return false;
    switchTo(format, false);
    try {
        if (offset != 0 || origin != SEEK_CUR) file.seek(offset, origin);
        return impl_->Decode(file);
    } catch (const framework::Exception&) {
        return false;
    }
}

bool CMapImage::Load(const std::filesystem::path& path) {
    try {
        framework::FileStream file(path, framework::FileStream::Mode::Read);
        return impl_->Decode(file);
    } catch (const framework::Exception&) {
        return false;
    }
}

}  // namespace chartsetupce
