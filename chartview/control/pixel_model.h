#pragma once
// Map position <-> pixel of a view, the one placement shared by everything that meets on the
// control's window: the drawn map (its tiles), the spots drawn over it, the mouse,
// ExchangePoint/ExchangeCoordinate, PixelScroll and GetMapRect.
//
// Every view lies on one plane of "global" device pixels: the model frame's lometric plane at the
// view's real scale, mapped as GeoStore's drawing context maps it with its window origin at 0 and
// y downwards (global = mulDivLow32(lometric, resolution x 100, 25,400)). A view is the rectangle of
// that plane whose middle pixel (width / 2, height / 2) holds the centre's global pixel. Each
// position is rounded once, on the plane, so the map's tiles meet without seams and a spot or a
// click lands on the very pixel the map was drawn on; rounding a distance from the centre instead
// would differ by a pixel for centres that fall between pixels.
//
// The zoom percent goes into the resolution (whole dots per inch, at least 1) and the context's
// scaling stays 100: the context keeps one scaling for both axes, and a whole resolution is what
// every context placed from this model (the tiles, the spots) can take exactly.
//
// Header only: the drawing library (which the control's core does not need) places its tiles
// with it too.
#include "geostore/geometry/mom_point.h"
#include "geostore/mul_div.h"
#include "geostore/scale_level.h"

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>

#include <algorithm>
#include <cstdint>

namespace chartview {

struct MapViewState;  // map_core.h

class PixelModel {
public:
    static constexpr int32_t kLometricPerInch = 25400;
    static constexpr int kScaling = 100;  // the context's scaling, percent

    PixelModel(int32_t longitude, int32_t latitude, int32_t realScale, QSize view, int dpiX = 96, int dpiY = 96,
               int zoomX = 100, int zoomY = 100)
        : realScale_(realScale > 0 ? realScale : geostore::kDefaultRealScale),
          resX_(resolutionOf(dpiX, zoomX)),
          resY_(resolutionOf(dpiY, zoomY)) {
        const CMomPoint256 centre(longitude, latitude);
        const QPoint c = globalOfLometric(centre.GetLometricX(realScale_), centre.GetLometricY(realScale_));
        const int w = view.isValid() ? std::max(0, view.width()) : 0;
        const int h = view.isValid() ? std::max(0, view.height()) : 0;
        view_ = QRect(c.x() - w / 2, c.y() - h / 2, w, h);
    }
    // Defined in map_core.h (the state is the core's).
    explicit PixelModel(const MapViewState& v, int dpi = 96);

    // ---- view pixels <-> positions in 1/256 arc-second
    // The pixel of a map position.
    QPoint toPixel(int32_t longitude, int32_t latitude) const {
        const CMomPoint256 p(longitude, latitude);
        return globalOfLometric(p.GetLometricX(realScale_), p.GetLometricY(realScale_)) - view_.topLeft();
    }
    // The map position of a pixel (its lometric point to the nearest unit).
    void toMap(int32_t x, int32_t y, int32_t& longitude, int32_t& latitude) const {
        int32_t lx = 0, ly = 0;
        lometricOfGlobal(QPoint(x, y) + view_.topLeft(), lx, ly);
        const CMomLometricPoint p(lx, ly);
        longitude = p.Get256X(realScale_);
        latitude = p.Get256Y(realScale_);
    }
    // The view's middle pixel: where the centre lies.
    QPoint middle() const { return QPoint(view_.width() / 2, view_.height() / 2); }

    // ---- the global plane
    // The view's rectangle on the plane (its top-left corner is view pixel 0, 0).
    const QRect& viewRect() const { return view_; }
    QPoint globalOfLometric(int32_t x, int32_t y) const {
        return QPoint(geostore::mulDivLow32(x, static_cast<int32_t>(unitsX()), kLometricPerInch),
                      geostore::mulDivLow32(-y, static_cast<int32_t>(unitsY()), kLometricPerInch));
    }
    // The lometric point of a global pixel (the inverse, to the nearest unit).
    void lometricOfGlobal(QPoint g, int32_t& x, int32_t& y) const {
        x = static_cast<int32_t>(roundedDiv(int64_t{g.x()} * kLometricPerInch, unitsX()));
        y = static_cast<int32_t>(-roundedDiv(int64_t{g.y()} * kLometricPerInch, unitsY()));
    }

    // ---- placing a drawing context the same way (map mode lometric): window origin (lometric),
    // viewport origin (view pixels), resolution and scaling.
    int32_t realScale() const { return realScale_; }
    int32_t windowOriginX() const { return 0; }
    int32_t windowOriginY() const { return 0; }
    QPoint viewportOrigin() const { return -view_.topLeft(); }
    int resolutionX() const { return resX_; }
    int resolutionY() const { return resY_; }
    int scaling() const { return kScaling; }
    // Resolution x scaling per axis (device pixels per 25,400 lometric units).
    int64_t unitsX() const { return int64_t{resX_} * kScaling; }
    int64_t unitsY() const { return int64_t{resY_} * kScaling; }

    // Half away from zero, as the context rounds.
    static int64_t roundedDiv(int64_t a, int64_t b) {
        if (b < 0) a = -a, b = -b;
        return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
    }

private:
    static int resolutionOf(int dpi, int zoom) {
        const int64_t d = dpi > 0 ? dpi : 96, z = zoom > 0 ? zoom : 100;
        return static_cast<int>(std::clamp<int64_t>(roundedDiv(d * z, 100), 1, 1 << 20));
    }

    int32_t realScale_;
    int resX_, resY_;
    QRect view_;
};

}  // namespace chartview
