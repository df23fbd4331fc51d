#pragma once
// The device a drawing context draws on. A canvas keeps what a device keeps (the selected pen,
// brush, font and palette, the text and background colours, the modes, the brush origin and a
// clip region, with a stack of saved states) and draws in device pixels, y growing downwards.
//
// Two kinds: QPainterCanvas draws through a QPainter (on a QImage, a QWidget or a QPrinter);
// RecordingCanvas draws nothing and keeps a list of what was asked of it, which tests read back.
//
// A selected pen, brush or font is held (shared) for as long as it is selected, so an object that
// its list pushes out while selected stays alive until it is deselected. Every canvas starts as a
// device does: the stock black pen, the stock white brush, the system font and no palette.
//
// Raster operations of pictures are reproduced by their visible result: SRCAND, SRCPAINT and
// SRCINVERT by Qt's raster-op composition modes (on QImage devices), anything else as a copy.
#include "geostore/gdi/gdi_objects.h"
#include "geostore_export.h"

#include <QtGui/QGlyphRun>
#include <QtGui/QImage>
#include <QtGui/QPicture>
#include <QtGui/QRegion>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QPainter;

namespace geostore {

// Raster operations by the device's numbers.
inline constexpr uint32_t kSrcCopy = 0x00CC0020;
inline constexpr uint32_t kSrcPaint = 0x00EE0086;
inline constexpr uint32_t kSrcAnd = 0x008800C6;
inline constexpr uint32_t kSrcInvert = 0x00660046;

// Background modes.
inline constexpr int kTransparent = 1;
inline constexpr int kOpaque = 2;
// Polygon fill modes.
inline constexpr int kAlternate = 1;
inline constexpr int kWinding = 2;
// Line drawing modes (binary raster operations) of the device.
inline constexpr int kR2CopyPen = 13;
inline constexpr int kR2XorPen = 7;
inline constexpr int kR2Not = 6;
inline constexpr int kR2MaskPen = 9;
inline constexpr int kR2MergePen = 15;

// A rectangle as the device gives it: right and bottom lie just outside.
struct GEOSTORE_EXPORT MomRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    bool isEmpty() const { return right <= left || bottom <= top; }
    MomRect normalised() const;
    // The common part; empty (all zero) when there is none.
    MomRect intersected(const MomRect& o) const;
    bool intersects(const MomRect& o) const { return !intersected(o).isEmpty(); }
    QRect toQRect() const { return QRect(left, top, right - left, bottom - top); }
    bool operator==(const MomRect&) const = default;
};

// An icon: its colour image and its mask (black where the icon is opaque, white where the screen
// shows through), of one size.
struct MomIcon {
    QImage image;
    QImage mask;
};
// The icon of an image with an alpha channel: opaque wherever the alpha is not 0, the image black
// where the screen shows through (so that it leaves the screen there as the mask left it).
GEOSTORE_EXPORT MomIcon momIconOf(const QImage& image);

// A text with a halo round it, in device pixels: drawn in the edge colour at each of the halo's
// places in turn, then in the text colour at its own. `reaching` has a bit for each drawing that
// may leave pixels on the drawing rectangle (bit k: halo[k], bit 9: the text itself); the others
// need not be drawn.
struct HaloText {
    QPoint at;
    std::array<QPoint, 9> halo;
    COLORREF edge = 0xFFFFFF;
    uint16_t reaching = 0x3FF;
    static constexpr uint16_t kItself = 1u << 9;
};

class GEOSTORE_EXPORT Canvas {
public:
    struct Device {
        int dpiX = 96;
        int dpiY = 96;
        int colorDepth = 24;  // bits per pixel
        bool printing = false;
    };

    explicit Canvas(Device device);
    virtual ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    const Device& device() const { return device_; }
    // False once the device has gone (a window closed, a printer job ended).
    bool isUsable() const { return usable_; }
    void setUsable(bool usable) { usable_ = usable; }

    // Saves the state; gives its level (1 for the first).
    int save();
    // Back to the state saved at `level` (-1: the last one). False when there is no such state.
    bool restore(int level = -1);
    int savedLevels() const { return static_cast<int>(saved_.size()); }

    std::shared_ptr<CPen> pen() const { return state_.pen; }
    std::shared_ptr<CBrush> brush() const { return state_.brush; }
    std::shared_ptr<CFont> font() const { return state_.font; }
    std::shared_ptr<CPalette> palette() const { return state_.palette; }
    // Select and give back the previous object; null selects nothing (the previous one stays).
    std::shared_ptr<CPen> selectPen(std::shared_ptr<CPen> pen);
    std::shared_ptr<CBrush> selectBrush(std::shared_ptr<CBrush> brush);
    std::shared_ptr<CFont> selectFont(std::shared_ptr<CFont> font);
    // A null palette selects the default one (none).
    std::shared_ptr<CPalette> selectPalette(std::shared_ptr<CPalette> palette);
    // The number of entries of the selected palette.
    uint32_t realizePalette() const;

