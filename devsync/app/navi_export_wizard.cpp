/*
 * Runs the wizard that writes spots, routes or tracks to a car navigation card. The pages create
 * their widgets and store them in the sheet's members, then pass user actions to the sheet, which
 * calls model_ and redraws from it. Control runs from kind through database and selection to
 * destination, with a points page in between for the points kind. The hidden list control feeds
 * FillSpots, which keeps rows_ in step with the visible spot rows, and filling_ stops refills of
 * the route and point lists from reaching the model as user actions. Finishing on the last page
 * has the model write the file.
 */
#include "devsync/app/navi_export_wizard.h"

#include "chartview/chartview_ids.h"
#include "devsync/app/devsync_settings.h"
#include "devsync/app/main_dialog.h"
#include "devsync/app/navi_mark_icons.h"
#include "devsync/app/navi_point_dialogs.h"
#include "devsync/files/volume_source.h"
#include "platform/com/control/control_site.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "platform/ui/test_report.h"
#include "recgrid/engine/recgrid_ids.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWizardPage>

#include <algorithm>
#include <map>

namespace devsync {

namespace {

namespace L = chartview::lumvix;
namespace S = chartview::spot;

constexpr int kListIconSize = 12;
// The points page shows marks and 3-D marks a little larger, so that they can be told apart.
constexpr int kPointIconSize = 16;
// The object kind of tracks among the ten figure kinds.
constexpr int kTrackObjectType = 4;

// An icon that tells a state: the same picture when its row is selected, not one tinted by it.
QIcon stateIcon(const QImage& image) {
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(image), QIcon::Selected);
    return icon;
}

// The page's own small icons, drawn: routes green once complete and grey before, route points by
// their role, and the spot kinds of route and track mode.
QIcon drawnIcon(int id) {
    // One icon per id is kept for the whole run, so a refill of a long list draws each shape just
    // once. The map has no lock, which suits its use from the GUI thread, where Qt wants pixmaps
    // made anyway.
    static std::map<int, QIcon> cache;
    if (auto it = cache.find(id); it != cache.end()) return it->second;
    QImage image(kListIconSize, kListIconSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes keep one pixel clear on each side: with a size of 12 the rectangle starts at 1
    // and is 10 wide and high.
    const QRectF r(1, 1, kListIconSize - 2, kListIconSize - 2);
    switch (id) {
    case kIconRouteComplete:
        p.setBrush(QColor(0, 160, 60));
        p.setPen(Qt::NoPen);
        p.drawRect(r);
        break;
    case kIconRouteIncomplete:
        p.setBrush(QColor(170, 170, 170));
        p.setPen(Qt::NoPen);
        p.drawRect(r);
        break;
    case kIconStart:
        p.setBrush(QColor(0, 90, 220));
        p.setPen(Qt::NoPen);
        p.drawEllipse(r);
        break;
    case kIconVia:
        p.setBrush(QColor(240, 200, 0));
        p.setPen(Qt::NoPen);
        p.drawEllipse(r);
        break;
    case kIconGoal:
        p.setBrush(QColor(220, 30, 30));
        p.setPen(Qt::NoPen);
        p.drawEllipse(r);
        break;
    case kIconRouteSpot:
        p.setBrush(QColor(255, 128, 0));
        p.setPen(Qt::NoPen);
        p.drawEllipse(r);
        break;
    // This branch returns before the cache is written, so these images are made anew on each call.
    // An id with no case of its own ends here too and gets the image for "no picture" unless it is
    // kIconPicture.
    default: return QIcon(QPixmap::fromImage(NaviPictureFlagImage(id == kIconPicture, kListIconSize)));
    }
    // Painting is ended before the image is turned into a pixmap, so that no painter is still
    // active on it.
    p.end();
    return cache[id] = stateIcon(image);
}

}  // namespace

// ---- page 305: the kind and the model ---------------------------------------------------------------

class CNaviExportSheet::KindPage : public QWizardPage {
public:
    // The page's widgets are stored straight into the sheet's members, because the sheet and the
    // other pages work on them. Their Qt parents own them; the sheet's pointers only borrow.
    explicit KindPage(CNaviExportSheet& sheet) : sheet_(sheet) {
        auto* grid = new QGridLayout(this);
        grid->addWidget(new QLabel(QString::fromUtf8("書き出すデータの種類"), this), 0, 0);
        sheet.kinds_ = new QListWidget(this);
        sheet.kinds_->setObjectName(QStringLiteral("kinds"));
        for (const std::string& kind : NaviExportModel::KindNames()) sheet.kinds_->addItem(toQString(kind));
        grid->addWidget(sheet.kinds_, 1, 0);
        auto* box = new QGroupBox(QString::fromUtf8("機種"), this);
        auto* column = new QVBoxLayout(box);
        auto* group = new QButtonGroup(this);
        const char* labels[] = {"ロードディスク Vol.1", "ロードディスク Vol.2/3 ", "ロードディスク TypeII"};
        for (int i = 0; i < 3; ++i) {
            auto* b = new QRadioButton(QString::fromUtf8(labels[i]), box);
            b->setObjectName(QString::number(NaviExportModel::kButtonVol1 + i));
            // The group id is the same number that ModelButton takes and that the model reports as
            // checked. The three ids therefore have to stay consecutive from kButtonVol1, in the
            // order of the labels.
            group->addButton(b, NaviExportModel::kButtonVol1 + i);
            column->addWidget(b);
            sheet.modelButtons_[i] = b;
        }
        // The model buttons stand one under the other at the box's top, beside the kinds' list.
        column->addStretch(1);
        grid->addWidget(box, 1, 1, Qt::AlignTop);
        connect(sheet.kinds_, &QListWidget::currentRowChanged, this, [this](int row) {
            // A list without a current row reports -1, which is no kind.
            if (row < 0) return;
            // Kinds count from 1 and rows from 0, so row 0 gives kind 1. KindNames must therefore
            // list the names in the order of the NaviDataKind values.
            sheet_.model_.ChooseKind(static_cast<NaviDataKind>(row + 1));
            sheet_.ShowKind();
        });
        // idClicked comes from user clicks only. When ShowKind checks a button from the model's
        // state, nothing is sent back to the model.
        connect(group, &QButtonGroup::idClicked, this, [this](int id) { sheet_.model_.CheckModelButton(id); });
    }
    bool validatePage() override {
        sheet_.model_.LeaveKindPage();
        return true;
    }

private:
    CNaviExportSheet& sheet_;
};

// ---- page 307: the selection -----------------------------------------------------------------------

class CNaviExportSheet::SelectPage : public QWizardPage {
public:
    // Builds the widgets for all three kinds at once. Which of them show, and where, is settled on
    // each forward entry, so a change of kind on the first page needs no new widgets.
    explicit SelectPage(CNaviExportSheet& sheet) : sheet_(sheet) {
        // The controls are placed in the grid by kind (LayOutSelection).
        sheet.selectGrid_ = new QGridLayout(this);
        // The frames are empty holders here. The sheet's constructor puts the map, tree and list
        // controls into them once all pages exist.
        sheet.treeFrame_ = NewSiteFrame(this, QSize(160, 100));
        sheet.listFrame_ = NewSiteFrame(this, QSize(10, 10));
        // The list control stays out of sight and serves as a data source: FillSpots reads its
        // objects and shows them in spots_ with columns that fit the kind.
        sheet.listFrame_->hide();
        sheet.listBox_ = new QWidget(this);
        auto* listLayout = new QVBoxLayout(sheet.listBox_);
        listLayout->setContentsMargins(0, 0, 0, 0);
        sheet.caption_ = new QLabel(sheet.listBox_);
        listLayout->addWidget(sheet.caption_);
        sheet.spots_ = new QTreeWidget(sheet.listBox_);
        sheet.spots_->setObjectName(QString::number(kIdSpots));
        sheet.spots_->setRootIsDecorated(false);
        sheet.spots_->setIconSize(QSize(kListIconSize, kListIconSize));
        sheet.spots_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        sheet.spots_->setContextMenuPolicy(Qt::CustomContextMenu);
        listLayout->addWidget(sheet.spots_, 1);

        sheet.mapBox_ = new QGroupBox(QString::fromUtf8("地図"), this);
        auto* mapLayout = new QVBoxLayout(sheet.mapBox_);
        sheet.mapFrame_ = NewSiteFrame(sheet.mapBox_, QSize(240, 160));
        mapLayout->addWidget(sheet.mapFrame_);

        sheet.routeBox_ = new QWidget(this);
        auto* routeGrid = new QGridLayout(sheet.routeBox_);
        routeGrid->setContentsMargins(0, 0, 0, 0);
        const char* texts[] = {
            "↓地図から追加", "↓スポットから追加", "新規ルート", "名称変更", "ルート削除", "上へ", "下へ", "削除"};
        // The index ties four things together: the text, the slot in buttons_, the command id
        // kIdFromMap + i, and the flag in UpdateCommands. Index 3, for example, is the rename
        // button in each of them. A button added or moved here must be moved in all of them.
        for (int i = 0; i < 8; ++i) {
            auto* b = new QPushButton(QString::fromUtf8(texts[i]), sheet.routeBox_);
            b->setObjectName(QString::number(kIdFromMap + i));
            sheet.buttons_[i] = b;
            connect(b, &QPushButton::clicked, this, [this, i] { sheet_.RunCommand(kIdFromMap + i); });
        }
        routeGrid->addWidget(sheet.buttons_[0], 0, 0);
        routeGrid->addWidget(sheet.buttons_[1], 0, 1);
        sheet.routes_ = new QListWidget(sheet.routeBox_);
        sheet.routes_->setObjectName(QString::number(kIdRoutes));
        sheet.routes_->setIconSize(QSize(kListIconSize, kListIconSize));
        sheet.routes_->setEditTriggers(QAbstractItemView::EditKeyPressed);
        sheet.routes_->setContextMenuPolicy(Qt::CustomContextMenu);
        sheet.points_ = new QListWidget(sheet.routeBox_);
        sheet.points_->setObjectName(QString::number(kIdPoints));
        sheet.points_->setIconSize(QSize(kListIconSize, kListIconSize));
        sheet.points_->setContextMenuPolicy(Qt::CustomContextMenu);
        routeGrid->addWidget(new QLabel(QString::fromUtf8("ルート名称"), sheet.routeBox_), 1, 0);
        routeGrid->addWidget(new QLabel(QString::fromUtf8("ルートポイント一覧"), sheet.routeBox_), 1, 1);
        routeGrid->addWidget(sheet.routes_, 2, 0);
        routeGrid->addWidget(sheet.points_, 2, 1);
        auto* routeButtons = new QHBoxLayout;
        for (int i = 2; i < 5; ++i) routeButtons->addWidget(sheet.buttons_[i]);
        auto* pointButtons = new QHBoxLayout;
        for (int i = 5; i < 8; ++i) pointButtons->addWidget(sheet.buttons_[i]);
        routeGrid->addLayout(routeButtons, 3, 0);
        routeGrid->addLayout(pointButtons, 3, 1);

        connect(sheet.spots_, &QTreeWidget::itemSelectionChanged, this, [this] {
            const auto rows = sheet_.spots_->selectedItems();
            if (rows.size() == 1) {
                // The row's position in the tree is also its index in rows_. The at() call throws
                // if the two ever get out of step, instead of reading past the end.
                const auto& s = sheet_.rows_.at(static_cast<std::size_t>(sheet_.spots_->indexOfTopLevelItem(rows[0])));
                sheet_.CentreOn(s.longitude, s.latitude);
            }
            sheet_.UpdateCommands();
        });
        connect(sheet.routes_, &QListWidget::currentRowChanged, this, [this](int r) {
            // Clearing or refilling the list moves its current row as well. Without this test a
            // refill would overwrite the model's selected route, which FillRoutes still needs in
            // order to restore the row.
            if (sheet_.filling_) return;
            sheet_.model_.SelectRoute(r < 0 ? std::nullopt : std::optional<std::size_t>(r));
            sheet_.FillPoints();
        });
        connect(sheet.routes_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
            // Qt sends itemChanged for a new icon as well as for new text. FillPoints sets the
            // route's icon while filling_ is true, so that change is not taken for a rename.
            if (sheet_.filling_) return;
            // Only an accepted edit reaches here; a cancelled one leaves the item untouched.
            sheet_.model_.RenameRoute(static_cast<std::size_t>(sheet_.routes_->row(item)), item->text().toStdString(),
                                      true);
        });
        connect(sheet.points_, &QListWidget::currentRowChanged, this, [this](int r) {
            if (sheet_.filling_) return;
            sheet_.model_.SelectPoint(r < 0 ? std::nullopt : std::optional<std::size_t>(r));
            // The point belongs to the selected route, so both indexes are needed. With r at -1
            // the selection is cleared in the model and the map stays where it is.
            if (const auto route = sheet_.model_.selectedRoute(); route && r >= 0) {
                const NaviRoutePoint& p = sheet_.model_.routes()[*route].points()[static_cast<std::size_t>(r)];
                sheet_.CentreOn(p.longitude, p.latitude);
            }
            sheet_.UpdateCommands();
        });
        connect(sheet.spots_, &QWidget::customContextMenuRequested, this, [this] {
            // Only routes have a command for this menu; for points and tracks a right click on the
            // spot list does nothing.
            if (sheet_.model_.kind() == kNaviRoutes) sheet_.ShowMenu(kMenuSpots);
        });
        connect(sheet.routes_, &QWidget::customContextMenuRequested, this, [this] { sheet_.ShowMenu(kMenuRoutes); });
        connect(sheet.points_, &QWidget::customContextMenuRequested, this, [this] { sheet_.ShowMenu(kMenuPoints); });
        // The page filters the keys of just these two lists, and eventFilter's cast of the watched
        // object to QListWidget relies on that. Do not install it on another type of widget.
        sheet.routes_->installEventFilter(this);
        sheet.points_->installEventFilter(this);
    }
    void initializePage() override {
        // The order matters. LayOutSelection sets the columns and has the list control list the
        // objects of the current kind, and FillSpots then reads that list. FillRoutes comes last
        // and, through FillPoints, ends by setting the buttons' state.
        sheet_.LayOutSelection();
        sheet_.FillSpots();
        sheet_.FillRoutes();
    }
    bool validatePage() override { return sheet_.LeaveSelection(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            // While a name is edited the keys go to the editor, not to the list.
            sheet_.DeleteKey(static_cast<QListWidget*>(watched));
            // The key is consumed, so the list itself does not handle Delete as well.
            return true;
        }
        return QWizardPage::eventFilter(watched, event);
    }

private:
    CNaviExportSheet& sheet_;
};

