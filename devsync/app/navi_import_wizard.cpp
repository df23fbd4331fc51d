/*
 * Builds the pages of the car navigation import and joins them to one NaviImportModel, which holds
 * the state and decides what is accepted. Each page's constructor creates its widgets but leaves
 * the pointers in the sheet, so the sheet's own methods can fill and read them. Data goes from the
 * path field through the model's ReadFile into the list and the confirmation map, then back as
 * selected row numbers, and at last into the engine through Finish. A page moves on only when the
 * model's answer is true. Routes and tracks end at the database page; points need the attribute
 * page as well.
 */
#include "devsync/app/navi_import_wizard.h"

#include "chartview/chartview_ids.h"
#include "devsync/app/devsync_settings.h"
#include "devsync/app/main_dialog.h"
#include "devsync/app/navi_mark_icons.h"
#include "platform/com/control/control_site.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "platform/ui/test_report.h"
#include "recgrid/exchange/convert_progress_dlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWizardPage>

#include <filesystem>

namespace devsync {

namespace {

namespace L = chartview::lumvix;

// Serves both as the tree's icon size and as the size the images are drawn at, so the two stay
// equal and the icons need no scaling.
constexpr int kListIconSize = 12;

}  // namespace

// ---- page 301: the kind and the file --------------------------------------------------------------

class CNaviImportSheet::KindPage : public QWizardPage {
public:
    explicit KindPage(CNaviImportSheet& sheet) : sheet_(sheet) {
        auto* grid = new QGridLayout(this);
        grid->addWidget(new QLabel(QString::fromUtf8("読み込むデータの種類"), this), 0, 0, 1, 2);
        sheet.kinds_ = new QListWidget(this);
        for (const char* kind : {"地点", "ルート", "軌跡"}) sheet.kinds_->addItem(QString::fromUtf8(kind));
        // Selected before the signal is connected, so the handler below does not run for this
        // first row; the sheet's constructor calls ShowKindPicture itself instead.
        sheet.kinds_->setCurrentRow(0);
        grid->addWidget(sheet.kinds_, 1, 0, 1, 2);
        grid->addWidget(new QLabel(QString::fromUtf8("ファイル名"), this), 2, 0, 1, 2);
        sheet.path_ = new QLineEdit(this);
        sheet.path_->setObjectName(QString::number(kIdPath));
        grid->addWidget(sheet.path_, 3, 0);
        auto* browse = new QPushButton(QString::fromUtf8("参照..."), this);
        browse->setObjectName(QString::number(kIdBrowse));
        grid->addWidget(browse, 3, 1);
        connect(sheet.kinds_, &QListWidget::currentRowChanged, this, [this](int row) {
            // Qt reports -1 when no row is current; without this test the cast below would make it
            // kind 0.
            if (row < 0) return;
            // Rows 0, 1 and 2 become the kinds 1, 2 and 3, so the order of the list's texts must
            // follow the values of NaviDataKind.
            sheet_.model_.SetKind(static_cast<NaviDataKind>(row + 1));
            sheet_.ShowKindPicture();
        });
        connect(browse, &QPushButton::clicked, this, [this] { sheet_.OnBrowse(); });
    }
    bool validatePage() override {
        // The path field is what counts, not the last browse result, because the user may have
        // edited it. An empty text is handed to the model too, so that LeaveKindPage can refuse
        // it, and the && then keeps ReadFile from running.
        const std::string typed = sheet_.path_->text().toStdString();
        sheet_.model_.SetFilePath(typed);
        // A typed file names its card as a chosen one does (its pictures are found there).
        if (!typed.empty()) sheet_.model_.FileChosen(typed);
        // A file that reads as nothing is named here, not shown as an empty list.
        return sheet_.model_.LeaveKindPage() && sheet_.model_.ReadFile();
    }

private:
    CNaviImportSheet& sheet_;
};

// ---- page 302: what the file holds ----------------------------------------------------------------

class CNaviImportSheet::ListPage : public QWizardPage {
public:
    explicit ListPage(CNaviImportSheet& sheet) : sheet_(sheet) {
        auto* row = new QHBoxLayout(this);
        auto* left = new QVBoxLayout;
        sheet.group_ = new QLabel(this);
        left->addWidget(sheet.group_);
        sheet.listTitle_ = new QLabel(this);
        left->addWidget(sheet.listTitle_);
        sheet.items_ = new QTreeWidget(this);
        sheet.items_->setObjectName(QString::number(kIdList));
        sheet.items_->setRootIsDecorated(false);
        sheet.items_->setIconSize(QSize(kListIconSize, kListIconSize));
        sheet.items_->setColumnCount(0);
        left->addWidget(sheet.items_, 1);
        row->addLayout(left, 1);
        auto* box = new QGroupBox(QString::fromUtf8("確認用地図"), this);
        auto* boxLayout = new QVBoxLayout(box);
        // Only the empty frame is made here; the sheet's constructor puts the map control into it
        // once this page exists.
        sheet.mapFrame_ = NewSiteFrame(box, QSize(240, 200));
        boxLayout->addWidget(sheet.mapFrame_);
        row->addWidget(box, 1);
        // The item is null when the tree loses its current item, as when it is cleared. Otherwise
        // its top-level index is the model's row, because FillList adds one unsorted item per row;
        // sorting the tree would break that match here and in validatePage.
        connect(sheet.items_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
            if (item) sheet_.CentreOn(static_cast<std::size_t>(sheet_.items_->indexOfTopLevelItem(item)));
        });
    }
    void initializePage() override { sheet_.FillList(); }
    void cleanupPage() override { sheet_.EmptyList(); }
    bool validatePage() override {
        // Qt promises no order for selectedItems, which is harmless since the model takes the rows
        // in list order. An empty selection is passed on as well, so the refusal and its message
        // come from the model.
        std::vector<std::size_t> rows;
        for (QTreeWidgetItem* item : sheet_.items_->selectedItems())
            rows.push_back(static_cast<std::size_t>(sheet_.items_->indexOfTopLevelItem(item)));
        return sheet_.model_.LeaveListPage(std::move(rows));
    }

private:
    CNaviImportSheet& sheet_;
};

