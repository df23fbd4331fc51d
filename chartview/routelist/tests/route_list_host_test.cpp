// The route list as the main program's route bar hosts it: created by ProgID from the registered
// module as a child window, Appearance set, members called by dispatch id, events sunk by id; and
// the map control's side of the link handing it the routes the user draws.
#include "chartview/control/route_link.h"
#include "platform/com/control/control_site.h"
#include "route_fixture.h"

#include <QWidget>

using namespace chartview;
using namespace rl_testing;

namespace {

class RouteBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        installCrossMap();
        bar = std::make_unique<QWidget>();
        site = control::ControlSite::create(kRouteListProgId, bar.get(), {.id = 59648, .rect = QRect(0, 0, 1, 1)});
        ASSERT_TRUE(site);
        ASSERT_TRUE(site->dispatch());
        site->onEvent(route_list_events::vRouteCalcDone, [this](control::EventArgs& e) {
            done.push_back(e.value(0).toDispatch());
        });
        site->onEvent(route_list_events::AfterModifySpotObject, [this](control::EventArgs& e) {
            // The route bar's way: the array taken out of the event, VT_EMPTY left behind.
            com::VARIANT& raw = e.raw(0);
            ASSERT_EQ(raw.vt, com::VT_BYREF | com::VT_VARIANT);
            taken = com::Variant();
            std::swap(static_cast<com::VARIANT&>(taken), *raw.pvarVal);
        });
    }
    void TearDown() override {
        site.reset();
        bar.reset();
    }

    std::unique_ptr<QWidget> bar;
    std::unique_ptr<control::ControlSite> site;
    std::vector<com::Ptr<com::IDispatch>> done;
    com::Variant taken;
};

}  // namespace

TEST_F(RouteBarTest, TheRouteBarsControlSearchesARouteHandedOverByTheMapControl) {
    com::IDispatch* routeList = site->dispatch().get();
    ASSERT_NE(site->widget(), nullptr);
    com::putProperty(routeList, route_list::Appearance, int16_t{1});
    EXPECT_EQ(com::getProperty(routeList, route_list::Appearance).toInt32(), 1);
    EXPECT_FALSE(com::call(routeList, route_list::QueryCalcRoute).toBool());

    RouteControlLink link;
    auto route = routeSpot({at(2000, 4100), at(8000, 3900)});
    EXPECT_FALSE(link.handOver(route.get()));  // no route list linked yet
    link.setRouteControl(site->dispatch());
    EXPECT_FALSE(link.handOver(newSpot().get()));  // a point spot is no route
    EXPECT_FALSE(com::call(routeList, route_list::QueryCalcRoute).toBool());
    ASSERT_TRUE(link.handOver(route.get()));
    EXPECT_TRUE(com::sameObject(com::getProperty(routeList, route_list::SpotObject).toDispatch().get(), route.get()));
    EXPECT_TRUE(com::call(routeList, route_list::QueryCalcRoute).toBool());

    ASSERT_EQ(com::call(routeList, route_list::CalcRoute).toInt32(), 0);
    ASSERT_TRUE(runUntil([&] { return !done.empty(); }));
    drainEvents();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(com::sameObject(done[0].get(), route.get()));
    EXPECT_GT(pointsOf(route.get()).size(), 2u);
    ASSERT_EQ(taken.vt, com::VT_ARRAY | com::VT_DISPATCH);
    taken.clear();
}
