/*
 * Runs a serial line with two threads on one descriptor: the reader gathers bytes into bursts and
 * hands them to OnReceive, the writer drains a queue that Send fills. Attach takes the descriptor,
 * applies the line settings and starts both threads; Detach joins them before it closes the
 * descriptor, so they can use fd_ without the lock. The mutex guards the queue, the pending reply,
 * the received copy and the running flags, and a condition variable wakes a Send that waits for an
 * answer. Both threads sleep in poll with a wake event, so they can be stopped on a silent line.
 */
#include "platform/serial/serial_port_engine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <memory>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace serial {

namespace {

struct SpeedEntry {
    uint32_t baud;
    speed_t code;
};

constexpr SpeedEntry kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// Returns 0 for a speed missing from the table, which applySettings then replaces with 115200.
uint32_t baudOf(speed_t code) {
    for (const auto& e : kSpeeds)
        if (e.code == code) return e.baud;
    return 0;
}

// The nearest listed speed not above the wanted one; termios knows no arbitrary rates.
speed_t codeOf(uint32_t baud) {
    // Starting at B50 gives rates below the table a valid code. The table must stay in ascending
    // order because the last match wins: 100000 passes 57600 but not 115200, so it yields B57600.
    speed_t code = B50;
    for (const auto& e : kSpeeds)
        if (e.baud <= baud) code = e.code;
    return code;
}

// Where PARENB is clear or the modem lines cannot be read, as on a pseudo-terminal, the fields
// keep the defaults of CommState.
CommState stateFrom(const termios& t, int fd) {
    CommState s;
    s.baudRate = baudOf(cfgetispeed(&t));
    switch (t.c_cflag & CSIZE) {
        case CS5: s.dataBits = 5; break;
        case CS6: s.dataBits = 6; break;
        case CS7: s.dataBits = 7; break;
        default: s.dataBits = 8; break;
    }
    if (t.c_cflag & PARENB) s.parity = (t.c_cflag & PARODD) ? CommState::Parity::Odd : CommState::Parity::Even;
    s.stopBits = (t.c_cflag & CSTOPB) ? CommState::StopBits::Two : CommState::StopBits::One;
    s.parityCheck = (t.c_iflag & INPCK) != 0;
    s.ctsFlow = (t.c_cflag & CRTSCTS) != 0;
    s.xonXoffOut = (t.c_iflag & IXON) != 0;
    s.xonXoffIn = (t.c_iflag & IXOFF) != 0;
    int lines = 0;
    if (::ioctl(fd, TIOCMGET, &lines) == 0) {
        s.dtr = (lines & TIOCM_DTR) ? CommState::LineControl::Enable : CommState::LineControl::Disable;
        s.rts = (lines & TIOCM_RTS) ? CommState::LineControl::Enable : CommState::LineControl::Disable;
    }
    return s;
}

// DSR flow control, DSR sensitivity and null stripping have no termios counterpart and are
// left to the driver; the receivers here switch them off anyway.
void applyState(const CommState& s, termios& t, int fd) {
    cfmakeraw(&t);
    // CLOCAL makes the line ignore the carrier signal; without CREAD nothing would be received.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    switch (s.dataBits) {
        case 5: t.c_cflag |= CS5; break;
        case 6: t.c_cflag |= CS6; break;
        case 7: t.c_cflag |= CS7; break;
        default: t.c_cflag |= CS8; break;
    }
    if (s.parity != CommState::Parity::None) t.c_cflag |= PARENB;
    if (s.parity == CommState::Parity::Odd) t.c_cflag |= PARODD;
    if (s.stopBits == CommState::StopBits::Two) t.c_cflag |= CSTOPB;
    // Termios has one flag for both directions, so asking for either CTS flow or RTS handshaking
    // turns on both.
    if (s.ctsFlow || s.rts == CommState::LineControl::Handshake) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | INPCK);
    if (s.xonXoffOut) t.c_iflag |= IXON;
    if (s.xonXoffIn) t.c_iflag |= IXOFF;
    if (s.parityCheck) t.c_iflag |= INPCK;
    // With both at zero a read returns at once with what is there; readBurst does the timing with
    // poll instead.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, codeOf(s.baudRate));
    cfsetospeed(&t, codeOf(s.baudRate));
    ::tcsetattr(fd, TCSANOW, &t);

    int dtr = TIOCM_DTR, rts = TIOCM_RTS;
    ::ioctl(fd, s.dtr == CommState::LineControl::Disable ? TIOCMBIC : TIOCMBIS, &dtr);
    // In handshake mode the driver moves RTS itself, so it is not set by hand.
    if (s.rts != CommState::LineControl::Handshake)
        ::ioctl(fd, s.rts == CommState::LineControl::Disable ? TIOCMBIC : TIOCMBIS, &rts);
}

