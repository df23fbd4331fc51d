/*
 * Lets the user choose an edition of the address data to copy from a source folder into a
 * destination folder, and keeps both places in the registry. OnInitDialog has to run after
 * construction, since it reads the file names, sizes and folders the other methods work with. What
 * the page shows comes from the files found there: ShowSource enables the editions present,
 * ShowInstalled checks the one in place and sets installedLevel_, and ShowApply derives the button
 * from both, so it runs last. OnApply copies on a worker thread, and SaveLocations writes the
 * paths back.
 */
#include "installers/contentsetup/address_page.h"

#include "installers/contentsetup/contentsetup_ids.h"
#include "installers/contentsetup/data_locations.h"
#include "installers/contentsetup/page_helpers.h"
#include "platform/dao/database.h"
#include "platform/ui/wait_cursor.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <atomic>
#include <filesystem>

namespace contentsetup {

namespace fs = std::filesystem;

// A null window is accepted; both ends of the scope then do nothing.
MainWindowDisabled::MainWindowDisabled(QWidget* mainWindow) : window_(mainWindow) {
    if (window_) window_->setEnabled(false);
}

MainWindowDisabled::~MainWindowDisabled() {
    if (!window_) return;
    window_->setEnabled(true);
    window_->raise();
    window_->activateWindow();
}

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The format must contain "%d": without it find gives npos and replace throws. With 195, "[約%dMB]"
// becomes "[約195MB]".
std::string formatSize(const char* format, int mb) {
    std::string text = format;
    const size_t at = text.find("%d");
    return text.replace(at, 2, std::to_string(mb));
}

}  // namespace

CAddressDataDialog::CAddressDataDialog(QWidget* mainWindow, QWidget* parent) : QWidget(parent), mainWindow_(mainWindow) {
    auto* grid = new QGridLayout(this);
    const LocationRows rows = AddLocationRows(grid, this, 1);
    sourceEdit_ = rows.source;
    browseSource_ = rows.browseSource;
    destinationEdit_ = rows.destination;
    browseDestination_ = rows.browseDestination;

    auto* frame = new QGroupBox(QStringLiteral("インストールデータ（&I)"), this);
    auto* frameLayout = new QVBoxLayout(frame);
    standard_ = new QRadioButton(frame);
    standard_->setObjectName(QStringLiteral("standard"));
    standardText_ = new QLabel(
        QStringLiteral("全国の町丁目までの住所データです。\n例） 東京都 目黒区 下目黒1（丁目）まで検索"), frame);
    detailed_ = new QRadioButton(frame);
    detailed_->setObjectName(QStringLiteral("detailed"));
    detailedText_ = new QLabel(QStringLiteral("標準データに加えて、タウンマップ収録範囲の番地が含まれたデータです。\n例） 東京都 目黒区 "
                                              "下目黒1-1（番地）まで検索"),
                               frame);
    for (QLabel* text : {standardText_, detailedText_}) text->setIndent(20);
    frameLayout->addWidget(standard_);
    frameLayout->addWidget(standardText_);
    frameLayout->addWidget(detailed_);
    frameLayout->addWidget(detailedText_);
    grid->addWidget(frame, 2, 0, 1, 3);
    // ShowInstalled reaches this group through detailed_->group(), so both radios must be in it.
    auto* group = new QButtonGroup(this);
    group->addButton(standard_);
    group->addButton(detailed_);

    apply_ = new QPushButton(QStringLiteral("適用"), this);
    apply_->setObjectName(QStringLiteral("apply"));
    grid->addWidget(apply_, 3, 2);
    grid->setRowStretch(4, 1);

    sourceEdit_->setToolTip(QStringLiteral("インストール元パスです。"));
    destinationEdit_->setToolTip(QStringLiteral("インストール先パスです。"));
    browseSource_->setToolTip(QStringLiteral("インストール元を選択します。"));
    browseDestination_->setToolTip(QStringLiteral("インストール先を選択します。"));
    for (QRadioButton* radio : {standard_, detailed_})
        radio->setToolTip(QStringLiteral("インストールデータの表示/選択ボタンです。"));
    apply_->setToolTip(QStringLiteral("選択したデータをコピーします。"));

    connect(browseSource_, &QPushButton::clicked, this, [this] { OnBrowseSource(); });
    connect(browseDestination_, &QPushButton::clicked, this, [this] { OnBrowseDestination(); });
    // clicked fires for the user's clicks but not for setChecked, so code that checks a radio has
    // to call ShowApply itself.
    connect(standard_, &QRadioButton::clicked, this, [this] { ShowApply(); });
    connect(detailed_, &QRadioButton::clicked, this, [this] { ShowApply(); });
    connect(apply_, &QPushButton::clicked, this, [this] { OnApply(); });
}

