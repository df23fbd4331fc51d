/*
 * Gets the item from a hint object; null or another type gives null.
 */
#include "cardkit/update_hints.h"

namespace cardkit {

ItemHint::~ItemHint() = default;

CTKItemObj* hintItem(QObject* object) {
    auto* hint = dynamic_cast<ItemHint*>(object);
    return hint ? hint->item : nullptr;
}

}  // namespace cardkit
