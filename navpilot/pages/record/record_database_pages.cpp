/*
 * Works the user's spot database for the record wizard: it stores a route or track under a typed
 * name, previews a stored one on the map, and shows a track for confirmation. The two list pages
 * read the task before opening the list, because both the database path and the folder shown come
 * from it. Previews are drawn on the map overlays that otherwise show the guided route and the
 * driven track, so closing a page puts those back. Failures while opening make the entry fail,
 * while a failed store goes on to the transfer error page.
 */
#include "navpilot/pages/record/record_database_pages.h"

#include "appservices/spot_container.h"
#include "appservices/spot_directory.h"
#include "corebag/corebag_interfaces.h"
#include "navpilot/core/dbglue/spot_db_glue.h"
#include "navpilot/pages/navigation/navigation_common.h"
#include "navpilot/pages/navigation/navigation_site.h"
#include "navpilot/pages/record/record_run_pages.h"
#include "navpilot/shell/map/map_overlay.h"
#include "navpilot/shell/map/spot_conversions.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/page_layout.h"
#include "navpilot/shell/page_transition_data.h"
#include "platform/com/bstr.h"
#include "platform/com/control/control_site.h"
#include "platform/com/variant.h"
#include "platform/ui/message_box.h"
#include "uicontrols/spotpick/spotpick_ids.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLoggingCategory>

#include <exception>

namespace navpilot {

namespace {

Q_LOGGING_CATEGORY(lcRecordDatabase, "torvek.navpilot.recorddatabase", QtInfoMsg)

void addButtons(PageTemplate& t, const char* forward) {
    // The forward button keeps the id kNextButtonId whatever its text is, so "完了" on the
    // confirmation page arrives in OnCommand under the same id as "次へ >".
    t.items.push_back({kBackButtonId, PageItemKind::Button, kRecordBackText, kPageBackX, 256, 68, 30});
    t.items.push_back({kNextButtonId, PageItemKind::Button, forward, kPageForwardX, 256, 68, 30});
}

// Null when the site has no system objects or these have no overlay, so both users test the result
// before drawing.
CTrackOverlay* trackOverlayOf(const CPageSite* site) {
    PageSystemObjects* system = SystemOf(site);
    return system ? system->drivenTrackOverlay : nullptr;
}

}  // namespace

// The "%" words are placeholders that CRecord02111::OnEnterPage replaces by control id; a further
// text with one must be added to the id list there. The list control ends at 130 + 120 = 250, just
// above the buttons at 256.
PageTemplate RecordStoreTemplate() {
    PageTemplate t{kPageDesignWidth, 300, {}};
    t.items = {
        {kPageTitleId, PageItemKind::Static, "データベースに%READWRITE2", 0, 0, kPageDesignWidth, 28},
        {kPageTextId, PageItemKind::Static, "%DATATYPEの名称を設定します。", 8, 32, kPageBodyWidth, 20},
        {kSpotNameLabelId, PageItemKind::Static, "%DATATYPEの名称：", 8, 54, kPageBodyWidth, 18},
        {kSpotNameEditId, PageItemKind::Edit, "", 16, 72, kPageChoiceWidth + 8, 22},
        {kDatabaseListLabelId, PageItemKind::Static, "データベースに保存されている%DATATYPEの一覧", 8, 98, kPageBodyWidth, 30},
        {kDatabaseListId, PageItemKind::Control, spotpick::kSdsListProgId, 4, 130, kPageDesignWidth - 8, 120},
    };
    addButtons(t, kRecordNextText);
    return t;
}

// Without a name field the list starts higher and gains height: 92 + 158 gives the same lower edge
// of 250 as on the store page.
PageTemplate RecordPickTemplate() {
    PageTemplate t{kPageDesignWidth, 300, {}};
    t.items = {
        {kPageTitleId, PageItemKind::Static, "データベースから%READWRITE1", 0, 0, kPageDesignWidth, 28},
        {kPageTextId, PageItemKind::Static,
         "データベースから%DATATYPEを読み込みます。\n一覧から%DATATYPEを選択してください。", 8, 32, kPageBodyWidth, 58},
        {kDatabaseListId, PageItemKind::Control, spotpick::kSdsListProgId, 4, 92, kPageDesignWidth - 8, 158},
    };
    addButtons(t, kRecordNextText);
    return t;
}

PageTemplate RecordTrackPreviewTemplate() {
    PageTemplate t{kPageDesignWidth, 300, {}};
    t.items = {
        {kPageTitleId, PageItemKind::Static, "軌跡の確認", 0, 0, kPageDesignWidth, 28},
        {kPageTextId, PageItemKind::Static, "軌跡を読み込みました。\n地図上で確認してください。", 8, 34, kPageBodyWidth, 60},
        {kLayoutAnchorId, PageItemKind::Static, "", 0, 244, kPageDesignWidth, 4},
    };
    addButtons(t, kRecordDoneText);
    return t;
}

// ---- the whole track

void CWholeTrackView::Show(const CPageSite* site, const CTrackLog* log) {
    CTrackOverlay* overlay = trackOverlayOf(site);
    if (!overlay) return;
    // Saved on the first Show alone. The pick page calls Show again for each track it previews,
    // and saving then would take 460800 and 3000 for the original values, which Restore would put
    // back.
    if (!shown_) {
        spacing_ = overlay->GetSpacing();
        maxPoints_ = overlay->GetMaxPoints();
        shown_ = true;
    }
    overlay->SetTrack(log);
    overlay->SetSpacing(kWholeTrackSpacing);
    overlay->SetMaxPoints(kWholeTrackMaxPoints);
    overlay->centerRequest = 1;
    RefreshMap(site);
}

// Clearing shown_ makes a second Restore do nothing and lets the next Show save afresh. Without
// the test, a page closed before it drew anything would write the initial zeros into the overlay.
void CWholeTrackView::Restore(const CPageSite* site) {
    CTrackOverlay* overlay = trackOverlayOf(site);
    if (!overlay || !shown_) return;
    shown_ = false;
    overlay->SetSpacing(spacing_);
    overlay->SetMaxPoints(maxPoints_);
    const PageDataObjects* data = DataOf(site);
    // The overlay must stop showing the page's own log here; without data objects it is left with
    // no track.
    overlay->SetTrack(data ? data->drivenTrackLog : nullptr);
    RefreshMap(site);
}

// ---- both list pages

CRecordDatabasePage::CRecordDatabasePage(CPageSite* site, const char* pageId, PageTemplate pageTemplate, QObject* owner)
    : CRecordCommon(site, pageId, std::move(pageTemplate), owner) {}

CRecordDatabasePage::~CRecordDatabasePage() {
    // The hosted list goes with the window, before the references the page holds.
    DestroyPage();
    CloseDatabaseList();
}

bool CRecordDatabasePage::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    if (!CRecordCommon::CreatePage(parent, rect, controlId)) return false;
    // Hooked once, when the control is created, and not at each entry. The handler calls the
    // virtual OnListSelChanged, so the pick page previews while the store page's list does nothing
    // on a selection.
    if (control::ControlSite* list = GetControlSite(kDatabaseListId))
        list->onEvent(spotpick::sds_list_events::SelChanged, [this](control::EventArgs&) { OnListSelChanged(); });
    return true;
}