// ---- page 308: the points (kind 1) ----------------------------------------------------------------

class CNaviExportSheet::PointsPage : public QWizardPage {
public:
    explicit PointsPage(CNaviExportSheet& sheet) : sheet_(sheet) {
        auto* grid = new QGridLayout(this);
        grid->addWidget(new QLabel(QString::fromUtf8("グループ名"), this), 0, 0);
        sheet.group_ = new QLineEdit(this);
        sheet.group_->setObjectName(QString::number(kIdGroupName));
        grid->addWidget(sheet.group_, 0, 1);
        sheet.pointTable_ = new QTreeWidget(this);
        sheet.pointTable_->setRootIsDecorated(false);
        sheet.pointTable_->setIconSize(QSize(kPointIconSize, kPointIconSize));
        sheet.pointTable_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        sheet.pointTable_->setContextMenuPolicy(Qt::CustomContextMenu);
        grid->addWidget(sheet.pointTable_, 1, 0, 1, 2);
        auto* mapBox = new QGroupBox(QString::fromUtf8("地図"), this);
        auto* mapLayout = new QVBoxLayout(mapBox);
        sheet.pointMapFrame_ = NewSiteFrame(mapBox, QSize(200, 160));
        mapLayout->addWidget(sheet.pointMapFrame_);
        grid->addWidget(mapBox, 0, 2, 2, 1);
        grid->setColumnStretch(1, 2);
        grid->setColumnStretch(2, 1);
        connect(sheet.pointTable_, &QWidget::customContextMenuRequested, this, [this] { sheet_.ShowPointMenu(); });
        connect(sheet.pointTable_, &QTreeWidget::itemSelectionChanged, this, [this] {
            // The map follows only a single selected row. The size check also covers a selection
            // change that arrives while table and file differ in length.
            const std::vector<std::size_t> rows = sheet_.SelectedPoints();
            const NaviPointFile& f = sheet_.model_.pointFile();
            if (rows.size() == 1 && rows[0] < f.size())
                sheet_.CentreOn(f.longitudes[rows[0]], f.latitudes[rows[0]], sheet_.PointMap());
        });
        connect(sheet.pointTable_, &QTreeWidget::itemDoubleClicked, this,
                [this] { sheet_.RunPointCommand(kCmdPointInfo); });
    }
    // Entered forward from the selection: the points made anew from the spots chosen there.
    void initializePage() override {
        // The file comes first, since the group name, the table rows and the map centre below are
        // all read from it. Edits made on this page in an earlier pass are replaced when the user
        // goes back and enters it forward again.
        sheet_.model_.FillPointFile();
        sheet_.group_->setText(toQString(sheet_.model_.pointFile().groupName));
        QStringList headers{QString::fromUtf8("名前"), QString::fromUtf8("ふりがな"), QStringLiteral("TEL"),
                            QString::fromUtf8("効果音")};
        // The fifth column exists for all models but kNaviModel1. FillPointTable makes the same
        // test before it writes column 4, so the two conditions must be changed together.
        if (sheet_.model_.model() != kNaviModel1) headers << QString::fromUtf8("立体マーク");
        // Old rows are dropped here because FillPointTable reuses the rows it finds; a new set of
        // points should not inherit the selection of the last one.
        sheet_.pointTable_->clear();
        sheet_.pointTable_->setColumnCount(static_cast<int>(headers.size()));
        sheet_.pointTable_->setHeaderLabels(headers);
        sheet_.FillPointTable();
        // The map opens around the points, not on wherever it last stood (or nowhere).
        const NaviPointFile& f = sheet_.model_.pointFile();
        if (!f.longitudes.empty()) {
            const auto [west, east] = std::minmax_element(f.longitudes.begin(), f.longitudes.end());
            const auto [south, north] = std::minmax_element(f.latitudes.begin(), f.latitudes.end());
            // The centre is the middle of the bounding box, not the mean of the points. The sum is
            // taken in 64 bits: 1500000000 + 1600000000 is 3100000000, beyond the int32_t limit of
            // 2147483647, while half of it, 1550000000, fits again. One point alone gives its own
            // position.
            sheet_.CentreOn(static_cast<int32_t>((int64_t{*west} + *east) / 2),
                            static_cast<int32_t>((int64_t{*south} + *north) / 2), sheet_.PointMap());
        }
    }
    bool validatePage() override { return sheet_.model_.LeavePointPage(sheet_.group_->text().toStdString()); }

private:
    CNaviExportSheet& sheet_;
};

