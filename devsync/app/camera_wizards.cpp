/*
 * Builds the wizards that put map pictures on a camera card and turn camera pictures into spots,
 * and the dialog that deletes map sets from a card. The export goes from map set to source and
 * then either through database and spots or straight to pictures; the import goes from pictures
 * through database to attribute. Pages own only widgets and stores, while choices and file lists
 * sit in the sheet's model, which does the final work when the last page is validated. That work
 * runs under a shared progress helper, and the user database is closed after the work that used
 * it. The last accepted drive and the picture folder live in the app object and so outlast a
 * single run.
 */
#include "devsync/app/camera_wizards.h"

#include "chartview/chartview_ids.h"
#include "devsync/app/devsync_settings.h"
#include "devsync/app/main_dialog.h"
#include "devsync/app/navi_import_model.h"
#include "devsync/app/navi_mark_icons.h"
#include "devsync/camera/camera_pictures.h"
#include "devsync/files/drive_combo.h"
#include "devsync/files/file_helpers.h"
#include "devsync/files/volume_source.h"
#include "platform/com/control/control_site.h"
#include "platform/com/dispatch.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "platform/ui/test_report.h"
#include "programkit/control_helpers.h"
#include "recgrid/exchange/convert_progress_dlg.h"

#include <QAbstractFileIconProvider>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace devsync {

