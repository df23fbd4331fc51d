#include "navpilot/app/navpilot_app.h"

#include "appservices/appservices_interfaces.h"
#include "navpilot/app/desktop_hooks.h"
#include "navpilot/app/main_frame.h"
#include "navpilot/app/navpilot_resources.h"
#include "navpilot/app/navpilot_splash.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/object.h"
#include "platform/ipc/endpoint.h"
#include "platform/ipc/named_lock.h"
#include "platform/ipc/qt/endpoint_notifier.h"
#include "platform/ipc/single_instance.h"
#include "platform/ipc/window_connection.h"
#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "platform/ui/test_report.h"
#include "programkit/installed_map_folders.h"
#include "programkit/product_identity.h"
#include "programkit/program_home.h"
#include "programkit/registration_switch.h"
#include "programkit/store_message.h"
#include "programkit/user_settings.h"

#include <QCoreApplication>
#include <QStringList>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace navpilot {

namespace {

// What a registration run says when the store refused a write or a removal of it.
constexpr const char* kRegistrationNotWritten = "NavPilotの登録を保存できませんでした。";
constexpr const char* kRegistrationNotRemoved = "NavPilotの登録を削除できませんでした。";

// The first refusal of a run is the one told: the store's file and why.
bool refused(registry::Status status, const char* sentence, std::string* failure) {
    if (status == registry::ERROR_SUCCESS) return false;
    if (failure && failure->empty())
        *failure = torvek::StoreNotWrittenText(sentence, registry::HKEY_CLASSES_ROOT, status);
    return true;
}

bool setDefault(std::string_view key, std::string_view text, std::string* failure) {
    registry::Key opened;
    registry::Status status = registry::createKey(registry::HKEY_CLASSES_ROOT, key, registry::KEY_WRITE, opened);
    if (status == registry::ERROR_SUCCESS) status = opened.setString("", text);
    return !refused(status, kRegistrationNotWritten, failure);
}

// What is not there is removed already.
void removeTree(const std::string& key, std::string* failure) {
    const registry::Status status = registry::deleteTree(registry::HKEY_CLASSES_ROOT, key);
    if (status != registry::ERROR_FILE_NOT_FOUND) refused(status, kRegistrationNotRemoved, failure);
}

std::string modulePath() { return QCoreApplication::applicationFilePath().toStdString(); }

// The key holds its default text `text`, no other value and exactly the subkeys named.
bool holdsOnly(const std::string& path, std::string_view text, const std::vector<std::string>& subKeys) {
    registry::Key key;
    if (registry::openKey(registry::HKEY_CLASSES_ROOT, path, registry::KEY_READ, key) != registry::ERROR_SUCCESS)
        return false;
    std::vector<std::string> keys, values;
    std::string value;
    return key.subKeyNames(keys) == registry::ERROR_SUCCESS && keys == subKeys &&
           key.valueNames(values) == registry::ERROR_SUCCESS && values == std::vector<std::string>{""} &&
           key.getString("", value) == registry::ERROR_SUCCESS && value == text;
}

// The row's registration as RegisterFileTypes makes it, with nothing of an older one beside it.
bool registeredAsMade(const FileTypeRow& row, const std::string& icon) {
    const std::string progId = row.progId;
    return holdsOnly(row.extension, row.progId, {}) && holdsOnly(progId, row.description, {"DefaultIcon"}) &&
           holdsOnly(progId + "\\DefaultIcon", icon, {});
}

}  // namespace

const std::vector<FileTypeRow>& NavPilotFileTypes() {
    static const std::vector<FileTypeRow> rows = {
        {".rml", "rmlFile", "Quarrow Torvek Nav Pilotルート形式", 1},
        {".rot", "rotFile", "Quarrow Torvek ロードディスク Vol.1,2,3ルート形式", 2},
        {".trc", "trcFile", "Quarrow Torvek ロードディスク Vol.1,2,3軌跡形式", 3},
        {".trk", "trkFile", "Quarrow Torvek 軌跡テキスト形式", 4},
        {".pnt", "pntFile", "Quarrow Torvek ロードディスク Vol.1,2,3スポット形式", 5},
        {".v01", "v01File", "Quarrow Torvek ロードディスク TypeII形式", 6},
    };
    return rows;
}

