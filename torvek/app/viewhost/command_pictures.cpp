// The commands' pictures in the sizes the bars and menus ask for: standard actions from the desktop's
// icon theme, the others from the suite's pictures (torvek/command-*), drawn once per strip.
#include "torvek/app/viewhost/command_pictures.h"

#include "platform/art/art.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <functional>
#include <map>

namespace torvek {
namespace {

// One picture of a strip: drawn into its cell with the cell's rectangle and the colour to use.
using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;

void arrow(QPainter& p, const QRectF& r, const QColor& c, bool left) {
    const double mid = r.center().y();
    const double x0 = left ? r.left() + 3 : r.right() - 3;
    const double x1 = left ? r.right() - 4 : r.left() + 4;
    const double head = left ? x0 + 7 : x0 - 7;
    QPainterPath path;
    path.moveTo(x0, mid);
    path.lineTo(head, mid - 6);
    path.lineTo(head, mid - 2.5);
    path.lineTo(x1, mid - 2.5);
    path.lineTo(x1, mid + 2.5);
    path.lineTo(head, mid + 2.5);
    path.lineTo(head, mid + 6);
    path.closeSubpath();
    p.setPen(QPen(c.darker(160), 1));
    p.setBrush(c);
    p.drawPath(path);
}

// The icon theme's standard name for a command's picture; null where no standard action fits.
const char* standardIconName(unsigned id) {
    static const std::map<unsigned, const char*> names = {
        {32825, "go-previous"},        {32826, "go-next"},           {32815, "process-stop"},
        {32814, "view-refresh"},       {32827, "go-home"},           {32808, "edit-find"},
        {32809, "folder"},             {32810, "drive-harddisk"},    {57607, "document-print"},
        {57605, "document-page-setup"}, {32769, "document-new"},     {32770, "document-open"},
        {32942, "document-save"},      {57643, "edit-undo"},         {57635, "edit-cut"},
        {57634, "edit-copy"},          {57637, "edit-paste"},        {57632, "edit-delete"},
        {57642, "edit-select-all"},    {57665, "application-exit"},  {32937, "document-properties"},
        {32882, "document-properties"}, {32933, "zoom-out"},         {32934, "zoom-in"},
        {32883, "mark-location"},      {32946, "find-location"},     {32903, "format-text-bold"},
        {32904, "format-text-italic"}, {32905, "format-text-underline"}, {32906, "format-justify-left"},
        {32907, "format-justify-center"}, {32908, "format-justify-right"},
    };
    const auto it = names.find(id);
    return it == names.end() ? nullptr : it->second;
}

// The theme's picture of a standard action, centred in the cell at the icon grid's 16 pixels (less
// where the cell is smaller); the drawn glyph where the theme has none.
Glyph pictureOf(unsigned id, Glyph drawn) {
    const char* name = standardIconName(id);
    if (!name)
        return drawn;
    return [name, drawn = std::move(drawn)](QPainter& p, const QRectF& r, const QColor& c) {
        const int side = std::min({16, static_cast<int>(r.width()), static_cast<int>(r.height())});
        const QImage icon = art::themeIcon(name, side, c);
        if (icon.isNull())
            return drawn(p, r, c);
        p.drawImage(QPointF(r.left() + (static_cast<int>(r.width()) - side) / 2,
                            r.top() + (static_cast<int>(r.height()) - side) / 2),
                    icon);
    };
}

const std::vector<Glyph>& mainGlyphs() {
    // In the order of the main toolbar's buttons: back, forward, stop, refresh, home, search,
    // folders, database, print; each stands in for the theme's picture when the theme lacks it.
    static const std::vector<Glyph> drawn = {
        [](QPainter& p, const QRectF& r, const QColor& c) { arrow(p, r, c, true); },
        [](QPainter& p, const QRectF& r, const QColor& c) { arrow(p, r, c, false); },
        [](QPainter& p, const QRectF& r, const QColor&) {
            p.setPen(QPen(QColor(200, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
            const QRectF s = r.adjusted(6, 5, -6, -5);
            p.drawLine(s.topLeft(), s.bottomRight());
            p.drawLine(s.topRight(), s.bottomLeft());
        },
        [](QPainter& p, const QRectF& r, const QColor& c) {
            p.setPen(QPen(c, 2.5, Qt::SolidLine, Qt::FlatCap));
            p.setBrush(Qt::NoBrush);
            const QRectF s = r.adjusted(5, 3, -5, -3);
            p.drawArc(s, 60 * 16, 290 * 16);
            p.setBrush(c);
            p.setPen(Qt::NoPen);
            const QPointF tip(s.center().x() + s.width() * 0.30, s.top() - 1);
            p.drawPolygon(QPolygonF{tip + QPointF(-1, -3), tip + QPointF(5, 2), tip + QPointF(-2, 4)});
        },
        [](QPainter& p, const QRectF& r, const QColor& c) {
            const QRectF s = r.adjusted(3, 2, -3, -2);
            p.setPen(QPen(c.darker(160), 1));
            p.setBrush(c);
            p.drawPolygon(QPolygonF{QPointF(s.center().x(), s.top()), QPointF(s.right(), s.top() + s.height() * 0.45),
                                    QPointF(s.left(), s.top() + s.height() * 0.45)});
            p.setBrush(QColor(240, 230, 200));
            p.drawRect(QRectF(s.left() + 3, s.top() + s.height() * 0.45, s.width() - 6, s.height() * 0.55));
        },
        [](QPainter& p, const QRectF& r, const QColor& c) {
            p.setPen(QPen(c.darker(140), 2));
            p.setBrush(QColor(220, 235, 250));
            p.drawEllipse(QRectF(r.left() + 4, r.top() + 3, 10, 10));
            p.setPen(QPen(c.darker(160), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(r.left() + 13, r.top() + 12), QPointF(r.right() - 4, r.bottom() - 3));
        },
        [](QPainter& p, const QRectF& r, const QColor&) {
            const QRectF s = r.adjusted(3, 4, -3, -3);
            p.setPen(QPen(QColor(150, 120, 30), 1));
            p.setBrush(QColor(240, 200, 80));
            p.drawRect(QRectF(s.left(), s.top(), s.width() * 0.45, 3));
            p.drawRect(QRectF(s.left(), s.top() + 2, s.width(), s.height() - 2));
        },
        [](QPainter& p, const QRectF& r, const QColor& c) {
            const QRectF s = r.adjusted(5, 2, -5, -2);
            p.setPen(QPen(c.darker(160), 1));
            p.setBrush(c.lighter(130));
            p.drawRect(QRectF(s.left(), s.top() + 2, s.width(), s.height() - 4));
            p.drawEllipse(QRectF(s.left(), s.bottom() - 4, s.width(), 4));
            p.drawEllipse(QRectF(s.left(), s.top(), s.width(), 4));
        },
        [](QPainter& p, const QRectF& r, const QColor& c) {
            const QRectF s = r.adjusted(3, 3, -3, -3);
            p.setPen(QPen(QColor(80, 80, 80), 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(s.left() + 3, s.top(), s.width() - 6, s.height() * 0.5));
            p.setBrush(c.lighter(120));
            p.drawRect(QRectF(s.left(), s.top() + s.height() * 0.35, s.width(), s.height() * 0.45));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(s.left() + 3, s.bottom() - s.height() * 0.3, s.width() - 6, s.height() * 0.3));
        },
    };
    static const std::vector<Glyph> glyphs = [] {
        std::vector<Glyph> pictures;
        for (unsigned id : ToolbarResource(138)) {
            if (id != 0 && pictures.size() < drawn.size())
                pictures.push_back(pictureOf(id, drawn[pictures.size()]));
        }
        return pictures;
    }();
    return glyphs;
}

// The link picture of the links bar's list.
void linkGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::white);
    p.drawRect(r.adjusted(2.5, 1.5, -3.5, -1.5));
    p.setPen(QPen(c, 2));
    p.drawLine(QPointF(r.left() + 5, r.center().y()), QPointF(r.right() - 6, r.center().y()));
}

QPixmap drawStrip(int width, int height, const std::vector<Glyph>& glyphs, const QColor& colour) {
    QPixmap strip(width * static_cast<int>(glyphs.size()), height);
    // Clear rather than the mask colour: antialiased edges then blend with whatever the picture is
    // shown on instead of carrying a fringe of the mask colour.
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::Antialiasing);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const QRectF cell(static_cast<double>(i) * width, 0, width, height);
        painter.save();
        painter.setClipRect(cell);
        glyphs[i](painter, cell, colour);
        painter.restore();
    }
    painter.end();
    return strip;
}

}  // namespace

const std::vector<unsigned>& ToolbarResource(unsigned id) {
    static const std::map<unsigned, std::vector<unsigned>> resources = {
        // The frame's standard commands: no bar shows them, the menus take their pictures.
        {128, {32769, 32770, 0, 57643, 57635, 57634, 57637, 57632, 0, 57605, 57607, 32937, 57665}},
        {138, {32825, 32826, 32815, 32814, 32827, 0, 32808, 32809, 32810, 0, 57607}},
        {150, {32883, 32884, 32913, 32882}},
        {162, {32933, 0, 32934}},
        {153, {0, 0, 32903, 32904, 32905, 0, 32906, 32907, 32908, 0, 32896, 32897, 32898, 32899, 32900}},
        {173, {0, 32942, 32946}},
    };
    static const std::vector<unsigned> none;
    const auto it = resources.find(id);
    return it == resources.end() ? none : it->second;
}

namespace {

// The colour of the small strips' standard pictures: the ink of menu text.
constexpr QRgb kMenuInk = qRgb(46, 52, 54);
// The main toolbar's colours, resting and under the mouse.
constexpr QRgb kRestingInk = qRgb(70, 78, 92);
constexpr QRgb kHotInk = qRgb(30, 110, 210);

// The suite's picture of a command no standard action fits; a plain button face for a command the
// frame does not know (an extension's).
const char* commandPictureName(unsigned id) {
    static const std::map<unsigned, const char*> names = {
        {32884, "torvek/command-route-bar"},      {32913, "torvek/command-shapes"},
        {32896, "torvek/command-line-colour"},    {32897, "torvek/command-fill-colour"},
        {32898, "torvek/command-text-colour"},    {32899, "torvek/command-fill-pattern"},
        {32900, "torvek/command-line-width"},     {32919, "torvek/command-route-new"},
        {32920, "torvek/command-route-calculate"}, {32921, "torvek/command-route-conditions"},
        {32922, "torvek/command-route-reset"},
    };
    const auto it = names.find(id);
    return it == names.end() ? "torvek/command" : it->second;
}

// The picture centred in the cell at the icon grid's 16 pixels (less where the cell is smaller).
Glyph commandGlyph(unsigned id) {
    return [name = commandPictureName(id)](QPainter& p, const QRectF& r, const QColor&) {
        const int side = std::min({16, static_cast<int>(r.width()), static_cast<int>(r.height())});
        p.drawImage(QPointF(r.left() + (static_cast<int>(r.width()) - side) / 2,
                            r.top() + (static_cast<int>(r.height()) - side) / 2),
                    art::picture(name, side, side));
    };
}

}  // namespace

ToolbarImages MenuToolbar(unsigned id) {
    // The frame's toolbars as the menus take their pictures: 16 x 15 pictures, one for each
    // button that is no separator.
    switch (id) {
    case 128:
    case 138:
    case 150:
    case 153:
    case 162:
    case 173:
        break;
    default:
        return {};
    }
    ToolbarImages images;
    images.imageSize = QSize(16, 15);
    std::vector<Glyph> glyphs;
    size_t main = 0;
    for (unsigned command : ToolbarResource(id)) {
        images.ids.push_back(command);
        if (command == 0)
            continue;
        if (id == 138 && main < mainGlyphs().size())
            glyphs.push_back(mainGlyphs()[main++]);
        else
            glyphs.push_back(pictureOf(command, commandGlyph(command)));
    }
    images.strip = drawStrip(16, 15, glyphs, QColor(kMenuInk));
    return images;
}

QIcon CommandIcon(unsigned id, const QSize& size) {
    const Glyph glyph = pictureOf(id, commandGlyph(id));
    QIcon icon;
    icon.addPixmap(drawStrip(size.width(), size.height(), {glyph}, QColor(kRestingInk)), QIcon::Normal);
    icon.addPixmap(drawStrip(size.width(), size.height(), {glyph}, QColor(kHotInk)), QIcon::Active);
    return icon;
}

QPixmap ToolbarBitmap(unsigned id) {
    switch (id) {
    case 136:  // the main toolbar, resting: muted colours
        return drawStrip(22, 20, mainGlyphs(), QColor(kRestingInk));
    case 137:  // the main toolbar under the mouse: full colours
        return drawStrip(22, 20, mainGlyphs(), QColor(kHotInk));
    case 157:
        return drawStrip(16, 16, {linkGlyph}, QColor(30, 110, 210));
    default:
        return {};
    }
}

QPixmap StripImage(const QPixmap& strip, int index, const QSize& size) {
    if (strip.isNull() || index < 0 || (index + 1) * size.width() > strip.width())
        return {};
    QPixmap image = strip.copy(index * size.width(), 0, size.width(), size.height());
    image.setMask(image.createMaskFromColor(QColor(kMaskColour), Qt::MaskInColor));
    return image;
}

}  // namespace torvek
