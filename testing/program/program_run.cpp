#include "testing/program/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

extern char** environ;

namespace torvek_testing {
namespace fs = std::filesystem;

namespace {

// How long a program gets to end on the polite signal before it is killed: a program ends as a
// user closing it would (saves, database closed), which on a loaded machine takes seconds.
constexpr int kGraceMs = 30000;

std::string errnoText(int code) { return std::strerror(code); }

int openPidFd(int pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    return -1;
#endif
}

}  // namespace

fs::path programDir() {
    if (const char* dir = std::getenv("TORVEK_PROGRAM_DIR"); dir && *dir) return dir;
    return TORVEK_PROGRAM_DIR;
}

ProgramRun::ProgramRun(Options options) : options_(std::move(options)) {}

ProgramRun::~ProgramRun() {
    end();
    for (int fd : {pidFd_, reportFd_, keepOpen_})
        if (fd >= 0) ::close(fd);
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

bool ProgramRun::start() {
    error_.clear();
    if (pid_ != 0) {
        error_ = "the program was started already";
        return false;
    }
    const fs::path program =
        options_.program.find('/') == std::string::npos ? programDir() / options_.program : fs::path(options_.program);
    if (::access(program.c_str(), X_OK) != 0) {
        error_ = "no program " + program.string();
        return false;
    }

    // The run's folder lies below the test's data root, never under a predictable shared name.
    const char* root = std::getenv("TORVEK_HOME");
    const fs::path parent = root && *root ? fs::path(root) : fs::temp_directory_path();
    std::string pattern = (parent / "program-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        error_ = "no folder for the run below " + parent.string() + ": " + errnoText(errno);
        return false;
    }
    folder_ = pattern;
    home_ = folder_ / "home";
    grab_ = folder_ / "grab.png";
    std::error_code ec;
    if (options_.home.empty()) {
        fs::create_directory(home_, ec);
    } else if (!fs::is_directory(options_.home)) {
        error_ = "no home folder " + options_.home.string();
        return false;
    } else {
        fs::copy(options_.home, home_, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    }
    if (ec) {
        error_ = "the home was not copied: " + ec.message();
        return false;
    }

    const fs::path report = folder_ / "report";
    if (::mkfifo(report.c_str(), 0600) != 0) {
        error_ = "no report pipe: " + errnoText(errno);
        return false;
    }
    reportFd_ = ::open(report.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    keepOpen_ = reportFd_ >= 0 ? ::open(report.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (keepOpen_ < 0) {
        error_ = "the report pipe did not open: " + errnoText(errno);
        return false;
    }

    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    variables["TORVEK_HOME"] = home_.string();
    variables["QT_QPA_PLATFORM"] = "offscreen";
    variables["TORVEK_TEST_REPORT"] = report.string();
    variables["TORVEK_TEST_GRAB"] = grab_.string();
    for (const auto& [name, value] : options_.environment) variables[name] = value;
    std::vector<std::string> environment;
    for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);

    std::vector<std::string> arguments{program.string()};
    arguments.insert(arguments.end(), options_.arguments.begin(), options_.arguments.end());
    std::vector<char*> argv;
    for (std::string& text : arguments) argv.push_back(text.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (const int failed = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data())) {
        error_ = "the program did not start: " + errnoText(failed);
        return false;
    }
    pid_ = pid;
    pidFd_ = openPidFd(pid_);
    deadline_ = std::chrono::steady_clock::now() + options_.bound;
    return true;
}

void ProgramRun::readReport() {
    if (reportFd_ < 0) return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(reportFd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending_.append(buffer, static_cast<size_t>(n));
    }
    size_t start = 0;
    for (size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string text = pending_.substr(start, end - start);
        const size_t tab = text.find('\t');
        lines_.push_back(tab == std::string::npos ? ReportLine{text, {}}
                                                  : ReportLine{text.substr(0, tab), fs::path(text.substr(tab + 1))});
    }
    pending_.erase(0, start);
}

void ProgramRun::reap(int status) {
    reaped_ = true;
    if (WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) signal_ = WTERMSIG(status);
}

template <class Done>
bool ProgramRun::waitUntil(Done done, const std::string& what, std::optional<std::chrono::milliseconds> within) {
    error_.clear();
    if (!within) within = options_.patience;
    const auto until = within ? std::min(deadline_, std::chrono::steady_clock::now() + *within) : deadline_;
    if (pid_ == 0) {
        error_ = "the program was not started";
        return false;
    }
    for (;;) {
        readReport();
        if (done()) return true;
        int status = 0;
        if (!reaped_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            reap(status);
            continue;  // what it wrote before it ended is still in the pipe
        }
        if (reaped_) {
            error_ = options_.program + " ended" +
                     (exitCode_ ? " with code " + std::to_string(*exitCode_)
                                : " by signal " + std::to_string(signal_.value_or(0))) +
                     " before " + what;
            return false;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            error_ = "no " + what + " from " + options_.program + " within " +
                     std::to_string((within && until != deadline_ ? *within : options_.bound).count()) + " ms";
            return false;
        }
        // Woken by a report line or by the child's end; without a process descriptor only the
        // lines and the bound wake the wait.
        pollfd fds[2] = {{reportFd_, POLLIN, 0}, {pidFd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1LL << 30)));
        if (ready < 0 && errno != EINTR) {
            error_ = "waiting failed: " + errnoText(errno);
            return false;
        }
    }
}

bool ProgramRun::waitFor(const std::string& event) {
    return waitUntil([&] { return line(event) != nullptr; }, "\"" + event + "\"");
}

std::optional<ReportLine> ProgramRun::waitForPrefix(const std::string& prefix, size_t from,
                                                    std::optional<std::chrono::milliseconds> within) {
    std::optional<ReportLine> found;
    waitUntil(
        [&] {
            for (size_t i = from; i < lines_.size(); ++i)
                if (lines_[i].event.compare(0, prefix.size(), prefix) == 0) {
                    found = lines_[i];
                    return true;
                }
            return false;
        },
        "a line starting \"" + prefix + "\"", within);
    return found;
}

bool ProgramRun::running() {
    if (pid_ == 0 || reaped_) return false;
    readReport();
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) reap(status);
    return !reaped_;
}

bool ProgramRun::waitForPicture(const std::string& event) {
    return waitUntil([&] { return picturedLine(event) != nullptr; }, "\"" + event + "\" with a picture");
}

bool ProgramRun::waitForLines(size_t count) {
    return waitUntil([&] { return lines_.size() >= count; }, std::to_string(count) + " report lines");
}

const ReportLine* ProgramRun::line(const std::string& event) const {
    for (const ReportLine& l : lines_)
        if (l.event == event) return &l;
    return nullptr;
}

const ReportLine* ProgramRun::picturedLine(const std::string& event) const {
    for (const ReportLine& l : lines_)
        if (l.event == event && !l.grab.empty()) return &l;
    return nullptr;
}

void ProgramRun::end() {
    if (pid_ == 0 || reaped_) return;
    int status = 0;
    ::kill(pid_, SIGTERM);
    if (pidFd_ >= 0) {
        pollfd fd{pidFd_, POLLIN, 0};
        while (::poll(&fd, 1, kGraceMs) < 0 && errno == EINTR) {
        }
    }
    if (::waitpid(pid_, &status, WNOHANG) != pid_) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    reaped_ = true;  // ended by us: no exit code of its own
}

}  // namespace torvek_testing
