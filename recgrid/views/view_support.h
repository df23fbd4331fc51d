#pragma once
// What the kind tree and the list share: the spot objects of an array variant, and the images
// both draw for the object types and the kinds' icons at their own sizes.
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

#include <QImage>

#include <vector>

namespace recgrid {

// The elements of a VT_ARRAY | VT_DISPATCH variant (null ones included); empty for anything else.
std::vector<com::Ptr<com::IDispatch>> dispatchElements(const com::Variant& value);

// A transparent square image of the side.
QImage blankImage(int side);
// The image of an object type by its index in bit order (placeholder art until real artwork
// exists): a distinct colour and shape each.
QImage objectTypeImage(int index, int side);
// An icon's image scaled to a square of the side; a blank one for a null image.
QImage scaledIcon(const QImage& image, int side);

}  // namespace recgrid
