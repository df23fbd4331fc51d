// Named locks: what a name maps to, who is shut out, and that a dead holder frees the lock.
#include "platform/ipc/endpoint.h"
#include "platform/ipc/named_lock.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/ipc/window_connection.h"
#include "platform/paths/data_root.h"
#include "testing/data_root.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kTorvek = "Quarrow Corporation:Torvek:5.0:Torvek";

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

TEST(NamedLock, NamesOfAnyTextMapToDistinctFilesInTheRuntimeFolder) {
    const std::string longA(300, 'a');
    const std::vector<std::string> names = {
        kTorvek, "Quarrow Corporation:Torvek:5.0:NavPilot", "Global:" + std::string(kTorvek),
        "a/b", "a%2Fb", "a b", "a_b", "a:b", "a%3Ab", "地図", "%E5%9C%B0%E5%9B%B3", ".", "..", "", "a\nb",
        longA, longA + "b", longA + "c",
    };
    std::set<fs::path> files;
    for (const std::string& name : names) {
        const fs::path file = ipc::NamedLock::lockFileFor(name);
        EXPECT_EQ(file.parent_path(), paths::runtimeDir()) << name;
        EXPECT_LE(file.filename().string().size(), 255u) << name;
        files.insert(file);
    }
    EXPECT_EQ(files.size(), names.size());

    // Held all at once: no two share a file.
    std::vector<ipc::NamedLock> locks(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_TRUE(locks[i].acquire(names[i])) << names[i] << locks[i].error();
    }
    EXPECT_TRUE(fs::exists(ipc::NamedLock::lockFileFor(kTorvek)));
    EXPECT_EQ(modeOf(paths::runtimeDir()), 0700u);
}

TEST(NamedLock, ASecondHolderIsShutOutEvenInTheSameProcess) {
    ipc::NamedLock first, second;
    ASSERT_TRUE(first.acquire(kTorvek)) << first.error();
    EXPECT_EQ(first.name(), kTorvek);
    EXPECT_FALSE(second.acquire(kTorvek));
    EXPECT_EQ(second.error(), "");  // held elsewhere, not a failure
    EXPECT_FALSE(second.held());
    first.release();
    EXPECT_TRUE(second.acquire(kTorvek));
}

// The runtime folder keeps no lock file nobody holds: the last holder takes it away as it lets go
// (a shared holder keeps it for the others), and the next taker makes it anew.
TEST(NamedLock, TheLastHolderTakesTheLockFileAway) {
    const std::string name = ipc::NamedLock::nameOfFile("dao", 1, 2);
    const fs::path file = ipc::NamedLock::lockFileFor(name);
    ipc::NamedLock first, second;
    ASSERT_TRUE(first.acquire(name, ipc::FileLock::Mode::Shared)) << first.error();
    ASSERT_TRUE(second.acquire(name, ipc::FileLock::Mode::Shared)) << second.error();
    second.release();
    EXPECT_TRUE(fs::exists(file)) << "taken away from under a holder";
    EXPECT_TRUE(first.held());
    first.release();
    EXPECT_FALSE(fs::exists(file));
    {
        ipc::NamedLock again;
        ASSERT_TRUE(again.acquire(name, ipc::FileLock::Mode::Exclusive)) << again.error();
        EXPECT_TRUE(fs::exists(file));
        EXPECT_FALSE(second.acquire(name, ipc::FileLock::Mode::Shared)) << "the new file is the lock";
    }
    EXPECT_FALSE(fs::exists(file)) << "left by a holder that ended";
    EXPECT_TRUE(second.acquire(name, ipc::FileLock::Mode::Shared)) << second.error();
}

TEST(NamedLock, AcquiringAgainReleasesWhatTheObjectHeld) {
    ipc::NamedLock lock, other;
    ASSERT_TRUE(lock.acquire("one"));
    ASSERT_TRUE(lock.acquire("two"));
    EXPECT_TRUE(other.acquire("one"));
    // A failed acquire leaves nothing held either.
    EXPECT_FALSE(lock.acquire("one"));
    EXPECT_FALSE(lock.held());
    EXPECT_TRUE(ipc::NamedLock().acquire("two"));
}

TEST(NamedLock, TheGlobalFlagPrefixesTheName) {
    ipc::NamedLock global, plain;
    ASSERT_TRUE(global.acquire(kTorvek, true));
    EXPECT_EQ(global.name(), "Global:" + std::string(kTorvek));
    EXPECT_TRUE(plain.acquire(kTorvek));  // another name
    EXPECT_FALSE(ipc::NamedLock().acquire("Global:" + std::string(kTorvek)));
}

