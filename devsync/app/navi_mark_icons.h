#pragma once
// The pictures of the car-navigation points as DevSync's lists and pickers show them: the 54 mark
// icons (bitmaps 2000 to 2053: marks 0 to 48, then the avoid points 1 to 5), the 35 3-D mark
// pictures (bitmaps 3000 to 3034) and the flag of the picture column. The marks and 3-D marks are
// the art library's drawings "devsync/mark-NN" and "devsync/3d-mark-NN" (platform/art/pictures/
// devsync, listed by bitmap number in its pictures.tsv) on white: each mark a disc of its own colour
// carrying its map symbol in white (the home mark 1 a green disc with a house), the avoid points
// red no-entry signs of five shades with their numbers; each 3-D mark its landmark in two tones and
// a colour of its own (3-D mark 0, none, a struck-out frame).
#include <QImage>

namespace devsync {

inline constexpr int kNaviMarkCount = 54;
inline constexpr int kNaviFirstAvoidMark = 49;
inline constexpr int kNaviHomeMark = 1;
inline constexpr int kNavi3dMarkCount = 35;
// The pickers' sizes.
inline constexpr int kNaviMarkPickerSize = 32;
inline constexpr int kNavi3dMarkPickerSize = 80;

// The mark's icon at the given size (12 for lists, 32 for the mark dialog); an out-of-range mark
// draws as mark 0.
QImage NaviMarkImage(int mark, int size);
// The 3-D mark's picture at the given size (80 for the picker); an out-of-range 3-D mark draws as 0.
QImage Navi3dMarkImage(int mark3d, int size);
// The pickers draw the art's white as transparent.
QImage WhiteToTransparent(const QImage& image);
// The picture column's icon: a framed picture for a point with a picture reference, an empty frame
// for one without.
QImage NaviPictureFlagImage(bool hasPicture, int size);

// The picture beside a database page's lists: the user's database and the medium the wizard
// exchanges with (a navigation card holding points, routes or a track, or a camera), drawn from
// the art library's pictures "database-points", "-routes", "-tracks" and "-camera".
enum class DatabasePagePicture { Points, Routes, Tracks, Camera };
inline constexpr int kDatabasePictureWidth = 120;
inline constexpr int kDatabasePictureHeight = 160;
// The art shows an import (an arrow down from the medium into the database); an export's picture
// (`toMedium`) has the arrow the other way, up from the database to the medium.
QImage DatabasePageImage(DatabasePagePicture kind, bool toMedium = false);
// The navigation wizards name the three card pictures by bitmap number, one per kind of data.
inline constexpr int kDatabaseBitmapPoints = 606;
inline constexpr int kDatabaseBitmapRoutes = 610;
inline constexpr int kDatabaseBitmapTracks = 613;
// The picture of a bitmap number (an unknown one shows the track's).
DatabasePagePicture DatabasePictureOfBitmap(int bitmap);

}  // namespace devsync
