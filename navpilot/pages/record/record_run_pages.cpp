/*
 * Runs a record wizard transfer and carries its outcome to the pages that follow. A run page takes
 * its task from the incoming transition data, prepares, starts the page's worker and chooses the
 * next page in OnWorkDone: the result page after an export, a preview after an import, and the
 * error page when either fails. An imported route then travels under keys::kObject from the
 * preview through the yes/no question to the adoption page, which puts it into the guide route and
 * route holder taken from the site. The map's route overlay is shared with the rest of the
 * program, so the preview only borrows it and hands it back on closing.
 */
#include "navpilot/pages/record/record_run_pages.h"

#include "navpilot/core/navi_file_exchange.h"
#include "navpilot/core/route_file.h"
#include "navpilot/core/route_guide.h"
#include "navpilot/core/route_holder.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/core/track_log.h"
#include "navpilot/pages/navigation/navigation_common.h"
#include "navpilot/pages/navigation/navigation_site.h"
#include "navpilot/shell/map/map_overlay.h"
#include "navpilot/shell/map/spot_conversions.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/page_layout.h"
#include "navpilot/shell/page_transition_data.h"
#include "pathfinder/pathfinder_interfaces.h"
#include "platform/com/class_registry.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/text/ascii_case.h"

#include <QLoggingCategory>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

namespace navpilot {

namespace {

Q_LOGGING_CATEGORY(lcRecordRun, "torvek.navpilot.recordrun", QtInfoMsg)

constexpr uint32_t kEngineContext = com::CLSCTX_INPROC_SERVER | com::CLSCTX_INPROC_HANDLER | com::CLSCTX_LOCAL_SERVER;

// Builds the frame the pages have in common and puts the page's own items between the text and the
// anchor. The forward button has to stay the last item, because RecordErrorTemplate reaches it
// through items.back(). The button style goes to both buttons alike.
PageTemplate wizardTemplate(const char* title, const char* text, std::initializer_list<PageItem> body, bool back,
                            const char* forward, uint32_t buttonStyle) {
    PageTemplate t{kPageDesignWidth, 300, {}};
    t.items.push_back({kPageTitleId, PageItemKind::Static, title, 0, 0, kPageDesignWidth, 28});
    t.items.push_back({kPageTextId, PageItemKind::Static, text, 8, 34, kPageBodyWidth, 60});
    for (const PageItem& item : body) t.items.push_back(item);
    // The anchor sits at y 244 and the buttons at 256, so LayoutBelow(kLayoutAnchorId) takes in
    // the buttons. A body item has to end above 244 to stay out of that group; the lowest one here
    // ends at 138 + 22 = 160.
    t.items.push_back({kLayoutAnchorId, PageItemKind::Static, "", 0, 244, kPageDesignWidth, 4});
    if (back) t.items.push_back({kBackButtonId, PageItemKind::Button, kRecordBackText, kPageBackX, 256, 68, 30, buttonStyle});
    t.items.push_back({kNextButtonId, PageItemKind::Button, forward, kPageForwardX, 256, 68, 30, buttonStyle});
    return t;
}

// The controls below the anchor keep to the bottom edge; `stretch` widen with the page, `keep`
// keep their width at its right edge.
void layOut(CPageView& page, std::initializer_list<int32_t> stretch, std::initializer_list<int32_t> keep) {
    page.LayoutBelow(kLayoutAnchorId);
    // A button belongs in both lists: this rule ties its right edge to the page's right edge and
    // the next one ties its left edge there too, so it moves without widening. An item in the
    // first list alone has only its right edge tied and stretches.
    page.AddLayoutRules(kPageRecordId, kSideRight, kSideRight, stretch);
    page.AddLayoutRules(kPageRecordId, kSideRight, kSideLeft, keep);
}

bool is(const std::string& extension, const char* name) { return text::equalsIgnoreAsciiCase(extension, name); }

// A new log of the same capacity holding the points of the original, oldest first.
std::unique_ptr<CTrackLog> copyOf(const CTrackLog& original) {
    auto copy = std::make_unique<CTrackLog>();
    // The capacity is set before the first point goes in, so the copy fills under the original's
    // limit and not under the one a new log starts with.
    copy->SetCapacity(original.memoryCounters().capacity);
    const int32_t count = original.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        CTrackPoint point;
        original.GetPointFromOldest(point, i);
        copy->AddPoint(point);
    }
    return copy;
}

// The first route of a car-navigation route file, searched on the maps; where the search fails, the
// route straight through its points.
com::Ptr<com::IUnknown> readExchangeRoute(const std::string& path, int32_t kind) {
    CNaviFileExchange exchange;
    // Only record 0 is used, so a file with three routes yields its first. An unreadable file, one
    // without records, a holder without points and a missing search engine all return null, which
    // the import treats as a failure.
    if (!exchange.ReadRouteFile(path, kind) || exchange.GetRecordCount() < 1) return nullptr;
    const CRouteHolder holder = exchange.GetTripObject(0);
    corebag::IObjectCollection2* points = holder.GetCollection();
    if (!points) return nullptr;
    auto engine = com::tryCreateInstance<pathfinder::IRouteSearch>(pathfinder::kPathFinderEngineProgId, kEngineContext);
    if (!engine) return nullptr;
    com::Ptr<com::IUnknown> route;
    int32_t errorCode = 0;
    // A search that reports success but hands back no route counts as failed too, and falls
    // through to the straight route.
    if (com::SUCCEEDED(engine->Search(points, nullptr, route.put(), &errorCode)) && route) return route;
    return com::Ptr<com::IUnknown>(BuildStraightRoute(points));
}

com::Ptr<com::IUnknown> spotOf(const CTrackLog& log) {
    com::Ptr<com::IDispatch> spot;
    if (!MakeTrackSpot(&log, spot) || !spot) return nullptr;
    return com::Ptr<com::IUnknown>(spot.get());
}

}  // namespace

