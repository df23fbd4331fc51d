// The GPS panels: their drawing arithmetic, their pictures, attaching devices, events from device
// threads, persistence and registration.
#include "platform/com/class_registry.h"
#include "platform/com/control/control_site.h"
#include "platform/com/persist.h"
#include "platform/registry/registry.h"
#include "positioning/gpspanel/gps_panel_controls.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

using namespace gpspanel;
using positioning::IGpsInfoDevice;
using positioning::IGpsInfoEvents;
using positioning::IPositioningDevice;
using positioning::IPositioningEvents;
using positioning::tagComGPSINFO;

namespace {

// The application is made on the heap and not deleted, so no destructor runs at exit. The thread
// of the first call becomes the GUI thread. QApplication keeps referring to argc and argv, which
// is why they are static as well.
QApplication& app() {
    static int argc = 1;
    static char name[] = "gpspanel_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// ---- a device that records its advises, can refuse the satellite one, and fires on demand

struct DPlainDevice : com::IDispatch {
    // An id of its own, different from IPositioningDevice's, so that a query for the latter finds
    // nothing on a PlainDevice.
    static constexpr com::IID iid = com::guid("{5E1A0C10-2B7D-4E55-9C1B-6A3F0D9E2001}");
};

// Answers IGpsInfoDevice and the two outgoing interfaces; with `positioning` also
// IPositioningDevice (only its level means anything here).
template <class Derived, class... Extra>
class DeviceBase : public com::Object<Derived, Extra..., IGpsInfoDevice,
                                      com::ConnectionPoints<IPositioningEvents, IGpsInfoEvents>> {
public:
    // Both flags are atomic because the test thread sets them while a device thread may be firing
    // events.
    std::atomic<bool> refuseSatellites{false};
    std::atomic<int32_t> gpsCatch{0};

    // Refuses only the satellite events and passes other ids on. A control can therefore connect
    // to the positioning events and then fail on the second connection, which is the case where it
    // has to undo the first.
    com::HRESULT FindConnectionPoint(const com::IID& riid, com::IConnectionPoint** out) override {
        if (refuseSatellites && riid == IGpsInfoEvents::iid) {
            if (out) *out = nullptr;
            return com::CONNECT_E_NOCONNECTION;
        }
        return com::ConnectionPoints<IPositioningEvents, IGpsInfoEvents>::FindConnectionPoint(riid, out);
    }
    // The number of connected sinks for one interface; the attach tests use it to see that nothing
    // stays connected.
    std::size_t sinks(const com::IID& iid) { return this->connectionPoint(iid).size(); }
    // Runs the handlers on the calling thread, so a test picks the thread by where it calls this.
    // The sinks get a pointer to this call's own copy, which is gone once the call returns.
    void fireInfo(tagComGPSINFO info) {
        this->template forEachSink<IGpsInfoEvents>([&](IGpsInfoEvents* s) { s->GpsInfoReceived(&info); });
    }
    void fireMeasured() {
        this->template forEachSink<IPositioningEvents>([&](IPositioningEvents* s) { s->MeasureComplete(1); });
    }
    com::HRESULT get_GpsCatch(int32_t* out) override {
        *out = gpsCatch;
        return com::S_OK;
    }
    // Satellite data can reach a panel only through the event, as asking for it here fails.
    com::HRESULT get_GpsInfo(tagComGPSINFO*) override { return com::E_NOTIMPL; }
};

// The full device. The level is the one reading it answers from IPositioningDevice; the other
// calls fail with E_NOTIMPL and leave their out parameters untouched, so a control that came to
// depend on one of them would show up in these tests.
class TestDevice : public DeviceBase<TestDevice, IPositioningDevice> {
public:
    std::atomic<int32_t> level{0};
    static constexpr auto members = com::members();
#define NOT_USED(sig) \
    com::HRESULT sig override { return com::E_NOTIMPL; }
    NOT_USED(get_DeviceNum(int32_t*))
    NOT_USED(put_DeviceNum(int32_t))
    NOT_USED(get_DeviceName(com::BSTR*))
    NOT_USED(get_DeviceCaps(int32_t*))
    NOT_USED(get_DeviceStatus(int32_t*))
    NOT_USED(get_MeasureHint(com::BSTR*))
    NOT_USED(put_MeasureHint(com::BSTR))
    NOT_USED(get_MeasureInterval(int32_t*))
    NOT_USED(put_MeasureInterval(int32_t))
    NOT_USED(get_Status(int32_t*))
    NOT_USED(get_Time(com::DATE*))
    NOT_USED(get_Latitude(int32_t*))
    NOT_USED(get_Longitude(int32_t*))
    NOT_USED(get_Altitude(int32_t*))
    NOT_USED(get_Velocity(int32_t*))
    NOT_USED(get_Direction(int32_t*))
    NOT_USED(Load())
    NOT_USED(Unload())
    NOT_USED(Reset())
    NOT_USED(Start())
    NOT_USED(Stop())
    NOT_USED(Measure())
    NOT_USED(get_DeviceClassID(int32_t*))
#undef NOT_USED
    com::HRESULT get_Level(int32_t* out) override {
        *out = level;
        return com::S_OK;
    }
};

// A dispatch object with the events and satellite information but no positioning device.
class PlainDevice : public DeviceBase<PlainDevice, DPlainDevice> {
public:
    static constexpr auto members = com::members();
};

// Fills the details from index 0 in list order and sets the count to the list's length, so the
// list must fit GPSINFODetail; the longest used here has twelve entries. An empty list gives an
// event without satellites, enough to make the meter read its level.
tagComGPSINFO infoWith(std::initializer_list<positioning::tagComGPSINFODetail> satellites) {
    tagComGPSINFO info;
    info.m_lUseGpsCount = static_cast<int32_t>(satellites.size());
    std::size_t i = 0;
    for (const auto& s : satellites) info.GPSINFODetail[i++] = s;
    return info;
}

// A property bag in memory. Its map is public so that a test can check which names were saved, and
// the same bag can then be loaded into a second control.
class MemoryBag : public com::Object<MemoryBag, control::IPropertyBag> {
public:
    std::map<std::string, com::Variant> values;
    com::HRESULT Read(const char* name, com::VARIANT* value, control::IErrorLog*) override {
        auto it = values.find(name);
        // A name that was not saved is reported as an error, and the caller's value is left as it
        // was.
        if (it == values.end()) return com::E_INVALIDARG;
        return com::VariantCopy(value, &it->second);
    }
    com::HRESULT Write(const char* name, com::VARIANT* value) override {
        values[name] = *value;
        return com::S_OK;
    }
};

// The image starts in a colour that neither panel uses by default, so a pixel still showing it was
// not painted. The panel is given the whole image as its client rectangle.
QImage paint(control::ControlCore& panel, QSize size, QColor behind = Qt::magenta) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(behind);
    QPainter p(&image);
    panel.draw(p, QRect(QPoint(0, 0), size), [] { return true; });
    return image;
}

// A QColor built from a pixel value is opaque, so it compares equal to the plain colours expected.
// The point must lie inside the image.
QColor at(const QImage& image, QPoint p) { return QColor(image.pixel(p)); }

// A circle's rasterisation may put its edge a pixel off the exact radius.
bool nearby(const QImage& image, QPoint p, QColor colour) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (at(image, p + QPoint(dx, dy)) == colour) return true;
    return false;
}

