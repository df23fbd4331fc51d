/*
 * Settles a program's start role: the lock is tried first, and when it is not obtained, for
 * whatever reason, the other instance's window is sought.
 */
#include "platform/ipc/single_instance.h"

namespace ipc {

StartRole acquireOrFind(NamedLock& lock, std::string_view identity, std::string_view windowClass,
                        WindowConnection& window, std::chrono::milliseconds timeout) {
    if (lock.acquire(identity)) return StartRole::First;
    return window.connect(windowClass, timeout) == SendResult::Answered ? StartRole::Second
                                                                        : StartRole::SecondWithoutWindow;
}

}  // namespace ipc
