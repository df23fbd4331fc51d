/*
 * Builds ChartSetup's main window, carries its commands to the active pane or to its own handlers,
 * and keeps the list of map sets in step with what is added or installed. Initialize makes the
 * actions first, then the menu, the list, the toolbar and the two panes. Menu, toolbar and
 * shortcuts share those actions, so each command passes through Dispatch and UpdateCommands can
 * enable it everywhere at once. An install goes from the wizard through runInstall and its
 * progress dialogs back to OnInstall, which registers the result. The window is disabled while the
 * jobs run, and the close, command and focus handling rest on that state.
 */
#include "installers/chartsetup/main_window.h"

#include "appservices/appservices_interfaces.h"
#include "devsync/files/file_helpers.h"
#include "devsync/files/volume_source.h"
#include "installers/chartsetup/chartsetup_ids.h"
#include "installers/chartsetup/chartsetup_pictures.h"
#include "installers/chartsetup/install_progress.h"
#include "installers/chartsetup/install_steps.h"
#include "installers/chartsetup/map_views.h"
#include "installers/chartsetup/map_wizard.h"
#include "installers/chartsetup/partial_install.h"
#include "installers/chartsetup/prefecture_areas.h"
#include "platform/com/class_registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "platform/ui/widget_ids.h"
#include "programkit/program_help.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cerrno>
#include <string_view>

