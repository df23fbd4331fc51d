/*
 * Runs a four-page wizard that collects the source disc, prefectures, destination folder and title
 * for a map set, then hands them to the install callback. The pages share no data directly: each
 * reads and writes fields of the sheet, so a page relies on the ones before it having filled them.
 * Page 2 sets the source, the chosen prefectures and the estimated size; page 3 turns that
 * estimate into a disk need and checks it against the free space. Page 4 extends the destination
 * by the title and runs the install from its validation, so a failed install leaves the wizard
 * open.
 */
#include "installers/chartsetup/map_wizard.h"

#include "devsync/files/file_helpers.h"
#include "devsync/files/volume_source.h"
#include "geofetch/source/tk2_mom_io.h"
#include "installers/chartsetup/chartsetup_pictures.h"
#include "installers/chartsetup/install_steps.h"
#include "installers/chartsetup/prefecture_areas.h"
#include "platform/paths/data_root.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "platform/ui/wait_cursor.h"
#include "programkit/directory_path.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace chartsetup {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// The buddy is what gives the caption's & mnemonic its effect: the key moves the focus to the
// control beside it.
QLabel* buddyLabel(const char* caption, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

// An empty answer means that no folder was chosen; both callers then return without changing
// anything.
std::string ChooseFolder(QWidget* parent, const char* title, const std::string& start, bool selectionStatus) {
    return ui::chooseFile({.choice = ui::FileChoice::Folder,
                           .title = title,
                           .folder = start,
                           .owner = parent,
                           .selectionStatus = selectionStatus});
}

// ---- page 1

CMapWizardPage1::CMapWizardPage1(CMapWizardSheet&) {
    setObjectName("Welcome");
    picture_ = new QLabel(this);
    picture_->setObjectName("Picture");
    picture_->setScaledContents(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picture_);
    // This first picture gives the label a size before the page is laid out; the resize handler
    // replaces it.
    picture_->setPixmap(QPixmap::fromImage(WelcomePicture(QSize(480, 320))));
}

void CMapWizardPage1::resizeEvent(QResizeEvent* event) {
    QWizardPage::resizeEvent(event);
    // Drawn for the page's size rather than stretched from a small picture.
    if (!event->size().isEmpty()) picture_->setPixmap(QPixmap::fromImage(WelcomePicture(event->size())));
}

// ---- page 2

CMapWizardPage2::CMapWizardPage2(CMapWizardSheet& sheet) : sheet_(sheet) {
    setObjectName("Prefectures");
    setTitle(QStringLiteral("STEP 1:"));
    setSubTitle(QStringLiteral("ＣＤ－ＲＯＭの場所と、インストールする県を設定します。"));
    drives_ = new QComboBox(this);
    drives_->setObjectName("Drives");
    folder_ = new QPushButton(QStringLiteral("フォルダ..."), this);
    folder_->setObjectName("SourceFolder");
    // A push button in a dialog can become the one that Enter presses; this one opts out.
    folder_->setAutoDefault(false);
    list_ = new QListWidget(this);
    list_->setObjectName("PrefectureList");
    all_ = new QPushButton(QStringLiteral("全選択(&A)"), this);
    all_->setObjectName("SelectAll");
    none_ = new QPushButton(QStringLiteral("全解除(&R)"), this);
    none_->setObjectName("SelectNone");
    size_ = new QLineEdit(this);
    size_->setObjectName("TotalSize");
    size_->setReadOnly(true);
    size_->setAlignment(Qt::AlignRight);

    auto* grid = new QGridLayout(this);
    grid->addWidget(buddyLabel("インストール元(&S)：", drives_, this), 0, 0);
    grid->addWidget(drives_, 0, 1);
    grid->addWidget(folder_, 0, 2);
    grid->addWidget(buddyLabel("インストールする県(&P)：", list_, this), 1, 0, 1, 3);
    // The list spans rows 2 to 4. Rows 2 and 3 also hold the two buttons, and row 4 takes the
    // spare height, so the list grows while the buttons stay at its top.
    grid->addWidget(list_, 2, 0, 3, 2);
    grid->addWidget(all_, 2, 2);
    grid->addWidget(none_, 3, 2);
    grid->addWidget(buddyLabel("合計サイズ：", size_, this), 5, 0);
    grid->addWidget(size_, 5, 1);
    grid->setRowStretch(4, 1);

    // The activated signal comes from the user's choice only, not from setCurrentIndex, so
    // initializePage and OnChooseFolder can set the index without starting a second detection or a
    // warning.
    connect(drives_, &QComboBox::activated, this, &CMapWizardPage2::OnDriveChosen);
    connect(folder_, &QPushButton::clicked, this, &CMapWizardPage2::OnChooseFolder);
    connect(list_, &QListWidget::itemChanged, this, [this] {
        if (!filling_) OnChecksChanged();
    });
    connect(all_, &QPushButton::clicked, this, [this] { setAll(true); });
    connect(none_, &QPushButton::clicked, this, [this] { setAll(false); });
}

// Rebuilds the source list on each entry going forward, drives first and then the folders picked
// earlier. A source already on the sheet is kept, otherwise the first one listed becomes the
// source. The checks do not survive, because FillPrefectures starts the choice afresh; coming back
// from page 3 does not run this, so they stay then.
void CMapWizardPage2::initializePage() {
    drives_->clear();
    std::vector<std::string> sources = sheet_.CdRomDrives();
    sources.insert(sources.end(), sheet_.PickedFolders.begin(), sheet_.PickedFolders.end());
    for (const std::string& source : sources) {
        // A picked folder may have the same path as a drive; it gets one row, since the combo's
        // text is also the path that is looked up.
        if (drives_->findText(text(source)) >= 0) continue;
        drives_->addItem(text(source));
        if (sheet_.SourceFolder.empty()) sheet_.SourceFolder = source;
    }
    if (!sheet_.SourceFolder.empty()) {
        drives_->setCurrentIndex(drives_->findText(text(sheet_.SourceFolder)));
        FillPrefectures();
    }
}

// Detects the map set at the current source and lists its prefectures, all unchecked. Choice and
// estimate are reset with the rows, so nothing chosen from an earlier source can reach the
// install. Returns false when there is nothing to list, which leaves the page incomplete.
bool CMapWizardPage2::FillPrefectures() {
    // Every source listed is a CD-ROM drive or a folder taken as a disc.
    DetectMapDisc(sheet_.SourceFolder, sheet_.SourceEntry);
    // Setting an item's data, flags or check state emits itemChanged; without this flag each new
    // row would run OnChecksChanged on a half-filled list.
    filling_ = true;
    list_->clear();
    sheet_.Chosen.Clear();
    sheet_.EstimatedSize = 0;
    size_->setText(text(FormatSizeText(0)));
    if (sheet_.SourceEntry.Installable) {
        for (int code = PrefectureSet::kFirst; code <= PrefectureSet::kLast; ++code) {
            if (!sheet_.SourceEntry.Prefectures.Contains(code)) continue;
            auto* item = new QListWidgetItem(text(PrefectureName(code)), list_);
            // The code travels with the row because row numbers do not match codes: a source
            // holding only codes 3 and 5 shows them as rows 0 and 1.
            item->setData(Qt::UserRole, code);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            item->setCheckState(Qt::Unchecked);
        }
    }
    filling_ = false;
    Q_EMIT completeChanged();
    return list_->count() > 0;
}

void CMapWizardPage2::OnDriveChosen(int index) {
    if (index < 0) return;
    // The source is taken over even when it turns out not to be installable; the emptied list and
    // choice then hold the user on this page.
    sheet_.SourceFolder = drives_->itemText(index).toStdString();
    if (!FillPrefectures())
        ui::messageBox("選択されたドライブからはインストールできません。", ui::Buttons::Ok, ui::Icon::Warning);
    Q_EMIT completeChanged();
}

void CMapWizardPage2::OnChooseFolder() {
    const std::string start = sheet_.SourceFolder.empty() ? paths::dataDir().string() : sheet_.SourceFolder;
    const std::string chosen = ChooseFolder(this, kChooseSourceTitle, start);
    if (chosen.empty()) return;
    // The folder is tried in a local entry first, so that a refused one leaves the present source,
    // its rows and its checks as they were.
    MapSetEntry disc;
    DetectMapDisc(chosen, disc);
    if (!disc.Installable || disc.Prefectures.IsEmpty()) {
        ui::messageBox(std::string(kNotInstallableFolderText) + "\n" + chosen, ui::Buttons::Ok, ui::Icon::Warning);
        return;
    }
    // Remembered on the sheet because initializePage clears the combo and rebuilds it from there.
    // The detected path is used from here on, not the text the dialog returned.
    if (std::find(sheet_.PickedFolders.begin(), sheet_.PickedFolders.end(), disc.Path) == sheet_.PickedFolders.end())
        sheet_.PickedFolders.push_back(disc.Path);
    int index = drives_->findText(text(disc.Path));
    if (index < 0) {
        drives_->addItem(text(disc.Path));
        index = drives_->count() - 1;
    }
    drives_->setCurrentIndex(index);
    sheet_.SourceFolder = disc.Path;
    FillPrefectures();
}

// Changes the boxes silently and then evaluates them once. Otherwise checking 10 rows would run up
// to 10 estimates, for 1 prefecture, then 2, and so on.
void CMapWizardPage2::setAll(bool checked) {
    filling_ = true;
    for (int i = 0; i < list_->count(); ++i) list_->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
    OnChecksChanged();
}

void CMapWizardPage2::OnChecksChanged() {
    PrefectureSet checked;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->checkState() == Qt::Checked) checked.Add(list_->item(i)->data(Qt::UserRole).toInt());
    // An estimate is made only when the set differs from the last one: itemChanged also comes for
    // changes that leave the checks alone. Chosen and EstimatedSize must change together, since
    // page 3 works from both.
    if (!(checked == sheet_.Chosen)) {
        ui::WaitCursor wait;
        sheet_.Chosen = checked;
        sheet_.EstimatedSize = sheet_.Estimator.Estimate(sheet_.SourceEntry, checked, true);
    }
    size_->setText(text(FormatSizeText(sheet_.EstimatedSize)));
    Q_EMIT completeChanged();
}

