#pragma once
// Menus filled from a folder tree (the favourites, the links): at each level the sub-folders as
// popups (sorted, ignoring case), then the files (sorted, ignoring case) titled up to their first
// ".", then a grey "なし" when the folder gave no file; a sub-folder that gives no file anywhere is
// left out. Every file item carries its path; the entries remember path, title and small icon by
// command number (3584 upwards, depth first) and the folders' by their popup menu.
#include <QIcon>

#include <cstdint>
#include <map>
#include <string>

class QAction;
class QMenu;

namespace torvek {

inline constexpr unsigned kFolderMenuFirstCommand = 3584;
inline constexpr const char* kFolderMenuNoneText = "なし";

// The shell's small icon for the file or folder; a null icon when there is none.
QIcon GetSmallShellIcon(const std::string& path);

class CFolderMenu {
public:
    struct Entry {
        std::string path;
        std::string title;
        QIcon icon;
    };

    void Clear();
    // The entry of command id: the path, its title and its small icon.
    void AddFile(const std::string& path, unsigned id);
    // Replaces the items of menu from position on (from the placeholder item's own position when
    // position is 0 and a placeholder is given) with the folder's tree. The placeholder must be a
    // plain item, not a popup. False when nothing was built.
    bool BuildMenu(const std::string& folder, QMenu* menu, QAction* placeholder, int position = 0);

    std::string GetTitle(unsigned id) const;
    std::string GetPath(unsigned id) const;
    QIcon GetIcon(unsigned id) const;
    std::string GetTitle(const QMenu* popup) const;
    std::string GetPath(const QMenu* popup) const;
    QIcon GetIcon(const QMenu* popup) const;
    size_t size() const { return entries_.size(); }

    // The path a file item of the built menu carries.
    static std::string PathOf(const QAction* item);
    static unsigned CommandOf(const QAction* item);

private:
    using Key = uintptr_t;
    static Key keyOf(const QMenu* popup) { return reinterpret_cast<Key>(popup); }
    unsigned fill(const std::string& folder, unsigned next, int insertAt, QMenu* menu);
    const Entry* find(Key key) const;

    std::map<Key, Entry> entries_;
};

}  // namespace torvek
