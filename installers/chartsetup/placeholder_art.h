#pragma once
// ChartSetup's pictures until real artwork exists: the toolbar's 24 x 24 buttons and the list's
// 16 x 16 drive-type images, drawn with the placeholder glyphs.
#include <QIcon>

namespace chartsetup {

// Image i of the list: drive type i (0 to 6), 7 for a set without map data.
QIcon DriveTypeImage(int image);
// The toolbar button of a command.
QIcon ToolImage(int commandId);

}  // namespace chartsetup
