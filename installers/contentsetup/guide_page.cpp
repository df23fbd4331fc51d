/*
 * Runs the page that moves genres of facility data between a source database and an installed one.
 * OnInitDialog has to run before installing or removing, since it reads the paths and makes the
 * progress window both use. ReloadLists fills the two lists from the files, a selection leads to a
 * size estimate and an enabled button, and OnInstall and OnRemove do the work on a worker thread
 * while the page is disabled, then reload the lists. They also note in `changed_` and
 * `lastInstalled_` what SaveAndOptimize needs at the close to store the paths and offer the
 * compaction.
 */
#include "installers/contentsetup/guide_page.h"

#include "installers/contentsetup/address_page.h"
#include "installers/contentsetup/contentsetup_ids.h"
#include "installers/contentsetup/contentsetup_pictures.h"
#include "installers/contentsetup/data_install.h"
#include "installers/contentsetup/data_locations.h"
#include "installers/contentsetup/install_progress.h"
#include "installers/contentsetup/page_helpers.h"
#include "installers/contentsetup/spot_data_statements.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/docview/document.h"
#include "platform/ui/test_report.h"
#include "platform/ui/wait_cursor.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace contentsetup {

namespace fs = std::filesystem;

namespace {

QString qText(const std::string& s) { return QString::fromStdString(s); }

QTreeWidget* genreList(QWidget* parent, const char* name) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setColumnCount(1);
    list->setHeaderLabels({QStringLiteral("ジャンル名")});
    list->setHeaderHidden(true);
    list->setColumnWidth(0, 150);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setIconSize(QSize(16, 16));
    return list;
}

// Creating the item with the list as its parent already appends it, so the count minus 1 is the
// item's own row: 0 for the first genre.
void appendGenre(QTreeWidget* list, const std::string& name) {
    auto* item = new QTreeWidgetItem(list, {qText(name)});
    item->setIcon(0, GenreImage());
    item->setData(0, Qt::UserRole, list->topLevelItemCount() - 1);
}

}  // namespace

std::string SizeText(int64_t bytes) {
    int64_t mb = 0;
    // Whole megabytes are rounded down but never to 0 for real data: 500000 bytes show as 1,
    // 3000000 as 2. Zero or a negative size shows as 0.
    if (bytes > 0) mb = std::max<int64_t>(1, bytes / 1048576);
    return "およそ " + std::to_string(mb) + "MB";
}

// Only builds and connects the widgets; paths, list labels and genres come with OnInitDialog.
// `mainWindow` is kept apart from `parent` because it is the window disabled during an install or
// removal.
CGuideDataDialog::CGuideDataDialog(QWidget* mainWindow, QWidget* parent) : QWidget(parent), mainWindow_(mainWindow) {
    auto* grid = new QGridLayout(this);
    const LocationRows rows = AddLocationRows(grid, this, 2);
    sourceEdit_ = rows.source;
    browseSource_ = rows.browseSource;
    destinationEdit_ = rows.destination;
    browseDestination_ = rows.browseDestination;

    installableLabel_ = new QLabel(this);
    installedLabel_ = new QLabel(this);
    installable_ = genreList(this, "installable");
    installed_ = genreList(this, "installed");
    installableLabel_->setBuddy(installable_);
    installedLabel_->setBuddy(installed_);
    installSize_ = new QLabel(this);
    removeSize_ = new QLabel(this);
    for (QLabel* size : {installSize_, removeSize_}) size->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    installSize_->setObjectName(QStringLiteral("installSize"));
    removeSize_->setObjectName(QStringLiteral("removeSize"));
    install_ = new QPushButton(QStringLiteral(">>"), this);
    install_->setObjectName(QStringLiteral("install"));
    remove_ = new QPushButton(QStringLiteral("<<"), this);
    remove_->setObjectName(QStringLiteral("remove"));
    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(install_);
    buttons->addWidget(remove_);
    buttons->addStretch();
    grid->addWidget(installableLabel_, 2, 0, 1, 2);
    grid->addWidget(installedLabel_, 2, 3);
    grid->addWidget(installable_, 3, 0, 1, 2);
    grid->addLayout(buttons, 3, 2);
    grid->addWidget(installed_, 3, 3);
    grid->addWidget(installSize_, 4, 0, 1, 2);
    grid->addWidget(removeSize_, 4, 3);
    // Row 3 holds the lists, so they take the extra height when the page grows.
    grid->setRowStretch(3, 1);

    installable_->setToolTip(QStringLiteral("インストール可能なデータです。"));
    installed_->setToolTip(QStringLiteral("インストール済データです。"));
    install_->setToolTip(QStringLiteral("選択したデータをインストールします。"));
    remove_->setToolTip(QStringLiteral("選択したデータを削除します。"));
    installSize_->setToolTip(QStringLiteral("選択したインストールデータのサイズです。"));
    removeSize_->setToolTip(QStringLiteral("インストール先の空き容量です。"));
    sourceEdit_->setToolTip(QStringLiteral("インストール元パスです。"));
    destinationEdit_->setToolTip(QStringLiteral("インストール先パスです。"));
    browseSource_->setToolTip(QStringLiteral("インストール元を選択します。"));
    browseDestination_->setToolTip(QStringLiteral("インストール先を選択します。"));

    connect(browseSource_, &QPushButton::clicked, this, [this] { OnBrowseSource(); });
    connect(browseDestination_, &QPushButton::clicked, this, [this] { OnBrowseDestination(); });
    connect(install_, &QPushButton::clicked, this, [this] { OnInstall(); });
    connect(remove_, &QPushButton::clicked, this, [this] { OnRemove(); });
    // A changed selection refreshes the size and, through selectionSize, the state of the button
    // that acts on that list.
    connect(installable_, &QTreeWidget::itemSelectionChanged, this, [this] { ShowInstallSize(); });
    connect(installed_, &QTreeWidget::itemSelectionChanged, this, [this] { ShowRemoveSize(); });
}

