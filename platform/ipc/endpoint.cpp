#include "platform/ipc/endpoint.h"

#include "platform/ipc/runtime_folder.h"
#include "platform/ipc/socket_address.h"
#include "platform/ipc/socket_server.h"
#include "platform/paths/data_root.h"

#include <cerrno>
#include <dirent.h>
#include <set>
#include <vector>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace ipc {
namespace {

// Second starts are short-lived; more clients at once than this are turned away so that a
// flood cannot use up the program's descriptors.
constexpr size_t kMaxClients = 32;

}  // namespace

std::string endpointEntry(std::string_view windowClass) { return "ep-" + entryName(windowClass, 60) + ".sock"; }

struct Endpoint::Impl {
    SocketServer server{kMaxClients, [this](const std::shared_ptr<SocketServer::Client>& client) { return handleFrames(client); }};
    Handler handler;
    std::set<std::string> registered;

    // Handles every whole frame that has arrived; false when the client is gone.
    bool handleFrames(const std::shared_ptr<SocketServer::Client>& client) {
        for (;;) {
            Message message;
            size_t consumed = 0;
            const auto* data = reinterpret_cast<const unsigned char*>(client->buffer.data());
            switch (decodeFrame(data, client->buffer.size(), message, consumed)) {
            case FrameStatus::Incomplete: return true;
            case FrameStatus::TooLarge:
            case FrameStatus::Malformed: server.drop(client->fd); return false;
            case FrameStatus::Complete: break;
            }
            client->buffer.erase(0, consumed);
            if (!dispatch(client, std::move(message))) return false;
        }
    }

    // Runs the handler with the client out of the watch list and sends its answer.
    bool dispatch(const std::shared_ptr<SocketServer::Client>& client, Message message) {
        const int fd = client->fd;
        server.unwatch(fd);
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
            server.drop(fd);
            return false;
        }
        server.watch(fd);
        return true;
    }
};

Endpoint::Endpoint() : impl_(std::make_shared<Impl>()) {}

Endpoint::~Endpoint() { close(); }

bool Endpoint::open(std::string_view windowClass, Handler handler) {
    close();
    if (!impl_->server.open(endpointEntry(windowClass), "endpoint",
                            "another endpoint of " + std::string(windowClass) + " is open"))
        return false;
    impl_->handler = std::move(handler);
    return true;
}

void Endpoint::close() {
    impl_->server.close();
    impl_->handler = nullptr;
}

bool Endpoint::isOpen() const { return impl_->server.isOpen(); }

int Endpoint::pollFd() const { return impl_->server.pollFd(); }

void Endpoint::serveReady() {
    std::shared_ptr<Impl> keep = impl_;  // a handler may let go of this endpoint
    keep->server.serveReady();
}

bool Endpoint::serveFor(std::chrono::milliseconds timeout) {
    std::shared_ptr<Impl> keep = impl_;
    return keep->server.serveFor(timeout);
}

const std::string& Endpoint::error() const { return impl_->server.error(); }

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
