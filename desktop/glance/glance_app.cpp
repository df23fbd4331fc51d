#include "desktop/glance/glance_app.h"

#include "appservices/appservices_interfaces.h"
#include "desktop/glance/glance_main_wnd.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/ipc/named_lock.h"
#include "platform/paths/system_folders.h"
#include "platform/profile/app_profile.h"
#include "platform/ui/message_box.h"
#include "programkit/desktop_entry.h"
#include "programkit/product_identity.h"

#include <fstream>
#include <system_error>

namespace glance {

namespace fs = std::filesystem;

std::string ProgramPath() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

fs::path AutostartEntryPath() { return paths::autostartDir() / kAutostartFileName; }

bool WriteAutostartEntry(const std::string& programPath) {
    if (programPath.empty())
        return false;
    std::error_code ec;
    const fs::path path = AutostartEntryPath();
    fs::create_directories(path.parent_path(), ec);
    if (ec)
        return false;
    // Written beside and renamed over, so that a failed write leaves no half entry.
    const fs::path temp = path.string() + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << "[Desktop Entry]\nType=Application\nName=Glance\n"
            << "Exec=" << torvek::DesktopExecQuoted(programPath) << "\n"
            << "X-GNOME-Autostart-enabled=true\n";
        if (!out.good()) {
            out.close();
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

void RemoveAutostartEntry() {
    std::error_code ec;
    fs::remove(AutostartEntryPath(), ec);
}

CGlanceApp::CGlanceApp() : lock_(std::make_unique<ipc::NamedLock>()) {}

CGlanceApp::~CGlanceApp() = default;

bool CGlanceApp::InitInstance() {
    if (!lock_->acquire(torvek::BuildProductIdentity(kProgramName)))
        return false;
    profile::SetProductRegistryKey("Quarrow Corporation", kProgramName, "Torvek", "5.0");
    if (profile::GetProfileInt("Settings", "DisableAutoRegister", 0) == 0)
        WriteAutostartEntry(ProgramPath());  // silent when it fails
    main_ = std::make_unique<CGlanceMainWnd>();
    main_->SetAutostartRemover(&RemoveAutostartEntry);
    if (!main_->Initialize())
        return false;
    main_->show();
    return true;
}

void CGlanceApp::WinHelp() {
    if (main_)
        main_->ShowHelp();
}

void CGlanceApp::LockUI(bool lock) {
    if (main_)
        main_->LockUI(lock);
}

}  // namespace glance
