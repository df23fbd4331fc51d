// The application-bar base offscreen over a fake service: the geometry as tables with the fixed
// metrics, the order of the service calls, a refused auto-hide place, the full-screen z-order, the
// taskbar's state, the hit test and sizing rules, the drag between edges, and the slide and the
// hide check driven by the test clock.
#include "desktop/glance/app_bar.h"
#include "fake_app_bar_service.h"

#include "platform/framework/clock.h"
#include "testing/prompt_recorder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace glance;
using glance_testing::FakeAppBarService;
using glance_testing::FakeDesktop;
using glance_testing::text;

QRect edges(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }

class TestBar : public CAppBarDialog {
public:
    explicit TestBar(std::shared_ptr<FakeDesktop> d) : CAppBarDialog(std::make_unique<FakeAppBarService>(d)) {}
    std::vector<std::string> changes;

protected:
    void OnBarStateChange(bool proposed, int32_t edge) override {
        changes.push_back((proposed ? "proposed " : "edge ") + std::to_string(edge));
    }
};

struct Bar {
    std::shared_ptr<FakeDesktop> d = std::make_shared<FakeDesktop>();
    std::unique_ptr<TestBar> bar;
    explicit Bar(AppBarState state = {}, bool animations = false) {
        d->animations = animations;
        bar = std::make_unique<TestBar>(d);
        if (state.dockSize[0] == 0 && state.dockSize[1] == 0)
            state.dockSize[0] = 50, state.dockSize[1] = 30, state.dockSize[2] = 60, state.dockSize[3] = 40;
        bar->SetAppBarState(state);
    }
    TestBar* operator->() { return bar.get(); }
};

AppBarState stateOf(int32_t edge, bool autoHide = false, bool onTop = false) {
    AppBarState s;
    s.edge = edge;
    s.autoHide = autoHide;
    s.alwaysOnTop = onTop;
    return s;
}

TEST(AppBarState, ConstructionAndTheSizeRuleOfAHandedInRecord) {
    Bar b;
    auto fresh = std::make_unique<TestBar>(b.d);
    EXPECT_EQ(fresh->State().edge, ABE_BOTTOM);
    EXPECT_FALSE(fresh->State().autoHide);
    EXPECT_FALSE(fresh->State().alwaysOnTop);
    EXPECT_FALSE(fresh->State().hidden);
    EXPECT_EQ(fresh->State().dockSize[3], 0);
    EXPECT_EQ(fresh->ProposedEdge(), DockNone);
    EXPECT_EQ(fresh->Flags(), 0u);
    EXPECT_FALSE(fresh->AutoHideShown());
    EXPECT_FALSE(fresh->FullScreenAppOpen());

    // A shorter record leaves what lies beyond it; the stored size is the bar's own.
    AppBarState shorter = stateOf(ABE_TOP, true);
    shorter.hidden = 1;
    shorter.size = offsetof(AppBarState, hidden);
    fresh->SetAppBarState(shorter);
    EXPECT_EQ(fresh->State().edge, ABE_TOP);
    EXPECT_TRUE(fresh->State().autoHide);
    EXPECT_FALSE(fresh->State().hidden);
    EXPECT_EQ(fresh->State().size, sizeof(AppBarState));
    // An edge of no known value docks at the top.
    for (int32_t edge : {7, -3, 1000}) {
        fresh->SetAppBarState(stateOf(edge));
        EXPECT_EQ(fresh->State().edge, ABE_TOP) << edge;
        fresh->SetDockEdge(edge);
        EXPECT_EQ(fresh->State().edge, ABE_TOP) << edge;
    }
}

