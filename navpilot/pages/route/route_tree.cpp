/*
 * Lets the user choose a route point by browsing a spot directory in a hosted tree control. A row
 * of kPages supplies the texts, the directory and the first folder, and CRouteTree does the work
 * for each row. Entry opens the directory through link_, attaches it to the tree and may open a
 * folder; after that the tree's events drive the spot overlay, the map and the next button, and
 * the next button takes the selected spot. tree_ and link_ are set on entry and released on close,
 * so each handler tests tree_ before it uses the link.
 */
#include "navpilot/pages/route/route_tree.h"

#include "navpilot/core/route_bag_access.h"
#include "navpilot/pages/navigation/wizard_page_common.h"
#include "navpilot/shell/map/map_pane.h"
#include "navpilot/shell/map/spot_overlay.h"
#include "navpilot/shell/page_layout.h"
#include "navpilot/shell/page_site.h"
#include "platform/com/control/control_site.h"
#include "platform/com/exceptions.h"
#include "spotdirs/spotdirs_ids.h"
#include "uicontrols/routepanel/routepanel_ids.h"
#include "uicontrols/spotpick/spotpick_ids.h"

#include <QLoggingCategory>
#include <QObject>
#include <QWidget>

#include <exception>
#include <iterator>

// Left open by the directory contract and settled here: a selected object that fails a call in the
// selection, ready or next handler (or answers neither a property bag nor the spot's members)
// leaves the page as it was; the failure is logged and nothing is shown.

namespace navpilot {

namespace {

// Info level is the threshold: the warnings below appear by default, debug output would not.
Q_LOGGING_CATEGORY(lcRouteTree, "torvek.navpilot.routetree", QtInfoMsg)

namespace STE = spotpick::sds_tree_events;

// The order of the rows matters: the page classes at the end of the file pick theirs by index.
// "%CURR" is filled in on entry by ShowPhaseLabel. The table lives as long as the program, so the
// span and the row pointers handed out stay valid.
constexpr RouteTreePage kPages[] = {
    {"ROUTE112", 1016, "%CURRを住所から探す", "%CURRを住所から選択してください。",
     spotdirs::kStreetDirectoryProgId, RouteTreeFolder::Root},
    {"ROUTE113", 1017, "%CURRを施設から探す", "%CURRを施設から選択してください。",
     spotdirs::kVenueDirectoryProgId, RouteTreeFolder::Root},
    {"ROUTE13", 1010, "%CURRをお気に入りから", "%CURRをお気に入りから選択してください。",
     spotdirs::kDiskDirectoryProgId, RouteTreeFolder::Favorites},
    {"ROUTE15", 1011, "%CURRを検索履歴から探す", "%CURRを検索の履歴から選択してください。",
     spotdirs::kRecentDirectoryProgId, RouteTreeFolder::History},
};

// Null if the site, its system objects or the pane is missing; callers need only this one test.
CMapPaneControl* mapPaneOf(CPageSite* site) {
    return site && site->systemObjects ? site->systemObjects->mapPane : nullptr;
}

CSpotOverlay* resultOverlayOf(CPageSite* site) {
    return site && site->systemObjects ? site->systemObjects->spotOverlay : nullptr;
}

void refreshMap(CPageSite* site) {
    if (CMapPaneControl* pane = mapPaneOf(site)) pane->Refresh();
}

}  // namespace

std::span<const RouteTreePage> RouteTreePages() { return kPages; }

// Compares the whole id: "ROUTE13" finds the third row, while "ROUTE1" matches none and gives
// null.
const RouteTreePage* FindRouteTreePage(std::string_view pageId) {
    for (const RouteTreePage& row : kPages)
        if (pageId == row.pageId) return &row;
    return nullptr;
}

// Design units from top to bottom: title 0 to 28, prompt 32 to 68, tree 72 to 192, point list 196
// to 252, buttons 260 to 290 of 300. The tree starts at 4 and is 8 narrower than the page, which
// leaves 4 on both sides.
PageTemplate RouteTreeTemplate(const char* title, const char* prompt) {
    return PageTemplate{kPageDesignWidth,
                        300,
                        {
                            {kRouteTitleId, PageItemKind::Static, title, 0, 0, kPageDesignWidth, 28},
                            {kRoutePromptId, PageItemKind::Static, prompt, 8, 32, kPageBodyWidth, 36},
                            {kRouteTreeControlId, PageItemKind::Control, spotpick::kSdsTreeProgId, 4, 72, kPageDesignWidth - 8, 120},
                            {kRoutePointListId, PageItemKind::Control, routepanel::kRoutePanel2ProgId, 0, 196, kPageDesignWidth, 56},
                            {kRouteBackId, PageItemKind::Button, "< 戻る(&B)", kPageBackX, 260, 68, 30},
                            {kRouteNextId, PageItemKind::Button, "次へ >", kPageForwardX, 260, 68, 30},
                        }};
}

// The directory is only named here; it is opened on each entry.
CRouteTree::CRouteTree(CPageSite* site, RouteEditState* state, std::string pageId, PageTemplate pageTemplate,
                       std::string directoryProgId, QObject* owner)
    : CRouteCommon(site, state, std::move(pageId), std::move(pageTemplate), owner),
      directoryProgId_(std::move(directoryProgId)) {}

CRouteTree::CRouteTree() : CRouteTree(nullptr, nullptr, "CRouteTree", PageTemplate{}, std::string(), nullptr) {}

CRouteTree::~CRouteTree() {
    // The hosted tree goes with the window, before the references the page holds.
    DestroyPage();
    // Both are already empty if OnClosePage ran; the repeat covers a page destroyed without it.
    tree_ = nullptr;
    link_.Release();
}

// The events are connected for the life of the window, while tree_ is set only on entry. An event
// that arrives in between finds tree_ null and changes neither map nor overlay.
bool CRouteTree::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    if (!CRouteCommon::CreatePage(parent, rect, controlId)) return false;
    if (control::ControlSite* tree = GetControlSite(kRouteTreeControlId)) {
        tree->onEvent(STE::SelChanged, [this](control::EventArgs&) { OnTreeSelChanged(); });
        tree->onEvent(STE::ReadyCreate, [this](control::EventArgs&) { OnTreeReadyCreate(); });
    }
    commands_ = ConnectButtonCommands(*this, [this](int32_t id) { onCommand(id); });
    return true;
}

