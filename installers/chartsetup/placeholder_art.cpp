/*
 * Paints the setup program's icons and pictures in memory with QPainter and the placeholder
 * glyphs, so no image files are loaded here. The list and toolbar icons ask the icon theme first
 * and fall back to a coloured box with glyph text. The welcome picture and the busy frames share
 * two shape helpers that place everything in proportion to a rectangle or a size. No state passes
 * between calls, so the same arguments draw the same shapes. The icons go through QPixmap, which
 * needs a running GUI application.
 */
#include "installers/chartsetup/placeholder_art.h"

#include "installers/chartsetup/chartsetup_ids.h"
#include "platform/art/art.h"
#include "platform/com/gui/placeholder_glyphs.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

#include <string>

namespace chartsetup {

namespace {

// The half-pixel inset puts the one-pixel outline on whole pixels: for size 16 the rectangle runs
// from 0.5 to 15.5.
QIcon boxWithText(int size, QColor fill, std::string_view text) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The inner block ends this painter before the glyph code writes to the same image.
        QPainter p(&image);
        p.setPen(fill.darker(160));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), 2, 2);
    }
    const int width = com::glyphTextWidth(text);
    com::drawGlyphText(image, QPoint((size - width) / 2 + 1, (size - com::Glyph::kHeight) / 2), text, qRgb(255, 255, 255));
    return QIcon(QPixmap::fromImage(image));
}

// The icon theme's picture of a standard name in the colour; the box with the text without it.
QIcon themedOrBox(const char* name, int size, QColor colour, std::string_view text) {
    const QImage themed = art::themeIcon(name, size, colour);
    return themed.isNull() ? boxWithText(size, colour, text) : QIcon(QPixmap::fromImage(themed));
}

}  // namespace

QIcon DriveTypeImage(int image) {
    // Unknown, (none), removable, fixed, network, CD-ROM, RAM disk, no map data.
    static const QColor colors[] = {QColor(128, 128, 128), QColor(128, 128, 128), QColor(200, 120, 0),
                                    QColor(0, 110, 180),   QColor(0, 140, 70),    QColor(140, 60, 170),
                                    QColor(180, 150, 0),   QColor(190, 40, 40)};
    static const char* const names[] = {"dialog-question", "action-unavailable", "drive-removable-media",
                                        "drive-harddisk",  "network-server",     "media-optical",
                                        "media-flash",     "dialog-warning"};
    // Clamped before both lookups and the fallback text, so 9 gives the picture, colour and digit
    // of 0. The two tables run in parallel and need an entry for each index up to this limit.
    if (image < 0 || image > 7) image = 0;
    // The temporary string outlives the whole call, so the view passed down stays valid.
    return themedOrBox(names[image], 16, colors[image], std::to_string(image));
}

QIcon ToolImage(int commandId) {
    switch (commandId) {
    case kIdAdd: return themedOrBox("list-add", 24, QColor(0, 140, 70), "ADD");
    case kIdRemove: return themedOrBox("list-remove", 24, QColor(190, 40, 40), "DEL");
    case kIdInstall: return themedOrBox("system-software-install", 24, QColor(0, 110, 180), "INS");
    case kIdUp: return themedOrBox("go-up", 24, QColor(90, 90, 90), "UP");
    case kIdDown: return themedOrBox("go-down", 24, QColor(90, 90, 90), "DN");
    case kIdHelp: return themedOrBox("help-browser", 24, QColor(200, 120, 0), "H");
    default: return boxWithText(24, QColor(128, 128, 128), "");
    }
}

