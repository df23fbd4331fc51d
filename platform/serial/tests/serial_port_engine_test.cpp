/*
 * Drives a port engine over pseudo-terminals to check attaching, line settings, burst boundaries,
 * sending, stopping and line faults. A recording subclass stores what the reader thread reports
 * through the hooks, and tests wait on it for a block by index or for the reader's end. Separate
 * bursts are written only after the previous block arrived, because bytes sent within the read
 * interval would join the same block. Scripted faults come from a hook shared by all ports, set
 * before the port attaches and removed by the fixture.
 */
#include "platform/serial/pty_pair.h"
#include "platform/serial/serial_port_engine.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <mutex>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using serial::CommState;
using serial::CommTimeouts;
using serial::CSerialPortEngine;
using serial_testing::PtyPair;

namespace {

// A port that records what its hooks see and every block it receives.
class RecordingPort : public CSerialPortEngine {
public:
    // Detaching here stops both threads while the overrides and recorded vectors still exist; by
    // the time the base destructor runs they are gone.
    ~RecordingPort() override { Detach(); }

    bool openPath(const std::string& path) { return Attach(OpenDevicePath(path)); }

    // Waits for the block with this index; empty when it does not come (a hang guard only).
    std::string block(size_t index) {
        std::unique_lock lock(mutex_);
        // A block already recorded returns at once, and a wake-up for an earlier index goes back
        // to waiting.
        changed_.wait_for(lock, 10s, [&] { return blocks_.size() > index || cancelled_; });
        return index < blocks_.size() ? blocks_[index] : std::string();
    }
    // Ends every wait for a block that will not come.
    void cancelWaits() {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a waiter between its check and its sleep cannot miss it. It
        // is never cleared, so later waits for a missing block also return at once.
        cancelled_ = true;
        changed_.notify_all();
    }

    // Waits until the reader has ended by itself (a hang guard only).
    bool readerEnded() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return ended_; });
    }
    // Returns a copy, since the reader thread may append while the test compares.
    std::vector<uint32_t> commEvents() {
        std::lock_guard lock(mutex_);
        return commEvents_;
    }
    std::vector<int32_t> errors() {
        std::lock_guard lock(mutex_);
        return errors_;
    }

    // These two need no lock: the hooks fill them while Attach configures the line, and the test
    // reads them after it returns.
    uint32_t baudSeenByHook = 0;
    uint32_t intervalSeenByHook = 0;
    std::atomic<bool> keepReadingAfterLineErrors = true;

protected:
    void SetCommState(CommState& state) override {
        // Kept before the overwrite, so the test sees the speed the engine offered as well as the
        // one chosen here.
        baudSeenByHook = state.baudRate;
        state.baudRate = 4800;
        state.dataBits = 8;
        state.parity = CommState::Parity::None;
        state.stopBits = CommState::StopBits::One;
    }
    void SetTimeouts(CommTimeouts& timeouts) override {
        intervalSeenByHook = timeouts.readInterval;
        // A 50 ms pause ends a read, which keeps the tests quick.
        timeouts.readInterval = 50;
    }
    bool OnReceive(const uint8_t* bytes, int32_t count) override {
        // The base call comes before the block is announced, so a test woken by block() already
        // finds the same bytes in ReceivedText().
        CSerialPortEngine::OnReceive(bytes, count);
        std::lock_guard lock(mutex_);
        blocks_.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
        changed_.notify_all();
        return true;
    }
    bool OnCommEvent(uint32_t errors) override {
        std::lock_guard lock(mutex_);
        commEvents_.push_back(errors);
        return keepReadingAfterLineErrors;
    }
    void OnError(int32_t code) override {
        std::lock_guard lock(mutex_);
        errors_.push_back(code);
    }
    void OnReaderEnded() override {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

private:
    // Separate from the engine's own private mutex; it guards only the records below.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> blocks_;
    std::vector<uint32_t> commEvents_;
    std::vector<int32_t> errors_;
    bool ended_ = false;
    bool cancelled_ = false;
};

// F_GETFD fails on a closed descriptor and changes nothing on an open one.
bool descriptorOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

}  // namespace

