// The map view's spot binding over the recording control and a recording engine: the order of what
// the update hints, the undo hooks and the creation of spots tell the control and the engine, and
// what a failing engine leaves behind.
#include "torvek/app/mapview/torvek_map_view.h"

#include "map_view_fixture.h"
#include "platform/com/exceptions.h"
#include "platform/com/members.h"
#include "platform/com/object.h"
#include "platform/com/variant_arrays.h"
#include "recgrid/engine/recgrid_ids.h"
#include "torvek/app/mapview/map_control_load_text.h"
#include "torvek/app/mapview/map_spot_commands.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace torvek {
namespace {

using namespace map_testing;
using V = std::vector<std::string>;
namespace G = recgrid::engine;

// The engine control as the view calls it, writing what it is told into the shared log.
class RecordingEngine : public com::Object<RecordingEngine, com::IDispatch> {
public:
    bool isDBOpen() { return open; }
    int32_t defaultAttrib() { return defaultKind; }
    bool create(const com::Variant& spots) {
        add("CreateSpotObject " + describe(spots));
        if (!failure.empty()) throw com::DispatchException(failure);
        // Rows for the spots before the first refused; each stored spot names its row.
        int32_t row = 100;
        for (const auto& spot : com::dispatchElements(spots)) {
            if (stores-- <= 0) return false;
            com::putProperty(spot.get(), S::ID, com::Variant(std::to_string(++row)));
        }
        return true;
    }
    bool update(const com::Variant& spots) {
        add("UpdateSpotObject " + describe(spots));
        return stores > 0;
    }
    bool updateCard(const com::Variant&) {
        add("OnUpdateCard");
        return true;
    }
    bool remove(const com::Variant& spots) {
        add("DeleteSpotObject " + describe(spots));
        return stores > 0;
    }
    int32_t dbFlag() { return 0; }  // writable
    bool resetUserData(bool all, const com::Variant& spot) {
        add(std::string("ResetUserData ") + (all ? "all " : "short ") + FakeMap::spotName(spot.toDispatch().get()));
        return true;
    }
    com::Variant attribIcon(int32_t id) {
        add("GetAttribIcon " + std::to_string(id));
        return com::Variant(icon);
    }
    void add(std::string text) {
        if (log) log->push_back("engine." + std::move(text));
    }

    static constexpr auto members =
        com::members(com::method(G::IsDBOpen, "IsDBOpen", &RecordingEngine::isDBOpen),
                     com::property(G::DefaultAttrib, "DefaultAttrib", &RecordingEngine::defaultAttrib),
                     com::method(G::CreateSpotObject, "CreateSpotObject", &RecordingEngine::create),
                     com::method(G::UpdateSpotObject, "UpdateSpotObject", &RecordingEngine::update),
                     com::method(G::OnUpdateCard, "OnUpdateCard", &RecordingEngine::updateCard),
                     com::method(G::DeleteSpotObject, "DeleteSpotObject", &RecordingEngine::remove),
                     com::method(G::ResetUserData, "ResetUserData", &RecordingEngine::resetUserData),
                     com::method(G::GetAttribIcon, "GetAttribIcon", &RecordingEngine::attribIcon),
                     com::property(G::DBFlag, "DBFlag", &RecordingEngine::dbFlag));

