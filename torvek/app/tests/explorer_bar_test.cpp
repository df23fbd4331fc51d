/*
 * Checks a dockable side bar inside a real main window: dragging its splitter, placing and
 * painting its parts, closing it, and the sizes it answers to layout requests. The fixture builds
 * the window, makeBar docks a bar and runs the event loop so that geometry is settled, and mouse()
 * feeds made-up events to the bar's client widget. Sizes carry over from one drag or request to
 * the next within a test, so the order of steps matters.
 */
#include "torvek/app/bars/explorer_bar.h"

#include "app_testing.h"

#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using torvek::CExplorerBar;

class ExplorerBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is constructed, so this call
        // comes first.
        torvek_testing::app();
        window = std::make_unique<QMainWindow>();
        auto* centre = new QWidget(window.get());
        centre->setAutoFillBackground(true);
        centre->setPalette(QPalette(QColor(0, 0, 200)));
        window->setCentralWidget(centre);
        window->resize(640, 400);
    }
    // Uses EXPECT rather than ASSERT because gtest's fatal assertions need a function returning
    // void. Showing the window and processing events makes the dock layout assign the real sizes
    // the tests read. A second call docks another bar in the same window and points `child` at the
    // newer widget.
    CExplorerBar* makeBar(Qt::DockWidgetArea side, int width) {
        auto* bar = new CExplorerBar();
        EXPECT_TRUE(bar->Create(window.get(), side, width, 70, 59405, true));
        bar->SetCaption("データベース");
        child = new QWidget();
        // A plain child widget does not paint its palette colour by itself; the picture test needs
        // this fill to find the red.
        child->setAutoFillBackground(true);
        child->setPalette(QPalette(QColor(220, 30, 30)));
        bar->SetChild(child);
        window->show();
        QApplication::processEvents();
        return bar;
    }
    QWidget* client(CExplorerBar* bar) { return bar->widget(); }
    // Delivers the event synchronously and straight to `w`, so `at` may lie far outside the
    // widget, as in a drag to x = -300. Following Qt's convention, a move names no button but
    // reports the left one held, and a release reports none held.
    void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : button,
                          held, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }

    std::unique_ptr<QMainWindow> window;
    QWidget* child = nullptr;
};

TEST_F(ExplorerBarTest, SplitterStopsFifteenPixelsFromBothLimits) {
    CExplorerBar* bar = makeBar(Qt::LeftDockWidgetArea, 200);
    QWidget* c = client(bar);
    ASSERT_EQ(c->width(), 200);
    // Two pixels inside the right edge: x = 198, within the five-pixel splitter strip 195 to 199.
    // The miss tested below is at x = 194, just left of it.
    const int pressX = c->width() - 2;
    EXPECT_EQ(bar->HitTest(QPoint(pressX, 100)), torvek::kHitRightEdge);
    EXPECT_EQ(bar->HitTest(QPoint(c->width() - 6, 100)), 0);

    // Left: the bar keeps 15 pixels.
    mouse(c, QEvent::MouseButtonPress, QPoint(pressX, 100));
    ASSERT_TRUE(bar->IsTracking());
    EXPECT_EQ(bar->TrackingRect(), QRect(195, 0, 5, c->height()));
    mouse(c, QEvent::MouseMove, QPoint(-300, 100));
    mouse(c, QEvent::MouseButtonRelease, QPoint(-300, 100));
    EXPECT_FALSE(bar->IsTracking());
    // The pointer is held at x = 15 and the two pixels between press and edge are kept: 200 + 15 -
    // 198 = 17.
    EXPECT_EQ(bar->BarSize().width(), 200 + 15 - pressX);
    EXPECT_EQ(bar->DockedSize(), bar->BarSize());
    // The drag changes the bar's own size at once; the client widget is only compared after the
    // layout has had its turn.
    QApplication::processEvents();
    EXPECT_EQ(c->width(), bar->BarSize().width());

    // Right: the splitter stops 15 pixels before the other side's dock area (the central widget's
    // right edge while that area is empty).
    const int width = c->width();
    const int press = width - 1;
    // QRect::right() is the last pixel inside, hence the + 1. The result is in client coordinates,
    // like the mouse positions and the tracking range.
    const int limit = c->mapFrom(window.get(), QPoint(window->centralWidget()->geometry().right() + 1, 0)).x() - 15;
    mouse(c, QEvent::MouseButtonPress, QPoint(press, 50));
    ASSERT_TRUE(bar->IsTracking());
    EXPECT_EQ(bar->TrackingRange().left(), 15);
    EXPECT_EQ(bar->TrackingRange().right(), limit);
    mouse(c, QEvent::MouseMove, QPoint(5000, 50));
    mouse(c, QEvent::MouseButtonRelease, QPoint(5000, 50));
    EXPECT_EQ(bar->BarSize().width(), width + limit - press);
}