// ---- drawing arithmetic

TEST(SkyPlotGeometry, LargestCentredSquareShrunkByEight) {
    // The height is the shorter side, so the square is 60 and starts at x = 20. The radius is (60
    // - 16) / 2 = 22.
    const SkyPlotGeometry g = skyPlotGeometry(QRect(0, 0, 100, 60));
    EXPECT_EQ(g.square, 60);
    EXPECT_EQ(g.radius, 22);
    EXPECT_EQ(g.centre, QPoint(50, 30));
    EXPECT_EQ(ringRadius(22, 0), 22);
    EXPECT_EQ(ringRadius(22, 30), 19);  // 22 x 0.866 = 19.05
    EXPECT_EQ(ringRadius(22, 60), 11);
    // At the zenith the distance from the centre shrinks to nothing, so the azimuth, here an
    // arbitrary 123, has no effect.
    EXPECT_EQ(satellitePosition(g, 90, 123), g.centre);
    EXPECT_EQ(satellitePosition(g, 0, 0), QPoint(50, 8));   // north on the horizon
    EXPECT_EQ(satellitePosition(g, 0, 90), QPoint(72, 30));  // east
    EXPECT_EQ(satellitePosition(g, 60, 180), QPoint(50, 41));
    EXPECT_EQ(dotRadius(90), 5);
    // 18 x 5 / 90 is exactly 1, while 17 x 5 = 85 falls short of 90 and truncates to 0.
    EXPECT_EQ(dotRadius(18), 1);
    EXPECT_EQ(dotRadius(17), 0);
}

