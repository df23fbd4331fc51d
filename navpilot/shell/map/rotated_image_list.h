#pragma once
// CRotatedImageList: a 32 × 32 marker turned clockwise about pixel (16, 16) in equal steps, made
// once at start-up so that moving the vehicle mark costs no image work.
//
// The turn is the program's own resampling, kept bit for bit because the mark's look depends on
// it: each destination pixel takes the source point turned back by the angle, truncated to whole
// pixels and tenths; the four neighbours are weighted by tenths and each weighted term is divided
// by 100 on its own; a mask is cut at 140 to black or white; a point whose whole pixel lies on the
// source's border or outside it is white. Angles are whole degrees turned to radians with the navigation
// core's 2π (kTwoPi), not the full-precision value.
//
// Buffers are QImage in Format_BGR888 (three bytes a pixel, blue first, as the device-independent
// bitmaps they stand for); QImage keeps rows top-down, so row y is scanLine(y).
#include "platform/com/gui/icon.h"

#include <QImage>

#include <vector>

namespace navpilot {

class CRotatedImageList {
public:
    static constexpr int kSide = 32;
    static constexpr int kCentreOffset = -16;
    static constexpr int kMaskThreshold = 140;

    // Draws the colours of image (over black) and the mask of mask (white where transparent, black
    // where opaque), then adds one turned pair for each angle 0, 360 / stepCount, ... below 360
    // degrees. Whatever was built before is dropped first. False, with the list empty, for a null
    // icon, a step count outside 1 to 360 (no angle step, or none between whole degrees) or a
    // buffer that cannot be made.
    bool Build(const com::IconHandle& image, const com::IconHandle& mask, int stepCount);

    int GetImageCount() const { return static_cast<int>(images_.size()); }
    // The icon of image index drawn normally: the turned colours, transparent where the turned mask
    // is white. A new handle each call; the null handle for an index outside the list.
    com::IconHandle GetIcon(int index) const;
    // The turned colour and mask buffers of image index; null images outside the list.
    QImage GetColourImage(int index) const;
    QImage GetMaskImage(int index) const;

    // A zeroed 32 × 32 buffer of three bytes a pixel; false when it cannot be made.
    static bool CreateImageBuffer(QImage& bitmap);
    // Turns source into destination (both kSide × kSide buffers of CreateImageBuffer) clockwise on
    // the screen by angle radians about pixel (-ox, -oy). colour clear: each channel becomes 255 at
    // kMaskThreshold or above, else 0.
    static void RotateImage(int ox, int oy, double angle, const QImage& source, QImage& destination, bool colour);

private:
    struct TurnedImage {
        QImage colour;
        QImage mask;
    };
    std::vector<TurnedImage> images_;
};

}  // namespace navpilot
