/*
 * Gets picture objects from directory objects through COM, turns them into image list positions,
 * and renders the built-in images. folderPicture and spotPicture do the fetching and answer null
 * when no picture can be had; iconPosition then maps a picture object to its index. What has been
 * met so far is kept in the lists the caller passes in, so nothing here holds state between calls.
 */
#include "uicontrols/spotpick/directory_images.h"

#include "appservices/spot_container.h"
#include "chartview/chartview_ids.h"
#include "platform/art/art.h"
#include "platform/com/dispatch.h"
#include "platform/com/gui/ole_picture.h"

namespace spotpick {

int iconPosition(uicontrols::PictureImageLists& lists, com::IUnknown* picture, int fallback) {
    const com::Ptr<com::IUnknown> identity = uicontrols::identityOf(picture);
    if (!identity) return fallback;
    // Looked up before the Type is read, so a picture already in the lists needs no further
    // property call.
    if (const std::optional<int> known = lists.find(identity.get())) return *known;
    com::Ptr<com::IDispatch> dispatch;
    if (picture->QueryInterface(com::IDispatch::iid, dispatch.putVoid()) != com::S_OK || !dispatch) return fallback;
    int16_t type = com::PICTYPE_NONE;
    try {
        type = com::getProperty(dispatch.get(), com::DISPID_PICT_TYPE).toInt16();
    } catch (...) {
        // A picture that cannot tell its type shows the fallback image.
        return fallback;
    }
    // A picture of another type still goes to add, with a null image, so its position comes from
    // the lists and not from `fallback`.
    return lists.add(identity.get(), type == com::PICTYPE_ICON ? com::pictureImage(picture) : QImage());
}

com::Ptr<com::IUnknown> folderPicture(com::IUnknown* object) {
    if (!object) return nullptr;
    com::Ptr<spotdir::ISpotContainer> container;
    if (object->QueryInterface(spotdir::ISpotContainer::iid, container.putVoid()) != com::S_OK || !container)
        return nullptr;
    com::Variant icon;
    com::Bstr name("Icon");
    // A property that is present but holds something other than an object, such as an empty
    // variant, counts as no icon.
    if (com::FAILED(container->GetProperty(name.get(), &icon)) || icon.type() != com::VT_DISPATCH) return nullptr;
    return com::Ptr<com::IUnknown>(icon.toDispatch().get());
}

com::Ptr<com::IUnknown> spotPicture(com::IUnknown* object) {
    if (!object) return nullptr;
    com::Ptr<com::IDispatch> dispatch;
    if (object->QueryInterface(com::IDispatch::iid, dispatch.putVoid()) != com::S_OK || !dispatch) return nullptr;
    // A failed property read can throw, and it ends here as "no picture".
    try {
        const com::Variant picture = com::getProperty(dispatch.get(), chartview::spot::Picture);
        if (picture.type() != com::VT_DISPATCH) return nullptr;
        return com::Ptr<com::IUnknown>(picture.toDispatch().get());
    } catch (...) {
        return nullptr;
    }
}

namespace {

QImage pictureOf(const char* name, QSize size) {
    return art::picture(name, size.width(), size.height()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

std::vector<QImage> treeStrip() {
    return {pictureOf("controls/spot", kTreeImageSize), pictureOf("controls/folder", kTreeImageSize),
            pictureOf("controls/folder-open", kTreeImageSize), pictureOf("controls/globe", kTreeImageSize)};
}
std::vector<QImage> smallStrip() {
    return {pictureOf("controls/spot", kSmallImageSize), pictureOf("controls/folder", kSmallImageSize)};
}
// Same order as smallStrip, because one position has to mean the same image in both lists: 1 is
// the folder at either size.
std::vector<QImage> largeStrip() {
    return {pictureOf("controls/spot", kLargeImageSize), pictureOf("controls/folder", kLargeImageSize)};
}

}  // namespace spotpick
