/*
 * Carries one message at a time over a socket to a listening endpoint: connect() fills fd_, then
 * send() writes the encoded frame and waits for the fixed-size answer. showNormal(), copyData()
 * and execute() build a message and leave the rest to send(). The object owns fd_, which is -1
 * while nothing is open. A failure during an exchange goes through fail(), which closes the
 * socket, so connect() has to come before the next send.
 */
#include "platform/ipc/window_connection.h"

#include "platform/ipc/endpoint.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/ipc/socket_address.h"
#include "platform/ipc/socket_server.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>
#include <utility>

namespace ipc {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

const char* sendResultName(SendResult result) {
    switch (result) {
    case SendResult::Answered: return "answered";
    case SendResult::NoWindow: return "no window";
    case SendResult::Closed: return "closed";
    case SendResult::TimedOut: return "timed out";
    case SendResult::TooLarge: return "too large";
    case SendResult::Failed: return "failed";
    }
    // Reached only by a value that is none of the enumerators, since each of them returns above.
    return "failed";
}

WindowConnection::~WindowConnection() { close(); }

// The source is left with -1, so its destructor cannot close the descriptor now owned here.
WindowConnection::WindowConnection(WindowConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(std::move(other.error_)) {}

WindowConnection& WindowConnection::operator=(WindowConnection&& other) noexcept {
    // Without this test a self-move would close the very descriptor it should keep.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        error_ = std::move(other.error_);
    }
    return *this;
}

void WindowConnection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Closing also keeps the stream in step: after a half-written frame or an answer still on its way,
// a further message on the same socket could be misread or get the wrong answer.
SendResult WindowConnection::fail(SendResult result, std::string text) {
    close();
    error_ = std::move(text);
    return result;
}

SendResult WindowConnection::connect(std::string_view windowClass, std::chrono::milliseconds timeout) {
    close();
    error_.clear();
    // Stands as the result unless connectToServer() sets another.
    SendResult result = SendResult::Failed;
    fd_ = connectToServer(endpointEntry(windowClass), timeout, "no endpoint of " + std::string(windowClass), "endpoint",
                          result, error_);
    return result;
}

SendResult WindowConnection::showNormal(uint32_t* answer, std::chrono::milliseconds timeout) {
    return send(Message{MessageKind::ShowNormal, 0, {}}, answer, timeout);
}

SendResult WindowConnection::copyData(uint32_t data, std::string_view bytes, uint32_t* answer,
                                      std::chrono::milliseconds timeout) {
    // Checked before the bytes are copied into a Message; going over the cap also closes an open
    // connection.
    if (bytes.size() > kMaxPayload) return fail(SendResult::TooLarge, "the data exceeds the frame's cap");
    return send(Message{MessageKind::CopyData, data, std::string(bytes)}, answer, timeout);
}

SendResult WindowConnection::execute(std::string_view command, uint32_t* answer, std::chrono::milliseconds timeout) {
    if (command.size() > kMaxPayload) return fail(SendResult::TooLarge, "the command exceeds the frame's cap");
    return send(Message{MessageKind::Execute, 0, std::string(command)}, answer, timeout);
}

SendResult WindowConnection::send(const Message& message, uint32_t* answer, std::chrono::milliseconds timeout) {
    error_.clear();
    if (message.bytes.size() > kMaxPayload) return fail(SendResult::TooLarge, "the data exceeds the frame's cap");
    if (fd_ < 0) {
        error_ = "not connected";
        return SendResult::Closed;
    }
    // One deadline spans both loops: of 60000 ms, 20000 spent writing leave 40000 for the answer.
    const Clock::time_point deadline = Clock::now() + timeout;
    const std::string frame = encodeFrame(message);
    size_t sent = 0;
    while (sent < frame.size()) {
        // A call may take only part of the frame: if 60 of 100 bytes go, the next offers 40 from
        // offset 60. MSG_NOSIGNAL turns a vanished receiver into an error here instead of a
        // SIGPIPE that would end the process.
        const ssize_t n = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd_, POLLOUT, 0};
            const int rc = ::poll(&p, 1, msLeft(deadline));
            if (rc == 0) return fail(SendResult::TimedOut, "the receiver takes no more data");
            if (rc < 0 && errno != EINTR) return fail(SendResult::Failed, std::strerror(errno));
            continue;
        }
        return fail(SendResult::Closed, "the receiver closed the connection");
    }
    unsigned char reply[kAnswerSize];
    size_t got = 0;
    // The answer too may arrive in pieces, so it is decoded only once all kAnswerSize bytes are
    // in.
    while (got < kAnswerSize) {
        const ssize_t n = ::recv(fd_, reply + got, kAnswerSize - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) return fail(SendResult::Closed, "the receiver closed the connection without an answer");
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(SendResult::Closed, std::strerror(errno));
        pollfd p{fd_, POLLIN, 0};
        const int rc = ::poll(&p, 1, msLeft(deadline));
        if (rc == 0) return fail(SendResult::TimedOut, "no answer within the time-out");
        if (rc < 0 && errno != EINTR) return fail(SendResult::Failed, std::strerror(errno));
    }
    if (answer) *answer = decodeAnswer(reply);
    return SendResult::Answered;
}

}  // namespace ipc
