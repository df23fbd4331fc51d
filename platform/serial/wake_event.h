#pragma once
// A signal one thread raises and another waits for, usable in poll() beside a file descriptor.
// It stands in for the manual- and automatic-reset events the device threads wait on; an
// eventfd lets a thread blocked on a port read be woken without killing it.
#include "torvekserial_export.h"

#include <chrono>

namespace serial {

class TORVEKSERIAL_EXPORT WakeEvent {
public:
    enum class Reset { Manual, Automatic };

    explicit WakeEvent(Reset reset = Reset::Manual);
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    // False when the descriptor could not be made (out of descriptors).
    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    void set();
    void reset();
    // Whether the event is set; an automatic event is consumed by a successful check.
    bool tryConsume();
    // Waits up to the limit (negative: without limit); consumes an automatic event.
    bool wait(std::chrono::milliseconds limit = std::chrono::milliseconds(-1));

private:
    int fd_ = -1;
    Reset reset_;
};

}  // namespace serial
