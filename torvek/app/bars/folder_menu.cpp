/*
 * Turns a directory tree into menu items and keeps one table that maps command numbers and popup
 * addresses to path, title and icon. BuildMenu empties the table and the menu's tail, then fill
 * recurses, passing the running command count down and back up. File items also carry their path
 * and number as properties, so PathOf and CommandOf need no table. Lookups by number or popup hold
 * until the next BuildMenu or Clear.
 */
#include "torvek/app/bars/folder_menu.h"

#include "platform/text/ascii_case.h"

#include <QAction>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>
#include <vector>

namespace torvek {
namespace {

constexpr const char* kPathProperty = "folderMenuPath";
constexpr const char* kCommandProperty = "folderMenuCommand";

// Cuts at the first dot, so "a.b.url" becomes "a". Without a dot, find yields npos and the whole
// name stays.
std::string titleOf(const std::string& fileName) { return fileName.substr(0, fileName.find('.')); }

std::string withSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

bool lessIgnoringCase(const std::string& a, const std::string& b) { return text::compareIgnoreAsciiCase(a, b) < 0; }

}  // namespace

QIcon GetSmallShellIcon(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists())
        return {};
    static QFileIconProvider provider;
    const QIcon icon = provider.icon(info);
    if (icon.isNull())
        return {};
    // The small size only, on a transparent ground.
    return QIcon(icon.pixmap(16, 16));
}

void CFolderMenu::Clear() { entries_.clear(); }

void CFolderMenu::AddFile(const std::string& path, unsigned id) {
    const std::string name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    entries_[id] = Entry{path, titleOf(name), GetSmallShellIcon(path)};
}

// A non-zero position wins over the placeholder, and position 0 without one replaces the whole
// menu. Each false return comes before anything is removed, so menu and table are then unchanged.
bool CFolderMenu::BuildMenu(const std::string& folder, QMenu* menu, QAction* placeholder, int position) {
    if (!menu || (placeholder && placeholder->menu()))
        return false;
    int p = position;
    if (p == 0 && placeholder) {
        p = static_cast<int>(menu->actions().indexOf(placeholder));
        if (p < 0)
            return false;
    }
    const QList<QAction*> items = menu->actions();
    for (qsizetype i = items.size() - 1; i >= p; --i) {
        // Only actions the menu owns are deleted; one with another parent is just taken out. The
        // placeholder can be among the deleted, so a caller must not use it afterwards.
        menu->removeAction(items[i]);
        if (items[i]->parent() == menu)
            delete items[i];
    }
    Clear();
    // The tree is read by absolute paths: the process's current directory is never touched.
    fill(folder, 0, p, menu);
    return true;
}

// next counts the numbers already given out, and the result is the count after this subtree. Two
// files starting from 0 get 3584 and 3585, and the first sub-folder then starts at 3586. insertAt
// is where this level's popups begin; files are appended behind them.
unsigned CFolderMenu::fill(const std::string& folder, unsigned next, int insertAt, QMenu* menu) {
    const std::string base = withSlash(folder);
    const QDir dir(QString::fromStdString(base));
    std::vector<std::string> files;
    std::vector<std::string> folders;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort)) {
        if (info.isHidden())
            continue;
        (info.isDir() ? folders : files).push_back(info.fileName().toStdString());
    }
    std::stable_sort(files.begin(), files.end(), lessIgnoringCase);
    for (const std::string& name : files) {
        const unsigned id = kFolderMenuFirstCommand + next++;
        const std::string path = base + name;
        AddFile(path, id);
        QAction* item = menu->addAction(QString::fromStdString(titleOf(name)));
        item->setProperty(kPathProperty, QString::fromStdString(path));
        item->setProperty(kCommandProperty, id);
        item->setIcon(entries_[id].icon);
    }
    // This item takes no number, so a folder holding nothing else still returns next unchanged.
    if (files.empty()) {
        QAction* none = menu->addAction(QString::fromUtf8(kFolderMenuNoneText));
        none->setEnabled(false);
    }
    std::vector<std::string> placed;  // sub-folders inserted so far, in their sorted order
    for (const std::string& name : folders) {
        auto* popup = new QMenu(QString::fromStdString(name), menu);
        const unsigned after = fill(base + name, next, 0, popup);
        // An unchanged count means no file anywhere below. Such a popup has left no table entries
        // either, so deleting it is enough.
        if (after == next) {
            delete popup;
            continue;
        }
        next = after;
        // With "Alpha" and "news" placed, "Maps" gets offset 1 and goes between them. The index is
        // computed before the insert, which invalidates at.
        const auto at = std::upper_bound(placed.begin(), placed.end(), name, lessIgnoringCase);
        const int index = insertAt + static_cast<int>(at - placed.begin());
        placed.insert(at, name);
        const QList<QAction*> actions = menu->actions();
        QAction* before = index < actions.size() ? actions[index] : nullptr;
        menu->insertMenu(before, popup);
        const std::string path = base + name;
        entries_[keyOf(popup)] = Entry{path, name, GetSmallShellIcon(path)};
        popup->setIcon(entries_[keyOf(popup)].icon);
    }
    return next;
}

const CFolderMenu::Entry* CFolderMenu::find(Key key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

std::string CFolderMenu::GetTitle(unsigned id) const {
    const Entry* e = find(id);
    return e ? e->title : std::string();
}
std::string CFolderMenu::GetPath(unsigned id) const {
    const Entry* e = find(id);
    return e ? e->path : std::string();
}
QIcon CFolderMenu::GetIcon(unsigned id) const {
    const Entry* e = find(id);
    return e ? e->icon : QIcon();
}
std::string CFolderMenu::GetTitle(const QMenu* popup) const {
    const Entry* e = find(keyOf(popup));
    return e ? e->title : std::string();
}
std::string CFolderMenu::GetPath(const QMenu* popup) const {
    const Entry* e = find(keyOf(popup));
    return e ? e->path : std::string();
}
QIcon CFolderMenu::GetIcon(const QMenu* popup) const {
    const Entry* e = find(keyOf(popup));
    return e ? e->icon : QIcon();
}

std::string CFolderMenu::PathOf(const QAction* item) {
    return item ? item->property(kPathProperty).toString().toStdString() : std::string();
}

// Null or unnumbered items give 0, which is below the first real number.
unsigned CFolderMenu::CommandOf(const QAction* item) {
    return item ? item->property(kCommandProperty).toUInt() : 0;
}

}  // namespace torvek
