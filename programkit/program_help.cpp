/*
 * Creates the quick launcher by its ProgID and asks it to show the named program's help, with a
 * message box for either failure.
 */
#include "programkit/program_help.h"

#include "appservices/appservices_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/ui/message_box.h"

namespace torvek {

void ShowProgramHelp(const char* programName) {
    com::Ptr<appservices::IQuickLaunch> launcher =
        com::tryCreateInstance<appservices::IQuickLaunch>(appservices::kQuickLaunchProgId);
    if (!launcher) {
        ui::messageBox("QuickLaunchObjectの作成に失敗した", ui::Buttons::Ok, ui::Icon::None);
        return;
    }
    com::Bstr name(programName);
    com::VARIANT_BOOL shown = com::VARIANT_FALSE;
    // A call that succeeds but leaves shown at VARIANT_FALSE counts as a failure too.
    if (com::FAILED(launcher->LaunchHelp(name.get(), nullptr, &shown)) || !shown)
        ui::messageBox("ヘルプの表示 に失敗した", ui::Buttons::Ok, ui::Icon::None);
}

}  // namespace torvek
