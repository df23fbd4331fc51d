/*
 * Builds the genre pictures from the map icons, then finds one for a genre code by shortening the
 * code from its end until a key matches, falling back to the default key.
 */
#include "navpilot/shell/map/genre_icon_table.h"

#include "navpilot/shell/map/map_icons.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/text/utf.h"
#include "spotdirs/emptydir/genre_tables.h"

#include <iterator>

namespace navpilot {

bool CGenreIconTable::Load(int first, int end) {
    pictures_.clear();
    bool all = true;
    constexpr int keyCount = static_cast<int>(std::size(emptydir::kGenreIconKeys));
    // Place i links icon first + i to key i: with first 530, icon 547 goes under key 17.
    for (int i = 0; first + i < end && i < keyCount; ++i) {
        const com::IconHandle icon = LoadMapIcon(first + i);
        com::Ptr<com::IPictureDisp> picture = icon.isNull() ? nullptr : com::createIconPicture(icon);
        if (!picture) {
            all = false;
            continue;
        }
        pictures_.emplace(emptydir::kGenreIconKeys[i], picture);
    }
    return all;
}

bool CGenreIconTable::Lookup(std::string_view code, com::Ptr<com::IDispatch>& picture) const {
    std::string_view key = code;
    while (!key.empty()) {
        if (auto it = pictures_.find(key); it != pictures_.end()) {
            picture = it->second;
            return true;
        }
        key = text::cutAtCodePoint(key, key.size() - 1);  // one whole character shorter
    }
    // An empty code comes straight here, as the loop above then does not run.
    if (auto it = pictures_.find(emptydir::kDefaultGenreIconKey); it != pictures_.end()) {
        picture = it->second;
        return true;
    }
    return false;
}

}  // namespace navpilot
