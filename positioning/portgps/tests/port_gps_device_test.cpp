// The PCGPS device on a pseudo-terminal that plays the card's receiver: each burst is written
// with one write() once the previous one was taken by the measurement thread.
#include "geostore/coord_unit.h"
#include "platform/com/com.h"
#include "platform/serial/pty_pair.h"
#include "positioning/common/epson_init_packet.h"
#include "positioning/common/tests/device_test_support.h"
#include "positioning/common/tests/line_settings_support.h"
#include "positioning/common/tests/nmea_test_support.h"
#include "positioning/portgps/pcgps_preset.h"
#include "positioning/portgps/pcgps_serial_port.h"
#include "positioning/portgps/tests/port_gps_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace positioning;
using namespace positioning_testing;
using namespace portgps_testing;
using namespace std::chrono_literals;

namespace {

// The port number that mapPort ties to the pseudo-terminal; the device must be given the same one
// before Load.
constexpr int32_t kLine = 4;
constexpr int32_t kDeviceLatitude = 35 * geostore::kUnitsPerDegree + 37 * 15360 + 12083;
constexpr int32_t kDeviceLongitude = 139 * geostore::kUnitsPerDegree + 42 * 15360 + 13568;

// Built from the whole range and not from a C string, so a zero byte in the packet would not cut
// the text that the reads are compared with.
const std::string kInitPacket(kEpsonInitPacket.begin(), kEpsonInitPacket.end());

std::string presetBytes(int32_t latitude, int32_t longitude, char datum) {
    const auto packet = MakePresetPacket(latitude, longitude, datum);
    return std::string(packet.begin(), packet.end());
}

EpsonFields withSatellites() {
    // The satellite without a level is there on purpose: it is in view but not caught, so the
    // count in view (3) and the count caught (2) differ, and the average level must leave it out.
    EpsonFields f;
    f.satellites = {{5, 42, 61, 120}, {12, 0, 15, 300}, {24, 38, 40, 45}};
    return f;
}

// A device on the test's line, not yet loaded, measuring every burst once started.
struct CardOnALine {
    // Members are destroyed in reverse order, so the device goes first, while its line and its
    // sink still exist.
    serial_testing::PtyPair receiver;
    RecordingSink sink;  // outlives the device, whose thread fires into it
    CountingPortGps device;

    explicit CardOnALine(const std::string& hint = {}) {
        // Wait and port mapping are set up here because Load opens the port; changing them after
        // Load would come too late for that opening.
        noOpenWait();
        mapPort(kLine, receiver.path());
        device.SetEventSink(&sink);
        // Replaces the port that the constructor looked up in the card table, which is -1 when no
        // card is entered.
        device.SetDeviceNum(kLine);
        device.SetMeasureInterval(1);
        device.SetMeasureHint(hint);
    }
    // Writes the burst and waits until the measurement thread has taken it.
    void send(const std::string& burst) {
        // Read before the write: the measurement thread may take the burst at once, and a count
        // read afterwards could already include it, so the wait would be for a burst that nobody
        // sends.
        const size_t before = device.bursts();
        // A failed ASSERT leaves only this function, so the calling test carries on with its next
        // line.
        ASSERT_TRUE(receiver.writeBurst(burst));
        ASSERT_TRUE(device.waitForBursts(before + 1));
    }
};

}  // namespace

