// The map view's spot commands: their update rules and the order of what they tell the control,
// the engine and the route list (over the recording control, a recording engine and a recording
// route list), the shortcut menu, and favourites, undo and locks over the registered map control on
// a built map folder with the registered engine on a RecLib database.
#include "torvek/app/mapview/torvek_map_view.h"

#include "map_view_fixture.h"
#include "platform/com/exceptions.h"
#include "platform/com/members.h"
#include "platform/com/object.h"
#include "platform/com/variant_arrays.h"
#include "platform/ui/runners.h"
#include "programkit/favorites.h"
#include "real_map_spots.h"
#include "recgrid/engine/recgrid_ids.h"
#include "reclib/mwdb_spot_object.h"
#include "torvek/app/dialogs/add_favorite_dlg.h"
#include "torvek/app/dialogs/scale_names.h"
#include "torvek/app/frame/view_set.h"
#include "torvek/app/mapview/map_control_load_text.h"
#include "torvek/app/mapview/map_spot_commands.h"
#include "torvek/app/mapview/map_view_commands.h"
#include "torvek/app/mapview/route_bar.h"
#include "torvek/app/viewhost/edit_commands.h"

#include "chartview/shared/lls.h"
#include "geostore/coord_unit.h"
#include "geostore/unit_code.h"
#include "testing/data_root.h"
#include "testing/installed_maps.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/road_network.h"
#include "testing/prompt_recorder.h"
#include "testing/spotdb/spot_db.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace torvek {
namespace {

using namespace map_testing;
using V = std::vector<std::string>;
namespace G = recgrid::engine;
namespace R = chartview::route_list;

// The engine control as the commands call it, writing what it is told into the shared log.
class UndoEngine : public com::Object<UndoEngine, com::IDispatch> {
public:
    bool isDBOpen() { return open; }
    bool canUndo() { return undoable; }
    // The call is logged before the failure is raised, so a test that sets `failure` still finds
    // "engine.Undo" in the log. `undoable` is left as it was, which lets a test run Undo twice
    // without setting it again.
    bool undo() {
        add("Undo");
        if (!failure.empty()) throw com::DispatchException(failure);
        return true;
    }
    bool setUndo() {
        add("SetUndo");
        return true;
    }
    bool resetUndo() {
        add("ResetUndo");
        return true;
    }
    // The line is logged before the answer is chosen, so a refused store looks the same in the log
    // as an accepted one. With refusedUpdates at 1 the first call answers false and brings it to
    // 0, and the second call answers true.
    bool update(const com::Variant& spots) {
        add("UpdateSpotObject " + describe(spots));
        if (refusedUpdates == 0) return true;
        --refusedUpdates;
        return false;
    }
    bool updateCard(const com::Variant&) {
        add("OnUpdateCard");
        return true;
    }
    // The only way `readOnly` gets out of this class: 1 for a read-only database, 0 for a writable
    // one.
    int32_t dbFlag() { return readOnly ? 1 : 0; }
    // Without a log the line is dropped, so the engine can be called before the fixture attaches
    // one.
    void add(std::string text) {
        if (log) log->push_back("engine." + std::move(text));
    }

    // The view is handed the engine as a plain IDispatch, so a member it is to reach by dispatch
    // id has to be listed here.
    static constexpr auto members = com::members(
        com::method(G::IsDBOpen, "IsDBOpen", &UndoEngine::isDBOpen), com::method(G::Undo, "Undo", &UndoEngine::undo),
        com::method(G::CanUndo, "CanUndo", &UndoEngine::canUndo),
        com::method(G::SetUndo, "SetUndo", &UndoEngine::setUndo),
        com::method(G::ResetUndo, "ResetUndo", &UndoEngine::resetUndo),
        com::method(G::UpdateSpotObject, "UpdateSpotObject", &UndoEngine::update),
        com::method(G::OnUpdateCard, "OnUpdateCard", &UndoEngine::updateCard),
        com::property(G::DBFlag, "DBFlag", &UndoEngine::dbFlag));

    // Not owned: it points at the fixture's log, which the map, the spots and the route list write
    // to as well. That sharing is what lets a test compare the order of calls across objects.
    Log* log = nullptr;
    bool open = true;
    bool readOnly = false;   // opened for reading only
    int refusedUpdates = 0;  // the next updates the database does not take
    // Set by the tests alone; neither Undo nor ResetUndo changes it.
    bool undoable = false;
    std::string failure;  // when set, Undo raises it
};

// A spot with what the commands read, and the members they call.
class CommandSpot : public com::Object<CommandSpot, com::IDispatch> {
public:
    // Holds the property values and also the log and the owner name that prefixes this spot's
    // lines.
    PropertyStore store;
    // The answer when `sheetAsked` is null or when `sheetAnswers` has been used up.
    bool sheetAnswer = true;
    // When set, the answers of the sheet's openings in turn, counted in sheetAsked.
    std::vector<bool> sheetAnswers;
    // Points at a counter owned by the test, which must outlive the openings of the sheet. While
    // it is null, `sheetAnswers` is ignored.
    size_t* sheetAsked = nullptr;

    // The defaults make an unlocked spot with no code, no record id and no web page, so a test
    // sets only the properties its case is about.
    CommandSpot() {
        store.define(S::Type, "Type", com::Variant(int32_t{chartview::lumvixObjectNone}));
        store.define(S::Lock, "Lock", com::Variant(false));
        store.define(S::Code, "Code", com::Variant(int32_t{0}));
        store.define(S::ID, "ID", com::Variant(std::string()));
        store.define(S::URL, "URL", com::Variant(std::string()));
        // What laying out its label touches.
        store.define(S::Picture, "Picture", com::Variant());
        store.define(S::OffsetY, "OffsetY", com::Variant(int32_t{0}));
        store.define(S::Font, "Font", com::Variant());
        store.define(S::IconVisible, "IconVisible", com::Variant(true));
        store.define(S::LabelVisible, "LabelVisible", com::Variant(true));
    }
    // Each opening takes the next scripted answer. With answers {true, false} the first opening
    // gives true and moves the counter to 1, the second gives false and moves it to 2, and a third
    // would fall back to `sheetAnswer`.
    bool doPropertySheet(int32_t owner) {
        add("DoPropertySheet " + std::to_string(owner));
        if (sheetAsked && *sheetAsked < sheetAnswers.size()) return sheetAnswers[(*sheetAsked)++];
        return sheetAnswer;
    }
    // The log line carries the index first and the scale second, as in "a.AddPoint 3 25000".
    bool addPoint(int32_t index, int32_t scale) {
        add("AddPoint " + std::to_string(index) + " " + std::to_string(scale));
        return true;
    }
    bool deletePoint(int32_t index) {
        add("DeletePoint " + std::to_string(index));
        return true;
    }
    // Uses the store's log and owner, so method calls and property writes such as "a.Lock=true"
    // form one sequence under one name.
    void add(const std::string& text) {
        if (store.log) store.log->push_back(store.owner + "." + text);
    }
    // The property store gets the call first and answers the ids defined in it. An id it does not
    // handle goes on to the base class, which serves the methods in the table below.
    com::HRESULT Invoke(com::DISPID id, com::REFIID riid, com::LCID lcid, uint16_t flags, com::DISPPARAMS* params,
                        com::VARIANT* result, com::EXCEPINFO* info, uint32_t* argErr) override {
        if (store.handle(id, flags, params, result)) return com::S_OK;
        return Object::Invoke(id, riid, lcid, flags, params, result, info, argErr);
    }

