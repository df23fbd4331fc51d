#include "platform/ipc/endpoint.h"

#include "platform/ipc/runtime_folder.h"
#include "platform/ipc/socket_address.h"
#include "platform/paths/data_root.h"

#include <cerrno>
#include <dirent.h>
#include <set>
#include <vector>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ipc {
namespace {

// Second starts are short-lived; more clients at once than this are turned away so that a
// flood cannot use up the program's descriptors.
constexpr size_t kMaxClients = 32;

struct Client {
    int fd = -1;  // -1 once dropped (the endpoint closed while its message was handled)
    std::string buffer;
};

}  // namespace

std::string endpointEntry(std::string_view windowClass) { return "ep-" + entryName(windowClass, 60) + ".sock"; }

struct Endpoint::Impl {
    std::optional<RuntimeFolder> folder;
    std::string entry;
    struct stat bound {};  // the socket file we made, removed only while it is still that file
    int listenFd = -1;
    int epollFd = -1;
    Handler handler;
    std::set<std::string> registered;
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
        it->second->fd = -1;
        clients.erase(it);
    }

    void acceptAll() {
        for (;;) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;  // EAGAIN: all taken; anything else: the client is gone already
            if (!peerIsSameUser(fd) || clients.size() >= kMaxClients) {
                ::close(fd);
                continue;
            }
            clients[fd] = std::make_shared<Client>(Client{fd, {}});
            watch(fd);
        }
    }

    // Reads what has arrived and handles every whole frame in it.
    void serveClient(int fd) {
        auto found = clients.find(fd);
        if (found == clients.end()) return;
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
            if (!handleFrames(client)) return;
        }
    }

    // False when the client is gone.
    bool handleFrames(const std::shared_ptr<Client>& client) {
        for (;;) {
            Message message;
            size_t consumed = 0;
            const auto* data = reinterpret_cast<const unsigned char*>(client->buffer.data());
            switch (decodeFrame(data, client->buffer.size(), message, consumed)) {
            case FrameStatus::Incomplete: return true;
            case FrameStatus::TooLarge:
            case FrameStatus::Malformed: drop(client->fd); return false;
            case FrameStatus::Complete: break;
            }
            client->buffer.erase(0, consumed);
            if (!dispatch(client, std::move(message))) return false;
        }
    }

    // Runs the handler with the client out of the watch list (a nested event loop must not
    // serve it again meanwhile) and sends its answer.
    bool dispatch(const std::shared_ptr<Client>& client, Message message) {
        const int fd = client->fd;
        ::epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
        uint32_t answer = 0;
        // A registered message nobody here took is dropped, as a window ignores one it never registered.
        const bool wanted = message.kind != MessageKind::Registered || registered.count(message.bytes) != 0;
        Handler run = wanted ? handler : Handler();  // close() from inside the handler must not destroy the running one
        try {
            if (run) answer = run(std::move(message));
        } catch (...) {
            // A handler that throws answers 0, as an unhandled message does; the endpoint keeps serving.
            answer = 0;
        }
        if (client->fd < 0) return false;
        const std::string bytes = encodeAnswer(answer);
        // The answer fits an idle socket's buffer; a client that let answers pile up or went
        // away (a sender past its time-out) is dropped.
        if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) != static_cast<ssize_t>(bytes.size())) {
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
    }
};

Endpoint::Endpoint() : impl_(std::make_shared<Impl>()) {}

Endpoint::~Endpoint() { close(); }

bool Endpoint::open(std::string_view windowClass, Handler handler) {
    close();
    Impl& d = *impl_;
    d.error.clear();
    d.folder = RuntimeFolder::open(&d.error);
    if (!d.folder) return false;
    d.entry = endpointEntry(windowClass);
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
    bool bound = bindIt();
    if (!bound && errno == EADDRINUSE && !someoneListens(address, length)) {
        ::unlinkat(d.folder->fd(), d.entry.c_str(), 0);  // left by an instance that died
        bound = bindIt();
    }
    if (!bound) {
        d.error = errno == EADDRINUSE ? "another endpoint of " + std::string(windowClass) + " is open"
                                      : "cannot open the endpoint " + path + ": " + std::strerror(errno);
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
    d.watch(d.listenFd);
    return true;
}

void Endpoint::close() { impl_->closeAll(); }

bool Endpoint::isOpen() const { return impl_->listenFd >= 0; }

int Endpoint::pollFd() const { return impl_->listenFd >= 0 ? impl_->epollFd : -1; }

void Endpoint::serveReady() {
    std::shared_ptr<Impl> keep = impl_;
    Impl& d = *keep;
    if (d.epollFd < 0) return;
    epoll_event events[kEventsPerPass];
    const int n = ::epoll_wait(d.epollFd, events, kEventsPerPass, 0);
    for (int i = 0; i < n; ++i) {
        if (d.listenFd < 0) return;  // closed by a handler
        if (events[i].data.fd == d.listenFd)
            d.acceptAll();
        else
            d.serveClient(events[i].data.fd);
    }
}

bool Endpoint::serveFor(std::chrono::milliseconds timeout) {
    const int fd = pollFd();
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int rc = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (rc <= 0) return false;
    serveReady();
    return true;
}

const std::string& Endpoint::error() const { return impl_->error; }

void Endpoint::registerMessage(std::string_view name) { impl_->registered.emplace(name); }

size_t broadcastRegistered(std::string_view name, uint32_t wParam, uint32_t lParam) {
    Message message;
    message.kind = MessageKind::Registered;
    message.data = wParam;
    message.lParam = lParam;
    message.bytes = std::string(name);
    const std::string frame = encodeFrame(message);
    if (frame.empty()) return 0;
    std::optional<RuntimeFolder> folder = RuntimeFolder::open();
    if (!folder) return 0;
    const int listing = ::openat(folder->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return 0;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return 0;
    }
    std::vector<std::string> entries;
    while (const dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        if (entry.size() > 8 && entry.rfind("ep-", 0) == 0 && entry.compare(entry.size() - 5, 5, ".sock") == 0)
            entries.push_back(entry);
    }
    ::closedir(dir);
    size_t handed = 0;
    for (const std::string& entry : entries) {
        sockaddr_un address{};
        socklen_t length = 0;
        if (!makeSocketAddress(folder->entryPath(entry, kSocketPathLimit), address, length)) continue;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        // A full backlog (EAGAIN) is an endpoint that does not answer: skipped, never waited on.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
            ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(frame.size()))
            ++handed;
        ::close(fd);
    }
    return handed;
}

std::filesystem::path Endpoint::socketFileFor(std::string_view windowClass) {
    return paths::runtimeDir() / endpointEntry(windowClass);
}

}  // namespace ipc
