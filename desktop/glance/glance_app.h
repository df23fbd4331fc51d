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

// Said, with the entry (or its folder) and why, when the entry cannot be written.
inline constexpr const char* kAutostartNotWritten = "自動起動の設定を保存できませんでした。";
// Said, with the entry and why, when the entry cannot be taken away: the next session starts Glance.
inline constexpr const char* kAutostartNotRemoved = "自動起動の設定を解除できませんでした。";

// The autostart entry: the user's own autostart folder, never the system-wide one.
std::filesystem::path AutostartEntryPath();
// Writes the entry that starts the program at `programPath` whole, or leaves the one that was
// there as it was: false on failure, with the text for the user in `failure` (empty for an
// empty path, which writes nothing and tells nothing). An entry that says the same already is not
// written again.
bool WriteAutostartEntry(const std::string& programPath, std::string* failure = nullptr);
// Takes the entry away (none there is as good): the text for the user when it stays, else "".
std::string RemoveAutostartEntry();

class CGlanceApp {
public:
    CGlanceApp();
    ~CGlanceApp();

    // The start: false when another instance runs (it ends silently) or the lock could not be taken
    // at all (LockError() says why); else the profile key is set, the autostart entry made unless
    // switched off (a failure is told and the start goes on), and the main window shown.
    bool InitInstance();
    // Why the single-instance lock could not be taken, "" when another instance simply holds it.
    const std::string& LockError() const;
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
