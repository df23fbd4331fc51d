#include "chartview/control/draw/pixel_frame.h"

#include "geostore/mom_graphic.h"
#include "geostore/mom_point.h"
#include "geostore/scale_level.h"

#include <cmath>

namespace chartview::draw {
namespace {

constexpr int32_t kLometricPerInch = 25400;  // with the context's scaling in percent

int64_t roundedDiv(int64_t a, int64_t b) {
    // Half away from zero, as the context rounds.
    if (b < 0) a = -a, b = -b;
    return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

}  // namespace

PixelFrame::PixelFrame(const MapDrawView& view) : realScale_(view.realScale > 0 ? view.realScale : 12500) {
    const int zx = view.zoomX > 0 ? view.zoomX : 100;
    const int zy = view.zoomY > 0 ? view.zoomY : 100;
    const int dx = view.dpiX > 0 ? view.dpiX : 96;
    const int dy = view.dpiY > 0 ? view.dpiY : 96;
    // The context keeps one scaling for both axes: unequal zooms go into the resolutions.
    if (zx == zy) {
        resX_ = dx, resY_ = dy, scaling_ = zx;
    } else {
        resX_ = static_cast<int>(std::max<int64_t>(1, roundedDiv(int64_t{dx} * zx, 100)));
        resY_ = static_cast<int>(std::max<int64_t>(1, roundedDiv(int64_t{dy} * zy, 100)));
        scaling_ = 100;
    }
    const CMomPoint256 centre(view.longitude, view.latitude);
    const QPoint c = globalOfLometric(centre.GetLometricX(realScale_), centre.GetLometricY(realScale_));
    const int w = std::max(0, view.size.width()), h = std::max(0, view.size.height());
    view_ = QRect(c.x() - w / 2, c.y() - h / 2, w, h);
}

QPoint PixelFrame::globalOfLometric(int32_t x, int32_t y) const {
    return QPoint(MulDiv64(x, static_cast<int32_t>(unitsX()), kLometricPerInch),
                  MulDiv64(-y, static_cast<int32_t>(unitsY()), kLometricPerInch));
}

void PixelFrame::lometricOfGlobal(QPoint g, int32_t& x, int32_t& y) const {
    x = static_cast<int32_t>(roundedDiv(int64_t{g.x()} * kLometricPerInch, unitsX()));
    y = static_cast<int32_t>(-roundedDiv(int64_t{g.y()} * kLometricPerInch, unitsY()));
}

QPoint PixelFrame::pixelOfPosition(int32_t longitude, int32_t latitude) const {
    const CMomPoint256 p(longitude, latitude);
    return globalOfLometric(p.GetLometricX(realScale_), p.GetLometricY(realScale_)) - view_.topLeft();
}

void PixelFrame::positionOfPixel(QPoint pixel, int32_t& longitude, int32_t& latitude) const {
    int32_t x = 0, y = 0;
    lometricOfGlobal(pixel + view_.topLeft(), x, y);
    const CMomLometricPoint p(x, y);
    longitude = p.Get256X(realScale_);
    latitude = p.Get256Y(realScale_);
}

void PixelFrame::apply(CMomGraphic& graphic, QPoint origin) const {
    graphic.SetMapMode(2);
    graphic.SetResolution(resX_, resY_);
    graphic.SetScalingFactor({scaling_, scaling_});
    graphic.SetWindowOrg({0, 0});
    graphic.SetViewportOrg({-origin.x(), -origin.y()});
}

}  // namespace chartview::draw
