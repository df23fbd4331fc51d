// The receiving core in one process: raw clients that send what a well-behaved sender never
// would, against an endpoint served with bounded waits.
#include "platform/ipc/endpoint.h"
#include "platform/ipc/frame.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/ipc/window_connection.h"
#include "testing/data_root.h"
#include "testing/unix_socket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Plays both ends of the socket in one thread: a RawClient writes bytes, then its outcome() serves
// the endpoint in short turns until an answer or the connection's end can be read. Nothing reaches
// a handler until a test serves, so the order of writes and serving turns decides what each test
// proves. Frames are put together by hand where they must be wrong and by encodeFrame where they
// must be right. The later tests go through WindowConnection, through a handler that serves its
// own endpoint again, and through broadcasts to registered names.
std::string le32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A client socket speaking raw bytes.
class RawClient {
public:
    explicit RawClient(const fs::path& socket) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Connecting succeeds as soon as the socket listens, before the endpoint has accepted
        // anything, so a test can connect and write first and serve afterwards.
        connected_ = torvek_testing::UnixAddress(socket).connect(fd_) == 0;
    }
    ~RawClient() { ::close(fd_); }
    bool connected() const { return connected_; }
    // The socket blocks and the same thread serves the other end, so the bytes must fit the
    // socket's buffer or the send would wait forever. MSG_NOSIGNAL turns a connection already
    // closed into a failed check instead of a SIGPIPE that ends the whole run.
    void write(const std::string& bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
    // Ends only the sending direction, so an answer can still be read afterwards.
    void endWriting() { ::shutdown(fd_, SHUT_WR); }
    // What the endpoint did, serving it until the client sees an answer or the end (bounded).
    // "closed", "answer", or "nothing" when neither came within the bound.
    std::string outcome(ipc::Endpoint& endpoint, std::chrono::milliseconds bound = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < deadline) {
            endpoint.serveFor(50ms);
            pollfd p{fd_, POLLIN, 0};
            // Looks without waiting, since all the waiting is done in serveFor. poll also reports
            // a hang-up or an error that was not asked for, so a connection closed by the endpoint
            // gets here too.
            if (::poll(&p, 1, 0) == 1) {
                char buf[ipc::kAnswerSize];
                const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_WAITALL);
                // Closing with our bytes unread reaches us as a reset.
                if (n == 0 || (n < 0 && errno == ECONNRESET)) return "closed";
                // Fewer bytes than a whole answer, or an error other than a reset, comes back as
                // "partial", which matches none of the results the tests expect.
                return n == ssize_t(sizeof buf) ? "answer" : "partial";
            }
        }
        return "nothing";
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

class EndpointCore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(endpoint.open("TestClass", [this](ipc::Message m) {
            // The message is stored before the answer is worked out, so the first one is answered
            // with 101.
            received.push_back(m);
            return 100 + static_cast<uint32_t>(received.size());
        })) << endpoint.error();
        socket = ipc::Endpoint::socketFileFor("TestClass");
    }
    ipc::Endpoint endpoint;
    std::vector<ipc::Message> received;
    fs::path socket;
};

TEST_F(EndpointCore, BadFramesAreRefusedAndTheNextClientIsServed) {
    // The length counts the kind byte and all that follows it. A length of 20 with 1 + 4 + 3 bytes
    // sent leaves 12 missing, which only the client's end can settle. Copy data needs at least 5,
    // the kind and four data bytes, so 3 is wrong whatever follows. Where endWriting is false the
    // endpoint has to refuse on the bytes alone.
    const struct {
        const char* what;
        std::string bytes;
        bool endWriting;  // the client ends its side after the bytes
    } cases[] = {
        {"above the cap", le32(ipc::kMaxBody + 1) + "\x02" + std::string(1000, 'x'), false},
        {"cut short by the client's end", le32(20) + "\x02" + le32(0) + "abc", true},
        {"length too short for copy data", le32(3) + "\x02" "abc", false},
        {"show with a body", le32(5) + "\x01" "abcd", false},
        {"unknown kind", le32(1) + "\x07", false},
        {"only half a length", std::string("\x05\x00", 2), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient bad(socket);
        ASSERT_TRUE(bad.connected());
        bad.write(c.bytes);
        if (c.endWriting) bad.endWriting();
        EXPECT_EQ(bad.outcome(endpoint), "closed");
        EXPECT_TRUE(received.empty());

        // Connects while the refused client still holds its own descriptor, to show that one bad
        // connection costs the endpoint nothing but that connection.
        RawClient good(socket);
        good.write(ipc::encodeFrame({ipc::MessageKind::Execute, 0, "[open(\"/x.dbm\")]"}));
        EXPECT_EQ(good.outcome(endpoint), "answer");
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].bytes, "[open(\"/x.dbm\")]");
        // The same endpoint serves all the cases, so the next round must start from an empty
        // record.
        received.clear();
    }
}