// The .v01 test comes first and ignores the data type, so "V01" gives 2 for a route and for a
// track. The plain files must match their type: "trc" gives 0 for a track but -1 for a route. The
// extensions .rml and .trk also give -1, so callers have to handle those before they ask here.
int32_t ExchangeKindOf(int32_t dataType, const std::string& extension) {
    if (is(extension, kV01Extension)) return 2;
    if (dataType == kRecordRoute && is(extension, kRotExtension)) return 0;
    if (dataType == kRecordTrack && is(extension, kTrcExtension)) return 0;
    return -1;
}

void GoToTransferError(CPageView& page, const RecordTask& task, int error) {
    CPageTransitionData data;
    task.WriteTo(data);
    data.SetObject(keys::kObject, nullptr);
    data.SetLong(keys::kSuccess, 0);
    data.SetString(keys::kErrorTitle, TransferErrorTitle(task.readWrite, task.dataType));
    std::string text = TransferErrorText(task.readWrite, task.dataType);
    // A file cannot be written into a folder that is not there: the message names it, so the user
    // knows what to make or choose instead.
    std::error_code folderError;
    // The folder is checked before the error number, so an export into a missing folder names the
    // folder even when the system gave a number as well. The is_directory overload with an error
    // code does not throw; a query that fails returns false and is reported as a missing folder.
    // An empty folder skips this check, and an import keeps the plain text whatever number is
    // passed.
    if (task.readWrite == kRecordExport && !task.folder.empty() &&
        !std::filesystem::is_directory(task.folder, folderError))
        text += "\n" + MissingFolderText(task.folder);
    else if (task.readWrite == kRecordExport && error != 0)
        text = ipc::fileErrorMessage(text, task.FullPath(), error);
    data.SetString(keys::kErrorText, text);
    page.GoToPage(kRecordErrorPageId, data);
}

// ---- templates

PageTemplate RecordRunTemplate() {
    return wizardTemplate("%DATATYPEの%READWRITE2中", "%DATATYPEの%READWRITE2中です。", {}, true, kRecordNextText,
                          kItemDisabled);
}

// The %STATE placeholder stays in both texts until CRecord02C2::OnEnterPage fills it in. There is
// no back button, so forward is the only way on.
PageTemplate RecordResultTemplate() {
    return wizardTemplate("%DATATYPEの%READWRITE2%STATE", "%DATATYPEの%READWRITE2は%STATEしました。", {}, false,
                          kRecordDoneText, 0);
}