TEST(AppBarGeometry, DockRectanglesPerEdgeOnTheWholeScreenAndAShrunkFreeArea) {
    struct Case {
        QRect free;
        int32_t edge;
        QRect expected;
    } cases[] = {
        {QRect(0, 0, 1024, 768), ABE_LEFT, edges(-2, -2, 52, 770)},
        {QRect(0, 0, 1024, 768), ABE_TOP, edges(-2, -2, 1026, 30)},
        {QRect(0, 0, 1024, 768), ABE_RIGHT, edges(962, -2, 1026, 770)},
        {QRect(0, 0, 1024, 768), ABE_BOTTOM, edges(-2, 728, 1026, 770)},
        {QRect(0, 0, 1024, 768), 7, edges(0, 0, 1024, 768)},
        {edges(0, 24, 1024, 744), ABE_LEFT, edges(-2, 24, 52, 744)},
        {edges(0, 24, 1024, 744), ABE_TOP, edges(-2, 24, 1026, 56)},
        {edges(0, 24, 1000, 744), ABE_RIGHT, edges(936, 24, 1000, 744)},
        {edges(0, 24, 1024, 744), ABE_BOTTOM, edges(-2, 702, 1026, 744)},
    };
    for (const Case& c : cases) {
        Bar b;
        b.d->free = c.free;
        QRect rc;
        b->GetDockRect(c.edge, rc);
        EXPECT_EQ(text(rc), text(c.expected)) << c.edge << " in " << text(c.free);
    }
    // Floating has no docked rectangle; an auto-hide bar does not ask for the free area.
    Bar b(stateOf(ABE_TOP, true));
    b.d->free = edges(0, 24, 1024, 744);
    QRect rc(1, 2, 3, 4);
    b->GetDockRect(DockFloating, rc);
    EXPECT_EQ(rc, QRect(1, 2, 3, 4));
    b->GetDockRect(ABE_TOP, rc);
    EXPECT_EQ(text(rc), text(edges(-2, -2, 1026, 30)));
}

TEST(AppBarGeometry, AutoHidePlacesShownAndHiddenPerEdge) {
    struct Case {
        int32_t edge;
        bool show;
        QPoint at;
    } cases[] = {
        {ABE_LEFT, true, {-2, -2}},    {ABE_LEFT, false, {-51, -2}},   // 3 columns stay: 2 borders + 1
        {ABE_TOP, true, {-2, -2}},     {ABE_TOP, false, {-2, -29}},    // 3 rows stay: 2 borders + 1
        {ABE_RIGHT, true, {962, -2}},  {ABE_RIGHT, false, {1022, -2}},  // 2 columns stay
        {ABE_BOTTOM, true, {-2, 728}}, {ABE_BOTTOM, false, {-2, 766}},  // 2 rows stay
    };
    for (const Case& c : cases) {
        Bar b(stateOf(c.edge, true));
        QRect rc;
        b->GetDockRect(c.edge, rc);
        const QSize size = rc.size();
        ASSERT_TRUE(b->AdjustForAutoHide(c.show, rc)) << c.edge;
        EXPECT_EQ(rc.topLeft(), c.at) << c.edge << (c.show ? " shown" : " hidden");
        EXPECT_EQ(rc.size(), size);
    }
    // On screen: a hidden bottom bar keeps 2 rows, a hidden top bar 3.
    Bar bottom(stateOf(ABE_BOTTOM, true));
    QRect rc;
    bottom->GetDockRect(ABE_BOTTOM, rc);
    bottom->AdjustForAutoHide(false, rc);
    EXPECT_EQ(rc.intersected(QRect(0, 0, 1024, 768)).height(), 2);
    Bar top(stateOf(ABE_TOP, true));
    top->GetDockRect(ABE_TOP, rc);
    top->AdjustForAutoHide(false, rc);
    EXPECT_EQ(rc.intersected(QRect(0, 0, 1024, 768)).height(), 3);
    // Without auto-hide, or not docked: nothing.
    for (const AppBarState& s : {stateOf(ABE_TOP), stateOf(DockFloating, true), stateOf(DockNone, true)}) {
        Bar other(s);
        QRect same(5, 5, 10, 10);
        EXPECT_FALSE(other->AdjustForAutoHide(false, same));
        EXPECT_EQ(same, QRect(5, 5, 10, 10));
    }
}

