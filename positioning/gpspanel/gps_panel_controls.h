#pragma once
// The two GPS panel controls: the sky plot (GpsPanelObject) and the level meter (GpsPanelObject2).
// A host attaches the device it drives; the control advises its own sinks on the device's events
// and repaints on each. The panels never load, start or configure the device.
//
// Threads: the device fires on its own thread. A handler only reads the device's numbers, stores
// them under the panel's lock and posts a repaint; painting happens on the GUI thread. The sinks
// reach the panel through a link the panel cuts when it goes, so a device firing while the panel
// is destroyed never calls into a dead one.
#include "platform/com/connection.h"
#include "platform/com/control/control.h"
#include "positioning/common/positioning_interfaces.h"
#include "positioning/gpspanel/gps_panel_ids.h"
#include "positioning/gpspanel/panel_drawing.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

namespace gpspanel {

class PanelEvents;

// A property put: store, mark the control modified, repaint.
template <class T>
void putPanelProperty(control::ControlCore& control, T& field, T value) {
    field = value;
    control.setModified();
    control.refresh();
}
// A colour property by name in the persisted items.
void exchangeColour(control::PropertyExchange& px, const char* name, control::OLE_COLOR& colour,
                    control::OLE_COLOR initial);
// The extent items "_cx" and "_cy" (HIMETRIC) every panel persists.
void exchangeExtent(control::PropertyExchange& px, QSize& extent);

// What both panels share: the attached device, the two advises and the repaint posted to the GUI
// thread.
class PanelConnection {
public:
    // Test hook, called on the thread that painted, after each paint.
    std::function<void()> paintObserver;

protected:
    PanelConnection();
    ~PanelConnection();

    // Detaches an earlier device, then advises the sinks on `device`; undoes what it did on a
    // failure and answers the failing result.
    com::HRESULT connect(com::IDispatch* device);
    void disconnect();
    // Cuts the sinks' way back to the panel (waiting for a handler that is running) and lets the
    // device go; called once when the panel goes.
    void shutDown();
    // The attached device; null when none.
    com::Ptr<com::IDispatch> device() const;
    // From any thread: a repaint on the GUI thread.
    void postRepaint();
    void painted() {
        if (paintObserver) paintObserver();
    }

    virtual void onMeasureComplete() { postRepaint(); }
    virtual void onGpsInfoReceived(const positioning::tagComGPSINFO& info) = 0;
    virtual void repaintNow() = 0;

