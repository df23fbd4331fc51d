// The frame's toolbar pictures and the throbber's animations. The strips are drawn once, in the
// sizes the toolbars ask for: standard actions from the desktop's icon theme, the others from the
// suite's pictures (torvek/command-*). The animations are GIF files made here from the throbber's
// pictures, since the frame plays them as a movie.
#include "torvek/app/bars/frame_bars.h"

#include "platform/art/art.h"
#include "platform/gif/gif_writer.h"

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

namespace {

constexpr int kThrobberFrames = 8;
constexpr int kThrobberDelay = 10;  // hundredths of a second a frame shows

void putU16(QByteArray& out, int v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

// The LZW image data of 8-bit pixels, in sub-blocks, with its minimum code size before them and
// the terminator after them.
void appendImageData(QByteArray& out, const std::vector<uint8_t>& pixels) {
    constexpr int kMinCodeSize = 8;
    gif::CGifLzwEncoder encoder;
    std::vector<uint8_t> blocks;
    if (encoder.Encode(pixels, kMinCodeSize, blocks) != 0)
        blocks.clear();  // no tables: the frame is left empty, the player shows it clear
    out.append(static_cast<char>(kMinCodeSize));
    out.append(reinterpret_cast<const char*>(blocks.data()), static_cast<qsizetype>(blocks.size()));
    out.append(static_cast<char>(0));
}

// The throbber's frames: its ring of dots with the lit one a step further round each frame,
// centred in width x height.
std::vector<QImage> throbberFrames(int width, int height) {
    const int side = height - 2;
    const QImage ring = art::picture("torvek/throbber-ring", side, side);
    const QImage lit = art::picture("torvek/throbber-lit", side, side);
    std::vector<QImage> frames;
    for (int i = 0; i < kThrobberFrames; ++i) {
        QImage frame(width, height, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(width / 2.0, height / 2.0);
        p.drawImage(QPointF(-side / 2.0, -side / 2.0), ring);
        p.rotate(45.0 * i);
        p.drawImage(QPointF(-side / 2.0, -side / 2.0), lit);
        p.end();
        frames.push_back(frame.convertToFormat(QImage::Format_ARGB32));
    }
    return frames;
}

// A looping GIF of the frames: one colour table for all, each frame replacing the one before.
// GIF pixels are either shown or clear, so half-covered edges take their full colour or none.
QByteArray animatedGif(const std::vector<QImage>& frames) {
    const int width = frames.front().width(), height = frames.front().height();
    // Every frame in one picture so that they share one table, the clear pixels in the mask colour
    // (which no drawing uses), found again in the table as the clear index.
    QImage all(width, height * static_cast<int>(frames.size()), QImage::Format_RGB32);
    for (std::size_t f = 0; f < frames.size(); ++f)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const QRgb c = frames[f].pixel(x, y);
                all.setPixel(x, static_cast<int>(f) * height + y, qAlpha(c) >= 128 ? (c | 0xFF000000) : kMaskColour);
            }
    const QImage indexed = all.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    const QVector<QRgb> table = indexed.colorTable();
    const int clear = static_cast<int>(table.indexOf(QColor(kMaskColour).rgb()));
    QByteArray out("GIF89a");
    putU16(out, width);
    putU16(out, height);
    out.append(static_cast<char>(0xF7));  // a global table of 256 entries
    out.append(static_cast<char>(std::max(clear, 0)));
    out.append(static_cast<char>(0));
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < table.size() ? table[i] : 0;
        out.append(static_cast<char>(qRed(c)));
        out.append(static_cast<char>(qGreen(c)));
        out.append(static_cast<char>(qBlue(c)));
    }
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);  // loop for ever
    for (std::size_t f = 0; f < frames.size(); ++f) {
        // Restored to clear after showing, with the clear index when the frames have clear pixels.
        out.append("\x21\xF9\x04", 3);
        out.append(static_cast<char>(clear >= 0 ? 0x09 : 0x08));
        putU16(out, kThrobberDelay);
        out.append(static_cast<char>(std::max(clear, 0)));
        out.append(static_cast<char>(0));
        out.append(static_cast<char>(0x2C));
        putU16(out, 0);
        putU16(out, 0);
        putU16(out, width);
        putU16(out, height);
        out.append(static_cast<char>(0));
        std::vector<uint8_t> pixels;
        pixels.reserve(static_cast<std::size_t>(width) * height);
        for (int y = static_cast<int>(f) * height; y < static_cast<int>(f + 1) * height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(static_cast<uint8_t>(indexed.pixelIndex(x, y)));
        appendImageData(out, pixels);
    }
    out.append(static_cast<char>(0x3B));
    return out;
}

}  // namespace

QByteArray ThrobberAnimation(int id) {
    if (id != 182 && id != 183)
        return {};
    const ThrobberChoice choice = ThrobberFor(id == 183 ? 30 : 0);
    static std::map<int, QByteArray> made;
    auto it = made.find(id);
    if (it == made.end())
        it = made.emplace(id, animatedGif(throbberFrames(choice.width, choice.height))).first;
    return it->second;
}

}  // namespace torvek