TEST(AppBarGeometry, TheEdgeUnderThePointer) {
    struct Case {
        uint32_t flags;
        QPoint at;
        bool control;
        int32_t expected;
    } cases[] = {
        // Top and bottom only: the upper half is the top, Ctrl changes nothing.
        {AllowTopBottomEdges, {500, 100}, false, ABE_TOP},
        {AllowTopBottomEdges, {500, 700}, false, ABE_BOTTOM},
        {AllowTopBottomEdges, {5, 383}, false, ABE_TOP},
        {AllowTopBottomEdges, {5, 384}, true, ABE_BOTTOM},
        {AllowTopBottomEdges, {1020, 100}, true, ABE_TOP},
        // With the sides: the diagonals part them.
        {AllowSideEdges | AllowTopBottomEdges, {10, 384}, false, ABE_LEFT},
        {AllowSideEdges | AllowTopBottomEdges, {1000, 400}, false, ABE_RIGHT},
        {AllowSideEdges | AllowTopBottomEdges, {512, 10}, false, ABE_TOP},
        {AllowSideEdges | AllowTopBottomEdges, {100, 700}, false, ABE_BOTTOM},
        {AllowSideEdges, {512, 10}, false, ABE_RIGHT},
        // On a diagonal exactly (4:3 from the centre of 1024 x 768) the side wins; a pixel
        // further from the centre row gives the top or bottom.
        {AllowSideEdges | AllowTopBottomEdges, {0, 0}, false, ABE_LEFT},
        {AllowSideEdges | AllowTopBottomEdges, {1, 0}, false, ABE_TOP},
        {AllowSideEdges | AllowTopBottomEdges, {0, 768}, false, ABE_LEFT},
        {AllowSideEdges | AllowTopBottomEdges, {912, 84}, false, ABE_RIGHT},
        {AllowSideEdges | AllowTopBottomEdges, {912, 83}, false, ABE_TOP},
        {AllowSideEdges | AllowTopBottomEdges, {112, 684}, false, ABE_LEFT},
        {AllowSideEdges | AllowTopBottomEdges, {112, 685}, false, ABE_BOTTOM},
        // Floating: inside the work area less the scroll bars, or by Ctrl.
        {AllowFloat | AllowTopBottomEdges, {500, 300}, false, DockFloating},
        {AllowFloat | AllowTopBottomEdges, {500, 5}, false, ABE_TOP},
        {AllowFloat | AllowTopBottomEdges, {500, 5}, true, DockFloating},
        {AllowFloat, {500, 5}, false, DockFloating},
    };
    for (const Case& c : cases) {
        Bar b;
        b->SetFlags(c.flags);
        EXPECT_EQ(b->CalcProposedEdge(c.at, c.control), c.expected)
            << c.flags << " at " << c.at.x() << "," << c.at.y() << (c.control ? " with Ctrl" : "");
    }
}

