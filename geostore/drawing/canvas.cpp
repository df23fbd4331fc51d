/*
 * Draws text, shapes and pictures over Qt in the manner of a GDI device context. Canvas holds the
 * selected pen, brush, font, palette, colours and clip, with a stack of saved states; selecting
 * changes only that state, which the drawing calls read. QPainterCanvas puts it on a borrowed
 * QPainter, either saving and restoring around a drawing or, as sole painter, leaving settings in
 * place and tracking them in clip_, rasterXor_ and unsettled_. It also caches Qt fonts, pens,
 * brushes and laid-out texts. RecordingCanvas paints nothing and appends what is drawn to ops.
 */
#include "geostore/drawing/canvas.h"

#include "geostore/gdi/colorref.h"
#include "platform/text/utf.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <algorithm>
#include <mutex>
#include <utility>

namespace geostore {

MomRect MomRect::normalised() const {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

MomRect MomRect::intersected(const MomRect& o) const {
    // Rectangles that don't meet give a left beyond the right or a top beyond the bottom; these
    // become the default rectangle, so no inverted one gets out.
    MomRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    return r.isEmpty() ? MomRect{} : r;
}

// ---- Canvas -------------------------------------------------------------------------------------------

MomIcon momIconOf(const QImage& image) {
    if (image.isNull()) return {};
    // Each pixel becomes either wholly clear or wholly solid; an alpha of 1 already counts as
    // solid. Clear pixels are white in the mask and black in the image, so drawing the mask with
    // AND and then the image with OR leaves the ground there as it was, while solid pixels replace
    // it.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    MomIcon icon{QImage(argb.size(), QImage::Format_RGB32), QImage(argb.size(), QImage::Format_RGB32)};
    for (int y = 0; y < argb.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        auto* colour = reinterpret_cast<QRgb*>(icon.image.scanLine(y));
        auto* cover = reinterpret_cast<QRgb*>(icon.mask.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const bool clear = qAlpha(from[x]) == 0;
            colour[x] = clear ? qRgb(0, 0, 0) : (from[x] | 0xFF000000u);
            cover[x] = clear ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        }
    }
    return icon;
}

Canvas::Canvas(Device device) : device_(device) {
    state_.pen = gdi::makeStockPen(kBlackPen);
    state_.brush = gdi::makeStockBrush(kWhiteBrush);
    LogicalFont system;
    system.height = 16;
    system.weight = 700;
    system.faceName = "System";
    state_.font = std::make_shared<CFont>(system, true);
}

Canvas::~Canvas() = default;

int Canvas::save() {
    saved_.push_back(state_);
    return static_cast<int>(saved_.size());
}

// A negative level takes back the latest save, whatever its size; a positive one is the number
// save() gave, counted from 1. That save and the later ones are dropped: after three saves,
// restore(2) brings back the second and leaves one on the stack. Level 0, a level not on the stack
// or an empty stack changes nothing and answers false.
bool Canvas::restore(int level) {
    if (saved_.empty()) return false;
    std::size_t index = level < 0 ? saved_.size() - 1 : static_cast<std::size_t>(level - 1);
    if (level == 0 || index >= saved_.size()) return false;
    state_ = saved_[index];
    saved_.resize(index);
    return true;
}

// Gives back the pen that was selected, so the caller can select it again when done. Null selects
// nothing and answers the current pen; brush and font work alike.
std::shared_ptr<CPen> Canvas::selectPen(std::shared_ptr<CPen> pen) {
    if (!pen) return state_.pen;
    return std::exchange(state_.pen, std::move(pen));
}

std::shared_ptr<CBrush> Canvas::selectBrush(std::shared_ptr<CBrush> brush) {
    if (!brush) return state_.brush;
    return std::exchange(state_.brush, std::move(brush));
}

std::shared_ptr<CFont> Canvas::selectFont(std::shared_ptr<CFont> font) {
    if (!font) return state_.font;
    return std::exchange(state_.font, std::move(font));
}

// Unlike the pen, brush and font, null is taken here: it leaves the canvas without a palette.
std::shared_ptr<CPalette> Canvas::selectPalette(std::shared_ptr<CPalette> palette) {
    return std::exchange(state_.palette, std::move(palette));
}

uint32_t Canvas::realizePalette() const { return state_.palette ? static_cast<uint32_t>(state_.palette->size()) : 0; }

int Canvas::setRop2(int mode) { return std::exchange(state_.rop2, mode); }
int Canvas::setBkMode(int mode) { return std::exchange(state_.bkMode, mode); }
COLORREF Canvas::setTextColor(COLORREF color) { return std::exchange(state_.textColor, color); }
COLORREF Canvas::setBkColor(COLORREF color) { return std::exchange(state_.bkColor, color); }
QPoint Canvas::setBrushOrg(QPoint origin) { return std::exchange(state_.brushOrg, origin); }
int Canvas::setPolyFillMode(int mode) { return std::exchange(state_.polyFillMode, mode); }
void Canvas::drawTextAt(const std::vector<QPoint>& topLefts, const std::string& text) {
    for (const QPoint& at : topLefts) drawText(at, text);
}

// The copies go down first in the edge colour and the text itself last, so it lies on top of its
// halo. Bit k of reaching lets halo[k] be drawn, and kItself the text: with bits 0 and 2 and
// kItself set, copies 0 and 2 are drawn, then the text in its former colour.
void Canvas::drawHaloText(const HaloText& halo, const std::string& text) {
    std::vector<QPoint> copies;
    copies.reserve(halo.halo.size());
    for (size_t k = 0; k < halo.halo.size(); ++k)
        if (halo.reaching & (1u << k)) copies.push_back(halo.halo[k]);
    const COLORREF ink = setTextColor(halo.edge);
    drawTextAt(copies, text);
    setTextColor(ink);
    if (halo.reaching & HaloText::kItself) drawText(halo.at, text);
}

void Canvas::setClipRegion(std::optional<QRegion> region) { state_.clip = std::move(region); }

QColor Canvas::colorOf(COLORREF color) const { return gdi::resolveColor(color, state_.palette.get()); }

// ---- QPainterCanvas -----------------------------------------------------------------------------------

namespace {
QPainter::CompositionMode compositionOf(uint32_t rop) {
    switch (rop) {
    case kSrcAnd: return QPainter::RasterOp_SourceAndDestination;
    case kSrcPaint: return QPainter::RasterOp_SourceOrDestination;
    case kSrcInvert: return QPainter::RasterOp_SourceXorDestination;
    default: return QPainter::CompositionMode_SourceOver;
    }
}
QString qtext(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

QPainterCanvas::QPainterCanvas(QPainter& painter, Device device) : Canvas(device), painter_(painter) {}

// Gives back the state taken as sole painter, so the QPainter has to outlive the canvas.
QPainterCanvas::~QPainterCanvas() { setSolePainter(false); }

// As sole painter the canvas keeps one saved state underneath and lets its short drawings skip
// their own save and restore. Until this is switched off, nobody else should change the painter's
// clip or composition mode, or clip_ and rasterXor_ no longer tell what is set. Asking for the
// mode already in force does nothing, so save and restore stay paired.
void QPainterCanvas::setSolePainter(bool sole) {
    if (sole == sole_) return;
    sole_ = sole;
    if (sole) {
        // One saved state for the whole time: what the painter had comes back in one step.
        painter_.save();
        baseComposition_ = painter_.compositionMode();
    } else {
        painter_.restore();
    }
    unsettled_ = false;
    clip_ = Clip::Unknown;
    rasterXor_ = false;
}

// For drawings that need the painter as it was handed over, or that change what the short drawings
// don't put back, such as the transform. If earlier drawings left settings behind, the kept state
// is restored and at once saved again, so one always remains for setSolePainter(false); the last
// save is this drawing's own, and endSaved takes it back.
void QPainterCanvas::beginSaved() {
    if (sole_ && unsettled_) {
        painter_.restore();
        painter_.save();
        clip_ = Clip::Unknown;
        rasterXor_ = false;
    }
    painter_.save();
}

void QPainterCanvas::endSaved() {
    painter_.restore();
    if (!sole_) return;
    // Back where the painter was when it became this canvas's.
    unsettled_ = false;
    clip_ = Clip::Unknown;
    rasterXor_ = false;
}

Canvas::Device QPainterCanvas::deviceOf(const QImage& image, bool printing) {
    Device d;
    // Dots per metre to dots per inch: 3780 * 0.0254 = 96.01, so 96. An image without a resolution
    // keeps the Device defaults.
    if (image.dotsPerMeterX() > 0) d.dpiX = qRound(image.dotsPerMeterX() * 0.0254);
    if (image.dotsPerMeterY() > 0) d.dpiY = qRound(image.dotsPerMeterY() * 0.0254);
    d.colorDepth = image.depth();
    d.printing = printing;
    return d;
}

// Finds the selected font's entry by description, or makes one. The entry also holds the font's
// text sizes and layouts, so clearing fonts_ drops those as well. The pointer may be used only
// until a call with another font, which can add to or empty fonts_; asking again with the same
// font finds the same entry.
QPainterCanvas::FontStyleEntry* QPainterCanvas::currentFontEntry() {
    const auto& f = state().font;
    if (!f) return nullptr;
    const LogicalFont& description = f->description();
    for (FontStyleEntry& e : fonts_)
        if (e.font == description) return &e;
    if (fonts_.size() >= kStyleBound) fonts_.clear();
    fonts_.push_back({description, f->toQFont(), {}});
    return &fonts_.back();
}

QFont QPainterCanvas::currentQFont() {
    const FontStyleEntry* e = currentFontEntry();
    return e ? e->made : painter_.font();
}

// The palette is compared by identity, as the same pen can resolve to another colour under another
// one. The reference is good only until the next pen that has to be made, so it is handed to the
// painter at once.
const QPen& QPainterCanvas::qpenOf(const std::shared_ptr<CPen>& pen) {
    static const QPen none(Qt::NoPen);
    if (!pen) return none;
    const auto& palette = state().palette;
    for (const PenStyleEntry& e : pens_)
        if (e.palette == palette && e.pen == pen->description()) return e.made;
    if (pens_.size() >= kStyleBound) pens_.clear();
    pens_.push_back({pen->description(), palette, pen->toQPen(palette.get())});
    return pens_.back().made;
}

const QBrush& QPainterCanvas::qbrushOf(const std::shared_ptr<CBrush>& brush) {
    static const QBrush none;
    if (!brush) return none;
    const auto& palette = state().palette;
    const LogicalBrush& d = brush->description();
    // Pattern brushes are told apart by the brush itself, plain ones by their description.
    const bool patterned = d.style == BrushStyle::CellPattern || d.style == BrushStyle::MonoPattern;
    // Holding the brush itself in the entry keeps it alive, so its address can't return as that of
    // a different pattern.
    const std::shared_ptr<CBrush> identity = patterned ? brush : nullptr;
    // Text and background colours belong to the match because toQBrush is given them: after a
    // change of either, an earlier brush may no longer fit.
    for (const BrushStyleEntry& e : brushes_) {
        if (e.palette == palette && e.patterned == identity && e.textColor == textColor() && e.bkColor == bkColor() &&
            e.brush.style == d.style && e.brush.color == d.color && e.brush.hatch == d.hatch)
            return e.made;
    }
    if (brushes_.size() >= kStyleBound) brushes_.clear();
    brushes_.push_back(
        {d, identity, palette, textColor(), bkColor(), brush->toQBrush(palette.get(), textColor(), bkColor())});
    return brushes_.back().made;
}

// Puts the state's clip, narrowed by extra when given, on the painter in place of the one set
// there; without either, clipping is off. It must come before any transform, as the clip is given
// in the canvas's own coordinates.
void QPainterCanvas::applyClip(const QRect* extra) {
    const auto& region = state().clip;
    if (sole_) {
        unsettled_ = true;
        // Most drawings have no clip: leave the painter's off once it is off.
        if (!region && !extra) {
            if (clip_ != Clip::Off) painter_.setClipping(false);
            clip_ = Clip::Off;
            return;
        }
        clip_ = Clip::Set;
    }
    if (region && extra) {
        painter_.setClipRegion(region->intersected(*extra));
    } else if (region) {
        painter_.setClipRegion(*region);
    } else if (extra) {
        painter_.setClipRect(*extra);
    } else {
        painter_.setClipping(false);
    }
}

// The width is the advance, not the inked width, and the height is the font's, so ink can reach
// outside this box; inkLeavesBox looks for that.
QSize QPainterCanvas::textExtent(const std::string& text) {
    FontStyleEntry* e = currentFontEntry();
    if (!e) {
        QFontMetrics metrics(painter_.font());
        return QSize(metrics.horizontalAdvance(qtext(text)), metrics.height());
    }
    if (auto found = e->extents.find(text); found != e->extents.end()) return found->second;
    // Names on a map are few; past the bound the texts are measured afresh.
    constexpr size_t kTextBound = 4096;
    if (e->extents.size() >= kTextBound) e->extents.clear();
    QFontMetrics metrics(e->made);
    const QSize size(metrics.horizontalAdvance(qtext(text)), metrics.height());
    e->extents.emplace(text, size);
    return size;
}

namespace {

// What inkLeavesBox found, by font description, text, picture format and render hints: the answer
// holds no font, so every canvas on any thread may take it, and each tile's canvas asked again.
class InkAnswers {
public:
    static InkAnswers& instance() {
        static InkAnswers answers;
        return answers;
    }
    // Fixed-size numbers come first, and a zero byte parts face name from text: without it, face A
    // with text BC and face AB with text C would share a key.
    static std::string keyOf(const LogicalFont& f, const std::string& text, int format, int hints) {
        std::string key;
        const int32_t numbers[7] = {f.height, f.width, f.escapement, f.orientation, f.weight, format, hints};
        const uint8_t bytes[8] = {f.italic,       f.underline,     f.strikeOut, f.charSet,
                                  f.outPrecision, f.clipPrecision, f.quality,   f.pitchAndFamily};
        key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
        key.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
        key.append(f.faceName);
        key.push_back('\0');
        key.append(text);
        return key;
    }
    std::optional<bool> find(const std::string& key) {
        std::lock_guard lock(mutex_);
        if (auto found = answers_.find(key); found != answers_.end()) return found->second;
        return std::nullopt;
    }
    void insert(std::string key, bool leaves) {
        constexpr size_t kBound = 65536;
        std::lock_guard lock(mutex_);
        if (answers_.size() >= kBound) answers_.clear();
        answers_.emplace(std::move(key), leaves);
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, bool> answers_;
};

}  // namespace

bool QPainterCanvas::inkLeavesBox(const LogicalFont& font, const std::string& text, const QList<QGlyphRun>& runs,
                                  QSize box) const {
    // True, which keeps the clip, is the answer wherever no trial drawing is made: on other
    // devices and on pictures that aren't 32 bits deep. The type is tested before the cast, as
    // only an image may be read as a QImage.
    const QPaintDevice* device = painter_.device();
    if (!device || device->devType() != QInternal::Image || static_cast<const QImage*>(device)->depth() != 32)
        return true;
    const QImage::Format format = static_cast<const QImage*>(device)->format();
    // The box isn't in the key: callers pass textExtent's size, which follows from the font and
    // text.
    std::string key = InkAnswers::keyOf(font, text, static_cast<int>(format), static_cast<int>(painter_.renderHints()));
    if (std::optional<bool> known = InkAnswers::instance().find(key)) return *known;
    const bool leaves = inkLeavesBox(runs, box, format);
    InkAnswers::instance().insert(std::move(key), leaves);
    return leaves;
}

bool QPainterCanvas::inkLeavesBox(const QList<QGlyphRun>& runs, QSize box, QImage::Format format) const {
    // A layout that reaches past its box by a fraction of a pixel usually leaves no ink there, and
    // clipping each drawing to the box is dear. Glyphs are placed alike at every whole-pixel
    // position, so one drawing without the clip tells: ink outside the box means the clip stays.
    // Only pictures are tried (another device may place glyphs its own way).
    QRectF reach(QPointF(0, 0), QSizeF(box));
    for (const QGlyphRun& run : runs) reach |= run.boundingRect();
    constexpr int kMargin = 8;
    // The margin leaves room for ink beyond the reported bounds, so that the corner pixel can
    // stand for the blank ground. A box of 40 by 16 with no overhang gives an area of 56 by 32
    // starting at (-8, -8), and the box then lies at (8, 8) in scratch.
    const QRect area = reach.toAlignedRect().adjusted(-kMargin, -kMargin, kMargin, kMargin);
    QImage scratch(area.size(), format);
    scratch.fill(Qt::white);
    {
        QPainter p(&scratch);
        p.setRenderHints(painter_.renderHints());
        p.setPen(Qt::black);
        for (const QGlyphRun& run : runs) p.drawGlyphRun(-area.topLeft(), run);
    }
    const QRect inside(-area.topLeft(), box);
    const QRgb white = scratch.pixel(0, 0);
    for (int y = 0; y < scratch.height(); ++y)
        for (int x = 0; x < scratch.width(); ++x)
            if (!inside.contains(x, y) && scratch.pixel(x, y) != white) return true;
    return false;
}

// Lays a text out once and keeps the glyph runs, or answers null when the painter has to format
// the text itself. The pointer leads into entry.shapes and holds until those are cleared or the
// entry goes.
const QPainterCanvas::ShapedText* QPainterCanvas::shapedText(FontStyleEntry& entry, const std::string& text,
                                                             QSize box) {
    if (auto found = entry.shapes.find(text); found != entry.shapes.end())
        return found->second ? &*found->second : nullptr;
    constexpr size_t kTextBound = 4096;
    if (entry.shapes.size() >= kTextBound) entry.shapes.clear();
    // The slot is made before the tests, so a text turned down keeps an empty one and isn't
    // examined again.
    std::optional<ShapedText>& slot = entry.shapes[text];
    // Decorations, control characters (line breaks, tabs, length variants) and trailing spaces
    // are laid out by the painter's own text formatting in ways of its own: such texts keep it.
    const QString q = qtext(text);
    const bool plain =
        !entry.made.underline() && !entry.made.strikeOut() && !entry.made.overline() && !q.isEmpty() &&
        !q.back().isSpace() && std::none_of(q.begin(), q.end(), [](QChar c) {
            return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        });
    if (!plain) return nullptr;
    // One line at the top left, as the painter lays out a single line in a box.
    QTextLayout layout(q, entry.made, painter_.device());
    QTextOption option;
    option.setTextDirection(painter_.layoutDirection());
    option.setAlignment(Qt::AlignLeft);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return nullptr;
    }
    // Wide enough that no ordinary text wraps; should a second line still come out, the text is
    // left to the painter.
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    const QTextLine extra = layout.createLine();
    layout.endLayout();
    if (extra.isValid()) return nullptr;
    slot.emplace();
    slot->runs = layout.glyphRuns();
    slot->clipped =
        !QRectF(0, 0, box.width(), box.height()).contains(QRectF(0, 0, line.naturalTextWidth(), line.height()));
    // The measured bounds decide first, cheaply; only when they exceed the box, say 40.4 pixels in
    // a box of 40, is the ink itself tried.
    if (slot->clipped) slot->clipped = inkLeavesBox(entry.font, text, slot->runs, box);
    return &*slot;
}

size_t QPainterCanvas::laidOutTexts() const {
    size_t n = 0;
    for (const FontStyleEntry& e : fonts_)
        for (const auto& [text, shaped] : e.shapes) n += shaped.has_value();
    return n;
}

void QPainterCanvas::drawText(QPoint topLeft, const std::string& text) {
    FontStyleEntry* entry = currentFontEntry();
    const QSize size = textExtent(text);
    drawShaped(topLeft, text, size, entry ? shapedText(*entry, text, size) : nullptr);
}

// Copies the layout out of the cache, so the result outlives a clearing or a change of font. Only
// the layout is fixed: colours, clip and background mode are those at drawing. A text without a
// layout is drawn with the font selected then, so the font it was measured in has to be selected
// again.
QPainterCanvas::PreparedText QPainterCanvas::prepareText(const std::string& text) {
    PreparedText prepared;
    prepared.text = text;
    prepared.size = textExtent(text);
    if (FontStyleEntry* entry = currentFontEntry())
        if (const ShapedText* shaped = shapedText(*entry, text, prepared.size)) prepared.shaped = *shaped;
    return prepared;
}

void QPainterCanvas::drawPrepared(QPoint topLeft, const PreparedText& prepared) {
    drawShaped(topLeft, prepared.text, prepared.size, prepared.shaped ? &*prepared.shaped : nullptr);
}

void QPainterCanvas::drawPreparedAt(const std::vector<QPoint>& topLefts, const PreparedText& prepared) {
    drawShapedAt(topLefts, prepared.text, prepared.size, prepared.shaped ? &*prepared.shaped : nullptr);
}

void QPainterCanvas::drawShaped(QPoint topLeft, const std::string& text, QSize size, const ShapedText* shaped) {
    if (!sole_) painter_.save();
    applyClip(nullptr);
    // A shape drawn in XOR leaves the mode on when the canvas is sole painter; text goes back to
    // the painter's own mode first.
    if (rasterXor_) {
        painter_.setCompositionMode(static_cast<QPainter::CompositionMode>(baseComposition_));
        rasterXor_ = false;
    }
    const QRect box(topLeft, size);
    if (bkMode() == kOpaque) painter_.fillRect(box, colorOf(bkColor()));
    painter_.setPen(colorOf(textColor()));
    if (shaped) {
        if (shaped->clipped) {
            painter_.setClipRect(box, Qt::IntersectClip);
            // Marked as set so that the next drawing without a clip switches it off; otherwise
            // that drawing would be cut to this box.
            clip_ = Clip::Set;
        }
        for (const QGlyphRun& run : shaped->runs) painter_.drawGlyphRun(topLeft, run);
    } else {
        painter_.setFont(currentQFont());
        painter_.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, qtext(text));
    }
    if (!sole_) painter_.restore();
}

void QPainterCanvas::drawTextAt(const std::vector<QPoint>& topLefts, const std::string& text) {
    if (topLefts.size() < 2) {
        if (!topLefts.empty()) drawText(topLefts.front(), text);
        return;
    }
    FontStyleEntry* entry = currentFontEntry();
    const QSize size = textExtent(text);
    drawShapedAt(topLefts, text, size, entry ? shapedText(*entry, text, size) : nullptr);
}

void QPainterCanvas::drawShapedAt(const std::vector<QPoint>& topLefts, const std::string& text, QSize size,
                                  const ShapedText* shaped) {
    // Most of what a short text costs is the painter's work per drawing, not its pixels. The copies
    // of a text laid out as one run, neither clipped to its box nor on an opaque background, go to
    // the painter as one run holding every copy's glyphs in turn: the glyphs blend one after the
    // other exactly as they do drawn copy by copy, at the same (whole pixel) places.
    if (topLefts.size() < 2 || !shaped || shaped->clipped || shaped->runs.size() != 1 || bkMode() == kOpaque) {
        for (const QPoint& at : topLefts) drawShaped(at, text, size, shaped);
        return;
    }
    if (!sole_) painter_.save();
    applyClip(nullptr);
    if (rasterXor_) {
        painter_.setCompositionMode(static_cast<QPainter::CompositionMode>(baseComposition_));
        rasterXor_ = false;
    }
    painter_.setPen(colorOf(textColor()));
    const QGlyphRun& run = shaped->runs.front();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    QList<quint32> allGlyphs;
    QList<QPointF> allPositions;
    allGlyphs.reserve(glyphs.size() * static_cast<qsizetype>(topLefts.size()));
    allPositions.reserve(positions.size() * static_cast<qsizetype>(topLefts.size()));
    const QPoint first = topLefts.front();
    // Places are shifted against the first copy, which is the origin of the drawing: for copies at
    // (10, 10) and (11, 10) the second's glyphs move by (1, 0). Both lists grow in the same order,
    // so each glyph keeps its position.
    for (const QPoint& at : topLefts) {
        const QPointF shift(at - first);
        allGlyphs.append(glyphs);
        for (const QPointF& p : positions) allPositions.append(p + shift);
    }
    QGlyphRun copies(run);
    copies.setGlyphIndexes(allGlyphs);
    copies.setPositions(allPositions);
    painter_.drawGlyphRun(first, copies);
    if (!sole_) painter_.restore();
}

void QPainterCanvas::drawOver(QPoint topLeft, const QImage& picture) {
    if (!sole_) painter_.save();
    applyClip(nullptr);
    if (rasterXor_) {
        painter_.setCompositionMode(static_cast<QPainter::CompositionMode>(baseComposition_));
        rasterXor_ = false;
    }
    painter_.drawImage(topLeft, picture);
    if (!sole_) painter_.restore();
}

// Wraps words within rect, unlike drawText, and keeps no layout. An opaque background fills the
// whole rect, not just the text's lines.
void QPainterCanvas::drawTextInRect(const QRect& rect, const std::string& text, int alignment) {
    beginSaved();
    applyClip(nullptr);
    painter_.setFont(currentQFont());
    if (bkMode() == kOpaque) painter_.fillRect(rect, colorOf(bkColor()));
    painter_.setPen(colorOf(textColor()));
    painter_.drawText(rect, alignment | Qt::TextWordWrap, qtext(text));
    endSaved();
}

void QPainterCanvas::fillSolidRect(const QRect& rect, QColor color) {
    beginSaved();
    applyClip(nullptr);
    painter_.fillRect(rect, color);
    endSaved();
}

// White in XOR flips the dots, so drawing the same rect again takes the frame away.
void QPainterCanvas::drawFocusRect(const QRect& rect) {
    beginSaved();
    applyClip(nullptr);
    painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen pen(Qt::white, 1, Qt::DotLine);
    painter_.setPen(pen);
    painter_.setBrush(Qt::NoBrush);
    painter_.drawRect(rect.adjusted(0, 0, -1, -1));
    endSaved();
}

void QPainterCanvas::drawImage(const QRect& target, const QImage& image, const QRect& clip, uint32_t rop) {
    beginSaved();
    applyClip(&clip);
    painter_.setCompositionMode(compositionOf(rop));
    // Raster operations combine whole pixels: give them a picture without a colour table.
    const bool rasterOp = rop == kSrcAnd || rop == kSrcPaint || rop == kSrcInvert;
    if (rasterOp && image.format() != QImage::Format_RGB32)
        painter_.drawImage(target, image.convertToFormat(QImage::Format_RGB32));
    else
        painter_.drawImage(target, image);
    endSaved();
}

void QPainterCanvas::drawPicture(const QRect& target, const QPicture& picture, const QRect& clip) {
    const QRect bounds = picture.boundingRect();
    // An empty picture would divide by zero below.
    if (bounds.isEmpty()) return;
    beginSaved();
    applyClip(&clip);
    // The painter applies these last to first: the picture's corner goes to the origin, is scaled,
    // then moved to the target. Bounds of 50 by 50 at (10, 10) in a target of 100 by 100 at (200,
    // 200) send (20, 20) to (220, 220).
    painter_.translate(target.topLeft());
    painter_.scale(double(target.width()) / bounds.width(), double(target.height()) / bounds.height());
    painter_.translate(-bounds.topLeft());
    painter_.drawPicture(0, 0, picture);
    endSaved();
}

void QPainterCanvas::applyPenAndBrush() {
    painter_.setPen(qpenOf(state().pen));
    painter_.setBrush(qbrushOf(state().brush));
    painter_.setBrushOrigin(brushOrg());
    const bool rasterXor = rop2() == kR2XorPen || rop2() == kR2Not;
    // As sole painter the mode is switched only when it changes, and rasterXor_ tells the next
    // drawing what is set. Otherwise the caller's restore undoes it.
    if (sole_) {
        if (rasterXor != rasterXor_)
            painter_.setCompositionMode(rasterXor ? QPainter::RasterOp_SourceXorDestination
                                                  : static_cast<QPainter::CompositionMode>(baseComposition_));
        rasterXor_ = rasterXor;
        return;
    }
    if (rasterXor) painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
}

void QPainterCanvas::polyline(const std::vector<QPoint>& points) {
    if (!sole_) painter_.save();
    applyClip(nullptr);
    applyPenAndBrush();
    painter_.drawPolyline(points.data(), static_cast<int>(points.size()));
    if (!sole_) painter_.restore();
}

void QPainterCanvas::polygon(const std::vector<QPoint>& points) {
    if (!sole_) painter_.save();
    applyClip(nullptr);
    applyPenAndBrush();
    painter_.drawPolygon(points.data(), static_cast<int>(points.size()),
                         polyFillMode() == kWinding ? Qt::WindingFill : Qt::OddEvenFill);
    if (!sole_) painter_.restore();
}

void QPainterCanvas::rectangle(const QRect& rect) {
    if (!sole_) painter_.save();
    applyClip(nullptr);
    applyPenAndBrush();
    // A pen one pixel wide paints one pixel past the width and height given, so a rect 10 wide is
    // passed as 9 and the outline stays within it.
    painter_.drawRect(rect.adjusted(0, 0, -1, -1));
    if (!sole_) painter_.restore();
}

void QPainterCanvas::ellipse(const QRect& rect) {
    if (!sole_) painter_.save();
    applyClip(nullptr);
    applyPenAndBrush();
    painter_.drawEllipse(rect.adjusted(0, 0, -1, -1));
    if (!sole_) painter_.restore();
}

void QPainterCanvas::fillRect(const QRect& rect, const CBrush& brush) {
    beginSaved();
    applyClip(nullptr);
    painter_.setBrushOrigin(brushOrg());
    painter_.fillRect(rect, brush.toQBrush(state().palette.get(), textColor(), bkColor()));
    endSaved();
}

// Fills the region's bounds, but the clip holds it to the region itself. The half-tone white brush
// in XOR flips about half the pixels, and a second call over the same region puts them back.
void QPainterCanvas::invertRegion(const QRegion& region) {
    beginSaved();
    painter_.setClipRegion(state().clip ? state().clip->intersected(region) : region);
    painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter_.fillRect(region.boundingRect(), QBrush(Qt::white, Qt::Dense4Pattern));
    endSaved();
}

// ---- RecordingCanvas ----------------------------------------------------------------------------------

RecordingCanvas::Op RecordingCanvas::op(OpKind kind) const {
    // Positional, so the values must follow the order of Op's fields.
    Op o{kind, {}, {}, {}, {}, 0, 0, {}, {}, {}, nullptr, nullptr};
    if (const auto& f = font()) o.font = f->description().faceName;
    return o;
}

QSize RecordingCanvas::textExtent(const std::string& text) {
    // Depends on no installed font: three Japanese characters are nine bytes in UTF-8 but measure
    // 3 * charWidth.
    return QSize(static_cast<int>(::text::codePointCount(text)) * charWidth, lineHeight);
}

void RecordingCanvas::drawText(QPoint topLeft, const std::string& text) {
    Op o = op(OpKind::Text);
    o.rect = QRect(topLeft, textExtent(text));
    o.text = text;
    o.color = colorOf(textColor());
    ops.push_back(std::move(o));
}

void RecordingCanvas::drawTextInRect(const QRect& rect, const std::string& text, int alignment) {
    Op o = op(OpKind::TextInRect);
    o.rect = rect;
    o.text = text;
    o.alignment = alignment;
    o.color = colorOf(textColor());
    ops.push_back(std::move(o));
}

void RecordingCanvas::fillSolidRect(const QRect& rect, QColor color) {
    Op o = op(OpKind::SolidRect);
    o.rect = rect;
    o.color = color;
    ops.push_back(std::move(o));
}

void RecordingCanvas::drawFocusRect(const QRect& rect) {
    Op o = op(OpKind::FocusRect);
    o.rect = rect;
    ops.push_back(std::move(o));
}

void RecordingCanvas::drawImage(const QRect& target, const QImage& image, const QRect& clip, uint32_t rop) {
    Op o = op(OpKind::Image);
    o.rect = target;
    o.clip = clip;
    o.rop = rop;
    o.imageSize = image.size();
    ops.push_back(std::move(o));
}

// Records even an empty picture, which QPainterCanvas skips.
void RecordingCanvas::drawPicture(const QRect& target, const QPicture& picture, const QRect& clip) {
    Op o = op(OpKind::Picture);
    o.rect = target;
    o.clip = clip;
    o.imageSize = picture.boundingRect().size();
    ops.push_back(std::move(o));
}

}  // namespace geostore

namespace geostore {

void RecordingCanvas::polyline(const std::vector<QPoint>& points) {
    Op o = op(OpKind::Polyline);
    o.points = points;
    // The bare pointer tells which pen was selected and doesn't keep it alive, so it may be
    // followed only while the pen still exists.
    o.pen = pen().get();
    ops.push_back(std::move(o));
}

void RecordingCanvas::polygon(const std::vector<QPoint>& points) {
    Op o = op(OpKind::Polygon);
    o.points = points;
    o.pen = pen().get();
    o.brush = brush().get();
    ops.push_back(std::move(o));
}

void RecordingCanvas::rectangle(const QRect& rect) {
    Op o = op(OpKind::Rectangle);
    o.rect = rect;
    o.pen = pen().get();
    o.brush = brush().get();
    ops.push_back(std::move(o));
}

void RecordingCanvas::ellipse(const QRect& rect) {
    Op o = op(OpKind::Ellipse);
    o.rect = rect;
    o.pen = pen().get();
    o.brush = brush().get();
    ops.push_back(std::move(o));
}

void RecordingCanvas::fillRect(const QRect& rect, const CBrush& brush) {
    Op o = op(OpKind::FillRect);
    o.rect = rect;
    // The caller's brush, not the selected one, and not owned either.
    o.brush = &brush;
    ops.push_back(std::move(o));
}

void RecordingCanvas::invertRegion(const QRegion& region) {
    Op o = op(OpKind::Invert);
    // Only the bounds: a region of several parts is recorded as one rect.
    o.rect = region.boundingRect();
    ops.push_back(std::move(o));
}

}  // namespace geostore