namespace {

// A disc at the left and a disk at the right of a box, scaled to its height.
void drawDiscAndDisk(QPainter& p, const QRectF& box) {
    // Both shapes are sized by the height alone; the width only sets the gap. In a 160 x 48 box r
    // is 14.4, the disc spans x 4.8 to 33.6 and the disk 126.4 to 155.2. A box narrower than 1.4
    // times its height makes them overlap.
    const qreal r = box.height() * 0.3;
    const QPointF disc(box.left() + r + box.height() * 0.1, box.center().y());
    p.setPen(QPen(QColor(90, 90, 110), 1));
    p.setBrush(QColor(200, 205, 220));
    p.drawEllipse(disc, r, r);
    p.setBrush(QColor(250, 250, 255));
    p.drawEllipse(disc, r * 0.25, r * 0.25);
    const QRectF disk(box.right() - box.height() * 0.1 - 2 * r, box.center().y() - r * 0.8, 2 * r, 1.6 * r);
    p.setBrush(QColor(120, 130, 150));
    p.drawRoundedRect(disk, r * 0.15, r * 0.15);
    p.setBrush(QColor(80, 200, 90));
    p.drawEllipse(QPointF(disk.right() - r * 0.3, disk.bottom() - r * 0.3), r * 0.1, r * 0.1);
}

// The point is the sheet's centre, and its height is 0.7 of its width.
void drawSheet(QPainter& p, const QPointF& at, qreal size) {
    p.setPen(QPen(QColor(40, 90, 40), 1));
    p.setBrush(QColor(230, 245, 200));
    p.drawRect(QRectF(at.x() - size / 2, at.y() - size * 0.35, size, size * 0.7));
    p.setPen(QPen(QColor(60, 120, 200), 1));
    p.drawLine(QPointF(at.x() - size / 2, at.y()), QPointF(at.x() + size / 2, at.y() - size * 0.2));
}

}  // namespace

QImage WelcomePicture(QSize size) {
    // Each side is raised to at least 64, so the result can be larger than asked and an empty or
    // invalid size still gives an image to paint on.
    QImage image(size.expandedTo(QSize(64, 64)), QImage::Format_RGB32);
    image.fill(QColor(24, 60, 110));
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF band(0, image.height() * 0.25, image.width(), image.height() * 0.4);
        drawDiscAndDisk(p, band);
        // The sheets sit at the quarter points of the band; i % 2 lifts the first and third,
        // leaving the middle one on the centre line.
        for (int i = 1; i <= 3; ++i)
            drawSheet(p, QPointF(band.left() + band.width() * i / 4.0, band.center().y() - band.height() * 0.15 * (i % 2)),
                      band.height() * 0.25);
    }
    // The letters, as large as the picture allows in whole pixels.
    const std::string_view text = "MAP INSTALL";
    // Whole division keeps the glyph pixels square: a text 66 pixels wide in a picture of 320
    // gives 320 / 70 = 4. The lower limit of 1 keeps the letters from vanishing in a narrow
    // picture.
    const int scale = std::max(1, image.width() / (com::glyphTextWidth(text) + 4));
    QImage letters(com::glyphTextWidth(text), com::Glyph::kHeight, QImage::Format_RGB32);
    // The same blue as the picture's background, so the pasted block of letters shows no edge.
    letters.fill(QColor(24, 60, 110));
    com::drawGlyphText(letters, QPoint(0, 0), text, qRgb(255, 255, 255));
    QPainter p(&image);
    const QImage big = letters.scaled(letters.size() * scale);
    p.drawImage(QPoint((image.width() - big.width()) / 2, static_cast<int>(image.height() * 0.75)), big);
    return image;
}

QImage BusyFrame(int frame) {
    QImage image(160, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, image.width(), image.height());
    drawDiscAndDisk(p, box);
    // The second modulo brings negative frames into range: -1 becomes 7, and 8 becomes 0.
    const int step = ((frame % kBusyFrames) + kBusyFrames) % kBusyFrames;
    // The sheet's centre travels from x 48 to x 112. Dividing by kBusyFrames - 1 lets the last
    // frame reach the end, so there must be at least two frames. The sine lifts the sheet by up to
    // about 6 pixels midway and is back near zero at step 7.
    const qreal from = box.height(), to = box.width() - box.height();
    drawSheet(p, QPointF(from + (to - from) * step / (kBusyFrames - 1), box.center().y() - 6 * std::sin(step * 0.45)),
              box.height() * 0.35);
    return image;
}

}  // namespace chartsetup
