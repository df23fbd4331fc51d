#pragma once
// The favourites and subscriptions commands of the web view.
#include "programkit_export.h"

#include <string>

class QWidget;

namespace torvek {

inline constexpr const char* kFavoriteNotWritten = "お気に入りを保存できませんでした。";

// Asks for a title and a folder (the favourites folder or one of its sub-folders) and writes an
// internet shortcut of the link there. On OK `title` holds the title and `folder` the file written;
// false when cancelled, the favourites folder is missing or the file cannot be written (the user is
// told which file and why: kFavoriteNotWritten, the file, the reason). The dialog's title field is
// named "title", its folder list "folder".
PROGRAMKIT_EXPORT bool AddToFavorites(QWidget* owner, const std::string& url, std::string& title, std::string& folder);
// Opens the favourites folder in the desktop's file manager; false when it could not be opened.
PROGRAMKIT_EXPORT bool OrganizeFavorites(QWidget* owner, const std::string& favoritesFolder);
// The desktop keeps no subscriptions: these change nothing and open nothing.
PROGRAMKIT_EXPORT void OpenSubscriptionsFolder(QWidget* owner);
PROGRAMKIT_EXPORT void UpdateAllSubscriptions();

}  // namespace torvek
