#include "platform/ipc/call_channel.h"

#include "platform/framework/little_endian.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/ipc/socket_address.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ipc {
namespace {

using Clock = std::chrono::steady_clock;

// Scripts and tests hold a connection each; more at once than this are turned away so that a
// flood cannot use up the program's descriptors.
constexpr size_t kMaxCallClients = 32;
// A reply is written whole before the server goes on; a client that reads nothing for this long
// is taken as gone.
constexpr int kReplyWriteMs = 10000;
constexpr std::string_view kEntryPrefix = "obj-";
constexpr std::string_view kEntrySuffix = ".sock";

// Writes all of `bytes` to a non-blocking socket within `ms`; false when the peer went away or
// did not read in time.
bool writeAll(int fd, const std::string& bytes, int ms) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    size_t sent = 0;
    while (sent < bytes.size()) {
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
            if (rc < 0 && errno != EINTR) return false;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace

std::string encodeCallFrame(std::string_view body) {
    if (body.empty() || body.size() > kMaxCallBody) return {};
    std::string out;
    out.reserve(kLengthSize + body.size());
    framework::appendU32LE(out, static_cast<uint32_t>(body.size()));
    out += body;
    return out;
}

FrameStatus decodeCallFrame(const unsigned char* data, size_t size, std::string& body, size_t& consumed) {
    if (size < kLengthSize) return FrameStatus::Incomplete;
    const uint32_t length = framework::readU32LE(data);
    if (length > kMaxCallBody) return FrameStatus::TooLarge;
    if (length == 0) return FrameStatus::Malformed;
    if (size - kLengthSize < length) return FrameStatus::Incomplete;
    body.assign(reinterpret_cast<const char*>(data + kLengthSize), length);
    consumed = kLengthSize + length;
    return FrameStatus::Complete;
}

std::string objectServerEntry(pid_t pid) {
    return std::string(kEntryPrefix) + std::to_string(pid) + std::string(kEntrySuffix);
}

std::vector<pid_t> objectServerProcesses() {
    std::vector<pid_t> out;
    std::optional<RuntimeFolder> folder = RuntimeFolder::open();
    if (!folder) return out;
    const int listing = ::openat(folder->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return out;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return out;
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name.size() <= kEntryPrefix.size() + kEntrySuffix.size() || !name.starts_with(kEntryPrefix) ||
            !name.ends_with(kEntrySuffix))
            continue;
        const std::string_view digits = name.substr(kEntryPrefix.size(), name.size() - kEntryPrefix.size() - kEntrySuffix.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
        out.push_back(static_cast<pid_t>(std::stol(std::string(digits))));
    }
    ::closedir(dir);
    return out;
}

// ---- serving side -------------------------------------------------------------------------------

struct CallServer::Impl {
    struct Client {
        int fd = -1;  // -1 once dropped
        ClientId id = 0;
        std::string buffer;
    };

    std::optional<RuntimeFolder> folder;
    std::string entry;
    struct stat bound {};
    int listenFd = -1;
    int epollFd = -1;
    Handler handler;
    Gone gone;
    ClientId nextId = 1;
    std::map<int, std::shared_ptr<Client>> clients;
    std::string error;

    void watch(int fd) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        ::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
    }

    void drop(int fd) {
        auto it = clients.find(fd);
        if (it == clients.end()) return;
        ::epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        const ClientId id = it->second->id;
        it->second->fd = -1;
        clients.erase(it);
        if (Gone told = gone) told(id);
    }

    void acceptAll() {
        for (;;) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            if (!peerIsSameUser(fd) || clients.size() >= kMaxCallClients) {
                ::close(fd);
                continue;
            }
            clients[fd] = std::make_shared<Client>(Client{fd, nextId++, {}});
            watch(fd);
        }
    }

