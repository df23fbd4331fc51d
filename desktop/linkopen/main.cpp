// LinkOpen: the desktop starts it for tk links. Each start does one job and ends: register or
// remove the scheme, show the settings, or open one map link in the program the user chose.
#include "desktop/linkopen/link_open.h"
#include "desktop/linkopen/link_open_dialog.h"
#include "desktop/linkopen/scheme_registration.h"
#include "platform/ui/qt_translations.h"
#include "platform/ui/test_report.h"
#include "platform/ui/url_opener.h"
#include "programkit/program_home.h"
#include "programkit/user_settings.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

// How long the end waits to hear whether the desktop's opener could open the address.
constexpr std::chrono::seconds kOpenerVerdict{3};

const char* outcomeName(linkopen::LinkOutcome outcome) {
    switch (outcome) {
    case linkopen::LinkOutcome::Launched: return "launched";
    case linkopen::LinkOutcome::LaunchAnsweredFalse: return "launch-answered-false";
    case linkopen::LinkOutcome::LaunchFailed: return "launch-failed";
    case linkopen::LinkOutcome::NoRow: return "no-row";
    case linkopen::LinkOutcome::LinkRefused: return "link-refused";
    case linkopen::LinkOutcome::NoLauncher: return "no-launcher";
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::loadQtTranslations();
    QApplication::setApplicationName(QString::fromUtf8(linkopen::kProgramName));
    // Its windows and its About box show it.
    QApplication::setWindowIcon(linkopen::ProgramIcon());
    torvek::EndOnTerminate(app);
    if (const std::optional<std::string> problem = torvek::PrepareProgramHome()) {
        const torvek::StartMessagesReported reported;
        torvek::ShowStartFailure(linkopen::kProgramName, *problem);
        return 1;
    }

    linkopen::CLinkOpenCommandLineInfo commandLine;
    commandLine.ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    const std::string program = linkopen::ProgramPath();
    // A registration or a removal that the store or the disk refused says which file and why.
    std::string failure;
    const auto ended = [&](bool done, const char* event, const char* failedEvent) {
        ui::reportTestEvent(done ? event : failedEvent);
        if (done) return 0;
        const torvek::StartMessagesReported reported;
        torvek::ShowStartFailure(linkopen::kProgramName, failure);
        return 1;
    };
    if (commandLine.registerFlag)
        return ended(linkopen::RegisterScheme(program, &failure), "registered", "register-failed");
    if (commandLine.unregisterFlag)
        return ended(linkopen::UnregisterScheme(&failure), "unregistered", "unregister-failed");
    // Every other start names this program as the scheme's again.
    linkopen::WriteSchemeKeys(program, false);
    {
        // Once, before the settings or the link, whichever this start shows.
        const torvek::StartMessagesReported reported;
        torvek::UserSettingsReport().TellAtStart(linkopen::kProgramName);
    }

    if (commandLine.link.empty()) {
        // Before the dialog shows, so that a test's probe sees it come.
        ui::reportTestEvent("settings");
        linkopen::CLinkOpenDialog dialog;
        QTimer::singleShot(0, &dialog, [&dialog] { ui::reportTestEvent("shown", &dialog); });
        dialog.exec();
        return 0;
    }
    linkopen::LinkOutcome outcome;
    {
        const torvek::StartMessagesReported reported;
        outcome = linkopen::OpenLink(commandLine.link);
        // The desktop's opener (the web map's) finds only once started that nothing can take the
        // address: heard, and told, before this program ends. One that runs on (a browser it waits
        // for) is left to run.
        if (outcome == linkopen::LinkOutcome::Launched && ui::waitForStartedPrograms(kOpenerVerdict).failed > 0)
            outcome = linkopen::LinkOutcome::LaunchFailed;
    }
    ui::reportTestEvent(std::string("link ") + outcomeName(outcome));
    return outcome == linkopen::LinkOutcome::Launched || outcome == linkopen::LinkOutcome::NoRow ? 0 : 1;
}
