#pragma once
// The map control's built-in colour sets: 256-entry palettes numbered from 0, what a colour-set
// number selects. Set 0 is the standard map palette; the others are the same palette seen
// through a fixed treatment each (hosts use 0 by default, 6 and 7 as their day and night schemes).
#include <QList>
#include <QRgb>

#include <algorithm>
#include <cmath>

namespace chartview {

inline constexpr int kBuiltInColourSets = 8;

// The colours of set `number` (0 to kBuiltInColourSets - 1); the standard set for any other.
QList<QRgb> builtInColourSet(int number);

// What a map text's halo is drawn in on a set (the map data asks for white, the paper of the
// standard set): white, unless the set's paper (its last entry) is dark, when the halo is the
// paper itself. A light halo on a dark map smears the text it should lift off the map.
inline QRgb textHaloColour(const QList<QRgb>& set);

// The relative luminance of a colour (0 black to 1 white), as the web's accessibility
// guidelines measure it.
inline double relativeLuminance(QRgb c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The contrast ratio of two colours (1 to 21). Text reads at 4.5 and above.
inline double contrastRatio(QRgb a, QRgb b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
inline constexpr double kReadableTextContrast = 4.5;

// A paper this dark (in relative luminance) takes a halo of its own tone and light texts.
inline constexpr double kDarkPaper = 0.18;

inline QRgb textHaloColour(const QList<QRgb>& set) {
    const QRgb white = qRgb(255, 255, 255);
    if (set.isEmpty()) return white;
    const QRgb paper = set.back() | 0xFF000000u;
    return relativeLuminance(paper) < kDarkPaper ? paper : white;
}

// The entries the text colour codes select (code 0 and the high nibbles 1 to 15 of a text code).
inline constexpr int kTextColourEntries[16] = {0,   170, 171, 172, 173, 174, 175, 176,
                                               177, 178, 179, 180, 181, 182, 183, 184};

}  // namespace chartview
