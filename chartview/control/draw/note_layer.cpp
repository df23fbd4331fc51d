/*
 * Records what a map unit's notes draw, in global pixels, and replays it on tiles. NoteRecorder
 * turns canvas calls into drawings, each pointing at a stored canvas state, and `finish` hands the
 * layer over. `lay` then goes through the drawings in recorded order, passes over those out of
 * reach, sets the state and shifts the rest to the tile. It writes nothing into the layer:
 * laid-out texts go to thread-local storage under the layer's serial, so several threads can lay
 * one layer without a lock.
 */
#include "chartview/control/draw/note_layer.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <atomic>
#include <unordered_map>

namespace chartview::draw {

namespace {

// Works on a copy, because the layer's own points serve other tiles as well.
std::vector<QPoint> shifted(const std::vector<QPoint>& points, QPoint by) {
    std::vector<QPoint> out(points.size());
    std::transform(points.begin(), points.end(), out.begin(), [by](QPoint p) { return p + by; });
    return out;
}

// Only uniqueness matters, so relaxed ordering is enough.
std::atomic<uint64_t> nextSerial{1};

}  // namespace

NoteLayer::NoteLayer() : serial_(nextSerial.fetch_add(1, std::memory_order_relaxed)) {}

// The texts one thread has laid out, per layer. The glyphs belong to this thread's fonts, so they
// are made, drawn and let go here only: a layer that has gone is forgotten by the thread's next
// new layer, and the rest goes when the thread ends.
class NoteLayer::ThreadShapes {
public:
    // Clearing out happens only when an unknown layer comes in, before its entry is added. The
    // reference returned survives later insertions, and the entry is not swept while its layer
    // lives. The weak pointer lets the storage notice a layer's end without delaying it.
    Shapes& of(uint64_t serial, const std::shared_ptr<const bool>& alive) {
        if (auto found = layers_.find(serial); found != layers_.end()) return found->second.shapes;
        if (layers_.size() >= forgetAt_) forgetGone();
        return layers_.emplace(serial, Kept{alive, {}}).first->second.shapes;
    }
    size_t texts() const {
        // Slots not yet laid out hold no value and add nothing.
        size_t n = 0;
        for (const auto& [serial, kept] : layers_)
            for (const auto& shape : kept.shapes) n += shape.has_value();
        return n;
    }

private:
    struct Kept {
        std::weak_ptr<const bool> alive;
        Shapes shapes;
    };
    // Every so many new layers, the gone ones are let go (a pass makes many layers at once).
    void forgetGone() {
        std::erase_if(layers_, [](const auto& entry) { return entry.second.alive.expired(); });
        // With 50 layers left the next sweep waits for 100; with 10 left it waits for 64. Doubling
        // keeps sweeps rare when many layers are really alive.
        forgetAt_ = std::max<size_t>(kFirstForget, 2 * layers_.size());
    }
    static constexpr size_t kFirstForget = 64;
    std::unordered_map<uint64_t, Kept> layers_;
    size_t forgetAt_ = kFirstForget;
};

NoteLayer::ThreadShapes& NoteLayer::shapesKeptHere() {
    thread_local ThreadShapes kept;
    return kept;
}

NoteLayer::Shapes& NoteLayer::shapesOfThisThread() const {
    Shapes& shapes = shapesKeptHere().of(serial_, alive_);
    // A new entry starts empty and gets one slot per text here, before any slot is used. A
    // finished layer's text count no longer changes, so later calls leave the slots where they
    // are.
    if (shapes.size() != texts_) shapes.resize(texts_);
    return shapes;
}

size_t NoteLayer::textsKeptByThisThread() { return shapesKeptHere().texts(); }

// The drawing's state must be applied before this call, as `lay` does, because a missing text is
// laid out with the canvas's current font. The first call on a thread fills the slot and raises
// `made`; later tiles on that thread reuse it and add nothing.
const geostore::QPainterCanvas::PreparedText& NoteLayer::shaped(NoteCanvas& canvas, Shapes& shapes,
                                                                 const Drawing& d, size_t& made) const {
    std::optional<geostore::QPainterCanvas::PreparedText>& slot = shapes[d.shape];
    if (!slot) {
        // With the drawing's font selected, as the canvas would lay it out to draw it.
        slot = canvas.prepareText(d.text);
        ++made;
    }
    return *slot;
}

size_t NoteLayer::lay(NoteCanvas& canvas, const QRect& tile) const {
    size_t made = 0;
    if (drawings_.empty()) return made;
    // Fetched only when a plain text is reached, so laying just pictures or shapes leaves no entry
    // in the thread's storage.
    Shapes* shapes = nullptr;  // this thread's, once a text is laid
    // For a tile at 512, 256, a drawing at 520, 250 lands at 8, -6, and the tile's edge cuts off
    // its upper part.
    const QPoint back = -tile.topLeft();
    const int level = canvas.save();
    // One past the last index, so the first drawing laid always sets the whole state. After that,
    // a run of drawings sharing a state sets it once.
    size_t applied = states_.size();
    const auto apply = [&](size_t index) {
        if (index == applied) return;
        applied = index;
        const State& s = states_[index];
        canvas.selectPen(s.pen);
        canvas.selectBrush(s.brush);
        canvas.selectFont(s.font);
        canvas.selectPalette(s.palette);
        canvas.setRop2(s.rop2);
        canvas.setBkMode(s.bkMode);
        canvas.setPolyFillMode(s.polyFillMode);
        canvas.setTextColor(s.textColor);
        canvas.setBkColor(s.bkColor);
        // The brush origin and the clip are also in global pixels. Left unshifted, a brush pattern
        // would not line up between tiles and the clip would cut in the wrong place.
        canvas.setBrushOrg(s.brushOrg + back);
        canvas.setClipRegion(s.clip ? std::optional<QRegion>(s.clip->translated(back)) : std::nullopt);
    };
    for (const Drawing& d : drawings_) {
        // A null reach means the extent is unknown, so such a drawing is laid rather than passed
        // over.
        if (!d.reach.isNull() && !d.reach.intersects(tile)) continue;
        apply(d.state);
        switch (d.kind) {
        case Drawing::Kind::Picture:
            canvas.layPicture(d.at + back, d.picture);
            break;
        case Drawing::Kind::Halo: {
            // The white edge was already replaced while recording, so only the positions change
            // here.
            geostore::HaloText halo = d.halo;
            halo.at += back;
            for (QPoint& p : halo.halo) p += back;
            // Glyph by glyph, as the tile's own canvas would have drawn it.
            canvas.geostore::Canvas::drawHaloText(halo, d.text);
            break;
        }
        case Drawing::Kind::Text:
            if (!shapes) shapes = &shapesOfThisThread();
            canvas.drawPrepared(d.at + back, shaped(canvas, *shapes, d, made));
            break;
        case Drawing::Kind::TextAt:
            if (!shapes) shapes = &shapesOfThisThread();
            canvas.drawPreparedAt(shifted(d.points, back), shaped(canvas, *shapes, d, made));
            break;
        case Drawing::Kind::Polyline:
            canvas.polyline(shifted(d.points, back));
            break;
        case Drawing::Kind::Polygon:
            canvas.polygon(shifted(d.points, back));
            break;
        case Drawing::Kind::Rectangle:
            canvas.rectangle(d.rect.translated(back));
            break;
        case Drawing::Kind::Ellipse:
            canvas.ellipse(d.rect.translated(back));
            break;
        case Drawing::Kind::SolidRect:
            canvas.fillSolidRect(d.rect.translated(back), d.color);
            break;
        }
    }
    // Undoes whatever the states above selected, clip included.
    canvas.restore(level);
    return made;
}

NoteRecorder::NoteRecorder(QPainter& scratch, Device device, NoteImages& notes) : NoteCanvas(scratch, device, notes) {}

std::shared_ptr<const NoteLayer> NoteRecorder::finish(const QRect& unit) {
    // One drawing that cannot be kept discards the whole layer, since a partial one would lose
    // part of the notes.
    if (unkept_) return nullptr;
    layer_->unit_ = unit;
    // Gives the layer away, so this must be the recorder's last use: recording afterwards would go
    // through a null pointer.
    return std::move(layer_);
}

// The reference returned is good only until the next call, which may move the vector; callers fill
// it in at once.
NoteLayer::Drawing& NoteRecorder::add(NoteLayer::Drawing::Kind kind, QRect reach) {
    NoteLayer::State s{pen(), brush(), font(), palette(), rop2(), bkMode(), polyFillMode(), textColor(), bkColor(),
                       brushOrg(), state().clip};
    auto& states = layer_->states_;
    // Compares with the last state only. Drawings in states A, A, B, A store three states and get
    // the indices 0, 0, 1, 2.
    if (states.empty() || !(states.back() == s)) states.push_back(std::move(s));
    NoteLayer::Drawing& d = layer_->drawings_.emplace_back();
    d.kind = kind;
    d.state = states.size() - 1;
    d.reach = reach;
    return d;
}

// Uses the same margin as the halo pictures: a 40 by 12 box at 100, 100 reaches over 66 by 38
// pixels from 87, 87.
QRect NoteRecorder::textReach(QPoint topLeft, const std::string& text) {
    const QSize box = textExtent(text);
    const int reach = std::max(box.height(), 1) + 1;
    return QRect(topLeft, box).adjusted(-reach, -reach, reach, reach);
}

void NoteRecorder::drawText(QPoint topLeft, const std::string& text) {
    NoteLayer::Drawing& d = add(NoteLayer::Drawing::Kind::Text, textReach(topLeft, text));
    d.at = topLeft;
    d.text = text;
    // Numbers run from 0 without gaps, so the final count is also the size of each thread's slot
    // list.
    d.shape = layer_->texts_++;
}

void NoteRecorder::drawTextAt(const std::vector<QPoint>& topLefts, const std::string& text) {
    QRect reach;
    // One drawing covers all the places, so it is laid if the tile meets the rectangle around
    // them, even when no single copy is near.
    for (const QPoint& at : topLefts) reach |= textReach(at, text);
    NoteLayer::Drawing& d = add(NoteLayer::Drawing::Kind::TextAt, reach);
    d.points = topLefts;
    d.text = text;
    // One layout serves all the points, so the text takes a single slot.
    d.shape = layer_->texts_++;
}

void NoteRecorder::drawHaloText(const geostore::HaloText& asked, const std::string& text) {
    if (!asked.reaching) return;
    const geostore::HaloText halo = inSetsHalo(asked);
    if (const NoteImages::Picture* picture = pictureOf(halo, text)) {
        const QPoint at = halo.at + picture->offset;
        // The picture's own rectangle is exact and needs no margin. For a null image it would be a
        // null rectangle, which `lay` reads as unlimited, and every tile laying the layer would
        // count the note; hence the one-pixel reach below.
        NoteLayer::Drawing& d = add(NoteLayer::Drawing::Kind::Picture, QRect(at, picture->image.size()));
        d.at = at;
        d.picture = picture->image;
        // A picture with no ink still counts as a placed note; it reaches only its own place.
        if (d.picture.isNull()) d.reach = QRect(at, QSize(1, 1));
        return;
    }
    // The copies have their own places, so their reaches are joined to the text's. Otherwise a
    // tile touched only by the halo would miss its part.
    QRect reach = textReach(halo.at, text);
    for (const QPoint& at : halo.halo) reach |= textReach(at, text);
    NoteLayer::Drawing& d = add(NoteLayer::Drawing::Kind::Halo, reach);
    d.halo = halo;
    d.text = text;
}

void NoteRecorder::fillSolidRect(const QRect& rect, QColor color) {
    // The fill stays within its rectangle, so that serves as the reach. Its colour is stored with
    // the drawing, not taken from the state.
    NoteLayer::Drawing& d = add(NoteLayer::Drawing::Kind::SolidRect, rect);
    d.rect = rect;
    d.color = color;
}

void NoteRecorder::polyline(const std::vector<QPoint>& points) {
    // No reach is given here or for the three shapes below, so `lay` does not pass them over; a
    // wide pen can mark pixels outside the bare points.
    add(NoteLayer::Drawing::Kind::Polyline).points = points;
}

void NoteRecorder::polygon(const std::vector<QPoint>& points) {
    add(NoteLayer::Drawing::Kind::Polygon).points = points;
}

void NoteRecorder::rectangle(const QRect& rect) { add(NoteLayer::Drawing::Kind::Rectangle).rect = rect; }

void NoteRecorder::ellipse(const QRect& rect) { add(NoteLayer::Drawing::Kind::Ellipse).rect = rect; }

// Drawings a layer does not keep: the unit is then drawn by its tiles.
void NoteRecorder::drawTextInRect(const QRect&, const std::string&, int) { unkept_ = true; }
// The flag is never reset. Later calls may still be recorded, but `finish` answers null all the
// same.
void NoteRecorder::drawFocusRect(const QRect&) { unkept_ = true; }
void NoteRecorder::drawImage(const QRect&, const QImage&, const QRect&, uint32_t) { unkept_ = true; }
void NoteRecorder::drawPicture(const QRect&, const QPicture&, const QRect&) { unkept_ = true; }
void NoteRecorder::fillRect(const QRect&, const CBrush&) { unkept_ = true; }
void NoteRecorder::invertRegion(const QRegion&) { unkept_ = true; }

}  // namespace chartview::draw
