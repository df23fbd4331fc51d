#include "platform/registry/registry.h"
#include "geostore/coord_unit.h"
#include "platform/serial/pty_pair.h"
#include "positioning/common/datum.h"
#include "positioning/common/tests/device_test_support.h"
#include "positioning/common/tests/nmea_test_support.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

using namespace positioning;
using namespace positioning_testing;
using namespace std::chrono_literals;

namespace {

void mapPort(int32_t number, const std::string& path) {
    registry::Key ports;
    ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Quarrow Corporation\\PositioningDevice\\Ports",
                                  registry::KEY_ALL_ACCESS, ports),
              registry::ERROR_SUCCESS);
    ASSERT_EQ(ports.setString("COM" + std::to_string(number), path), registry::ERROR_SUCCESS);
}

const std::string kGarminBurst =
    nmea("GPRMC,225308,A,4527.458,S,16709.165,E,000.0,094.5,060601,024.1,E") +
    nmea("GPGGA,225308,4527.458,S,16709.165,E,1,05,2.1,14.7,M,1.1,M,,") +
    nmea("GPGSA,A,3,01,,,,13,20,22,,,,28,,3.1,2.1,2.0") +
    nmea("GPGSV,3,1,11,01,78,221,47,03,09,042,00,04,05,242,00,06,04,149,00") +
    nmea("GPGSV,3,2,11,13,37,235,48,20,41,333,46,22,65,081,46,24,02,205,00") +
    nmea("GPGSV,3,3,11,25,20,108,00,27,08,281,00,28,17,339,39,,,,") + nmea("GPGLL,4527.458,S,16709.165,E,225309,A");

// A loaded device on a stand-in line that measures every burst.
struct MeasuringDevice {
    RecordingSink sink;  // outlives the device, whose thread fires into it
    LineDevice device;
    MeasuringDevice() {
        device.SetEventSink(&sink);
        device.SetMeasureInterval(1);
        EXPECT_EQ(device.Load(), com::S_OK);
        EXPECT_EQ(device.Start(), com::S_OK);
    }
    // Hands the burst over and waits for its measurement.
    void measure(const std::string& burst) {
        size_t before = sink.measurements();
        ASSERT_TRUE(device.receive(burst));
        ASSERT_TRUE(sink.waitForMeasurements(before + 1));
    }
};

}  // namespace

TEST(PortNames, NumbersMapToConfiguredDevicesElseToTheSerialPorts) {
    EXPECT_EQ(PortDevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(PortDevicePath(4), "/dev/ttyS3");
    EXPECT_EQ(PortDevicePath(0), "");
    EXPECT_EQ(PortDevicePath(-1), "");
    mapPort(3, "/dev/serial/by-id/usb-receiver");
    mapPort(0, "/dev/ttyACM0");
    EXPECT_EQ(PortDevicePath(3), "/dev/serial/by-id/usb-receiver");
    EXPECT_EQ(PortDevicePath(0), "/dev/ttyACM0");
    EXPECT_EQ(PortDevicePath(2), "/dev/ttyS1");
}

TEST(NmeaSerialPort, KeepsTheLatestBurstWithItsSequenceAndSignalsTheDataEvent) {
    serial_testing::PtyPair receiver;
    CNmeaSerialPort port;
    serial::WakeEvent data(serial::WakeEvent::Reset::Automatic);
    ASSERT_TRUE(port.Open(receiver.path()));
    port.SetDataEvent(&data);
    EXPECT_EQ(port.Sequence(), 0u);
    for (uint32_t i = 1; i <= 3; ++i) {
        std::string burst = nmea("GPZDA,20153" + std::to_string(i) + ".00,04,07,2002,00,00");
        ASSERT_TRUE(receiver.writeBurst(burst));
        ASSERT_TRUE(data.wait(10s));
        uint32_t sequence = 0;
        EXPECT_EQ(port.LatestBurst(&sequence), burst);
        EXPECT_EQ(sequence, i);
    }
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.SendPreset(1, 2, 'B'), -1);

    auto file = torvek_testing::dataRoot() / "plain-file";
    std::ofstream(file) << "x";
    EXPECT_FALSE(port.Open(file.string()));
    EXPECT_FALSE(port.Open(""));
}

