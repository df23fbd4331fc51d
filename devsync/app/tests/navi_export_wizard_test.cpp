// The navigation export wizard offscreen over the main dialog's engine control and a spot database
// made by the test fixture: one run for a route, one for a track and runs for points of the
// container model, page by page as the user goes, with the lists checked on screen and the
// written files read back by the codec.
#include "devsync/app/navi_export_wizard.h"
#include "devsync/app/devsync_settings.h"
#include "devsync/app/main_dialog.h"
#include "devsync/app/tests/navi_import_test_support.h"

#include "devsync/app/camera_spot_store.h"
#include "devsync/app/navi_mark_icons.h"
#include "devsync/app/navi_point_dialogs.h"
#include "devsync/camera/camera_pictures.h"

#include "chartview/chartview_ids.h"
#include "devsync/exchange/navi_text_code.h"
#include "platform/ui/runners.h"
#include "testing/beep_counter.h"
#include "testing/pixel_count.h"
#include "testing/spotdb/spot_db.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <algorithm>
#include <fstream>
#include <map>

namespace {

using namespace devsync;
using namespace navi_import_testing;
namespace L = chartview::lumvix;

// The sheet over the main dialog; in its drive dialog the user picks `drive` with the フォルダ...
// button.
struct WizardRun : SheetOverDialog<CNaviExportSheet> {
    std::string drive;