TEST_F(ExplorerBarTest, CancelModeAppliesTheDragSoFarAndALostCaptureDoesNot) {
    CExplorerBar* bar = makeBar(Qt::LeftDockWidgetArea, 200);
    QWidget* c = client(bar);
    mouse(c, QEvent::MouseButtonPress, QPoint(198, 100));
    mouse(c, QEvent::MouseMove, QPoint(238, 100));
    // During a drag the tracking strip starts two pixels left of the pointer; at the press it was
    // the resting strip at the edge.
    EXPECT_EQ(bar->TrackingRect().left(), 238 - 2);
    bar->CancelMode();
    EXPECT_FALSE(bar->IsTracking());
    // The pointer moved 238 - 198 = 40 pixels, so 200 becomes 240.
    EXPECT_EQ(bar->BarSize().width(), 240);

    // The next press at x = 238 hits the splitter only once the client really is 240 wide.
    QApplication::processEvents();
    ASSERT_EQ(c->width(), 240);

    // Tracking without the capture stops and changes nothing.
    mouse(c, QEvent::MouseButtonPress, QPoint(238, 100));
    ASSERT_TRUE(bar->IsTracking());
    // Drops the mouse grab behind the bar's back. The next move must end tracking; had it counted
    // as a drag, the width would become 240 + 100 - 238 = 102.
    c->releaseMouse();
    mouse(c, QEvent::MouseMove, QPoint(100, 100));
    EXPECT_FALSE(bar->IsTracking());
    EXPECT_EQ(bar->BarSize().width(), 240);
}

TEST_F(ExplorerBarTest, CaptionCloseButtonAndChildAreas) {
    struct Case {
        Qt::DockWidgetArea side;
        int hit;
        QRect caption, close, child;
    };
    // Client 200 x h; the inside rectangle leaves 4 pixels on the splitter's side.
    CExplorerBar* left = makeBar(Qt::LeftDockWidgetArea, 200);
    const int h = client(left)->height();
    // The right-hand case is the left one shifted by the 4-pixel splitter strip. On the left the
    // caption ends at 196, the close button at 192 and the child at 194; the child starts below
    // the 23-pixel caption and stops 2 pixels above the bottom.
    const Case cases[] = {
        {Qt::LeftDockWidgetArea, torvek::kHitRightEdge, QRect(0, 0, 196, 23), QRect(177, 4, 15, 15),
         QRect(1, 23, 193, h - 25)},
        {Qt::RightDockWidgetArea, torvek::kHitLeftEdge, QRect(4, 0, 196, 23), QRect(181, 4, 15, 15),
         QRect(5, 23, 193, h - 25)},
    };
    for (const Case& c : cases) {
        CExplorerBar* bar = c.side == Qt::LeftDockWidgetArea ? left : makeBar(c.side, 200);
        SCOPED_TRACE(c.side);
        // The expected child rectangles use `h`, measured before the right bar existed, so both
        // clients must have that height.
        ASSERT_EQ(client(bar)->height(), h);
        EXPECT_EQ(bar->CaptionRect(), c.caption);
        EXPECT_EQ(bar->CloseButtonRect(), c.close);
        EXPECT_EQ(bar->ChildRect(), c.child);
        EXPECT_EQ(bar->CloseButton()->geometry(), c.close);
        EXPECT_EQ(bar->Child()->geometry(), c.child);
        const QPoint strip = c.side == Qt::LeftDockWidgetArea ? QPoint(197, 50) : QPoint(2, 50);
        EXPECT_EQ(bar->HitTest(strip), c.hit);
    }
}

