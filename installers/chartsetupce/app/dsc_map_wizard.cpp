/*
 * Runs a three-page wizard that composes a title picture, picks a folder on a memory card and
 * writes a set of map pictures there on a worker thread. The pages keep nothing of their own: they
 * store input directly in the wizard's public fields and reload it from there in initializePage,
 * so Open has to set those fields before the wizard is shown. Finishing takes two passes: the last
 * page's validatePage calls finish, which starts the writing and refuses to close, and the
 * completion callback then accepts the wizard once the set is written.
 */
#include "installers/chartsetupce/app/dsc_map_wizard.h"

#include "devsync/camera/dcf_map_set.h"
#include "devsync/files/card_folder_button.h"
#include "devsync/files/drive_combo.h"
#include "devsync/files/file_helpers.h"
#include "devsync/files/volume_source.h"
#include "installers/chartsetupce/camera_range.h"
#include "installers/chartsetupce/dsc_map_generator.h"
#include "installers/chartsetupce/send_dialogs.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"

#include <QAbstractFileIconProvider>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace chartsetupce {

namespace {

constexpr int kPreviewWidth = 180, kPreviewHeight = 144, kSheetWidening = 70;
// The characters of a card's name the folder list is sized for.
constexpr int kCardNameLength = 24;
// Room beside a page's title: the page's and the wizard's margins.
constexpr int kTitleMargins = 48;

// The wizard's fields are UTF-8 strings and the widgets hold QString; this pair converts at the
// border between them.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }

// Named by their dialog ids, as the tests and the scenario find them.
template <class W>
W* named(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

}  // namespace

// Holds the generator by reference and asks it for the picture at each paint, so a repaint is
// enough to show a newly composed title.
CTitlePreviewWnd::CTitlePreviewWnd(const CDscMapGenerator& generator, QWidget* parent)
    : QWidget(parent), generator_(generator) {
    setObjectName(QStringLiteral("4096"));
    setFixedSize(kPreviewWidth, kPreviewHeight);
}

void CTitlePreviewWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Only the given area from the picture's top left corner is shown, scaled to fill the widget.
    painter.drawImage(rect(), generator_.TitlePicture(), QRect(0, 0, kCameraPictureWidth, kCameraContentHeight));
}

// ---- page 1: the title picture

CDSCMapWizardPage1::CDSCMapWizardPage1(CDSCMapWizard& wizard) : wizard_(wizard) {
    setTitle(QStringLiteral("デジカメ用マップデータのタイトルイメージ"));
    auto* layout = new QGridLayout(this);
    auto* titleLabel = new QLabel(QStringLiteral("タイトル(&T):"), this);
    layout->addWidget(titleLabel, 0, 0, 1, 2);
    title_ = named(new QPlainTextEdit(this), kIdTitle);
    // A label draws its "(&T)" as a mnemonic only with a buddy to take the focus.
    titleLabel->setBuddy(title_);
    // Tab moves on to the next field instead of being typed into the title.
    title_->setTabChangesFocus(true);
    title_->setFixedHeight(60);
    layout->addWidget(title_, 1, 0, 1, 2);
    wideArea_ = named(new QRadioButton(QStringLiteral("広域地図(&M)"), this), kIdWideArea);
    own_ = named(new QRadioButton(QStringLiteral("お好み画像(&I)"), this), kIdOwnPicture);
    layout->addWidget(wideArea_, 2, 0, 1, 2);
    layout->addWidget(own_, 3, 0, 1, 2);
    path_ = named(new QLineEdit(this), kIdPath);
    browse_ = named(new QPushButton(QStringLiteral("参照(&R)"), this), kIdBrowse);
    // Otherwise Enter on this page could open the file chooser instead of pressing the wizard's
    // own button.
    browse_->setAutoDefault(false);
    layout->addWidget(path_, 4, 0);
    layout->addWidget(browse_, 4, 1);
    layout->setRowStretch(5, 1);

    connect(title_, &QPlainTextEdit::textChanged, this, [this] { recompose(); });
    // One connection covers both radio buttons: they exclude each other, so choosing the own
    // picture toggles this one off.
    connect(wideArea_, &QRadioButton::toggled, this, [this] { recompose(); });
    connect(path_, &QLineEdit::textChanged, this, [this] { recompose(); });
    connect(browse_, &QPushButton::clicked, this, [this] {
        // The chooser starts at the folder and file name already entered. An empty answer keeps
        // the path, and a new one reaches recompose through the field's textChanged signal.
        const std::filesystem::path current(utf8(path_->text()));
        const std::string chosen = ui::chooseFile({.folder = current.parent_path().string(),
                                                   .filter = kOwnPictureFilter,
                                                   .fileName = current.filename().string(),
                                                   .owner = this});
        if (!chosen.empty()) path_->setText(qs(chosen));
    });
}

