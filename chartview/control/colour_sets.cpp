#include "chartview/control/colour_sets.h"

#include <QColor>

#include <algorithm>
#include <array>

namespace chartview {
namespace {

// The first sixteen entries: the map's own base colours (texts, land, water; 11 to 15 are road
// colours too, see below); then a 6 x 6 x 6 colour cube and a grey ramp up to the paper, so any
// palette-relative colour of the map data finds a close entry. Entry 0 is what texts of colour
// code 0 are drawn in (GeoStore's text colours start there), so it is dark; the last entry is the
// paper under the map.
constexpr std::array<QRgb, 16> kBase = {
    0xFF000000, 0xFFF4F0E6, 0xFFE8E4D8, 0xFFA6CAF0, 0xFF7FB2E5, 0xFFD9F0C8, 0xFFB4D99A, 0xFFFFE9A8,
    0xFFFFC864, 0xFFF08C50, 0xFFDC3C3C, 0xFF8C6446, 0xFFA0A0A0, 0xFF646464, 0xFF3C3C3C, 0xFFFFFFFF,
};

// The entries the map's colour codes reach (GeoStore's colour-entry and text-colour tables send
// the codes above 15 to scattered entries, not to entries of their own number), with the colour of
// what the codes stand for. Roads: codes 16-31 by road type and toll; railways 50-57 and 66-73;
// areas by the area class of their code; buildings 160-175; the building shadow is entry 161;
// texts 170-184 by the high nibble of the text code.
struct MapEntry {
    int entry;
    QRgb colour;
};
constexpr MapEntry kMapEntries[] = {
    // roads (codes 16-31): other, national, main, prefectural, city, normal, street; highways;
    // toll roads of types 2-6; ferries
    {11, 0xFF9C9C9C}, {12, 0xFFD2412D}, {13, 0xFFE8822A}, {14, 0xFFC9A21E}, {15, 0xFF8A8A8A},
    {16, 0xFF6E6E6E}, {17, 0xFFAAAAAA}, {18, 0xFF1E8C4B}, {20, 0xFF2D6ED2}, {21, 0xFF2D6ED2},
    {22, 0xFF3C82C8}, {23, 0xFF3C82C8}, {25, 0xFF3C82C8}, {26, 0xFF3C78C8},
    // lines and boundaries (codes 32-47)
    {30, 0xFF7A6A8C}, {31, 0xFF9A8AA8},
    // railways and their areas (codes 48-79): lines, the two main railway classes, the third
    {40, 0xFF6A6A6A}, {41, 0xFF2E2E2E}, {42, 0xFF505050}, {43, 0xFFECE7DA},
    {50, 0xFF7C7C7C}, {51, 0xFF6A4F9C}, {52, 0xFFE6E1D2},
    // water, parks, towns and facilities (codes 80-159)
    {60, 0xFF4A8CCB}, {61, 0xFFB2D3F0}, {70, 0xFF8C8C8C}, {71, 0xFFF0E2DC},
    {80, 0xFF7FB069}, {81, 0xFFC4E2B0}, {82, 0xFFD2EBC0}, {90, 0xFF8C8070}, {91, 0xFFE9E4DC},
    {94, 0xFF9CC8EE}, {100, 0xFF707070}, {102, 0xFFE4D8EC}, {103, 0xFFF2E6C8}, {104, 0xFFE2ECF2},
    {105, 0xFFEFE0E0}, {106, 0xFFE6E6D2}, {145, 0xFFDCE8DC}, {147, 0xFFE8DCD0}, {148, 0xFFD8E4F0},
    {149, 0xFFF0ECD8}, {150, 0xFFE4E4E4}, {151, 0xFFD0D0D0},
    // buildings (codes 160-175) and the building shadow
    {111, 0xFFE2DACB}, {112, 0xFFD6CCB8}, {113, 0xFFDCD2C2}, {114, 0xFFE6D6D0}, {115, 0xFFD2DCE6},
    {116, 0xFFDCE6D2}, {117, 0xFFE6E0CC}, {118, 0xFFD8D0E0}, {119, 0xFFCCD8D8}, {120, 0xFFE0D0C8},
    {121, 0xFFD4D4C8}, {122, 0xFFC8CCD4}, {123, 0xFFE0E0D4}, {124, 0xFFD0C8C0}, {125, 0xFFC8C0B8},
    {126, 0xFFBEB6AA}, {161, 0xFFA8A090},
    // other lines and areas (codes 176-239)
    {130, 0xFF9A9A9A}, {131, 0xFFC8C8C8}, {132, 0xFFD8D8D8}, {133, 0xFFB8B8B8}, {134, 0xFFA0A0A0},
    {140, 0xFF5A5A5A}, {141, 0xFF7A7A7A}, {142, 0xFF8A6E5A}, {143, 0xFFB49A82}, {152, 0xFFE8E0D0},
    {153, 0xFFD8E8D0}, {154, 0xFFD0E0E8}, {155, 0xFFE8D0D8}, {156, 0xFFE0E0C8}, {157, 0xFFD0D0E0},
    {158, 0xFFE0C8C8}, {159, 0xFFC8E0C8}, {160, 0xFFF4F2EC}, {164, 0xFFBDBDBD},
    // texts (text codes with high nibbles 1-15)
    {170, 0xFF1E3C8C}, {171, 0xFF8C1E1E}, {172, 0xFF1E6E28}, {173, 0xFF6E3C1E}, {174, 0xFF3C3C3C},
    {175, 0xFF1E5A96}, {176, 0xFF823C82}, {177, 0xFF505050}, {178, 0xFF0A50A0}, {179, 0xFFA0500A},
    {180, 0xFF006E6E}, {181, 0xFFFFFFFF}, {182, 0xFF1E1E1E}, {183, 0xFF646464}, {184, 0xFF000000},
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
    // The cube and the ramp stay for the entries no code reaches, so that palette-relative colours
    // of the hosts still find a close entry.
    for (const MapEntry& e : kMapEntries) out[e.entry] = e.colour;
    return out;
}

// The text colour moved in lightness, away from the halo, until it reads on it; unchanged when it
// already does. A little past the bare minimum, so the anti-aliased edges read too.
QRgb readableOn(QRgb text, QRgb halo) {
    constexpr double kWanted = kReadableTextContrast + 0.5;
    if (contrastRatio(text, halo) >= kWanted) return text;
    const QColor hsl = QColor::fromRgb(text).toHsl();
    const int step = relativeLuminance(halo) < kDarkPaper ? 3 : -3;
    for (int l = hsl.lightness(); l >= 0 && l <= 255; l += step) {
        const QRgb c = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), l).rgb();
        if (contrastRatio(c, halo) >= kWanted) return c;
    }
    return step > 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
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
    case 7: {  // night: lightness turned over and dimmed, a blue cast kept (texts: see textTreat)
        QColor hsl = QColor::fromRgb(c).toHsl();
        const int light = std::clamp(255 - hsl.lightness(), 0, 255);
        QColor dark = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation() / 2, clampByte(light * 0.55));
        return qRgb(dark.red(), dark.green(), clampByte(dark.blue() + 18));
    }
    default: return c;
    }
}

