/*
 * Hands a non-empty folder path to the platform's opener and returns its answer; an empty path
 * fails at once.
 */
#include "torvek/shared/favorites.h"

#include "platform/ui/url_opener.h"

namespace torvek {

bool OrganizeFavorites(QWidget*, const std::string& favoritesFolder) {
    if (favoritesFolder.empty())
        return false;
    return ui::openUrl(favoritesFolder);
}

void OpenSubscriptionsFolder(QWidget*) {}

void UpdateAllSubscriptions() {}

}  // namespace torvek