void CDSCMapWizardPage1::initializePage() {
    // Without the blockers the first setter would trigger recompose, which copies all the widgets
    // into the wizard and would overwrite pictureChoice and ownPicture before they have been
    // loaded.
    QSignalBlocker a(title_), b(wideArea_), c(path_);
    QString text = qs(wizard_.title);
    // The wizard keeps line ends as CR LF while the editor uses LF alone; recompose converts back.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    title_->setPlainText(text);
    (wizard_.pictureChoice == 0 ? wideArea_ : own_)->setChecked(true);
    path_->setText(qs(wizard_.ownPicture));
    // Set by hand here because recompose, which normally does it, is blocked.
    path_->setEnabled(wizard_.pictureChoice == 1);
    browse_->setEnabled(wizard_.pictureChoice == 1);
}

// Copies every field at once, whichever changed. The path is kept even while the wide-area map is
// chosen, so switching back restores it.
void CDSCMapWizardPage1::recompose() {
    wizard_.title = utf8(title_->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
    wizard_.pictureChoice = own_->isChecked() ? 1 : 0;
    wizard_.ownPicture = utf8(path_->text());
    path_->setEnabled(wizard_.pictureChoice == 1);
    browse_->setEnabled(wizard_.pictureChoice == 1);
    wizard_.Recompose();
}

// ---- page 2: where the set goes

CDSCMapWizardPage2::CDSCMapWizardPage2(CDSCMapWizard& wizard, std::unique_ptr<devsync::VolumeSource> volumes)
    : wizard_(wizard) {
    setTitle(QStringLiteral("デジカメ用マップデータのインストール先"));
    auto* layout = new QGridLayout(this);
    auto* cardLabel = new QLabel(QStringLiteral("メモリーカード(&D):"), this);
    layout->addWidget(cardLabel, 0, 0, 1, 2);
    combo_ = named(new devsync::DriveCombo(this, std::move(volumes)), kIdCombo);
    // The wizard's width never follows the names of the cards mounted: the list is as wide as the
    // page, a long name is elided.
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo_->setMinimumContentsLength(kCardNameLength);
    cardLabel->setBuddy(combo_);
    combo_->AttachSystemImageList();
    combo_->FillDrives();
    layout->addWidget(combo_, 1, 0);
    layout->addWidget(devsync::NewCardFolderButton(this, combo_), 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("インストール先のルート:"), this), 2, 0, 1, 2);
    root_ = named(new QLineEdit(this), kIdRoot);
    root_->setReadOnly(true);
    layout->addWidget(root_, 3, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("作成するフォルダ:"), this), 4, 0, 1, 2);
    folder_ = named(new QLineEdit(this), kIdFolder);
    folder_->setReadOnly(true);
    layout->addWidget(folder_, 5, 0, 1, 2);
    layout->setRowStretch(6, 1);
    // Connected after FillDrives, so that filling the list does not replace the wizard's stored
    // root. An index of -1 means no selection and is ignored.
    connect(combo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) rootChanged(combo_->GetItemText(index));
    });
}

// Tries to add the stored root to the list, and if that gives no index looks for an existing entry
// by its text. Entries are searched with a closing slash, so "/mnt/card" is looked up as
// "/mnt/card/".
void CDSCMapWizardPage2::initializePage() {
    int index = -1;
    if (!wizard_.root.empty()) {
        index = combo_->AddFolder(wizard_.root);
        std::string withSlash = wizard_.root;
        if (withSlash.back() != '/') withSlash += '/';
        if (index < 0) index = combo_->SelectByText(-1, withSlash);
    }
    {
        // Signals are held back because rootChanged is called directly below; it would otherwise
        // run twice for one selection.
        QSignalBlocker block(combo_);
        combo_->setCurrentIndex(index);
    }
    // A stored root no longer listed (a card taken out) is kept until another is chosen.
    rootChanged(index >= 0 ? combo_->GetItemText(index) : wizard_.root);
}

// The one place where root and setFolder are set, which keeps the two in agreement. An empty root,
// or one where no free folder is found, leaves setFolder empty.
void CDSCMapWizardPage2::rootChanged(const std::string& root) {
    wizard_.root = root;
    const auto folder = root.empty() ? std::nullopt : devsync::DcfMapSet::FreeSetFolder(root);
    wizard_.setFolder = folder ? *folder : std::string();
    root_->setText(qs(root));
    folder_->setText(folder ? qs(*folder) : QString::fromUtf8(kCameraNotSet));
    // Makes the wizard ask isComplete again, which enables or disables its Next button.
    Q_EMIT completeChanged();
}

bool CDSCMapWizardPage2::isComplete() const { return !wizard_.setFolder.empty(); }

// ---- page 3: the summary

