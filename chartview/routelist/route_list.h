#pragma once
// The route list control "CARTIX32.RouteListCtrl.1" (`_DRouteList`): it shows the route nodes of
// one route spot, runs the route search over it on its route thread, resets it to the user's own
// points and edits its search conditions. The map control hands it the routes the user draws
// (RouteControl, see chartview/control/route_link.h); the main program's route bar hosts it.
//
// Changes to the route spot are bracketed by BeforeModifySpotObject (the handler may empty the
// array to refuse) and AfterModifySpotObject (the handler may take the array out; the control only
// frees what is left). A finished search writes its route on the GUI thread, where it comes back
// as a queued call, then fires vRouteCalcDone. Closing the control cancels a running search, waits
// for the route thread and drops the result without an event.
//
// While a search runs the control shows its progress below the list, with a Cancel button that
// aborts the search (IRouteSearching::Abort): the search ends as cancelled (the leg codes say
// PCANCEL), the route stays as it was, no event fires and the control can search again.
#include "chartview/chartview_ids.h"
#include "chartview/routelist/route_search.h"
#include "chartview/shared/safety_ole_control.h"
#include "geostore/path_cond.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

class QObject;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace chartview {

struct DRouteList : com::IDispatch {
    static constexpr com::IID iid = DIID__DRouteList;
};
struct DRouteListEvents : com::IDispatch {
    static constexpr com::IID iid = DIID__DRouteListEvents;
};

// One route node as the list shows it.
struct RouteListNode {
    int32_t index = 0;  // in the route's point array
    int32_t longitude = 0, latitude = 0;
    std::string name;  // UTF-8, empty without one
};

// CalcRoute's answers when no search can start (the route engine's PATHERRORCODE values).
inline constexpr int16_t kCalcStarted = 0;
inline constexpr int16_t kCalcShortBuffer = 1;  // the work buffer cannot be had
inline constexpr int16_t kCalcUnknown = 8;      // no route of two nodes shown, or a search runs
inline constexpr int16_t kCalcNoLink = 10;      // no installed map holds the first node

inline constexpr const char* kRouteSearchCancelText = "キャンセル";
inline constexpr const char* kRouteSearchingText = "ルート探索中...";

class RouteList : public CSafetyOleControl<RouteList, DRouteList, DRouteListEvents> {
public:
    RouteList();
    ~RouteList() override;

    static constexpr com::ClassInfo classInfo{.clsid = CLSID_RouteList,
                                              .name = "RouteList",
                                              .interfaceName = "_DRouteList",
                                              .eventInterface = DIID__DRouteListEvents,
                                              .eventInterfaceName = "_DRouteListEvents",
                                              .progId = "CARTIX32.RouteListCtrl.1",
                                              .versionIndependentProgId = "CARTIX32.RouteListCtrl",
                                              .description = "RouteList Control"};
    static const control::ControlInfo controlInfo;

    // ---- members
    com::Ptr<com::IDispatch> spotObject() const { return spot_; }
    // The route spot to show (null shows none). A running search is cancelled first.
    void setSpotObject(const com::Ptr<com::IDispatch>& spot);
    int16_t CalcRoute();
    bool QueryCalcRoute();
    // Back to the user's own points: the first, the last and the fixed nodes, each to be
    // searched again; the route's toll is cleared.
    void ResetRoute();
    // The route conditions dialog over the shown route's conditions (the last ones confirmed when
    // no route is shown); OK writes them into the route.
    void DoPropertySheet();
    void setListAppearance(int16_t value);

    static auto members() {
        namespace R = route_list;
        return com::members(
            com::property(R::SpotObject, "SpotObject", &RouteList::spotObject, &RouteList::setSpotObject),
            com::method(R::CalcRoute, "CalcRoute", &RouteList::CalcRoute),
            com::method(R::QueryCalcRoute, "QueryCalcRoute", &RouteList::QueryCalcRoute),
            com::method(R::ResetRoute, "ResetRoute", &RouteList::ResetRoute),
            com::method(R::DoPropertySheet, "DoPropertySheet", &RouteList::DoPropertySheet),
            com::property(R::Appearance, "Appearance", &ControlCore::appearance, &RouteList::setListAppearance));
    }

    // ---- in process
    // The route nodes of the shown spot, as the list shows them: of consecutive nodes at one point,
    // the user's own (fixed) one, else the first, unless two of the user's own stand there.
    std::vector<RouteListNode> nodes() const;
    // The leg codes of the last search that finished for the shown spot (empty before one).
    const std::vector<int>& lastCodes() const { return lastCodes_; }
    bool searching() const { return search_.running(); }
    // Aborts the running search as the Cancel button does (nothing when none runs).
    void cancelSearch();
    // The handle of the last search started (null before one); its GetSearchResult says how it ended.
    com::Ptr<pathfinder::IRouteSearching> lastSearch() const { return search_.searching(); }
    // The search's progress display (null before the window exists): shown only while a search runs.
    QWidget* searchStatus() const;
    QProgressBar* searchProgress() const;
    QPushButton* cancelButton() const;

    // IOleObject: closing cancels the search and waits for it.
    com::HRESULT Close() override;

protected:
    QWidget* createWidget(QWidget* parent) override;
    void onWindowCreated() override;
    void finalRelease() override;

private:
    // The route behind the shown spot (null when the spot is no route); hold the global lock.
    CMomRoute* shownRoute() const;
    int nodeCount() const;
    // Fires the Before event, makes the change when the array survived, fires the After event;
    // false when the change was refused or the spot went away meanwhile.
    bool modifySpot(const std::function<void(CMomRoute&)>& change);
    void fireWithSpotArray(com::DISPID id, com::Variant& spots);
    void finishSearch(routelist::RouteSearchOutcome& outcome);
    void showProgress(uint64_t serial, uint32_t phase, uint32_t percent);
    void showSearching(bool on);
    void dropSearch();
    void fillList();
    void applyAppearance();

    com::Ptr<com::IDispatch> spot_;
    routelist::RouteSearch search_;
    uint64_t serial_ = 0;  // the search whose outcome is awaited
    std::vector<int> lastCodes_;
    std::optional<TKPathCond> remembered_;
    std::unique_ptr<QObject> receiver_;  // completions come back through it, on its thread
    QPointer<QTreeWidget> list_;
    QPointer<QWidget> status_;
    QPointer<QProgressBar> progress_;
    QPointer<QPushButton> cancel_;
    bool filling_ = false;
};

}  // namespace chartview
