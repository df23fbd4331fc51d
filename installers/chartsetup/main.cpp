// ChartSetup, the map installer: keeps the installed-map list every map program reads. One
// instance at a time; a second start ends without a word.
#include "installers/chartsetup/chartsetup_ids.h"
#include "installers/chartsetup/main_window.h"
#include "installers/chartsetup/map_set_list.h"
#include "platform/ipc/named_lock.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt_translations.h"
#include "platform/ui/test_report.h"
#include "programkit/program_home.h"
#include "programkit/store_message.h"
#include "programkit/user_settings.h"

#include <QApplication>
#include <QTimer>

#include <optional>
#include <string>

int main(int argc, char** argv) {
    // Before the lock, which would make folders in a home that is not there.
    if (const std::optional<std::string> problem = torvek::PrepareProgramHome()) {
        QApplication app(argc, argv);
        const torvek::StartMessagesReported reported;
        torvek::ShowStartFailure(chartsetup::kProgramName, *problem);
        return 1;
    }
    ipc::NamedLock lock;
    if (!lock.acquire(chartsetup::kProgramName)) {
        if (lock.error().empty()) return 0;  // another instance runs
        QApplication app(argc, argv);
        const torvek::StartMessagesReported reported;
        torvek::ShowStartFailure(chartsetup::kProgramName, torvek::LockFailureText(lock.error()));
        return 1;
    }

    QApplication app(argc, argv);
    ui::loadQtTranslations();
    QApplication::setApplicationName(chartsetup::kProgramName);
    torvek::EndOnTerminate(app);
    // The first report starts the test probe, which must see the windows from the first one on.
    ui::reportTestEvent("started");
    chartsetup::CChartSetupWnd window;
    {
        const torvek::StartMessagesReported reported;
        torvek::UserSettingsReport().TellAtStart(chartsetup::kProgramName);
        // The list lives in the machine part of the store; without the right to write it the
        // program still shows it, and saves fail where they are made.
        if (!chartsetup::MachineStoreWritable())
            ui::messageBox(torvek::MachineStoreRefusedText(), ui::Buttons::Ok, ui::Icon::None);
        window.Initialize();
    }
    QTimer::singleShot(0, &window, [&window] { ui::reportTestEvent("shown", &window); });
    window.exec();
    return 0;
}
