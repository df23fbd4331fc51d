#include "platform/paths/stored_path.h"
#include "platform/paths/data_root.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Puts $TORVEK_HOME back as it was.
struct HomeGuard {
    HomeGuard() {
        if (const char* v = std::getenv("TORVEK_HOME")) old = v;
    }
    ~HomeGuard() { old.empty() ? unsetenv("TORVEK_HOME") : setenv("TORVEK_HOME", old.c_str(), 1); }
    std::string old;
};

void makeStoreFile(const fs::path& home, const char* file) {
    fs::create_directories(home / "config");
    std::ofstream(home / "config" / file) << "";
}

// The test's root holds the program's home and another home beside it, as a test's root holds
// the copies of the sample home it starts programs on.
TEST(StoredPath, PathsIntoTheHomeAreStoredRelativeAndOtherHomesResolveIntoIt) {
    HomeGuard guard;
    const fs::path base = torvek_testing::dataRoot();
    makeStoreFile(base, paths::kUserStoreFile);
    const fs::path home = base / "home";
    const fs::path other = base / "other";
    makeStoreFile(home, paths::kUserStoreFile);
    makeStoreFile(other, paths::kMachineStoreFile);
    fs::create_directory_symlink(home, base / "link");
    setenv("TORVEK_HOME", home.c_str(), 1);

    // What a path is stored as, and what the same text reads as (a value stored before paths
    // were stored relative, or one this home stored).
    struct Case {
        const char* what;
        std::string path;
        std::string stored;
        std::string read;
    };
    const std::string inHome = (home / "data/Databases/x.dbm").string();
    const Case cases[] = {
        {"inside the home", inHome, "data/Databases/x.dbm", inHome},
        {"inside, spelt with dots", (home / "data/../data/Databases/x.dbm").string(), "data/Databases/x.dbm",
         (home / "data/../data/Databases/x.dbm").string()},
        {"inside through a link to the home", (base / "link/data/x.dbm").string(), "data/x.dbm",
         (base / "link/data/x.dbm").string()},
        {"already relative", "data/Databases/x.dbm", "data/Databases/x.dbm", inHome},
        {"another home's tree", (other / "data/Databases/x.dbm").string(), (other / "data/Databases/x.dbm").string(),
         inHome},
        {"a folder beside the home whose name starts alike", (base / "home2/x.dbm").string(),
         (base / "home2/x.dbm").string(), (base / "home2/x.dbm").string()},
        {"the home that holds this home", (base / "x.dbm").string(), (base / "x.dbm").string(),
         (base / "x.dbm").string()},
        {"outside every home", "/srv/maps/x.dbm", "/srv/maps/x.dbm", "/srv/maps/x.dbm"},
        {"the home itself", home.string(), home.string(), home.string()},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(paths::storablePath(c.path), c.stored);
        EXPECT_EQ(paths::resolveStoredPath(c.path), c.read);
        // What is stored reads back as the same file.
        if (!c.path.empty()) {
            EXPECT_EQ(fs::weakly_canonical(paths::resolveStoredPath(paths::storablePath(c.path))),
                      fs::weakly_canonical(c.read));
        }
    }
    // A copy of the home reads the stored text as its own file.
    const fs::path copy = base / "copy";
    fs::create_directories(copy);
    setenv("TORVEK_HOME", (copy.string() + "/").c_str(), 1);
    EXPECT_EQ(paths::resolveStoredPath(paths::storablePath("data/x.dbm")), (copy / "data/x.dbm").string());
    EXPECT_EQ(paths::resolveStoredPath(inHome), (copy / "data/Databases/x.dbm").string());
}

TEST(StoredPath, WithoutTorvekHomePathsStayAsTheyAre) {
    HomeGuard guard;
    unsetenv("TORVEK_HOME");
    for (const std::string path : {"/home/u/.local/share/torvek/Databases/x.dbm", "data/x.dbm", ""}) {
        EXPECT_EQ(paths::storablePath(path), path);
        EXPECT_EQ(paths::resolveStoredPath(path), path);
    }
}

}  // namespace
