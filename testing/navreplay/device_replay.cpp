/*
 * Drives the positioning client over a pseudo-terminal, with the receiver's count of measurements
 * as the acknowledgement: playBurst and playUntilMeasured note the count, write a burst and pump
 * events until the count has grown. connect must have succeeded before the first burst, because it
 * enters the line's path in the port table and opens the port through the client. Failures come
 * back as a return value with an optional text.
 */
#include "testing/navreplay/device_replay.h"

#include "platform/com/class_registry.h"
#include "platform/registry/registry.h"
#include "platform/serial/pty_pair.h"
#include "positioning/common/nmea_capture.h"
#include "positioning/common/receiver_port.h"
#include "positioning/positioning_ids.h"
#include "testing/data_root.h"
#include "testing/event_pump.h"

#include <QDeadlineTimer>

#include <fstream>
#include <sstream>

namespace navreplay {

namespace {

constexpr const char* kSerialGpsProgId = positioning::kSerialGpsProgId;

void fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

std::filesystem::path captureDir() { return torvek_testing::sourcePath("positioning/common/tests/data/nmea"); }

// Read in binary so that the receiver's line ends reach the device as captured. A file that cannot
// be opened yields an empty text for the cutter rather than an error.
std::vector<std::string> captureBursts(const std::filesystem::path& capture) {
    std::ifstream in(capture, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return positioning::CutCaptureIntoBursts(text.str());
}

// The members are built in the order of their declaration, which puts timers_ before device_ and
// device_ before receiver_, since each is passed to the next.
DeviceReplay::DeviceReplay(FixPipeline& pipeline, int32_t datum)
    : line_(std::make_unique<serial_testing::PtyPair>()),
      device_(navpilot::kGpsMessageBase, timers_),
      receiver_(device_, pipeline),
      datum_(datum) {}

// Disconnects while receiver_ and line_ still exist; the client was given a pointer to receiver_,
// which is destroyed before device_.
DeviceReplay::~DeviceReplay() { disconnect(); }

bool DeviceReplay::connect(std::string* error) {
    registry::Key ports;
    if (registry::createKey(registry::HKEY_LOCAL_MACHINE, positioning::kPortTableKey, registry::KEY_ALL_ACCESS, ports) !=
            registry::ERROR_SUCCESS ||
        ports.setString("COM" + std::to_string(kPort), line_->path()) != registry::ERROR_SUCCESS) {
        fail(error, "cannot write the port table");
        return false;
    }
    com::CLSID clsid;
    if (com::FAILED(com::CLSIDFromProgID(kSerialGpsProgId, &clsid))) {
        fail(error, "SerialGps is not registered");
        return false;
    }
    device_.SetDeviceClassId(clsid);
    device_.SetPositionEventWindow(&receiver_);
    device_.SetGpsInfoEventWindow(&receiver_);
    device_.SetDatum(datum_);
    if (!device_.Connect(kPort)) {
        fail(error, "the client did not connect to SerialGps on " + line_->path());
        return false;
    }
    return true;
}

bool DeviceReplay::playBurst(const std::string& burst, std::string* error) {
    const size_t before = receiver_.measurements().size();
    if (!line_->writeBurst(burst)) {
        fail(error, "the burst could not be written");
        return false;
    }
    if (!torvek_testing::pumpUntil([&] { return receiver_.measurements().size() > before; })) {
        fail(error, "no measurement message for the burst");
        return false;
    }
    return true;
}

// The bound is checked only before a write, so the call can last about one pace longer: pace 100
// ms and bound 250 ms write at about 0, 100 and 200 ms and give up at 300. A success returns at
// least 1, so 0 is free to mean failure.
size_t DeviceReplay::playUntilMeasured(const std::function<std::string(uint32_t)>& burst,
                                       std::chrono::milliseconds pace, std::chrono::milliseconds bound,
                                       std::string* error) {
    const size_t before = receiver_.measurements().size();
    QDeadlineTimer end(bound);
    for (uint32_t written = 0;;) {
        if (end.hasExpired()) {
            fail(error, "no measurement message after " + std::to_string(written) + " bursts");
            return 0;
        }
        if (!line_->writeBurst(burst(written))) {
            fail(error, "the burst could not be written");
            return 0;
        }
        ++written;
        const bool measured = torvek_testing::pumpUntil([&] { return receiver_.measurements().size() > before; },
                                                        static_cast<int>(pace.count()));
        if (measured) return written;
    }
}

bool DeviceReplay::play(const std::vector<std::string>& bursts, std::string* error) {
    for (size_t i = 0; i < bursts.size(); ++i) {
        std::string why;
        if (!playBurst(bursts[i], &why)) {
            fail(error, "burst " + std::to_string(i) + ": " + why);
            return false;
        }
    }
    return true;
}

void DeviceReplay::disconnect() { device_.Disconnect(); }

}  // namespace navreplay
