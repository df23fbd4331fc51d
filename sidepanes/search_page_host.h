#pragma once
// What shows the search band's pages inside its window: the search form, the latest results and
// the search history. The band tells it which page to show and when to read the shown page's data
// again; the pages themselves reach the band through its page object.
#include <QString>

class QWidget;

namespace sidepanes {

enum class SearchPage { Search, Results, Histories };

// "search", "results", "histories".
const char* searchPageName(SearchPage page);

class SearchPageHost {
public:
    virtual ~SearchPageHost() = default;
    // The widget the band lays over its window; null for a host without one.
    virtual QWidget* widget() = 0;
    virtual void showPage(SearchPage page) = 0;
    // The shown page reads its data again.
    virtual void reload() = 0;
};

}  // namespace sidepanes
