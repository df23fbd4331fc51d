#pragma once
// "TKCard Format": card items on the clipboard and in drags. The data carries the writing
// process's id, and a block written by another process is ignored.
#include "cardkit32_export.h"

#include <memory>
#include <vector>

class QMimeData;

namespace cardkit {

class CTKCardDoc;
class CTKItemObj;

inline constexpr const char* kCardClipboardFormat = "TKCard Format";

// Puts the items' archive under the card format into the data.
CARDKIT32_EXPORT void WriteCardItems(QMimeData& data, const std::vector<const CTKItemObj*>& items);
// The items of a block this process wrote, belonging to the document (not yet in its list); empty
// for data without the format, from another process, or damaged.
CARDKIT32_EXPORT std::vector<std::shared_ptr<CTKItemObj>> ReadCardItems(const QMimeData& data, CTKCardDoc* document);

}  // namespace cardkit
