#pragma once
// Starts one of the build's programs as a child of a test and waits on what it reports
// (platform/ui/test_report.h). The child runs on a temporary copy of a home folder (its
// $TORVEK_HOME), offscreen, with $TORVEK_TEST_REPORT naming a pipe the run reads and
// $TORVEK_TEST_GRAB a PNG file in the run's folder. All waits of one run share one generous
// bound counted from the start; nothing sleeps: a wait returns as soon as the line it waits
// for arrives, the child ends, or the bound passes. The child is ended by its process id when
// the run ends (or on end()), so a test never leaves a program behind.
//
// The run's folder (home copy, pipe, grabs) lies below the test's data root and is removed
// with the run: read the grabs before the run ends.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace torvek_testing {

// One line of a program's report: the event's name and, for an event that passed a window, the
// PNG file its picture was written to.
struct ReportLine {
    std::string event;
    std::filesystem::path grab;
};

// The build's folder of programs ($TORVEK_PROGRAM_DIR overrides it).
std::filesystem::path programDir();

class ProgramRun {
public:
    struct Options {
        std::string program{};               // a name in programDir(), or a path
        std::vector<std::string> arguments{};  // after the program's name
        std::filesystem::path home{};          // copied for the child; empty gives an empty home
        std::chrono::milliseconds bound = std::chrono::seconds(60);
        // How long one wait lasts when it names no time of its own; none: up to the bound. A step
        // that never comes (a lost key or click) is then told without waiting out the bound.
        std::optional<std::chrono::milliseconds> patience{};
        std::vector<std::pair<std::string, std::string>> environment{};  // more variables for the child
    };

    explicit ProgramRun(Options options);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Copies the home and starts the child; false (see error()) when it could not be started.
    bool start();
    // Until the report holds a line of `event`; false (see error()) when the child ended or the
    // bound passed first.
    bool waitFor(const std::string& event);
    // Until the report holds a line of `event` with a picture of the window (a line reported
    // before the window shows has none); false as waitFor.
    bool waitForPicture(const std::string& event);
    // Until the report holds `count` lines; false as waitFor.
    bool waitForLines(size_t count);

    // The first line at or after index `from` whose event starts with `prefix`, waiting for it as
    // it comes; nothing (see error()) when the child ended or the bound passed first.
    // With `within`, the wait also ends once that much time has passed (the run goes on).
    std::optional<ReportLine> waitForPrefix(const std::string& prefix, size_t from = 0,
                                            std::optional<std::chrono::milliseconds> within = std::nullopt);
    // True while the child runs (what it reported so far is read first).
    bool running();

    const std::vector<ReportLine>& lines() const { return lines_; }
    // The first line of `event`, null when none came.
    const ReportLine* line(const std::string& event) const;
    // The first line of `event` with a picture, null when none came.
    const ReportLine* picturedLine(const std::string& event) const;
    // The child's home folder (the copy).
    const std::filesystem::path& home() const { return home_; }
    // The child's process id, 0 before the start.
    int pid() const { return pid_; }
    // The child's exit code once it has ended by itself (nothing while it runs or when killed).
    std::optional<int> exitCode() const { return exitCode_; }
    // The signal that ended the child, when one did by itself (a crash).
    std::optional<int> endingSignal() const { return signal_; }
    // What went wrong in the last start or wait.
    const std::string& error() const { return error_; }

    // Ends the child by its id (a polite signal first, then a kill) and reaps it.
    void end();

private:
    template <class Done>
    bool waitUntil(Done done, const std::string& what,
                   std::optional<std::chrono::milliseconds> within = std::nullopt);
    void readReport();
    void reap(int status);

    Options options_;
    std::filesystem::path folder_;  // the run's temporary folder
    std::filesystem::path home_;
    std::filesystem::path grab_;
    std::chrono::steady_clock::time_point deadline_;
    int pid_ = 0;
    int pidFd_ = -1;     // readable once the child has ended
    int reportFd_ = -1;  // the pipe's read end
    int keepOpen_ = -1;  // our own write end: the pipe never reads as ended between the child's writes
    bool reaped_ = false;
    std::optional<int> exitCode_;
    std::optional<int> signal_;
    std::string pending_;  // a line not yet complete
    std::vector<ReportLine> lines_;
    std::string error_;
};

}  // namespace torvek_testing
