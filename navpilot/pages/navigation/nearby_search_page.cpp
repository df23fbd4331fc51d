/*
 * Runs the nearby search as a cancellable job and leads on to the results or the error page.
 * OnEnterPage stores the job's input and starts it; DoWork takes a copy, lets runSearch query the
 * facility directory in growing circles and stores the outcome, which OnWorkDone sorts by distance
 * and passes on. What the job and the page share, such as pending_, outcome_ and the stop state,
 * is touched only under lock_. The back button aborts the search, cancels the job and returns, and
 * abandoned_ keeps a late outcome from changing the page.
 */
#include "navpilot/pages/navigation/nearby_search_page.h"

#include "navpilot/core/navi_point.h"
#include "navpilot/core/route_bag_access.h"
#include "navpilot/core/route_point_bags.h"
#include "navpilot/pages/navigation/error_page.h"
#include "navpilot/shell/directory_link.h"
#include "navpilot/shell/page_keys.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "uicontrols/spotpick/restriction_builders.h"

#include <QMetaObject>
#include <QObject>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

namespace navpilot {

namespace {

struct RestrictionSetFree {
    void operator()(spotdir::RESTRICTIONSET* set) const { dirclient::FreeRestrictionSet(set, 1); }
};
using RestrictionSetHolder = std::unique_ptr<spotdir::RESTRICTIONSET, RestrictionSetFree>;

// The search: around (longitude, latitude) within radius metres, genre codes beginning with code.
RestrictionSetHolder nearbyRestrictions(int32_t longitude, int32_t latitude, uint32_t radius, const std::string& code) {
    // Both start as null so that the handler sees defined pointers when the first or second call
    // throws.
    spotdir::RESTRICTION* items[2] = {nullptr, nullptr};
    try {
        items[0] = dirclient::NewAroundRestriction(0, longitude, latitude, radius);
        items[1] = dirclient::NewStringPropertyRestriction(0, kGenreCodeProperty, spotdir::IS_BEGIN, code.c_str());
        return RestrictionSetHolder(dirclient::NewRestrictionSet(2, items));
    } catch (...) {
        // Until the set holds them the records are ours.
        dirclient::FreeRestriction(items[0]);
        dirclient::FreeRestriction(items[1]);
        throw;
    }
}

// A position key of a bag as a 32-bit integer (0 when the bag has none).
int32_t readLong(corebag::ICoreBag& bag, const char* key) {
    com::Variant value = readKey(bag, key);
    if (value.vt != com::VT_I4) value.changeType(com::VT_I4);
    return value.lVal;
}

CNaviPoint positionOf(corebag::ICoreBag& bag) {
    return CNaviPoint(readLong(bag, routekey::Longitude), readLong(bag, routekey::Latitude));
}

}  // namespace

PageTemplate NearbySearchTemplate() {
    return PageTemplate{kPageDesignWidth,
                        300,
                        {
                            NavigationTitle("検索中です"),
                            NavigationFootButton(kBackButtonId, "中断"),
                            NavigationAnchor(),
                        }};
}

CNavigation0111::CNavigation0111(CPageSite* site, QObject* owner)
    : CNavigationCommon(site, kNearbySearchPageId, NearbySearchTemplate(), owner),
      gui_(std::make_unique<QObject>()) {
    // The hooks capture this, so they must not fire once the page is gone; the destructor stops
    // the work first for that reason.
    SpotSearchStatus::Hooks hooks;
    hooks.started = [this](bool abortable) { enableAbort(abortable); };
    // Only notes the stop and its text; runSearch collects both after Search has returned. An
    // empty text is replaced at once, so there is something to show.
    hooks.stopped = [this](std::string_view text) {
        std::lock_guard guard(lock_);
        searchStopped_ = true;
        stopText_ = text.empty() ? std::string(kStopWithoutText) : std::string(text);
    };
    callback_ = std::make_unique<SpotSearchStatus>(std::move(hooks));
}

// The stop belongs in this destructor: from a base class destructor the AbortWork override could
// no longer be reached, and the members would be gone.
CNavigation0111::~CNavigation0111() {
    // No job may outlive the members it works with; StopWork aborts the search first.
    StopWork();
}

spotdir::ISpotSearchStatusCallback* CNavigation0111::GetStatusCallback() const { return callback_.get(); }

bool CNavigation0111::OnEnterPage(CPageTransitionData* incoming) {
    CNavigationCommon::OnEnterPage(incoming);
    JobInput input;
    if (incoming) {
        if (com::IUnknown* position = incoming->GetObject(keys::kSearchPosition))
            input.position = com::Ptr<com::IUnknown>(position).query<corebag::ICoreBag>();
        input.genreCode = incoming->GetString(keys::kSearchGenreCode);
        input.radius = incoming->GetLong(keys::kSearchRadius);
    }
    // The number tells one entry from the next, so that button changes queued by an earlier search
    // can be recognised as stale. It is set before the copy, which makes entered_ and pending_
    // agree.
    input.entry = ++entry_;
    entered_ = input;
    abandoned_ = false;
    LayoutBelow(kLayoutAnchorId);
    AddLayoutRules(kPageRecordId, kSideRight, kSideRight, {kPageTitleId, kBackButtonId});
    {
        // The input must be in place before StartWork, since the job may read it at once.
        std::lock_guard guard(lock_);
        pending_ = std::move(input);
    }
    StartWork();
    return true;
}

void CNavigation0111::OnLeavePage(CPageTransitionData* outgoing) {
    if (!outgoing) return;
    // Going back from the results passes over this page.
    outgoing->SetLong(keys::kSkipBack, 0);
    outgoing->SetObject(keys::kSearchPosition, entered_.position.get());
    outgoing->SetString(keys::kSearchText, entered_.genreCode);
    outgoing->SetLong(keys::kSearchRadius, entered_.radius);
}

void CNavigation0111::DoWork() {
    JobInput input;
    {
        std::lock_guard guard(lock_);
        input = pending_;
    }
    JobOutput output;
    // The cancel state is tested twice: before the search to save the work, and after it because
    // the cancel may have come meanwhile.
    if (!IsWorkCanceled()) output = runSearch(input);
    // A cancelled job's outcome goes nowhere: nothing of it is kept.
    if (IsWorkCanceled()) output = JobOutput{};
    std::lock_guard guard(lock_);
    outcome_ = std::move(output);
}

CNavigation0111::JobOutput CNavigation0111::runSearch(const JobInput& in) {
    JobOutput out;
    CDirectoryLink link;
    if (!link.Open(kFacilityDirectoryProgId)) {
        out.errorText = kNoFacilityDirectoryText;
        return out;
    }
    try {
        if (!in.position) throw com::OleException(com::E_POINTER);
        // A negative radius searches no area; a doubled radius beyond the record's range is held at its top.
        uint64_t radius = static_cast<uint32_t>(std::max(0, in.radius));
        for (int32_t attempt = 1; attempt <= kNearbySearchAttempts && !IsWorkCanceled(); ++attempt) {
            const CNaviPoint centre = positionOf(*in.position);
            RestrictionSetHolder set = nearbyRestrictions(centre.x, centre.y,
                                                          static_cast<uint32_t>(std::min<uint64_t>(radius, UINT32_MAX)),
                                                          in.genreCode);
            {
                // Set before Search because its hooks rely on them: enableAbort reads the entry,
                // and the stop flag must not carry over from the previous attempt.
                std::lock_guard guard(lock_);
                searchEntry_ = in.entry;
                searchStopped_ = false;
            }
            auto search = com::Ptr<spotdir::ISpotContainer>(link.GetDirectory()).query<spotdir::ISpotSearch>();
            if (!search) {
                out = JobOutput{};
                out.errorText = kNearbySearchErrorText;
                break;
            }
            // put() fills this pointer again, so the previous attempt's result is let go first.
            out.raw = nullptr;
            const com::HRESULT hr = search->Search(set.get(), callback_.get(), out.raw.put());
            callback_->LetGo();
            set.reset();
            if (com::FAILED(hr)) {
                out = JobOutput{};
                out.errorText = kNearbySearchErrorText;
                break;
            }
            int32_t count = 0;
            // No container, or one that cannot be counted, is treated as zero hits, not as an
            // error.
            if (out.raw && com::FAILED(out.raw->get_Count(&count))) count = 0;
            {
                std::lock_guard guard(lock_);
                out.stopped = searchStopped_;
                out.errorText = out.stopped ? stopText_ : std::string(kNothingFoundText);
            }
            // The first two attempts need at least 6 hits, later ones just 1. Starting at 1000, 5
            // hits lead to a second attempt at 2000; 4 hits there lead on to 4000, where a single
            // hit is enough, as long as attempts remain.
            if (count > (attempt <= 2 ? 5 : 0)) {
                out.found = true;
                break;
            }
            radius *= 2;
        }
    } catch (const std::exception&) {
        callback_->LetGo();
        out = JobOutput{};
        out.errorText = kNearbySearchErrorText;
    }
    link.Release();
    return out;
}

void CNavigation0111::OnWorkDone() {
    JobOutput out;
    {
        std::lock_guard guard(lock_);
        // Taking the outcome out leaves an empty one behind, so the member does not hold on to the
        // directory's container.
        out = std::exchange(outcome_, JobOutput{});
    }
    // "中断" came first: the page is on its way back and its search counts no more.
    if (abandoned_) return;
    // A stopped search goes to the error page with its stop text, even if it had found enough.
    if (out.found && !out.stopped && out.raw) {
        com::Ptr<corebag::IObjectCollection2> sorted;
        try {
            sorted = SortResultsByDistance(out.raw.get(), entered_.position.get());
        } catch (const std::exception&) {
            out.errorText = kNearbySearchErrorText;
        }
        out.raw = nullptr;
        if (sorted) {
            sorted_ = std::move(sorted);
            CPageTransitionData data;
            data.SetObject(keys::kSearchPosition, entered_.position.get());
            data.SetObject(keys::kSpotCollection, sorted_.get());
            GoToPage(kNearbyResultsPageId, data);
            return;
        }
    }
    CPageTransitionData data;
    data.SetString(keys::kErrorTitle, kNearbySearchFailedTitle);
    data.SetString(keys::kErrorText, out.errorText.empty() ? std::string(kNearbySearchErrorText) : out.errorText);
    GoToPage(kNavigationErrorPageId, data);
}

void CNavigation0111::OnWorkCanceled() {
    std::lock_guard guard(lock_);
    outcome_ = JobOutput{};
}

bool CNavigation0111::OnCommand(int32_t id) {
    if (id != kBackButtonId) return false;
    // Esc asks for "中断" too; while the directory gives no way to stop its search there is none.
    if (QWidget* button = GetItem(kBackButtonId); button && !button->isEnabled()) return true;
    // Marked before the abort, so an outcome delivered from here on is ignored by OnWorkDone.
    abandoned_ = true;
    abortSearch();
    CancelWork();
    GoBack();
    return true;
}

void CNavigation0111::abortSearch() {
    if (callback_) callback_->Abort();
}

void CNavigation0111::AbortWork() { abortSearch(); }

void CNavigation0111::enableAbort(bool enable) {
    uint64_t entry = 0;
    {
        std::lock_guard guard(lock_);
        entry = searchEntry_;
    }
    // The started hook may run on the job's thread, but widgets belong to the GUI thread; the
    // queued call runs in the thread of gui_. Having gui_ as context also drops calls still
    // waiting when it is destroyed.
    QMetaObject::invokeMethod(
        gui_.get(),
        [this, entry, enable] {
            // After a new entry the numbers differ, and an old search must not switch the new
            // one's button.
            if (entry != entry_) return;
            if (QWidget* button = GetItem(kBackButtonId)) button->setEnabled(enable);
        },
        Qt::QueuedConnection);
}

com::Ptr<corebag::IObjectCollection2> CNavigation0111::SortResultsByDistance(spotdir::ISpotContainer* raw,
                                                                           corebag::ICoreBag* centre) {
    if (!raw || !centre) return nullptr;
    spotdir::ObjectPathArray paths;
    // Null means there is nothing to show; OnWorkDone then opens the error page.
    if (com::FAILED(raw->EnumObjectPath(paths.array(), paths.count())) || paths.size() == 0) return nullptr;
    const CNaviPoint from = positionOf(*centre);
    struct Hit {
        com::Ptr<corebag::ICoreBag> bag;
        int64_t distance;
    };
    std::vector<Hit> hits;
    hits.reserve(static_cast<size_t>(paths.size()));
    for (int32_t i = 0; i < paths.size(); ++i) {
        com::Ptr<com::IUnknown> object;
        // A facility that cannot be fetched or is no bag is passed over; the others still make a
        // list.
        if (com::FAILED(raw->GetObject(paths[i], object.put())) || !object) continue;
        auto bag = object.query<corebag::ICoreBag>();
        if (!bag) continue;
        hits.push_back({bag, static_cast<int64_t>(PointDistance(positionOf(*bag), from))});
    }
    if (hits.empty()) return nullptr;
    // Facilities at one distance keep the directory's order.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.distance < b.distance; });
    auto collection = com::createInstance<corebag::IObjectCollection2>(kObjectCollectionProgId);
    // The cut comes after the sort, so it drops the farthest facilities, not the last ones the
    // directory named.
    const size_t kept = std::min<size_t>(hits.size(), kNearbyResultLimit);
    for (size_t i = 0; i < kept; ++i) com::check(collection->AddTail(hits[i].bag.get()));
    return collection;
}

}  // namespace navpilot