// The cases stand at the ends and the middle of both halves. Level 73 is 24 steps past 49, so red
// is 255 - 255 x 24 / 48 = 255 - 127 = 128, the division truncating towards zero. Levels 97, 100
// and 150 give the same colour because the upper half is capped.
TEST(LevelColour, LowToMidToHigh) {
    const QColor low(255, 0, 0), mid(255, 255, 0), high(0, 255, 0);
    struct Case {
        int32_t level;
        QColor expected;
    } cases[] = {
        {0, low}, {24, QColor(255, 127, 0)}, {48, mid}, {49, mid}, {73, QColor(128, 255, 0)},
        {97, high}, {100, high}, {150, high},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(levelColour(low, mid, high, c.level), c.expected) << "level " << c.level;
    }
}

// With a width of 103 and a pitch of 3 there are 34 segments, and level 50 lights 34 x 50 / 100 =
// 17. With a border 100 pixels remain, giving 33 segments, of which 16.5, cut to 16, are lit.
TEST(LevelMeterLayout, SegmentsAndLitCount) {
    struct Case {
        int width;
        bool border;
        int32_t levelWidth, marginWidth, level;
        int32_t segments, lit;
    } cases[] = {
        {103, false, 2, 1, 50, 34, 17},
        {103, false, 2, 1, 0, 34, 0},
        {103, false, 2, 1, 150, 34, 34},  // beyond 100: every segment
        {103, false, 2, 1, -5, 34, 0},
        {103, true, 2, 1, 50, 33, 16},    // the border takes 3 pixels of width
        {103, false, 0, 0, 50, 0, 0},     // no pitch: no segment
        {103, false, 3, -4, 50, 0, 0},
        {2, false, 2, 1, 100, 0, 0},      // too narrow for one
    };
    for (const auto& c : cases) {
        const auto layout = levelMeterLayout(QRect(0, 0, c.width, 20), c.border, c.levelWidth, c.marginWidth, c.level);
        EXPECT_EQ(layout.segments, c.segments) << c.width << " " << c.level;
        EXPECT_EQ(layout.lit, c.lit) << c.width << " " << c.level;
    }
}

// ---- pictures

TEST(SkyPlot, PaintsRingsLettersAndTheSatellitesWithALevel) {
    app();
    auto device = com::make<TestDevice>();
    auto panel = com::make<GpsPanelObject>();
    ASSERT_EQ(panel->Attach(device.get()), com::S_OK);
    // Twelve satellites: the first eight are kept; one of those has no level and gets no dot.
    tagComGPSINFO info = infoWith({{1, 90, 0, 100}, {2, 0, 90, 0}, {3, 45, 180, 10}, {4, 30, 270, 60},
                                   {5, 60, 90, 30}, {6, 20, 45, 40}, {7, 20, 300, 50}, {8, 40, 10, 70},
                                   {9, 50, 200, 80}, {10, 50, 220, 80}, {11, 50, 240, 80}, {12, 50, 260, 80}});
    // Set before the event is fired, since the panel shows the device's value as it stood when the
    // event came.
    device->gpsCatch = 7;
    // The event comes from another thread, as from a real device. Joining it means the handler has
    // finished before the panel is read.
    std::thread([&] { device->fireInfo(info); }).join();
    int32_t count = 0, gpsCatch = 0;
    panel->satellites(&count, &gpsCatch);
    // The count stays what the receiver reported, twelve, although only eight satellites are kept;
    // the drawing limits it again.
    EXPECT_EQ(count, 12);
    EXPECT_EQ(gpsCatch, 7);

    // Two sizes, with radii of 22 and 52, show that positions follow the client rectangle and are
    // not fixed.
    for (QSize size : {QSize(104, 64), QSize(204, 124)}) {  // drawing rectangles 100x60 and 200x120
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const QImage image = paint(*panel, size);
        // Repeats the shrinking by 2 pixels a side that drawSkyPlot does, so the expected points
        // match the painted ones.
        const SkyPlotGeometry g = skyPlotGeometry(QRect(2, 2, size.width() - 4, size.height() - 4));
        EXPECT_EQ(at(image, {0, 0}), QColor(Qt::magenta));     // outside the drawing rectangle
        EXPECT_EQ(at(image, {3, 3}), QColor(Qt::white));       // BaseColor
        EXPECT_EQ(at(image, g.centre), QColor(0, 255, 0));     // satellite 1, zenith, full level
        EXPECT_TRUE(nearby(image, g.centre - QPoint(0, g.radius), QColor(0, 255, 0)));  // the outer ring's top
        // Satellite 3 (elevation 45, south, level 10): red to yellow, 255 + 0, 0 + 255 x 10 / 48.
        const QPoint s3 = satellitePosition(g, 45, 180);
        EXPECT_EQ(at(image, s3), QColor(255, 53, 0));
        // Satellite 9 and beyond are not drawn: where 9 would be stays white unless a ring passes.
        const QPoint s9 = satellitePosition(g, 50, 200);
        // In the smaller picture this point is about 14 pixels from the centre, between the rings
        // of radius 11 and 19 and clear of satellite 3's dot, so white here means that no ninth
        // dot was drawn.
        EXPECT_EQ(at(image, s9), QColor(Qt::white));
        // The "N" above the outer ring: its first row has pixels at columns 0 and 5.
        const QPoint n(g.centre.x() - 4, g.centre.y() - g.radius - 8);
        EXPECT_EQ(at(image, n), QColor(Qt::black));
        EXPECT_EQ(at(image, n + QPoint(1, 0)), QColor(Qt::white));
        EXPECT_EQ(at(image, n + QPoint(5, 0)), QColor(Qt::black));
    }
}