TEST_F(ExplorerBarTest, PictureShowsCaptionTextAndChild) {
    CExplorerBar* bar = makeBar(Qt::LeftDockWidgetArea, 200);
    EXPECT_EQ(bar->Caption(), "データベース");
    EXPECT_EQ(client(bar)->font().family(), "MS UI Gothic");
    EXPECT_EQ(client(bar)->font().pointSize(), 9);
    const QImage shot = client(bar)->grab().toImage();
    // The child's colour fills the child area.
    EXPECT_EQ(shot.pixelColor(bar->ChildRect().center()), QColor(220, 30, 30));
    // The caption holds text darker than its ground, left of the close button.
    const QColor ground = client(bar)->palette().color(QPalette::Button);
    // Counts pixels clearly darker than the ground instead of comparing glyphs, so the check does
    // not hang on exact font rendering. The columns stop at 169, short of the close button at 177.
    int dark = 0;
    for (int x = 12; x < 170; ++x) {
        for (int y = 5; y < 18; ++y) {
            if (shot.pixelColor(x, y).lightness() < ground.lightness() - 60) ++dark;
        }
    }
    EXPECT_GT(dark, 10);
    // Beyond the caption and the child, the 3D face colour.
    EXPECT_EQ(shot.pixelColor(198, 100), ground);
}

TEST_F(ExplorerBarTest, CloseButtonHidesTheBar) {
    CExplorerBar* bar = makeBar(Qt::LeftDockWidgetArea, 200);
    ASSERT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->CloseButton()->property("commandId").toUInt(), torvek::kCmdCloseBar);
    // No event loop run follows, so the bar must already be hidden when the click returns.
    QTest::mouseClick(bar->CloseButton(), Qt::LeftButton);
    EXPECT_TRUE(bar->isHidden());
}

TEST_F(ExplorerBarTest, DynamicLayoutKeepsTheDockedLength) {
    using namespace torvek;
    CExplorerBar* bar = makeBar(Qt::LeftDockWidgetArea, 200);
    struct Step {
        int length;
        unsigned mode;
        QSize answer;
        QSize docked;
    };
    // The steps run on one bar and build on each other. Stretching answers 32767 along one axis
    // without storing it; a length of 260 replaces the width, and 90 with LM_LENGTHY the height.
    // Both also become the docked size, as the last step confirms.
    const Step steps[] = {
        {0, LM_VERTDOCK, QSize(200, 70), QSize(200, 70)},
        {0, LM_VERTDOCK | LM_STRETCH, QSize(200, 32767), QSize(200, 70)},
        {0, LM_HORZDOCK | LM_STRETCH | LM_HORZ, QSize(32767, 70), QSize(200, 70)},
        {0, LM_MRUWIDTH, QSize(200, 70), QSize(200, 70)},
        {260, 0, QSize(260, 70), QSize(260, 70)},
        {90, LM_LENGTHY, QSize(260, 90), QSize(260, 90)},
        {0, LM_VERTDOCK, QSize(260, 90), QSize(260, 90)},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(bar->CalcDynamicLayout(s.length, s.mode), s.answer) << s.mode << " " << s.length;
        EXPECT_EQ(bar->DockedSize(), s.docked);
    }
    // Without the keep flag a floating length stays floating.
    auto* loose = new CExplorerBar();
    // With the last argument false, the length 300 is remembered for LM_MRUWIDTH while the docked
    // size stays at 150.
    ASSERT_TRUE(loose->Create(window.get(), Qt::LeftDockWidgetArea, 150, 70, 59406, false));
    EXPECT_EQ(loose->CalcDynamicLayout(300, 0), QSize(300, 70));
    EXPECT_EQ(loose->DockedSize(), QSize(150, 70));
    EXPECT_EQ(loose->CalcDynamicLayout(0, LM_MRUWIDTH), QSize(300, 70));
}

}  // namespace
