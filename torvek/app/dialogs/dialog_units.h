#pragma once
// Dialog units: the measure the program's dialog layouts are given in. One horizontal unit is a
// quarter of the font's average character width, one vertical unit an eighth of its height, so a
// layout grows with its font as the old templates did.
#include <QFont>
#include <QRect>
#include <QSize>

namespace torvek {

// The font a template names: face and point size.
QFont TemplateFont(const char* face, int points);

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    // The font's base units in pixels: average character width and height.
    int baseWidth() const { return baseWidth_; }
    int baseHeight() const { return baseHeight_; }
    int x(int units) const;
    int y(int units) const;
    QSize size(int width, int height) const { return QSize(x(width), y(height)); }
    QRect rect(int left, int top, int width, int height) const {
        return QRect(x(left), y(top), x(width), y(height));
    }

private:
    int baseWidth_;
    int baseHeight_;
};

}  // namespace torvek
