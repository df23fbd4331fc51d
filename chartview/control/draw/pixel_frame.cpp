/*
 * Builds the pixel model from a drawing view and passes its resolution, scaling and origins on to
 * a graphic context.
 */
#include "chartview/control/draw/pixel_frame.h"

#include "geostore/drawing/mom_graphic.h"

namespace chartview::draw {

PixelFrame::PixelFrame(const MapDrawView& view)
    : model_(view.longitude, view.latitude, view.realScale, view.size, view.dpiX, view.dpiY, view.zoomX,
             view.zoomY) {}

void PixelFrame::apply(CMomGraphic& graphic, QPoint origin) const {
    graphic.SetMapMode(2);
    graphic.SetResolution(model_.resolutionX(), model_.resolutionY());
    graphic.SetScalingFactor({model_.scaling(), model_.scaling()});
    graphic.SetWindowOrg({model_.windowOriginX(), model_.windowOriginY()});
    // Negated to shift the origin to device 0, 0: origin 256, 512 sets -256, -512.
    graphic.SetViewportOrg({-origin.x(), -origin.y()});
}

}  // namespace chartview::draw
