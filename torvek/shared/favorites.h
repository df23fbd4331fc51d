#pragma once
// The favourites and subscriptions commands of the web view.
#include "torvekshared_export.h"

#include <string>

class QWidget;

namespace torvek {

// Opens the favourites folder in the desktop's file manager; false when it could not be opened.
TORVEKSHARED_EXPORT bool OrganizeFavorites(QWidget* owner, const std::string& favoritesFolder);
// The desktop keeps no subscriptions: these change nothing and open nothing.
TORVEKSHARED_EXPORT void OpenSubscriptionsFolder(QWidget* owner);
TORVEKSHARED_EXPORT void UpdateAllSubscriptions();

}  // namespace torvek
