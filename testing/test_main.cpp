// The main of every test executable: a fresh data root around each test.
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ---- programs a test left running
// A program of the build still running at a test's end, on a home in that test's root, is one the
// test started, by ProgramRun or otherwise (a script's request, a second start, a program that
// started another). Left running, it outlives its home: it writes its settings into the removed
// root (which makes it again) or waits on a box nobody sees. The harness ends it and fails the test.

// How long a program that is already ending at the test's end gets to finish by itself.
constexpr auto kEndingGrace = std::chrono::seconds(5);
// How long a killed program gets to leave the process list.
constexpr auto kKillGrace = std::chrono::seconds(10);

fs::path programDir() {
    if (const char* dir = std::getenv("TORVEK_PROGRAM_DIR"); dir && *dir) return dir;
    return TORVEK_PROGRAM_DIR;
}

// Ended, whether reaped or not: a zombie has ended all the same.
bool ended(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t name = line.rfind(')');
    return name == std::string::npos || line.size() < name + 3 || line[name + 2] == 'Z' || line[name + 2] == 'X';
}

// A program started a moment ago may have its new image but not yet its environment (the kernel
// lets the starter go on before the new image's stack is laid out): read again until it has one,
// for a while.
std::string environmentBlockOf(int pid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
        std::string all(std::istreambuf_iterator<char>(in), {});
        if (!all.empty() || ended(pid) || std::chrono::steady_clock::now() >= until) return all;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<std::string> environmentOf(int pid, const std::string& name) {
    const std::string all = environmentBlockOf(pid);
    const std::string prefix = name + "=";
    for (size_t at = 0; at < all.size();) {
        const size_t end = all.find('\0', at);
        const std::string entry = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (entry.starts_with(prefix)) return entry.substr(prefix.size());
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return std::nullopt;
}

bool within(const fs::path& path, const fs::path& root) {
    const std::string p = path.lexically_normal().string(), r = root.lexically_normal().string();
    return p == r || (p.starts_with(r) && (r.ends_with("/") || p[r.size()] == '/'));
}

struct LeftRunning {
    int pid = 0;
    std::string program;
    std::string home;
};

std::vector<LeftRunning> programsRunningIn(const fs::path& root) {
    std::vector<LeftRunning> found;
    if (root.empty()) return found;
    const fs::path programs = programDir();
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const int pid = std::stoi(name);
        if (pid == ::getpid()) continue;
        std::error_code unreadable;
        std::string exe = fs::read_symlink(entry.path() / "exe", unreadable).string();
        if (unreadable) continue;  // ended meanwhile, or not ours to read
        if (const std::string rebuilt = " (deleted)"; exe.ends_with(rebuilt)) exe.erase(exe.size() - rebuilt.size());
        if (fs::path(exe).parent_path() != programs) continue;
        const std::optional<std::string> home = environmentOf(pid, "TORVEK_HOME");
        if (!home || !within(*home, root) || ended(pid)) continue;
        found.push_back({pid, fs::path(exe).filename().string(), *home});
    }
    return found;
}

// Waits until every process of `left` has ended or `bound` has passed; reaps the test's own
// children among them. Answers those still running.
std::vector<LeftRunning> untilEnded(std::vector<LeftRunning> left, std::chrono::steady_clock::duration bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        std::vector<LeftRunning> running;
        for (const LeftRunning& l : left) {
            if (ended(l.pid)) {
                ::waitpid(l.pid, nullptr, WNOHANG);
                continue;
            }
            running.push_back(l);
        }
        left = std::move(running);
        if (left.empty() || std::chrono::steady_clock::now() >= until) return left;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// At the test's end, before its root goes: every program still running on a home in it fails the
// test and is ended.
void endProgramsLeftRunning(const fs::path& root) {
    std::vector<LeftRunning> left = untilEnded(programsRunningIn(root), kEndingGrace);
    for (const LeftRunning& l : left) {
        ADD_FAILURE() << "The test left " << l.program << " running (process " << l.pid << ", home " << l.home
                      << "); the test harness ended it.";
        ::kill(l.pid, SIGKILL);
    }
    for (const LeftRunning& l : untilEnded(std::move(left), kKillGrace))
        ADD_FAILURE() << l.program << " (process " << l.pid << ") did not end when it was killed.";
}

class DataRootListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { torvek_testing::beginRoot(); }
    void OnTestEnd(const ::testing::TestInfo&) override {
        endProgramsLeftRunning(torvek_testing::dataRoot());
        torvek_testing::endRoot();
    }
};

// A test that can create classes by name gets, through $TORVEK_TEST_SERVERS, the list of the build's
// servers ("<target>\t<file>" a line). One not built would fail its cases one by one, or leave one
// waiting on a class that never loads: name the missing ones and run nothing.
bool serversBuilt() {
    const char* listed = std::getenv("TORVEK_TEST_SERVERS");
    if (!listed || !std::filesystem::exists(listed)) return true;
    std::ifstream in(listed);
    std::string line;
    bool all = true;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string file = line.substr(tab + 1);
        if (!std::filesystem::exists(file)) {
            std::cerr << "The server " << line.substr(0, tab) << " this test loads is not built (" << file
                      << "): build the test's target, which builds it.\n";
            all = false;
        }
    }
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!serversBuilt()) return 1;
    ::testing::UnitTest::GetInstance()->listeners().Append(new DataRootListener);
    return RUN_ALL_TESTS();
}
