/*
 * Draws the pictures that the lists, pickers and database pages show, each as a fresh QImage with
 * no state kept between calls. The two mark functions force the number into range, build the art
 * library's drawing name from it and paint that drawing on a white square. A picker then passes
 * the result through WhiteToTransparent so that its own background shows. The picture flag is
 * painted here from plain rectangles, and the database page's picture is a library drawing whose
 * arrow is painted over for an export.
 */
#include "devsync/app/navi_mark_icons.h"

#include "platform/art/art.h"

#include <QPainter>

#include <cstdio>
#include <string>

namespace devsync {

namespace {

// A drawing of DevSync's area at the size, on white as the device's bitmaps are.
QImage onWhite(const std::string& name, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.drawImage(0, 0, art::picture(name, size, size));
    return image;
}

// Pads the number to two digits, so "mark" and 7 give "devsync/mark-07". The longest name formed
// here, "devsync/3d-mark-34", fits the buffer easily.
std::string numbered(const char* family, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "devsync/%s-%02d", family, n);
    return name;
}

}  // namespace

QImage NaviMarkImage(int mark, int size) {
    if (mark < 0 || mark >= kNaviMarkCount) mark = 0;
    return onWhite(numbered("mark", mark), size);
}

QImage Navi3dMarkImage(int mark3d, int size) {
    if (mark3d < 0 || mark3d >= kNavi3dMarkCount) mark3d = 0;
    return onWhite(numbered("3d-mark", mark3d), size);
}

QImage WhiteToTransparent(const QImage& image) {
    // Format_ARGB32 gives one QRgb per pixel, which the cast of the scan line below relies on. The
    // test there ignores alpha and takes pure white only: 0xFEFEFE stays, while white inside a
    // drawing goes transparent too.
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
    // At size 12 the frame is x 1, y 2, 9 wide and 7 high. The lower band then starts at the
    // centre row 5 and is 7 / 2 + 1 = 4 rows high, ending on the frame's last row, 8.
    const QRect frame(1, 2, size - 3, size - 5);
    if (hasPicture) {
        p.fillRect(frame, QColor(90, 160, 230));
        p.fillRect(QRect(frame.left(), frame.center().y(), frame.width(), frame.height() / 2 + 1), QColor(60, 150, 60));
    }
    // The outline comes last so that the fills do not cover its left and top edges.
    p.drawRect(frame);
    return image;
}

QImage DatabasePageImage(DatabasePagePicture kind, bool toMedium) {
    const char* name = kind == DatabasePagePicture::Points   ? "database-points"
                       : kind == DatabasePagePicture::Routes ? "database-routes"
                       : kind == DatabasePagePicture::Tracks ? "database-tracks"
                                                             : "database-camera";
    QImage image = art::picture(name, kDatabasePictureWidth, kDatabasePictureHeight);
    // A null image goes back as it is, because a QPainter cannot paint on one.
    if (!toMedium || image.isNull()) return image;
    // The arrow between the medium and the database (x 53 to 67, y 74 to 87 of the 120 x 160
    // drawing) turned round: over the drawing's background, the same arrow pointing up.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The patch reaches past the arrow on every side, so the 3.5 wide pen with its round caps
    // stays within the cleared area.
    p.fillRect(QRectF(50, 71, 20, 19), QColor(0xec, 0xf2, 0xfa));
    p.setPen(QPen(QColor(0x28, 0x78, 0x3c), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(60, 87), QPointF(60, 75));
    p.drawPolyline(QPolygonF{QPointF(53, 81), QPointF(60, 74), QPointF(67, 81)});
    return image;
}

DatabasePagePicture DatabasePictureOfBitmap(int bitmap) {
    switch (bitmap) {
    case kDatabaseBitmapPoints: return DatabasePagePicture::Points;
    case kDatabaseBitmapRoutes: return DatabasePagePicture::Routes;
    default: return DatabasePagePicture::Tracks;
    }
}

}  // namespace devsync
