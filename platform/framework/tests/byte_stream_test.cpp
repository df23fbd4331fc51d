#include "platform/framework/byte_stream.h"

#include "platform/framework/exceptions.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using framework::FileError;
using framework::FileException;
using framework::FileStream;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

fs::path tempDir() { return torvek_testing::dataRoot(); }

// Syncs still to refuse, as a disk refuses them that takes the bytes into its cache and first finds
// no room for them when they are synced (a network or thinly provisioned disk).
int g_refusedSyncs = 0;

}  // namespace

// The suite's libraries sync through this stand-in while a test runs (seen from them, as the
// program's own symbols are hidden).
extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
    if (g_refusedSyncs > 0) {
        --g_refusedSyncs;
        errno = ENOSPC;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

TEST(FileStream, FailuresCarryCauseErrnoAndName) {
    struct Case { fs::path path; FileStream::Mode mode; FileError cause; int osError; };
    const fs::path dir = tempDir();
    const Case cases[] = {
        {dir / "missing.bin", FileStream::Mode::Read, FileError::FileNotFound, ENOENT},
        {dir / "no-such-dir" / "x.bin", FileStream::Mode::Write, FileError::FileNotFound, ENOENT},
        {dir, FileStream::Mode::Write, FileError::BadPath, EISDIR},
    };
    for (const auto& c : cases) {
        try {
            FileStream f(c.path, c.mode);
            ADD_FAILURE() << "opened " << c.path;
        } catch (const FileException& e) {
            EXPECT_EQ(e.cause(), c.cause) << c.path;
            EXPECT_EQ(e.osError(), c.osError) << c.path;
            EXPECT_EQ(e.fileName(), c.path.string());
        }
    }
}

TEST(FileStream, WritesReadsAndSeeks) {
    const fs::path path = tempDir() / "stream.bin";
    {
        FileStream f(path, FileStream::Mode::Write);
        f.write("hello world", 11);
        f.seek(0);
        char buf[5];
        EXPECT_EQ(f.read(buf, 5), 5u);
        EXPECT_EQ(std::string(buf, 5), "hello");
        f.write("!", 1);  // writing after reading goes where the position is
        EXPECT_EQ(f.length(), 11u);
        f.close();
    }
    EXPECT_EQ(slurp(path), "hello!world");
    FileStream r(path, FileStream::Mode::Read);
    char buf[32];
    EXPECT_EQ(r.read(buf, sizeof buf), 11u);
    EXPECT_EQ(r.read(buf, sizeof buf), 0u);
    EXPECT_THROW(r.write("x", 1), FileException);
    EXPECT_THROW(r.seek(-1), FileException);
}

TEST(FileStream, ReplaceKeepsTheOldFileUntilCommitted) {
    const fs::path dir = tempDir() / "replace";
    fs::create_directories(dir);
    const fs::path path = dir / "user.dat";
    { std::ofstream(path, std::ios::binary) << "old"; }
    {
        FileStream f(path, FileStream::Mode::Replace);
        f.write("abandoned", 9);
        EXPECT_EQ(slurp(path), "old");
    }  // not committed: the old file stays and no temporary is left
    EXPECT_EQ(slurp(path), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    {
        FileStream f(path, FileStream::Mode::Replace);
        f.write("new", 3);
        EXPECT_EQ(slurp(path), "old");
        f.commit();
    }
    EXPECT_EQ(slurp(path), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// A save of a new file that must not replace one: a file that took the name while it was written is
// kept, the save is refused with EEXIST and leaves no temporary file.
TEST(FileStream, ANewFileNeverReplacesOneThatAppearedMeanwhile) {
    const fs::path dir = tempDir() / "as-new";
    fs::create_directories(dir);
    const fs::path path = dir / "picture.jpg";
    {
        FileStream f(path, FileStream::Mode::Replace);
        f.write("mine", 4);
        { std::ofstream(path, std::ios::binary) << "theirs"; }
        try {
            f.commitAsNew();
            ADD_FAILURE() << "the file that appeared was replaced";
        } catch (const FileException& e) {
            EXPECT_EQ(e.osError(), EEXIST);
            EXPECT_EQ(e.fileName(), path.string());
        }
    }
    EXPECT_EQ(slurp(path), "theirs");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove(path);
    {
        FileStream f(path, FileStream::Mode::Replace);
        f.write("mine", 4);
        f.commitAsNew();
    }
    EXPECT_EQ(slurp(path), "mine");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

void replace(const fs::path& path, const std::string& content, unsigned newFileMode = 0666) {
    FileStream f(path, FileStream::Mode::Replace, newFileMode);
    f.write(content.data(), content.size());
    f.commit();
}

TEST(FileStream, ReplaceKeepsTheFilesPermissionsAndWritesThroughALink) {
    const fs::path dir = tempDir() / "kept";
    fs::create_directories(dir);
    const mode_t mask = ::umask(022);

    const fs::path narrow = dir / "narrow.ini";
    { std::ofstream(narrow) << "old"; }
    ::chmod(narrow.c_str(), 0640);
    replace(narrow, "new");
    EXPECT_EQ(slurp(narrow), "new");
    EXPECT_EQ(modeOf(narrow), 0640u);

    // A new file gets the mode asked for, less the umask.
    replace(dir / "fresh.dat", "x", 0666);
    EXPECT_EQ(modeOf(dir / "fresh.dat"), 0644u);
    replace(dir / "private.dat", "x", 0600);
    EXPECT_EQ(modeOf(dir / "private.dat"), 0600u);

    // A link stays a link; the file it names is replaced.
    { std::ofstream(dir / "target.dat") << "old"; }
    fs::create_symlink("target.dat", dir / "link.dat");
    replace(dir / "link.dat", "through");
    EXPECT_TRUE(fs::is_symlink(dir / "link.dat"));
    EXPECT_EQ(slurp(dir / "target.dat"), "through");
    ::umask(mask);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 5);
}

// The new content reaches the disk before it takes the file's name: a sync the disk refuses fails
// the commit with the disk's reason, and the old file stays as it was.
TEST(FileStream, ASyncTheDiskRefusesLeavesTheOldFile) {
    const fs::path dir = tempDir() / "synced";
    fs::create_directories(dir);
    const fs::path path = dir / "user.dat";
    { std::ofstream(path) << "old"; }
    {
        FileStream f(path, FileStream::Mode::Replace);
        f.write("new", 3);
        g_refusedSyncs = 1;
        try {
            f.commit();
            ADD_FAILURE() << "the refused sync was not heard";
        } catch (const FileException& e) {
            EXPECT_EQ(e.osError(), ENOSPC);
        }
        g_refusedSyncs = 0;
    }
    EXPECT_EQ(slurp(path), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "the temporary file stayed";
}

TEST(FileStream, AReplaceThatCannotBePutInPlaceLeavesWhatWasThere) {
    const fs::path dir = tempDir() / "refused";
    fs::create_directories(dir / "folder");
    // A folder is never replaced by a file.
    try {
        FileStream f(dir / "folder", FileStream::Mode::Replace);
        ADD_FAILURE() << "a folder was opened for replacing";
    } catch (const FileException& e) {
        EXPECT_EQ(e.osError(), EISDIR);
    }
    EXPECT_THROW(FileStream(dir / "missing" / "x.dat", FileStream::Mode::Replace), FileException);
    // Nor is a pipe (a device alike): as root a rename would take its place.
    const fs::path pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_THROW(FileStream(pipe, FileStream::Mode::Replace), FileException);
    EXPECT_TRUE(fs::is_fifo(pipe));
    fs::remove(pipe);

    // The path became a folder with content while the new file was being written: the rename
    // fails, the commit says so and the temporary file goes.
    const fs::path path = dir / "user.dat";
    { std::ofstream(path) << "old"; }
    {
        FileStream f(path, FileStream::Mode::Replace);
        f.write("new", 3);
        fs::remove(path);
        fs::create_directories(path);
        { std::ofstream(path / "inside") << "kept"; }
        EXPECT_THROW(f.commit(), FileException);
    }
    EXPECT_EQ(slurp(path / "inside"), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST(FileStream, ANamedTemporaryLeftByADeadWriterIsTakenOver) {
    const fs::path dir = tempDir() / "named";
    fs::create_directories(dir);
    const fs::path path = dir / "store.txt";
    const fs::path temp = dir / "store.txt.tmp";
    { std::ofstream(path) << "old"; }
    { std::ofstream(temp) << "half of a dead writer's"; }
    {
        FileStream f(path, temp);
        f.write("new", 3);
        f.commit();
    }
    EXPECT_EQ(slurp(path), "new");
    EXPECT_FALSE(fs::exists(temp));
    // Something that is not a file at that name is left alone, and nothing is written.
    fs::create_directories(temp);
    EXPECT_THROW(FileStream(path, temp), FileException);
    EXPECT_TRUE(fs::is_directory(temp));
    EXPECT_EQ(slurp(path), "new");
}

mode_t g_temporaryMode = 0;
void recordTemporaryMode(const fs::path& temporary) { g_temporaryMode = modeOf(temporary); }

// The mode of the temporary file before its first byte and of the saved file, for new and replaced
// files: an owner-only save never passes through a mode others can read.
TEST(FileStream, AnOwnerOnlyReplaceIsOwnerOnlyFromTheFirstByte) {
    const fs::path dir = tempDir() / "modes";
    fs::create_directories(dir);
    const mode_t mask = ::umask(022);
    FileStream::setTemporaryCreatedHookForTests(recordTemporaryMode);
    const struct {
        const char* name;
        int oldMode;  // -1: no file yet
        unsigned asked;
        mode_t expected;
    } cases[] = {
        {"new, owner-only", -1, framework::kOwnerOnlyFileMode, 0600},
        {"new, shared", -1, 0666, 0644},
        {"replaces a readable file, owner-only", 0644, framework::kOwnerOnlyFileMode, 0600},
        {"replaces a group-writable file, owner-only", 0664, framework::kOwnerOnlyFileMode, 0600},
        {"replaces a read-only file, owner-only", 0400, framework::kOwnerOnlyFileMode, 0400},
        {"replaces a readable file, shared", 0644, 0666, 0644},
        {"replaces a narrowed file, shared", 0640, 0666, 0640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / "file.dat";
        fs::remove(path);
        if (c.oldMode >= 0) {
            { std::ofstream(path) << "old"; }
            ::chmod(path.c_str(), static_cast<mode_t>(c.oldMode));
        }
        g_temporaryMode = 07777;
        replace(path, "new", c.asked);
        EXPECT_EQ(g_temporaryMode, c.expected) << "the temporary file, before its first byte";
        EXPECT_EQ(modeOf(path), c.expected);
    }
    FileStream::setTemporaryCreatedHookForTests(nullptr);
    ::umask(mask);
}

// The temporary files of saves that died are removed by the next save of the same file; those a
// living save holds, and other files' temporary files, stay.
TEST(FileStream, TemporaryFilesOfDeadSavesGoWithTheNextSave) {
    const fs::path dir = tempDir() / "stale";
    fs::create_directories(dir);
    const fs::path path = dir / "notes.txt";
    { std::ofstream(path) << "old"; }
    const auto temporaries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".") && name.ends_with(".tmp")) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto tmpOnly = [](std::vector<std::string> names) {
        std::erase_if(names, [](const std::string& n) { return !n.ends_with(".tmp"); });
        return names;
    };
    // A child that dies in the middle of its save.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileStream f(path, FileStream::Mode::Replace);
        f.write("half", 4);
        f.flush();
        ::_exit(0);  // no destructor: the temporary file stays, as after a kill
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(temporaries().size(), 1u);
    const std::string dead = temporaries()[0];
    char pidHex[24];
    std::snprintf(pidHex, sizeof pidHex, "%lx", static_cast<unsigned long>(child));
    // Named for the same dead process but held by a save of another process id space: kept.
    const std::string heldName = ".notes.txt." + std::string(pidHex) + "beef.tmp";
    { std::ofstream(dir / heldName) << "held"; }
    const int held = ::open((dir / heldName).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Named for a living process (this one, saving on another thread): kept.
    char ownHex[24];
    std::snprintf(ownHex, sizeof ownHex, "%lx", static_cast<unsigned long>(::getpid()));
    const std::string living = ".notes.txt." + std::string(ownHex) + "0001.tmp";
    { std::ofstream(dir / living) << "living"; }
    // Another file's, and names that only look alike: kept.
    const std::string others[] = {".other.txt." + std::string(pidHex) + "0002.tmp",
                                  ".notes.txt.x" + std::string(pidHex) + "0003.tmp",
                                  ".notes.txt." + std::string(pidHex) + "0004.bak"};
    for (const std::string& name : others) { std::ofstream(dir / name) << "other"; }

    replace(path, "new");
    EXPECT_EQ(slurp(path), "new");
    std::vector<std::string> expected = tmpOnly({heldName, living, others[0], others[1], others[2]});
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(fs::exists(dir / others[2]));
    EXPECT_EQ(temporaries(), expected) << "the dead save's " << dead << " goes, the rest stays";
    ::close(held);

    // An opener clears them too, and then the released one goes as well.
    FileStream::removeStaleTemporaries(path);
    expected.erase(std::find(expected.begin(), expected.end(), heldName));
    EXPECT_EQ(temporaries(), expected);
}

TEST(MemoryStream, GrowsSeeksAndDetaches) {
    framework::MemoryStream m;
    m.write("abc", 3);
    m.seek(5);
    m.write("z", 1);  // the gap is zero-filled
    EXPECT_EQ(m.size(), 6u);
    m.seek(0);
    char buf[8];
    EXPECT_EQ(m.read(buf, 8), 6u);
    EXPECT_EQ(std::string(buf, 6), std::string("abc\0\0z", 6));
    framework::MemoryBlock block = m.detach();
    EXPECT_EQ(block.size(), 6u);
    EXPECT_EQ(m.size(), 0u);
    framework::MemoryStream again(std::move(block));
    EXPECT_EQ(again.size(), 6u);
    EXPECT_EQ(again.read(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "ab");
}

TEST(ByteViewStream, ReadsOnlyWhatIsThere) {
    framework::ByteViewStream v(std::string_view("xyz"));
    char buf[8];
    EXPECT_EQ(v.read(buf, 2), 2u);
    EXPECT_EQ(v.read(buf, 8), 1u);
    EXPECT_EQ(v.read(buf, 8), 0u);
    EXPECT_THROW(v.write("a", 1), framework::NotSupportedException);
}

}  // namespace
