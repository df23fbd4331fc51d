#pragma once
// The positioning-device client: creates the receiver plug-in of the configured class, starts it on
// the configured port, turns the plug-in's events into queued messages to the frame and answers the
// frame's reads of the last fix; reconnects the receiver after its port comes back or the machine
// resumes.
//
// Threads: the plug-in fires its events on its own thread; the sinks only check that their
// receiver is still alive and post to it, so every fix is read on the GUI thread. Everything else
// runs on the GUI thread.
//
// A "window" of the frame is a receiver object living on the GUI thread: a message is a
// DeviceMessageEvent of type base + n posted to it, and a receiver that was destroyed gets nothing.
#include "navpilot/core/navi_point.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "positioning/common/gps_info.h"

#include <QEvent>

#include <chrono>
#include <cstdint>
#include <memory>

class QObject;

namespace com {
struct IDispatch;
class Advised;
}
namespace positioning {
struct IPositioningDevice;
struct IGpsInfoDevice;
}  // namespace positioning

namespace navpilot {

class TimerSource;
class MessageTarget;
class CPositioningEventSink;
class CGpsInfoEventSink;

// The frame's message base (WM_USER + 203): base + 1 measurement complete, + 2 device trace, + 3
// satellite information.
inline constexpr int kGpsMessageBase = 0x4CB;
inline constexpr int kMeasureCompleteOffset = 1;
inline constexpr int kDeviceTraceOffset = 2;  // wParam: the device's PDDEVTRACE code
inline constexpr int kGpsInfoOffset = 3;

// The frame's timer that reconnects the receiver after a device arrival, and its delay.
inline constexpr int kReconnectTimerId = 10000;
inline constexpr std::chrono::milliseconds kReconnectDelay{5000};
// The pause between closing the receiver and opening it again.
inline constexpr int kReconnectPauseTimerId = 10001;
inline constexpr std::chrono::milliseconds kReconnectPause{1000};

// Device and power events as the frame hands them on (it maps port arrival, removal and sleep onto
// these codes).
inline constexpr uint32_t DBT_DEVICEARRIVAL = 0x8000;
inline constexpr uint32_t DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr int32_t DBT_DEVTYP_PORT = 3;
inline constexpr uint32_t PBT_APMQUERYSUSPEND = 0;
inline constexpr intptr_t BROADCAST_QUERY_DENY = 0x424D5144;

// The datum codes SetDatum takes (the plug-in's tagDATUM).
inline constexpr int32_t kDatumWgs84 = 1;
inline constexpr int32_t kDatumTokyo = 3;

// A message of the client, posted to the frame's receiver.
class DeviceMessageEvent : public QEvent {
public:
    DeviceMessageEvent(int type, intptr_t wParam, intptr_t lParam)
        : QEvent(static_cast<QEvent::Type>(type)), wParam_(wParam), lParam_(lParam) {}
    intptr_t wParam() const { return wParam_; }
    intptr_t lParam() const { return lParam_; }

private:
    intptr_t wParam_;
    intptr_t lParam_;
};

class CGpsDevice {
public:
    // Not connected, port -1, datum DATUM_TOKYO. The timer source (borrowed, on the GUI thread)
    // runs the reconnect timer and the reconnect pause.
    CGpsDevice(int messageBase, TimerSource& timers);
    ~CGpsDevice();  // releases every interface and sink still held
    CGpsDevice(const CGpsDevice&) = delete;
    CGpsDevice& operator=(const CGpsDevice&) = delete;

    // Each is ignored while connected.
    void SetDeviceClassId(const com::CLSID& clsid);
    void SetPositionEventWindow(QObject* window);
    void SetGpsInfoEventWindow(QObject* window);
    const com::CLSID& GetDeviceClassId() const { return clsid_; }

    // Takes effect at once while connected. Throws com::OleException when the plug-in refuses the
    // datum interface with anything but E_NOINTERFACE.
    void SetDatum(int32_t datum);
    int32_t GetDatum() const { return datum_; }

    // port < 0 leaves the plug-in's own port. Only classes of the positioning-device category are
    // created; a failure releases everything taken so far.
    bool Connect(int32_t port);
    void Disconnect();
    bool IsConnected() const { return connected_; }
    // True when not connected, else whether the plug-in's Reset succeeded.
    bool ResetDevice();

    // The plug-in's values of the last fix; 0 when not connected or when the read fails.
    int32_t GetLatitude() const;
    int32_t GetLongitude() const;
    int32_t GetVelocity() const;
    int32_t GetDirection() const;
    int32_t GetGpsCatch() const;
    // -1 when not connected.
    int32_t GetDeviceNum() const;
    // Left untouched when not connected (or when the device's time cannot be read).
    void GetTime(SYSTEMTIME& st) const;
    void GetGpsInfo(positioning::tagComGPSINFO& info) const;
    // One fix read whole: false, record untouched, when not connected. The time is read first and
    // last; when the plug-in stored a new measurement in between, the fix is read again (three
    // readings at most, the last one used).
    bool ReadFix(CTrackPoint& point) const;

    // Null when no plug-in object exists or it has no IDispatch; otherwise a new reference the
    // caller owns. Throws com::OleException for any other failure of the query.
    void GetDeviceObject(com::IDispatch** out) const;

    // The port where a receiver of the configured class answers (> 0), else what the plug-in says
    // or, without a detect interface, the port of the last Connect.
    int32_t DetectDevice();
    int32_t OnDeviceChange(uint32_t event, int32_t deviceType);
    intptr_t OnPowerBroadcast(bool denySuspend, uint32_t event);
    void OnReconnectTimer(int timerId);
    bool IsReconnectPending() const { return reconnectPending_; }
    int32_t GetPort() const { return port_; }

private:
    void releaseAll();
    // A failure when the plug-in refuses the datum interface with an error other than
    // E_NOINTERFACE.
    com::HRESULT applyDatum();
    void reconnectAfterPause(int32_t port);

    int messageBase_;
    TimerSource& timers_;
    bool connected_ = false;
    bool reconnectPending_ = false;
    com::CLSID clsid_{};
    int32_t port_ = -1;
    int32_t datum_ = kDatumTokyo;
    std::shared_ptr<MessageTarget> positionWindow_;
    std::shared_ptr<MessageTarget> gpsInfoWindow_;
    // Each holds its connection-point cookie (0 when not advised).
    std::unique_ptr<com::Advised> positionAdvice_;
    std::unique_ptr<com::Advised> gpsInfoAdvice_;
    com::Ptr<com::IUnknown> device_;
    com::Ptr<positioning::IPositioningDevice> positioning_;
    com::Ptr<positioning::IGpsInfoDevice> satellites_;
    com::Ptr<CPositioningEventSink> positionSink_;
    com::Ptr<CGpsInfoEventSink> gpsInfoSink_;
};

// True when the class is registered in the positioning-device category: the only classes the
// client creates from a stored class id.
bool IsPositioningDeviceClass(const com::CLSID& clsid);

}  // namespace navpilot
