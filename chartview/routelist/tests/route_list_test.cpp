// The route list control in process, over route spots of the registered module and a road map
// installed in the test's registry store: the search on the route thread and its completion on
// the GUI thread, CalcRoute's answers, QueryCalcRoute, ResetRoute, the in/out events, the list
// and SelChange, closing during a search, the conditions dialog and the route memory setting.
// Searches are held at the route thread's test gate, never by timing.
#include "chartview/routelist/route_list.h"
#include "chartview/routelist/route_conditions_dialog.h"
#include "chartview/routelist/route_memory.h"
#include "chartview/spot_object.h"
#include "geostore/model/global_sync.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/route.h"
#include "pathcore/path_error.h"
#include "platform/registry/registry.h"
#include "platform/ui/runners.h"
#include "route_fixture.h"

#include <QComboBox>
#include <QTreeWidget>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace chartview;
using namespace rl_testing;

namespace {

// The route thread held at its gate until the test opens it (or the search is cancelled).
class Gate {
public:
    // The hooks belong to the class and not to one search, and they capture this gate, so a test
    // uses one gate at a time and sets it up before the search starts.
    Gate() {
        routelist::RouteSearch::setTestHooks(
            {[this](const std::atomic<bool>& cancel) { hold(cancel); },
             [this](const std::vector<int>& codes) {
                 // Runs on the route thread while the test's thread may be asking ended(), hence
                 // the lock.
                 std::lock_guard lock(m_);
                 ended_ = codes;
             }});
    }
    // Opens first, so a route thread still held can move on, and only then takes the hooks away.
    ~Gate() {
        open();
        routelist::RouteSearch::setTestHooks({});
    }
    // The flag changes under the mutex, so the route thread cannot miss the notification between
    // checking the flag and starting to wait.
    void open() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    bool entered() {
        std::lock_guard lock(m_);
        return entered_;
    }
    // The codes the path finder gave, once it was done.
    std::optional<std::vector<int>> ended() {
        // Stays empty until the path finder has finished, which a plain vector could not tell from
        // a search without legs.
        std::lock_guard lock(m_);
        return ended_;
    }
    bool sawCancel() const { return sawCancel_; }

private:
    // Runs on the route thread before the path finder starts. The wait gives the mutex up while it
    // sleeps, so the test can call entered() and open() meanwhile. It ends through open() or
    // through the cancel flag, which is noticed within about 5 ms.
    void hold(const std::atomic<bool>& cancel) {
        std::unique_lock lock(m_);
        entered_ = true;
        // The flag is set by another thread without a notification: look at it now and then.
        while (!open_ && !cancel.load()) cv_.wait_for(lock, std::chrono::milliseconds(5));
        // Read once more after the loop, so it also tells when the flag was set by the time the
        // gate was opened.
        sawCancel_ = cancel.load();
    }
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
    bool entered_ = false;
    std::atomic<bool> sawCancel_{false};
    std::optional<std::vector<int>> ended_;
};

// The control is made directly, without a site or window; a test that needs the tree shows it
// itself. Every event goes to `events`, whose `before` and `after` functions let a test act as the
// host.
class RouteListTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        installCrossMap();
        list = com::make<RouteList>();
        events = com::make<RouteEvents>();
        ASSERT_EQ(link.advise(list->identity(), DIID__DRouteListEvents, events->identity()), com::S_OK);
    }
    void TearDown() override {
        // The dialog hook outlives a test and may capture its local variables, so it is cleared
        // here, after the sink has been cut off.
        link.unadvise();
        ui::setDialogHook({});
    }
    com::IDispatch* dispatch() { return list->as<DRouteList>(); }
    int16_t calcRoute() { return com::call(dispatch(), route_list::CalcRoute).toInt16(); }
    bool queryCalcRoute() { return com::call(dispatch(), route_list::QueryCalcRoute).toBool(); }
    void show(const com::Ptr<com::IDispatch>& spot) { com::putProperty(dispatch(), route_list::SpotObject, spot); }
    // `count` is a running total: the recorder is not emptied between searches, so a test waits
    // for its second search with 2.
    bool waitForCalcDone(size_t count = 1) {
        return runUntil([&] { return events->calculated.size() >= count; });
    }

    com::Ptr<RouteList> list;
    com::Ptr<RouteEvents> events;
    com::Advised link;
};

