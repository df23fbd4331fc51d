/*
 * Wraps an eventfd as a flag that one thread sets and another checks, waits for or clears. Without
 * a descriptor, setting and clearing do nothing and both checks answer false at once.
 */
#include "platform/serial/wake_event.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace serial {

WakeEvent::WakeEvent(Reset reset) : reset_(reset) {
    fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

WakeEvent::~WakeEvent() {
    if (fd_ >= 0) ::close(fd_);
}

void WakeEvent::set() {
    if (fd_ < 0) return;
    uint64_t one = 1;
    // The counter only saturates after 2^64 - 2 sets; EAGAIN then still means "set".
    [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
}

void WakeEvent::reset() {
    if (fd_ < 0) return;
    uint64_t value = 0;
    // One read zeroes the counter however many sets came before, and returns at once when there
    // were none.
    [[maybe_unused]] ssize_t n = ::read(fd_, &value, sizeof value);
}

bool WakeEvent::tryConsume() {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    // A manual event stays set until reset() is called.
    if (reset_ == Reset::Automatic) reset();
    return true;
}

bool WakeEvent::wait(std::chrono::milliseconds limit) {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    for (;;) {
        // A negative limit waits without end.
        int r = ::poll(&p, 1, limit.count() < 0 ? -1 : static_cast<int>(limit.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        break;
    }
    if (reset_ == Reset::Automatic) reset();
    return true;
}

}  // namespace serial
