/*
 * Keeps parallel image lists and maps a picture's identity pointer to one position shared by all
 * of them; find should come before add, which appends without checking for a repeat.
 */
#include "uicontrols/common/picture_image_lists.h"

namespace uicontrols {

void PictureImageLists::reset(std::vector<std::vector<QImage>> strips, std::vector<QSize> sizes) {
    lists_ = std::move(strips);
    sizes_ = std::move(sizes);
    positions_.clear();
    held_.clear();
}

std::optional<int> PictureImageLists::find(com::IUnknown* identity) const {
    if (auto it = positions_.find(identity); it != positions_.end()) return it->second;
    return std::nullopt;
}

int PictureImageLists::add(com::IUnknown* identity, const QImage& image) {
    int position = -1;
    if (!image.isNull() && !lists_.empty()) {
        for (std::size_t i = 0; i < lists_.size(); ++i) {
            const QSize size = i < sizes_.size() ? sizes_[i] : image.size();
            const QImage scaled =
                image.size() == size ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            lists_[i].push_back(scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
        // Read after the append: strips of 3 images grow to 4, so the picture sits at 3.
        position = size() - 1;
    }
    // An identity already present keeps its first position, as emplace never overwrites.
    positions_.emplace(identity, position);
    held_.emplace_back(identity);
    return position;
}

// COM answers IUnknown with the same pointer for one object, whichever interface is asked, so it
// can serve as key.
com::Ptr<com::IUnknown> identityOf(com::IUnknown* object) {
    com::Ptr<com::IUnknown> identity;
    if (!object || object->QueryInterface(com::IUnknown::iid, identity.putVoid()) != com::S_OK) return nullptr;
    return identity;
}

}  // namespace uicontrols
