// The drawing tools as the user drives them: scripted presses, moves and releases on the sited
// control's window, and what the host hears through its events.
#include "chartview/chartview_ids.h"
#include "chartview/control/lumvix_control.h"
#include "chartview/control/spots/spot_layer.h"
#include "platform/com/class_registry.h"
#include "platform/com/com.h"
#include "platform/com/connection.h"
#include "platform/com/control/control_site.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <functional>
#include <memory>
#include <vector>

using namespace chartview;

namespace {

// Drives the map control through synthetic Qt mouse and key events and checks the spots it makes,
// moves or selects against the events it fires. The fixture shows the control in a host widget,
// connects AnyEvents as its sink and switches to the edit mode in which tools can be chosen. An
// incoming event is first recorded in fired and then passed to the test's handler, which may
// answer for the host by writing to the arguments. Tests usually pick a tool, make a gesture in
// window pixels, and compare the outcome with positionAt, which turns pixels into map positions
// for the current view.
QApplication& app() {
    if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) return *a;
    static int argc = 1;
    static char name[] = "spot_tools_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// One event as it came in: its id and its arguments in the order EventArgs counts them.
struct Fired {
    com::DISPID id;
    std::vector<com::Variant> args;
};

// Takes every event of the control; in/out arguments can be written back through EventArgs.
class AnyEvents : public com::Object<AnyEvents, DLumvixEvents> {
public:
    std::function<void(com::DISPID, control::EventArgs&)> onEvent;
    // The table is empty because Invoke is overridden and takes every id itself; no event needs an
    // entry of its own.
    static constexpr auto members = com::members();
    com::HRESULT Invoke(com::DISPID id, com::REFIID, com::LCID, uint16_t, com::DISPPARAMS* params, com::VARIANT*,
                        com::EXCEPINFO*, uint32_t*) override {
        if (onEvent && params) {
            control::EventArgs args(*params);
            onEvent(id, args);
        }
        return com::S_OK;
    }
};

// The control made in process (its spot part checked directly) and shown in a host window.
class SpotToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        host = std::make_unique<QWidget>();
        host->resize(400, 300);
        mapControl = com::make<Lumvix>();
        map = com::Ptr<com::IDispatch>(mapControl->as<DLumvix>());
        auto ole = com::Ptr<com::IUnknown>(mapControl->identity()).query<control::IOleObject>();
        ASSERT_TRUE(ole);
        ASSERT_EQ(ole->DoVerb(control::OLEIVERB_SHOW, nullptr, host.get(), QRect(0, 0, 300, 200)), com::S_OK);
        ASSERT_EQ(ole->GetWidget(&window), com::S_OK);
        ASSERT_TRUE(window);
        // Pixels in the tests are relative to this 300 x 200 window, whose middle is (150, 100).
        window->resize(300, 200);
        QCoreApplication::processEvents();  // the window's creation is told to the control queued
        events = com::make<AnyEvents>();
        // The event is recorded before the handler runs, so a test can still count an event whose
        // arguments its handler emptied or refused.
        events->onEvent = [this](com::DISPID id, control::EventArgs& e) {
            Fired f{id, {}};
            for (uint32_t i = 0; i < e.count(); ++i) f.args.push_back(e.value(i));
            fired.push_back(f);
            if (handler) handler(id, e);
        };
        ASSERT_EQ(link.advise(mapControl->identity(), DIID__DLumvixEvents, events->identity()), com::S_OK);
        // In other edit modes DrawTool reads as browse, so without this line the tools chosen by
        // the tests would not take effect.
        com::putProperty(map.get(), lumvix::EditMode, int32_t{lumvixEditNormal});
    }
    // The sheet runner is static and may hold a lambda that refers to a finished test's locals, so
    // it is dropped first. The sink is disconnected before Close, so closing the control adds
    // nothing to the record. This also runs when SetUp stopped early, hence the fresh query for
    // the object instead of relying on what SetUp got.
    void TearDown() override {
        spots::SpotLayer::setSheetRunnerForTests(nullptr);
        link.unadvise();
        if (auto ole = com::Ptr<com::IUnknown>(mapControl->identity()).query<control::IOleObject>()) ole->Close();
    }

    // sendEvent delivers before it returns, so a test can check the result on its next line. The
    // button that caused the event and the buttons held are separate, as in Qt: a press counts its
    // own button as held, a move has no causing button, and a release no longer holds the one let
    // go.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QWidget* w = window;
        QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    void press(QPoint at, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonPress, at, b, b); }
    void moveTo(QPoint at, Qt::MouseButtons held = Qt::LeftButton) { mouse(QEvent::MouseMove, at, Qt::NoButton, held); }
    void release(QPoint at, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonRelease, at, b, Qt::NoButton); }
    void click(QPoint at) {
        press(at);
        release(at);
    }
    // Follows Qt's order for a double click: press, release, double click, release. A collecting
    // tool therefore gets an ordinary click at the last point before the double click that ends
    // the line.
    void doubleClick(QPoint at) {
        click(at);
        mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        release(at);
    }
    // Passes through the halfway point so that the tool sees movement before the end point; (100,
    // 60) to (160, 120) moves by way of (130, 90).
    void drag(QPoint from, QPoint to) {
        press(from);
        moveTo((from + to) / 2);
        moveTo(to);
        release(to);
    }
    // With 0, the default, the ids of all recorded events are returned in the order they came;
    // otherwise only those equal to the argument, so the size is the number of times it fired.
    std::vector<com::DISPID> ids(com::DISPID only = 0) const {
        std::vector<com::DISPID> out;
        for (const auto& f : fired)
            if (!only || f.id == only) out.push_back(f.id);
        return out;
    }
    // The arguments of the last event of that id.
    std::vector<com::Variant> last(com::DISPID id) const {
        for (auto it = fired.rbegin(); it != fired.rend(); ++it)
            if (it->id == id) return it->args;
        return {};
    }
    int32_t count() { return com::call(map.get(), lumvix::GetSpotObjectCount).toInt32(); }
    // The index is into the array of all the map's spots; check count() first, as an index past
    // the end has no spot.
    com::Ptr<com::IDispatch> spotAt(int i) {
        com::Variant all = com::call(map.get(), lumvix::GetSpotObject);
        return com::SafeArray::copyOf(all.parray).at(i).toDispatch();
    }
    // ExchangePoint converts in place: the variants go in by reference holding pixels and come
    // back holding longitude and latitude. The answer depends on the view at the time of the call,
    // so take it before a gesture that moves or zooms the map.
    std::pair<int32_t, int32_t> positionAt(QPoint pixel) {
        com::Variant x(int32_t{pixel.x()}), y(int32_t{pixel.y()});
        com::call(map.get(), lumvix::ExchangePoint, com::Variant::byRef(com::VT_VARIANT | com::VT_BYREF, &x),
                  com::Variant::byRef(com::VT_VARIANT | com::VT_BYREF, &y));
        return {x.toInt32(), y.toInt32()};
    }
    // The returned pointer is the object that was handed to the map, so tests can compare it with
    // what events report and read its properties after a gesture.
    com::Ptr<com::IDispatch> pointSpotAt(QPoint pixel) {
        com::Ptr<com::IDispatch> spot;
        EXPECT_EQ(com::CoCreateInstance(CLSID_SpotObject, nullptr, com::CLSCTX_INPROC_SERVER, DIID_ISpotObject,
                                        spot.putVoid()),
                  com::S_OK);
        const auto [lon, lat] = positionAt(pixel);
        com::putProperty(spot.get(), spot::Longitude, lon);
        com::putProperty(spot.get(), spot::Latitude, lat);
        com::call(map.get(), lumvix::AddSpotObject, spot);
        return spot;
    }

    std::unique_ptr<QWidget> host;
    com::Ptr<Lumvix> mapControl;
    QWidget* window = nullptr;
    com::Ptr<com::IDispatch> map;
    com::Ptr<AnyEvents> events;
    com::Advised link;
    // Grows over the whole test. Clear it after the preparing clicks if only the next gesture's
    // events are to be counted.
    std::vector<Fired> fired;
    // Plays the host: set by a test to change an event's arguments, and null when the host leaves
    // them as they are.
    std::function<void(com::DISPID, control::EventArgs&)> handler;
};

