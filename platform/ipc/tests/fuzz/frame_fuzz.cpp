// Fuzz entry for the frames other programs send to a program's endpoint. The first byte picks one
// of the four endpoints the suite's programs open (Torvek, NavPilot, ChartSetupCE and Glance, which
// takes its registered position message); the rest is what a client sends, written to that
// endpoint's socket and served as a program's event loop serves it. Whatever the bytes:
// - every frame the decoder reads whole is the frame encodeFrame writes for its message, and no
//   shorter prefix of it reads as anything but incomplete;
// - the endpoint hands its handler exactly the frames read whole up to the first bad or cut one
//   (a registered message only when its name was taken), answers each in order, and then closes
//   the connection, never hanging and never answering more.
// Anything else aborts the run. The corpus (make_corpus.py) holds a frame of every kind as the
// programs send them, several in a row, and frames cut short, too long or of unknown kind.
#include "platform/ipc/endpoint.h"
#include "platform/ipc/frame.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/unix_socket.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* kNotifyPosition = "Quarrow:Torvek:Glance:NotifyPosition";

struct Served {
    std::string windowClass;
    bool takesPosition = false;
    ipc::Endpoint endpoint;
    std::vector<ipc::Message> handled;
};

// What a handler answers: tied to the message, so an answer out of order or for another message shows.
uint32_t answerFor(const ipc::Message& m) {
    return 1u + static_cast<uint32_t>(m.kind) * 7919u + static_cast<uint32_t>(m.bytes.size()) * 31u + m.data * 3u +
           m.lParam;
}

std::array<std::unique_ptr<Served>, 4>& endpoints() {
    static std::array<std::unique_ptr<Served>, 4> all = [] {
        torvek_fuzz::scratchFolder();  // the runtime folder lies in the scratch data root
        std::array<std::unique_ptr<Served>, 4> made;
        const char* classes[] = {"Torvek", "NavPilot", "ChartSetupCE", "Glance"};
        for (size_t i = 0; i < made.size(); ++i) {
            made[i] = std::make_unique<Served>();
            Served& s = *made[i];
            s.windowClass = classes[i];
            s.takesPosition = i == 3;
            if (!s.endpoint.open(s.windowClass, [&s](ipc::Message m) {
                    s.handled.push_back(m);
                    return answerFor(m);
                }))
                std::abort();
            if (s.takesPosition) s.endpoint.registerMessage(kNotifyPosition);
        }
        return made;
    }();
    return all;
}

// The frame's length field (little-endian).
uint32_t lengthField(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool sameMessage(const ipc::Message& a, const ipc::Message& b) {
    return a.kind == b.kind && a.data == b.data && a.lParam == b.lParam && a.bytes == b.bytes;
}

int connectTo(const std::string& windowClass) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    FUZZ_CHECK(torvek_testing::UnixAddress(ipc::Endpoint::socketFileFor(windowClass)).connect(fd) == 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Served& served = *endpoints()[data[0] % 4];
    const unsigned char* stream = data + 1;
    const size_t length = size - 1;

    // The frames read whole, up to the first that is bad or cut.
    std::vector<ipc::Message> frames;
    for (size_t at = 0;;) {
        ipc::Message message;
        size_t consumed = 0;
        const ipc::FrameStatus status = ipc::decodeFrame(stream + at, length - at, message, consumed);
        if (status != ipc::FrameStatus::Complete) {
            FUZZ_CHECK(status != ipc::FrameStatus::Incomplete || length - at < ipc::kLengthSize ||
                       length - at < ipc::kLengthSize + lengthField(stream + at));
            break;
        }
        FUZZ_CHECK(consumed > ipc::kLengthSize && consumed <= length - at);
        FUZZ_CHECK(ipc::encodeFrame(message) == std::string(reinterpret_cast<const char*>(stream + at), consumed));
        ipc::Message ignored;
        size_t ignoredSize = 0;
        FUZZ_CHECK(ipc::decodeFrame(stream + at, consumed - 1, ignored, ignoredSize) == ipc::FrameStatus::Incomplete);
        frames.push_back(std::move(message));
        at += consumed;
    }

    // The same bytes through the endpoint's socket, served until it closes the connection.
    served.handled.clear();
    const int fd = connectTo(served.windowClass);
    std::string answers;
    size_t sent = 0;
    bool closed = false;
    for (int round = 0; round < 400 && !closed; ++round) {
        if (sent < length) {
            const ssize_t n = ::send(fd, stream + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) sent += static_cast<size_t>(n);
            // The endpoint closed at a bad frame before taking the rest.
            else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) sent = length;
            if (sent == length) ::shutdown(fd, SHUT_WR);
        } else if (round == 0) {
            ::shutdown(fd, SHUT_WR);
        }
        served.endpoint.serveFor(5ms);
        for (;;) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                answers.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
            break;
        }
    }
    ::close(fd);
    FUZZ_CHECK(closed);

    std::vector<ipc::Message> wanted;
    std::string expected;
    for (const ipc::Message& m : frames) {
        const bool taken = m.kind != ipc::MessageKind::Registered || (served.takesPosition && m.bytes == kNotifyPosition);
        if (taken) wanted.push_back(m);
        expected += ipc::encodeAnswer(taken ? answerFor(m) : 0);
    }
    FUZZ_CHECK(served.handled.size() == wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i) FUZZ_CHECK(sameMessage(served.handled[i], wanted[i]));
    FUZZ_CHECK(answers == expected);
    return 0;
}
