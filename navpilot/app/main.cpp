// NavPilot, the in-car navigation program.
#include "navpilot/app/desktop_session_hooks.h"
#include "navpilot/app/main_frame.h"
#include "navpilot/app/navpilot_app.h"
#include "platform/ui/qt_translations.h"
#include "programkit/program_home.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ui::loadQtTranslations();
    QApplication::setApplicationName(navpilot::kProgramName);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    navpilot::CDesktopSessionHooks hooks;
    navpilot::CNavPilotApp program(std::move(arguments), &hooks);
    // Asked to end while still starting, the program ends as soon as its loop runs, as closed.
    torvek::EndOnTerminate(application);
    bool started = false;
    {
        const torvek::StartMessagesReported reported;
        started = program.InitInstance();
    }
    int code = 0;
    if (started) {
        code = QApplication::exec();
        // Ended by a signal: close as the window's close does, so the settings are kept.
        if (navpilot::CMainFrame* frame = program.GetFrame(); frame && !frame->IsClosed()) frame->OnClose();
    } else if (program.StartFailed()) {
        code = 1;
    }
    const int exitCode = program.ExitInstance();
    return code != 0 ? code : exitCode;
}
