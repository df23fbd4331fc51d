/*
 * Feeds bytes from a serial line or a replayed capture through one path: OnReceive passes them to
 * the framer, which hands whole packets to onPacket. That keeps the newest data packet and calls
 * the measurement hook, which reads it back through GetLatestFix. Commands travel the other way
 * through Write.
 */
#include "positioning/sonygps/sony_gps_port.h"

namespace positioning {

CSonyGpsPort::CSonyGpsPort() : framer_([this](std::string_view packet) { onPacket(packet); }) {}

CSonyGpsPort::~CSonyGpsPort() { Close(); }

bool CSonyGpsPort::Open(const std::string& path) {
    // Closing first stops the old source, so the framer, which has no lock, can be replaced
    // without a reader using it.
    Close();
    {
        std::lock_guard lock(lock_);
        latest_.clear();
    }
    // A new framer drops any half packet left from the previous opening.
    framer_ = SonyPacketFramer([this](std::string_view packet) { onPacket(packet); });
    if (path.compare(0, kReplayPrefix.size(), kReplayPrefix) == 0) {
        replaying_ = player_.Load(path, CutSonyCapture) &&
                     player_.Start([this](const uint8_t* bytes, int32_t count) { OnReceive(bytes, count); },
                                   std::chrono::seconds(1));
        return replaying_;
    }
    return !path.empty() && Attach(OpenDevicePath(path));
}

bool CSonyGpsPort::OpenWithDatum(const std::string& path, char datum) {
    if (!Open(path)) return false;
    // A refused command is the receiver's to miss; the port is open all the same.
    if (datum != 0) {
        Write(SonyDatumCommand(datum));
        Write(kSonyFormatCommand);
    }
    return true;
}

void CSonyGpsPort::Close() {
    player_.Stop();
    replaying_ = false;
    Detach();
}

bool CSonyGpsPort::Write(std::string_view bytes) {
    // Reporting success lets OpenWithDatum and SendPreset behave with a capture as they do with a
    // receiver.
    if (replaying_) return true;
    return IsAttached() && Send(bytes.data(), static_cast<int32_t>(bytes.size()), false, 0, nullptr);
}

int32_t CSonyGpsPort::SendPreset(int32_t latitude, int32_t longitude, char datum) {
    if (!IsOpen()) return -1;
    // The chain stops at the first failed write, so no position is sent after a datum command that
    // failed.
    const bool written = Write(SonyDatumCommand(datum)) && Write(SonyPresetCommand(latitude, longitude)) &&
                         Write(kSonyFormatCommand);
    return written ? 0 : 1;
}

bool CSonyGpsPort::GetLatestFix(FixRecord& fix, SonySatelliteTable& table) const {
    std::lock_guard lock(lock_);
    return DecodeSonyPacket(latest_, fix, table);
}

void CSonyGpsPort::SetCommState(serial::CommState& s) {
    s.baudRate = 9600;
    s.dataBits = 8;
    s.parity = serial::CommState::Parity::None;
    s.stopBits = serial::CommState::StopBits::One;
    // Flow control and null discarding stay off so that no byte is taken out of a packet, whose
    // fields are found by column.
    s.binary = true;
    s.dtr = serial::CommState::LineControl::Enable;
    s.rts = serial::CommState::LineControl::Enable;
    s.parityCheck = s.ctsFlow = s.dsrFlow = s.dsrSensitivity = false;
    s.xonXoffOut = s.xonXoffIn = s.discardNulls = s.abortOnError = false;
}

void CSonyGpsPort::SetTimeouts(serial::CommTimeouts& t) {
    t.readInterval = 50;
    t.readTotalMultiplier = 0;
    t.readTotalConstant = 0;
}

bool CSonyGpsPort::OnReceive(const uint8_t* bytes, int32_t count) {
    framer_.feed(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count)));
    return CSerialPortEngine::OnReceive(bytes, count);
}

// Kept until the reader ends, when OnReaderEnded hands it to the failure hook.
void CSonyGpsPort::OnError(int32_t code) { lastError_ = code; }

void CSonyGpsPort::OnReaderEnded() {
    if (failure_) failure_(lastError_);
}

void CSonyGpsPort::onPacket(std::string_view packet) {
    if (ClassifySonyPacket(packet) != SonyPacketKind::Data) {
        // Other packets leave the stored data packet in place, so a key packet does not erase the
        // last fix.
        if (otherPacket_) otherPacket_();
        return;
    }
    {
        std::lock_guard lock(lock_);
        latest_.assign(packet);
    }
    // Called after the lock is released, because the hook returns through GetLatestFix, which
    // takes the same mutex.
    if (measure_) measure_();
}

}  // namespace positioning
