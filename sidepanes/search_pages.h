#pragma once
// The search band's three pages as native widgets: the search form, the latest results and the
// search history, in a stacked widget over the band's window. Each page follows its model
// (search_page_model.h) and hosts the list, tree and directory-tree controls by ProgID; the pages'
// links switch pages through the band.
#include "platform/com/dispatch.h"
#include "sidepanes/search_page_host.h"
#include "sidepanes/search_page_model.h"
#include "uicontrols/spotpick/spotpick_ids.h"

#include <QPointer>

#include <functional>
#include <memory>

class QStackedWidget;
class QVBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QCheckBox;

namespace control {
class ControlSite;
}

namespace sidepanes {

inline constexpr const char* kCollListBoxProgId = "qRC.Cartix.Core.CollListBoxCtrl.5";
inline constexpr const char* kCollTreeViewProgId = "qRC.Cartix.Core.CollTreeViewCtrl.5";
inline constexpr const char* kSdsTreeProgId = spotpick::kSdsTreeProgId;

class SearchPages : public SearchPageHost {
public:
    // `page` is the band's page object; `go` shows a page through the band.
    SearchPages(QWidget* parent, com::Ptr<com::IDispatch> page, std::function<void(SearchPage)> go);
    ~SearchPages() override;

    QWidget* widget() override;
    void showPage(SearchPage page) override;
    void reload() override;

    SearchFormModel& form() { return form_; }
    ResultsModel& results() { return results_; }
    // A hosted control of the shown pages by its element id (lstpropertynames, sdstree, ...).
    control::ControlSite* control(const char* id) const;
    // Starts a search as the button does.
    void startSearch();

private:
    struct Widgets;
    void buildSearchPage();
    void buildResultsPage();
    void buildHistoryPage();
    // The page's directory tree (or a stretch without one), its two links and the page in the stack.
    void addTreeAndLinks(QWidget& page, QVBoxLayout& layout, const char* key, const char* otherLink,
                         SearchPage otherPage);
    void syncForm();
    // The place (from 1) in `list` of the item the list control `id` has selected; 0 for none.
    int32_t selection(const char* id, const com::Ptr<com::IUnknown>& list) const;
    // Starts the shown page when every control it hosts has its window.
    void initialiseWhenReady();
    void initialiseShown();

    com::Ptr<com::IDispatch> page_;
    std::function<void(SearchPage)> go_;
    SearchFormModel form_;
    ResultsModel results_;
    HistoryModel history_;
    SearchPage shown_ = SearchPage::Search;
    std::unique_ptr<Widgets> w_;
};

}  // namespace sidepanes