    // Only methods are listed: the properties never reach this table, since Invoke lets the store
    // answer them first.
    static constexpr auto members =
        com::members(com::method(S::DoPropertySheet, "DoPropertySheet", &CommandSpot::doPropertySheet),
                     com::method(S::AddPoint, "AddPoint", &CommandSpot::addPoint),
                     com::method(S::DeletePoint, "DeletePoint", &CommandSpot::deletePoint));
};

// Carries nothing but the interface id, which the connection point of the fake list needs. The
// fake fires no events, so no event methods are declared.
struct FakeRouteListEvents : com::IDispatch {
    static constexpr com::IID iid = chartview::DIID__DRouteListEvents;
};

// The route list of the route bar, served under its class id.
class FakeRouteList : public com::Object<FakeRouteList, com::IDispatch, com::ConnectionPoints<FakeRouteListEvents>,
                                         com::ProvideClassInfo> {
public:
    // Names the same class id the fixture registers its factory under, and the event interface
    // that belongs to it.
    static constexpr com::ClassInfo classInfo{.clsid = chartview::CLSID_RouteList,
                                              .name = "FakeRouteList",
                                              .eventInterface = chartview::DIID__DRouteListEvents};
    // The answer is the test's to choose: 0 stands for a started search, and the tests use 8 and
    // 10 for searches that did not start.
    int16_t calcRoute() {
        add("CalcRoute");
        return calcAnswer;
    }
    // Not logged, because the update rules ask it and those questions are not part of the order
    // the tests compare.
    bool queryCalcRoute() { return ready; }
    void resetRoute() { add("ResetRoute"); }
    void doPropertySheet() { add("DoPropertySheet"); }
    com::Variant spotObject() { return spot; }
    // The value is kept before it is logged, so a test can compare the pointer itself. The log
    // alone cannot tell which CommandSpot arrived: it shows up there as "?". A value that holds no
    // object is named as a null pointer.
    void setSpotObject(const com::Variant& value) {
        spot = value;
        add("SpotObject=" + FakeMap::spotName(value.vt == com::VT_DISPATCH ? value.pdispVal : nullptr));
    }
    // Reading and writing the appearance leaves no log line, so setting up the bar does not
    // disturb an expected sequence.
    int16_t appearance() { return look; }
    void setAppearance(int16_t value) { look = value; }
    void add(const std::string& text) {
        if (log) log->push_back("route." + text);
    }

    static constexpr auto members =
        com::members(com::method(R::CalcRoute, "CalcRoute", &FakeRouteList::calcRoute),
                     com::method(R::QueryCalcRoute, "QueryCalcRoute", &FakeRouteList::queryCalcRoute),
                     com::method(R::ResetRoute, "ResetRoute", &FakeRouteList::resetRoute),
                     com::method(R::DoPropertySheet, "DoPropertySheet", &FakeRouteList::doPropertySheet),
                     com::property(R::SpotObject, "SpotObject", &FakeRouteList::spotObject,
                                   &FakeRouteList::setSpotObject),
                     com::property(R::Appearance, "Appearance", &FakeRouteList::appearance,
                                   &FakeRouteList::setAppearance));

    Log* log = nullptr;
    bool ready = false;
    int16_t calcAnswer = 0;  // 0: the search started
    com::Variant spot;
    int16_t look = 0;
};

// The view with its protected handlers in reach.
class CommandsView : public CTorvekMapView {
public:
    using CTorvekMapView::OnMapBeforeDeleteSpotObject;
    using CTorvekMapView::OnMapBeforeModifySpotObject;
    using CTorvekMapView::OnMapBeforeOpenSpot;
    using CTorvekMapView::OnMapContextMenu;
    using CTorvekMapView::OnMapQueryCreateNewSpot;
};

// One request to open a spot in another view: the spot's name in the log and the kind of view. The
// comparison lets a test check a whole list of requests at once.
struct Navigation {
    std::string spot;
    int kind;
    bool operator==(const Navigation&) const = default;
};

// One view over a recording map, engine, route list and spots that all write to the same log, so a
// test can check what happened and in what order across them.
class SpotCommandsFakeTest : public ProgramMapViewTest<CommandsView> {
protected:
    // The order matters: the class factory has to be registered before createMapView, because the
    // route bar asks for its list by class id while the view is being made. Registered later, the
    // fake list would not be the one in use.
    void SetUp() override {
        ProgramMapViewTest::SetUp();
        using Make = std::function<com::Ptr<com::IUnknown>()>;
        // Keeps a reference to the list it hands out, which is how the tests reach the object
        // inside the route bar. If a second list were made, `route` would point at that one.
        auto factory = com::make<com::FunctionFactory<Make>>(Make([this]() -> com::Ptr<com::IUnknown> {
            route = com::make<FakeRouteList>();
            route->log = &log;
            return com::Ptr<com::IUnknown>(route->identity());
        }));
        // The cookie is kept for TearDown, which needs it to take the registration back.
        ASSERT_EQ(com::CoRegisterClassObject(chartview::CLSID_RouteList, factory->identity(), com::CLSCTX_INPROC_SERVER,
                                             0, &routeCookie),
                  com::S_OK);
        createMapView();
        // A fatal failure inside createMapView returns from that function only, so it has to be
        // looked for here before the view is used.
        if (HasFatalFailure()) return;
        // Proves that creating the view went through the factory above.
        ASSERT_TRUE(route) << "the route bar's list is the recording one";
        engine->log = &log;
        // Both links are functions called when the view needs them, so a test may change `band`
        // after SetUp and the next reload sees the new spots.
        mapView->SetSpotDatabase({[this] { return com::Ptr<com::IDispatch>(engine.get()); },
                                  [this] { return com::dispatchArray(band); }});
        // The first link records each request to open a spot. The second is left empty here; the
        // tests over the real map supply the favourites folder through it.
        mapView->SetSpotCommandLinks(
            {[this](com::IDispatch* s, int kind) { navigations.push_back({nameOf(s), kind}); }, {}});
        // A shortcut menu chooses nothing unless a test says otherwise.
        ui::setMenuHook([](const std::vector<ui::MenuItem>&) { return -1; });
        // Comes last, so the calls made while the view was set up are not in the log a test
        // compares.
        startLog();
    }
    // The menu hook is global and would otherwise reach into the next test. The view is destroyed
    // before the route list is let go and the class is revoked, while the fixture members its
    // callbacks use still exist.
    void TearDown() override {
        ui::setMenuHook({});
        mapView.reset();
        route = nullptr;
        // The cookie stays 0 when registration never happened, and then there is nothing to
        // revoke.
        if (routeCookie) com::CoRevokeClassObject(routeCookie);
        ProgramMapViewTest::TearDown();
    }
    // Answers "?" for a null pointer or for an object that is not a CommandSpot.
    static std::string nameOf(com::IDispatch* s) {
        auto* spot = dynamic_cast<CommandSpot*>(s);
        return spot ? spot->store.owner : "?";
    }
    // The type is written straight into the store rather than through Invoke, so preparing a spot
    // leaves no line in the log.
    com::Ptr<CommandSpot> commandSpot(const std::string& name, int32_t type = chartview::lumvixObjectNone) {
        com::Ptr<CommandSpot> s = com::make<CommandSpot>();
        s->store.owner = name;
        s->store.log = &log;
        s->store[S::Type] = com::Variant(type);
        return s;
    }
    // Replaces the recording map's selection directly, without a command or an event. An empty
    // list clears what an earlier case selected.
    void selectSpots(const std::vector<com::Ptr<CommandSpot>>& spots) {
        map->selected.clear();
        for (const auto& s : spots) map->selected.push_back(com::Ptr<com::IDispatch>(s.get()));
    }
    // Starts from a fresh CommandUi each time, so no state from an earlier question can pass for
    // an answer to this one.
    docview::CommandUi update(unsigned id) {
        docview::CommandUi ui(id);
        mapView->OnUpdateCmdUi(ui);
        return ui;
    }
    // The lines of the log that start with one of the owners.
    V logOf(std::initializer_list<std::string> owners) const { return linesOf(log, owners); }

