#pragma once
// Counting a colour in a screenshot: how many pixels of an area (cut to the picture) a colour
// test accepts. Screenshot tests check what a user would see this way rather than pixel for pixel.
#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdlib>

namespace torvek_testing {

template <class Match>
int countPixels(const QImage& image, const QRect& area, Match match) {
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (match(image.pixelColor(x, y))) ++n;
    return n;
}

// The sum of the three channels' differences.
inline int colourDistance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Dark pixels (drawn text and lines on a light face), white ones (an empty list or field) and ones
// of a strong colour (pictures and icons) of an area.
inline int darkPixels(const QImage& image, const QRect& area) {
    return countPixels(image, area, [](QColor c) { return qGray(c.rgb()) < 100; });
}
inline int whitePixels(const QImage& image, const QRect& area) {
    return countPixels(image, area, [](QColor c) { return qGray(c.rgb()) > 250; });
}
inline int colouredPixels(const QImage& image, const QRect& area) {
    return countPixels(image, area, [](QColor c) { return c.hsvSaturation() > 120 && c.value() > 60; });
}

}  // namespace torvek_testing