// ---- page 309: the destination ---------------------------------------------------------------------

class CNaviExportSheet::DestinationPage : public QWizardPage {
public:
    explicit DestinationPage(CNaviExportSheet& sheet) : sheet_(sheet) {
        auto* grid = new QGridLayout(this);
        grid->addWidget(new QLabel(QString::fromUtf8("書き出すファイル"), this), 0, 0, 1, 2);
        sheet.path_ = new QLineEdit(this);
        sheet.path_->setObjectName(QString::number(kIdPath));
        grid->addWidget(sheet.path_, 1, 0);
        auto* browse = new QPushButton(QString::fromUtf8("参照..."), this);
        browse->setObjectName(QString::number(kIdFromMap));
        grid->addWidget(browse, 1, 1);
        grid->setRowStretch(2, 1);
        connect(browse, &QPushButton::clicked, this, [this] { sheet_.OnBrowseDrive(); });
    }
    void initializePage() override {
        // The destination is worked out on each forward entry, after the earlier pages have
        // settled the kind and the data, and it replaces what the field held before.
        sheet_.model_.ComputeDestination();
        sheet_.path_->setText(toQString(sheet_.model_.destination()));
    }
    // Back: the pictures written for this page are taken off the card again.
    void cleanupPage() override { sheet_.model_.DiscardPictures(); }

private:
    CNaviExportSheet& sheet_;
};

