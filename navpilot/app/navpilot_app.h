#pragma once
// CNavPilotApp: NavPilot's process from its start to its exit. One instance per user: a second
// start hands its arguments to the running frame and ends. The first registers the program's
// file types, answers the registration switches, points the profile at the program's key, makes
// and shows the main frame and hands it its own arguments as map links.
#include "appservices/appservices_interfaces.h"
#include "programkit/profile_app.h"
#include "programkit/user_settings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ipc {
class Endpoint;
class EndpointNotifier;
class NamedLock;
struct Message;
}  // namespace ipc

namespace navpilot {

class CDesktopHooks;
class CMainFrame;

inline constexpr const char* kProgramName = "NavPilot";
inline constexpr const char* kStartFailedText = "起動時の初期化に失敗しました。";
using appservices::kQuickLaunchProgId;
inline constexpr const char* kQuickLaunchFailed = "QuickLaunchObjectの作成に失敗した";
// Help when its page is not in the help folder, or could not be opened: the page named after it.
inline constexpr const char* kHelpMissingText = "ヘルプのページがありません：";
inline constexpr const char* kHelpNotOpenedText = "ヘルプのページを開けません：";
// The help page of the program, below the help folder.
std::string HelpPagePath(const std::string& helpFolder);

// The test report's events (platform/ui/test_report.h).
inline constexpr const char* kEventWindowShown = "window-shown";
inline constexpr const char* kEventHandOver = "hand-over";  // followed by the text received
inline constexpr const char* kEventRaised = "raised";
// One of the program's own arguments handed to the frame: "map-link 1 <text>" when it moved the map.
inline constexpr const char* kEventMapLink = "map-link";
inline constexpr const char* kEventRegistered = "registered";
inline constexpr const char* kEventUnregistered = "unregistered";

// The program's file types: a name and an icon each, no open command.
struct FileTypeRow {
    const char* extension;
    const char* progId;
    const char* description;
    int iconIndex;
};
const std::vector<FileTypeRow>& NavPilotFileTypes();
// Each type's two keys under HKEY_CLASSES_ROOT of the registry store, rebuilt whole unless they are
// as this makes them already (then nothing is written); false when a key could not be written.
// Given `failure`, each leaves in it the first write or removal the store refused as the user reads
// it: the store's file and why.
bool RegisterFileTypes(const std::string& modulePath, std::string* failure = nullptr);
void UnregisterFileTypes(std::string* failure = nullptr);

// The program's module lock: the program's objects that others may hold (its event sinks and
// callbacks) keep it while they live.
struct CNavPilotModule {
    static int32_t Lock();
    static int32_t Unlock();
};

class CNavPilotApp : public torvek::CProfileApp {
public:
    // Hooks borrowed; without them the null ones.
    explicit CNavPilotApp(std::vector<std::string> arguments, CDesktopHooks* hooks = nullptr);
    ~CNavPilotApp() override;

    // False ends the program: a second start, a registration switch, or a failed start
    // (StartFailed).
    bool InitInstance();
    int ExitInstance();
    // Help of the program whatever topic is asked.
    void WinHelp(uint32_t data = 0, uint32_t command = 0);

    CMainFrame* GetFrame() const { return frame_.get(); }
    bool StartFailed() const { return startFailed_; }

private:
    uint32_t onEndpointMessage(const ipc::Message& message);
    void openEndpoint();

    std::vector<std::string> arguments_;
    std::unique_ptr<ipc::NamedLock> lock_;
    std::unique_ptr<CDesktopHooks> ownHooks_;
    CDesktopHooks* hooks_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<ipc::Endpoint> endpoint_;
    std::unique_ptr<ipc::EndpointNotifier> notifier_;
    torvek::UserSettingsReport settingsReport_;
    bool startFailed_ = false;
};

}  // namespace navpilot