PageTemplate RecordErrorTemplate() {
    PageTemplate t = wizardTemplate("%TITLE", "%TEXT", {}, true, kRecordDoneText, 0);
    // Only the forward button is disabled, and it is the last item wizardTemplate adds. Passing
    // kItemDisabled as the button style instead would disable Back as well, which is the one
    // command this page handles.
    t.items.back().style = kItemDisabled;
    return t;
}

PageTemplate RecordRoutePreviewTemplate() {
    return wizardTemplate("ルートの確認", "ルートを読み込みました。\n地図上で確認してください。", {}, true, kRecordNextText,
                          0);
}

PageTemplate RecordRouteQuestionTemplate() {
    // The order of the radio buttons is the meaning of the answer: Yes comes first and is
    // selection 0, No is 1. CRecord02C01::OnCommand branches on these two numbers, so a new choice
    // belongs after them.
    return wizardTemplate("ルート・DB形式読み込み", "読み込んだルートをナビゲーションのルートに設定しますか？",
                          {{kAdoptYesId, PageItemKind::Button, "はい", 16, 110, 100, 22, kItemRadio | kItemGroup},
                           {kAdoptNoId, PageItemKind::Button, "いいえ", 16, 138, 100, 22, kItemRadio}},
                          true, kRecordNextText, 0);
}

PageTemplate RecordRouteAdoptionTemplate() {
    return wizardTemplate("ルートを設定", "読み込んだルートをナビゲーション用ルートに設定しました。", {}, false,
                          kRecordDoneText, 0);
}

// ---- the run pages

CRecordRunPage::CRecordRunPage(CPageSite* site, const char* pageId, QObject* owner)
    : CRecordCommon(site, pageId, RecordRunTemplate(), owner) {}

// This is enough for a run page whose job touches no members of the derived class. A class whose
// DoWork uses its own members must stop the work in its own destructor, since they are already
// destroyed when this one runs.
CRecordRunPage::~CRecordRunPage() { StopWork(); }

bool CRecordRunPage::OnEnterPage(CPageTransitionData* incoming) {
    CRecordCommon::OnEnterPage(incoming);
    task_ = RecordTask::From(incoming);
    if (GetPageId() == kRecordImportRunPageId)
        layOut(*this, {kPageTextId, kBackButtonId, kNextButtonId, kPageTitleId}, {kBackButtonId, kNextButtonId});
    else layOut(*this, {kPageTextId, kNextButtonId, kPageTitleId}, {kNextButtonId});
    ReplaceTransferPlaceholders(*this, task_.readWrite, task_.dataType, {kPageTitleId, kPageTextId});
    // The order matters: the job reads what PrepareWork sets up, and task_ has to be filled before
    // either call.
    PrepareWork();
    StartWork();
    return true;
}

void CRecordRunPage::OnLeavePage(CPageTransitionData* outgoing) {
    if (outgoing) outgoing->SetLong(keys::kSkipBack, 0);
}

// What the export writes, taken on the GUI thread.
struct CRecord02C1::Snapshot {
    // The task is copied along with the data, so the worker never reads task_, which the next
    // entry to the page overwrites.
    RecordTask task;
    // At most one of the three objects below is filled in a run, chosen by data type and
    // extension. One that stays null makes write() return false, which is how a failed preparation
    // reaches the user.
    com::Ptr<com::IUnknown> route;              // route "rml"
    std::unique_ptr<CNaviFileExchange> points;  // route "v01" and "rot"; none when unreadable
    std::unique_ptr<CTrackLog> track;           // every track format
};

CRecord02C1::CRecord02C1(CPageSite* site, QObject* owner) : CRecordRunPage(site, kRecordExportRunPageId, owner) {}

// DoWork uses snapshot_, written_ and writeError_, which are destroyed before the base destructor
// runs. Without the stop here a running job could still be using them.
CRecord02C1::~CRecord02C1() { StopWork(); }