    Log* log = nullptr;
    bool open = true;
    int32_t defaultKind = 7;
    com::Ptr<com::IDispatch> icon;
    std::string failure;  // when set, CreateSpotObject raises it
    int stores = 1000;    // how many spots the database takes before it refuses (a full disk); 0 refuses deletes too
};

// The view with its protected hooks and handlers in reach.
class OpenView : public CTorvekMapView {
public:
    using CTorvekMapView::OnAfterSpotChange;
    using CTorvekMapView::OnBeforeSpotChange;
    using CTorvekMapView::OnCancelSpotChange;
    using CTorvekMapView::OnMapAfterCreateSpotObject;
    using CTorvekMapView::OnMapAfterModifySpotObject;
    using CTorvekMapView::OnMapBeforeDeleteSpotObject;
    using CTorvekMapView::OnSpotsDeleting;
};

class MapSpotsFakeTest : public ProgramMapViewTest<OpenView> {
protected:
    void SetUp() override {
        ProgramMapViewTest::SetUp();
        createMapView();
        if (HasFatalFailure()) return;
        engine->log = &log;
        mapView->SetSpotDatabase({[this] { return com::Ptr<com::IDispatch>(engine.get()); },
                                  [this] { return arrayOf(band); }});
        startLog();
    }
    // A spot of the recording kind with what the binding reads and writes.
    com::Ptr<FakeSpot> dbSpot(const std::string& name, int32_t type = chartview::lumvixObjectNone, int32_t id = 0) {
        com::Ptr<FakeSpot> s = spot(name);
        s->store.define(S::Type, "Type", com::Variant(type));
        s->store.define(S::Label, "Label", com::Variant(std::string()));
        s->store.define(S::Code, "Code", com::Variant(int32_t{0}));
        s->store.define(S::UserData, "UserData", com::Variant());
        s->store.define(S::Picture, "Picture", com::Variant());
        s->store.define(S::Lock, "Lock", com::Variant(false));
        s->store.define(S::Font, "Font", com::Variant());
        s->store.define(S::OffsetY, "OffsetY", com::Variant(int32_t{0}));
        s->store.define(S::IconVisible, "IconVisible", com::Variant(true));
        s->store.define(S::LabelVisible, "LabelVisible", com::Variant(true));
        s->store.define(S::ID, "ID", id ? com::Variant(id) : com::Variant());
        return s;
    }
    static com::Variant arrayOf(const std::vector<com::Ptr<FakeSpot>>& spots) {
        if (spots.empty()) return {};
        com::SafeArray array(com::VT_DISPATCH, static_cast<uint32_t>(spots.size()));
        for (size_t i = 0; i < spots.size(); ++i)
            array.set(static_cast<int32_t>(i), com::Variant(com::Ptr<com::IDispatch>(spots[i].get())));
        return com::Variant(std::move(array));
    }
    // The lines of the log from the given owners.
    V logOf(std::initializer_list<std::string> owners) const { return linesOf(log, owners); }

    com::Ptr<RecordingEngine> engine = com::make<RecordingEngine>();
    std::vector<com::Ptr<FakeSpot>> band;
};

TEST_F(MapSpotsFakeTest, DatabaseRefreshReloadsTheListThenRunsHintsTwoOneThreeSix) {
    band = {dbSpot("a"), dbSpot("b")};
    map->spots = 3;  // something on the map to remove
    map->land = "東京都 港区";
    mapView->DatabaseRefresh();
    // Nothing yet: the reload waits for the event loop.
    EXPECT_EQ(logOf({"map"}), V{});
    EXPECT_TRUE(mapView->SpotList().empty());
    ASSERT_TRUE(torvek_testing::turnEventLoopWhile([this] { return mapView->IsReloadingSpots(); }));
    EXPECT_EQ(logOf({"map"}), (V{"map.DeleteSpotAll", "map.Refresh", "map.AddSpotObject a", "map.AddSpotObject b",
                                 "map.MaxUndoBufferCount=0", "map.ClearUndoBuffer"}));
    EXPECT_EQ(document.GetTitle(), "東京都 港区");
    // Hint 6 laid out both spots the control holds.
    EXPECT_EQ(std::count(log.begin(), log.end(), "a.OffsetY=556"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "b.OffsetY=556"), 1);
    ASSERT_EQ(mapView->SpotList().size(), 2u);

    // An empty map is not emptied again; hint 0 runs 2, 3, 6, 1; other hints do nothing.
    map->spots = 0;
    startLog();
    document.UpdateAllViews(nullptr, 0);
    document.UpdateAllViews(nullptr, 4);
    document.UpdateAllViews(nullptr, 5);
    EXPECT_EQ(logOf({"map"}), (V{"map.AddSpotObject a", "map.AddSpotObject b", "map.MaxUndoBufferCount=0",
                                 "map.ClearUndoBuffer", "map.GetSpotObject all", "map.Refresh"}));
}

// A database list that is painted and reports its changes, as the database band's is: the reload a
// change starts reads the list only once the list has painted, and whatever input came meanwhile
// is handled before the map shows the spots read.
TEST_F(MapSpotsFakeTest, AListChangeIsPaintedBeforeTheMapReadsTheListAndInputComesBetween) {
    QWidget list;
    list.resize(200, 200);
    list.show();
    ASSERT_TRUE(torvek_testing::turnEventLoopWhile([&] { return !list.isVisible(); }));
    QApplication::processEvents();
    struct PaintLog : QObject {
        Log* log = nullptr;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) log->push_back("list.paint");
            return false;
        }
    } paints;
    paints.log = &log;
    list.installEventFilter(&paints);
    band = {dbSpot("a")};
    mapView->SetSpotDatabase({[this] { return com::Ptr<com::IDispatch>(engine.get()); },
                              [this] {
                                  log.push_back("band.read");
                                  // A key the user pressed while the list was read.
                                  QMetaObject::invokeMethod(
                                      &torvek_testing::app(), [this] { log.push_back("input.key"); }, Qt::QueuedConnection);
                                  return arrayOf(band);
                              }});
    startLog();
    // The list refilled: its paint is due, then it tells the view.
    list.update();
    mapView->DatabaseRefresh();
    ASSERT_TRUE(torvek_testing::turnEventLoopWhile([this] { return mapView->IsReloadingSpots(); }));
    const V order = logOf({"list", "band", "input", "map"});
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ((V{order.begin(), order.begin() + 4}), (V{"list.paint", "band.read", "input.key", "map.Refresh"}))
        << "an empty map is not emptied; it is redrawn before the spots go in";
    EXPECT_EQ(std::count(order.begin(), order.end(), "map.AddSpotObject a"), 1);
    list.removeEventFilter(&paints);
}

