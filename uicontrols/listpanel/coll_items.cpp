#include "uicontrols/listpanel/coll_items.h"

#include "platform/com/class_registry.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/text/cp932.h"

#include <QPainter>

namespace listpanel {

namespace {
constexpr const char* kObjectCollectionProgId = "qRC.Cartix.Core.ObjectCollection.5";
}

std::string nameSortKey(const std::string& name) { return text::utf8ToCp932(name, u'?'); }

Ptr<IObjectCollection> collectionOf(com::IUnknown* value) {
    Ptr<IObjectCollection> collection;
    if (!value) return collection;
    com::HRESULT hr = value->QueryInterface(IObjectCollection::iid, collection.putVoid());
    if (hr == com::E_NOINTERFACE) return nullptr;
    com::check(hr);
    return collection;
}

void forEachRowItem(IObjectCollection* collection, bool recount, const std::function<void(int row, RowItem&)>& row) {
    int32_t count = 0;
    com::check(collection->get_Count(&count));
    int skipped = 0;
    for (int32_t i = 1;; ++i) {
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
        if (nested || !r.bag) {
            ++skipped;
            continue;
        }
        com::check(item->QueryInterface(com::IUnknown::iid, r.item.putVoid()));
        row(i - 1 - skipped, r);
    }
}

std::string rowName(ICoreBag* bag) {
    com::Variant value;
    com::check(bag->Read("Name", &value, nullptr));
    if (value.vt == com::VT_BSTR) return value.toString();
    if (value.isEmpty()) return std::string();
    com::Variant text;
    com::check(com::VariantChangeType(&text, &value, 0, com::VT_BSTR));
    return text.toString();
}

Ptr<com::IUnknown> rowPicture(ICoreBag* bag) {
    com::Variant value;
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

int picturePosition(uicontrols::PictureImageLists& lists, com::IUnknown* picture, int fallback) {
    const Ptr<com::IUnknown> identity = uicontrols::identityOf(picture);
    if (!identity) return fallback;
    std::optional<int> position = lists.find(identity.get());
    if (!position) position = lists.add(identity.get(), com::pictureImage(picture));
    return *position >= 0 ? *position : fallback;
}

namespace {

// A sheet of paper with a folded corner.
QImage itemImage(int side, int height = 0) {
    QImage image(side, height ? height : side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const int m = side / 8;
    QPolygon sheet({QPoint(m * 2, m), QPoint(side - m * 3, m), QPoint(side - m * 2, m * 2),
                    QPoint(side - m * 2, side - m - 1), QPoint(m * 2, side - m - 1)});
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawPolygon(sheet);
    p.setPen(QColor(40, 90, 170));
    for (int y = m * 3; y < side - m * 2; y += std::max(2, m)) p.drawLine(m * 3, y, side - m * 3, y);
    return image;
}

// A folder with its tab; an open one shows its front flap lowered.
QImage folderImage(int side, int height = 0, bool open = false) {
    QImage image(side, height ? height : side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const int m = side / 8;
    p.setPen(QColor(120, 90, 20));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(QRect(m, m * 2, m * 3, m));
    p.drawRect(QRect(m, m * 3, side - m * 2 - 1, side - m * 5));
    if (open) {
        p.setBrush(QColor(250, 225, 130));
        p.drawPolygon(QPolygon({QPoint(m * 2, m * 5), QPoint(side - m, m * 5), QPoint(side - m * 2, side - m * 2 - 1),
                                QPoint(m, side - m * 2 - 1)}));
    }
    return image;
}

// The unused fourth image of the tree strip: empty.
QImage blankImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

}  // namespace

std::vector<QImage> bitmapStrip(int id) {
    switch (id) {
    case kTreeBitmap: return {itemImage(16, 15), folderImage(16, 15), folderImage(16, 15, true), blankImage(16, 15)};
    case kLargeBitmap: return {itemImage(32), folderImage(32)};
    case kSmallBitmap: return {itemImage(16), folderImage(16)};
    default: return {};
    }
}

}  // namespace listpanel