// ---- the sheet --------------------------------------------------------------------------------------

CNaviExportSheet::CNaviExportSheet(CDevSyncApp& app, UserDatabaseEngine& engine, com::IDispatch* engineControl,
                                   QWidget* parent)
    : CNaviSheet(app, engine, engineControl, "カーナビゲーションへの書き出し", parent),
      model_(app.cardDrive) {
    model_.engine = engineControl;
    // The pages come before everything else in this constructor: the frames, lists and buttons
    // used below are created by their constructors.
    setPage(kPageKind, new KindPage(*this));
    AddDatabasePage(kPageDatabase);
    setPage(kPageSelect, new SelectPage(*this));
    setPage(kPagePoints, new PointsPage(*this));
    setPage(kPageDestination, new DestinationPage(*this));
    setStartId(kPageKind);
    // This first change of row runs the kind page's handler, so the model gets its starting kind
    // and the model buttons their state. It must come after the handler is connected in KindPage.
    kinds_->setCurrentRow(0);

    map_ = Host(chartview::kLumvixProgId, mapFrame_, kIdMap);
    pointMap_ = Host(chartview::kLumvixProgId, pointMapFrame_, kIdMap);
    for (com::IDispatch* map : {Map(), PointMap()}) SetUpMap(map, true);
    // The hidden list follows the tree; the page lists what it holds.
    const KindLists lists = HostKindLists(treeFrame_, listFrame_, kIdTree, kIdList, false, [this] { FillSpots(); });
    tree_ = lists.tree;
    list_ = lists.list;
    connect(this, &QWizard::currentIdChanged, this, [this](int id) {
        using D = NaviExportModel::Direction;
        // A higher id counts as a step forward, so page ids must rise in the order the pages are
        // visited. Going from the selection straight to the destination still counts as forward
        // from 3, as the direction is named after the page left. Leaving the database page forward
        // sets no direction.
        if (id > lastId_) {
            if (lastId_ == kPageKind) model_.SetDirection(D::kForwardFrom1);
            if (lastId_ == kPageSelect) model_.SetDirection(D::kForwardFrom3);
            if (lastId_ == kPagePoints) model_.SetDirection(D::kForwardFrom4);
        } else {
            // Going back from the destination leads to the points page only for the points kind,
            // so that step has a direction of its own. Each other step back is a plain kBack.
            model_.SetDirection(lastId_ == kPageDestination && model_.kind() == kNaviPoints ? D::kBackFrom5 : D::kBack);
        }
        // Updated only after the direction has been chosen, since the code above needs the page
        // that was left.
        lastId_ = id;
        // The model counts pages from 1 to 4 in this order, and the destination takes the number
        // LastPage gives. The Back button then follows the model's answer for that number.
        const auto b = model_.ButtonsOf(id == kPageKind       ? 1
                                        : id == kPageDatabase ? 2
                                        : id == kPageSelect   ? 3
                                        : id == kPagePoints   ? 4
                                                              : model_.LastPage());
        button(QWizard::BackButton)->setEnabled(b.back);
    });
}

