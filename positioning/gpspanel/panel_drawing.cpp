/*
 * Turns a client rectangle, a style and the current readings into the pixels of the sky plot and
 * the level meter. Each painter first has its rectangle worked out by plain arithmetic
 * (skyPlotGeometry, levelMeterLayout), and the results place the shapes, so sizes and colours can
 * be checked without a painter. Nothing is kept between calls, and the painter's own settings are
 * saved and restored. Later shapes cover earlier ones, so the order is background, frame, letters
 * or segments, and satellite dots last.
 */
#include "positioning/gpspanel/panel_drawing.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace gpspanel {

namespace {

// Pi is cut after nine decimals here, so angles come out a shade small: the cosine of 60 degrees
// lands just above a half, and 22 times it truncates to 11, not 10.
constexpr double kRadiansPerDegree = 0.017453292516666667;

// The compass letters, 8 x 8 one-bit pictures, a row per byte, the leftmost pixel the high bit
// (resources 203 to 206 of the module).
using Letter = std::array<uint8_t, 8>;
constexpr Letter kLetterW = {0x82, 0x82, 0x92, 0x92, 0xAA, 0xC6, 0x82, 0x00};  // 203
constexpr Letter kLetterN = {0x84, 0xC4, 0xA4, 0x94, 0x8C, 0x84, 0x84, 0x00};  // 204
constexpr Letter kLetterS = {0x78, 0x84, 0x80, 0x78, 0x04, 0x84, 0x78, 0x00};  // 205
constexpr Letter kLetterE = {0xFC, 0x80, 0x80, 0xF8, 0x80, 0x80, 0xFC, 0x00};  // 206

// Fills all 64 pixels of the cell, so the paper colour hides whatever lay beneath, even when the
// background is not erased.
void drawLetter(QPainter& p, QPoint topLeft, const Letter& letter, const QColor& ink, const QColor& paper) {
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool set = (letter[static_cast<std::size_t>(y)] >> (7 - x)) & 1;
            p.fillRect(topLeft.x() + x, topLeft.y() + y, 1, 1, set ? ink : paper);
        }
    }
}

// One colour channel in integer steps: from 0 to 255, level 24 gives 255 x 24 / 48 = 127. Levels
// 48 and 49 both give mid. Only the upper end is capped, so callers keep negative levels out.
int channel(int low, int mid, int high, int32_t level) {
    constexpr int32_t kSplit = 49;  // 50 x 99 / 100
    constexpr int32_t kSpan = 48;
    if (level < kSplit) return low + (mid - low) * level / kSpan;
    return mid + (high - mid) * std::min(level - kSplit, kSpan) / kSpan;
}

}  // namespace

// For 100 x 60 the square is 60, the centre (50, 30) and the radius (60 - 16) / 2 = 22. A square
// of 16 or less gives radius 0, never a negative one.
SkyPlotGeometry skyPlotGeometry(const QRect& drawing) {
    SkyPlotGeometry g;
    g.square = std::min(drawing.width(), drawing.height());
    const int left = drawing.left() + (drawing.width() - g.square) / 2;
    const int top = drawing.top() + (drawing.height() - g.square) / 2;
    g.centre = QPoint(left + g.square / 2, top + g.square / 2);
    g.radius = std::max(g.square - 16, 0) / 2;
    return g;
}

int32_t ringRadius(int32_t radius, int32_t elevation) {
    return static_cast<int32_t>(radius * std::cos(elevation * kRadiansPerDegree));
}

// Azimuth runs clockwise from north and y grows downwards, hence sine for x and a subtracted
// cosine for y. With radius 22, elevation 60 at azimuth 180 lies 11 pixels below the centre.
QPoint satellitePosition(const SkyPlotGeometry& g, int32_t elevation, int32_t azimuth) {
    const double ground = g.radius * std::cos(elevation * kRadiansPerDegree);
    const double az = azimuth * kRadiansPerDegree;
    return QPoint(g.centre.x() + static_cast<int32_t>(ground * std::sin(az)),
                  g.centre.y() - static_cast<int32_t>(ground * std::cos(az)));
}

QColor levelColour(const QColor& low, const QColor& mid, const QColor& high, int32_t level) {
    return QColor(channel(low.red(), mid.red(), high.red(), level),
                  channel(low.green(), mid.green(), high.green(), level),
                  channel(low.blue(), mid.blue(), high.blue(), level));
}

