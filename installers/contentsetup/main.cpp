// ContentSetup, the spot-data installer: copies the address data and the facility genres from the
// disc to the disk and tells the address and facility directories where their databases lie. One
// instance at a time; a second start ends without a word. "/RegServer" and "-UnregServer" (any
// letter case) write or remove the program's application id and end without a window.
#include "installers/contentsetup/contentsetup_ids.h"
#include "installers/contentsetup/data_locations.h"
#include "installers/contentsetup/main_window.h"
#include "platform/ipc/named_lock.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt_translations.h"
#include "platform/ui/test_report.h"
#include "programkit/product_identity.h"
#include "programkit/program_home.h"
#include "programkit/registration_switch.h"
#include "programkit/store_message.h"
#include "programkit/user_settings.h"

#include <QApplication>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace contentsetup;
    if (const std::optional<std::string> problem = torvek::PrepareProgramHome()) {
        QApplication app(argc, argv);
        const torvek::StartMessagesReported reported;
        torvek::ShowStartFailure(kProgramName, *problem);
        return 1;
    }
    ipc::NamedLock lock;
    if (!lock.acquire(torvek::BuildProductIdentity(kProgramName))) {
        if (lock.error().empty()) return 0;  // another instance runs
        QApplication app(argc, argv);
        const torvek::StartMessagesReported reported;
        torvek::ShowStartFailure(kProgramName, torvek::LockFailureText(lock.error()));
        return 1;
    }
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    switch (torvek::FindRegistrationSwitch(arguments)) {
    case torvek::RegistrationSwitch::Register: return RegisterAppId() ? 0 : 1;
    case torvek::RegistrationSwitch::Unregister: return UnregisterAppId() ? 0 : 1;
    case torvek::RegistrationSwitch::None: break;
    }

    QApplication app(argc, argv);
    ui::loadQtTranslations();
    QApplication::setApplicationName(kProgramName);
    torvek::EndOnTerminate(app);
    // The first report starts the test probe, which must see the windows from the first one on.
    ui::reportTestEvent("started");
    CContentSetupDialog window;
    {
        const torvek::StartMessagesReported reported;
        torvek::UserSettingsReport().TellAtStart(kProgramName);
        // Without the right to write the machine settings the program still runs; the data
        // locations are then not kept.
        if (!MachineStoreWritable()) ui::messageBox(torvek::MachineStoreRefusedText(), ui::Buttons::Ok, ui::Icon::None);
        window.OnInitDialog();
    }
    QTimer::singleShot(0, &window, [&window] { ui::reportTestEvent("shown", &window); });
    window.exec();
    return 0;
}
