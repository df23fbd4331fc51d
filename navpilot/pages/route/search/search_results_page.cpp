/*
 * Presents the hits of a finished search as a wizard page, files them in the search history and
 * turns the selected hit into the route point. On entry the container and the text are taken from
 * the transition data, the history is saved, and the same container then goes to the list control
 * and to the map overlay. A selection in the list comes back as an event that moves the map and
 * refreshes the next button. On leaving, container and text go into the outgoing data. The history
 * steps are static and need no page: the document is built first, then a file is reserved, then
 * filled.
 */
#include "navpilot/pages/route/search/search_results_page.h"

#include "appservices/appservices_interfaces.h"
#include "appservices/history_files.h"
#include "appservices/spot_history_document.h"
#include "navpilot/pages/navigation/wizard_page_common.h"
#include "navpilot/pages/route/route_tree.h"
#include "navpilot/pages/route/search/search_job_page.h"
#include "navpilot/shell/map/map_pane.h"
#include "navpilot/shell/map/spot_overlay.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/page_site.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/control_site.h"
#include "platform/com/exceptions.h"
#include "platform/framework/exceptions.h"
#include "platform/ui/message_box.h"
#include "uicontrols/routepanel/routepanel_ids.h"
#include "uicontrols/spotpick/spotpick_ids.h"
#include "xmldom/udox.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLoggingCategory>
#include <QWidget>

#include <exception>
#include <filesystem>
#include <system_error>

// Left open by the page's contract and settled here, as the main application's history writer
// settled it for the same files: a history file that cannot be made or written, and a spot property
// that cannot be read, leave no file and are reported ("検索履歴は保存されません。"); a failing call in
// the "次へ >" or selection handler leaves the page as it was.

namespace navpilot {

namespace {

// A click picks a row; it must not move the list sideways. The table scrolls the cell it made
// current into sight, and a name wider than the list pushed the genre icon column out of it. The
// current cell is kept in the first column (the icon's), which is in sight whenever the list is
// scrolled to its left edge, so a pick brings the icons back rather than hiding them.
void KeepRowsInPlaceSideways(QAbstractItemView* view) {
    QItemSelectionModel* selection = view->selectionModel();
    // The property marks a view that is already hooked. OnEnterPage comes here on each successful
    // entry, and without the mark the same view would collect one more connection each time.
    if (!selection || view->property("rowsInPlace").toBool()) return;
    view->setProperty("rowsInPlace", true);
    // Setting the current index inside the handler emits currentChanged again; that second call
    // sees column 0 and stops. NoUpdate moves the current cell alone and leaves the selected row
    // as it is. The view is the context object, so the connection ends with it.
    QObject::connect(selection, &QItemSelectionModel::currentChanged, view,
                     [selection](const QModelIndex& current, const QModelIndex&) {
                         if (current.isValid() && current.column() != 0)
                             selection->setCurrentIndex(current.siblingAtColumn(0), QItemSelectionModel::NoUpdate);
                     });
}


Q_LOGGING_CATEGORY(lcSearchResults, "torvek.navpilot.searchresults", QtInfoMsg)

namespace fs = std::filesystem;

// Null without a site, as after the default constructor, or without system objects. Callers test
// the result, so a page without a map still works.
CMapPaneControl* mapPaneOf(CPageSite* site) {
    return site && site->systemObjects ? site->systemObjects->mapPane : nullptr;
}

CSpotOverlay* resultOverlayOf(CPageSite* site) {
    return site && site->systemObjects ? site->systemObjects->spotOverlay : nullptr;
}

}  // namespace

// The items are stacked by hand in a page 300 high: title 0 to 28, prompt 30 to 86, list 88 to
// 192, route panel 196 to 252, buttons 260 to 290. A taller list therefore means moving the panel
// and the buttons down and raising the page height.
PageTemplate SearchResultsTemplate() {
    return PageTemplate{kPageDesignWidth,
                        300,
                        {
                            {kResultListId, PageItemKind::Control, spotpick::kSdsListProgId, 4, 88, kPageDesignWidth - 8, 104},
                            {kRouteTitleId, PageItemKind::Static, "%CURRの検索結果", 0, 0, kPageDesignWidth, 28},
                            {kRoutePromptId, PageItemKind::Static,
                             "「%SEARCH」の検索が終わりました。\n%CURRを検索結果から選択してください。", 8, 30, kPageBodyWidth,
                             56},
                            {kRouteBackId, PageItemKind::Button, "< 戻る(&B)", kPageBackX, 260, 68, 30},
                            {kRouteNextId, PageItemKind::Button, "次へ >", kPageForwardX, 260, 68, 30, kItemDefaultButton},
                            {kRoutePointListId, PageItemKind::Control, routepanel::kRoutePanel2ProgId, 0, 196, kPageDesignWidth,
                             56},
                        }};
}

CRoute11111::CRoute11111(CPageSite* site, RouteEditState* state, QObject* owner)
    : CRouteCommon(site, state, kSearchResultsPageId, SearchResultsTemplate(), owner) {}

CRoute11111::CRoute11111() : CRoute11111(nullptr, nullptr, nullptr) {}

CRoute11111::~CRoute11111() {
    // The hosted list goes with the window, before the references the page holds.
    DestroyPage();
    list_ = nullptr;
    link_.Release();
}

bool CRoute11111::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    // The base class makes the window and its items, so the list and the buttons can be hooked
    // only after it succeeds.
    if (!CRouteCommon::CreatePage(parent, rect, controlId)) return false;
    // A missing list is passed over here; OnEnterPage finds it missing again and sets the error
    // text.
    if (control::ControlSite* list = GetControlSite(kResultListId))
        list->onEvent(spotpick::sds_list_events::SelChanged, [this](control::EventArgs&) { OnSelChanged(); });
    commands_ = ConnectButtonCommands(*this, [this](int32_t id) { onCommand(id); });
    return true;
}

