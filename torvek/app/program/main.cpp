// Torvek, the main map program.
#include "platform/ui/qt_translations.h"
#include "programkit/program_home.h"
#include "torvek/app/cardview/torvek_card_view.h"
#include "torvek/app/mapview/torvek_map_view.h"
#include "torvek/app/program/torvek_app.h"
#include "torvek/app/webview/web_view.h"

#include <QApplication>

#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {

// The system's graphics driver, loaded for the drawing contexts the web view shares, is unloaded
// when the application closes its display; what its statics hold then looks leaked to the leak
// check at exit, with no name to suppress it by. Kept loaded, it is seen as what it is.
void keepGraphicsDriversLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

}  // namespace
#endif

int main(int argc, char** argv) {
    // The browser engine of the web view shares its drawing contexts with the program's windows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    ui::loadQtTranslations();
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
    torvek::EndOnTerminate(application);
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
#if defined(__SANITIZE_ADDRESS__)
    keepGraphicsDriversLoaded();
#endif
    return code != 0 ? code : exitCode;
}