// Builds up in a fixed order: directory, database, list control, folder. It closes first, so
// entering again starts from nothing held, and each failure lets go of what the steps before it
// took. task_ must be set before the call.
bool CRecordDatabasePage::OpenDatabaseList() {
    CloseDatabaseList();
    try {
        if (!link_.Open(kRecordDirectoryProgId)) {
            SetErrorText(kNoRecordDirectoryText);
            return false;
        }
        auto database = com::Ptr<com::IUnknown>(link_.GetDirectory()).query<spotdir::IDBOperation>();
        const com::Bstr path(task_.FullPath());
        // The second test runs only when the directory offers IDBOperation. On failure releasing
        // the link is enough, since database_ and list_ are still null at this point.
        if (!database || com::FAILED(database->Open(path.get(), 0))) {
            link_.Release();
            SetErrorText(kDatabaseNotOpenedText);
            return false;
        }
        // Kept only after a successful Open, so CloseDatabaseList calls Close just for a database
        // that was opened.
        database_ = database;
        const control::ControlSite* list = GetControlSite(kDatabaseListId);
        list_ = list ? list->object() : nullptr;
        if (!list_) {
            CloseDatabaseList();
            SetErrorText(kNoDatabaseListText);
            return false;
        }
        // The list is joined to the directory once the database is open in it, and before OpenPath
        // is asked to show a folder in that list.
        link_.Attach(list_.get(), CDirectoryLink::kListControl);
        spotdir::OBJECTPATH* folder = nullptr;
        // The task's data type picks the folder, so a track task lists the stored tracks and a
        // route task the stored routes.
        const bool made = task_.IsTrack() ? CDirectoryLink::MakeTrackFolderPath(&folder)
                                          : CDirectoryLink::MakeRouteFolderPath(&folder);
        if (!made) {
            CloseDatabaseList();
            return false;
        }
        link_.OpenPath(list_.get(), folder);
        // The path made above is this method's to free, after OpenPath has used it.
        spotdir::FreeObjectPath(folder);
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcRecordDatabase) << GetPageId().c_str() << "database list:" << e.what();
        // An exception ends like the other failures, with nothing held and false returned, but it
        // goes to the log and sets no error text.
        CloseDatabaseList();
        return false;
    }
}