namespace {

constexpr int32_t kPictureMapScale = 0x20000000;

QString idName(int id) { return QString::number(id); }

// A factory in the options takes the place of the system's drives; each call makes a new source,
// which the caller owns.
std::unique_ptr<VolumeSource> volumesOf(const CameraWindowOptions& options) {
    return options.volumes ? options.volumes() : MakeSystemVolumeSource();
}

// Runs the work with the conversion progress window over the wizard. The window comes with the
// work's first step, so a refusal or a question before any work is not shown over it, and goes
// when the work reports its end, before the box that says it is done or why it stopped.
template <class Work>
auto withProgress(QWidget* owner, Work work) {
    // Only constructed here; Create() waits for the first step below 100. Steps of 0, 40, 100 and
    // 20 open the window at 0, move it to 40, close it at 100 and ignore the 20.
    recgrid::CConvertProgressDlg progress;
    bool shown = false;
    bool ended = false;
    auto result = work([&](int percent) {
        // Set after the end and also after a failed Create(), so later steps neither reopen the
        // window nor try again.
        if (ended) return;
        if (percent >= 100) {
            if (shown) progress.DestroyWindow();
            shown = false;
            ended = true;
            return;
        }
        if (!shown) {
            shown = progress.Create(owner);
            if (!shown) {
                ended = true;  // no window to be had: the work goes on without one
                return;
            }
            progress.SetText(kImportProgressText);
        }
        progress.SetPos(percent);
    });
    // Covers work that returns without ever reporting 100, as when it stops early.
    if (shown) progress.DestroyWindow();
    return result;
}

// ---- export pages

class ExportMapSetPage final : public QWizardPage {
public:
    ExportMapSetPage(CCameraExportSheet& sheet) : sheet_(sheet) {
        setObjectName(idName(323));
        auto* layout = new QVBoxLayout(this);
        chooser_ = new MapSetChooser(sheet.app(), volumesOf(sheet.options()), this);
        layout->addWidget(chooser_);
    }
    // Reads the drives again at each forward entry, so a card changed in the meantime is noticed.
    void initializePage() override { chooser_->Fill(); }
    // Selected() is null unless exactly one set is selected, so the model must accept null; its
    // answer decides whether the wizard moves on.
    bool validatePage() override { return sheet_.Model().ChooseMapSet(chooser_->Selected()); }
    MapSetChooser* chooser() const { return chooser_; }

private:
    CCameraExportSheet& sheet_;
    MapSetChooser* chooser_ = nullptr;
};

class ExportSourcePage final : public QWizardPage {
public:
    explicit ExportSourcePage(CCameraExportSheet& sheet) : sheet_(sheet) {
        setObjectName(idName(324));
        auto* layout = new QVBoxLayout(this);
        database_ = new QRadioButton(QString::fromUtf8("データベースファイル（*.dbm）"), this);
        database_->setObjectName(idName(1011));
        pictures_ = new QRadioButton(QString::fromUtf8("画像[Exif]ファイル（*.jpg）"), this);
        pictures_->setObjectName(idName(1012));
        layout->addWidget(database_);
        layout->addWidget(pictures_);
        layout->addStretch(1);
    }
    // Each forward entry starts from the database again, whatever was chosen before.
    void initializePage() override { database_->setChecked(true); }
    bool validatePage() override {
        sheet_.Model().source = database_->isChecked() ? CameraExportModel::kFromDatabase : CameraExportModel::kFromPictures;
        return true;
    }
    int nextId() const override {
        // Reads the button and not the model, because QWizard can ask for the next page before
        // validatePage() has stored the choice.
        return database_->isChecked() ? CCameraExportSheet::kPageDatabase : CCameraExportSheet::kPagePictures;
    }

private:
    CCameraExportSheet& sheet_;
    QRadioButton* database_ = nullptr;
    QRadioButton* pictures_ = nullptr;
};

class ExportDatabasePage final : public CDatabasePage {
public:
    ExportDatabasePage(CCameraExportSheet& sheet) : CDatabasePage(sheet.engine(), sheet.app().recent) {
        setObjectName(idName(325));
        Picture()->setPixmap(QPixmap::fromImage(DatabasePageImage(DatabasePagePicture::Camera, true)));
    }
    // Named outright, as QWizard's default is the next higher page id, whichever page that belongs
    // to.
    int nextId() const override { return CCameraExportSheet::kPageSpots; }
};

class ExportSpotsPage final : public QWizardPage {
public:
    explicit ExportSpotsPage(CCameraExportSheet& sheet) : sheet_(sheet) {
        setObjectName(idName(326));
        auto* column = new QVBoxLayout(this);
        hint_ = new QLabel(QString::fromUtf8(kCameraSpotsHint), this);
        hint_->setObjectName(QStringLiteral("hint"));
        hint_->setWordWrap(true);
        column->addWidget(hint_);
        auto* row = new QHBoxLayout;
        column->addLayout(row, 1);
        treeFrame_ = CNaviSheet::NewSiteFrame(this, QSize(160, 100));
        row->addWidget(treeFrame_, 1);
        listFrame_ = CNaviSheet::NewSiteFrame(this, QSize(10, 10));
        // Hidden from the start: the sheet hosts the engine's list in this frame only as the
        // source of the spots, and list_ shows them to the user.
        listFrame_->hide();
        list_ = new QTreeWidget(this);
        list_->setObjectName(QStringLiteral("spots"));
        list_->setRootIsDecorated(false);
        list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list_->setHeaderLabels({QString::fromUtf8("名称"), QString::fromUtf8("範囲"), QString::fromUtf8("画像")});
        // The name takes what the two short columns leave: a list measured before the page is
        // shown would otherwise keep the header's width and cut every name to its first letters.
        QHeaderView* header = list_->header();
        // Must be off, or the last column would take the spare width that is meant for the name.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
        row->addWidget(list_, 2);
    }
    QWidget* treeFrame() const { return treeFrame_; }
    QWidget* listFrame() const { return listFrame_; }