TEST(PortGpsDevice, NumberNameAndDetectFollowTheCardTable) {
    {
        // The table is looked up in the constructor, so each state of the table needs a device
        // made after it was set.
        CPortGpsDevice device;
        EXPECT_EQ(device.DeviceNum(), -1);
        EXPECT_EQ(device.DeviceName(), "I/O DATA PCGPS");
        std::string error;
        // Without a port there is nothing to open, so Load fails and supplies the text for the
        // client.
        EXPECT_EQ(device.Load(&error), kDeviceNotLoaded);
        EXPECT_EQ(error, "Cannot load device.\n");
        auto object = com::make<PositioningDevPortGps>();
        auto detect = com::Ptr<com::IUnknown>(object->identity()).query<IDeviceDetect>();
        ASSERT_TRUE(detect);
        int32_t status = 0;
        EXPECT_EQ(detect->Detect(&status), com::S_OK);
        EXPECT_EQ(status, -1);
        EXPECT_EQ(detect->Detect(nullptr), com::E_POINTER);
    }
    addCard("SEIKO_EPSON-GPS_Card", 3);
    {
        CPortGpsDevice device;
        EXPECT_EQ(device.DeviceNum(), 3);
        EXPECT_EQ(device.DeviceName(), "I/O DATA PCGPS");  // no description: the name stays
    }
    // Entered under the same name, so it takes the place of port 3, and its description now
    // replaces the built-in name.
    addCard("SEIKO_EPSON-GPS_Card", 5, "PC Card GPS");
    CPortGpsDevice device;
    EXPECT_EQ(device.DeviceNum(), 5);
    EXPECT_EQ(device.DeviceName(), "PC Card GPS");
    device.SetDeviceNum(8);  // a client's port wins over the card's
    EXPECT_EQ(device.DeviceNum(), 8);
    auto object = com::make<PositioningDevPortGps>();
    int32_t status = 0;
    // Detect answers with the card's port from the table; the 8 set on the other device has no
    // bearing on it.
    EXPECT_EQ(com::Ptr<com::IUnknown>(object->identity()).query<IDeviceDetect>()->Detect(&status), com::S_OK);
    EXPECT_EQ(status, 5);
}

TEST(PortGpsDevice, LoadInitialisesTheReceiverEveryTimeAndStartSendsThePresetOnce) {
    // The hint names no position, so the preset carries the default one and only the datum differs
    // from its default.
    CardOnALine line("PRESET:SYS=A");
    ASSERT_EQ(line.device.Load(), com::S_OK);
    // Reading the packet also takes it off the line, so the next read begins with whatever the
    // device writes next.
    EXPECT_EQ(line.receiver.read(kInitPacket.size()), kInitPacket);
    EXPECT_EQ(line.device.DeviceStatus(), PDDEVSTATUS_READY);
    ASSERT_EQ(line.device.Load(), com::S_OK);  // loaded already: opens nothing, initialises again
    EXPECT_EQ(line.receiver.read(kInitPacket.size()), kInitPacket);

    ASSERT_EQ(line.device.Start(), com::S_OK);
    EXPECT_EQ(line.device.DeviceStatus(), PDDEVSTATUS_BUSY);
    // Compared byte for byte from the start of what is left, so a second init packet sent by Start
    // would show here as well.
    EXPECT_EQ(line.receiver.read(kPresetPacketSize), presetBytes(128267, 502973, 'A'));
    // The measurement asked for by Start is still open until a burst arrives, and Measure is
    // refused for that long.
    EXPECT_EQ(line.device.Measure(), kDeviceBusy);

    line.send(pcgpsBurst(withSatellites()));
    ASSERT_EQ(line.sink.measurements(), 1u);
    EXPECT_EQ(line.sink.result(0), 127);
    EXPECT_EQ(line.device.DeviceStatus(), PDDEVSTATUS_READY);

    // The preset went with the first Start of this load; nothing more is written.
    ASSERT_EQ(line.device.Start(), com::S_OK);
    // Waits 200 ms for a single byte and expects none, which is how the test sees that the preset
    // was not sent again.
    EXPECT_EQ(line.receiver.read(1, 200ms), "");
    line.send(pcgpsBurst(withSatellites()));
    EXPECT_EQ(line.sink.measurements(), 2u);
}