void CRecord02C1::PrepareWork() {
    // The job that may still read the previous snapshot ends first.
    WaitForWork();
    auto snapshot = std::make_unique<Snapshot>();
    snapshot->task = task_;
    const PageDataObjects* data = DataOf(GetSite());
    // With no site data, or a task that is not an export, the snapshot keeps only its task. The
    // job still runs and then fails in write(), so there is one path to the error page.
    if (data && task_.readWrite == kRecordExport) {
        try {
            if (task_.dataType == kRecordRoute && is(task_.extension, kRmlExtension)) {
                if (data->guideRoute && data->guideRoute->GetRoute()) {
                    // The name is set before the copy is taken, so that the copy carries it. Title
                    // "trip" and extension "rml" give "trip.rml".
                    CRouteHolder named;
                    named.Attach(data->guideRoute->GetRoute());
                    named.SetRouteName(task_.title + "." + task_.extension);
                    com::Ptr<com::IUnknown> copy;
                    if (com::SUCCEEDED(CopyRmlRoute(data->guideRoute->GetRoute(), copy.put()))) snapshot->route = copy;
                }
            } else if (task_.dataType == kRecordRoute && ExchangeKindOf(task_.dataType, task_.extension) >= 0) {
                auto exchange = std::make_unique<CNaviFileExchange>();
                if (data->routeHolder && exchange->FromTripObject(*data->routeHolder))
                    snapshot->points = std::move(exchange);
            } else if (task_.dataType == kRecordTrack && data->drivenTrackLog) {
                snapshot->track = copyOf(*data->drivenTrackLog);
            }
        } catch (const std::exception& e) {
            // What could not be taken is not written: the run fails.
            qCWarning(lcRecordRun) << "export snapshot:" << e.what();
        }
    }
    snapshot_ = std::move(snapshot);
    // Cleared after WaitForWork and before StartWork, so no earlier job can set it again and the
    // run counts as failed until DoWork says otherwise.
    written_ = false;
}

// Runs on the worker and leaves its outcome in the two atomics for OnWorkDone. An exception is
// caught here and ends as a plain failure, with ok still false. The error number is stored only
// for a failure and is 0 after a success.
void CRecord02C1::DoWork() {
    bool ok = false;
    int error = 0;
    try {
        ok = snapshot_ && write(*snapshot_, &error);
    } catch (const std::exception& e) { qCWarning(lcRecordRun) << "export:" << e.what(); }
    writeError_ = ok ? 0 : error;
    written_ = ok;
}

// Uses only the snapshot and the error pointer, no changing member of the page. A false return
// with *error at 0 means that nothing suitable was there to write or that no system reason is
// known.
bool CRecord02C1::write(const Snapshot& s, int* error) const {
    *error = 0;
    const RecordTask& task = s.task;
    if (task.readWrite != kRecordExport) return false;
    const std::string path = task.FullPath();
    // The exchange codec tells a refused write by the system's error number alone.
    const auto exchangeWritten = [&](bool written) {
        // errno has to be read at once, before another library call can change it.
        if (!written) *error = errno;
        return written;
    };
    if (task.dataType == kRecordRoute) {
        // Tested before ExchangeKindOf, which has no kind for .rml and would turn it away with -1.
        if (is(task.extension, kRmlExtension))
            return s.route && com::SUCCEEDED(WriteRmlFile(s.route.get(), path.c_str(), error));
        const int32_t kind = ExchangeKindOf(task.dataType, task.extension);
        if (kind < 0 || !s.points) return false;
        // Library calls generally do not reset errno when they succeed, so a number left by some
        // earlier call would otherwise be reported as the reason for this failure.
        errno = 0;
        return exchangeWritten(s.points->WriteRouteFile(path, kind));
    }
    if (task.dataType != kRecordTrack || !s.track) return false;
    if (is(task.extension, kTrkExtension)) return s.track->WriteTrk(path, error);
    const int32_t kind = ExchangeKindOf(task.dataType, task.extension);
    if (kind < 0) return false;
    errno = 0;
    // ExportTrack runs while the argument is evaluated, and the temporary exchange object lives
    // until the end of the whole statement. So errno is read after the write but before the
    // object's destructor could change it.
    return exchangeWritten(CNaviFileExchange().ExportTrack(path, kind, kExportedTrackName, *s.track));
}

