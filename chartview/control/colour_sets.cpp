#include "chartview/control/colour_sets.h"

#include <QColor>

#include <algorithm>
#include <array>

namespace chartview {
namespace {

// The first sixteen entries: the map's own base colours (texts, land, water, roads, borders);
// then a 6 x 6 x 6 colour cube and a grey ramp up to the paper, so any palette-relative colour of
// the map data finds a close entry. Entry 0 is what texts of colour code 0 are drawn in (GeoStore's
// text colours start there), so it is dark; the last entry is the paper under the map.
constexpr std::array<QRgb, 16> kBase = {
    0xFF000000, 0xFFF4F0E6, 0xFFE8E4D8, 0xFFA6CAF0, 0xFF7FB2E5, 0xFFD9F0C8, 0xFFB4D99A, 0xFFFFE9A8,
    0xFFFFC864, 0xFFF08C50, 0xFFDC3C3C, 0xFF8C6446, 0xFFA0A0A0, 0xFF646464, 0xFF3C3C3C, 0xFFFFFFFF,
};

QList<QRgb> standardSet() {
    QList<QRgb> out(kBase.begin(), kBase.end());
    constexpr int steps[6] = {0, 51, 102, 153, 204, 255};
    for (int r : steps)
        for (int g : steps)
            for (int b : steps) out.push_back(qRgb(r, g, b));
    const int greys = 256 - static_cast<int>(out.size());
    for (int i = 1; i <= greys; ++i) {
        const int v = 8 + (255 - 8) * i / greys;  // ends at white: the paper
        out.push_back(qRgb(v, v, v));
    }
    return out;
}

int clampByte(double v) { return std::clamp(static_cast<int>(v + 0.5), 0, 255); }

QRgb treat(QRgb c, int number) {
    const double r = qRed(c), g = qGreen(c), b = qBlue(c);
    const double y = 0.299 * r + 0.587 * g + 0.114 * b;
    switch (number) {
    case 1:  // soft: forty per cent towards white
        return qRgb(clampByte(r + (255 - r) * 0.4), clampByte(g + (255 - g) * 0.4), clampByte(b + (255 - b) * 0.4));
    case 2:  // vivid: away from the grey of the same lightness
        return qRgb(clampByte(y + (r - y) * 1.5), clampByte(y + (g - y) * 1.5), clampByte(y + (b - y) * 1.5));
    case 3:  // grey
        return qRgb(clampByte(y), clampByte(y), clampByte(y));
    case 4:  // sepia
        return qRgb(clampByte(y * 1.07 + 20), clampByte(y * 0.95 + 8), clampByte(y * 0.78));
    case 5:  // high contrast: lightness pushed apart around the middle
        return qRgb(clampByte((r - 128) * 1.6 + 128), clampByte((g - 128) * 1.6 + 128), clampByte((b - 128) * 1.6 + 128));
    case 6:  // day: a little brighter and warmer
        return qRgb(clampByte(r * 0.95 + 14), clampByte(g * 0.95 + 10), clampByte(b * 0.92 + 4));
    case 7: {  // night: lightness turned over and dimmed, a blue cast kept
        QColor hsl = QColor::fromRgb(c).toHsl();
        const int light = std::clamp(255 - hsl.lightness(), 0, 255);
        QColor dark = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation() / 2, clampByte(light * 0.55));
        return qRgb(dark.red(), dark.green(), clampByte(dark.blue() + 18));
    }
    default: return c;
    }
}

}  // namespace

QList<QRgb> builtInColourSet(int number) {
    QList<QRgb> set = standardSet();
    if (number <= 0 || number >= kBuiltInColourSets) return set;
    for (QRgb& c : set) c = treat(c, number);
    return set;
}

}  // namespace chartview
