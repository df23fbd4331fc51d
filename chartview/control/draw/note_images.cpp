/*
 * Draws halo texts from ready-made pictures, held in a cache that canvases share and that is
 * bounded by bytes. A halo text first gets its edge colour settled, then a key built from what
 * shapes its look; the key is sought in the canvas's own map, then in the shared cache, and only
 * then is the picture rendered. Where no key can be given, the base canvas draws the glyphs. The
 * shared cache works under its mutex, while a canvas's own map and key buffer have no lock and
 * belong to one thread.
 */
#include "chartview/control/draw/note_images.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cstdlib>

namespace chartview::draw {

namespace {

// A halo moves its text by a pixel or so; a text moved further is drawn glyph by glyph rather
// than kept as a picture mostly of nothing.
constexpr int kMaxShift = 4;

// Takes the raw bytes of the value. An array arrives by reference and keeps its full size, so
// eleven int32_t add 44 bytes.
template <class T>
void append(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Packs red into the lowest byte and drops the alpha: red 0x12, green 0x34, blue 0x56 give
// 0x563412.
COLORREF plainColour(const QColor& c) {
    return static_cast<COLORREF>(c.red()) | static_cast<COLORREF>(c.green()) << 8 |
           static_cast<COLORREF>(c.blue()) << 16;
}

int64_t bytesOf(const NoteImages::Picture& p) { return p.image.isNull() ? 0 : p.image.sizeInBytes(); }

// The smallest rectangle holding every pixel with any ink (the whole picture is mostly clear).
QRect inkBounds(const QImage& image) {
    // The bounds start inside out, so the first inked pixel sets all four, and `right` stays -1
    // when there is none. Both corners are inclusive: ink at x = 3 and x = 5 gives a width of 3.
    // The rows are read as 32-bit pixels, so the image must be in such a format.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) == 0) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

std::optional<NoteImages::Picture> NoteImages::find(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (auto it = pictures_.find(key); it != pictures_.end()) return it->second;
    return std::nullopt;
}

NoteImages::Picture NoteImages::insert(const std::string& key, Picture picture) {
    std::lock_guard lock(mutex_);
    // Pictures are rendered outside the lock, so two canvases can miss the same key and both make
    // it. The first one in wins; the later one is dropped and not counted as made.
    if (auto it = pictures_.find(key); it != pictures_.end()) return it->second;
    // The key's length counts too, so texts without ink also use up the limit.
    const int64_t size = bytesOf(picture) + static_cast<int64_t>(key.size());
    // With a limit of 8388608, 8388000 bytes held and 1000 more to come, everything goes and the
    // count restarts at 1000. The new picture is then kept without another test, even if it alone
    // is over the limit.
    if (bytes_ + size > limit_) {
        pictures_.clear();
        bytes_ = 0;
    }
    made_.fetch_add(1, std::memory_order_relaxed);
    bytes_ += size;
    return pictures_.emplace(key, std::move(picture)).first->second;
}

void NoteImages::clear() {
    std::lock_guard lock(mutex_);
    pictures_.clear();
    bytes_ = 0;
}

int NoteImages::count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(pictures_.size());
}

int64_t NoteImages::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

NoteCanvas::NoteCanvas(QPainter& painter, Device device, NoteImages& notes)
    : QPainterCanvas(painter, device), notes_(notes) {}

// Placed texts are counted in the canvas and added once here, so the shared total lags until the
// canvas goes. The cache must outlive the canvas.
NoteCanvas::~NoteCanvas() { notes_.countPlaced(placed_); }

bool NoteCanvas::keyOf(const geostore::HaloText& halo, const std::string& text, std::string& key) {
    const auto& selected = font();
    // An opaque background fills each copy's box, and a turned or scaled painter places glyphs
    // off the whole pixels: those draw glyph by glyph, as does anything not drawn on a picture.
    if (!selected || text.empty() || bkMode() != geostore::kTransparent) return false;
    QPainter& p = painter();
    // Only an untransformed painter passes; even a shift by whole pixels is refused.
    if (!p.device() || p.device()->devType() != QInternal::Image || p.transform().type() != QTransform::TxNone)
        return false;
    // A shift of 4 passes and 5 does not, which also means the int8_t casts below lose nothing.
    for (const QPoint& at : halo.halo) {
        const QPoint d = at - halo.at;
        if (std::abs(d.x()) > kMaxShift || std::abs(d.y()) > kMaxShift) return false;
    }
    const LogicalFont& f = selected->description();
    key.clear();
    // The text and the face name are appended without a separator. The text's length in these
    // numbers keeps "ab" with face "cX" apart from "abc" with face "X".
    const int32_t numbers[11] = {f.height,
                                 f.width,
                                 f.escapement,
                                 f.orientation,
                                 f.weight,
                                 device().dpiX,
                                 device().dpiY,
                                 static_cast<int32_t>(p.renderHints()),
                                 static_cast<int32_t>(colorOf(textColor()).rgba()),
                                 static_cast<int32_t>(colorOf(halo.edge).rgba()),
                                 static_cast<int32_t>(text.size())};
    append(key, numbers);
    const uint8_t bytes[8] = {f.italic, f.underline, f.strikeOut, f.charSet, f.outPrecision, f.clipPrecision,
                              f.quality, f.pitchAndFamily};
    append(key, bytes);
    // Shifts are taken from the text's own corner, not from the map: a copy at 101, 50 of a text
    // at 100, 50 is stored as 1, 0. The same note elsewhere therefore finds the same key.
    int8_t moves[18];
    for (size_t k = 0; k < halo.halo.size(); ++k) {
        moves[2 * k] = static_cast<int8_t>(halo.halo[k].x() - halo.at.x());
        moves[2 * k + 1] = static_cast<int8_t>(halo.halo[k].y() - halo.at.y());
    }
    append(key, moves);
    key.append(text);
    key.append(f.faceName);
    return true;
}

NoteImages::Picture NoteCanvas::make(const geostore::HaloText& halo, const std::string& text) {
    // Every drawing's box, grown by the box's height: glyphs reach past their box by less.
    const QSize box = textExtent(text);
    // A 40 by 12 box at 100, 100 with copies one pixel away on all sides gives 42 by 14 at 99, 99.
    // The margin of 13 makes that 68 by 40 at 86, 86.
    QRect area(halo.at, box);
    for (const QPoint& at : halo.halo) area |= QRect(at, box);
    const int reach = std::max(box.height(), 1) + 1;
    area.adjust(-reach, -reach, reach, reach);
    QImage scratch(area.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and inkBounds would take leftovers for ink.
    scratch.fill(Qt::transparent);
    {
        // The inner block ends the canvas and then the painter before the scratch picture is read.
        QPainter p(&scratch);
        p.setRenderHints(painter().renderHints());
        // Drawn by the same canvas code as on the tile, in the colours the tile resolves.
        geostore::QPainterCanvas canvas(p, device());
        canvas.setSolePainter(true);
        canvas.selectFont(font());
        canvas.setBkMode(geostore::kTransparent);
        // Colours are resolved on this canvas and passed on as plain values, since the scratch
        // canvas is not given this one's palette.
        canvas.setTextColor(plainColour(colorOf(textColor())));
        geostore::HaloText placed = halo;
        placed.at -= area.topLeft();
        for (QPoint& at : placed.halo) at -= area.topLeft();
        placed.edge = plainColour(colorOf(halo.edge));
        // The key leaves out `reaching`, so the picture must hold all ten drawings whatever the
        // caller asked for; a partial one would be served to other tiles.
        placed.reaching = 0x3FF;
        canvas.Canvas::drawHaloText(placed, text);
    }
    const QRect ink = inkBounds(scratch);
    // The empty picture is cached like any other, so a text without ink is not rendered again.
    if (ink.isEmpty()) return {};
    // Ink found at 14, 15 in an area starting at 86, 86, for a text at 100, 100, gives the offset
    // 0, 1.
    return {scratch.copy(ink), area.topLeft() + ink.topLeft() - halo.at};
}

const NoteImages::Picture* NoteCanvas::pictureOf(const geostore::HaloText& halo, const std::string& text) {
    if (!keyOf(halo, text, key_)) return nullptr;
    // Nothing is erased from `used_` and growth does not move its elements, so the pointer
    // returned stays good for the canvas's life even if the shared cache is emptied.
    auto found = used_.find(key_);
    if (found == used_.end()) {
        std::optional<NoteImages::Picture> kept = notes_.find(key_);
        NoteImages::Picture picture = kept ? std::move(*kept) : notes_.insert(key_, make(halo, text));
        found = used_.emplace(key_, std::move(picture)).first;
    }
    return &found->second;
}

void NoteCanvas::layPicture(QPoint topLeft, const QImage& picture) {
    if (!picture.isNull()) drawOver(topLeft, picture);
    ++placed_;
}

geostore::HaloText NoteCanvas::inSetsHalo(const geostore::HaloText& halo) const {
    geostore::HaloText out = halo;
    // Must run before the key is built, because the edge colour is part of it. Only exactly
    // 0xFFFFFF is replaced.
    if (out.edge == 0xFFFFFF) out.edge = whiteHalo_;
    return out;
}

void NoteCanvas::drawHaloText(const geostore::HaloText& asked, const std::string& text) {
    if (!asked.reaching) return;
    const geostore::HaloText halo = inSetsHalo(asked);
    const NoteImages::Picture* picture = pictureOf(halo, text);
    if (!picture) {
        // The glyph path also gets the replaced edge colour, but is not counted as placed.
        QPainterCanvas::drawHaloText(halo, text);
        return;
    }
    layPicture(halo.at + picture->offset, picture->image);
}

}  // namespace chartview::draw
