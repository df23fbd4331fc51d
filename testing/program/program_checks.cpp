#include "testing/program/program_checks.h"

#include <unistd.h>

#include <utility>

namespace torvek_testing {

namespace fs = std::filesystem;

std::filesystem::path sampleHome() { return TORVEK_SAMPLE_HOME; }

void copyReadableSampleHome(const fs::path& to) {
    const fs::path from = sampleHome();
    fs::create_directories(to);
    for (auto it = fs::recursive_directory_iterator(from, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path target = to / fs::relative(it->path(), from);
        if (it->is_directory()) {
            if (::access(it->path().c_str(), R_OK | X_OK) != 0) {
                it.disable_recursion_pending();
                continue;
            }
            fs::create_directories(target);
        } else if (it->is_regular_file() && ::access(it->path().c_str(), R_OK) == 0) {
            fs::copy_file(it->path(), target);
        }
    }
}

std::map<fs::path, fs::perms> modesBelow(const fs::path& home) {
    std::map<fs::path, fs::perms> modes{{home, fs::status(home).permissions()}};
    for (const auto& entry : fs::recursive_directory_iterator(home))
        modes[entry.path()] = fs::symlink_status(entry.path()).permissions();
    return modes;
}

void ownerMayWrite(const fs::path& home, bool may) {
    const fs::perms bits =
        may ? fs::perms::owner_write : fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const fs::perm_options how = may ? fs::perm_options::add : fs::perm_options::remove;
    fs::permissions(home, bits, how);
    for (const auto& entry : fs::recursive_directory_iterator(home))
        if (!entry.is_symlink()) fs::permissions(entry.path(), bits, how);
}

ProgramRun::Options onSampleHome(std::string program, std::vector<std::string> arguments) {
    return {.program = std::move(program), .arguments = std::move(arguments), .home = sampleHome()};
}

ProgramRun::Options sharingHome(const ProgramRun& first, std::string program, std::vector<std::string> arguments) {
    return {.program = std::move(program),
            .arguments = std::move(arguments),
            .environment = {{"TORVEK_HOME", first.home().string()}}};
}

::testing::AssertionResult startsAndEndsQuietly(ProgramRun& run) {
    if (!run.start()) return ::testing::AssertionFailure() << "not started: " << run.error();
    // The first line, or the end: whichever comes first.
    if (run.waitForLines(1)) return ::testing::AssertionFailure() << "it reported " << run.lines().front().event;
    if (!run.exitCode()) return ::testing::AssertionFailure() << "it did not end by itself: " << run.error();
    if (*run.exitCode() != 0) return ::testing::AssertionFailure() << "it ended with " << *run.exitCode();
    return ::testing::AssertionSuccess();
}

QImage pictureOf(const ReportLine* line) {
    if (!line || line->grab.empty()) return {};
    return QImage(QString::fromStdString(line->grab.string())).convertToFormat(QImage::Format_RGB32);
}

}  // namespace torvek_testing
