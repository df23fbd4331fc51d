/*
 * Draws a marker icon and its mask into two 32 × 32 buffers, then stores a turned copy of both for
 * each angle. Build does all the resampling through RotateImage, which finds a source point for
 * each destination pixel and blends its four neighbours. GetIcon later only joins a stored colour
 * buffer and mask into one image with transparency. The mask has to stay strictly black or white
 * for that, which is why RotateImage treats it differently from the colours.
 */
#include "navpilot/shell/map/rotated_image_list.h"

#include "navpilot/core/navi_point.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace navpilot {

namespace {

constexpr int kFullTurn = 360;
constexpr int kWhite = 255;
constexpr int kTenths = 10;
constexpr int kWeightTotal = kTenths * kTenths;

const uint8_t* pixelAt(const QImage& image, int x, int y) { return image.constScanLine(y) + 3 * x; }
uint8_t* pixelAt(QImage& image, int x, int y) { return image.scanLine(y) + 3 * x; }

// Normal icon drawing over the zeroed buffer: the image's alpha blends it with black.
void drawIcon(QImage& buffer, const com::IconHandle& icon) {
    QImage canvas(CRotatedImageList::kSide, CRotatedImageList::kSide, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    {
        // The painter must be finished before the canvas is converted, hence the inner scope.
        QPainter painter(&canvas);
        painter.drawImage(0, 0, icon.image());
    }
    buffer = canvas.convertToFormat(QImage::Format_BGR888);
}

// Only the icon's mask: white where it is transparent, black where it shows a pixel.
void drawMask(QImage& buffer, const com::IconHandle& icon) {
    const QImage image = icon.image().convertToFormat(QImage::Format_ARGB32);
    // A larger icon is cut at 32 pixels. A smaller one leaves the rest of the buffer at zero,
    // which counts as opaque.
    const int w = std::min(image.width(), CRotatedImageList::kSide);
    const int h = std::min(image.height(), CRotatedImageList::kSide);
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const uint8_t value = qAlpha(row[x]) == 0 ? kWhite : 0;
            uint8_t* p = pixelAt(buffer, x, y);
            p[0] = p[1] = p[2] = value;
        }
    }
}

}  // namespace

bool CRotatedImageList::CreateImageBuffer(QImage& bitmap) {
    bitmap = QImage(kSide, kSide, QImage::Format_BGR888);
    if (bitmap.isNull()) return false;
    bitmap.fill(0);
    return true;
}

void CRotatedImageList::RotateImage(int ox, int oy, double angle, const QImage& source, QImage& destination,
                                    bool colour) {
    const double cosine = std::cos(angle), sine = std::sin(angle);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const int X = x + ox, Y = y + oy;
            // Turns the destination pixel back to its source. At 90 degrees about (16, 16), pixel
            // (16, 6) has X = 0 and Y = -10 and reads near (6, 16), so what was on the left ends
            // up on top.
            const double sx = cosine * X + sine * Y - ox;
            const double sy = -sine * X + cosine * Y - oy;
            // The cast cuts toward zero, so -0.5 also becomes 0; leaving out 0 below keeps such
            // outside points away. The upper limit keeps ix + 1 and iy + 1 inside the buffer.
            const int ix = static_cast<int>(sx), iy = static_cast<int>(sy);
            uint8_t* out = pixelAt(destination, x, y);
            // A point on the source's border or beyond it is white: column and row 0 never contribute.
            if (!(0 < ix && ix < kSide - 1 && 0 < iy && iy < kSide - 1)) {
                out[0] = out[1] = out[2] = kWhite;
                continue;
            }
            const int fx = static_cast<int>(sx * kTenths) % kTenths;
            const int fy = static_cast<int>(sy * kTenths) % kTenths;
            // The four weights add up to 100. For sx = 12.37 and sy = 8.5 the tenths are 3 and 5,
            // giving 35, 15, 35 and 15.
            const int w00 = (kTenths - fx) * (kTenths - fy), w10 = fx * (kTenths - fy);
            const int w01 = (kTenths - fx) * fy, w11 = fx * fy;
            const uint8_t* p00 = pixelAt(source, ix, iy);
            const uint8_t* p10 = pixelAt(source, ix + 1, iy);
            const uint8_t* p01 = pixelAt(source, ix, iy + 1);
            const uint8_t* p11 = pixelAt(source, ix + 1, iy + 1);
            for (int c = 0; c < 3; ++c) {
                int value = p00[c] * w00 / kWeightTotal + p01[c] * w01 / kWeightTotal +
                            p10[c] * w10 / kWeightTotal + p11[c] * w11 / kWeightTotal;
                // The separate divisions can lose a little: four white neighbours with the weights
                // 35, 15, 35 and 15 give 89 + 38 + 89 + 38 = 254. The cut brings this back to 255,
                // the only value GetIcon takes as transparent.
                if (!colour) value = value >= kMaskThreshold ? kWhite : 0;
                out[c] = static_cast<uint8_t>(value);
            }
        }
    }
}