void drawSkyPlot(QPainter& p, const QRect& client, const SkyPlotStyle& style,
                 const std::array<Satellite, kShownSatellites>& satellites, int32_t count) {
    const QRect drawing = client.adjusted(2, 2, -2, -2);
    // Leaves before save(), so each save() keeps its restore().
    if (drawing.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    if (style.eraseBackground) p.fillRect(drawing, style.base);
    const SkyPlotGeometry g = skyPlotGeometry(drawing);
    if (style.showFrame) {
        p.setPen(QPen(style.frame, 1));
        p.setBrush(Qt::NoBrush);
        for (int32_t elevation : {0, 30, 60}) {
            const int32_t r = ringRadius(g.radius, elevation);
            p.drawEllipse(QRect(g.centre.x() - r, g.centre.y() - r, 2 * r, 2 * r));
        }
    }
    if (style.showDirection) {
        const QPoint c = g.centre;
        const int32_t r = g.radius;
        // The letters sit just outside the outer ring, in the 8 pixels the radius left free on
        // each side.
        drawLetter(p, {c.x() - 4, c.y() - r - 8}, kLetterN, style.text, style.base);
        drawLetter(p, {c.x() - 4, c.y() + r}, kLetterS, style.text, style.base);
        drawLetter(p, {c.x() - r - 8, c.y() - 4}, kLetterW, style.text, style.base);
        drawLetter(p, {c.x() + r, c.y() - 4}, kLetterE, style.text, style.base);
    }
    // The count may exceed the array, as when twelve satellites are reported and eight kept.
    const int32_t shown = std::clamp(count, 0, kShownSatellites);
    for (int32_t i = 0; i < shown; ++i) {
        const Satellite& s = satellites[static_cast<std::size_t>(i)];
        if (s.level <= 0) continue;
        const QColor colour = levelColour(style.orbitLow, style.orbitMid, style.orbit, s.level);
        const QPoint at = satellitePosition(g, s.elevation, s.azimuth);
        const int32_t r = dotRadius(s.elevation);
        p.setPen(QPen(colour, 1));
        p.setBrush(colour);
        p.drawEllipse(QRect(at.x() - r, at.y() - r, 2 * r, 2 * r));
    }
    p.restore();
}

LevelMeterLayout levelMeterLayout(const QRect& client, bool border, int32_t levelWidth, int32_t marginWidth,
                                  int32_t level) {
    LevelMeterLayout layout;
    // Inside the border: one pixel off every side and a further one at the right and bottom.
    layout.area = border ? QRect(client.left() + 1, client.top() + 1, client.width() - 3, client.height() - 3) : client;
    layout.pitch = levelWidth + marginWidth;
    // A pitch of zero would divide by zero below; returning here leaves no segments, so nothing is
    // drawn.
    if (layout.pitch <= 0 || layout.area.width() <= 0) return layout;
    layout.segments = layout.area.width() / layout.pitch;
    // The product is taken in 64 bits before dividing: 50 x 34 / 100 lights 17. The clamp handles
    // levels below 0 and above 100.
    layout.lit = std::clamp(static_cast<int32_t>(static_cast<int64_t>(level) * layout.segments / 100), 0,
                            layout.segments);
    return layout;
}

// An area 20 high gives rows 1 to 18, leaving a row of background above and below.
QRect levelSegment(const LevelMeterLayout& layout, int32_t levelWidth, int32_t k) {
    const int top = layout.area.top() + 1;
    const int bottom = layout.area.top() + layout.area.height() - 1;  // exclusive
    return QRect(layout.area.left() + 1 + k * layout.pitch, top, levelWidth, std::max(bottom - top, 0));
}

void drawLevelMeter(QPainter& p, const QRect& client, const LevelMeterStyle& style, int32_t level) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    if (style.border) {
        // A sunken edge: shadow and light inside, dark shadow and highlight outside.
        auto edge = [&](const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
            p.fillRect(r.left(), r.top(), r.width(), 1, topLeft);
            p.fillRect(r.left(), r.top(), 1, r.height(), topLeft);
            p.fillRect(r.left(), r.bottom(), r.width(), 1, bottomRight);
            p.fillRect(r.right(), r.top(), 1, r.height(), bottomRight);
        };
        edge(client.adjusted(0, 0, -1, -1), style.shadow, style.light);
        edge(client, style.darkShadow, style.highlight);
    }
    const LevelMeterLayout layout = levelMeterLayout(client, style.border, style.levelWidth, style.marginWidth, level);
    if (style.eraseBackground && !layout.area.isEmpty()) p.fillRect(layout.area, style.base);
    for (int32_t k = 0; k < layout.segments; ++k)
        p.fillRect(levelSegment(layout, style.levelWidth, k), k < layout.lit ? style.on : style.off);
    p.restore();
}

}  // namespace gpspanel