TEST(NmeaSerialPort, SatellitesOfACycleSplitOverTwoBurstsComeTogether) {
    LinePort port;
    ASSERT_TRUE(port.Open("line"));
    auto measure = [&](const std::string& burst) {
        port.receive(burst);
        FixRecord fix = FixRecord::prepared();
        SatelliteTable table;
        port.GetLatestFix(fix, table);
        return table;
    };
    SatelliteTable first = measure(nmea("GPGSV,3,1,11,01,78,221,47,03,09,042,00,04,05,242,00,06,04,149,00") +
                                   nmea("GPGSV,3,2,11,13,37,235,48,20,41,333,46,22,65,081,46,24,02,205,00"));
    EXPECT_EQ(first.count, -1);
    SatelliteTable second = measure(nmea("GPGSV,3,3,11,25,20,108,00,27,08,281,00,28,17,339,39,,,,"));
    EXPECT_EQ(second.count, 11);
    EXPECT_EQ(second.satellites[0].number, 1);
    EXPECT_EQ(second.satellites[4].snr, 48);
    EXPECT_EQ(second.satellites[10].number, 28);
    SatelliteTable third = measure(nmea("GPGGA,225310,4527.458,S,16709.165,E,1,05,2.1,14.6,M,1.1,M,,"));
    EXPECT_EQ(third.count, -1);
    EXPECT_EQ(third.satellites[0].number, 0);
}

TEST(PositioningDevice, PropertiesBeforeAndAfterLoad) {
    LineDevice device;
    EXPECT_EQ(device.DeviceNum(), 1);
    EXPECT_EQ(device.DeviceName(), "NMEA GPS");
    EXPECT_EQ(device.DeviceClassID(), PDDEVCLASS_GPS);
    EXPECT_EQ(device.DeviceCaps(), 0);
    EXPECT_EQ(device.DeviceStatus(), PDDEVSTATUS_NODEVICE);
    EXPECT_EQ(device.MeasureInterval(), -1);
    EXPECT_EQ(device.MeasureHint(), "");
    EXPECT_EQ(device.Status(), 0);
    EXPECT_EQ(device.Latitude(), 0);
    EXPECT_EQ(device.Time(), 0.0);
    EXPECT_EQ(device.GeodeticSystem(), DATUM_TOKYO);
    EXPECT_EQ(device.Measure(), kDeviceNotLoaded);
    EXPECT_EQ(device.Start(), kDeviceNotLoaded);

    EXPECT_EQ(device.Load(), com::S_OK);
    EXPECT_EQ(device.DeviceCaps(), 4223);
    EXPECT_EQ(device.DeviceStatus(), PDDEVSTATUS_READY);
    EXPECT_EQ(device.Load(), com::S_OK);  // a second Load opens nothing
    EXPECT_EQ(device.DeviceStatus(), PDDEVSTATUS_READY);
    EXPECT_EQ(device.Unload(), com::S_OK);
    EXPECT_EQ(device.DeviceCaps(), 0);
    EXPECT_EQ(device.DeviceStatus(), PDDEVSTATUS_NODEVICE);
    EXPECT_FALSE(device.receive("x"));
}

TEST(PositioningDevice, MeasureIntervalIsLimited) {
    LineDevice device;
    const std::pair<int32_t, int32_t> cases[] = {{-5, -1}, {-1, -1}, {0, 1}, {1, 1}, {7, 7}, {INT32_MAX, INT32_MAX}};
    for (auto [set, read] : cases) {
        device.SetMeasureInterval(set);
        EXPECT_EQ(device.MeasureInterval(), read) << set;
    }
}

TEST(PositioningDevice, LoadFailsOnAPortThatCannotBeOpened) {
    auto file = torvek_testing::dataRoot() / "not-a-port";
    std::ofstream(file) << "x";
    mapPort(5, file.string());
    mapPort(6, (torvek_testing::dataRoot() / "missing").string());
    for (int32_t number : {0, 5, 6}) {
        CPositioningDeviceCore device("NMEA GPS", 1);
        device.SetDeviceNum(number);
        std::string error;
        EXPECT_EQ(device.Load(&error), kDeviceNotLoaded) << number;
        EXPECT_EQ(error, "Cannot load device.\n");
        EXPECT_EQ(device.DeviceStatus(), PDDEVSTATUS_NODEVICE);
        EXPECT_EQ(device.DeviceCaps(), 0);
    }
}

