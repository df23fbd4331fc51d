// The drawing part inside the map control: Picture and IViewObject::Draw, the pass events as a
// host receives them, and mouse navigation in the control's window.
#include "chartview/control/draw/map_drawing.h"
#include "chartview/control/lumvix_control.h"
#include "chartview/control/map_sources.h"
#include "geofetch/source/tk2_mom_io.h"
#include "map_fixture.h"
#include "platform/com/gui/ole_picture.h"

#include <QtCore/QDeadlineTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace chartview_draw_testing;
using chartview::draw::MapDrawing;

QApplication& app() {
    static int argc = 1;
    static char name[] = "chartview_drawing_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

class Sink : public com::Object<Sink, chartview::DLumvixEvents> {
public:
    std::vector<std::string> events;
    void clicked(const std::string& lon, const std::string& lat) { events.push_back("ClickedPosition " + lon + " " + lat); }
    void centre(const std::string&, const std::string&) { events.push_back("CenterPosition"); }
    void mouse(const std::string& lon, const std::string& lat) { events.push_back("MousePosition " + lon + " " + lat); }
    void complete() { events.push_back("DrawComplete"); }
    void begin() { events.push_back("DrawBegin"); }
    void reset() { events.push_back("AfterResetMap"); }
    // Only the pass events, in order.
    std::vector<std::string> passEvents() const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e == "DrawBegin" || e == "DrawComplete" || e == "AfterResetMap") out.push_back(e);
        return out;
    }
    static constexpr auto members = com::members(
        com::method(1, "ClickedPosition", &Sink::clicked), com::method(2, "CenterPosition", &Sink::centre),
        com::method(9, "MousePosition", &Sink::mouse), com::method(19, "DrawComplete", &Sink::complete),
        com::method(26, "DrawBegin", &Sink::begin), com::method(27, "AfterResetMap", &Sink::reset));
};

class Sources : public chartview::MapSources {
public:
    explicit Sources(CMomIO* source) { wrap_.AddSource(source); }
    CMomIOWrap* wrap() override { return &wrap_; }
    bool isOpen() override { return true; }
    bool reset() override {
        ++generation_;
        return true;
    }
    uint64_t generation() const override { return generation_; }

private:
    CMomIOWrap wrap_;
    uint64_t generation_ = 1;
};