// No device is attached, so there are no dots to disturb the checks.
TEST(SkyPlot, WithoutEraseTheHostShowsBehindThePlot) {
    app();
    auto panel = com::make<GpsPanelObject>();
    panel->setEraseBackGround(0);
    // The letters paint their own background cells even without erasing, so they are switched off
    // to leave only the rings.
    panel->setShowDirection(0);
    const QImage image = paint(*panel, QSize(104, 64), Qt::magenta);
    const SkyPlotGeometry g = skyPlotGeometry(QRect(2, 2, 100, 60));
    // About 4 pixels from the centre, well inside the smallest ring of radius 11, where nothing is
    // drawn.
    EXPECT_EQ(at(image, g.centre + QPoint(3, 3)), QColor(Qt::magenta));
    EXPECT_TRUE(nearby(image, g.centre - QPoint(0, g.radius), QColor(0, 255, 0)));  // the ring still drawn
    panel->setShowFrame(0);
    // The same spot as before: with the frame off, the green found there a moment ago must be
    // gone.
    EXPECT_FALSE(nearby(paint(*panel, QSize(104, 64), Qt::magenta), g.centre - QPoint(0, g.radius), QColor(0, 255, 0)));
}

TEST(LevelMeter, PaintsLitAndUnlitSegments) {
    app();
    auto device = com::make<TestDevice>();
    auto meter = com::make<GpsPanelObject2>();
    ASSERT_EQ(meter->Attach(device.get()), com::S_OK);
    // The level has to be set first, because the meter takes it from the device when the event
    // arrives. The event itself carries no satellites.
    device->level = 50;
    std::thread([&] { device->fireInfo(infoWith({})); }).join();
    EXPECT_EQ(meter->level(), 50);
    const QImage image = paint(*meter, QSize(103, 20));
    const QColor on(0, 0, 255), off(0, 0, 128), base(0, 0, 0);
    EXPECT_EQ(at(image, {1, 1}), on);        // segment 0
    EXPECT_EQ(at(image, {3, 1}), base);      // the margin after it
    // Of 34 segments 17 are lit, numbers 0 to 16. Segment k starts at x = 1 + 3k, so the last lit
    // one is at 49 and the first unlit one at 52.
    EXPECT_EQ(at(image, {1 + 16 * 3, 10}), on);   // segment 16, the last lit one
    EXPECT_EQ(at(image, {1 + 17 * 3, 10}), off);  // segment 17
    // The far corner of the last segment: segment 33 covers x = 100 and 101, and row 18 is its
    // lowest. The next two checks step just past it, down and to the right.
    EXPECT_EQ(at(image, {1 + 33 * 3 + 1, 18}), off);
    EXPECT_EQ(at(image, {1, 19}), base);     // below the segments
    EXPECT_EQ(at(image, {102, 5}), base);    // right of the last segment

    // EraseBackGround 0: no background fill, and Appearance stays as it was.
    meter->setEraseBackGround(0);
    EXPECT_EQ(meter->appearance(), 0);
    // x = 3 is the gap between segments 0 and 1, where only a background fill would cover the
    // magenta.
    EXPECT_EQ(at(paint(*meter, QSize(103, 20), Qt::magenta), {3, 1}), QColor(Qt::magenta));

    // A border moves the segments in by one pixel.
    meter->setEraseBackGround(1);
    meter->setAppearance(1);
    const QImage bordered = paint(*meter, QSize(103, 20));
    // The area inside the border starts at (1, 1) and the first segment one pixel further in, at
    // (2, 2).
    EXPECT_EQ(at(bordered, {2, 2}), on);
    EXPECT_NE(at(bordered, {0, 0}), on);
}

