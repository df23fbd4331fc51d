#include "devsync/app/navi_mark_icons.h"

#include "geostore/spot_symbols.h"
#include "platform/art/art.h"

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
    // Hues spread by a step coprime to 360 so that neighbouring marks differ clearly; home is green.
    const QColor colour =
        mark == kNaviHomeMark ? QColor(0, 120, 60) : QColor::fromHsv((mark * 97) % 360, 200, 40 + (mark % 4) * 50);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(box);
    // The mark's symbol in white where it can be told apart; the lists' small marks are their colour.
    if (size >= kNaviMarkSymbolMinSize) {
        const int side = size * 5 / 8;
        p.drawImage((size - side) / 2, (size - side) / 2,
                    art::symbol(geostore::kNaviMarkSymbols[static_cast<std::size_t>(mark)], side, Qt::white));
    }
    return image;
}

namespace {

// The silhouettes the 3-D marks are drawn as, one per kind of landmark.
enum class Landmark { None, Stadium, Tower, Dome, Building, Wheel, Fish, Bridge, Church, Pagoda, Temple, Animal,
                      Castle, Gate, Lighthouse, Twin, Rocket };

// The kind of each 3-D mark, in the order of the device's list.
constexpr Landmark kLandmarks[kNavi3dMarkCount] = {
    Landmark::None,     Landmark::Stadium,  Landmark::Tower,    Landmark::Tower,    Landmark::Tower,
    Landmark::Dome,     Landmark::Building, Landmark::Building, Landmark::Building, Landmark::Building,
    Landmark::Building, Landmark::Building, Landmark::Wheel,    Landmark::Fish,     Landmark::Bridge,
    Landmark::Bridge,   Landmark::Church,   Landmark::Church,   Landmark::Pagoda,   Landmark::Temple,
    Landmark::Temple,   Landmark::Temple,   Landmark::Animal,   Landmark::Castle,   Landmark::Gate,
    Landmark::Lighthouse, Landmark::Twin,   Landmark::Stadium,  Landmark::Building, Landmark::Dome,
    Landmark::Temple,   Landmark::Tower,    Landmark::Building, Landmark::Pagoda,   Landmark::Rocket,
};

void roof(QPainter& p, qreal left, qreal right, qreal base, qreal height) {
    QPainterPath path;
    path.moveTo(left, base);
    path.lineTo((left + right) / 2, base - height);
    path.lineTo(right, base);
    path.closeSubpath();
    p.drawPath(path);
}

// Draws the landmark on an 80 by 80 grid; `variant` (the mark's number) varies proportions within
// a kind.
void drawLandmark(QPainter& p, Landmark kind, int variant) {
    const qreal v = variant % 5;
    switch (kind) {
    case Landmark::None: break;
    case Landmark::Stadium:
        p.drawEllipse(QRectF(6, 38, 68, 30 + v));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(18, 44, 44, 14));
        break;
    case Landmark::Tower:
        roof(p, 26 - v, 54 + v, 76, 60);
        p.drawRect(QRectF(30, 26 + 2 * v, 20, 8));
        p.drawRect(QRectF(38, 2, 4, 20));
        break;
    case Landmark::Dome:
        p.drawChord(QRectF(10, 24 + v, 60, 60), 0, 180 * 16);
        p.drawRect(QRectF(10, 54 + v / 2, 60, 22 - v / 2));
        break;
    case Landmark::Building: {
        const qreal width = 24 + 4 * v;
        const qreal top = 8 + 6 * v;
        p.drawRect(QRectF(40 - width / 2, top, width, 76 - top));
        p.setBrush(Qt::white);
        for (qreal y = top + 6; y < 68; y += 12) p.drawRect(QRectF(40 - width / 2 + 5, y, width - 10, 4));
        break;
    }
    case Landmark::Wheel:
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(12, 6, 56, 56));
        for (int i = 0; i < 4; ++i) {
            p.save();
            p.translate(40, 34);
            p.rotate(45.0 * i);
            p.drawLine(QPointF(-28, 0), QPointF(28, 0));
            p.restore();
        }
        p.drawLine(QPointF(40, 34), QPointF(26, 76));
        p.drawLine(QPointF(40, 34), QPointF(54, 76));
        break;
    case Landmark::Fish: {
        p.drawEllipse(QRectF(10, 26, 46, 28));
        QPainterPath tail;
        tail.moveTo(52, 40);
        tail.lineTo(74, 24);
        tail.lineTo(74, 56);
        tail.closeSubpath();
        p.drawPath(tail);
        break;
    }
    case Landmark::Bridge:
        p.drawRect(QRectF(2, 50, 76, 8));
        p.drawRect(QRectF(16, 20 + v, 6, 56 - v));
        p.drawRect(QRectF(58, 20 + v, 6, 56 - v));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(19, 20 + v, 42, 50), 180 * 16, 180 * 16);
        break;
    case Landmark::Church:
        p.drawRect(QRectF(22, 40, 36, 36));
        roof(p, 18, 62, 40, 20);
        p.drawRect(QRectF(38, 2, 4, 18));
        p.drawRect(QRectF(32, 8, 16, 4));
        break;
    case Landmark::Pagoda:
        for (int i = 0; i < 5; ++i) {
            const qreal half = 30 - 4 * i;
            roof(p, 40 - half, 40 + half, 76 - 13 * i, 10);
        }
        p.drawRect(QRectF(38, 2, 4, 12));
        break;
    case Landmark::Temple:
        p.drawRect(QRectF(18, 48, 44, 28));
        roof(p, 4 - v, 76 + v, 50, 22 + v);
        break;
    case Landmark::Animal:
        p.drawEllipse(QRectF(16, 24, 46, 34));
        p.drawEllipse(QRectF(6, 20, 22, 22));
        p.drawRect(QRectF(6, 36, 6, 26));
        for (qreal x : {22.0, 32.0, 46.0, 54.0}) p.drawRect(QRectF(x, 52, 6, 22));
        break;
    case Landmark::Castle:
        p.drawRect(QRectF(14, 56, 52, 20));
        roof(p, 10, 70, 58, 12);
        p.drawRect(QRectF(22, 34, 36, 14));
        roof(p, 18, 62, 36, 12);
        p.drawRect(QRectF(30, 14, 20, 12));
        roof(p, 26, 54, 16, 12);
        break;
    case Landmark::Gate:
        p.drawRect(QRectF(4, 10, 72, 7));
        p.drawRect(QRectF(12, 24, 56, 5));
        p.drawRect(QRectF(18, 17, 7, 59));
        p.drawRect(QRectF(55, 17, 7, 59));
        break;
    case Landmark::Lighthouse: {
        QPainterPath body;
        body.moveTo(28, 76);
        body.lineTo(34, 20);
        body.lineTo(46, 20);
        body.lineTo(52, 76);
        body.closeSubpath();
        p.drawPath(body);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(31, 40, 18, 8));
        p.drawRect(QRectF(29, 60, 22, 8));
        p.setBrush(QColor(250, 210, 0));
        p.drawRect(QRectF(32, 8, 16, 12));
        break;
    }
    case Landmark::Twin:
        p.drawRect(QRectF(12, 10, 22, 66));
        p.drawRect(QRectF(46, 10, 22, 66));
        p.drawRect(QRectF(34, 40, 12, 6));
        break;
    case Landmark::Rocket: {
        QPainterPath body;
        body.moveTo(40, 2);
        body.cubicTo(56, 18, 52, 50, 50, 66);
        body.lineTo(30, 66);
        body.cubicTo(28, 50, 24, 18, 40, 2);
        p.drawPath(body);
        roof(p, 18, 36, 76, 20);
        roof(p, 44, 62, 76, 20);
        break;
    }
    }
}

}  // namespace

