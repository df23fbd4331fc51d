// What a program says of its settings file at its end when a script started it: nothing in a box,
// which no one would close; the standard error stream at once, and the next start with a user once.
#include "programkit/user_settings.h"

#include "platform/paths/data_root.h"
#include "platform/profile/app_profile.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "testing/data_root.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = "SettingsTest";

// Every box the report asks for, answered as its user would.
class BoxesAsked {
public:
    BoxesAsked() {
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& request) {
            texts.push_back(request.text);
            return ui::defaultAnswer(request.buttons);
        });
    }
    ~BoxesAsked() { ui::setMessageBoxHook({}); }
    std::vector<std::string> texts;
};

// Makes the user's settings file refuse the writes that follow: a folder stands in its place.
void refuseSettingsWrites() {
    const fs::path user = registry::storePath(registry::HKEY_CURRENT_USER);
    fs::remove(user);
    fs::create_directories(user / "folder");
}

TEST(UserSettingsReport, ARunAScriptStartedTellsItsEndOnTheErrorStreamAndTheNextStartWithAUserOnce) {
    BoxesAsked boxes;
    profile::SetProductRegistryKey("Quarrow Corporation", kProgram, "Torvek", "5.0");
    torvek::UserSettingsReport scripted;
    scripted.StartedForScripts();
    scripted.TellAtStart(kProgram);
    refuseSettingsWrites();
    EXPECT_FALSE(profile::WriteProfileInt("Settings", "Width", 640));
    ::testing::internal::CaptureStderr();
    scripted.TellAtEnd(kProgram);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(boxes.texts, std::vector<std::string>{}) << "a box at the end of a run no one may see";
    const std::optional<std::string> text = scripted.NotSavedText();
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(said, std::string(kProgram) + ": " + *text + "\n");
    EXPECT_NE(text->find(registry::storePath(registry::HKEY_CURRENT_USER).string()), std::string::npos) << *text;
    fs::remove_all(registry::storePath(registry::HKEY_CURRENT_USER));

    // Another start for a script has no one to tell it either; the first start with a user tells
    // it, once.
    {
        torvek::UserSettingsReport again;
        again.StartedForScripts();
        again.TellAtStart(kProgram);
    }
    EXPECT_EQ(boxes.texts, std::vector<std::string>{});
    for (int start = 0; start < 2; ++start) torvek::UserSettingsReport().TellAtStart(kProgram);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{*text + "\n" + torvek::kSaidAtTheLastEnd});
}

// The test that started the program removed its home before the program ended: the end's note
// does not make that home again.
TEST(UserSettingsReport, TheEndOfARunAScriptStartedMakesNoHomeThatWasRemoved) {
    BoxesAsked boxes;
    const fs::path home = torvek_testing::dataRoot() / "home-of-a-script";
    fs::create_directories(home / "config");
    const torvek_testing::ScopedEnv env("TORVEK_HOME", home.string());
    profile::SetProductRegistryKey("Quarrow Corporation", kProgram, "Torvek", "5.0");
    torvek::UserSettingsReport scripted;
    scripted.StartedForScripts();
    scripted.TellAtStart(kProgram);
    refuseSettingsWrites();
    EXPECT_FALSE(profile::WriteProfileInt("Settings", "Width", 640));
    fs::remove_all(home);
    ::testing::internal::CaptureStderr();
    scripted.TellAtEnd(kProgram);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(torvek::kSettingsNotSaved), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(home));
    EXPECT_EQ(boxes.texts, std::vector<std::string>{});
}

}  // namespace
