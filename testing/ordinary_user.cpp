#include "testing/ordinary_user.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace torvek_testing {
namespace {

// Set in the child: the file it leaves to show the test was reached there (a filter that matched
// nothing would otherwise pass as a clean run).
constexpr const char* kReachedVariable = "TORVEK_TEST_AS_ORDINARY_USER";

// Variables that name the parent's own folders: the child gets its own or the defaults under HOME.
constexpr const char* kReplacedVariables[] = {"HOME",          "TMPDIR",          "TORVEK_HOME",     "TORVEK_SEED",
                                              "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                              "XDG_STATE_HOME",  "GTEST_OUTPUT",    kReachedVariable};

// Whether a user outside the owner and group can reach `path`: every folder on the way searchable,
// the last one readable and (for a folder or program) searchable by others.
bool othersReach(const fs::path& path) {
    std::error_code ec;
    const fs::path full = fs::canonical(path, ec);
    if (ec) return false;
    fs::path walked = full.root_path();
    for (const fs::path& part : full.relative_path()) {
        struct stat st {};
        if (::stat(walked.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
        walked /= part;
    }
    struct stat st {};
    return ::stat(full.c_str(), &st) == 0 && (st.st_mode & S_IROTH) && (st.st_mode & S_IXOTH);
}

void giveTo(const fs::path& top, uid_t uid, gid_t gid) {
    if (::lchown(top.c_str(), uid, gid) != 0) throw fs::filesystem_error("chown", top, {errno, std::generic_category()});
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        if (::lchown(entry.path().c_str(), uid, gid) != 0)
            throw fs::filesystem_error("chown", entry.path(), {errno, std::generic_category()});
    }
}

std::string assignment(const char* name, const fs::path& value) { return std::string(name) + "=" + value.string(); }

bool replaced(const char* entry) {
    for (const char* name : kReplacedVariables) {
        const size_t n = std::strlen(name);
        if (std::strncmp(entry, name, n) == 0 && entry[n] == '=') return true;
    }
    return false;
}

// Runs `args` with `env` in `folder`; answers the wait status, or -1 when it could not be started
// (errno set).
int runChild(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& folder) {
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (error) {
        errno = error;
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

}  // namespace

bool ranAsOrdinaryUser() {
    if (const char* reached = std::getenv(kReachedVariable)) {
        std::ofstream(reached) << "reached\n";
        return false;
    }
    if (::geteuid() != 0) return false;

    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    const fs::path program = fs::read_symlink("/proc/self/exe");
    const char* sources = std::getenv("TORVEK_SOURCE_DIR");
    const bool asNobody = othersReach(program) && (!sources || othersReach(sources));

    std::string made = (fs::temp_directory_path() / "torvek-ordinary-XXXXXX").string();
    if (!::mkdtemp(made.data())) {
        ADD_FAILURE() << "cannot make a folder for the ordinary user: " << std::strerror(errno);
        return true;
    }
    const fs::path work = made;
    fs::create_directories(work / "home");
    fs::create_directories(work / "tmp");
    // The child seeds its data roots from its own copy, which it can read wherever the build is.
    if (const char* seed = std::getenv("TORVEK_SEED"); seed && fs::is_directory(seed))
        fs::copy(seed, work / "seed", fs::copy_options::recursive);
    const fs::path reached = work / "reached";
    if (asNobody) giveTo(work, kOrdinaryUserId, kOrdinaryUserId);  // a throw fails the test

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!replaced(*e)) env.emplace_back(*e);
    env.push_back(assignment("HOME", work / "home"));
    env.push_back(assignment("TMPDIR", work / "tmp"));
    if (fs::is_directory(work / "seed")) env.push_back(assignment("TORVEK_SEED", work / "seed"));
    env.push_back(assignment(kReachedVariable, reached));

    std::vector<std::string> args{"setpriv"};
    if (asNobody) {
        const std::string id = std::to_string(kOrdinaryUserId);
        args.insert(args.end(), {"--reuid=" + id, "--regid=" + id, "--clear-groups"});
    } else {
        args.insert(args.end(), {"--inh-caps=-all", "--ambient-caps=-all", "--bounding-set=-all"});
    }
    args.insert(args.end(), {"--", program.string(), "--gtest_filter=" + filter});

    // The test's current folder when the child may enter it (the tests that read their fixtures by
    // relative paths), else its own.
    std::error_code ec;
    fs::path folder = fs::current_path(ec);
    if (ec || (asNobody && !othersReach(folder))) folder = work / "home";
    const int status = runChild(args, env, folder);
    const std::string who = asNobody ? "uid " + std::to_string(kOrdinaryUserId) : "uid 0 without capabilities";
    if (status < 0) {
        ADD_FAILURE() << "cannot start setpriv (util-linux) to run " << filter << " as " << who << ": "
                      << std::strerror(errno);
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << filter << " failed as an ordinary user (" << who << "); its output is above";
    } else if (!fs::exists(reached)) {
        ADD_FAILURE() << filter << " did not run in the child as " << who;
    }
    fs::remove_all(work, ec);
    return true;
}

}  // namespace torvek_testing
