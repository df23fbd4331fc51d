#include "spotdirs/diskdir/file_icons.h"

#include "platform/art/art.h"
#include "platform/com/gui/placeholder_glyphs.h"

#include <QColor>
#include <QPainter>

#include <array>

namespace diskdir {

namespace {

struct IconArt {
    const char* label;
    QRgb fill;
    const char* themeIcon;  // the icon theme's standard name of the kind
};

IconArt artOf(FileKind kind) {
    switch (kind) {
        case FileKind::MapShortcut: return {"LLS", qRgb(40, 120, 60), nullptr};
        case FileKind::Picture: return {"JPG", qRgb(50, 80, 160), "image-x-generic"};
        case FileKind::InternetShortcut: return {"URL", qRgb(160, 90, 30), "web-browser"};
        case FileKind::Other: break;
    }
    return {"", qRgb(120, 120, 120), "text-x-generic"};
}

}  // namespace

// A map shortcut is the map pin of the symbol set; the other kinds the icon theme's pictures of
// their kind of file, in the kind's colour. Without the theme: a sheet with a folded corner and
// the kind's three letters.
QImage fileIconImage(FileKind kind) {
    IconArt art = artOf(kind);
    if (kind == FileKind::MapShortcut)
        return art::symbolTile("marker", kFileIconSide, QColor(art.fill));
    if (QImage themed = art::themeIcon(art.themeIcon, kFileIconSide, QColor(art.fill)); !themed.isNull())
        return themed;
    QImage image(kFileIconSide, kFileIconSide, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setPen(QColor(40, 40, 40));
        painter.setBrush(QColor(art.fill));
        const QPoint sheet[] = {{1, 0}, {11, 0}, {14, 3}, {14, 15}, {1, 15}};
        painter.drawPolygon(sheet, 5);
    }
    std::string_view label = art.label;
    int x = (kFileIconSide - com::glyphTextWidth(label)) / 2 + 1;
    com::drawGlyphText(image, QPoint(x < 0 ? 0 : x, 6), label, 0xFFFFFFFFu);
    return image;
}

com::Ptr<com::IPictureDisp> fileIconPicture(FileKind kind) {
    static const std::array<com::Ptr<com::IPictureDisp>, 4> pictures = [] {
        std::array<com::Ptr<com::IPictureDisp>, 4> made;
        for (FileKind k : {FileKind::MapShortcut, FileKind::Picture, FileKind::InternetShortcut, FileKind::Other})
            made[static_cast<size_t>(k)] = com::createIconPicture(com::IconHandle(fileIconImage(k)));
        return made;
    }();
    return pictures[static_cast<size_t>(kind)];
}

}  // namespace diskdir