TEST_F(EndpointCore, AStalledClientDelaysNoOther) {
    RawClient stalled(socket);
    const std::string frame = ipc::encodeFrame({ipc::MessageKind::CopyData, 9, "tk://torvek/map/pos"});
    // Seven bytes are the four of the length, the kind and two of the four data bytes, so the cut
    // falls inside a number.
    stalled.write(frame.substr(0, 7));  // and nothing more for now
    RawClient other(socket);
    other.write(ipc::encodeFrame({ipc::MessageKind::ShowNormal, 0, {}}));
    EXPECT_EQ(other.outcome(endpoint), "answer");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].kind, ipc::MessageKind::ShowNormal);
    // The rest arrives later and completes the kept part.
    stalled.write(frame.substr(7));
    EXPECT_EQ(stalled.outcome(endpoint), "answer");
    ASSERT_EQ(received.size(), 2u);
    // The 9 was split between the two writes, so it comes out right only if the kept bytes and the
    // late ones are joined in order.
    EXPECT_EQ(received[1].data, 9u);
    EXPECT_EQ(received[1].bytes, "tk://torvek/map/pos");
}

TEST_F(EndpointCore, ClosingFromTheHandlerEndsServingAndRemovesTheSocket) {
    ipc::Endpoint closing;
    ASSERT_TRUE(closing.open("Closing", [&](ipc::Message) {
        // Runs while serveFor is still working on this very message, so the endpoint must cope
        // with losing its sockets in the middle of a turn.
        closing.close();
        return 1u;
    }));
    const fs::path file = ipc::Endpoint::socketFileFor("Closing");
    ASSERT_TRUE(fs::exists(file));
    RawClient client(file);
    client.write(ipc::encodeFrame({ipc::MessageKind::ShowNormal, 0, {}}));
    client.endWriting();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (closing.isOpen() && std::chrono::steady_clock::now() < deadline) closing.serveFor(50ms);
    EXPECT_FALSE(closing.isOpen());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(closing.pollFd(), -1);
}

TEST_F(EndpointCore, ASecondEndpointOfALiveClassIsRefusedAndLeavesTheFirstAlone) {
    ipc::Endpoint second;
    // An empty handler is no ground for refusal, as EndpointAbsent opens with one; what stands in
    // the way here is the live holder of the class.
    EXPECT_FALSE(second.open("TestClass", {}));
    // Closing an endpoint that never opened must not remove the socket file, which belongs to the
    // first. The client below connects through that path to prove it.
    second.close();
    RawClient client(socket);
    client.write(ipc::encodeFrame({ipc::MessageKind::ShowNormal, 0, {}}));
    EXPECT_EQ(client.outcome(endpoint), "answer");
}

TEST_F(EndpointCore, TheSenderRefusesAPayloadAboveTheCapBeforeSendingAnything) {
    ipc::WindowConnection window;
    ASSERT_EQ(window.connect("TestClass"), ipc::SendResult::Answered) << window.error();
    EXPECT_EQ(window.copyData(0, std::string(ipc::kMaxPayload + 1, 'x')), ipc::SendResult::TooLarge);
    EXPECT_EQ(window.execute(std::string(ipc::kMaxPayload + 1, 'x')), ipc::SendResult::TooLarge);
    // Gives any bytes that did go out the time to arrive; without these turns the empty record
    // would prove nothing.
    for (int i = 0; i < 5; ++i) endpoint.serveFor(10ms);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(window.showNormal(), ipc::SendResult::Closed);  // closed after the failure
}

