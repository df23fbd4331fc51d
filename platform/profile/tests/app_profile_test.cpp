// The program's registry profile.
#include "platform/profile/app_profile.h"

#include "platform/registry/registry.h"
#include "testing/scoped_env.h"
#include "testing/small_disk.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace profile;

namespace {

void useTorvekProfile() { SetProductRegistryKey("Quarrow Corporation", "Torvek", "Torvek", "5.0"); }

}  // namespace

TEST(AppProfile, KeyPathFromMakerProductVersionApplication) {
    struct Case {
        const char* company;
        const char* application;
        const char* product;
        const char* version;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"Quarrow Corporation", "Torvek", "Torvek", "5.0", "Software\\Quarrow Corporation\\Torvek\\5.0\\Torvek"},
        {"Quarrow Corporation", "Glance", "Torvek", "5.0", "Software\\Quarrow Corporation\\Torvek\\5.0\\Glance"},
        {"Quarrow Corporation", "", "Torvek", "5.0", "Software\\Quarrow Corporation\\Torvek\\5.0"},
        {"Quarrow Corporation", "NavPilot", "Torvek", "", "Software\\Quarrow Corporation\\Torvek\\NavPilot"},
        // No product: the profile name stays what it was.
        {"Other Maker", "Ignored", "", "9.9", "Software\\Other Maker\\Torvek\\NavPilot"},
        {"", "Torvek", "Torvek", "5.0", ""},  // no company: no registry profile
    };
    for (const auto& c : cases) {
        SetProductRegistryKey(c.company, c.application, c.product, c.version);
        EXPECT_EQ(profileKeyPath(), c.expected) << c.company << "/" << c.application << "/" << c.product;
    }
}

TEST(AppProfile, WithoutKeyReadsGiveDefaultsAndWritesFail) {
    std::filesystem::remove(registry::storePath(registry::HKEY_CURRENT_USER));
    SetProductRegistryKey("", "", "", "");
    EXPECT_EQ(GetProfileInt("General", "Count", 7), 7);
    EXPECT_EQ(GetProfileString("General", "Name", "dflt"), "dflt");
    EXPECT_FALSE(WriteProfileInt("General", "Count", 1));
    EXPECT_FALSE(WriteProfileString("General", "Name", "x"));
    EXPECT_FALSE(std::filesystem::exists(registry::storePath(registry::HKEY_CURRENT_USER)));
}

TEST(AppProfile, ValuesLiveInSectionSubkeys) {
    useTorvekProfile();
    EXPECT_EQ(GetProfileInt("General", "Count", -1), -1);
    EXPECT_EQ(GetProfileString("General", "MainWindow", "none"), "none");

    ASSERT_TRUE(WriteProfileString("General", "MainWindow", "1,0,-1,-1,10,20,810,620"));
    ASSERT_TRUE(WriteProfileInt("GPS", "ComPort", 3));
    ASSERT_TRUE(WriteProfileInt("Navi", "Offset", -2));
    ASSERT_TRUE(WriteProfileBinary("Default", "Colors", {1, 2, 255}));

    EXPECT_EQ(GetProfileString("general", "mainwindow"), "1,0,-1,-1,10,20,810,620");
    EXPECT_EQ(GetProfileInt("GPS", "ComPort", 1), 3);
    EXPECT_EQ(GetProfileInt("Navi", "Offset", 0), -2);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(GetProfileBinary("Default", "Colors", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 255}));

    // Where the values are, as other programs and tools see them in the store.
    registry::Key gps;
    ASSERT_EQ(registry::openKey(registry::HKEY_CURRENT_USER, "Software\\Quarrow Corporation\\Torvek\\5.0\\Torvek\\GPS",
                                registry::KEY_READ, gps),
              registry::ERROR_SUCCESS);
    uint32_t port = 0;
    EXPECT_EQ(gps.getDword("ComPort", port), registry::ERROR_SUCCESS);
    EXPECT_EQ(port, 3u);

    // A value of another type reads as missing.
    EXPECT_EQ(GetProfileInt("General", "MainWindow", 5), 5);
    EXPECT_EQ(GetProfileString("GPS", "ComPort", "dflt"), "dflt");
    EXPECT_FALSE(GetProfileBinary("GPS", "ComPort", bytes));
    EXPECT_TRUE(bytes.empty());

    // Another application of the suite has its own profile.
    SetProductRegistryKey("Quarrow Corporation", "NavPilot", "Torvek", "5.0");
    EXPECT_EQ(GetProfileInt("GPS", "ComPort", 1), 1);
    useTorvekProfile();

    EXPECT_TRUE(deleteProfileEntry("GPS", "ComPort"));
    EXPECT_EQ(GetProfileInt("GPS", "ComPort", 1), 1);
    EXPECT_TRUE(deleteProfileEntry("GPS", "ComPort"));    // already gone
    EXPECT_TRUE(deleteProfileEntry("Nowhere", "Entry"));  // no such section
    EXPECT_TRUE(deleteProfileSection("General"));
    EXPECT_EQ(GetProfileString("General", "MainWindow", "none"), "none");
    EXPECT_EQ(GetProfileInt("Navi", "Offset", 0), -2);  // other sections stay
    EXPECT_TRUE(deleteProfileSection("General"));
}