// The spot list calls back into the sheet while it goes.
CNaviExportSheet::~CNaviExportSheet() { EndSheet(); }

// Turns a button id into its slot, with null for an id outside the three. ShowKind relies on the
// null when the model reports no such id as checked.
QRadioButton* CNaviExportSheet::ModelButton(int id) const {
    const int i = id - NaviExportModel::kButtonVol1;
    return i >= 0 && i < 3 ? modelButtons_[i] : nullptr;
}

QPushButton* CNaviExportSheet::Button(int id) const {
    const int i = id - kIdFromMap;
    return i >= 0 && i < 8 ? buttons_[i] : nullptr;
}

com::IDispatch* CNaviExportSheet::Map() const { return DispatchOf(map_); }
com::IDispatch* CNaviExportSheet::PointMap() const { return DispatchOf(pointMap_); }
com::IDispatch* CNaviExportSheet::Tree() const { return DispatchOf(tree_); }
QWidget* CNaviExportSheet::TreeWidget() const { return tree_ ? tree_->widget() : nullptr; }

// Brings the kind and database pages in line with the model after a new kind has been chosen. The
// database picture is tested first and skipped if it is not there. Its bitmap number is kept as a
// property, because the pixmap itself does not tell which one is shown.
void CNaviExportSheet::ShowKind() {
    const auto& b = model_.modelButtons();
    modelButtons_[0]->setText(toQString(b.label1011));
    modelButtons_[1]->setVisible(b.show1012);
    if (QRadioButton* checked = ModelButton(b.checked)) checked->setChecked(true);
    if (database_ && database_->Picture()) {
        const int bitmap = model_.DatabaseBitmap();
        database_->Picture()->setPixmap(QPixmap::fromImage(DatabasePageImage(DatabasePictureOfBitmap(bitmap), true)));
        database_->Picture()->setProperty("bitmap", bitmap);
    }
}

void CNaviExportSheet::LayOutSelection() {
    const NaviDataKind kind = model_.kind();
    caption_->setText(toQString(model_.ListCaption()));
    // Routes: the tree over the spot list at the left, the map over the route editor at the right.
    // Points: the tree at the left beside the spot list. Tracks: the object list over the whole page.
    // Rows of 2, 1 and 3 parts put the tree at a third of the height and the map at half.
    QGridLayout* grid = selectGrid_;
    // All four are taken out before any is placed again; otherwise a widget would keep its old
    // cell beside the new one when the kind changes. Removing a widget that is not in the grid
    // yet, as on the first call, does nothing.
    for (QWidget* w : {treeFrame_, listBox_, mapBox_, routeBox_}) grid->removeWidget(w);
    treeFrame_->setVisible(kind != kNaviTracks);
    mapBox_->setVisible(kind == kNaviRoutes);
    routeBox_->setVisible(kind == kNaviRoutes);
    if (kind == kNaviRoutes) {
        grid->addWidget(treeFrame_, 0, 0);
        grid->addWidget(listBox_, 1, 0, 2, 1);
        grid->addWidget(mapBox_, 0, 1, 2, 1);
        grid->addWidget(routeBox_, 2, 1);
    } else if (kind == kNaviTracks) {
        grid->addWidget(listBox_, 0, 0, 3, 2);
    } else {
        grid->addWidget(treeFrame_, 0, 0, 3, 1);
        grid->addWidget(listBox_, 0, 1, 3, 1);
    }
    const int rowParts[] = {2, 1, 3};
    for (int r = 0; r < 3; ++r) grid->setRowStretch(r, rowParts[r]);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 2);
    // Adding a spot to a route works on exactly one row, so routes allow one selected row. Points
    // and tracks are exported as a set and allow many.
    spots_->setSelectionMode(kind == kNaviRoutes ? QAbstractItemView::SingleSelection
                                                 : QAbstractItemView::ExtendedSelection);
    QStringList headers;
    for (const std::string& c : model_.SpotColumns()) headers << toQString(c);
    spots_->setColumnCount(static_cast<int>(headers.size()));
    spots_->setHeaderLabels(headers);
    // Done last, with columns and selection mode already set for the kind, since a change in the
    // list control can lead to a refill of spots_ through the sheet's callback.
    if (kind == kNaviTracks)
        ListObjectsOfType(DispatchOf(list_), kTrackObjectType);
    else
        ListSpotsOfEveryKind(DispatchOf(list_));
}