// ---- attaching

TEST(Attach, SkyPlotNeedsAPositioningDeviceAndUndoesAFailedAdvise) {
    app();
    auto panel = com::make<GpsPanelObject>();
    EXPECT_EQ(panel->Attach(nullptr), com::E_FAIL);
    auto plain = com::make<PlainDevice>();
    // This device offers both event interfaces but no IPositioningDevice, so the refusal comes
    // from the missing interface. It must not leave a sink connected either.
    EXPECT_EQ(panel->Attach(plain.get()), com::E_FAIL);
    EXPECT_EQ(plain->sinks(IPositioningEvents::iid), 0u);

    auto refusing = com::make<TestDevice>();
    refusing->refuseSatellites = true;
    EXPECT_EQ(panel->Attach(refusing.get()), com::E_FAIL);
    EXPECT_EQ(refusing->sinks(IPositioningEvents::iid), 0u);  // the first advise undone

    auto first = com::make<TestDevice>();
    auto second = com::make<TestDevice>();
    ASSERT_EQ(panel->Attach(first.get()), com::S_OK);
    EXPECT_EQ(first->sinks(IPositioningEvents::iid), 1u);
    EXPECT_EQ(first->sinks(IGpsInfoEvents::iid), 1u);
    // A second Attach lets the first device go.
    ASSERT_EQ(panel->Attach(second.get()), com::S_OK);
    EXPECT_EQ(first->sinks(IPositioningEvents::iid), 0u);
    EXPECT_EQ(first->sinks(IGpsInfoEvents::iid), 0u);
    EXPECT_EQ(second->sinks(IGpsInfoEvents::iid), 1u);
    EXPECT_EQ(panel->Detatch(), com::S_OK);
    EXPECT_EQ(second->sinks(IPositioningEvents::iid), 0u);
    EXPECT_EQ(second->sinks(IGpsInfoEvents::iid), 0u);
    EXPECT_EQ(panel->Detatch(), com::S_OK);  // nothing attached: nothing to do
}

TEST(Attach, LevelMeterTakesAnyDispatchAndReadsTheLevelOnlyFromAPositioningDevice) {
    app();
    auto meter = com::make<GpsPanelObject2>();
    // The two controls answer differently: the meter reports a null device as an invalid argument
    // and passes on the connection's own error below, where the sky plot gives E_FAIL in both
    // cases.
    EXPECT_EQ(meter->Attach(nullptr), com::E_INVALIDARG);
    auto refusing = com::make<TestDevice>();
    refusing->refuseSatellites = true;
    EXPECT_EQ(meter->Attach(refusing.get()), com::CONNECT_E_NOCONNECTION);
    EXPECT_EQ(refusing->sinks(IPositioningEvents::iid), 0u);

    auto plain = com::make<PlainDevice>();
    ASSERT_EQ(meter->Attach(plain.get()), com::S_OK);
    plain->fireInfo(infoWith({}));
    // The event arrives, but there is no IPositioningDevice to ask for a level, so the meter stays
    // at 0.
    EXPECT_EQ(meter->level(), 0);
    ASSERT_EQ(meter->Detatch(), com::S_OK);
    EXPECT_EQ(plain->sinks(IGpsInfoEvents::iid), 0u);
}

