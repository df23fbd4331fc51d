#pragma once
// Calls from one process into another's objects: a program serving objects opens one socket in
// the runtime folder (runtime_folder.h), "obj-<process id>.sock"; other processes of the same
// user connect, send a request and wait for its reply, one call at a time per connection. What
// a request or a reply says is the caller's business (the component runtime's remote calls put
// their names, dispatch ids and variants in it); this layer carries bounded byte strings.
//
// Frame (both ways; numbers little-endian):
//   offset  size  field
//   0       4     body length N, 1 <= N <= kMaxCallBody
//   4       N     the body
//
// The serving side runs on the program's event loop like an endpoint (endpoint.h): pollFd()
// readable → serveReady(), which never blocks on a client that is slow to send. The handler runs
// with its client out of the watch list, so a nested loop (a message box shown by the call)
// serves other clients meanwhile. Refused and dropped, the server going on serving the rest: a
// peer running as another user, a frame above the cap or of length 0, a client that ends with a
// frame half sent or goes away before its reply is written; `gone` is told of each dropped
// client so what it held can be let go.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/ipc/frame.h"
#include "platform/ipc/window_connection.h"

namespace ipc {

// Far above any call of the suite (a call carries a few names and numbers); a bound that keeps a
// client from making the server hold unbounded input.
inline constexpr size_t kMaxCallBody = 1024 * 1024;

// The frame of `body`; empty when the body is empty or above the cap.
std::string encodeCallFrame(std::string_view body);
// Reads the frame at the start of [data, data + size): Complete with `body` and `consumed`;
// Incomplete; TooLarge (length above the cap) or Malformed (length 0), told from the first four
// bytes.
FrameStatus decodeCallFrame(const unsigned char* data, size_t size, std::string& body, size_t& consumed);

// The runtime folder's entry of the object server of process `pid`.
std::string objectServerEntry(pid_t pid);
// The processes with an object server entry in the runtime folder, this one included, in no
// particular order. An entry left by a process that died is listed until someone removes it:
// a connection to it answers NoWindow.
std::vector<pid_t> objectServerProcesses();

class CallServer {
public:
    using ClientId = uint64_t;
    // The reply to one request; nothing drops the client unanswered (an exception thrown too).
    using Handler = std::function<std::optional<std::string>(ClientId client, std::string request)>;
    using Gone = std::function<void(ClientId client)>;
    // Whether `request` must wait unanswered for now: its client stays out of the watch list, the
    // caller's own time-out running, until serveWaiting() asks again.
    using Wait = std::function<bool(const std::string& request)>;

    CallServer();
    // Closes the server. Never destroy it from inside its own handler.
    ~CallServer();
    CallServer(const CallServer&) = delete;
    CallServer& operator=(const CallServer&) = delete;

    // Opens this process's object server. A socket of the same name that nobody listens on (a
    // process of an earlier boot with our process id) is replaced.
    bool open(Handler handler, Gone gone = {});
    void close();
    bool isOpen() const;
    // Whether the socket other processes find in the current runtime folder is still this
    // server's (false once it was removed, or the runtime folder changed or is refused).
    bool reachable() const;
    int pollFd() const;
    void serveReady();
    bool serveFor(std::chrono::milliseconds timeout);
    // Asked of every request before it is handled; kept across close() and open(). Empty: none waits.
    void setWait(Wait wait);
    // Handles the requests that waited, in the order they came, save those that must still wait.
    void serveWaiting();
    const std::string& error() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// The calling side: plain blocking calls with a time-out, no Qt.
class CallConnection {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{60000};

    CallConnection() = default;
    ~CallConnection();
    CallConnection(CallConnection&& other) noexcept;
    CallConnection& operator=(CallConnection&& other) noexcept;
    CallConnection(const CallConnection&) = delete;
    CallConnection& operator=(const CallConnection&) = delete;

    // Connects to the object server of `pid`: Answered when connected, NoWindow when no server
    // listens there, Failed when the runtime folder is refused or the server is another user's.
    SendResult connect(pid_t pid, std::chrono::milliseconds timeout = kDefaultTimeout);
    bool connected() const { return fd_ >= 0; }
    pid_t peer() const { return peer_; }
    void close();

    // Sends `request` and waits for the reply; TooLarge when the request is above the cap or the
    // reply announces more, Closed when the server dropped the call.
    SendResult call(std::string_view request, std::string& reply, std::chrono::milliseconds timeout = kDefaultTimeout);
    const std::string& error() const { return error_; }

private:
    SendResult fail(SendResult result, std::string text);
    int fd_ = -1;
    pid_t peer_ = 0;
    std::string error_;
};

}  // namespace ipc