// The order is binding: open the directory, find the tree, attach the two, then open the first
// folder. Each failure after the opening releases the link again, so a refused entry holds no
// directory. An exception is logged and refuses the entry without setting an error text here.
bool CRouteTree::OnEnterPage(CPageTransitionData* incoming) {
    try {
        if (!CRouteCommon::OnEnterPage(incoming)) return false;
        if (!link_.Open(directoryProgId_)) {
            SetErrorText(kNoDirectoryText);
            return false;
        }
        const control::ControlSite* tree = GetControlSite(kRouteTreeControlId);
        tree_ = tree ? tree->object() : nullptr;
        if (!tree_) {
            SetErrorText(kNoSpotPickText);
            // The directory is already open at this point, unlike in the failure above, and has to
            // be given back.
            link_.Release();
            return false;
        }
        // Has to come before OpenPath, which looks for the folder in a tree that already shows
        // this directory.
        link_.Attach(tree_.get(), CDirectoryLink::kTreeControl);
        spotdir::OBJECTPATH* folder = nullptr;
        // False means no particular folder: the tree stays as Attach left it.
        if (GetInitialFolder(&folder)) {
            // The record is ours whatever the directory makes of it.
            struct Freed {
                spotdir::OBJECTPATH* path;
                ~Freed() { spotdir::FreeObjectPath(path); }
            } freed{folder};
            // If this throws, Freed still releases the record and the catch below ends the entry.
            link_.OpenPath(tree_.get(), folder);
        }

        LayoutBelow(kRouteTreeControlId);
        AddLayoutRules(
            kPageRecordId, kSideRight, kSideRight,
            {kRoutePromptId, kRouteTreeControlId, kRoutePointListId, kRouteBackId, kRouteNextId, kRouteTitleId});
        // The buttons get a rule for the left side as well as the right one above, so they shift
        // with the page's edge and keep their width, while the other items stretch.
        AddLayoutRules(kPageRecordId, kSideRight, kSideLeft, {kRouteBackId, kRouteNextId});
        // Sets the first state of the button directly, as no selection event need have arrived
        // yet.
        UpdateNextButton();
        ShowPhaseLabel(kRouteTitleId);
        ShowPhaseLabel(kRoutePromptId);
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcRouteTree) << GetPageId().c_str() << "entry:" << e.what();
        tree_ = nullptr;
        link_.Release();
        return false;
    }
}

// tree_ and link_ are kept on purpose past this point; their release belongs to OnClosePage.
void CRouteTree::OnLeavePage(CPageTransitionData* outgoing) { CRouteCommon::OnLeavePage(outgoing); }

// tree_ goes first, so an event of the tree during the steps below does nothing. The overlay is
// emptied before the link is released, so that it no longer shows spots of a directory being let
// go.
void CRouteTree::OnClosePage() {
    tree_ = nullptr;
    if (CSpotOverlay* overlay = resultOverlayOf(GetSite())) overlay->SetCollection(nullptr);
    refreshMap(GetSite());
    link_.Release();
    CRouteCommon::OnClosePage();
}

// The default opens no folder and leaves the out parameter untouched, so a caller may rely only on
// the result.
bool CRouteTree::GetInitialFolder(spotdir::OBJECTPATH**) { return false; }

void CRouteTree::OnBack() { GoBack(); }

void CRouteTree::OnNext() {
    try {
        takeSelectedSpot();
    } catch (const std::exception& e) {
        // A spot that fails is not taken; the page stays as it was.
        qCWarning(lcRouteTree) << GetPageId().c_str() << "next:" << e.what();
    }
}