// The file names are read first because the installed path and the level checks depend on them.
// The three Show calls then run in the order ShowApply needs: enabled radios, checked radio and
// installedLevel_, then the button.
void CAddressDataDialog::OnInitDialog() {
    detailedFile_ = ReadMachineString(kStreetDirectoryKey, kAddressLFileValue, kDefaultDetailedFile);
    standardFile_ = ReadMachineString(kStreetDirectoryKey, kAddressSFileValue, kDefaultStandardFile);
    installedFile_ = ReadMachineString(kStreetDirectoryKey, kAddressFileValue, kDefaultAddressFile);
    detailedSize_ = ReadSizeMb(kStreetDirectoryKey, kLFileSizeValue, kDefaultDetailedSizeMb);
    standardSize_ = ReadSizeMb(kStreetDirectoryKey, kSFileSizeValue, kDefaultStandardSizeMb);
    source_ = FolderOfPath(ReadDataPath(kStreetDirectoryKey, kDataPath0));
    lastInstalled_ = GetInstalledDataPath(kStreetDirectoryKey, installedFile_);
    destination_ = FolderOfPath(lastInstalled_);
    detailed_->setText(q(formatSize("詳細データ [約%dMB] ：", detailedSize_)));
    standard_->setText(q(formatSize("標準データ [約%dMB] ：", standardSize_)));
    ShowSource();
    ShowInstalled();
    ShowApply();
    showMembers();
}

void CAddressDataDialog::showMembers() {
    sourceEdit_->setText(q(source_));
    destinationEdit_->setText(q(destination_));
}

// The checks go from file to identity to level, so a missing file or one of another product gives
// 0 before its level is asked for.
int CAddressDataDialog::LevelOf(const std::string& folder, const std::string& fileName) const {
    if (folder.empty()) return 0;
    const std::string path = AddTrailingBackslash(folder) + fileName;
    if (!FileExists(path) || !SpotDataStore::IsProductData(path, kAddressDataName)) return 0;
    return SpotDataStore::GetDataLevel(path);
}

// Any level other than 0 enables an edition; which one it is follows from the file name, not from
// the level.
void CAddressDataDialog::ShowSource() {
    const bool detailed = LevelOf(source_, detailedFile_) != 0;
    const bool standard = LevelOf(source_, standardFile_) != 0;
    detailed_->setEnabled(detailed);
    detailedText_->setEnabled(detailed);
    standard_->setEnabled(standard);
    standardText_->setEnabled(standard);
}

// Level 4 checks the detailed radio, 3 the standard one, and any other value neither. A choice the
// user has not applied yet is lost here.
void CAddressDataDialog::ShowInstalled() {
    installedLevel_ = LevelOf(destination_, installedFile_);
    // Neither checked is a state the group would refuse to reach on its own.
    auto* group = detailed_->group();
    group->setExclusive(false);
    detailed_->setChecked(installedLevel_ == kDetailedLevel);
    standard_->setChecked(installedLevel_ == kStandardLevel);
    group->setExclusive(true);
}

// Apply is offered only for an edition the source has and the destination lacks. With level 3
// installed, checking standard leaves the button off and checking detailed turns it on; with 0
// either one turns it on.
void CAddressDataDialog::ShowApply() {
    const bool detailed = detailed_->isEnabledTo(this) && detailed_->isChecked() && installedLevel_ != kDetailedLevel;
    const bool standard = standard_->isEnabledTo(this) && standard_->isChecked() && installedLevel_ != kStandardLevel;
    apply_->setEnabled(detailed || standard);
}

// source_ changes only after both refusals are passed, so a rejected folder leaves the page as it
// was.
void CAddressDataDialog::OnBrowseSource() {
    const std::string folder = BrowseForFolder(this, kSourceBrowseTitle, StartFolderOf(source_, installedFile_));
    if (folder.empty()) return;
    const std::string chosen = AddTrailingBackslash(folder);
    if (SamePlace(chosen, destination_)) {
        ShowMessage(kSameFolderMessage);
        return;
    }
    // A folder without either edition is no source: said, and the source shown stays.
    if (LevelOf(chosen, detailedFile_) == 0 && LevelOf(chosen, standardFile_) == 0) {
        ShowMessage(FormatMessage(kNoAddressDataMessage, chosen));
        return;
    }
    source_ = chosen;
    showMembers();
    ShowSource();
    ShowInstalled();
    ShowApply();
}

// The folder needs no address data in it yet. ShowSource is not called, as it depends on the
// source alone.
void CAddressDataDialog::OnBrowseDestination() {
    const std::string folder =
        BrowseForFolder(this, kDestinationBrowseTitle, StartFolderOf(destination_, installedFile_));
    if (folder.empty()) return;
    const std::string chosen = AddTrailingBackslash(folder);
    if (SamePlace(chosen, source_)) {
        ShowMessage(kSameFolderMessage);
        return;
    }
    destination_ = chosen;
    showMembers();
    ShowInstalled();
    ShowApply();
}