TEST(PositioningDevice, EpsonHintSendsTheInitialisationPacketAtLoad) {
    const std::string packet("\x24\x1B\x00\x01\xC4\x05\x00\x00\xFE\x00\x01\x01\xC9\x24\x24", 15);
    struct Case {
        std::string hint;
        bool sends;
    } cases[] = {{"EPSON", true}, {"epson", false}, {"EPSON:PRESET", false}, {"", false}};
    for (const auto& c : cases) {
        serial_testing::PtyPair receiver;
        mapPort(7, receiver.path());
        CPositioningDeviceCore device("NMEA GPS", 1);
        device.SetDeviceNum(7);
        device.SetMeasureHint(c.hint);
        EXPECT_EQ(device.MeasureHint(), c.hint);
        ASSERT_EQ(device.Load(), com::S_OK) << c.hint;
        // Nothing else is ever sent, so a short read shows the absence of the packet.
        EXPECT_EQ(receiver.read(15, c.sends ? 10s : 200ms), c.sends ? packet : std::string()) << c.hint;
        device.Unload();
    }
}

TEST(PositioningDevice, StartWithoutIntervalMeasuresOnlyOnRequest) {
    RecordingSink sink;  // outlives the device, whose thread fires into it
    LineDevice device;
    device.SetEventSink(&sink);
    ASSERT_EQ(device.Load(), com::S_OK);
    EXPECT_EQ(device.Start(), com::S_OK);
    EXPECT_EQ(device.DeviceStatus(), PDDEVSTATUS_READY);
    ASSERT_TRUE(device.receive(kGarminBurst));
    ASSERT_TRUE(device.waitForBursts(1));
    EXPECT_EQ(sink.measurements(), 0u);
    EXPECT_EQ(device.Measure(), com::S_OK);
    EXPECT_EQ(device.DeviceStatus(), PDDEVSTATUS_BUSY);
    EXPECT_EQ(device.Measure(), kDeviceBusy);
    ASSERT_TRUE(device.receive(kGarminBurst));
    ASSERT_TRUE(device.waitForBursts(2));  // READY comes after the event
    EXPECT_EQ(sink.result(0), 127);
    EXPECT_EQ(device.DeviceStatus(), PDDEVSTATUS_READY);
    // Further bursts measure nothing until asked again.
    ASSERT_TRUE(device.receive(kGarminBurst));
    ASSERT_TRUE(device.waitForBursts(3));
    EXPECT_EQ(sink.measurements(), 1u);
    EXPECT_EQ(device.Measure(), com::S_OK);
    ASSERT_TRUE(device.receive(kGarminBurst));
    ASSERT_TRUE(sink.waitForMeasurements(2));
    device.Unload();
    EXPECT_EQ(sink.measurements(), 2u);
}

TEST(PositioningDevice, ResetCompletesAPendingMeasurementWithNothing) {
    RecordingSink sink;  // outlives the device, whose thread fires into it
    LineDevice device;
    device.SetEventSink(&sink);
    ASSERT_EQ(device.Load(), com::S_OK);
    ASSERT_EQ(device.Measure(), com::S_OK);
    EXPECT_EQ(device.Reset(), com::S_OK);
    ASSERT_EQ(sink.measurements(), 1u);
    EXPECT_EQ(sink.result(0), 0);
    EXPECT_EQ(device.DeviceStatus(), PDDEVSTATUS_READY);
    EXPECT_EQ(device.Status(), 0);
    EXPECT_EQ(device.Reset(), com::S_OK);  // nothing pending: no event
    EXPECT_EQ(sink.measurements(), 1u);
}