// ---- page 304: the attribute the points go to ------------------------------------------------------

class CNaviImportSheet::AttributePage : public QWizardPage {
public:
    explicit AttributePage(CNaviImportSheet& sheet) : sheet_(sheet) {
        auto* layout = new QVBoxLayout(this);
        sheet.attributeCaption_ = new QLabel(this);
        layout->addWidget(sheet.attributeCaption_);
        sheet.attributes_ = new QTreeWidget(this);
        sheet.attributes_->setObjectName(QString::number(kIdTree));
        sheet.attributes_->setHeaderHidden(true);
        sheet.attributes_->setRootIsDecorated(false);
        layout->addWidget(sheet.attributes_, 1);
    }
    void initializePage() override { sheet_.FillAttributes(); }

private:
    CNaviImportSheet& sheet_;
};

// ---- the sheet ------------------------------------------------------------------------------------

CNaviImportSheet::CNaviImportSheet(CDevSyncApp& app, UserDatabaseEngine& engine, com::IDispatch* engineControl,
                                   QWidget* parent)
    : CNaviSheet(app, engine, engineControl, "カーナビゲーションからの読み込み", parent),
      model_(app.cardDrive) {
    // The order matters: the page constructors set the sheet's widget pointers, ShowKindPicture
    // needs the database page to have any effect, and Host needs mapFrame_, which ListPage
    // creates. The model keeps a reference to the program's cardDrive, so the application object
    // must outlive the sheet.
    setPage(kPageKind, new KindPage(*this));
    setPage(kPageList, new ListPage(*this));
    AddDatabasePage(kPageDatabase);
    setPage(kPageAttribute, new AttributePage(*this));
    setStartId(kPageKind);
    ShowKindPicture();

    map_ = Host(chartview::kLumvixProgId, mapFrame_, kIdMap);
    SetUpMap(Map(), false);
}

CNaviImportSheet::~CNaviImportSheet() { EndSheet(); }

// FillList and EmptyList treat null as having no map and go on with the list alone.
com::IDispatch* CNaviImportSheet::Map() const { return DispatchOf(map_); }
QWidget* CNaviImportSheet::MapWidget() const { return map_ ? map_->widget() : nullptr; }

