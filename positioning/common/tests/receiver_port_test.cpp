// The NMEA receivers' port on a pseudo-terminal that plays the receiver: the line it sets up,
// what makes one burst, and what it keeps across closing and opening.
#include "platform/serial/pty_pair.h"
#include "platform/serial/wake_event.h"
#include "positioning/common/receiver_port.h"
#include "positioning/common/tests/device_test_support.h"
#include "positioning/common/tests/line_settings_support.h"
#include "testing/positioning/serial_device_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace positioning;
using namespace positioning_testing;
using namespace std::chrono_literals;

namespace {

const LineExpectation kNmeaLine = {"NMEA receiver", B4800, 4800, 50};

// Waits until the port has taken count bursts since it opened.
bool waitForSequence(CReceiverSerialPort& port, serial::WakeEvent& data, uint32_t count) {
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (port.Sequence() < count) {
        if (std::chrono::steady_clock::now() > limit) return false;
        data.wait(100ms);
    }
    return true;
}

}  // namespace

// Line errors the driver counts (raised through the engine's seam, as a pseudo-terminal has no
// counters) leave an NMEA receiver reading: the burst that came with them is taken and so are the
// ones after it.
TEST(ReceiverPort, LineErrorsLeaveAnNmeaReceiverReading) {
    struct ClearHook {
        ~ClearHook() { serial::CSerialPortEngine::SetLineFaultHookForTests({}); }
    } clearHook;
    std::atomic<int> burst = 0;
    serial::CSerialPortEngine::SetLineFaultHookForTests([&](std::array<int32_t, 4>& added) {
        if (burst++ == 1) added = {1, 1, 1, 1};
        return int32_t{0};
    });
    serial_testing::PtyPair receiver;
    serial::WakeEvent data(serial::WakeEvent::Reset::Automatic);
    CNmeaSerialPort port;
    ASSERT_TRUE(port.Open(receiver.path()));
    port.SetDataEvent(&data);
    for (uint32_t n = 1; n <= 3; ++n) {
        const std::string sentence = "$GPRMC,burst" + std::to_string(n) + "*00\r\n";
        ASSERT_TRUE(receiver.writeBurst(sentence));
        ASSERT_TRUE(waitForSequence(port, data, n)) << n;
        EXPECT_EQ(port.LatestBurst(), sentence);
    }
}

TEST(ReceiverPort, AnNmeaReceiverIsOpenedAt4800Baud8N1WithDtrAndRts) {
    serial_testing::PtyPair receiver;
    scrambleLine(receiver.terminal());
    LineProbe<CNmeaSerialPort> port;
    ASSERT_TRUE(port.Open(receiver.path()));
    expectLineOnTerminal(receiver.terminal(), kNmeaLine);
    expectRequestedLine(port.requestedState(), port.requestedTimeouts(), kNmeaLine);
}

// Bytes that follow each other without a pause are one burst; a quiet line ends it.
TEST(ReceiverPort, AQuietLineEndsABurstAndBytesWithoutAPauseStayTogether) {
    serial_testing::PtyPair receiver;
    serial::WakeEvent data(serial::WakeEvent::Reset::Automatic);
    CNmeaSerialPort port;
    ASSERT_TRUE(port.Open(receiver.path()));
    port.SetDataEvent(&data);
    ASSERT_TRUE(receiver.writeBurst("$GPGGA,first,"));
    ASSERT_TRUE(receiver.writeBurst("half*00\r\n"));
    ASSERT_TRUE(waitForSequence(port, data, 1));
    EXPECT_EQ(port.LatestBurst(), "$GPGGA,first,half*00\r\n");
    ASSERT_TRUE(receiver.writeBurst("$GPRMC,second*00\r\n"));
    ASSERT_TRUE(waitForSequence(port, data, 2));
    EXPECT_EQ(port.LatestBurst(), "$GPRMC,second*00\r\n");
}

// What the port keeps belongs to one opening: the count of bursts starts again, bytes handed to
// a closed port are dropped, and an opening after them starts from nothing.
TEST(ReceiverPort, AClosedPortIgnoresBytesAndTheCountRestartsOnReopening) {
    serial_testing::PtyPair receiver;
    serial::WakeEvent data(serial::WakeEvent::Reset::Automatic);
    CNmeaSerialPort port;
    ASSERT_TRUE(port.Open(receiver.path()));
    port.SetDataEvent(&data);
    ASSERT_TRUE(receiver.writeBurst("$GPRMC,one*00\r\n"));
    ASSERT_TRUE(waitForSequence(port, data, 1));
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Sequence(), 1u);

    ASSERT_TRUE(port.Open(receiver.path()));
    EXPECT_EQ(port.Sequence(), 0u);
    port.SetDataEvent(&data);
    ASSERT_TRUE(receiver.writeBurst("$GPRMC,two*00\r\n"));
    ASSERT_TRUE(waitForSequence(port, data, 1));
    EXPECT_EQ(port.LatestBurst(), "$GPRMC,two*00\r\n");

    // The receive hook of a closed port (a read that completes while the port closes).
    LinePort line;
    ASSERT_TRUE(line.Open(""));
    line.receive("$GPRMC,kept*00\r\n");
    line.Close();
    line.receive("$GPRMC,late*00\r\n");
    EXPECT_EQ(line.Sequence(), 1u);
    EXPECT_EQ(line.LatestBurst(), "$GPRMC,kept*00\r\n");
}

