#pragma once
// The image lists of the directory controls: bitmap strips drawn here (placeholder art until real
// artwork exists), followed by the icons the directories hand out, each picture object appended
// once to every list and found again by its identity.
#include "platform/com/unknown.h"

#include <QImage>

#include <map>
#include <vector>

namespace spotpick {

// One or more image lists of different sizes that grow together (the list control's small and
// large lists); positions are the same in all of them.
class DirectoryImages {
public:
    // Starts again from the strips (one per list, of equal length), forgetting every picture met.
    void reset(std::vector<std::vector<QImage>> strips, std::vector<QSize> sizes);

    // The position of the picture in the lists: appended the first time the picture object is met.
    // A picture that is not an icon (its Type is not 3), or whose image cannot be had, gets -1 (the
    // lists take no bitmap); a picture whose Type cannot be read gets `fallback`. The lists hold a
    // reference to every picture they key on, so a freed picture's reused address never lends its
    // image to another row.
    int positionOf(com::IUnknown* picture, int fallback);

    int size() const { return lists_.empty() ? 0 : static_cast<int>(lists_.front().size()); }
    bool valid(int position) const { return position >= 0 && position < size(); }
    // The image at a position of list `list` (0 the first).
    const QImage& image(int position, int list = 0) const {
        return lists_.at(static_cast<std::size_t>(list)).at(static_cast<std::size_t>(position));
    }

private:
    std::vector<QSize> sizes_;
    std::vector<std::vector<QImage>> lists_;
    std::map<com::IUnknown*, int> positions_;  // keyed by identity
    std::vector<com::Ptr<com::IUnknown>> held_;
};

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