    // Entered forward from the database: every kind's spots until the tree narrows them.
    void initializePage() override {
        // Comes before Fill(), which lists whatever the hidden list holds at that moment.
        sheet_.ListEveryKind();
        Fill();
    }
    // The spots the hidden list holds now, with what the export can do with each.
    void Fill() {
        // Rows, store and the model's spots are renewed together, because validatePage() hands row
        // numbers to the model as spot indices.
        list_->clear();
        store_ = MakeListedSpotStore(sheet_.engineControl(), sheet_.ListedSpots());
        const QIcon ready = style()->standardIcon(QStyle::SP_DialogApplyButton);
        const QIcon notReady = style()->standardIcon(QStyle::SP_DialogCancelButton);
        const QIcon picture(QPixmap::fromImage(NaviPictureFlagImage(true, kPictureFlagSize)));
        for (const CameraExportModel::SpotRow& row : sheet_.Model().LoadSpots(*store_)) {
            auto* item = new QTreeWidgetItem(list_);
            item->setText(0, toQString(row.spot.name));
            // The ready mark needs both a placeable position and a picture. A placeable spot
            // without a picture gets the cancel icon here but still shows 可 in the second column.
            item->setIcon(0, row.placeable && row.spot.hasPicture ? ready : notReady);
            item->setToolTip(0, QString::fromUtf8(CameraExportModel::RowText(row)));
            item->setText(1, row.placeable ? QString::fromUtf8("可") : QString());
            if (row.spot.hasPicture) item->setIcon(2, picture);
        }
        // Counts every listed row, including those marked as not ready.
        ui::reportTestEvent(std::string(kEventCameraSpots) + " " + std::to_string(list_->topLevelItemCount()));
    }
    bool validatePage() override {
        // Nothing has been listed yet, so there is no store to read from.
        if (!store_) return false;
        // Items are added in the order LoadSpots() returned them and the tree is not sorted, so
        // the row number is the spot's index. Turning on sorting would break this.
        std::vector<size_t> selected;
        for (int i = 0; i < list_->topLevelItemCount(); ++i)
            if (list_->topLevelItem(i)->isSelected()) selected.push_back(static_cast<size_t>(i));
        const auto outcome = withProgress(this, [&](const ProgressFunction& progress) {
            return sheet_.Model().FinishSpots(*store_, selected, progress);
        });
        // Stay keeps the page and leaves the database open for another try; every other outcome
        // ends the export.
        if (outcome == CameraExportModel::Outcome::Stay) return false;
        // Closes the database, so it has to follow FinishSpots(), which is handed the store that
        // reads through the engine.
        sheet_.Ended();
        return true;
    }
    QTreeWidget* list() const { return list_; }

private:
    // The picture column's mark, the size of the list's icons.
    static constexpr int kPictureFlagSize = 16;

