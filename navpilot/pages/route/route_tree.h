#pragma once
// CRouteTree: the route page on which the user picks a route point by browsing a spot directory in
// a tree (SdsTree, control 1039): addresses, facilities, the favourites folder or the search
// history. What is selected shows on the map through the search-result spot overlay; "次へ >" takes
// the selected spot as the point of the current phase (CRouteCommon::AddRoutePoint). When the user
// moved the map after selecting, the point is taken where the map now is and its name gets "+".
//
// Every entry opens the directory anew (and the page's first folder, GetInitialFolder); nothing of
// an earlier visit is kept. The four pages built on it differ in ID, template, texts, directory and
// first folder (kRouteTreePages). GUI thread only; no error leaves an event handler.
#include "navpilot/pages/route/route_common.h"
#include "navpilot/pages/route/route_page_template.h"
#include "navpilot/shell/directory_link.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace navpilot {

inline constexpr int32_t kRouteTreeControlId = 1039;

inline constexpr const char* kNoDirectoryText = "ディレクトリサービスがありません。";
inline constexpr const char* kNoSpotPickText = "ＳＰＯＴＰＩＣＫがありません。";

// The first folder a directory page opens.
enum class RouteTreeFolder { Root, Favorites, History };

// One directory page.
struct RouteTreePage {
    const char* pageId;
    int32_t dialogTemplate;
    const char* title;   // 1019
    const char* prompt;  // 1041
    const char* directoryProgId;
    RouteTreeFolder firstFolder;
};

// "ROUTE112" addresses, "ROUTE113" facilities, "ROUTE13" favourites, "ROUTE15" search history.
std::span<const RouteTreePage> RouteTreePages();
// The row of a page ID; null for none.
const RouteTreePage* FindRouteTreePage(std::string_view pageId);
// The template of a directory page: the title, the prompt, the tree, the point list, the anchor of
// the layout (the tree) and "< 戻る(&B)" and "次へ >".
PageTemplate RouteTreeTemplate(const char* title, const char* prompt);

class CRouteTree : public CRouteCommon {
public:
    CRouteTree(CPageSite* site, RouteEditState* state, std::string pageId, PageTemplate pageTemplate,
               std::string directoryProgId, QObject* owner);
    // For dynamic creation only.
    CRouteTree();
    ~CRouteTree() override;

    const std::string& GetDirectoryProgId() const { return directoryProgId_; }
    const CDirectoryLink& GetLink() const { return link_; }

    // Makes the window, then hooks the tree's events and the buttons.
    bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) override;
    // The family entry, the directory, the tree bound to it and the first folder opened, the
    // layout, the next button and the phase in the texts. False, with the error text set and the
    // directory let go, when a step fails.
    bool OnEnterPage(CPageTransitionData* incoming) override;
    void OnLeavePage(CPageTransitionData* outgoing) override;
    // Lets go of the tree, empties the search-result overlay and the directory.
    void OnClosePage() override;
    // The folder to open first, a new record the page frees; false for none (the directory root).
    virtual bool GetInitialFolder(spotdir::OBJECTPATH** path);

    void OnBack();
    // Takes the selected spot as the route point; nothing when none is selected.
    void OnNext();
    void OnTreeSelChanged();
    void OnTreeReadyCreate();
    // Enabled exactly while the selection is a spot with a position.
    void UpdateNextButton();

private:
    void onCommand(int32_t id);
    void takeSelectedSpot();

    std::string directoryProgId_;
    CDirectoryLink link_;
    com::Ptr<com::IUnknown> tree_;
    std::unique_ptr<QObject> commands_;
};

// A directory page of kRouteTreePages.
class CRouteTreePage : public CRouteTree {
public:
    CRouteTreePage(CPageSite* site, RouteEditState* state, const RouteTreePage& page, QObject* owner);
    bool GetInitialFolder(spotdir::OBJECTPATH** path) override;
    const RouteTreePage& GetRow() const { return row_; }

private:
    const RouteTreePage& row_;
};

// The four pages by the names the page registry gives them.
class CRoute112 final : public CRouteTreePage {
public:
    CRoute112(CPageSite* site, RouteEditState* state, QObject* owner);
};
class CRoute113 final : public CRouteTreePage {
public:
    CRoute113(CPageSite* site, RouteEditState* state, QObject* owner);
};
class CRoute13 final : public CRouteTreePage {
public:
    CRoute13(CPageSite* site, RouteEditState* state, QObject* owner);
};
class CRoute15 final : public CRouteTreePage {
public:
    CRoute15(CPageSite* site, RouteEditState* state, QObject* owner);
};

}  // namespace navpilot
