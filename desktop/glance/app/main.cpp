// Glance: the suite's desktop bar. One instance per user; a second start ends at once.
#include "desktop/glance/glance_app.h"
#include "desktop/glance/glance_main_wnd.h"
#include "platform/ui/qt_translations.h"
#include "platform/ui/test_report.h"
#include "programkit/program_home.h"
#include "programkit/user_settings.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>

#include <optional>
#include <string>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::loadQtTranslations();
    QApplication::setApplicationName(QString::fromUtf8(glance::kProgramName));
    QApplication::setQuitOnLastWindowClosed(false);
    if (const std::optional<std::string> problem = torvek::PrepareProgramHome()) {
        const torvek::StartMessagesReported reported;
        torvek::ShowStartFailure(glance::kProgramName, *problem);
        return 1;
    }
    // Reported before the bar shows, so that a test's probe sees the bar come.
    ui::reportTestEvent("starting");
    glance::CGlanceApp glanceApp;
    if (!glanceApp.InitInstance()) {
        // A lock that cannot be taken at all is a home this user cannot use, not another start.
        if (!glanceApp.LockError().empty()) {
            const torvek::StartMessagesReported reported;
            torvek::ShowStartFailure(glance::kProgramName, torvek::LockFailureText(glanceApp.LockError()));
            return 1;
        }
        ui::reportTestEvent("second-instance");
        return 0;
    }
    glance::CGlanceMainWnd* bar = glanceApp.MainWindow();
    // Counted from the bar's coming on: its autostart entry has said its own failure.
    torvek::UserSettingsReport settingsReport;
    {
        const torvek::StartMessagesReported reported;
        settingsReport.TellAtStart(glance::kProgramName);
    }
    QObject::connect(&app, &QGuiApplication::commitDataRequest, bar, [bar](QSessionManager&) { bar->SessionEnding(); });
    // The bar refuses the desktop's close; a session's end (SIGTERM), a closing terminal or a Ctrl+C ends it as
    // Exit does, unasked.
    torvek::EndOnTerminate(app, [bar] { bar->Exit(true); });
    QTimer::singleShot(0, bar, [bar] { ui::reportTestEvent("bar-shown", bar); });
    const int code = app.exec();
    // The bar's exit has written its settings.
    settingsReport.TellAtEnd(glance::kProgramName);
    return code;
}
