// The map control and the route list joined as the main program joins them: both created by
// ProgID from the registered module, the route list handed to the map control as RouteControl,
// and routes drawn with the router tool by scripted mouse events on the map's window.
#include "chartview/chartview_ids.h"
#include "platform/com/control/control_site.h"
#include "platform/com/safearray.h"
#include "route_fixture.h"

#include <QMouseEvent>
#include <QTreeWidget>
#include <QWidget>

#include <memory>
#include <string>

using namespace chartview;
using namespace rl_testing;

namespace {

// Each test starts with a fresh map control of 400 by 300 pixels and a fresh route list of 1 by 1,
// not yet joined: a test links them itself by putting RouteControl. The handlers set up here
// record what the host would see, new spots in `created` and finished searches in `calculated`,
// and `refuseNewSpots` lets a test play a host that turns a new spot down.
class MapRouteLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        installCrossMap();  // before the map control reads the installed maps
        view = std::make_unique<QWidget>();
        view->resize(400, 300);
        mapSite = control::ControlSite::create(kLumvixProgId, view.get(), {.id = 9876, .rect = QRect(0, 0, 400, 300)});
        ASSERT_TRUE(mapSite);
        ASSERT_TRUE(mapSite->widget());
        bar = std::make_unique<QWidget>();
        routeSite = control::ControlSite::create(kRouteListProgId, bar.get(), {.id = 59648, .rect = QRect(0, 0, 1, 1)});
        ASSERT_TRUE(routeSite);
        QCoreApplication::processEvents();  // the windows' creation is told to the controls queued
        // References of the fixture's own beside the sites', so a test can reset a site and still
        // hold the control's object.
        map = mapSite->dispatch();
        routeList = routeSite->dispatch();
        // The argument is a by-reference variant, so clearing what it points at empties the map
        // control's own array. The count goes up before that, so refused spots are counted too.
        mapSite->onEvent(lumvix_events::AfterCreateSpotObject, [this](control::EventArgs& e) {
            ++created;
            if (refuseNewSpots) com::VariantClear(e.raw(0).pvarVal);
        });
        routeSite->onEvent(route_list_events::vRouteCalcDone,
                           [this](control::EventArgs& e) { calculated.push_back(e.value(0).toDispatch()); });
        // Mode, scale and centre decide which pixels the test positions fall on. The centre is the
        // crossing at (5000,4000), with the drawn routes' ends on either side of it; drawRoute
        // checks that they are inside the window.
        com::putProperty(map.get(), lumvix::EditMode, int32_t{lumvixEditNormal});
        com::putProperty(map.get(), lumvix::nRealScale, int32_t{12500});
        ASSERT_TRUE(com::call(map.get(), lumvix::SetCenter, at(5000, 4000).x, at(5000, 4000).y).toBool());
        com::putProperty(map.get(), lumvix::DrawTool, int16_t{lumvixToolRouter});
    }
    // Queued events run while both controls still exist. Then each site goes before the widget it
    // was created in, because a Qt parent deletes its child widgets when it is destroyed.
    void TearDown() override {
        drainEvents();
        routeSite.reset();
        mapSite.reset();
        bar.reset();
        view.reset();
    }

    // The map window's pixel of a position of the cross map.
    QPoint pixelOf(const CTKPoint256& p) {
        // The call converts in place: x and y go in by reference as map coordinates and hold
        // window pixels afterwards.
        com::Variant x(p.x), y(p.y);
        com::call(map.get(), lumvix::ExchangeCoordinate, com::Variant::byRef(com::VT_VARIANT, &x),
                  com::Variant::byRef(com::VT_VARIANT, &y));
        return QPoint(x.toInt32(), y.toInt32());
    }
    // `held` is the button state after the event, as Qt reports it: the left button for a press,
    // none for a release. A move has no button of its own. sendEvent delivers directly, so the
    // control has handled the event on return.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QWidget* w = mapSite->widget();
        QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    void click(QPoint at) {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    // The router's gesture: a click at the start, a double click at the end.
    void drawRoute(const CTKPoint256& from, const CTKPoint256& to) {
        // A position outside the window would never reach the tool as meant, so both ends are
        // checked first. A failed ASSERT leaves only this helper; the calling test goes on.
        const QPoint a = pixelOf(from), b = pixelOf(to);
        ASSERT_TRUE(mapSite->widget()->rect().contains(a)) << a.x() << "," << a.y();
        ASSERT_TRUE(mapSite->widget()->rect().contains(b)) << b.x() << "," << b.y();
        click(a);
        mouse(QEvent::MouseMove, (a + b) / 2, Qt::NoButton);
        click(b);
        // Qt reports a double click as press, release, double click, release. The second press
        // arrives as the double click event itself, so the whole click on b has to come before it.
        mouse(QEvent::MouseButtonDblClick, b, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, b, Qt::NoButton);
    }
    int32_t spotCount() { return com::call(map.get(), lumvix::GetSpotObjectCount).toInt32(); }
    // The last element of the map's array, null when the answer is not an array of objects. The
    // index starts from the array's own lower bound: with bound 0 and two spots it is 0 + 2 - 1 =
    // 1.
    com::Ptr<com::IDispatch> lastSpot() {
        com::Variant all = com::call(map.get(), lumvix::GetSpotObject);
        if (all.vt != (com::VT_ARRAY | com::VT_DISPATCH)) return nullptr;
        const com::SafeArray a = com::SafeArray::copyOf(all.parray);
        return a.at(a.lowerBound() + static_cast<int32_t>(a.size()) - 1).toDispatch();
    }
    com::Ptr<com::IDispatch> shownRoute() { return com::getProperty(routeList.get(), route_list::SpotObject).toDispatch(); }
    // -1 means there is no window or no tree in it, which keeps that case apart from an empty
    // list's 0.
    int listRows() {
        auto* list = routeSite->widget() ? routeSite->widget()->findChild<QTreeWidget*>() : nullptr;
        return list ? list->topLevelItemCount() : -1;
    }

    // Members are destroyed in reverse order: the object references first, then the sites, then
    // the widgets the sites were created in.
    std::unique_ptr<QWidget> view, bar;
    std::unique_ptr<control::ControlSite> mapSite, routeSite;
    com::Ptr<com::IDispatch> map, routeList;
    int created = 0;
    bool refuseNewSpots = false;
    std::vector<com::Ptr<com::IDispatch>> calculated;
};

}  // namespace