// Close comes before the link is released, because the database interface was obtained from the
// directory the link holds. Calling this twice does no harm: the pointers are null after the first
// time, so Close is not repeated. OpenDatabaseList and the destructor rely on that.
void CRecordDatabasePage::CloseDatabaseList() {
    list_ = nullptr;
    if (auto database = com::Ptr<com::IUnknown>(database_).query<spotdir::IDBOperation>()) database->Close();
    database_ = nullptr;
    link_.Release();
}

void CRecordDatabasePage::OnClosePage() { CloseDatabaseList(); }

// ---- "RECORD02111"

CRecord02111::CRecord02111(CPageSite* site, QObject* owner)
    : CRecordDatabasePage(site, kRecordStorePageId, RecordStoreTemplate(), owner) {}

bool CRecord02111::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    if (!CRecordDatabasePage::CreatePage(parent, rect, controlId)) return false;
    // Each edit of the name runs updateNext. The edit is also the connection's context object, so
    // the connection ends with the control.
    if (auto* edit = qobject_cast<QLineEdit*>(GetItem(kSpotNameEditId)))
        QObject::connect(edit, &QLineEdit::textChanged, edit, [this] { updateNext(); });
    return true;
}

bool CRecord02111::OnEnterPage(CPageTransitionData* incoming) {
    CRecordCommon::OnEnterPage(incoming);
    // Must come before OpenDatabaseList, which reads the path and the data type from task_.
    task_ = RecordTask::From(incoming);
    name_.clear();
    if (!OpenDatabaseList()) return false;
    LayoutBelow(kDatabaseListId);
    AddLayoutRules(kPageRecordId, kSideRight, kSideRight,
                   {kPageTextId, kSpotNameEditId, kDatabaseListId, kSpotNameLabelId, kDatabaseListLabelId,
                    kBackButtonId, kNextButtonId, kPageTitleId});
    AddLayoutRules(kPageRecordId, kSideRight, kSideLeft, {kBackButtonId, kNextButtonId});
    ReplaceTransferPlaceholders(*this, task_.readWrite, task_.dataType,
                                {kPageTitleId, kPageTextId, kSpotNameLabelId, kDatabaseListLabelId});
    SetItemTextRedraw(kSpotNameEditId, "");
    // Called directly because QLineEdit sends textChanged only when the text really changes; a
    // field that was already blank would leave Next in its earlier state.
    updateNext();
    return true;
}

// Also copies the field into name_, so that OnLeavePage has the current text whether or not Next
// was pressed.
void CRecord02111::updateNext() {
    name_ = GetItemText(kSpotNameEditId);
    if (QWidget* next = GetItem(kNextButtonId)) next->setEnabled(!name_.empty());
}

void CRecord02111::OnLeavePage(CPageTransitionData* outgoing) {
    if (!outgoing) return;
    task_.WriteTo(*outgoing);
    outgoing->SetString(keys::kSpotName, name_);
}

bool CRecord02111::OnCommand(int32_t id) {
    if (id == kBackButtonId) {
        GoBack();
        return true;
    }
    if (id != kNextButtonId) return false;
    OnNext();
    return true;
}

// The source is the live object of the data objects, the driven track log or the guided route, and
// not what is selected in the list. Each missing piece on the way gives null, which store reports
// as a failure.
com::Ptr<com::IUnknown> CRecord02111::makeSpot(const std::string& name) const {
    const PageDataObjects* data = DataOf(GetSite());
    if (!data) return nullptr;
    com::Ptr<com::IDispatch> spot;
    if (task_.IsTrack()) {
        if (!data->drivenTrackLog || !MakeTrackSpot(data->drivenTrackLog, spot)) return nullptr;
    } else {
        if (!data->guideRoute || !data->guideRoute->GetRoute() ||
            !MakeRouteSpotFromTripObject(data->guideRoute->GetRoute(), spot))
            return nullptr;
    }
    // The name goes into the spot's own property bag under "Name". If it cannot be written the
    // spot is dropped, so no spot reaches the database without the typed name.
    auto bag = com::Ptr<com::IUnknown>(spot).query<corebag::ICoreBag>();
    com::Variant value(name);
    if (!bag || com::FAILED(bag->Write("Name", &value))) return nullptr;
    return com::Ptr<com::IUnknown>(spot);
}