bool CRoute11111::OnEnterPage(CPageTransitionData* incoming) {
    try {
        if (!CRouteCommon::OnEnterPage(incoming)) return false;
        // Forgets the previous visit first. An entry that brings no container then fails at the
        // null check below instead of showing old hits.
        result_ = nullptr;
        searchText_.clear();
        if (incoming) {
            if (com::IUnknown* result = incoming->GetObject(keys::kSpotContainer))
                result_ = com::Ptr<com::IUnknown>(result).query<spotdir::ISpotContainer>();
            searchText_ = incoming->GetString(keys::kSearchText);
        }
        // Caught at the end of this method, so a missing container is logged and the entry refused
        // like any other failing step.
        if (!result_) throw com::OleException(com::E_POINTER);
        // False comes back only when the folder object cannot be made. A history file that was not
        // written is reported to the user and the entry goes on.
        if (!saveHistory()) return false;

        LayoutBelow(kResultListId);
        AddLayoutRules(kPageRecordId, kSideRight, kSideRight,
                       {kRoutePromptId, kResultListId, kRoutePointListId, kRouteBackId, kRouteNextId, kRouteTitleId});
        AddLayoutRules(kPageRecordId, kSideRight, kSideLeft, {kRouteBackId, kRouteNextId});

        const control::ControlSite* list = GetControlSite(kResultListId);
        list_ = list ? list->object() : nullptr;
        if (!list_) {
            SetErrorText(kNoResultListText);
            return false;
        }
        link_.Attach(list_.get(), CDirectoryLink::kListControl);
        link_.SetContainer(list_.get(), result_.get());
        if (auto* view = qobject_cast<QAbstractItemView*>(list->widget())) KeepRowsInPlaceSideways(view);
        // The first row is selected so that the user can go on at once. An empty result has no row
        // to select, and UpdateNextButton below then leaves the next button disabled.
        if (auto* view = qobject_cast<QAbstractItemView*>(list->widget()); view && view->model() &&
                                                                            view->model()->rowCount() > 0) {
            view->selectionModel()->setCurrentIndex(view->model()->index(0, 0), QItemSelectionModel::ClearAndSelect |
                                                                                   QItemSelectionModel::Rows);
            view->setFocus(Qt::OtherFocusReason);
        }

        if (CSpotOverlay* overlay = resultOverlayOf(GetSite())) {
            // The overlay shows the very container the list shows, so index i means the same hit
            // when the flags are reset one by one.
            overlay->SetCollection(result_.get());
            int32_t count = 0;
            com::check(result_->get_Count(&count));
            for (int32_t i = 0; i < count; ++i) overlay->SetItemFlag(i, 0);
        }
        // Comes after the overlay has its collection, so that the redrawn map includes the hits.
        if (CMapPaneControl* pane = mapPaneOf(GetSite())) pane->Refresh();
        // Called directly, because an empty list may never send a selection event and the button
        // would keep its earlier state.
        UpdateNextButton();
        ShowPhaseLabel(kRouteTitleId);
        ShowPhaseLabel(kRoutePromptId);
        // With the text "駅" the prompt's first line becomes 「駅」の検索が終わりました。
        ReplaceItemText(kRoutePromptId, "%SEARCH", searchText_);
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcSearchResults) << "entry:" << e.what();
        // With list_ null, OnNext and OnSelChanged have nothing to act on after a failed entry.
        list_ = nullptr;
        return false;
    }
}