    CCameraExportSheet& sheet_;
    // Null until the first Fill() and replaced by each later one.
    std::unique_ptr<CameraSpotStore> store_;
    QLabel* hint_ = nullptr;
    QWidget* treeFrame_ = nullptr;
    QWidget* listFrame_ = nullptr;
    QTreeWidget* list_ = nullptr;
};

// ---- import pages

class ImportAttributePage final : public QWizardPage {
public:
    explicit ImportAttributePage(CCameraImportSheet& sheet) : sheet_(sheet) {
        setObjectName(idName(322));
        auto* layout = new QVBoxLayout(this);
        caption_ = new QLabel(this);
        layout->addWidget(caption_);
        tree_ = new QTreeWidget(this);
        tree_->setObjectName(idName(1024));
        tree_->setHeaderHidden(true);
        tree_->setRootIsDecorated(false);
        layout->addWidget(tree_);
    }
    void initializePage() override {
        const std::string path = sheet_.DatabasePath();
        std::string title = std::filesystem::path(path).filename().string();
        // Cuts the last four characters without looking at them: "trip.dbm" becomes "trip", and a
        // name of fewer than four stays whole.
        if (title.size() >= 4) title.resize(title.size() - 4);
        caption_->setText(QString::fromUtf8("読み込み先の種別 - %1").arg(toQString(title)));
        // Without a store factory the tree stays empty and validatePage() refuses to go on.
        store_ = sheet_.options().store ? sheet_.options().store() : nullptr;
        tree_->clear();
        if (!store_) return;
        for (const SpotAttribute& a : store_->Attributes()) {
            auto* item = new QTreeWidgetItem(tree_);
            item->setText(0, toQString(a.name));
            // The id travels with the item, so validatePage() doesn't depend on the row or on
            // names being unique.
            item->setData(0, Qt::UserRole, a.id);
            if (!a.icon.isNull()) item->setIcon(0, QIcon(QPixmap::fromImage(a.icon)));
        }
        // Preselects the first kind, so the page can be finished without a click in the tree.
        if (tree_->topLevelItemCount() > 0) tree_->setCurrentItem(tree_->topLevelItem(0));
    }
    bool validatePage() override {
        if (!store_ || !tree_->currentItem()) return false;
        const int32_t attribute = tree_->currentItem()->data(0, Qt::UserRole).toInt();
        // Both stay 0 when the source below leaves them unset.
        int32_t longitude = 0;
        int32_t latitude = 0;
        if (sheet_.options().homePosition)
            sheet_.options().homePosition(longitude, latitude);
        else
            ReadHomePosition(longitude, latitude);
        // A folder from the options is used without asking; otherwise the user is asked here,
        // ahead of the progress window.
        const PicturesFolder folder =
            sheet_.options().picturesFolder ? PicturesFolder(sheet_.options().picturesFolder()) : AskPicturesFolder();
        // Asked before anything is stored or copied.
        if (!sheet_.Model().ConfirmUnnamedAtHome()) return false;
        const bool stored = withProgress(this, [&](const ProgressFunction& progress) {
            return sheet_.Model().Finish(*store_, attribute, longitude, latitude, folder, progress);
        });
        // The page stays and the database remains open, so the user can choose again.
        if (!stored) return false;
        // Only after Finish(), since the store writes into the database that this closes.
        CloseUserDatabase(sheet_.engine());
        return true;
    }
    QLabel* caption() const { return caption_; }
    QTreeWidget* tree() const { return tree_; }

private:
    CCameraImportSheet& sheet_;
    std::unique_ptr<CameraSpotStore> store_;
    QLabel* caption_ = nullptr;
    QTreeWidget* tree_ = nullptr;
};

class ImportDatabasePage final : public CDatabasePage {
public:
    ImportDatabasePage(CCameraImportSheet& sheet) : CDatabasePage(sheet.engine(), sheet.app().recent) {
        setObjectName(idName(321));
        Picture()->setPixmap(QPixmap::fromImage(DatabasePageImage(DatabasePagePicture::Camera)));
    }
};

}  // namespace

// ---- map sets

MapSetChooser::MapSetChooser(CDevSyncApp& app, std::unique_ptr<VolumeSource> volumes, QWidget* parent)
    : QWidget(parent), app_(app) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QString::fromUtf8("スマートメディア："), this), 0, 0);
    // The combo takes over the volume source; the chooser keeps no access to it.
    drives_ = new DriveCombo(this, std::move(volumes));
    drives_->setObjectName(QString::number(kIdDriveCombo));
    drives_->AttachSystemImageList();
    grid->addWidget(drives_, 0, 1);
    folderButton_ = NewCardFolderButton(this, drives_);
    grid->addWidget(folderButton_, 0, 2);
    grid->setColumnStretch(1, 1);
    grid->addWidget(new QLabel(QString::fromUtf8("地図タイトル："), this), 1, 0, 1, 3);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("mapSets"));
    list_->setViewMode(QListView::IconMode);
    list_->setIconSize(QSize(kMapSetPictureWidth, kMapSetPictureHeight));
    list_->setResizeMode(QListView::Adjust);
    list_->setMovement(QListView::Static);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Leaves room for two map pictures side by side and one row with its title.
    list_->setMinimumSize(2 * kMapSetPictureWidth + 40, kMapSetPictureHeight + 48);
    grid->addWidget(list_, 2, 0, 1, 3);
    connect(drives_, &QComboBox::currentIndexChanged, this, [this] { OnDriveChanged(); });
}

void MapSetChooser::Fill() {
    // Filling the combo and setting its index would each trigger OnDriveChanged() and read a card.
    // With signals blocked, the one call at the end does it, even when the index ends up
    // unchanged.
    drives_->blockSignals(true);
    drives_->FillDrives();
    drives_->setCurrentIndex(ListStoredCard(drives_, app_.cameraDrive));
    drives_->blockSignals(false);
    OnDriveChanged();
}