// Asks the tree again instead of keeping the spot of the last selection event, so the spot taken
// is the one selected at the moment of the press. Without a tree or a selection nothing happens.
void CRouteTree::takeSelectedSpot() {
    if (!tree_) return;
    const com::Ptr<com::IUnknown> spot = link_.GetSelectedObject(tree_.get());
    if (!spot) return;
    TakeSpotAtMapCentre(spot.get());
}

// Tells three cases apart. A folder empties the overlay; a spot with a position centres the map on
// it and becomes the overlay's content; anything else, such as a spot without a position, leaves
// map and overlay as they are.
void CRouteTree::OnTreeSelChanged() {
    try {
        if (!tree_) return;
        const com::Ptr<com::IUnknown> selected = link_.GetSelectedObject(tree_.get());
        CSpotOverlay* overlay = resultOverlayOf(GetSite());
        // Tested before IDispatch, so a folder that answers both interfaces counts as a folder.
        if (selected && selected.query<spotdir::ISpotContainer>()) {
            if (overlay) overlay->SetCollection(nullptr);
            refreshMap(GetSite());
        } else if (selected && selected.query<com::IDispatch>()) {
            std::string name;
            CNaviPoint position;
            if (link_.GetSelectedPosition(tree_.get(), name, position)) {
                MoveMapToSelection(position);
                if (overlay) {
                    overlay->SetCollection(selected.get());
                    // Index 0 is the spot just handed over, so the flag has to be set after
                    // SetCollection.
                    overlay->SetItemFlag(0, 1);
                }
                refreshMap(GetSite());
            }
        }
    } catch (const std::exception& e) { qCWarning(lcRouteTree) << GetPageId().c_str() << "selection:" << e.what(); }
    // Stands outside the try so that the button follows the selection even after a failure above.
    UpdateNextButton();
}

// Puts the spots of the container the tree now shows on the overlay. If there is no container, the
// overlay gets null, the same as clearing it.
void CRouteTree::OnTreeReadyCreate() {
    try {
        if (!tree_) return;
        const com::Ptr<spotdir::ISpotContainer> shown = link_.GetContainer(tree_.get());
        if (CSpotOverlay* overlay = resultOverlayOf(GetSite())) overlay->SetCollection(shown.get());
        refreshMap(GetSite());
    } catch (const std::exception& e) { qCWarning(lcRouteTree) << GetPageId().c_str() << "ready:" << e.what(); }
}

// The button is enabled only while the selection yields a position; name and position themselves
// are not used. A failing call counts as no spot and disables it, so this method can be called
// from the handlers without a try of their own.
void CRouteTree::UpdateNextButton() {
    QWidget* next = GetItem(kRouteNextId);
    if (!next) return;
    bool spot = false;
    try {
        std::string name;
        CNaviPoint position;
        spot = tree_ && link_.GetSelectedPosition(tree_.get(), name, position);
    } catch (const std::exception&) { spot = false; }
    next->setEnabled(spot);
}

void CRouteTree::onCommand(int32_t id) {
    if (id == kRouteBackId) OnBack();
    if (id == kRouteNextId) OnNext();
}

// The row's texts and directory go to the base at construction; row_ is kept for the first folder,
// which is needed on entry.
CRouteTreePage::CRouteTreePage(CPageSite* site, RouteEditState* state, const RouteTreePage& page, QObject* owner)
    : CRouteTree(site, state, page.pageId, RouteTreeTemplate(page.title, page.prompt), page.directoryProgId, owner),
      row_(page) {}

// On success the caller owns the record and frees it, as OnEnterPage does. The pointer is set to
// null first, so it is defined for a root page too. Example: "ROUTE13" has Favorites and gets a
// path, while "ROUTE112" has Root, returns false, and entry skips OpenPath.
bool CRouteTreePage::GetInitialFolder(spotdir::OBJECTPATH** path) {
    if (!path) return false;
    *path = nullptr;
    switch (row_.firstFolder) {
    case RouteTreeFolder::Favorites: return CDirectoryLink::MakeFavoritesPath(path);
    case RouteTreeFolder::History: return CDirectoryLink::MakeHistoryPath(path);
    case RouteTreeFolder::Root: break;
    }
    return false;
}

// The index ties the class to its row: 0 is "ROUTE112", 1 "ROUTE113", 2 "ROUTE13", 3 "ROUTE15". A
// row inserted or moved in kPages needs these four constructors changed with it.
CRoute112::CRoute112(CPageSite* site, RouteEditState* state, QObject* owner)
    : CRouteTreePage(site, state, kPages[0], owner) {}
CRoute113::CRoute113(CPageSite* site, RouteEditState* state, QObject* owner)
    : CRouteTreePage(site, state, kPages[1], owner) {}
CRoute13::CRoute13(CPageSite* site, RouteEditState* state, QObject* owner)
    : CRouteTreePage(site, state, kPages[2], owner) {}
CRoute15::CRoute15(CPageSite* site, RouteEditState* state, QObject* owner)
    : CRouteTreePage(site, state, kPages[3], owner) {}

}  // namespace navpilot
