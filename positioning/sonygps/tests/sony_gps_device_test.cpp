// The IPS-5000 device on a pseudo-terminal that plays the receiver: each packet is written with
// one write() once the previous one's events came.
#include "geostore/coord_unit.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "platform/serial/pty_pair.h"
#include "positioning/common/receiver_port.h"
#include "positioning/common/tests/device_test_support.h"
#include "positioning/common/tests/nmea_test_support.h"
#include "positioning/sonygps/command_device.h"
#include "positioning/sonygps/sony_gps_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace positioning;
using namespace positioning_testing;
using namespace std::chrono_literals;

namespace {

constexpr int32_t kLine = 3;
// 35°37'47.2" in units of 1/256 arc-second: a minute is 60 × 256 = 15360 units, and 47.2 × 256 =
// 12083.2 drops its fraction to give 12083.
constexpr int32_t kDeviceLatitude = 35 * geostore::kUnitsPerDegree + 37 * 15360 + 12083;

// Names the pseudo-terminal as COM3 and so on in the port table, so it must run before the device
// loads that number. A failed ASSERT leaves only this helper; the calling test goes on.
void mapDevicePort(int32_t number, const std::string& path) {
    registry::Key ports;
    ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, kPortTableKey, registry::KEY_ALL_ACCESS, ports),
              registry::ERROR_SUCCESS);
    ASSERT_EQ(ports.setString("COM" + std::to_string(number), path), registry::ERROR_SUCCESS);
}

void addCard(const std::string& identifier, uint32_t port) {
    registry::Key card;
    ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, std::string(kCardTableKey) + "\\" + identifier,
                                  registry::KEY_ALL_ACCESS, card),
              registry::ERROR_SUCCESS);
    ASSERT_EQ(card.setDword("Port", port), registry::ERROR_SUCCESS);
}

// Members are destroyed in reverse order: the device goes first, while the sink and the line it
// uses still exist. The constructor stops short of Load, so a test can look at the unloaded state
// or choose when the commands are sent.
struct ReceiverOnALine {
    serial_testing::PtyPair receiver;
    RecordingSink sink;  // outlives the device, whose read thread fires into it
    CSonyGpsDevice device;

    explicit ReceiverOnALine(const std::string& hint = {}) {
        mapDevicePort(kLine, receiver.path());
        device.SetEventSink(&sink);
        device.SetDeviceNum(kLine);
        device.SetMeasureInterval(1);
        device.SetMeasureHint(hint);
    }
    // Writes the packet and waits for the measurement it makes.
    void send(const std::string& packet) {
        // The count is taken before the write because the read thread may fire the event before
        // writeBurst returns; taken afterwards, the wait could ask for one measurement too many.
        const size_t before = sink.measurements();
        ASSERT_TRUE(receiver.writeBurst(packet));
        ASSERT_TRUE(sink.waitForMeasurements(before + 1));
    }
};

SonyPacketFields withGroups() {
    SonyPacketFields f;
    // Decoded, "CJAFZ" is satellite 3, elevation 90, azimuth 0, state 5 and level 25 × 4 = 100.
    // "DEJBN" is satellite 4 with state 1 and level 52, "EdKAK" satellite 5 at elevation -30 with
    // state 0 and level 40.
    f.groups = {"CJAFZ", "DEJBN", "EdKAK"};  // used, usable, neither
    return f;
}

}  // namespace