    void serveClient(int fd) {
        auto found = clients.find(fd);
        if (found == clients.end()) return;
        std::shared_ptr<Client> client = found->second;
        char chunk[kReadChunk];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) {  // the caller's end: a request cut short is dropped unread
                drop(fd);
                return;
            }
            client->buffer.append(chunk, static_cast<size_t>(n));
            if (!handleFrames(client)) return;
        }
    }

    bool handleFrames(const std::shared_ptr<Client>& client) {
        for (;;) {
            std::string request;
            size_t consumed = 0;
            const auto* data = reinterpret_cast<const unsigned char*>(client->buffer.data());
            switch (decodeCallFrame(data, client->buffer.size(), request, consumed)) {
            case FrameStatus::Incomplete: return true;
            case FrameStatus::TooLarge:
            case FrameStatus::Malformed: drop(client->fd); return false;
            case FrameStatus::Complete: break;
            }
            client->buffer.erase(0, consumed);
            if (!dispatch(client, std::move(request))) return false;
        }
    }

    bool dispatch(const std::shared_ptr<Client>& client, std::string request) {
        const int fd = client->fd;
        ::epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
        std::optional<std::string> reply;
        Handler run = handler;  // close() from inside the handler must not destroy the running one
        try {
            if (run) reply = run(client->id, std::move(request));
        } catch (...) {
            // A handler that fails answers nothing: the caller sees its call dropped.
            reply.reset();
        }
        if (client->fd < 0) return false;
        const std::string frame = reply ? encodeCallFrame(*reply) : std::string();
        if (frame.empty() || !writeAll(fd, frame, kReplyWriteMs)) {
            drop(fd);
            return false;
        }
        watch(fd);
        return true;
    }

    void closeAll() {
        while (!clients.empty()) drop(clients.begin()->first);
        if (listenFd >= 0) {
            ::close(listenFd);
            listenFd = -1;
            struct stat now {};
            if (folder && ::fstatat(folder->fd(), entry.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                now.st_dev == bound.st_dev && now.st_ino == bound.st_ino)
                ::unlinkat(folder->fd(), entry.c_str(), 0);
        }
        if (epollFd >= 0) ::close(epollFd);
        epollFd = -1;
        folder.reset();
        handler = nullptr;
        gone = nullptr;
    }
};

CallServer::CallServer() : impl_(std::make_shared<Impl>()) {}

CallServer::~CallServer() { close(); }

bool CallServer::open(Handler handler, Gone gone) {
    close();
    Impl& d = *impl_;
    d.error.clear();
    d.folder = RuntimeFolder::open(&d.error);
    if (!d.folder) return false;
    d.entry = objectServerEntry(::getpid());
    const std::string path = d.folder->entryPath(d.entry, kSocketPathLimit);
    sockaddr_un address{};
    socklen_t length = 0;
    if (!makeSocketAddress(path, address, length)) {
        d.error = "the socket path " + path + " is too long";
        close();
        return false;
    }
    d.listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    d.epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    if (d.listenFd < 0 || d.epollFd < 0) {
        d.error = std::string("cannot make a socket: ") + std::strerror(errno);
        close();
        return false;
    }
    auto bindIt = [&] { return ::bind(d.listenFd, reinterpret_cast<const sockaddr*>(&address), length) == 0; };
    bool isBound = bindIt();
    if (!isBound && errno == EADDRINUSE && !someoneListens(address, length)) {
        ::unlinkat(d.folder->fd(), d.entry.c_str(), 0);
        isBound = bindIt();
    }
    if (!isBound) {
        d.error = "cannot open the object server " + path + ": " + std::strerror(errno);
        ::close(d.listenFd);  // not ours: close() must not remove it
        d.listenFd = -1;
        close();
        return false;
    }
    ::fstatat(d.folder->fd(), d.entry.c_str(), &d.bound, AT_SYMLINK_NOFOLLOW);
    if (runtimeFolderOpenToOthers()) ::fchmodat(d.folder->fd(), d.entry.c_str(), 0777, 0);
    if (::listen(d.listenFd, 16) != 0) {
        d.error = std::string("cannot listen: ") + std::strerror(errno);
        close();
        return false;
    }
    d.handler = std::move(handler);
    d.gone = std::move(gone);
    d.watch(d.listenFd);
    return true;
}

void CallServer::close() { impl_->closeAll(); }

bool CallServer::isOpen() const { return impl_->listenFd >= 0; }

