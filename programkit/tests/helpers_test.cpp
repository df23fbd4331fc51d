#include "appservices/registry_values.h"
#include "programkit/directory_path.h"
#include "programkit/internet_shortcut.h"
#include "programkit/registry_text.h"
#include "testing/ordinary_user.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(RegistryText, MissingKeyMissingValueAndALongValue) {
    const std::string key = torvek::BuildProductSubkeyPath("Explorer Bars");
    EXPECT_EQ(torvek::BuildProductRegistryPath(), "Software\\Quarrow Corporation\\Torvek\\5.0");
    EXPECT_EQ(key, "Software\\Quarrow Corporation\\Torvek\\5.0\\Explorer Bars");
    EXPECT_EQ(torvek::ReadRegistryText(registry::HKEY_CURRENT_USER, key + "\\Nowhere", "Value"), "");
    const std::string longText(10000, 'k');
    appservices::WriteRegistryString(registry::HKEY_CURRENT_USER, key, "Long", longText);
    EXPECT_EQ(torvek::ReadRegistryText(registry::HKEY_CURRENT_USER, key, "Missing"), "");
    EXPECT_EQ(torvek::ReadRegistryText(registry::HKEY_CURRENT_USER, key, "Long"), longText);
    appservices::WriteRegistryString(registry::HKEY_CLASSES_ROOT, "Torvek.SearchBand.1", "DisplayName", "検索");
    EXPECT_EQ(torvek::GetBandDisplayName("Torvek.SearchBand.1"), "検索");
}

// Works in a folder of its own and puts the current directory back.
class DirectoryPathTest : public testing::Test {
protected:
    void SetUp() override {
        previous = fs::current_path();
        root = fs::temp_directory_path() /
               ("dirpath_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        fs::remove_all(root);
        fs::create_directories(root);
        fs::current_path(root);
    }
    void TearDown() override {
        fs::current_path(previous);
        fs::remove_all(root);
    }
    fs::path previous;
    fs::path root;
};

TEST_F(DirectoryPathTest, ARelativePathIsMadeBelowTheCurrentDirectoryWhichStays) {
    ASSERT_TRUE(torvek::CreateDirectoryPath("地図/2026/12"));
    EXPECT_TRUE(fs::is_directory(root / "地図" / "2026" / "12"));
    EXPECT_EQ(fs::current_path(), root);
    // Again, with every level there already, and with a trailing separator.
    EXPECT_TRUE(torvek::CreateDirectoryPath("地図/2026/12/"));
    EXPECT_TRUE(torvek::IsDirectory("地図/2026"));
}

TEST_F(DirectoryPathTest, AnAbsolutePathGetsEveryMissingLevel) {
    const fs::path deep = root / "a" / "b" / "c";
    ASSERT_TRUE(torvek::CreateDirectoryPath(deep));
    EXPECT_TRUE(torvek::IsDirectory(deep));
}

TEST_F(DirectoryPathTest, ALevelThatIsAFileFails) {
    std::ofstream(root / "plain") << "x";
    EXPECT_FALSE(torvek::CreateDirectoryPath(root / "plain" / "below"));
    EXPECT_FALSE(torvek::CreateDirectoryPath(root / "plain"));
    EXPECT_FALSE(fs::exists(root / "plain" / "below"));
    EXPECT_FALSE(torvek::IsDirectory(root / "plain"));
}

TEST_F(DirectoryPathTest, TheNetworkFormIsRefusedAndMakesNothing) {
    const std::string name = root.filename().string();
    EXPECT_FALSE(torvek::CreateDirectoryPath("//" + name));
    EXPECT_FALSE(torvek::CreateDirectoryPath("//" + name + "/share/dir"));
    EXPECT_FALSE(fs::exists(fs::path("/") / name));
    EXPECT_FALSE(torvek::CreateDirectoryPath(""));
}

TEST_F(DirectoryPathTest, AFolderExistsOnlyWhenItCanBeEntered) {
    TORVEK_RUN_AS_ORDINARY_USER();
    fs::create_directories(root / "open");
    fs::create_directories(root / "closed");
    std::ofstream(root / "file") << "x";
    fs::permissions(root / "closed", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(torvek::FolderExists(root / "open"));
    EXPECT_TRUE(torvek::FolderExists("open"));
    EXPECT_FALSE(torvek::FolderExists(root / "file"));
    EXPECT_FALSE(torvek::FolderExists(root / "none"));
    EXPECT_FALSE(torvek::FolderExists(""));
    // A folder without search permission cannot be entered.
    EXPECT_FALSE(torvek::FolderExists(root / "closed"));
    EXPECT_TRUE(torvek::IsDirectory(root / "closed"));
    EXPECT_EQ(fs::current_path(), root);
    fs::permissions(root / "closed", fs::perms::owner_all);
}

// A caller tells the user why a folder was not made from errno: the system's own reason for the
// level that failed, which the maker's later looks at the path must not replace.
TEST_F(DirectoryPathTest, AFailureLeavesTheReasonInErrno) {
    TORVEK_RUN_AS_ORDINARY_USER();
    fs::create_directories(root / "locked");
    fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    std::ofstream(root / "plain") << "x";
    const struct {
        fs::path path;
        int error;
    } cases[] = {
        {root / "locked" / "new", EACCES},
        {root / "locked" / "new" / "deeper", EACCES},
        {root / "plain" / "below", ENOTDIR},
        {"//" + root.filename().string(), EINVAL},
    };
    for (const auto& c : cases) {
        errno = 0;
        const bool made = torvek::CreateDirectoryPath(c.path);
        const int error = errno;
        EXPECT_FALSE(made) << c.path;
        EXPECT_EQ(error, c.error) << c.path << ": " << std::strerror(error);
    }
    fs::permissions(root / "locked", fs::perms::owner_all);
}

struct UrlFileCase {
    const char* name;
    const char* content;  // null: written by WriteInternetShortcut
    bool found;
    const char* url;
};

TEST(InternetShortcut, WrittenAndHandWrittenFiles) {
    const UrlFileCase cases[] = {
        {"round trip", nullptr, true, "https://www.example.jp/a?b=1&c=2"},
        {"crlf", "[InternetShortcut]\r\nURL=https://www.example.jp/\r\n", true, "https://www.example.jp/"},
        {"sections first",
         "[DEFAULT]\nBASEURL=http://x/\n[Other]\nURL=wrong\n[InternetShortcut]\nURL=tk://torvek/start/\n", true,
         "tk://torvek/start/"},
        {"blanks", "[InternetShortcut]\nURL = https://www.example.jp/  \n", true, "https://www.example.jp/"},
        {"no url", "[InternetShortcut]\nIconIndex=0\n", false, ""},
        {"empty url", "[InternetShortcut]\nURL=\n", true, ""},
    };
    for (const UrlFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = fs::temp_directory_path() / (std::string(c.name) + ".url");
        fs::remove(file);
        if (c.content)
            std::ofstream(file, std::ios::binary) << c.content;
        else
            ASSERT_TRUE(torvek::WriteInternetShortcut(c.url, file));
        std::string url = "unchanged";
        const com::HRESULT hr = torvek::ReadInternetShortcutUrl(file, url);
        EXPECT_EQ(hr == com::S_OK, c.found);
        EXPECT_EQ(url, c.found ? std::string(c.url) : std::string("unchanged"));
        fs::remove(file);
    }
    std::string url;
    EXPECT_EQ(torvek::ReadInternetShortcutUrl(fs::temp_directory_path() / "absent.url", url), com::E_FAIL);
}

}  // namespace
