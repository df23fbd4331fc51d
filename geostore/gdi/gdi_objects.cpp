/*
 * Turns the stored descriptions of pens, brushes, fonts and pattern cells into Qt drawing objects.
 * Colours stay COLORREF values in pens and brushes; toQPen, toQBrush and toImage resolve them with
 * the palette given to that call, so a result must be made again when the palette changes. The
 * stock makers build a new shared object per call, marked as stock, or return null for an unknown
 * number.
 */
#include "geostore/gdi/gdi_objects.h"

#include "geostore/gdi/font_faces.h"

#include <algorithm>
#include <limits>

namespace geostore::gdi {

QColor resolveColor(COLORREF color, const CPalette* palette) {
    if (isPaletteIndexColor(color)) {
        const std::optional<QRgb> rgb = palette ? palette->entry(static_cast<int>(color & 0xFFFF)) : std::nullopt;
        return rgb ? QColor::fromRgb(*rgb) : QColor(Qt::black);
    }
    // The high byte is ignored here, so 0x02BBGGRR and 0x00BBGGRR come out the same.
    return QColor(redOf(color), greenOf(color), blueOf(color));
}

int PatternCell::pixelIndex(int x, int y) const {
    // The size test protects the row reads below when the cell carries too few bytes; every pixel
    // then has index 0.
    if (x < 0 || x >= kSize || y < 0 || y >= kSize || pixels.size() < static_cast<size_t>(rowBytes() * kSize))
        return 0;
    const uint8_t* row = rowFromTop(y);
    // The leftmost pixel is the top bit: a row byte of 0x40 gives 1 at x = 1 and 0 elsewhere.
    if (bitsPerPixel == 1) return (row[0] >> (7 - x)) & 1;
    return row[x];
}

QImage PatternCell::toImage(const CPalette* palette) const {
    QImage image(kSize, kSize, QImage::Format_RGB32);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const int index = pixelIndex(x, y);
            QRgb rgb = qRgb(0, 0, 0);
            if (usesPaletteIndexes) {
                if (index < static_cast<int>(paletteIndexes.size()))
                    rgb = resolveColor(paletteIndexColor(paletteIndexes[index]), palette).rgb();
            } else if (index < static_cast<int>(colors.size())) {
                // These entries are used as QRgb, not COLORREF, so no red and blue swap is needed;
                // only the alpha byte is forced to opaque. An index past the table keeps the black
                // set above.
                rgb = colors[index] | 0xFF000000u;
            }
            image.setPixel(x, y, rgb);
        }
    }
    return image;
}

std::optional<LogicalPen> stockPenDescription(int number) {
    switch (number) {
    case kWhitePen: return LogicalPen{PenStyle::Solid, 0, kWhite};
    case kBlackPen:
    case kDcPen: return LogicalPen{PenStyle::Solid, 0, kBlack};
    case kNullPen: return LogicalPen{PenStyle::Null, 0, kBlack};
    default: return std::nullopt;
    }
}

std::shared_ptr<CPen> makeStockPen(int number) {
    const std::optional<LogicalPen> pen = stockPenDescription(number);
    return pen ? std::make_shared<CPen>(*pen, true) : nullptr;
}

std::shared_ptr<CBrush> makeStockBrush(int number) {
    auto solid = [](COLORREF c) { return std::make_shared<CBrush>(LogicalBrush{BrushStyle::Solid, c}, true); };
    switch (number) {
    case kWhiteBrush:
    case kDcBrush: return solid(kWhite);
    case kLightGrayBrush: return solid(rgbColor(0xC0, 0xC0, 0xC0));
    case kGrayBrush: return solid(rgbColor(0x80, 0x80, 0x80));
    case kDarkGrayBrush: return solid(rgbColor(0x40, 0x40, 0x40));
    case kBlackBrush: return solid(kBlack);
    case kNullBrush: return std::make_shared<CBrush>(LogicalBrush{BrushStyle::Null, 0}, true);
    default: return nullptr;
    }
}

}  // namespace geostore::gdi

using geostore::gdi::resolveColor;

CGdiObject::~CGdiObject() = default;

QPen CPen::toQPen(const CPalette* palette) const {
    Qt::PenStyle style = Qt::SolidLine;
    switch (pen_.style) {
    case PenStyle::Solid:
    case PenStyle::InsideFrame: style = Qt::SolidLine; break;
    case PenStyle::Dash: style = Qt::DashLine; break;
    case PenStyle::Dot: style = Qt::DotLine; break;
    case PenStyle::DashDot: style = Qt::DashDotLine; break;
    case PenStyle::DashDotDot: style = Qt::DashDotDotLine; break;
    case PenStyle::Null: return QPen(Qt::NoPen);
    }
    // Width 0 is the device's one-pixel pen.
    QPen pen(QBrush(resolveColor(pen_.color, palette)), std::max(1, pen_.width), style, Qt::RoundCap,
             Qt::RoundJoin);
    return pen;
}

