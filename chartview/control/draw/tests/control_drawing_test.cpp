// The drawing part inside the map control: Picture and IViewObject::Draw, the pass events as a
// host receives them, and mouse navigation in the control's window.
#include "chartview/control/draw/map_drawing.h"
#include "chartview/control/draw/overlay.h"
#include "chartview/control/draw/pixel_frame.h"
#include "chartview/control/draw/tile_cache.h"
#include "chartview/control/lumvix_control.h"
#include "chartview/control/map_sources.h"
#include "geofetch/source/tk2_mom_io.h"
#include "geostore/drawing/canvas.h"
#include "geostore/drawing/mom_graphic.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/model/global_sync.h"
#include "geostore/scale_level.h"
#include "map_fixture.h"
#include "platform/com/class_registry.h"
#include "platform/com/gui/ole_picture.h"
#include "testing/data_root.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtGui/QWheelEvent>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cmath>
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
    PassGate gate;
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

// ---- spot changes over a finished picture ----------------------------------------------------

constexpr QRgb kIconColour = 0xFF00FF;

// A point spot at a position with a 9 x 9 icon in a colour the map does not use (the icon is
// scaled from its size in HIMETRIC, so it covers about that many pixels, at least 7 x 7).
com::Ptr<com::IDispatch> iconSpot(int32_t lon, int32_t lat) {
    QImage icon(9, 9, QImage::Format_ARGB32);
    icon.fill(QColor::fromRgb(kIconColour));
    com::Ptr<com::IDispatch> spot;
    if (com::CoCreateInstance(chartview::CLSID_SpotObject, nullptr, com::CLSCTX_INPROC_SERVER, chartview::DIID_ISpotObject,
                              spot.putVoid()) != com::S_OK)
        return nullptr;
    com::putProperty(spot.get(), chartview::spot::Longitude, lon);
    com::putProperty(spot.get(), chartview::spot::Latitude, lat);
    com::putProperty(spot.get(), chartview::spot::Picture, com::Variant(com::createPicture(icon)));
    com::putProperty(spot.get(), chartview::spot::LabelVisible, false);
    return spot;
}

int iconPixels(const QImage& picture) {
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) n += (picture.pixel(x, y) & 0xFFFFFF) == kIconColour;
    return n;
}

