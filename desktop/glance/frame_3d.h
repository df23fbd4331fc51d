#pragma once
// The 3-D rectangle of the bar's frames: four one-pixel edges, top and left in one colour (the
// corner pixels top right and bottom left excluded), right and bottom in the other.
#include <QColor>
#include <QPainter>
#include <QRect>

namespace glance {

inline void Draw3dRect(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    const int x = r.x(), y = r.y(), cx = r.width(), cy = r.height();
    if (cx <= 0 || cy <= 0)
        return;
    p.fillRect(x, y, cx - 1, 1, topLeft);
    p.fillRect(x, y, 1, cy - 1, topLeft);
    p.fillRect(x + cx - 1, y, 1, cy, bottomRight);
    p.fillRect(x, y + cy - 1, cx, 1, bottomRight);
}

}  // namespace glance
