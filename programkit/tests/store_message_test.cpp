// A write the registry store did not take, as the programs tell it: the status comes back from the
// write, and the message names the store's file and why, for either part of the store.
#include "appservices/registry_values.h"
#include "platform/paths/data_root.h"
#include "platform/registry/registry.h"
#include "programkit/user_settings.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr const char* kSentence = "データの場所を保存できませんでした。";
constexpr const char* kKey = "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\VenueDirectory";

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(StoreMessage, AWriteAnswersItsStatusAndTheMessageNamesTheFileAndWhy) {
    // A write the store takes answers so, for strings and numbers alike.
    EXPECT_EQ(appservices::WriteRegistryString(registry::HKEY_LOCAL_MACHINE, kKey, "DataPath_0", "disc/Guide.dbs"),
              registry::ERROR_SUCCESS);
    EXPECT_EQ(appservices::WriteRegistryDword(registry::HKEY_LOCAL_MACHINE, kKey, "CurrentData", 1),
              registry::ERROR_SUCCESS);
    EXPECT_EQ(appservices::ReadRegistryString(registry::HKEY_LOCAL_MACHINE, kKey, "DataPath_0"), "disc/Guide.dbs");

    // A damaged machine file refuses every write and keeps its bytes.
    const fs::path machine = registry::storePath(registry::HKEY_LOCAL_MACHINE);
    std::ofstream(machine, std::ios::app) << "not a line of the store\n";
    const std::string damaged = bytesOf(machine);
    const registry::Status refused =
        appservices::WriteRegistryString(registry::HKEY_LOCAL_MACHINE, kKey, "DataPath_1", "data/Guide.dbs");
    EXPECT_EQ(refused, registry::ERROR_BADDB);
    EXPECT_NE(appservices::WriteRegistryDword(registry::HKEY_LOCAL_MACHINE, kKey, "CurrentData", 0),
              registry::ERROR_SUCCESS);
    EXPECT_EQ(bytesOf(machine), damaged);
    EXPECT_EQ(torvek::StoreNotWrittenText(kSentence, registry::HKEY_LOCAL_MACHINE, refused),
              std::string(kSentence) + "\n" + machine.string() + "\nファイルが壊れています。");

    // A folder where the user's file should be: that file, and not the machine's, is named.
    const fs::path user = registry::storePath(registry::HKEY_CURRENT_USER);
    fs::remove(user);
    fs::create_directories(user / "folder");
    const registry::Status unreadable = appservices::WriteRegistryString(
        registry::HKEY_CURRENT_USER, appservices::GetCommonSettingsKeyPath(), "ThemeColor", "#112233");
    EXPECT_NE(unreadable, registry::ERROR_SUCCESS);
    const std::string said =
        torvek::StoreNotWrittenText(torvek::kSettingsNotSaved, registry::HKEY_CURRENT_USER, unreadable);
    EXPECT_TRUE(said.starts_with(std::string(torvek::kSettingsNotSaved) + "\n" + user.string() + "\n")) << said;
    EXPECT_TRUE(fs::is_directory(user / "folder"));

    // The reasons a write on a full disk or without the right to write gives, in the suite's words.
    struct Case {
        registry::Status status;
        const char* reason;
    };
    for (const Case& c : {Case{registry::ERROR_DISK_FULL, "ディスクに空きがありません。"},
                          Case{registry::ERROR_ACCESS_DENIED, "アクセスが許されていません。"},
                          Case{registry::ERROR_CANTWRITE, "ファイルに書き込めません。"}}) {
        EXPECT_EQ(torvek::StoreNotWrittenText(kSentence, registry::HKEY_LOCAL_MACHINE, c.status),
                  std::string(kSentence) + "\n" + machine.string() + "\n" + c.reason)
            << c.status;
    }
}

}  // namespace
