#pragma once
// Socket addresses of endpoints, shared by the receiving and the sending side (internal).
#include <string>
#include <sys/socket.h>
#include <sys/un.h>

namespace ipc {

// Room for a path in a socket address, its terminating zero left out.
inline constexpr size_t kSocketPathLimit = sizeof(sockaddr_un::sun_path) - 1;

// False when `path` does not fit.
inline bool makeSocketAddress(const std::string& path, sockaddr_un& address, socklen_t& length) {
    if (path.size() > kSocketPathLimit) return false;
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

}  // namespace ipc