void MapSetChooser::OnDriveChanged() {
    list_->clear();
    // Cleared along with list_, because a row number in the list is used as an index into sets_.
    sets_.clear();
    const int index = drives_->currentIndex();
    if (index < 0) return;
    const std::string drive = drives_->GetItemText(index);
    std::optional<std::vector<CameraMapSet>> sets = ListMapSets(drive);
    // No value means the drive is not a camera card. A card without map sets gives an empty vector
    // instead, which brings no warning and is remembered as the drive.
    if (!sets) {
        ui::messageBox(kNotCameraCardText, ui::Buttons::Ok, ui::Icon::Warning);
        return;
    }
    sets_ = std::move(*sets);
    for (const CameraMapSet& set : sets_)
        new QListWidgetItem(QIcon(QPixmap::fromImage(set.picture)), toQString(set.name), list_);
    if (list_->count() > 0) list_->setCurrentRow(0);
    // Reached only for an accepted card, so after a refused drive the next Fill() still starts
    // from the last good one.
    app_.cameraDrive = drive;
}

const CameraMapSet* MapSetChooser::Selected() const {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    // Several sets can be selected, but one is needed here, so none and several both give null.
    if (selected.size() != 1) return nullptr;
    const int row = list_->row(selected.front());
    // Points into sets_, so the result holds only until the drive changes, the list is refilled or
    // a set is removed.
    return row >= 0 && static_cast<size_t>(row) < sets_.size() ? &sets_[static_cast<size_t>(row)] : nullptr;
}

void MapSetChooser::RemoveSelected() {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.size() != 1) return;
    const int row = list_->row(selected.front());
    // takeItem() hands over ownership of the item, hence the delete.
    delete list_->takeItem(row);
    // The same row must go from both: taking row 1 from A, B and C leaves A and C in the list and
    // in sets_.
    sets_.erase(sets_.begin() + row);
}

