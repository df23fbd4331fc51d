/*
 * Plays the device end of a serial line for tests. The constructor opens both sides of a
 * pseudo-terminal, and the object holds its own descriptor of the terminal side until it is
 * destroyed, so the pair outlives any opening and closing by the code under test. After hangUp the
 * controlling side is gone, writes are refused and reads return nothing.
 */
#include "platform/serial/pty_pair.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace serial_testing {

PtyPair::PtyPair() {
    char name[PATH_MAX] = {};
    if (::openpty(&controller_, &terminal_, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    path_ = name;
    // Raw until the code under test sets its own line: no echo of what the test writes.
    termios t {};
    if (::tcgetattr(terminal_, &t) == 0) {
        cfmakeraw(&t);
        ::tcsetattr(terminal_, TCSANOW, &t);
    }
    ::fcntl(controller_, F_SETFD, FD_CLOEXEC);
    ::fcntl(terminal_, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair() {
    hangUp();
    if (terminal_ >= 0) ::close(terminal_);
}

bool PtyPair::writeBurst(std::string_view bytes) {
    if (controller_ < 0) return false;
    ssize_t n = ::write(controller_, bytes.data(), bytes.size());
    return n == static_cast<ssize_t>(bytes.size());
}

std::string PtyPair::read(size_t count, std::chrono::milliseconds limit) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (out.size() < count && controller_ >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{controller_, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left.count()));
        // An interrupted wait starts over with the time that is left, not with the full limit.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char buffer[4096];
        // Never takes more than was asked for; further bytes stay queued for the next read.
        ssize_t n = ::read(controller_, buffer, std::min(sizeof buffer, count - out.size()));
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

void PtyPair::hangUp() {
    if (controller_ >= 0) ::close(controller_);
    // The destructor calls this again, and the -1 keeps it from closing a descriptor number that
    // has since been reused.
    controller_ = -1;
}

}  // namespace serial_testing