    // Made together with the fixture, so it exists before the view is given the link that returns
    // it.
    com::Ptr<UndoEngine> engine = com::make<UndoEngine>();
    com::Ptr<FakeRouteList> route;
    uint32_t routeCookie = 0;
    // The database's spots as the view gets them on a reload; empty unless a test fills it.
    std::vector<com::Ptr<com::IDispatch>> band;
    std::vector<Navigation> navigations;
};

// Each case sets the database, map, route list and selection, then raises the context menu to set
// the hit, and only then asks for the states. A command missing from `enabled` must be greyed, so
// the cases check both directions.
TEST_F(SpotCommandsFakeTest, UpdateRulesFollowTheDatabaseSelectionHitLockAndRoute) {
    // The defaults describe an unlocked spot without a code, record or page; the cases name the
    // leading fields they need.
    struct SpotSpec {
        int32_t type = chartview::lumvixObjectNone;
        bool locked = false;
        int32_t code = 0;
        std::string id;
        std::string url;
    };
    // The cases fill these fields by position, so their order must not change. In the first case
    // "0, false, true, false" reads as no hit, route not ready, paste possible, nothing to undo.
    struct Case {
        const char* what;
        bool open;
        std::vector<SpotSpec> selection;
        // Bits that can be combined: the cases use 16 for a side and 8 for a node, and 24 = 16 + 8
        // for a node that lies on a side.
        int32_t hit = 0;
        bool routeReady = false;
        bool pasteReady = false;
        bool undoable = false;
        std::set<unsigned> enabled;  // of the commands below
        int lockRadio = -1;          // 1: "lock" marked, 0: "unlock" marked, -1: neither
    };
    const unsigned commands[] = {kCmdEditUndo,      kCmdEditPaste,   kCmdSpotRegister, kCmdSpotRegisterHere,
                                 kCmdSpotProperties, kCmdSpotLock,   kCmdSpotUnlock,   kCmdPointAdd,
                                 kCmdPointDelete,   kCmdZOrderFront, kCmdZOrderBack,   kCmdZOrderForward,
                                 kCmdZOrderBackward, kCmdOpenSpotCard, kCmdOpenSpotWeb, kCmdRouteCalc,
                                 kCmdRouteReset};
    // Unlike locking and registering, these stay enabled with a selected spot when no database is
    // open, as the case without a database shows.
    const std::set<unsigned> zOrder = {kCmdZOrderFront, kCmdZOrderBack, kCmdZOrderForward, kCmdZOrderBackward};
    // Takes the first set by value, so the named sets stay unchanged and calls can be nested to
    // build up larger ones.
    auto with = [](std::set<unsigned> a, const std::set<unsigned>& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    const std::set<unsigned> register2 = {kCmdSpotRegister, kCmdSpotRegisterHere};
    // What one selected spot enables over an open database: 2 register commands, 4 for the
    // stacking order, and properties, lock and unlock, 9 in all. The cases add to this what the
    // hit or the spot's data allows.
    const std::set<unsigned> oneSpot = with(with(register2, zOrder), {kCmdSpotProperties, kCmdSpotLock, kCmdSpotUnlock});
    const int32_t polyline = chartview::lumvixObjectPolyline;
    // Some pairs pin down one rule each. Hit 24 enables deleting a point but not adding one, so a
    // node wins over the side under it. The same side hit enables adding on a polyline and on a
    // route, but not on a rectangle or a locked polyline. With several spots selected the
    // properties command drops out while locking stays.
    const Case cases[] = {
        {"no database: nothing to paste into, register or undo", false, {}, 0, false, true, false, {}},
        {"a database, spots on the clipboard, an engine step to undo", true, {}, 0, false, true, true,
         with(register2, {kCmdEditUndo, kCmdEditPaste})},
        {"a side of an unlocked polyline", true, {{polyline}}, 16, false, false, false, with(oneSpot, {kCmdPointAdd}), 0},
        {"a node of an unlocked polyline", true, {{polyline}}, 8, false, false, false, with(oneSpot, {kCmdPointDelete}), 0},
        {"a node lying on a side", true, {{polyline}}, 24, false, false, false, with(oneSpot, {kCmdPointDelete}), 0},
        {"a side of a locked polyline", true, {{polyline, true}}, 16, false, false, false, oneSpot, 1},
        {"a side of a rectangle", true, {{chartview::lumvixObjectRectangle}}, 16, false, false, false, oneSpot, 0},
        {"a side of a route", true, {{chartview::lumvixObjectRoute}}, 16, false, false, false,
         with(oneSpot, {kCmdPointAdd}), 0},
        {"several spots, the first a database spot with a record", true,
         {{chartview::lumvixObjectNone, false, 1, "Type=1&Record=3"}, {}}, 0, false, false, false,
         with(with(register2, zOrder), {kCmdSpotLock, kCmdSpotUnlock, kCmdOpenSpotCard}), 0},
        {"a database spot without a record id", true, {{chartview::lumvixObjectNone, false, 1, ""}}, 0, false, false,
         false, oneSpot, 0},
        {"a map spot with a web page", true, {{chartview::lumvixObjectNone, false, 0, "", "http://example.jp/"}}, 0,
         false, false, false, with(oneSpot, {kCmdOpenSpotWeb}), 0},
        {"a selected spot without a database", false, {{polyline}}, 16, false, false, false,
         with(with(zOrder, {kCmdSpotProperties}), {kCmdPointAdd}), 0},
        {"a route ready to calculate", true, {}, 0, true, false, false, with(register2, {kCmdRouteCalc, kCmdRouteReset})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine->open = c.open;
        engine->undoable = c.undoable;
        // Makes the recording map ready to take a paste. In the first case it is true while the
        // database is closed, which shows that the map's readiness alone does not enable the paste
        // command.
        map->editable = c.pasteReady;
        route->ready = c.routeReady;
        std::vector<com::Ptr<CommandSpot>> spots;
        for (size_t i = 0; i < c.selection.size(); ++i) {
            const SpotSpec& spec = c.selection[i];
            spots.push_back(commandSpot("s" + std::to_string(i), spec.type));
            spots.back()->store[S::Lock] = com::Variant(spec.locked);
            spots.back()->store[S::Code] = com::Variant(spec.code);
            spots.back()->store[S::ID] = com::Variant(spec.id);
            spots.back()->store[S::URL] = com::Variant(spec.url);
        }
        selectSpots(spots);
        // This call stores the hit that the point commands are judged by, so it has to come after
        // the selection is set and before the states are asked for.
        mapView->OnMapContextMenu(0, 0, nullptr, c.hit, 1);  // the menu hook is not set: nothing is chosen
        EXPECT_EQ(mapView->LastHitResult(), c.hit);
        for (unsigned id : commands) {
            const docview::CommandUi ui = update(id);
            EXPECT_EQ(ui.enabled(), c.enabled.count(id) == 1) << id;
        }
        // The mark is optional. An unset one counts as false, so a lockRadio of -1 is met when
        // neither item is marked.
        const docview::CommandUi lock = update(kCmdSpotLock), unlock = update(kCmdSpotUnlock);
        EXPECT_EQ(lock.radio().value_or(false), c.lockRadio == 1);
        EXPECT_EQ(unlock.radio().value_or(false), c.lockRadio == 0);
    }
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// The store is the undo step (the engine begins it as it stores): nothing begins another after it,
// which would leave 元に戻す offered over a step that holds nothing.
TEST_F(SpotCommandsFakeTest, PropertiesRunTheHooksAndStoreTheChangeAsTheUndoStep) {
    struct Case {
        const char* what;
        int selected;
        bool answer;
        V expected;
    };
    // When confirmed, the source is noted before the sheet can change the spot and the destination
    // after it; then comes the store and last the redraw. When cancelled, the source is emptied
    // and the engine hears nothing. With two spots or none, the sheet does not open.
    const Case cases[] = {
        {"confirmed",
         1,
         true,
         {"map.SetUndoSource ?", "s0.DoPropertySheet 0", "map.SetUndoDestination ? 2",
          "engine.UpdateSpotObject array(1)", "map.Refresh"}},
        {"cancelled", 1, false, {"map.SetUndoSource ?", "s0.DoPropertySheet 0", "map.SetUndoSource empty"}},
        {"two selected", 2, true, {}},
        {"none selected", 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<com::Ptr<CommandSpot>> spots;
        for (int i = 0; i < c.selected; ++i) {
            spots.push_back(commandSpot("s" + std::to_string(i)));
            spots.back()->sheetAnswer = c.answer;
        }
        selectSpots(spots);
        startLog();
        // The command counts as handled even in the cases where it does nothing, so the result
        // says nothing about whether the sheet opened.
        ASSERT_TRUE(mapView->OnCmdMsg(kCmdSpotProperties));
        // Lines where the view only reads the selection or the spots from the map are left out,
        // since the test is about the order of the changes.
        V calls;
        for (const std::string& line : logOf({"map", "engine", "s0", "s1"}))
            if (line != "map.GetSpotObject all") calls.push_back(line);
        EXPECT_EQ(calls, c.expected);
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// While the database is read-only every command that would change it is greyed (the select tool
// and the property sheet stay), and what the control asks of the host for a change is refused in
// words: the variant comes back emptied, or false for a new spot, and the engine hears nothing.
TEST_F(SpotCommandsFakeTest, AReadOnlyDatabaseGreysOrRefusesEveryChange) {
    const unsigned changing[] = {kCmdEditCut,          kCmdEditDelete,    kCmdEditPaste,   kCmdSpotRegister,
                                 kCmdSpotRegisterHere, kCmdSpotLock,      kCmdSpotUnlock,  kCmdPointAdd,
                                 kCmdToolLine,         kCmdToolRectangle, kCmdToolPolygon, kCmdToolTextBox,
                                 kCmdToolNewRoute};
    const unsigned reading[] = {kCmdToolSelect, kCmdSpotProperties, kCmdEditCopy};
    // Everything else the commands depend on is made favourable: the map can paste, and a side of
    // an unlocked polyline is hit, so adding a point is possible too.
    map->editable = true;
    selectSpots({commandSpot("s0", chartview::lumvixObjectPolyline)});
    mapView->OnMapContextMenu(0, 0, nullptr, chartview::lumvixHitInObjectSide, 1);
    // The writable pass comes first and shows each changing command enabled, so the greying in the
    // second pass can only come from the database flag.
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        engine->readOnly = readOnly;
        for (unsigned id : changing) EXPECT_EQ(update(id).enabled(), !readOnly) << id;
        for (unsigned id : reading) EXPECT_TRUE(update(id).enabled()) << id;
    }
    EXPECT_TRUE(messages.empty()) << messages.front();

    startLog();
    // Goes in as true so that the refusal is visible: it must come back false and still be a
    // boolean.
    com::Variant enable(true);
    mapView->OnMapQueryCreateNewSpot(&enable);
    EXPECT_EQ(enable.vt, com::VT_BOOL);
    EXPECT_FALSE(enable.toBool());
    using Handler = void (CommandsView::*)(com::VARIANT*);
    // Both handlers have the same signature, so one loop checks them through a member pointer.
    // They are protected in the base class and within reach only because CommandsView republishes
    // them.
    for (const Handler handler :
         {Handler{&CommandsView::OnMapBeforeModifySpotObject}, Handler{&CommandsView::OnMapBeforeDeleteSpotObject}}) {
        // Built anew for each handler, since a refusing handler empties the array it is given.
        com::Variant spots = com::dispatchArray(std::vector{com::Ptr<com::IDispatch>(commandSpot("s1").get())});
        (mapView.get()->*handler)(&spots);
        EXPECT_TRUE(spots.isEmpty()) << "the control may still change the spots";
    }
    // One message for each of the three refusals: creating, modifying and deleting.
    EXPECT_EQ(messages, V(3, kDatabaseNotEditableMessage));
    EXPECT_EQ(logOf({"engine"}), V{});
}

// The property sheet's OK on a read-only database is refused in words and nothing is stored; on a
// database that does not take the change (a full disk) the user is told why and the sheet opens
// again on what was typed, until the change is stored or the sheet is cancelled.
TEST_F(SpotCommandsFakeTest, ASheetWhoseChangeIsNotStoredIsRefusedOrOpenedAgain) {
    // The answers are those of the sheet in turn, and `told` lists the messages the user gets, in
    // order.
    struct Case {
        const char* what;
        bool readOnly;
        int refusedUpdates;
        std::vector<bool> answers;  // the sheet's, one an opening
        V expected;
        V told;
    };
    // Read-only stops after the sheet, so no UpdateSpotObject appears. With refusedUpdates at 1
    // the first store is logged and refused, and the whole round from the undo source on is
    // repeated. If the second sheet is confirmed, the store succeeds and the map is redrawn; if it
    // is cancelled, the source is emptied, the engine's undo is reset and the card is updated.
    const Case cases[] = {
        {"read-only",
         true,
         0,
         {true},
         {"map.SetUndoSource ?", "s0.DoPropertySheet 0", "map.SetUndoSource empty", "engine.OnUpdateCard"},
         {kDatabaseNotEditableMessage}},
        {"refused once, then stored",
         false,
         1,
         {true, true},
         {"map.SetUndoSource ?", "s0.DoPropertySheet 0", "map.SetUndoDestination ? 2",
          "engine.UpdateSpotObject array(1)", "map.SetUndoSource ?", "s0.DoPropertySheet 0",
          "map.SetUndoDestination ? 2", "engine.UpdateSpotObject array(1)", "map.Refresh"},
         {kSpotChangeNotStoredMessage}},
        {"refused, then cancelled",
         false,
         1,
         {true, false},
         {"map.SetUndoSource ?", "s0.DoPropertySheet 0", "map.SetUndoDestination ? 2",
          "engine.UpdateSpotObject array(1)", "map.SetUndoSource ?", "s0.DoPropertySheet 0", "map.SetUndoSource empty",
          "engine.ResetUndo", "engine.OnUpdateCard"},
         {kSpotChangeNotStoredMessage}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine->readOnly = c.readOnly;
        // Counted down by the engine during the case, so it is set again for each one.
        engine->refusedUpdates = c.refusedUpdates;
        const com::Ptr<CommandSpot> spot = commandSpot("s0");
        selectSpots({spot});
        // The spot keeps a pointer to this counter, so it has to stay in scope until the command
        // has run.
        size_t asked = 0;
        spot->sheetAnswers = c.answers;
        spot->sheetAsked = &asked;
        messages.clear();
        startLog();
        ASSERT_TRUE(mapView->OnCmdMsg(kCmdSpotProperties));
        V calls;
        // rfind with position 0 matches only at the start of the line. Reading the map's spots and
        // taking them off and putting them back is filtered out, which leaves the order of sheet,
        // undo and store.
        for (const std::string& line : logOf({"map", "engine", "s0"}))
            if (line.rfind("map.GetSpotObject", 0) != 0 && line.rfind("map.DeleteSpotAll", 0) != 0 &&
                line.rfind("map.AddSpotObject", 0) != 0)
                calls.push_back(line);
        EXPECT_EQ(calls, c.expected);
        // Shows that every scripted answer was used. The counter stops at the number of answers,
        // so an opening too many would show as an extra line in `calls` instead.
        EXPECT_EQ(asked, c.answers.size());
        EXPECT_EQ(messages, c.told);
    }
}

TEST_F(SpotCommandsFakeTest, LocksAndPointsChangeTheSelectionBetweenTheHooks) {
    const auto a = commandSpot("a", chartview::lumvixObjectPolyline), b = commandSpot("b");
    selectSpots({a, b});
    // Each spot gets its own pair of undo hooks around the change, but both are stored in a single
    // call, hence array(2), and the map is redrawn once.
    ASSERT_TRUE(mapView->OnCmdMsg(kCmdSpotLock));
    EXPECT_EQ(logOf({"map", "engine", "a", "b"}),
              (V{"map.SetUndoSource ?", "a.Lock=true", "map.SetUndoDestination ? 2", "map.SetUndoSource ?", "b.Lock=true",
                 "map.SetUndoDestination ? 2", "engine.UpdateSpotObject array(2)", "map.Refresh"}));

    // A point goes in at the side hit last, at the map's real scale; the route list sees the spot.
    a->store[S::Lock] = com::Variant(false);
    // A value of its own, so that the 25000 in the AddPoint line can be traced to this property.
    map->store[L::nRealScale] = com::Variant(int32_t{25000});
    // The index 3 given here is the one both point commands pass on to the spot, since no other
    // menu is raised between them.
    mapView->OnMapContextMenu(0, 0, nullptr, chartview::lumvixHitInObjectSide, 3);
    startLog();
    ASSERT_TRUE(mapView->OnCmdMsg(kCmdPointAdd));
    ASSERT_TRUE(mapView->OnCmdMsg(kCmdPointDelete));
    // The engine is not among the owners asked for, so its lines are not compared here. The route
    // list gets the spot after the change and before the redraw.
    EXPECT_EQ(logOf({"map", "route", "a"}),
              (V{"map.SetUndoSource ?", "a.AddPoint 3 25000", "map.SetUndoDestination ? 2", "route.SpotObject=?",
                 "map.Refresh", "map.SetUndoSource ?", "a.DeletePoint 3", "map.SetUndoDestination ? 2",
                 "route.SpotObject=?", "map.Refresh"}));
    // The log shows the spot only as "?", so the pointer is compared to prove that the list was
    // given this one.
    EXPECT_EQ(route->spot.pdispVal, static_cast<com::IDispatch*>(a.get()));
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(SpotCommandsFakeTest, UndoIsTheEnginesAndReloadsTheMapFromTheDatabase) {
    const auto kept = commandSpot("kept");
    // What the view will find in the database when it reloads; the map itself starts without this
    // spot.
    band = {com::Ptr<com::IDispatch>(kept.get())};
    map->undoSteps = 3;  // the control's own buffer does not count
    EXPECT_FALSE(update(kCmdEditUndo).enabled());
    // Running the command while it is greyed is accepted but must not reach the engine.
    ASSERT_TRUE(mapView->OnCmdMsg(kCmdEditUndo));
    EXPECT_TRUE(logOf({"engine"}).empty()) << "nothing to undo";

    engine->undoable = true;
    EXPECT_TRUE(update(kCmdEditUndo).enabled());
    ASSERT_TRUE(mapView->OnCmdMsg(kCmdEditUndo));
    // The database's spots come back between events, as after a change of the list.
    EXPECT_EQ(logOf({"map", "engine"}), V{"engine.Undo"});
    // At this point only the engine has been called; the reload is pending and needs the event
    // loop to turn. Looking at the map or the spot list before it has finished would find them
    // half done.
    EXPECT_TRUE(mapView->IsReloadingSpots());
    ASSERT_TRUE(torvek_testing::turnEventLoopWhile([this] { return mapView->IsReloadingSpots(); }));
    const V calls = logOf({"map", "engine"});
    // Both searches run over the same vector, so the iterators can be compared for order. If no
    // redraw was logged, `redrawn` is the end and the order check below fails as well.
    const auto redrawn = std::find(calls.begin(), calls.end(), "map.Refresh");
    const auto added = std::find(calls.begin(), calls.end(), "map.AddSpotObject ?");
    EXPECT_NE(added, calls.end());
    EXPECT_LT(redrawn, added) << "the map is emptied and redrawn, then given the database's spots";
    // The control offered 3 steps of its own, and none of them was used.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "map.EditUndo"), 0);
    ASSERT_EQ(mapView->SpotList().size(), 1u);
    EXPECT_EQ(mapView->SpotList()[0].get(), static_cast<com::IDispatch*>(kept.get()));

    // A failing undo shows the engine's text and ends there: the map is not reloaded.
    engine->failure = "元に戻せませんでした。";
    // `undoable` is still true from above, so the command gets as far as the engine again, and the
    // log now starts with that call.
    startLog();
    ASSERT_TRUE(mapView->OnCmdMsg(kCmdEditUndo));
    EXPECT_EQ(messages, (V{"元に戻せませんでした。"}));
    EXPECT_EQ(logOf({"map", "engine"}), (V{"engine.Undo"}));
}

TEST_F(SpotCommandsFakeTest, TheShortcutMenusPopupFollowsTheSelectionAndRunsTheChoice) {
    struct Case {
        int selected;
        std::string first;
        size_t entries;  // submenus' entries included
    };
    // The popup depends on whether no spot, one or two are selected. Each is recognised by its
    // first item and its size: 19 + 12 + 1 = 32 entries, 18 and 8.
    const Case cases[] = {{0, "縮尺(S)", 19 + 12 + 1}, {1, "地図を開く(M)", 18}, {2, "スポットのロック(L)", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        std::vector<com::Ptr<CommandSpot>> spots;
        for (int i = 0; i < c.selected; ++i) spots.push_back(commandSpot("s" + std::to_string(i)));
        selectSpots(spots);
        std::vector<ui::MenuItem> shown;
        // Copies the items for the checks and answers -1, which chooses nothing. It refers to the
        // `shown` of this round, so it has to be replaced before a later menu is raised.
        ui::setMenuHook([&](const std::vector<ui::MenuItem>& items) {
            shown = items;
            return -1;
        });
        mapView->OnMapContextMenu(5, 5, nullptr, 0, 0);
        // Must be a fatal check, because front() below needs at least one item.
        ASSERT_EQ(shown.size(), c.entries);
        EXPECT_EQ(shown.front().text, c.first);
    }

    // The single-spot popup: the lock item chosen locks the spot; items take the update rules.
    const auto s = commandSpot("s");
    selectSpots({s});
    // With the database closed, the same popup shows both greyed and enabled items, which proves
    // that the update rules reach the menu.
    engine->open = false;
    std::vector<ui::MenuItem> shown;
    ui::setMenuHook([&](const std::vector<ui::MenuItem>& items) {
        shown = items;
        return -1;
    });
    mapView->OnMapContextMenu(5, 5, nullptr, 0, 0);
    // Looks in the latest `shown`, as it captures it by reference. The index it returns is also
    // the form in which a menu hook names its choice.
    auto find = [&](const std::string& text) {
        auto it = std::find_if(shown.begin(), shown.end(), [&](const ui::MenuItem& i) { return i.text == text; });
        EXPECT_NE(it, shown.end()) << text;
        return it == shown.end() ? -1 : static_cast<int>(it - shown.begin());
    };
    EXPECT_FALSE(shown[find("スポットのロック(L)")].enabled) << "no database";
    EXPECT_FALSE(shown[find("貼り付け(P)")].enabled);
    EXPECT_TRUE(shown[find("プロパティ(R)")].enabled);
    engine->open = true;
    // `shown` has to be filled before find is called, since find searches it; the returned index
    // then picks the lock item.
    ui::setMenuHook([&](const std::vector<ui::MenuItem>& items) {
        shown = items;
        return find("スポットのロック(L)");
    });
    mapView->OnMapContextMenu(5, 5, nullptr, 0, 0);
    // The choice was carried out by the time OnMapContextMenu returned, through the lock command
    // rather than by the test.
    EXPECT_TRUE(s->store[S::Lock].toBool());
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(SpotCommandsFakeTest, OpeningASpotInTheControlOpensTheCardOfTheFirstSelectedSpot) {
    const auto first = commandSpot("first"), second = commandSpot("second");
    selectSpots({first, second});
    // An array with no elements, as distinct from an empty variant.
    com::Variant none = com::dispatchArray(std::vector<com::Ptr<com::IDispatch>>{});
    mapView->OnMapBeforeOpenSpot(&none);
    EXPECT_TRUE(navigations.empty()) << "an empty array opens nothing";

    // Holds the second spot on purpose: the card opened is the first one's, so the selection
    // decides and not the array.
    com::Variant opened = com::dispatchArray(std::vector<com::Ptr<com::IDispatch>>{com::Ptr<com::IDispatch>(second.get())});
    mapView->OnMapBeforeOpenSpot(&opened);
    EXPECT_EQ(opened.vt, com::VT_EMPTY) << "the control does not open it itself";
    EXPECT_EQ(navigations, (std::vector<Navigation>{{"first", kViewKindCard}}));

    // The map and web commands take the same first selected spot and differ only in the kind of
    // view they ask for.
    ASSERT_TRUE(mapView->OnCmdMsg(kCmdOpenSpotMap));
    ASSERT_TRUE(mapView->OnCmdMsg(kCmdOpenSpotWeb));
    EXPECT_EQ(navigations, (std::vector<Navigation>{{"first", kViewKindCard}, {"first", kViewKindMap},
                                                    {"first", kViewKindWeb}}));
    // The command is still handled, but the list keeps its 3 requests from before.
    selectSpots({});
    ASSERT_TRUE(mapView->OnCmdMsg(kCmdOpenSpotCard));
    EXPECT_EQ(navigations.size(), 3u) << "nothing without a selection";
}

TEST_F(SpotCommandsFakeTest, RouteCommandsGoToTheRouteBarsList) {
    route->ready = true;
    // An answer other than 0 also keeps the route bar hidden, which the checks on the bar below
    // start from.
    route->calcAnswer = 8;  // no search started
    for (unsigned id : {kCmdRouteCalc, kCmdRouteConditions, kCmdRouteReset}) { ASSERT_TRUE(mapView->OnCmdMsg(id)); }
    EXPECT_EQ(logOf({"route"}), (V{"route.CalcRoute", "route.DoPropertySheet", "route.ResetRoute"}));

    CRouteBar* bar = mapView->GetRouteBar();
    ASSERT_TRUE(bar);
    // The fallback of -1 keeps a missing check mark apart from one that is off, which is 0.
    EXPECT_EQ(update(kCmdRouteBar).checked().value_or(-1), 0);
    // The command works as a switch: the first run shows the bar, the second hides it, and the
    // check mark follows.
    ASSERT_TRUE(mapView->OnCmdMsg(kCmdRouteBar));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(update(kCmdRouteBar).checked().value_or(-1), 1);
    ASSERT_TRUE(mapView->OnCmdMsg(kCmdRouteBar));
    EXPECT_FALSE(bar->isVisible());
}

// A search started from a menu while the route bar is hidden brings the bar up, where the list
// shows the search's progress and its Cancel button; one that could not start leaves it hidden.
TEST_F(SpotCommandsFakeTest, AStartedRouteSearchShowsTheRouteBar) {
    route->ready = true;
    CRouteBar* bar = mapView->GetRouteBar();
    ASSERT_TRUE(bar);
    // Without this start the later check for a visible bar would prove nothing.
    ASSERT_FALSE(bar->isVisible());
    // A failed search goes first, so the bar can be seen to stay hidden before the started one
    // brings it up.
    route->calcAnswer = 10;  // no map at the first node
    ASSERT_TRUE(mapView->OnCmdMsg(kCmdRouteCalc));
    EXPECT_FALSE(bar->isVisible());
    route->calcAnswer = 0;
    ASSERT_TRUE(mapView->OnCmdMsg(kCmdRouteCalc));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(update(kCmdRouteBar).checked().value_or(-1), 1);
}

// ---- over the registered map control and engine

class SpotCommandsTest : public RealMapSpotsFixture {
protected:
    void SetUp() override {
        RealMapSpotsFixture::SetUp();
        // The base fixture may have stopped at a fatal failure, and then there may be no view to
        // give the links to.
        if (HasFatalFailure()) return;
        favourites = torvek_testing::dataRoot() / "favourites";
        std::filesystem::create_directories(favourites);
        // The link for opening spots is left empty because these tests open none. The folder is
        // handed over as a function and not as a fixed string.
        view->SetSpotCommandLinks({{}, [this] { return favourites.string(); }});
    }
    // Asks the view itself, so the answer reflects the real map and engine at that moment.
    bool enabled(unsigned id) {
        docview::CommandUi ui(id);
        view->OnUpdateCmdUi(ui);
        return ui.enabled();
    }

    std::filesystem::path favourites;
};

TEST_F(SpotCommandsTest, AFavouriteIsAShortcutNamedAfterTheEnteredName) {
    // The expected name is asked of the map at the same position, so the test does not depend on a
    // place name written into it.
    const std::string place = com::call(map, L::GetLandNameEx, longitude, latitude).toString();
    // The same index 5 is picked in the dialog's scale box below, which ties the order of its rows
    // to the order of these levels.
    const int32_t fifth = ShortcutScaleLevels()[5].realScale;
    std::string offered;
    // Takes the place of running the dialog. The cast to a reference throws if some other dialog
    // is opened. The offered name has to be read before it is overwritten.
    ui::setDialogHook([&](QDialog& dialog) {
        auto& favourite = dynamic_cast<CAddFavoriteDlg&>(dialog);
        offered = favourite.NameEdit()->text().toStdString();
        favourite.NameEdit()->setText(QStringLiteral("交差点"));
        favourite.ScaleBox()->setCurrentIndex(5);
        favourite.accept();
        return dialog.result();
    });
    ASSERT_TRUE(view->OnCmdMsg(kCmdAddFavorite));
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front();
    EXPECT_EQ(offered, place) << "the dialog starts with the place's name";
    const auto file = favourites / "交差点.lls";
    ASSERT_TRUE(std::filesystem::exists(file));
    // The file is read back from disk, so the checks cover what was written and not what the
    // dialog held.
    chartview::CLls shortcut;
    shortcut.LoadFromFile(file);
    EXPECT_EQ(shortcut.GetLongitude(), longitude);
    EXPECT_EQ(shortcut.GetLatitude(), latitude);
    EXPECT_EQ(shortcut.GetRealScale(), fifth);
    EXPECT_EQ(chartview::CLls::DisplayNameOf(file), "交差点");

    // Another place by the operation itself (whole seconds away: a link keeps tenths of a second);
    // a cancelled dialog writes nothing.
    ui::setDialogHook([&](QDialog& dialog) {
        auto& favourite = dynamic_cast<CAddFavoriteDlg&>(dialog);
        favourite.NameEdit()->setText(QStringLiteral("東の角"));
        favourite.accept();
        return dialog.result();
    });
    // Called directly with a position of its own, so the shortcut must take its place from the
    // arguments.
    view->AddToFavorites(longitude + 2560, latitude - 1280);
    chartview::CLls east;
    east.LoadFromFile(favourites / "東の角.lls");
    EXPECT_EQ(east.GetLongitude(), longitude + 2560);
    EXPECT_EQ(east.GetLatitude(), latitude - 1280);
    ui::setDialogHook([](QDialog&) { return int(QDialog::Rejected); });
    ASSERT_TRUE(view->OnCmdMsg(kCmdAddFavorite));
    // Counts the files in the folder: the two shortcuts written above, and none from the cancelled
    // dialog.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(favourites), std::filesystem::directory_iterator()), 2);
}

TEST_F(SpotCommandsTest, AFavouriteThatCannotBeWrittenSaysSo) {
    // The folder is replaced by a plain file of the same name, so no file can be created beneath
    // it. The temporary stream closes at the end of its statement, which leaves the file in place
    // before the command runs.
    std::filesystem::remove_all(favourites);
    std::ofstream(favourites.string()) << "a file where the folder should be";
    ui::setDialogHook([](QDialog& dialog) {
        auto& favourite = dynamic_cast<CAddFavoriteDlg&>(dialog);
        favourite.NameEdit()->setText(QStringLiteral("どこか"));
        favourite.accept();
        return dialog.result();
    });
    // The command counts as handled although writing fails; the failure shows only in the message.
    ASSERT_TRUE(view->OnCmdMsg(kCmdAddFavorite));
    // As the web view tells it: the file and why.
    EXPECT_EQ(prompts.messages,
              (std::vector<std::string>{std::string(kFavoriteNotWritten) + "\n" + (favourites / "どこか.lls").string() +
                                        "\n途中がフォルダではありません。"}));
}

TEST_F(SpotCommandsTest, ARegisteredSpotIsUndoneByTheEngine) {
    EXPECT_FALSE(enabled(kCmdSpotRegister)) << "no database";
    EXPECT_FALSE(enabled(kCmdEditPaste));
    // One spot to start with, so registering another makes two on the map and in the list.
    openDatabase({"東京タワー"});
    ASSERT_TRUE(enabled(kCmdSpotRegister));
    ASSERT_TRUE(view->OnCmdMsg(kCmdSpotRegister));
    ASSERT_EQ(onMap().size(), 2u);
    ASSERT_EQ(view->SpotList().size(), 2u);
    // Registering leaves the new spot as the only selected one, which is how the test gets hold of
    // it.
    const auto registered = com::dispatchElements(com::call(map, L::GetSelectedSpotObject));
    ASSERT_EQ(registered.size(), 1u);
    int kind = 0;
    int32_t record = 0;
    // Splits the spot's ID into the kind and the number of its record. The number starts at 0, so
    // a value other than 0 means that the spot was given a record.
    reclib::CMwdbSpotObject::ParseCardReference(com::getProperty(registered[0].get(), S::ID).toString(), &kind, &record);
    ASSERT_NE(record, 0) << "stored";
    // Asks for the record in the database itself. The same question after the undo must find
    // nothing, so the undo is seen to reach the database and not only the map.
    ASSERT_TRUE(com::call(engine.get(), G::GetCardSpotObject, static_cast<int16_t>(kind), record).toDispatch());
    ASSERT_TRUE(enabled(kCmdEditUndo));
    ASSERT_TRUE(view->OnCmdMsg(kCmdEditUndo));
    // The map and the list are filled again between events, so they can only be checked once this
    // has ended.
    ASSERT_TRUE(torvek_testing::turnEventLoopWhile([this] { return view->IsReloadingSpots(); }));
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front();
    EXPECT_FALSE(com::call(engine.get(), G::GetCardSpotObject, static_cast<int16_t>(kind), record).toDispatch())
        << "the record is gone";
    EXPECT_EQ(view->SpotList().size(), 1u);
    ASSERT_EQ(onMap().size(), 1u);
    EXPECT_EQ(com::getProperty(onMap()[0].get(), S::Label).toString(), "東京タワー");
    EXPECT_FALSE(enabled(kCmdEditUndo));
}

TEST_F(SpotCommandsTest, PastingNeedsAnOpenDatabaseEvenWithSpotsOnTheClipboard) {
    openDatabase({"東京タワー"});
    // Select and copy put real spots on the clipboard, so the control has something to paste.
    com::call(map, L::SelectSpotObject, com::dispatchArray(onMap()));
    ASSERT_TRUE(view->OnCmdMsg(kCmdEditCopy));
    ASSERT_TRUE(com::call(map, L::QueryEditPaste).toBool()) << "the control could paste";
    EXPECT_TRUE(enabled(kCmdEditPaste));
    com::call(engine.get(), G::CloseDB);
    // The control would still paste after the database is closed, so the greying below comes from
    // the view's own rule.
    ASSERT_TRUE(com::call(map, L::QueryEditPaste).toBool());
    EXPECT_FALSE(enabled(kCmdEditPaste));
    EXPECT_FALSE(enabled(kCmdSpotRegister));
    EXPECT_FALSE(enabled(kCmdSpotRegisterHere));
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front();
}

TEST_F(SpotCommandsTest, LocksReachTheSelectedSpotsAndTheirMarks) {
    openDatabase({"東京タワー", "皇居"});
    // These references are kept through both commands, so the properties are read from the same
    // objects that were selected.
    const auto spots = onMap();
    ASSERT_EQ(spots.size(), 2u);
    com::call(map, L::SelectSpotObject, com::dispatchArray(spots));
    ASSERT_TRUE(enabled(kCmdSpotLock));
    ASSERT_TRUE(view->OnCmdMsg(kCmdSpotLock));
    for (const auto& s : spots) { EXPECT_TRUE(com::getProperty(s.get(), S::Lock).toBool()); }
    docview::CommandUi lock(kCmdSpotLock), unlock(kCmdSpotUnlock);
    view->OnUpdateCmdUi(lock);
    view->OnUpdateCmdUi(unlock);
    EXPECT_TRUE(lock.radio().value_or(false));
    // The fallback is true here and false in the line above, so a mark that was never set fails
    // either check.
    EXPECT_FALSE(unlock.radio().value_or(true));
    // The change is a step of the engine's undo; the engine takes SetUndo by its dispatch id too.
    EXPECT_TRUE(enabled(kCmdEditUndo));
    EXPECT_TRUE(com::call(engine.get(), G::SetUndo).toBool());
    ASSERT_TRUE(view->OnCmdMsg(kCmdSpotUnlock));
    for (const auto& s : spots) { EXPECT_FALSE(com::getProperty(s.get(), S::Lock).toBool()); }
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front();
}

TEST_F(SpotCommandsTest, PointsGoInAtTheSideHitAndLeaveAtTheNodeHit) {
    openDatabase({"東京タワー"});
    // Created through the registered class, so the points are added and deleted by the real spot
    // object and not by a fake.
    const auto line = com::createInstance<com::IDispatch>(chartview::kSpotObjectProgId);
    ASSERT_TRUE(line);
    // Three points as longitude and latitude pairs: 2000 to the west, 1000 to the north, and 2000
    // to the east of the centre.
    const std::vector<int32_t> corners = {longitude - 2000, latitude, longitude, latitude + 1000, longitude + 2000,
                                          latitude};
    ASSERT_TRUE(com::call(line.get(), S::CreatePolyline, com::Variant(com::SafeArray::fromInt32s(corners))).toBool());
    com::call(map, L::AddSpotObject, com::Variant(line));
    // The selection is cleared first so that the line is selected alone.
    com::call(map, L::DeSelectSpotObject, com::Variant());
    com::call(map, L::SelectSpotObject, com::dispatchArray(std::vector<com::Ptr<com::IDispatch>>{line}));
    // The coordinates come as one flat array with two numbers a point, so 6 numbers make 3 points.
    // It is read again on each call and shows the current state.
    auto points = [&] {
        return com::SafeArray::copyOf(com::call(line.get(), S::GetCoordinates, int32_t{0}).parray).size() / 2;
    };
    ASSERT_EQ(points(), 3u);
    ui::setMenuHook([](const std::vector<ui::MenuItem>&) { return -1; });
    // A hit on the side with index 0 allows adding and not deleting, and the count goes from 3 to
    // 4.
    view->OnMapContextMenu(0, 0, nullptr, chartview::lumvixHitInObjectSide, 0);
    EXPECT_FALSE(enabled(kCmdPointDelete));
    ASSERT_TRUE(enabled(kCmdPointAdd));
    ASSERT_TRUE(view->OnCmdMsg(kCmdPointAdd));
    EXPECT_EQ(points(), 4u);
    // A hit on the node with index 1 turns the rule around, and deleting brings the count back to
    // 3.
    view->OnMapContextMenu(0, 0, nullptr, chartview::lumvixHitInObjectNodes, 1);
    EXPECT_FALSE(enabled(kCmdPointAdd));
    ASSERT_TRUE(enabled(kCmdPointDelete));
    ASSERT_TRUE(view->OnCmdMsg(kCmdPointDelete));
    EXPECT_EQ(points(), 3u);
    // A locked line keeps its points.
    com::putProperty(line.get(), S::Lock, true);
    EXPECT_FALSE(enabled(kCmdPointDelete));
    // The hook is global, so it is taken away before the test ends.
    ui::setMenuHook({});
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front();
}

TEST_F(SpotCommandsTest, ZOrderMovesTheSelectedSpot) {
    openDatabase({"一", "二", "三"});
    // Index 0 is the back of the stacking order, so the selected spot starts behind the other two.
    const auto before = onMap();
    ASSERT_EQ(before.size(), 3u);
    com::call(map, L::SelectSpotObject, com::dispatchArray(std::vector<com::Ptr<com::IDispatch>>{before[0]}));
    ASSERT_TRUE(view->OnCmdMsg(kCmdZOrderFront));
    const auto after = onMap();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_NE(after[0].get(), before[0].get()) << "the first spot left the back";
    // Finding it elsewhere in the list shows that the spot was moved and not removed.
    EXPECT_TRUE(std::find(after.begin(), after.end(), before[0]) != after.end());
    // The spot is not selected again: the selection has survived the move, and the command brings
    // it back to index 0.
    ASSERT_TRUE(view->OnCmdMsg(kCmdZOrderBack));
    EXPECT_EQ(onMap()[0].get(), before[0].get());
}

}  // namespace
}  // namespace torvek