void CNaviImportSheet::OnBrowse() {
    const std::string chosen = ui::chooseFile({.choice = ui::FileChoice::Open,
                                               .folder = model_.InitialFolder(),
                                               .filter = model_.FileFilter(),
                                               .defaultSuffix = model_.DefaultExtension(),
                                               .owner = this});
    // An empty answer means nothing was chosen, and the earlier path and card drive stay as they
    // were.
    if (chosen.empty()) return;
    model_.FileChosen(chosen);
    path_->setText(toQString(model_.filePath()));
}

// The picture belongs to the database page, though it is the choice on the first page that changes
// it. It does nothing while that page or its picture does not exist.
void CNaviImportSheet::ShowKindPicture() {
    if (!database_ || !database_->Picture()) return;
    const DatabasePagePicture picture = model_.kind() == kNaviRoutes   ? DatabasePagePicture::Routes
                                        : model_.kind() == kNaviTracks ? DatabasePagePicture::Tracks
                                                                       : DatabasePagePicture::Points;
    database_->Picture()->setPixmap(QPixmap::fromImage(DatabasePageImage(picture)));
}

// The answer -1 makes QWizard treat the page as the last one and offer Finish. It is worked out
// from the current kind on each call, so the database page is the last for a route but leads on to
// the attribute page for points.
int CNaviImportSheet::nextId() const {
    switch (currentId()) {
    case kPageKind: return kPageList;
    case kPageList: return kPageDatabase;
    case kPageDatabase: return model_.kind() == kNaviPoints ? kPageAttribute : -1;
    default: return -1;
    }
}

// The page's own check comes first, so nothing is stored from a page that refuses. On the last
// page the import runs inside this check, and a false result keeps the wizard open for another
// try.
bool CNaviImportSheet::validateCurrentPage() {
    if (!QWizard::validateCurrentPage()) return false;
    if (nextId() != -1) return true;
    return Finish();
}

void CNaviImportSheet::FillList() {
    const bool points = model_.kind() == kNaviPoints;
    group_->setText(toQString(model_.GroupCaption()));
    group_->setVisible(points);
    listTitle_->setText(toQString(model_.ListTitle()));
    items_->clear();
    QStringList headers;
    for (const std::string& c : model_.Columns()) headers << toQString(c);
    items_->setColumnCount(static_cast<int>(headers.size()));
    items_->setHeaderLabels(headers);
    items_->setSelectionMode(model_.kind() == kNaviTracks ? QAbstractItemView::SingleSelection
                                                          : QAbstractItemView::ExtendedSelection);
    const QIcon hasPicture(QPixmap::fromImage(NaviPictureFlagImage(true, kListIconSize)));
    const QIcon noPicture(QPixmap::fromImage(NaviPictureFlagImage(false, kListIconSize)));
    for (std::size_t row = 0; row < model_.RowCount(); ++row) {
        auto* item = new QTreeWidgetItem(items_);
        const std::vector<std::string> texts = model_.RowTexts(row);
        for (std::size_t c = 0; c < texts.size(); ++c) item->setText(static_cast<int>(c), toQString(texts[c]));
        if (points) {
            item->setIcon(0, QIcon(QPixmap::fromImage(NaviMarkImage(model_.RowMark(row), kListIconSize))));
            item->setToolTip(0, toQString(model_.RowDetails(row)));
        }
        // Column 3 is "画像", the fourth after name, reading and telephone number, and Columns gives
        // it only for a container. Other point files have columns 0 to 2 only.
        if (points && model_.container()) item->setIcon(3, model_.RowHasPicture(row) ? hasPicture : noPicture);
    }
    for (int c = 0; c < items_->columnCount(); ++c) items_->resizeColumnToContents(c);
    // The group caption is empty for routes and tracks, so five routes are reported as the event
    // name, "5" and a trailing space.
    ui::reportTestEvent(std::string(kEventImportList) + " " + std::to_string(model_.RowCount()) + " " +
                        model_.GroupCaption());

    // The list is complete before the map is touched, and an exception from the map is swallowed,
    // so the rows can still be chosen. If the third route throws, the first two stay drawn and the
    // rest are left out; a route whose spot is null is merely skipped. Points add no spots here
    // and are only centred on when their row is chosen.
    com::IDispatch* map = Map();
    if (!map) return;
    try {
        com::call(map, L::DeleteSpotAll);
        if (model_.kind() == kNaviRoutes) {
            for (const NaviRoute& route : model_.fileRoutes().routes)
                if (com::Ptr<com::IDispatch> spot = MakeRouteSpot(route)) com::call(map, L::AddSpotObject, spot);
        } else if (model_.kind() == kNaviTracks) {
            if (com::Ptr<com::IDispatch> spot = MakeTrackSpot(model_.fileTrack()))
                com::call(map, L::AddSpotObject, spot);
        }
    } catch (const std::exception&) {}
}

