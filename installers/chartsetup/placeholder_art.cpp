#include "installers/chartsetup/placeholder_art.h"

#include "installers/chartsetup/chartsetup_ids.h"
#include "platform/com/gui/placeholder_glyphs.h"

#include <QPainter>
#include <QPixmap>

#include <string>

namespace chartsetup {

namespace {

QIcon boxWithText(int size, QColor fill, std::string_view text) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setPen(fill.darker(160));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), 2, 2);
    }
    const int width = com::glyphTextWidth(text);
    com::drawGlyphText(image, QPoint((size - width) / 2 + 1, (size - com::Glyph::kHeight) / 2), text, qRgb(255, 255, 255));
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace

QIcon DriveTypeImage(int image) {
    // Unknown, (none), removable, fixed, network, CD-ROM, RAM disk, no map data.
    static const QColor colors[] = {QColor(128, 128, 128), QColor(128, 128, 128), QColor(200, 120, 0),
                                    QColor(0, 110, 180),   QColor(0, 140, 70),    QColor(140, 60, 170),
                                    QColor(180, 150, 0),   QColor(190, 40, 40)};
    if (image < 0 || image > 7) image = 0;
    return boxWithText(16, colors[image], std::to_string(image));
}

QIcon ToolImage(int commandId) {
    switch (commandId) {
    case kIdAdd: return boxWithText(24, QColor(0, 140, 70), "ADD");
    case kIdRemove: return boxWithText(24, QColor(190, 40, 40), "DEL");
    case kIdInstall: return boxWithText(24, QColor(0, 110, 180), "INS");
    case kIdUp: return boxWithText(24, QColor(90, 90, 90), "UP");
    case kIdDown: return boxWithText(24, QColor(90, 90, 90), "DN");
    case kIdHelp: return boxWithText(24, QColor(200, 120, 0), "H");
    default: return boxWithText(24, QColor(128, 128, 128), "");
    }
}

}  // namespace chartsetup
