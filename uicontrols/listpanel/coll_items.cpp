/*
 * Walks a collection by COM interface and turns its items into what the list controls show, while
 * failures take two paths. Collection calls and names throw, so a fill stops there, whereas
 * pictures and answer collections come back null and the caller carries on. A picture travels as
 * its IUnknown identity from rowPicture to picturePosition, which uses that pointer to tell
 * whether the image lists already hold it.
 */
#include "uicontrols/listpanel/coll_items.h"

#include "platform/art/art.h"
#include "platform/com/class_registry.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/text/cp932.h"


namespace listpanel {

namespace {
constexpr const char* kObjectCollectionProgId = "qRC.Cartix.Core.ObjectCollection.5";
}

std::string nameSortKey(const std::string& name) { return text::utf8ToCp932(name, u'?'); }

Ptr<IObjectCollection> collectionOf(com::IUnknown* value) {
    Ptr<IObjectCollection> collection;
    if (!value) return collection;
    com::HRESULT hr = value->QueryInterface(IObjectCollection::iid, collection.putVoid());
    // Lacking the interface is an ordinary answer and gives null; any other failure throws, so a
    // caller that assigns the result afterwards keeps its old collection.
    if (hr == com::E_NOINTERFACE) return nullptr;
    com::check(hr);
    return collection;
}

void forEachRowItem(IObjectCollection* collection, bool recount, const std::function<void(int row, RowItem&)>& row) {
    int32_t count = 0;
    com::check(collection->get_Count(&count));
    int skipped = 0;
    for (int32_t i = 1;; ++i) {
        // With `recount` the end of the walk follows a collection that grows or shrinks meanwhile;
        // otherwise the count read at the start holds.
        if (recount) com::check(collection->get_Count(&count));
        if (i > count) break;
        Ptr<com::IUnknown> item;
        com::check(collection->get_Item(i, item.put()));
        RowItem r;
        Ptr<IObjectCollection> nested;
        if (item) {
            item->QueryInterface(ICoreBag::iid, r.bag.putVoid());
            item->QueryInterface(IObjectCollection::iid, nested.putVoid());
        }
        // A null item leaves both pointers null and is skipped here too.
        if (nested || !r.bag) {
            ++skipped;
            continue;
        }
        com::check(item->QueryInterface(com::IUnknown::iid, r.item.putVoid()));
        // Collection positions start at 1 and rows at 0. With a bag, a nested collection and a
        // bag, the third item gives 3 - 1 - 1 = row 1.
        row(i - 1 - skipped, r);
    }
}

std::string rowName(ICoreBag* bag) {
    com::Variant value;
    com::check(bag->Read("Name", &value, nullptr));
    if (value.vt == com::VT_BSTR) return value.toString();
    if (value.isEmpty()) return std::string();
    // A number such as 12 becomes the text "12" here.
    com::Variant text;
    com::check(com::VariantChangeType(&text, &value, 0, com::VT_BSTR));
    return text.toString();
}

Ptr<com::IUnknown> rowPicture(ICoreBag* bag) {
    com::Variant value;
    // Unlike a failing name, a failing icon read does not throw, so the row still appears.
    if (com::FAILED(bag->Read("Icon", &value, nullptr))) return nullptr;
    if (value.vt != com::VT_DISPATCH || !value.pdispVal) return nullptr;
    Ptr<com::IPictureDisp> picture;
    if (value.pdispVal->QueryInterface(com::IPictureDisp::iid, picture.putVoid()) != com::S_OK || !picture)
        return nullptr;
    Ptr<com::IUnknown> identity;
    picture->QueryInterface(com::IUnknown::iid, identity.putVoid());
    return identity;
}

Ptr<com::IUnknown> newCollectionOf(const std::vector<Ptr<com::IUnknown>>& items) {
    try {
        auto collection = com::createInstance<corebag::IObjectCollection2>(kObjectCollectionProgId);
        if (!collection) return nullptr;
        for (const auto& item : items) com::check(collection->AddTail(item.get()));
        Ptr<com::IUnknown> out;
        com::check(collection->QueryInterface(com::IUnknown::iid, out.putVoid()));
        return out;
    } catch (...) {
        // An answer made of several items is never an error: the caller gets nothing instead.
        return nullptr;
    }
}

// The picture is converted to an image only when the lookup misses. After a strip of two images
// the first new picture takes position 2, the next one 3, and meeting the first again gives 2. A
// negative position gives `fallback`.
int picturePosition(uicontrols::PictureImageLists& lists, com::IUnknown* picture, int fallback) {
    const Ptr<com::IUnknown> identity = uicontrols::identityOf(picture);
    if (!identity) return fallback;
    std::optional<int> position = lists.find(identity.get());
    if (!position) position = lists.add(identity.get(), com::pictureImage(picture));
    return *position >= 0 ? *position : fallback;
}

namespace {

QImage pictureOf(const char* name, int width, int height) {
    return art::picture(name, width, height).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The unused fourth image of the tree strip: empty.
QImage blankImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels until it is filled.
    image.fill(Qt::transparent);
    return image;
}

}  // namespace

// The order within a strip is the image position: 0 is the item, 1 the folder. An unknown id gives
// an empty strip.
std::vector<QImage> bitmapStrip(int id) {
    switch (id) {
    case kTreeBitmap:
        return {pictureOf("controls/item", 16, 15), pictureOf("controls/folder", 16, 15),
                pictureOf("controls/folder-open", 16, 15), blankImage(16, 15)};
    case kLargeBitmap: return {pictureOf("controls/item", 32, 32), pictureOf("controls/folder", 32, 32)};
    case kSmallBitmap: return {pictureOf("controls/item", 16, 16), pictureOf("controls/folder", 16, 16)};
    default: return {};
    }
}

}  // namespace listpanel