bool CMapWizardPage2::isComplete() const { return !sheet_.Chosen.IsEmpty(); }

// ---- page 3

CMapWizardPage3::CMapWizardPage3(CMapWizardSheet& sheet) : sheet_(sheet) {
    setObjectName("Destination");
    setTitle(QStringLiteral("STEP 2:"));
    setSubTitle(QStringLiteral("地図をインストールするフォルダを設定します。"));
    edit_ = new QLineEdit(this);
    edit_->setObjectName("DestinationEdit");
    browse_ = new QPushButton(QStringLiteral("参照(&B)..."), this);
    browse_->setObjectName("Browse");
    free_ = new QLabel(this);
    free_->setObjectName("FreeSize");
    needed_ = new QLabel(this);
    needed_->setObjectName("NeededSize");
    free_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    needed_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buddyLabel("インストール先(&D)：", edit_, this));
    auto* row = new QHBoxLayout;
    row->addWidget(edit_, 1);
    row->addWidget(browse_);
    layout->addLayout(row);
    auto* group = new QGroupBox(QStringLiteral("ディスクサイズ"), this);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("空き容量："), group), 0, 0);
    grid->addWidget(free_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("所要量："), group), 1, 0);
    grid->addWidget(needed_, 1, 1);
    layout->addWidget(group);
    short_ = new QLabel(QString::fromUtf8(kNotEnoughRoomText), this);
    short_->setObjectName("NotEnoughRoom");
    short_->setWordWrap(true);
    short_->hide();
    layout->addWidget(short_);
    layout->addStretch();

    connect(edit_, &QLineEdit::textChanged, this, [this] { onDestinationChanged(); });
    connect(browse_, &QPushButton::clicked, this, &CMapWizardPage3::OnBrowse);
}

