// Drawing passes: when the events fire and how a second request meets a running pass. The worker's
// pass is held at the scheduler's test hook, never by timing.
#include "chartview/control/draw/draw_scheduler.h"
#include "map_fixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace chartview::draw;
using chartview_draw_testing::ensureGuiApplication;
using chartview_draw_testing::PassGate;
using chartview_draw_testing::pumpUntil;

namespace {

struct Recorder {
    std::vector<std::string> events;
    std::vector<int> drawnWidths;
    int width = 10;  // what the next snapshot carries
    std::mutex drawnMutex;

    DrawScheduler::Hooks hooks() {
        DrawScheduler::Hooks h;
        h.snapshot = [this] {
            MapDrawView v;
            v.size = QSize(width, 5);
            return v;
        };
        h.draw = [this](const MapDrawView& v, QImage& picture, const std::function<bool()>& proceed) {
            if (!proceed()) return false;
            picture = QImage(v.size, QImage::Format_RGB32);
            picture.fill(Qt::white);
            std::lock_guard lock(drawnMutex);
            drawnWidths.push_back(v.size.width());
            return true;
        };
        h.drawBegin = [this] { events.push_back("DrawBegin"); };
        h.drawComplete = [this] { events.push_back("DrawComplete"); };
        h.afterResetMap = [this] { events.push_back("AfterResetMap"); };
        return h;
    }
};

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override { ensureGuiApplication(); }
};

using Events = std::vector<std::string>;

TEST_F(SchedulerTest, ARequestStartsNoPassInsideTheCall) {
    Recorder r;
    DrawScheduler s(r.hooks());
    s.request();
    s.request();
    EXPECT_EQ(s.passesStarted(), 0);
    EXPECT_TRUE(r.events.empty());
    ASSERT_TRUE(pumpUntil([&] { return !r.events.empty() && !s.isDrawing(); }));
    // Requests before the pass started are one pass.
    EXPECT_EQ(s.passesStarted(), 1);
    EXPECT_EQ(r.events, (Events{"DrawBegin", "DrawComplete"}));
    EXPECT_EQ(s.picture().size(), QSize(10, 5));
}

struct HeldCase {
    bool interruptible;
    Events events;
    std::vector<int> drawn;  // widths of the passes that drew to the end
};

class HeldPass : public SchedulerTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldPass, ASecondRequestMeetsTheRunningPass) {
    const HeldCase& c = GetParam();
    Recorder r;
    PassGate gate;
    gate.holdPass(1);
    DrawScheduler s(r.hooks());
    s.setInterruptible(c.interruptible);
    s.setPassHook([&](int pass, const std::atomic<bool>&) { gate.arrive(pass); });
    s.request();
    ASSERT_TRUE(pumpUntil([&] { return s.isPassRunning(); }));
    gate.waitArrived();
    r.width = 20;
    s.request();
    QCoreApplication::processEvents();
    gate.release();
    ASSERT_TRUE(pumpUntil([&] { return s.passesStarted() == 2 && !s.isPassRunning() && !s.isDrawing(); }));
    EXPECT_EQ(r.events, c.events);
    EXPECT_EQ(r.drawnWidths, c.drawn);
    EXPECT_EQ(s.picture().width(), 20);  // the picture of the newer request is what stays
}

INSTANTIATE_TEST_SUITE_P(
    DrawInterrupt, HeldPass,
    ::testing::Values(
        // The first pass is abandoned; the restarted pass completes the same pair.
        HeldCase{true, {"DrawBegin", "DrawComplete"}, {20}},
        // The request waits; each pass has its pair.
        HeldCase{false, {"DrawBegin", "DrawComplete", "DrawBegin", "DrawComplete"}, {10, 20}}),
    [](const auto& info) { return info.param.interruptible ? "On" : "Off"; });

TEST_F(SchedulerTest, AfterResetMapFollowsThePassThatStartedAfterTheReset) {
    for (bool interruptible : {true, false}) {
        SCOPED_TRACE(interruptible);
        Recorder r;
        PassGate gate;
        gate.holdPass(1);
        DrawScheduler s(r.hooks());
        s.setInterruptible(interruptible);
        s.setPassHook([&](int pass, const std::atomic<bool>&) { gate.arrive(pass); });
        s.request();
        ASSERT_TRUE(pumpUntil([&] { return s.isPassRunning(); }));
        gate.waitArrived();
        s.resetRequested();
        QCoreApplication::processEvents();
        gate.release();
        ASSERT_TRUE(pumpUntil([&] { return s.passesStarted() == 2 && !s.isPassRunning() && !s.isDrawing(); }));
        const Events expected = interruptible
                                    ? Events{"DrawBegin", "DrawComplete", "AfterResetMap"}
                                    : Events{"DrawBegin", "DrawComplete", "DrawBegin", "DrawComplete", "AfterResetMap"};
        EXPECT_EQ(r.events, expected);
        // Later passes fire it no more.
        s.request();
        ASSERT_TRUE(pumpUntil([&] { return s.passesStarted() == 3 && !s.isDrawing(); }));
        EXPECT_EQ(r.events.back(), "DrawComplete");
    }
}