// The progress window is created without a parent, so Qt does not delete it with the page.
// Deleting null is harmless when OnInitDialog never ran.
CGuideDataDialog::~CGuideDataDialog() { delete progress_; }

void CGuideDataDialog::OnInitDialog() {
    install_->setEnabled(false);
    remove_->setEnabled(false);
    // Must be read first: GetInstalledDataPath below uses it as the file name when no installed
    // path is stored, and browse() appends it to each chosen folder.
    guideFile_ = ReadMachineString(kVenueDirectoryKey, kGuideFileValue, kDefaultGuideFile);
    source_ = ReadDataPath(kVenueDirectoryKey, kDataPath0);
    destination_ = GetInstalledDataPath(kVenueDirectoryKey, guideFile_);
    // Until something is installed, the path the page started on is the one SaveAndOptimize can
    // fall back to.
    lastInstalled_ = destination_;
    installableLabel_->setText(QStringLiteral("未インストールのジャンル(&S):"));
    installedLabel_->setText(QStringLiteral("インストール済みジャンル(&S):"));
    ShowRemoveSize();
    ShowInstallSize();
    ReloadLists();
    // Made once and kept, so a repeated call neither leaks a window nor replaces one in use.
    if (!progress_) {
        progress_ = new CInstallProgressDialog(nullptr);
        progress_->Create();
    }
    showMembers();
    sizeCache_.clear();
}

void CGuideDataDialog::showMembers() {
    sourceEdit_->setText(qText(source_));
    destinationEdit_->setText(qText(destination_));
}

// Reads the installed database first, because the second half leaves out the genres found in
// `installedGenres_`. A file that is missing or not the product's data simply gives an empty list,
// and an error while reading keeps the rows listed up to then.
void CGuideDataDialog::ReloadLists() {
    {
        const ui::WaitCursor wait;
        installed_->clear();
        installedGenres_.clear();
        if (FileExists(destination_) && SpotDataStore::IsProductData(destination_, kGuideDataName)) {
            DatabasePtr db = SpotDataStore::OpenDatabase(destination_, true);
            RecordsetPtr rs = SpotDataStore::OpenRecordset(db.get(), sql::kGenreRows);
            try {
                for (; rs && !rs->eof(); rs->moveNext()) {
                    DataSetNames genre{SpotDataStore::GetFieldText(rs.get(), "L1"), SpotDataStore::GetFieldText(rs.get(), "L2"),
                                       SpotDataStore::GetFieldText(rs.get(), "Name"), {}};
                    appendGenre(installed_, genre.Name);
                    installedGenres_.push_back(genre);
                }
            } catch (const dao::Error&) {
            }
            rs.reset();
            // The codes are filled in a second pass, once the recordset is closed. They are what
            // the installable list is compared with below.
            if (db)
                for (DataSetNames& genre : installedGenres_) genre.GenreCode = SpotDataStore::GetGenreCode(*db, {genre.L1, genre.L2});
        }
    }
    const ui::WaitCursor wait;
    installable_->clear();
    if (FileExists(source_) && SpotDataStore::IsProductData(source_, kGuideDataName)) {
        DatabasePtr db = SpotDataStore::OpenDatabase(source_, true);
        RecordsetPtr rs = SpotDataStore::OpenRecordset(db.get(), sql::kGenreCodesAndNames);
        try {
            for (; rs && !rs->eof(); rs->moveNext()) {
                const GenreCodes codes{SpotDataStore::GetFieldText(rs.get(), "L1"), SpotDataStore::GetFieldText(rs.get(), "L2")};
                const std::string code = SpotDataStore::GetGenreCode(*db, codes);
                bool installed = false;
                // Genres are matched by code and not by name, so an installed genre is recognised
                // even when the two databases spell its name differently.
                for (const DataSetNames& genre : installedGenres_) installed = installed || genre.GenreCode == code;
                if (!installed) appendGenre(installable_, SpotDataStore::GetFieldText(rs.get(), "Name"));
            }
        } catch (const dao::Error&) {
        }
    }
}

