#include "devsync/app/navi_mark_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace devsync {

QImage NaviMarkImage(int mark, int size) {
    if (mark < 0 || mark >= kNaviMarkCount) mark = 0;
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0.5, 0.5, size - 1.0, size - 1.0);
    if (mark >= kNaviFirstAvoidMark) {
        // The five avoid points differ in the cross's shade.
        p.setPen(QPen(QColor::fromHsv(0, 255, 255 - (mark - kNaviFirstAvoidMark) * 30), std::max(1.0, size / 6.0)));
        p.drawLine(box.topLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomLeft());
        return image;
    }
    if (mark == kNaviHomeMark) {
        QPainterPath house;
        house.moveTo(box.center().x(), box.top());
        house.lineTo(box.right(), box.center().y());
        house.lineTo(box.right(), box.bottom());
        house.lineTo(box.left(), box.bottom());
        house.lineTo(box.left(), box.center().y());
        house.closeSubpath();
        p.fillPath(house, QColor(0, 120, 60));
        return image;
    }
    // Hues spread by a step coprime to 360 so that neighbouring marks differ clearly.
    const QColor colour = QColor::fromHsv((mark * 97) % 360, 200, 40 + (mark % 4) * 50);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(box);
    return image;
}

QImage NaviPictureFlagImage(bool hasPicture, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QColor(64, 64, 64));
    const QRect frame(1, 2, size - 3, size - 5);
    if (hasPicture) {
        p.fillRect(frame, QColor(90, 160, 230));
        p.fillRect(QRect(frame.left(), frame.center().y(), frame.width(), frame.height() / 2 + 1), QColor(60, 150, 60));
    }
    p.drawRect(frame);
    return image;
}

}  // namespace devsync
