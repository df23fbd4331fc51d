#pragma once
// ChartSetup's pictures (drawn under platform/art/pictures/installers): the toolbar's 24 x 24
// buttons, the list's 16 x 16 drive-kind images, the install wizard's welcome page and the
// install progress dialog's busy animation.
#include <QIcon>
#include <QImage>
#include <QSize>

namespace chartsetup {

// Image i of the list: drive type i (0 to 6), 7 for a set without map data.
QIcon DriveTypeImage(int image);
// The toolbar button of a command; a null icon for a command without one.
QIcon ToolImage(int commandId);
// The install wizard's welcome page, map sheets going from the map disc onto the computer's disk,
// drawn to fill the size given: the drawing keeps its shape, centred on its own sky colour.
QImage WelcomePicture(QSize size);
// The install progress dialog's busy animation: frame i of kBusyFrames, a sheet on its way from
// the disc onto the disk.
inline constexpr int kBusyFrames = 8;
QImage BusyFrame(int frame);

}  // namespace chartsetup
