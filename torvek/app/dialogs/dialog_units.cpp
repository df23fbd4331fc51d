#include "torvek/app/dialogs/dialog_units.h"

#include "geostore/mul_div.h"

#include <QFontMetrics>

namespace torvek {

QFont TemplateFont(const char* face, int points) {
    QFont font(QString::fromUtf8(face));
    font.setPointSize(points);
    return font;
}

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width is taken over the Latin letters, as the old layouts were measured; a
    // proportional face's own "average" width would make them narrower than designed.
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    baseWidth_ = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    baseHeight_ = metrics.height();
}

int DialogUnits::x(int units) const { return geostore::mulDivOrMinusOne(units, baseWidth_, 4); }
int DialogUnits::y(int units) const { return geostore::mulDivOrMinusOne(units, baseHeight_, 8); }

}  // namespace torvek