TEST(AppBarTaskbar, FollowsTheTaskbarsStateOverMasksBitsAndFlags) {
    struct Case {
        uint32_t flags;
        bool autoHide;
        bool onTop;
        uint32_t mask;
        uint32_t bits;
        bool autoHideAfter;
        bool onTopAfter;
        bool docked;  // the edge applied again
    } cases[] = {
        {FollowTaskbarAutoHide, false, false, 1, 1, true, false, true},
        {FollowTaskbarAutoHide, true, false, 1, 1, true, false, false},
        {FollowTaskbarAutoHide, false, false, 2, 2, false, false, false},
        {0, false, false, 3, 3, false, false, false},
        {FollowTaskbarTopmost, false, true, 2, 2, false, true, true},  // applied again though the same
        {FollowTaskbarTopmost, false, true, 2, 0, false, false, true},
        {FollowTaskbarTopmost | FollowTaskbarAutoHide, true, true, 1, 0, false, true, true},
        {FollowTaskbarTopmost | FollowTaskbarAutoHide, false, false, 3, 3, true, true, true},
    };
    for (const Case& c : cases) {
        Bar b(stateOf(ABE_TOP, c.autoHide, c.onTop));
        b->SetFlags(c.flags);
        b.d->calls.clear();
        b->FollowTaskbarState(c.mask, c.bits);
        EXPECT_EQ(b->State().autoHide != 0, c.autoHideAfter) << c.flags << " " << c.mask << " " << c.bits;
        EXPECT_EQ(b->State().alwaysOnTop != 0, c.onTopAfter) << c.flags << " " << c.mask << " " << c.bits;
        EXPECT_EQ(!b.d->calls.empty() && b.d->calls.back() == "Activate", c.docked)
            << c.flags << " " << c.mask << " " << c.bits;
    }
    // The taskbar's change comes as a notification with the bits that changed.
    Bar b(stateOf(ABE_TOP));
    b->SetFlags(FollowTaskbarAutoHide);
    b.d->taskbar = ABS_AUTOHIDE;
    b->AppBarNotify(AppBarNotification::StateChange);
    EXPECT_TRUE(b->State().autoHide);
    EXPECT_EQ(b->TaskbarState(), ABS_AUTOHIDE);
}

TEST(AppBarDocking, SetDockEdgeCallsTheServiceInItsOrder) {
    Bar b(stateOf(ABE_TOP, true));
    b->SetDockEdge(ABE_TOP);
    EXPECT_EQ(b.d->calls, (std::vector<std::string>{"SetAutoHideBar 1 on", "SetPos 0 empty", "ZOrder normal", "Activate"}));
    EXPECT_EQ(b->GetAutoHideEdge(), ABE_TOP);
    EXPECT_EQ(b->changes, (std::vector<std::string>{"edge 1"}));
    // Hidden: only the strip is on the screen.
    EXPECT_EQ(b->geometry().topLeft(), QPoint(-2, -29));

    b.d->calls.clear();
    b->SetDockEdge(ABE_BOTTOM);
    EXPECT_EQ(b.d->calls, (std::vector<std::string>{"SetAutoHideBar 1 off", "SetAutoHideBar 3 on", "SetPos 0 empty",
                                                     "ZOrder normal", "Activate"}));
    EXPECT_EQ(b->GetAutoHideEdge(), ABE_BOTTOM);

    Bar docked(stateOf(ABE_TOP, false, true));
    docked->SetDockEdge(ABE_TOP);
    EXPECT_EQ(docked.d->calls,
              (std::vector<std::string>{"QueryPos 1", "SetPos 1 -2,-2,1026,30", "ZOrder topmost", "Activate"}));
    EXPECT_EQ(text(docked->geometry()), "-2,-2,1026,30");
    EXPECT_EQ(docked->contentsMargins(), QMargins(4, 4, 4, 4));

    docked.d->calls.clear();
    AppBarState floating = stateOf(DockFloating);
    floating.floatRect = {100, 120, 400, 180};
    floating.dockSize[1] = 30;
    docked->SetAppBarState(floating);
    docked->SetDockEdge(DockFloating);
    EXPECT_EQ(docked.d->calls, (std::vector<std::string>{"SetPos -2 empty", "ZOrder normal", "Activate"}));
    EXPECT_EQ(text(docked->geometry()), "100,120,400,180");
    EXPECT_EQ(docked->contentsMargins(), QMargins(0, 0, 0, 0));

    docked.d->calls.clear();
    docked->SetDockEdge(DockNone);
    EXPECT_EQ(docked.d->calls, (std::vector<std::string>{"Remove", "ZOrder normal", "Activate"}));
}