bool CRecord02111::store(const std::string& name) const {
    // The spot is made first, so the database is not opened a second time when there is nothing to
    // store.
    com::Ptr<com::IUnknown> spot = makeSpot(name);
    if (!spot) return false;
    const PageSystemObjects* system = SystemOf(GetSite());
    // The main frame is the preferred parent for the glue's controls; the page's window stands in
    // when there is no frame.
    QWidget* parent = system && system->frameBars.mainFrame ? system->frameBars.mainFrame : GetWindow();
    CSpotDbGlue glue;
    // AddSpotObject runs only if CreateControls succeeded, and takes over the spot reference.
    // CloseDatabase follows in both cases, also after a failed open.
    const bool stored = glue.CreateControls(task_.FullPath(), parent) && glue.AddSpotObject(std::move(spot));
    glue.CloseDatabase();
    return stored;
}

void CRecord02111::OnNext() {
    name_ = GetItemText(kSpotNameEditId);
    if (name_.empty()) return;
    bool stored = false;
    // An exception leaves stored false, so it leads to the error page in the same way as a refused
    // store.
    try {
        stored = store(name_);
    } catch (const std::exception& e) { qCWarning(lcRecordDatabase) << "store:" << e.what(); }
    if (!stored) {
        GoToTransferError(*this, task_);
        return;
    }
    CPageTransitionData data;
    task_.WriteTo(data);
    data.SetString(keys::kSpotName, name_);
    // The success mark is set only past the failure return above, so the result page gets it
    // together with the task and the name under which the spot was stored.
    data.SetLong(keys::kSuccess, 1);
    GoToPage(kRecordResultPageId, data);
}

// ---- "RECORD02211"

CRecord02211::CRecord02211(CPageSite* site, QObject* owner)
    : CRecordDatabasePage(site, kRecordPickPageId, RecordPickTemplate(), owner) {}

