/*
 * Composes the finished picture of a view: drawPicture lets the renderer fill the image, hands it
 * to the spot painter, then lays the centre cursor and the scale gauge on top. Ground lengths are
 * measured through PixelFrame, the same placement the spot painter receives. The gauge and
 * AtRealScale both start from that measurement, one to size its bar, the other to correct the zoom
 * for paper. Apart from the picture and the painter passed in, no state is kept between calls.
 */
#include "chartview/control/draw/overlay.h"

#include "chartview/control/draw/pixel_frame.h"
#include "geostore/geometry/tk_point.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QPen>

#include <algorithm>
#include <cmath>

namespace chartview::draw {
namespace {

// HIMETRIC has 2540 units to the inch and zoom is in percent, hence the divisor 254000; adding
// half of it rounds to the nearest pixel. 3000 units at 96 dpi and zoom 100 give 113. The 64-bit
// product keeps large sizes from overflowing.
int himetricToPixels(int himetric, int dpi, int zoom) {
    const int64_t v = int64_t{himetric} * (dpi > 0 ? dpi : 96) * (zoom > 0 ? zoom : 100);
    return static_cast<int>((v + 127000) / 254000);
}

// Pixels between the two points a ground length per pixel is measured over: long enough that the
// rounding of each point to the map's units does not count, short enough that the ground is flat.
constexpr int kMeasuredSpan = 1000;

double metresBetween(const PixelFrame& frame, QPoint a, QPoint b) {
    int32_t lonA = 0, latA = 0, lonB = 0, latB = 0;
    frame.positionOfPixel(a, lonA, latA);
    frame.positionOfPixel(b, lonB, latB);
    return CTKPoint256(lonA, latA).GetDistance(CTKPoint256(lonB, latB));
}

}  // namespace

QPointF GroundMetresPerPixel(const MapDrawView& view) {
    const PixelFrame frame(view);
    const QPoint middle = frame.model().middle();
    // Half the span lies on each side of the middle, so the points may fall outside a small view.
    const QPoint across(kMeasuredSpan / 2, 0), along(0, kMeasuredSpan / 2);
    return QPointF(metresBetween(frame, middle - across, middle + across) / kMeasuredSpan,
                   metresBetween(frame, middle - along, middle + along) / kMeasuredSpan);
}

MapDrawView AtRealScale(const MapDrawView& view) {
    if (view.realScale <= 0) return view;
    MapDrawView out = view;
    const QPointF drawn = GroundMetresPerPixel(view);
    // A zoom grows the map: the ground a pixel stands for shrinks by as much.
    const auto zoomFor = [&](double metresPerPixel, int dpi, int zoom) {
        const double paper = view.realScale * 0.0254 / (dpi > 0 ? dpi : 96);  // metres of ground a dot of paper stands for
        // Written as negations so that NaN fails too; the axis then keeps its zoom.
        if (!(metresPerPixel > 0) || !(paper > 0)) return zoom;
        // At 1/3125 and 96 dpi a dot of paper stands for 0.827 m; if a pixel drawn at zoom 100
        // covers 1.24 m, the zoom becomes 150.
        const double wanted = (zoom > 0 ? zoom : 100) * metresPerPixel / paper;
        // The lower bound matters: a zoom of 0 would be read as 100 elsewhere here.
        return static_cast<int>(std::clamp<double>(std::lround(wanted), 1, 1 << 20));
    };
    out.zoomX = zoomFor(drawn.x(), view.dpiX, view.zoomX);
    out.zoomY = zoomFor(drawn.y(), view.dpiY, view.zoomY);
    return out;
}

void drawCentreCursor(QPainter& painter, const MapDrawView& view) {
    // At least 3 pixels, so that the circle's radius of a third never becomes 0.
    const int w = std::max(3, himetricToPixels(view.cursorWidth, view.dpiX, view.zoomX));
    const int h = std::max(3, himetricToPixels(view.cursorHeight, view.dpiY, view.zoomY));
    const QPoint c(view.size.width() / 2, view.size.height() / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A light edge under a dark line keeps the cursor visible on any map colour.
    const QColor edge = view.invertColors ? Qt::black : Qt::white;
    const QColor line = view.invertColors ? Qt::white : Qt::black;
    // The wide edge must come first, or it would cover the thin line.
    for (const auto& [colour, width] : {std::pair{edge, 3}, std::pair{line, 1}}) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(c.x() - w / 2, c.y(), c.x() + w / 2, c.y());
        painter.drawLine(c.x(), c.y() - h / 2, c.x(), c.y() + h / 2);
        if (view.cursorType != 0) painter.drawEllipse(QPoint(c), w / 3, h / 3);
    }
    painter.restore();
}

double ScaleGaugeMetres(double metresPerPixel, int maxPixels) {
    if (!(metresPerPixel > 0) || maxPixels <= 0) return 0;
    const double longest = metresPerPixel * maxPixels;
    if (longest < 1) return 0;
    // The largest power of ten within the length: 140 m gives 100, where 500 and 200 are too long
    // and 100 is taken. Dividing further only matters if floating-point rounding made the power
    // too large, and the small tolerance accepts a step that fits exactly.
    double power = std::pow(10.0, std::floor(std::log10(longest)));
    for (;; power /= 10)
        for (const double step : {5.0, 2.0, 1.0})
            if (step * power <= longest * (1 + 1e-9)) return step * power;
}

QString ScaleGaugeText(double metres) {
    if (metres >= 1000) return QString::number(metres / 1000, 'g', 6) + QStringLiteral(" km");
    return QString::number(metres, 'g', 6) + QStringLiteral(" m");
}

void drawScaleGauge(QPainter& painter, const MapDrawView& view) {
    if (view.size.isEmpty() || view.realScale <= 0) return;
    // Ground metres one device pixel of the map as drawn stands for, east-west.
    const double metresPerPixel = GroundMetresPerPixel(view).x();
    // About 3 cm of paper, never more than a third of the view.
    const int longest = std::min(view.size.width() / 3, himetricToPixels(3000, view.dpiX, view.zoomX));
    const double metres = ScaleGaugeMetres(metresPerPixel, longest);
    // Also covers a ground length per pixel that is not positive, so the division below is sound.
    if (metres <= 0) return;
    const int length = std::max(1, static_cast<int>(std::lround(metres / metresPerPixel)));
    // Margins, ticks, font and pen all derive from this unit, so the gauge keeps its proportions
    // at print resolutions.
    const int unit = std::max(1, himetricToPixels(100, view.dpiY, view.zoomY));  // about 1 mm
    const QString text = ScaleGaugeText(metres);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QFont font = painter.font();
    font.setPixelSize(std::max(8, 3 * unit));
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int margin = 2 * unit;
    const int tick = 2 * unit;
    const int textWidth = metrics.horizontalAdvance(text);
    // Stacked up from the bottom edge: margin, one unit of padding, the ticks, the text and the
    // remaining padding.
    const QRect backing(margin, view.size.height() - margin - tick - metrics.height() - 2 * unit,
                        std::max(length, textWidth) + 2 * unit, tick + metrics.height() + 2 * unit);
    const QColor light = view.invertColors ? Qt::black : Qt::white;
    const QColor dark = view.invertColors ? Qt::white : Qt::black;
    QColor back = light;
    back.setAlpha(200);
    painter.fillRect(backing, back);
    const int left = backing.left() + unit;
    const int base = backing.bottom() - unit;
    painter.setPen(QPen(dark, std::max(1, unit / 2 + 1), Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(left, base, left + length, base);
    painter.drawLine(left, base, left, base - tick);
    painter.drawLine(left + length, base, left + length, base - tick);
    painter.drawText(QRect(left, backing.top() + unit / 2, backing.width() - 2 * unit, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

bool drawPicture(MapRenderer& renderer, const MapDrawView& view, const SpotPainter& spots, QImage& picture,
                 const Proceed& proceed) {
    // Calling an empty std::function throws, so a missing callback becomes one that never stops.
    const Proceed go = proceed ? proceed : Proceed([] { return true; });
    if (!renderer.drawMap(view, picture, go)) return false;
    QPainter painter(&picture);
    if (spots) {
        const PixelFrame frame(view);
        spots(painter, frame, go);
        // The spot painter returns nothing, so asking again is how an early stop is noticed.
        if (!go()) return false;
    }
    if (view.cursor) drawCentreCursor(painter, view);
    if (view.scaleGauge) drawScaleGauge(painter, view);
    return true;
}

}  // namespace chartview::draw
