#pragma once
// The page header and footer texts of printouts: one routine for the card view and the map view.
// The painter maps 1/100 inch; the page rectangle is the printed card's (or map's) area.
#include "cardkit/card_geometry.h"
#include "cardkit32_export.h"

#include <string>

class QPainter;

namespace cardkit {

// Alignment 0 left, 1 centre, 2 right; the text in 10-point "ＭＳ ゴシック", top-aligned, lines
// broken only at line feeds.
// The header from one and a half lines above the page's top edge.
CARDKIT32_EXPORT void PrintPageHeader(QPainter& painter, const CRect& page, const std::string& text, int align);
// The footer from a third of a line below the page's bottom edge.
CARDKIT32_EXPORT void PrintPageFooter(QPainter& painter, const CRect& page, const std::string& text, int align);

}  // namespace cardkit