TEST(AppBarDocking, ARefusedAutoHidePlaceSaysSoAndDocksNormally) {
    torvek_testing::PromptRecorder prompts;
    Bar b(stateOf(ABE_TOP, true));
    b.d->heldElsewhere = {ABE_TOP};
    b->SetDockEdge(ABE_TOP);
    EXPECT_FALSE(b->State().autoHide);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, "Glance");
    EXPECT_EQ(prompts.shown[0].text,
              "この場所には既に隠されたウインドウがあります。\n隠されたウインドウは画面の端に1つずつしか置けません。");
    EXPECT_EQ(b.d->calls,
              (std::vector<std::string>{"SetAutoHideBar 1 on", "QueryPos 1", "SetPos 1 -2,-2,1026,30", "ZOrder normal",
                                        "Activate"}));
    EXPECT_EQ(text(b->geometry()), "-2,-2,1026,30");
}

TEST(AppBarDocking, AFullScreenApplicationPutsAnAlwaysOnTopBarAtTheBottomAndBack) {
    Bar b(stateOf(ABE_TOP, false, true));
    b->SetDockEdge(ABE_TOP);
    EXPECT_EQ(b->CurrentZOrder(), ZOrder::Topmost);
    b->AppBarNotify(AppBarNotification::FullScreenApp, 1);
    EXPECT_TRUE(b->FullScreenAppOpen());
    EXPECT_EQ(b->CurrentZOrder(), ZOrder::Bottom);
    EXPECT_EQ(b.d->calls.at(b.d->calls.size() - 2), "ZOrder bottom");
    b->AppBarNotify(AppBarNotification::FullScreenApp, 0);
    EXPECT_EQ(b->CurrentZOrder(), ZOrder::Topmost);
    // A bar that is not on top stays where it is.
    Bar plain(stateOf(ABE_TOP));
    plain->AppBarNotify(AppBarNotification::FullScreenApp, 1);
    EXPECT_EQ(plain->CurrentZOrder(), ZOrder::Normal);
    // A moved neighbour docks the bar again, unless it auto-hides.
    plain.d->calls.clear();
    plain->AppBarNotify(AppBarNotification::PosChanged);
    EXPECT_EQ(plain.d->calls.back(), "Activate");
    Bar hiding(stateOf(ABE_TOP, true));
    hiding.d->calls.clear();
    hiding->AppBarNotify(AppBarNotification::PosChanged);
    EXPECT_TRUE(hiding.d->calls.empty());
}

TEST(AppBarFrame, HitTestAndSizingRules) {
    Bar b(stateOf(ABE_TOP));
    b->SetDockEdge(ABE_TOP);  // 1028 x 32 with a frame of 4
    struct Case {
        int widthStep, heightStep;
        QPoint at;
        bool primary;
        int expected;
    } cases[] = {
        {0, 0, {100, 10}, false, HTCLIENT},
        {0, 0, {100, 10}, true, HTCAPTION},  // dragged by its client area
        {0, 0, {100, 1}, false, HTBORDER},   // both steps 0: no sizing border
        {0, 0, {100, 30}, false, HTBORDER},
        {0, 0, {1, 1}, false, HTBORDER},
        {0, 10, {100, 30}, false, HTBOTTOM},  // the inner border only
        {0, 10, {100, 1}, false, HTBORDER},
        {0, 10, {1, 10}, false, HTBORDER},
        {10, 0, {100, 30}, false, HTBORDER},  // the top bar sizes by its height step
    };
    for (const Case& c : cases) {
        b->SetSteps(c.widthStep, c.heightStep);
        EXPECT_EQ(b->HitTest(c.at, c.primary), c.expected) << c.widthStep << "/" << c.heightStep << " at "
                                                           << c.at.x() << "," << c.at.y();
    }
    // Floating, the frame's sides answer as they are.
    AppBarState floating = stateOf(DockFloating);
    floating.floatRect = {0, 0, 300, 100};
    Bar f(floating);
    f->SetDockEdge(DockFloating);
    f->setContentsMargins(4, 4, 4, 4);
    EXPECT_EQ(f->HitTest({100, 1}, false), HTTOP);
    EXPECT_EQ(f->HitTest({1, 1}, false), HTTOPLEFT);
    EXPECT_EQ(f->HitTest({298, 98}, false), HTBOTTOMRIGHT);

    // Sizing rounds the client size to the steps and moves the dragged side; a step of 0 leaves it.
    f->setContentsMargins(0, 0, 0, 0);
    f->SetSteps(10, 10);
    EXPECT_EQ(text(f->SizingRect(WMSZ_BOTTOMRIGHT, edges(0, 0, 104, 57))), "0,0,100,60");
    EXPECT_EQ(text(f->SizingRect(WMSZ_LEFT, edges(10, 0, 114, 57))), "14,0,114,57");
    EXPECT_EQ(text(f->SizingRect(WMSZ_TOP, edges(0, 3, 100, 57))), "0,7,100,57");
    f->SetSteps(0, 0);
    EXPECT_EQ(text(f->SizingRect(WMSZ_BOTTOMRIGHT, edges(0, 0, 104, 57))), "0,0,104,57");
}

