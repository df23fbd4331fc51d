// A second start and the running instance as two processes: the running side is the ipc_peer
// program (testing/ipc_peer/), the second start is this test or another ipc_peer. Every wait
// is bounded and ends as soon as the line or the answer it waits for arrives.
#include "platform/ipc/endpoint.h"
#include "platform/ipc/frame.h"
#include "platform/ipc/named_lock.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/ipc/window_connection.h"
#include "testing/data_root.h"
#include "testing/program/program_run.h"
#include "testing/scoped_env.h"
#include "testing/unix_socket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using torvek_testing::ProgramRun;

namespace {

constexpr const char* kLock = "Quarrow Corporation:Torvek:5.0:TestClass";

fs::path home() { return std::getenv("TORVEK_HOME"); }

ProgramRun::Options peer(std::vector<std::string> arguments) {
    ProgramRun::Options o;
    o.program = "ipc_peer";
    o.arguments = std::move(arguments);
    o.environment = {{"TORVEK_HOME", home().string()}};
    return o;
}

ProgramRun::Options first(const fs::path& log, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"first", "--lock", kLock, "--log", log.string()};
    args.insert(args.end(), more.begin(), more.end());
    return peer(args);
}

std::string logOf(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string hex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

// Waits (bounded) for the child's end; its exit code, or -1.
int exitCodeOf(ProgramRun& run) {
    run.waitFor("(the end)");
    return run.exitCode().value_or(-1);
}

TEST(Handover, TheSecondStartDeliversEveryMessageInOrderWithItsExactBytes) {
    const fs::path log = home() / "received.log";
    ProgramRun running(first(log));
    ASSERT_TRUE(running.start()) << running.error();
    ASSERT_TRUE(running.waitFor("ready")) << running.error();

    // The second start.
    ipc::NamedLock lock;
    ASSERT_FALSE(lock.acquire(kLock));
    ipc::WindowConnection window;
    ASSERT_EQ(window.connect("TestClass"), ipc::SendResult::Answered) << window.error();
    const std::vector<std::pair<uint32_t, std::string>> copies = {
        {0, ""},
        {0, std::string("tk:a\0b", 6)},
        {0x12345678, std::string(ipc::kMaxPayload, 'z')},
        {0, "tk://torvek/map/pos?longitude=139.45.0&latitude=35.40.0&name=東京駅"},
    };
    const std::string command = "[open(\"/home/u/地図 1.dbm\")]";
    uint32_t answer = 0;
    std::vector<uint32_t> answers;
    ASSERT_EQ(window.showNormal(&answer), ipc::SendResult::Answered) << window.error();
    answers.push_back(answer);
    for (const auto& [data, bytes] : copies) {
        ASSERT_EQ(window.copyData(data, bytes, &answer), ipc::SendResult::Answered) << window.error();
        answers.push_back(answer);
    }
    ASSERT_EQ(window.execute(command, &answer), ipc::SendResult::Answered) << window.error();
    answers.push_back(answer);

    // Each was handled before its answer came back, so the record is complete now.
    std::string expected = "show\n";
    char data[16];
    for (const auto& [d, bytes] : copies) {
        std::snprintf(data, sizeof data, "%08x", d);
        expected += "copydata " + std::string(data) + " " + hex(bytes) + "\n";
    }
    expected += "execute " + hex(command) + "\n";
    EXPECT_EQ(logOf(log), expected);
    for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], 0xA5000001u + i);
}