TEST(PositioningDevice, AMeasurementStoresWhatTheBurstCarried) {
    MeasuringDevice m;
    m.measure(kGarminBurst);
    EXPECT_EQ(m.sink.result(0), 127);
    EXPECT_EQ(m.device.Status(), 127);
    // The GLL at the end of the burst wins, as precise as the RMC and GGA before it.
    EXPECT_EQ(m.device.Latitude(), -(45 * geostore::kUnitsPerDegree + 27 * 15360 + 458 * 15360 / 1000));
    EXPECT_EQ(m.device.Longitude(), 167 * geostore::kUnitsPerDegree + 9 * 15360 + 165 * 15360 / 1000);
    EXPECT_EQ(m.device.Altitude(), 14);
    EXPECT_EQ(m.device.Velocity(), 0);
    EXPECT_EQ(m.device.Direction(), 94);
    EXPECT_EQ(m.device.GpsCatch(), 5);
    EXPECT_EQ(m.device.Level(), (47 + 48 + 46 + 46 + 39) / 11 * 3);
    // 6 June 2001, 22:53:09: the GLL's time, one second after the RMC's
    EXPECT_NEAR(m.device.Time(), 37048 + (22 * 3600 + 53 * 60 + 9) / 86400.0, 1e-9);
    tagComGPSINFO info = m.device.GpsInfo();
    EXPECT_EQ(info.m_lUseGpsCount, 11);
    EXPECT_EQ(info.GPSINFODetail[0], (tagComGPSINFODetail{1, 78, 221, 141}));
    EXPECT_EQ(info.GPSINFODetail[10], (tagComGPSINFODetail{28, 17, 339, 117}));
    EXPECT_EQ(info.m_lgpsstat, 3);
    EXPECT_EQ(info.m_luseGpsCnt, 5);
    EXPECT_EQ(info.m_luseGpsNo[4], 13);
    ASSERT_TRUE(m.sink.waitForInfos(1));
    EXPECT_EQ(m.sink.info(0), info);

    // No speed or course in the next burst: the values stay, their bits are clear.
    m.measure(nmea("GPGGA,225310,4527.000,S,16709.000,E,1,05,2.1,20.0,M,1.1,M,,"));
    EXPECT_EQ(m.sink.result(1), 7 | 8);
    EXPECT_EQ(m.device.Velocity(), 0);
    EXPECT_EQ(m.device.Direction(), 94);
    EXPECT_EQ(m.device.Altitude(), 20);
    EXPECT_EQ(m.device.Level(), 0);

    // A position from GLL alone.
    m.measure(nmea("GPGLL,4916.45,N,12311.12,W,225444,A"));
    EXPECT_EQ(m.sink.result(2), 7);
    EXPECT_EQ(m.device.Level(), 0);
    EXPECT_EQ(m.device.Latitude(), 49 * geostore::kUnitsPerDegree + 16 * 15360 + 450 * 15360 / 1000);

    // No position: reported with 0, the stored position stays.
    m.measure(nmea("GPGGA,225311,,,,,0,00,,,M,,M,,"));
    EXPECT_EQ(m.sink.result(3), 0);
    EXPECT_EQ(m.device.Status(), 0);
    EXPECT_EQ(m.device.Latitude(), 49 * geostore::kUnitsPerDegree + 16 * 15360 + 450 * 15360 / 1000);
}

TEST(PositioningDevice, SatelliteEventsOnlyWhenTheRecordChanged) {
    MeasuringDevice m;
    const std::string noFix = nmea("GPGGA,000416.984,0000.0000,N,00000.0000,E,0,00,50.0,0.0,M,0.0,M,0.0,0000");
    m.measure(noFix);  // the state turns from 0 to 1: an event
    m.measure(noFix);  // nothing changed: none
    m.measure(nmea("GPGGA,000418.983,3540.000,N,13945.000,E,1,03,1.0,1.0,M,0.0,M,,"));
    // Events come in order from one thread: the second one is the third burst's.
    ASSERT_TRUE(m.sink.waitForInfos(2));
    EXPECT_EQ(m.sink.info(0).m_lgpsstat, 1);
    EXPECT_EQ(m.sink.info(1).m_lgpsstat, 2);
    EXPECT_EQ(m.device.GpsCatch(), 3);
    m.measure(noFix);
    ASSERT_TRUE(m.sink.waitForInfos(3));
    EXPECT_EQ(m.sink.infoCount(), 3u);
}