// Changes of the list while a reload is under way: one reload reads the latest list, the map is
// filled once, with it.
TEST_F(MapSpotsFakeTest, AnotherListChangeDuringTheReloadStartsItAgain) {
    band = {dbSpot("a"), dbSpot("b")};
    int reads = 0;
    mapView->SetSpotDatabase({[this] { return com::Ptr<com::IDispatch>(engine.get()); },
                              [&] {
                                  if (++reads == 1) {
                                      // The list changes again before the map shows what was read.
                                      QMetaObject::invokeMethod(
                                          &torvek_testing::app(),
                                          [this] {
                                              band = {dbSpot("c")};
                                              mapView->DatabaseRefresh();
                                          },
                                          Qt::QueuedConnection);
                                  }
                                  return arrayOf(band);
                              }});
    startLog();
    mapView->DatabaseRefresh();
    mapView->DatabaseRefresh();  // a burst of changes reads the list once
    ASSERT_TRUE(torvek_testing::turnEventLoopWhile([this] { return mapView->IsReloadingSpots(); }));
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(logOf({"map"}), (V{"map.Refresh", "map.AddSpotObject c", "map.MaxUndoBufferCount=0",
                                 "map.ClearUndoBuffer"}));
    ASSERT_EQ(mapView->SpotList().size(), 1u);
    EXPECT_EQ(mapView->SpotList()[0].get(), static_cast<com::IDispatch*>(band[0].get()));
}

// A long list reaches the map a part at a time, each part read where the one before it ended and
// laid out as it goes in; a change of the list half-way drops the part being read and starts again
// from the first part, and the map ends with exactly the latest list, each spot once.
TEST_F(MapSpotsFakeTest, ALongListReachesTheMapInPartsAndTheLatestChangeWins) {
    std::vector<com::Ptr<FakeSpot>> first, latest;
    for (int i = 0; i < 700; ++i) first.push_back(dbSpot("a" + std::to_string(i)));
    for (int i = 0; i < 600; ++i) latest.push_back(dbSpot("b" + std::to_string(i)));
    band = first;
    std::vector<std::pair<int32_t, size_t>> reads;  // where each part began, how many it gave
    mapView->SetSpotDatabase({[this] { return com::Ptr<com::IDispatch>(engine.get()); },
                              [this] { return arrayOf(band); },
                              [&](int32_t start, int32_t count) {
                                  const size_t from = std::min(band.size(), static_cast<size_t>(start));
                                  const size_t to = std::min(band.size(), from + static_cast<size_t>(count));
                                  reads.emplace_back(start, to - from);
                                  std::vector<com::Ptr<FakeSpot>> part(band.begin() + static_cast<std::ptrdiff_t>(from),
                                                                       band.begin() + static_cast<std::ptrdiff_t>(to));
                                  if (band == first && start > 0) {
                                      // The list changes while its second part is read: that part
                                      // is the old list's.
                                      band = latest;
                                      map->spots = 1;  // the fake counts no spots by itself
                                      mapView->DatabaseRefresh();
                                  }
                                  return arrayOf(part);
                              }});
    map->spots = 0;
    mapView->DatabaseRefresh();
    // The first part shows on its own, the rest still to come.
    ASSERT_TRUE(torvek_testing::turnEventLoopWhile([this] { return map->listed.empty(); }));
    EXPECT_EQ(map->listed.size(), 256u);
    EXPECT_TRUE(mapView->IsReloadingSpots());
    ASSERT_TRUE(torvek_testing::turnEventLoopWhile([this] { return mapView->IsReloadingSpots(); }));

    ASSERT_EQ(map->listed.size(), latest.size());
    ASSERT_EQ(mapView->SpotList().size(), latest.size());
    for (size_t i = 0; i < latest.size(); ++i) {
        const auto* want = static_cast<com::IDispatch*>(latest[i].get());
        ASSERT_EQ(map->listed[i].get(), want) << i;
        ASSERT_EQ(mapView->SpotList()[i].get(), want) << i;
        EXPECT_EQ(latest[i]->store[S::OffsetY].toInt32(), 556) << "laid out: " << i;
    }
    // The reads of each list: from the first part on, each where the last ended, up to the end.
    size_t restart = 0;
    for (size_t i = 1; i < reads.size(); ++i)
        if (reads[i].first == 0) restart = i;
    ASSERT_GT(restart, 1u) << "the first list was read past its first part before the change";
    for (size_t i = restart + 1; i < reads.size(); ++i)
        EXPECT_EQ(reads[i].first, reads[i - 1].first + static_cast<int32_t>(reads[i - 1].second)) << i;
    EXPECT_EQ(reads.back(), std::make_pair(static_cast<int32_t>(latest.size()), size_t{0}));
}

