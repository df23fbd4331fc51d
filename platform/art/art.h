#pragma once
// The suite's pictures, finished as images so that callers never see the SVG renderer:
// - theme icons: the installed freedesktop icon theme's icons by their standard names
//   ("document-print", "go-previous"), single-coloured in the colour asked for;
// - symbols: the open map symbol set kept under platform/art/maki ("restaurant", "rail"), by the
//   name of their file, on their own or white on a rounded tile of a ground colour;
// - pictures: the suite's own drawings kept under platform/art/pictures, by the name of their file;
// - the application icon.
// Every image is drawn once per name, size and colour and then served from a cache.
#include "torvekart_export.h"

#include <QColor>
#include <QImage>

#include <string_view>

namespace art {

// The theme icon of a standard name (its "-symbolic" form when the theme has only that) at side x
// side pixels, its shape filled with the colour; null when no installed theme has the name.
TORVEKART_EXPORT QImage themeIcon(std::string_view name, int side, const QColor& colour);

// Whether the symbol set holds the name.
TORVEKART_EXPORT bool hasSymbol(std::string_view name);
// The symbol at side x side pixels in the colour on a transparent ground; null for an unknown name.
TORVEKART_EXPORT QImage symbol(std::string_view name, int side, const QColor& colour);
// The symbol in white on a rounded tile of the ground colour with a darker rim, filling side x
// side pixels; an unknown name leaves the tile bare.
TORVEKART_EXPORT QImage symbolTile(std::string_view name, int side, const QColor& ground);
// A tile like symbolTile's with a short text (one to three characters) in the suite's font instead
// of a symbol, for pictures no symbol stands for.
TORVEKART_EXPORT QImage textTile(std::string_view text, int side, const QColor& ground);

// The picture of the name at width x height pixels, its drawing stretched to fill them; null for
// an unknown name.
TORVEKART_EXPORT QImage picture(std::string_view name, int width, int height);

// The application icon at side x side pixels.
TORVEKART_EXPORT QImage applicationIcon(int side);

}  // namespace art
