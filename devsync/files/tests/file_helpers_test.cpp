#include "devsync/files/file_helpers.h"

#include "testing/data_root.h"
#include "testing/ordinary_user.h"

#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every helper runs with the current directory somewhere else and must leave it there.
class FileHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = torvek_testing::dataRoot() / "helpers";
        fs::create_directories(root_ / "elsewhere");
        saved_ = fs::current_path();
        fs::current_path(root_ / "elsewhere");
    }
    void TearDown() override {
        EXPECT_EQ(fs::current_path(), root_ / "elsewhere") << "a helper changed the current directory";
        fs::current_path(saved_);
        std::error_code error;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, error);
    }
    std::string path(const std::string& relative) const { return (root_ / relative).string(); }
    static void touch(const fs::path& p) { std::ofstream(p) << "x"; }

    fs::path root_;
    fs::path saved_;
};

TEST_F(FileHelpers, CreateDirectoryPathBothSpellingsMakeTheSameTwoFolders) {
    for (const char* suffix : {"", "/"}) {
        SCOPED_TRACE(suffix);
        const fs::path base = root_ / (std::string("made") + (*suffix ? "2" : "1"));
        const std::string target = (base / "a" / "b").string() + suffix;
        EXPECT_TRUE(devsync::CreateDirectoryPath(target));
        EXPECT_TRUE(fs::is_directory(base / "a" / "b"));
        std::vector<fs::path> made;
        for (const auto& entry : fs::recursive_directory_iterator(base)) made.push_back(entry.path());
        EXPECT_EQ(made.size(), 2u);
        // A second call finds everything in place.
        const auto stamp = fs::last_write_time(base / "a");
        EXPECT_TRUE(devsync::CreateDirectoryPath(target));
        EXPECT_EQ(fs::last_write_time(base / "a"), stamp);
        EXPECT_TRUE(devsync::IsDirectory(target));
    }
}

TEST_F(FileHelpers, CreateDirectoryPathEdges) {
    touch(root_ / "plain");
    struct Case {
        std::string path;
        bool result;
        const char* madeFolder;  // relative to the root; null when nothing is to exist
    };
    const Case cases[] = {
        {path("表示"), true, "表示"},                     // 0x5C inside the Shift-JIS form is no separator
        {path("ソ能/表"), true, "ソ能/表"},
        {"//server", false, nullptr},                     // network form without a share
        {"//server/share/x", false, nullptr},
        {"", false, nullptr},
        {path("plain/below"), false, nullptr},            // a file stands where a level should be
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(devsync::CreateDirectoryPath(c.path), c.result);
        if (c.madeFolder) {
            EXPECT_TRUE(fs::is_directory(root_ / c.madeFolder));
        }
    }
    EXPECT_FALSE(fs::exists("/server"));
    EXPECT_FALSE(fs::exists(root_ / "elsewhere" / "server"));
    // "表示" is one level: nothing else appeared beside it.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(root_ / "表示")) ++entries;
    EXPECT_EQ(entries, 0u);
}

TEST_F(FileHelpers, IsDirectoryAndFileExists) {
    touch(root_ / "file.txt");
    fs::create_directory(root_ / "folder");
    EXPECT_TRUE(devsync::IsDirectory(path("folder")));
    EXPECT_FALSE(devsync::IsDirectory(path("file.txt")));
    EXPECT_FALSE(devsync::IsDirectory(path("missing")));
    EXPECT_FALSE(devsync::IsDirectory(""));
    EXPECT_TRUE(devsync::FileExists(path("folder")));
    EXPECT_TRUE(devsync::FileExists(path("file.txt")));
    EXPECT_FALSE(devsync::FileExists(path("missing.txt")));
}

