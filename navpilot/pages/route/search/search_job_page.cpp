/*
 * Runs one directory search on a worker thread for each entry to the page and turns its end into a
 * move to another page. OnEnterPage stores the restriction and the entry number under lock_ and
 * starts the worker; DoWork passes them to runSearch, which opens the directory, builds the
 * records and blocks in Search. Reports that arrive during the call update outcome_ or are posted
 * to gui_. OnWorkDone then reads outcome_ and chooses between the results and the error page,
 * while OnWorkCanceled goes back without reading it.
 */
#include "navpilot/pages/route/search/search_job_page.h"

#include "navpilot/core/route_bag_access.h"
#include "navpilot/pages/navigation/wizard_page_common.h"
#include "navpilot/pages/route/route_result_pages.h"
#include "navpilot/pages/route/route_tree.h"
#include "navpilot/shell/directory_link.h"
#include "navpilot/shell/loaded_picture.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/page_site.h"
#include "platform/com/exceptions.h"
#include "platform/com/object.h"
#include "platform/ui/widget_ids.h"
#include "uicontrols/routepanel/routepanel_ids.h"
#include "uicontrols/spotpick/restriction_builders.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QObject>
#include <QProgressBar>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

// Left open by the page's contract and settled here: the error text is cleared when each search
// starts, so a failure that records no text of its own shows "エラーが発生しました" and never an earlier
// search's text.

namespace navpilot {

namespace {

Q_LOGGING_CATEGORY(lcSearchJob, "torvek.navpilot.searchjob", QtInfoMsg)

struct RestrictionSetFree {
    void operator()(spotdir::RESTRICTIONSET* set) const { CRoute1111::ReleaseRestrictionSet(set); }
};
using RestrictionSetHolder = std::unique_ptr<spotdir::RESTRICTIONSET, RestrictionSetFree>;

// Frees a single record while no set has taken it over, so that an exception halfway through
// BuildRestrictionSet leaks none of the records made so far.
struct RestrictionFree {
    void operator()(spotdir::RESTRICTION* r) const { dirclient::FreeRestriction(r); }
};
using RestrictionHolder = std::unique_ptr<spotdir::RESTRICTION, RestrictionFree>;

// How often a worker waiting for the dial-up looks at its job's cancel flag.
constexpr auto kDialUpPoll = std::chrono::milliseconds(50);

// Null when the variant holds no object or the object is no bag. Callers have to test for it: the
// range treats null as an error, the genre falls back to a default property.
com::Ptr<corebag::ICoreBag> objectBag(const com::Variant& value) {
    const com::Ptr<com::IUnknown> object = value.toUnknown();
    return object ? object.query<corebag::ICoreBag>() : nullptr;
}

// Tells an entry that is present from one that is left out: an empty variant, a plain value or a
// null object pointer counts as absent, and the caller then adds no record for it.
bool isObject(const com::Variant& value) {
    return (value.vt == com::VT_UNKNOWN || value.vt == com::VT_DISPATCH) && value.punkVal;
}

// The items of a variant collection, 1-based, in order.
std::vector<com::Variant> itemsOf(const com::Variant& value) {
    std::vector<com::Variant> out;
    const com::Ptr<com::IUnknown> object = value.toUnknown();
    const auto collection = object ? object.query<corebag::IVariantCollection>() : nullptr;
    // An object that is no collection is an error, not an empty list, so a malformed entry ends
    // the search instead of silently widening it.
    if (!collection) throw com::OleException(com::E_NOINTERFACE);
    int32_t count = 0;
    com::check(collection->get_Count(&count));
    // The collection counts from 1: with a count of 3 the items 1, 2 and 3 are read. A count of 0
    // gives an empty vector, and a failing call throws through com::check.
    for (int32_t i = 1; i <= count; ++i) {
        com::Variant item;
        com::check(collection->get_Item(i, &item));
        out.push_back(std::move(item));
    }
    return out;
}

}  // namespace

// Connected to a web directory's connection point for one search: it lets the program's internet
// connection dial up when the directory is about to connect. A refusal makes the directory give
// the search up.
class CRoute1111::SearchConnectSink final : public com::Object<SearchConnectSink, spotdir::IConnectServer> {
public:
    // The entry is the one the job was started for, not the page's current one; dialUp compares
    // the two before it dials.
    SearchConnectSink(CRoute1111& page, uint64_t entry) : page_(page), entry_(entry) {}