// Names come in list order, top to bottom, whatever order they were clicked in.
std::vector<std::string> CGuideDataDialog::selectedNames(QTreeWidget* list) const {
    std::vector<std::string> names;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected()) names.push_back(list->topLevelItem(i)->text(0).toStdString());
    return names;
}

// Adds up the estimated bytes of the selected genres and enables `button` only when something is
// selected. Two genres of 5000000 and 7000000 bytes give 12000000, shown as 11MB. A genre whose
// codes cannot be looked up makes the whole answer 0, though the button stays enabled.
int64_t CGuideDataDialog::selectionSize(QTreeWidget* list, const std::string& path, QPushButton* button) {
    const std::vector<std::string> names = selectedNames(list);
    button->setEnabled(!names.empty());
    int64_t size = 0;
    for (const std::string& name : names) {
        // Each name is estimated once and then taken from the cache. The key is the name without
        // the path, which is why browse() empties the cache when a path changes.
        auto cached = sizeCache_.find(name);
        if (cached == sizeCache_.end()) {
            GenreCodes codes;
            if (!SpotDataStore::LookupGenreCodes(path, name, codes)) return 0;
            cached = sizeCache_.emplace(name, SpotDataStore::EstimateGenreSize(path, codes)).first;
        }
        size += cached->second;
    }
    return size;
}

void CGuideDataDialog::ShowInstallSize() {
    // The bytes are kept, not just shown: OnInstall uses them to work out the room the copy needs.
    installEstimate_ = selectionSize(installable_, source_, install_);
    installSize_->setText(qText(SizeText(installEstimate_)));
}

void CGuideDataDialog::ShowRemoveSize() { removeSize_->setText(qText(SizeText(selectionSize(installed_, destination_, remove_)))); }

void CGuideDataDialog::OnBrowseSource() { browse(true); }
void CGuideDataDialog::OnBrowseDestination() { browse(false); }

void CGuideDataDialog::browse(bool source) {
    // A reference to the member itself, so the assignment further down changes the page's path.
    // Each return before it leaves the page as it was.
    std::string& path = source ? source_ : destination_;
    const std::string& other = source ? destination_ : source_;
    const std::string folder =
        BrowseForFolder(this, source ? kSourceBrowseTitle : kDestinationBrowseTitle, StartFolderOf(path, guideFile_));
    if (folder.empty()) return;
    // The folder is chosen, but the page works with files: "/disc" with a file name of "g.dat"
    // gives "/disc/g.dat".
    const std::string chosen = AddTrailingBackslash(folder) + guideFile_;
    if (SamePlace(chosen, other)) {
        ShowMessage(kSameFolderMessage);
        return;
    }
    // A source folder without the facility data is no source: said, and the source shown stays. (A
    // destination without it is where the first install makes it.)
    if (source && (!FileExists(chosen) || !SpotDataStore::IsProductData(chosen, kGuideDataName))) {
        ShowMessage(FormatMessage(kNoGuideDataMessage, AddTrailingBackslash(folder)));
        return;
    }
    if (chosen != path) sizeCache_.clear();
    path = chosen;
    showMembers();
    ReloadLists();
    ShowRemoveSize();
    ShowInstallSize();
}

void CGuideDataDialog::OnInstall() {
    const ui::WaitCursor wait;
    const MainWindowDisabled disabled(mainWindow_);
    const std::vector<std::string> names = selectedNames(installable_);
    // SamePlace answers false for two empty paths, so the plain comparison catches that case.
    if (SamePlace(source_, destination_) || source_ == destination_ || names.empty()) return;
    progress_->SetTitle(kInstallingTitle);
    progress_->SetStatus({});
    progress_->show();
    progress_->StartCopyAnimation();
    // The page is disabled while events are still being handled, so a second install or a browse
    // cannot start in the middle of this one. Each way out from here has to go through `finish`,
    // or the page would stay disabled.
    setEnabled(false);
    auto finish = [this] {
        setEnabled(true);
        progress_->StopAnimation();
        progress_->hide();
    };
    // The genres' estimate alone leaves out what the copy needs besides: a new database's tables.
    if (GetFreeDiskSpace(destination_) <= InstallRoomNeeded(destination_, installEstimate_) &&
        !AskYesNo(DiskSpaceQuestionText(fs::path(destination_).parent_path().string()))) {
        finish();
        return;
    }
    // These callbacks are handed to the work on the worker thread, where widgets must not be
    // touched directly; status and start therefore use the progress window's queued calls.
    GenreProgress feedback;
    feedback.status = [this](const std::string& text) { progress_->SetStatusQueued(text); };
    feedback.start = [this](int64_t range) { progress_->StartGenreQueued(range); };
    feedback.row = [this] { return progress_->RowDone(); };
    bool changed = false;
    // The lambda writes to locals by reference, so the call has to last until the work is done;
    // `changed` is read right after it.
    RunOnWorker([&] {
        changed = InstallGenres(source_, destination_, names, feedback);
        DeleteIfEmpty(destination_);
    });
    // Once set, the flag stays set, so a later install that changes nothing does not cancel the
    // question at the close.
    changed_ = changed_ || changed;
    // Checked after DeleteIfEmpty has run, so a database that did not survive the install is not
    // remembered as the last good one.
    if (changed && FileExists(destination_)) lastInstalled_ = destination_;
    finish();
    ReloadLists();
    install_->setEnabled(false);
    ShowInstallSize();
    ShowRemoveSize();
    // The copy's nested event loop answers a test's sync while it runs: the end is told apart.
    ui::reportTestEvent("genres-installed");
}

