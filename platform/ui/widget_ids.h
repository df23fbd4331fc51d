#pragma once
// Window handles that cross automation calls as 32-bit numbers (a frame's HWND property, a
// parent window passed as a long). A pointer never fits and is never trusted back from a number:
// a widget gets a non-zero id in one process-wide table, and an id finds its widget only while
// the widget lives. Ids are not reused.
#include "torvekui_export.h"

#include <cstdint>

class QWidget;

namespace ui {

// The widget's id, made on first use; 0 for null.
TORVEKUI_EXPORT uint32_t widgetId(QWidget* widget);
// The live widget with that id; null for 0, an unknown id or a destroyed widget.
TORVEKUI_EXPORT QWidget* widgetOfId(uint32_t id);

}  // namespace ui
