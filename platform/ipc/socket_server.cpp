/*
 * Runs a local stream socket server without blocking, and holds the calling side's connect and
 * write helpers. open() binds an entry of the runtime folder and puts the listener into an epoll
 * set; serveReady() then accepts clients and appends their bytes to per-client buffers, which
 * onData_ consumes. Handlers may drop clients or close the server while they run, so the serving
 * code looks its state up again after calling them.
 */
#include "platform/ipc/socket_server.h"

#include "platform/ipc/socket_address.h"

#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

namespace ipc {

bool SocketServer::open(const std::string& entry, const std::string& what, const std::string& busy) {
    // Reopening starts from nothing: old clients, descriptors and the old socket file go first.
    close();
    error_.clear();
    folder_ = RuntimeFolder::open(&error_);
    if (!folder_) return false;
    entry_ = entry;
    // The limit makes a deep runtime folder fall back to the short /proc path, as a socket address
    // has little room.
    const std::string path = folder_->entryPath(entry_, kSocketPathLimit);
    sockaddr_un address{};
    socklen_t length = 0;
    if (!makeSocketAddress(path, address, length)) {
        error_ = "the socket path " + path + " is too long";
        close();
        return false;
    }
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (listenFd_ < 0 || epollFd_ < 0) {
        error_ = std::string("cannot make a socket: ") + std::strerror(errno);
        close();
        return false;
    }
    auto bindIt = [&] { return ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), length) == 0; };
    bool isBound = bindIt();
    // The address is in use as soon as the file exists, even with no process behind it. A probe
    // connection tells the two apart, and when the probe gives no clear answer the file counts as
    // live and stays.
    if (!isBound && errno == EADDRINUSE && !someoneListens(address, length)) {
        // write-check remove: a socket left by an instance that died, no file of the user's
        ::unlinkat(folder_->fd(), entry_.c_str(), 0);  // left by an instance that died
        isBound = bindIt();
    }
    if (!isBound) {
        error_ = errno == EADDRINUSE && !busy.empty() ? busy
                                                      : "cannot open the " + what + " " + path + ": " + std::strerror(errno);
        ::close(listenFd_);  // not ours: close() must not remove it
        listenFd_ = -1;
        close();
        return false;
    }
    ::fstatat(folder_->fd(), entry_.c_str(), &bound_, AT_SYMLINK_NOFOLLOW);
    if (runtimeFolderOpenToOthers()) ::fchmodat(folder_->fd(), entry_.c_str(), 0777, 0);
    if (::listen(listenFd_, 16) != 0) {
        error_ = std::string("cannot listen: ") + std::strerror(errno);
        close();
        return false;
    }
    watch(listenFd_);
    return true;
}

// Clients go first, while the epoll descriptor that drop() uses is still open; folder_ goes last,
// because the socket file is removed through its descriptor.
void SocketServer::close() {
    while (!clients_.empty()) drop(clients_.begin()->first);
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        // Device and inode are compared with those noted in open(), so a socket that another
        // server has since bound under this name is left alone.
        struct stat now {};
        if (folder_ && ::fstatat(folder_->fd(), entry_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == bound_.st_dev && now.st_ino == bound_.st_ino)
            // write-check remove: this server's own socket, as it closes
            ::unlinkat(folder_->fd(), entry_.c_str(), 0);
    }
    if (epollFd_ >= 0) ::close(epollFd_);
    epollFd_ = -1;
    folder_.reset();
}

bool SocketServer::reachable() const {
    if (listenFd_ < 0) return false;
    // The folder is opened afresh by its path rather than through folder_, so a folder that was
    // deleted or replaced since open() is noticed. A missing one is made again by this call.
    std::optional<RuntimeFolder> now = RuntimeFolder::open();
    struct stat st {};
    return now && ::fstatat(now->fd(), entry_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == bound_.st_dev &&
           st.st_ino == bound_.st_ino;
}

// The watch is level-triggered: bytes still unread in the socket are reported again after a client
// is put back. Bytes already moved into its buffer raise no event.
void SocketServer::watch(int fd) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
}

void SocketServer::unwatch(int fd) { ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr); }

void SocketServer::drop(int fd) {
    auto it = clients_.find(fd);
    if (it == clients_.end()) return;
    unwatch(fd);
    ::close(fd);
    // The id is copied because erase() may destroy the client.
    const uint64_t id = it->second->id;
    // Whoever still holds the shared pointer sees by -1 that the connection is gone.
    it->second->fd = -1;
    clients_.erase(it);
    // Called last, on a copy, so the handler may replace onGone_ or change the client map; no
    // member is touched afterwards.
    if (OnGone told = onGone_) told(id);
}