void CGuideDataDialog::OnRemove() {
    const ui::WaitCursor wait;
    const MainWindowDisabled disabled(mainWindow_);
    const std::vector<std::string> names = selectedNames(installed_);
    if (names.empty()) return;
    // The file can have gone since the lists were read. Reloading then clears the stale genres and
    // brings the sizes and buttons in line.
    if (!FileExists(destination_)) {
        ShowMessage(FormatMessage(kFileNotFoundMessage, destination_));
        ReloadLists();
        ShowRemoveSize();
        ShowInstallSize();
        return;
    }
    progress_->SetTitle(kRemovingTitle);
    progress_->SetStatus({});
    progress_->show();
    progress_->StartRemoveAnimation();
    setEnabled(false);
    // True when the selection covers the whole list, such as 3 of 3; only then may the file be
    // deleted instead of its genres.
    const bool all = static_cast<int>(names.size()) == installed_->topLevelItemCount();
    GenreProgress feedback;
    feedback.status = [this](const std::string& text) { progress_->SetStatusQueued(text); };
    bool changed = false;
    RunOnWorker([&] {
        // The whole file goes at once, unless another program holds it (a file in use is not
        // deleted here: the genre removal then reports it).
        std::error_code ec;
        // write-check remove: the data file whole; if it stays, its genres are removed one by one and told
        if (all && SpotDataStore::IsFileFree(destination_) && fs::remove(destination_, ec)) return;
        // Reached for a partial selection, a file in use or a failed delete. After a whole delete
        // `changed` stays false, as there is no database left to compact.
        changed = RemoveGenres(destination_, names, feedback);
        DeleteIfEmpty(destination_);
    });
    changed_ = changed_ || changed;
    setEnabled(true);
    progress_->StopAnimation();
    progress_->hide();
    ReloadLists();
    ShowRemoveSize();
    ShowInstallSize();
    remove_->setEnabled(false);
    ui::reportTestEvent("genres-removed");
}

// Stores both locations first and only then thinks about compaction, so declining or failing it
// cannot lose the paths. The status returned is that of the stores alone.
registry::Status CGuideDataDialog::SaveAndOptimize() {
    const registry::Status installed = SaveInstalledDataPath(kVenueDirectoryKey, destination_, lastInstalled_);
    const registry::Status disc = WriteDataPath(kVenueDirectoryKey, kDataPath0, source_);
    // Both writes have been tried by now; when both failed, the installed path's status is the one
    // reported.
    const registry::Status status = installed != registry::ERROR_SUCCESS ? installed : disc;
    // An earlier change may be followed by the removal of the whole file, so the flag alone is not
    // enough to offer a compaction.
    if (!changed_ || !FileExists(destination_)) return status;
    // A session that ends would close the question at once, or end a long compaction halfway: the
    // data stays as installed, to be compacted at a later close.
    if (docview::sessionEnding()) return status;
    if (!AskYesNo(FormatMessage(kOptimizeQuestion, kFacilityWord))) return status;
    bool done = false;
    {
        // The inner block ends the wait cursor before the result message opens.
        const ui::WaitCursor wait;
        done = OptimizeDatabase(destination_, guideFile_);
    }
    ShowMessage(FormatMessage(done ? kOptimizeDoneMessage : kOptimizeFailedMessage, kFacilityWord));
    return status;
}

void CGuideDataDialog::keyPressEvent(QKeyEvent* event) {
    // Returning without the base class leaves the event accepted, so it does not travel on to the
    // parent window.
    if (event->key() == Qt::Key_Escape) return;  // Escape never closes the program
    QWidget::keyPressEvent(event);
}

}  // namespace contentsetup
