#pragma once
// ContentSetup's pictures until real artwork exists, drawn with the placeholder glyphs: the
// program's icon, the genre lists' 16 x 16 item image and the progress window's two busy
// animations (a sheet going from the disc to the disk, a sheet going into the bin).
#include <QIcon>
#include <QPixmap>

namespace contentsetup {

QIcon ProgramIcon();
QIcon GenreImage();
inline constexpr int kAnimationFrames = 8;
QPixmap CopyAnimationFrame(int frame);
QPixmap RemoveAnimationFrame(int frame);

}  // namespace contentsetup