bool CallServer::reachable() const {
    const Impl& d = *impl_;
    if (d.listenFd < 0) return false;
    std::optional<RuntimeFolder> now = RuntimeFolder::open();
    struct stat st {};
    return now && ::fstatat(now->fd(), d.entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == d.bound.st_dev &&
           st.st_ino == d.bound.st_ino;
}

int CallServer::pollFd() const { return impl_->listenFd >= 0 ? impl_->epollFd : -1; }

void CallServer::serveReady() {
    std::shared_ptr<Impl> keep = impl_;
    Impl& d = *keep;
    if (d.epollFd < 0) return;
    epoll_event events[kEventsPerPass];
    const int n = ::epoll_wait(d.epollFd, events, kEventsPerPass, 0);
    for (int i = 0; i < n; ++i) {
        if (d.listenFd < 0) return;
        if (events[i].data.fd == d.listenFd)
            d.acceptAll();
        else
            d.serveClient(events[i].data.fd);
    }
}

bool CallServer::serveFor(std::chrono::milliseconds timeout) {
    const int fd = pollFd();
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    serveReady();
    return true;
}

const std::string& CallServer::error() const { return impl_->error; }

// ---- calling side -------------------------------------------------------------------------------

CallConnection::~CallConnection() { close(); }

CallConnection::CallConnection(CallConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), peer_(other.peer_), error_(std::move(other.error_)) {}

CallConnection& CallConnection::operator=(CallConnection&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        peer_ = other.peer_;
        error_ = std::move(other.error_);
    }
    return *this;
}

void CallConnection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

SendResult CallConnection::fail(SendResult result, std::string text) {
    close();
    error_ = std::move(text);
    return result;
}

SendResult CallConnection::connect(pid_t pid, std::chrono::milliseconds timeout) {
    close();
    error_.clear();
    peer_ = pid;
    std::string why;
    auto folder = RuntimeFolder::open(&why);
    if (!folder) return fail(SendResult::Failed, why);
    const std::string path = folder->entryPath(objectServerEntry(pid), kSocketPathLimit);
    sockaddr_un address{};
    socklen_t length = 0;
    if (!makeSocketAddress(path, address, length)) return fail(SendResult::Failed, "the socket path is too long");
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return fail(SendResult::Failed, std::string("cannot make a socket: ") + std::strerror(errno));
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000 + 1);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int rc;
    do {
        rc = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), length);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        if (err == ENOENT || err == ECONNREFUSED) return fail(SendResult::NoWindow, "no object server of process " + std::to_string(pid));
        if (err == EAGAIN || err == ETIMEDOUT) return fail(SendResult::TimedOut, "the object server accepts no connection");
        return fail(SendResult::Failed, std::string("cannot connect: ") + std::strerror(err));
    }
    if (!peerIsSameUser(fd_)) return fail(SendResult::Failed, "the object server belongs to another user");
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    return SendResult::Answered;
}

SendResult CallConnection::call(std::string_view request, std::string& reply, std::chrono::milliseconds timeout) {
    error_.clear();
    reply.clear();
    const std::string frame = encodeCallFrame(request);
    if (frame.empty()) {
        error_ = "the request is empty or above the cap";
        return SendResult::TooLarge;
    }
    if (fd_ < 0) {
        error_ = "not connected";
        return SendResult::Closed;
    }
    const Clock::time_point deadline = Clock::now() + timeout;
    if (!writeAll(fd_, frame, msLeft(deadline))) return fail(SendResult::Closed, "the server takes no more data");
    std::string buffer;
    for (;;) {
        size_t consumed = 0;
        switch (decodeCallFrame(reinterpret_cast<const unsigned char*>(buffer.data()), buffer.size(), reply, consumed)) {
        case FrameStatus::Complete: return SendResult::Answered;
        case FrameStatus::TooLarge: return fail(SendResult::TooLarge, "the reply is above the cap");
        case FrameStatus::Malformed: return fail(SendResult::Closed, "the reply is malformed");
        case FrameStatus::Incomplete: break;
        }
        char chunk[kReadChunk];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            buffer.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n == 0) return fail(SendResult::Closed, "the server closed the connection without a reply");
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(SendResult::Closed, std::strerror(errno));
        pollfd p{fd_, POLLIN, 0};
        const int rc = ::poll(&p, 1, msLeft(deadline));
        if (rc == 0) return fail(SendResult::TimedOut, "no reply within the time-out");
        if (rc < 0 && errno != EINTR) return fail(SendResult::Failed, std::strerror(errno));
    }
}

}  // namespace ipc
