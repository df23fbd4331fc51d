#pragma once
// The program object of Torvek: one instance per user (a second start hands its links and files
// over to the running one and ends), the registration of the program and its file types, the
// profile and the recent-database list, the main frame, opening files by their kind, the shell's
// open command and the exit. Stays free of Qt widgets so the tests can include it cheaply.
#include "programkit/registration_switch.h"
#include "programkit/user_settings.h"
#include "torvek/app/frame/database_commands.h"
#include "torvek/app/frame/recent_database_list.h"
#include "torvek/app/mapview/map_view_events.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ipc {
class WindowConnection;
class Endpoint;
class EndpointNotifier;
class NamedLock;
struct Message;
}  // namespace ipc

namespace torvek {

class CMainFrame;
struct WindowPlacementRecord;

inline constexpr const char* kProgramName = "Torvek";
inline constexpr const char* kPlacementEntry = "MainWindow";

inline constexpr const char* kAboutCreateFailed = "AboutDialogObjectの作成に失敗した";
inline constexpr const char* kAboutFailed = "バージョン情報の表示 に失敗した";

// The events the program reports to a test that started it (the frame's and the map view's own are
// in database_commands.h and map_view_events.h).
inline constexpr const char* kEventEndpointOpen = "endpoint-open";
inline constexpr const char* kEventHandOver = "hand-over";
inline constexpr const char* kEventNavigate = "navigate";
inline constexpr const char* kEventShownNormal = "shown-normal";
inline constexpr const char* kEventWindowShown = "window-shown";

// What a second start sends the running instance, in order: each "tk:" argument (a "-" before
// it dropped) as copy data, then each file argument (.dbm, .lls, .url) made absolute as the
// shell's open command. Other arguments are not sent.
struct HandOver {
    std::vector<std::string> links;
    std::vector<std::string> openCommands;
};
HandOver PlanHandOver(const std::vector<std::string>& arguments);

// The file name of `[open("<name>")...`: the text up to the next double quote; nothing for any
// other command or a missing closing quote.
std::optional<std::string> ParseOpenCommand(std::string_view command);

// The first argument that is not a switch; nothing when there is none.
std::optional<std::string> FirstFileArgument(const std::vector<std::string>& arguments);

// The registry-store part of the registration: about pages, the product's keys, the file types.
struct RegistrationFolders {
    std::string base;
    std::string system;
    std::string web;
};
// Each of these that is given `failure` leaves in it, when the store or the disk refused a write
// or a removal, the first refused one as the user reads it: the store's or the file's name and why.
bool WriteRegistration(const RegistrationFolders& folders, const std::string& modulePath,
                       std::string* failure = nullptr);
// Removes what WriteRegistration wrote, keeping the shared levels (the about-page key, the
// product's own keys).
void RemoveRegistration(std::string* failure = nullptr);
// The desktop entry and the MIME package of the file types, in the desktop's folders, with the
// program's icon and each file type's icon (named after its MIME type) in the user's icon theme.
bool WriteDesktopIntegration(const std::string& modulePath, std::string* failure = nullptr);
void RemoveDesktopIntegration(std::string* failure = nullptr);

class CTorvekApp {
public:
    explicit CTorvekApp(std::vector<std::string> arguments);
    ~CTorvekApp();
    CTorvekApp(const CTorvekApp&) = delete;
    CTorvekApp& operator=(const CTorvekApp&) = delete;

    // False ends the process: quietly after a second start or a registration run; after a failed
    // start (StartFailed) the user was told why.
    bool InitInstance();
    bool StartFailed() const { return startFailed_; }
    int ExitInstance();

    // Opens a file or link by its kind; .dbm files are for the database commands.
    void OpenDocumentFile(const std::string& path);
    // The shell's open command; false for any other command.
    bool OnDDECommand(const std::string& command);
    void OnAppAbout();
    void OnFileNew();

    CMainFrame* MainFrame() const { return frame_.get(); }
    WindowPlacementRecord& Placement() { return *placement_; }
    CRecentDatabaseList& RecentDatabases() { return recent_; }
    bool IsSecondInstance() const { return secondInstance_; }
    // A message from another start of the program; the answer goes back to it.
    uint32_t OnEndpointMessage(const ipc::Message& message);

private:
    bool InitComServer();
    void RegisterCommands();
    void OpenEndpoint();

    std::vector<std::string> arguments_;
    std::unique_ptr<ipc::NamedLock> lock_;
    std::unique_ptr<WindowPlacementRecord> placement_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<ipc::Endpoint> endpoint_;
    std::unique_ptr<ipc::EndpointNotifier> notifier_;
    CRecentDatabaseList recent_;
    bool comInitialized_ = false;
    bool normalStart_ = false;
    bool secondInstance_ = false;
    bool startFailed_ = false;
    // The settings file as the start found it, and the writes of the run from the window's coming on.
    UserSettingsReport settingsReport_;
};

}  // namespace torvek