// The cell is moved into the brush, which then owns it; the colour 0 is a filler, since toQBrush
// does not read it for pattern styles.
CBrush::CBrush(geostore::gdi::PatternCell cell)
    : CGdiObject(Kind::Brush, false), brush_{BrushStyle::CellPattern, 0}, cell_(std::move(cell)) {}

CBrush::CBrush(const std::array<uint8_t, 8>& monoRows)
    : CGdiObject(Kind::Brush, false), brush_{BrushStyle::MonoPattern, 0}, monoRows_(monoRows) {}

QBrush CBrush::toQBrush(const CPalette* palette, COLORREF textColor, COLORREF bkColor) const {
    switch (brush_.style) {
    case BrushStyle::Null: return QBrush(Qt::NoBrush);
    case BrushStyle::Solid: return QBrush(resolveColor(brush_.color, palette));
    case BrushStyle::Hatched: {
        Qt::BrushStyle hatch = Qt::HorPattern;
        switch (brush_.hatch) {
        case HatchStyle::Horizontal: hatch = Qt::HorPattern; break;
        case HatchStyle::Vertical: hatch = Qt::VerPattern; break;
        case HatchStyle::ForwardDiagonal: hatch = Qt::FDiagPattern; break;
        case HatchStyle::BackwardDiagonal: hatch = Qt::BDiagPattern; break;
        case HatchStyle::Cross: hatch = Qt::CrossPattern; break;
        case HatchStyle::DiagonalCross: hatch = Qt::DiagCrossPattern; break;
        }
        return QBrush(resolveColor(brush_.color, palette), hatch);
    }
    case BrushStyle::CellPattern: return cell_ ? QBrush(cell_->toImage(palette)) : QBrush(Qt::NoBrush);
    case BrushStyle::MonoPattern: {
        const QRgb fore = resolveColor(textColor, palette).rgb();
        const QRgb back = resolveColor(bkColor, palette).rgb();
        QImage image(8, 8, QImage::Format_RGB32);
        // A set bit takes the background colour and a clear bit the text colour, top bit leftmost:
        // a row of 0xF0 gives four background pixels, then four text pixels.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) image.setPixel(x, y, ((monoRows_[y] >> (7 - x)) & 1) ? back : fore);
        return QBrush(image);
    }
    }
    return QBrush(Qt::NoBrush);
}

QFont CFont::toQFont() const {
    // Called first so that a stored Windows face name already has its IPA substitute when Qt
    // matches the font.
    geostore::gdi::installJapaneseFaceSubstitutions();
    QFont font(QString::fromStdString(font_.faceName));
    // The IPA faces' ascent and descent add up to about one em, so a cell height serves as the
    // pixel size as well as a character height does.
    const int32_t h = font_.height == std::numeric_limits<int32_t>::min() ? 1 : font_.height;
    // The sign is dropped: -16 and 16 both give 16 pixels, and 0 gives 12. The smallest int32_t
    // was replaced above because negating it would overflow.
    font.setPixelSize(h == 0 ? 12 : std::max(1, h < 0 ? -h : h));
    // Zero or less becomes 400; other weights are held within 1 to 1000, so 1200 becomes 1000.
    const int weight = font_.weight <= 0 ? 400 : std::clamp(font_.weight, 1, 1000);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(font_.italic != 0);
    font.setUnderline(font_.underline != 0);
    font.setStrikeOut(font_.strikeOut != 0);
    return font;
}

CPalette::CPalette(std::vector<QRgb> entries) : CGdiObject(Kind::Palette, false), entries_(std::move(entries)) {
    // An oversized table is cut to its first 256 entries; a shorter one is not padded, so numbers
    // past its end give nullopt.
    if (entries_.size() > 256) entries_.resize(256);
}

std::optional<QRgb> CPalette::entry(int index) const {
    if (index < 0 || index >= size()) return std::nullopt;
    return entries_[static_cast<size_t>(index)];
}

// Compares squared distances over red, green and blue, ignoring alpha; the strict comparison keeps
// the lowest index on a tie. For grey 0x808080 with the entries black and white, the distances are
// 3 * 128 * 128 = 49152 and 3 * 127 * 127 = 48387, so index 1 wins. An empty palette also gives 0,
// for which entry returns nullopt.
int CPalette::nearestIndex(QRgb color) const {
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < size(); ++i) {
        const QRgb e = entries_[static_cast<size_t>(i)];
        const int dr = qRed(e) - qRed(color), dg = qGreen(e) - qGreen(color), db = qBlue(e) - qBlue(color);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}
