#pragma once
// Socket addresses of endpoints and what the socket loops share, for the receiving and the sending
// side (internal).
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ipc {

// What a server loop reads of a socket at once, and how many ready sockets it takes per pass.
inline constexpr size_t kReadChunk = 16 * 1024;
inline constexpr int kEventsPerPass = 16;

// Milliseconds left until `deadline` for poll(), at least 0.
inline int msLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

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

// True when the peer of a connected socket runs as our own user.
inline bool peerIsSameUser(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return false;
    return cred.uid == ::geteuid();
}

// True when a live listener accepts connections at `address` (a full backlog still counts).
inline bool someoneListens(const sockaddr_un& address, socklen_t length) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0) return true;
    const int rc = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), length);
    const int err = errno;
    ::close(probe);
    return rc == 0 || (err != ECONNREFUSED && err != ENOENT);
}

}  // namespace ipc