void CRecord02C1::OnWorkDone() {
    // A writeError_ of 0 leaves the general error text; any other number adds the file's path and
    // the system's reason, unless the folder turns out to be missing.
    if (!written_) {
        GoToTransferError(*this, task_, writeError_);
        return;
    }
    CPageTransitionData data;
    task_.WriteTo(data);
    data.SetLong(keys::kSuccess, 1);
    GoToPage(kRecordResultPageId, data);
}

CRecord02C3::CRecord02C3(CPageSite* site, QObject* owner) : CRecordRunPage(site, kRecordImportRunPageId, owner) {}

// Each kind of failure comes back as null, exceptions included: a task that is not an import, an
// unknown format, an unreadable file or a log that gives no spot. OnWorkDone therefore needs a
// single test.
com::Ptr<com::IUnknown> CRecord02C3::read() const {
    if (task_.readWrite != kRecordImport) return nullptr;
    const std::string path = task_.FullPath();
    try {
        if (task_.dataType == kRecordRoute) {
            if (is(task_.extension, kRmlExtension)) {
                com::Ptr<com::IUnknown> route;
                if (com::FAILED(ReadRmlFile(route.put(), path.c_str()))) return nullptr;
                // A read that succeeds without delivering a route returns null here and so also
                // ends on the error page.
                return route;
            }
            const int32_t kind = ExchangeKindOf(task_.dataType, task_.extension);
            return kind >= 0 ? readExchangeRoute(path, kind) : nullptr;
        }
        if (task_.dataType != kRecordTrack) return nullptr;
        CTrackLog log;
        if (is(task_.extension, kTrkExtension)) return log.ReadTrk(path) ? spotOf(log) : nullptr;
        const int32_t kind = ExchangeKindOf(task_.dataType, task_.extension);
        std::string name;
        // The kind is tested first, so ImportTrack is not called with -1.
        return kind >= 0 && CNaviFileExchange().ImportTrack(path, kind, name, log) ? spotOf(log) : nullptr;
    } catch (const std::exception& e) {
        qCWarning(lcRecordRun) << "import:" << e.what();
        return nullptr;
    }
}

bool CRecord02C3::OnCommand(int32_t id) {
    if (id != kBackButtonId) return false;
    GoBack();
    return true;
}

// The new result replaces object_ even when it is null, so GetObject does not go on returning the
// object of an earlier run. The task goes along with the object to whichever preview fits its data
// type.
void CRecord02C3::OnWorkDone() {
    object_ = read();
    if (!object_) {
        GoToTransferError(*this, task_);
        return;
    }
    CPageTransitionData data;
    task_.WriteTo(data);
    data.SetObject(keys::kObject, object_.get());
    data.SetLong(keys::kSuccess, 1);
    GoToPage(task_.IsTrack() ? kRecordTrackPreviewPageId : kRecordRoutePreviewPageId, data);
}

// ---- the outcome pages

CRecord02C2::CRecord02C2(CPageSite* site, QObject* owner)
    : CRecordCommon(site, kRecordResultPageId, RecordResultTemplate(), owner) {}

bool CRecord02C2::OnEnterPage(CPageTransitionData* incoming) {
    CRecordCommon::OnEnterPage(incoming);
    const RecordTask task = RecordTask::From(incoming);
    // Only the value 1 counts as success. Without transition data, or with any other value, the
    // page says that the transfer failed.
    const bool success = incoming && incoming->GetLong(keys::kSuccess) == 1;
    layOut(*this, {kPageTextId, kNextButtonId, kPageTitleId}, {kNextButtonId});
    ReplaceTransferPlaceholders(*this, task.readWrite, task.dataType, {kPageTitleId, kPageTextId});
    // Both texts get the same word: with "完了" the template's "は%STATEしました。" becomes "は完了しました。".
    for (int32_t id : {kPageTitleId, kPageTextId}) ReplaceItemText(id, "%STATE", success ? "完了" : "失敗");
    return true;
}

bool CRecord02C2::OnCommand(int32_t id) {
    if (id != kNextButtonId) return false;
    // Leaves the wizard by posting a message instead of naming a next page; the No answer and the
    // adoption page end the same way.
    PostUserMessage(keys::kEnterNavigationMessage);
    return true;
}

