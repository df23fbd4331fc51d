#include "chartview/control/draw/overlay.h"

#include <QtGui/QPainter>
#include <QtGui/QPen>

#include <algorithm>

namespace chartview::draw {
namespace {

int himetricToPixels(int himetric, int dpi, int zoom) {
    const int64_t v = int64_t{himetric} * (dpi > 0 ? dpi : 96) * (zoom > 0 ? zoom : 100);
    return static_cast<int>((v + 127000) / 254000);
}

}  // namespace

void drawCentreCursor(QPainter& painter, const MapDrawView& view) {
    const int w = std::max(3, himetricToPixels(view.cursorWidth, view.dpiX, view.zoomX));
    const int h = std::max(3, himetricToPixels(view.cursorHeight, view.dpiY, view.zoomY));
    const QPoint c(view.size.width() / 2, view.size.height() / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A light edge under a dark line keeps the cursor visible on any map colour.
    const QColor edge = view.invertColors ? Qt::black : Qt::white;
    const QColor line = view.invertColors ? Qt::white : Qt::black;
    for (const auto& [colour, width] : {std::pair{edge, 3}, std::pair{line, 1}}) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(c.x() - w / 2, c.y(), c.x() + w / 2, c.y());
        painter.drawLine(c.x(), c.y() - h / 2, c.x(), c.y() + h / 2);
        if (view.cursorType != 0) painter.drawEllipse(QPoint(c), w / 3, h / 3);
    }
    painter.restore();
}

bool drawPicture(MapRenderer& renderer, const MapDrawView& view, const SpotPainter& spots, QImage& picture,
                 const Proceed& proceed) {
    const Proceed go = proceed ? proceed : Proceed([] { return true; });
    if (!renderer.drawMap(view, picture, go)) return false;
    QPainter painter(&picture);
    if (spots) {
        const PixelFrame frame(view);
        spots(painter, frame, go);
        if (!go()) return false;
    }
    if (view.cursor) drawCentreCursor(painter, view);
    return true;
}

}  // namespace chartview::draw