TEST_F(MapRouteLinkTest, ARouteDrawnOnTheMapIsShownAndSearchedByTheLinkedRouteList) {
    EXPECT_FALSE(com::getProperty(map.get(), lumvix::RouteControl).toDispatch());
    com::putProperty(map.get(), lumvix::RouteControl, routeList);
    // sameObject compares COM identity; two interface pointers to one object need not be equal as
    // addresses.
    EXPECT_TRUE(com::sameObject(com::getProperty(map.get(), lumvix::RouteControl).toDispatch().get(), routeList.get()));

    drawRoute(at(3000, 4000), at(7000, 4000));
    ASSERT_EQ(created, 1);
    ASSERT_EQ(spotCount(), 1);
    const com::Ptr<com::IDispatch> route = lastSpot();
    ASSERT_TRUE(route);
    EXPECT_EQ(com::getProperty(route.get(), spot::Type).toInt32(), lumvixObjectRoute);
    ASSERT_TRUE(shownRoute());
    EXPECT_TRUE(com::sameObject(shownRoute().get(), route.get()));
    EXPECT_EQ(listRows(), 2);  // the route's two nodes
    EXPECT_TRUE(com::call(routeList.get(), route_list::QueryCalcRoute).toBool());

    // 0 says only that the search has started. The result comes back as a queued call, so the test
    // has to run the event loop to receive it.
    ASSERT_EQ(com::call(routeList.get(), route_list::CalcRoute).toInt32(), 0);
    ASSERT_TRUE(runUntil([&] { return !calculated.empty(); }));
    // Runs whatever is still queued before counting, so a second completion for the same search
    // would show up.
    drainEvents();
    ASSERT_EQ(calculated.size(), 1u);
    EXPECT_TRUE(com::sameObject(calculated[0].get(), route.get()));
    // The spot was drawn with two points; more than two in the same object means the searched
    // route was written into it.
    EXPECT_GT(pointsOf(route.get()).size(), 2u);  // the searched road points

    // The next route drawn takes its place in the list; the first stays on the map.
    drawRoute(at(5000, 2000), at(5000, 6000));
    ASSERT_EQ(spotCount(), 2);
    EXPECT_TRUE(com::sameObject(shownRoute().get(), lastSpot().get()));
    EXPECT_FALSE(com::sameObject(shownRoute().get(), route.get()));
}

