#pragma once
// The static edge: the thin sunken frame a window can be given around what it holds. One pixel,
// the shadow colour at top and left and the light colour at bottom and right; what the window
// holds moves in by that pixel. A frame widget takes it as its own frame.
#include "torvekui_export.h"

class QWidget;

namespace ui {

inline constexpr int kStaticEdgeWidth = 1;

TORVEKUI_EXPORT void setStaticEdge(QWidget& window);
TORVEKUI_EXPORT bool hasStaticEdge(const QWidget& window);

}  // namespace ui