TEST(AppBarFrame, ADockedBarPaintsItsDouble3DFrame) {
    Bar b(stateOf(ABE_TOP));
    QPalette palette = b->palette();
    palette.setColor(QPalette::Midlight, QColor(1, 2, 3));
    palette.setColor(QPalette::Shadow, QColor(4, 5, 6));
    palette.setColor(QPalette::Light, QColor(7, 8, 9));
    palette.setColor(QPalette::Dark, QColor(10, 11, 12));
    b->setPalette(palette);
    b->SetDockEdge(ABE_TOP);
    QImage image(b->size(), QImage::Format_RGB32);
    b->render(&image);
    const int w = image.width(), h = image.height();
    EXPECT_EQ(image.pixel(5, 0), QColor(1, 2, 3).rgb());
    EXPECT_EQ(image.pixel(0, 5), QColor(1, 2, 3).rgb());
    EXPECT_EQ(image.pixel(w - 1, 5), QColor(4, 5, 6).rgb());
    EXPECT_EQ(image.pixel(5, h - 1), QColor(4, 5, 6).rgb());
    EXPECT_EQ(image.pixel(5, 1), QColor(7, 8, 9).rgb());
    EXPECT_EQ(image.pixel(w - 2, 5), QColor(10, 11, 12).rgb());
    EXPECT_EQ(image.pixel(5, 2), palette.color(QPalette::Window).rgb());
}

TEST(AppBarDrag, TheProposedEdgeFollowsThePointerAndIsTakenAtTheEnd) {
    Bar b(stateOf(ABE_TOP));
    b->SetFlags(AllowTopBottomEdges);
    b->SetDockEdge(ABE_TOP);
    b->changes.clear();
    b->BeginDrag();
    EXPECT_EQ(b->ProposedEdge(), ABE_TOP);
    b->DragTo({500, 700}, true);  // Ctrl does nothing without floating
    EXPECT_EQ(b->ProposedEdge(), ABE_BOTTOM);
    EXPECT_EQ(b->EffectiveEdge(), ABE_BOTTOM);
    EXPECT_EQ(text(b->DragOutline()), "-2,728,1026,770");
    EXPECT_EQ(text(b->geometry()), "-2,-2,1026,30");  // the bar stays until the drag ends
    b->EndDrag();
    EXPECT_EQ(b->State().edge, ABE_BOTTOM);
    EXPECT_EQ(b->ProposedEdge(), DockNone);
    EXPECT_EQ(text(b->geometry()), "-2,728,1026,770");
    EXPECT_EQ(b->changes, (std::vector<std::string>{"proposed 3", "edge 3"}));

    // Floating: the floating rectangle centred under the pointer, kept at the end.
    AppBarState s = stateOf(ABE_TOP);
    s.floatRect = {100, 100, 400, 200};
    Bar f(s);
    f->SetFlags(AllowFloat | AllowTopBottomEdges);
    f->SetDockEdge(ABE_TOP);
    f->BeginDrag();
    f->DragTo({500, 300}, false);
    EXPECT_EQ(f->ProposedEdge(), DockFloating);
    EXPECT_EQ(text(f->DragOutline()), "350,300,650,400");
    f->EndDrag();
    EXPECT_EQ(f->State().edge, DockFloating);
    EXPECT_EQ(f->State().floatRect.left, 350);
    EXPECT_EQ(f->State().floatRect.bottom, 400);
    EXPECT_EQ(text(f->geometry()), "350,300,650,400");
}