// The ports of a device folder of the test's own: links to pseudo-terminals named as the numbered
// serial ports, a port table value naming a terminal elsewhere, and files that are no ports.
TEST(SerialPorts, ArePortTableValuesThenNumberedDevicesThatAreCharacterDevices) {
    torvek_testing::SerialDeviceFolder folder;
    const std::string dev = folder.path().string();
    EXPECT_EQ(DeviceFolder(), dev);
    EXPECT_EQ(PortDevicePath(3), dev + "/ttyS2");
    EXPECT_TRUE(EnumSerialPorts().empty());

    const std::string first = folder.AddPort("ttyS0");
    folder.AddPort("ttyS2");
    folder.AddPort("ttyS9");
    torvek_testing::SerialDeviceFolder::MapPort(12, folder.AddTerminal());
    folder.AddRegularFile("ttyS4");
    folder.AddRegularFile("ttyS01");
    folder.AddPort("ttyUSB0");
    EXPECT_EQ(EnumSerialPorts(), (std::vector<int32_t>{12, 1, 3, 10}));

    // A value takes its number over: a port it names that is no device hides the numbered one,
    // and a value naming the folder's terminal lists the number it gives.
    torvek_testing::SerialDeviceFolder::MapPort(3, dev + "/ttyS4");
    torvek_testing::SerialDeviceFolder::MapPort(20, first);
    torvek_testing::SerialDeviceFolder::MapPort(21, "replay:/nowhere.nmea");
    const std::vector<int32_t> ports = EnumSerialPorts();
    EXPECT_EQ(std::vector<int32_t>(ports.begin() + 2, ports.end()), (std::vector<int32_t>{1, 10}));
    EXPECT_EQ(std::set<int32_t>(ports.begin(), ports.begin() + 2), (std::set<int32_t>{12, 20}));
    EXPECT_EQ(PortDevicePath(3), dev + "/ttyS4");

    // Back to the machine's folder.
    ASSERT_TRUE(SetDeviceFolder(""));
    EXPECT_EQ(DeviceFolder(), "/dev");
    EXPECT_EQ(PortDevicePath(1), "/dev/ttyS0");
}

// The port page's choices: the table's values (a capture it replays, a device not plugged in), the
// numbered devices, the port in use, and the USB serial devices plugged in, by their stable names.
// A device chosen gets the next number in the table and is listed by it from then on.
TEST(SerialPorts, TheChoicesNameEveryPortAUserPlugsInAndTheOneInUse) {
    namespace fs = std::filesystem;
    torvek_testing::SerialDeviceFolder folder;
    const std::string dev = folder.path().string();
    folder.AddPort("ttyS0");
    const std::string usb = folder.AddPort("ttyUSB0");
    folder.AddPort("ttyACM0");
    const fs::path byId = folder.path() / "serial" / "by-id";
    fs::create_directories(byId);
    fs::create_symlink(usb, byId / "usb-Prolific_USB-Serial-if00-port0");
    const fs::path capture = torvek_testing::dataRoot() / "drive.nmea";
    std::ofstream(capture) << "$GPRMC\r\n";
    torvek_testing::SerialDeviceFolder::MapPort(3, "replay:" + capture.string());
    torvek_testing::SerialDeviceFolder::MapPort(5, dev + "/ttyUSB9");

    struct Seen {
        int32_t number;
        std::string label;
        bool operator==(const Seen&) const = default;
    };
    const auto seen = [](int32_t inUse) {
        std::vector<Seen> out;
        for (const SerialPortChoice& c : ListSerialPortChoices(inUse)) out.push_back({c.number, c.label});
        return out;
    };
    const std::vector<Seen> expected = {
        {3, "COM3  記録の再生 drive.nmea"},
        {5, "COM5  ttyUSB9 (接続されていません)"},
        {1, "COM1  ttyS0"},
        {7, "COM7  ttyS6 (接続されていません)"},
        {0, "ttyACM0"},
        {0, "usb-Prolific_USB-Serial-if00-port0 (ttyUSB0)"},
    };
    EXPECT_EQ(seen(7), expected);
    EXPECT_EQ(seen(1).size(), expected.size() - 1);  // the port in use is listed anyway

    const std::vector<SerialPortChoice> choices = ListSerialPortChoices(7);
    ASSERT_EQ(choices.size(), expected.size());
    EXPECT_EQ(choices.back().path, (byId / "usb-Prolific_USB-Serial-if00-port0").string());
    EXPECT_EQ(NumberPortChoice(choices[2], 7), 1);
    EXPECT_EQ(NumberPortChoice(choices.back(), 7), 8);
    EXPECT_EQ(PortDevicePath(8), (byId / "usb-Prolific_USB-Serial-if00-port0").string());
    const std::vector<Seen> after = seen(8);
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[2].number, 8);
    EXPECT_TRUE(after[2].label.starts_with("COM8  usb-Prolific_USB-Serial-if00-port0 (")) << after[2].label;
    EXPECT_EQ(after.back(), (Seen{0, "ttyACM0"}));
    ASSERT_TRUE(SetDeviceFolder(""));
}

// A receiver on a pseudo-terminal (a simulator, a receiver shared over the network) is listed by its
// device: "/dev/pts/3", not the bare "3" its file name would give.
TEST(SerialPorts, APortOutsideTheDeviceFolderIsListedByItsWholePath) {
    torvek_testing::SerialDeviceFolder folder;
    folder.AddPort("ttyS0");
    serial_testing::PtyPair receiver;
    torvek_testing::SerialDeviceFolder::MapPort(5, receiver.path());
    std::vector<std::string> labels;
    for (const SerialPortChoice& c : ListSerialPortChoices(5)) labels.push_back(c.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"COM5  " + receiver.path(), "COM1  ttyS0"}));
    ASSERT_TRUE(SetDeviceFolder(""));
}

TEST(SerialPorts, AMissingDeviceFolderListsOnlyThePortTable) {
    ASSERT_TRUE(SetDeviceFolder((torvek_testing::dataRoot() / "no such folder").string()));
    EXPECT_TRUE(EnumSerialPorts().empty());
}
