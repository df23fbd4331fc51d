#pragma once
// Socket addresses of endpoints, shared by the receiving and the sending side (internal).
#include <cerrno>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
