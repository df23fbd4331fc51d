#pragma once
// The receivers' reading of a measure hint: items separated by ":" ("PRESET:LAT=35.37.47:SYS=A"),
// each known by its first characters in any case of letters.
#include "platform/text/ascii_case.h"

#include <string_view>

namespace positioning {

// Calls visit(item) for every item that is not empty.
template <class Visit>
void ForEachHintItem(std::string_view hint, Visit&& visit) {
    size_t pos = 0;
    while (pos <= hint.size()) {
        size_t end = hint.find(':', pos);
        if (end == std::string_view::npos) end = hint.size();
        if (end > pos) visit(hint.substr(pos, end - pos));
        pos = end + 1;
    }
}

// Whether the item begins with the key (ASCII letters in any case); rest receives what follows.
inline bool HintItemIs(std::string_view item, std::string_view key, std::string_view* rest = nullptr) {
    if (item.size() < key.size() || !text::equalsIgnoreAsciiCase(item.substr(0, key.size()), key)) return false;
    if (rest) *rest = item.substr(key.size());
    return true;
}

}  // namespace positioning
