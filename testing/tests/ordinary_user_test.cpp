#include "testing/data_root.h"
#include "testing/ordinary_user.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Whatever user runs the suite, the body below meets the permission checks: a read-only file cannot
// be opened for writing nor a read-only folder written into, while the test's own folders can.
TEST(OrdinaryUser, PermissionChecksBiteInTheTestBody) {
    TORVEK_RUN_AS_ORDINARY_USER();
    const fs::path root = torvek_testing::dataRoot();
    ASSERT_FALSE(root.empty());
    const fs::path file = root / "read-only.txt";
    std::ofstream(file) << "kept";
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    errno = 0;
    EXPECT_EQ(::open(file.c_str(), O_WRONLY | O_APPEND), -1);
    EXPECT_EQ(errno, EACCES);

    const fs::path folder = root / "read-only";
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    EXPECT_FALSE(std::ofstream(folder / "new.txt").is_open());
    EXPECT_FALSE(fs::exists(folder / "new.txt"));
    ::chmod(folder.c_str(), 0755);

    // The test's own places are its user's.
    for (const char* variable : {"HOME", "TORVEK_HOME"}) {
        const char* value = std::getenv(variable);
        ASSERT_NE(value, nullptr) << variable;
        EXPECT_TRUE(std::ofstream(fs::path(value) / "writable.txt").is_open()) << variable;
    }
}

// A failure in the child is the test's failure, not lost with the child. The child's own output
// shows the failure made on purpose.
TEST(OrdinaryUser, AFailureInTheChildFailsTheTest) {
    if (std::getenv("TORVEK_TEST_AS_ORDINARY_USER")) {
        EXPECT_FALSE(torvek_testing::ranAsOrdinaryUser());
        ADD_FAILURE() << "failing on purpose as the ordinary user";
        return;
    }
    if (::geteuid() != 0) GTEST_SKIP() << "only root runs a test again as another user";
    EXPECT_NONFATAL_FAILURE(torvek_testing::ranAsOrdinaryUser(), "failed as an ordinary user");
}

}  // namespace