// The west-east road runs at y = 4000, so the start lies 100 units north of it and the goal 100
// south. A search between them has to find its way onto the road and off it again, through the
// crossing at x = 5000.
const CTKPoint256 kStart = at(2000, 4100);
const CTKPoint256 kGoal = at(8000, 3900);

}  // namespace

TEST_F(RouteListTest, ASearchedRouteComesBackOnceWithTheSearchedNodes) {
    auto spot = routeSpot({kStart, kGoal});
    show(spot);
    ASSERT_EQ(calcRoute(), kCalcStarted);
    ASSERT_TRUE(waitForCalcDone());
    // Lets anything still queued arrive, so a completion delivered twice would be seen below.
    drainEvents();
    // The order matters to a host: vRouteCalcDone comes last, when the spot already holds the new
    // route.
    EXPECT_EQ(events->fired, (std::vector<std::string>{"Before", "After", "vRouteCalcDone"}));
    ASSERT_EQ(events->calculated.size(), 1u);
    EXPECT_TRUE(com::sameObject(events->calculated[0].get(), spot.get()));
    // One code per leg, and two nodes make one leg.
    EXPECT_EQ(list->lastCodes(), std::vector<int>{PNOERROR});
    // The route now runs along the road through the crossing, from the start to the goal.
    const auto points = pointsOf(spot.get());
    ASSERT_GT(points.size(), 2u);
    // The road does not pass through the user's own points, yet they must remain the two ends of
    // the route.
    EXPECT_EQ(points.front(), std::make_pair(kStart.x, kStart.y));
    EXPECT_EQ(points.back(), std::make_pair(kGoal.x, kGoal.y));
    EXPECT_NE(std::find(points.begin(), points.end(), std::make_pair(at(5000, 4000).x, at(5000, 4000).y)), points.end());
    EXPECT_EQ(com::getProperty(spot.get(), spot::Type).toInt32(), lumvixObjectRoute);
    EXPECT_TRUE(queryCalcRoute());
}

// From the crossing's own node: the route the search answers begins with the user's start and the
// road's node, both there. The list names the place once, as the user's start.
TEST_F(RouteListTest, ARouteFromARoadsNodeListsItsStartOnce) {
    const CTKPoint256 crossing = at(5000, 4000);
    auto spot = routeSpot({crossing, kGoal});
    show(spot);
    ASSERT_EQ(calcRoute(), kCalcStarted);
    ASSERT_TRUE(waitForCalcDone());
    ASSERT_EQ(list->lastCodes(), std::vector<int>{PNOERROR});
    // These are the rows the list shows, which may be fewer than the points in the spot.
    const std::vector<RouteListNode> shown = list->nodes();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.front().index, 0);
    EXPECT_EQ(std::make_pair(shown.front().longitude, shown.front().latitude), std::make_pair(crossing.x, crossing.y));
    // Only neighbouring rows are compared, since a doubled place would show up as two rows in
    // succession.
    for (std::size_t i = 1; i < shown.size(); ++i) {
        EXPECT_NE(std::make_pair(shown[i].longitude, shown[i].latitude),
                  std::make_pair(shown[i - 1].longitude, shown[i - 1].latitude))
            << "rows " << i - 1 << " and " << i << " at one place";
    }
    EXPECT_EQ(std::make_pair(shown.back().longitude, shown.back().latitude), std::make_pair(kGoal.x, kGoal.y));
}

// The gate keeps the one search that starts from finishing before the last refusal has been
// checked.
TEST_F(RouteListTest, CalcRouteAnswersWhyASearchCannotStart) {
    Gate gate;
    struct Case {
        const char* what;
        std::function<com::Ptr<com::IDispatch>()> spot;
        int16_t answer;
    };
    // Each spot is made only when its turn comes. The case that starts a search stands last,
    // because showing another spot during a search cancels it.
    const std::vector<Case> cases = {
        {"no spot", [] { return com::Ptr<com::IDispatch>(); }, kCalcUnknown},
        {"a point spot", [] { return newSpot(); }, kCalcUnknown},
        {"first node off the map", [] { return routeSpot({at(-900000, -900000), kGoal}); }, kCalcNoLink},
        {"two nodes on the map", [] { return routeSpot({kStart, kGoal}); }, kCalcStarted},
    };
    for (const Case& c : cases) {
        show(c.spot());
        EXPECT_EQ(calcRoute(), c.answer) << c.what;
    }
    // The last one runs (held at the gate): another start is refused.
    ASSERT_TRUE(runUntil([&] { return gate.entered(); }));
    // The answer is the same as for a missing route, although the shown route is a good one: the
    // running search is the reason.
    EXPECT_EQ(calcRoute(), kCalcUnknown);
    gate.open();
    ASSERT_TRUE(waitForCalcDone());
}

