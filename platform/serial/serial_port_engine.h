#pragma once
// One serial port driven by two threads: a reader that hands every burst of received bytes to
// a hook, and a writer fed by a queue of whole buffers. Receivers subclass it and supply the
// port settings (hooks SetCommState and SetTimeouts) and the handling of received text.
//
// A "read" here is what the receiver sends without a pause: bytes are gathered until the line
// stays quiet for the read-interval time-out or 2048 bytes have come. termios can only time
// gaps in tenths of a second, so the gap is timed with poll().
#include "torvekserial_export.h"

#include "platform/serial/wake_event.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace serial {

// Line settings the SetCommState hook adjusts.
struct CommState {
    enum class Parity : uint8_t { None, Odd, Even };
    enum class StopBits : uint8_t { One, Two };
    enum class LineControl : uint8_t { Disable, Enable, Handshake };

    uint32_t baudRate = 0;  // 0 when the port reports no speed
    uint8_t dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    bool binary = true;
    bool parityCheck = false;
    bool ctsFlow = false;
    bool dsrFlow = false;
    bool dsrSensitivity = false;
    bool xonXoffOut = false;
    bool xonXoffIn = false;
    bool discardNulls = false;
    bool abortOnError = false;
    LineControl dtr = LineControl::Enable;
    LineControl rts = LineControl::Enable;
};

// Time-outs in milliseconds the SetTimeouts hook adjusts. readInterval is the pause that ends
// a read; the total limits, when not 0, end a read that has waited that long in all.
struct CommTimeouts {
    uint32_t readInterval = 0;
    uint32_t readTotalMultiplier = 0;
    uint32_t readTotalConstant = 0;
    uint32_t writeTotalMultiplier = 0;
    uint32_t writeTotalConstant = 0;
};

// Line error bits handed to OnCommEvent (the values the receivers' code was written against).
enum LineError : uint32_t {
    kLineOverrun = 0x2,
    kLineParity = 0x4,
    kLineFraming = 0x8,
    kLineBreak = 0x10,
};

// Code handed to OnError for a failure that has no system error number.
constexpr int32_t kErrorUnexpected = -1;

class TORVEKSERIAL_EXPORT CSerialPortEngine {
public:
    static constexpr int32_t kReadSize = 2048;

    CSerialPortEngine();
    virtual ~CSerialPortEngine();
    CSerialPortEngine(const CSerialPortEngine&) = delete;
    CSerialPortEngine& operator=(const CSerialPortEngine&) = delete;

    // Takes ownership of an open descriptor, configures the line and starts both threads.
    // A descriptor that is not a character device, or one offered while another is attached,
    // is closed and refused.
    bool Attach(int fd);
    // Stops the reader, then the writer, and closes the descriptor.
    void Detach();
    bool IsAttached() const;

    // Queues the bytes for the writer. With wait, blocks until the next block is received after
    // this call (true) or the time-out passes (false); a reply pointer, honoured only with wait,
    // receives a copy of that block.
    bool Send(const void* bytes, int32_t count, bool wait, uint32_t timeoutMs, std::string* reply);

    void StopReader();
    void StopWriter();

    // The bytes of the last completed read.
    std::string ReceivedText() const;

    // Opens a device path for reading and writing, exclusively where the driver allows it;
    // -1 when it cannot be opened. The descriptor is non-blocking and close-on-exec.
    static int OpenDevicePath(const std::string& path);

    // Test seam for the faults a pseudo-terminal cannot show. While a hook is set, every port's
    // reader asks it before handing on each burst: it may add to `added` (overrun, parity,
    // framing, break, in the order of the driver's counters), which the reader then sees as the
    // driver's counts having grown, and it may answer an error code (0: none), with which the
    // read fails as a failed system read does (OnError with the code, the reader ends). An empty
    // hook removes it.
    using LineFaultHook = std::function<int32_t(std::array<int32_t, 4>& added)>;
    static void SetLineFaultHookForTests(LineFaultHook hook);

protected:
    virtual void SetCommState(CommState& state) {}
    virtual void SetTimeouts(CommTimeouts& timeouts) {}
    virtual void OnError(int32_t code) {}
    virtual bool OnCommEvent(uint32_t errors) { return true; }
    // Runs on the reader thread. The base keeps the receive copy and fills a waiting reply.
    virtual bool OnReceive(const uint8_t* bytes, int32_t count);
    // Runs on the reader thread when it ends by itself (the line hung up or failed, or a hook
    // asked it to end), never when StopReader or Detach stopped it. It must not stop or detach
    // the port: that waits for this very thread.
    virtual void OnReaderEnded() {}

private:
    void readerLoop();
    void writerLoop();
    bool writeBlock(const std::vector<uint8_t>& block);
    bool readBurst(std::array<uint8_t, kReadSize>& buffer, int32_t& count, bool& stop);
    bool checkLineErrors(const std::array<int32_t, 4>& injected);
    void applySettings();

    mutable std::mutex mutex_;  // guards everything below except the threads
    std::array<char, kReadSize + 1> receiveCopy_{};
    std::string* pendingReply_ = nullptr;
    uint64_t blocksReceived_ = 0;
    std::condition_variable received_;

    int fd_ = -1;
    CommTimeouts timeouts_;
    std::array<int32_t, 4> lineCounts_{};  // overrun, parity, framing, break seen so far
    std::array<int32_t, 4> injectedCounts_{};  // what the test seam added since the reader started
    bool lineCountsKnown_ = false;

    std::thread reader_;
    std::thread writer_;
    WakeEvent readerStop_;
    WakeEvent writerWake_;
    bool readerRunning_ = false;
    bool writerRunning_ = false;
    bool writerStopping_ = false;
    std::deque<std::vector<uint8_t>> writeQueue_;
};

}  // namespace serial
