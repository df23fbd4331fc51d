#pragma once
// ContentSetup's pictures (drawn under platform/art/pictures/installers): the program's icon, the
// genre lists' 16 x 16 item image and the progress window's two busy animations (a sheet going
// from the disc onto the disk while copying, a sheet going from the disk into the bin while
// removing).
#include <QIcon>
#include <QPixmap>

namespace contentsetup {

QIcon ProgramIcon();
QIcon GenreImage();
inline constexpr int kAnimationFrames = 8;
QPixmap CopyAnimationFrame(int frame);
QPixmap RemoveAnimationFrame(int frame);

}  // namespace contentsetup