TEST(Handover, AfterTheFirstIsKilledTheNextStartReplacesItsSocketAndIsReached) {
    const fs::path log = home() / "first.log";
    ProgramRun crashed(first(log));
    ASSERT_TRUE(crashed.start()) << crashed.error();
    ASSERT_TRUE(crashed.waitFor("ready")) << crashed.error();
    ::kill(crashed.pid(), SIGKILL);
    crashed.end();
    const fs::path socket = ipc::Endpoint::socketFileFor("TestClass");
    ASSERT_TRUE(fs::exists(fs::symlink_status(socket)));  // left behind
    ipc::WindowConnection window;
    EXPECT_EQ(window.connect("TestClass"), ipc::SendResult::NoWindow);

    const fs::path log2 = home() / "next.log";
    ProgramRun next(first(log2));
    ASSERT_TRUE(next.start()) << next.error();
    ASSERT_TRUE(next.waitFor("ready")) << next.error();  // took the abandoned lock and the socket

    ProgramRun second(peer({"second", "--lock", kLock, "tk:one", "--execute=[open(\"/a.dbm\")]"}));
    ASSERT_TRUE(second.start()) << second.error();
    ASSERT_TRUE(second.waitFor("done")) << second.error();
    EXPECT_EQ(exitCodeOf(second), 0);
    EXPECT_EQ(logOf(log2), "show\ncopydata 00000000 " + hex("tk:one") + "\nexecute " + hex("[open(\"/a.dbm\")]") + "\n");
    EXPECT_EQ(logOf(log), "");
}

// A registered message posted by one program reaches another that registered its name.
TEST(Handover, ABroadcastReachesARegisteredProgram) {
    const fs::path log = home() / "registered.log";
    ProgramRun running(first(log, {"--register", "WM_QRC_MAPCTRL_REFRESH"}));
    ASSERT_TRUE(running.start()) << running.error();
    ASSERT_TRUE(running.waitFor("ready")) << running.error();
    EXPECT_GE(ipc::broadcastRegistered("Quarrow:Torvek:Glance:NotifyPosition", 1, 2), 1u);
    EXPECT_GE(ipc::broadcastRegistered("WM_QRC_MAPCTRL_REFRESH", 0, 0), 1u);
    // The sender does not wait for the handler: the record is awaited here (bounded).
    const std::string expected = "registered WM_QRC_MAPCTRL_REFRESH 00000000 00000000\n";
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (logOf(log) != expected && std::chrono::steady_clock::now() < deadline)
        running.waitForPrefix("(no such line)", 0, 20ms);
    EXPECT_EQ(logOf(log), expected);
}

TEST(Handover, ASecondStartBeforeTheFirstHasAnEndpointSendsNothing) {
    const fs::path log = home() / "received.log";
    ProgramRun running(first(log, {"--no-endpoint"}));
    ASSERT_TRUE(running.start()) << running.error();
    ASSERT_TRUE(running.waitFor("ready-without-endpoint")) << running.error();

    ProgramRun second(peer({"second", "--lock", kLock, "tk:one"}));
    ASSERT_TRUE(second.start()) << second.error();
    EXPECT_TRUE(second.waitFor("no-window")) << second.error();
    EXPECT_EQ(exitCodeOf(second), 3);
    EXPECT_EQ(second.line("answer 00000000"), nullptr);
    EXPECT_EQ(logOf(log), "");

    // And a start that finds nobody holding the lock is the first itself.
    running.end();
    ProgramRun alone(peer({"second", "--lock", kLock}));
    ASSERT_TRUE(alone.start()) << alone.error();
    EXPECT_TRUE(alone.waitFor("first")) << alone.error();
}

TEST(Handover, ASenderPastItsTimeOutGivesUpAndTheReceiverServesTheNextClient) {
    const fs::path log = home() / "received.log";
    const fs::path fifo = home() / "release";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ProgramRun running(first(log, {"--hold-on", "hold", "--release", fifo.string()}));
    ASSERT_TRUE(running.start()) << running.error();
    ASSERT_TRUE(running.waitFor("ready")) << running.error();

    ipc::WindowConnection window;
    ASSERT_EQ(window.connect("TestClass"), ipc::SendResult::Answered);
    EXPECT_EQ(window.copyData(0, "hold", nullptr, 300ms), ipc::SendResult::TimedOut);
    EXPECT_FALSE(window.connected());
    ASSERT_TRUE(running.waitFor("holding")) << running.error();

    // Let the handler return: its answer goes to a sender that has gone.
    const int release = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(release, 0);
    ASSERT_EQ(::write(release, "x", 1), 1);
    ::close(release);

    ipc::WindowConnection later;
    ASSERT_EQ(later.connect("TestClass"), ipc::SendResult::Answered);
    uint32_t answer = 0;
    EXPECT_EQ(later.copyData(0, "after", &answer), ipc::SendResult::Answered) << later.error();
    EXPECT_EQ(answer, 0xA5000002u);
    EXPECT_EQ(logOf(log), "copydata 00000000 " + hex("hold") + "\ncopydata 00000000 " + hex("after") + "\n");
}

