/*
 * Puts one COM face on a PositioningDevice that the derived class supplies through core(). Calls
 * arrive either through the interface methods, which answer with an HRESULT, or through the
 * automation members, which return plain values and throw on failure; both end at the same core.
 * Events travel the other way: the core calls the DeviceEventSink methods, which pass them to the
 * clients attached to the connection points. On the last release the core is unloaded first and
 * then loses its sink.
 */
#pragma once
// The component class shape every receiver shares: IPositioningDevice (dual) and
// IGpsInfoDevice over a device (PositioningDevice), error objects for Load and Measure, and the
// two connection points the device's events go to. A receiver's class derives from it, names its
// extra interfaces and supplies its device:
//
//     class PositioningDevSerialGps
//         : public PositioningDeviceObject<PositioningDevSerialGps, ISourceGeodeticSystem> { ... };
#include "platform/com/connection.h"
#include "platform/com/error_info.h"
#include "platform/com/exceptions.h"
#include "platform/com/members.h"
#include "platform/com/object.h"
#include "positioning/common/positioning_device.h"
#include "positioning/common/positioning_interfaces.h"

#include <string>

namespace positioning {

// Derived is the concrete receiver class, handed on to com::Object, and Extra adds its own
// interfaces after the two shared ones. DeviceEventSink is a protected base, so outside code
// cannot reach the event methods through this class.
template <class Derived, class... Extra>
class PositioningDeviceObject
    : public com::Object<Derived, IPositioningDevice, IGpsInfoDevice, Extra...,
                         com::SupportErrorInfo<IPositioningDevice>,
                         com::ConnectionPoints<IPositioningEvents, IGpsInfoEvents>>,
      protected DeviceEventSink {
public:
    // ---- IPositioningDevice --------------------------------------------------------------------
    com::HRESULT get_DeviceNum(int32_t* out) override { return give(out, core().DeviceNum()); }
    // The core's setter has no result of its own, so com::resultOf supplies the HRESULT.
    com::HRESULT put_DeviceNum(int32_t number) override {
        return com::resultOf([&] { core().SetDeviceNum(number); });
    }
    com::HRESULT get_DeviceName(com::BSTR* out) override {
        // The pointer is tested before the string is made, so nothing is allocated for a call that
        // cannot return it. detach() then gives up ownership: the caller must free the BSTR, as
        // COM requires for out strings.
        if (!out) return com::E_POINTER;
        return com::resultOf([&] { *out = com::Bstr(core().DeviceName()).detach(); });
    }
    // The core is asked before give() tests the pointer, since arguments are evaluated first. A
    // null out therefore still runs the getter, and its value is dropped.
    com::HRESULT get_DeviceCaps(int32_t* out) override { return give(out, core().DeviceCaps()); }
    com::HRESULT get_DeviceStatus(int32_t* out) override { return give(out, core().DeviceStatus()); }
    com::HRESULT get_MeasureHint(com::BSTR* out) override {
        if (!out) return com::E_POINTER;
        return com::resultOf([&] { *out = com::Bstr(core().MeasureHint()).detach(); });
    }
    com::HRESULT put_MeasureHint(com::BSTR hint) override {
        // The hint is copied into a std::string for the core; the BSTR remains the caller's to
        // free.
        return com::resultOf([&] { core().SetMeasureHint(std::string(com::bstrView(hint))); });
    }
    com::HRESULT get_MeasureInterval(int32_t* out) override { return give(out, core().MeasureInterval()); }
    com::HRESULT put_MeasureInterval(int32_t bursts) override {
        return com::resultOf([&] { core().SetMeasureInterval(bursts); });
    }
    com::HRESULT get_Status(int32_t* out) override { return give(out, core().Status()); }
    com::HRESULT get_Time(com::DATE* out) override { return give(out, core().Time()); }
    com::HRESULT get_Latitude(int32_t* out) override { return give(out, core().Latitude()); }
    com::HRESULT get_Longitude(int32_t* out) override { return give(out, core().Longitude()); }
    com::HRESULT get_Altitude(int32_t* out) override { return give(out, core().Altitude()); }
    com::HRESULT get_Velocity(int32_t* out) override { return give(out, core().Velocity()); }
    com::HRESULT get_Direction(int32_t* out) override { return give(out, core().Direction()); }
    com::HRESULT get_Level(int32_t* out) override { return give(out, core().Level()); }
    com::HRESULT Load() override {
        // The core writes its explanation into a local string, and withErrorText turns that into
        // an error object if the call failed. The automation member load() relies on this to
        // recover the text.
        return com::resultOf([&] {
            std::string text;
            return withErrorText(core().Load(&text), text);
        });
    }
    com::HRESULT Unload() override {
        return com::resultOf([&] { return core().Unload(); });
    }
    com::HRESULT Reset() override {
        return com::resultOf([&] { return core().Reset(); });
    }
    com::HRESULT Start() override {
        return com::resultOf([&] { return core().Start(); });
    }
    com::HRESULT Stop() override {
        return com::resultOf([&] { return core().Stop(); });
    }
    com::HRESULT Measure() override {
        return com::resultOf([&] {
            std::string text;
            return withErrorText(core().Measure(&text), text);
        });
    }
    com::HRESULT get_DeviceClassID(int32_t* out) override { return give(out, core().DeviceClassID()); }

    // ---- IGpsInfoDevice -----------------------------------------------------------------------
    com::HRESULT get_GpsCatch(int32_t* out) override { return give(out, core().GpsCatch()); }
    // The whole structure is copied into the caller's memory, so later updates in the core do not
    // alter it.
    com::HRESULT get_GpsInfo(tagComGPSINFO* out) override { return give(out, core().GpsInfo()); }

    // ---- automation members, one row per dispatch id ----------------------------------------------
    int32_t deviceNum() { return core().DeviceNum(); }
    // Property members go straight to the core. With no HRESULT in between, they need no raise().
    void setDeviceNum(int32_t number) { core().SetDeviceNum(number); }
    std::string deviceName() { return core().DeviceName(); }
    int32_t deviceCaps() { return core().DeviceCaps(); }
    int32_t deviceStatus() { return core().DeviceStatus(); }
    std::string measureHint() { return core().MeasureHint(); }
    void setMeasureHint(const std::string& hint) { core().SetMeasureHint(hint); }
    int32_t measureInterval() { return core().MeasureInterval(); }
    void setMeasureInterval(int32_t bursts) { core().SetMeasureInterval(bursts); }
    int32_t status() { return core().Status(); }
    // A COM DATE is a plain double, so the wrapper gives this member a type distinct from an
    // ordinary number.
    com::Date time() { return com::Date{core().Time()}; }
    int32_t latitude() { return core().Latitude(); }
    int32_t longitude() { return core().Longitude(); }
    int32_t altitude() { return core().Altitude(); }
    int32_t velocity() { return core().Velocity(); }
    int32_t direction() { return core().Direction(); }
    int32_t level() { return core().Level(); }
    // The action members call the interface methods rather than the core, so that an error object
    // set there is available to raise(). A Load that fails with a text thus reaches a script as an
    // exception with that same text and code.
    void load() { raise(Load()); }
    void unload() { raise(Unload()); }
    void reset() { raise(Reset()); }
    void start() { raise(Start()); }
    void stop() { raise(Stop()); }
    void measure() { raise(Measure()); }
    int32_t deviceClassID() { return core().DeviceClassID(); }

    // The numbers are the dispatch ids that automation clients may have bound to, so existing ones
    // must keep their meaning and new members need unused ids. A property given one function is
    // read-only; DeviceNum, MeasureHint and MeasureInterval also have a setter.
    static constexpr auto members = com::members(
        com::property(1, "DeviceNum", &PositioningDeviceObject::deviceNum, &PositioningDeviceObject::setDeviceNum),
        com::property(2, "DeviceName", &PositioningDeviceObject::deviceName),
        com::property(3, "DeviceCaps", &PositioningDeviceObject::deviceCaps),
        com::property(4, "DeviceStatus", &PositioningDeviceObject::deviceStatus),
        com::property(5, "MeasureHint", &PositioningDeviceObject::measureHint, &PositioningDeviceObject::setMeasureHint),
        com::property(6, "MeasureInterval", &PositioningDeviceObject::measureInterval,
                      &PositioningDeviceObject::setMeasureInterval),
        com::property(7, "Status", &PositioningDeviceObject::status),
        com::property(8, "Time", &PositioningDeviceObject::time),
        com::property(9, "Latitude", &PositioningDeviceObject::latitude),
        com::property(10, "Longitude", &PositioningDeviceObject::longitude),
        com::property(11, "Altitude", &PositioningDeviceObject::altitude),
        com::property(12, "Velocity", &PositioningDeviceObject::velocity),
        com::property(13, "Direction", &PositioningDeviceObject::direction),
        com::property(14, "Level", &PositioningDeviceObject::level),
        com::method(15, "Load", &PositioningDeviceObject::load),
        com::method(16, "Unload", &PositioningDeviceObject::unload),
        com::method(17, "Reset", &PositioningDeviceObject::reset),
        com::method(18, "Start", &PositioningDeviceObject::start),
        com::method(19, "Stop", &PositioningDeviceObject::stop),
        com::method(20, "Measure", &PositioningDeviceObject::measure),
        com::property(21, "DeviceClassID", &PositioningDeviceObject::deviceClassID));

protected:
    // Returns a reference, so the device must exist whenever a member is called and must last
    // until finalRelease is through. Being pure virtual, it must not be called from this class's
    // constructor or destructor.
    virtual PositioningDevice& core() = 0;

    // The core's thread stops before the connection points go.
    void finalRelease() override {
        // Unloading comes first so that an event raised while the core shuts down still finds its
        // sink. The result is dropped, as no caller is left to receive it.
        core().Unload();
        // From here on the core holds no pointer to this object. This class only clears the sink
        // and does not set it.
        core().SetEventSink(nullptr);
    }

    // ---- the core's events, out through the connection points ------------------------------------
    void MeasureComplete(int32_t result) override {
        // The template keyword is needed because forEachSink belongs to a base that depends on the
        // template parameters. What a client returns from its handler is ignored.
        this->template forEachSink<IPositioningEvents>([&](IPositioningEvents* s) { s->MeasureComplete(result); });
    }
    void GpsInfoReceived(const tagComGPSINFO& info) override {
        // These events go to the IGpsInfoEvents connection point, while completion and trace
        // events go to IPositioningEvents; a client that wants both must connect to both. The copy
        // is also needed because info is const and the sink method takes a writable pointer.
        this->template forEachSink<IGpsInfoEvents>([&](IGpsInfoEvents* s) {
            tagComGPSINFO copy = info;  // each sink gets its own copy for the call
            s->GpsInfoReceived(&copy);
        });
    }
    void DeviceTrace(int32_t code, int32_t param1, int32_t param2) override {
        this->template forEachSink<IPositioningEvents>(
            [&](IPositioningEvents* s) { s->DeviceTrace(code, param1, param2); });
    }

private:
    // Null out pointers are answered rather than written through.
    template <class T>
    static com::HRESULT give(T* out, const T& value) {
        if (!out) return com::E_POINTER;
        *out = value;
        return com::S_OK;
    }
    // The error object of a failed Load or Measure carries the text, with an empty interface id.
    static com::HRESULT withErrorText(com::HRESULT hr, const std::string& text) {
        // Text that comes with a success is ignored, and a failure without text sets no error
        // object but still returns its code.
        if (com::FAILED(hr) && !text.empty()) {
            com::ErrorDetails details;
            details.description = text;
            return com::setError(hr, details);
        }
        return hr;
    }
    // Automation callers get a failure as a dispatch error with the same code and text.
    static void raise(com::HRESULT hr) {
        // Success codes other than S_OK, such as S_FALSE, also return quietly, so an automation
        // caller cannot tell them apart.
        if (com::SUCCEEDED(hr)) return;
        std::string text;
        if (auto details = com::takeError()) text = details->description;
        // Without a description the message is derived from the code, so the exception does not go
        // out with the empty text. The HRESULT travels along in either case.
        throw com::DispatchException(text.empty() ? com::messageOf(hr) : text, 0, hr);
    }
};

}  // namespace positioning
