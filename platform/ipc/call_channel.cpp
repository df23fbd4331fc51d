/*
 * Carries calls between processes over local sockets named after the serving process: a request
 * and its reply are each a 32-bit little-endian length and that many bytes. On the serving side
 * the socket server collects a client's bytes, whole frames are cut from that buffer, and each
 * request is either answered at once by the handler or parked until serveWaiting() tries it again.
 * A client is not read while its request is open, so replies keep the order of the requests. The
 * calling side connects first, then sends one request at a time and waits for its reply under one
 * deadline.
 */
#include "platform/ipc/call_channel.h"

#include "platform/framework/little_endian.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/ipc/socket_address.h"
#include "platform/ipc/socket_server.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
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
// The same prefix and suffix build a server's entry name and recognise it in the folder listing.
constexpr std::string_view kEntryPrefix = "obj-";
constexpr std::string_view kEntrySuffix = ".sock";

}  // namespace

// An empty result means the body was empty or above the cap. It cannot be mistaken for a frame,
// since a frame has at least the length and one byte.
std::string encodeCallFrame(std::string_view body) {
    if (body.empty() || body.size() > kMaxCallBody) return {};
    std::string out;
    out.reserve(kLengthSize + body.size());
    framework::appendU32LE(out, static_cast<uint32_t>(body.size()));
    out += body;
    return out;
}