CRecord02C4::CRecord02C4(CPageSite* site, QObject* owner)
    : CRecordCommon(site, kRecordErrorPageId, RecordErrorTemplate(), owner) {}

bool CRecord02C4::OnEnterPage(CPageTransitionData* incoming) {
    CRecordCommon::OnEnterPage(incoming);
    layOut(*this, {kPageTextId, kBackButtonId, kNextButtonId, kPageTitleId}, {kNextButtonId, kBackButtonId});
    // Without transition data both placeholders are replaced by empty strings, so the user does
    // not see the raw "%TITLE" and "%TEXT".
    ReplaceItemText(kPageTitleId, "%TITLE", incoming ? incoming->GetString(keys::kErrorTitle) : std::string());
    ReplaceItemText(kPageTextId, "%TEXT", incoming ? incoming->GetString(keys::kErrorText) : std::string());
    return true;
}

bool CRecord02C4::OnCommand(int32_t id) {
    if (id != kBackButtonId) return false;
    GoBack();
    return true;
}

// ---- the imported route

CRecord02C0::CRecord02C0(CPageSite* site, QObject* owner)
    : CRecordCommon(site, kRecordRoutePreviewPageId, RecordRoutePreviewTemplate(), owner) {}

bool CRecord02C0::OnEnterPage(CPageTransitionData* incoming) {
    CRecordCommon::OnEnterPage(incoming);
    // The page keeps the route itself, because it is needed again for the leave data and for the
    // question page.
    route_ = incoming ? com::Ptr<com::IUnknown>(incoming->GetObject(keys::kObject)) : nullptr;
    layOut(*this, {kPageTextId, kLayoutAnchorId, kBackButtonId, kNextButtonId, kPageTitleId},
           {kBackButtonId, kNextButtonId});
    try {
        preview_.SetRoute(route_.get());
    } catch (const std::exception& e) {
        // The map shows no route; the user can still go back.
        qCWarning(lcRecordRun) << "route preview:" << e.what();
        preview_.ReleaseRoute();
    }
    // The overlay is given a pointer to a member of this page. It must be pointed elsewhere before
    // the page is destroyed, which is the job of OnClosePage.
    if (PageSystemObjects* system = SystemOf(GetSite()); system && system->routeOverlay)
        system->routeOverlay->SetRoute(&preview_);
    // The refresh comes after the overlay has its new route; done earlier, it would draw the old
    // one.
    RefreshMap(GetSite());
    return true;
}

// On a return through the back stack OnEnterPage reads the route from this same key, so the
// preview can be set up again.
void CRecord02C0::OnLeavePage(CPageTransitionData* outgoing) {
    if (outgoing) outgoing->SetObject(keys::kObject, route_.get());
}

void CRecord02C0::OnClosePage() {
    PageSystemObjects* system = SystemOf(GetSite());
    PageDataObjects* data = DataOf(GetSite());
    // Without the site's data the overlay gets null, which still keeps it from pointing into a
    // closed page.
    if (system && system->routeOverlay) system->routeOverlay->SetRoute(data ? data->guideRoute : nullptr);
}

bool CRecord02C0::OnCommand(int32_t id) {
    if (id == kBackButtonId) {
        GoBack();
        return true;
    }
    if (id != kNextButtonId) return false;
    // Only the route goes on from here, not the task. That is why the adoption page has to make up
    // a task of its own for its error message.
    CPageTransitionData data;
    data.SetObject(keys::kObject, route_.get());
    GoToPage(kRecordRouteQuestionPageId, data);
    return true;
}

CRecord02C01::CRecord02C01(CPageSite* site, QObject* owner)
    : CRecordCommon(site, kRecordRouteQuestionPageId, RecordRouteQuestionTemplate(), owner) {}

bool CRecord02C01::OnEnterPage(CPageTransitionData* incoming) {
    CRecordCommon::OnEnterPage(incoming);
    route_ = incoming ? com::Ptr<com::IUnknown>(incoming->GetObject(keys::kObject)) : nullptr;
    layOut(*this, {kPageTextId, kBackButtonId, kNextButtonId, kPageTitleId}, {kBackButtonId, kNextButtonId});
    // answer_ starts at 0, so Yes is selected on the first visit; later visits show the last
    // answer again.
    SetRadioSelection(kAdoptYesId, answer_);
    return true;
}