TEST(Attach, TheConnectInterfaceIsAnsweredAndObjectSafetyIsNot) {
    auto panel = com::make<GpsPanelObject>();
    // Starts from the object's identity, not from the class, so the answers are those a host would
    // get when querying for an interface.
    com::Ptr<com::IUnknown> unknown(panel->identity());
    EXPECT_TRUE(unknown.query<IConnectGpsObject>());
    EXPECT_FALSE(unknown.query<com::IObjectSafety>());
    auto meter = com::make<GpsPanelObject2>();
    EXPECT_TRUE(com::Ptr<com::IUnknown>(meter->identity()).query<IConnectGpsObject>());
}

// ---- events from a device thread

TEST(Events, RepaintOnTheGuiThreadAfterEventsFromAWorker) {
    app();
    QWidget host;
    host.resize(200, 200);
    auto device = com::make<TestDevice>();
    auto panel = com::make<GpsPanelObject>();
    ASSERT_EQ(panel->DoVerb(control::OLEIVERB_SHOW, nullptr, &host, QRect(0, 0, 120, 100)), com::S_OK);
    host.show();
    std::atomic<int> paints{0};
    std::atomic<bool> offGuiThread{false};
    // The observer refers to locals that are destroyed before the panel, so it must not run after
    // the test returns; the panel is detached and closed at the end for that reason.
    panel->paintObserver = [&] {
        if (QThread::currentThread() != app().thread()) offGuiThread = true;
        ++paints;
    };
    ASSERT_EQ(panel->Attach(device.get()), com::S_OK);
    // Runs the event loop until one more paint is counted, giving up after 2000 rounds. Painting
    // belongs to this thread, so a repaint requested by a worker cannot happen between its join
    // and the reading of `before`, and none is missed.
    auto waitForPaint = [&] {
        const int before = paints;
        for (int i = 0; i < 2000 && paints == before; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return paints > before;
    };
    // Uses up the paint caused by showing the host, so that the next one counted comes from the
    // device's event.
    waitForPaint();  // the first show
    std::thread([&] { device->fireInfo(infoWith({{5, 90, 0, 60}})); }).join();
    EXPECT_TRUE(waitForPaint());
    // The positioning event must cause a repaint on its own, without new satellite data.
    std::thread([&] { device->fireMeasured(); }).join();
    EXPECT_TRUE(waitForPaint());
    EXPECT_FALSE(offGuiThread);
    panel->Detatch();
    panel->Close();
}

TEST(Events, APanelReleasedWhileItsDeviceFiresIsNeverCalledAfterwards) {
    app();
    auto device = com::make<TestDevice>();
    std::atomic<bool> stop{false};
    // Fires without pause until told to stop, so that panels are attached and released while
    // handlers may be running.
    std::thread firing([&] {
        while (!stop) device->fireInfo(infoWith({{1, 45, 45, 50}}));
    });
    // Fifty rounds, because the release meets the firing thread at a different moment each time;
    // the yield gives a handler the chance to be under way.
    for (int i = 0; i < 50; ++i) {
        auto panel = com::make<GpsPanelObject>();
        ASSERT_EQ(panel->Attach(device.get()), com::S_OK);
        std::this_thread::yield();
        panel = nullptr;  // the last reference: the sinks are cut and unadvised
    }
    // The flag must be set before the join, or the loop would not end and the join would wait for
    // ever.
    stop = true;
    firing.join();
    // Any panel that failed to disconnect in one of the rounds would leave its sink counted here.
    EXPECT_EQ(device->sinks(IGpsInfoEvents::iid), 0u);
    QApplication::processEvents();  // repaints posted by late handlers find no panel
}

// ---- persistence and registration

TEST(Persistence, EveryPropertyByNameRoundTrips) {
    app();
    auto panel = com::make<GpsPanelObject>();
    // Three properties are moved off their defaults so that a load which did nothing would be
    // noticed; ShowDirection is left alone to see that a default survives the trip too.
    panel->setOrbitColor(0x123456);
    panel->setShowFrame(0);
    panel->setEraseBackGround(0);
    auto bag = com::make<MemoryBag>();
    com::Ptr<com::IUnknown> unknown(panel->identity());
    // The last argument asks for all properties, including those still at their defaults, which is
    // why the full list of names is expected below.
    ASSERT_EQ(unknown.query<control::IPersistPropertyBag>()->Save(bag.get(), true, true), com::S_OK);
    // These names are what saved documents refer to, so renaming one would keep older documents
    // from loading that property.
    for (const char* name : {"_cx", "_cy", "OrbitColor", "OrbitMidColor", "OrbitLowColor", "BaseColor", "FrameColor",
                             "TextColor", "ShowFrame", "ShowDirection", "EraseBackGround"}) {
        EXPECT_EQ(bag->values.count(name), 1u) << name;
    }
    // A fresh object, so the values checked below can only have come from the bag or from its own
    // defaults.
    auto loaded = com::make<GpsPanelObject>();
    ASSERT_EQ(com::Ptr<com::IUnknown>(loaded->identity()).query<control::IPersistPropertyBag>()->Load(bag.get(), nullptr),
              com::S_OK);
    EXPECT_EQ(loaded->orbitColor(), 0x123456);
    EXPECT_EQ(loaded->showFrame(), 0);
    EXPECT_EQ(loaded->eraseBackGround(), 0);
    EXPECT_EQ(loaded->showDirection(), 1);

    auto meter = com::make<GpsPanelObject2>();
    meter->setLevelWidth(4);
    meter->setAppearance(1);
    auto meterBag = com::make<MemoryBag>();
    ASSERT_EQ(com::Ptr<com::IUnknown>(meter->identity()).query<control::IPersistPropertyBag>()->Save(meterBag.get(), true, true),
              com::S_OK);
    auto meterLoaded = com::make<GpsPanelObject2>();
    ASSERT_EQ(com::Ptr<com::IUnknown>(meterLoaded->identity())
                  .query<control::IPersistPropertyBag>()
                  ->Load(meterBag.get(), nullptr),
              com::S_OK);
    // Width and appearance were changed from 2 and 0; the margin was not, and must come back as
    // its default of 1.
    EXPECT_EQ(meterLoaded->levelWidth(), 4);
    EXPECT_EQ(meterLoaded->appearance(), 1);
    EXPECT_EQ(meterLoaded->marginWidth(), 1);
}

TEST(Registration, BothControlsCreatedByProgIdAndRegisteredAsControls) {
    app();
    QWidget host;
    for (const char* progId : {kSkyPlotProgId, kLevelMeterProgId}) {
        SCOPED_TRACE(progId);
        // Creates the control by its ProgID inside a site, as a host does. The site ends with each
        // round of the loop, before the host widget it was given.
        auto site = control::ControlSite::create(progId, &host, {.rect = QRect(0, 0, 80, 40)});
        ASSERT_TRUE(site);
        EXPECT_TRUE(site->object().query<IConnectGpsObject>());
    }
    // The controls differ in name, toolbox picture and insertability: only the level meter is
    // expected to carry the Insertable key.
    struct Case {
        com::CLSID clsid;
        const char* text;
        const char* bitmap;
        bool insertable;
    } cases[] = {{CLSID_GpsPanelObject, "qRC GpsPanel Class", ", 102", false},
                 {CLSID_GpsPanelObject2, "qRC GpsPanel2 Class", ", 104", true}};
    for (const auto& c : cases) {
        const std::string key = "CLSID\\" + c.clsid.toString();
        registry::Key k;
        ASSERT_EQ(registry::openKey(registry::HKEY_CLASSES_ROOT, key, registry::KEY_READ, k), registry::ERROR_SUCCESS);
        std::string text;
        k.getString("", text);
        EXPECT_EQ(text, c.text);
        registry::Key sub;
        EXPECT_EQ(registry::openKey(registry::HKEY_CLASSES_ROOT, key + "\\Control", registry::KEY_READ, sub),
                  registry::ERROR_SUCCESS);
        std::string misc;
        registry::openKey(registry::HKEY_CLASSES_ROOT, key + "\\MiscStatus\\1", registry::KEY_READ, sub);
        sub.getString("", misc);
        EXPECT_EQ(misc, "131473");
        std::string bitmap;
        registry::openKey(registry::HKEY_CLASSES_ROOT, key + "\\ToolboxBitmap32", registry::KEY_READ, sub);
        sub.getString("", bitmap);
        // Only the part with the picture's number is looked for, because the value begins with the
        // module's path, which depends on where it was built or installed.
        EXPECT_NE(bitmap.find(c.bitmap), std::string::npos) << bitmap;
        // Compares the key's presence with the expectation, so both a missing key and an unwanted
        // one fail.
        EXPECT_EQ(registry::openKey(registry::HKEY_CLASSES_ROOT, key + "\\Insertable", registry::KEY_READ, sub) ==
                      registry::ERROR_SUCCESS,
                  c.insertable);
    }
}

}  // namespace
