/*
 * Turns a folder tree of shortcut files into menu commands backed by one flat list. Both public
 * builders end in the recursive fill, which appends to entries_ depth first: a folder's own files,
 * then each sub-folder in turn. A command's id is firstId plus its position in that list, so GetAt
 * needs the same firstId that the menu was built with. Building with a null menu still fills the
 * list.
 */
#include "chartview/shared/lls_favorites.h"
#include "appservices/appservices_interfaces.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/text/ascii_case.h"
#include "platform/ui/message_box.h"

#include <QAction>
#include <QMenu>
#include <QString>

#include <algorithm>
#include <system_error>

namespace chartview {
namespace {

namespace fs = std::filesystem;

// Name order as the folder lists it to the user: letters without regard to case.
bool nameBefore(const fs::path& a, const fs::path& b) {
    const std::string na = a.filename().string(), nb = b.filename().string();
    if (const int order = text::compareIgnoreAsciiCase(na, nb)) return order < 0;
    // Names equal but for case fall back to a byte comparison, so their order doesn't depend on
    // how the directory is read.
    return na < nb;
}

// Hidden entries are the dot files here.
bool isHidden(const fs::path& p) { return p.filename().string().starts_with('.'); }

}  // namespace

bool CLlsFavorites::BuildMenu(QMenu* popup, int firstId, int maxCount) {
    std::string folder;
    // The folder is fetched before anything is cleared, so a failure here leaves the previous list
    // and menu usable.
    try {
        com::Ptr<com::IDispatch> folders = com::createInstance<com::IDispatch>(appservices::kTorvekFolderProgId);
        folder = com::getProperty(folders.get(), com::dispidOf(folders.get(), "FavoritesFolder")).toString();
    } catch (const std::exception&) {
        ui::messageBox("TorvekFolderObjectの作成に失敗した");
        return false;
    }
    BuildMenuFromFolder(popup, folder, firstId, maxCount);
    return true;
}

void CLlsFavorites::BuildMenuFromFolder(QMenu* popup, const fs::path& folder, int firstId, int maxCount) {
    entries_.clear();
    if (popup) popup->clear();
    fill(popup, folder, firstId, maxCount);
}

// The limit counts entries_ as a whole, so sub-folders share it with their parents.
void CLlsFavorites::fill(QMenu* menu, const fs::path& folder, int firstId, int maxCount) {
    std::vector<fs::path> files, folders;
    std::error_code ec;
    if (!folder.empty()) {
        // An unreadable folder gives no entries, and an error midway ends the listing but keeps
        // what was already gathered.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& p = it->path();
            if (isHidden(p)) continue;
            std::error_code typeError;
            if (it->is_directory(typeError)) {
                folders.push_back(p);
            } else if (it->is_regular_file(typeError) && text::equalsIgnoreAsciiCase(p.extension().string(), ".lls")) {
                files.push_back(p);
            }
        }
    }
    std::sort(files.begin(), files.end(), nameBefore);
    std::sort(folders.begin(), folders.end(), nameBefore);

    bool added = false;
    for (const fs::path& file : files) {
        if (GetCount() >= maxCount) break;
        CLlsn entry;
        entry.LoadFromFile(file);
        // Taken before the push, so it matches the new entry's index: with firstId 100 and two
        // files on top, the first sub-folder's first file gets 102.
        const int id = firstId + GetCount();
        entries_.push_back(entry);
        if (menu) {
            QAction* action = menu->addAction(QString::fromStdString(entry.GetName()));
            action->setData(id);
        }
        added = true;
    }
    for (const fs::path& sub : folders) {
        if (GetCount() >= maxCount) break;
        QMenu* subMenu = menu ? menu->addMenu(QString::fromStdString(sub.filename().string())) : nullptr;
        fill(subMenu, sub, firstId, maxCount);
        // Even an empty sub-folder counts here, as its own menu carries the placeholder.
        added = true;
    }
    if (!added && menu) menu->addAction(QString::fromUtf8(kNoFavoritesText))->setEnabled(false);
}

// The pointer is into entries_, so it holds only until the next build.
const CLlsn* CLlsFavorites::GetAt(int commandId, int firstId) const {
    // Widened first, so the subtraction can't overflow int.
    const long long index = static_cast<long long>(commandId) - firstId;
    if (index < 0 || index >= static_cast<long long>(entries_.size())) return nullptr;
    return &entries_[static_cast<size_t>(index)];
}

}  // namespace chartview