TEST(EndpointAbsent, NoSocketOrADeadOneIsNoWindow) {
    ipc::WindowConnection window;
    EXPECT_EQ(window.connect("TestClass"), ipc::SendResult::NoWindow);
    {
        // A socket nobody listens on: bound, never listened.
        ASSERT_TRUE(ipc::RuntimeFolder::open());
        // Closing a bound Unix socket leaves its file in place, so connecting now finds a path
        // that refuses, where the first attempt found no path at all. Both must read as NoWindow.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(torvek_testing::UnixAddress(ipc::Endpoint::socketFileFor("TestClass")).bind(fd), 0);
        ::close(fd);
    }
    EXPECT_EQ(window.connect("TestClass"), ipc::SendResult::NoWindow);
    // The next holder replaces it.
    ipc::Endpoint endpoint;
    EXPECT_TRUE(endpoint.open("TestClass", {})) << endpoint.error();
    EXPECT_EQ(window.connect("TestClass"), ipc::SendResult::Answered);
}

}  // namespace

namespace {

// A handler that runs a nested loop (a modal dialog): other clients are served meanwhile, the
// client whose message runs is not, and its next frame waits for the answer to this one.
TEST(EndpointNested, AHandlerRunningANestedLoopLetsOnlyOtherClientsIn) {
    ipc::Endpoint endpoint;
    std::vector<std::string> order;
    // Held by pointer because the handler needs it, yet it can connect only after open has created
    // the socket.
    std::unique_ptr<RawClient> busy;
    ASSERT_TRUE(endpoint.open("TestClass", [&](ipc::Message m) {
        order.push_back(m.bytes);
        if (m.bytes == "outer") {
            // Its next frame arrives while this one is handled.
            busy->write(ipc::encodeFrame({ipc::MessageKind::CopyData, 0, "pipelined"}));
            // Serves again from inside the handler until a second message is recorded. Were the
            // pipelined frame let in too early, it would end this loop as well, and the order
            // checked at the end would show it.
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (order.size() < 2 && std::chrono::steady_clock::now() < deadline) endpoint.serveFor(50ms);
        }
        return static_cast<uint32_t>(order.size());
    }));
    const fs::path socket = ipc::Endpoint::socketFileFor("TestClass");
    busy = std::make_unique<RawClient>(socket);
    busy->write(ipc::encodeFrame({ipc::MessageKind::CopyData, 0, "outer"}));
    RawClient other(socket);
    // Written before the first serving turn, so "inner" is already waiting when the handler for
    // "outer" starts its own loop.
    other.write(ipc::encodeFrame({ipc::MessageKind::CopyData, 0, "inner"}));
    EXPECT_EQ(busy->outcome(endpoint), "answer");
    EXPECT_EQ(other.outcome(endpoint), "answer");
    // The pipelined frame becomes due only once "outer" has been answered, so it gets up to 20
    // further turns of 50 ms.
    for (int i = 0; i < 20 && order.size() < 3; ++i) endpoint.serveFor(50ms);
    EXPECT_EQ(order, (std::vector<std::string>{"outer", "inner", "pipelined"}));
}

}  // namespace

