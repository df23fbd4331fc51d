#pragma once
// The text notes of one map unit, drawn once on the view's plane of global pixels and laid by
// every tile that shows the unit. Drawing a note asks the map objects to measure its text, place
// its box, work out its halo's moves and find its halo picture; a unit's notes were drawn that way
// by every tile the unit touches (two to three each on a screen), and most of that work was for
// notes outside the tile. A layer keeps what the notes drew: the halo pictures at their places,
// and the few other drawings (plain texts, a note's arrow) with the canvas state they were drawn
// in. A tile lays those that can reach it, shifted by its own place on the plane. Plain texts are
// measured and laid out once per drawing thread and kept by that thread, so the tiles only place
// their glyphs. A thread may only draw glyphs of its own fonts, and its fonts' glyph data goes when
// the thread ends: the laid-out texts live in the thread's own storage and go with it, never in a
// table keyed by thread id (a pool's new thread often gets the id of one that has ended).
//
// A layer serves one look of the map (scale, colours, flags, switches: the tiles' look); a unit
// whose notes draw anything a layer does not keep is drawn by its tiles as before.
#include "chartview/control/draw/note_images.h"

#include <QtCore/QRect>
#include <QtGui/QRegion>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace chartview::draw {

class NoteLayer {
public:
    NoteLayer();
    // Lays the drawings on a tile's canvas whose device pixel 0, 0 is the global pixel
    // `tile.topLeft()`; those that cannot reach the tile are passed over. The canvas state is
    // the same afterwards. Answers how many texts it laid out for drawing (each text once per
    // thread: the first tile of a thread that lays it).
    size_t lay(NoteCanvas& canvas, const QRect& tile) const;
    // Where the unit itself lies in global pixels: a tile that does not meet it draws none of
    // its notes (as the unit's own drawing leaves out a drawing rectangle outside it).
    const QRect& unit() const { return unit_; }
    size_t count() const { return drawings_.size(); }
    // Laid-out texts the calling thread keeps, over every layer (those of layers that have gone
    // are let go as new layers come).
    static size_t textsKeptByThisThread();

private:
    friend class NoteRecorder;
    // What the canvas had selected and set when a drawing was asked for.
    struct State {
        std::shared_ptr<CPen> pen;
        std::shared_ptr<CBrush> brush;
        std::shared_ptr<CFont> font;
        std::shared_ptr<CPalette> palette;
        int rop2 = 0, bkMode = 0, polyFillMode = 0;
        COLORREF textColor = 0, bkColor = 0;
        QPoint brushOrg;
        std::optional<QRegion> clip;
        bool operator==(const State&) const = default;
    };
    struct Drawing {
        enum class Kind : uint8_t { Picture, Halo, Text, TextAt, Polyline, Polygon, Rectangle, Ellipse, SolidRect };
        Kind kind = Kind::Picture;
        size_t state = 0;
        // The global pixels it may touch; null: any (laid in every tile that meets the unit).
        QRect reach;
        QPoint at;  // a picture's or a text's top-left corner
        QImage picture;
        geostore::HaloText halo;
        std::string text;
        std::vector<QPoint> points;
        QRect rect;
        QColor color;
        size_t shape = 0;  // a text's index among the layer's texts
    };
    using Shapes = std::vector<std::optional<geostore::QPainterCanvas::PreparedText>>;
    // The texts as the calling thread has laid them out so far, kept by that thread.
    Shapes& shapesOfThisThread() const;
    class ThreadShapes;
    static ThreadShapes& shapesKeptHere();
    const geostore::QPainterCanvas::PreparedText& shaped(NoteCanvas& canvas, Shapes& shapes, const Drawing& d,
                                                         size_t& made) const;

    std::vector<State> states_;
    std::vector<Drawing> drawings_;
    QRect unit_;
    size_t texts_ = 0;
    // Names the layer in the drawing threads' storage (never reused, unlike its address); the
    // threads let go of its texts once `alive_` has gone.
    const uint64_t serial_;
    const std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

// A canvas over a scratch picture that keeps what the notes ask it to draw, in global pixels
// (its graphic context's viewport origin is the plane's 0, 0), instead of drawing it. Text is
// measured as on a tile.
class NoteRecorder : public NoteCanvas {
public:
    NoteRecorder(QPainter& scratch, Device device, NoteImages& notes);

    // The layer of what was asked for; null when something was asked that a layer cannot keep.
    std::shared_ptr<const NoteLayer> finish(const QRect& unit);

    void drawText(QPoint topLeft, const std::string& text) override;
    void drawTextAt(const std::vector<QPoint>& topLefts, const std::string& text) override;
    void drawHaloText(const geostore::HaloText& halo, const std::string& text) override;
    void drawTextInRect(const QRect& rect, const std::string& text, int alignment) override;
    void fillSolidRect(const QRect& rect, QColor color) override;
    void drawFocusRect(const QRect& rect) override;
    void drawImage(const QRect& target, const QImage& image, const QRect& clip, uint32_t rop) override;
    void drawPicture(const QRect& target, const QPicture& picture, const QRect& clip) override;
    void polyline(const std::vector<QPoint>& points) override;
    void polygon(const std::vector<QPoint>& points) override;
    void rectangle(const QRect& rect) override;
    void ellipse(const QRect& rect) override;
    void fillRect(const QRect& rect, const CBrush& brush) override;
    void invertRegion(const QRegion& region) override;

private:
    NoteLayer::Drawing& add(NoteLayer::Drawing::Kind kind, QRect reach = {});
    // The pixels a text drawn at the point may touch: glyphs reach past their box by less than
    // its height.
    QRect textReach(QPoint topLeft, const std::string& text);

    std::shared_ptr<NoteLayer> layer_ = std::make_shared<NoteLayer>();
    bool unkept_ = false;
};

// A held unit's note layer, made by the first tile of a pass that needs it; the other tiles wait
// for it rather than make it again.
struct NoteSlot {
    std::mutex mutex;
    std::string look;                         // of the layer kept
    std::shared_ptr<const NoteLayer> layer;  // null: none made, or the unit draws tile by tile
    bool made = false;
};

}  // namespace chartview::draw
