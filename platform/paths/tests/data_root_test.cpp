#include "platform/paths/data_root.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>

namespace {

struct EnvGuard {
    explicit EnvGuard(const char* n) : name(n) {
        if (const char* v = std::getenv(n)) { had = true; old = v; }
    }
    ~EnvGuard() { had ? setenv(name, old.c_str(), 1) : unsetenv(name); }
    const char* name;
    bool had = false;
    std::string old;
};

TEST(DataRoot, TorvekHomePutsEverythingBelowOneFolder) {
    const auto root = torvek_testing::dataRoot();
    EXPECT_EQ(paths::configDir(), root / "config");
    EXPECT_EQ(paths::dataDir(), root / "data");
    EXPECT_EQ(paths::cacheDir(), root / "cache");
    EXPECT_EQ(paths::runtimeDir(), root / "run");
}

TEST(DataRoot, XdgFoldersWithoutTorvekHome) {
    EnvGuard h("TORVEK_HOME"), c("XDG_CONFIG_HOME"), d("XDG_DATA_HOME"), k("XDG_CACHE_HOME"),
        r("XDG_RUNTIME_DIR"), home("HOME");
    unsetenv("TORVEK_HOME");
    setenv("XDG_CONFIG_HOME", "/x/conf", 1);
    unsetenv("XDG_DATA_HOME");
    setenv("XDG_CACHE_HOME", "", 1);  // empty counts as unset
    setenv("XDG_RUNTIME_DIR", "/run/user/7", 1);
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(paths::configDir(), "/x/conf/torvek");
    EXPECT_EQ(paths::dataDir(), "/home/u/.local/share/torvek");
    EXPECT_EQ(paths::cacheDir(), "/home/u/.cache/torvek");
    EXPECT_EQ(paths::runtimeDir(), "/run/user/7/torvek");
}

TEST(DataRoot, EachTestHasAFreshRoot) {
    // The previous tests may have written here; a fresh root starts without config files.
    const auto root = torvek_testing::dataRoot();
    ASSERT_TRUE(std::filesystem::is_directory(root));
    EXPECT_FALSE(std::filesystem::exists(root / "config" / "marker"));
    std::filesystem::create_directories(root / "config");
    std::ofstream(root / "config" / "marker") << "x";
}

TEST(DataRoot, EachTestHasAFreshRootAgain) {
    EXPECT_FALSE(std::filesystem::exists(torvek_testing::dataRoot() / "config" / "marker"));
}

}  // namespace