namespace chartsetup {

namespace {

using appservices::kQuickLaunchProgId;
constexpr const char* kAboutDialogProgId = "qRC.Torvek.AboutDialogObject.5";

// An id without an entry, such as kIdAbout, gives an empty text; StatusPrompt and Tooltip are then
// empty too, and makeAction leaves both tips unset.
const char* commandText(int id) {
    for (const CommandText& c : kCommandTexts)
        if (c.id == id) return c.text;
    return "";
}

// Takes away a file or folder the install made: nothing when it is gone, else the message naming
// it and why it stays.
std::string removeMade(const std::string& path, bool (*remove)(std::string_view)) {
    // Cleared first, so that a removal that fails without setting errno reports no reason rather
    // than one left from an earlier call.
    errno = 0;
    if (remove(path)) return {};
    // Saved at once, because the existence check below may overwrite errno.
    const int error = errno;
    if (!devsync::FileExists(path)) return {};
    return FileFailureMessage(kNotRemovedText, path, error);
}

}  // namespace

std::string StatusPrompt(int id) {
    const std::string text = commandText(id);
    // Without a line break find returns npos, and the whole text is the prompt.
    return text.substr(0, text.find('\n'));
}

std::string Tooltip(int id) {
    const std::string text = commandText(id);
    const size_t line = text.find('\n');
    return line == std::string::npos ? std::string() : text.substr(line + 1);
}

CChartSetupWnd::CChartSetupWnd(QWidget* parent) : QDialog(parent) {
    // Only the name and title are set here. The bars and panes come with Initialize, so the event
    // handlers below test for them before using them.
    setObjectName("ChartSetup");
    setWindowTitle(QString::fromUtf8(kTitle));
}

CChartSetupWnd::~CChartSetupWnd() = default;

QAction* CChartSetupWnd::makeAction(int id, const std::string& text) {
    auto* action = new QAction(QString::fromStdString(text), this);
    const std::string prompt = StatusPrompt(id);
    if (!prompt.empty()) action->setStatusTip(QString::fromStdString(prompt));
    const std::string tip = Tooltip(id);
    if (!tip.empty()) action->setToolTip(QString::fromStdString(tip));
    // The action carries only its id; Dispatch decides at the moment of the click who handles it.
    connect(action, &QAction::triggered, this, [this, id] { Dispatch(id); });
    actions_[id] = action;
    return action;
}

QAction* CChartSetupWnd::Action(int id) const {
    const auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

// The six actions must already exist, since Action returns null for an id that makeAction has not
// seen.
void CChartSetupWnd::buildToolBar() {
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName("ToolBar");
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setIconSize(QSize(24, 24));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QSize largest;
    std::vector<QToolButton*> buttons;
    for (int id : {kIdAdd, kIdRemove, kIdInstall, kIdUp, kIdDown, kIdHelp}) {
        QAction* action = Action(id);
        action->setIcon(ToolImage(id));
        toolBar_->addAction(action);
        if (auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(action))) {
            // A click on a button leaves the keyboard with the pane in use, so the pane does not
            // lose the focus to the toolbar.
            button->setFocusPolicy(Qt::NoFocus);
            button->setAutoRaise(true);
            largest = largest.expandedTo(button->sizeHint());
            buttons.push_back(button);
        }
    }
    // A second pass is needed because the largest size is known only after the last button; all
    // then get the same width and height.
    for (QToolButton* button : buttons) button->setFixedSize(largest);
}

bool CChartSetupWnd::Initialize() {
    // The About command stands in the window's own menu (there is no portable system menu).
    for (int id : {kIdAdd, kIdRemove, kIdInstall, kIdUp, kIdDown, kIdRefresh, kIdHelp})
        makeAction(id, Tooltip(id).substr(Tooltip(id).rfind('\n') + 1));
    // About has no entry in kCommandTexts, so its text is given here.
    makeAction(kIdAbout, "バージョン情報(&A)...");
    Action(kIdHelp)->setShortcut(Qt::Key_F1);
    Action(kIdRefresh)->setShortcut(Qt::Key_F5);
    // The window itself must hold these actions for F1 and F5 to work with the focus in either
    // pane. Refresh is in neither the menu nor the toolbar, so this is the only place that gives
    // its key a widget.
    for (int id : {kIdHelp, kIdRefresh}) {
        Action(id)->setShortcutContext(Qt::WindowShortcut);
        addAction(Action(id));
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* menuBar = new QMenuBar(this);
    QMenu* menu = menuBar->addMenu(QStringLiteral("ヘルプ(&H)"));
    menu->addAction(Action(kIdHelp));
    menu->addSeparator();
    menu->addAction(Action(kIdAbout));
    layout->setMenuBar(menuBar);

    // Without this object the window cannot learn the local map folder, and Initialize stops with
    // only the menu built; panes, toolbar and status bar are then absent.
    com::Ptr<appservices::ITorvekFolder> folders = com::tryCreateInstance<appservices::ITorvekFolder>(appservices::kTorvekFolderProgId);
    if (!folders) {
        ui::messageBox("TorvekFolderObjectの作成に失敗した", ui::Buttons::Ok, ui::Icon::None);
        return false;
    }
    com::Bstr localMaps;
    if (com::SUCCEEDED(folders->get_LocalMapFolder(localMaps.put()))) localMapFolder_ = localMaps.str();
    folders = {};

    // Loaded before the commands are first updated, as CommandEnabled asks the list for a free
    // slot.
    list_.Load(registry::HKEY_LOCAL_MACHINE);

    buildToolBar();
    layout->addWidget(toolBar_);

    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName("Panes");
    // Neither pane can be dragged down to nothing.
    splitter_->setChildrenCollapsible(false);
    mapView_ = new CMapListView(*this);
    prefView_ = new CPrefListView(*this);
    splitter_->addWidget(mapView_);
    splitter_->addWidget(prefView_);
    layout->addWidget(splitter_, 1);
    // A drag of the bar gives the keyboard back to the pane that had it.
    connect(splitter_, &QSplitter::splitterMoved, this, [this] {
        if (activePane_ && !activePane_->hasFocus()) activePane_->setFocus(Qt::OtherFocusReason);
    });

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName("StatusBar");
    statusBar_->setSizeGripEnabled(false);
    layout->addWidget(statusBar_);

    resize(860, 520);
    // The panes share what the bars leave: with a toolbar of 60 and a status bar of 20 that is
    // (520 - 60 - 20) / 2 = 220 each. Tall bars cannot push the value below 60.
    const int half = std::max(60, (520 - toolBar_->sizeHint().height() - statusBar_->sizeHint().height()) / 2);
    splitter_->setSizes({half, half});
    // Set directly, so that UpdateCommands below already asks the map list, whether or not the
    // focus change has been delivered.
    activePane_ = mapView_;
    mapView_->setFocus(Qt::OtherFocusReason);

    mapView_->RefreshList();
    UpdateCommands();
    return true;
}

void CChartSetupWnd::SetActivePane(CChartSetupView* pane) {
    // The active pane is asked first about each command, so a change of pane can enable or disable
    // any of them.
    activePane_ = pane;
    UpdateCommands();
}

void CChartSetupWnd::ShowPrefectures(std::optional<int> slot) {
    if (prefView_) prefView_->ShowEntry(slot);
}

// Asks the active pane first, and an answer from it is final, even a "no". Only when the pane has
// no opinion do the window's own rules apply: nothing while it is disabled, adding and installing
// only with a free slot, help and about otherwise.
bool CChartSetupWnd::CommandEnabled(int id) const {
    if (activePane_)
        if (const std::optional<bool> enabled = activePane_->CommandEnabled(id)) return *enabled;
    if (!isEnabled()) return false;
    switch (id) {
    case kIdAdd:
    case kIdInstall: return list_.FirstFree() != -1;
    case kIdHelp:
    case kIdAbout: return true;
    default: return false;  // the map list's commands while another pane is active
    }
}

void CChartSetupWnd::UpdateCommands() {
    for (auto& [id, action] : actions_) action->setEnabled(CommandEnabled(id));
}

void CChartSetupWnd::Dispatch(int id) {
    // Checked again here rather than trusting the action's look, which dates from the last
    // UpdateCommands.
    if (!CommandEnabled(id)) return;
    // The pane may take any command, including those with a handler below; the window acts only on
    // what the pane leaves.
    if (activePane_ && activePane_->HandleCommand(id)) {
        UpdateCommands();
        return;
    }
    switch (id) {
    case kIdAdd: OnAdd(); break;
    case kIdInstall: OnInstall(); break;
    case kIdHelp: OnHelp(); break;
    case kIdAbout: OnAbout(); break;
    default: break;
    }
    // The command may have used the last free slot, which turns adding and installing off.
    UpdateCommands();
}

void CChartSetupWnd::OnAdd() {
    const std::string folder = ChooseFolder(this, "地図データの存在するフォルダを指定して下さい。", localMapFolder_, true);
    if (folder.empty()) return;
    // Looked up before the folder is examined, so a set already listed is reported as such and
    // gets no second entry.
    if (list_.Find(folder) >= 0) {
        ui::messageBox("同じ地図がすでに登録されています。", ui::Buttons::Ok, ui::Icon::Warning);
        return;
    }
    MapSetEntry entry;
    DetectMapSet(folder, entry);
    // A size still 0 after the detection means that no map data was found in the folder.
    if (entry.Size == 0) {
        ui::messageBox("指定されたドライブに地図データが見つかりません。", ui::Buttons::Ok, ui::Icon::Warning);
        return;
    }
    const int index = list_.Add(entry, false);
    if (index < 0) {
        ui::messageBox("参照先の登録に失敗しました。", ui::Buttons::Ok, ui::Icon::None);
        return;
    }
    // The new slot is passed on, so that both panes turn to the entry just added.
    mapView_->RefreshList(index);
    ShowPrefectures(index);
}

// Runs the wizard and registers what it installed. The sheet does the actual work through its
// Install callback, so by the time the dialog returns the files are in place or already cleared
// away.
void CChartSetupWnd::OnInstall() {
    CMapWizardSheet sheet(this, localMapFolder_, volumes_);
    sheet.PickedFolders = pickedSources_;
    sheet.Install = [this](CMapWizardSheet& s) { return runInstall(s); };
    const int answer = ui::runDialog(sheet);
    // Kept whatever the answer was, so folders picked in a wizard that was then cancelled are
    // handed to the next one.
    pickedSources_ = sheet.PickedFolders;
    if (answer != QDialog::Accepted || sheet.Outcome != InstallOutcome::Installed) return;
    raise();
    activateWindow();
    const std::string destination = sheet.Destination;
    MapSetEntry entry;
    DetectMapSet(destination, entry);
    // Replaces what the detection found with the prefectures chosen in the wizard.
    entry.Prefectures = sheet.Chosen;
    // Installing into a folder that is already listed updates its entry in place; only a new
    // folder takes a free slot.
    int slot = list_.Find(destination);
    if (slot >= 0) {
        if (!list_.Set(slot, entry, true)) {
            ui::messageBox("参照先の登録に失敗しました。", ui::Buttons::Ok, ui::Icon::None);
            return;
        }
    } else if ((slot = list_.Add(entry, true)) < 0) {
        ui::messageBox("参照先の登録に失敗しました。", ui::Buttons::Ok, ui::Icon::None);
        return;
    }
    // A failed refresh alone does not undo the install. The destination must also be gone from the
    // list, which shows that the entry was not kept.
    if (!mapView_->RefreshList(slot) && list_.Find(destination) < 0) {
        // The store refused the list (and said so): no map program would find the map just
        // installed. A folder the wizard made for it goes again; one the user chose is named.
        std::string left;
        if (sheet.FolderCreated)
            left = removeMade(destination, devsync::RemoveDirectoryTree);
        else
            left = std::string(kUnlistedMapText) + "\n" + destination;
        if (!left.empty()) ui::messageBox(left, ui::Buttons::Ok, ui::Icon::Warning);
        return;
    }
    ShowPrefectures(slot);
}

// Carries out the install the wizard has set up, in one of two ways: a plain copy when all of the
// source is wanted, otherwise a size table and then a build steered by it. Afterwards it removes
// what must not stay, tells the user how it went and returns the outcome to the wizard.
InstallOutcome CChartSetupWnd::runInstall(CMapWizardSheet& sheet) {
    const std::string destination = sheet.Destination;
    // From here closeEvent refuses to close the window, and changeEvent greys the bars and updates
    // the commands.
    setEnabled(false);
    repaint();

    InstallOutcome outcome = InstallOutcome::Failed;
    std::string failure;
    // When the whole folder is removed later, that result replaces the one for the size table,
    // which lies inside the folder.
    std::string left;  // what the install made and could not take away
    // The choice equals everything the source holds, so there is nothing to cut out and the files
    // can be copied as they are.
    if (sheet.Chosen == sheet.SourceEntry.Prefectures) {
        CWholeSetCopyJob copy;
        copy.Setup(sheet.SourceFolder, destination);
        int ended = QDialog::Rejected;
        {
            // The inner block ends the dialog before the result is read. Its destructor waits for
            // the job's thread, so GetResult and Failure are no longer being written. The two
            // dialogs below are enclosed for the same reason.
            CInstallProgressDlg progress(this, copy, CWholeSetCopyJob::kProgressMessage, "地図をコピーしています。");
            ended = progress.Run();
        }
        // Accepted only says that the job came to its end. Whether the files were copied is told
        // by its result, 1 for a good copy.
        if (ended != QDialog::Accepted)
            outcome = InstallOutcome::Cancelled;
        else if (copy.GetResult() == 1)
            outcome = InstallOutcome::Installed;
        else
            failure = CopyFailedMessage(copy.Failure());
    } else {
        const std::string sizeTable = JoinFolder(destination, kSizeTableFile);
        CSizeTableJob& sizeJob = sheet.Estimator.SizeTable();
        // The first job gets the path of the table, and the build below is given the same path as
        // its input, so the two have to run in this order.
        sizeJob.Prepare(sheet.Estimator.Units(), kMeshUnitMask, sizeTable);
        int ended = QDialog::Rejected;
        {
            CRangeProgressDlg range(this, sizeJob, CSizeTableJob::kProgressMessage, "インストールする範囲を計算しています。");
            ended = range.Run();
        }
        // The job's result is looked at before the dialog's answer: a table that is complete leads
        // on to the build. Without one, Accepted means that the job failed and Rejected that it
        // was stopped.
        if (sizeJob.GetResult() != 1) {
            if (ended == QDialog::Accepted)
                failure = std::string("サイズテーブルの作成に失敗しました。\n") + sizeTable;
            else
                outcome = InstallOutcome::Cancelled;
        } else {
            CPartialInstallJob job;
            const std::string output = JoinFolder(destination, kControlFile);
            job.Setup(sheet.SourceFolder, sizeTable, output);
            {
                CInstallProgressDlg progress(this, job, CPartialInstallJob::kProgressMessage, "地図を作成しています。");
                ended = progress.Run();
            }
            // The builder also ends with Accepted when it fails, so an empty message from
            // BuildResultMessage is what marks success.
            if (ended != QDialog::Accepted)
                outcome = InstallOutcome::Cancelled;
            else if (const std::string message = BuildResultMessage(job.GetResult(), sheet.SourceFolder, output); !message.empty())
                failure = message;
            else
                outcome = InstallOutcome::Installed;
        }
        // The table steers only this build; one that stays would lie in the map set's folder unnamed.
        left = removeMade(sizeTable, devsync::ForceDeleteFile);
    }

    // Enabled before the messages appear; changeEvent then restores the bars and commands and
    // returns the keyboard to the active pane.
    setEnabled(true);
    // Only a folder the wizard made goes; a map set that was there stays as it was.
    if (outcome != InstallOutcome::Installed && sheet.FolderCreated)
        left = removeMade(destination, devsync::RemoveDirectoryTree);
    if (outcome == InstallOutcome::Cancelled)
        ui::messageBox("地図のインストールを中断しました。", ui::Buttons::Ok, ui::Icon::None);
    else if (!failure.empty())
        ui::messageBox(failure, ui::Buttons::Ok, ui::Icon::Warning);
    // Shown in addition to the message above, since a cancelled or failed install can also leave
    // something behind.
    if (!left.empty()) ui::messageBox(left, ui::Buttons::Ok, ui::Icon::Warning);
    repaint();
    return outcome;
}

void CChartSetupWnd::OnHelp() { torvek::ShowProgramHelp(kProgramName); }

void CChartSetupWnd::OnAbout() {
    if (!isEnabled()) return;
    com::Ptr<appservices::IAboutDialog> about = com::tryCreateInstance<appservices::IAboutDialog>(kAboutDialogProgId);
    if (!about) {
        ui::messageBox("AboutDialogObjectの作成に失敗した", ui::Buttons::Ok, ui::Icon::None);
        return;
    }
    com::VARIANT_BOOL shown = com::VARIANT_FALSE;
    // Both must hold: the call itself succeeded and the object reports that it showed the dialog.
    if (com::FAILED(about->Show(ui::widgetId(this), 0, &shown)) || !shown)
        ui::messageBox("バージョン情報の表示 に失敗した", ui::Buttons::Ok, ui::Icon::None);
}

bool CChartSetupWnd::event(QEvent* event) {
    // The prompts set in makeAction arrive here as the pointer moves over a menu entry or button.
    // An empty tip clears the bar, and returning true keeps the event from going further.
    if (event->type() == QEvent::StatusTip && statusBar_) {
        statusBar_->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

void CChartSetupWnd::keyPressEvent(QKeyEvent* event) {
    // Esc never closes the window.
    if (event->key() == Qt::Key_Escape) {
        // QDialog would treat the key as a rejection, which would end the exec() in main and with
        // it the program.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CChartSetupWnd::closeEvent(QCloseEvent* event) {
    // While an install runs the window is disabled and stays open.
    if (!isEnabled()) {
        // An ignored close event leaves the window open, so the running job keeps the parent of
        // its progress dialog.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CChartSetupWnd::changeEvent(QEvent* event) {
    // The bars may not exist yet when the state changes, hence the tests below. CommandEnabled
    // depends on isEnabled, so the actions have to be updated in both directions.
    QDialog::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        if (toolBar_) toolBar_->setEnabled(isEnabled());
        if (statusBar_) statusBar_->setEnabled(isEnabled());
        UpdateCommands();
        // Disabling the window took the keyboard from its pane (an install): give it back.
        if (isEnabled() && activePane_) activePane_->setFocus(Qt::OtherFocusReason);
    }
}

bool CChartSetupWnd::focusNextPrevChild(bool next) {
    if (!mapView_ || !prefView_) return QDialog::focusNextPrevChild(next);
    // Tab and Shift+Tab go round the two panes.
    CChartSetupView* to = activePane_ == mapView_ ? static_cast<CChartSetupView*>(prefView_) : mapView_;
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // True tells Qt that the focus has been moved, so the normal tab order, with any other widgets
    // in it, is not followed.
    return true;
}

}  // namespace chartsetup