void CMapWizardPage3::initializePage() {
    edit_->setText(text(sheet_.Destination));
    // setText emits nothing when the text is unchanged, yet the need may differ after another
    // choice on page 2, so the figures are worked out again in any case.
    onDestinationChanged();
}

// Runs on each edit of the path and measures the disk behind it. Both byte counts must be stored
// before isComplete is asked, as it only compares them.
void CMapWizardPage3::onDestinationChanged() {
    sheet_.Destination = edit_->text().toStdString();
    // An empty path counts as no free space, which keeps the page incomplete.
    freeBytes_ = sheet_.Destination.empty() ? 0 : devsync::GetDiskFreeBytes(sheet_.Destination);
    neededBytes_ = InstallBytesOnDisk(sheet_, devsync::GetDiskBlockBytes(sheet_.Destination));
    free_->setText(text(FormatSizeText(freeBytes_)));
    // The figure the free space is held against: the files in whole allocation units of that disk,
    // the size table beside them while they are written; not the bytes of the estimate alone, which
    // would show a need the free space meets while 次へ stays greyed.
    needed_->setText(text(FormatSizeText(neededBytes_)));
    // With no path typed yet the warning stays hidden although the page is incomplete. With a path
    // it shows whenever the need is not met: 500 bytes free against 800 needed, or a free figure
    // of 0.
    short_->setVisible(!sheet_.Destination.empty() && !isComplete());
    Q_EMIT completeChanged();
}