bool CRotatedImageList::Build(const com::IconHandle& image, const com::IconHandle& mask, int stepCount) {
    images_.clear();
    // Above 360 the whole-degree step would be 0 and the loop below would not end.
    if (image.isNull() || mask.isNull() || stepCount < 1 || stepCount > kFullTurn) return false;
    QImage sourceColour, sourceMask, turnedColour, turnedMask;
    if (!CreateImageBuffer(sourceColour) || !CreateImageBuffer(sourceMask) || !CreateImageBuffer(turnedColour) ||
        !CreateImageBuffer(turnedMask))
        return false;
    drawIcon(sourceColour, image);
    drawMask(sourceMask, mask);
    // The step is a whole number of degrees, so the list can be longer than stepCount: 36 gives 36
    // images, but 32 gives a step of 11 and 33 images. Use GetImageCount for the real number.
    for (int angle = 0; angle < kFullTurn; angle += kFullTurn / stepCount) {
        const double theta = angle * kTwoPi / 360.0;
        RotateImage(kCentreOffset, kCentreOffset, theta, sourceColour, turnedColour, true);
        RotateImage(kCentreOffset, kCentreOffset, theta, sourceMask, turnedMask, false);
        // The two turned buffers are written again for the next angle, so each entry takes its own
        // copy.
        images_.push_back({turnedColour.copy(), turnedMask.copy()});
    }
    return true;
}

com::IconHandle CRotatedImageList::GetIcon(int index) const {
    if (index < 0 || index >= GetImageCount()) return {};
    const TurnedImage& turned = images_[static_cast<size_t>(index)];
    QImage icon(kSide, kSide, QImage::Format_ARGB32);
    for (int y = 0; y < kSide; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(icon.scanLine(y));
        for (int x = 0; x < kSide; ++x) {
            const uint8_t* m = pixelAt(turned.mask, x, y);
            const uint8_t* c = pixelAt(turned.colour, x, y);
            // Only pure white in the mask is see-through, as a monochrome mask would take it.
            const bool clear = m[0] == kWhite && m[1] == kWhite && m[2] == kWhite;
            // The buffer stores blue first, so byte 2 is red; qRgb makes the pixel fully opaque.
            row[x] = clear ? qRgba(0, 0, 0, 0) : qRgb(c[2], c[1], c[0]);
        }
    }
    return com::IconHandle(icon);
}

// The result shares its pixels with the list until one side is written to, when Qt separates them;
// the stored image does not change.
QImage CRotatedImageList::GetColourImage(int index) const {
    return index >= 0 && index < GetImageCount() ? images_[static_cast<size_t>(index)].colour : QImage();
}

QImage CRotatedImageList::GetMaskImage(int index) const {
    return index >= 0 && index < GetImageCount() ? images_[static_cast<size_t>(index)].mask : QImage();
}

}  // namespace navpilot
