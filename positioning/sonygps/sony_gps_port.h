#pragma once
// The IPS-5000's serial port: 9600 baud, the line cut into packets at each line feed on the
// port's read thread, the latest data packet kept whole, and the measurement run on that thread
// right after each data packet.
//
// Threads: the reader thread frames the packets, copies a data packet under the port lock and
// calls the measurement hook (without the lock); the client's thread opens, writes and closes.
// Close stops the reader through its stop descriptor, so it must not be called from the hooks.
#include "platform/serial/serial_port_engine.h"
#include "positioning/common/nmea_capture.h"
#include "positioning/sonygps/sony_packet.h"

#include <functional>
#include <mutex>
#include <string>

namespace positioning {

class CSonyGpsPort : public serial::CSerialPortEngine {
public:
    using Hook = std::function<void()>;
    using FailureHook = std::function<void(int32_t code)>;

    CSonyGpsPort();
    ~CSonyGpsPort() override;

    // Set before Open: the measurement after each data packet, the packets that measure nothing
    // (key packets and packets of another length or head; tests wait on it), and the end of the
    // reader when the line failed or hung up (on the reader thread, with the last error code or
    // 0; the port stays attached until Close).
    void SetMeasureHook(Hook hook) { measure_ = std::move(hook); }
    void SetOtherPacketHook(Hook hook) { otherPacket_ = std::move(hook); }
    void SetFailureHook(FailureHook hook) { failure_ = std::move(hook); }

    // A device path, or "replay:<capture>" to play a capture of the receiver's packets (one
    // packet a second) in its place; commands to a capture go nowhere.
    bool Open(const std::string& path);
    // Open, then the datum ("@SK" and the letter) and the output format ("@DMS") when a letter
    // is given (not 0).
    bool OpenWithDatum(const std::string& path, char datum);
    void Close();
    bool IsOpen() const { return IsAttached() || replaying_; }

    bool Write(std::string_view bytes);
    // "@SK" with the letter, "@PT" with the whole degrees, "@DMS": -1 without a port, 1 when a
    // write failed, 0.
    int32_t SendPreset(int32_t latitude, int32_t longitude, char datum);

    // The latest data packet decoded (under the port lock): whether it carried a position;
    // false and nothing decoded before the first one.
    bool GetLatestFix(FixRecord& fix, SonySatelliteTable& table) const;

protected:
    void SetCommState(serial::CommState& state) override;
    void SetTimeouts(serial::CommTimeouts& timeouts) override;
    bool OnReceive(const uint8_t* bytes, int32_t count) override;
    void OnError(int32_t code) override;
    void OnReaderEnded() override;

private:
    void onPacket(std::string_view packet);

    mutable std::mutex lock_;  // the latest data packet
    std::string latest_;
    SonyPacketFramer framer_;  // reader thread only
    Hook measure_, otherPacket_;
    FailureHook failure_;
    int32_t lastError_ = 0;  // reader thread only
    CapturePlayer player_;
    bool replaying_ = false;  // client's thread only
};

}  // namespace positioning
