// DevSync: one instance per user. A second start asks the running one to show its dialog and
// ends without a window of its own.
#include "devsync/app/camera_wizards.h"
#include "devsync/app/devsync_settings.h"
#include "devsync/app/main_dialog.h"
#include "devsync/app/navi_export_wizard.h"
#include "devsync/app/navi_import_wizard.h"
#include "devsync/app/opening_wizard.h"
#include "platform/ipc/endpoint.h"
#include "platform/ipc/named_lock.h"
#include "platform/ipc/qt/endpoint_notifier.h"
#include "platform/ipc/single_instance.h"
#include "platform/ui/qt_translations.h"
#include "platform/ui/runners.h"
#include "platform/ui/test_report.h"
#include "programkit/product_identity.h"
#include "programkit/program_home.h"
#include "programkit/user_settings.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <string>

int main(int argc, char** argv) {
    // Before the lock, which would make folders in a home that is not there.
    if (const std::optional<std::string> problem = torvek::PrepareProgramHome()) {
        QApplication app(argc, argv);
        const torvek::StartMessagesReported reported;
        torvek::ShowStartFailure(devsync::kProgramName, *problem);
        return 1;
    }
    ipc::NamedLock lock;
    {
        ipc::WindowConnection running;
        switch (ipc::acquireOrFind(lock, torvek::BuildProductIdentity(devsync::kProgramName), devsync::kProgramName,
                                   running)) {
        case ipc::StartRole::First: break;
        case ipc::StartRole::Second:
            running.showNormal();
            return 0;
        case ipc::StartRole::SecondWithoutWindow:
            if (lock.error().empty()) return 0;
            {
                // No lock at all is no other start: this home cannot be used by this user.
                QApplication app(argc, argv);
                const torvek::StartMessagesReported reported;
                torvek::ShowStartFailure(devsync::kProgramName, torvek::LockFailureText(lock.error()));
            }
            return 1;
        }
    }

    QApplication app(argc, argv);
    // Its windows and its About box show it.
    QApplication::setWindowIcon(devsync::ProgramIcon());
    torvek::EndOnTerminate(app);
    ui::loadQtTranslations();
    devsync::CDevSyncApp theApp;
    theApp.InitProfile();
    theApp.LoadSettings();

    bool started = false;
    torvek::UserSettingsReport settingsReport;
    {
        devsync::CDevSyncDlg dialog(theApp);
        {
            const torvek::StartMessagesReported reported;
            settingsReport.TellAtStart(devsync::kProgramName);
            started = dialog.Initialize();
        }
        if (started) {
            // The dialog's making may write what a home that refuses writes refuses anyway; the end
            // tells what the run's own settings could not keep.
            settingsReport.CountWritesFromHere();
            // The first report starts a scenario's probe: before the dialog shows, so it sees it shown.
            ui::reportTestEvent("started");
            dialog.SetCommand(devsync::kIdNaviExport, [&dialog] { devsync::RunNaviExportWizard(dialog); });
            dialog.SetCommand(devsync::kIdNaviImport, [&dialog] { devsync::RunNaviImportWizard(dialog); });
            devsync::CameraWindowOptions camera;
            camera.store = [&dialog] { return devsync::MakeEngineSpotStore(dialog.EngineControl()); };
            camera.engineControl = dialog.EngineControl();
            dialog.SetCommand(devsync::kIdCameraExport,
                              [&] { devsync::RunCameraExport(theApp, *dialog.Engine(), camera, &dialog); });
            dialog.SetCommand(devsync::kIdCameraImport,
                              [&] { devsync::RunCameraImport(theApp, *dialog.Engine(), camera, &dialog); });
            dialog.SetCommand(devsync::kIdOpening, [&] { devsync::RunNaviOpening(theApp, {}, &dialog); });
            dialog.SetCommand(devsync::kIdMapDelete, [&] { devsync::RunMapDeleteDialog(theApp, camera, &dialog); });
            ipc::Endpoint endpoint;
            std::unique_ptr<ipc::EndpointNotifier> notifier;
            const bool listening = endpoint.open(devsync::kProgramName, [&](ipc::Message m) -> uint32_t {
                if (m.kind != ipc::MessageKind::ShowNormal) return 0;
                dialog.ShowNormalAndRaise();
                // The wizard or box the user has open stays in front of the dialog it was opened from.
                ui::raiseOpenDialogs();
                ui::reportTestEvent("raised");
                return 1;
            });
            if (listening) notifier = std::make_unique<ipc::EndpointNotifier>(endpoint);
            QTimer::singleShot(0, &dialog, [&dialog] { ui::reportTestEvent("shown", &dialog); });
            dialog.exec();
            notifier.reset();
        }
    }
    theApp.SaveSettings();
    if (started) {
        settingsReport.TellAtEnd(devsync::kProgramName);
        return 0;
    }
    // The dialog showed what it could not make.
    std::fprintf(stderr, "%s: the main dialog could not be made\n", devsync::kProgramName);
    return 1;
}
