/*
 * Checks that folder listing, file reading and folder creation behave as their callers rely on.
 * The tests build what they need under torvek_testing::dataRoot(); writeBytes gives each byte the
 * value of its offset modulo 256, so the content of a read proves its position. A listing is
 * walked in the order open, good, name, ++. Short reads, refused reads and thrown errors are kept
 * apart as three different outcomes.
 */
#include "geofetch/tkcontrol/absfs.h"
#include "platform/framework/exceptions.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void writeBytes(const fs::path& p, size_t n) {
    std::ofstream out(p, std::ios::binary);
    for (size_t i = 0; i < n; ++i) out.put(static_cast<char>(i));
}

TEST(AbsDir, ListsFilesInNameOrderAndSkipsFolders) {
    const fs::path dir = torvek_testing::dataRoot() / "maps";
    fs::create_directories(dir / "sub");
    writeBytes(dir / "b.dat", 1);
    writeBytes(dir / "a.dat", 1);
    // The space (0x20) sorts before the dot (0x2E), which puts this name ahead of a.dat.
    writeBytes(dir / "a very long file name that does not fit thirty-one bytes.dat", 1);
    abs_dir d;
    ASSERT_TRUE(d.open(dir.c_str()));
    std::vector<std::string> names;
    for (; d.good(); ++d) names.push_back(d.name());
    EXPECT_EQ(names, (std::vector<std::string>{"a very long file name that does not fit thirty-one bytes.dat", "a.dat", "b.dat"}));
    EXPECT_FALSE(d.good());
    EXPECT_STREQ(d.path(), dir.c_str());
}

TEST(AbsDir, OnlyFoldersAndMissingFolders) {
    const fs::path dir = torvek_testing::dataRoot() / "empty";
    fs::create_directories(dir / "inner");
    abs_dir d;
    EXPECT_TRUE(d.open(dir.c_str()));
    EXPECT_FALSE(d.good());
    EXPECT_FALSE(d.open((dir / "missing").c_str()));
}

TEST(AbsFile, ReadsReportWhatCame) {
    const fs::path p = torvek_testing::dataRoot() / "f.bin";
    writeBytes(p, 100);
    abs_file f(p.c_str());
    ASSERT_TRUE(f.is_open());
    EXPECT_EQ(f.length(), 100u);
    uint8_t buffer[64];
    f.seek(90, absfs::beg);
    EXPECT_EQ(f.read(buffer, 64), 10u);  // past the end: short, not an error
    EXPECT_EQ(buffer[0], 90);
    EXPECT_EQ(f.read(buffer, 64), 0u);
    f.seek(-5, absfs::end);
    EXPECT_EQ(f.read(buffer, 64), 5u);
    // Bytes 10 to 29 are read, so the last one, buffer[19], holds 29.
    EXPECT_TRUE(f.readAt(10, buffer, 20));
    EXPECT_EQ(buffer[19], 29);
    // Unlike read, readAt is all or nothing: 90 + 11 ends one byte past the 100.
    EXPECT_FALSE(f.readAt(90, buffer, 11));
    EXPECT_FALSE(f.readAt(1000, buffer, 1));
    abs_dir d((torvek_testing::dataRoot()).c_str());
    abs_file byDir(d, "f.bin");
    EXPECT_TRUE(byDir.good());
    EXPECT_FALSE(abs_file("/nonexistent/x").good());
}

TEST(AbsFile, AFileThatShrankRaisesTheFileError) {
    const fs::path p = torvek_testing::dataRoot() / "shrinks.bin";
    writeBytes(p, 100);
    abs_file f(p.c_str());
    // Bytes 30 to 49 lay inside the file when it was opened with 100 bytes. Now the range crosses
    // the new end at 40, and that raises an error instead of giving a short read.
    fs::resize_file(p, 40);
    uint8_t buffer[64];
    f.seek(30, absfs::beg);
    EXPECT_THROW(f.read(buffer, 20), framework::FileException);
}

TEST(CreateFolderPath, CreatesEveryMissingFolderAndKeepsTheCurrentDirectory) {
    const fs::path before = fs::current_path();
    const fs::path root = torvek_testing::dataRoot();
    // The backslashes count as folder separators, so three folders are expected.
    const std::string path = (root / "outer").string() + "\\inner\\deepest";
    EXPECT_EQ(CreateFolderPath(path.c_str()), 1);
    EXPECT_TRUE(fs::is_directory(root / "outer" / "inner" / "deepest"));
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_EQ(CreateFolderPath(path.c_str()), 1);  // already there
    writeBytes(root / "file", 1);
    EXPECT_EQ(CreateFolderPath((root / "file" / "below").c_str()), 0);
    EXPECT_EQ(CreateFolderPath(""), 0);
}

}  // namespace