// A list whose order is still being read answers "not yet" (VT_NULL): the map keeps what it
// shows and the view asks again later; a change while it waits starts again, and the latest list
// reaches the map in parts, each spot once, none of the list it replaced.
TEST_F(MapSpotsFakeTest, PartsNotReadYetAreAskedForAgainAndTheLatestChangeWins) {
    std::vector<com::Ptr<FakeSpot>> shown, replaced, latest;
    for (int i = 0; i < 3; ++i) shown.push_back(dbSpot("s" + std::to_string(i)));
    for (int i = 0; i < 500; ++i) replaced.push_back(dbSpot("a" + std::to_string(i)));
    for (int i = 0; i < 900; ++i) latest.push_back(dbSpot("b" + std::to_string(i)));
    int notYet = 0;    // "not yet" answers still to give for the list asked
    int asked = 0;     // asks answered "not yet"
    std::vector<std::pair<int32_t, size_t>> reads;
    band = shown;
    mapView->SetSpotDatabase({[this] { return com::Ptr<com::IDispatch>(engine.get()); },
                              [this] { return arrayOf(band); },
                              [&](int32_t start, int32_t count) -> com::Variant {
                                  if (notYet > 0) {
                                      --notYet;
                                      ++asked;
                                      if (band == replaced && notYet == 0) {
                                          // The list changes before its order was read.
                                          band = latest;
                                          notYet = 3;
                                          mapView->DatabaseRefresh();
                                      }
                                      return com::Variant::null();
                                  }
                                  const size_t from = std::min(band.size(), static_cast<size_t>(start));
                                  const size_t to = std::min(band.size(), from + static_cast<size_t>(count));
                                  reads.emplace_back(start, to - from);
                                  return arrayOf(std::vector<com::Ptr<FakeSpot>>(
                                      band.begin() + static_cast<std::ptrdiff_t>(from),
                                      band.begin() + static_cast<std::ptrdiff_t>(to)));
                              }});
    mapView->DatabaseRefresh();
    ASSERT_TRUE(torvek_testing::turnEventLoopWhile([this] { return mapView->IsReloadingSpots(); }));
    ASSERT_EQ(map->listed.size(), shown.size());

    band = replaced;
    notYet = 2;
    reads.clear();
    map->spots = static_cast<int32_t>(shown.size());
    startLog();
    mapView->DatabaseRefresh();
    // While the order is read the map keeps its spots.
    ASSERT_TRUE(torvek_testing::turnEventLoopWhile([&] { return asked < 3; }));
    EXPECT_EQ(map->listed.size(), shown.size());
    EXPECT_TRUE(logOf({"map"}).empty());
    ASSERT_TRUE(torvek_testing::turnEventLoopWhile([this] { return mapView->IsReloadingSpots(); }));

    EXPECT_EQ(asked, 5);
    ASSERT_EQ(map->listed.size(), latest.size());
    ASSERT_EQ(mapView->SpotList().size(), latest.size());
    for (size_t i = 0; i < latest.size(); ++i) {
        ASSERT_EQ(map->listed[i].get(), static_cast<com::IDispatch*>(latest[i].get())) << i;
        ASSERT_EQ(mapView->SpotList()[i].get(), static_cast<com::IDispatch*>(latest[i].get())) << i;
    }
    const V log = logOf({"map"});
    EXPECT_EQ(std::count(log.begin(), log.end(), "map.DeleteSpotAll"), 1) << "emptied once, for the latest list";
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("map.AddSpotObject a"); }), 0);
    // In parts, each where the last ended, up to the end.
    ASSERT_GT(reads.size(), 2u);
    EXPECT_EQ(reads.front().first, 0);
    for (size_t i = 1; i < reads.size(); ++i)
        EXPECT_EQ(reads[i].first, reads[i - 1].first + static_cast<int32_t>(reads[i - 1].second)) << i;
    EXPECT_EQ(reads.back(), std::make_pair(static_cast<int32_t>(latest.size()), size_t{0}));
    // The replaced list's spots are let go of (between events): only this test holds them then.
    const auto heldElsewhere = [&] {
        return std::any_of(shown.begin(), shown.end(), [](const com::Ptr<FakeSpot>& spot) {
            spot->AddRef();
            return spot->Release() > 1;
        });
    };
    EXPECT_TRUE(torvek_testing::turnEventLoopWhile(heldElsewhere));
}

