// The route edit page inside the page manager with the real point list control, the point wizard
// behind "追加" and the route-point overlay: "次へ >" only for a route, a point added through the
// map page, a point deleted, moves up and down, and a reorder by dragging that the conditions page
// receives.
#include "navpilot/pages/route/route_edit_page.h"

#include "navpilot/core/route_point_bags.h"
#include "navpilot/pages/route/route_edit_state.h"
#include "navpilot/pages/route/route_pages.h"
#include "navpilot/pages/route/route_page_template.h"
#include "navpilot/pages/route/tests/route_test_pages.h"
#include "navpilot/pages/testing/page_frame.h"
#include "navpilot/shell/map/spot_overlay.h"
#include "platform/com/control/control_site.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using navpilot::CPageTransitionData;
using navpilot::RouteEditState;
using navpilot_test::PageFrame;

// The page the edit comes from; it marks itself so that ReturnToMark from a page the test opens
// itself has a place to land.
class StartPage : public navpilot::CPageView {
public:
    explicit StartPage(QObject* owner)
        : CPageView("ROUTE0", navpilot::PageTemplate{40, 30, {{1, navpilot::PageItemKind::Static, "x", 0, 0, 10, 10}}},
                    owner) {}
};

// The conditions page as the test sees it: the points of the edited list when it was entered.
class RecordingConditions : public navpilot_test::PlainRoutePage {
public:
    RecordingConditions(PageFrame& frame, RouteEditState& state)
        : PlainRoutePage(frame, state, "ROUTE3"), state_(state) {}
    bool OnEnterPage(navpilot::CPageTransitionData* incoming) override {
        entered = navpilot_test::editedPoints(state_);
        return PlainRoutePage::OnEnterPage(incoming);
    }
    std::vector<std::string> entered;

private:
    RouteEditState& state_;
};

int32_t countOf(com::IUnknown* list) {
    auto items = com::Ptr<com::IUnknown>(list).query<corebag::IObjectCollection>();
    int32_t n = -1;
    if (items) items->get_Count(&n);
    return n;
}

class RouteEditPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(frame.mapReady);
        frame.mapPane.AddOverlay(&pointsOverlay);
        frame.system.routePointOverlay = &pointsOverlay;
        auto* site = &frame.site;
        ASSERT_TRUE(frame.manager->RegisterPage(new StartPage(&frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CRoute4(site, &state, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CRoute1(site, &state, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(new navpilot::CRoute12(site, &state, &frame)));
        ASSERT_TRUE(frame.manager->RegisterPage(conditions = new RecordingConditions(frame, state)));
        frame.pane.show();
        frame.manager->GoTo("ROUTE0", nullptr);
        pump();
    }
    void TearDown() override { EXPECT_TRUE(frame.boxes.empty()) << frame.boxes.front(); }

    void pump() {
        frame.Pump();
        QCoreApplication::processEvents();
    }
    // An edit of the named points (each at longitude 1000 × its place) on the edit page.
    void edit(const std::vector<const char*>& names) {
        ASSERT_TRUE(state.Begin(nullptr));
        int32_t x = 0;
        for (const char* name : names)
            ASSERT_EQ(state.points->AddTail(navpilot::CreateNodeBag(name, {x += 1000, 500}, false).get()), com::S_OK);
        frame.Current()->GoToPage("ROUTE4", CPageTransitionData{});
        pump();
        ASSERT_EQ(frame.CurrentId(), "ROUTE4");
    }
    QAbstractButton* button(int32_t id) const { return qobject_cast<QAbstractButton*>(frame.Current()->GetItem(id)); }
    void click(int32_t id) {
        QAbstractButton* b = button(id);
        ASSERT_NE(b, nullptr) << id << " on " << frame.CurrentId();
        b->click();
        pump();
    }
    QTreeWidget* list() const {
        control::ControlSite* site = frame.Current()->GetControlSite(navpilot::kRoutePointListId);
        return site ? qobject_cast<QTreeWidget*>(site->widget()) : nullptr;
    }
    QPoint rowCentre(int row) const { return list()->visualItemRect(list()->topLevelItem(row)).center(); }
    void select(int row) {
        list()->scrollToItem(list()->topLevelItem(row));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(row));
        pump();
        ASSERT_EQ(list()->currentItem(), list()->topLevelItem(row));
    }
    void mouse(QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
        QWidget* viewport = list()->viewport();
        QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const std::string& point : navpilot_test::editedPoints(state)) out.push_back(point.substr(0, point.find('@')));
        return out;
    }

    // Declared before the frame, whose map pane lets go of it.
    navpilot::CSpotOverlay pointsOverlay;
    PageFrame frame;
    RouteEditState state;
    RecordingConditions* conditions = nullptr;
};