bool CRoute11111::saveHistory() {
    // Cleared before the first early return, so GetLastHistoryFile never reports the file of an
    // earlier entry.
    lastHistoryFile_.clear();
    com::Ptr<appservices::ITorvekFolder> folderObject;
    try {
        // A failure to create the object arrives as an exception and is turned into null, so that
        // both ways of having no object end in the same message.
        folderObject = com::createInstance<appservices::ITorvekFolder>(appservices::kTorvekFolderProgId);
    } catch (const std::exception&) { folderObject = nullptr; }
    if (!folderObject) {
        ui::messageBox(kNoHistoryFolderText, ui::Buttons::Ok);
        return false;
    }
    com::Bstr path;
    com::check(folderObject->get_HistoryFolder(path.put()));
    const std::string folder = path.str();
    const std::string fileName = MakeHistoryFileName(folder);
    std::error_code ec;
    // The document refers to the style sheet only if that file lies in the history folder. The
    // error code overload keeps an unreadable path from throwing; it simply counts as no style
    // sheet.
    const bool stylesheet =
        !folder.empty() &&
        fs::is_regular_file(fs::path(appservices::JoinFolderPath(folder, appservices::kHistoryStylesheetName)), ec);
    lastHistoryFile_ = SaveSearchHistory(fileName, result_.get(),
                                         stylesheet ? std::string_view(appservices::kHistoryStylesheetName) : "");
    if (lastHistoryFile_.empty()) ui::messageBox(kHistoryNotSavedText, ui::Buttons::Ok);
    // Runs after a failed save too. The path is then empty and no file is named as the one to
    // keep.
    TrimHistory(folder, static_cast<uint32_t>(appservices::kHistoryFilesKept), lastHistoryFile_);
    return true;
}

void CRoute11111::OnLeavePage(CPageTransitionData* outgoing) {
    CRouteCommon::OnLeavePage(outgoing);
    if (!outgoing) return;
    // result_ is kept as well as handed on, because the transition data of a later entry replaces
    // it anyway.
    outgoing->SetObject(keys::kSpotContainer, result_.get());
    outgoing->SetString(keys::kSearchText, searchText_);
}

void CRoute11111::OnClosePage() {
    // The collection is taken away before the redraw; the other way round the old hits would stay
    // on the map until something else redrew it.
    if (CSpotOverlay* overlay = resultOverlayOf(GetSite())) overlay->SetCollection(nullptr);
    if (CMapPaneControl* pane = mapPaneOf(GetSite())) pane->Refresh();
    list_ = nullptr;
    CRouteCommon::OnClosePage();
}

void CRoute11111::OnBack() { GoBack(); }