TEST(Handover, ADeepDataRootStillReachesTheEndpoint) {
    const fs::path deep = home() / std::string(90, 'd') / std::string(90, 'e');
    fs::create_directories(deep);
    torvek_testing::ScopedEnv env("TORVEK_HOME", deep.string());
    const fs::path log = deep / "received.log";
    ProgramRun running(first(log));
    ASSERT_TRUE(running.start()) << running.error();
    ASSERT_TRUE(running.waitFor("ready")) << running.error();
    const fs::path socket = ipc::Endpoint::socketFileFor("TestClass");
    EXPECT_GT(socket.string().size(), sizeof(sockaddr_un::sun_path));
    EXPECT_TRUE(fs::exists(fs::symlink_status(socket)));

    ipc::WindowConnection window;
    ASSERT_EQ(window.connect("TestClass"), ipc::SendResult::Answered) << window.error();
    EXPECT_EQ(window.copyData(0, "tk:deep"), ipc::SendResult::Answered) << window.error();
    EXPECT_EQ(logOf(log), "copydata 00000000 " + hex("tk:deep") + "\n");
}

// What a child running as an unprivileged user achieved: 0 when every way in was refused.
int asOtherUser(const fs::path& socket, bool openFolder) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 10;
    if (openFolder) ipc::openRuntimeFolderToOthersForTests();
    // Through the library: refused, by the folder or by the receiver's user.
    ipc::WindowConnection window;
    if (window.connect("TestClass") == ipc::SendResult::Answered) return 11;
    // Raw bytes straight to the socket.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (torvek_testing::UnixAddress(socket).connect(fd) != 0) return openFolder ? 12 : 0;
    if (!openFolder) return 13;  // the folder's mode should have kept us out
    const std::string frame = ipc::encodeFrame({ipc::MessageKind::CopyData, 0, "tk:intruder"});
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != ssize_t(frame.size())) return 0;  // cut off already
    char answer[4];
    // The receiver closes without an answer (a reset when our frame was left unread); the
    // connection's end bounds this read.
    const ssize_t n = ::recv(fd, answer, sizeof answer, MSG_WAITALL);
    return n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 14;
}

TEST(Handover, APeerOfAnotherUserCannotDeliverAMessage) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    // The data root is the owner's alone; open it so that only the runtime folder decides.
    ::chmod(home().c_str(), 0755);
    for (const bool openFolder : {false, true}) {
        SCOPED_TRACE(openFolder ? "folder opened to others" : "folder 0700");
        const fs::path log = home() / (openFolder ? "open.log" : "closed.log");
        std::vector<std::string> more;
        if (openFolder) more.push_back("--open-to-others");
        ProgramRun running(first(log, more));
        ASSERT_TRUE(running.start()) << running.error();
        ASSERT_TRUE(running.waitFor("ready")) << running.error();
        if (openFolder) {
            struct stat st {};
            ASSERT_EQ(::stat(ipc::Endpoint::socketFileFor("TestClass").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0777u);
        }
        const fs::path socket = ipc::Endpoint::socketFileFor("TestClass");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) ::_exit(asOtherUser(socket, openFolder));
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(logOf(log), "");
        running.end();
        fs::remove_all(home() / "run");
    }
}

}  // namespace
