#include "navpilot/pages/navigation/navigation_icons.h"

#include <QImage>
#include <QPainter>
#include <QPolygon>

namespace navpilot {

namespace {

QImage makeArrow(bool up) {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const QPolygon arrow = up ? QPolygon({QPoint(16, 3), QPoint(28, 21), QPoint(4, 21)})
                                  : QPolygon({QPoint(4, 3), QPoint(28, 3), QPoint(16, 21)});
        painter.drawPolygon(arrow);
    }
    return image;
}

}  // namespace

const QImage* NavigationIcon(int32_t id) {
    static const QImage down = makeArrow(false);
    static const QImage up = makeArrow(true);
    if (id == kScrollDownIcon) return &down;
    if (id == kScrollUpIcon) return &up;
    return nullptr;
}

}  // namespace navpilot