void CAddressDataDialog::OnApply() {
    const ui::WaitCursor wait;
    const std::string target = AddTrailingBackslash(destination_) + installedFile_;
    if (FileExists(target)) {
        // Another program holding the file refuses the exclusive open, which names the file.
        if (!SpotDataStore::OpenDatabase(target, false)) return;
    }
    // Declared before the progress window, so it is destroyed after it: the main window comes back
    // on every return below, once the progress window is gone.
    const MainWindowDisabled disabled(mainWindow_);
    if (!AskYesNo(kAddressInstallQuestion)) return;
    std::string file;
    // The page is disabled with the main window now: ask each radio for its own state.
    if (detailed_->isChecked() && detailed_->isEnabledTo(this)) file = detailedFile_;
    else if (standard_->isChecked() && standard_->isEnabledTo(this)) file = standardFile_;
    else return;
    const std::string from = AddTrailingBackslash(source_) + file;
    // The disc taken out since the page looked: the file is missing, and said so.
    if (!FileExists(from)) {
        ShowMessage(FormatMessage(kFileNotFoundMessage, from));
        // The missing edition is now disabled, which makes ShowApply turn the button off too.
        ShowSource();
        ShowApply();
        return;
    }
    // Also read after the copy: without a known size the disk-full message is not chosen.
    std::error_code ec;
    const uint64_t size = fs::file_size(from, ec);
    // Free space equal to the file's size already asks. An unreadable size counts as 0, so the
    // question then comes only when no space is left.
    if (GetFreeDiskSpace(destination_) <= (ec ? 0 : size) && !AskYesNo(DiskSpaceQuestionText(destination_))) return;
    if (!MakeDataFolder(destination_)) return;

    QProgressDialog progress(QString(), QStringLiteral("キャンセル"), 0, 1000, this);
    progress.setWindowTitle(QString::fromUtf8(kInstallingTitle));
    progress.setLabelText(q(from));
    progress.setMinimumDuration(0);
    // The last block reports 1000 before the finished file is put in place. Without these two
    // settings the window would reset and close at that moment.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    std::atomic<bool> cancelled{false};
    std::atomic<int> permille{0};
    connect(&progress, &QProgressDialog::canceled, this, [&cancelled] { cancelled = true; });
    progress.show();
    FileCopyResult result = FileCopyResult::Failed;
    std::string failure;
    const ByteProgress observer = copyObserver_;
    // The lambda works on this function's locals by reference, so they must outlive the worker's
    // run; result and failure are read right after it.
    RunOnWorker([&] {
        result = CopyFileIntoPlace(
            from, target,
            [&](uint64_t done, uint64_t total) {
                // 50 MB of 200 MB gives 250. A value is posted only when it differs from the last
                // one, and through a queued call because widgets belong to the GUI thread.
                const int now = total ? static_cast<int>(done * 1000 / total) : 1000;
                if (now != permille.exchange(now))
                    QMetaObject::invokeMethod(
                        &progress, [&progress, now] { progress.setValue(now); }, Qt::QueuedConnection);
                // The observer's answer goes into the same flag as the Cancel button, so either
                // one ends the copy after the current block.
                if (observer && observer(done, total)) cancelled = true;
                return cancelled.load();
            },
            &failure);
    });
    progress.hide();
    // The copy went to a temporary file, now removed: the room it found is the room it had.
    if (result == FileCopyResult::Failed)
        ShowMessage(!ec && GetFreeDiskSpace(destination_) < size ? DiskFullText(file, target)
                    : !failure.empty()                           ? failure
                                                                 : InstallFailedText(target));
    // A cancelled or failed copy keeps the earlier path. ShowInstalled then checks the edition
    // really in place again.
    if (result == FileCopyResult::Done) lastInstalled_ = target;
    ShowInstalled();
    ShowApply();
}

// The disc's path is stored with the detailed file's name even if the folder has only the standard
// edition; OnInitDialog takes just the folder from it.
registry::Status CAddressDataDialog::SaveLocations() {
    const registry::Status installed = SaveInstalledDataPath(
        kStreetDirectoryKey, destination_.empty() ? std::string() : AddTrailingBackslash(destination_) + installedFile_,
        lastInstalled_);
    // An empty side stays empty: the directories skip an empty path. Each value is a store write of
    // its own: the disc's is tried even when the installed one was refused.
    const registry::Status disc =
        WriteDataPath(kStreetDirectoryKey, kDataPath0,
                      source_.empty() ? std::string() : AddTrailingBackslash(source_) + detailedFile_);
    // When both writes fail, the installed path's status is the one returned.
    return installed != registry::ERROR_SUCCESS ? installed : disc;
}

}  // namespace contentsetup
