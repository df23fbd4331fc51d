// The registry store shared between processes and threads, and a writer that dies mid-write.
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace registry;
namespace fs = std::filesystem;

namespace {

// Runs fn in a forked child; the child's exit code is fn's result (0 = all well).
pid_t spawn(const std::function<int()>& fn) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 1;
        try {
            code = fn();
        } catch (...) {
            code = 99;
        }
        ::_exit(code);
    }
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
    return -1;
}

std::string readStoreFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string numbered(char who, int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%04d", who, i);
    return buf;
}

std::string readText(const char* valueName) {
    Key k;
    std::string text;
    if (openKey(HKEY_CURRENT_USER, "Software\\Shared", KEY_READ, k) != ERROR_SUCCESS) return "<no key>";
    if (k.getString(valueName, text) != ERROR_SUCCESS) return "<no value>";
    return text;
}

Status writeText(const char* valueName, const std::string& text) {
    Key k;
    if (Status s = createKey(HKEY_CURRENT_USER, "Software\\Shared", KEY_ALL_ACCESS, k)) return s;
    return k.setString(valueName, text);
}

}  // namespace

// Two processes take turns writing one value with texts of the same length (so the file keeps its
// size, and its inode number may come back): each must read exactly what the other just wrote.
TEST(RegistryProcesses, EachWriteIsSeenByTheNextReadInAnotherProcess) {
    ASSERT_EQ(writeText("Turn", numbered('p', 0)), ERROR_SUCCESS);
    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    constexpr int kRounds = 100;
    std::signal(SIGPIPE, SIG_IGN);
    const pid_t child = spawn([&] {
        ::close(toChild[1]);
        ::close(toParent[0]);
        char c;
        for (int i = 1; i <= kRounds; ++i) {
            if (::read(toChild[0], &c, 1) != 1) return 2;
            if (readText("Turn") != numbered('p', i)) return 3;
            if (writeText("Turn", numbered('c', i)) != ERROR_SUCCESS) return 4;
            if (::write(toParent[1], "x", 1) != 1) return 5;
        }
        return 0;
    });
    // Only the child keeps its ends, so a child that stops closes the pipe instead of hanging us.
    ::close(toChild[0]);
    ::close(toParent[1]);
    char c;
    int round = 1;
    for (; round <= kRounds; ++round) {
        if (writeText("Turn", numbered('p', round)) != ERROR_SUCCESS) break;
        if (::write(toChild[1], "x", 1) != 1 || ::read(toParent[0], &c, 1) != 1) break;
        if (readText("Turn") != numbered('c', round)) break;
    }
    ::close(toChild[1]);
    ::close(toParent[0]);
    EXPECT_EQ(waitFor(child), 0);
    EXPECT_EQ(round, kRounds + 1) << "stopped in round " << round;
}

// Writers in several processes at once lose nothing: distinct values all arrive, and a counter
// raised by read-modify-write in a transaction counts every raise.
TEST(RegistryProcesses, ConcurrentWritersLoseNoValue) {
    constexpr int kWriters = 4;
    constexpr int kEach = 40;
    {
        Key k;
        ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, "Software\\Race", KEY_ALL_ACCESS, k), ERROR_SUCCESS);
        ASSERT_EQ(k.setDword("Counter", 0), ERROR_SUCCESS);
    }
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        children.push_back(spawn([w] {
            Key k;
            if (openKey(HKEY_LOCAL_MACHINE, "Software\\Race", KEY_ALL_ACCESS, k) != ERROR_SUCCESS) return 2;
            for (int i = 0; i < kEach; ++i) {
                if (k.setDword("w" + std::to_string(w) + "-" + std::to_string(i), static_cast<uint32_t>(i)))
                    return 3;
                const Status s = transact(HKEY_LOCAL_MACHINE, [&] {
                    uint32_t n = 0;
                    if (Status st = k.getDword("Counter", n)) return st;
                    return k.setDword("Counter", n + 1);
                });
                if (s != ERROR_SUCCESS) return 4;
            }
            return 0;
        }));
    }
    for (pid_t pid : children) EXPECT_EQ(waitFor(pid), 0);

    Key k;
    ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, "Software\\Race", KEY_READ, k), ERROR_SUCCESS);
    uint32_t counter = 0;
    ASSERT_EQ(k.getDword("Counter", counter), ERROR_SUCCESS);
    EXPECT_EQ(counter, uint32_t(kWriters * kEach));
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kEach; ++i) {
            uint32_t v = 999;
            EXPECT_EQ(k.getDword("w" + std::to_string(w) + "-" + std::to_string(i), v), ERROR_SUCCESS);
            EXPECT_EQ(v, uint32_t(i));
        }
    }
    std::string detail;
    EXPECT_EQ(verifyStore(HKEY_LOCAL_MACHINE, &detail), ERROR_SUCCESS) << detail;
}

// Threads of one process write and read at once; every write arrives and readers never fail.
TEST(RegistryProcesses, ConcurrentThreadsShareTheStore) {
    constexpr int kThreads = 6;
    constexpr int kEach = 50;
    Key root;
    ASSERT_EQ(createKey(HKEY_CURRENT_USER, "Software\\Threads", KEY_ALL_ACCESS, root), ERROR_SUCCESS);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            Key k;
            if (createKey(HKEY_CURRENT_USER, "Software\\Threads\\T" + std::to_string(t), KEY_ALL_ACCESS, k))
                ++failures;
            for (int i = 0; i < kEach; ++i) {
                if (k.setDword("v" + std::to_string(i), static_cast<uint32_t>(t * 1000 + i))) ++failures;
                std::vector<std::string> names;
                if (k.valueNames(names) != ERROR_SUCCESS || names.size() != size_t(i + 1)) ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        Key k;
        ASSERT_EQ(openKey(root, "T" + std::to_string(t), KEY_READ, k), ERROR_SUCCESS);
        uint32_t values = 0;
        ASSERT_EQ(k.queryInfo(nullptr, &values), ERROR_SUCCESS);
        EXPECT_EQ(values, uint32_t(kEach));
    }
}

// A writer that stops after writing its temporary file and before renaming it leaves the store as
// it was; the next writer carries on.
TEST(RegistryProcesses, WriterStoppedBeforeRenameLeavesPreviousFile) {
    ASSERT_EQ(writeText("Value", "before"), ERROR_SUCCESS);
    const std::string previous = readStoreFile(storePath(HKEY_CURRENT_USER));

    const pid_t child = spawn([] {
        setAbortBeforeRename(true);
        writeText("Value", "after");
        return 0;  // not reached: the write aborts the process
    });
    EXPECT_EQ(waitFor(child), 1000 + SIGABRT);

    // The abort happened at the right moment: the new content was complete in the temporary file.
    fs::path temp = storePath(HKEY_CURRENT_USER);
    temp += ".tmp";
    EXPECT_NE(readStoreFile(temp).find("\"Value\"=sz:\"after\""), std::string::npos);

    EXPECT_EQ(readStoreFile(storePath(HKEY_CURRENT_USER)), previous);
    std::string detail;
    EXPECT_EQ(verifyStore(HKEY_CURRENT_USER, &detail), ERROR_SUCCESS) << detail;
    EXPECT_EQ(readText("Value"), "before");

    ASSERT_EQ(writeText("Value", "again"), ERROR_SUCCESS);  // the dead writer's lock is gone
    ASSERT_EQ(verifyStore(HKEY_CURRENT_USER, &detail), ERROR_SUCCESS) << detail;
    EXPECT_EQ(readText("Value"), "again");
}
