#include "testing/program/program_checks.h"

#include <utility>

namespace torvek_testing {

std::filesystem::path sampleHome() { return TORVEK_SAMPLE_HOME; }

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