    WizardRun() {
        open(900, 600, [](CNaviExportSheet&) {});
    }
    // 参照... on page 309.
    void browseDrive() {
        int dialogs = 0;
        ui::setFileChooserHook([this](const ui::FileChooserRequest&) { return std::vector<std::string>{drive}; });
        ui::setDialogHook([&](QDialog& d) {
            ++dialogs;
            EXPECT_EQ(d.objectName().toStdString(), std::to_string(kIdSelectDriveDialog));
            auto* button = d.findChild<QPushButton*>(kIdCardFolderButton);
            if (!button) {
                ADD_FAILURE() << "no folder button";
                return int(QDialog::Rejected);
            }
            button->click();
            return int(QDialog::Accepted);
        });
        sheet->OnBrowseDrive();
        ui::setDialogHook({});
        ui::setFileChooserHook({});
        EXPECT_EQ(dialogs, 1);
    }
    // Pages 1 and 2: the kind, the model button, the database.
    void start(int kindRow, int modelButton, const std::string& database) {
        sheet->KindList()->setCurrentRow(kindRow);
        sheet->ModelButton(modelButton)->click();
        sheet->next();
        EXPECT_EQ(sheet->currentId(), CNaviExportSheet::kPageDatabase);
        sheet->DatabasePage()->PathEdit()->setText(QString::fromStdString(database));
        sheet->next();
    }
    int spotRow(const std::string& name) const {
        QTreeWidget* list = sheet->SpotList();
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            if (list->topLevelItem(r)->text(0).toStdString() == name) return r;
        return -1;
    }
    Texts pointNames() const {
        Texts out;
        for (int r = 0; r < sheet->PointList()->count(); ++r)
            out.push_back(sheet->PointList()->item(r)->text().toStdString());
        return out;
    }
};

int countPixels(const QImage& image, const QRect& area, QColor colour) {
    return torvek_testing::countPixels(image, area,
                                       [&](QColor c) { return torvek_testing::colourDistance(c, colour) < 40; });
}

// The first page: the kinds' list with its kinds, and beside it the model buttons one under the
// other at the top, not spread over the page's height.
TEST(NaviExportWizard, TheKindPageStacksItsModelButtonsBesideTheKinds) {
    WizardRun run;
    ASSERT_EQ(run.sheet->currentId(), CNaviExportSheet::kPageKind);
    QApplication::processEvents();
    EXPECT_GT(run.sheet->KindList()->count(), 0);
    const QRadioButton* first = run.sheet->ModelButton(1011);
    const QRadioButton* last = run.sheet->ModelButton(1013);
    ASSERT_TRUE(first && last);
    const int top = first->mapTo(run.sheet.get(), QPoint(0, 0)).y();
    const int bottom = last->mapTo(run.sheet.get(), QPoint(0, last->height())).y();
    const int listTop = run.sheet->KindList()->mapTo(run.sheet.get(), QPoint(0, 0)).y();
    EXPECT_LE(bottom - top, 3 * first->height() + 4 * 12) << "three buttons and their spacing, no more";
    EXPECT_LE(std::abs(top - listTop), 3 * first->height());
    EXPECT_LT(bottom, listTop + run.sheet->KindList()->height() / 2);
}

// The selection page of each kind: its shown controls stand inside the page and between them use
// its whole width, the right half included, not only the left column of the route layout.
TEST(NaviExportWizard, TheSelectionPageFillsThePageForEveryKind) {
    const auto db = torvek_testing::makeSpotDb((torvek_testing::dataRoot() / "spots.dbm").string());
    const struct {
        int kindRow;
        const char* kind;
        int listShare;  // the spot list covers more than 1/listShare of the page
    } cases[] = {{0, "points", 3}, {1, "routes", 6}, {2, "track", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        WizardRun run;
        run.start(c.kindRow, 1013, db.path);
        ASSERT_EQ(run.sheet->currentId(), CNaviExportSheet::kPageSelect);
        QApplication::processEvents();
        QWidget* page = run.sheet->currentPage();
        const QRect pageRect(QPoint(0, 0), page->size());
        std::vector<QWidget*> shown;
        for (QWidget* w :
             {run.sheet->TreeWidget(), static_cast<QWidget*>(run.sheet->ListCaption()),
              static_cast<QWidget*>(run.sheet->SpotList()), static_cast<QWidget*>(run.sheet->RouteList()),
              static_cast<QWidget*>(run.sheet->PointList()), static_cast<QWidget*>(run.sheet->Button(1000))})
            if (w && w->isVisible()) shown.push_back(w);
        ASSERT_GE(shown.size(), 2u);
        int right = 0;
        for (QWidget* w : shown) {
            const QRect r(w->mapTo(page, QPoint(0, 0)), w->size());
            EXPECT_TRUE(pageRect.contains(r)) << w->objectName().toStdString() << " " << r.x() << "," << r.y() << " "
                                              << r.width() << "x" << r.height() << " outside the page";
            right = std::max(right, r.right());
        }
        EXPECT_GT(right, pageRect.width() * 9 / 10) << "the page's right part is left empty";
        // The list the user chooses from takes its share of the page, not a strip of it.
        const QWidget* list = run.sheet->SpotList();
        EXPECT_GT(list->width() * list->height(), pageRect.width() * pageRect.height() / c.listShare);
        // Drawn: the right half shows controls, not the bare page.
        const QImage shot = page->grab().toImage();
        const QColor ground = page->palette().color(QPalette::Window);
        const QRect rightHalf(pageRect.width() / 2, 0, pageRect.width() / 2, pageRect.height());
        const int drawn = torvek_testing::countPixels(
            shot, rightHalf, [&](QColor px) { return torvek_testing::colourDistance(px, ground) > 20; });
        EXPECT_GT(drawn, rightHalf.width() * rightHalf.height() / 4);
    }
    // Back to the kinds and forward with another: the page is laid out for the new kind.
    WizardRun run;
    run.start(0, 1013, db.path);
    ASSERT_EQ(run.sheet->currentId(), CNaviExportSheet::kPageSelect);
    run.sheet->back();
    run.sheet->back();
    ASSERT_EQ(run.sheet->currentId(), CNaviExportSheet::kPageKind);
    run.start(1, 1013, db.path);
    ASSERT_EQ(run.sheet->currentId(), CNaviExportSheet::kPageSelect);
    QApplication::processEvents();
    QWidget* page = run.sheet->currentPage();
    const QRect routes(run.sheet->RouteList()->mapTo(page, QPoint(0, 0)), run.sheet->RouteList()->size());
    const QRect spots(run.sheet->SpotList()->mapTo(page, QPoint(0, 0)), run.sheet->SpotList()->size());
    EXPECT_TRUE(run.sheet->RouteList()->isVisible());
    EXPECT_TRUE(QRect(QPoint(0, 0), page->size()).contains(routes));
    EXPECT_GT(routes.left(), spots.right()) << "the route editor stands right of the spots";
    EXPECT_LT(spots.right(), page->width() / 2);
}

// The database page shows the card picture of the kind chosen on the first page, and changes with it.
TEST(NaviExportWizard, TheDatabasePageShowsThePictureOfTheKind) {
    const struct {
        int row;
        int bitmap;
        DatabasePagePicture picture;
    } cases[] = {
        {0, 606, DatabasePagePicture::Points},
        {1, 610, DatabasePagePicture::Routes},
        {2, 613, DatabasePagePicture::Tracks},
        {0, 606, DatabasePagePicture::Points},  // and back again
    };
    WizardRun run;
    for (const auto& c : cases) {
        run.sheet->KindList()->setCurrentRow(c.row);
        run.sheet->next();
        ASSERT_EQ(run.sheet->currentId(), CNaviExportSheet::kPageDatabase);
        QLabel* picture = run.sheet->DatabasePage()->Picture();
        EXPECT_TRUE(picture->isVisible());
        EXPECT_EQ(picture->property("bitmap").toInt(), c.bitmap);
        const QImage shown = picture->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        for (const DatabasePagePicture other :
             {DatabasePagePicture::Points, DatabasePagePicture::Routes, DatabasePagePicture::Tracks}) {
            const QImage drawn = DatabasePageImage(other, true).convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(drawn.isNull());
            EXPECT_EQ(shown == drawn, other == c.picture) << c.bitmap;
        }
        // The export's own picture, not the import's: its arrow points up, from the database to the
        // card (the import's left wing ends low at (55, 82), the export's high at (55, 78)).
        const QImage import = DatabasePageImage(c.picture).convertToFormat(QImage::Format_ARGB32);
        EXPECT_NE(shown, import) << "the import's picture";
        const auto green = [](const QImage& i, int x, int y) {
            const QColor c = i.pixelColor(x, y);
            return c.green() > c.red() + 40 && c.green() > c.blue() + 40;
        };
        EXPECT_TRUE(green(import, 55, 82));
        EXPECT_FALSE(green(import, 55, 78));
        EXPECT_TRUE(green(shown, 55, 78));
        EXPECT_FALSE(green(shown, 55, 82));
        run.sheet->back();
    }
}

TEST(NaviExportWizard, ARouteIsBuiltFromASpotAndTheMapAndWrittenToTheCard) {
    Messages messages;
    torvek_testing::BeepCounter beeps;
    const fs::path c = card();
    const auto db = torvek_testing::makeSpotDb((torvek_testing::dataRoot() / "spots.dbm").string());

    WizardRun run;
    run.drive = c.string() + "/";
    ASSERT_EQ(run.sheet->currentId(), CNaviExportSheet::kPageKind);
    EXPECT_FALSE(run.sheet->ModelButton(1012)->isHidden());
    run.sheet->KindList()->setCurrentRow(1);
    EXPECT_TRUE(run.sheet->ModelButton(1012)->isHidden());
    EXPECT_EQ(run.sheet->ModelButton(1011)->text().toStdString(), "ロードディスク Vol.1/2/3");
    EXPECT_TRUE(run.sheet->ModelButton(1013)->isChecked());
    run.start(1, 1011, db.path);
    ASSERT_EQ(run.sheet->currentId(), CNaviExportSheet::kPageSelect);
    EXPECT_EQ(run.sheet->Model().model(), 1);
    EXPECT_EQ(run.sheet->ListCaption()->text().toStdString(), "Torvekのスポット");
    ASSERT_EQ(run.sheet->SpotList()->topLevelItemCount(), static_cast<int>(db.spots.size()));

    // Nothing to act on yet: only a new route may be made.
    EXPECT_TRUE(run.sheet->Button(CNaviExportSheet::kIdNewRoute)->isEnabled());
    EXPECT_FALSE(run.sheet->Button(CNaviExportSheet::kIdFromMap)->isEnabled());
    run.sheet->next();
    EXPECT_EQ(messages.texts(), Texts{kNoRouteToExportText});

    // The route list's menu makes a route; DEL on the empty point list beeps.
    std::vector<ui::MenuItem> offered;
    ui::setMenuHook([&](const std::vector<ui::MenuItem>& items) {
        offered = items;
        return 0;
    });
    run.sheet->ShowMenu(CNaviExportSheet::kMenuRoutes);
    ui::setMenuHook({});
    ASSERT_EQ(offered.size(), 3u);
    ASSERT_EQ(run.sheet->RouteList()->count(), 1);
    EXPECT_EQ(run.sheet->RouteList()->item(0)->text().toStdString(), "ルート001");
    run.sheet->DeleteKey(run.sheet->PointList());
    EXPECT_EQ(beeps.count, 1);

    // A spot, then the map's centre.
    const std::string name = db.spots[2].name;
    const int row = run.spotRow(name);
    ASSERT_GE(row, 0);
    run.sheet->SpotList()->topLevelItem(row)->setSelected(true);
    EXPECT_TRUE(run.sheet->Button(CNaviExportSheet::kIdFromSpot)->isEnabled());
    run.sheet->Button(CNaviExportSheet::kIdFromSpot)->click();
    EXPECT_EQ(run.pointNames(), Texts{name});
    run.sheet->next();
    EXPECT_EQ(messages.texts().back(), kIncompleteRouteText);
    ASSERT_TRUE(run.sheet->Map());
    com::call(run.sheet->Map(), L::SetCenter, kTokyoX, kTokyoY);
    run.sheet->Button(CNaviExportSheet::kIdFromMap)->click();
    ASSERT_EQ(run.sheet->PointList()->count(), 2);
    EXPECT_FALSE(run.pointNames()[1].empty());
    const NaviRoute& route = run.sheet->Model().routes().at(0);
    EXPECT_EQ(route.complete, 1);
    EXPECT_EQ(route.points()[1].longitude, kTokyoX);
    EXPECT_EQ(route.points()[1].latitude, kTokyoY);
    // Choosing a route point centres the map on it.
    com::call(run.sheet->Map(), L::SetCenter, kTokyoX + 50000, kTokyoY + 50000);
    run.sheet->PointList()->setCurrentRow(1);
    int32_t x = 0, y = 0;
    com::call(run.sheet->Map(), L::GetCenter, com::Variant::byRef(com::VT_I4, &x), com::Variant::byRef(com::VT_I4, &y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(kTokyoX, kTokyoY));

    // The point menu on the first point: up is offered disabled, down moves it.
    run.sheet->PointList()->setCurrentRow(0);
    ui::setMenuHook([&](const std::vector<ui::MenuItem>& items) {
        offered = items;
        return 1;
    });
    run.sheet->ShowMenu(CNaviExportSheet::kMenuPoints);
    ui::setMenuHook({});
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_FALSE(offered[0].enabled);
    EXPECT_TRUE(offered[1].enabled);
    EXPECT_FALSE(offered[2].enabled);  // two points stay two
    EXPECT_EQ(run.pointNames()[1], name);
    EXPECT_EQ(run.sheet->PointList()->currentRow(), 1);

    // On screen: the complete route shows the green icon, the start point the blue one.
    QApplication::processEvents();
    const QImage routes = run.sheet->RouteList()->viewport()->grab().toImage();
    const QRect routeRect = run.sheet->RouteList()->visualItemRect(run.sheet->RouteList()->item(0));
    EXPECT_GT(countPixels(routes, QRect(routeRect.left(), routeRect.top(), 20, routeRect.height()), QColor(0, 160, 60)),
              20);
    const QImage points = run.sheet->PointList()->viewport()->grab().toImage();
    const QRect first = run.sheet->PointList()->visualItemRect(run.sheet->PointList()->item(0));
    EXPECT_GT(countPixels(points, QRect(first.left(), first.top(), 20, first.height()), QColor(0, 90, 220)), 10);
    EXPECT_EQ(countPixels(points, QRect(first.left(), first.top(), 20, first.height()), QColor(220, 30, 30)), 0);

    // The destination page: empty until a card drive is chosen.
    messages.clear();
    run.sheet->next();
    ASSERT_EQ(run.sheet->currentId(), CNaviExportSheet::kPageDestination);
    EXPECT_TRUE(run.sheet->currentPage()->isFinalPage());
    EXPECT_TRUE(run.sheet->PathEdit()->text().isEmpty());
    run.browseDrive();
    EXPECT_EQ(run.app.cardDrive, c.string());
    EXPECT_EQ(run.sheet->PathEdit()->text().toStdString(), (c / "route" / "TK000001.ROT").string());
    run.sheet->accept();
    EXPECT_EQ(run.sheet->result(), QDialog::Accepted);
    EXPECT_EQ(messages.texts(), Texts{kNaviExportDoneText});
    EXPECT_FALSE(run.dialog.Engine()->IsDBOpen());
    NaviRouteFile back;
    ASSERT_EQ(back.Read(c / "route" / "TK000001.ROT"), NaviRead::Ok);
    ASSERT_EQ(back.routes.size(), 1u);
    ASSERT_EQ(back.routes[0].points().size(), 2u);
    EXPECT_EQ(back.routes[0].points()[1].name, CNaviTextCode().ToDeviceText(name));
    EXPECT_EQ(back.routes[0].points()[0].longitude, kTokyoX);
    EXPECT_EQ(back.routes[0].points()[1].kind, kNaviGoal);
}

TEST(NaviExportWizard, TheTrackObjectIsWrittenAsATrackFile) {
    Messages messages;
    const fs::path c = card();
    const auto db = torvek_testing::makeSpotDb((torvek_testing::dataRoot() / "spots.dbm").string());
    WizardRun run;
    run.drive = c.string();
    run.start(2, 1013, db.path);
    ASSERT_EQ(run.sheet->currentId(), CNaviExportSheet::kPageSelect);
    EXPECT_EQ(run.sheet->ListCaption()->text().toStdString(), "Torvekの軌跡");
    EXPECT_FALSE(run.sheet->RouteList()->isVisible());
    // Only the object of the track kind is listed.
    QTreeWidget* list = run.sheet->SpotList();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), "図形4");
    run.sheet->next();
    EXPECT_EQ(messages.texts(), Texts{kNoTrackToExportText});
    list->topLevelItem(0)->setSelected(true);
    run.sheet->next();
    ASSERT_EQ(run.sheet->currentId(), CNaviExportSheet::kPageDestination);
    run.browseDrive();
    const fs::path file = c / "trace" / "TK000001.V01";
    EXPECT_EQ(run.sheet->PathEdit()->text().toStdString(), file.string());
    // The object's own points, as its spot object gives them.
    const auto points = TrackCoordinates(readObject(run.dialog.EngineControl(), db.figures[4].id).get());
    ASSERT_GE(points.size(), 2u);
    run.sheet->accept();
    EXPECT_EQ(messages.texts().back(), kNaviExportDoneText);
    NaviTrackFile back;
    ASSERT_EQ(back.Read(file), NaviRead::Ok);
    EXPECT_EQ(back.name, CNaviTextCode().ToDeviceText("図形4"));
    ASSERT_EQ(back.longitudes.size(), points.size());
    ASSERT_EQ(run.sheet->Model().trackFile().longitudes.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(run.sheet->Model().trackFile().longitudes[i], points[i].first);
        EXPECT_EQ(run.sheet->Model().trackFile().latitudes[i], points[i].second);
    }
}

}  // namespace

