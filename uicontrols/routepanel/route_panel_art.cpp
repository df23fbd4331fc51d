/*
 * Paints the small pictures of the route controls in code, each on a transparent pixmap that the
 * caller gets by value.
 */
#include "uicontrols/routepanel/route_panel_art.h"

#include <QFont>
#include <QPainter>

namespace routepanel {

QPixmap positionIcon() {
    QPixmap pixmap(16, 16);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A blue arrowhead pointing down the route, on a white disc.
    p.setPen(QPen(QColor(0, 0, 128), 1));
    p.setBrush(Qt::white);
    // The half-pixel inset lets the 1-pixel outline, centred on the edge, end exactly at 0 and 16.
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 64, 224));
    const QPointF arrow[] = {{3.5, 4.5}, {12.5, 4.5}, {8, 13}};
    p.drawPolygon(arrow, 3);
    return pixmap;
}

QPixmap pointMark(PointMark mark) {
    QPixmap pixmap(16, 15);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (mark == PointMark::Via) {
        p.setPen(QColor(160, 120, 0));
        p.setBrush(QColor(255, 220, 0));
        // Centred at (8, 7.5), the middle of the 16 x 15 picture, like the larger disc below.
        p.drawEllipse(QRectF(5, 4.5, 6, 6));
        return pixmap;
    }
    // A letter in a disc: S on yellow, G on red ringed with yellow.
    p.setPen(QPen(QColor(255, 220, 0), 2));
    // For the start, brush and ring share one yellow, so the disc looks solid.
    p.setBrush(mark == PointMark::Start ? QColor(255, 220, 0) : QColor(220, 30, 30));
    p.drawEllipse(QRectF(1, 0.5, 14, 14));
    QFont font;
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(mark == PointMark::Start ? Qt::black : Qt::white);
    p.drawText(QRect(0, 0, 16, 15), Qt::AlignCenter, mark == PointMark::Start ? QStringLiteral("S") : QStringLiteral("G"));
    return pixmap;
}

}  // namespace routepanel