CMapDeleteDlg::CMapDeleteDlg(CDevSyncApp& app, CameraWindowOptions options, QWidget* parent) : QDialog(parent) {
    setObjectName(idName(328));
    setWindowTitle(QString::fromUtf8("マップデータ削除"));
    auto* layout = new QVBoxLayout(this);
    chooser_ = new MapSetChooser(app, volumesOf(options), this);
    layout->addWidget(chooser_);
    auto* buttons = new QHBoxLayout;
    auto button = [&](int id, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(idName(id));
        // Push buttons in a QDialog are auto-default, so Enter could otherwise press one of the
        // delete buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    connect(button(kIdWholeMap, "地図全体"), &QPushButton::clicked, this, [this] { OnWholeMap(); });
    connect(button(kIdRelatedOnly, "関連情報のみ"), &QPushButton::clicked, this, [this] { OnRelatedOnly(); });
    buttons->addStretch(1);
    connect(button(kIdClose, "閉じる"), &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
    // Runs before the dialog is shown, so the warning about a drive that is no camera card can
    // appear ahead of it.
    chooser_->Fill();
}

void CMapDeleteDlg::OnWholeMap() {
    // The set leaves the list only when the deletion reports success. Without a single selected
    // set, null is passed on.
    if (DeleteWholeMapSet(chooser_->Selected())) chooser_->RemoveSelected();
}

// The entry stays in the list, because the map itself is kept.
void CMapDeleteDlg::OnRelatedOnly() { DeleteMapSetRelatedPictures(chooser_->Selected()); }

// ---- the picture page

CameraPicturePage::CameraPicturePage(CDevSyncApp& app, PictureFileList& list, AddFunction add,
                                     const CameraWindowOptions& options, bool homeWhenNoPosition, QWidget* parent)
    : QWizardPage(parent),
      app_(app),
      files_(list),
      add_(std::move(add)),
      options_(options),
      homeWhenNoPosition_(homeWhenNoPosition) {
    // Both wizards use this page. homeWhenNoPosition picks the wording of the hint here and, in
    // OnChoose(), whether the map falls back to the home position. The file list is a reference to
    // the one in the sheet's model, so changes made here are seen there at once.
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QString::fromUtf8(homeWhenNoPosition
                                                     ? "スポットにするデジカメ画像を「追加...」で選んでください。"
                                                     : "地図に載せるデジカメ画像を「追加...」で選んでください。"),
                               this),
                    0, 0, 1, 2);
    list_ = new QListWidget(this);
    list_->setObjectName(idName(kIdList));
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->addWidget(list_, 1, 0, 3, 1);
    auto* addButton = new QPushButton(QString::fromUtf8("追加..."), this);
    addButton->setObjectName(idName(kIdAdd));
    auto* removeButton = new QPushButton(QString::fromUtf8("削除"), this);
    removeButton->setObjectName(idName(kIdRemove));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addButton);
    buttons->addWidget(removeButton);
    grid->addLayout(buttons, 4, 0);
    // The picture's own description: the spot's name on import.
    auto* described = new QHBoxLayout;
    auto* caption = new QLabel(QString::fromUtf8("説明"), this);
    described->addWidget(caption);
    description_ = new QLineEdit(this);
    description_->setObjectName(idName(kIdDescription));
    // Only displays the text read from the picture; nothing typed here would be stored.
    description_->setReadOnly(true);
    caption->setBuddy(description_);
    described->addWidget(description_);
    grid->addLayout(described, 1, 1);
    thumbnail_ = new QLabel(this);
    thumbnail_->setObjectName(idName(kIdThumbnail));
    thumbnail_->setFixedSize(kMapSetPictureWidth, kMapSetPictureHeight);
    thumbnail_->setAlignment(Qt::AlignCenter);
    grid->addWidget(thumbnail_, 2, 1);
    control::ControlSite::Options o;
    o.rect = QRect(0, 0, 200, 150);
    map_ = torvek::CreateControlFromText(chartview::kLumvixProgId, this, o);
    // The map is optional: if the control can't be created, its cell stays empty and CenterMap()
    // does nothing but note the position.
    if (map_ && map_->widget()) {
        map_->widget()->setMinimumSize(200, 150);
        grid->addWidget(map_->widget(), 3, 1);
    }
    connect(addButton, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(removeButton, &QPushButton::clicked, this, [this] { OnRemove(); });
    // Also fires with row -1 when no item is current, which OnChoose() ignores.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { OnChoose(row); });
}

CameraPicturePage::~CameraPicturePage() = default;

void CameraPicturePage::OnAdd() {
    std::string folder = app_.cameraFolder;
    // The remembered folder is used while it exists. Otherwise the volumes are searched for a
    // camera folder, and if that finds nothing the old path is still passed to the file dialog.
    if (!IsDirectory(folder)) {
        if (const std::optional<std::string> found = FindCameraFolder(*volumesOf(options_))) folder = *found;
    }
    const std::vector<std::string> files =
        ui::chooseFiles({.choice = ui::FileChoice::OpenMany,
                         .title = kAddPicturesTitle,
                         .folder = folder,
                         .filter = kPictureFilter,
                         .owner = this});
    // Cancelling leaves the list, the preview and the remembered folder as they were.
    if (files.empty()) return;
    add_(files);
    // Shows the model's list and not the files just chosen, so the page follows whatever add_ made
    // of them.
    Refill();
}

void CameraPicturePage::OnRemove() {
    std::vector<int> rows;
    // All rows are collected before anything is removed, so they refer to the same unchanged list.
    // Qt promises no order for them, so Remove() must not count on one.
    for (QListWidgetItem* item : list_->selectedItems()) rows.push_back(list_->row(item));
    files_.Remove(rows);
    Refill();
}

