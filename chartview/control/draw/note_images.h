#pragma once
// Texts with halos laid into tiles from pictures. A halo draws its text ten times (nine in the
// edge colour round it, then the text itself), and blending those glyphs was most of a tile's
// work in the control's default look. A note's picture holds all ten drawings at once, in
// premultiplied colours over nothing, made once per text, font, colours and halo and laid at the
// note's place by every tile that shows it: a note across a tile edge is one picture cut by both
// tiles, so its halo is neither doubled nor seamed. The glyphs sit on whole pixels, so a picture
// serves every place.
//
// Laying the picture over the map differs from drawing the glyphs on it only by the rounding of
// the blends (a unit or two in a channel where the halo's edge meets coloured ground).
#include "geostore/drawing/canvas.h"

#include <QtGui/QImage>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace chartview::draw {

class NoteImages {
public:
    struct Picture {
        QImage image;   // null: the text leaves no ink
        QPoint offset;  // of the picture's top-left corner from the text's own
    };

    explicit NoteImages(int64_t byteLimit = 8ll << 20) : limit_(byteLimit) {}

    std::optional<Picture> find(const std::string& key) const;
    // Keeps the picture unless one was kept under the key meanwhile; answers the one kept. Past
    // the byte bound the cache starts again (pictures in use stay alive with their users).
    Picture insert(const std::string& key, Picture picture);
    void clear();
    int count() const;
    int64_t bytes() const;

    // Pictures made (each once per key while kept) and halo texts laid from pictures.
    uint64_t made() const { return made_.load(std::memory_order_relaxed); }
    uint64_t placed() const { return placed_.load(std::memory_order_relaxed); }
    void countPlaced(uint64_t n) { placed_.fetch_add(n, std::memory_order_relaxed); }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Picture> pictures_;
    int64_t bytes_ = 0;
    int64_t limit_;
    std::atomic<uint64_t> made_{0}, placed_{0};
};

// A tile's canvas: halo texts come from the note pictures, everything else draws as on any
// painter. One canvas per tile and thread; the pictures are shared.
class NoteCanvas : public geostore::QPainterCanvas {
public:
    NoteCanvas(QPainter& painter, Device device, NoteImages& notes);
    ~NoteCanvas() override;

    void drawHaloText(const geostore::HaloText& halo, const std::string& text) override;
    // What a halo the map data asks in white is drawn in: the colour set's halo (textHaloColour).
    void setWhiteHalo(COLORREF edge) { whiteHalo_ = edge; }
    // A halo text's picture laid with its top-left corner at the point, counted as placed.
    void layPicture(QPoint topLeft, const QImage& picture);

protected:
    // The halo as this canvas draws it (a white edge in the colour set's halo colour).
    geostore::HaloText inSetsHalo(const geostore::HaloText& halo) const;
    // The picture of the halo text as the canvas's state draws it; null when it must be drawn
    // glyph by glyph. Valid while the canvas lives.
    const NoteImages::Picture* pictureOf(const geostore::HaloText& halo, const std::string& text);

private:
    // False when the halo text must be drawn glyph by glyph (see the definition); else the key.
    bool keyOf(const geostore::HaloText& halo, const std::string& text, std::string& key);
    NoteImages::Picture make(const geostore::HaloText& halo, const std::string& text);

    NoteImages& notes_;
    // The pictures this tile used, so that the shared cache is asked once per text.
    std::unordered_map<std::string, NoteImages::Picture> used_;
    std::string key_;
    uint64_t placed_ = 0;
    COLORREF whiteHalo_ = 0xFFFFFF;
};

}  // namespace chartview::draw