TEST(NamedLock, TheSameNameUnderTwoDataRootsDoesNotCollide) {
    ipc::NamedLock here;
    ASSERT_TRUE(here.acquire(kTorvek));
    const fs::path other = torvek_testing::dataRoot() / "other-root";
    fs::create_directories(other);
    torvek_testing::ScopedEnv env("TORVEK_HOME", other.string());
    ipc::NamedLock there;
    EXPECT_TRUE(there.acquire(kTorvek)) << there.error();
    EXPECT_TRUE(fs::exists(other / "run" / ipc::NamedLock::lockFileFor(kTorvek).filename()));
}

// A child process that takes the lock `name` and holds it until it is killed (or this object's end
// of the pipe closes).
class HeldByAnotherProcess {
public:
    explicit HeldByAnotherProcess(std::string_view name) {
        int ready[2], hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            ipc::NamedLock lock;
            const char taken = lock.acquire(name) ? 'y' : 'n';
            (void)!::write(ready[1], &taken, 1);
            char byte;
            (void)!::read(hold[0], &byte, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        hold_ = hold[1];
        pollfd p{ready[0], POLLIN, 0};
        char taken = 0;
        taken_ = child_ > 0 && ::poll(&p, 1, 30000) == 1 && ::read(ready[0], &taken, 1) == 1 && taken == 'y';
        ::close(ready[0]);
    }
    ~HeldByAnotherProcess() {
        if (hold_ >= 0) ::close(hold_);
        if (child_ > 0) ::waitpid(child_, nullptr, 0);
    }
    HeldByAnotherProcess(const HeldByAnotherProcess&) = delete;
    HeldByAnotherProcess& operator=(const HeldByAnotherProcess&) = delete;

    // Whether the child holds the lock.
    bool taken() const { return taken_; }
    // Kills the child; its wait status.
    int kill() {
        ::kill(child_, SIGKILL);
        int status = 0;
        EXPECT_EQ(::waitpid(child_, &status, 0), child_);
        child_ = -1;
        return status;
    }

private:
    pid_t child_ = -1;
    int hold_ = -1;
    bool taken_ = false;
};

TEST(NamedLock, ALockHeldByAnotherProcessIsFreeOnceThatProcessIsKilled) {
    HeldByAnotherProcess holder(kTorvek);
    ASSERT_TRUE(holder.taken());

    ipc::NamedLock lock;
    EXPECT_FALSE(lock.acquire(kTorvek));
    EXPECT_TRUE(WIFSIGNALED(holder.kill()));
    // The abandoned lock is taken at once.
    EXPECT_TRUE(lock.acquire(kTorvek)) << lock.error();
}

// The run folder of a home used by earlier builds (a file for every database's use lock and for
// every single-instance lock, never taken away) and by a killed program: what nobody holds goes,
// the locks other processes and this one hold stay, and nothing that is not a lock file is touched.
TEST(NamedLock, LockFilesNobodyHoldsAreTakenAwayAndHeldOnesStay) {
    const fs::path run = paths::runtimeDir();
    fs::create_directories(run);
    ::chmod(run.c_str(), 0700);
    const std::string navPilot = "Quarrow Corporation:Torvek:5.0:NavPilot";
    const fs::path stale[] = {ipc::NamedLock::lockFileFor(ipc::NamedLock::nameOfFile("dao", 0xfe00, 0x5183fd)),
                              ipc::NamedLock::lockFileFor("RecLib.ExclusiveCtrl.fe00-5183e2"),
                              ipc::NamedLock::lockFileFor(kTorvek)};
    for (const fs::path& file : stale) std::ofstream{file};
    const fs::path others[] = {run / "notes.txt", run / "lock-.lock.kept"};
    for (const fs::path& file : others) std::ofstream{file};
    HeldByAnotherProcess holder(navPilot);
    ASSERT_TRUE(holder.taken());
    const std::string inUse = ipc::NamedLock::nameOfFile("dao", 0xfe00, 0x518401);
    ipc::NamedLock here;
    ASSERT_TRUE(here.acquire(inUse, ipc::FileLock::Mode::Shared)) << here.error();

    ipc::NamedLock::removeUnheldLockFiles();
    for (const fs::path& file : stale) EXPECT_FALSE(fs::exists(file)) << file << " was left";
    for (const fs::path& file : others) EXPECT_TRUE(fs::exists(file)) << file << " is not a lock file";
    EXPECT_TRUE(fs::exists(ipc::NamedLock::lockFileFor(navPilot))) << "taken away from under its holder";
    EXPECT_TRUE(fs::exists(ipc::NamedLock::lockFileFor(inUse))) << "taken away from under its holder";
    EXPECT_FALSE(ipc::NamedLock().acquire(navPilot)) << "the holder's lock is no longer the one at the path";
    EXPECT_FALSE(ipc::NamedLock().acquire(inUse, ipc::FileLock::Mode::Exclusive));
}

TEST(RuntimeFolder, IsMadeForTheOwnerAloneWhereverTheRootComesFrom) {
    // $XDG_RUNTIME_DIR when no data root is given.
    const fs::path xdg = torvek_testing::dataRoot() / "xdg";
    fs::create_directories(xdg);
    torvek_testing::ScopedEnv home("TORVEK_HOME", std::nullopt);
    torvek_testing::ScopedEnv runtime("XDG_RUNTIME_DIR", xdg.string());
    ipc::NamedLock lock;
    ASSERT_TRUE(lock.acquire(kTorvek)) << lock.error();
    EXPECT_EQ(ipc::NamedLock::lockFileFor(kTorvek).parent_path(), xdg / "torvek");
    EXPECT_EQ(modeOf(xdg / "torvek"), 0700u);
}

// Without a data root or a session's runtime folder, the folder under the temporary folder is the
// user's own name, made 0700; a symbolic link in its place is refused, never followed.
TEST(RuntimeFolder, TheTemporaryFallbackIsPerUserAndALinkInItsPlaceIsRefused) {
    const fs::path tmp = torvek_testing::dataRoot() / "tmp";
    fs::create_directories(tmp);
    torvek_testing::ScopedEnv home("TORVEK_HOME", std::nullopt);
    torvek_testing::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    torvek_testing::ScopedEnv temp("TMPDIR", tmp.string());
    const fs::path run = tmp / ("torvek-" + std::to_string(::getuid()));
    ASSERT_EQ(paths::runtimeDir(), run);

    const fs::path elsewhere = torvek_testing::dataRoot() / "elsewhere";
    fs::create_directories(elsewhere);
    ::chmod(elsewhere.c_str(), 0700);
    fs::create_directory_symlink(elsewhere, run);
    std::string error;
    EXPECT_FALSE(ipc::RuntimeFolder::open(&error).has_value());
    EXPECT_NE(error.find(run.string()), std::string::npos) << error;
    ipc::NamedLock lock;
    EXPECT_FALSE(lock.acquire(kTorvek));
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing was made through the link";

    fs::remove(run);
    ASSERT_TRUE(lock.acquire(kTorvek)) << lock.error();
    EXPECT_FALSE(fs::is_symlink(run));
    EXPECT_EQ(modeOf(run), 0700u);
}

TEST(RuntimeFolder, AFolderOthersCanWriteIntoIsRefusedAndAReadableOneIsNarrowed) {
    const fs::path run = paths::runtimeDir();
    fs::create_directories(run);
    ::chmod(run.c_str(), 0777);
    ipc::NamedLock lock;
    EXPECT_FALSE(lock.acquire(kTorvek));
    EXPECT_NE(lock.error().find("書き込め"), std::string::npos) << lock.error();
    ipc::Endpoint endpoint;
    EXPECT_FALSE(endpoint.open("TestClass", {}));
    ipc::WindowConnection window;
    EXPECT_EQ(window.connect("TestClass"), ipc::SendResult::Failed);
    EXPECT_EQ(modeOf(run), 0777u);  // left as found

    ::chmod(run.c_str(), 0755);  // as a folder made with the default mode
    EXPECT_TRUE(lock.acquire(kTorvek)) << lock.error();
    EXPECT_EQ(modeOf(run), 0700u);

    // Its owner made it read-only: never made writable again, and left as it is where it is not
    // used (narrowed only for a user who passes every permission check and so uses it).
    lock.release();
    ::chmod(run.c_str(), 0555);
    const bool used = lock.acquire(kTorvek);
    EXPECT_EQ(modeOf(run), used ? 0500u : 0555u);
    ::chmod(run.c_str(), 0700);
}

TEST(RuntimeFolder, AFolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to another user";
    const fs::path run = paths::runtimeDir();
    fs::create_directories(run);
    ::chmod(run.c_str(), 0700);
    ASSERT_EQ(::chown(run.c_str(), 65534, 65534), 0);
    ipc::NamedLock lock;
    EXPECT_FALSE(lock.acquire(kTorvek));
    EXPECT_NE(lock.error().find("別のユーザー"), std::string::npos) << lock.error();
    EXPECT_FALSE(fs::exists(ipc::NamedLock::lockFileFor(kTorvek)));
}

TEST(EntryName, KeepsPlainNamesReadableAndCapsLongOnes) {
    EXPECT_EQ(ipc::entryName("TestClass"), "TestClass");
    EXPECT_EQ(ipc::entryName("a b/c:d"), "a%20b%2Fc%3Ad");
    EXPECT_EQ(ipc::entryName(".x"), "%2Ex");
    const std::string longText(500, '%');
    const std::string shortened = ipc::entryName(longText, 60);
    EXPECT_EQ(shortened.size(), 60u - 1);  // a "%XX" is never cut in two
    EXPECT_NE(shortened, ipc::entryName(longText + "x", 60));
    EXPECT_EQ(shortened, ipc::entryName(longText, 60));  // the same every time
}

}  // namespace

