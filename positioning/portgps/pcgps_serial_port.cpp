#include "positioning/portgps/pcgps_serial_port.h"

#include "positioning/portgps/pcgps_preset.h"

#include <thread>

namespace positioning {

CPcgpsSerialPort::~CPcgpsSerialPort() { Close(); }

bool CPcgpsSerialPort::Open(const std::string& path) {
    if (!CReceiverSerialPort::Open(path)) return false;
    // The card's receiver answers only some time after its port appears.
    if (openWait_.count() > 0) std::this_thread::sleep_for(openWait_);
    return true;
}

int32_t CPcgpsSerialPort::SendPreset(int32_t latitude, int32_t longitude, char datum) {
    if (!IsOpen()) return -1;
    const auto packet = MakePresetPacket(latitude, longitude, datum);
    return Send(packet.data(), static_cast<int32_t>(packet.size()), false, 1000, nullptr) ? 0 : 1;
}

int CPcgpsSerialPort::GetLatestPcgpsFix(FixRecord& fix, PcgpsSatelliteTable& table) const {
    // The copy is taken under the port's lock, so the parse reads one whole burst; one that
    // arrives meanwhile signals the data event and is measured next.
    ParsePcgpsBuffer(LatestBurst(), fix, table);
    return fix.hasPosition() ? 0 : 2;
}

}  // namespace positioning