bool CRecord02211::OnEnterPage(CPageTransitionData* incoming) {
    CRecordCommon::OnEnterPage(incoming);
    task_ = RecordTask::From(incoming);
    chosen_ = nullptr;
    previewed_ = false;
    // Fails before the overlays are touched. view_ has then saved nothing, and its Restore does
    // nothing when the page closes.
    if (!OpenDatabaseList()) return false;
    LayoutBelow(kDatabaseListId);
    AddLayoutRules(kPageRecordId, kSideRight, kSideRight,
                   {kPageTextId, kDatabaseListId, kBackButtonId, kNextButtonId, kPageTitleId});
    AddLayoutRules(kPageRecordId, kSideRight, kSideLeft, {kBackButtonId, kNextButtonId});
    ReplaceTransferPlaceholders(*this, task_.readWrite, task_.dataType, {kPageTitleId, kPageTextId});

    // Takes the guided route off the map, so that it does not appear beside the stored route or
    // track being previewed.
    if (PageSystemObjects* system = SystemOf(GetSite()); system && system->routeOverlay)
        system->routeOverlay->SetRoute(nullptr);
    track_.Clear();
    // Showing a null log blanks the driven track and saves the overlay's settings at the same
    // time. This is done for route tasks too, and OnClosePage undoes it for both.
    view_.Show(GetSite(), nullptr);

    // Disabled before the first row is selected below. That selection runs Preview, which may
    // enable the button, and disabling it afterwards would undo the result. With an empty list it
    // simply stays disabled.
    if (QWidget* next = GetItem(kNextButtonId)) next->setEnabled(false);
    const control::ControlSite* site = GetControlSite(kDatabaseListId);
    // The item view may be a child of the hosted widget or the widget itself, so both are tried.
    auto* view = site && site->widget() ? site->widget()->findChild<QAbstractItemView*>() : nullptr;
    if (!view && site) view = qobject_cast<QAbstractItemView*>(site->widget());
    if (view && view->model() && view->model()->rowCount() > 0) {
        const QModelIndex first = view->model()->index(0, 0);
        view->setFocus();
        // Selecting fires the list's SelChanged, which previews the item.
        view->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    return true;
}

void CRecord02211::OnListSelChanged() { Preview(); }

// Turns the selected spot into something drawable and records whether that worked. chosen_ and
// previewed_ change together, and Next follows previewed_.
void CRecord02211::Preview() {
    if (!list_) return;
    try {
        const com::Ptr<com::IUnknown> selected = link_.GetSelectedObject(list_.get());
        const auto spot = selected ? selected.query<com::IDispatch>() : nullptr;
        // With no usable selection the earlier preview, choice and state of Next stay as they are.
        if (!spot) return;
        // Reset before loading, so that a failed load cannot leave the previous item as the choice
        // while another one is selected.
        previewed_ = false;
        chosen_ = nullptr;
        if (task_.IsTrack()) {
            track_.Clear();
            if (!LoadTrackFromSpot(spot.get(), &track_)) {
                ui::messageBox(kTrackPreviewFailedText, ui::Buttons::Ok);
            } else {
                // For a track the spot itself is handed on and the confirmation page loads it
                // again. For a route, below, it is the trip object made from the spot.
                chosen_ = selected;
                previewed_ = true;
                view_.Show(GetSite(), &track_);
            }
        } else {
            com::Ptr<com::IUnknown> route;
            if (!MakeTripObjectFromRouteSpot(spot.get(), route) || !route) {
                ui::messageBox(kRoutePreviewFailedText, ui::Buttons::Ok);
            } else {
                // The route is set in the member before the overlay gets the member's address. The
                // overlay then points into this page until OnClosePage gives it the guided route
                // again.
                route_.SetRoute(route.get());
                chosen_ = route;
                previewed_ = true;
                if (PageSystemObjects* system = SystemOf(GetSite()); system && system->routeOverlay)
                    system->routeOverlay->SetRoute(&route_);
                RefreshMap(GetSite());
            }
        }
    } catch (const std::exception& e) {
        qCWarning(lcRecordDatabase) << "preview:" << e.what();
        chosen_ = nullptr;
        previewed_ = false;
    }
    // Reached after a success, a failed load and an exception alike, so the last two disable Next.
    if (QWidget* next = GetItem(kNextButtonId)) next->setEnabled(previewed_);
}

void CRecord02211::OnLeavePage(CPageTransitionData* outgoing) {
    // The task is kept but not the selection; coming back selects the first row again.
    if (outgoing) task_.WriteTo(*outgoing);
}

// Takes the overlays off this page's route_ and track_ before the base class closes the list. The
// extra refresh redraws the guided route even when Restore had nothing to do.
void CRecord02211::OnClosePage() {
    PageSystemObjects* system = SystemOf(GetSite());
    const PageDataObjects* data = DataOf(GetSite());
    if (system && system->routeOverlay) system->routeOverlay->SetRoute(data ? data->guideRoute : nullptr);
    view_.Restore(GetSite());
    RefreshMap(GetSite());
    CRecordDatabasePage::OnClosePage();
}

bool CRecord02211::OnCommand(int32_t id) {
    if (id == kBackButtonId) {
        GoBack();
        return true;
    }
    if (id != kNextButtonId) return false;
    // Handled but without effect: a command without a previewed item goes nowhere.
    if (!previewed_ || !chosen_) return true;
    CPageTransitionData data;
    // Only the object travels; the kind is expressed by the choice of page, so a track goes to
    // "RECORD01C0" and a route to the route preview page.
    data.SetObject(keys::kObject, chosen_.get());
    GoToPage(task_.IsTrack() ? kRecordTrackPreviewPageId : kRecordRoutePreviewPageId, data);
    return true;
}

// ---- "RECORD01C0"

CRecord01C0::CRecord01C0(CPageSite* site, QObject* owner)
    : CRecordCommon(site, kRecordTrackPreviewPageId, RecordTrackPreviewTemplate(), owner) {}

bool CRecord01C0::OnEnterPage(CPageTransitionData* incoming) {
    CRecordCommon::OnEnterPage(incoming);
    LayOutPage();
    // The track is rebuilt from the spot in the transition data, so this page does not depend on
    // the log of the page before it.
    const auto spot =
        incoming ? com::Ptr<com::IUnknown>(incoming->GetObject(keys::kObject)).query<com::IDispatch>() : nullptr;
    track_.Clear();
    try {
        // Entry fails when there is no spot or no track can be read from it, before the map
        // overlay is changed.
        if (!spot || !LoadTrackFromSpot(spot.get(), &track_)) return false;
    } catch (const std::exception& e) {
        qCWarning(lcRecordDatabase) << "track confirmation:" << e.what();
        return false;
    }
    view_.Show(GetSite(), &track_);
    return true;
}

void CRecord01C0::OnClosePage() { view_.Restore(GetSite()); }

bool CRecord01C0::OnCommand(int32_t id) {
    if (id == kBackButtonId) {
        GoBack();
        return true;
    }
    if (id != kNextButtonId) return false;
    // Leaves through a posted message instead of GoToPage, and passes no data with it.
    PostUserMessage(keys::kEnterNavigationMessage);
    return true;
}

}  // namespace navpilot