// The drawing gesture is the same throughout; the spot count shows whether a spot was made and the
// shown route whether it was handed over.
TEST_F(MapRouteLinkTest, WithoutARouteListOrWhenTheHostRefusesTheRouteNothingIsHandedOver) {
    // Never linked.
    drawRoute(at(3000, 4000), at(7000, 4000));
    EXPECT_EQ(spotCount(), 1);
    EXPECT_FALSE(shownRoute());

    // Linked, then dropped again by each form of nothing a host passes.
    for (const com::Variant& nothing :
         {com::Variant(static_cast<com::IDispatch*>(nullptr)), com::Variant(), com::Variant::null()}) {
        // Linked again on every turn, so each form of nothing has a link to clear.
        com::putProperty(map.get(), lumvix::RouteControl, routeList);
        com::putProperty(map.get(), lumvix::RouteControl, nothing);
        EXPECT_FALSE(com::getProperty(map.get(), lumvix::RouteControl).toDispatch());
    }
    drawRoute(at(3000, 4100), at(7000, 4100));
    EXPECT_EQ(spotCount(), 2);
    EXPECT_FALSE(shownRoute());

    // Linked, but the host's AfterCreateSpotObject handler empties the array: no spot, no hand-over.
    com::putProperty(map.get(), lumvix::RouteControl, routeList);
    refuseNewSpots = true;
    const int before = created;
    drawRoute(at(3000, 3900), at(7000, 3900));
    // The event still fires for the refused route, while the map's count stays at 2.
    EXPECT_EQ(created, before + 1);
    EXPECT_EQ(spotCount(), 2);
    EXPECT_FALSE(shownRoute());
    // 0 and not -1: the list's window is there and holds no rows.
    EXPECT_EQ(listRows(), 0);

    // Other creating tools hand nothing over.
    refuseNewSpots = false;
    // The link is still in place and the gesture unchanged, so only the tool explains why nothing
    // is handed over.
    com::putProperty(map.get(), lumvix::DrawTool, int16_t{lumvixToolPolyliner});
    drawRoute(at(3000, 3900), at(7000, 3900));
    EXPECT_EQ(spotCount(), 3);
    EXPECT_FALSE(shownRoute());
}

TEST_F(MapRouteLinkTest, ARouteListClosedByItsHostTakesNothingAndBreaksNothing) {
    com::putProperty(map.get(), lumvix::RouteControl, routeList);
    routeSite.reset();  // the route bar went away first; the map control still holds the control
    drawRoute(at(3000, 4000), at(7000, 4000));
    // The hand-over to a closed route list must not cost the map its own new spot.
    EXPECT_EQ(spotCount(), 1);
    com::putProperty(map.get(), lumvix::RouteControl, com::Variant());
    EXPECT_FALSE(com::getProperty(map.get(), lumvix::RouteControl).toDispatch());
}

// A put that fails must leave the earlier link as it was, so the link is checked after every
// refused value and used once more at the end.
TEST_F(MapRouteLinkTest, APutOfAnythingButARouteListIsRefusedAndKeepsTheLink) {
    com::putProperty(map.get(), lumvix::RouteControl, routeList);
    QWidget other;
    auto otherMap = control::ControlSite::create(kLumvixProgId, &other, {.id = 1, .rect = QRect(0, 0, 10, 10)});
    struct Case {
        const char* what;
        com::Variant value;
        com::HRESULT expected;
    };
    // Objects of the wrong kind and values that are no objects get different error codes. The
    // number is the id the fixture gives the route list's site, and it is no substitute for the
    // object.
    const Case cases[] = {
        {"a spot object", com::Variant(newSpot()), com::CTL_E_INVALIDPROPERTYVALUE},
        {"a map control", com::Variant(otherMap->dispatch()), com::CTL_E_INVALIDPROPERTYVALUE},
        {"a number", com::Variant(int32_t{59648}), com::DISP_E_TYPEMISMATCH},
        {"a text", com::Variant(std::string("CARTIX32.RouteListCtrl.1")), com::DISP_E_TYPEMISMATCH},
    };
    for (const Case& c : cases) {
        // A failed put arrives as an exception, so reaching the next statement after it means the
        // value was taken.
        try {
            com::putProperty(map.get(), lumvix::RouteControl, c.value);
            ADD_FAILURE() << c.what << " was taken";
        } catch (const com::DispatchException& e) {
            EXPECT_EQ(e.scode(), c.expected) << c.what;
            EXPECT_NE(e.description().find("route list"), std::string::npos) << c.what << ": " << e.description();
        }
        EXPECT_TRUE(com::sameObject(com::getProperty(map.get(), lumvix::RouteControl).toDispatch().get(),
                                    routeList.get()))
            << c.what;
    }
    // Shows that the kept link still works and is not merely reported by the property.
    drawRoute(at(3000, 4000), at(7000, 4000));
    EXPECT_TRUE(com::sameObject(shownRoute().get(), lastSpot().get()));
}