void CameraPicturePage::Refill() {
    // Clearing and adding items can change the current row, which would run OnChoose() and read
    // picture files during the refill.
    list_->blockSignals(true);
    list_->clear();
    for (const std::string& file : files_.entries()) {
        auto* item = new QListWidgetItem(toQString(std::filesystem::path(file).filename().string()), list_);
        item->setToolTip(toQString(file));
    }
    list_->blockSignals(false);
    // With signals blocked OnChoose() doesn't run, so the preview of a picture that may be gone is
    // cleared by hand.
    description_->clear();
    thumbnail_->clear();
}

void CameraPicturePage::OnChoose(int row) {
    // Row -1 means no current item; the last preview then simply stays.
    if (row < 0 || static_cast<size_t>(row) >= files_.entries().size()) return;
    const PicturePreview preview = ReadPicturePreview(files_.entries()[static_cast<size_t>(row)]);
    description_->setText(toQString(preview.description));
    QImage shown = preview.thumbnail;
    if (shown.isNull()) {
        // No thumbnail in its tags: the picture itself, read at the preview's size.
        QImageReader reader(toQString(files_.entries()[static_cast<size_t>(row)]));
        // Turns the picture as its orientation tag says; without this, upright photos could show
        // on their side.
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        // Lets the reader scale while decoding instead of loading a full-size photo. If the size
        // is unknown, the picture is read whole and scaled further down.
        if (full.isValid()) reader.setScaledSize(full.scaled(thumbnail_->size(), Qt::KeepAspectRatio));
        shown = reader.read();
    }
    // A file that can't be read as a picture gives a null image, and the label is left blank.
    if (shown.isNull())
        thumbnail_->clear();
    else
        thumbnail_->setPixmap(
            QPixmap::fromImage(shown.scaled(thumbnail_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // Longitude 0 counts as no position as long as a home position can stand in. For a picture at
    // 0, 500 the import shows the home position, while the export falls through to the last branch
    // and shows 0, 500.
    if (preview.position && preview.position->first != 0) {
        CenterMap(preview.position->first, preview.position->second);
    } else if (homeWhenNoPosition_) {
        int32_t longitude = 0;
        int32_t latitude = 0;
        const bool known = options_.homePosition ? options_.homePosition(longitude, latitude)
                                                 : ReadHomePosition(longitude, latitude);
        // When the home position isn't known either, the map stays where the previous picture left
        // it.
        if (known) CenterMap(longitude, latitude);
    } else if (preview.position) {
        CenterMap(preview.position->first, preview.position->second);
    }
}

void CameraPicturePage::CenterMap(int32_t longitude, int32_t latitude) {
    // Noted before the map is checked, so center_ is right even when there is no map.
    center_ = std::make_pair(longitude, latitude);
    if (!map_ || !map_->dispatch()) return;
    // A map that refuses the call must not disturb the rest of the preview, so the failure ends
    // here.
    try {
        com::call(map_->dispatch().get(), chartview::lumvix::SetScale, kPictureMapScale);
        com::call(map_->dispatch().get(), chartview::lumvix::SetCenter, longitude, latitude);
    } catch (const std::exception&) {
    }
}

// ---- the sheets

CCameraExportSheet::CCameraExportSheet(CDevSyncApp& app, UserDatabaseEngine& engine, CameraWindowOptions options,
                                       QWidget* parent)
    : CNaviSheet(app, engine, options.engineControl, "デジタルカメラへ書き出す", parent), options_(std::move(options)) {
    // `options` has been moved from by now, so only options_ may be used from here on. Without a
    // function for the free space the model keeps its own.
    if (options_.freeSpace) model_.freeSpace = options_.freeSpace;
    setPage(kPageMapSet, new ExportMapSetPage(*this));
    setPage(kPageSource, new ExportSourcePage(*this));
    setPage(kPageDatabase, new ExportDatabasePage(*this));
    auto* pictures = new CameraPicturePage(
        app_, model_.pictures, [this](const std::vector<std::string>& files) { model_.AddPictures(files, app_.cameraFolder); },
        options_, false);
    pictures->setObjectName(idName(325));
    // Unlike the import's picture page, this one does the final work itself. Any outcome but Stay
    // lets the wizard go on.
    pictures->onValidate = [this, pictures] {
        const auto outcome = withProgress(pictures, [&](const ProgressFunction& progress) {
            return model_.FinishPictures(progress);
        });
        return outcome != CameraExportModel::Outcome::Stay;
    };
    setPage(kPagePictures, pictures);
    auto* spots = new ExportSpotsPage(*this);
    setPage(kPageSpots, spots);
    setStartId(kPageMapSet);
    // The list also changes while the database opens and closes: only the page on screen lists it.
    lists_ = HostKindLists(spots->treeFrame(), spots->listFrame(), kIdTree, kIdList, true, [this, spots] {
        // Changes that arrive while another page is shown are skipped without loss, as
        // initializePage() fills the list on entry.
        if (currentPage() == spots) spots->Fill();
    });
}

// The spot list calls back into the page while it goes.
CCameraExportSheet::~CCameraExportSheet() { EndSheet(); }

// Read anew at each call, so the result follows what the kind tree currently selects.
std::vector<com::Ptr<com::IDispatch>> CCameraExportSheet::ListedSpots() const { return ListedObjects(HiddenList()); }

// Null when no tree control has been hosted.
QWidget* CCameraExportSheet::KindTreeWidget() const { return lists_.tree ? lists_.tree->widget() : nullptr; }

void CCameraExportSheet::Ended() { CloseUserDatabase(engine_); }

CCameraImportSheet::CCameraImportSheet(CDevSyncApp& app, UserDatabaseEngine& engine, CameraWindowOptions options,
                                       QWidget* parent)
    : QWizard(parent), app_(app), engine_(engine), options_(std::move(options)) {
    setWindowTitle(QString::fromUtf8("デジタルカメラから読み込む"));
    auto* pictures = new CameraPicturePage(
        app_, model_.pictures, [this](const std::vector<std::string>& files) { model_.AddPictures(files, app_.cameraFolder); },
        options_, true);
    pictures->setObjectName(idName(320));
    // Set explicitly so that the order of the pages doesn't rest on their ids.
    pictures->nextPage = kPageDatabase;
    // Only the model's check runs here; storing waits until the attribute page, when database and
    // kind are known.
    pictures->onValidate = [this] { return model_.Next(); };
    setPage(kPagePictures, pictures);
    setPage(kPageDatabase, new ImportDatabasePage(*this));
    setPage(kPageAttribute, new ImportAttributePage(*this));
    setStartId(kPagePictures);
}

CCameraImportSheet::~CCameraImportSheet() = default;

std::string CCameraImportSheet::DatabasePath() const {
    // The cast holds because the constructor puts an ImportDatabasePage, which derives from
    // CDatabasePage, under this id. Any page that replaces it must do the same.
    auto* database = static_cast<CDatabasePage*>(page(kPageDatabase));
    return database ? database->Model().path() : std::string();
}

void RunMapDeleteDialog(CDevSyncApp& app, CameraWindowOptions options, QWidget* parent) {
    // The dialog lives on the stack for this one call and keeps a reference to the app, which must
    // outlive it.
    CMapDeleteDlg dialog(app, std::move(options), parent);
    ui::runDialog(dialog);
}

void RunCameraExport(CDevSyncApp& app, UserDatabaseEngine& engine, CameraWindowOptions options, QWidget* parent) {
    // Each run gets a new sheet with a new model, so choices and picture lists don't carry over.
    // The engine is held by reference and is needed until the sheet is destroyed.
    CCameraExportSheet sheet(app, engine, std::move(options), parent);
    ui::runDialog(sheet);
}

void RunCameraImport(CDevSyncApp& app, UserDatabaseEngine& engine, CameraWindowOptions options, QWidget* parent) {
    // Built anew for each run, like the export sheet, so the import begins with a new model.
    CCameraImportSheet sheet(app, engine, std::move(options), parent);
    ui::runDialog(sheet);
}

}  // namespace devsync