using Clock = std::chrono::steady_clock;

}  // namespace

CSerialPortEngine::CSerialPortEngine()
    : readerStop_(WakeEvent::Reset::Manual), writerWake_(WakeEvent::Reset::Manual) {}

CSerialPortEngine::~CSerialPortEngine() { Detach(); }

// The caller owns the returned descriptor until it goes to Attach. O_NOCTTY keeps the port from
// becoming the controlling terminal of the process, and O_NONBLOCK keeps the open from waiting for
// a carrier.
int CSerialPortEngine::OpenDevicePath(const std::string& path) {
    // write-check descriptor: a serial device, not a file
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    // No other process may open the port while we hold it (as far as the driver enforces it).
    if (::isatty(fd)) ::ioctl(fd, TIOCEXCL);
    return fd;
}

// Takes ownership of a valid fd: the failing paths close it, here or through Detach, so the caller
// must not close it again. An engine that already holds a descriptor refuses the new one and keeps
// the old.
bool CSerialPortEngine::Attach(int fd) {
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        if (fd_ >= 0) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }
    // Must come before the threads start, since the reader uses timeouts_ without the lock.
    applySettings();

    if (!readerStop_.valid() || !writerWake_.valid()) {
        Detach();
        return false;
    }
    readerStop_.reset();
    writerWake_.reset();
    try {
        {
            // Each thread clears its own flag when it ends. Set after the start, the flags could
            // mark a thread as running that had already finished.
            std::lock_guard lock(mutex_);
            readerRunning_ = true;
            writerRunning_ = true;
            writerStopping_ = false;
        }
        reader_ = std::thread([this] { readerLoop(); });
        writer_ = std::thread([this] { writerLoop(); });
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            // A thread that was never created cannot clear its flag, so that happens here; Detach
            // joins the one that did start.
            if (!reader_.joinable()) readerRunning_ = false;
            if (!writer_.joinable()) writerRunning_ = false;
        }
        Detach();
        return false;
    }
    return true;
}

void CSerialPortEngine::applySettings() {
    CommTimeouts timeouts;
    // A pause of 250 ms after the last byte ends a burst in readBurst.
    timeouts.readInterval = 250;
    SetTimeouts(timeouts);
    timeouts_ = timeouts;

    termios t {};
    // A character device that is no terminal (/dev/null, a test double) keeps its settings.
    bool terminal = ::tcgetattr(fd_, &t) == 0;
    CommState state = terminal ? stateFrom(t, fd_) : CommState{};
    state.abortOnError = false;
    if (state.baudRate == 0) state.baudRate = 115200;
    SetCommState(state);
    if (terminal) applyState(state, t, fd_);
}

bool CSerialPortEngine::IsAttached() const {
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

// Does no harm when repeated or when nothing is attached. The mutex is taken only after the joins,
// because both threads need it to finish. A handler running on one of these threads must not call
// this, since a thread cannot join itself.
void CSerialPortEngine::Detach() {
    StopReader();
    StopWriter();
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    pendingReply_ = nullptr;
    writeQueue_.clear();
    // A waiting Send wakes, finds fd_ below zero and returns false.
    received_.notify_all();
}

void CSerialPortEngine::StopReader() {
    // A reader that ended by itself is still joinable and is joined here as well.
    if (!reader_.joinable()) return;
    readerStop_.set();
    reader_.join();
    readerStop_.reset();
}

void CSerialPortEngine::StopWriter() {
    if (!writer_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        // Set before the event: the other way round, the writer could wake, reset the event, see
        // no stop and sleep again while join waits for it.
        writerStopping_ = true;
    }
    writerWake_.set();
    writer_.join();
    writerWake_.reset();
}

// Queues a copy of the bytes and, with wait, blocks until a burst comes in. With a reply string it
// waits for the reader to fill it; without one, any counted block ends the wait, whether or not it
// answers these bytes. A time-out or a detach gives false.
bool CSerialPortEngine::Send(const void* bytes, int32_t count, bool wait, uint32_t timeoutMs,
                             std::string* reply) {
    if (count < 0 || (bytes == nullptr && count > 0)) return false;
    std::unique_lock lock(mutex_);
    if (!writerRunning_ || writerStopping_) return false;
    // Taken under the lock before the bytes are queued, so a quick answer is not missed: with 7
    // blocks before, the wait ends once the count is 8.
    const uint64_t before = blocksReceived_;
    // The reply pointer is kept only while this call waits, so the reader never writes through
    // a pointer whose owner has gone.
    std::string* const replyTo = wait ? reply : nullptr;
    if (replyTo) {
        replyTo->clear();
        pendingReply_ = replyTo;
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    writeQueue_.emplace_back(p, p + count);
    writerWake_.set();
    if (!wait) return true;

    bool arrived = received_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return fd_ < 0 || (replyTo ? pendingReply_ != replyTo : blocksReceived_ != before);
    });
    if (replyTo && pendingReply_ == replyTo) pendingReply_ = nullptr;
    return arrived && fd_ >= 0;
}