namespace {

// ---- points

struct PointSpot {
    std::string name, reading, phone;
    int pictureField = -1;  // the OLE-object field holding a picture, -1 for none
};

// A database made by the record library, its spots stored through the engine as the camera import
// stores them; the spots with a picture field get a JPEG of 800 × 600 in it.
std::string makePointDatabase(CDevSyncDlg& dialog, const std::vector<PointSpot>& spots) {
    const std::string path = makeDatabase("points.dbm");
    EXPECT_TRUE(dialog.OpenUserDatabase(path));
    const fs::path picture = torvek_testing::dataRoot() / "spot.jpg";
    writeJpeg(picture, 800, 600, QColor(40, 90, 200));
    std::unique_ptr<CameraSpotStore> store = MakeEngineSpotStore(dialog.EngineControl());
    const std::vector<SpotAttribute> attributes = store->Attributes();
    EXPECT_FALSE(attributes.empty());
    std::vector<recgrid::SpotObjInfoSpot> records(spots.size());
    for (std::size_t i = 0; i < spots.size(); ++i) {
        records[i].name = spots[i].name;
        records[i].reading = spots[i].reading;
        records[i].tel = spots[i].phone;
        records[i].attrib_id = attributes.empty() ? 0 : attributes[0].id;
        // Whole seconds apart, which the pictures' GPS tags keep exactly.
        records[i].longitude = kTokyoX + 2560 * static_cast<int32_t>(i);
        records[i].latitude = kTokyoY + 1280 * static_cast<int32_t>(i);
        if (spots[i].pictureField >= 0) {
            const auto field = static_cast<std::size_t>(spots[i].pictureField);
            EXPECT_EQ(LoadPictureField(picture.string(), records[i].ole_object[field]), kPictureDone);
        }
    }
    EXPECT_TRUE(store->CreateSpots(records));
    dialog.CloseUserDatabase();
    return path;
}

const std::vector<PointSpot> kPointSpots = {
    {"自宅", "ジタク", "0120-11-2222", 2},  // katakana reading: the home point once it is hiragana
    {"自宅", "じたく", "", -1},
    {"駅前", "エキマエ", "03-1234-5678-9", 0},
    {"公園", "こうえん", "", -1},
};

// Through pages 1 to 3 with model 3 and every spot chosen, onto the points page.
void toPointsPage(WizardRun& run, const std::string& database) {
    run.start(0, 1013, database);
    ASSERT_EQ(run.sheet->currentId(), CNaviExportSheet::kPageSelect);
    ASSERT_EQ(run.sheet->SpotList()->topLevelItemCount(), static_cast<int>(kPointSpots.size()));
    run.sheet->SpotList()->selectAll();
    run.sheet->next();
    ASSERT_EQ(run.sheet->currentId(), CNaviExportSheet::kPagePoints);
}

int pointRow(const WizardRun& run, const std::string& name) {
    QTreeWidget* table = run.sheet->PointTable();
    for (int r = 0; r < table->topLevelItemCount(); ++r)
        if (table->topLevelItem(r)->text(0).toStdString() == name) return r;
    return -1;
}

void selectRows(WizardRun& run, std::initializer_list<int> rows) {
    run.sheet->PointTable()->clearSelection();
    for (int r : rows) run.sheet->PointTable()->topLevelItem(r)->setSelected(true);
}

// The colour mark art is mostly drawn in: the commonest colour but the white of the ground and symbol.
QColor markColour(int mark) {
    const QImage art = NaviMarkImage(mark, 32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < art.height(); ++y)
        for (int x = 0; x < art.width(); ++x)
            if (const QRgb c = art.pixel(x, y) | 0xFF000000u; c != 0xFFFFFFFFu) ++counts[c];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? QColor() : QColor::fromRgb(most->first);
}

TEST(NaviExportWizard, PointsPassThePointsPageWithTheirMarksAndPictures) {
    Messages messages;
    torvek_testing::BeepCounter beeps;
    const fs::path c = card();
    WizardRun run;
    run.drive = c.string();
    const std::string database = makePointDatabase(run.dialog, kPointSpots);
    toPointsPage(run, database);
    ASSERT_FALSE(HasFatalFailure());
    QTreeWidget* table = run.sheet->PointTable();
    EXPECT_EQ(run.sheet->GroupEdit()->text().toStdString(), "Ｔｏｒｖｅｋ");
    ASSERT_EQ(table->columnCount(), 5);
    EXPECT_EQ(table->headerItem()->text(1).toStdString(), "ふりがな");
    EXPECT_EQ(table->headerItem()->text(4).toStdString(), "立体マーク");
    ASSERT_EQ(table->topLevelItemCount(), 4);

    // One home point, whichever of the two came first; the other lost its reading.
    int home = -1, other = -1;
    for (int r = 0; r < 4; ++r)
        if (table->topLevelItem(r)->text(0).toStdString() == "自宅")
            (run.sheet->Model().pointFile().marks[static_cast<std::size_t>(r)] == 1 ? home : other) = r;
    ASSERT_GE(home, 0);
    ASSERT_GE(other, 0);
    // The pictured 自宅 is told by its phone: either may be the home point, as the list orders them.
    const int pictured = table->topLevelItem(home)->text(2).toStdString() == "0120-11-2222" ? home : other;
    EXPECT_EQ(table->topLevelItem(home)->text(1).toStdString(), "じたく");
    EXPECT_EQ(table->topLevelItem(other)->text(1).toStdString(), "");
    EXPECT_EQ(run.sheet->Model().pointFile().marks[static_cast<std::size_t>(other)], 0);
    const int station = pointRow(run, "駅前");
    const int park = pointRow(run, "公園");
    ASSERT_GE(station, 0);
    ASSERT_GE(park, 0);
    EXPECT_EQ(table->topLevelItem(station)->text(1).toStdString(), "えきまえ");
    EXPECT_EQ(table->topLevelItem(station)->text(2).toStdString(), "03-1234-56789");
    EXPECT_EQ(table->topLevelItem(station)->text(3).toStdString(), "効果音無し");
    EXPECT_EQ(table->topLevelItem(station)->text(4).toStdString(), "登録なし");

    // The menu: nothing selected offers nothing; two points may change marks but not open the dialog.
    std::vector<ui::MenuItem> offered;
    table->clearSelection();
    ui::setMenuHook([&](const std::vector<ui::MenuItem>& items) {
        offered = items;
        return -1;
    });
    run.sheet->ShowPointMenu();
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[0].text, "地点の情報...");
    EXPECT_FALSE(offered[0].enabled || offered[1].enabled || offered[2].enabled);
    const int chosenMark = 14;
    ui::setDialogHook([&](QDialog& d) {
        if (auto* marks = dynamic_cast<CNaviMarkDlg*>(&d)) marks->List()->setCurrentRow(chosenMark);
        if (auto* marks3d = dynamic_cast<CNavi3dMarkDlg*>(&d)) marks3d->List()->setCurrentRow(5);
        return int(QDialog::Accepted);
    });
    selectRows(run, {home, station, park});
    ui::setMenuHook([&](const std::vector<ui::MenuItem>& items) {
        offered = items;
        return 1;
    });
    run.sheet->ShowPointMenu();
    EXPECT_FALSE(offered[0].enabled);
    EXPECT_TRUE(offered[1].enabled && offered[2].enabled);
    // The home point keeps its mark.
    const auto& marks = run.sheet->Model().pointFile().marks;
    EXPECT_EQ(marks[static_cast<std::size_t>(home)], 1);
    EXPECT_EQ(marks[static_cast<std::size_t>(station)], chosenMark);
    EXPECT_EQ(marks[static_cast<std::size_t>(park)], chosenMark);
    // Choosing one point centres the page's map on it.
    ASSERT_TRUE(run.sheet->PointMap());
    selectRows(run, {station});
    int32_t x = 0, y = 0;
    com::call(run.sheet->PointMap(), L::GetCenter, com::Variant::byRef(com::VT_I4, &x),
              com::Variant::byRef(com::VT_I4, &y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(kTokyoX + 2560 * 2, kTokyoY + 1280 * 2));
    run.sheet->RunPointCommand(CNaviExportSheet::kCmdMark3d);
    EXPECT_EQ(table->topLevelItem(station)->text(4).toStdString(), "ドーム");

    // A double click opens the point dialog on the park: it becomes avoid point 1.
    std::string opened;
    ui::setDialogHook([&](QDialog& d) {
        auto* point = dynamic_cast<CNaviPointDlg*>(&d);
        if (!point) return int(QDialog::Rejected);
        opened = point->NameEdit()->text().toStdString();
        EXPECT_TRUE(point->HomeBox()->isChecked());  // another point is the home point
        EXPECT_FALSE(point->HomeBox()->isEnabled());
        point->AvoidBox()->click();
        point->accept();
        return point->result();
    });
    QApplication::processEvents();
    const QRect parkRect = table->visualItemRect(table->topLevelItem(park));
    // As a mouse gives it: the press that chooses the row, then the double click on it.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, parkRect.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, parkRect.center());
    EXPECT_EQ(opened, "公園");
    EXPECT_EQ(table->topLevelItem(park)->text(0).toStdString(), "回避地1");
    EXPECT_EQ(run.sheet->Model().AvoidNumbersTaken(), std::vector<int>{1});
    ui::setDialogHook({});
    ui::setMenuHook({});

    // On screen: the house beside the home point, the chosen mark beside the station, the first
    // avoid point's cross beside the park.
    QApplication::processEvents();
    const QImage shot = table->viewport()->grab().toImage();
    auto iconArea = [&](int row) {
        const QRect r = table->visualItemRect(table->topLevelItem(row));
        return QRect(r.left(), r.top(), 20, r.height());
    };
    EXPECT_GT(countPixels(shot, iconArea(home), QColor(0, 120, 60)), 20);
    EXPECT_EQ(countPixels(shot, iconArea(station), QColor(0, 120, 60)), 0);
    EXPECT_GT(countPixels(shot, iconArea(station), markColour(chosenMark)), 20);
    EXPECT_EQ(countPixels(shot, iconArea(other), markColour(chosenMark)), 0);
    EXPECT_GT(countPixels(shot, iconArea(park), QColor(255, 0, 0)), 5);

    // An empty group name is refused; no card drive is known yet, so no picture is written.
    run.sheet->GroupEdit()->clear();
    messages.clear();
    run.sheet->next();
    EXPECT_EQ(messages.texts(), Texts{kNoGroupNameText});
    ASSERT_EQ(run.sheet->currentId(), CNaviExportSheet::kPagePoints);
    run.sheet->GroupEdit()->setText(QString::fromUtf8("週末"));
    run.sheet->next();
    ASSERT_EQ(run.sheet->currentId(), CNaviExportSheet::kPageDestination);
    EXPECT_TRUE(run.sheet->Model().picturesWritten().empty());
    // The drive chosen here gets the two pictures, in selection order.
    run.browseDrive();
    const fs::path pointFile = c / "point" / "TK000001.V01";
    EXPECT_EQ(run.sheet->PathEdit()->text().toStdString(), pointFile.string());
    const fs::path pictures = c / "NAVI_IMG" / "SRAM_IMG";
    ASSERT_EQ(run.sheet->Model().picturesWritten().size(), 2u);
    EXPECT_TRUE(fs::exists(pictures / "TK000001.jpg"));
    EXPECT_TRUE(fs::exists(pictures / "TK000002.jpg"));

    // Back takes them off the card, Next puts them there again.
    run.sheet->back();
    EXPECT_FALSE(fs::exists(pictures / "TK000001.jpg"));
    EXPECT_FALSE(fs::exists(pictures / "TK000002.jpg"));
    ASSERT_EQ(run.sheet->currentId(), CNaviExportSheet::kPagePoints);
    EXPECT_EQ(table->topLevelItem(park)->text(0).toStdString(), "回避地1");  // kept, not rebuilt
    run.sheet->next();
    ASSERT_EQ(run.sheet->currentId(), CNaviExportSheet::kPageDestination);
    ASSERT_EQ(run.sheet->Model().picturesWritten().size(), 2u);

    messages.clear();
    run.sheet->accept();
    EXPECT_EQ(run.sheet->result(), QDialog::Accepted);
    EXPECT_EQ(messages.texts(), Texts{kNaviExportDoneText});
    EXPECT_FALSE(run.dialog.Engine()->IsDBOpen());

    NaviPointFile back;
    int model = 0;
    ASSERT_EQ(back.Read(pointFile, model), NaviRead::Ok);
    EXPECT_EQ(model, 3);
    EXPECT_EQ(back.groupName, "週末");
    ASSERT_EQ(back.size(), 4u);
    const auto at = [](int row) { return static_cast<std::size_t>(row); };
    EXPECT_EQ(back.readings[at(home)], "じたく");
    EXPECT_EQ(back.readings[at(other)], "");
    EXPECT_EQ(back.readings[at(station)], "えきまえ");
    EXPECT_EQ(back.phones[at(station)], "03-1234-56789");
    EXPECT_EQ(back.marks[at(home)], 1);
    EXPECT_EQ(back.marks[at(station)], chosenMark);
    EXPECT_EQ(back.marks3d[at(station)], 5);
    EXPECT_EQ(back.marks[at(park)], 49);
    EXPECT_EQ(back.names[at(park)], "回避地1");
    // The pictured points: the first 自宅 (from its third field) and the station, each with its
    // companion and its spot's position in the picture.
    const std::pair<int, int32_t> withPictures[] = {{pictured, 0}, {station, 2}};
    for (const auto& [row, index] : withPictures) {
        ASSERT_FALSE(back.pictures[at(row)].empty()) << row;
        const fs::path jpeg = pictures / fs::path(back.pictures[at(row)]).filename();
        EXPECT_TRUE(fs::exists(fs::path(jpeg).replace_extension(".CTL"))) << jpeg;
        int32_t x = 0, y = 0;
        ASSERT_TRUE(ReadExifPosition(jpeg.string(), x, y)) << jpeg;
        EXPECT_EQ(x, kTokyoX + 2560 * index);
        EXPECT_EQ(y, kTokyoY + 1280 * index);
        // Within 640 × 480 and whole: never cut to the frame.
        QImage written(QString::fromStdString(jpeg.string()));
        EXPECT_LE(written.width(), 640);
        EXPECT_LE(written.height(), 480);
        EXPECT_EQ(written.width() * 3, written.height() * 4);
    }
    EXPECT_TRUE(back.pictures[at(pictured == home ? other : home)].empty());
    EXPECT_TRUE(back.pictures[at(park)].empty());
    EXPECT_EQ(beeps.count, 0);
}

TEST(NaviExportWizard, AFailedWriteKeepsTheDestinationPageAndCancelLeavesNoPicture) {
    Messages messages;
    const fs::path c = card();
    WizardRun run;
    run.app.cardDrive = c.string();
    const std::string database = makePointDatabase(run.dialog, kPointSpots);
    toPointsPage(run, database);
    ASSERT_FALSE(HasFatalFailure());
    run.sheet->next();
    ASSERT_EQ(run.sheet->currentId(), CNaviExportSheet::kPageDestination);
    // The card drive was known: the pictures went there with Next.
    const fs::path pictures = c / "NAVI_IMG" / "SRAM_IMG";
    ASSERT_EQ(run.sheet->Model().picturesWritten().size(), 2u);
    EXPECT_TRUE(fs::exists(pictures / "TK000002.jpg"));
    // A destination that cannot be written: the failure is said and the wizard stays on its page.
    std::ofstream(c / "blocked") << "file";
    run.sheet->PathEdit()->setText(QString::fromStdString((c / "blocked" / "TK000001.V01").string()));
    run.sheet->accept();
    EXPECT_EQ(messages.texts(), Texts{std::string(kNaviWriteFailedText) + "\n" +
                                      (c / "blocked" / "TK000001.V01").string() + "\n途中がフォルダではありません。"});
    EXPECT_EQ(run.sheet->currentId(), CNaviExportSheet::kPageDestination);
    EXPECT_TRUE(run.sheet->isVisible());
    EXPECT_TRUE(run.dialog.Engine()->IsDBOpen());
    messages.clear();
    run.sheet->reject();
    EXPECT_TRUE(fs::is_empty(pictures));
    EXPECT_TRUE(fs::is_empty(c / "point"));
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