// Rebuilds the visible spot rows from the objects in the hidden list control. rows_ and the tree
// items are cleared together and grow together, so that a row's index is valid in both; the
// selection handlers and LeaveSelection look rows up that way.
void CNaviExportSheet::FillSpots() {
    spots_->clear();
    rows_.clear();
    com::IDispatch* list = DispatchOf(list_);
    if (!list) return;
    const NaviDataKind kind = model_.kind();
    // Icons are fetched from the engine once per attribute within a refill. A failed fetch is
    // stored as an empty icon, so it is not tried again for each further row with that attribute.
    std::map<int32_t, QIcon> kindIcons;
    for (const auto& object : ListedObjects(list)) {
        NaviExportSpot row;
        if (kind == kNaviTracks) {
            try {
                // A track whose label cannot be read still gets a row, with an empty name. Its
                // object is kept because LeaveSelection reads the coordinates from it later.
                row.name = com::getProperty(object.get(), S::Label).toString();
            } catch (const std::exception&) {}
            row.object = object;
        } else {
            auto loaded = LoadExportSpot(engineControl_, object.get(), model_.model() == kNaviModel3);
            // A spot that does not load is left out altogether. The skip comes before both the
            // tree item and the rows_ entry are made, so the indexes still match.
            if (!loaded) continue;
            row = std::move(*loaded);
        }
        auto* item = new QTreeWidgetItem(spots_);
        item->setText(0, toQString(row.name));
        if (kind == kNaviPoints) {
            item->setText(1, toQString(row.reading));
            item->setText(2, toQString(row.phone));
            auto icon = kindIcons.find(row.attribute);
            if (icon == kindIcons.end()) {
                QImage image;
                try {
                    const auto picture =
                        com::call(engineControl_, recgrid::engine::GetAttribIcon, row.attribute).toDispatch();
                    if (picture) image = com::pictureImage(picture.get());
                } catch (const std::exception&) {}
                icon =
                    kindIcons.emplace(row.attribute, image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image))).first;
            }
            item->setIcon(0, icon->second);
            if (model_.model() == kNaviModel3)
                item->setIcon(3, drawnIcon(row.hasPicture ? kIconPicture : kIconNoPicture));
        } else {
            item->setIcon(0, drawnIcon(kind == kNaviRoutes ? kIconRouteSpot : kIconNoPicture));
        }
        rows_.push_back(std::move(row));
    }
    for (int c = 0; c < spots_->columnCount(); ++c) spots_->resizeColumnToContents(c);
    UpdateCommands();
    // Sent last, when the rows and the buttons' state are complete, with the number of rows shown.
    ui::reportTestEvent(std::string(kEventExportSpots) + " " + std::to_string(spots_->topLevelItemCount()));
}