// A receiver that says it has no fix, whatever else its sentences claim, is reported as no fix
// both by the measurement and by the satellite state; its last position stays.
TEST(PositioningDevice, ACycleWithoutAValidPositionIsNoFixInBothReports) {
    MeasuringDevice m;
    m.measure(kGarminBurst);
    ASSERT_EQ(m.sink.result(0), 127);
    ASSERT_TRUE(m.sink.waitForInfos(1));
    ASSERT_EQ(m.sink.info(0).m_lgpsstat, 3);
    const int32_t latitude = m.device.Latitude();

    // Void RMC and GGA with coordinates, five satellites used and a three-dimensional GSA.
    m.measure(nmea("GPRMC,225310,V,4500.000,S,16700.000,E,050.0,180.0,060601,024.1,E") +
              nmea("GPGGA,225310,4500.000,S,16700.000,E,0,05,2.1,99.0,M,1.1,M,,") +
              nmea("GPGSA,A,3,01,,,,13,20,22,,,,28,,3.1,2.1,2.0"));
    EXPECT_EQ(m.sink.result(1), 0);
    EXPECT_EQ(m.device.Status(), 0);
    EXPECT_EQ(m.device.Latitude(), latitude);
    EXPECT_EQ(m.device.Velocity(), 0);
    EXPECT_EQ(m.device.Direction(), 94);
    EXPECT_EQ(m.device.Altitude(), 14);
    ASSERT_TRUE(m.sink.waitForInfos(2));
    EXPECT_EQ(m.sink.info(1).m_lgpsstat, 1);
    EXPECT_EQ(m.device.GpsInfo().m_lgpsstat, 1);
    EXPECT_EQ(m.device.GpsCatch(), 5);  // the satellites it uses still count

    // A receiver of GGA and GSV only: a quality of 1 or more is a fix.
    m.measure(nmea("GPGGA,225311,4527.458,S,16709.165,E,2,04,2.1,14.7,M,1.1,M,,") +
              nmea("GPGSV,1,1,02,01,78,221,47,13,37,235,48"));
    EXPECT_EQ(m.sink.result(2), 7 | 8 | 64);
    EXPECT_EQ(m.device.Latitude(), latitude);
    ASSERT_TRUE(m.sink.waitForInfos(3));
    EXPECT_EQ(m.sink.info(2).m_lgpsstat, 3);
    EXPECT_EQ(m.device.Level(), (47 + 48) / 2 * 3);

    // A GLL of its own with a position: not a no-fix state either.
    m.measure(nmea("GPGLL,4916.45,N,12311.12,W,225444,A"));
    EXPECT_EQ(m.sink.result(3), 7);
    EXPECT_EQ(m.device.GpsInfo().m_lgpsstat, 3);
}

