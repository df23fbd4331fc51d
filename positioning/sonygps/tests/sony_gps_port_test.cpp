// The IPS-5000 port on a pseudo-terminal that plays the receiver: each packet is written with one
// write() once the previous one reached its hook.
#include "platform/serial/pty_pair.h"
#include "positioning/common/tests/line_settings_support.h"
#include "positioning/common/tests/nmea_test_support.h"
#include "positioning/sonygps/sony_gps_port.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <vector>

using namespace positioning;
using namespace positioning_testing;
using namespace std::chrono_literals;

namespace {

// Counts what the port's hooks report and lets the test wait for it.
struct Hooks {
    std::mutex mutex;
    std::condition_variable changed;
    int measured = 0, others = 0;
    FixRecord fix;
    bool position = false;

    void attach(CSonyGpsPort& port) {
        port.SetMeasureHook([this, &port] {
            FixRecord f = FixRecord::prepared();
            SonySatelliteTable table;
            const bool p = port.GetLatestFix(f, table);
            std::lock_guard lock(mutex);
            fix = f;
            position = p;
            ++measured;
            changed.notify_all();
        });
        port.SetOtherPacketHook([this] {
            std::lock_guard lock(mutex);
            ++others;
            changed.notify_all();
        });
    }
    bool waitFor(int wantMeasured, int wantOthers) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return measured >= wantMeasured && others >= wantOthers; });
    }
};

}  // namespace

TEST(SonyGpsPort, OpeningTellsTheReceiverItsDatumAndFormat) {
    serial_testing::PtyPair receiver;
    CSonyGpsPort port;
    ASSERT_TRUE(port.OpenWithDatum(receiver.path(), 'B'));
    EXPECT_EQ(receiver.read(12), "@SKB\r\n@DMS\r\n");
    port.Close();
    ASSERT_TRUE(port.OpenWithDatum(receiver.path(), 0));
    EXPECT_EQ(receiver.read(1, 200ms), "");  // no letter: no commands
    EXPECT_EQ(port.SendPreset(32778675, 128441651, 'B'), 0);
    EXPECT_EQ(receiver.read(24), "@SKB\r\n@PTN35E139\r\n@DMS\r\n");
    port.Close();
    EXPECT_EQ(port.SendPreset(32778675, 128441651, 'B'), -1);
    EXPECT_FALSE(port.OpenWithDatum("", 'B'));
}

TEST(SonyGpsPort, DataPacketsAreMeasuredAndOthersAreNot) {
    serial_testing::PtyPair receiver;
    CSonyGpsPort port;
    Hooks hooks;
    hooks.attach(port);
    ASSERT_TRUE(port.Open(receiver.path()));
    FixRecord fix = FixRecord::prepared();
    SonySatelliteTable table;
    EXPECT_FALSE(port.GetLatestFix(fix, table));  // nothing yet

    ASSERT_TRUE(receiver.writeBurst(sonyPacket(SonyPacketFields{})));
    ASSERT_TRUE(hooks.waitFor(1, 0));
    EXPECT_TRUE(hooks.position);
    EXPECT_EQ(hooks.fix.velocity, 12);

    ASSERT_TRUE(receiver.writeBurst(sonyKeyPacket("01A")));
    ASSERT_TRUE(hooks.waitFor(1, 1));
    ASSERT_TRUE(receiver.writeBurst(sonyPacket(SonyPacketFields{}).substr(2)));  // cut: another length
    ASSERT_TRUE(hooks.waitFor(1, 2));

    // A packet in two writes, and a line longer than any packet before the next one.
    SonyPacketFields south;
    south.northSouth = 'S';
    const std::string packet = sonyPacket(south);
    ASSERT_TRUE(receiver.writeBurst(packet.substr(0, 40)));
    ASSERT_TRUE(receiver.writeBurst(packet.substr(40)));
    ASSERT_TRUE(hooks.waitFor(2, 2));
    EXPECT_LT(hooks.fix.latitude, 0);
    ASSERT_TRUE(receiver.writeBurst(std::string(700, 'S') + "\n" + sonyPacket(SonyPacketFields{})));
    ASSERT_TRUE(hooks.waitFor(3, 2));
    EXPECT_GT(hooks.fix.latitude, 0);
    std::lock_guard lock(hooks.mutex);
    EXPECT_EQ(hooks.others, 2);
}

// The IPS-5000 talks at 9600 baud, 8N1, with DTR and RTS on.
TEST(SonyGpsPort, TheReceiverIsOpenedAt9600Baud8N1WithDtrAndRts) {
    const LineExpectation line = {"IPS-5000", B9600, 9600, 50};
    serial_testing::PtyPair receiver;
    scrambleLine(receiver.terminal());
    LineProbe<CSonyGpsPort> port;
    ASSERT_TRUE(port.Open(receiver.path()));
    expectLineOnTerminal(receiver.terminal(), line);
    expectRequestedLine(port.requestedState(), port.requestedTimeouts(), line);
    port.Close();
}

// A read that fails on the line (the engine's seam raises what a pseudo-terminal cannot) hands its
// error code to the failure hook, with which the device reports the lost receiver; line errors
// the driver counts leave the port reading.
TEST(SonyGpsPort, AFailedReadReachesTheFailureHookWithItsCode) {
    struct ClearHook {
        ~ClearHook() { serial::CSerialPortEngine::SetLineFaultHookForTests({}); }
    } clearHook;
    std::atomic<int> burst = 0;
    serial::CSerialPortEngine::SetLineFaultHookForTests([&](std::array<int32_t, 4>& added) {
        const int n = burst++;
        if (n == 0) added[1] = 1;  // a parity error on the first packet: reading goes on
        return n == 1 ? int32_t{EIO} : int32_t{0};
    });
    serial_testing::PtyPair receiver;
    CSonyGpsPort port;
    Hooks hooks;
    hooks.attach(port);
    std::mutex lock;
    std::condition_variable failed;
    std::vector<int32_t> codes;
    port.SetFailureHook([&](int32_t code) {
        std::lock_guard hold(lock);
        codes.push_back(code);
        failed.notify_all();
    });
    ASSERT_TRUE(port.Open(receiver.path()));
    ASSERT_TRUE(receiver.writeBurst(sonyPacket(SonyPacketFields{})));
    EXPECT_TRUE(hooks.waitFor(1, 0)) << "a line error alone does not stop the port";
    ASSERT_TRUE(receiver.writeBurst(sonyPacket(SonyPacketFields{})));
    {
        std::unique_lock hold(lock);
        EXPECT_TRUE(failed.wait_for(hold, 10s, [&] { return !codes.empty(); }));
        EXPECT_EQ(codes, std::vector<int32_t>{EIO});
    }
    std::lock_guard hold(hooks.mutex);
    EXPECT_EQ(hooks.measured, 1) << "the failed read's packet is not measured";
}
