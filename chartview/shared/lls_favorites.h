#pragma once
// The favourites menu: the map shortcuts (.lls files) of the favourites folder as menu commands,
// sub-folders as sub-menus. Each command's QAction carries its command id as data (int); GetAt
// gives the shortcut behind an id.
#include "chartview/shared/lls.h"

#include <vector>

class QMenu;

namespace chartview {

// The greyed item of a menu that found no shortcut.
inline constexpr const char* kNoFavoritesText = "(なし)";

class CLlsFavorites {
public:
    // Empties the list and the popup, then adds the favourites folder's shortcuts in name order
    // with ids from firstId on, at most maxCount in all (hidden and directory entries skipped),
    // then each sub-folder as a sub-menu filled the same way. A menu left without commands gets
    // one greyed placeholder. When the folder object cannot be made, tells the user and leaves
    // the list and the menu as they were: false.
    bool BuildMenu(QMenu* popup, int firstId, int maxCount);
    // The same over a given folder (no folder object).
    void BuildMenuFromFolder(QMenu* popup, const std::filesystem::path& folder, int firstId, int maxCount);

    // The shortcut of a command id, or null outside the list.
    const CLlsn* GetAt(int commandId, int firstId) const;
    int GetCount() const { return static_cast<int>(entries_.size()); }

private:
    void fill(QMenu* menu, const std::filesystem::path& folder, int firstId, int maxCount);

    std::vector<CLlsn> entries_;
};

}  // namespace chartview