bool RegisterFileTypes(const std::string& module, std::string* failure) {
    bool ok = true;
    for (const FileTypeRow& row : NavPilotFileTypes()) {
        // Every start comes here: a registration as it is made already is left alone, so a store
        // that refuses writes (a full disk, a read-only home) has nothing to refuse.
        const std::string icon = module + "," + std::to_string(row.iconIndex);
        if (registeredAsMade(row, icon)) continue;
        // Rebuilt whole, so nothing of an older registration lingers.
        registry::deleteTree(registry::HKEY_CLASSES_ROOT, row.extension);
        registry::deleteTree(registry::HKEY_CLASSES_ROOT, row.progId);
        ok = setDefault(row.extension, row.progId, failure) && ok;
        ok = setDefault(row.progId, row.description, failure) && ok;
        ok = setDefault(std::string(row.progId) + "\\DefaultIcon", icon, failure) && ok;
    }
    return ok;
}

void UnregisterFileTypes(std::string* failure) {
    for (const FileTypeRow& row : NavPilotFileTypes()) {
        removeTree(row.extension, failure);
        removeTree(row.progId, failure);
    }
}

int32_t CNavPilotModule::Lock() {
    com::lockModule();
    return 1;
}

int32_t CNavPilotModule::Unlock() {
    com::unlockModule();
    return 0;
}

CNavPilotApp::CNavPilotApp(std::vector<std::string> arguments, CDesktopHooks* hooks)
    : arguments_(std::move(arguments)), lock_(std::make_unique<ipc::NamedLock>()), hooks_(hooks) {
    if (!hooks_) {
        ownHooks_ = std::make_unique<CNullDesktopHooks>();
        hooks_ = ownHooks_.get();
    }
}

CNavPilotApp::~CNavPilotApp() { ExitInstance(); }

bool CNavPilotApp::InitInstance() {
    // Before the lock, which would make folders in a home that is not there.
    if (const std::optional<std::string> problem = torvek::PrepareProgramHome()) {
        startFailed_ = true;
        torvek::ShowStartFailure(kProgramName, *problem);
        return false;
    }
    {
        ipc::WindowConnection running;
        switch (ipc::acquireOrFind(*lock_, torvek::BuildProductIdentity(kProgramName), kFrameClassName, running)) {
        case ipc::StartRole::First:
            break;
        case ipc::StartRole::Second:
            // Each argument waits for its answer, so the running frame takes them in order.
            if (running.showNormal() == ipc::SendResult::Answered)
                for (const std::string& argument : arguments_)
                    if (running.copyData(0, argument) != ipc::SendResult::Answered) break;
            return false;
        case ipc::StartRole::SecondWithoutWindow:
            if (!lock_->error().empty()) {
                // No lock at all is no other start: this home cannot be used by this user.
                startFailed_ = true;
                torvek::ShowStartFailure(kProgramName, torvek::LockFailureText(lock_->error()));
            }
            return false;
        }
    }

    // The file types on every start; a user who may not write them still gets the program.
    const std::string module = modulePath();
    RegisterFileTypes(module);
    // A registration run ends at once; one that the store refused says which file and why, and ends
    // with a failure.
    std::string failure;
    const auto ended = [&](const char* done) {
        if (failure.empty()) {
            ui::reportTestEvent(done);
        } else {
            startFailed_ = true;
            torvek::ShowStartFailure(kProgramName, failure);
        }
        return false;
    };
    switch (torvek::FindRegistrationSwitch(arguments_)) {
    case torvek::RegistrationSwitch::Unregister: UnregisterFileTypes(&failure); return ended(kEventUnregistered);
    case torvek::RegistrationSwitch::Register: RegisterFileTypes(module, &failure); return ended(kEventRegistered);
    case torvek::RegistrationSwitch::None:
        break;
    }

    // Settings that cannot be read would start the program on its defaults without a word.
    settingsReport_.TellAtStart(kProgramName);

    QStringList qArguments;
    for (const std::string& argument : arguments_) qArguments << QString::fromStdString(argument);
    EnableSplashScreen(SplashWanted(qArguments));
    SetProfileLocation(torvek::kProfileMaker, kProgramName, torvek::kProfileProduct, torvek::kProfileVersion);

    frame_ = std::make_unique<CMainFrame>(hooks_);
    if (!frame_->Create()) {
        frame_.reset();
        startFailed_ = true;
        ui::messageBox(kStartFailedText, ui::Buttons::Ok);
        return false;
    }
    frame_->onCommand(ID_HELP_FINDER, [this] { WinHelp(); });
    // The saved placement's show command, not the one the program was started with.
    frame_->GetPlacementStore().RestoreWindowPlacement(frame_.get());
    if (!frame_->isVisible()) frame_->show();
    // The window's making may write what a home that refuses writes refuses anyway; the end tells
    // what the run's own settings could not keep.
    settingsReport_.CountWritesFromHere();
    openEndpoint();
    ui::reportTestEvent(kEventWindowShown, frame_.get());
    // A map whose folder was moved away draws white at every scale, and no map installed draws
    // nothing, which must not pass for a map with nothing on it: that is said over the window.
    if (const std::optional<std::string> text = torvek::MapsNotShownText())
        ui::messageBox(*text, ui::Buttons::Ok, ui::Icon::Warning);
    for (const std::string& argument : arguments_) {
        const bool link = frame_->OnCopyData(argument);
        ui::reportTestEvent(std::string(kEventMapLink) + (link ? " 1 " : " 0 ") + argument);
    }
    return true;
}

