#pragma once
// The receivers' reading of a measure hint: items separated by ":" ("PRESET:LAT=35.37.47:SYS=A"),
// each known by its first characters in any case of letters.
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
    if (item.size() < key.size()) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        char a = item[i], b = key[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
        if (a != b) return false;
    }
    if (rest) *rest = item.substr(key.size());
    return true;
}

}  // namespace positioning
