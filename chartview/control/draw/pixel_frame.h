#pragma once
// Where map positions fall in pixels when the map is drawn: the control's pixel model
// (chartview/control/pixel_model.h) made for a drawing view. Every drawing of a view shares its
// plane of "global" device pixels, so tiles drawn apart meet without seams, a drawn tile serves
// any view that shows it, and the spots and the mouse meet the map on the same pixels.
#include "chartview/control/draw/draw_view.h"
#include "chartview/control/pixel_model.h"

#include <QtCore/QPoint>
#include <QtCore/QRect>

#include <cstdint>

class CMomGraphic;

namespace chartview::draw {

class PixelFrame {
public:
    explicit PixelFrame(const MapDrawView& view);

    const PixelModel& model() const { return model_; }
    int32_t realScale() const { return model_.realScale(); }
    // The view's rectangle in global pixels (its top-left corner is view pixel 0, 0).
    const QRect& viewRect() const { return model_.viewRect(); }

    QPoint globalOfLometric(int32_t x, int32_t y) const { return model_.globalOfLometric(x, y); }
    // The lometric point of a global pixel (the inverse, to the nearest unit).
    void lometricOfGlobal(QPoint global, int32_t& x, int32_t& y) const { model_.lometricOfGlobal(global, x, y); }
    // View pixels <-> positions in 1/256 arc-second.
    QPoint pixelOfPosition(int32_t longitude, int32_t latitude) const { return model_.toPixel(longitude, latitude); }
    void positionOfPixel(QPoint pixel, int32_t& longitude, int32_t& latitude) const {
        model_.toMap(pixel.x(), pixel.y(), longitude, latitude);
    }

    // Prepares a drawing context whose device pixel 0, 0 is the global pixel `origin`.
    void apply(CMomGraphic& graphic, QPoint origin) const;

    // Resolution and zoom as the context takes them (units per inch = resolution x scaling).
    int resolutionX() const { return model_.resolutionX(); }
    int resolutionY() const { return model_.resolutionY(); }
    int scaling() const { return model_.scaling(); }

private:
    PixelModel model_;
};

}  // namespace chartview::draw