namespace {

TEST(FileLock, SharedHoldersMeetAnExclusiveOneOnTheFileWhateverItsSpelling) {
    const fs::path dir = torvek_testing::dataRoot() / "locks";
    fs::create_directories(dir / "sub");
    const fs::path file = dir / "db.lock";
    const fs::path other = dir / "sub" / ".." / "." / "db.lock";  // the same file, spelt otherwise
    fs::create_symlink(file, dir / "link.lock");
    using Mode = ipc::FileLock::Mode;

    ipc::FileLock a, b, c;
    ASSERT_TRUE(a.tryLock(file, Mode::Shared)) << a.error();
    EXPECT_TRUE(b.tryLock(other, Mode::Shared)) << b.error();
    EXPECT_FALSE(c.tryLock(other, Mode::Exclusive));
    EXPECT_EQ(c.error(), "");
    a.release();
    b.release();
    ASSERT_TRUE(c.tryLock(file, Mode::Exclusive));
    EXPECT_FALSE(a.tryLock(other, Mode::Shared));
    // A lock file is never reached through a symbolic link.
    c.release();
    EXPECT_FALSE(a.tryLock(dir / "link.lock", Mode::Exclusive));
    EXPECT_NE(a.error(), "");
}

TEST(NamedLock, AFilesLockFollowsTheFileNotItsPathAndIsSharedOrExclusive) {
    const fs::path dir = torvek_testing::dataRoot() / "files";
    fs::create_directories(dir);
    { std::ofstream(dir / "a.db") << "a"; }
    { std::ofstream(dir / "c.db") << "c"; }
    fs::create_hard_link(dir / "a.db", dir / "b.db");  // another name of the same file
    auto nameOf = [](const fs::path& p, const char* use) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return ipc::NamedLock::nameOfFile(use, st.st_dev, st.st_ino);
    };
    const std::string a = nameOf(dir / "a.db", "dao");
    EXPECT_EQ(nameOf(dir / "b.db", "dao"), a);
    EXPECT_NE(nameOf(dir / "c.db", "dao"), a);
    EXPECT_NE(nameOf(dir / "a.db", "spf"), a);  // one file, two uses, two locks
    EXPECT_EQ(ipc::NamedLock::nameOfFile("dao", 0x803, 0x1f), "dao-803-1f");