TEST_F(RouteEditPage, APointAddedOnTheMapComesBackAtTheEndAndEnablesNext) {
    edit({"出発地"});
    EXPECT_FALSE(button(navpilot::kRouteNextId)->isEnabled());
    EXPECT_EQ(countOf(pointsOverlay.GetCollection()), 1);
    click(navpilot::kAddPointButtonId);
    ASSERT_EQ(frame.CurrentId(), "ROUTE1");
    EXPECT_EQ(frame.Current()->GetItemText(navpilot::kRouteTitleId), "地点の設定");
    frame.Current()->SetRadioSelection(1028, 2);  // "地図で直接選ぶ"
    click(navpilot::kRouteNextId);
    ASSERT_EQ(frame.CurrentId(), "ROUTE12");
    frame.mapPane.MoveTo(navpilot::CNaviPoint{7000, 800});
    click(navpilot::kRouteNextId);
    ASSERT_EQ(frame.CurrentId(), "ROUTE4");
    const auto points = navpilot_test::editedPoints(state);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], "出発地@1000,500");
    EXPECT_EQ(points[1].substr(points[1].find('@')), "@7000,800");
    EXPECT_EQ(list()->topLevelItemCount(), 3);  // two points and the end row
    EXPECT_TRUE(button(navpilot::kRouteNextId)->isEnabled());
    EXPECT_EQ(countOf(pointsOverlay.GetCollection()), 2);
    EXPECT_EQ(state.phase, navpilot::kPhaseFurtherPoint);
}

TEST_F(RouteEditPage, DeletingTheSecondOfTwoPointsDisablesNextAndRemovesItsMark) {
    edit({"出発地", "目的地"});
    EXPECT_TRUE(button(navpilot::kRouteNextId)->isEnabled());
    EXPECT_EQ(countOf(pointsOverlay.GetCollection()), 2);
    // Nothing selected: nothing goes.
    click(navpilot::kDeletePointButtonId);
    EXPECT_EQ(names(), (std::vector<std::string>{"出発地", "目的地"}));
    select(1);
    click(navpilot::kDeletePointButtonId);
    EXPECT_EQ(names(), (std::vector<std::string>{"出発地"}));
    EXPECT_FALSE(button(navpilot::kRouteNextId)->isEnabled());
    EXPECT_EQ(countOf(pointsOverlay.GetCollection()), 1);
    EXPECT_EQ(pointsOverlay.GetCollection(), static_cast<com::IUnknown*>(state.points.get()));
}

TEST_F(RouteEditPage, UpAndDownMoveTheSelectedPoint) {
    struct Case {
        const char* what;
        int selected;  // -1: none
        int32_t button;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"up, nothing selected", -1, navpilot::kPointUpButtonId, {"A", "B", "C"}},
        {"down, nothing selected", -1, navpilot::kPointDownButtonId, {"A", "B", "C"}},
        {"up, the first", 0, navpilot::kPointUpButtonId, {"A", "B", "C"}},
        {"down, the last", 2, navpilot::kPointDownButtonId, {"A", "B", "C"}},
        {"up, the second", 1, navpilot::kPointUpButtonId, {"B", "A", "C"}},
        {"down, the second", 1, navpilot::kPointDownButtonId, {"A", "C", "B"}},
        {"up, the last", 2, navpilot::kPointUpButtonId, {"A", "C", "B"}},
        // The end row is no point: the control refuses to move it, and the page stays as it was.
        {"up, the end row", 3, navpilot::kPointUpButtonId, {"A", "B", "C"}},
        {"down, the end row", 3, navpilot::kPointDownButtonId, {"A", "B", "C"}},
        {"delete, the end row", 3, navpilot::kDeletePointButtonId, {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        edit({"A", "B", "C"});
        if (c.selected >= 0) select(c.selected);
        click(c.button);
        EXPECT_EQ(frame.CurrentId(), "ROUTE4");
        EXPECT_EQ(names(), c.after);
        EXPECT_TRUE(button(navpilot::kRouteNextId)->isEnabled());
        frame.Current()->GoBack();
        pump();
        ASSERT_EQ(frame.CurrentId(), "ROUTE0");
    }
}

TEST_F(RouteEditPage, AReorderByDraggingReachesTheConditions) {
    edit({"A", "B", "C"});
    // C dragged onto A's row goes before it.
    const QPoint from = rowCentre(2), to = rowCentre(0);
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, from - QPoint(0, 12), Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    pump();
    click(navpilot::kRouteNextId);
    ASSERT_EQ(frame.CurrentId(), "ROUTE3");
    ASSERT_EQ(conditions->entered.size(), 3u);
    EXPECT_EQ(names(), (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_EQ(conditions->entered[0], "C@3000,500");
    // Back on the edit page the list is the reordered one, and the page is the mark again.
    frame.Current()->GoBack();
    pump();
    ASSERT_EQ(frame.CurrentId(), "ROUTE4");
    EXPECT_EQ(names(), (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_EQ(list()->topLevelItem(0)->text(0).toStdString(), "C");
}

}  // namespace