TEST(PortGpsDevice, EachBurstIsMeasuredWithEveryValueAsTheReceiverGaveIt) {
    CardOnALine line;
    ASSERT_EQ(line.device.Load(), com::S_OK);
    ASSERT_EQ(line.receiver.read(kInitPacket.size()), kInitPacket);
    ASSERT_EQ(line.device.Start(), com::S_OK);
    EXPECT_EQ(line.receiver.read(1, 200ms), "");  // no preset asked for

    line.send(pcgpsBurst(withSatellites()));
    // Checked without a further wait, which relies on the burst being counted only after its
    // events have fired.
    ASSERT_EQ(line.sink.measurements(), 1u);
    EXPECT_EQ(line.sink.result(0), 127);
    EXPECT_EQ(line.device.Status(), 127);
    EXPECT_EQ(line.device.Latitude(), kDeviceLatitude);
    EXPECT_EQ(line.device.Longitude(), kDeviceLongitude);
    EXPECT_EQ(line.device.Altitude(), 45);
    EXPECT_EQ(line.device.Velocity(), 12);
    EXPECT_EQ(line.device.Direction(), 90);
    EXPECT_EQ(line.device.Level(), 40);  // (42 + 38) / 2, unscaled
    // Whole days since 30 December 1899 plus the part of the day: 12:35:19 is 45319 seconds, or
    // about 0.5245. The tolerance of 1e-9 days is below a tenth of a millisecond.
    EXPECT_NEAR(line.device.Time(), 46369 + (12 * 3600 + 35 * 60 + 19) / 86400.0, 1e-9);  // 2026-12-13
    // Two of the three satellites have a level.
    EXPECT_EQ(line.device.GpsCatch(), 2);
    ASSERT_EQ(line.sink.infoCount(), 1u);
    const tagComGPSINFO info = line.sink.info(0);
    EXPECT_EQ(info, line.device.GpsInfo());
    EXPECT_EQ(info.m_lUseGpsCount, 3);
    // The order differs from the burst's: here number, elevation, azimuth, level, while
    // withSatellites() puts the level second.
    EXPECT_EQ(info.GPSINFODetail[0], (tagComGPSINFODetail{5, 61, 120, 42}));
    EXPECT_EQ(info.GPSINFODetail[1], (tagComGPSINFODetail{12, 15, 300, 0}));
    EXPECT_EQ(info.m_lgpsstat, 1);  // two satellites used
    EXPECT_EQ(info.m_luseGpsCnt, 2);
    EXPECT_EQ(info.m_luseGpsNo[1], 24);

    // Without a position: status 0, the values stay, the satellites still go out.
    EpsonFields lost = withSatellites();
    lost.latitude = lost.longitude = "";
    // Takes out satellite 24 and leaves 5 with a level and 12 without, hence two in view and one
    // caught below.
    lost.satellites.pop_back();
    line.send(pcgpsBurst(lost));
    EXPECT_EQ(line.sink.result(1), 0);
    EXPECT_EQ(line.device.Status(), 0);
    // The last position stays readable after the fix is lost, so a client has to look at Status to
    // know whether it is current.
    EXPECT_EQ(line.device.Latitude(), kDeviceLatitude);
    ASSERT_EQ(line.sink.infoCount(), 2u);
    EXPECT_EQ(line.sink.info(1).m_lUseGpsCount, 2);
    EXPECT_EQ(line.device.GpsCatch(), 1);

    // No satellite count at all (only a GGA): no satellites' event, the record stays.
    line.send(pcgpsBurst(withSatellites(), {.epson = false, .gga = true, .gsv = false, .gsa = false}));
    EXPECT_EQ(line.sink.result(2), 127);
    // A missing count leaves the table at -1, unlike a count of 0, so the satellites of the
    // previous burst remain in GpsInfo.
    EXPECT_EQ(line.sink.infoCount(), 2u);
    EXPECT_EQ(line.device.GpsInfo().m_lUseGpsCount, 2);

    // No satellites: count 0, catch 0, and the event still fires.
    EpsonFields none;
    none.count = "0";
    // The GPEPSON sentence alone, so no GSV can bring in satellites after the count of 0.
    line.send(gpepson(none));
    EXPECT_EQ(line.sink.result(3), 127);
    ASSERT_EQ(line.sink.infoCount(), 3u);
    EXPECT_EQ(line.sink.info(2).m_lUseGpsCount, 0);
    EXPECT_EQ(line.device.GpsCatch(), 0);
    // The position is valid here, but with no satellite in view there is no level to average.
    EXPECT_EQ(line.device.Level(), 0);
}