class SpotRecompose : public ControlDrawing {
protected:
    com::Ptr<com::IDispatch> self() { return com::Ptr<com::IUnknown>(control->identity()).query<com::IDispatch>(); }
    // Lets the passes asked for so far finish.
    bool settle() {
        return pumpUntil([&] {
            auto* s = drawing().scheduler();
            return s && s->passesStarted() > 0 && idle() && !drawing().shownPicture().isNull();
        });
    }
    // Runs `change` and waits for the recomposition it asked for: nothing is shown inside the
    // call, and no pass or pass event follows.
    QImage recomposedAfter(const std::function<void()>& change) {
        auto* s = drawing().scheduler();
        const int passes = s->passesStarted(), before = s->recompositions();
        const QImage shownBefore = drawing().shownPicture();
        sink->events.clear();
        change();
        EXPECT_EQ(drawing().shownPicture(), shownBefore);  // never inside the call that asked
        EXPECT_TRUE(pumpUntil([&] { return s->recompositions() > before; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(s->passesStarted(), passes);
        EXPECT_FALSE(s->isDrawing());
        EXPECT_TRUE(sink->passEvents().empty());
        return drawing().shownPicture();
    }
};

TEST_F(SpotRecompose, SpotChangesAfterAFinishedPassRepaintWithoutAPassOrItsEvents) {
    ASSERT_TRUE(settle());
    const QImage mapOnly = drawing().shownPicture();
    ASSERT_EQ(iconPixels(mapOnly), 0);
    com::Ptr<com::IDispatch> host = self();
    com::Ptr<com::IDispatch> spot = iconSpot(map.centre.x, map.centre.y);
    ASSERT_TRUE(host && spot);

    int32_t handle = 0;
    QImage shown = recomposedAfter([&] { handle = com::call(host.get(), chartview::lumvix::AddSpotObject, spot).toInt32(); });
    ASSERT_NE(handle, 0);
    EXPECT_GE(iconPixels(shown), 49);
    // The icon sits on the middle pixel, where the centre (the spot's position) lies.
    EXPECT_EQ(shown.pixel(160, 120) & 0xFFFFFF, kIconColour);

    // Selecting marks the spot around its icon and leaves the rest of the picture; deselecting
    // gives the unselected picture back.
    const QImage plain = shown;
    shown = recomposedAfter([&] { EXPECT_TRUE(com::call(host.get(), chartview::lumvix::SelectSpotObject, spot).toBool()); });
    QRect changed;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != plain.pixel(x, y)) changed |= QRect(x, y, 1, 1);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_TRUE(QRect(160 - 20, 120 - 20, 41, 41).contains(changed)) << changed.x() << "," << changed.y() << " "
                                                                      << changed.width() << "x" << changed.height();
    shown = recomposedAfter([&] { EXPECT_TRUE(com::call(host.get(), chartview::lumvix::DeSelectSpotObject, spot).toBool()); });
    EXPECT_EQ(shown, plain);

    // The spot display switch, then the deletion: the map as it was drawn, without the spot.
    shown = recomposedAfter([&] { com::putProperty(host.get(), chartview::lumvix::bDispSpot, false); });
    EXPECT_EQ(shown, mapOnly);
    shown = recomposedAfter([&] { com::putProperty(host.get(), chartview::lumvix::bDispSpot, true); });
    EXPECT_EQ(shown, plain);
    shown = recomposedAfter([&] { EXPECT_TRUE(com::call(host.get(), chartview::lumvix::DeleteSpotAt, handle).toBool()); });
    EXPECT_EQ(shown, mapOnly);
}

TEST_F(SpotRecompose, AMapChangeOrAMixedRequestStillDrawsAPass) {
    ASSERT_TRUE(settle());
    com::Ptr<com::IDispatch> host = self();
    com::Ptr<com::IDispatch> spot = iconSpot(map.centre.x, map.centre.y);
    ASSERT_TRUE(host && spot);
    com::call(host.get(), chartview::lumvix::AddSpotObject, spot);
    ASSERT_TRUE(settle());
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"scroll", [&] { EXPECT_TRUE(control->PixelScroll(12, 0, true)); }},
        {"style", [&] { control->setHasCharEdge(!control->hasCharEdge()); }},
        {"spots and style", [&] { control->requestPass(chartview::kPassSpots | chartview::kPassStyle); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* s = drawing().scheduler();
        const int passes = s->passesStarted();
        sink->events.clear();
        c.change();
        ASSERT_TRUE(pumpUntil([&] { return s->passesStarted() > passes && idle(); }));
        EXPECT_EQ(sink->passEvents(), (std::vector<std::string>{"DrawBegin", "DrawComplete"}));
        EXPECT_GE(iconPixels(drawing().shownPicture()), 49);
    }
}

// A part of the spots drawn after its time is already up (a busy machine) still draws a block,
// so the picture moves on at every part.
TEST_F(SpotRecompose, EveryPartDrawsABlockEvenWhenItsTimeIsUp) {
    ASSERT_TRUE(settle());
    com::Ptr<com::IDispatch> host = self();
    ASSERT_TRUE(host);
    constexpr size_t kSpots = 100;
    for (size_t i = 0; i < kSpots; ++i) {
        com::Ptr<com::IDispatch> spot = iconSpot(map.centre.x + int32_t(i) * 100, map.centre.y);
        ASSERT_TRUE(spot);
        com::call(host.get(), chartview::lumvix::AddSpotObject, spot);
    }
    ASSERT_EQ(control->spotsToDraw(), kSpots);
    const chartview::draw::MapDrawView v = map.view(320, 240);
    QImage picture(v.size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    size_t at = 0;
    int parts = 0;
    while (at < kSpots && parts < 10) {
        const size_t next = control->paintSpotsFrom(painter, QRect(QPoint(0, 0), v.size),
                                                    chartview::draw::PixelFrame(v).model(), at, [] { return false; });
        ASSERT_GT(next, at) << "part " << parts;
        at = next;
        ++parts;
    }
    EXPECT_EQ(at, kSpots);
    EXPECT_EQ(parts, 2);  // a block of 64, then the rest
    painter.end();
    EXPECT_GE(iconPixels(picture), 49);
}

struct BusyCase {
    const char* name;
    bool finishFirst;  // a picture was finished before
    bool hold;         // the spot changes while the pass runs (else while it waits to start)
    bool interrupt;
};

class SpotDuringAPass : public SpotRecompose, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(SpotDuringAPass, EndsInOnePassPairWithTheSpotShown) {
    const BusyCase& c = GetParam();
    ASSERT_TRUE(drawing().scheduler());
    control->setDrawInterrupt(c.interrupt);
    int held = 1;
    if (c.finishFirst) {
        ASSERT_TRUE(settle());
        held = drawing().scheduler()->passesStarted() + 1;
    }
    PassGate gate(held);
    drawing().scheduler()->setPassHook([&](int pass, const std::atomic<bool>&) { gate.arrive(pass); });
    auto* s = drawing().scheduler();
    const int passes = s->passesStarted();
    sink->events.clear();
    control->refreshMap();
    com::Ptr<com::IDispatch> self = this->self();
    com::Ptr<com::IDispatch> spot = iconSpot(map.centre.x, map.centre.y);
    ASSERT_TRUE(self && spot);
    if (c.hold) {
        ASSERT_TRUE(pumpUntil([&] { return s->isPassRunning(); }));
        gate.waitArrived();
        com::call(self.get(), chartview::lumvix::AddSpotObject, spot);
        QCoreApplication::processEvents();
        gate.release();
    } else {
        com::call(self.get(), chartview::lumvix::AddSpotObject, spot);
        gate.release();
    }
    ASSERT_TRUE(pumpUntil([&] { return s->passesStarted() > passes && idle(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(s->passesStarted(), passes + 1);
    EXPECT_EQ(sink->passEvents(), (std::vector<std::string>{"DrawBegin", "DrawComplete"}));
    EXPECT_GE(iconPixels(drawing().shownPicture()), 49);
}

INSTANTIATE_TEST_SUITE_P(Busy, SpotDuringAPass,
                         ::testing::Values(BusyCase{"Waiting", true, false, true},
                                           BusyCase{"Running", true, true, true},
                                           BusyCase{"RunningNoInterrupt", true, true, false},
                                           BusyCase{"FirstPassWaiting", false, false, true},
                                           BusyCase{"FirstPassRunning", false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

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

// Every level available wherever the map is asked: no map data open.
class NoSources : public chartview::MapSources {
public:
    CMomIOWrap* wrap() override { return nullptr; }
    bool isOpen() override { return false; }
    bool reset() override { return false; }
    uint64_t generation() const override { return 1; }
};

// The scale and centre events a host sees, in order.
class ZoomSink : public com::Object<ZoomSink, chartview::DLumvixEvents> {
public:
    std::vector<std::string> events;
    void centre(const std::string&, const std::string&) { events.push_back("CenterPosition"); }
    void scale(int32_t mask) { events.push_back("ScaleChanged " + std::to_string(mask)); }
    static constexpr auto members = com::members(com::method(2, "CenterPosition", &ZoomSink::centre),
                                                 com::method(4, "ScaleChanged", &ZoomSink::scale));
};

class WheelZoom : public ControlDrawing {
protected:
    WheelZoom() {
        window.reset(drawing().createWidget(nullptr));
        window->resize(320, 240);
        EXPECT_EQ(zoomLink.advise(control->identity(), chartview::DIID__DLumvixEvents, zoomSink->identity()),
                  com::S_OK);
    }
    ~WheelZoom() override {
        zoomLink.unadvise();
        drawing().onClose();
    }
    void wheel(QPoint at, int eighths, Qt::MouseButtons buttons = Qt::NoButton) {
        QWheelEvent e(QPointF(at), QPointF(window->mapToGlobal(at)), QPoint(), QPoint(0, eighths), buttons,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window.get(), &e);
        EXPECT_TRUE(e.isAccepted()) << "a wheel over the map is the map's, zooming or not";
    }
    std::unique_ptr<QWidget> window;
    com::Ptr<ZoomSink> zoomSink = com::make<ZoomSink>();
    com::Advised zoomLink;
};

TEST_F(WheelZoom, EachNotchIsOneLevelAboutThePointUnderThePointer) {
    NoSources none;
    control->setSourcesForTests(&none);
    struct Case {
        const char* what;
        int32_t startLevel;
        std::vector<int> eighths;  // the wheel events sent, in eighths of a degree
        QPoint at;
        int32_t level;  // reached
    };
    const Case cases[] = {
        {"forward is more detailed", 9, {120}, {100, 80}, 10},
        {"back is less detailed", 9, {-120}, {250, 200}, 8},
        {"two notches in one event", 9, {240}, {40, 200}, 11},
        {"parts of a notch add up", 9, {60, 30, 30}, {300, 20}, 10},
        {"a part alone does nothing", 9, {90}, {160, 120}, 9},
        {"at the middle the centre stays", 5, {-120}, {160, 120}, 4},
        {"the finest level bounds it", 12, {360}, {10, 10}, 13},
        {"the coarsest level bounds it", 1, {-240}, {310, 230}, 0},
        {"no finer than the finest", 13, {120}, {200, 50}, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        control->setLevel(c.startLevel);
        ASSERT_EQ(control->level(), c.startLevel);
        window.reset(drawing().createWidget(nullptr));  // no part of a notch left from the case before
        window->resize(320, 240);
        const chartview::PixelModel before(control->view());
        int32_t lon = 0, lat = 0, centreLon = 0, centreLat = 0;
        before.toMap(c.at.x(), c.at.y(), lon, lat);
        control->GetCenter(&centreLon, &centreLat);
        zoomSink->events.clear();
        for (int eighths : c.eighths) wheel(c.at, eighths);

        EXPECT_EQ(control->level(), c.level);
        EXPECT_EQ(control->realScale(), GetMomScaleFromScaleLevel(c.level));
        const chartview::PixelModel after(control->view());
        const QPoint under = after.toPixel(lon, lat);
        EXPECT_LE(std::abs(under.x() - c.at.x()), 1) << under.x();
        EXPECT_LE(std::abs(under.y() - c.at.y()), 1) << under.y();
        if (c.level == c.startLevel) {
            EXPECT_TRUE(zoomSink->events.empty()) << zoomSink->events.front();
            int32_t nowLon = 0, nowLat = 0;
            control->GetCenter(&nowLon, &nowLat);
            EXPECT_EQ(std::pair(nowLon, nowLat), std::pair(centreLon, centreLat));
        } else {
            // The host hears the new scale (its slider follows) and, off the middle, the new centre.
            ASSERT_FALSE(zoomSink->events.empty());
            EXPECT_EQ(zoomSink->events.front(), "ScaleChanged " + std::to_string(0x40000 << c.level));
            EXPECT_EQ(std::count(zoomSink->events.begin(), zoomSink->events.end(), "CenterPosition"),
                      c.at == QPoint(160, 120) ? 0 : 1);
        }
    }
    control->setSourcesForTests(sources.get());
}

TEST_F(WheelZoom, ALevelWithoutDataAtThePointIsNotEnteredAndADragIsNotZoomed) {
    // The fixture's map holds levels 9 and finer, none coarser.
    ASSERT_EQ(control->level(), 9);
    const uint32_t mask = static_cast<uint32_t>(control->GetScaleMask());
    ASSERT_EQ(mask & geostore::scaleMaskOfLevel(8), 0u);
    ASSERT_NE(mask & geostore::scaleMaskOfLevel(10), 0u);
    zoomSink->events.clear();
    wheel({100, 100}, -120);
    EXPECT_EQ(control->level(), 9);
    EXPECT_TRUE(zoomSink->events.empty());

    wheel({100, 100}, 120, Qt::LeftButton);
    EXPECT_EQ(control->level(), 9) << "the wheel turned while the button drags the map";
    wheel({100, 100}, 120);
    EXPECT_EQ(control->level(), 10);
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

// ---- the map, the spots and the mouse on one pixel --------------------------------------------

namespace {

struct PlacementCase {
    const char* name;
    int32_t centreEast, centreNorth;  // the centre's offset from the unit's middle, 1/256 arc-second
    int16_t zoomX, zoomY;
};

// Where the drawing part puts a lometric point: the context of the tile that holds it, placed as
// the renderer places it, then the tile's place in the view.
QPoint renderedPixel(const chartview::draw::PixelFrame& frame, int32_t longitude, int32_t latitude) {
    std::lock_guard lock(*GetGlobalSyncObject());
    const CMomPoint256 p(longitude, latitude);
    MomPt pt{p.GetLometricX(frame.realScale()), p.GetLometricY(frame.realScale())};
    const QPoint global = frame.globalOfLometric(pt.x, pt.y);
    const int tile = chartview::draw::TileCache::kTileSize;
    const QPoint origin(static_cast<int>(std::floor(double(global.x()) / tile)) * tile,
                        static_cast<int>(std::floor(double(global.y()) / tile)) * tile);
    QImage image(tile, tile, QImage::Format_RGB32);
    QPainter painter(&image);
    geostore::Canvas::Device device;
    geostore::QPainterCanvas canvas(painter, device);
    CMomGraphic graphic(&canvas, {0, 0}, {0, 0});
    frame.apply(graphic, origin);
    graphic.LPtoDP(&pt, 1);
    return QPoint(pt.x, pt.y) + origin - frame.viewRect().topLeft();
}

class OnePixel : public ControlDrawing, public ::testing::WithParamInterface<PlacementCase> {};

}  // namespace

TEST_P(OnePixel, TheMapTheSpotAndTheMouseMeetOnOnePixel) {
    const PlacementCase& c = GetParam();
    ASSERT_TRUE(control->SetCenter(map.centre.x + c.centreEast, map.centre.y + c.centreNorth));
    control->setZoomX(c.zoomX);
    control->setZoomY(c.zoomY);
    const chartview::MapViewState state = control->view();
    chartview::draw::MapDrawView v;
    v.longitude = state.longitude;
    v.latitude = state.latitude;
    v.realScale = state.realScale;
    v.size = state.viewSize;
    v.zoomX = state.zoomX;
    v.zoomY = state.zoomY;
    const chartview::draw::PixelFrame frame(v);

    com::Ptr<com::IDispatch> self = com::Ptr<com::IUnknown>(control->identity()).query<com::IDispatch>();
    com::Ptr<control::IViewObject> viewObject = com::Ptr<com::IUnknown>(control->identity()).query<control::IViewObject>();
    ASSERT_TRUE(self && viewObject);
    // An icon in a colour the map does not use.
    QImage icon(9, 9, QImage::Format_ARGB32);
    icon.fill(QColor(255, 0, 255));

    // Points around the centre, each at a different fraction of a pixel, and the road's west end.
    const std::vector<std::pair<int32_t, int32_t>> points = {
        {map.centre.x, map.centre.y},           {map.centre.x + 1013, map.centre.y + 611},
        {map.centre.x - 1530, map.centre.y - 917}, {map.centre.x + 2205, map.centre.y - 1302},
        {map.centre.x - 777, map.centre.y + 1499},  {map.roadWest.x + 3600, map.roadWest.y}};
    for (const auto& [lon, lat] : points) {
        SCOPED_TRACE(testing::Message() << "point " << lon << ", " << lat);
        const QPoint drawn = renderedPixel(frame, lon, lat);
        ASSERT_TRUE(QRect(QPoint(2, 2), v.size - QSize(4, 4)).contains(drawn)) << drawn.x() << ", " << drawn.y();

        // The host's conversions answer that pixel, and a click on it lands on the point's pixel.
        com::Variant x(lon), y(lat);
        ASSERT_TRUE(control->ExchangeCoordinate(&x, &y));
        EXPECT_EQ(QPoint(x.toInt32(), y.toInt32()), drawn);
        com::Variant px(int32_t(drawn.x())), py(int32_t(drawn.y()));
        ASSERT_TRUE(control->ExchangePoint(&px, &py));
        EXPECT_EQ(renderedPixel(frame, px.toInt32(), py.toInt32()), drawn);

        // A point spot there is painted around that pixel.
        com::Ptr<com::IDispatch> spot;
        ASSERT_EQ(com::CoCreateInstance(chartview::CLSID_SpotObject, nullptr, com::CLSCTX_INPROC_SERVER,
                                        chartview::DIID_ISpotObject, spot.putVoid()),
                  com::S_OK);
        com::putProperty(spot.get(), chartview::spot::Longitude, lon);
        com::putProperty(spot.get(), chartview::spot::Latitude, lat);
        com::putProperty(spot.get(), chartview::spot::Picture, com::Variant(com::createPicture(icon)));
        com::putProperty(spot.get(), chartview::spot::LabelVisible, false);
        com::call(self.get(), chartview::lumvix::AddSpotObject, spot);
        QImage shown(v.size, QImage::Format_RGB32);
        {
            QPainter painter(&shown);
            ASSERT_EQ(viewObject->Draw(control::DVASPECT_CONTENT, -1, &painter, shown.rect(), [] { return true; }),
                      com::S_OK);
        }
        QRect icons;
        for (int py2 = 0; py2 < shown.height(); ++py2)
            for (int px2 = 0; px2 < shown.width(); ++px2)
                if ((shown.pixel(px2, py2) & 0xFFFFFF) == 0xFF00FF) icons |= QRect(px2, py2, 1, 1);
        // The icon is centred on its spot's pixel: (width / 2, height / 2) right and below its corner.
        ASSERT_FALSE(icons.isEmpty());
        EXPECT_EQ(icons.topLeft() + QPoint(icons.width() / 2, icons.height() / 2), drawn);
        com::call(self.get(), chartview::lumvix::DeleteSpotAll);
    }
}

// Centres on a pixel and between pixels (about 27 units of 1/256 arc-second to a pixel here), at
// the plain zoom, an equal zoom that is no whole number of dots, and unequal zooms.
INSTANTIATE_TEST_SUITE_P(
    Centres, OnePixel,
    ::testing::Values(PlacementCase{"Middle", 0, 0, 100, 100}, PlacementCase{"East1", 1, 1, 100, 100},
                      PlacementCase{"Between", 13, -14, 100, 100}, PlacementCase{"Far", 611, -487, 100, 100},
                      PlacementCase{"Odd", -7, 19, 100, 100}, PlacementCase{"Zoom66Middle", 0, 0, 66, 66},
                      PlacementCase{"Zoom66Between", 13, -14, 66, 66}, PlacementCase{"Zoom66Odd", -7, 19, 66, 66},
                      PlacementCase{"UnequalBetween", 13, -14, 80, 125}, PlacementCase{"UnequalOdd", -29, 5, 80, 125},
                      PlacementCase{"UnequalFar", 611, -487, 150, 90}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- printing

namespace {

// The size of each picture a PDF holds, read from the image objects' dictionaries.
std::vector<QSize> pdfImageSizes(const QByteArray& pdf) {
    std::vector<QSize> out;
    const QRegularExpression image(QStringLiteral(R"(/Subtype\s*/Image[^>]*?/Width\s+(\d+)[^>]*?/Height\s+(\d+))"));
    for (auto it = image.globalMatch(QString::fromLatin1(pdf)); it.hasNext();) {
        const auto m = it.next();
        out.emplace_back(m.captured(1).toInt(), m.captured(2).toInt());
    }
    return out;
}

// The first picture a PDF holds, decoded (JPEG or deflated RGB); null when there is none.
QImage pdfFirstImage(const QByteArray& pdf) {
    const QRegularExpression image(QStringLiteral(
        R"(/Subtype\s*/Image[^>]*?/Width\s+(\d+)[^>]*?/Height\s+(\d+)[^>]*?>>\s*stream\r?\n)"));
    const QString text = QString::fromLatin1(pdf);
    const auto m = image.match(text);
    if (!m.hasMatch()) return {};
    const int width = m.captured(1).toInt(), height = m.captured(2).toInt();
    const qsizetype start = m.capturedEnd(0);
    const qsizetype end = pdf.indexOf("endstream", start);
    if (end < 0) return {};
    const QByteArray data = pdf.mid(start, end - start);
    if (m.captured(0).contains(QLatin1String("DCTDecode"))) return QImage::fromData(data, "JPEG");
    QByteArray sized(4, 0);
    const uint32_t raw = uint32_t(width) * uint32_t(height) * 3;
    sized[0] = char(raw >> 24), sized[1] = char(raw >> 16), sized[2] = char(raw >> 8), sized[3] = char(raw);
    const QByteArray rgb = qUncompress(sized + data);
    if (rgb.size() < qsizetype(raw)) return {};
    QImage out(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const uchar*>(rgb.constData()) + (qsizetype(y) * width + x) * 3;
            out.setPixel(x, y, qRgb(p[0], p[1], p[2]));
        }
    return out;
}

struct PrintCase {
    const char* name;
    int16_t printQuality;  // -1: the printer's own resolution
    int dotsPerInch;       // of the map picture put on the page
    bool pdfWriter = false;  // a PDF writer in place of a printer
};
class Printing : public ControlDrawing, public ::testing::WithParamInterface<PrintCase> {};

}  // namespace

TEST_P(Printing, TheMapGoesOnThePageAtThePrintQuality) {
    const PrintCase& c = GetParam();
    com::Ptr<control::IViewObject> viewObject = com::Ptr<com::IUnknown>(control->identity()).query<control::IViewObject>();
    ASSERT_TRUE(viewObject);
    control->setPrintQuality(c.printQuality);
    // The road a twelfth of the unit north of the centre, so that a wrong resolution or scale moves it.
    ASSERT_TRUE(control->SetCenter(map.centre.x, map.centre.y - map.size.y / 12));

    const QString file = QString::fromStdString((torvek_testing::dataRoot() / (std::string(c.name) + ".pdf")).string());
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setResolution(600);
        QPdfWriter writer(file + QStringLiteral(".writer"));
        writer.setResolution(600);
        QPainter painter;
        ASSERT_TRUE(c.pdfWriter ? painter.begin(&writer) : painter.begin(&printer));
        // Two inches by one, an inch from the page's corner.
        const QRect bounds(600, 600, 1200, 600);
        EXPECT_EQ(viewObject->Draw(control::DVASPECT_CONTENT, -1, &painter, bounds, [] { return true; }), com::S_OK);
    }
    QFile pdf(c.pdfWriter ? file + QStringLiteral(".writer") : file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    const std::vector<QSize> sizes = pdfImageSizes(bytes);
    // One picture, as many dots as the resolution gives the two inches by one.
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0], QSize(2 * c.dotsPerInch, c.dotsPerInch));
    const QImage printed = pdfFirstImage(bytes);
    ASSERT_EQ(printed.size(), sizes[0]);

    // The road lies on the page where the real scale puts it: its ground distance north of the
    // centre (measured as spots and routes are) at 1:kScale, the same place on paper whatever the
    // quality. The map's own frame is not true to the scale; a page printed by it alone would put the
    // road about a third nearer the middle.
    const CTKPoint256 centre(map.centre.x, map.centre.y - map.size.y / 12);
    const double north = centre.GetDistance(CTKPoint256(centre.x, map.roadWest.y));
    const int roadRow = printed.height() / 2 - static_cast<int>(std::lround(north / kScale / 0.0254 * c.dotsPerInch));
    // Where the drawing's own placement for paper puts it, too.
    chartview::draw::MapDrawView v;
    v.longitude = centre.x;
    v.latitude = centre.y;
    v.realScale = kScale;
    v.size = printed.size();
    v.dpiX = v.dpiY = c.dotsPerInch;
    v.printing = true;
    EXPECT_NEAR(chartview::draw::PixelFrame(chartview::draw::AtRealScale(v))
                    .pixelOfPosition(map.roadWest.x, map.roadWest.y)
                    .y(),
                roadRow, 1 + c.dotsPerInch / 100);
    ASSERT_GT(roadRow, 4);
    ASSERT_LT(roadRow, printed.height() / 2 - 4);
    const int column = printed.width() / 4;
    auto dark = [&](int y) { return qGray(printed.pixel(column, y)) < 200; };
    int darkest = -1;
    for (int y = 0; y < printed.height(); ++y)
        if (dark(y)) {
            darkest = y;
            break;
        }
    ASSERT_GE(darkest, 0);
    EXPECT_LE(std::abs(darkest - roadRow), 1 + c.dotsPerInch / 32) << darkest << " " << roadRow;
    // Nothing dark below the road (the unit has no other figure there).
    for (int y = roadRow + c.dotsPerInch / 8; y < printed.height(); ++y) ASSERT_FALSE(dark(y)) << y;
    EXPECT_TRUE(sink->passEvents().empty());
}

INSTANTIATE_TEST_SUITE_P(Qualities, Printing,
                         ::testing::Values(PrintCase{"Quality300", 300, 300}, PrintCase{"Quality150", 150, 150},
                                           PrintCase{"Quality96", 96, 96}, PrintCase{"PrinterOwn", -1, 600},
                                           PrintCase{"PdfWriter150", 150, 150, true},
                                           PrintCase{"PdfWriterOwn", -1, 600, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- relief shading through the control

namespace {

class ShadedControl : public ::testing::Test {
protected:
    ShadedControl() {
        app();
        io = com::make<CTK2MomIO>();
        EXPECT_TRUE(io->Init(map.folder.c_str()));
        sources = std::make_unique<Sources>(io.get());
        control = com::make<chartview::Lumvix>();
        control->setSourcesForTests(sources.get());
        EXPECT_TRUE(control->SetCenter(map.centre.x, map.centre.y));
        control->setRealScale(kScale);
        control->setCursor(false);
        control->setViewSize(QSize(320, 240));
    }
    ~ShadedControl() override {
        control->Close();
        control = nullptr;
    }
    // The colour drawn a quarter of the unit north-east of its middle (raster only there).
    QRgb rasterPixel() {
        com::Ptr<control::IViewObject> viewObject =
            com::Ptr<com::IUnknown>(control->identity()).query<control::IViewObject>();
        EXPECT_TRUE(viewObject);
        QImage drawn(320, 240, QImage::Format_RGB32);
        {
            QPainter painter(&drawn);
            EXPECT_EQ(viewObject->Draw(control::DVASPECT_CONTENT, -1, &painter, drawn.rect(), [] { return true; }),
                      com::S_OK);
        }
        chartview::draw::MapDrawView v = map.view(320, 240);
        const QPoint at = chartview::draw::PixelFrame(v).pixelOfPosition(map.centre.x + map.size.x / 8,
                                                                           map.centre.y + map.size.y / 8);
        return drawn.pixel(at) & 0xFFFFFF;
    }

    MapFixture map{RasterLayout{true}};
    com::Ptr<CTK2MomIO> io;
    std::unique_ptr<Sources> sources;
    com::Ptr<chartview::Lumvix> control;
};

}  // namespace

TEST_F(ShadedControl, ReliefShadingSwitchesTheRasterClass) {
    const auto& colours = chartview::draw::defaultMapColours();
    const QRgb plain = rasterPixel();
    control->setDispKunsen(true);
    const QRgb shaded = rasterPixel();
    control->setDispKunsen(false);
    const QRgb again = rasterPixel();
    EXPECT_NE(plain, shaded);
    EXPECT_EQ(plain, again);
    // The control's colour set here is the default one or its own; either way the two classes
    // show their own palette entries.
    const chartview::MapViewState state = control->view();
    const auto& set = state.colours.isEmpty() ? colours : std::vector<QRgb>(state.colours.begin(), state.colours.end());
    EXPECT_EQ(plain, set[kPlainRasterIndex] & 0xFFFFFF);
    EXPECT_EQ(shaded, set[kShadedRasterIndex] & 0xFFFFFF);
}