    com::HRESULT OnPrepareConnect() override {
        // The directory calls this through a COM interface, so no exception may pass out of it;
        // each one becomes E_FAIL.
        try {
            com::HRESULT failure = com::S_OK;
            if (page_.dialUp(entry_, &failure)) return com::S_OK;
            // A failed dial-up returns its own code and records no text, so the error page falls
            // back to the general one. Only a refusal, where failure stays S_OK, records the
            // dial-up text.
            if (com::FAILED(failure)) return failure;
            page_.setFailure(kDialUpRefusedText);
            return com::E_FAIL;
        } catch (...) { return com::E_FAIL; }
    }
    com::HRESULT OnDisconnect() override { return com::S_OK; }

private:
    CRoute1111& page_;
    uint64_t entry_;
};

// The next button starts disabled and stays so while the job runs, because OnWorkDone moves the
// page on by itself.
PageTemplate SearchJobTemplate() {
    return PageTemplate{kPageDesignWidth,
                        300,
                        {
                            {kRouteTitleId, PageItemKind::Static, "%CURRの検索", 0, 0, kPageDesignWidth, 28},
                            {kSearchStatusId, PageItemKind::Static, "", 8, 40, kPageBodyWidth, 40},
                            {kSearchProgressId, PageItemKind::Progress, "", 8, 90, kPageBodyWidth, 16},
                            {kRouteAnchorId, PageItemKind::Static, "", 0, 190, kPageDesignWidth, 4, kItemHidden},
                            {kRoutePointListId, PageItemKind::Control, routepanel::kRoutePanel2ProgId, 0, 196, kPageDesignWidth,
                             56},
                            {kRouteBackId, PageItemKind::Button, "< 戻る(&B)", kPageBackX, 260, 68, 30},
                            {kRouteNextId, PageItemKind::Button, "次へ >", kPageForwardX, 260, 68, 30, kItemDisabled},
                        }};
}

CRoute1111::CRoute1111(CPageSite* site, RouteEditState* state, QObject* owner)
    : CRouteCommon(site, state, kSearchJobPageId, SearchJobTemplate(), owner),
      gui_(std::make_unique<QObject>()) {
    SpotSearchStatus::Hooks hooks;
    hooks.started = [this](bool abortable) {
        uint64_t entry = 0;
        {
            // The hooks run on the worker, where entry_ may not be read, so they take jobEntry_
            // under the lock. The lock is let go before the widget update is posted.
            std::lock_guard guard(lock_);
            outcome_.stopped = false;
            entry = jobEntry_;
        }
        showStart(entry, abortable);
    };
    hooks.progressed = [this](uint32_t progress, uint32_t maximum, std::string_view text) {
        uint64_t entry = 0;
        {
            std::lock_guard guard(lock_);
            entry = jobEntry_;
            if (progress == maximum) outcome_.stopped = true;
        }
        // The text is copied because the view belongs to the report, while the queued call reads
        // it later on the GUI thread.
        showProgress(entry, progress, maximum, std::string(text));
    };
    hooks.stopped = [this](std::string_view text) {
        std::lock_guard guard(lock_);
        // This mark outlasts the search: DoWork sets failed after runSearch but never clears it
        // there. A directory that reports a stop and still returns success from Search therefore
        // ends on the error page.
        outcome_.failed = true;
        outcome_.errorText = text.empty() ? std::string(kSearchErrorText) : std::string(text);
        outcome_.stopped = true;
    };
    callback_ = std::make_unique<SpotSearchStatus>(std::move(hooks));
}

CRoute1111::CRoute1111() : CRoute1111(nullptr, nullptr, nullptr) {}

// The work is stopped in this body and not left to the base class: once the body has ended,
// virtual calls no longer reach this class's AbortWork, and callback_ and lock_ are destroyed.
CRoute1111::~CRoute1111() {
    // No job may outlive the members it works with: StopWork aborts the search and a dial-up the
    // job waits for is refused.
    StopWork();
    DestroyPage();
}

spotdir::ISpotSearchStatusCallback* CRoute1111::GetStatusCallback() const { return callback_.get(); }

bool CRoute1111::HoldsSearching() const { return callback_->Holds(); }

bool CRoute1111::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    if (!CRouteCommon::CreatePage(parent, rect, controlId)) return false;
    commands_ = ConnectButtonCommands(*this, [this](int32_t id) {
        if (id == kRouteBackId) OnBack();
    });
    return true;
}

