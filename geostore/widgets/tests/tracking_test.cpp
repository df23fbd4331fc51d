/*
 * Runs the tracking functions on a WidgetTrackingSurface over real Qt windows, with the input
 * queued in advance. A tracking call blocks until the drag ends, so each test first posts its
 * moves and then something that ends the loop: a left press, Escape or the loss of the mouse grab.
 * Results are read from the tracked value, from the feedback the surface recorded and from the
 * windows' input counters.
 */
#include "geostore/widgets/widget_tracking_surface.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

using geostore::MomRect;
using geostore::TrackFeedback;
using geostore::WidgetTrackingSurface;

// Widgets need a QApplication, so one is created before the first test unless the process already
// has one. QApplication keeps referring to argc and argv, which is why they are members that
// outlive app_.
class WidgetsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!QApplication::instance()) app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "widgets_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};
// Registered during static initialisation, so no main of its own is needed; GoogleTest takes
// ownership of the object.
[[maybe_unused]] const auto* const registered = ::testing::AddGlobalTestEnvironment(new WidgetsEnvironment);

// A window that counts the input it receives.
class Window : public QWidget {
public:
    int keys = 0;
    int mouse = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void mousePressEvent(QMouseEvent*) override { ++mouse; }
    void mouseMoveEvent(QMouseEvent*) override { ++mouse; }
};

