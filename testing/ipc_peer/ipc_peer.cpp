// Plays either side of a single-instance hand-over for two-process tests.
//
//   ipc_peer first --lock NAME [--class CLASS] [--log FILE] [--no-endpoint]
//                  [--hold-on TEXT --release FIFO] [--open-to-others] [--register MESSAGE]...
//     Takes the lock NAME, opens the endpoint of CLASS (default "TestClass") unless told not to,
//     and serves it from a Qt event loop until it is ended. Every message is appended to FILE,
//     one line each, before it is answered:
//       show
//       copydata <dwData in hex> <bytes in hex>
//       execute <bytes in hex>
//       registered <name> <wParam in hex> <lParam in hex>   (only of the names given by --register)
//     The answer to the n-th message is 0xA5000000 + n. A copy-data message whose bytes are TEXT
//     is held unanswered until a byte arrives on FIFO (at most a minute).
//   ipc_peer second --lock NAME [--class CLASS] [--timeout-ms N] [ARG | --execute=TEXT]...
//     Takes the lock or, finding it held, connects to CLASS's endpoint (ipc::acquireOrFind);
//     then sends "show", then each ARG as copy data
//     (dwData 0) and each --execute=TEXT as an execute message, in order, each after the answer
//     to the one before.
//   ipc_peer broadcast NAME WPARAM LPARAM
//     Posts the registered message NAME to every endpoint of the user (ipc::broadcastRegistered),
//     reports "broadcast <count>" and ends.
//
// Report lines (to the pipe or file in $TORVEK_TEST_REPORT, also printed): "locked", "ready"
// (the endpoint is open), "ready-without-endpoint", "lock-held-elsewhere", "endpoint-failed",
// "holding", "first" (the second side got the lock: nobody runs), "no-window",
// "answer <hex>" per answer, "error <result>", "done".
// Exit codes: 0 done, 1 bad arguments, 2 first, 3 no window / lock held elsewhere, 4 an error.
#include "platform/ipc/endpoint.h"
#include "platform/ipc/named_lock.h"
#include "platform/ipc/qt/endpoint_notifier.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/ipc/single_instance.h"
#include "platform/ipc/window_connection.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    std::string role;
    std::string lock;
    std::string windowClass = "TestClass";
    std::string log;
    bool noEndpoint = false;
    bool openToOthers = false;
    std::string holdOn;
    std::string release;
    std::chrono::milliseconds timeout = ipc::WindowConnection::kDefaultTimeout;
    std::vector<std::string> registered;
    std::vector<std::string> rest;
};

void report(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    const char* target = std::getenv("TORVEK_TEST_REPORT");
    if (!target || !*target) return;
    const int fd = ::open(target, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;
    const std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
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

std::string hex32(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

void appendLog(const std::string& file, const std::string& line) {
    if (file.empty()) return;
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

// Blocks until a byte arrives on the fifo (opened read-write, so it never waits for a writer).
void holdUntilReleased(const std::string& fifo) {
    const int fd = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    report("holding");
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 60000) > 0) {
        char byte;
        (void)!::read(fd, &byte, 1);
    }
    ::close(fd);
}

int runFirst(const Options& o, int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (o.openToOthers) ipc::openRuntimeFolderToOthersForTests();
    ipc::NamedLock lock;
    if (!lock.acquire(o.lock)) {
        report("lock-held-elsewhere");
        return 3;
    }
    report("locked");
    if (o.noEndpoint) {
        report("ready-without-endpoint");
        return app.exec();
    }
    uint32_t count = 0;
    ipc::Endpoint endpoint;
    const bool opened = endpoint.open(o.windowClass, [&](ipc::Message m) -> uint32_t {
        ++count;
        switch (m.kind) {
        case ipc::MessageKind::ShowNormal: appendLog(o.log, "show"); break;
        case ipc::MessageKind::CopyData: appendLog(o.log, "copydata " + hex32(m.data) + " " + hex(m.bytes)); break;
        case ipc::MessageKind::Execute: appendLog(o.log, "execute " + hex(m.bytes)); break;
        case ipc::MessageKind::Registered:
            appendLog(o.log, "registered " + m.bytes + " " + hex32(m.data) + " " + hex32(m.lParam));
            break;
        }
        if (m.kind == ipc::MessageKind::CopyData && !o.holdOn.empty() && m.bytes == o.holdOn)
            holdUntilReleased(o.release);
        return 0xA5000000u + count;
    });
    for (const std::string& name : o.registered) endpoint.registerMessage(name);
    if (!opened) {
        report("endpoint-failed");
        std::fprintf(stderr, "%s\n", endpoint.error().c_str());
        return 4;
    }
    ipc::EndpointNotifier notifier(endpoint);
    report("ready");
    return app.exec();
}

int runSecond(const Options& o) {
    ipc::NamedLock lock;
    ipc::WindowConnection window;
    switch (ipc::acquireOrFind(lock, o.lock, o.windowClass, window, o.timeout)) {
    case ipc::StartRole::First: report("first"); return 2;
    case ipc::StartRole::SecondWithoutWindow:
        report("no-window");
        std::fprintf(stderr, "%s\n", window.error().c_str());
        return 3;
    case ipc::StartRole::Second: break;
    }
    auto check = [&](ipc::SendResult result, uint32_t answer) {
        if (result == ipc::SendResult::Answered) {
            report("answer " + hex32(answer));
            return true;
        }
        report(std::string("error ") + ipc::sendResultName(result));
        std::fprintf(stderr, "%s\n", window.error().c_str());
        return false;
    };
    uint32_t answer = 0;
    if (!check(window.showNormal(&answer, o.timeout), answer)) return 4;
    static constexpr std::string_view kExecute = "--execute=";
    for (const std::string& arg : o.rest) {
        const ipc::SendResult r = arg.starts_with(kExecute)
                                      ? window.execute(std::string_view(arg).substr(kExecute.size()), &answer, o.timeout)
                                      : window.copyData(0, arg, &answer, o.timeout);
        if (!check(r, answer)) return 4;
    }
    report("done");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (argc < 2) return 1;
    o.role = argv[1];
    if (o.role == "broadcast") {
        if (argc != 5) return 1;
        const size_t n = ipc::broadcastRegistered(argv[2], static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0)),
                                                  static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0)));
        report("broadcast " + std::to_string(n));
        return 0;
    }
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--lock") o.lock = value();
        else if (a == "--class") o.windowClass = value();
        else if (a == "--log") o.log = value();
        else if (a == "--no-endpoint") o.noEndpoint = true;
        else if (a == "--open-to-others") o.openToOthers = true;
        else if (a == "--hold-on") o.holdOn = value();
        else if (a == "--release") o.release = value();
        else if (a == "--register") o.registered.push_back(value());
        else if (a == "--timeout-ms") o.timeout = std::chrono::milliseconds(std::atoi(value().c_str()));
        else o.rest.push_back(a);
    }
    if (o.lock.empty()) return 1;
    if (o.role == "first") return runFirst(o, argc, argv);
    if (o.role == "second") return runSecond(o);
    return 1;
}