void CMapWizardPage3::OnBrowse() {
    const std::string chosen = ChooseFolder(this, "インストール先のフォルダを指定して下さい。", sheet_.Destination);
    // Setting the text fires textChanged, which stores the destination and refreshes the figures.
    if (!chosen.empty()) edit_->setText(text(chosen));
}

// The free bytes against what the files take in whole allocation units, not against their bytes:
// a disk a little fuller than the map's size would let the install begin and fail. The need is
// already counted in whole units, so free units that match it exactly take the install; a disk
// that cannot be asked (0) takes nothing.
bool CMapWizardPage3::isComplete() const { return freeBytes_ > 0 && freeBytes_ >= neededBytes_; }

// ---- page 4

CMapWizardPage4::CMapWizardPage4(CMapWizardSheet& sheet) : sheet_(sheet) {
    setObjectName("Title");
    setTitle(QStringLiteral("STEP 3:"));
    setSubTitle(QStringLiteral("地図につけるタイトルを設定します。"));
    title_ = new QLineEdit(this);
    title_->setObjectName("TitleEdit");
    folder_ = new QLabel(this);
    folder_->setObjectName("NewFolder");
    folder_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buddyLabel("タイトル(&Ｔ)：", title_, this));
    layout->addWidget(title_);
    auto* group = new QGroupBox(QStringLiteral("作成されるフォルダ"), this);
    auto* box = new QVBoxLayout(group);
    box->addWidget(folder_);
    layout->addWidget(group);
    layout->addStretch();
    connect(title_, &QLineEdit::textChanged, this, [this](const QString& title) {
        // The sheet's destination is still the parent folder while the title is being typed, so
        // the label shows the folder that validatePage would use.
        folder_->setText(text(JoinFolder(sheet_.Destination, title.toStdString())));
        Q_EMIT completeChanged();
    });
}

void CMapWizardPage4::initializePage() {
    const TitleProposal proposal = ProposeTitle(sheet_.Destination, TitleBase(sheet_.SourceEntry.Title),
                                                [](const std::string& folder) { return torvek::FolderExists(folder); });
    title_->setText(text(proposal.title));
    // Set directly as well, because a proposal with the same title under another destination would
    // not fire textChanged and the old folder would stay on show.
    folder_->setText(text(proposal.folder));
}

bool CMapWizardPage4::isComplete() const { return IsFolderTitle(title_->text().toStdString()); }