void SocketServer::acceptAll() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;  // EAGAIN: all taken; anything else: the client is gone already
        // A refused connection is closed and the loop goes on, so the backlog is emptied even when
        // the server is full.
        if (!peerIsSameUser(fd) || clients_.size() >= maxClients_) {
            ::close(fd);
            continue;
        }
        // The system reuses descriptor numbers, so a running id names the client to the owner.
        clients_[fd] = std::make_shared<Client>(Client{fd, nextId_++, {}});
        watch(fd);
    }
}

// Reads what has arrived and hands it to the owner, which takes every whole frame in it.
void SocketServer::serveClient(int fd) {
    // A handler run earlier in the same pass may have dropped this client.
    auto found = clients_.find(fd);
    if (found == clients_.end()) return;
    // This reference keeps the client alive when onData_ drops it.
    std::shared_ptr<Client> client = found->second;
    char chunk[kReadChunk];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {  // the peer's end; a frame cut short is dropped unread
            drop(fd);
            return;
        }
        client->buffer.append(chunk, static_cast<size_t>(n));
        // After false the descriptor may be closed or set aside, so it is not read again here.
        if (!onData_(client)) return;
    }
}

void SocketServer::serveReady() {
    if (epollFd_ < 0) return;
    epoll_event events[kEventsPerPass];
    // Waits for nothing. Ready sockets beyond one pass stay ready and come with the next call; on
    // failure n is -1 and the loop is skipped.
    const int n = ::epoll_wait(epollFd_, events, kEventsPerPass, 0);
    for (int i = 0; i < n; ++i) {
        if (listenFd_ < 0) return;  // closed by a handler
        if (events[i].data.fd == listenFd_)
            acceptAll();
        else
            serveClient(events[i].data.fd);
    }
}

bool SocketServer::serveFor(std::chrono::milliseconds timeout) {
    const int fd = pollFd();
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    // An epoll descriptor polls as readable while a socket in its set is ready, so one poll()
    // covers the listener and the watched clients.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    serveReady();
    return true;
}

int connectToServer(const std::string& entry, std::chrono::milliseconds timeout, const std::string& nobody,
                    const std::string& who, SendResult& result, std::string& error) {
    auto failed = [&](int fd, SendResult why, std::string text) {
        if (fd >= 0) ::close(fd);
        result = why;
        error = std::move(text);
        return -1;
    };
    std::string why;
    auto folder = RuntimeFolder::open(&why);
    if (!folder) return failed(-1, SendResult::Failed, why);
    const std::string path = folder->entryPath(entry, kSocketPathLimit);
    sockaddr_un address{};
    socklen_t length = 0;
    if (!makeSocketAddress(path, address, length)) return failed(-1, SendResult::Failed, "the socket path is too long");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return failed(-1, SendResult::Failed, std::string("cannot make a socket: ") + std::strerror(errno));
    timeval tv{};
    // 1500 ms becomes 1 s and 500000 µs. On a local socket the send time-out also limits how long
    // connect() waits for room in the backlog.
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    if (tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1;  // zero would mean "no time-out"
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        // Either no socket file exists or nobody listens on it, which callers learn as NoWindow
        // rather than as a failure.
        if (err == ENOENT || err == ECONNREFUSED) return failed(fd, SendResult::NoWindow, nobody);
        if (err == EAGAIN || err == ETIMEDOUT) return failed(fd, SendResult::TimedOut, "the " + who + " accepts no connection");
        return failed(fd, SendResult::Failed, std::string("cannot connect: ") + std::strerror(err));
    }
    // Only a receiver of our own user gets what we send.
    if (!peerIsSameUser(fd)) return failed(fd, SendResult::Failed, "the " + who + " belongs to another user");
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Means only that the connection stands; nothing has been sent yet.
    result = SendResult::Answered;
    return fd;
}

bool writeAll(int fd, const std::string& bytes, int ms) {
    // One deadline covers the whole write, so a peer that reads slowly cannot stretch it with each
    // part it takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that could
        // end the process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            const int rc = ::poll(&p, 1, msLeft(deadline));
            if (rc == 0) return false;
            // An interrupted poll() goes round again with only the time that is left.
            if (rc < 0 && errno != EINTR) return false;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace ipc