// The body and the consumed count are set only for a complete frame. For 02 00 00 00 'h' the
// result is Incomplete, as 5 - 4 = 1 is less than 2; one more byte completes it and 6 are
// consumed.
FrameStatus decodeCallFrame(const unsigned char* data, size_t size, std::string& body, size_t& consumed) {
    if (size < kLengthSize) return FrameStatus::Incomplete;
    const uint32_t length = framework::readU32LE(data);
    // Checked before the body has arrived, so an oversized frame is refused on its length alone
    // and is never collected.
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

// Goes by file names only and connects to nothing, so a listed process need not have a server that
// answers. A folder that cannot be opened gives an empty list.
std::vector<pid_t> objectServerProcesses() {
    std::vector<pid_t> out;
    std::optional<RuntimeFolder> folder = RuntimeFolder::open();
    if (!folder) return out;
    // Opens the folder a second time because closedir() closes the descriptor it was given, and
    // the folder object still owns its own.
    const int listing = ::openat(folder->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return out;
    DIR* dir = ::fdopendir(listing);
    // fdopendir() takes over the descriptor only when it succeeds; after a failure it has to be
    // closed here.
    if (!dir) {
        ::close(listing);
        return out;
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        // The name must be longer than prefix and suffix together, so "obj-.sock", with no digits,
        // is passed over.
        if (name.size() <= kEntryPrefix.size() + kEntrySuffix.size() || !name.starts_with(kEntryPrefix) ||
            !name.ends_with(kEntrySuffix))
            continue;
        const std::string_view digits = name.substr(kEntryPrefix.size(), name.size() - kEntryPrefix.size() - kEntrySuffix.size());
        // At most nine digits, so the largest number is 999,999,999, which neither std::stol nor a
        // 32-bit pid_t can overflow on.
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
        out.push_back(static_cast<pid_t>(std::stol(std::string(digits))));
    }
    ::closedir(dir);
    return out;
}

// ---- serving side -------------------------------------------------------------------------------

struct CallServer::Impl {
    SocketServer server{kMaxCallClients, [this](const std::shared_ptr<SocketServer::Client>& client) { return handleFrames(client); }};
    Handler handler;
    Wait wait;
    struct Waiting {
        std::shared_ptr<SocketServer::Client> client;
        std::string request;
    };
    std::vector<Waiting> waiting;

    // One read can bring several frames, so the loop goes on until only part of a frame is left.
    // True means more bytes are awaited; false means the client was dropped or its request parked.
    bool handleFrames(const std::shared_ptr<SocketServer::Client>& client) {
        for (;;) {
            std::string request;
            size_t consumed = 0;
            const auto* data = reinterpret_cast<const unsigned char*>(client->buffer.data());
            switch (decodeCallFrame(data, client->buffer.size(), request, consumed)) {
            case FrameStatus::Incomplete: return true;
            case FrameStatus::TooLarge:
            case FrameStatus::Malformed: server.drop(client->fd); return false;
            case FrameStatus::Complete: break;
            }
            // Removed before the dispatch, so a parked client's buffer holds only the frames
            // behind its request.
            client->buffer.erase(0, consumed);
            if (!dispatch(client, std::move(request))) return false;
        }
    }

    bool dispatch(const std::shared_ptr<SocketServer::Client>& client, std::string request) {
        // Kept because the client's own field turns negative once it is dropped.
        const int fd = client->fd;
        server.unwatch(fd);
        // The client sends nothing more before its reply, so nothing is read from it meanwhile.
        if (wait && wait(request)) {
            // The client stays unwatched while parked, and the shared pointer keeps its buffer
            // alive.
            waiting.push_back({client, std::move(request)});
            return false;
        }
        std::optional<std::string> reply;
        Handler run = handler;  // close() from inside the handler must not destroy the running one
        try {
            if (run) reply = run(client->id, std::move(request));
        } catch (...) {
            // A handler that fails answers nothing: the caller sees its call dropped.
            reply.reset();
        }
        // The handler may have closed the server, and the client with it; the saved descriptor
        // must not be used then.
        if (client->fd < 0) return false;
        // No reply, an empty one and one above the cap all give an empty frame, and the client is
        // dropped so that it does not wait for nothing.
        const std::string frame = reply ? encodeCallFrame(*reply) : std::string();
        if (frame.empty() || !writeAll(fd, frame, kReplyWriteMs)) {
            server.drop(fd);
            return false;
        }
        server.watch(fd);
        return true;
    }

    void serveWaiting() {
        // The list is taken out first because dispatch() may park a request again, which would
        // change the vector under the loop. Each request is so tried once per call.
        std::vector<Waiting> now = std::exchange(waiting, {});
        for (Waiting& w : now)
            // A client dropped meanwhile (the server closed) is skipped; frames read behind the
            // request are handled once it is answered.
            if (w.client->fd >= 0 && dispatch(w.client, std::move(w.request))) handleFrames(w.client);
    }
};

CallServer::CallServer() : impl_(std::make_shared<Impl>()) {}

CallServer::~CallServer() { close(); }

// The handlers are stored only once the socket is open, so a failed open() leaves none behind. The
// predicate from setWait() is not touched by open() or close() and stays in force.
bool CallServer::open(Handler handler, Gone gone) {
    close();
    if (!impl_->server.open(objectServerEntry(::getpid()), "object server", {})) return false;
    impl_->handler = std::move(handler);
    impl_->server.setOnGone(std::move(gone));
    return true;
}

void CallServer::close() {
    impl_->server.close();
    // Parked requests are discarded without a reply.
    impl_->waiting.clear();
    impl_->server.setOnGone(nullptr);
    impl_->handler = nullptr;
}

bool CallServer::isOpen() const { return impl_->server.isOpen(); }

bool CallServer::reachable() const { return impl_->server.reachable(); }

int CallServer::pollFd() const { return impl_->server.pollFd(); }

void CallServer::serveReady() {
    std::shared_ptr<Impl> keep = impl_;  // a handler may let go of this server
    keep->server.serveReady();
}

bool CallServer::serveFor(std::chrono::milliseconds timeout) {
    std::shared_ptr<Impl> keep = impl_;
    return keep->server.serveFor(timeout);
}

void CallServer::setWait(Wait wait) { impl_->wait = std::move(wait); }

void CallServer::serveWaiting() {
    std::shared_ptr<Impl> keep = impl_;
    keep->serveWaiting();
}

const std::string& CallServer::error() const { return impl_->server.error(); }

// ---- calling side -------------------------------------------------------------------------------

CallConnection::~CallConnection() { close(); }

// The source is left with -1, so its destructor does not close the descriptor that has moved here.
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

// Gives up the connection, because the stream can no longer be matched to calls: a reply that
// comes after a time-out would be taken for the answer to the next request. The caller has to
// connect again.
SendResult CallConnection::fail(SendResult result, std::string text) {
    close();
    error_ = std::move(text);
    return result;
}

SendResult CallConnection::connect(pid_t pid, std::chrono::milliseconds timeout) {
    close();
    error_.clear();
    peer_ = pid;
    // Stands if connectToServer() does not set the result itself.
    SendResult result = SendResult::Failed;
    fd_ = connectToServer(objectServerEntry(pid), timeout, "no object server of process " + std::to_string(pid),
                          "object server", result, error_);
    return result;
}

SendResult CallConnection::call(std::string_view request, std::string& reply, std::chrono::milliseconds timeout) {
    error_.clear();
    reply.clear();
    const std::string frame = encodeCallFrame(request);
    // Nothing has been sent yet, so the connection stays open and the next call can use it. A
    // reply above the cap closes it.
    if (frame.empty()) {
        error_ = "the request is empty or above the cap";
        return SendResult::TooLarge;
    }
    if (fd_ < 0) {
        error_ = "not connected";
        return SendResult::Closed;
    }
    // One deadline covers the write and each wait for the reply, so a server that sends slowly in
    // small pieces does not get the full time anew for each.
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
        // Reads first and polls only when nothing is there. This needs a non-blocking descriptor:
        // a recv() that blocks would never reach the poll that keeps the deadline.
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
        // An interrupted poll goes round again with the time that is left. A closed or broken
        // connection also wakes the poll, and the next recv() then reports it.
        if (rc < 0 && errno != EINTR) return fail(SendResult::Failed, std::strerror(errno));
    }
}

}  // namespace ipc
