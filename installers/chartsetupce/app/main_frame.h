#pragma once
// The program's main window: the child windows of the open documents, the toolbar "編集", the
// status panes for the active view's centre, the endpoint other programs hand map links to, the
// automation objects other processes reach, and the document template that opens, names and finds
// documents.
#include "chartview/shared/lls_favorites.h"
#include "platform/com/dispatch.h"
#include "platform/docview/frame.h"
#include "programkit/recent_file_list.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QSocketNotifier;
class QToolBar;

namespace control {
class ControlSite;
}  // namespace control
namespace ipc {
class Endpoint;
class EndpointNotifier;
}  // namespace ipc

namespace chartsetupce {

class CChartSetCEApp;
class CChartSetCEAppObject;
class CChartSetCEDoc;
class CEMapDocumentObject;
class CChartSetCEView;

// The document kind of the program: packages ".mmp" (the extension's letter case ignored), one
// document per path, untitled documents "VevOra1", "VevOra2" and so on.
class CMultiMapTemplate {
public:
    enum class Confidence { No, MaybeForeign, YesAttemptNative, YesAlreadyOpen };
    Confidence MatchDocType(const std::string& path, const std::vector<CChartSetCEDoc*>& open,
                            CChartSetCEDoc** found) const;
    std::string NextUntitledTitle() { return "VevOra" + std::to_string(++untitled_); }

private:
    int untitled_ = 0;
};

class CMainFrame : public docview::Frame {
public:
    explicit CMainFrame(CChartSetCEApp& app);
    ~CMainFrame() override;

    // The hidden map control, the map control module (its failure shown, false), the home in the
    // module, the bars, the endpoint "ChartSetupCE".
    bool Create();
    // "WindowPos", clamped to the screen, then the window shown.
    void RestorePlacementAndShow();

    // A new untitled document in a child window; null when it could not be made.
    CChartSetCEDoc* NewDocument();
    // Opens the file (quotes stripped, made a full path); a document already open is activated and,
    // when modified, read again if the user agrees. A package opened while an installed map's
    // folder is gone says which folders are missing.
    CChartSetCEDoc* OpenDocumentFile(const std::string& name);
    // Moves the active view to the favourite of the command id (36001 on); false for none.
    bool OpenFavorite(unsigned id);
    // A map link handed over (copy data) or given on the command line: true when it parsed.
    bool HandleMapLink(const std::string& text);

    CChartSetCEDoc* ActiveDocument() const;
    CChartSetCEView* ActiveMapView() const;
    std::vector<CChartSetCEDoc*> Documents() const;
    QToolBar* EditBar() const { return editBar_; }
    QLabel* StatusPane(int index) const { return panes_[index]; }
    void UpdateStatus();
    void UpdateTitle();
    // The caption the program or automation gave the window (a maximised child window's title is
    // shown after it).
    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    // Answers when a save started by the program ends (tests wait on it).
    int SavesRunning() const { return savesRunning_; }

    // The automation objects: the application's, and one per open document. The application's
    // and each open document's are in the user's running object table (other processes reach
    // them by class); a document that cannot be registered says "Didn't register Active Object".
    com::Ptr<com::IDispatch> ApplicationObject();
    com::Ptr<com::IDispatch> DocumentObject(CChartSetCEDoc* doc);
    // Shows and activates the document's window and the main window.
    void ActivateDocument(CChartSetCEDoc* doc);

