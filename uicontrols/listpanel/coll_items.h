#pragma once
// What the collection controls share about the collections they show: which value is a
// collection, which items make rows, a row's text and picture, and the new collections their
// answers are made of.
#include "corebag/corebag_interfaces.h"
#include "platform/com/com.h"
#include "uicontrols/common/picture_image_lists.h"

#include <QImage>

#include <functional>
#include <string>
#include <vector>

namespace listpanel {

using com::Ptr;
using corebag::ICoreBag;
using corebag::IObjectCollection;

// The value's collection interface; null for a null value or one that is no collection.
Ptr<IObjectCollection> collectionOf(com::IUnknown* value);

// One item that makes a row: the item itself (its IUnknown, which the row holds) and its bag.
struct RowItem {
    Ptr<com::IUnknown> item;
    Ptr<ICoreBag> bag;
};

// Visits the collection's items in order, skipping nested collections and items without a
// property bag, and hands each one that makes a row to `row` with its row position (the rows
// thus keep the collection's order with no gaps). `recount` reads Count again before each
// position. A failing collection call throws com::OleException with its result; the rows handed
// over before it stay the caller's.
void forEachRowItem(IObjectCollection* collection, bool recount, const std::function<void(int row, RowItem&)>& row);

// The text of an item's "Name": a string as it is, any other value by the standard conversion, an
// empty value as "". A value that does not convert, or a failing read, throws com::OleException.
std::string rowName(ICoreBag* bag);

// The bytes a row's name sorts by: its form in the code page the names are shown in, compared as
// bytes (the header sort of the list view, the sorted list boxes).
std::string nameSortKey(const std::string& name);

// The item's "Icon" when it is a picture object; null for anything else or when it cannot be read.
Ptr<com::IUnknown> rowPicture(ICoreBag* bag);

// A new object collection holding the items in order; null when it cannot be made or filled.
Ptr<com::IUnknown> newCollectionOf(const std::vector<Ptr<com::IUnknown>>& items);

// The position of a row's picture in the image lists, appended the first time the picture object
// is met; `fallback` when there is no picture or it has no image.
int picturePosition(uicontrols::PictureImageLists& lists, com::IUnknown* picture, int fallback);

// Where the tree and list views keep a row's image positions (the values of Qt::UserRole and the
// role after it), so what a row shows can be read back.
inline constexpr int kImageRole = 0x0100;
inline constexpr int kSelectedImageRole = 0x0101;

// The controls' bitmap strips, of the suite's pictures (controls/item, folder, folder-open). 101: four 16 x 15 images
// (item, closed folder, open folder, unused); 102: two 32 x 32 images (item, folder); 103: two
// 16 x 16 images (item, folder).
inline constexpr int kTreeBitmap = 101;
inline constexpr int kLargeBitmap = 102;
inline constexpr int kSmallBitmap = 103;
inline constexpr int kComboBoxBitmap = kSmallBitmap;
std::vector<QImage> bitmapStrip(int id);

}  // namespace listpanel