// Writes the store does not take on a full disk are counted with the registry's status, so that a
// program can tell its user at its end; a value written again unchanged is no write, and the store
// keeps what it had.
TEST(AppProfile, WritesAFullDiskDidNotTakeAreCounted) {
    torvek_testing::SmallDisk disk("profile-disk", {.size = "256k"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    torvek_testing::ScopedEnv home("TORVEK_HOME", (disk.dir() / "home").string());
    useTorvekProfile();
    ASSERT_TRUE(WriteProfileInt("View.Map", "nRealScale", 100000));
    const WriteFailures before = profileWriteFailures();
    ASSERT_TRUE(disk.fill());

    EXPECT_TRUE(WriteProfileInt("View.Map", "nRealScale", 100000));
    EXPECT_EQ(profileWriteFailures().count, before.count);
    EXPECT_FALSE(WriteProfileInt("View.Map", "nRealScale", 25000));
    EXPECT_FALSE(WriteProfileString("General", "MainWindow", "1,0,-1,-1,10,20,810,620"));
    const WriteFailures full = profileWriteFailures();
    EXPECT_EQ(full.count, before.count + 2);
    EXPECT_EQ(full.lastStatus, registry::ERROR_DISK_FULL);
    EXPECT_EQ(GetProfileInt("View.Map", "nRealScale", 0), 100000);

    // Room again: the write goes in and nothing more is counted.
    disk.free();
    EXPECT_TRUE(WriteProfileInt("View.Map", "nRealScale", 25000));
    EXPECT_EQ(profileWriteFailures().count, full.count);
    EXPECT_EQ(GetProfileInt("View.Map", "nRealScale", 0), 25000);
}

// A library loaded into the program reads the profile the program chose, including values another
// process wrote after the library was loaded.
TEST(AppProfile, LoadedLibraryReadsTheProgramsProfile) {
    useTorvekProfile();
    ASSERT_TRUE(WriteProfileInt("Pavo", "TrafficLinkAll", 1));

    void* lib = ::dlopen(PROFILE_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    using ReadInt = int32_t (*)(const char*, const char*, int32_t);
    auto readInt = reinterpret_cast<ReadInt>(::dlsym(lib, "profileProbeReadInt"));
    ASSERT_NE(readInt, nullptr);
    EXPECT_EQ(readInt("Pavo", "TrafficLinkAll", 0), 1);
    EXPECT_EQ(readInt("Pavo", "Missing", 42), 42);

    const pid_t child = ::fork();
    if (child == 0) {
        // Another program of the suite writing the same profile.
        SetProductRegistryKey("Quarrow Corporation", "Torvek", "Torvek", "5.0");
        ::_exit(WriteProfileInt("Pavo", "TrafficLinkAll", 0) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readInt("Pavo", "TrafficLinkAll", 7), 0);

    // Changing the program's profile changes what the library reads.
    SetProductRegistryKey("Quarrow Corporation", "Glance", "Torvek", "5.0");
    EXPECT_EQ(readInt("Pavo", "TrafficLinkAll", 7), 7);
    ::dlclose(lib);
}
