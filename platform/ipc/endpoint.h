#pragma once
// A program's message endpoint: the stand-in for its main window as other programs reach it.
// The endpoint of window class "Torvek" is a Unix domain socket in the runtime folder
// (runtime_folder.h) named after the class; a program opens it when its main window exists and
// closes it with the window. Other processes of the same user connect and send frames
// (frame.h); each is answered before the sender sends the next, as SendMessage waits for the
// window to handle a message.
//
// This core links no Qt and starts no thread. The program's event loop watches pollFd() and
// calls serveReady() when it is readable (platform/ipc/qt/endpoint_notifier.h does that for a
// Qt program), so the handler runs on that loop's thread like a window-message handler, also
// inside a nested loop (a modal dialog). serveReady() never blocks: it serves what has arrived
// and keeps partial frames for later, so a slow or broken client delays no other.
//
// Refused without an answer (the connection is closed, the endpoint goes on serving others):
// a peer running as another user, a frame above the size cap, a frame whose length does not fit
// its kind, a frame cut short by the peer's end.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ipc/frame.h"

namespace ipc {

class Endpoint {
public:
    // Gets its own copy of the message; what it returns is the sender's answer. An exception
    // thrown by it answers 0.
    using Handler = std::function<uint32_t(Message)>;

    Endpoint();
    // Closes the endpoint. Never destroy it from inside its own handler (close() is fine).
    ~Endpoint();
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    // Opens the endpoint of `windowClass`. The caller holds the program's lock (named_lock.h):
    // a socket left behind by an instance that died is replaced; one that a live endpoint
    // listens on is left alone and the open fails.
    bool open(std::string_view windowClass, Handler handler);
    // Stops listening, drops every client and removes the socket when it is still ours.
    void close();
    bool isOpen() const;
    // Readable when something waits to be served; -1 while closed.
    int pollFd() const;
    // Serves whatever is ready, without blocking.
    void serveReady();
    // For a program without an event loop: waits up to `timeout` for something to arrive and
    // serves it. False when nothing came.
    bool serveFor(std::chrono::milliseconds timeout);
    const std::string& error() const;
    // Takes the registered message `name` (platform.md: delivered to every endpoint that
    // registered it). Registered messages of names not taken here never reach the handler.
    void registerMessage(std::string_view name);

    // The socket of a window class in the current runtime folder.
    static std::filesystem::path socketFileFor(std::string_view windowClass);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// The runtime folder's entry that holds a window class's socket; short enough to be reached
// through /proc/self/fd within a socket address, whatever the class.
std::string endpointEntry(std::string_view windowClass);

// Posts the registered message `name` with (wParam, lParam) to every endpoint of this user that
// registered it: each endpoint is handed the message without waiting for its handler, and one
// that does not take connections (a program that hangs, a socket left by one that died) is
// skipped. Answers the number of endpoints it was handed to (also those that did not register
// the name, which drop it).
size_t broadcastRegistered(std::string_view name, uint32_t wParam, uint32_t lParam);

}  // namespace ipc