TEST(AppBarSlide, RectanglesFollowTheTestClockAndEndExactly) {
    framework::TestClock clock(framework::currentTime(), 5000);
    Bar b({}, true);
    b->setGeometry(QRect(0, 0, 100, 50));
    b->SlideWindow(QRect(200, 100, 300, 50));
    ASSERT_TRUE(b->Sliding());
    EXPECT_EQ(b->geometry(), QRect(0, 0, 100, 50));
    struct Step {
        int advance;
        QRect expected;
    } steps[] = {
        {0, QRect(0, 0, 100, 50)},
        {100, QRect(100, 50, 200, 50)},
        {99, QRect(199, 99, 299, 50)},  // truncated
        {1, QRect(200, 100, 300, 50)},  // 200 ms: exactly at the end
    };
    for (const Step& s : steps) {
        clock.advance(std::chrono::milliseconds(s.advance));
        b->AdvanceSlide();
        EXPECT_EQ(b->geometry(), s.expected) << s.advance;
    }
    EXPECT_FALSE(b->Sliding());
    EXPECT_EQ(CAppBarDialog::SlideStep(QRect(0, 0, 10, 10), QRect(-100, 0, 10, 10), 1).x(), 0);
    EXPECT_EQ(CAppBarDialog::SlideStep(QRect(0, 0, 10, 10), QRect(-100, 0, 10, 10), 3).x(), -1);

    // Without the desktop's animations the bar goes there at once.
    b.d->animations = false;
    b->SlideWindow(QRect(5, 5, 50, 50));
    EXPECT_FALSE(b->Sliding());
    EXPECT_EQ(b->geometry(), QRect(5, 5, 50, 50));
}

TEST(AppBarAutoHide, TheHideCheckAndTheStripThatSlidesTheBarOut) {
    framework::TestClock clock(framework::currentTime(), 100);
    Bar b(stateOf(ABE_TOP, true));
    ASSERT_TRUE(b->Create());
    b->SetDockEdge(ABE_TOP);
    EXPECT_EQ(b->geometry().topLeft(), QPoint(-2, -29));
    EXPECT_FALSE(b->AutoHideShown());
    // The pointer touches the strip: the bar comes out.
    QEnterEvent enter(QPointF(5, 1), QPointF(5, 1), QPointF(5, 1));
    QApplication::sendEvent(b.bar.get(), &enter);
    EXPECT_TRUE(b->AutoHideShown());
    EXPECT_EQ(b->geometry().topLeft(), QPoint(-2, -2));

    b.d->animations = true;
    b->CheckHide({100, 35}, false);  // within twice the double-click area below the bar
    EXPECT_FALSE(b->Sliding());
    b->CheckHide({100, 300}, true);  // the bar itself is active
    EXPECT_FALSE(b->Sliding());
    b->CheckHide({100, 300}, false);
    EXPECT_FALSE(b->AutoHideShown());
    ASSERT_TRUE(b->Sliding());
    clock.advance(std::chrono::milliseconds(100));
    b->AdvanceSlide();
    EXPECT_EQ(b->geometry().top(), -2 + (-27 * 100) / 200);
    clock.advance(std::chrono::milliseconds(100));
    b->AdvanceSlide();
    EXPECT_EQ(b->geometry().topLeft(), QPoint(-2, -29));
    b->Destroy();
    EXPECT_EQ(b.d->calls.at(b.d->calls.size() - 3), "Remove");
}

