/*
 * Carries a device's satellite events to the two panels' drawing. One sink per connection forwards
 * both event interfaces to whichever panel its link still points at; the panel's handler reads
 * further numbers from the attached device, stores them under dataLock_ and queues a repaint, and
 * draw later takes them back under the same lock. Locks nest one way: a handler runs with the
 * link's lock held and takes dataLock_ inside it, so code holding dataLock_ must not reach for the
 * link's lock. Each panel calls shutDown in finalRelease, before its own members go.
 */
#include "positioning/gpspanel/gps_panel_controls.h"

#include "platform/com/exceptions.h"

#include <QApplication>
#include <QObject>
#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace gpspanel {

using positioning::IGpsInfoDevice;
using positioning::IGpsInfoEvents;
using positioning::IPositioningDevice;
using positioning::IPositioningEvents;
using positioning::tagComGPSINFO;

// The sinks' way back to their panel; cut (under the lock) when the panel goes.
struct PanelLink {
    // Held for the whole of a handler call, which is what makes shutDown wait for it. It is not
    // recursive, so nothing a handler calls may lead to shutDown on the same thread.
    std::mutex lock;
    PanelConnection* panel = nullptr;
};

// The sink advised on the device: its own small object, so the device never holds the panel.
class PanelEvents : public com::Object<PanelEvents, IPositioningEvents, IGpsInfoEvents> {
public:
    // Shares ownership of the link, so the link stays valid for a sink that the device keeps
    // longer than the panel lives.
    explicit PanelEvents(std::shared_ptr<PanelLink> link) : link_(std::move(link)) {}

    // The measurement's result is ignored: a failed one repaints too. Once the link is cut the
    // event is still answered with S_OK.
    com::HRESULT MeasureComplete(int32_t) override {
        std::lock_guard lock(link_->lock);
        if (link_->panel) link_->panel->onMeasureComplete();
        return com::S_OK;
    }
    com::HRESULT DeviceTrace(int32_t, int32_t, int32_t) override { return com::S_OK; }
    // The panel gets a reference for the duration of the call only, so its handlers copy what they
    // keep.
    com::HRESULT GpsInfoReceived(tagComGPSINFO* info) override {
        if (!info) return com::E_POINTER;
        std::lock_guard lock(link_->lock);
        if (link_->panel) link_->panel->onGpsInfoReceived(*info);
        return com::S_OK;
    }

private:
    std::shared_ptr<PanelLink> link_;
};

// The QObject belongs to the thread that constructs it, and queued repaints run there; the panel
// must therefore be created on the GUI thread.
PanelConnection::PanelConnection() : link_(std::make_shared<PanelLink>()), poster_(std::make_unique<QObject>()) {
    link_->panel = this;
}

// Repeats the shutDown of finalRelease for a panel that never got that far; by now the derived
// handlers no longer exist.
PanelConnection::~PanelConnection() { shutDown(); }

// An earlier device is gone even when the new one fails, because disconnect comes first and
// device_ is set only after both advises succeed.
com::HRESULT PanelConnection::connect(com::IDispatch* device) {
    disconnect();
    auto sink = com::make<PanelEvents>(link_);
    com::HRESULT hr = positioningEvents_.advise(device, IPositioningEvents::iid, sink->identity());
    if (com::SUCCEEDED(hr)) hr = gpsInfoEvents_.advise(device, IGpsInfoEvents::iid, sink->identity());
    if (com::FAILED(hr)) {
        positioningEvents_.unadvise();
        gpsInfoEvents_.unadvise();
        return hr;
    }
    // An event that arrives between the advises and this point finds device() null, so it stores
    // nothing and only repaints.
    std::lock_guard lock(dataLock_);
    device_ = com::Ptr<com::IDispatch>(device);
    return com::S_OK;
}

void PanelConnection::disconnect() {
    positioningEvents_.unadvise();
    gpsInfoEvents_.unadvise();
    // Declared before the lock so that it is destroyed after it: the device's reference is dropped
    // with dataLock_ free, and whatever that release sets off may take the lock.
    com::Ptr<com::IDispatch> released;
    std::lock_guard lock(dataLock_);
    released.swap(device_);
}

void PanelConnection::shutDown() {
    {
        // The inner scope frees the link before disconnect. Unadvising with it held could deadlock
        // against a handler waiting for the same lock.
        std::lock_guard lock(link_->lock);
        link_->panel = nullptr;
    }
    disconnect();
}

// Hands out a counted copy, so a handler can go on using the device while another thread
// disconnects. Takes dataLock_, so the caller must not hold it.
com::Ptr<com::IDispatch> PanelConnection::device() const {
    std::lock_guard lock(dataLock_);
    return device_;
}