TEST(SonyGpsDevice, ClientOrderWithTheCommandsAndValues) {
    // Only the latitude is given, so the preset keeps the default longitude, 128441651 units or
    // 139 whole degrees, and datum B. Load sends the datum and format commands alone; the preset
    // waits for Measure.
    ReceiverOnALine line("PRESET:LAT=36");
    EXPECT_EQ(line.device.DeviceCaps(), 0);
    ASSERT_EQ(line.device.Load(), com::S_OK);
    EXPECT_EQ(line.receiver.read(12), "@SKB\r\n@DMS\r\n");
    EXPECT_EQ(line.device.DeviceStatus(), PDDEVSTATUS_READY);
    EXPECT_EQ(line.device.DeviceCaps(), 4223);
    ASSERT_EQ(line.device.Start(), com::S_OK);

    line.send(sonyPacket(withGroups()));
    EXPECT_EQ(line.sink.result(0), 127);
    ASSERT_TRUE(line.sink.waitForInfos(1));
    EXPECT_EQ(line.device.Status(), 127);
    EXPECT_EQ(line.device.Latitude(), kDeviceLatitude);
    EXPECT_EQ(line.device.Altitude(), 45);
    EXPECT_EQ(line.device.Velocity(), 12);
    EXPECT_EQ(line.device.Direction(), 90);
    // Three different counts come from one packet: the catch takes the usable states B and F (2),
    // m_lUseGpsCount is the number of groups (8), and m_luseGpsCnt takes state F alone (1).
    EXPECT_EQ(line.device.GpsCatch(), 2);
    EXPECT_EQ(line.device.Level(), (100 + 52 + 40) / 8);  // over the count of groups
    const tagComGPSINFO info = line.sink.info(0);
    EXPECT_EQ(info, line.device.GpsInfo());
    EXPECT_EQ(info.m_lUseGpsCount, 8);
    EXPECT_EQ(info.GPSINFODetail[0], (tagComGPSINFODetail{3, 90, 0, 100}));
    EXPECT_EQ(info.m_lgpsstat, 2);
    EXPECT_EQ(info.m_luseGpsCnt, 1);
    EXPECT_EQ(info.m_luseGpsNo[0], 3);

    // Measure sends the pending preset once and waits for the next packet.
    ASSERT_EQ(line.device.Measure(), com::S_OK);
    EXPECT_EQ(line.device.DeviceStatus(), PDDEVSTATUS_BUSY);
    // The 24 bytes are 6 for the datum, 12 for the position and 6 for the format. Reading exactly
    // these leaves the line empty for the check after the third Measure, where one stray byte
    // would show that the preset was sent again.
    EXPECT_EQ(line.receiver.read(24), "@SKB\r\n@PTN36E139\r\n@DMS\r\n");
    EXPECT_EQ(line.device.Measure(), kDeviceBusy);
    line.send(sonyPacket(withGroups()));
    EXPECT_EQ(line.device.DeviceStatus(), PDDEVSTATUS_READY);
    ASSERT_EQ(line.device.Measure(), com::S_OK);
    EXPECT_EQ(line.receiver.read(1, 200ms), "");

    EXPECT_EQ(line.device.Stop(), com::S_OK);
    EXPECT_EQ(line.device.Unload(), com::S_OK);
    EXPECT_EQ(line.device.DeviceStatus(), PDDEVSTATUS_NODEVICE);
    EXPECT_EQ(line.device.Status(), 0);
}

// Three packets in turn give m_lgpsstat 2, 1 and -1. The first sets a position that the damaged
// second must not overwrite, although its satellites are still reported; the third shows that a
// doubtful solution is still delivered as a position.
TEST(SonyGpsDevice, APacketWithoutHemispheresIsNoPositionButStillSatellites) {
    ReceiverOnALine line;
    ASSERT_EQ(line.device.Load(), com::S_OK);
    ASSERT_EQ(line.device.Start(), com::S_OK);
    line.send(sonyPacket(withGroups()));
    SonyPacketFields damaged = withGroups();
    damaged.northSouth = '?';
    damaged.utc = "2612137123520";
    line.send(sonyPacket(damaged));
    EXPECT_EQ(line.sink.result(1), 0);
    EXPECT_EQ(line.device.Status(), 0);
    EXPECT_EQ(line.device.Latitude(), kDeviceLatitude);  // the last position stays
    ASSERT_TRUE(line.sink.waitForInfos(2));
    EXPECT_EQ(line.sink.info(1).m_lgpsstat, 1);

    SonyPacketFields below = withGroups();
    // Lower-case elevation letters code angles downwards, "b" for -10 and "j" for -90. Four such
    // groups reach kBelowHorizonLimit, which changes m_lgpsstat but not the measurement's result.
    below.groups = {"AaAFZ", "BbAFZ", "CjAFZ", "DcAFZ"};
    below.latitude = "3600000";
    line.send(sonyPacket(below));
    EXPECT_EQ(line.sink.result(2), 127);
    EXPECT_EQ(line.device.Latitude(), 36 * geostore::kUnitsPerDegree);
    ASSERT_TRUE(line.sink.waitForInfos(3));
    EXPECT_EQ(line.sink.info(2).m_lgpsstat, -1);
}