bool CRoute1111::OnEnterPage(CPageTransitionData* incoming) {
    CRouteCommon::OnEnterPage(incoming);
    com::Ptr<corebag::ICoreBag> restriction;
    // Without a transition or a bag the restriction stays null. The job still starts; runSearch
    // then fails and the user gets the error page.
    if (incoming) {
        if (com::IUnknown* bag = incoming->GetObject(keys::kSearchRestriction))
            restriction = com::Ptr<com::IUnknown>(bag).query<corebag::ICoreBag>();
    }
    LayoutBelow(kRouteAnchorId);
    AddLayoutRules(kPageRecordId, kSideRight, kSideRight,
                   {kSearchProgressId, kRoutePointListId, kRouteBackId, kRouteNextId, kRouteTitleId});
    AddLayoutRules(kPageRecordId, kSideRight, kSideLeft, {kRouteBackId, kRouteNextId});
    // The range 0 to 100 only holds until the first progress report, which brings the directory's
    // own maximum.
    if (auto* bar = qobject_cast<QProgressBar*>(GetItem(kSearchProgressId))) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    SetItemTextRedraw(kSearchStatusId, "");
    ShowPhaseLabel(kRouteTitleId);
    // A new number makes calls still queued for an earlier entry stale: a progress report posted
    // for entry 3 finds entry_ at 4 and returns without touching the widgets.
    ++entry_;
    {
        // Both values must be in place before StartWork, since DoWork copies them as its first
        // step.
        std::lock_guard guard(lock_);
        restriction_ = std::move(restriction);
        jobEntry_ = entry_;
    }
    StartWork();
    return true;
}

void CRoute1111::OnLeavePage(CPageTransitionData* outgoing) {
    CRouteCommon::OnLeavePage(outgoing);
    if (outgoing) outgoing->SetLong(keys::kSkipBack, 0);
}

void CRoute1111::OnClosePage() { CRouteCommon::OnClosePage(); }

bool CRoute1111::CanLeaveMode() {
    // False only refuses this one request. The caller has to ask again, and gets true once the
    // worker has ended.
    if (!IsWorkRunning()) return true;
    abortSearch();
    CancelWork();
    return false;
}

void CRoute1111::OnBack() {
    CancelWork();
    abortSearch();
}

void CRoute1111::abortSearch() { callback_->Abort(); }

void CRoute1111::AbortWork() { abortSearch(); }

void CRoute1111::DoWork() {
    com::Ptr<corebag::ICoreBag> restriction;
    uint64_t entry = 0;
    {
        std::lock_guard guard(lock_);
        restriction = restriction_;
        entry = jobEntry_;
        outcome_.failed = false;
        outcome_.stopped = false;
        outcome_.errorText.clear();
        // The previous search's result goes before the next one starts.
        outcome_.result = nullptr;
    }
    // Runs without lock_, on local copies. The hooks and setFailure take the same lock on this
    // thread during the search, and std::mutex is not recursive, so holding it here would
    // deadlock.
    const bool ran = runSearch(restriction.get(), entry);
    // A directory that ended without a final report leaves its searching object with us.
    callback_->LetGo();
    std::lock_guard guard(lock_);
    // Only ever sets the mark, so a failure the directory reported during the search is kept even
    // when runSearch returns true.
    if (!ran) outcome_.failed = true;
}