void PanelConnection::postRepaint() {
    // With poster_ as the context object, Qt drops calls still queued when it is destroyed, so the
    // captured panel pointer is not used after the panel has gone.
    QMetaObject::invokeMethod(poster_.get(), [this] { repaintNow(); }, Qt::QueuedConnection);
}

void exchangeColour(control::PropertyExchange& px, const char* name, control::OLE_COLOR& colour,
                    control::OLE_COLOR initial) {
    // Persisted as a signed 32-bit number; a colour with its top bit set turns negative on the way
    // and comes back with the same bits.
    auto value = static_cast<int32_t>(colour);
    px.exchange(name, value, static_cast<int32_t>(initial));
    colour = static_cast<control::OLE_COLOR>(value);
}

void exchangeExtent(control::PropertyExchange& px, QSize& extent) {
    // The current size doubles as the initial value, where the colours have fixed ones.
    int32_t cx = extent.width(), cy = extent.height();
    px.exchange("_cx", cx, cx);
    px.exchange("_cy", cy, cy);
    extent = QSize(cx, cy);
}

// ---- the sky plot

GpsPanelObject::GpsPanelObject() = default;

com::HRESULT GpsPanelObject::Attach(com::IDispatch* device) {
    return com::resultOf([&]() -> com::HRESULT {
        // Refusing a device also detaches the earlier one, as connect, which would have done it,
        // is not reached.
        if (!device || !com::Ptr<com::IUnknown>(device).query<IPositioningDevice>()) {
            disconnect();
            return com::E_FAIL;
        }
        return com::FAILED(connect(device)) ? com::E_FAIL : com::S_OK;
    });
}

com::HRESULT GpsPanelObject::Detatch() {
    disconnect();
    return com::S_OK;
}

void GpsPanelObject::onGpsInfoReceived(const tagComGPSINFO& info) {
    const com::Ptr<com::IDispatch> attached = device();
    if (auto gps = attached ? attached.query<IGpsInfoDevice>() : com::Ptr<IGpsInfoDevice>()) {
        int32_t gpsCatch = 0;
        // Called before dataLock_ is taken, so painting is not held up by the device.
        gps->get_GpsCatch(&gpsCatch);
        std::lock_guard lock(dataLock_);
        gpsCatch_ = gpsCatch;
        count_ = info.m_lUseGpsCount;
        for (int i = 0; i < kShownSatellites; ++i) {
            const auto& d = info.GPSINFODetail[static_cast<std::size_t>(i)];
            satellites_[static_cast<std::size_t>(i)] = {d.m_lGpsNo, d.m_lGyoukaku, d.m_lHouikaku, d.m_lLevel};
        }
    }
    postRepaint();
}

// The count, the catch value and the array are copied under one lock and so belong to the same
// event. Either pointer may be null.
std::array<Satellite, kShownSatellites> GpsPanelObject::satellites(int32_t* count, int32_t* gpsCatch) const {
    std::lock_guard lock(dataLock_);
    if (count) *count = count_;
    if (gpsCatch) *gpsCatch = gpsCatch_;
    return satellites_;
}

// The member table pairs every property with a getter, so the put-only one needs this body too.
com::Ptr<com::IDispatch> GpsPanelObject::backGroundPicture() const { throw com::OleException(com::E_NOTIMPL); }

void GpsPanelObject::setBackGroundPicture(com::Ptr<com::IDispatch> picture) {
    picture_ = std::move(picture);
    setModified();
    refresh();
}

// The whole picture each time, at the current size; with EraseBackGround 0 nothing is painted
// behind it, so the host's own background shows between the rings and dots.
void GpsPanelObject::draw(QPainter& p, const QRect& bounds, const control::ContinueDraw&) {
    // Filled by position: six colours, then three flags. Swapping two neighbours of the same type
    // still compiles.
    SkyPlotStyle style{translateColor(orbit_), translateColor(orbitMid_), translateColor(orbitLow_),
                       translateColor(base_),  translateColor(frame_),    translateColor(text_),
                       showFrame_ != 0,        showDirection_ != 0,       eraseBackground_ != 0};
    int32_t count = 0;
    const auto shown = satellites(&count);
    drawSkyPlot(p, bounds, style, shown, count);
    painted();
}

void GpsPanelObject::exchangeProperties(control::PropertyExchange& px) {
    ControlCore::exchangeProperties(px);
    QSize extent = this->extent();
    exchangeExtent(px, extent);
    // Only a load changes the control's size; on a save the local copy is merely written out.
    if (px.isLoading()) loadExtent(extent);
    auto colour = [&](const char* name, control::OLE_COLOR& c, control::OLE_COLOR initial) {
        exchangeColour(px, name, c, initial);
    };
    // The initial values repeat the member initialisers in the header, so change both together.
    // OLE colours keep red in the low byte: 0x000000FF is red, 0x0000FFFF yellow.
    colour("OrbitColor", orbit_, 0x0000FF00);
    colour("OrbitMidColor", orbitMid_, 0x0000FFFF);
    colour("OrbitLowColor", orbitLow_, 0x000000FF);
    colour("BaseColor", base_, 0x00FFFFFF);
    colour("FrameColor", frame_, 0x0000FF00);
    colour("TextColor", text_, 0x00000000);
    px.exchange("ShowFrame", showFrame_, int32_t(1));
    px.exchange("ShowDirection", showDirection_, int32_t(1));
    px.exchange("EraseBackGround", eraseBackground_, int32_t(1));
}