TEST_F(FileHelpers, RemoveDirectoryTreeTakesWriteProtectedEntries) {
    TORVEK_RUN_AS_ORDINARY_USER();  // root removes from a read-only folder anyway
    const fs::path tree = root_ / "tree";
    fs::create_directories(tree / "sub" / "deeper");
    touch(tree / "ro.txt");
    touch(tree / "sub" / "deeper" / "f.jpg");
    fs::permissions(tree / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
    fs::permissions(tree / "sub" / "deeper", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(tree / "sub", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(devsync::RemoveDirectoryTree(tree.string()));
    EXPECT_FALSE(fs::exists(tree));
}

TEST_F(FileHelpers, RemoveDirectoryTreeLeavesLinkTargetsAlone) {
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside / "keep");
    touch(outside / "precious.txt");
    const fs::path tree = root_ / "card";
    fs::create_directories(tree / "MAP");
    fs::create_directory_symlink(outside, tree / "MAP" / "link");
    fs::create_symlink(outside / "precious.txt", tree / "file-link");
    EXPECT_TRUE(devsync::RemoveDirectoryTree(tree.string()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_TRUE(fs::exists(outside / "precious.txt"));
    EXPECT_TRUE(fs::is_directory(outside / "keep"));

    // A link given as the folder itself is refused, its target kept.
    fs::create_directory_symlink(outside, root_ / "alias");
    EXPECT_FALSE(devsync::RemoveDirectoryTree(path("alias")));
    EXPECT_TRUE(fs::exists(outside / "precious.txt"));
    EXPECT_FALSE(devsync::RemoveDirectoryTree(path("missing")));
    EXPECT_FALSE(devsync::RemoveDirectoryTree(""));
}

TEST_F(FileHelpers, ForceDeleteFileTakesWriteProtectedFiles) {
    touch(root_ / "ro.txt");
    fs::permissions(root_ / "ro.txt", fs::perms::owner_read);
    EXPECT_TRUE(devsync::ForceDeleteFile(path("ro.txt")));
    EXPECT_FALSE(fs::exists(root_ / "ro.txt"));
    EXPECT_FALSE(devsync::ForceDeleteFile(path("ro.txt")));
}

uint64_t availableBytes(const fs::path& p) {
    struct statvfs info {};
    EXPECT_EQ(::statvfs(p.c_str(), &info), 0);
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

TEST_F(FileHelpers, GetDiskFreeBytesWalksUpToTheNearestFolder) {
    // Other programs write on the same volume meanwhile: allow for their traffic, not for a wrong
    // answer (0, or the volume's whole size).
    constexpr uint64_t kSlack = 256ull << 20;
    const uint64_t expected = availableBytes(root_);
    ASSERT_GT(expected, 0u);
    for (const std::string& p : {path(""), path("MAP/MAP00001"), path("MAP/MAP00001/"), path("MAP/MAP00001//")}) {
        SCOPED_TRACE(p);
        const uint64_t got = devsync::GetDiskFreeBytes(p);
        EXPECT_LE(got > expected ? got - expected : expected - got, kSlack);
    }
    EXPECT_EQ(devsync::GetDiskFreeBytes(""), 0u);
    EXPECT_EQ(devsync::GetDiskFreeBytes("no-such-relative"), 0u);
}

// The allocation unit of the volume a path (or its nearest existing parent) lies on.
TEST_F(FileHelpers, GetDiskBlockBytesWalksUpToTheNearestFolder) {
    struct statvfs info {};
    ASSERT_EQ(::statvfs(root_.c_str(), &info), 0);
    ASSERT_GT(info.f_frsize, 0u);
    for (const std::string& p : {path(""), path("MAP/MAP00001"), path("MAP/MAP00001/")}) {
        EXPECT_EQ(devsync::GetDiskBlockBytes(p), info.f_frsize) << p;
    }
    EXPECT_EQ(devsync::GetDiskBlockBytes(""), 0u);
    EXPECT_EQ(devsync::GetDiskBlockBytes("no-such-relative"), 0u);
}

// Files in whole allocation units, however short; each new folder at least one unit, more when its
// 32-byte entries ("." and ".." among them) need them; an unknown unit counts bytes.
TEST(BytesOnVolume, FilesAndNewFoldersInWholeUnits) {
    struct Case {
        std::vector<uint64_t> files;
        std::vector<uint64_t> folders;
        uint64_t unit;
        uint64_t bytes;
    } cases[] = {
        {{}, {}, 4096, 0},
        {{0}, {}, 4096, 0},
        {{1, 4096, 4097}, {}, 4096, 4096 + 4096 + 8192},
        {{169984, 5000}, {2}, 4096, 172032 + 8192 + 4096},  // 166 KB and a table: 45 units, not 43
        {{1}, {126}, 4096, 4096 + 4096},                    // 128 entries fill one unit
        {{1}, {127}, 4096, 4096 + 8192},
        {{1}, {0, 0}, 512, 512 + 512 + 512},
        {{1, 4096, 4097}, {1}, 0, 1 + 4096 + 4097 + 3 * 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(devsync::BytesOnVolume(c.files, c.folders, c.unit), c.bytes)
            << c.files.size() << " files, " << c.folders.size() << " folders, unit " << c.unit;
}

TEST(FileNamePattern, WildcardTable) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    const Case cases[] = {
        {"a.spx", "*.spx", true},   {"A.SPX", "*.spx", true},   {"a.spxx", "*.spx", false},
        {"spx", "*.spx", false},    {".", "*", true},           {"..", "*", true},
        {".", "*.spx", false},      {"ab", "a?", true},         {"a", "a?", false},
        {"a表", "a?", true},         {"表示.TXT", "表*.txt", true}, {"noext", "*.*", true},
        {"[x]", "[x]", true},       {"x", "[x]", false},        {"track1.trk", "track?.trk", true},
        {"", "*", true},            {"abc", "a*c*", true},      {"abd", "a*c", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(devsync::MatchFileNamePattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST_F(FileHelpers, FileFinderSortsMatchesAndStartsEmpty) {
    const fs::path first = root_ / "first";
    fs::create_directories(first / "c.spx");
    touch(first / "b.spx");
    touch(first / "a.spx");
    touch(first / "other.txt");
    devsync::CFileFinder finder;
    EXPECT_TRUE(finder.Find(first.string(), {"*.spx"}));
    EXPECT_EQ(std::vector<std::string>(finder.files.begin(), finder.files.end()),
              (std::vector<std::string>{"a.spx", "b.spx", "c.spx"}));

    const fs::path second = root_ / "second";
    fs::create_directories(second);
    touch(second / "z.spx");
    touch(second / "Z.txt");
    EXPECT_TRUE(finder.Find(second.string(), {"*.spx", "*.TXT"}));
    EXPECT_EQ(std::vector<std::string>(finder.files.begin(), finder.files.end()),
              (std::vector<std::string>{"Z.txt", "z.spx"}));

    EXPECT_TRUE(finder.Find(second.string(), {"*"}));
    EXPECT_EQ(std::vector<std::string>(finder.files.begin(), finder.files.end()),
              (std::vector<std::string>{".", "..", "Z.txt", "z.spx"}));

    EXPECT_TRUE(finder.Find(path("missing"), {"*"}));
    EXPECT_TRUE(finder.files.empty());
}

TEST(Cp932NameOrder, OrdersByShiftJisBytes) {
    // UTF-8 would give b, ①, あ, 表, Ａ; the Shift-JIS forms are 62, 8260, 82A0, 8740, 955C.
    std::set<std::string, devsync::Cp932NameOrder> names = {"表.trk", "Ａ.trk", "①.trk", "あ.trk", "b.trk"};
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
              (std::vector<std::string>{"b.trk", "Ａ.trk", "あ.trk", "①.trk", "表.trk"}));
    // A name without a Shift-JIS form (U+00E9 has none) comes after those with one, still once.
    names.insert("\xC3\xA9.trk");
    names.insert("\xC3\xA9.trk");
    EXPECT_EQ(names.size(), 6u);
    EXPECT_EQ(*names.rbegin(), "\xC3\xA9.trk");
}

}  // namespace
