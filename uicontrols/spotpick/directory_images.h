#pragma once
// The image lists of the directory controls: the strips of the suite's pictures (controls/spot,
// folder, folder-open, globe), followed by the icons the directories hand out, each picture object appended
// once to every list and found again by its identity.
#include "platform/com/unknown.h"
#include "uicontrols/common/picture_image_lists.h"

#include <QImage>

#include <vector>

namespace spotpick {

// The position of a picture in the lists (the list control's small and large lists grow
// together), appended the first time the picture object is met. A picture that is not an icon
// (its Type is not 3), or whose image cannot be had, gets -1 (the lists take no bitmap); a picture
// whose Type cannot be read gets `fallback`.
int iconPosition(uicontrols::PictureImageLists& lists, com::IUnknown* picture, int fallback);

// The picture a folder object hands out as its "Icon" (through its container interface), or the
// one a spot object answers as its Picture property; null when there is none or it cannot be read.
com::Ptr<com::IUnknown> folderPicture(com::IUnknown* object);
com::Ptr<com::IUnknown> spotPicture(com::IUnknown* object);

// The strips: the tree's four 16 x 15 images (0 a spot pin, 1 a closed folder, 2 an open folder,
// 3 a globe), and the list's two images (0 a spot pin, 1 a folder) at 16 x 16 and 32 x 32.
inline constexpr QSize kTreeImageSize(16, 15);
inline constexpr QSize kSmallImageSize(16, 16);
inline constexpr QSize kLargeImageSize(32, 32);
std::vector<QImage> treeStrip();
std::vector<QImage> smallStrip();
std::vector<QImage> largeStrip();

// Where the views keep a row's image positions (the values of Qt::UserRole and the role after it),
// so what a row shows can be read back.
inline constexpr int kImageRole = 0x0100;
inline constexpr int kSelectedImageRole = 0x0101;

}  // namespace spotpick