// The text ends at the first zero byte: after a burst of 'A', 0, 'B' this returns "A", while a
// reply string in Send gets all three bytes.
std::string CSerialPortEngine::ReceivedText() const {
    std::lock_guard lock(mutex_);
    return std::string(receiveCopy_.data());
}

// Runs on the reader thread and keeps just the latest burst. Setting pendingReply_ to null is what
// tells the waiting Send that its string is filled; returning true makes readerLoop count the
// block.
bool CSerialPortEngine::OnReceive(const uint8_t* bytes, int32_t count) {
    std::lock_guard lock(mutex_);
    count = std::clamp(count, 0, kReadSize);
    std::memcpy(receiveCopy_.data(), bytes, static_cast<size_t>(count));
    // A full burst puts the zero at index kReadSize, so receiveCopy_ needs one byte more than the
    // read buffer.
    receiveCopy_[static_cast<size_t>(count)] = '\0';
    if (pendingReply_) {
        pendingReply_->assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
        pendingReply_ = nullptr;
        received_.notify_all();
    }
    return true;
}

// Gathers one burst: waits for the first byte (without limit unless a total time-out is
// set), then reads on until the line is quiet for the interval or the buffer is full.
// Returns false when the thread must end; stop is set when asked to stop.
bool CSerialPortEngine::readBurst(std::array<uint8_t, kReadSize>& buffer, int32_t& count, bool& stop) {
    count = 0;
    stop = false;
    // The multiplier applies to the whole buffer size, not to the bytes received; a sum of zero
    // means no total limit.
    const uint32_t totalMs = timeouts_.readTotalMultiplier * kReadSize + timeouts_.readTotalConstant;
    const auto start = Clock::now();
    for (;;) {
        int waitMs = -1;
        if (count > 0 && timeouts_.readInterval == UINT32_MAX) return true;  // what is there
        if (count > 0 && timeouts_.readInterval > 0) waitMs = static_cast<int>(timeouts_.readInterval);
        if (totalMs > 0) {
            auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            int left = static_cast<int>(std::max<int64_t>(0, static_cast<int64_t>(totalMs) - spent));
            // The shorter limit wins: with an interval of 250 ms, a total of 1000 ms and 900 ms
            // spent, poll waits 100 ms.
            waitMs = waitMs < 0 ? left : std::min(waitMs, left);
        }
        pollfd fds[2] = {{readerStop_.fd(), POLLIN, 0}, {fd_, POLLIN, 0}};
        int r = ::poll(fds, 2, waitMs);
        if (r < 0) {
            if (errno == EINTR) continue;
            OnError(errno);
            return false;
        }
        if (r == 0) return true;  // quiet line: the burst is complete (or nothing came in time)
        if (fds[0].revents) {
            // Bytes gathered so far are dropped, since readerLoop leaves on a stop without
            // delivering them.
            stop = true;
            return true;
        }
        if (fds[1].revents & POLLNVAL) return false;
        ssize_t n = ::read(fd_, buffer.data() + count, static_cast<size_t>(kReadSize - count));
        if (n > 0) {
            count += static_cast<int32_t>(n);
            if (count == kReadSize) return true;
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // End of input (the line hung up): deliver what came, then end.
        if (n == 0 || errno == EIO) {
            // The next call finds the line still hung up, this time with no bytes, and returns
            // false, so the reader ends after this last burst.
            if (count > 0) return true;
            return false;
        }
        if (errno != EBADF) OnError(errno);
        return false;
    }
}

namespace {

std::mutex faultHookLock;
std::shared_ptr<const CSerialPortEngine::LineFaultHook> faultHook;

// Hands out a shared reference, so the hook runs outside the lock and stays alive even when it is
// replaced meanwhile.
std::shared_ptr<const CSerialPortEngine::LineFaultHook> currentFaultHook() {
    std::lock_guard lock(faultHookLock);
    return faultHook;
}

}  // namespace

// One hook serves all engines in the process, and an empty one removes it. A reader may still be
// inside the old hook when this returns, so whatever that hook captured must outlive the call.
void CSerialPortEngine::SetLineFaultHookForTests(LineFaultHook hook) {
    std::lock_guard lock(faultHookLock);
    faultHook = hook ? std::make_shared<const LineFaultHook>(std::move(hook)) : nullptr;
}

// Line errors (overrun, parity, framing, break) are counted by the serial driver; a pseudo-
// terminal or a driver without counters simply reports none (beyond what the test seam adds).
bool CSerialPortEngine::checkLineErrors(const std::array<int32_t, 4>& injected) {
    std::array<int32_t, 4> now{};
    if (serial_icounter_struct counts{}; ::ioctl(fd_, TIOCGICOUNT, &counts) == 0)
        now = {counts.overrun + counts.buf_overrun, counts.parity, counts.frame, counts.brk};
    for (std::size_t i = 0; i < now.size(); ++i) {
        // Injected errors are kept as running totals, like the driver's counters, so each shows up
        // once: with 5 parity errors counted, injecting 1 gives 6 against 5, and the next call
        // compares 6 with 6.
        injectedCounts_[i] += injected[i];
        now[i] += injectedCounts_[i];
    }
    // The counters may hold errors from before the attach, so the first call just records them as
    // the baseline.
    if (!lineCountsKnown_) {
        lineCounts_ = now;
        lineCountsKnown_ = true;
        return true;
    }
    uint32_t errors = 0;
    if (now[0] != lineCounts_[0]) errors |= kLineOverrun;
    if (now[1] != lineCounts_[1]) errors |= kLineParity;
    if (now[2] != lineCounts_[2]) errors |= kLineFraming;
    if (now[3] != lineCounts_[3]) errors |= kLineBreak;
    lineCounts_ = now;
    if (errors == 0) return true;
    return OnCommEvent(errors);
}

void CSerialPortEngine::readerLoop() {
    std::array<uint8_t, kReadSize> buffer{};
    lineCountsKnown_ = false;
    injectedCounts_ = {};
    checkLineErrors({});
    bool stopped = false;
    for (;;) {
        int32_t count = 0;
        if (!readBurst(buffer, count, stopped) || stopped) break;
        // A total time-out without any bytes is no error; the reader simply waits again.
        if (count == 0) continue;
        std::array<int32_t, 4> injected{};
        if (const auto hook = currentFaultHook()) {
            if (const int32_t failure = (*hook)(injected); failure != 0) {
                OnError(failure);
                break;
            }
        }
        // When OnCommEvent answers false, the reader ends and the burst just read is not
        // delivered.
        if (!checkLineErrors(injected)) break;
        if (OnReceive(buffer.data(), count)) {
            // Locked only after OnReceive has returned, because that method takes the same mutex.
            std::lock_guard lock(mutex_);
            ++blocksReceived_;
            received_.notify_all();
        }
    }
    // Reports an end the reader came to by itself, not one requested through StopReader. The
    // descriptor stays open until Detach.
    if (!stopped) OnReaderEnded();
    ::tcflush(fd_, TCIFLUSH);
    std::lock_guard lock(mutex_);
    readerRunning_ = false;
}

// Returns false when the writer thread must end. A write may take only part of the block, so done
// marks where the next one continues.
bool CSerialPortEngine::writeBlock(const std::vector<uint8_t>& block) {
    size_t done = 0;
    while (done < block.size()) {
        ssize_t n = ::write(fd_, block.data() + done, block.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd fds[2] = {{writerWake_.fd(), POLLIN, 0}, {fd_, POLLOUT, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
                OnError(errno);
                return false;
            }
            if (fds[0].revents) {
                std::lock_guard lock(mutex_);
                // Stopping gives up the rest of the block, so a line that accepts no more output
                // cannot hold up StopWriter.
                if (writerStopping_) return false;
                writerWake_.reset();  // only new input; the main loop looks at the queue
            }
            continue;
        }
        if (n < 0 && errno == EBADF) return false;
        // A write that returns 0 sets no errno, hence the separate code.
        OnError(n < 0 ? errno : kErrorUnexpected);
        return false;
    }
    return true;
}

void CSerialPortEngine::writerLoop() {
    for (;;) {
        std::vector<uint8_t> block;
        bool have = false;
        {
            std::lock_guard lock(mutex_);
            // Checked before the queue, so on a stop the blocks still waiting are discarded, not
            // sent.
            if (writerStopping_) break;
            if (!writeQueue_.empty()) {
                block = std::move(writeQueue_.front());
                writeQueue_.pop_front();
                have = true;
            }
        }
        if (have) {
            // The lock is free during the write, so Send can queue more blocks meanwhile.
            if (!writeBlock(block)) break;
            continue;
        }
        pollfd wake{writerWake_.fd(), POLLIN, 0};
        if (::poll(&wake, 1, -1) < 0) {
            if (errno == EINTR) continue;
            OnError(errno);
            break;
        }
        // Reset before the next look at the queue: a block queued just before the reset is found
        // there, whereas resetting after the look could lose its wake-up.
        writerWake_.reset();
    }
    ::tcflush(fd_, TCOFLUSH);
    std::lock_guard lock(mutex_);
    // From here on Send refuses new blocks, also when the writer ended because of an error.
    writerRunning_ = false;
    writeQueue_.clear();
}

}  // namespace serial