// Line noise among a receiver's good bursts: sentences that cannot be a position, each its own
// read or trailing a good burst. The fix the good bursts keep confirming stays; no measurement or
// satellite report says otherwise.
TEST(PositioningDevice, SentencesThatCannotBeAPositionLeaveTheFixAlone) {
    MeasuringDevice m;
    m.measure(kGarminBurst);
    ASSERT_EQ(m.sink.result(0), 127);
    ASSERT_TRUE(m.sink.waitForInfos(1));
    ASSERT_EQ(m.sink.info(0).m_lgpsstat, 3);
    std::string manyFields = "GPGGA,225311,4527.458,S,16709.165,E,1,05,2.1,14.7,M,1.1,M,,";
    for (int i = 0; i < 186; ++i) manyFields += ",";
    const std::string noise[] = {
        "$GPGGA,225311,4527.458,S,16709.165,E,1,05,2.1,14.7,M,1.1,M,,*00\r\n",  // a wrong checksum
        nmea("GPGGA,225311," + std::string(300, '7') + ",S,16709.165,E,1,05,2.1,14.7,M,1.1,M,,"),
        nmea("GPRMC,225311,A,9000.000,N,18900.000,E,050.0,180.0,060601,024.1,E"),
        nmea(manyFields),
        nmea("GPRMC,225311,A,4527.458,S,,,050.0,180.0,060601,024.1,E"),
        nmea("GPGGA,225311,4527.458,S,,E,1,05,2.1,14.7,M,1.1,M,,"),
        kGarminBurst + nmea("GPRMC,225311,A,4527.458,S,,,050.0,180.0,060601,024.1,E"),
    };
    size_t bursts = 1;
    for (int second = 0; second < 3; ++second) {
        for (const std::string& burst : noise) {
            ASSERT_TRUE(m.device.receive(burst));
            ASSERT_TRUE(m.device.waitForBursts(++bursts));
        }
        m.measure(kGarminBurst);
        ++bursts;
    }
    ASSERT_TRUE(m.device.waitForBursts(bursts));
    // (A sentence whose position is whole, though its other fields are not, is still measured.)
    for (size_t i = 0; i < m.sink.measurements(); ++i) EXPECT_NE(m.sink.result(i), 0) << "measurement " << i;
    EXPECT_GE(m.sink.measurements(), 4u);
    for (size_t i = 0; i < m.sink.infoCount(); ++i) EXPECT_EQ(m.sink.info(i).m_lgpsstat, 3) << "report " << i;
    EXPECT_EQ(m.device.GpsInfo().m_lgpsstat, 3);
    EXPECT_EQ(m.device.Status(), 127);

    // The receiver's own word that it lost the fix still counts at once.
    const size_t before = m.sink.measurements();
    m.measure(nmea("GPRMC,225312,V,4527.458,S,16709.165,E,000.0,094.5,060601,024.1,E") +
              nmea("GPGGA,225312,4527.458,S,16709.165,E,0,00,,,M,,M,,"));
    EXPECT_EQ(m.sink.result(before), 0);
    EXPECT_EQ(m.device.GpsInfo().m_lgpsstat, 1);
}

// The time a receiver may stay silent as the user meets it: the other tests shorten it, this one
// keeps the device's own. About five seconds after the last burst the fix is gone (未測位).
TEST(PositioningDevice, ASilentReceiverLosesItsFixAboutFiveSecondsAfterItsLastBurst) {
    MeasuringDevice m;
    m.measure(kGarminBurst);
    ASSERT_EQ(m.sink.result(0), 127);
    const auto last = std::chrono::steady_clock::now();
    ASSERT_TRUE(m.sink.waitForTraces(1));
    const auto silentAfter = std::chrono::steady_clock::now() - last;
    EXPECT_EQ(m.sink.traceCodes().front(), PDDEVTRACE_WAIT);
    EXPECT_GE(silentAfter, std::chrono::milliseconds(4500));
    EXPECT_LE(silentAfter, std::chrono::milliseconds(7000));
    ASSERT_TRUE(m.sink.waitForMeasurements(2));
    EXPECT_EQ(m.sink.result(1), 0);
    EXPECT_EQ(m.device.GpsInfo().m_lgpsstat, 1);
}

namespace {

// A port whose measurement gives a prepared record, as another receiver's parser might.
class RecordPort : public LinePort {
public:
    FixRecord fix;
    SatelliteTable table;
    int GetLatestFix(FixRecord& f, SatelliteTable& t) override {
        f = fix;
        t = table;
        return fix.hasPosition() ? 0 : 2;
    }
};

class RecordDevice : public LineDevice {
public:
    RecordPort* port() { return dynamic_cast<RecordPort*>(port_.get()); }

protected:
    std::unique_ptr<CReceiverSerialPort> MakePort() override { return std::make_unique<RecordPort>(); }
};

}  // namespace

