// The Qt-free helpers as a Qt-free library sees them: this executable links AppServicesBase alone.
#include "appservices/command_line.h"
#include "appservices/file_helpers.h"
#include "appservices/registry_values.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

// Qt's include folders would come with any Qt library in the link; none may.
#if __has_include(<QtCore/qglobal.h>)
#error "AppServicesBase brings Qt with it"
#endif

namespace {

namespace fs = std::filesystem;
using namespace appservices;

TEST(AppServicesBase, FilesAreFoundAndReadOnlyOnesDeleted) {
    const fs::path file = torvek_testing::dataRoot() / "locked.txt";
    std::ofstream(file) << "x";
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_TRUE(FileExists(file.string()));
    EXPECT_TRUE(FileExists(torvek_testing::dataRoot().string()));
    EXPECT_TRUE(ForceDeleteFile(file.string()));
    EXPECT_FALSE(FileExists(file.string()));
    EXPECT_FALSE(ForceDeleteFile(file.string()));
    EXPECT_FALSE(ForceDeleteFile(torvek_testing::dataRoot().string()));  // folders are not files
    EXPECT_TRUE(fs::is_directory(torvek_testing::dataRoot()));
}

TEST(AppServicesBase, ProductKeyAndValuesThroughTheStore) {
    EXPECT_EQ(GetProductKeyPath(), "Software\\Quarrow Corporation\\Torvek\\5.0");
    WriteRegistryString(registry::HKEY_CURRENT_USER, GetCommonSettingsKeyPath(), "ThemeColor", "#112233");
    EXPECT_EQ(ReadRegistryString(registry::HKEY_CURRENT_USER, GetProductKeyPath() + "\\Common", "ThemeColor"),
              "#112233");
}

TEST(AppServicesBase, CommandLinesSplitAsWindowsProgramsDo) {
    EXPECT_EQ(SplitCommandLine("run \"C:/My Maps/tokyo.map\" a\\\"b"),
              (std::vector<std::string>{"run", "C:/My Maps/tokyo.map", "a\"b"}));
}

}  // namespace