// The events are posted before the loop starts; the loop then takes them in order.
class Tracking : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(400, 400);
        window.show();
        other.resize(100, 100);
        other.show();
        // Nothing left over from the windows' creation.
        QCoreApplication::processEvents();
    }
    // A grab left behind, as after the test in which the other window steals it, would affect the
    // next test.
    void TearDown() override {
        if (QWidget::mouseGrabber()) QWidget::mouseGrabber()->releaseMouse();
    }
    void move(QWidget& to, int x, int y) {
        // The Qt event queue takes ownership of a posted event and deletes it.
        QCoreApplication::postEvent(&to, new QMouseEvent(QEvent::MouseMove, QPointF(x, y), to.mapToGlobal(QPointF(x, y)),
                                                         Qt::NoButton, Qt::NoButton, Qt::NoModifier));
    }
    void move(int x, int y) { move(window, x, y); }
    void press(int x, int y) {
        QCoreApplication::postEvent(&window,
                                    new QMouseEvent(QEvent::MouseButtonPress, QPointF(x, y), window.mapToGlobal(QPointF(x, y)),
                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    }
    void key(QWidget& to, int k) { QCoreApplication::postEvent(&to, new QKeyEvent(QEvent::KeyPress, k, Qt::NoModifier)); }
    void stealGrab() {
        // Queued, so that the grab takes its turn among the posted events rather than happening at
        // once.
        QMetaObject::invokeMethod(&other, [this] { other.grabMouse(); }, Qt::QueuedConnection);
    }

    Window window;
    Window other;
};

// Only the x of the pointer counts here: y = 250 and y = 300 leave the bottom at 200. The first
// drag ends where the edge already was and still returns true.
TEST_F(Tracking, RightEdgeIgnoresAVerticalMove) {
    WidgetTrackingSurface surface(&window);
    MomRect r{10, 20, 100, 200};
    move(100, 250);
    press(100, 250);
    ASSERT_TRUE(geostore::TrackRect(surface, &r, 6));
    EXPECT_EQ(r, (MomRect{10, 20, 100, 200}));

    // A second drag on the same surface must work like the first.
    move(150, 300);
    press(150, 300);
    geostore::TrackRect(surface, &r, 6);
    EXPECT_EQ(r, (MomRect{10, 20, 150, 200}));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << "the grab is given back";
}

TEST_F(Tracking, CornerPastTheFixedCornerIsNotNormalised) {
    WidgetTrackingSurface surface(&window);
    MomRect r{10, 20, 100, 200};
    move(150, 250);
    press(150, 250);
    geostore::TrackRect(surface, &r, 1);
    // The left edge of 150 now lies beyond the right edge of 100, and the rectangle is handed back
    // that way.
    EXPECT_EQ(r, (MomRect{150, 250, 100, 200}));
    const auto& shown = surface.feedbackShown();
    ASSERT_GE(shown.size(), 2u);
    // The last entry is the empty feedback that clears the screen, so the one before it is the
    // last rectangle drawn.
    ASSERT_EQ(shown[shown.size() - 2].rects.size(), 1u);
    EXPECT_EQ(shown[shown.size() - 2].rects[0], QRect(100, 200, 50, 50)) << "feedback drawn normalised";
    EXPECT_TRUE(shown.back().empty()) << "the feedback is taken away at the end";
}

TEST_F(Tracking, EscapeRestoresAndOtherKeysAreIgnored) {
    WidgetTrackingSurface surface(&window);
    MomRect r{10, 20, 100, 200};
    move(300, 300);
    key(window, Qt::Key_Escape);
    move(350, 350);  // after the loop: not taken
    geostore::TrackRect(surface, &r, 3);
    // The move to (300, 300) had been taken before Escape, so the starting rectangle is put back.
    EXPECT_EQ(r, (MomRect{10, 20, 100, 200}));
    // Empties the queue, so that the move to (350, 350) cannot become input for the next drag.
    QCoreApplication::processEvents();

    QPoint p(50, 50);
    move(60, 70);
    key(window, Qt::Key_A);
    move(80, 90);
    press(80, 90);
    geostore::TrackPoint(surface, &p);
    EXPECT_EQ(p, QPoint(80, 90));
    EXPECT_EQ(window.keys, 0) << "keys of the drag are not passed on";
}

// Unlike Escape, losing the grab keeps the last position taken, (40, 40), instead of going back to
// (10, 10).
TEST_F(Tracking, LosingTheGrabEndsTheLoop) {
    WidgetTrackingSurface surface(&window);
    QPoint p(10, 10);
    const QPoint previous(0, 0);
    move(40, 40);
    stealGrab();
    move(90, 90);  // handled after the loop, if at all
    geostore::TrackSegment(surface, &p, &previous, nullptr);
    EXPECT_EQ(p, QPoint(40, 40));
    EXPECT_EQ(QWidget::mouseGrabber(), &other) << "the other window keeps the grab it took";
}

// Without neighbours there are no lines to draw, but the point still follows the mouse.
TEST_F(Tracking, SegmentWithoutNeighboursDrawsNothing) {
    WidgetTrackingSurface surface(&window);
    QPoint p(10, 10);
    move(30, 40);
    press(30, 40);
    geostore::TrackSegment(surface, &p, nullptr, nullptr);
    EXPECT_EQ(p, QPoint(30, 40));
    for (const TrackFeedback& f : surface.feedbackShown()) EXPECT_TRUE(f.empty());
}

TEST_F(Tracking, SegmentFeedbackAndInputForOtherWindowsIsDropped) {
    WidgetTrackingSurface surface(&window);
    QPoint p(10, 10);
    const QPoint previous(0, 0), next(100, 0);
    move(20, 30);
    key(other, Qt::Key_B);
    move(other, 5, 5);
    press(20, 30);
    geostore::TrackSegment(surface, &p, &previous, &next);
    EXPECT_EQ(p, QPoint(20, 30));
    ASSERT_GE(surface.feedbackShown().size(), 2u);
    // The first feedback belongs to the first move: one line from the new point to each neighbour,
    // the previous one first.
    const TrackFeedback& f = surface.feedbackShown()[0];
    ASSERT_EQ(f.segments.size(), 2u);
    EXPECT_EQ(f.segments[0], QLine(QPoint(20, 30), previous));
    EXPECT_EQ(f.segments[1], QLine(QPoint(20, 30), next));
    // The counters stay at 0 because the surface swallows the events sent to the other window
    // during the drag.
    EXPECT_EQ(other.keys, 0);
    EXPECT_EQ(other.mouse, 0);
}

TEST_F(Tracking, ArrowTextSegmentMovesTheTextEndAlong) {
    WidgetTrackingSurface surface(&window);
    QPoint p(10, 10);
    move(30, 50);
    press(30, 50);
    geostore::TrackArrowTextSegment(surface, &p, QPoint(0, 0), 40);
    EXPECT_EQ(p, QPoint(30, 50));
    const TrackFeedback& f = surface.feedbackShown()[0];
    ASSERT_EQ(f.segments.size(), 2u);
    EXPECT_EQ(f.segments[0], QLine(QPoint(30, 50), QPoint(0, 0)));
    // The point moves from (10, 10) to (30, 50), and the text end stays 40 to its right, at (70,
    // 50).
    EXPECT_EQ(f.segments[1], QLine(QPoint(30, 50), QPoint(70, 50))) << "text end moved by the same displacement";
}

}  // namespace
