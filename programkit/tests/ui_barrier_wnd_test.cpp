/*
 * Checks a widget that covers a frame and keeps the user from it: clicks on the covered part are
 * swallowed with a beep, and close requests are ignored until it is hidden. The fixture counts
 * clicks on two buttons and collects the beeps through a hook, so each test compares what got
 * through with what was stopped. Clicks go in at the frame's native window, which lets Qt choose
 * the widget that receives them.
 */
#include "programkit/ui_barrier_wnd.h"

#include "platform/ui/message_box.h"
#include "platform/ui/widget_ids.h"

#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A frame with two buttons; the second plays a client's window that stays usable.
class BarrierTest : public testing::Test {
protected:
    // The frame has to be on the screen before a test clicks, because its native window handle
    // receives the clicks.
    void SetUp() override {
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        layout->addWidget(button = new QPushButton("地図"));
        layout->addWidget(clientButton = new QPushButton("OK"));
        frame.setCentralWidget(central);
        frame.resize(400, 300);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        QObject::connect(clientButton, &QPushButton::clicked, [this] { ++clientClicks; });
        ui::setBeepHook([this](ui::Icon kind) { beeps.push_back(kind); });
        ASSERT_TRUE(barrier.Create(&frame));
    }
    // The hook holds a pointer to this fixture and would outlive it.
    void TearDown() override { ui::setBeepHook({}); }

    // A click at the widget's centre delivered to the frame's window, as the window system would.
    void clickThroughWindow(QWidget* target) {
        const QPoint at = target->mapTo(&frame, target->rect().center());
        // A click sent straight to the button would pass under the barrier and prove nothing.
        QTest::mouseClick(frame.windowHandle(), Qt::LeftButton, {}, at);
    }

    QMainWindow frame;
    // Declared after the frame so that it is destroyed first; a parent widget deletes the children
    // it still has, and this one is not on the heap.
    torvek::CUIBarrierWnd barrier;
    QPushButton* button = nullptr;
    QPushButton* clientButton = nullptr;
    int clicks = 0;
    int clientClicks = 0;
    std::vector<ui::Icon> beeps;
};

TEST_F(BarrierTest, AClickOnTheFrameIsSwallowedWithOneBeep) {
    clickThroughWindow(button);
    EXPECT_EQ(clicks, 1);  // without the barrier the click arrives
    EXPECT_TRUE(beeps.empty());

    barrier.Show(true, &frame, nullptr);
    EXPECT_TRUE(barrier.isVisible());
    EXPECT_EQ(barrier.geometry(), frame.rect());
    clickThroughWindow(button);
    clickThroughWindow(clientButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(clientClicks, 0);
    // One beep for each swallowed click, the client button's included, since no window was named
    // to stay above the barrier.
    EXPECT_EQ(beeps, (std::vector<ui::Icon>{ui::Icon::Error, ui::Icon::Error}));

    barrier.Show(false, nullptr, nullptr);
    clickThroughWindow(button);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(beeps.size(), 2u);
}

TEST_F(BarrierTest, TheInsertAfterWindowStillTakesClicks) {
    // The third argument names the window that stays above the barrier; its click arrives without
    // a beep.
    barrier.Show(true, &frame, clientButton);
    clickThroughWindow(clientButton);
    clickThroughWindow(button);
    EXPECT_EQ(clientClicks, 1);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(beeps.size(), 1u);
}

TEST_F(BarrierTest, ACloseRequestWhileItShowsIsIgnored) {
    barrier.Show(true, &frame, nullptr);
    // close() answers false when the close event is ignored, so the frame's own wish to close is
    // held back as well.
    EXPECT_FALSE(frame.close());
    EXPECT_TRUE(frame.isVisible());
    EXPECT_FALSE(barrier.close());
    EXPECT_TRUE(barrier.isVisible());
    barrier.Show(false, nullptr, nullptr);
    EXPECT_TRUE(frame.close());
}

TEST_F(BarrierTest, ShownWithoutAnOwnerItKeepsItsLastPosition) {
    barrier.Show(true, &frame, nullptr);
    const QRect shown = barrier.geometry();
    barrier.Show(false, nullptr, nullptr);
    // Resized while the barrier is hidden: shown without an owner, it has no frame to measure and
    // stays at 400 x 300.
    frame.resize(600, 500);
    barrier.Show(true, nullptr, nullptr);
    EXPECT_TRUE(barrier.isVisible());
    EXPECT_EQ(barrier.geometry(), shown);
    // With its owner again it covers the owner's new size.
    barrier.Show(true, &frame, nullptr);
    EXPECT_EQ(barrier.geometry(), frame.rect());
}

TEST_F(BarrierTest, ItsIdNamesItInTheOneWindowTable) {
    const uint32_t id = barrier.hWnd();
    EXPECT_NE(id, 0u);
    EXPECT_EQ(ui::widgetOfId(id), &barrier);
}

}  // namespace
