#pragma once
// Where map positions fall in pixels. Every drawing of a view shares one plane of "global" device
// pixels: the model frame's lometric plane at the view's real scale, mapped exactly as GeoStore's
// drawing context maps it with its window origin at 0 (y downwards). A tile or a view is a
// rectangle of that plane, so pictures drawn apart meet without seams and a drawn tile serves any
// view that shows it.
#include "chartview/control/draw/draw_view.h"

#include <QtCore/QPoint>
#include <QtCore/QRect>

#include <cstdint>

class CMomGraphic;

namespace chartview::draw {

class PixelFrame {
public:
    explicit PixelFrame(const MapDrawView& view);

    int32_t realScale() const { return realScale_; }
    // The view's rectangle in global pixels (its top-left corner is view pixel 0, 0).
    const QRect& viewRect() const { return view_; }

    QPoint globalOfLometric(int32_t x, int32_t y) const;
    // The lometric point of a global pixel (the inverse, to the nearest unit).
    void lometricOfGlobal(QPoint global, int32_t& x, int32_t& y) const;
    // View pixels <-> positions in 1/256 arc-second.
    QPoint pixelOfPosition(int32_t longitude, int32_t latitude) const;
    void positionOfPixel(QPoint pixel, int32_t& longitude, int32_t& latitude) const;

    // Prepares a drawing context whose device pixel 0, 0 is the global pixel `origin`.
    void apply(CMomGraphic& graphic, QPoint origin) const;

    // Resolution and zoom as the context takes them (units per inch = resolution x scaling).
    int resolutionX() const { return resX_; }
    int resolutionY() const { return resY_; }
    int scaling() const { return scaling_; }

private:
    int64_t unitsX() const { return int64_t{resX_} * scaling_; }
    int64_t unitsY() const { return int64_t{resY_} * scaling_; }

    int32_t realScale_;
    int resX_, resY_, scaling_;
    QRect view_;
};

}  // namespace chartview::draw