TEST(SerialPortEngine, RefusesAndClosesAPathThatIsNoCharacterDevice) {
    auto file = torvek_testing::dataRoot() / "not-a-port";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is opened. Opening a regular file succeeds, which leaves the refusal to Attach.
    std::ofstream(file) << "$GPGGA\r\n";
    int fd = CSerialPortEngine::OpenDevicePath(file.string());
    ASSERT_GE(fd, 0);
    RecordingPort port;
    EXPECT_FALSE(port.Attach(fd));
    EXPECT_FALSE(descriptorOpen(fd));
    EXPECT_FALSE(port.IsAttached());
    EXPECT_EQ(CSerialPortEngine::OpenDevicePath((torvek_testing::dataRoot() / "missing").string()), -1);
}

TEST(SerialPortEngine, ClosesASecondDescriptorOfferedWhileAttached) {
    PtyPair receiver;
    PtyPair other;
    RecordingPort port;
    ASSERT_TRUE(port.openPath(receiver.path()));
    int second = CSerialPortEngine::OpenDevicePath(other.path());
    ASSERT_GE(second, 0);
    EXPECT_FALSE(port.Attach(second));
    EXPECT_FALSE(descriptorOpen(second));
    EXPECT_TRUE(port.IsAttached());
}

TEST(SerialPortEngine, AppliesTheHooksOverAZeroSpeedAsFast) {
    PtyPair receiver;
    termios t {};
    ASSERT_EQ(::tcgetattr(receiver.terminal(), &t), 0);
    // With B0 on the line the engine has no usable speed to offer, so the hook is expected to see
    // 115200 instead.
    cfsetispeed(&t, B0);
    cfsetospeed(&t, B0);
    ASSERT_EQ(::tcsetattr(receiver.terminal(), TCSANOW, &t), 0);

    RecordingPort port;
    ASSERT_TRUE(port.openPath(receiver.path()));
    EXPECT_EQ(port.baudSeenByHook, 115200u);
    EXPECT_EQ(port.intervalSeenByHook, 250u);

    // Reading the settings back shows that the hook's 4800 reached the terminal, not the 115200 it
    // was offered.
    ASSERT_EQ(::tcgetattr(receiver.terminal(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B4800));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    // Canonical mode would hold bytes back until a line end, and echo would return the receiver's
    // own text to it.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
}

TEST(SerialPortEngine, DeliversEachBurstAsOneBlock) {
    PtyPair receiver;
    RecordingPort port;
    ASSERT_TRUE(port.openPath(receiver.path()));
    // Two sentences in one burst show that a line end does not split a block; only the pause does.
    const std::string first = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
                              "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
    const std::string second = "$GPGLL,4916.45,N,12311.12,W,225444,A*31\r\n";
    ASSERT_TRUE(receiver.writeBurst(first));
    EXPECT_EQ(port.block(0), first);
    ASSERT_TRUE(receiver.writeBurst(second));
    EXPECT_EQ(port.block(1), second);
    EXPECT_EQ(port.ReceivedText(), second);
}

TEST(SerialPortEngine, KeepsAReadOf2048BytesWholeAndStartsTheNextBlockAfterIt) {
    PtyPair receiver;
    RecordingPort port;
    ASSERT_TRUE(port.openPath(receiver.path()));
    std::string full(2048, 'x');
    // The repeating alphabet exposes lost or shifted bytes: index 2047 gives 2047 % 26 = 19, so
    // the last one is 'T'.
    for (size_t i = 0; i < full.size(); ++i) full[i] = static_cast<char>('A' + i % 26);
    // Of these 2052 bytes the first 2048 end the read by size, without a pause, and the other four
    // form the next block.
    ASSERT_TRUE(receiver.writeBurst(full + "tail"));
    EXPECT_EQ(port.block(0), full);
    EXPECT_EQ(port.block(1), "tail");

    ASSERT_TRUE(receiver.writeBurst(full));
    EXPECT_EQ(port.block(2), full);
    std::string copy = port.ReceivedText();
    EXPECT_EQ(copy.size(), 2048u);
    EXPECT_EQ(copy, full);
}

TEST(SerialPortEngine, SendWritesTheBytesAndTakesTheNextBlockAsReply) {
    PtyPair receiver;
    RecordingPort port;
    ASSERT_TRUE(port.openPath(receiver.path()));
    std::string reply;
    // Send blocks until the answer comes, so it runs on its own thread while this one plays the
    // receiver.
    auto sent = std::async(std::launch::async, [&] { return port.Send("@SKA\r\n", 6, true, 10000, &reply); });
    // Reading the request first ensures that the answer is sent after Send was called and so
    // counts as its next block.
    EXPECT_EQ(receiver.read(6), "@SKA\r\n");
    ASSERT_TRUE(receiver.writeBurst("ACK\r\n"));
    ASSERT_EQ(sent.wait_for(15s), std::future_status::ready);
    EXPECT_TRUE(sent.get());
    EXPECT_EQ(reply, "ACK\r\n");

    // The zero byte shows that the count decides the length; a string built without it would stop
    // after two bytes.
    EXPECT_TRUE(port.Send("\x24\x1b\x00\x01", 4, false, 0, nullptr));
    EXPECT_EQ(receiver.read(4), std::string("\x24\x1b\x00\x01", 4));
}

TEST(SerialPortEngine, SendTimesOutWhenTheReceiverIsSilentAndForgetsTheReply) {
    PtyPair receiver;
    RecordingPort port;
    ASSERT_TRUE(port.openPath(receiver.path()));
    auto reply = std::make_unique<std::string>("old");
    EXPECT_FALSE(port.Send("?", 1, true, 100, reply.get()));
    // The old content is cleared even though no answer came.
    EXPECT_EQ(*reply, "");
    reply.reset();  // the caller's buffer is gone; a late answer must not be written into it
    ASSERT_TRUE(receiver.writeBurst("late\r\n"));
    EXPECT_EQ(port.block(0), "late\r\n");
}

TEST(SerialPortEngine, SendFailsWithoutAPort) {
    RecordingPort port;
    std::string reply;
    EXPECT_FALSE(port.Send("x", 1, false, 0, nullptr));
    EXPECT_FALSE(port.Send("x", 1, true, 10, &reply));
}

TEST(SerialPortEngine, StopsWhileDataFlows) {
    PtyPair receiver;
    RecordingPort port;
    ASSERT_TRUE(port.openPath(receiver.path()));
    std::atomic<bool> stopFeeding{false};
    std::thread feeder([&] {
        // The next burst only after the previous one was delivered.
        for (size_t i = 0; !stopFeeding; ++i) {
            if (!receiver.writeBurst("$GPGGA,burst," + std::to_string(i) + "*00\r\n")) break;
            // Once the port is detached no block follows, so this wait lasts until cancelWaits()
            // releases it.
            if (port.block(i).empty()) break;
        }
    });
    // Index 20 means 21 blocks have arrived, so Detach meets a running exchange.
    EXPECT_FALSE(port.block(20).empty());
    auto detached = std::async(std::launch::async, [&] { port.Detach(); });
    EXPECT_EQ(detached.wait_for(15s), std::future_status::ready);
    stopFeeding = true;
    // Must precede the join, or the feeder could sit out its full 10 s wait.
    port.cancelWaits();
    feeder.join();
    EXPECT_FALSE(port.IsAttached());
    EXPECT_FALSE(port.Send("x", 1, false, 0, nullptr));  // the writer is gone too
}

TEST(SerialPortEngine, AReceiverThatHangsUpEndsTheReaderQuietly) {
    PtyPair receiver;
    RecordingPort port;
    ASSERT_TRUE(port.openPath(receiver.path()));
    ASSERT_TRUE(receiver.writeBurst("$GPZDA,201530.00,04,07,2002,00,00*60\r\n"));
    EXPECT_FALSE(port.block(0).empty());
    receiver.hangUp();
    // Detach must return whether or not the reader has already ended by itself.
    auto detached = std::async(std::launch::async, [&] { port.Detach(); });
    EXPECT_EQ(detached.wait_for(15s), std::future_status::ready);
}

// The faults a real line has and a pseudo-terminal cannot show, raised through the engine's seam:
// each burst takes the faults of its row of the script.
class LineFaults : public ::testing::Test {
protected:
    struct Fault {
        std::array<int32_t, 4> added{};
        int32_t readError = 0;
    };
    void script(std::vector<Fault> faults) {
        // The hook captures the fixture, so it must be removed before the fixture goes.
        CSerialPortEngine::SetLineFaultHookForTests([this, faults = std::move(faults)](std::array<int32_t, 4>& added) {
            const std::size_t burst = bursts_++;
            // Bursts beyond the script carry no fault.
            if (burst >= faults.size()) return 0;
            added = faults[burst].added;
            return faults[burst].readError;
        });
    }
    // Runs after the test body's port is destroyed and before bursts_ goes, so no later test
    // inherits the script.
    ~LineFaults() override { CSerialPortEngine::SetLineFaultHookForTests({}); }
    std::atomic<std::size_t> bursts_ = 0;
};

TEST_F(LineFaults, GrownCountsReachOnCommEventAsTheirBitsAndReadingGoesOn) {
    // Row two gives 0x4 | 0x8 = 0xC and row four 0x2 | 0x10 = 0x12; two overruns still set one
    // bit. The empty rows raise no event.
    script({{}, {{0, 1, 1, 0}}, {}, {{2, 0, 0, 1}}});
    PtyPair receiver;
    RecordingPort port;
    ASSERT_TRUE(port.openPath(receiver.path()));
    for (const char* burst : {"$A\r\n", "$B\r\n", "$C\r\n", "$D\r\n"}) {
        ASSERT_TRUE(receiver.writeBurst(burst));
        // The letter gives the index, 'C' - 'A' = 2, and waiting here keeps one script row to one
        // burst.
        ASSERT_EQ(port.block(static_cast<size_t>(burst[1] - 'A')), burst);
    }
    EXPECT_EQ(port.commEvents(), (std::vector<uint32_t>{serial::kLineParity | serial::kLineFraming,
                                                        serial::kLineOverrun | serial::kLineBreak}));
    EXPECT_TRUE(port.errors().empty());
}

TEST_F(LineFaults, AFalseAnswerToALineErrorEndsTheReaderWithoutTheBurst) {
    script({{}, {{0, 0, 1, 0}}});
    PtyPair receiver;
    RecordingPort port;
    port.keepReadingAfterLineErrors = false;
    ASSERT_TRUE(port.openPath(receiver.path()));
    ASSERT_TRUE(receiver.writeBurst("$A\r\n"));
    ASSERT_EQ(port.block(0), "$A\r\n");
    ASSERT_TRUE(receiver.writeBurst("$B\r\n"));
    EXPECT_TRUE(port.readerEnded());
    EXPECT_EQ(port.commEvents(), std::vector<uint32_t>{serial::kLineFraming});
    // The second burst was dropped, so the copy still holds the first.
    EXPECT_EQ(port.ReceivedText(), "$A\r\n");
    EXPECT_TRUE(port.IsAttached()) << "the port stays attached, receiving nothing";
}

TEST_F(LineFaults, AFailedReadReachesOnErrorWithItsCodeAndEndsTheReader) {
    script({{}, {{}, EIO}});
    PtyPair receiver;
    RecordingPort port;
    ASSERT_TRUE(port.openPath(receiver.path()));
    ASSERT_TRUE(receiver.writeBurst("$A\r\n"));
    ASSERT_EQ(port.block(0), "$A\r\n");
    ASSERT_TRUE(receiver.writeBurst("$B\r\n"));
    EXPECT_TRUE(port.readerEnded());
    // Reading this straight after readerEnded() relies on OnError running before OnReaderEnded.
    EXPECT_EQ(port.errors(), std::vector<int32_t>{EIO});
    EXPECT_TRUE(port.commEvents().empty());
    EXPECT_EQ(port.ReceivedText(), "$A\r\n");
}