struct ToolCase {
    int16_t tool;
    std::vector<QPoint> clicks;  // polyline tools: clicked, then a double click on the last; others: a drag or a click
    // The spot::Type the finished spot must have.
    int32_t type;
};

}  // namespace

// The tool falls back to browse as soon as the edit mode changes, and one set while in another
// mode does not stick: the ellipse tool is put in browse mode and still reads as browse, and so
// does the selecter in map selecting mode.
TEST_F(SpotToolsTest, DrawToolIsBrowseOutsideEditMode1) {
    com::putProperty(map.get(), lumvix::DrawTool, int16_t{lumvixToolRectangler});
    EXPECT_EQ(com::getProperty(map.get(), lumvix::DrawTool).toInt32(), lumvixToolRectangler);
    com::putProperty(map.get(), lumvix::EditMode, int32_t{lumvixEditBrowse});
    EXPECT_EQ(com::getProperty(map.get(), lumvix::DrawTool).toInt32(), lumvixToolBrowse);
    com::putProperty(map.get(), lumvix::DrawTool, int16_t{lumvixToolEllipser});
    EXPECT_EQ(com::getProperty(map.get(), lumvix::DrawTool).toInt32(), lumvixToolBrowse);
    com::putProperty(map.get(), lumvix::EditMode, int32_t{lumvixEditMapSelecter});
    com::putProperty(map.get(), lumvix::DrawTool, int16_t{lumvixToolSelecter});
    EXPECT_EQ(com::getProperty(map.get(), lumvix::DrawTool).toInt32(), lumvixToolBrowse);
}