TEST_F(RouteListTest, WithoutAnInstalledMapTheFirstNodeHasNoLink) {
    // Takes away the map listing that SetUp wrote; the next test's SetUp writes it again.
    registry::deleteTree(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Quarrow Corporation\\CHARTVIEW32");
    show(routeSpot({kStart, kGoal}));
    EXPECT_EQ(calcRoute(), kCalcNoLink);
    // A refused start must not leave the control believing that a search runs.
    EXPECT_FALSE(list->searching());
}

TEST_F(RouteListTest, QueryCalcRouteNeedsARouteOfTwoNodesAndNoSearch) {
    EXPECT_FALSE(queryCalcRoute());  // no spot
    auto spot = routeSpot({kStart, kGoal});
    show(spot);
    EXPECT_TRUE(queryCalcRoute());  // two nodes
    {
        // One node: the goal is no longer a route node.
        std::lock_guard lock(*GetGlobalSyncObject());
        auto access = spot.query<ISpotObjectAccess>();
        auto* route = dynamic_cast<CMomRoute*>(access->mapObject());
        ASSERT_NE(route, nullptr);
        // The spot keeps its two points and only one of them still counts as a node, so counting
        // points would give the wrong answer here.
        dynamic_cast<CMomRouteNode*>((*route)[1])->SetIsNode(0);
    }
    EXPECT_FALSE(queryCalcRoute());
    EXPECT_EQ(calcRoute(), kCalcUnknown);

    // Created only now because nothing above starts a search.
    Gate gate;
    show(routeSpot({kStart, kGoal}));
    ASSERT_EQ(calcRoute(), kCalcStarted);
    ASSERT_TRUE(runUntil([&] { return gate.entered(); }));
    EXPECT_FALSE(queryCalcRoute());  // a search runs
    gate.open();
    ASSERT_TRUE(waitForCalcDone());
    EXPECT_TRUE(queryCalcRoute());
}

// Three nodes make two legs. The points are saved before and after the search, to compare the
// reset with the first and a new search with the second.
TEST_F(RouteListTest, ResetRouteRestoresTheUsersPoints) {
    const CTKPoint256 via = at(5100, 6000);
    auto spot = routeSpot({kStart, via, kGoal});
    show(spot);
    const auto given = pointsOf(spot.get());
    ASSERT_EQ(calcRoute(), kCalcStarted);
    ASSERT_TRUE(waitForCalcDone());
    const auto searched = pointsOf(spot.get());
    ASSERT_GT(searched.size(), given.size());
    // Only the names are cleared. `calculated` keeps its entry, which is why the second search
    // below waits for a count of 2.
    events->fired.clear();

    com::call(dispatch(), route_list::ResetRoute);
    // The reset is done by the time the call returns and is reported as a change of the spot,
    // without vRouteCalcDone, since nothing was searched.
    EXPECT_EQ(events->fired, (std::vector<std::string>{"Before", "After"}));
    EXPECT_EQ(pointsOf(spot.get()), given);
    ASSERT_EQ(list->nodes().size(), 3u);
    {
        std::lock_guard lock(*GetGlobalSyncObject());
        auto* route = dynamic_cast<CMomRoute*>(spot.query<ISpotObjectAccess>()->mapObject());
        ASSERT_NE(route, nullptr);
        // Equal positions are not enough: every point has to be a fixed node again, marked for
        // calculation, or the next search could leave a leg out. The summed cost of the old search
        // has to be gone as well.
        for (int i = 0; i < route->GetPointCount(); ++i) {
            auto* n = dynamic_cast<CMomRouteNode*>((*route)[i]);
            ASSERT_NE(n, nullptr);
            EXPECT_TRUE(n->IsFixed()) << i;
            EXPECT_TRUE(n->IsToBeCalcToNextNode()) << i;
        }
        EXPECT_EQ(route->GetTotalBill().int64, 0);
    }
    // The reset route is searched again, to the same route.
    ASSERT_EQ(calcRoute(), kCalcStarted);
    // Getting the same points again shows that nothing of the first search was left behind to
    // influence the second.
    ASSERT_TRUE(waitForCalcDone(2));
    EXPECT_EQ(pointsOf(spot.get()), searched);
}

TEST_F(RouteListTest, AnEmptiedBeforeModifyLeavesTheRouteUnchanged) {
    auto spot = routeSpot({kStart, kGoal});
    show(spot);
    const auto given = pointsOf(spot.get());
    // Emptying the array is how a host refuses a change.
    events->before = [](com::Variant& spots) { spots.clear(); };
    ASSERT_EQ(calcRoute(), kCalcStarted);
    ASSERT_TRUE(waitForCalcDone());
    EXPECT_EQ(pointsOf(spot.get()), given);
    // No After, because nothing was modified; vRouteCalcDone still comes, so the host learns that
    // the search has ended.
    EXPECT_EQ(events->fired, (std::vector<std::string>{"Before", "vRouteCalcDone"}));
    // The handler is still in place, so the reset is refused in the same way.
    com::call(dispatch(), route_list::ResetRoute);
    EXPECT_EQ(pointsOf(spot.get()), given);
}

TEST_F(RouteListTest, AnAfterModifyHandlerMayTakeTheArrayOut) {
    auto spot = routeSpot({kStart, kGoal});
    show(spot);
    // A plain VARIANT, which frees nothing by itself: the test decides when the array is released.
    com::VARIANT taken;
    // Needed before the handler runs, because VariantClear there reads the type field first.
    com::VariantInit(&taken);
    // As the route bar does: the array moves into the handler's own variant, VT_EMPTY is left.
    events->after = [&](com::Variant& spots) {
        com::VariantClear(&taken);
        // Copies the structure only, so for a moment both variants name the same array.
        // VariantInit then marks the control's variant empty without freeing anything;
        // VariantClear in its place would free the array just taken.
        taken = spots;
        com::VariantInit(&spots);
    };
    ASSERT_EQ(calcRoute(), kCalcStarted);
    ASSERT_TRUE(waitForCalcDone());
    ASSERT_EQ(taken.vt, com::VT_ARRAY | com::VT_DISPATCH);
    {
        const com::SafeArray a = com::SafeArray::copyOf(taken.parray);
        ASSERT_EQ(a.size(), 1u);
        EXPECT_TRUE(com::sameObject(a.at(0).toDispatch().get(), spot.get()));
    }
    // The array's one release.
    EXPECT_EQ(com::VariantClear(&taken), com::S_OK);
    // The spot survives the array freed once, by its new owner.
    EXPECT_GT(pointsOf(spot.get()).size(), 2u);
}

TEST_F(RouteListTest, ChoosingANodeFiresSelChangeWithItsPosition) {
    QWidget parent;
    // The tree exists only once the control has a window, so it is shown in a parent widget first.
    ASSERT_EQ(list->DoVerb(control::OLEIVERB_SHOW, nullptr, &parent, QRect(0, 0, 200, 100)), com::S_OK);
    auto* tree = list->widget() ? list->widget()->findChild<QTreeWidget*>() : nullptr;
    ASSERT_NE(tree, nullptr);
    const CTKPoint256 via = at(5100, 6000);
    show(routeSpot({kStart, via, kGoal}));
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_TRUE(events->chosen.empty());  // filling the list chooses nothing
    // Setting the current row from code counts as choosing it, so rows 1 and 2 give two events in
    // that order.
    tree->setCurrentItem(tree->topLevelItem(1));
    tree->setCurrentItem(tree->topLevelItem(2));
    EXPECT_EQ(events->chosen, (std::vector<std::pair<int32_t, int32_t>>{{via.x, via.y}, {kGoal.x, kGoal.y}}));
    // Showing no spot empties the list and leaves its window in place.
    show(nullptr);
    EXPECT_EQ(tree->topLevelItemCount(), 0);

    com::putProperty(dispatch(), route_list::Appearance, int16_t{1});
    EXPECT_EQ(tree->frameShape(), QFrame::StyledPanel);
    com::putProperty(dispatch(), route_list::Appearance, int16_t{0});
    EXPECT_EQ(tree->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(com::getProperty(dispatch(), route_list::Appearance).toInt32(), 0);
    // Closed while `parent` still exists, since the control's window was created inside it.
    list->Close();
}

TEST_F(RouteListTest, ClosingDuringASearchCancelsItAndFiresNothing) {
    Gate gate;
    // The third node is there to give two legs, so the test can see that each leg gets a code of
    // its own.
    auto spot = routeSpot({kStart, at(5100, 6000), kGoal});
    show(spot);
    const auto given = pointsOf(spot.get());
    ASSERT_EQ(calcRoute(), kCalcStarted);
    ASSERT_TRUE(runUntil([&] { return gate.entered(); }));
    // The gate is never opened here: only the cancel flag can let the route thread go, so Close
    // would hang if it waited without setting the flag.
    EXPECT_EQ(list->Close(), com::S_OK);
    // Close waited for the route thread: the search saw the flag and every leg ended cancelled.
    EXPECT_TRUE(gate.sawCancel());
    // A value here means the path finder had returned before Close did.
    ASSERT_TRUE(gate.ended().has_value());
    EXPECT_EQ(*gate.ended(), (std::vector<int>{PCANCEL, PCANCEL}));
    EXPECT_FALSE(list->searching());
    // An outcome queued before the close would be delivered now, and it must fire nothing.
    drainEvents();
    EXPECT_TRUE(events->fired.empty());
    EXPECT_EQ(pointsOf(spot.get()), given);
}

// Replacing the spot has to end the search for the old one, or its result could be written into a
// route that is no longer shown.
TEST_F(RouteListTest, AnotherSpotShownDuringASearchDropsItsResult) {
    Gate gate;
    auto first = routeSpot({kStart, kGoal});
    show(first);
    const auto given = pointsOf(first.get());
    ASSERT_EQ(calcRoute(), kCalcStarted);
    ASSERT_TRUE(runUntil([&] { return gate.entered(); }));
    auto second = routeSpot({at(5100, 1500), at(5100, 6500)});
    // The put itself cancels and waits, so the flag can be checked on the very next line without
    // running events.
    show(second);
    EXPECT_TRUE(gate.sawCancel());
    // Gives a leftover completion its chance; neither an event nor a change to the first spot may
    // come of it.
    drainEvents();
    EXPECT_TRUE(events->fired.empty());
    EXPECT_EQ(pointsOf(first.get()), given);
}

TEST_F(RouteListTest, TheConditionsDialogWritesTheRoutesConditions) {
    auto spot = routeSpot({kStart, kGoal});
    show(spot);
    // Borrowed from the spot, which stays referenced to the end of the test; the conditions are
    // read through it after each dialog.
    CMomRoute* route = nullptr;
    {
        std::lock_guard lock(*GetGlobalSyncObject());
        route = dynamic_cast<CMomRoute*>(spot.query<ISpotObjectAccess>()->mapObject());
        ASSERT_NE(route, nullptr);
        // The dialog's traffic rules go into the low half of this byte. A 5 in the high half shows
        // later whether only that half was written.
        route->GetPathCond().SetHighValue(5);  // another setting's half of the byte
    }
    // Chooses by the code stored with an entry and not by its row, so the order of the entries
    // does not matter. The ASSERT leaves only this lambda.
    auto pick = [](QComboBox* box, int code) {
        const int at = box->findData(code);
        ASSERT_GE(at, 0) << code;
        box->setCurrentIndex(at);
    };
    // Cancel changes nothing.
    ui::setDialogHook([&](QDialog& d) {
        auto& dialog = static_cast<routelist::RouteConditionsDialog&>(d);
        pick(dialog.highway(), 3);
        return static_cast<int>(QDialog::Rejected);
    });
    com::call(dispatch(), route_list::DoPropertySheet);
    EXPECT_TRUE(events->fired.empty());
    // The box had been set to 3, but a rejected dialog writes nothing back.
    EXPECT_EQ(route->GetPathCond().highwayMode, 0);

    ui::setDialogHook([&](QDialog& d) {
        auto& dialog = static_cast<routelist::RouteConditionsDialog&>(d);
        EXPECT_EQ(dialog.highway()->currentData().toInt(), 0);  // the route's own values shown
        pick(dialog.publicRoads(), 3);
        pick(dialog.highway(), 3);
        pick(dialog.ferry(), 3);
        pick(dialog.hierarchy(), 2);
        pick(dialog.trafficRules(), 2);
        return static_cast<int>(QDialog::Accepted);
    });
    com::call(dispatch(), route_list::DoPropertySheet);
    // One pair of events for the whole dialog, although five settings changed.
    EXPECT_EQ(events->fired, (std::vector<std::string>{"Before", "After"}));
    std::lock_guard lock(*GetGlobalSyncObject());
    const TKPathCond& c = route->GetPathCond();
    EXPECT_EQ(c.roadMode, 3);
    EXPECT_EQ(c.highwayMode, 3);
    EXPECT_EQ(c.ferryMode, 3);
    EXPECT_EQ(c.hierarchyMode, 2);
    // The low half now holds the traffic rules code 2 and the high half still holds 5; writing the
    // whole byte would have lost the 5.
    EXPECT_EQ(c.GetLowValue(), 2);
    EXPECT_EQ(c.GetHighValue(), 5);
}

// With no spot there is no route to hold the conditions, so the control has to remember them
// between two openings.
TEST_F(RouteListTest, WithoutARouteTheDialogKeepsTheConditionsForItsNextOpening) {
    int opened = 0;
    ui::setDialogHook([&](QDialog& d) {
        auto& dialog = static_cast<routelist::RouteConditionsDialog&>(d);
        // The first opening sets the ferry box and accepts; the second expects to find that value.
        if (opened++ == 0) {
            dialog.ferry()->setCurrentIndex(dialog.ferry()->findData(3));
        } else {
            EXPECT_EQ(dialog.ferry()->currentData().toInt(), 3);
        }
        return static_cast<int>(QDialog::Accepted);
    });
    com::call(dispatch(), route_list::DoPropertySheet);
    com::call(dispatch(), route_list::DoPropertySheet);
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(events->fired.empty());  // no spot to change
}

TEST_F(RouteListTest, TheDialogShowsAStoredValueItsListsDoNotName) {
    TKPathCond c;
    c.highwayMode = 2;  // avoid: a value of the path condition the dialog does not offer
    routelist::RouteConditionsDialog dialog(c, nullptr);
    // The box has to carry the unlisted value itself; otherwise merely opening and accepting the
    // dialog would change the route's conditions.
    EXPECT_EQ(dialog.highway()->currentData().toInt(), 2);
    EXPECT_EQ(dialog.conditions().highwayMode, 2);
}

TEST(RouteMemory, TheSizeIsKeptInTheUsersRegistryStore) {
    using namespace chartview::routelist;
    // No value has been stored yet, so the default is answered.
    EXPECT_EQ(routeMemorySize(), kDefaultRouteMemory);
    // The setter returns the size that applied before the call: first the default, then 1 << 20 =
    // 1048576.
    EXPECT_EQ(setRouteMemorySize(1 << 20), kDefaultRouteMemory);
    EXPECT_EQ(routeMemorySize(), 1 << 20);
    // A refused size returns the current one and changes nothing. The last case lies just one
    // below the smallest size allowed.
    for (int32_t refused : {0, -5, kSmallestRouteMemory - 1}) {
        EXPECT_EQ(setRouteMemorySize(refused), 1 << 20) << refused;
        EXPECT_EQ(routeMemorySize(), 1 << 20) << refused;
    }
    // Looks into the registry directly, to show that the size is really stored there and not just
    // remembered in the process.
    registry::Key key;
    ASSERT_EQ(registry::openKey(registry::HKEY_CURRENT_USER, kSettingsKey, registry::KEY_ALL_ACCESS, key),
              registry::ERROR_SUCCESS);
    uint32_t stored = 0;
    ASSERT_EQ(key.getDword(kRouteMemoryValue, stored), registry::ERROR_SUCCESS);
    EXPECT_EQ(stored, 1u << 20);
    // A value edited by hand into something no buffer can be reads as the default.
    ASSERT_EQ(key.setDword(kRouteMemoryValue, 12), registry::ERROR_SUCCESS);
    // 12 is below the smallest size. The range has to be checked on reading too, because the
    // registry can change without the setter.
    EXPECT_EQ(routeMemorySize(), kDefaultRouteMemory);
    // Read as a signed 32-bit number this is -16, so a large stored value must not slip through as
    // a size either.
    ASSERT_EQ(key.setDword(kRouteMemoryValue, 0xFFFFFFF0u), registry::ERROR_SUCCESS);
    EXPECT_EQ(routeMemorySize(), kDefaultRouteMemory);
}