    mutable std::mutex dataLock_;  // the numbers the handlers store and the device pointer

private:
    friend class PanelEvents;
    std::shared_ptr<struct PanelLink> link_;
    com::Ptr<com::IDispatch> device_;
    com::Advised positioningEvents_;
    com::Advised gpsInfoEvents_;
    std::unique_ptr<QObject> poster_;  // lives on the GUI thread; queued repaints go through it
};

class GpsPanelObject : public control::Control<GpsPanelObject, IGpsPanelObject, com::IDispatch, IConnectGpsObject>,
                       public PanelConnection {
public:
    GpsPanelObject();

    // IConnectGpsObject. Attach asks for a positioning device (E_FAIL without one, null included).
    com::HRESULT Attach(com::IDispatch* device) override;
    com::HRESULT Detatch() override;

    control::ColourOut orbitColor() const { return control::colourProperty(orbit_); }
    void setOrbitColor(control::ColourIn c) { setColour(orbit_, c); }
    control::ColourOut orbitMidColor() const { return control::colourProperty(orbitMid_); }
    void setOrbitMidColor(control::ColourIn c) { setColour(orbitMid_, c); }
    control::ColourOut orbitLowColor() const { return control::colourProperty(orbitLow_); }
    void setOrbitLowColor(control::ColourIn c) { setColour(orbitLow_, c); }
    control::ColourOut baseColor() const { return control::colourProperty(base_); }
    void setBaseColor(control::ColourIn c) { setColour(base_, c); }
    control::ColourOut frameColor() const { return control::colourProperty(frame_); }
    void setFrameColor(control::ColourIn c) { setColour(frame_, c); }
    control::ColourOut textColor() const { return control::colourProperty(text_); }
    void setTextColor(control::ColourIn c) { setColour(text_, c); }
    int32_t showFrame() const { return showFrame_; }
    void setShowFrame(int32_t v) { setLong(showFrame_, v); }
    int32_t showDirection() const { return showDirection_; }
    void setShowDirection(int32_t v) { setLong(showDirection_, v); }
    int32_t eraseBackGround() const { return eraseBackground_; }
    void setEraseBackGround(int32_t v) { setLong(eraseBackground_, v); }
    // Put only: the picture is held, not drawn.
    com::Ptr<com::IDispatch> backGroundPicture() const;
    void setBackGroundPicture(com::Ptr<com::IDispatch> picture);
    bool holdsBackgroundPicture() const { return static_cast<bool>(picture_); }

    // The satellites as last received (tests and the drawing).
    std::array<Satellite, kShownSatellites> satellites(int32_t* count = nullptr, int32_t* gpsCatch = nullptr) const;

    void draw(QPainter& p, const QRect& bounds, const control::ContinueDraw& more) override;
    void exchangeProperties(control::PropertyExchange& px) override;

    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_GpsPanelObject,
        .name = "GpsPanelObject",
        .interfaceName = "IGpsPanelObject",
        .progId = kSkyPlotProgId,
        .versionIndependentProgId = "PositioningDevice.GpsPanel",
        .description = "qRC GpsPanel Class",
        .threadingModel = "Apartment",
        .typeLib = LIBID_GpsPanelLib,
        .version = "1.0",
    };
    static constexpr std::span<const control::StockProperty> kNoStock{};
    static constexpr control::ControlInfo controlInfo{
        .miscStatus = 131473, .toolboxBitmap = 102, .objectSafety = false, .persistedStock = kNoStock};
    static constexpr auto members = com::members(
        com::property(dispid::OrbitColor, "OrbitColor", &GpsPanelObject::orbitColor, &GpsPanelObject::setOrbitColor),
        com::property(dispid::OrbitMidColor, "OrbitMidColor", &GpsPanelObject::orbitMidColor,
                      &GpsPanelObject::setOrbitMidColor),
        com::property(dispid::OrbitLowColor, "OrbitLowColor", &GpsPanelObject::orbitLowColor,
                      &GpsPanelObject::setOrbitLowColor),
        com::property(dispid::BaseColor, "BaseColor", &GpsPanelObject::baseColor, &GpsPanelObject::setBaseColor),
        com::property(dispid::FrameColor, "FrameColor", &GpsPanelObject::frameColor, &GpsPanelObject::setFrameColor),
        com::property(dispid::TextColor, "TextColor", &GpsPanelObject::textColor, &GpsPanelObject::setTextColor),
        com::property(dispid::ShowFrame, "ShowFrame", &GpsPanelObject::showFrame, &GpsPanelObject::setShowFrame),
        com::property(dispid::ShowDirection, "ShowDirection", &GpsPanelObject::showDirection,
                      &GpsPanelObject::setShowDirection),
        com::property(dispid::EraseBackGround, "EraseBackGround", &GpsPanelObject::eraseBackGround,
                      &GpsPanelObject::setEraseBackGround),
        com::property(dispid::BackGroundPicture, "BackGroundPicture", &GpsPanelObject::backGroundPicture,
                      &GpsPanelObject::setBackGroundPicture));

protected:
    void finalRelease() override;
    void onGpsInfoReceived(const positioning::tagComGPSINFO& info) override;
    void repaintNow() override { refresh(); }

private:
    void setColour(control::OLE_COLOR& field, control::ColourIn c) {
        putPanelProperty(*this, field, control::colourFromProperty(c));
    }
    void setLong(int32_t& field, int32_t v) { putPanelProperty(*this, field, v); }

    control::OLE_COLOR orbit_ = 0x0000FF00, orbitMid_ = 0x0000FFFF, orbitLow_ = 0x000000FF;
    control::OLE_COLOR base_ = 0x00FFFFFF, frame_ = 0x0000FF00, text_ = 0x00000000;
    int32_t showFrame_ = 1, showDirection_ = 1, eraseBackground_ = 1;
    com::Ptr<com::IDispatch> picture_;
    // Guarded by dataLock_.
    int32_t gpsCatch_ = 0;
    int32_t count_ = 0;
    std::array<Satellite, kShownSatellites> satellites_{};
};

