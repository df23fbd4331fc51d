#pragma once
// The commands' pictures, shared by the frame's bars and menus and the views' own bars: toolbar
// strips as resources, single command icons, and the cutting of a strip into pictures.
#include <QIcon>
#include <QPixmap>
#include <QSize>

#include <vector>

namespace torvek {

// The colour a toolbar strip leaves clear.
inline constexpr unsigned kMaskColour = 0xFF00FF;
// A toolbar resource: its buttons' command ids in order, 0 for a separator; empty for a toolbar
// the program does not have.
const std::vector<unsigned>& ToolbarResource(unsigned id);
// A bitmap strip: 136 and 137 the main toolbar's 22 x 20 pictures (resting and under the mouse),
// 157 the links bar's first 16 x 16 picture; null for another id.
QPixmap ToolbarBitmap(unsigned id);
// Picture `index` of a strip of pictures of `size`, the mask colour clear; null past its end.
QPixmap StripImage(const QPixmap& strip, int index, const QSize& size);
// A toolbar as the menus take pictures from it: the image size, the strip (one picture for each
// button that is no separator) and the buttons' ids (0 for a separator); no strip for a toolbar
// the program does not have.
struct ToolbarImages {
    QSize imageSize;
    QPixmap strip;
    std::vector<unsigned> ids;
};
ToolbarImages MenuToolbar(unsigned id);
// A command's picture for a button without a strip: the icon theme's standard action where one
// fits, else the suite's picture of the command (a plain button face for one it does not know);
// resting and under-the-mouse forms.
QIcon CommandIcon(unsigned id, const QSize& size);

}  // namespace torvek
