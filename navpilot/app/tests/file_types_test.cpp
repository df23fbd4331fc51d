// The file types every start registers: a registration as it is made already is not written again,
// one that differs (another module, something of an older registration beside it) is rebuilt.
#include "navpilot/app/navpilot_app.h"
#include "platform/framework/byte_stream.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

// Each file the write path replaces makes a temporary file first: counted while a test watches.
int g_replaced = 0;
void countReplace(const std::filesystem::path&) { ++g_replaced; }
struct ReplacesCounted {
    ReplacesCounted() {
        g_replaced = 0;
        framework::FileStream::setTemporaryCreatedHookForTests(&countReplace);
    }
    ~ReplacesCounted() { framework::FileStream::setTemporaryCreatedHookForTests(nullptr); }
};

std::optional<std::string> defaultText(const std::string& path) {
    registry::Key key;
    std::string text;
    if (registry::openKey(registry::HKEY_CLASSES_ROOT, path, registry::KEY_READ, key) != registry::ERROR_SUCCESS ||
        key.getString("", text) != registry::ERROR_SUCCESS)
        return std::nullopt;
    return text;
}

TEST(NavPilotFileTypes, ARegistrationAsMadeIsNotWrittenAgainAndOneThatDiffersIsRebuilt) {
    const std::string module = "/opt/torvek 5/bin/NavPilot";
    const ReplacesCounted replaces;
    ASSERT_TRUE(navpilot::RegisterFileTypes(module));
    ASSERT_GT(g_replaced, 0) << "the first registration wrote nothing";
    g_replaced = 0;
    ASSERT_TRUE(navpilot::RegisterFileTypes(module));
    EXPECT_EQ(g_replaced, 0) << "the store was written again though nothing changed";

    // An open command an older registration left: the type is rebuilt without it.
    {
        registry::Key command;
        ASSERT_EQ(registry::createKey(registry::HKEY_CLASSES_ROOT, "rmlFile\\shell\\open\\command", registry::KEY_WRITE,
                                      command),
                  registry::ERROR_SUCCESS);
        ASSERT_EQ(command.setString("", "old.exe %1"), registry::ERROR_SUCCESS);
    }
    ASSERT_TRUE(navpilot::RegisterFileTypes(module));
    EXPECT_EQ(defaultText("rmlFile\\shell\\open\\command"), std::nullopt);
    EXPECT_EQ(defaultText(".rml"), std::optional<std::string>("rmlFile"));

    // The program moved: its icons follow it.
    ASSERT_TRUE(navpilot::RegisterFileTypes("/opt/torvek 6/bin/NavPilot"));
    EXPECT_EQ(defaultText("trkFile\\DefaultIcon"), std::optional<std::string>("/opt/torvek 6/bin/NavPilot,4"));
}

}  // namespace