TEST_F(MapSpotsFakeTest, AViewClosedBeforeItsReloadNeverReadsTheList) {
    band = {dbSpot("a")};
    bool read = false;
    mapView->SetSpotDatabase({[this] { return com::Ptr<com::IDispatch>(engine.get()); },
                              [&] {
                                  read = true;
                                  return arrayOf(band);
                              }});
    mapView->DatabaseRefresh();
    mapView.reset();
    for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
    EXPECT_FALSE(read);
}

// Anything that reads or changes the map's spots while a reload is due works on the database's
// spots: the reload is done first, at once.
TEST_F(MapSpotsFakeTest, HintsThatTouchTheSpotsFinishADueReloadFirst) {
    for (long hint : {0L, 2L, 3L, 6L}) {
        SCOPED_TRACE(hint);
        band = {dbSpot("a")};
        mapView->DatabaseRefresh();
        startLog();
        map->spots = 0;
        document.UpdateAllViews(nullptr, hint);
        EXPECT_FALSE(mapView->IsReloadingSpots());
        const V seen = logOf({"map"});
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0], "map.Refresh") << "the reload's own hints come first";
        EXPECT_GE(std::count(seen.begin(), seen.end(), "map.AddSpotObject a"), 1);
    }
    // A redraw alone leaves the reload to the event loop.
    band = {dbSpot("b")};
    mapView->DatabaseRefresh();
    startLog();
    document.UpdateAllViews(nullptr, 1);
    EXPECT_TRUE(mapView->IsReloadingSpots());
    EXPECT_EQ(logOf({"map"}), V{"map.Refresh"});
    ASSERT_TRUE(torvek_testing::turnEventLoopWhile([this] { return mapView->IsReloadingSpots(); }));
}

TEST_F(MapSpotsFakeTest, UndoHooksHandTheSpotToTheControl) {
    const auto s = dbSpot("s");
    mapView->OnBeforeSpotChange(s.get());
    mapView->OnAfterSpotChange(s.get());
    mapView->OnCancelSpotChange();
    EXPECT_EQ(logOf({"map"}), (V{"map.SetUndoSource s", "map.SetUndoDestination s 2", "map.SetUndoSource empty"}));
}