class GpsPanelObject2 : public control::Control<GpsPanelObject2, IGpsPanelObject2, com::IDispatch, IConnectGpsObject>,
                        public PanelConnection {
public:
    GpsPanelObject2();

    // IConnectGpsObject. Attach takes any device (E_INVALIDARG for none).
    com::HRESULT Attach(com::IDispatch* device) override;
    com::HRESULT Detatch() override;

    int32_t eraseBackGround() const { return eraseBackground_; }
    void setEraseBackGround(int32_t v) { setLong(eraseBackground_, v); }
    control::ColourOut baseColor() const { return control::colourProperty(base_); }
    void setBaseColor(control::ColourIn c) { setColour(base_, c); }
    control::ColourOut levelOnColor() const { return control::colourProperty(on_); }
    void setLevelOnColor(control::ColourIn c) { setColour(on_, c); }
    control::ColourOut levelOffColor() const { return control::colourProperty(off_); }
    void setLevelOffColor(control::ColourIn c) { setColour(off_, c); }
    int32_t levelWidth() const { return levelWidth_; }
    void setLevelWidth(int32_t v) { setLong(levelWidth_, v); }
    int32_t marginWidth() const { return marginWidth_; }
    void setMarginWidth(int32_t v) { setLong(marginWidth_, v); }
    // The device's level at the last satellite event.
    int32_t level() const;

    void draw(QPainter& p, const QRect& bounds, const control::ContinueDraw& more) override;
    void exchangeProperties(control::PropertyExchange& px) override;

    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_GpsPanelObject2,
        .name = "GpsPanelObject2",
        .interfaceName = "IGpsPanelObject2",
        .progId = kLevelMeterProgId,
        .versionIndependentProgId = "PositioningDevice.GpsPanel2",
        .description = "qRC GpsPanel2 Class",
        .threadingModel = "Apartment",
        .typeLib = LIBID_GpsPanelLib,
        .version = "1.0",
    };
    static constexpr control::StockProperty kStock[] = {control::StockProperty::Appearance};
    static constexpr control::ControlInfo controlInfo{.miscStatus = 131473,
                                                      .toolboxBitmap = 104,
                                                      .insertable = true,
                                                      .objectSafety = false,
                                                      .persistedStock = std::span<const control::StockProperty>(kStock)};
    static constexpr auto members = com::members(
        control::stockAppearance(),
        com::property(dispid::MeterEraseBackGround, "EraseBackGround", &GpsPanelObject2::eraseBackGround,
                      &GpsPanelObject2::setEraseBackGround),
        com::property(dispid::MeterBaseColor, "BaseColor", &GpsPanelObject2::baseColor, &GpsPanelObject2::setBaseColor),
        com::property(dispid::LevelOnColor, "LevelOnColor", &GpsPanelObject2::levelOnColor,
                      &GpsPanelObject2::setLevelOnColor),
        com::property(dispid::LevelOffColor, "LevelOffColor", &GpsPanelObject2::levelOffColor,
                      &GpsPanelObject2::setLevelOffColor),
        com::property(dispid::LevelWidth, "LevelWidth", &GpsPanelObject2::levelWidth, &GpsPanelObject2::setLevelWidth),
        com::property(dispid::MarginWidth, "MarginWidth", &GpsPanelObject2::marginWidth,
                      &GpsPanelObject2::setMarginWidth));

protected:
    void finalRelease() override;
    void onGpsInfoReceived(const positioning::tagComGPSINFO& info) override;
    void repaintNow() override { refresh(); }

private:
    void setColour(control::OLE_COLOR& field, control::ColourIn c) {
        putPanelProperty(*this, field, control::colourFromProperty(c));
    }
    void setLong(int32_t& field, int32_t v) { putPanelProperty(*this, field, v); }

    int32_t eraseBackground_ = 1;
    control::OLE_COLOR base_ = 0x00000000, on_ = 0x00FF0000, off_ = 0x00800000;
    int32_t levelWidth_ = 2, marginWidth_ = 1;
    // Guarded by dataLock_: the level shown and the satellites it was read with.
    int32_t level_ = 0;
    int32_t levelCount_ = 0;
    std::array<positioning::tagComGPSINFODetail, positioning::tagComGPSINFO::kDetails> levelSatellites_{};
};

}  // namespace gpspanel
