#pragma once
// The listening side both servers share (internal): a socket file of the runtime folder, served
// from the owner's event loop through one epoll descriptor; clients of the same user only,
// at most a few dozen at once. What a client's bytes mean is its owner's: `onData` reads the
// frames out of the client's buffer and answers them.
#include "platform/ipc/runtime_folder.h"
#include "platform/ipc/window_connection.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace ipc {

class SocketServer {
public:
    struct Client {
        int fd = -1;  // -1 once dropped (the server closed while its frame was handled)
        uint64_t id = 0;
        std::string buffer;
    };
    // Handles what has arrived in `client->buffer`; false when the client is gone, or is to be read
    // no further for now (its owner took it out of the watch list).
    using OnData = std::function<bool(const std::shared_ptr<Client>& client)>;
    using OnGone = std::function<void(uint64_t id)>;

    SocketServer(size_t maxClients, OnData onData) : maxClients_(maxClients), onData_(std::move(onData)) {}
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;

    // Binds and listens on `entry` of the runtime folder, taking over a socket file left by a
    // process that died. `busy` is the error text when a live server holds the entry.
    bool open(const std::string& entry, const std::string& what, const std::string& busy);
    void close();
    bool isOpen() const { return listenFd_ >= 0; }
    // True while the runtime folder's entry is still the socket this server bound.
    bool reachable() const;
    int pollFd() const { return listenFd_ >= 0 ? epollFd_ : -1; }
    // Accepts and serves whatever is ready, without waiting.
    void serveReady();
    bool serveFor(std::chrono::milliseconds timeout);
    const std::string& error() const { return error_; }
    void setError(std::string text) { error_ = std::move(text); }
    void setOnGone(OnGone gone) { onGone_ = std::move(gone); }

    // Takes a client out of the watch list while its frame is handled (a nested event loop must
    // not serve it again meanwhile), and back in.
    void unwatch(int fd);
    void watch(int fd);
    void drop(int fd);

private:
    void acceptAll();
    void serveClient(int fd);

    size_t maxClients_;
    OnData onData_;
    OnGone onGone_;
    std::optional<RuntimeFolder> folder_;
    std::string entry_;
    struct stat bound_ {};  // the socket file we made, removed only while it is still that file
    int listenFd_ = -1;
    int epollFd_ = -1;
    uint64_t nextId_ = 1;
    std::map<int, std::shared_ptr<Client>> clients_;
    std::string error_;
};

// The calling side: connects to `entry` of the runtime folder with a blocking connect that waits
// for room in a full backlog no longer than `timeout`, checks that the server runs as our own
// user, and leaves the socket non-blocking. -1 when that fails, with `result` and `error` set
// (`nobody` is the text when no server is there, `who` names the server in the others).
int connectToServer(const std::string& entry, std::chrono::milliseconds timeout, const std::string& nobody,
                    const std::string& who, SendResult& result, std::string& error);

// Writes all of `bytes` to a non-blocking socket within `ms`; false when the peer went away or
// did not read in time.
bool writeAll(int fd, const std::string& bytes, int ms);

}  // namespace ipc