void CRoute11111::OnNext() {
    try {
        // list_ is null before the first successful entry and after OnClosePage.
        if (!list_) return;
        const com::Ptr<com::IUnknown> spot = link_.GetSelectedObject(list_.get());
        if (!spot) return;
        TakeSpotAtMapCentre(spot.get());
    } catch (const std::exception& e) {
        // A spot that fails is not taken; the page stays as it was.
        qCWarning(lcSearchResults) << "next:" << e.what();
    }
}

void CRoute11111::OnSelChanged() {
    try {
        std::string name;
        CNaviPoint position;
        if (list_ && link_.GetSelectedPosition(list_.get(), name, position)) MoveMapToSelection(position);
    } catch (const std::exception& e) { qCWarning(lcSearchResults) << "selection:" << e.what(); }
    // Stands outside the try block, so the button follows the selection even when moving the map
    // failed.
    UpdateNextButton();
}

void CRoute11111::UpdateNextButton() {
    QWidget* next = GetItem(kRouteNextId);
    if (!next) return;
    bool selected = false;
    try {
        std::string name;
        CNaviPoint position;
        // A selection counts only if the link can give its position; a failing call counts as
        // none. The name and position themselves are not used here.
        selected = list_ && link_.GetSelectedPosition(list_.get(), name, position);
    } catch (const std::exception&) { selected = false; }
    next->setEnabled(selected);
}

void CRoute11111::onCommand(int32_t id) {
    if (id == kRouteBackId) OnBack();
    if (id == kRouteNextId) OnNext();
}

std::unique_ptr<uDOX::Document> CRoute11111::MakeHistoryDocument(spotdir::ISpotContainer* container,
                                                                 std::string_view stylesheet) {
    if (!container) return nullptr;
    // The builder returns more than the document, and only the document is passed on. It stays
    // null when the spots could not be read.
    appservices::HistoryDocument built = appservices::BuildSpotHistoryDocument(container, stylesheet);
    return std::move(built.document);
}

uDOX::Element* CRoute11111::MakeSpotElement(uDOX::Document& document, com::IDispatch* spot) {
    return spot ? appservices::MakeSpotHistoryElement(document, spot) : nullptr;
}

std::string CRoute11111::MakeHistoryFileName(const std::string& folder) {
    return appservices::JoinFolderPath(folder, appservices::HistoryFileName(appservices::CurrentLocalTime()));
}

void CRoute11111::TrimHistory(const std::string& folder, uint32_t keep, const std::string& newest) {
    appservices::PruneHistoryFolder(folder, keep, &appservices::FileCreationTime, newest);
}

std::string CRoute11111::SaveSearchHistory(const std::string& fileName, spotdir::ISpotContainer* container,
                                           std::string_view stylesheet) {
    std::unique_ptr<uDOX::Document> document;
    try {
        // The document is complete before a file is reserved, so a spot that cannot be read leaves
        // no empty file in the folder.
        document = MakeHistoryDocument(container, stylesheet);
    } catch (const std::exception& e) {
        qCWarning(lcSearchResults) << "history:" << e.what();
        return {};
    }
    if (!document) return {};
    return WriteHistoryDocument(*document, fileName);
}

std::string CRoute11111::WriteHistoryDocument(uDOX::Document& document, const std::string& fileName) {
    const fs::path file(fileName);
    // The name is split for the reservation: "/h/a.spx" becomes "/h" and "a.spx". The path that
    // comes back may differ from the one asked for, for example "/h/a_2.spx" when the name is
    // taken, so the code below uses the reserved path.
    const std::optional<std::string> reserved =
        appservices::ReserveHistoryFile(file.parent_path().string(), file.filename().string());
    if (!reserved) return {};
    // The three kinds of write failure end as an empty path, which saveHistory reports. Any other
    // exception passes through to the handler in OnEnterPage and refuses the entry.
    try {
        appservices::FillReservedFile(*reserved, [&](framework::ByteStream& out) {
            appservices::WriteSpotHistoryFile(document, out);
        });
    } catch (const uDOX::UDOXStreamException&) {
        return {};
    } catch (const framework::FileException&) {
        return {};
    } catch (const std::system_error&) {
        return {};
    }
    return *reserved;
}

}  // namespace navpilot
