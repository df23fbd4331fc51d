#pragma once
// ChartSetup's pictures until real artwork exists: the toolbar's 24 x 24 buttons and the list's
// 16 x 16 drive-type images, drawn with the placeholder glyphs.
#include <QIcon>
#include <QImage>
#include <QSize>

namespace chartsetup {

// Image i of the list: drive type i (0 to 6), 7 for a set without map data.
QIcon DriveTypeImage(int image);
// The toolbar button of a command.
QIcon ToolImage(int commandId);
// The install wizard's welcome page: a disc pouring map sheets onto a disk, with the letters
// "MAP INSTALL", drawn for the size given.
QImage WelcomePicture(QSize size);
// The install progress dialog's busy animation: frame i of kBusyFrames, a sheet on its way from a
// disc to a disk.
inline constexpr int kBusyFrames = 8;
QImage BusyFrame(int frame);

}  // namespace chartsetup
