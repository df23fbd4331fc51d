#include "platform/ui/test_report.h"

#include <QPixmap>
#include <QString>
#include <QThread>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace ui {
namespace {

std::mutex g_reportMutex;
int g_fd = -1;  // the report, kept open while the variable names the same file
std::string g_path;
int g_grabs = 0;

int reportFd() {
    const char* env = std::getenv("TORVEK_TEST_REPORT");
    const std::string path = env ? env : "";
    if (path == g_path) return g_fd;
    if (g_fd >= 0) ::close(g_fd);
    g_fd = -1;
    g_path = path;
    g_grabs = 0;  // a new report starts its grabs from the named file again
    if (path.empty()) return -1;
    // Non-blocking open: a pipe nobody reads must not hang the program. Writes then block as usual.
    g_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (g_fd >= 0) ::fcntl(g_fd, F_SETFL, ::fcntl(g_fd, F_GETFL) & ~O_NONBLOCK);
    return g_fd;
}

std::string nextGrabPath() {
    const char* grab = std::getenv("TORVEK_TEST_GRAB");
    if (!grab || !*grab) return {};
    ++g_grabs;
    if (g_grabs == 1) return grab;
    std::filesystem::path path(grab);
    path.replace_filename(path.stem().string() + "-" + std::to_string(g_grabs) + path.extension().string());
    return path.string();
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool reportTestEvent(const std::string& event, QWidget* window) {
    std::lock_guard lock(g_reportMutex);
    const int fd = reportFd();
    if (fd < 0) return false;
    std::string line;
    for (char c : event) line += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    // A window is drawn only on its own thread; elsewhere the line goes without a picture. A hidden
    // window is not drawn either: grabbing it would make its native window at whatever size it has
    // before it is placed, and a later restore from maximised would go back to that size.
    if (window && window->isVisible() && QThread::currentThread() == window->thread()) {
        const std::string path = nextGrabPath();
        // The picture is complete on disk before the line that names it.
        if (!path.empty() && window->grab().save(QString::fromStdString(path), "PNG")) line += "\t" + path;
    }
    line += '\n';
    return writeAll(fd, line);
}

}  // namespace ui