TEST_F(MapSpotsFakeTest, DrawnSpotsArePreparedStoredAndSelected) {
    const auto point = dbSpot("p"), box = dbSpot("r", chartview::lumvixObjectRectangle);
    const auto icon = dbSpot("icon");
    engine->icon = com::Ptr<com::IDispatch>(icon.get());
    map->tool = chartview::lumvixToolRectangler;
    com::Variant spots = arrayOf({point, box});
    mapView->OnMapAfterCreateSpotObject(&spots);
    EXPECT_TRUE(messages.empty()) << messages.front();
    ASSERT_EQ(spots.vt, com::VT_ARRAY | com::VT_DISPATCH) << "the control keeps them";
    EXPECT_EQ(map->tool, chartview::lumvixToolBrowse);
    EXPECT_EQ(point->store[S::Label].toString(), "新しいスポット");
    EXPECT_EQ(box->store[S::Label].toString(), "新しいスポット");  // the control adds them after the event
    for (const auto& s : {point, box}) { EXPECT_EQ(s->store[S::Code].toInt32(), 1); }
    auto kindOf = [](const com::Ptr<FakeSpot>& s) {
        const com::Variant data = s->store[S::UserData];
        EXPECT_EQ(data.vt, com::VT_ARRAY | com::VT_VARIANT);
        if (data.vt != (com::VT_ARRAY | com::VT_VARIANT)) return -1;
        const com::SafeArray array = com::SafeArray::copyOf(data.parray);
        EXPECT_EQ(array.size(), 1u);
        return array.at(0).toInt32();
    };
    EXPECT_EQ(kindOf(point), 7);
    EXPECT_EQ(kindOf(box), 0);
    // The point spot shows the kind's icon; the rectangle none.
    EXPECT_EQ(point->store[S::Picture].pdispVal, static_cast<com::IDispatch*>(icon.get()));
    EXPECT_EQ(box->store[S::Picture].vt, com::VT_EMPTY);
    EXPECT_EQ(mapView->SpotList().size(), 2u);
    // Records first, then their short user data, then the map from the list, then the selection.
    EXPECT_EQ(logOf({"engine", "map"}),
              (V{"map.DeSelectSpotObject all", "map.DrawTool 0", "map.Refresh", "map.GetSpotObject all",
                 "map.GetSpotObject all", "engine.GetAttribIcon 7", "engine.CreateSpotObject array(2)",
                 "engine.ResetUserData short p", "engine.ResetUserData short r", "map.Refresh",
                 "map.AddSpotObject p", "map.AddSpotObject r", "map.MaxUndoBufferCount=0", "map.ClearUndoBuffer",
                 "map.GetSpotObject all", "map.DeSelectSpotObject all", "map.SelectSpotObject some"}));
}

TEST_F(MapSpotsFakeTest, WithoutAnOpenDatabaseTheControlKeepsNothing) {
    engine->open = false;
    const auto s = dbSpot("s", chartview::lumvixObjectRectangle);
    com::Variant spots = arrayOf({s});
    mapView->OnMapAfterCreateSpotObject(&spots);
    EXPECT_EQ(spots.vt, com::VT_EMPTY);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(mapView->SpotList().empty());
    EXPECT_EQ(logOf({"engine", "map"}), V{});
}

TEST_F(MapSpotsFakeTest, AFailingEngineShowsItsTextAndEndsTheOperation) {
    engine->failure = "データベースに書き込めません。";
    const auto s = dbSpot("s");
    com::Variant spots = arrayOf({s});
    mapView->OnMapAfterCreateSpotObject(&spots);
    EXPECT_EQ(messages, V{"データベースに書き込めません。"});
    const V calls = logOf({"engine", "map"});
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "engine.CreateSpotObject array(1)") << "nothing after the failure";
}

// The database takes none, or only the first, of the spots drawn (a full disk): the user is told,
// the control keeps none of them, and the map shows the one stored only.
TEST_F(MapSpotsFakeTest, SpotsTheDatabaseRefusesAreToldAndLeaveTheMap) {
    for (const int stores : {0, 1}) {
        SCOPED_TRACE(stores);
        messages.clear();
        startLog();
        engine->stores = stores;
        const auto first = dbSpot("first", chartview::lumvixObjectRectangle),
                   second = dbSpot("second", chartview::lumvixObjectRectangle);
        com::Variant spots = arrayOf({first, second});
        mapView->OnMapAfterCreateSpotObject(&spots);
        EXPECT_EQ(messages, V{kSpotNotStoredMessage});
        EXPECT_EQ(spots.vt, com::VT_EMPTY) << "the control keeps what the database did not take";
        V held;
        for (const auto& spot : mapView->SpotList()) held.push_back(FakeMap::spotName(spot.get()));
        V added;
        for (const std::string& line : logOf({"map"}))
            if (line.rfind("map.AddSpotObject ", 0) == 0) added.push_back(line.substr(18));
        EXPECT_EQ(held, stores ? V{"first"} : V{});
        EXPECT_EQ(added, held);
        EXPECT_EQ(std::count(log.begin(), log.end(), "map.SelectSpotObject some"), 0);
    }
}

