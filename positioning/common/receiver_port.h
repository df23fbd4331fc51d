#pragma once
// The serial port of a receiver that sends text bursts (NMEA receivers and the PCGPS card):
// it keeps the latest burst with a sequence number and signals the device's data event after
// each one. CNmeaSerialPort adds the satellite table that NMEA measurements carry from burst
// to burst.
#include "platform/serial/serial_port_engine.h"
#include "platform/serial/wake_event.h"
#include "positioning/common/fix_record.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace positioning {

// The machine's receiver ports, under HKEY_LOCAL_MACHINE:
//
//   SOFTWARE\Quarrow Corporation\PositioningDevice\Ports
//       "COM<n>"        REG_SZ     the device path of port number n ("/dev/ttyUSB0"), or
//                                  "replay:<capture file>" to play a capture in its place
//   SOFTWARE\Quarrow Corporation\PositioningDevice\Cards
//       <card identifier>          one key per receiver card, named by the card's identifier
//                                  ("SEIKO_EPSON-GPS_Card"; compared without regard to case)
//           "Port"      REG_DWORD  the port number n the card presents (a "COM<n>" above)
//           "Description" REG_SZ   optional: the card's name, shown as the device's name
//       "OpenWait"      REG_DWORD  optional: milliseconds a card receiver is given after its
//                                  port opens before it is used (3000 when not set)
//   SOFTWARE\Quarrow Corporation\PositioningDevice
//       "DeviceFolder"  REG_SZ     optional: the folder of the serial devices ttyS<n-1> that port
//                                  numbers without a "COM<n>" value name (/dev when not set)
//
// The folder is a stored value rather than a variable because every receiver module links its
// own copy of this library and all of them must map the numbers alike.
inline constexpr std::string_view kPositioningDeviceKey = "SOFTWARE\\Quarrow Corporation\\PositioningDevice";
inline constexpr std::string_view kDeviceFolderValue = "DeviceFolder";
inline constexpr std::string_view kDefaultDeviceFolder = "/dev";
inline constexpr std::string_view kPortTableKey = "SOFTWARE\\Quarrow Corporation\\PositioningDevice\\Ports";
inline constexpr std::string_view kCardTableKey = "SOFTWARE\\Quarrow Corporation\\PositioningDevice\\Cards";

// The folder of the numbered serial devices: the stored "DeviceFolder", else /dev.
std::string DeviceFolder();
// Stores the folder for every module of the machine; an empty folder goes back to /dev.
bool SetDeviceFolder(std::string_view folder);

// The device path of port number n: the value "COM<n>" of the port table when it is set, else
// <device folder>/ttyS<n-1>; empty when neither names a port.
std::string PortDevicePath(int32_t deviceNum);

// The port numbers whose device path (PortDevicePath) is an existing character device: first
// every "COM<n>" value of the port table that names one, in the table's order, then every n whose
// ttyS<n-1> in the device folder is one and that no value names, in ascending order.
std::vector<int32_t> EnumSerialPorts();

// One serial port the user can choose for a receiver, as the port page lists it.
struct SerialPortChoice {
    int32_t number = 0;  // its "COM<n>"; 0 for a device plugged in that no number names yet
    std::string path;    // the device (a capture for the table's replay values)
    std::string label;   // what the user sees: the number and the device by the name it goes by
};
// The ports to choose from, in this order: every "COM<n>" value of the port table (also one whose
// device is not plugged in now, and the captures it replays), the numbered devices of the device
// folder that no value names (EnumSerialPorts), the port `inUse` when neither lists it, then the
// USB serial devices plugged in that no value names (ttyUSB*, ttyACM*, each once, by its stable
// link in serial/by-id when it has one), by name. A device goes by its serial/by-id name.
std::vector<SerialPortChoice> ListSerialPortChoices(int32_t inUse);
// The number of a chosen port: its own, or for a device no number names yet the first number
// above all the listed ones (the port in use among them), written into the port table with the
// device's path; 0 when the table cannot be written.
int32_t NumberPortChoice(const SerialPortChoice& choice, int32_t inUse);

class CReceiverSerialPort : public serial::CSerialPortEngine {
public:
    ~CReceiverSerialPort() override;

    // Opens and attaches the device; the sequence number restarts at 0.
    virtual bool Open(const std::string& path);
    virtual void Close();
    bool IsOpen() const;

    // The event signalled after every received burst (borrowed; null to stop signalling).
    void SetDataEvent(serial::WakeEvent* event);

    // Whether the line went away under the open port (the receiver was unplugged: its reader
    // ended by itself). The descriptor it leaves is dead even when the device comes back at the
    // same path; Reopen opens that path again, keeping the data event, and true when it could.
    bool LineLost() const;
    bool Reopen();

    // The latest burst and its sequence number, copied at one instant.
    std::string LatestBurst(uint32_t* sequence = nullptr) const;
    uint32_t Sequence() const;

    // The starting-position packet of receivers that take one; -1 while closed, else 0 when sent
    // (receivers without such a packet send nothing).
    virtual int32_t SendPreset(int32_t latitude, int32_t longitude, char datum);

    // Parses the latest burst into the records: 0 with a valid position, else 2.
    virtual int GetLatestFix(FixRecord& fix, SatelliteTable& table);

protected:
    // 4800 baud, 8 data bits, no parity, one stop bit, no flow control; a burst ends 50 ms
    // after its last byte.
    void SetCommState(serial::CommState& state) override;
    void SetTimeouts(serial::CommTimeouts& timeouts) override;
    bool OnReceive(const uint8_t* bytes, int32_t count) override;
    void OnReaderEnded() override;

    // For ports that stand in for a line (tests): open without a device.
    void MarkOpen();
    // What a receiver keeps from burst to burst starts afresh with every opening.
    virtual void ResetBurstState() {}

private:
    mutable std::mutex burstLock_;  // the reader replaces the burst while a measurement copies it
    bool closed_ = true;
    uint32_t sequence_ = 0;
    std::array<char, kReadSize + 1> latest_{};
    int32_t latestCount_ = 0;
    serial::WakeEvent* dataEvent_ = nullptr;
    std::string path_;       // the device opened last
    bool lineLost_ = false;  // its reader ended by itself
};

class CNmeaSerialPort : public CReceiverSerialPort {
public:
    ~CNmeaSerialPort() override;
    // A burst with a time of day but no date (GGA or GLL alone) gets the date of the last dated
    // burst (RMC, ZDA), moved over midnight where the time says so; before any dated burst since
    // the port opened, the date of the computer's clock nearest to that time of day.
    int GetLatestFix(FixRecord& fix, SatelliteTable& table) override;

protected:
    void ResetBurstState() override;
    // The system clock in seconds since 1970 (UTC), where a receiver has not yet said the date.
    virtual int64_t ClockSeconds() const;

private:
    SatelliteTable saved_;
    bool restart_ = true;
    SystemTime lastDated_;  // the time of the last burst with a date; no date before one came
};

}  // namespace positioning