namespace {

// Serves the endpoint until its handler saw `count` messages or the bound passed.
void serveUntil(ipc::Endpoint& endpoint, const std::vector<ipc::Message>& seen, size_t count) {
    // Running out of time is not reported here; the callers check the count themselves.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (seen.size() < count && std::chrono::steady_clock::now() < deadline) endpoint.serveFor(20ms);
}

TEST(RegisteredMessages, ABroadcastReachesEveryEndpointThatRegisteredTheNameAndNoOther) {
    ipc::Endpoint first, other, third;
    std::vector<ipc::Message> firstSeen, otherSeen, thirdSeen;
    auto keep = [](std::vector<ipc::Message>& into) {
        // The handler keeps a reference to the vector, so the vector must live for as long as the
        // endpoint is served.
        return [&into](ipc::Message m) -> uint32_t {
            into.push_back(std::move(m));
            return 1;
        };
    };
    ASSERT_TRUE(first.open("First", keep(firstSeen))) << first.error();
    ASSERT_TRUE(other.open("Other", keep(otherSeen))) << other.error();
    ASSERT_TRUE(third.open("Third", keep(thirdSeen))) << third.error();
    first.registerMessage("WM_QRC_MAPCTRL_REFRESH");
    third.registerMessage("WM_QRC_MAPCTRL_REFRESH");
    third.registerMessage("Quarrow:Torvek:Glance:NotifyPosition");
    other.registerMessage("Quarrow:Torvek:Glance:NotifyPosition");

    // The sender does not wait for any handler: nothing is served while it posts.
    EXPECT_EQ(ipc::broadcastRegistered("WM_QRC_MAPCTRL_REFRESH", 0, 0), 3u);
    // The count is 3 although only two endpoints registered the name: it tells how many were
    // reached, and the choice by name falls on the receiving side.
    EXPECT_EQ(ipc::broadcastRegistered("Quarrow:Torvek:Glance:NotifyPosition", 0x1DF5E76u, 0x8B3A6C0u), 3u);
    serveUntil(first, firstSeen, 1);
    serveUntil(third, thirdSeen, 2);
    serveUntil(other, otherSeen, 1);
    // serveUntil stops at the expected count, so a surplus message could still be waiting; one
    // more turn each brings it into the sizes checked below.
    for (auto* e : {&first, &other, &third}) e->serveFor(50ms);  // nothing more may come

    ASSERT_EQ(firstSeen.size(), 1u);
    EXPECT_EQ(firstSeen[0].kind, ipc::MessageKind::Registered);
    EXPECT_EQ(firstSeen[0].bytes, "WM_QRC_MAPCTRL_REFRESH");
    EXPECT_EQ(firstSeen[0].data, 0u);
    EXPECT_EQ(firstSeen[0].lParam, 0u);
    ASSERT_EQ(thirdSeen.size(), 2u);
    // Index 1 also checks the order: the refresh was posted first and must be handled first.
    EXPECT_EQ(thirdSeen[1].bytes, "Quarrow:Torvek:Glance:NotifyPosition");
    EXPECT_EQ(thirdSeen[1].data, 0x1DF5E76u);
    EXPECT_EQ(thirdSeen[1].lParam, 0x8B3A6C0u);
    ASSERT_EQ(otherSeen.size(), 1u);
    EXPECT_EQ(otherSeen[0].bytes, "Quarrow:Torvek:Glance:NotifyPosition");
}

TEST(RegisteredMessages, AnEndpointThatDoesNotAnswerIsSkipped) {
    ipc::Endpoint live;
    std::vector<ipc::Message> seen;
    ASSERT_TRUE(live.open("Live", [&](ipc::Message m) -> uint32_t {
        seen.push_back(std::move(m));
        return 1;
    })) << live.error();
    live.registerMessage("WM_QRC_MAPCTRL_REFRESH");
    // The socket of an instance that died: a file nobody listens on.
    {
        ipc::Endpoint dead;
        ASSERT_TRUE(dead.open("Dead", [](ipc::Message) -> uint32_t { return 0; }));
        const fs::path socket = ipc::Endpoint::socketFileFor("Dead");
        const fs::path kept = socket.string() + ".kept";
        // The second name keeps the socket's file alive when close removes the first. Renaming it
        // back leaves a path that exists but has no listener, as after a crash.
        fs::create_hard_link(socket, kept);
        dead.close();
        fs::rename(kept, socket);
    }
    // The dead socket is neither counted nor allowed to stop the broadcast from reaching the live
    // one.
    EXPECT_EQ(ipc::broadcastRegistered("WM_QRC_MAPCTRL_REFRESH", 0, 0), 1u);
    serveUntil(live, seen, 1);
    EXPECT_EQ(seen.size(), 1u);
}

TEST(RegisteredMessages, ANameTooLongOrEmptyIsNotSent) {
    ipc::Message m;
    m.kind = ipc::MessageKind::Registered;
    m.bytes = std::string(ipc::kMaxMessageName + 1, 'x');
    EXPECT_TRUE(ipc::encodeFrame(m).empty());
    m.bytes.clear();
    EXPECT_TRUE(ipc::encodeFrame(m).empty());
    // Exactly at the limit the name must still pass, which pins the bound from both sides.
    m.bytes = std::string(ipc::kMaxMessageName, 'x');
    m.data = 7;
    m.lParam = 9;
    const std::string frame = ipc::encodeFrame(m);
    ipc::Message back;
    size_t consumed = 0;
    ASSERT_EQ(ipc::decodeFrame(reinterpret_cast<const unsigned char*>(frame.data()), frame.size(), back, consumed),
              ipc::FrameStatus::Complete);
    EXPECT_EQ(consumed, frame.size());
    EXPECT_EQ(back.bytes, m.bytes);
    EXPECT_EQ(back.data, 7u);
    EXPECT_EQ(back.lParam, 9u);
}

}  // namespace