// The state's hidden flag decides the window's show state at every change of the window's place:
// docking again (which re-stacks it) or a move shows a window the state says is shown, whoever hid
// it, and hides one the state says is hidden.
TEST(AppBarLifecycle, APlaceChangeShowsOrHidesTheWindowByTheHiddenFlag) {
    enum class Change { Dock, Move };
    struct Case {
        int32_t hidden;
        bool shownBefore;
        Change change;
        bool visibleAfter;
    } cases[] = {
        {0, false, Change::Dock, true},  {0, true, Change::Dock, true},  {1, true, Change::Dock, false},
        {1, false, Change::Dock, false}, {0, true, Change::Move, true},  {1, true, Change::Move, false},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.hidden) + (c.shownBefore ? " shown " : " hidden ") +
                                 (c.change == Change::Dock ? "dock" : "move");
        Bar b(stateOf(ABE_TOP));
        ASSERT_TRUE(b->Create());
        b->show();
        AppBarState s = b->State();
        s.hidden = c.hidden;
        b->SetAppBarState(s);
        EXPECT_EQ(b->isVisible(), !c.hidden) << what << ": handing in the state is a change of place too";
        b->setVisible(c.shownBefore);
        if (c.change == Change::Dock) {
            b->SetDockEdge(ABE_BOTTOM);
        } else {
            b->move(b->pos() + QPoint(0, 7));
            QApplication::processEvents();
        }
        EXPECT_EQ(b->isVisible(), c.visibleAfter) << what;
    }
    // Taken out of hiding by its state, as the options and the auto-hide toggle do.
    Bar b(stateOf(ABE_TOP));
    ASSERT_TRUE(b->Create());
    b->show();
    AppBarState s = b->State();
    s.hidden = 1;
    b->SetAppBarState(s);
    ASSERT_FALSE(b->isVisible());
    s.hidden = 0;
    b->SetAppBarState(s);
    EXPECT_TRUE(b->isVisible());
    // A bar being destroyed is not shown again on its way out.
    b->hide();
    b->Destroy();
    EXPECT_FALSE(b->isVisible());
    // Nor one its program has not shown yet: it is left to the program.
    Bar fresh(stateOf(ABE_TOP));
    ASSERT_TRUE(fresh->Create());
    fresh->SetDockEdge(ABE_BOTTOM);
    EXPECT_FALSE(fresh->isVisible());
}

TEST(AppBarLifecycle, CreationRegistersAndFollowsTheTaskbarAndDestructionRemoves) {
    Bar b(stateOf(ABE_TOP));
    b.d->taskbar = ABS_AUTOHIDE | ABS_ALWAYSONTOP;
    auto bar = std::make_unique<TestBar>(b.d);
    bar->SetFlags(FollowTaskbarAutoHide | FollowTaskbarTopmost | AllowTopBottomEdges);
    AppBarState s = stateOf(ABE_TOP);
    s.dockSize[1] = 30;
    bar->SetAppBarState(s);
    b.d->calls.clear();
    ASSERT_TRUE(bar->Create());
    ASSERT_FALSE(b.d->calls.empty());
    EXPECT_EQ(b.d->calls.front(), "Register");
    EXPECT_TRUE(bar->State().autoHide);
    EXPECT_TRUE(bar->State().alwaysOnTop);
    EXPECT_EQ(bar->GetAutoHideEdge(), ABE_TOP);
    b.d->calls.clear();
    bar.reset();
    EXPECT_EQ(b.d->calls, (std::vector<std::string>{"SetAutoHideBar 1 off", "Remove", "ZOrder topmost", "Activate"}));
}

}  // namespace