CDSCMapWizardPage3::CDSCMapWizardPage3(CDSCMapWizard& wizard) : wizard_(wizard) {
    setTitle(QString::fromUtf8(kCameraWizardCaption));
    auto* layout = new QVBoxLayout(this);
    summary_ = named(new QPlainTextEdit(this), kIdSummary);
    summary_->setReadOnly(true);
    layout->addWidget(summary_);
}

namespace {

QString sizeText(int32_t kilobytes, int pictures) { return QString::asprintf("約 %d KB(%d 枚)", kilobytes, pictures); }

}  // namespace

// The estimate is made anew on each visit, as the user may have gone back and changed the title or
// the picture. finish shows the same figure if the card is too full.
void CDSCMapWizardPage3::initializePage() {
    wizard_.estimateKilobytes = wizard_.Generator().EstimateKilobytes();
    const QString size = sizeText(wizard_.estimateKilobytes, wizard_.Generator().PictureCount());
    summary_->setPlainText(QStringLiteral("以下の設定で地図を作成します。\n\nインストール先：\n  %1\n\n地図サイズ： %2")
                               .arg(qs(wizard_.setFolder), size));
}

bool CDSCMapWizardPage3::validatePage() { return wizard_.finish(); }

// ---- the sheet

CDSCMapWizard::CDSCMapWizard(QWidget* parent, std::unique_ptr<devsync::VolumeSource> volumes)
    : QWizard(parent), generator_(std::make_shared<CDscMapGenerator>()) {
    setWindowTitle(QString::fromUtf8(kCameraWizardCaption));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage, true);
    // Pages follow one another in the order they are added, and each keeps a reference to the
    // wizard for its fields.
    addPage(new CDSCMapWizardPage1(*this));
    addPage(new CDSCMapWizardPage2(*this, std::move(volumes)));
    addPage(new CDSCMapWizardPage3(*this));
    preview_ = new CTitlePreviewWnd(*generator_, this);
    auto* side = new QWidget(this);
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 25, 0, 0);
    column->addWidget(preview_);
    column->addStretch(1);
    setSideWidget(side);
    // Every page's title on one line, in the bold face the wizard shows titles in, beside the preview.
    QFont titleFont = font();
    titleFont.setBold(true);
    int titles = 0;
    for (int id : pageIds())
        titles = std::max(titles, QFontMetrics(titleFont).horizontalAdvance(page(id)->title()) + kTitleMargins);
    // With a hint of 500, a longest title of 400 plus 48 for margins and a side widget of 180 make
    // 628, which wins, and the widening gives 698. The same value becomes the minimum, so titles
    // cannot be squeezed later.
    const int width = std::max(sizeHint().width(), titles + side->sizeHint().width()) + kSheetWidening;
    resize(width, sizeHint().height());
    setMinimumWidth(width);
}

CDSCMapWizard::~CDSCMapWizard() = default;

// If the package cannot be opened, the fields stay as they were. On success every choice except
// the card's set folder is reset; that one is worked out when page 2 is entered.
bool CDSCMapWizard::Open(const std::string& packagePath, const std::string& startRoot) {
    if (!generator_->Open(packagePath)) return false;
    title = generator_->DefaultTitle();
    pictureChoice = 0;
    ownPicture.clear();
    root = startRoot;
    Recompose();
    return true;
}

// The picture path is passed on only when the own picture is chosen; an empty path selects the
// wide-area map.
void CDSCMapWizard::Recompose() {
    generator_->ComposeTitle(title, pictureChoice == 1 ? ownPicture : std::string());
    if (preview_) preview_->update();
}

bool CDSCMapWizard::finish() {
    // Qt validates the last page again when the callback below calls accept, and this lets that
    // second pass through. The first pass returns false even when the writing has started well.
    if (written_) return true;
    if (writing_ || setFolder.empty()) return false;
    // The card's free space is what the folder to be made would get (its nearest existing parent's),
    // and the set takes whole allocation units of it: many small pictures take well over their bytes.
    if (generator_->PictureBytes().empty()) estimateKilobytes = generator_->EstimateKilobytes();
    const uint64_t freeBytes = devsync::GetDiskFreeBytes(setFolder);
    namespace fs = std::filesystem;
    const fs::path set = fs::path(setFolder).lexically_normal();
    // A path ending in a slash has no file name, so its parent is the folder itself. Both
    // "/card/A/B" and "/card/A/B/" thus give "/card/A".
    const fs::path mapFolder = (set.has_filename() ? set : set.parent_path()).parent_path();
    std::error_code ec;
    // The set's own folder is always new, and its parent counts too if missing. A failed check
    // reads as missing, which gives the larger need.
    const int newFolders = fs::exists(mapFolder, ec) ? 1 : 2;
    const uint64_t onCard =
        CameraBytesOnCard(generator_->PictureBytes(), newFolders, devsync::GetDiskBlockBytes(setFolder));
    if (onCard > freeBytes) {
        ui::messageBox(
            CameraCardFullMessage(estimateKilobytes, generator_->PictureCount(), onCard, freeBytes, setFolder),
            ui::Buttons::Ok, ui::Icon::Warning);
        return false;
    }
    // Set before the worker starts; until the callback clears it, finish starts no second run and
    // done keeps the wizard open.
    writing_ = true;
    StartCameraGeneration(this, generator_, root, setFolder, [this](bool ok) {
        // Has to be cleared before accept, since done returns at once while it is set. After a
        // failure written_ remains false, so the user can try again.
        writing_ = false;
        if (!ok) return;
        written_ = true;
        accept();
    });
    return false;
}

