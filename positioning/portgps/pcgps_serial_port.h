#pragma once
// The serial port the PCGPS card presents: the receiver port of the text receivers, given time
// to settle after it opens, with the card's starting-position packet and its own burst reading.
#include "positioning/common/receiver_port.h"
#include "positioning/portgps/pcgps_parser.h"

#include <chrono>

namespace positioning {

// What the card is given after its port opens, unless the card table says otherwise.
constexpr std::chrono::milliseconds kDefaultCardOpenWait{3000};

class CPcgpsSerialPort : public CReceiverSerialPort {
public:
    ~CPcgpsSerialPort() override;

    // Opens and attaches the port, then waits the open wait before the receiver is used.
    bool Open(const std::string& path) override;
    void SetOpenWait(std::chrono::milliseconds wait) { openWait_ = wait; }

    // The preset packet through the writer, without waiting: 0 when queued, 1 when the writer
    // refused it, -1 while the port is closed.
    int32_t SendPreset(int32_t latitude, int32_t longitude, char datum) override;

    // Parses the latest burst (copied whole at one instant) into the records: 0 with a valid
    // position, else 2.
    int GetLatestPcgpsFix(FixRecord& fix, PcgpsSatelliteTable& table) const;

private:
    std::chrono::milliseconds openWait_ = kDefaultCardOpenWait;
};

}  // namespace positioning