// A change of a spot the database does not take (the property sheet's, a lock): the user is told,
// the lists read their rows again and the map reloads its spots from them.
TEST_F(MapSpotsFakeTest, AChangeTheDatabaseRefusesIsToldAndTheMapReloads) {
    const auto a = dbSpot("a", chartview::lumvixObjectNone, 11);
    band = {a};
    mapView->DatabaseRefresh();
    ASSERT_TRUE(torvek_testing::turnEventLoopWhile([this] { return mapView->IsReloadingSpots(); }));
    startLog();
    engine->stores = 0;
    com::Variant changed = arrayOf({a});
    mapView->OnMapAfterModifySpotObject(&changed);
    EXPECT_EQ(messages, V{kSpotChangeNotStoredMessage});
    EXPECT_EQ(logOf({"engine"}), (V{"engine.UpdateSpotObject array(1)", "engine.OnUpdateCard"}));
    EXPECT_TRUE(mapView->IsReloadingSpots());
    ASSERT_TRUE(torvek_testing::turnEventLoopWhile([this] { return mapView->IsReloadingSpots(); }));
    EXPECT_EQ(mapView->SpotList().size(), 1u);
}

// A delete the database refuses (a full disk) is told; the spot stays in the list and on the map.
TEST_F(MapSpotsFakeTest, ADeleteTheDatabaseRefusesIsToldAndTheSpotStays) {
    const auto a = dbSpot("a", chartview::lumvixObjectNone, 11), b = dbSpot("b", chartview::lumvixObjectNone, 12);
    band = {a, b};
    mapView->DatabaseRefresh();
    ASSERT_TRUE(torvek_testing::turnEventLoopWhile([this] { return mapView->IsReloadingSpots(); }));
    startLog();
    engine->stores = 0;
    com::Variant doomed = arrayOf({a});
    mapView->OnMapBeforeDeleteSpotObject(&doomed);
    EXPECT_EQ(messages, V{kSpotNotDeletedMessage});
    EXPECT_EQ(doomed.type(), com::VT_EMPTY) << "the control was let delete the spot";
    ASSERT_TRUE(torvek_testing::turnEventLoopWhile([this] { return mapView->IsReloadingSpots(); }));
    ASSERT_EQ(mapView->SpotList().size(), 2u);
    EXPECT_EQ(mapView->SpotList()[0].get(), static_cast<com::IDispatch*>(a.get()));
    const V mapLog = logOf({"map"});
    EXPECT_NE(std::find(mapLog.begin(), mapLog.end(), "map.AddSpotObject a"), mapLog.end())
        << ::testing::PrintToString(mapLog);
}

TEST_F(MapSpotsFakeTest, DeletingRemovesTheFirstEntryOfEachIdentityOnly) {
    const auto first = dbSpot("first", 0, 11), twin = dbSpot("twin", 0, 11), other = dbSpot("other", 0, 12);
    band = {first, other, twin};
    mapView->DatabaseRefresh();
    ASSERT_TRUE(torvek_testing::turnEventLoopWhile([this] { return mapView->IsReloadingSpots(); }));
    startLog();
    com::Variant doomed = arrayOf({twin});
    mapView->OnMapBeforeDeleteSpotObject(&doomed);
    ASSERT_EQ(mapView->SpotList().size(), 2u);
    EXPECT_EQ(mapView->SpotList()[0].get(), static_cast<com::IDispatch*>(other.get()));
    EXPECT_EQ(mapView->SpotList()[1].get(), static_cast<com::IDispatch*>(twin.get()));
    EXPECT_EQ(logOf({"engine", "map"}),
              (V{"engine.DeleteSpotObject array(1)", "map.Refresh", "map.AddSpotObject other", "map.AddSpotObject twin",
                 "map.MaxUndoBufferCount=0", "map.ClearUndoBuffer"}));

    // Empty arrays reach neither the engine nor the control.
    startLog();
    com::Variant none;
    mapView->OnMapBeforeDeleteSpotObject(&none);
    mapView->OnMapAfterModifySpotObject(&none);
    EXPECT_EQ(logOf({"engine", "map"}), V{});
    com::Variant changed = arrayOf({other});
    mapView->OnMapAfterModifySpotObject(&changed);
    EXPECT_EQ(logOf({"engine", "map"}), (V{"engine.UpdateSpotObject array(1)", "map.Refresh"}));
}

}  // namespace
}  // namespace torvek