    // Started by a script (-Automation): the program ends once the last reference other processes
    // held on its objects is let go (a script that ends or dies lets go of all it held), unless
    // control went to the user first: Activate, or a command the user gave in the window. A
    // program nobody takes an object of within kUnclaimedAutomationWaitMs ends too. Control goes
    // back to the scripts once a script hides the main window (ScriptHidWindows).
    void StartedForAutomation();
    bool StartedByScript() const { return automation_; }
    void HandToUser() { userControl_ = true; }
    bool UserControl() const { return userControl_; }
    // Locks the document's object for the user, once; a failed lock says "Didn't CoLockObjectExternal".
    // Closing a locked document's window takes the lock away instead: the document goes at once
    // when no script holds it, else (its window hidden) when the last script lets go.
    void LockDocument(CChartSetCEDoc* doc);
    bool DocumentLocked(const CChartSetCEDoc* doc) const { return locked_.count(doc) != 0; }
    // A message for the program's user, shown once the current call has returned, and only while
    // the main window is on the screen.
    void ShowMessageLater(const std::string& text);
    // Hides the document's window, and the main window when no other document's window stays
    // shown in it.
    void HideDocument(CChartSetCEDoc* doc);
    // A script hid a window: once nothing of the program is on the screen, nobody can use or close
    // it, so control goes back to the scripts. The documents' locks for the user are taken away,
    // and a program a script started ends with its last script.
    void ScriptHidWindows();
    bool DocumentVisible(const CChartSetCEDoc* doc) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void OnIdleUpdate() override;

private:
    void createMenus();
    void createBars();
    void registerCommands();
    CChartSetCEView* addChildFrame(std::unique_ptr<CChartSetCEDoc> document, QMdiSubWindow** made);
    void activated(QMdiSubWindow* window);
    bool closeChild(QMdiSubWindow* window);
    // `saved` runs once the save has succeeded.
    void saveDocument(CChartSetCEDoc* doc, bool askName, std::function<void()> saved = {});
    // The save dialog's answer, empty when cancelled.
    std::string askSavePath(const CChartSetCEDoc* doc);
    void sendDocument(CChartSetCEDoc* doc);
    // The camera map set: the range fitted to one tile of the coarsest level, the package to read
    // (a temporary one for a document with changes), the wizard, the set written behind progress.
    void saveCameraSet(CChartSetCEDoc* doc);
    void runCameraWizard(CChartSetCEDoc* doc, const std::string& package, bool temporary);
    // Mails the package as saved: a document with changes or without a file is saved first when
    // the user agrees.
    void mailDocument(CChartSetCEDoc* doc);
    void startMail(const std::string& title, const std::string& path);
    QMdiSubWindow* frameOf(const CChartSetCEDoc* doc) const;
    // Hides the document's window; when it was the active one, the document's window shown most
    // recently before it becomes active. False when no document's window is left shown.
    bool hideDocumentWindow(const CChartSetCEDoc* doc);
    void forget(CChartSetCEDoc* doc);
    void registerActive(CChartSetCEDoc* doc);
    void serveObjects();
    // A dialog, menu or nested loop of the user's is open (a notice of ShowMessageLater alone is not).
    bool usersDialogOpen() const;
    // Whether a script's call must wait now; what waits is served once the user's dialogs have returned.
    bool scriptCallWaits();
    // Runs `act` from the event loop, once no dialog of the user's is open.
    void outsideUsersDialogs(std::function<void()> act);
    // A child window's close: asks to save, then takes an external lock away (see LockDocument).
    bool mayCloseDocument(CChartSetCEDoc* doc);
    // An object's last outside reference went.
    void objectReleased(com::IUnknown* identity);
    void endIfUnused();

    CChartSetCEApp& app_;
    CMultiMapTemplate template_;
    QMdiArea* mdi_ = nullptr;
    QToolBar* editBar_ = nullptr;
    QLabel* panes_[3] = {};
    std::unique_ptr<control::ControlSite> hiddenControl_;
    std::vector<std::unique_ptr<CChartSetCEDoc>> documents_;
    std::unique_ptr<ipc::Endpoint> endpoint_;
    std::unique_ptr<ipc::EndpointNotifier> notifier_;
    torvek::RecentFileList recent_{"Recent File List", "File"};
    int savesRunning_ = 0;
    QString caption_;
    chartview::CLlsFavorites favorites_;
    QString lastTitle_;
    com::Ptr<CChartSetCEAppObject> applicationObject_;
    std::map<const CChartSetCEDoc*, com::Ptr<CEMapDocumentObject>> documentObjects_;
    // Running object table cookies: the application object's (0 when not registered), each document's.
    uint32_t applicationCookie_ = 0;
    std::map<const CChartSetCEDoc*, uint32_t> documentCookies_;
    // The object server's socket, served on this window's thread (serveObjects).
    std::unique_ptr<QSocketNotifier> objectNotifier_;
    int objectPollFd_ = -1;
    // Scripts' calls wait for the user's dialogs, and their serving is asked for already.
    bool callsWaiting_ = false;
    // Notices of ShowMessageLater open with no dialog under them: the scripts' calls go on meanwhile.
    int noticesAlone_ = 0;
    bool libraryLoaded_ = false;
    bool automation_ = false;
    bool userControl_ = false;
    bool everHeld_ = false;
    std::set<const CChartSetCEDoc*> locked_;
    std::set<const CChartSetCEDoc*> closeWhenReleased_;
};

// How long a program started by a script waits for that script to take one of its objects.
inline constexpr int kUnclaimedAutomationWaitMs = 120000;

}  // namespace chartsetupce