bool CRoute1111::runSearch(corebag::ICoreBag* restriction, uint64_t entry) {
    // These are declared outside the try block so that the cleanup below reaches them after an
    // exception as well as after a normal end.
    CDirectoryLink link;
    RestrictionSetHolder set;
    com::Ptr<SearchConnectSink> sink;
    com::Ptr<spotdir::ISpotSearch> search;
    uint32_t cookie = 0;
    bool ok = false;
    try {
        if (!restriction) throw com::OleException(com::E_POINTER);
        const std::string progId = ChooseDirectory(*restriction);
        // An empty ProgID or a directory that does not open skips the search without an exception;
        // ok stays false and the general error text is shown.
        if (!progId.empty() && link.Open(progId)) {
            set.reset(BuildRestrictionSet(*restriction));
            if (set) {
                sink = com::make<SearchConnectSink>(*this, entry);
                search = com::Ptr<spotdir::ISpotContainer>(link.GetDirectory()).query<spotdir::ISpotSearch>();
                if (search) {
                    // The sink is connected before Search because the directory asks to connect
                    // during that call. The cookie stays 0 when this point is not reached, and
                    // then nothing is disconnected below.
                    cookie = AdviseSink(link.GetDirectory(), spotdir::IConnectServer::iid,
                                        static_cast<spotdir::IConnectServer*>(sink.get()));
                    com::Ptr<spotdir::ISpotContainer> result;
                    const com::HRESULT hr = search->Search(set.get(), callback_.get(), result.put());
                    if (com::SUCCEEDED(hr)) {
                        std::lock_guard guard(lock_);
                        outcome_.result = std::move(result);
                        ok = true;
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        qCWarning(lcSearchJob) << "search:" << e.what();
        ok = false;
    }
    // The sink is disconnected while the link still holds the directory, since the call needs it.
    // The set and the search interface go next and the link last.
    if (cookie != 0) UnadviseSink(link.GetDirectory(), spotdir::IConnectServer::iid, cookie);
    set.reset();
    search = nullptr;
    link.Release();
    return ok;
}

// Returns false in two ways the sink tells apart: with *failure at S_OK the dial-up was refused,
// impossible or cancelled; with a failure code the attempt itself failed.
bool CRoute1111::dialUp(uint64_t entry, com::HRESULT* failure) {
    *failure = com::S_OK;
    CPageSite* site = GetSite();
    com::Ptr<webconnect::IINetConnect> connection =
        site && site->systemObjects ? site->systemObjects->internetConnection : nullptr;
    if (!connection) return false;
    // Shared by the worker and the queued call. Either may finish first, so it lives on the heap
    // under a shared_ptr: a worker that stops waiting leaves the late call a valid object.
    struct Answer {
        std::mutex lock;
        std::condition_variable ready;
        bool done = false;
        bool abandoned = false;
        bool linked = false;
        com::HRESULT hr = com::S_OK;
    };
    auto answer = std::make_shared<Answer>();
    QMetaObject::invokeMethod(
        gui_.get(),
        [this, answer, connection, entry] {
            {
                std::lock_guard guard(answer->lock);
                // A cancelled job's call may still be in the queue; it must not dial for a search
                // nobody waits for. The lock is released again before Link, so that the worker can
                // keep checking for a cancel while Link runs.
                if (answer->abandoned) return;
            }
            QWidget* frame = GetSite()->systemObjects->frameBars.mainFrame;
            if (!frame && GetWindow()) frame = GetWindow()->window();
            com::VARIANT_BOOL linked = com::VARIANT_FALSE;
            // If the page was entered again meanwhile, nothing is dialled and the waiting worker
            // gets E_ABORT.
            const com::HRESULT hr =
                entry == entry_ ? connection->Link(ui::widgetId(frame), &linked) : com::HRESULT(com::E_ABORT);
            std::lock_guard guard(answer->lock);
            answer->hr = hr;
            answer->linked = com::SUCCEEDED(hr) && linked != com::VARIANT_FALSE;
            answer->done = true;
            answer->ready.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock wait(answer->lock);
    while (!answer->done) {
        // A cancel does not signal the condition variable, so the wait wakes every 50 ms to look
        // at the flag. Setting abandoned under the lock tells a call that has not started yet to
        // do nothing.
        if (IsWorkCanceled()) {
            answer->abandoned = true;
            return false;
        }
        answer->ready.wait_for(wait, kDialUpPoll);
    }
    // Link failing with E_ABORT gives *failure = E_ABORT and false; Link succeeding without a
    // connection leaves *failure at S_OK and gives false, which the sink takes as a refusal.
    if (com::FAILED(answer->hr)) *failure = answer->hr;
    return answer->linked;
}

void CRoute1111::setFailure(const std::string& text) {
    std::lock_guard guard(lock_);
    outcome_.errorText = text;
}

void CRoute1111::showStart(uint64_t entry, bool abortable) {
    QMetaObject::invokeMethod(
        gui_.get(),
        [this, entry, abortable] {
            // The call runs later than it was posted: the page may have been entered again or its
            // window may be gone.
            if (entry != entry_ || !GetWindow()) return;
            // Going back is only offered while the directory can abort; otherwise the button stays
            // disabled for this search.
            if (QWidget* back = GetItem(kRouteBackId)) back->setEnabled(abortable);
            SetItemTextRedraw(kSearchStatusId, "");
            if (auto* bar = qobject_cast<QProgressBar*>(GetItem(kSearchProgressId))) {
                bar->setRange(0, 100);
                bar->setValue(0);
            }
        },
        Qt::QueuedConnection);
}

void CRoute1111::showProgress(uint64_t entry, uint32_t progress, uint32_t maximum, std::string text) {
    QMetaObject::invokeMethod(
        gui_.get(),
        [this, entry, progress, maximum, text = std::move(text)] {
            if (entry != entry_ || !GetWindow()) return;
            SetItemTextRedraw(kSearchStatusId, text);
            if (auto* bar = qobject_cast<QProgressBar*>(GetItem(kSearchProgressId))) {
                // QProgressBar takes int, so the maximum is capped at INT32_MAX and the progress
                // at that top: progress 12 of maximum 10 shows as 10. A maximum of 0 gives the
                // range 0 to 0, which Qt draws as a busy indicator.
                const int top = static_cast<int>(std::min<uint32_t>(maximum, INT32_MAX));
                bar->setRange(0, top);
                bar->setValue(static_cast<int>(std::min<uint32_t>(progress, static_cast<uint32_t>(top))));
            }
        },
        Qt::QueuedConnection);
}

void CRoute1111::OnWorkDone() {
    Outcome outcome;
    com::Ptr<corebag::ICoreBag> restriction;
    {
        std::lock_guard guard(lock_);
        // Copied so that the lock is not held while GoToPage runs other pages' code.
        outcome = outcome_;
        restriction = restriction_;
    }
    CPageTransitionData outgoing;
    if (!outcome.failed) {
        try {
            outgoing.SetObject(keys::kSpotContainer, outcome.result.get());
            outgoing.SetString(keys::kSearchText, restriction ? readKey(*restriction, "Name").toString() : "");
            GoToPage(kSearchResultsPageId, outgoing);
            return;
        } catch (const std::exception& e) {
            qCWarning(lcSearchJob) << "done:" << e.what();
            // Drops what was already filled in, so the error page receives only the title and text
            // set below, not a half-made set of results.
            outgoing = CPageTransitionData{};
        }
    }
    outgoing.SetString(keys::kErrorTitle, kSearchFailedTitle);
    outgoing.SetString(keys::kErrorText, outcome.errorText.empty() ? std::string(kSearchErrorText) : outcome.errorText);
    GoToPage(kRouteNoResultPageId, outgoing);
}

void CRoute1111::OnWorkCanceled() { GoBack(); }

std::string CRoute1111::ChooseDirectory(corebag::ICoreBag& restriction) {
    const com::Variant place = readKey(restriction, "Place");
    // Only a 32-bit integer counts as a place; a missing entry or a number stored as a string
    // yields no directory.
    if (place.vt != com::VT_I4) return {};
    const std::string field = readKey(restriction, "Field").toString();
    switch (place.lVal) {
    case 0:
        // The field matters for place 0 alone: "Tel" goes to the venue directory, any field not
        // listed here to the street directory. Places 1 and 2 ignore it, and place 3 gives an
        // empty ProgID.
        return field == "Name" || field == "NamePronounce" || field == "Tel" ? kVenueDirectoryProgId
                                                                            : kStreetDirectoryProgId;
    case 1: return kWebDirectoryProgId;
    case 2: return kTownPageDirectoryProgId;
    default: return {};
    }
}

spotdir::RESTRICTIONSET* CRoute1111::BuildRestrictionSet(corebag::ICoreBag& restriction) {
    // Every record is held here until the set is made, so an entry that fails to convert frees the
    // earlier ones as the exception leaves.
    std::vector<RestrictionHolder> items;
    const std::string field = readKey(restriction, "Field").toString();
    const com::Variant sign = readKey(restriction, "IS");
    const int32_t is = sign.vt == com::VT_I4 ? sign.lVal : sign.toInt32();
    // The text is a value of the restriction only: the directories bind or encode it.
    const std::string text = readKey(restriction, "Name").toString();
    items.emplace_back(dirclient::NewStringPropertyRestriction(0, field.c_str(), static_cast<spotdir::IS>(is),
                                                               text.c_str()));

    // Range, Pref and Genre are optional and each adds at most one record after the text record. A
    // search with text and range only therefore has two.
    if (const com::Variant range = readKey(restriction, "Range"); isObject(range)) {
        const com::Ptr<corebag::ICoreBag> bag = objectBag(range);
        if (!bag) throw com::OleException(com::E_NOINTERFACE);
        const int32_t longitude = readKey(*bag, "Longitude").toInt32();
        const int32_t latitude = readKey(*bag, "Latitude").toInt32();
        const int32_t radius = readKey(*bag, "Radius").toInt32();
        items.emplace_back(dirclient::NewAroundRestriction(0, longitude, latitude, static_cast<uint32_t>(radius)));
    }
    if (const com::Variant pref = readKey(restriction, "Pref"); isObject(pref)) {
        std::vector<int32_t> codes;
        for (const com::Variant& item : itemsOf(pref)) codes.push_back(item.toInt32());
        items.emplace_back(dirclient::NewLongPropertyRestrictionSet(0, 1, "PrefCode", spotdir::IS_EQ,
                                                                    static_cast<int32_t>(codes.size()), codes.data()));
    }
    if (const com::Variant genre = readKey(restriction, "Genre"); isObject(genre)) {
        // The genre object is read twice: as a bag for its "Kind" and as a collection for its
        // codes. A missing or different kind selects "TK99GenreCode".
        const com::Ptr<corebag::ICoreBag> bag = objectBag(genre);
        const std::string kind = bag ? readKey(*bag, "Kind").toString() : std::string();
        const char* name = kind == "TownpageGenreCode" ? "TownpageGenreCode" : "TK99GenreCode";
        std::vector<std::string> codes;
        for (const com::Variant& item : itemsOf(genre)) codes.push_back(item.toString());
        // The pointers are taken only once codes is complete; a push_back that reallocates would
        // move the strings and could leave earlier pointers dangling.
        std::vector<const char*> texts;
        for (const std::string& c : codes) texts.push_back(c.c_str());
        items.emplace_back(dirclient::NewStringPropertyRestrictionSet(0, 1, name, spotdir::IS_EQ,
                                                                      static_cast<int32_t>(texts.size()), texts.data()));
    }
    // Checked before the set is made, while the holders still own everything, so a single failed
    // allocation frees all the others.
    for (const RestrictionHolder& item : items)
        if (!item) throw com::OleException(com::E_OUTOFMEMORY);

    std::vector<spotdir::RESTRICTION*> records;
    for (const RestrictionHolder& item : items) records.push_back(item.get());
    spotdir::RESTRICTIONSET* set = dirclient::NewRestrictionSet(static_cast<int32_t>(records.size()), records.data());
    // From here the set owns the records.
    for (RestrictionHolder& item : items) (void)item.release();
    return set;
}

void CRoute1111::ReleaseRestrictionSet(spotdir::RESTRICTIONSET* set) { dirclient::FreeRestrictionSet(set, 1); }

}  // namespace navpilot
