// Torvek, the main map program.
#include "torvek/app/torvek_app.h"
#include "torvek/app/torvek_card_view.h"
#include "torvek/app/torvek_map_view.h"
#include "torvek/app/web_view.h"
#include "torvek/shared/program_home.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int g_endPipe[2] = {-1, -1};

void onEndSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_endPipe[1], &byte, 1);
}

// The session's end (or a test that started us) asks with SIGTERM: the program then ends as it
// does when closed, keeping its settings and placement.
void endOnTerminate(QApplication& application) {
    if (::pipe(g_endPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_endPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [] { QApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // The browser engine of the web view shares its drawing contexts with the program's windows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(torvek::kProgramName);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    // The frame's views: the map and the web pages.
    torvek::CTorvekMapView::Register();
    torvek::CTorvekHtmlView::Register();
    // The card.
    torvek::CTorvekCardView::Register();
    torvek::CTorvekApp program(std::move(arguments));
    // Asked to end while still starting, the program ends as soon as its loop runs, as closed.
    endOnTerminate(application);
    int code = 0;
    bool started = false;
    {
        const torvek::StartMessagesReported reported;
        started = program.InitInstance();
    }
    if (started) {
        code = QApplication::exec();
    } else if (program.StartFailed()) {
        code = 1;
    }
    const int exitCode = program.ExitInstance();
    return code != 0 ? code : exitCode;
}
