#pragma once
// Image lists that grow together: one or more bitmap strips (the list control's small and large
// images, or a single tree strip) followed by the pictures the rows show, each picture object
// appended once to every list and found again by its identity. The lists hold a reference to each
// picture they key on, so a freed picture's reused address never lends its image to another row.
#include "platform/com/unknown.h"

#include <QImage>

#include <map>
#include <optional>
#include <vector>

namespace uicontrols {

class PictureImageLists {
public:
    // Starts again from the strips (one per list, of equal length) at the lists' image sizes,
    // forgetting every picture met.
    void reset(std::vector<std::vector<QImage>> strips, std::vector<QSize> sizes);

    // The position remembered for a picture, keyed on its identity (its IUnknown).
    std::optional<int> find(com::IUnknown* identity) const;
    // Appends the image to every list, scaled to each list's size, and remembers its position for
    // the picture; a null image is remembered as -1 (no image) and adds nothing.
    int add(com::IUnknown* identity, const QImage& image);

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

// The identity of a component (its IUnknown), null when it answers none.
com::Ptr<com::IUnknown> identityOf(com::IUnknown* object);

}  // namespace uicontrols