    using Mode = ipc::FileLock::Mode;
    ipc::NamedLock shared1, shared2, exclusive, other;
    ASSERT_TRUE(shared1.acquire(a, Mode::Shared)) << shared1.error();
    EXPECT_TRUE(shared2.acquire(nameOf(dir / "b.db", "dao"), Mode::Shared));
    EXPECT_FALSE(exclusive.acquire(a, Mode::Exclusive));
    EXPECT_EQ(exclusive.error(), "");
    EXPECT_TRUE(other.acquire(nameOf(dir / "c.db", "dao"), Mode::Exclusive));
    shared1.release();
    shared2.release();
    ASSERT_TRUE(exclusive.acquire(a, Mode::Exclusive));
    EXPECT_FALSE(shared1.acquire(a, Mode::Shared));
}

TEST(NamedLock, AWaitingTakerGetsTheLockOnceTheHolderLetsGo) {
    using Mode = ipc::FileLock::Mode;
    ipc::NamedLock holder;
    ASSERT_TRUE(holder.acquire("turns", Mode::Exclusive));
    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        ipc::NamedLock lock;
        taken = lock.acquireWaiting("turns", Mode::Exclusive);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(taken);  // still waiting
    holder.release();
    waiter.join();
    EXPECT_TRUE(taken);
}

TEST(FileLock, AFileThatCannotBeOpenedSaysWhyAtOnceEvenWhenWaiting) {
    ipc::FileLock lock;
    const fs::path missing = torvek_testing::dataRoot() / "missing" / "x.lock";
    EXPECT_FALSE(lock.lock(missing, ipc::FileLock::Mode::Exclusive));
    EXPECT_EQ(lock.osError(), ENOENT);
    EXPECT_NE(lock.error().find(missing.string()), std::string::npos) << lock.error();
    EXPECT_FALSE(lock.held());
    ASSERT_TRUE(lock.lock(torvek_testing::dataRoot() / "x.lock", ipc::FileLock::Mode::Exclusive));
    EXPECT_EQ(lock.osError(), 0);
}

}  // namespace