    int setRop2(int mode);
    int rop2() const { return state_.rop2; }
    int setBkMode(int mode);
    int bkMode() const { return state_.bkMode; }
    COLORREF setTextColor(COLORREF color);
    COLORREF textColor() const { return state_.textColor; }
    COLORREF setBkColor(COLORREF color);
    COLORREF bkColor() const { return state_.bkColor; }
    QPoint setBrushOrg(QPoint origin);
    QPoint brushOrg() const { return state_.brushOrg; }
    int setPolyFillMode(int mode);
    int polyFillMode() const { return state_.polyFillMode; }
    // The clip region (none: the whole device).
    void setClipRegion(std::optional<QRegion> region);

    // The colour a value shows in on this device with the selected palette.
    QColor colorOf(COLORREF color) const;

    // Drawing, in device pixels. Text is UTF-8.
    virtual QSize textExtent(const std::string& text) = 0;
    // The text with its top-left corner at the point, in the text colour (on the background colour
    // when the background mode is opaque).
    virtual void drawText(QPoint topLeft, const std::string& text) = 0;
    // The same text drawn at each of the points in turn, as drawText draws it at each: a halo
    // draws a text nine times, and a canvas may draw the copies at once.
    virtual void drawTextAt(const std::vector<QPoint>& topLefts, const std::string& text);
    // The text with its halo; the text colour is the same afterwards. A canvas may draw the whole
    // from a picture of it made once.
    virtual void drawHaloText(const HaloText& halo, const std::string& text);
    // Word-wrapped text inside the rectangle, aligned by Qt alignment flags.
    virtual void drawTextInRect(const QRect& rect, const std::string& text, int alignment) = 0;
    virtual void fillSolidRect(const QRect& rect, QColor color) = 0;
    // A dotted frame that a second call takes away again.
    virtual void drawFocusRect(const QRect& rect) = 0;
    // The whole image stretched into target, clipped to clip, with a raster operation.
    virtual void drawImage(const QRect& target, const QImage& image, const QRect& clip, uint32_t rop) = 0;
    virtual void drawPicture(const QRect& target, const QPicture& picture, const QRect& clip) = 0;
    // Lines with the selected pen; the polygon filled with the selected brush by the fill mode.
    virtual void polyline(const std::vector<QPoint>& points) = 0;
    virtual void polygon(const std::vector<QPoint>& points) = 0;
    // Outlined with the selected pen, filled with the selected brush; right and bottom lie outside.
    virtual void rectangle(const QRect& rect) = 0;
    virtual void ellipse(const QRect& rect) = 0;
    virtual void fillRect(const QRect& rect, const CBrush& brush) = 0;
    // Inverts every other pixel of the region (a halftone band that a second call takes away).
    virtual void invertRegion(const QRegion& region) = 0;

protected:
    struct State {
        std::shared_ptr<CPen> pen;
        std::shared_ptr<CBrush> brush;
        std::shared_ptr<CFont> font;
        std::shared_ptr<CPalette> palette;
        int rop2 = kR2CopyPen;
        int bkMode = kOpaque;
        COLORREF textColor = 0x000000;
        COLORREF bkColor = 0xFFFFFF;
        QPoint brushOrg;
        int polyFillMode = kAlternate;
        std::optional<QRegion> clip;
    };
    const State& state() const { return state_; }

private:
    Device device_;
    bool usable_ = true;
    State state_;
    std::vector<State> saved_;
};

// A text laid out once for drawing at any place: its glyphs with their positions from the top
// left of its box, and whether the box clips them (the layout reaches past the measured box, as a
// text laid out afresh at each drawing would be clipped, and ink falls outside it).
struct ShapedText {
    QList<QGlyphRun> runs;
    bool clipped = false;
};

class GEOSTORE_EXPORT QPainterCanvas : public Canvas {
public:
    // The painter must stay active while the canvas is used. Text metrics need a QGuiApplication.
    QPainterCanvas(QPainter& painter, Device device);
    ~QPainterCanvas() override;
    // A canvas over an image: 96 dots per inch unless the image says otherwise, the image's depth.
    static Device deviceOf(const QImage& image, bool printing = false);

    QSize textExtent(const std::string& text) override;
    void drawText(QPoint topLeft, const std::string& text) override;
    void drawTextAt(const std::vector<QPoint>& topLefts, const std::string& text) override;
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

    using ShapedText = geostore::ShapedText;
    // A text measured and laid out with the selected font, for whoever draws it many times on
    // canvases of one device: drawn by drawPrepared with that font selected, it gives the pixels
    // drawText gives. Its glyphs belong to the fonts of the thread that made it: Qt's fonts keep
    // their glyph pictures unguarded, so only that thread may draw it.
    struct PreparedText {
        std::string text;
        QSize size;
        std::optional<ShapedText> shaped;  // none: drawn through the painter's own text layout
    };
    PreparedText prepareText(const std::string& text);
    void drawPrepared(QPoint topLeft, const PreparedText& prepared);
    // As drawTextAt.
    void drawPreparedAt(const std::vector<QPoint>& topLefts, const PreparedText& prepared);

