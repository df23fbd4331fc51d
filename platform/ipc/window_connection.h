#pragma once
// The sending side of a program endpoint (endpoint.h), for a second start that hands over to
// the running instance before it makes any window: plain C++, no Qt.
//
// connect() is "find the top-level window of this class": no socket, or a socket nobody
// listens on, is no window. Each send waits for the receiver's answer up to the time-out it is
// given, so a hung receiver cannot hang the second start for ever. Every failure is a result,
// never a crash or a signal; after one the connection is closed and later sends answer Closed.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ipc/frame.h"

namespace ipc {

enum class SendResult {
    Answered,  // the receiver handled the message; its answer is given back
    NoWindow,  // no endpoint of that class listens
    Closed,    // the receiver closed the connection without answering (refused, or ended)
    TimedOut,  // no answer within the time-out
    TooLarge,  // the payload exceeds kMaxPayload; nothing was sent
    Failed,    // the runtime folder was refused, the receiver is another user's, or a system call failed
};

const char* sendResultName(SendResult result);

class WindowConnection {
public:
    // Generous: the receiver may show a message box before it answers, as a window would.
    static constexpr std::chrono::milliseconds kDefaultTimeout{60000};

    WindowConnection() = default;
    ~WindowConnection();
    WindowConnection(WindowConnection&& other) noexcept;
    WindowConnection& operator=(WindowConnection&& other) noexcept;
    WindowConnection(const WindowConnection&) = delete;
    WindowConnection& operator=(const WindowConnection&) = delete;

    // Connects to the endpoint of `windowClass` in the current runtime folder. Answered when
    // connected; NoWindow or Failed otherwise.
    SendResult connect(std::string_view windowClass, std::chrono::milliseconds timeout = kDefaultTimeout);
    bool connected() const { return fd_ >= 0; }
    void close();

    // SW_SHOWNORMAL and SetForegroundWindow: the receiver restores, raises and activates its window.
    SendResult showNormal(uint32_t* answer = nullptr, std::chrono::milliseconds timeout = kDefaultTimeout);
    // WM_COPYDATA: `data` is dwData, `bytes` travel as they are.
    SendResult copyData(uint32_t data, std::string_view bytes, uint32_t* answer = nullptr,
                        std::chrono::milliseconds timeout = kDefaultTimeout);
    // The shell's DDE execute, e.g. [open("/path/file.dbm")].
    SendResult execute(std::string_view command, uint32_t* answer = nullptr,
                       std::chrono::milliseconds timeout = kDefaultTimeout);
    SendResult send(const Message& message, uint32_t* answer, std::chrono::milliseconds timeout);

    // What went wrong last ("" after success).
    const std::string& error() const { return error_; }

private:
    SendResult fail(SendResult result, std::string text);

    int fd_ = -1;
    std::string error_;
};

}  // namespace ipc
