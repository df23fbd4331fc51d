#pragma once
// Glance as a program: one instance per user, its profile key, the autostart entry that starts it
// with the session, help, and the bar's main window.
#include <filesystem>
#include <memory>
#include <string>

namespace ipc {
class NamedLock;
}

namespace glance {

class CGlanceMainWnd;

inline constexpr const char* kProgramName = "Glance";
inline constexpr const char* kAutostartFileName = "Glance.desktop";

// The autostart entry: the user's own autostart folder, never the system-wide one.
std::filesystem::path AutostartEntryPath();
// Writes the entry that starts the program at `programPath`; false (and nothing written) on failure.
bool WriteAutostartEntry(const std::string& programPath);
void RemoveAutostartEntry();

class CGlanceApp {
public:
    CGlanceApp();
    ~CGlanceApp();

    // The start: false when another instance runs (it ends silently); else the profile key is set,
    // the autostart entry made unless switched off, and the main window shown.
    bool InitInstance();
    // Help through the launcher.
    void WinHelp();
    void LockUI(bool lock);

    CGlanceMainWnd* MainWindow() const { return main_.get(); }

private:
    std::unique_ptr<ipc::NamedLock> lock_;
    std::unique_ptr<CGlanceMainWnd> main_;
};

// The program's own path.
std::string ProgramPath();

}  // namespace glance