void CRecord02C01::OnLeavePage(CPageTransitionData*) { answer_ = GetRadioSelection(kAdoptYesId); }

bool CRecord02C01::OnCommand(int32_t id) {
    if (id == kBackButtonId) {
        // Going back leaves no leave data: the answer is read here.
        answer_ = GetRadioSelection(kAdoptYesId);
        GoBack();
        return true;
    }
    if (id != kNextButtonId) return false;
    answer_ = GetRadioSelection(kAdoptYesId);
    // 0 is Yes and sends the route on to the adoption page. 1 is No and goes to navigation without
    // touching the guide route. With any other selection the command is handled but the page
    // stays.
    if (answer_ == 0) {
        CPageTransitionData data;
        data.SetObject(keys::kObject, route_.get());
        GoToPage(kRecordRouteAdoptionPageId, data);
    } else if (answer_ == 1) {
        PostUserMessage(keys::kEnterNavigationMessage);
    }
    return true;
}

CRecord02C011::CRecord02C011(CPageSite* site, QObject* owner)
    : CRecordCommon(site, kRecordRouteAdoptionPageId, RecordRouteAdoptionTemplate(), owner) {}

bool CRecord02C011::OnEnterPage(CPageTransitionData* incoming) {
    CRecordCommon::OnEnterPage(incoming);
    layOut(*this, {kPageTextId, kNextButtonId, kPageTitleId}, {kNextButtonId});
    // failed_ must be set before GoToTransferError leaves the page, since OnLeavePage reads it to
    // decide about the skip entry. It is set anew on each entry, so a success clears an earlier
    // failure.
    failed_ = !adopt(incoming ? incoming->GetObject(keys::kObject) : nullptr);
    // Title, folder and extension stay empty: for an import the error texts depend only on the
    // direction and the data type.
    if (failed_) GoToTransferError(*this, RecordTask{kRecordImport, kRecordRoute, {}, {}, {}});
    return true;
}

bool CRecord02C011::adopt(com::IUnknown* route) {
    PageSystemObjects* system = SystemOf(GetSite());
    PageDataObjects* data = DataOf(GetSite());
    // These checks come before any change, so a missing route, guide route or holder leaves the
    // current guidance as it is.
    if (!route || !data || !data->guideRoute || !data->routeHolder) return false;
    CGuideRoute& guided = *data->guideRoute;
    // The old route has to be fetched before SetRoute replaces it, or there would be nothing to
    // put back.
    const com::Ptr<com::IUnknown> previous(guided.GetRoute());
    bool rebuilt = false;
    try {
        guided.SetRoute(route);
        rebuilt = data->routeHolder->BuildFromGuideRoute(guided);
    } catch (const std::exception& e) { qCWarning(lcRecordRun) << "route adoption:" << e.what(); }
    // Reached when the rebuild returns false and also when SetRoute or the rebuild throws. Putting
    // the old route back may throw as well; that is logged, and the caller still gets false and
    // shows the error page.
    if (!rebuilt) {
        try {
            guided.SetRoute(previous.get());
        } catch (const std::exception& e) { qCWarning(lcRecordRun) << "previous route:" << e.what(); }
        return false;
    }
    // The route guide and the overlay are told only after the rebuild has succeeded, so neither is
    // handed a route that is then withdrawn. If either is absent it is passed over, and the
    // adoption still counts as done.
    if (system && system->routeGuide) system->routeGuide->SetRoute(&guided);
    if (system && system->routeOverlay) system->routeOverlay->SetRoute(&guided);
    RefreshMap(GetSite());
    return true;
}

void CRecord02C011::OnLeavePage(CPageTransitionData* outgoing) {
    // Back from the error page goes past a failed adoption rather than into it again.
    if (outgoing && failed_) outgoing->SetLong(keys::kSkipBack, 0);
}

bool CRecord02C011::OnCommand(int32_t id) {
    if (id != kNextButtonId) return false;
    PostUserMessage(keys::kEnterNavigationMessage);
    return true;
}

}  // namespace navpilot
