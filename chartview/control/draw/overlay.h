#pragma once
// The whole picture of a view: the map from the renderer, the spots over it (painted by whoever
// keeps them) and the centre cursor on top.
#include "chartview/control/draw/map_renderer.h"

#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <functional>

class QPainter;

namespace chartview::draw {

// Paints the spots into the view's picture; may stop early when `proceed` answers false.
using SpotPainter = std::function<void(QPainter& painter, const PixelFrame& frame, const Proceed& proceed)>;

// False (the picture incomplete) when `proceed` stopped it.
bool drawPicture(MapRenderer& renderer, const MapDrawView& view, const SpotPainter& spots, QImage& picture,
                 const Proceed& proceed = {});

// Cursor shapes: 0 a cross; any other shape a cross in a circle. The size is in HIMETRIC at the
// view's resolution and zoom.
void drawCentreCursor(QPainter& painter, const MapDrawView& view);

// Ground metres one device pixel of the view stands for at its centre, east-west (x) and
// north-south (y): the map's own placement of positions (its pixel model at the view's scale,
// resolution and zoom) measured with the ground distance spots and routes are measured with. The
// model frame is not true to the real scale, nor the same across as along, so a gauge or a print
// must go by this and not by the real scale alone.
QPointF GroundMetresPerPixel(const MapDrawView& view);
// The view as printed: its zoom per axis set so that at the centre one unit of paper stands for
// the real scale's units of ground (1/3125: 1 mm of paper for 3.125 m), in both directions. Only
// the zoom changes; a view without a real scale or resolution is given back as it came.
MapDrawView AtRealScale(const MapDrawView& view);

// The ground length a scale gauge shows: the longest of 1, 2 or 5 times a power of ten metres
// whose bar is at most `maxPixels` long at `metresPerPixel`; 0 when not even a metre fits.
double ScaleGaugeMetres(double metresPerPixel, int maxPixels);
// Its label: "500 m", "2 km".
QString ScaleGaugeText(double metres);
// The gauge of the view's scale in its lower left corner: a bar with end ticks over a light
// backing, and its length in metres or kilometres. The bar covers that much ground east-west on
// the map as drawn (GroundMetresPerPixel), on screen and on paper alike.
void drawScaleGauge(QPainter& painter, const MapDrawView& view);

}  // namespace chartview::draw
