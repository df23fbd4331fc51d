#pragma once
// The update hints the card document sends its views, and the hint object that names an item.
#include "cardkit32_export.h"

#include <QObject>

namespace cardkit {

class CTKItemObj;

enum UpdateHint : long {
    kHintAll = 0,         // redraw everything
    kHintItem = 1,        // redraw the area of the hint's item
};

// Names the item of a kHintItem update; views read it back with hintItem().
struct CARDKIT32_EXPORT ItemHint : QObject {
    explicit ItemHint(CTKItemObj* changed) : item(changed) {}
    ~ItemHint() override;
    CTKItemObj* item;
};

// The item a hint object names, or null.
CARDKIT32_EXPORT CTKItemObj* hintItem(QObject* object);

}  // namespace cardkit
