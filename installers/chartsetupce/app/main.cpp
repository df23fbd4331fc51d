// ChartSetupCE: cuts map packages for handhelds and map sets for cameras out of the map data. One
// instance per user: a second start brings the running one forward, hands it its map links and
// ends without a window.
#include "chartview/chartview_ids.h"
#include "geostore/gdi/font_faces.h"
#include "installers/chartsetupce/app/chartsetce_app.h"
#include "installers/chartsetupce/app/chartsetce_doc.h"
#include "installers/chartsetupce/app/chartsetce_ids.h"
#include "installers/chartsetupce/app/chartsetce_view.h"
#include "installers/chartsetupce/app/main_frame.h"
#include "platform/ipc/named_lock.h"
#include "platform/ipc/single_instance.h"
#include "platform/ui/qt_translations.h"
#include "platform/ui/test_report.h"
#include "torvek/shared/product_identity.h"
#include "torvek/shared/program_home.h"

#include <QApplication>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace chartsetupce;
    std::vector<std::string> links, files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        (arg.rfind("tk:", 0) == 0 ? links : files).push_back(arg);
    }
    // Before the lock, which would make folders in a home that is not there.
    if (const std::optional<std::string> problem = torvek::PrepareProgramHome()) {
        QApplication app(argc, argv);
        const torvek::StartMessagesReported reported;
        torvek::ShowStartFailure(kProgramName, *problem);
        return 1;
    }
    ipc::NamedLock lock;
    {
        ipc::WindowConnection running;
        switch (ipc::acquireOrFind(lock, torvek::BuildProductIdentity(kProgramName), kWindowClass, running)) {
        case ipc::StartRole::First: break;
        case ipc::StartRole::Second:
            running.showNormal();
            for (const std::string& link : links) running.copyData(0, link);
            return 0;
        case ipc::StartRole::SecondWithoutWindow:
            if (lock.error().empty()) return 0;
            {
                QApplication app(argc, argv);
                const torvek::StartMessagesReported reported;
                torvek::ShowStartFailure(kProgramName, torvek::LockFailureText(lock.error()));
            }
            return 1;
        }
    }

    QApplication app(argc, argv);
    ui::loadQtTranslations();
    QApplication::setApplicationName(kProgramName);
    torvek::EndOnTerminate(app);
    geostore::gdi::installJapaneseFaceSubstitutions();
    CChartSetCEApp theApp;
    theApp.LoadSettings();
    int code = 1;
    {
        bool ready = false;
        {
            const torvek::StartMessagesReported reported;
            ready = theApp.CreateServiceObjects();
        }
        if (ready) {
            // The first report starts a scenario's probe: before the window shows, so it sees it shown.
            ui::reportTestEvent("started");
            CMainFrame frame(theApp);
            CChartSetCEDoc* doc = nullptr;
            {
                const torvek::StartMessagesReported reported;
                if (frame.Create()) doc = files.empty() ? frame.NewDocument() : frame.OpenDocumentFile(files.front());
            }
            if (doc) {
                frame.RestorePlacementAndShow();
                for (const std::string& link : links) frame.HandleMapLink(link);
                // The first drawing the report shows is one of the window as shown: it is asked for
                // once the window has its size.
                QTimer::singleShot(0, &frame, [&frame] {
                    ui::reportTestEvent("shown", &frame);
                    CChartSetCEView* view = frame.ActiveMapView();
                    if (!view || !view->Control()) return;
                    view->onDrawComplete = [&frame, view] {
                        view->onDrawComplete = nullptr;
                        QTimer::singleShot(0, &frame, [&frame] { ui::reportTestEvent("drawn", &frame); });
                    };
                    com::call(view->Control(), chartview::lumvix::Refresh);
                });
                code = app.exec();
            }
        }
        // The settings are this instance's: it holds the lock.
        theApp.SaveSettings();
        theApp.ReleaseServiceObjects();
    }
    return code;
}