// Values beyond any receiver's range reach the device from a port: the scaling of the signal
// levels must not overflow, and a speed or course beyond its range is not carried.
TEST(PositioningDevice, AbsurdValuesOfAFixAreNotScaledOrStored) {
    RecordingSink sink;
    RecordDevice device;
    device.SetEventSink(&sink);
    device.SetMeasureInterval(1);
    ASSERT_EQ(device.Load(), com::S_OK);
    ASSERT_EQ(device.Start(), com::S_OK);
    RecordPort* port = device.port();
    ASSERT_NE(port, nullptr);
    port->fix = FixRecord::prepared();
    port->fix.latitude = 32256000;
    port->fix.longitude = 124416000;
    port->fix.velocity = INT32_MAX;
    port->fix.direction = -5;
    port->fix.averageLevel = INT32_MAX;
    port->table.count = 2;
    port->table.satellites[0] = {1, 40, 83, 0, INT32_MAX};
    port->table.satellites[1] = {2, 17, 308, 0, 41};
    ASSERT_TRUE(device.receive("x\r\n"));
    ASSERT_TRUE(sink.waitForMeasurements(1));
    EXPECT_EQ(sink.result(0), 7 | 64);
    EXPECT_EQ(device.Velocity(), 0);
    EXPECT_EQ(device.Direction(), 0);
    EXPECT_EQ(device.Level(), 0);
    tagComGPSINFO info = device.GpsInfo();
    EXPECT_EQ(info.GPSINFODetail[0].m_lLevel, 0);
    EXPECT_EQ(info.GPSINFODetail[1].m_lLevel, 123);

    port->table.count = -7;  // no count below zero reaches the record
    ASSERT_TRUE(device.receive("x\r\n"));
    ASSERT_TRUE(sink.waitForMeasurements(2));
    EXPECT_EQ(device.GpsInfo().m_lUseGpsCount, 0);
}

TEST(PositioningDevice, PeriodicMeasurementEveryIntervalBursts) {
    RecordingSink sink;  // outlives the device, whose thread fires into it
    LineDevice device;
    device.SetEventSink(&sink);
    device.SetMeasureInterval(3);
    ASSERT_EQ(device.Load(), com::S_OK);
    ASSERT_EQ(device.Start(), com::S_OK);
    // Each burst only after the measurement thread took the previous one.
    for (size_t i = 0; i < 7; ++i) {
        ASSERT_TRUE(device.receive(nmea("GPGGA,10000" + std::to_string(i) + ",3540.000,N,13945.000,E,1,05,1,1,M,,M,,")));
        ASSERT_TRUE(device.waitForBursts(i + 1));
    }
    EXPECT_EQ(sink.measurements(), 2u);
    EXPECT_EQ(device.Stop(), com::S_OK);
}

TEST(PositioningDevice, WgsPositionsAreShiftedAtEveryRead) {
    MeasuringDevice m;
    m.measure(nmea("GPRMC,030000,A,3500.000,N,13500.000,E,000.0,000.0,010120,,"));
    EXPECT_EQ(m.device.Latitude(), 32256000);
    EXPECT_EQ(m.device.Longitude(), 124416000);
    m.device.SetGeodeticSystem(DATUM_WGS84);
    EXPECT_EQ(m.device.GeodeticSystem(), DATUM_WGS84);
    EXPECT_LE(std::abs(m.device.Latitude() - 32253048), 1);
    EXPECT_LE(std::abs(m.device.Longitude() - 124418580), 1);
    EXPECT_EQ(m.device.StoredLatitude(), 32256000);
    m.device.SetGeodeticSystem(7);  // any value is kept; only WGS-84 converts
    EXPECT_EQ(m.device.GeodeticSystem(), 7);
    EXPECT_EQ(m.device.Latitude(), 32256000);
}

TEST(PositioningDevice, UnloadDuringBurstsReturnsAndLeavesNoThread) {
    serial_testing::PtyPair receiver;
    mapPort(9, receiver.path());
    RecordingSink sink;
    CPositioningDeviceCore device("NMEA GPS", 9);
    device.SetEventSink(&sink);
    device.SetMeasureInterval(1);
    ASSERT_EQ(device.Load(), com::S_OK);
    ASSERT_EQ(device.Start(), com::S_OK);
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        for (size_t i = 0; !stop; ++i) {
            if (!receiver.writeBurst(kGarminBurst)) break;
            if (!sink.waitForMeasurements(i + 1)) break;
        }
    });
    ASSERT_TRUE(sink.waitForMeasurements(3));
    auto unloaded = std::async(std::launch::async, [&] { return device.Unload(); });
    ASSERT_EQ(unloaded.wait_for(15s), std::future_status::ready);
    EXPECT_EQ(unloaded.get(), com::S_OK);
    stop = true;
    sink.cancelWaits();
    feeder.join();
    EXPECT_EQ(device.DeviceStatus(), PDDEVSTATUS_NODEVICE);
    EXPECT_EQ(device.Measure(), kDeviceNotLoaded);
    EXPECT_EQ(device.Status(), 0);
}
