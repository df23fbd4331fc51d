/*
 * Paints the pictures in memory from coloured boxes and glyph text, so no image files are needed.
 * box() makes one labelled square, which serves as an icon or as an end point of the animation
 * frames. The results are pixmaps, so a QApplication must exist before they are asked for.
 */
#include "installers/contentsetup/placeholder_art.h"

#include "platform/com/gui/placeholder_glyphs.h"

#include <QPainter>

#include <string_view>

namespace contentsetup {

namespace {

QImage box(int size, QColor fill, std::string_view text) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The painter's scope ends before the glyphs are written, as they go straight into the
        // image. The half-pixel inset keeps the one-pixel outline inside the picture.
        QPainter p(&image);
        p.setPen(fill.darker(160));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), 2, 2);
    }
    const int width = com::glyphTextWidth(text);
    com::drawGlyphText(image, QPoint((size - width) / 2 + 1, (size - com::Glyph::kHeight) / 2), text, qRgb(255, 255, 255));
    return image;
}

constexpr int kAnimationWidth = 200;
constexpr int kAnimationHeight = 40;

// Two labelled boxes with a sheet travelling from the left one to the right one.
QPixmap travelFrame(int frame, std::string_view from, QColor fromColor, std::string_view to, QColor toColor) {
    QImage image(kAnimationWidth, kAnimationHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QImage left = box(32, fromColor, from);
    const QImage right = box(32, toColor, to);
    {
        QPainter p(&image);
        p.drawImage(4, 4, left);
        p.drawImage(kAnimationWidth - 36, 4, right);
        // The span is 200 - 36 - 40 - 16 = 108. Frame 0 puts the sheet at x = 40, frame 1 at 40 +
        // 108 / 7 = 55 and frame 7 at 148, where its 14 pixels end just short of the right box at
        // 164. Frame 8 starts over at 40.
        const int span = kAnimationWidth - 36 - 40 - 16;
        const int x = 40 + span * (frame % kAnimationFrames) / (kAnimationFrames - 1);
        p.setPen(QColor(90, 90, 90));
        p.setBrush(QColor(250, 250, 240));
        p.drawRect(x, 10, 14, 18);
        for (int line = 0; line < 3; ++line) p.drawLine(x + 3, 15 + line * 4, x + 11, 15 + line * 4);
    }
    return QPixmap::fromImage(image);
}

}  // namespace

QIcon ProgramIcon() { return QIcon(QPixmap::fromImage(box(32, QColor(0, 120, 170), "CS"))); }

QIcon GenreImage() { return QIcon(QPixmap::fromImage(box(16, QColor(30, 140, 80), "G"))); }

QPixmap CopyAnimationFrame(int frame) {
    return travelFrame(frame, "CD", QColor(140, 60, 170), "HD", QColor(0, 110, 180));
}

QPixmap RemoveAnimationFrame(int frame) {
    return travelFrame(frame, "HD", QColor(0, 110, 180), "X", QColor(190, 40, 40));
}

}  // namespace contentsetup