QImage Navi3dMarkImage(int mark3d, int size) {
    if (mark3d < 0 || mark3d >= kNavi3dMarkCount) mark3d = 0;
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 80.0, size / 80.0);
    if (mark3d == 0) {
        // No 3-D mark: a grey frame struck through.
        p.setPen(QPen(QColor(150, 150, 150), 3));
        p.drawRect(QRectF(8, 8, 64, 64));
        p.drawLine(QPointF(8, 72), QPointF(72, 8));
        return image;
    }
    // Every 3-D mark has a hue of its own (the step is coprime to 360); the kinds tell them apart
    // at a glance.
    const QColor colour = QColor::fromHsv((mark3d * 97) % 360, 190, 150 + (mark3d % 3) * 40);
    p.setPen(QPen(colour.darker(160), 2));
    p.setBrush(colour);
    drawLandmark(p, kLandmarks[mark3d], mark3d);
    return image;
}

QImage WhiteToTransparent(const QImage& image) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xFFFFFFu) == 0xFFFFFFu) line[x] = 0;
    }
    return out;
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

QImage DatabasePageImage(DatabasePagePicture kind) {
    const char* name = kind == DatabasePagePicture::Points   ? "database-points"
                       : kind == DatabasePagePicture::Routes ? "database-routes"
                       : kind == DatabasePagePicture::Tracks ? "database-tracks"
                                                             : "database-camera";
    return art::picture(name, kDatabasePictureWidth, kDatabasePictureHeight);
}

DatabasePagePicture DatabasePictureOfBitmap(int bitmap) {
    switch (bitmap) {
    case kDatabaseBitmapPoints: return DatabasePagePicture::Points;
    case kDatabaseBitmapRoutes: return DatabasePagePicture::Routes;
    default: return DatabasePagePicture::Tracks;
    }
}

}  // namespace devsync
