#pragma once
// What the two panels draw, as plain geometry and colour arithmetic (tested on its own) and the
// painting on top of it. Sizes are pixels, angles degrees, levels 0 to 100.
#include <QColor>
#include <QPoint>
#include <QRect>

#include <array>
#include <cstdint>

class QPainter;

namespace gpspanel {

struct Satellite {
    int32_t number = 0;
    int32_t elevation = 0;
    int32_t azimuth = 0;
    int32_t level = 0;
};
inline constexpr int kShownSatellites = 8;

// The plot inside a drawing rectangle: the largest centred square, shrunk by 8 on each side; its
// radius is half the shrunk width.
struct SkyPlotGeometry {
    QPoint centre;
    int32_t square = 0;  // side of the centred square before shrinking
    int32_t radius = 0;
};
SkyPlotGeometry skyPlotGeometry(const QRect& drawing);
// Radius of the elevation ring: R cos(elevation), truncated.
int32_t ringRadius(int32_t radius, int32_t elevation);
QPoint satellitePosition(const SkyPlotGeometry& g, int32_t elevation, int32_t azimuth);
// Satellites high in the sky get larger dots.
inline int32_t dotRadius(int32_t elevation) { return elevation * 5 / 90; }
// Low to mid over levels 0 to 48, mid to high over 49 to 97 and beyond.
QColor levelColour(const QColor& low, const QColor& mid, const QColor& high, int32_t level);

struct SkyPlotStyle {
    QColor orbit, orbitMid, orbitLow, base, frame, text;
    bool showFrame = true;
    bool showDirection = true;
    bool eraseBackground = true;
};
// Draws the plot inside client shrunk by 2 on each side; the first `count` satellites (at most
// eight) with a level above 0 get dots.
void drawSkyPlot(QPainter& p, const QRect& client, const SkyPlotStyle& style,
                 const std::array<Satellite, kShownSatellites>& satellites, int32_t count);

struct LevelMeterLayout {
    QRect area;           // inside the border, when there is one
    int32_t segments = 0;
    int32_t lit = 0;
    int32_t pitch = 0;
};
LevelMeterLayout levelMeterLayout(const QRect& client, bool border, int32_t levelWidth, int32_t marginWidth,
                                  int32_t level);
// The left edge of segment k and the rectangle it fills.
QRect levelSegment(const LevelMeterLayout& layout, int32_t levelWidth, int32_t k);

struct LevelMeterStyle {
    bool border = false;  // Appearance 1: a sunken three-dimensional border
    bool eraseBackground = true;
    QColor base, on, off;
    QColor shadow, light, darkShadow, highlight;  // the border's system colours
    int32_t levelWidth = 2;
    int32_t marginWidth = 1;
};
void drawLevelMeter(QPainter& p, const QRect& client, const LevelMeterStyle& style, int32_t level);

}  // namespace gpspanel