void CNaviImportSheet::EmptyList() {
    items_->clear();
    items_->setColumnCount(0);
    model_.ClearFile();
    if (com::IDispatch* map = Map()) {
        try {
            com::call(map, L::DeleteSpotAll);
        } catch (const std::exception&) {}
    }
}

void CNaviImportSheet::CentreOn(std::size_t row) {
    // A row without a position leaves the map where it is.
    if (const auto position = model_.RowPosition(row)) CentreMap(Map(), position->first, position->second);
}

void CNaviImportSheet::FillAttributes() {
    QString file = QString::fromStdString(std::filesystem::path(database_->Model().path()).filename().string());
    // Cuts the dot and a three-letter ending: "trip.mdb" has 8 characters and becomes "trip". A
    // name of four characters or fewer is shown whole.
    if (file.size() > 4) file.chop(4);
    attributeCaption_->setText(QString::fromUtf8("読み込み先の種別 - %1").arg(file));
    attributes_->clear();
    for (const NaviImportAttribute& a : ReadAttributes(engineControl_)) {
        auto* item = new QTreeWidgetItem(attributes_, QStringList{toQString(a.name)});
        // Finish reads the id back from this role, so the row's text and place carry no meaning
        // for the import.
        item->setData(0, Qt::UserRole, a.id);
        const QImage icon = a.icon ? com::pictureImage(a.icon.get()) : QImage();
        if (!icon.isNull()) item->setIcon(0, QIcon(QPixmap::fromImage(icon)));
    }
    // Preselects the first attribute so that Finish has a current item without a click. With an
    // empty list there is none, and the request keeps its attribute 0.
    if (attributes_->topLevelItemCount() > 0) attributes_->setCurrentItem(attributes_->topLevelItem(0));
}

// For routes and tracks the attribute, the pictures folder and the progress callback keep their
// defaults, as the model uses them for points only.
bool CNaviImportSheet::Finish() {
    NaviImportModel::FinishRequest request;
    request.engine = engineControl_;
    recgrid::CConvertProgressDlg progress;
    if (model_.kind() == kNaviPoints) {
        if (QTreeWidgetItem* item = attributes_->currentItem()) request.attribute = item->data(0, Qt::UserRole).toInt();
        request.picturesFolder = AskPicturesFolder();
        if (progress.Create(this)) progress.SetText(kImportProgressText);
        // Captures the dialog by reference, which holds because both live until this method
        // returns. The window is tested on each call, so the import also runs when Create failed.
        request.progress = [&progress](int position) {
            if (progress.window()) progress.SetPos(position);
        };
    }
    const bool stored = model_.Finish(request);
    // Closed before either outcome is handled, so the progress window is gone when the completion
    // message appears or the wizard stays open.
    progress.DestroyWindow();
    if (!stored) return false;
    model_.TellDone();
    // Reached only after success; a failed import returns above with the database still open and
    // the path kept for a retry.
    CloseUserDatabase(engine_);
    // The model's path and the field are cleared together, because the first page copies the field
    // into the model again on Next.
    model_.ClearPath();
    path_->clear();
    return true;
}

bool RunNaviImportWizard(CDevSyncDlg& dialog) { return RunNaviSheet<CNaviImportSheet>(dialog); }

}  // namespace devsync