    QPainter& painter() { return painter_; }
    // A picture of premultiplied colours laid over what is drawn, its top-left corner at the
    // point, within the clip region as a text is.
    void drawOver(QPoint topLeft, const QImage& picture);
    // On: nothing but this canvas draws on the painter until it is turned off or the canvas goes
    // (a map tile's painter). Lines, areas and texts then set only what they need on the painter
    // instead of saving and restoring its whole state around each drawing, which cost a map tile
    // more than drawing its areas' outlines. Turning it off gives the painter back its state.
    void setSolePainter(bool sole);
    // Texts kept laid out for drawing, over every font.
    size_t laidOutTexts() const;

private:
    QFont currentQFont();
    void applyClip(const QRect* extra);
    void drawShaped(QPoint topLeft, const std::string& text, QSize size, const ShapedText* shaped);
    void drawShapedAt(const std::vector<QPoint>& topLefts, const std::string& text, QSize size,
                      const ShapedText* shaped);
    void applyPenAndBrush();
    // Around the drawings that save and restore the painter's state: on a sole painter they start
    // from the state it had when it became this canvas's, as they would on any other painter.
    void beginSaved();
    void endSaved();
    const QPen& qpenOf(const std::shared_ptr<CPen>& pen);
    const QBrush& qbrushOf(const std::shared_ptr<CBrush>& brush);

    QPainter& painter_;
    // What this canvas has left on a painter that is its alone.
    bool sole_ = false;
    bool unsettled_ = false;
    enum class Clip : uint8_t { Unknown, Off, Set } clip_ = Clip::Unknown;
    bool rasterXor_ = false;
    int baseComposition_ = 0;

    // The Qt pens, brushes and fonts made for this canvas, by style: a map draws thousands of
    // objects in a handful of styles, and each object selects a pen, brush and font of its own.
    // The palette (and for brushes drawn in them, the text and background colours) is part of the
    // style; it is held so that its address names it while the entry lives. A few dozen styles at
    // most are in use at once: past the bound the cache starts again.
    static constexpr size_t kStyleBound = 64;
    struct PenStyleEntry {
        LogicalPen pen;
        std::shared_ptr<CPalette> palette;
        QPen made;
    };
    struct BrushStyleEntry {
        LogicalBrush brush;
        std::shared_ptr<CBrush> patterned;  // the brush itself for a pattern brush, else null
        std::shared_ptr<CPalette> palette;
        COLORREF textColor = 0, bkColor = 0;
        QBrush made;
    };
    struct FontStyleEntry {
        LogicalFont font;
        QFont made;
        // Measured texts: a map draws the same names many times (a halo draws each nine times
        // more), and measuring shapes the text.
        std::unordered_map<std::string, QSize> extents;
        // Texts laid out for drawing: laying out is most of what drawing a short text costs. Null
        // for a text that is drawn through a fresh layout each time (see shapedText).
        std::unordered_map<std::string, std::optional<ShapedText>> shapes;
    };
    FontStyleEntry* currentFontEntry();
    const ShapedText* shapedText(FontStyleEntry& entry, const std::string& text, QSize box);
    bool inkLeavesBox(const LogicalFont& font, const std::string& text, const QList<QGlyphRun>& runs, QSize box) const;
    bool inkLeavesBox(const QList<QGlyphRun>& runs, QSize box, QImage::Format format) const;
    std::vector<PenStyleEntry> pens_;
    std::vector<BrushStyleEntry> brushes_;
    std::vector<FontStyleEntry> fonts_;
};

class GEOSTORE_EXPORT RecordingCanvas : public Canvas {
public:
    enum class OpKind {
        Text,
        TextInRect,
        SolidRect,
        FocusRect,
        Image,
        Picture,
        Polyline,
        Polygon,
        Rectangle,
        Ellipse,
        FillRect,
        Invert,
    };
    struct Op {
        OpKind kind;
        QRect rect;
        QRect clip;
        std::string text;
        QColor color;
        int alignment = 0;
        uint32_t rop = 0;
        QSize imageSize;
        std::string font;  // face of the selected font, "" without one
        std::vector<QPoint> points;
        const CPen* pen = nullptr;  // selected at the time (or the brush given to fillRect)
        const CBrush* brush = nullptr;
    };

    explicit RecordingCanvas(Device device = {}) : Canvas(device) {}

    // Text measures `charWidth` pixels per character and `lineHeight` high, whatever the font.
    int charWidth = 8;
    int lineHeight = 16;

    QSize textExtent(const std::string& text) override;
    void drawText(QPoint topLeft, const std::string& text) override;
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

    std::vector<Op> ops;

private:
    Op op(OpKind kind) const;
};

}  // namespace geostore