// Rebuilds the route list from the model and restores the model's selected route as the current
// row. FillPoints is called after filling_ is back to false, because it sets and clears the same
// plain flag itself; a call inside the guarded part would lift the guard early.
void CNaviExportSheet::FillRoutes() {
    filling_ = true;
    routes_->clear();
    for (const NaviRoute& r : model_.routes()) {
        auto* item = new QListWidgetItem(drawnIcon(NaviExportModel::RouteIcon(r)), toQString(r.name), routes_);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    if (const auto route = model_.selectedRoute()) routes_->setCurrentRow(static_cast<int>(*route));
    filling_ = false;
    FillPoints();
}

void CNaviExportSheet::FillPoints() {
    filling_ = true;
    points_->clear();
    if (const auto route = model_.selectedRoute()) {
        for (const NaviRoutePoint& p : model_.routes()[*route].points())
            new QListWidgetItem(drawnIcon(NaviExportModel::PointIcon(p)), toQString(p.name), points_);
        // A change to the points can make a route complete or incomplete, so its icon is set again
        // here without rebuilding the route list. The item may be missing if the list has not been
        // filled yet.
        if (routes_->item(static_cast<int>(*route)))
            routes_->item(static_cast<int>(*route))
                ->setIcon(drawnIcon(NaviExportModel::RouteIcon(model_.routes()[*route])));
    }
    if (const auto point = model_.selectedPoint()) points_->setCurrentRow(static_cast<int>(*point));
    filling_ = false;
    UpdateCommands();
}

std::size_t CNaviExportSheet::SelectedSpotCount() const {
    return static_cast<std::size_t>(spots_->selectedItems().size());
}

// Asks the model which commands apply, given its own state and the number of selected spots. The
// flags stand in the order of the buttons, and ShowMenu uses the same answer, so menus and buttons
// agree.
void CNaviExportSheet::UpdateCommands() {
    const auto c = model_.Enabled(SelectedSpotCount());
    const bool on[8] = {c.addFromMap, c.addFromSpot, c.newRoute, c.rename, c.deleteRoute, c.up, c.down, c.deletePoint};
    for (int i = 0; i < 8; ++i)
        if (buttons_[i]) buttons_[i]->setEnabled(on[i]);
}

void CNaviExportSheet::CentreOn(int32_t longitude, int32_t latitude, com::IDispatch* map) {
    // A null map stands for the selection page's map; the points page passes its own.
    CentreMap(map ? map : Map(), longitude, latitude);
}

void CNaviExportSheet::RunCommand(int command) {
    bool routesChanged = false, pointsChanged = false;
    switch (command) {
    case kIdFromMap: {
        int32_t x = 0, y = 0;
        std::string land;
        if (com::IDispatch* map = Map()) {
            try {
                // The control writes the centre into x and y through the by-reference variants. If
                // only the call for the land name throws, the centre is kept and the land stays
                // empty.
                com::call(map, L::GetCenter, com::Variant::byRef(com::VT_I4, &x), com::Variant::byRef(com::VT_I4, &y));
                land = com::call(map, L::GetLandName).toString();
            } catch (const std::exception&) {}
        }
        pointsChanged = model_.AddFromMap(x, y, land);
        break;
    }
    case kIdFromSpot:
    case kCmdAddToRoute: {
        const auto rows = spots_->selectedItems();
        // The count is tested again here rather than left to the disabled button, because the row
        // is used by index right after it. None or several rows give a beep and leave the route as
        // it was.
        if (rows.size() != 1) {
            ui::beep(ui::Icon::Warning);
            break;
        }
        const NaviExportSpot& s = rows_.at(static_cast<std::size_t>(spots_->indexOfTopLevelItem(rows[0])));
        NaviRoutePoint p =
            s.object ? RoutePointOfSpot(s.object.get()) : NaviRoutePoint{s.name, s.longitude, s.latitude};
        pointsChanged = model_.AddPoint(std::move(p));
        break;
    }
    case kIdNewRoute:
    case kCmdNewRoute: routesChanged = model_.NewRoute(); break;
    case kIdRename:
    case kCmdRename:
        // This only opens the editor in the list. The model learns the new name later, through the
        // itemChanged handler, so neither change flag is set here.
        if (QListWidgetItem* item = routes_->currentItem()) routes_->editItem(item);
        break;
    case kIdDeleteRoute:
    case kCmdDeleteRoute: routesChanged = model_.DeleteRoute(); break;
    case kIdUp:
    case kCmdUp: pointsChanged = model_.MoveUp(); break;
    case kIdDown:
    case kCmdDown: pointsChanged = model_.MoveDown(); break;
    case kIdDeletePoint:
    case kCmdDeletePoint: pointsChanged = model_.DeletePoint(); break;
    default: break;
    }
    // The lists are refilled only if the model reports a change; a refused command leaves them
    // untouched.
    if (routesChanged) FillRoutes();
    if (pointsChanged) FillPoints();
    // The refill ran with filling_ set, so the point list's own handler did not move the map. It
    // is centred here on the point that the model now has selected.
    if (pointsChanged && model_.selectedPoint() && model_.selectedRoute()) {
        const NaviRoutePoint& p = model_.routes()[*model_.selectedRoute()].points()[*model_.selectedPoint()];
        CentreOn(p.longitude, p.latitude);
    }
}

void CNaviExportSheet::ShowMenu(int menu) {
    const auto c = model_.Enabled(SelectedSpotCount());
    QMenu m(this);
    auto add = [&m](const char* text, int command, bool enabled) {
        QAction* a = m.addAction(QString::fromUtf8(text));
        a->setData(command);
        a->setEnabled(enabled);
    };
    switch (menu) {
    case kMenuSpots: add("ルートポイントに追加", kCmdAddToRoute, c.addFromSpot); break;
    case kMenuRoutes:
        add("新規ルート", kCmdNewRoute, c.newRoute);
        add("名称変更", kCmdRename, c.rename);
        // The text after the tab is only shown as a shortcut. The key itself is handled by the
        // selection page's event filter, which leads to DeleteKey.
        add("ルート削除\tDel", kCmdDeleteRoute, c.deleteRoute);
        break;
    case kMenuPoints:
        add("上へ", kCmdUp, c.up);
        add("下へ", kCmdDown, c.down);
        add("削除\tDel", kCmdDeletePoint, c.deletePoint);
        break;
    default: return;
    }
    // Closing the menu without a choice gives null and runs nothing. Otherwise the action's data
    // holds the command id, which RunCommand treats like the matching button's id.
    if (QAction* chosen = ui::runMenu(m, QCursor::pos())) RunCommand(chosen->data().toInt());
}

void CNaviExportSheet::DeleteKey(QListWidget* list) {
    if (list == routes_) {
        if (model_.DeleteRoute()) FillRoutes();
    } else if (list == points_) {
        if (model_.DeletePoint()) FillPoints();
    }
}

// Gathers what the chosen kind needs and hands it to the model, whose answer decides whether the
// wizard may go on. Points and tracks come from the selected rows. Routes are already in the
// model, so nothing is collected for them.
bool CNaviExportSheet::LeaveSelection() {
    switch (model_.kind()) {
    case kNaviPoints: {
        std::vector<NaviExportSpot> chosen;
        for (QTreeWidgetItem* item : spots_->selectedItems())
            chosen.push_back(rows_.at(static_cast<std::size_t>(spots_->indexOfTopLevelItem(item))));
        return model_.LeaveSpotPage(std::move(chosen));
    }
    case kNaviRoutes: return model_.LeaveRoutePage();
    case kNaviTracks: {
        std::vector<NaviExportModel::TrackChoice> chosen;
        for (QTreeWidgetItem* item : spots_->selectedItems()) {
            const NaviExportSpot& s = rows_.at(static_cast<std::size_t>(spots_->indexOfTopLevelItem(item)));
            // The coordinates are read here, for the selected tracks only, and not while the list
            // is being filled.
            chosen.push_back({s.name, TrackCoordinates(s.object.get())});
        }
        return model_.LeaveTrackPage(chosen);
    }
    }
    return false;
}

void CNaviExportSheet::FillPointTable() {
    const NaviPointFile& f = model_.pointFile();
    const int model = model_.model();
    const std::vector<std::string> marks3d = Navi3dMarkNames(model);
    // Rows stay where they are, so the selection survives an edit.
    while (pointTable_->topLevelItemCount() > static_cast<int>(f.size()))
        delete pointTable_->takeTopLevelItem(pointTable_->topLevelItemCount() - 1);
    for (std::size_t i = 0; i < f.size(); ++i) {
        QTreeWidgetItem* item = pointTable_->topLevelItem(static_cast<int>(i));
        if (!item) item = new QTreeWidgetItem(pointTable_);
        item->setText(0, toQString(f.names[i]));
        item->setIcon(0, stateIcon(NaviMarkImage(f.marks[i], kPointIconSize)));
        item->setText(1, toQString(f.readings[i]));
        item->setText(2, toQString(f.phones[i]));
        item->setText(3, toQString(NaviSoundName(model, f.sounds[i])));
        if (model != kNaviModel1) {
            // A 3-D mark outside 0 to kNavi3dMarkCount - 1 is shown as mark 0, so -1 gives the
            // name and image of 0. This guards the lookup in marks3d and affects the display only;
            // the value in the file stays as it is.
            const int32_t m = f.marks3d[i] >= 0 && f.marks3d[i] < kNavi3dMarkCount ? f.marks3d[i] : 0;
            item->setText(4, toQString(marks3d[static_cast<std::size_t>(m)]));
            item->setIcon(4, stateIcon(Navi3dMarkImage(m, kPointIconSize)));
        }
    }
    for (int c = 0; c < pointTable_->columnCount(); ++c) pointTable_->resizeColumnToContents(c);
}

std::vector<std::size_t> CNaviExportSheet::SelectedPoints() const {
    std::vector<std::size_t> rows;
    for (QTreeWidgetItem* item : pointTable_->selectedItems())
        rows.push_back(static_cast<std::size_t>(pointTable_->indexOfTopLevelItem(item)));
    // Sorted by row, so that front() is the topmost selected row, whatever order Qt returns the
    // items in.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CNaviExportSheet::RunPointCommand(int command) {
    const std::vector<std::size_t> rows = SelectedPoints();
    const auto enabled = model_.PointEnabled(rows.size());
    // The picker opens on the value of the row the user last chose among the selected.
    std::size_t current = rows.empty() ? 0 : rows.front();
    if (QTreeWidgetItem* item = pointTable_->currentItem(); item && item->isSelected())
        current = static_cast<std::size_t>(pointTable_->indexOfTopLevelItem(item));
    switch (command) {
    case kCmdPointInfo: {
        // A break leads to the beep at the end, for a command that is not allowed. Finished and
        // cancelled commands return before it and stay silent.
        if (!enabled.info) break;
        CNaviPointDlg dialog(model_.PointDialog(current), this);
        if (ui::runDialog(dialog) != QDialog::Accepted) return;
        // The dialog works on a copy of one row's values, so the model is changed only after it
        // has been accepted.
        model_.ApplyPointDialog(current, dialog.Model());
        FillPointTable();
        return;
    }
    case kCmdMark:
        if (!enabled.mark) break;
        if (const auto mark = ChooseNaviMark(this, model_.pointFile().marks[current])) {
            model_.ApplyMark(rows, *mark);
            FillPointTable();
        }
        return;
    case kCmdMark3d:
        if (!enabled.mark3d) break;
        if (const auto mark3d = ChooseNavi3dMark(this, model_.pointFile().marks3d[current], model_.model())) {
            model_.Apply3dMark(rows, *mark3d);
            FillPointTable();
        }
        return;
    default: return;
    }
    ui::beep(ui::Icon::Warning);
}

void CNaviExportSheet::ShowPointMenu() {
    const auto enabled = model_.PointEnabled(SelectedPoints().size());
    QMenu m(this);
    auto add = [&m](const char* text, int command, bool on) {
        QAction* a = m.addAction(QString::fromUtf8(text));
        a->setData(command);
        a->setEnabled(on);
        return a;
    };
    // The default entry is the same command that a double click on a row runs.
    m.setDefaultAction(add("地点の情報...", kCmdPointInfo, enabled.info));
    add("マーク変更...", kCmdMark, enabled.mark);
    add("立体マーク変更...", kCmdMark3d, enabled.mark3d);
    if (QAction* chosen = ui::runMenu(m, QCursor::pos())) RunPointCommand(chosen->data().toInt());
}

void CNaviExportSheet::OnBrowseDrive() {
    const std::optional<std::string> drive = SelectDrive(this, model_.cardDrive());
    if (!drive) return;
    // The model works out the destination for the new drive, and the field is then set from it,
    // replacing any text typed there. A cancelled choice returns earlier and keeps that text.
    model_.DriveChosen(*drive);
    path_->setText(toQString(model_.destination()));
}

// The points page is part of the path for the points kind only; routes and tracks go from the
// selection to the destination. Answering -1 tells QWizard that the destination is the last page,
// so it offers Finish there.
int CNaviExportSheet::nextId() const {
    switch (currentId()) {
    case kPageKind: return kPageDatabase;
    case kPageDatabase: return kPageSelect;
    case kPageSelect: return model_.kind() == kNaviPoints ? kPagePoints : kPageDestination;
    case kPagePoints: return kPageDestination;
    default: return -1;
    }
}

bool CNaviExportSheet::validateCurrentPage() {
    // The base class runs the page's own validatePage first. Next and Finish both pass through
    // here, so the pages before the destination end with the test below and write nothing.
    if (!QWizard::validateCurrentPage()) return false;
    if (currentId() != kPageDestination) return true;
    model_.SetDestination(path_->text().toStdString());
    // The export runs while the wizard is still open, and a false result keeps it on this page
    // with the destination still there to be changed. The callback lets the model have the user
    // database closed as part of finishing.
    const bool written = model_.Finish([this] { CloseUserDatabase(engine_); });
    // The name the file got, its ending added.
    path_->setText(toQString(model_.destination()));
    return written;
}

void CNaviExportSheet::reject() {
    // Cancel leaves no picture of this run on the card.
    model_.DiscardPictures();
    QWizard::reject();
}

bool RunNaviExportWizard(CDevSyncDlg& dialog) { return RunNaviSheet<CNaviExportSheet>(dialog); }

}  // namespace devsync