void GpsPanelObject::finalRelease() {
    shutDown();
    picture_ = nullptr;
    Control::finalRelease();
}

// ---- the level meter

GpsPanelObject2::GpsPanelObject2() { setAppearance(0); }

com::HRESULT GpsPanelObject2::Attach(com::IDispatch* device) {
    return com::resultOf([&]() -> com::HRESULT {
        if (!device) {
            disconnect();
            return com::E_INVALIDARG;
        }
        // Unlike the sky plot, passes the advise's own failure code on to the host.
        return connect(device);
    });
}

com::HRESULT GpsPanelObject2::Detatch() {
    disconnect();
    return com::S_OK;
}

// A receiver that sends its satellites apart from its fix gives no level with the fix: the level
// belongs to the satellites, so while the fix holds and they are the ones the shown level was read
// with, it stays, instead of dimming the meter every second until the next satellites come. A new
// set of satellites or a lost fix gives the device's level as it is.
void GpsPanelObject2::onGpsInfoReceived(const tagComGPSINFO& info) {
    const com::Ptr<com::IDispatch> attached = device();
    if (attached && attached.query<IGpsInfoDevice>()) {
        int32_t level = 0;
        if (auto positioning = attached.query<IPositioningDevice>()) positioning->get_Level(&level);
        // Bounds the comparison below to the array, whatever count the device sends.
        const int32_t count = std::clamp(info.m_lUseGpsCount, 0, static_cast<int32_t>(tagComGPSINFO::kDetails));
        std::lock_guard lock(dataLock_);
        const bool sameSatellites =
            count == levelCount_ &&
            std::equal(info.GPSINFODetail.begin(), info.GPSINFODetail.begin() + count, levelSatellites_.begin());
        // Say 40 is shown, read with five satellites. The same five with level 0 and state 3 leave
        // 40 standing; with state 1, or with one entry changed, 0 is stored. Entries are compared
        // position by position, so a new order counts as a new set.
        const bool fixWithoutItsSatellites = level == 0 && info.m_lgpsstat >= 2 && count > 0 && sameSatellites;
        if (!fixWithoutItsSatellites) {
            level_ = level;
            levelCount_ = count;
            levelSatellites_ = info.GPSINFODetail;
        }
    }
    postRepaint();
}

int32_t GpsPanelObject2::level() const {
    std::lock_guard lock(dataLock_);
    return level_;
}

void GpsPanelObject2::draw(QPainter& p, const QRect& bounds, const control::ContinueDraw&) {
    const QPalette palette = QApplication::palette();
    LevelMeterStyle style;
    style.border = appearance() != 0;
    style.eraseBackground = eraseBackground_ != 0;
    style.base = translateColor(base_);
    style.on = translateColor(on_);
    style.off = translateColor(off_);
    // The edge colours are read at each paint and so follow the application's palette. Qt's Light
    // is brighter than its Midlight, hence Light goes to highlight and Midlight to light.
    style.shadow = palette.color(QPalette::Dark);
    style.light = palette.color(QPalette::Midlight);
    style.darkShadow = palette.color(QPalette::Shadow);
    style.highlight = palette.color(QPalette::Light);
    style.levelWidth = levelWidth_;
    style.marginWidth = marginWidth_;
    drawLevelMeter(p, bounds, style, level());
    painted();
}

void GpsPanelObject2::exchangeProperties(control::PropertyExchange& px) {
    ControlCore::exchangeProperties(px);
    QSize extent = this->extent();
    exchangeExtent(px, extent);
    if (px.isLoading()) loadExtent(extent);
    auto colour = [&](const char* name, control::OLE_COLOR& c, control::OLE_COLOR initial) {
        exchangeColour(px, name, c, initial);
    };
    px.exchange("EraseBackGround", eraseBackground_, int32_t(1));
    colour("BaseColor", base_, 0x00000000);
    colour("LevelOnColor", on_, 0x00FF0000);
    colour("LevelOffColor", off_, 0x00800000);
    px.exchange("LevelWidth", levelWidth_, int32_t(2));
    px.exchange("MarginWidth", marginWidth_, int32_t(1));
}

void GpsPanelObject2::finalRelease() {
    shutDown();
    Control::finalRelease();
}

}  // namespace gpspanel