TEST(SonyGpsDevice, StateMachineDifferences) {
    CSonyGpsDevice device;
    EXPECT_EQ(device.DeviceNum(), 0);  // no card
    EXPECT_EQ(device.DeviceName(), "IPS-5000シリーズ");
    EXPECT_EQ(device.Start(), com::S_OK);  // while NODEVICE: no effect
    EXPECT_EQ(device.Measure(), kDeviceNotLoaded);
    // A negative interval is stored as -1 and zero becomes 1; positive values are kept, up to the
    // largest int32_t.
    for (auto [set, read] : {std::pair{-5, -1}, {0, 1}, {7, 7}, {INT32_MAX, INT32_MAX}}) {
        device.SetMeasureInterval(set);
        EXPECT_EQ(device.MeasureInterval(), read) << set;
    }
    std::string error;
    EXPECT_EQ(device.Load(&error), kDeviceNotLoaded);  // port 0 names no line
    EXPECT_EQ(error, "Cannot load device.\n");
    EXPECT_EQ(device.DeviceStatus(), PDDEVSTATUS_NODEVICE);

    ReceiverOnALine line;
    ASSERT_EQ(line.device.Load(), com::S_OK);
    ASSERT_EQ(line.device.Measure(), com::S_OK);
    // Reset ends the requested measurement itself, firing result 0 before it returns, which is why
    // the count is checked without a wait. The device stays busy all the same until a packet
    // arrives.
    EXPECT_EQ(line.device.Reset(), com::S_OK);
    ASSERT_EQ(line.sink.measurements(), 1u);
    EXPECT_EQ(line.sink.result(0), 0);
    EXPECT_EQ(line.device.DeviceStatus(), PDDEVSTATUS_BUSY);  // until the next packet
    ASSERT_TRUE(line.receiver.writeBurst(sonyPacket(withGroups())));
    // No event announces this packet, as its request is already answered, so the status is polled,
    // for at most 500 × 10 ms = 5 s.
    for (int i = 0; i < 500 && line.device.DeviceStatus() == PDDEVSTATUS_BUSY; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(line.device.DeviceStatus(), PDDEVSTATUS_READY);
    EXPECT_EQ(line.sink.measurements(), 1u);  // nothing was requested any more
}

// The cards pile up in one table, so each step tests the new entry against those before it. At the
// end two known cards are present, and the port of "ndi-gps_system" wins over that of
// "SONY_PACY-CNV10".
TEST(SonyGpsDevice, TheCardTableGivesThePort) {
    addCard("GPS_CARD_OF_ANOTHER_MAKER", 2);
    EXPECT_EQ(CSonyGpsDevice::FindPort(), -1);
    addCard("IPS-5000シリーズ", 4);  // the device's name is not walked
    EXPECT_EQ(CSonyGpsDevice::FindPort(), -1);
    addCard("SONY_PACY-CNV10", 7);
    EXPECT_EQ(CSonyGpsDevice::FindPort(), 7);
    EXPECT_EQ(CSonyGpsDevice().DeviceNum(), 7);
    addCard("ndi-gps_system", 5);
    EXPECT_EQ(CSonyGpsDevice::FindPort(), 5);
}

TEST(SonyGpsDevice, TheClassAnswersTheContractAndNotTheCommandInterfaces) {
    auto object = com::make<PositioningDevSonyGps>();
    com::Ptr<com::IUnknown> unknown(object->identity());
    auto device = unknown.query<IPositioningDevice>();
    ASSERT_TRUE(device);
    EXPECT_TRUE(unknown.query<IGpsInfoDevice>());
    EXPECT_FALSE(unknown.query<ISourceGeodeticSystem>());
    com::Ptr<com::IUnknown> other;
    // QueryInterface is called directly here because the exact error code matters, not just that
    // no pointer came back.
    EXPECT_EQ(unknown->QueryInterface(IID_ICommandDevice, other.putVoid()), com::E_NOINTERFACE);
    EXPECT_EQ(unknown->QueryInterface(IID_ICommandEvents, other.putVoid()), com::E_NOINTERFACE);
    int32_t value = 0;
    auto detect = unknown.query<IDeviceDetect>();
    ASSERT_TRUE(detect);
    // Finding no card is not an error of the call: Detect succeeds and hands back -1 as the port.
    EXPECT_EQ(detect->Detect(&value), com::S_OK);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(detect->Detect(nullptr), com::E_POINTER);
    EXPECT_EQ(device->get_Latitude(nullptr), com::E_POINTER);
    EXPECT_EQ(device->get_DeviceStatus(nullptr), com::E_POINTER);
    com::Bstr name;
    EXPECT_EQ(device->get_DeviceName(name.put()), com::S_OK);
    EXPECT_EQ(name.str(), "IPS-5000シリーズ");
    device->put_MeasureInterval(-5);
    device->get_MeasureInterval(&value);
    EXPECT_EQ(value, -1);
}

TEST(SonyGpsDevice, UnloadWhileDataFlowsLeavesNoThread) {
    ReceiverOnALine line;
    ASSERT_EQ(line.device.Load(), com::S_OK);
    ASSERT_EQ(line.device.Start(), com::S_OK);
    std::atomic<bool> stop{false};
    // Each packet is written only after the previous one was measured, so the line never fills up.
    // Sink counts start at zero, which makes i + 1 the count that packet i brings.
    std::thread feeder([&] {
        for (size_t i = 0; !stop; ++i) {
            if (!line.receiver.writeBurst(sonyPacket(withGroups()))) break;
            if (!line.sink.waitForMeasurements(i + 1)) break;
        }
    });
    // Three measurements prove that the read thread is busy firing events when Unload begins.
    ASSERT_TRUE(line.sink.waitForMeasurements(3));
    auto unloaded = std::async(std::launch::async, [&] { return line.device.Unload(); });
    ASSERT_EQ(unloaded.wait_for(15s), std::future_status::ready);
    EXPECT_EQ(unloaded.get(), com::S_OK);
    stop = true;
    // After Unload no measurement comes, so the feeder may be blocked in its wait. Setting stop
    // first and then cancelling the waits lets it leave the loop; join comes last.
    line.sink.cancelWaits();
    feeder.join();
    EXPECT_EQ(line.device.DeviceStatus(), PDDEVSTATUS_NODEVICE);
    EXPECT_EQ(line.device.Measure(), kDeviceNotLoaded);
}

TEST(SonyGpsDevice, ALineThatHangsUpLeavesNoReceiver) {
    ReceiverOnALine line;
    ASSERT_EQ(line.device.Load(), com::S_OK);
    ASSERT_EQ(line.device.Start(), com::S_OK);
    line.send(sonyPacket(withGroups()));
    line.receiver.hangUp();
    // The bound only guards against a hang: the reader ends at the hang-up.
    for (int i = 0; i < 1000 && line.device.DeviceStatus() != PDDEVSTATUS_NODEVICE; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(line.device.DeviceStatus(), PDDEVSTATUS_NODEVICE);
    EXPECT_EQ(line.device.Measure(), kDeviceNotLoaded);
    EXPECT_EQ(line.device.Latitude(), kDeviceLatitude);  // the last values stay
    EXPECT_EQ(line.device.Unload(), com::S_OK);
}

TEST(SonyGpsDevice, CutGarbageAndOverlongInputNeverStopTheMeasurements) {
    ReceiverOnALine line;
    ASSERT_EQ(line.device.Load(), com::S_OK);
    ASSERT_EQ(line.device.Start(), com::S_OK);
    std::string garbage;
    // Since 7919 is odd, every run of 256 steps yields each byte value once. Line feeds fall at
    // 211, 467 and so on to 1491, cutting lines of 212 and then 256 bytes, the longest the framer
    // still delivers.
    for (int i = 0; i < 1500; ++i) garbage += static_cast<char>((i * 7919 + 13) % 256);
    const std::string good = sonyPacket(withGroups());
    const std::string inputs[] = {
        good.substr(0, 60),                    // cut: the rest of its line joins the next packet's
        garbage,                               // with line feeds here and there
        std::string(1000, 'S') + "ONY",        // longer than any packet
        "SMAT" + good.substr(4),               // a head with the wrong length
    };
    for (const std::string& input : inputs) {
        const size_t before = line.sink.measurements();
        // The next line feed ends whatever came before; the packet after it is measured.
        line.send(input + "\n" + good);
        EXPECT_EQ(line.sink.result(before), 127);
    }
    // One measurement for each good packet: none of the four damaged inputs was itself taken for
    // data.
    EXPECT_EQ(line.sink.measurements(), 4u);
}
