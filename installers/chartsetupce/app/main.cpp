// ChartSetupCE: cuts map packages for handhelds and map sets for cameras out of the map data. One
// instance per user: a second start brings the running one forward, hands it its map links and
// ends without a window.
#include "chartview/chartview_ids.h"
#include "geostore/gdi/font_faces.h"
#include "installers/chartsetupce/app/automation.h"
#include "installers/chartsetupce/app/chartsetce_app.h"
#include "installers/chartsetupce/app/chartsetce_doc.h"
#include "installers/chartsetupce/app/chartsetce_ids.h"
#include "installers/chartsetupce/app/chartsetce_view.h"
#include "installers/chartsetupce/app/main_frame.h"
#include "platform/com/remote/running_objects.h"
#include "platform/ipc/named_lock.h"
#include "platform/ipc/single_instance.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt_translations.h"
#include "platform/ui/test_report.h"
#include "programkit/installed_map_folders.h"
#include "programkit/kept_work.h"
#include "programkit/product_identity.h"
#include "programkit/program_home.h"
#include "programkit/user_settings.h"

#include <QApplication>
#include <QTimer>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace {

// The framework's switches of a server start, "/" or "-" and the letter case free.
bool isAutomationSwitch(const std::string& arg) {
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return false;
    std::string word = arg.substr(1);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word == "automation" || word == "embedding";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace chartsetupce;
    std::vector<std::string> links, files;
    // Started by a script's request for the application object: no document, no window until the
    // script asks for one; for a document: one new document, hidden with the program.
    bool forAutomation = false;
    std::optional<com::CLSID> askedClass;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (isAutomationSwitch(arg))
            forAutomation = true;
        else if (const std::optional<com::GUID> clsid = arg.rfind('{', 0) == 0 ? com::GUID::parse(arg) : std::nullopt)
            askedClass = *clsid;
        else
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
    torvek::UserSettingsReport settingsReport;
    // A script answers no box: at its end nobody may be looking, and the end would wait for ever.
    if (forAutomation) settingsReport.StartedForScripts();
    bool ranWindow = false;
    {
        bool ready = false;
        {
            const torvek::StartMessagesReported reported;
            settingsReport.TellAtStart(kProgramName);
            ready = theApp.CreateServiceObjects();
        }
        if (ready) {
            // The first report starts a scenario's probe: before the window shows, so it sees it shown.
            ui::reportTestEvent("started");
            CMainFrame frame(theApp);
            CChartSetCEDoc* doc = nullptr;
            bool created = false;
            {
                const torvek::StartMessagesReported reported;
                created = frame.Create();
                if (created && !forAutomation) {
                    // Offered to scripts by ProgID: they start this program when it is not running.
                    const std::string program = QCoreApplication::applicationFilePath().toStdString();
                    com::remote::RegisterLocalServer(CLSID_ChartSetCEApplication, kApplicationProgId, kProgramName, program);
                    com::remote::RegisterLocalServer(CLSID_CEMapDocument, kDocumentProgId, "VevOra Document", program);
                    doc = files.empty() ? frame.NewDocument() : frame.OpenDocumentFile(files.front());
                }
            }
            // The start's registrations may be refused by a home that refuses writes anyway; the
            // end tells what the run's own settings could not keep.
            ranWindow = created && (forAutomation || doc);
            if (ranWindow) settingsReport.CountWritesFromHere();
            if (created && forAutomation) {
                frame.StartedForAutomation();
                if (askedClass == CLSID_CEMapDocument) frame.NewDocument();
                ui::reportTestEvent("automation");
                code = app.exec();
            } else if (doc) {
                frame.RestorePlacementAndShow();
                // A new document draws the installed map, white when its folder was moved away and
                // empty when none is installed, which must not pass for a map with nothing on it: that
                // is said over the window (an opened package has said it already).
                if (files.empty()) {
                    const torvek::StartMessagesReported reported;
                    if (const std::optional<std::string> text = torvek::MapsNotShownText())
                        ui::messageBox(*text, ui::Buttons::Ok, ui::Icon::Warning);
                }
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
                torvek::SetUnsavedWorkKeeper([&frame](const std::string& folder) {
                    std::vector<std::string> kept;
                    for (CChartSetCEDoc* document : frame.Documents()) {
                        std::vector<std::string> files = document->KeepModified(folder);
                        kept.insert(kept.end(), files.begin(), files.end());
                    }
                    return kept;
                });
                // The ranges the last session's end kept open as documents of their own.
                QTimer::singleShot(0, &frame, [&frame] {
                    for (const std::string& file : torvek::OfferKeptWork()) frame.OpenDocumentFile(file);
                });
                code = app.exec();
            }
        }
        // The settings are this instance's: it holds the lock.
        theApp.SaveSettings();
        theApp.ReleaseServiceObjects();
    }
    if (ranWindow) settingsReport.TellAtEnd(kProgramName);
    return code;
}
