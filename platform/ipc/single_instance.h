#pragma once
// The start of a program that runs once per user: take the program's lock, or find the window
// of the instance that holds it.
#include <chrono>
#include <string_view>

#include "platform/ipc/named_lock.h"
#include "platform/ipc/window_connection.h"

namespace ipc {

enum class StartRole {
    First,                // `lock` now holds the identity: start normally
    Second,               // another instance runs; `window` is connected to its endpoint
    SecondWithoutWindow,  // another instance runs (or the lock could not be taken) but has no
                          // window to hand over to: end quietly
};

// Acquires `identity` into `lock`; when that fails, connects `window` to the endpoint of
// `windowClass`.
StartRole acquireOrFind(NamedLock& lock, std::string_view identity, std::string_view windowClass,
                        WindowConnection& window,
                        std::chrono::milliseconds timeout = WindowConnection::kDefaultTimeout);

}  // namespace ipc
