#pragma once
// The pictures of the car-navigation points as DevSync's lists show them: the 54 mark icons
// (bitmaps 2000 to 2053: marks 0 to 48, then the avoid points 1 to 5) and the flag of the picture
// column. They are generated placeholder art until the device's own artwork exists: each mark is a
// disc of its own colour (the home mark 1 a house, the avoid points red crosses of five shades) on
// white.
#include <QImage>

namespace devsync {

inline constexpr int kNaviMarkCount = 54;
inline constexpr int kNaviFirstAvoidMark = 49;
inline constexpr int kNaviHomeMark = 1;

// The mark's icon at the given size (12 for lists, 32 for the mark dialog); an out-of-range mark
// draws as mark 0.
QImage NaviMarkImage(int mark, int size);
// The picture column's icon: a framed picture for a point with a picture reference, an empty frame
// for one without.
QImage NaviPictureFlagImage(bool hasPicture, int size);

}  // namespace devsync