template <class F>
bool pumpUntil(F done) {
    QDeadlineTimer deadline(20000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class Gate {
public:
    void arrive(int pass) {
        std::unique_lock lock(mutex_);
        if (pass != 1) return;
        arrived_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
    }
    void waitArrived() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return arrived_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false, released_ = false;
};

class ControlDrawing : public ::testing::Test {
protected:
    ControlDrawing() {
        app();
        io = com::make<CTK2MomIO>();
        EXPECT_TRUE(io->Init(map.folder.c_str()));
        sources = std::make_unique<Sources>(io.get());
        control = com::make<chartview::Lumvix>();
        control->setSourcesForTests(sources.get());
        sink = com::make<Sink>();
        EXPECT_EQ(link.advise(control->identity(), chartview::DIID__DLumvixEvents, sink->identity()), com::S_OK);
        EXPECT_TRUE(control->SetCenter(map.centre.x, map.centre.y));
        control->setRealScale(kScale);
        control->setCursor(false);
        control->setViewSize(QSize(320, 240));
        sink->events.clear();
    }
    ~ControlDrawing() override {
        link.unadvise();
        control->Close();
        control = nullptr;
    }
    MapDrawing& drawing() { return *control; }
    bool idle() {
        auto* s = drawing().scheduler();
        return s && !s->isPassRunning() && !s->isDrawing();
    }

    MapFixture map;
    com::Ptr<CTK2MomIO> io;
    std::unique_ptr<Sources> sources;
    com::Ptr<chartview::Lumvix> control;
    com::Ptr<Sink> sink;
    com::Advised link;
};

TEST_F(ControlDrawing, ViewObjectDrawEqualsPictureAndTheCallbackStopsIt) {
    const QImage picture = com::pictureImage(control->picture().get());
    ASSERT_FALSE(picture.isNull());
    com::Ptr<control::IViewObject> viewObject = com::Ptr<com::IUnknown>(control->identity()).query<control::IViewObject>();
    ASSERT_TRUE(viewObject);
    QImage drawn(picture.size(), QImage::Format_RGB32);
    drawn.fill(Qt::black);
    {
        QPainter painter(&drawn);
        EXPECT_EQ(viewObject->Draw(control::DVASPECT_CONTENT, -1, &painter, drawn.rect(), [] { return true; }), com::S_OK);
    }
    EXPECT_EQ(drawn, picture.convertToFormat(QImage::Format_RGB32));
    // The road crosses the middle of the picture.
    const int middle = picture.height() / 2;
    int ink = 0;
    for (int y = middle - 1; y <= middle + 1; ++y) ink += (picture.pixel(10, y) & 0xFFFFFF) != (picture.pixel(10, 5) & 0xFFFFFF);
    EXPECT_GT(ink, 0);

    int asked = 0;
    QPainter painter(&drawn);
    EXPECT_EQ(viewObject->Draw(control::DVASPECT_CONTENT, -1, &painter, drawn.rect(), [&] { return ++asked > 100; }),
              com::E_ABORT);
    EXPECT_GT(asked, 0);
    // Synchronous drawings fire no pass event.
    EXPECT_TRUE(sink->passEvents().empty());
}

struct PairCase {
    bool interrupt;
    std::vector<std::string> events;
};
class ControlPasses : public ControlDrawing, public ::testing::WithParamInterface<PairCase> {};

TEST_P(ControlPasses, ASecondChangeDuringAHeldPass) {
    Gate gate;
    // The changes made while setting up asked for a pass already; it starts from the event loop.
    ASSERT_TRUE(drawing().scheduler());
    drawing().scheduler()->setPassHook([&](int pass, const std::atomic<bool>&) { gate.arrive(pass); });
    control->setDrawInterrupt(GetParam().interrupt);
    control->refreshMap();
    EXPECT_TRUE(sink->passEvents().empty());  // never inside the call that asked
    ASSERT_TRUE(pumpUntil([&] { return drawing().scheduler() && drawing().scheduler()->isPassRunning(); }));
    gate.waitArrived();
    EXPECT_TRUE(control->PixelScroll(24, 0, true));
    QCoreApplication::processEvents();
    gate.release();
    ASSERT_TRUE(pumpUntil([&] { return drawing().scheduler()->passesStarted() == 2 && idle(); }));
    EXPECT_EQ(sink->passEvents(), GetParam().events);
    EXPECT_FALSE(drawing().shownPicture().isNull());
}

INSTANTIATE_TEST_SUITE_P(
    DrawInterrupt, ControlPasses,
    ::testing::Values(PairCase{true, {"DrawBegin", "DrawComplete"}},
                      PairCase{false, {"DrawBegin", "DrawComplete", "DrawBegin", "DrawComplete"}}),
    [](const auto& info) { return info.param.interrupt ? "On" : "Off"; });

TEST_F(ControlDrawing, AfterResetMapFollowsThePassAfterResetMap) {
    control->refreshMap();
    ASSERT_TRUE(pumpUntil([&] { return drawing().scheduler() && drawing().scheduler()->passesStarted() == 1 && idle(); }));
    EXPECT_EQ(sink->passEvents(), (std::vector<std::string>{"DrawBegin", "DrawComplete"}));
    sink->events.clear();
    control->ResetMap();
    ASSERT_TRUE(pumpUntil([&] { return drawing().scheduler()->passesStarted() == 2 && idle(); }));
    EXPECT_EQ(sink->passEvents(), (std::vector<std::string>{"DrawBegin", "DrawComplete", "AfterResetMap"}));
}

TEST_F(ControlDrawing, ADragScrollsByTheDraggedPixelsAndADoubleClickCentres) {
    std::unique_ptr<QWidget> window(drawing().createWidget(nullptr));
    window->resize(320, 240);
    control->setViewSize(QSize(320, 240));
    const chartview::PixelModel before(control->view());
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), QPointF(window->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &e);
    };
    send(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    send(QEvent::MouseMove, {120, 110}, Qt::LeftButton);
    send(QEvent::MouseMove, {140, 130}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {140, 130}, Qt::NoButton);
    // The point that was under (100, 100) is under (140, 130) now: the centre moved 40 pixels
    // west and 30 north (to the pixel).
    int32_t lon = 0, lat = 0, wantLon = 0, wantLat = 0;
    control->GetCenter(&lon, &lat);
    const QPoint centre = before.toPixel(lon, lat);
    EXPECT_LE(std::abs(centre.x() - (160 - 40)), 1) << centre.x();
    EXPECT_LE(std::abs(centre.y() - (120 - 30)), 1) << centre.y();
    EXPECT_EQ(std::count(sink->events.begin(), sink->events.end(), "CenterPosition"), 1);
    const bool moved = std::any_of(sink->events.begin(), sink->events.end(),
                                   [](const std::string& e) { return e.rfind("MousePosition E", 0) == 0; });
    EXPECT_TRUE(moved);

    // A click that does not move fires ClickedPosition and leaves the centre.
    sink->events.clear();
    send(QEvent::MouseButtonPress, {50, 60}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {50, 60}, Qt::NoButton);
    ASSERT_FALSE(sink->events.empty());
    EXPECT_EQ(sink->events.back().rfind("ClickedPosition E", 0), 0u) << sink->events.back();
    int32_t lon2 = 0, lat2 = 0;
    control->GetCenter(&lon2, &lat2);
    EXPECT_EQ(lon2, lon);

    const chartview::PixelModel now(control->view());
    send(QEvent::MouseButtonDblClick, {200, 90}, Qt::LeftButton);
    now.toMap(200, 90, wantLon, wantLat);
    control->GetCenter(&lon, &lat);
    EXPECT_EQ(lon, wantLon);
    EXPECT_EQ(lat, wantLat);
    EXPECT_EQ(sink->events.back(), "CenterPosition");
    drawing().onClose();
}

TEST_F(ControlDrawing, APassShowsTheNoteReadablyInTheControlsColours) {
    std::unique_ptr<QWidget> window(drawing().createWidget(nullptr));
    window->resize(320, 240);
    control->setViewSize(QSize(320, 240));
    for (bool edge : {true, false}) {
        SCOPED_TRACE(edge);
        control->setHasCharEdge(edge);
        const int before = drawing().scheduler() ? drawing().scheduler()->passesStarted() : 0;
        control->refreshMap();
        ASSERT_TRUE(pumpUntil([&] { return drawing().scheduler()->passesStarted() > before && idle(); }));
        // The note stands at the unit's middle, over the road: dark text pixels off the road's row.
        const QImage shown = window->grab().toImage();
        ASSERT_EQ(shown.size(), QSize(320, 240));
        int dark = 0;
        for (int y = 95; y < 145; ++y)
            for (int x = 120; x < 200; ++x)
                if (std::abs(y - 120) > 1 && qGray(shown.pixel(x, y)) < 96) ++dark;
        EXPECT_GT(dark, 20);
        EXPECT_EQ(qGray(shown.pixel(5, 5)), 255);  // the paper
    }
    drawing().onClose();
}

}  // namespace