// Settles the folder, then installs. The order matters: the source is ruled out before anything is
// created or asked, and the sheet's destination becomes the full folder before the install reads
// it.
bool CMapWizardPage4::validatePage() {
    const std::string title = title_->text().toStdString();
    if (!IsFolderTitle(title)) return false;
    const std::string parent = sheet_.Destination;
    const std::string folder = JoinFolder(parent, title);
    // A disc copied to the disk is writable: building into it would replace the files it reads.
    std::error_code ec;
    // Compares the files themselves rather than the spelling, so a link or another form of the
    // path is recognised too. For a folder that does not exist yet the call reports an error and
    // answers false, and the checks go on.
    if (std::filesystem::equivalent(folder, sheet_.SourceFolder, ec)) {
        ui::messageBox(kSourceAsDestinationText, ui::Buttons::Ok, ui::Icon::Warning);
        return false;
    }
    if (!torvek::FolderExists(folder)) {
        if (!torvek::CreateDirectoryPath(folder)) {
            ui::messageBox(FolderNotMadeMessage(folder, errno), ui::Buttons::Ok, ui::Icon::Warning);
            return false;
        }
        sheet_.FolderCreated = true;
    } else if (ui::messageBox("指定されたフォルダが存在しています。\nこのフォルダに地図を作成してもよろしいですか？",
                              ui::Buttons::YesNo, ui::Icon::Question) != ui::IDYES) {
        return false;
    }
    sheet_.Destination = folder;
    // Without an install callback the wizard only gathers the choices and closes with them on the
    // sheet.
    if (!sheet_.Install) return true;
    sheet_.Outcome = sheet_.Install(sheet_);
    if (sheet_.Outcome != InstallOutcome::Failed) return true;
    // The install has said why and taken away a folder made here; the choices stay for another try.
    sheet_.Destination = parent;
    // The branch for an existing folder does not write this flag, so a leftover true would carry
    // over into the next try.
    sheet_.FolderCreated = false;
    return false;
}

// ---- the sheet

CMapWizardSheet::CMapWizardSheet(QWidget* parent, std::string destination, VolumeFactory volumes)
    : QWizard(parent), Destination(std::move(destination)), volumes_(std::move(volumes)) {
    setObjectName("MapWizard");
    setWindowTitle(QStringLiteral("地図のインストール"));
    setWizardStyle(QWizard::ModernStyle);
    setOption(QWizard::NoBackButtonOnStartPage, false);
    page1_ = new CMapWizardPage1(*this);
    page2_ = new CMapWizardPage2(*this);
    page3_ = new CMapWizardPage3(*this);
    page4_ = new CMapWizardPage4(*this);
    // QWizard numbers pages as they are added and by default goes through them in that order, so
    // these calls set the order of the steps.
    addPage(page1_);
    addPage(page2_);
    addPage(page3_);
    addPage(page4_);
    resize(560, 420);
}

CMapWizardSheet::~CMapWizardSheet() = default;

// Lists the root paths of mounted CD-ROM volumes, from the factory given to the constructor or
// else from the system. Without a volume source the list is empty, and page 2 can still take a
// folder.
std::vector<std::string> CMapWizardSheet::CdRomDrives() const {
    std::unique_ptr<devsync::VolumeSource> source = volumes_ ? volumes_() : devsync::MakeSystemVolumeSource();
    std::vector<std::string> drives;
    if (!source) return drives;
    for (const devsync::MountedVolume& v : source->volumes())
        if (!v.rootPath.empty() && CTK2MomIO::DriveTypeOf(v.rootPath) == kDriveCdRom) drives.push_back(v.rootPath);
    return drives;
}

uint64_t InstallBytesOnDisk(const CMapWizardSheet& sheet, uint64_t blockBytes) {
    if (sheet.EstimatedSize == 0) return 0;
    std::vector<uint64_t> files;
    // With every prefecture of the source chosen, the need is taken from the real sizes of the
    // source's own files instead of the estimate. A file whose size cannot be read is left out:
    // sizes 100, unreadable and 300 give the two entries 100 and 300.
    if (sheet.Chosen == sheet.SourceEntry.Prefectures) {
        for (const char* name : {kControlFile, kSettingsFile, kTablesFile}) {
            std::error_code error;
            const uint64_t bytes = std::filesystem::file_size(std::filesystem::path(sheet.SourceFolder) / name, error);
            if (!error) files.push_back(bytes);
        }
    } else {
        // The size table is written first and removed only after the control file is in place.
        files = {sheet.EstimatedSize, static_cast<uint64_t>(sheet.Estimator.SizeTable().Table().GetBytes().size())};
    }
    return devsync::BytesOnVolume(files, {files.size()}, blockBytes);
}

}  // namespace chartsetup