TEST(PortGpsDevice, MeasureAnswersButRequestsNothing) {
    CardOnALine line;
    EXPECT_EQ(line.device.Measure(), kDeviceNotLoaded);
    EXPECT_EQ(line.device.Start(), kDeviceNotLoaded);
    ASSERT_EQ(line.device.Load(), com::S_OK);
    // A negative interval turns off the periodic measurements, so just the one made by Start can
    // report.
    line.device.SetMeasureInterval(-1);
    ASSERT_EQ(line.device.Start(), com::S_OK);  // the one measurement of Start, no periodic ones
    line.send(pcgpsBurst(withSatellites()));
    ASSERT_EQ(line.sink.measurements(), 1u);
    EXPECT_EQ(line.device.DeviceStatus(), PDDEVSTATUS_READY);

    EXPECT_EQ(line.device.Measure(), com::S_OK);
    // Still ready and not busy: the call succeeds without opening a measurement, as the two bursts
    // that follow confirm.
    EXPECT_EQ(line.device.DeviceStatus(), PDDEVSTATUS_READY);
    line.send(pcgpsBurst(withSatellites()));
    line.send(pcgpsBurst(withSatellites()));
    // Both bursts were taken by the thread, since send waits for that, yet neither was reported.
    EXPECT_EQ(line.sink.measurements(), 1u);
    EXPECT_EQ(line.sink.infoCount(), 1u);
}

TEST(PortGpsDevice, ResetCompletesTheMeasurementOfStartWithNothing) {
    CardOnALine line;
    ASSERT_EQ(line.device.Load(), com::S_OK);
    ASSERT_EQ(line.device.Start(), com::S_OK);
    EXPECT_EQ(line.device.DeviceStatus(), PDDEVSTATUS_BUSY);
    EXPECT_EQ(line.device.Reset(), com::S_OK);
    // The event has been fired by the time Reset returns, so no wait is needed; its result 0 means
    // no position.
    ASSERT_EQ(line.sink.measurements(), 1u);
    EXPECT_EQ(line.sink.result(0), 0);
    EXPECT_EQ(line.device.DeviceStatus(), PDDEVSTATUS_READY);
    line.send(pcgpsBurst(withSatellites()));  // periodic measurement is off after Reset
    EXPECT_EQ(line.sink.measurements(), 1u);
}

TEST(PortGpsDevice, CutGarbageAndOverlongInputNeverStopTheMeasurements) {
    CardOnALine line;
    ASSERT_EQ(line.device.Load(), com::S_OK);
    ASSERT_EQ(line.device.Start(), com::S_OK);
    EpsonFields many;
    // More satellites than the table's 32, so the pieces cut from this burst also carry counts
    // that are too large.
    for (int i = 1; i <= 40; ++i) many.satellites.push_back({i, i, i % 90, i});
    const std::string whole = pcgpsBurst(many);
    std::string garbage;
    // The factor is odd, so every 256 steps give each byte value once, the zero byte included.
    for (int i = 0; i < 6000; ++i) garbage += static_cast<char>((i * 7919 + 13) % 256);
    const std::string inputs[] = {
        whole.substr(0, whole.size() / 2),
        whole.substr(whole.size() / 3),
        garbage.substr(0, 1500),
        std::string(3000, '$'),                              // longer than a read
        "$GPEPSON," + std::string(2500, ',') + "\r\n",       // a sentence longer than any may be
        gpepson(EpsonFields{}).substr(0, 40) + garbage.substr(0, 300),
    };
    for (const std::string& input : inputs) {
        ASSERT_TRUE(line.receiver.writeBurst(input));
        // Whatever that did, a whole burst is measured again (the input may have been taken in
        // more than one read, or joined to the next burst).
        const size_t before = line.sink.measurements();
        bool measured = false;
        // Several tries are allowed because a leftover piece of the bad input can spoil the first
        // whole burst or be counted in its place by send.
        for (int attempt = 0; attempt < 5 && !measured; ++attempt) {
            line.send(pcgpsBurst(withSatellites()));
            // Looks at the results that came after the bad input and accepts any one with a
            // position; results without one may lie between.
            for (size_t i = before; i < line.sink.measurements(); ++i) measured = measured || line.sink.result(i) == 127;
        }
        EXPECT_TRUE(measured);
        EXPECT_LE(line.device.GpsInfo().m_lUseGpsCount, 32);
    }
    // The last whole burst decides the position, so nothing from the bad inputs has stuck.
    EXPECT_EQ(line.device.Latitude(), kDeviceLatitude);
}