void CNavPilotApp::openEndpoint() {
    endpoint_ = std::make_unique<ipc::Endpoint>();
    if (!endpoint_->open(kFrameClassName, [this](ipc::Message message) { return onEndpointMessage(message); })) {
        std::fprintf(stderr, "%s: no hand-over endpoint: %s\n", kProgramName, endpoint_->error().c_str());
        endpoint_.reset();
        return;
    }
    notifier_ = std::make_unique<ipc::EndpointNotifier>(*endpoint_);
}

uint32_t CNavPilotApp::onEndpointMessage(const ipc::Message& message) {
    if (!frame_) return 0;
    switch (message.kind) {
    case ipc::MessageKind::ShowNormal:
        if (frame_->isMinimized() || !frame_->isVisible()) frame_->showNormal();
        frame_->raise();
        frame_->activateWindow();
        ui::raiseOpenDialogs();
        ui::reportTestEvent(kEventRaised);
        return 1;
    case ipc::MessageKind::CopyData:
        // A dialog or menu the driver has open is finished before the map moves under it.
        ui::runOutsideDialogs(frame_.get(), [this, link = message.bytes] {
            if (!frame_) return;
            frame_->OnCopyData(link);
            ui::reportTestEvent(std::string(kEventHandOver) + " " + link, frame_.get());
        });
        return 1;
    default:
        return 0;
    }
}

int CNavPilotApp::ExitInstance() {
    notifier_.reset();
    endpoint_.reset();
    // Only the instance that ran its window wrote settings, and its close has written them now; a
    // second call (the destructor's) finds no frame and says nothing again.
    const bool ranWindow = frame_ != nullptr;
    frame_.reset();
    if (ranWindow) settingsReport_.TellAtEnd(kProgramName);
    return 0;
}

std::string HelpPagePath(const std::string& helpFolder) {
    return helpFolder.empty() ? std::string() : helpFolder + "/help/" + kProgramName + ".html";
}

void CNavPilotApp::WinHelp(uint32_t, uint32_t) {
    auto launcher = com::tryCreateInstance<appservices::IQuickLaunch>(
        kQuickLaunchProgId, com::CLSCTX_INPROC_SERVER | com::CLSCTX_LOCAL_SERVER);
    if (!launcher) {
        ui::messageBox(kQuickLaunchFailed, ui::Buttons::Ok);
        return;
    }
    // The launcher hands any page to the desktop, there or not: a missing one is said here, by
    // the path where it was looked for, rather than left to a browser's error page or to nothing.
    std::string page;
    if (auto folders = com::tryCreateInstance<appservices::ITorvekFolder>(
            appservices::kTorvekFolderProgId, com::CLSCTX_INPROC_SERVER | com::CLSCTX_LOCAL_SERVER)) {
        com::Bstr folder;
        if (com::SUCCEEDED(folders->get_HelpFolder(folder.put()))) page = HelpPagePath(folder.str());
    }
    std::error_code error;
    if (page.empty() || !std::filesystem::is_regular_file(page, error)) {
        ui::messageBox(std::string(kHelpMissingText) + "\n" + (page.empty() ? std::string(kProgramName) : page),
                       ui::Buttons::Ok);
        return;
    }
    com::VARIANT_BOOL done = com::VARIANT_FALSE;
    if (com::FAILED(launcher->LaunchHelp(com::Bstr(kProgramName).get(), com::Bstr("").get(), &done)) ||
        done == com::VARIANT_FALSE)
        ui::messageBox(std::string(kHelpNotOpenedText) + "\n" + page, ui::Buttons::Ok);
    ui::reportTestEvent("help " + page);
}

}  // namespace navpilot
