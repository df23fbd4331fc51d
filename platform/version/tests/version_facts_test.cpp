/*
 * Checks the version reader against two built programs, one carrying a version record and one
 * without, and against files written on the spot. The damage test loads the first program, finds
 * the record by its magic and writes cut or patched copies to the data root, each of which must
 * read as having no facts. The patch offsets count from the magic, so they must follow any change
 * to the record's layout.
 */
#include "platform/version/version_facts.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;
using namespace version_facts;

namespace {

std::vector<char> bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path writeCopy(const std::vector<char>& bytes, const char* name) {
    const fs::path p = torvek_testing::dataRoot() / name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are on file
    // before a caller reads the path. An earlier copy of the same name is overwritten.
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

// Where the record starts in the fixture's bytes.
std::size_t recordOffset(const std::vector<char>& bytes) {
    // The explicit length keeps the closing zero byte, which is part of the eight-byte magic.
    const std::string_view magic("TVKVERS\0", 8);
    const std::string_view all(bytes.data(), bytes.size());
    // The reader's own code holds no copy of the magic: the fixture program does not link it.
    return all.find(magic);
}

TEST(VersionFacts, TheFixtureCarriesItsFacts) {
    const auto fixed = readFixedFileVersion(FIXTURE_PROGRAM);
    ASSERT_TRUE(fixed);
    // Each half holds two 16-bit numbers, the higher one first: 5, 0 gives 0x00050000 here, and 0,
    // 32 gives 32 below.
    EXPECT_EQ(fixed->fileVersionMS, (5u << 16) | 0u);
    EXPECT_EQ(fixed->fileVersionLS, (0u << 16) | 32u);
    EXPECT_EQ(fixed->productVersionLS, 32u);
    EXPECT_EQ(readVersionString(FIXTURE_PROGRAM, "041104b0", "FileDescription"), "試験用プログラム");
    EXPECT_EQ(readVersionString(FIXTURE_PROGRAM, "041104b0", "LegalCopyright"), "Copyright (C) 2026 \"Quarrow\"");
    EXPECT_EQ(readVersionString(FIXTURE_PROGRAM, "041104b0", "FileVersion"), "5, 0, 0, 32");
    EXPECT_EQ(readVersionString(FIXTURE_PROGRAM, "041104b0", "OriginalFilename"), "version_fixture_program");
    EXPECT_FALSE(readVersionString(FIXTURE_PROGRAM, "041104b0", "Comments"));
    EXPECT_FALSE(readVersionString(FIXTURE_PROGRAM, "040904b0", "FileDescription"));  // only the Japanese table
}

TEST(VersionFacts, FilesWithoutFacts) {
    EXPECT_FALSE(readFixedFileVersion(PLAIN_PROGRAM));
    EXPECT_FALSE(readVersionString(PLAIN_PROGRAM, "041104b0", "FileDescription"));
    EXPECT_FALSE(readFixedFileVersion((torvek_testing::dataRoot() / "missing").string()));
    EXPECT_FALSE(readFixedFileVersion(torvek_testing::dataRoot().string()));
    const fs::path text = torvek_testing::dataRoot() / "notes.txt";
    std::ofstream(text) << "not an ELF file";
    EXPECT_FALSE(readFixedFileVersion(text.string()));
    std::ofstream(torvek_testing::dataRoot() / "empty");
    EXPECT_FALSE(readFixedFileVersion((torvek_testing::dataRoot() / "empty").string()));
}

TEST(VersionFacts, DamagedFilesReadAsNone) {
    const auto original = bytesOf(FIXTURE_PROGRAM);
    const std::size_t at = recordOffset(original);
    // With npos the offsets below would wrap, at + 8 becoming 7, and the damage would land in the
    // ELF header instead.
    ASSERT_NE(at, std::string_view::npos);

    // Cut inside the record, cut inside the ELF header, cut before the section headers.
    for (std::size_t keep : {at + 20, std::size_t{30}, original.size() - 10}) {
        // A length of 30 is less than the 52 bytes the reader needs for even the smallest header.
        std::vector<char> cut(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(keep));
        const fs::path p = writeCopy(cut, "cut");
        EXPECT_FALSE(readFixedFileVersion(p.string())) << keep;
        EXPECT_FALSE(readVersionString(p.string(), "041104b0", "FileDescription")) << keep;
    }

    // Numbers in the record are little-endian, so FF FF 00 00 is a length of 65535. The first
    // table starts at 36 with a four-byte name length and the eight characters of 041104b0, which
    // puts its entry count at 48 and its first key length at 52.
    struct Damage {
        const char* what;
        std::size_t offset;
        std::vector<unsigned char> bytes;
    } damages[] = {
        {"record length beyond the section", at + 8, {0xFF, 0xFF, 0x00, 0x00}},
        {"table count beyond the record", at + 32, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"table name length beyond the record", at + 36, {0xF0, 0xFF, 0xFF, 0xFF}},
        {"entry count beyond the record", at + 48, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"key length beyond the record", at + 52, {0x00, 0x00, 0x01, 0x00}},
        {"bad magic", at, {'X'}},
    };
    for (const auto& d : damages) {
        std::vector<char> copy = original;
        for (std::size_t i = 0; i < d.bytes.size(); ++i) copy[d.offset + i] = static_cast<char>(d.bytes[i]);
        const fs::path p = writeCopy(copy, "damaged");
        // The reader parses the whole record before it looks up a key, so damage anywhere in the
        // tables hides every string.
        EXPECT_FALSE(readVersionString(p.string(), "041104b0", "LegalCopyright")) << d.what;
    }

    // Section headers pointing past the end of the file.
    std::vector<char> copy = original;
    // 0x28 is where a 64-bit ELF header keeps the eight-byte offset of its section headers, so the
    // fixture has to be a 64-bit program.
    for (int i = 0; i < 8; ++i) copy[0x28 + i] = static_cast<char>(0x7F);
    EXPECT_FALSE(readFixedFileVersion(writeCopy(copy, "bad-shoff").string()));
}

}  // namespace