TEST(PortGpsDevice, UnloadWhileDataFlowsLeavesNoThread) {
    CardOnALine line;
    ASSERT_EQ(line.device.Load(), com::S_OK);
    ASSERT_EQ(line.device.Start(), com::S_OK);
    std::atomic<bool> stop{false};
    // Writes the next burst only after the previous one was measured. It ends when stop is set,
    // when a write fails or when its wait is cancelled.
    std::thread feeder([&] {
        for (size_t i = 0; !stop; ++i) {
            if (!line.receiver.writeBurst(pcgpsBurst(withSatellites()))) break;
            if (!line.sink.waitForMeasurements(i + 1)) break;
        }
    });
    // Makes sure that data is flowing before Unload begins.
    ASSERT_TRUE(line.sink.waitForMeasurements(3));
    // Runs on a thread of its own so that the test can put a limit on the time Unload takes to end
    // the measurement thread.
    auto unloaded = std::async(std::launch::async, [&] { return line.device.Unload(); });
    ASSERT_EQ(unloaded.wait_for(15s), std::future_status::ready);
    EXPECT_EQ(unloaded.get(), com::S_OK);
    stop = true;
    // After Unload no more measurements come, so the feeder may be waiting for one in vain; the
    // cancel releases it and join can return. The join must come before the locals it refers to go
    // out of scope.
    line.sink.cancelWaits();
    feeder.join();
    EXPECT_EQ(line.device.DeviceStatus(), PDDEVSTATUS_NODEVICE);
    EXPECT_EQ(line.device.DeviceCaps(), 0);
    EXPECT_EQ(line.device.Measure(), kDeviceNotLoaded);
    // Unload also clears the status that the measured bursts had set.
    EXPECT_EQ(line.device.Status(), 0);
}

TEST(PortGpsDevice, TheCardIsGivenTimeAfterItsPortOpens) {
    // Only that the wait is the card table's: a short one here, so the test stays quick.
    serial_testing::PtyPair receiver;
    // Set up by hand because CardOnALine switches the opening wait off.
    mapPort(kLine, receiver.path());
    registry::Key cards;
    ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, kCardTableKey, registry::KEY_ALL_ACCESS, cards),
              registry::ERROR_SUCCESS);
    // Milliseconds, and written before Load, during which the wait takes place.
    ASSERT_EQ(cards.setDword("OpenWait", 300), registry::ERROR_SUCCESS);
    CPortGpsDevice device;
    device.SetDeviceNum(kLine);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(device.Load(), com::S_OK);
    // Only the lower limit is checked, since a busy machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    device.Unload();
}

// The card presents a serial port at the NMEA receivers' settings: 4800 baud, 8N1, DTR and RTS on.
TEST(PortGpsDevice, TheCardsPortIsOpenedAt4800Baud8N1WithDtrAndRts) {
    const positioning_testing::LineExpectation line = {"PCGPS card", B4800, 4800, 50};
    serial_testing::PtyPair receiver;
    positioning_testing::scrambleLine(receiver.terminal());
    positioning_testing::LineProbe<CPcgpsSerialPort> port;
    // The port is used without a device here, so the wait is switched off on the port itself and
    // not through the card table.
    port.SetOpenWait(std::chrono::milliseconds(0));
    ASSERT_TRUE(port.Open(receiver.path()));
    positioning_testing::expectLineOnTerminal(receiver.terminal(), line);
    // Compares what the port asked for, in addition to what the terminal shows after the opening.
    positioning_testing::expectRequestedLine(port.requestedState(), port.requestedTimeouts(), line);
}
