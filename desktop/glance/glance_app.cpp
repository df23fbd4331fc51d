#include "desktop/glance/glance_app.h"

#include "appservices/appservices_interfaces.h"
#include "desktop/glance/glance_main_wnd.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/ipc/named_lock.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/paths/system_folders.h"
#include "platform/profile/app_profile.h"
#include "platform/ui/message_box.h"
#include "programkit/desktop_entry.h"
#include "programkit/product_identity.h"
#include "programkit/program_home.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace glance {

namespace fs = std::filesystem;

std::string ProgramPath() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

fs::path AutostartEntryPath() { return paths::autostartDir() / kAutostartFileName; }

bool WriteAutostartEntry(const std::string& programPath, std::string* failure) {
    if (failure) failure->clear();
    if (programPath.empty()) return false;
    const fs::path path = AutostartEntryPath();
    const std::string text =
        "[Desktop Entry]\nType=Application\nName=Glance\nExec=" + torvek::DesktopExecQuoted(programPath) +
        "\nX-GNOME-Autostart-enabled=true\n";
    // Every start comes here: an entry that says it already is left alone, so a full disk or a
    // folder the user made read-only has nothing to refuse.
    {
        std::ifstream in(path, std::ios::binary);
        if (in && std::string(std::istreambuf_iterator<char>(in), {}) == text && !in.bad()) return true;
    }
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
        if (failure) *failure = ipc::fileErrorMessage(kAutostartNotWritten, path.parent_path().string(), ec.value());
        return false;
    }
    // The stream replaces the entry only once the new one is on the disk whole: a full disk shows
    // in its writes or its final flush, and the entry that was there stays.
    try {
        framework::FileStream out(path, framework::FileStream::Mode::Replace);
        out.write(text.data(), text.size());
        out.commit();
    } catch (const framework::FileException& e) {
        if (failure) *failure = ipc::fileErrorMessage(kAutostartNotWritten, path.string(), e.osError());
        return false;
    }
    return true;
}

std::string RemoveAutostartEntry() {
    const fs::path path = AutostartEntryPath();
    std::error_code ec;
    // write-check remove: the autostart entry the user turned off; one that stays is told with why
    if (fs::remove(path, ec) || !ec) return {};
    return ipc::fileErrorMessage(kAutostartNotRemoved, path.string(), ec.value());
}

CGlanceApp::CGlanceApp() : lock_(std::make_unique<ipc::NamedLock>()) {}

CGlanceApp::~CGlanceApp() = default;

bool CGlanceApp::InitInstance() {
    if (!lock_->acquire(torvek::BuildProductIdentity(kProgramName)))
        return false;
    profile::SetProductRegistryKey("Quarrow Corporation", kProgramName, "Torvek", "5.0");
    if (profile::GetProfileInt("Settings", "DisableAutoRegister", 0) == 0) {
        // The bar runs all the same; the user learns why it may not come with the next session.
        std::string failure;
        if (!WriteAutostartEntry(ProgramPath(), &failure) && !failure.empty()) {
            std::fprintf(stderr, "%s: %s\n", kProgramName, failure.c_str());
            const torvek::StartMessagesReported reported;
            ui::messageBox(failure, ui::Buttons::Ok, ui::Icon::Warning);
        }
    }
    main_ = std::make_unique<CGlanceMainWnd>();
    main_->SetAutostartRemover(&RemoveAutostartEntry);
    if (!main_->Initialize())
        return false;
    main_->show();
    return true;
}

const std::string& CGlanceApp::LockError() const { return lock_->error(); }

void CGlanceApp::WinHelp() {
    if (main_)
        main_->ShowHelp();
}

void CGlanceApp::LockUI(bool lock) {
    if (main_)
        main_->LockUI(lock);
}

}  // namespace glance
