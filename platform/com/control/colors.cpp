/*
 * Converts between packed OLE colour numbers and Qt colours. The top byte of a number picks how
 * the rest is read: plain RGB, palette index, nearest palette entry or system colour; a number
 * that fits no form gives no value. The palette forms work on the list the caller passes in, and
 * stockPalette builds a shared default for that on first use. The way back writes plain RGB, so
 * the form a colour came in is not kept.
 */
#include "platform/com/control/colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace control {
namespace {

struct SystemColour {
    int index;
    QRgb classic;
    int role;  // QPalette::ColorRole, or -1 for the classic colour only
};

// There is no entry for 25, so a lookup compares the index field instead of using the number as a
// subscript.
const SystemColour kSystem[] = {
    {0, 0xFFC8C8C8, -1},          {1, 0xFF000000, -1},
    {2, 0xFF99B4D1, -1},          {3, 0xFFBFCDDB, -1},
    {4, 0xFFF0F0F0, QPalette::Window},          {5, 0xFFFFFFFF, QPalette::Base},
    {6, 0xFF646464, QPalette::Shadow},          {7, 0xFF000000, QPalette::WindowText},
    {8, 0xFF000000, QPalette::Text},            {9, 0xFF000000, -1},
    {10, 0xFFB4B4B4, -1},         {11, 0xFFF4F7FC, -1},
    {12, 0xFFABABAB, QPalette::Dark},           {13, 0xFF0078D7, QPalette::Highlight},
    {14, 0xFFFFFFFF, QPalette::HighlightedText}, {15, 0xFFF0F0F0, QPalette::Button},
    {16, 0xFFA0A0A0, QPalette::Mid},            {17, 0xFF6D6D6D, QPalette::PlaceholderText},
    {18, 0xFF000000, QPalette::ButtonText},     {19, 0xFF000000, -1},
    {20, 0xFFFFFFFF, QPalette::Light},          {21, 0xFF696969, QPalette::Shadow},
    {22, 0xFFE3E3E3, QPalette::Midlight},       {23, 0xFF000000, QPalette::ToolTipText},
    {24, 0xFFFFFFE1, QPalette::ToolTipBase},    {26, 0xFF0066CC, QPalette::Link},
    {27, 0xFFB9D1EA, -1},         {28, 0xFFD7E4F2, -1},
    {29, 0xFF3399FF, -1},         {30, 0xFFF0F0F0, -1},
};

// Red sits in the low byte of an OLE number but in the high colour byte of a QRgb: 0x000000FF
// becomes 0xFFFF0000. The top byte is ignored, so the form marker may stay in.
QRgb fromBgr(uint32_t v) { return qRgb(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

// Squared distance: the root would not change which entry is nearest. The largest result, 3 * 255
// * 255 = 195075, fits an int.
int distance(QRgb a, QRgb b) {
    int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return dr * dr + dg * dg + db * db;
}

}  // namespace

std::optional<QColor> translateColor(uint32_t oleColor, const QList<QRgb>& palette) {
    switch (oleColor >> 24) {
    case 0x00: return QColor(fromBgr(oleColor));
    case 0x01: {
        uint32_t index = oleColor & 0xFFFF;
        // Bits 16 to 23 must be zero. With 256 entries, 0x010000FF is the last one and 0x01000100
        // is no colour.
        if ((oleColor & 0x00FF0000) != 0 || index >= static_cast<uint32_t>(palette.size())) return std::nullopt;
        return QColor(palette[static_cast<int>(index)]);
    }
    case 0x02: {
        QRgb wanted = fromBgr(oleColor);
        // Without entries the wanted colour itself is the answer; front() below also needs a
        // non-empty list.
        if (palette.isEmpty()) return QColor(wanted);
        QRgb best = palette.front();
        // The strict comparison keeps the earliest of equally near entries.
        for (QRgb c : palette)
            if (distance(c, wanted) < distance(best, wanted)) best = c;
        return QColor(best);
    }
    case 0x80: {
        int index = static_cast<int>(oleColor & 0xFFFFFF);
        for (const SystemColour& s : kSystem) {
            if (s.index != index) continue;
            // The palette belongs to a GUI application, so a plain QCoreApplication gets the
            // classic colour, as does a role of -1.
            if (s.role >= 0 && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
                return QGuiApplication::palette().color(static_cast<QPalette::ColorRole>(s.role));
            return QColor(s.classic);
        }
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

uint32_t oleColorOf(const QColor& c) {
    // Alpha is dropped. Red 255, green 128, blue 0 gives 0x000080FF.
    return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
           static_cast<uint32_t>(c.blue()) << 16;
}

const QList<QRgb>& stockPalette() {
    static const QList<QRgb> palette = [] {
        const QRgb first[10] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080,
                                0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0};
        const QRgb last[10] = {0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00,
                               0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
        QList<QRgb> p;
        for (QRgb c : first) p.push_back(0xFF000000 | c);
        // Steps of 51 run from 0 to 255. The cube's 216 entries, the 20 greys and twice 10 static
        // colours make 256.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b) p.push_back(qRgb(r * 51, g * 51, b * 51));
        for (int i = 1; i <= 20; ++i) p.push_back(qRgb(i * 12, i * 12, i * 12));
        for (QRgb c : last) p.push_back(0xFF000000 | c);
        return p;
    }();
    return palette;
}

}  // namespace control