TEST_F(SpotToolsTest, EachCreatingToolMakesOneSpotOfItsKind) {
    const std::vector<ToolCase> cases = {
        {lumvixToolRectangler, {{100, 60}, {160, 120}}, lumvixObjectRectangle},
        {lumvixToolEllipser, {{100, 60}, {160, 120}}, lumvixObjectEllipse},
        {lumvixToolLiner, {{100, 60}, {160, 120}}, lumvixObjectPolyline},
        {lumvixToolPolyliner, {{50, 50}, {100, 80}, {150, 60}}, lumvixObjectPolyline},
        {lumvixToolPolygoner, {{50, 50}, {100, 80}, {150, 60}}, lumvixObjectPolygon},
        {lumvixToolRouter, {{50, 50}, {150, 60}}, lumvixObjectRoute},
        {lumvixToolTexter, {{120, 90}}, lumvixObjectText},
        {lumvixToolTextWithoutArrow, {{120, 90}}, lumvixObjectTextWithoutArrow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tool " << c.tool);
        // Both the spots and the record are cleared for each tool, since the checks below expect
        // exactly one spot and one creation event. Deleting comes first so that events it may
        // cause are cleared too.
        com::call(map.get(), lumvix::DeleteSpotAll);
        fired.clear();
        com::putProperty(map.get(), lumvix::DrawTool, c.tool);
        // The router has two points just like the dragged tools, so this is decided by the tool,
        // before the number of points is looked at.
        const bool collecting =
            c.tool == lumvixToolPolyliner || c.tool == lumvixToolPolygoner || c.tool == lumvixToolRouter;
        if (collecting) {
            // Stops before the last point, which belongs to the double click. The moves have no
            // button held, as when a user guides the rubber band from one click to the next.
            for (std::size_t i = 0; i + 1 < c.clicks.size(); ++i) {
                click(c.clicks[i]);
                moveTo(c.clicks[i + 1], Qt::NoButton);
            }
            doubleClick(c.clicks.back());
        } else if (c.clicks.size() == 2) {
            drag(c.clicks[0], c.clicks[1]);
        } else {
            click(c.clicks[0]);
        }
        ASSERT_EQ(ids(lumvix_events::AfterCreateSpotObject).size(), 1u);
        ASSERT_EQ(count(), 1);
        EXPECT_EQ(com::getProperty(spotAt(0).get(), spot::Type).toInt32(), c.type);
        // The rubber band reported its measures while it was drawn (not for texts).
        if (c.type != lumvixObjectText && c.type != lumvixObjectTextWithoutArrow) {
            // At least one of the two measures is enough, as a line and an area need not report
            // the same one.
            EXPECT_FALSE(ids(lumvix_events::CreatingDistance).empty() && ids(lumvix_events::CreatingSurface).empty());
        }
    }
}

TEST_F(SpotToolsTest, AnEmptiedArrayKeepsNothing) {
    // The event's first argument refers to a variant holding the new spots. Clearing that variant
    // is how the host says that none of them is to be kept.
    handler = [](com::DISPID id, control::EventArgs& e) {
        if (id == lumvix_events::AfterCreateSpotObject) com::VariantClear(e.raw(0).pvarVal);
    };
    com::putProperty(map.get(), lumvix::DrawTool, int16_t{lumvixToolRectangler});
    drag({100, 60}, {160, 120});
    EXPECT_EQ(ids(lumvix_events::AfterCreateSpotObject).size(), 1u);
    EXPECT_EQ(count(), 0);
    // A click without a drag makes nothing and asks nothing.
    fired.clear();
    click({100, 60});
    EXPECT_TRUE(ids(lumvix_events::AfterCreateSpotObject).empty());
}

TEST_F(SpotToolsTest, TheCutterReportsAndKeepsItsArea) {
    com::putProperty(map.get(), lumvix::DrawTool, int16_t{lumvixToolCutter});
    // Dragged from the lower right to the upper left on purpose. The event still gives the top
    // left corner and a size: 40, 30, then 140 - 40 = 100 wide and 90 - 30 = 60 high, in pixels.
    // The area is no spot, so the count stays 0.
    drag({140, 90}, {40, 30});
    ASSERT_EQ(ids(lumvix_events::AfterSelectArea).size(), 1u);
    const auto a = last(lumvix_events::AfterSelectArea);
    EXPECT_EQ(std::vector<int32_t>({a[0].toInt32(), a[1].toInt32(), a[2].toInt32(), a[3].toInt32()}),
              std::vector<int32_t>({40, 30, 100, 60}));
    EXPECT_EQ(count(), 0);
}

TEST_F(SpotToolsTest, TheSelecterSelectsAndMovesASpot) {
    auto spot = pointSpotAt({100, 100});
    com::putProperty(map.get(), lumvix::DrawTool, int16_t{lumvixToolSelecter});
    // The spot is not selected beforehand: one drag both selects it and moves it by (30, -20)
    // pixels.
    drag({100, 100}, {130, 80});
    EXPECT_EQ(com::call(map.get(), lumvix::GetSelectedSpotObjectCount).toInt32(), 1);
    EXPECT_EQ(ids(lumvix_events::BeforeModifySpotObject).size(), 1u);
    EXPECT_EQ(ids(lumvix_events::AfterModifySpotObject).size(), 1u);
    const auto [lon, lat] = positionAt({130, 80});
    // Within 60 units, less than a quarter of a second at 256 units to the second. The undo below
    // is compared exactly, because it has to bring back the old values and not move the spot back
    // by pixels.
    EXPECT_NEAR(com::getProperty(spot.get(), spot::Longitude).toInt32(), lon, 60);
    EXPECT_NEAR(com::getProperty(spot.get(), spot::Latitude).toInt32(), lat, 60);
    // The move is one undo step.
    com::call(map.get(), lumvix::EditUndo);
    const auto [lon0, lat0] = positionAt({100, 100});
    EXPECT_EQ(com::getProperty(spot.get(), spot::Longitude).toInt32(), lon0);
    EXPECT_EQ(com::getProperty(spot.get(), spot::Latitude).toInt32(), lat0);

    // A click on the empty map deselects.
    click({250, 180});
    EXPECT_EQ(com::call(map.get(), lumvix::GetSelectedSpotObjectCount).toInt32(), 0);
}

TEST_F(SpotToolsTest, ARightClickSelectsAndAsksForTheHostsMenu) {
    auto spot = pointSpotAt({100, 100});
    press({100, 100}, Qt::RightButton);
    release({100, 100}, Qt::RightButton);
    EXPECT_EQ(com::call(map.get(), lumvix::GetSelectedSpotObjectCount).toInt32(), 1);
    EXPECT_TRUE(ids(lumvix_events::ContextMenu).empty());  // bContainerMenu is off

    com::putProperty(map.get(), lumvix::bContainerMenu, true);
    fired.clear();
    // Only pressed, not released: the event has to come with the press itself.
    press({100, 100}, Qt::RightButton);
    ASSERT_EQ(ids(lumvix_events::ContextMenu).size(), 1u);
    const auto a = last(lumvix_events::ContextMenu);
    EXPECT_EQ(a[0].toInt32(), 100);
    EXPECT_EQ(a[1].toInt32(), 100);
    EXPECT_EQ(a[2].toDispatch().get(), spot.get());
    EXPECT_EQ(a[3].toInt32(), lumvixHitInIcon);
    // An icon has no sides or nodes to number, so the index is -1.
    EXPECT_EQ(a[4].toInt32(), -1);
    fired.clear();
    press({250, 30}, Qt::RightButton);
    ASSERT_EQ(ids(lumvix_events::ContextMenu).size(), 1u);
    // Off any spot the menu is still asked for, with an empty variant in place of the spot.
    EXPECT_EQ(last(lumvix_events::ContextMenu)[2].vt, com::VT_EMPTY);
    EXPECT_EQ(last(lumvix_events::ContextMenu)[3].toInt32(), lumvixHitNone);
}

TEST_F(SpotToolsTest, ADoubleClickOnASpotOpensItUnlessTheHostDid) {
    auto spot = pointSpotAt({100, 100});
    int sheets = 0;
    // Takes the place of the real sheet, so no dialog opens. It changes nothing and answers true,
    // as OK does, which is enough for the modify event expected at the end.
    spots::SpotLayer::setSheetRunnerForTests([&](com::IDispatch* s) {
        ++sheets;
        EXPECT_EQ(s, spot.get());
        return true;
    });
    handler = [](com::DISPID id, control::EventArgs& e) {
        // Emptying the spot argument tells the control that the host has opened the spot itself,
        // so the sheet must not run.
        if (id == lumvix_events::BeforeOpenSpot) com::VariantClear(e.raw(0).pvarVal);
    };
    int32_t lon = 0, lat = 0;
    com::call(map.get(), lumvix::GetCenter, com::Variant::ref(&lon), com::Variant::ref(&lat));
    doubleClick({100, 100});
    EXPECT_EQ(ids(lumvix_events::BeforeOpenSpot).size(), 1u);
    EXPECT_EQ(sheets, 0);
    // The double click was the spot's: the map did not move there.
    int32_t lon2 = 0, lat2 = 0;
    com::call(map.get(), lumvix::GetCenter, com::Variant::ref(&lon2), com::Variant::ref(&lat2));
    EXPECT_EQ(std::make_pair(lon2, lat2), std::make_pair(lon, lat));

    handler = nullptr;
    fired.clear();
    doubleClick({100, 100});
    EXPECT_EQ(sheets, 1);
    EXPECT_EQ(ids(lumvix_events::AfterModifySpotObject).size(), 1u);
}

TEST_F(SpotToolsTest, ZoomToolsChangeOneLevelAtTheClickedPoint) {
    const int32_t level = com::getProperty(map.get(), lumvix::nScale).toInt32();
    // Taken before the click, because the zoom changes which position lies under the pixel.
    // Afterwards that position has to be the centre exactly.
    const auto [lon, lat] = positionAt({60, 40});
    com::putProperty(map.get(), lumvix::DrawTool, int16_t{lumvixToolZoomIn});
    click({60, 40});
    EXPECT_EQ(com::getProperty(map.get(), lumvix::nScale).toInt32(), level + 1);
    int32_t x = 0, y = 0;
    com::call(map.get(), lumvix::GetCenter, com::Variant::ref(&x), com::Variant::ref(&y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(lon, lat));
    com::putProperty(map.get(), lumvix::DrawTool, int16_t{lumvixToolZoomOut});
    click({150, 100});
    EXPECT_EQ(com::getProperty(map.get(), lumvix::nScale).toInt32(), level);
}

TEST_F(SpotToolsTest, TheSelecterDragsAHandleOfABoxAndANodeOfALine) {
    const auto [w, n] = positionAt({100, 60});
    const auto [e, s] = positionAt({160, 120});
    const int32_t handle = com::call(map.get(), lumvix::AddRectangle, w, n, e, s).toInt32();
    auto box = com::call(map.get(), lumvix::GetSpotObjectFromHandle, handle).toDispatch();
    com::putProperty(map.get(), lumvix::DrawTool, int16_t{lumvixToolSelecter});
    // (130, 90) is the middle of the box, well away from its corners, so this selects without
    // taking hold of a handle.
    click({130, 90});  // selects the box
    fired.clear();
    drag({160, 120}, {200, 150});  // its south-east corner
    EXPECT_EQ(ids(lumvix_events::BeforeModifySpotObject).size(), 1u);
    EXPECT_EQ(ids(lumvix_events::AfterModifySpotObject).size(), 1u);
    int32_t west = 0, north = 0, east = 0, south = 0;
    com::call(box.get(), spot::GetWholeRect, com::Variant::ref(&west), com::Variant::ref(&north),
              com::Variant::ref(&east), com::Variant::ref(&south));
    const auto [e2, s2] = positionAt({200, 150});
    // Only the dragged corner follows the mouse; west and north must keep their exact values.
    EXPECT_EQ(std::vector<int32_t>({west, north, east, south}), std::vector<int32_t>({w, n, e2, s2}));
    // One undo step puts the box back.
    com::call(map.get(), lumvix::EditUndo);
    com::call(box.get(), spot::GetWholeRect, com::Variant::ref(&west), com::Variant::ref(&north),
              com::Variant::ref(&east), com::Variant::ref(&south));
    EXPECT_EQ(std::vector<int32_t>({west, north, east, south}), std::vector<int32_t>({w, n, e, s}));

    // A line: select it on a side, then drag its middle node.
    com::call(map.get(), lumvix::DeleteSpotAll);
    com::putProperty(map.get(), lumvix::DrawTool, int16_t{lumvixToolPolyliner});
    click({50, 50});
    click({100, 80});
    doubleClick({150, 60});
    ASSERT_EQ(count(), 1);
    auto line = spotAt(0);
    com::putProperty(map.get(), lumvix::DrawTool, int16_t{lumvixToolSelecter});
    // Halfway between (50, 50) and (100, 80), so on the first side and clear of the nodes.
    click({75, 65});
    drag({100, 80}, {100, 120});
    const com::SafeArray points = com::SafeArray::copyOf(com::call(line.get(), spot::GetObject).parray);
    // The array is flat, longitude then latitude for each node: three nodes give six numbers, and
    // the middle one is at 2 and 3. The click within the closing double click therefore adds the
    // last node once, not twice.
    ASSERT_EQ(points.size(), 6u);
    const auto [x, y] = positionAt({100, 120});
    EXPECT_NEAR(points.at(2).toInt32(), x, 2);
    EXPECT_NEAR(points.at(3).toInt32(), y, 2);
    const auto [x0, y0] = positionAt({50, 50});
    EXPECT_NEAR(points.at(0).toInt32(), x0, 2);
    EXPECT_NEAR(points.at(1).toInt32(), y0, 2);
}

TEST_F(SpotToolsTest, TheHostMayRefuseANewSpotAndEscapeDropsTheGesture) {
    handler = [](com::DISPID id, control::EventArgs& e) {
        // Writes the answer into the event's argument. A refusal here comes before the spot is
        // made, so AfterCreateSpotObject does not follow.
        if (id == lumvix_events::QueryCreateNewSpot) e.set(0, com::Variant(false));
    };
    com::putProperty(map.get(), lumvix::DrawTool, int16_t{lumvixToolEllipser});
    drag({100, 60}, {160, 120});
    EXPECT_EQ(ids(lumvix_events::QueryCreateNewSpot).size(), 1u);
    EXPECT_TRUE(ids(lumvix_events::AfterCreateSpotObject).empty());
    EXPECT_EQ(count(), 0);

    handler = nullptr;
    com::putProperty(map.get(), lumvix::DrawTool, int16_t{lumvixToolPolyliner});
    click({50, 50});
    click({100, 80});
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Had Escape kept the two points, the double click below would finish a line of three and
    // create a spot.
    QApplication::sendEvent(window, &escape);
    doubleClick({150, 60});  // a new line of one point: too short to keep
    EXPECT_TRUE(ids(lumvix_events::AfterCreateSpotObject).empty());
    EXPECT_EQ(count(), 0);
}

TEST_F(SpotToolsTest, ARouteDrawnWithTheRouterIsHandedOnWhenItStays) {
    std::vector<com::IDispatch*> handed;
    // The handler fills a local vector by reference while the control lives on until after the
    // test body, so it is taken off again on the last line.
    static_cast<spots::SpotLayer&>(*mapControl).setRouteMadeHandler([&](com::IDispatch* r) { handed.push_back(r); });
    com::putProperty(map.get(), lumvix::DrawTool, int16_t{lumvixToolRouter});
    click({50, 50});
    doubleClick({150, 60});
    ASSERT_EQ(count(), 1);
    // Compared by pointer: what is handed on is the very object the map keeps, and just once.
    EXPECT_EQ(handed, std::vector<com::IDispatch*>{spotAt(0).get()});
    // Refused by the host: nothing to hand on.
    handler = [](com::DISPID id, control::EventArgs& e) {
        // The route is refused after it was drawn, so handing on has to wait for the host's answer
        // to this event.
        if (id == lumvix_events::AfterCreateSpotObject) com::VariantClear(e.raw(0).pvarVal);
    };
    click({60, 120});
    doubleClick({160, 130});
    EXPECT_EQ(handed.size(), 1u);
    // Other tools hand on nothing.
    handler = nullptr;
    com::putProperty(map.get(), lumvix::DrawTool, int16_t{lumvixToolPolyliner});
    click({60, 120});
    doubleClick({160, 130});
    EXPECT_EQ(handed.size(), 1u);
    static_cast<spots::SpotLayer&>(*mapControl).setRouteMadeHandler(nullptr);
}