// Accepting, cancelling and closing all end here, so this one test keeps the wizard alive while
// the callback that captured it is pending.
void CDSCMapWizard::done(int result) {
    if (writing_) return;
    QWizard::done(result);
}

// The need is rounded up and the free space down, so the two figures always differ when space is
// short: 10,241 bytes needed shows as 11 KB and 10,240 free as 10 KB.
std::string CameraCardFullMessage(int32_t neededKilobytes, int pictures, uint64_t bytesOnCard, uint64_t freeBytes,
                                  const std::string& setFolder) {
    return utf8(QStringLiteral(
                    "%1\n\n地図サイズ： %2\n必要な空き容量： %3 KB\nカードの空き容量： %4 KB\n\nインストール先：\n  %5")
                    .arg(QString::fromUtf8(kCameraCardFullText), sizeText(neededKilobytes, pictures))
                    .arg((bytesOnCard + 1023) / 1024)
                    .arg(freeBytes / 1024)
                    .arg(qs(setFolder)));
}

// Reads the generator's last failure, so it has to be called before the generator is released or
// run again.
std::string CameraFailureMessage(const CDscMapGenerator& generator) {
    const CDscMapGenerator::Failure& failure = generator.LastFailure();
    std::string text = kCameraGenerationFailed;
    switch (failure.kind) {
    case CDscMapGenerator::Failure::Folder: text += "\n\nフォルダを作成できませんでした：\n  " + failure.path; break;
    case CDscMapGenerator::Failure::Picture: text += "\n\n画像を書き込めませんでした：\n  " + failure.path; break;
    case CDscMapGenerator::Failure::Tile: text += "\n\n地図データを読み込めませんでした：\n  " + failure.path; break;
    case CDscMapGenerator::Failure::Cancelled: text += "\n\n中止しました。"; break;
    case CDscMapGenerator::Failure::None: break;
    }
    // The system error and the folder left behind are added independently of the kind, so a
    // cancelled run can also report remains it could not delete.
    if (failure.systemError != 0) text += "\n" + ipc::systemErrorText(failure.systemError) + "。";
    if (!failure.leftBehind.empty()) text += "\n\n作りかけの地図を削除できませんでした：\n  " + failure.leftBehind;
    return text;
}

// Returns as soon as the worker is started. The owner stays disabled until the run ends, and the
// callback comes last, after any error message has been closed.
void StartCameraGeneration(QWidget* owner, std::shared_ptr<CDscMapGenerator> generator, const std::string& root,
                           const std::string& setFolder, std::function<void(bool)> finished) {
    if (owner) owner->setEnabled(false);
    auto* dialog = new CSendProgressDialog(owner, QString::fromUtf8(kCameraProgressCaption));
    dialog->show();
    // Shared by the worker, which writes it, and the finished handler, which reads it only after
    // the thread has ended.
    auto ok = std::make_shared<bool>(false);
    // The generator (and its map control) goes on the GUI thread when the run ends, not whenever
    // the finished thread object happens to be deleted.
    CDscMapGenerator* running = generator.get();
    QThread* worker = QThread::create(
        [dialog, running, root, setFolder, ok] { *ok = running->GenerateInto(root, setFolder, dialog); });
    // Naming the dialog as context makes the handler run on the dialog's thread, where widgets may
    // be used. Its captured generator keeps the object alive while the worker uses the plain
    // pointer.
    QObject::connect(worker, &QThread::finished, dialog, [dialog, worker, ok, owner, finished, generator]() mutable {
        // The message is composed before the generator is released in the next step.
        const std::string failure = *ok ? std::string() : CameraFailureMessage(*generator);
        generator.reset();
        worker->deleteLater();
        dialog->hide();
        dialog->deleteLater();
        if (owner) owner->setEnabled(true);
        if (!*ok) ui::messageBox({failure, "", ui::Buttons::Ok, ui::Icon::Error});
        if (finished) finished(*ok);
    });
    // Started only after the handler is connected, so that even a very short run is noticed.
    worker->start();
}

}  // namespace chartsetupce