// A text entry's colour on a set: on the night set light where the map's texts are dark (turned
// over like the rest, but not dimmed: dimmed, they sank into the dark map); on every set moved
// until it reads on the set's halo.
QRgb textTreat(QRgb c, int number, QRgb halo) {
    QRgb out = treat(c, number);
    if (number == 7) {
        const QColor hsl = QColor::fromRgb(c).toHsl();
        const QColor light =
            QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation() / 2, std::clamp(255 - hsl.lightness(), 0, 255));
        out = qRgb(light.red(), light.green(), light.blue());
    }
    return readableOn(out, halo);
}

}  // namespace

QList<QRgb> builtInColourSet(int number) {
    QList<QRgb> set = standardSet();
    if (number <= 0 || number >= kBuiltInColourSets) return set;
    const QList<QRgb> standard = set;
    for (QRgb& c : set) c = treat(c, number);
    const QRgb halo = textHaloColour(set);
    const QRgb standardHalo = textHaloColour(standard);
    for (int entry : kTextColourEntries) {
        // A text colour of the paper's own (white text, for notes on dark ground) stays as treated.
        if (contrastRatio(standard[entry], standardHalo) < kReadableTextContrast) continue;
        set[entry] = textTreat(standard[entry], number, halo);
    }
    return set;
}

}  // namespace chartview