TEST_F(SchedulerTest, AHandlerThatRequestsAgainGetsANewPass) {
    Recorder r;
    DrawScheduler::Hooks h = r.hooks();
    DrawScheduler* self = nullptr;
    int completes = 0;
    h.drawComplete = [&] {
        r.events.push_back("DrawComplete");
        if (++completes == 1) self->request();
    };
    DrawScheduler s(h);
    self = &s;
    s.request();
    ASSERT_TRUE(pumpUntil([&] { return completes == 2 && !s.isDrawing(); }));
    EXPECT_EQ(r.events, (Events{"DrawBegin", "DrawComplete", "DrawBegin", "DrawComplete"}));
}

TEST_F(SchedulerTest, DestroyingDuringAHeldPassFiresNothingMore) {
    Recorder r;
    PassGate gate;
    gate.holdPass(1);
    {
        DrawScheduler s(r.hooks());
        s.setPassHook([&](int pass, const std::atomic<bool>&) { gate.arrive(pass); });
        s.request();
        ASSERT_TRUE(pumpUntil([&] { return s.isPassRunning(); }));
        gate.waitArrived();
        gate.release();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(r.events, (Events{"DrawBegin"}));
}

TEST_F(SchedulerTest, RecomposeShowsTheLastPictureAgainWithoutAPass) {
    Recorder r;
    DrawScheduler::Hooks h = r.hooks();
    h.pictureReady = [&](const QImage& picture, const MapDrawView& v) {
        r.events.push_back("Picture " + std::to_string(picture.width()) + " " + std::to_string(v.size.width()));
    };
    DrawScheduler s(h);
    // Nothing to put anything over yet: a pass brings the first picture.
    s.recompose();
    EXPECT_TRUE(r.events.empty());
    ASSERT_TRUE(pumpUntil([&] { return s.passesStarted() == 1 && !s.isDrawing(); }));
    EXPECT_EQ(r.events, (Events{"DrawBegin", "Picture 10 10", "DrawComplete"}));
    EXPECT_EQ(s.recompositions(), 0);

    // Recompositions asked in one turn are one, on the next turn, with the picture of the last
    // pass (not of a view taken now) and no pass event.
    r.events.clear();
    r.width = 20;
    s.recompose();
    s.recompose();
    EXPECT_TRUE(r.events.empty());
    ASSERT_TRUE(pumpUntil([&] { return s.recompositions() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(r.events, (Events{"Picture 10 10"}));
    EXPECT_EQ(s.passesStarted(), 1);
    EXPECT_FALSE(s.isDrawing());
}

TEST_F(SchedulerTest, RecomposeLeavesARunningPassAlone) {
    for (bool interruptible : {true, false}) {
        SCOPED_TRACE(interruptible);
        Recorder r;
        PassGate gate;
        gate.holdPass(2);
        DrawScheduler s(r.hooks());
        s.setInterruptible(interruptible);
        s.setPassHook([&](int pass, const std::atomic<bool>&) { gate.arrive(pass); });
        s.request();
        ASSERT_TRUE(pumpUntil([&] { return s.passesStarted() == 1 && !s.isDrawing(); }));
        s.request();
        ASSERT_TRUE(pumpUntil([&] { return s.isPassRunning(); }));
        gate.waitArrived();
        s.recompose();
        QCoreApplication::processEvents();
        gate.release();
        ASSERT_TRUE(pumpUntil([&] { return !s.isPassRunning() && !s.isDrawing(); }));
        QCoreApplication::processEvents();
        // The held pass was not cancelled and no other pass followed it.
        EXPECT_EQ(s.passesStarted(), 2);
        EXPECT_EQ(r.drawnWidths, (std::vector<int>{10, 10}));
        EXPECT_EQ(r.events, (Events{"DrawBegin", "DrawComplete", "DrawBegin", "DrawComplete"}));
    }
}

// A pass draws over the picture that the last finished one replaced, once nobody holds it: the
// third pass gets the first one's picture, never the one shown.
TEST_F(SchedulerTest, APassDrawsOverThePictureTheLastOneReplaced) {
    Recorder r;
    DrawScheduler::Hooks hooks = r.hooks();
    std::mutex mutex;
    std::vector<const uchar*> given, drawn;
    hooks.draw = [&](const MapDrawView& v, QImage& picture, const std::function<bool()>&) {
        std::lock_guard lock(mutex);
        given.push_back(picture.isNull() ? nullptr : picture.constBits());
        if (picture.size() != v.size) picture = QImage(v.size, QImage::Format_RGB32);
        picture.fill(Qt::white);
        drawn.push_back(picture.constBits());
        return true;
    };
    DrawScheduler s(hooks);
    for (int pass = 1; pass <= 3; ++pass) {
        s.request();
        ASSERT_TRUE(pumpUntil([&] { return s.passesStarted() == pass && !s.isPassRunning(); }));
    }
    std::lock_guard lock(mutex);
    ASSERT_EQ(given.size(), 3u);
    EXPECT_EQ(given[0], nullptr);
    EXPECT_EQ(given[1], nullptr);  // the first pass replaced no picture
    EXPECT_EQ(given[2], drawn[0]);
    EXPECT_NE(drawn[1], drawn[0]);
    EXPECT_EQ(s.picture().constBits(), drawn[2]);
}

}  // namespace
