// The drop-down picker window: where it opens beside its anchor, and what becomes of the mouse.
#include "torvek/app/dialogs/tk_dialog_base.h"

#include "platform/ui/runners.h"
#include "app_testing.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvek {
namespace {

// Stands for the hosted control: records what reaches it.
class Recorder : public QWidget {
public:
    using QWidget::QWidget;
    // The position is relative to this widget, not to the dialog, which lets a test check the
    // mapping done on the way.
    struct Seen {
        QEvent::Type type;
        Qt::MouseButton button;
        QPoint at;
    };
    std::vector<Seen> seen;

protected:
    void record(QMouseEvent* e) { seen.push_back({e->type(), e->button(), e->position().toPoint()}); }
    void mousePressEvent(QMouseEvent* e) override { record(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { record(e); }
    void mouseMoveEvent(QMouseEvent* e) override { record(e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { record(e); }
};

// A 60 by 100 popup whose hosted control begins at (5, 10), so the dialog point (20, 30) has to
// arrive as (15, 20). The control is a Qt child of the popup and is deleted with it.
class TestPopup : public CTKDialogBase {
public:
    TestPopup() : CTKDialogBase(1) {
        resize(60, 100);
        control = new Recorder(this);
        // Offset inside the dialog, so a point passed on must be mapped.
        control->setGeometry(5, 10, 50, 80);
        setHostedControl(control);
    }
    Recorder* control;
};

// Delivers the event straight to the target, so points outside the window can be tested without a
// real pointer. It is handled before send returns.
void send(QWidget& target, QEvent::Type type, Qt::MouseButton button, QPoint at) {
    // Qt's button state describes what is held after the event: a press includes its button, a
    // release no longer does. Moves are sent with nothing held.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : button;
    QMouseEvent e(type, QPointF(at), QPointF(target.mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &e);
}

class DialogBaseTest : public ::testing::Test {
protected:
    void SetUp() override { torvek_testing::app(); }
    // The hooks capture locals of the test body by reference, so none may stay installed after the
    // test ends.
    void TearDown() override { ui::setDialogHook({}); }
};

// Reaching the desktop's edge exactly already counts as no room. Below first, an anchor at 478
// with height 22 puts the window at 500 to 600, touching the bottom, so it goes above to 378; at
// 477 it ends at 599 and stays below. Above first, an anchor at 100 would give a top of 0, so the
// window goes below, while 101 leaves it at 1. The horizontal position is the anchor's left edge
// and is not clamped.
TEST(DialogBasePlacement, OpensOnTheSideThatHasRoom) {
    const QRect desktop(0, 0, 800, 600);
    const QSize window(70, 100);
    struct Case {
        const char* what;
        QRect anchor;
        bool belowFirst;
        QPoint expected;
    };
    const Case cases[] = {
        {"below first, room below", QRect(30, 200, 24, 22), true, QPoint(30, 222)},
        {"below first, 40 pixels above the bottom", QRect(30, 538, 24, 22), true, QPoint(30, 438)},
        {"below first, the bottom just reached", QRect(30, 478, 24, 22), true, QPoint(30, 378)},
        {"below first, one pixel to spare", QRect(30, 477, 24, 22), true, QPoint(30, 499)},
        {"above first, at the very top", QRect(30, 0, 24, 22), false, QPoint(30, 22)},
        {"above first, the top just reached", QRect(30, 100, 24, 22), false, QPoint(30, 122)},
        {"above first, room above", QRect(30, 101, 24, 22), false, QPoint(30, 1)},
        {"left edge kept past the desktop's right", QRect(780, 200, 24, 22), true, QPoint(780, 222)},
        {"left edge kept before the desktop's left", QRect(-15, 300, 24, 22), false, QPoint(-15, 200)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTKDialogBase::ComputePosition(c.anchor, c.belowFirst, window, desktop), c.expected) << c.what;
    // A desktop that does not start at the origin.
    EXPECT_EQ(CTKDialogBase::ComputePosition(QRect(10, 130, 20, 20), false, window, QRect(0, 30, 800, 570)),
              QPoint(10, 150));
}

TEST_F(DialogBaseTest, ShowAtPlacesTheWindowOnTheAnchorsScreen) {
    // Every coordinate below is taken relative to the usable area, so the test does not depend on
    // screen size or on a taskbar at the top or left.
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    TestPopup popup;
    QPoint seenAt;
    // The hook takes the place of the modal run, so ShowAt returns at once, and it sees the dialog
    // after it has been placed.
    ui::setDialogHook([&](QDialog& d) {
        seenAt = d.pos();
        return int(QDialog::Accepted);
    });
    // The anchor's bottom 40 pixels above the desktop's bottom: the 100-pixel window goes above.
    const int bottom = desktop.y() + desktop.height() - 40;
    // The arguments are the anchor's left, top, right and bottom, then whether to try below first.
    // The anchor is 20 pixels high, so the expected top is its own top less the window's 100.
    EXPECT_EQ(popup.ShowAt(desktop.x() + 50, bottom - 20, desktop.x() + 74, bottom, true), QDialog::Accepted);
    EXPECT_EQ(seenAt, QPoint(desktop.x() + 50, bottom - 20 - 100));
    EXPECT_EQ(popup.position(), seenAt);
    EXPECT_EQ(popup.size(), QSize(60, 100));
    // At the very top, above first: below the anchor.
    popup.ShowAt(desktop.x() + 8, desktop.y(), desktop.x() + 30, desktop.y() + 22, false);
    EXPECT_EQ(seenAt, QPoint(desktop.x() + 8, desktop.y() + 22));
}

TEST_F(DialogBaseTest, MouseInputGoesToTheControlAndAPressOutsideCancels) {
    struct Case {
        const char* what;
        QEvent::Type type;
        Qt::MouseButton button;
        QPoint at;  // in the dialog
        bool cancels;
        // What the control sees: nothing (None) or this type at the mapped point.
        QEvent::Type seen;
    };
    // The dialog covers x 0 to 59 and y 0 to 99, so (61, 30), (20, -1) and (20, 100) lie outside.
    // Only the left button cancels there: a right press or a move outside still reaches the
    // control. A double click arrives as a press, and a right release goes nowhere.
    const Case cases[] = {
        {"left press inside", QEvent::MouseButtonPress, Qt::LeftButton, QPoint(20, 30), false, QEvent::MouseButtonPress},
        {"left release inside", QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(20, 30), false,
         QEvent::MouseButtonRelease},
        {"left press on the dialog's edge", QEvent::MouseButtonPress, Qt::LeftButton, QPoint(0, 0), false,
         QEvent::MouseButtonPress},
        {"double click inside: a press", QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(20, 30), false,
         QEvent::MouseButtonPress},
        {"move inside", QEvent::MouseMove, Qt::NoButton, QPoint(40, 50), false, QEvent::MouseMove},
        {"move outside", QEvent::MouseMove, Qt::NoButton, QPoint(200, -30), false, QEvent::MouseMove},
        {"right press outside", QEvent::MouseButtonPress, Qt::RightButton, QPoint(-10, 40), false,
         QEvent::MouseButtonPress},
        {"right release inside", QEvent::MouseButtonRelease, Qt::RightButton, QPoint(20, 30), false, QEvent::None},
        {"left press outside", QEvent::MouseButtonPress, Qt::LeftButton, QPoint(61, 30), true, QEvent::None},
        {"left press above", QEvent::MouseButtonPress, Qt::LeftButton, QPoint(20, -1), true, QEvent::None},
        {"left release outside", QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(20, 100), true, QEvent::None},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh popup, because a cancelling one hides itself and the control
        // keeps what it has seen.
        TestPopup popup;
        // A new dialog already reports Rejected, so the result is set to Accepted first; otherwise
        // a cancel could not be told from no change.
        popup.setResult(QDialog::Accepted);
        popup.show();
        send(popup, c.type, c.button, c.at);
        EXPECT_EQ(!popup.isVisible(), c.cancels) << c.what;
        EXPECT_EQ(popup.result(), c.cancels ? QDialog::Rejected : QDialog::Accepted) << c.what;
        if (c.seen == QEvent::None) {
            EXPECT_TRUE(popup.control->seen.empty()) << c.what;
            continue;
        }
        // Must stop the test on failure, since the next lines index the first entry.
        ASSERT_EQ(popup.control->seen.size(), 1u) << c.what;
        EXPECT_EQ(popup.control->seen[0].type, c.seen) << c.what;
        // Points beside the control are passed on unclamped: the dialog's corner (0, 0) arrives as
        // (-5, -10).
        EXPECT_EQ(popup.control->seen[0].at, c.at - QPoint(5, 10)) << c.what;
        EXPECT_EQ(popup.control->seen[0].button, c.button) << c.what;
    }
}

TEST_F(DialogBaseTest, ActiveWindowTakesTheMouse) {
    TestPopup popup;
    popup.show();
    // The grab is expected only of an active window, so without activation the checks below would
    // say nothing.
    ASSERT_TRUE(popup.isActiveWindow());
    EXPECT_EQ(QWidget::mouseGrabber(), &popup);
    // Moves through the window system, over the control and beside it, with no button held.
    QTest::mouseMove(&popup, QPoint(30, 40));
    QTest::mouseMove(&popup, QPoint(57, 95));
    ASSERT_EQ(popup.control->seen.size(), 2u);
    EXPECT_EQ(popup.control->seen[0].at, QPoint(25, 30));
    // The control is 50 by 80, so (52, 85) lies beyond it and yet is delivered, as the dialog
    // holds the mouse and passes moves on.
    EXPECT_EQ(popup.control->seen[1].at, QPoint(52, 85));
    EXPECT_TRUE(popup.isVisible());
    popup.hide();
    // Hiding must give the mouse back, or other windows would go on missing its input.
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(DialogBaseTest, EndingDuringInitialisationSkipsTheModalRun) {
    // Ends itself from within initialisation, yet returns true, so what stops the modal run is the
    // EndDialog call and not the return value.
    class Failing : public CTKDialogBase {
    public:
        Failing() : CTKDialogBase(2) {}
        bool OnInitDialog() override {
            CTKDialogBase::OnInitDialog();
            EndDialog(-1);
            return true;
        }
    };
    bool ran = false;
    // The hook would return Accepted, so both the flag and the returned -1 show that it was not
    // reached.
    ui::setDialogHook([&](QDialog&) {
        ran = true;
        return int(QDialog::Accepted);
    });
    Failing popup;
    EXPECT_EQ(popup.ShowAt(0, 0, 10, 10, true), -1);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace torvek
