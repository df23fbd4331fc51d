// The navigation export wizard offscreen over the main dialog's engine control and a spot database
// made by the test fixture: one run for a route and one for a track, page by page as the user goes,
// with the route lists checked on screen and the written files read back by the codec.
#include "devsync/app/navi_export_wizard.h"
#include "devsync/app/devsync_settings.h"
#include "devsync/app/main_dialog.h"
#include "devsync/app/tests/navi_import_test_support.h"

#include "chartview/chartview_ids.h"
#include "devsync/exchange/navi_text_code.h"
#include "platform/ui/runners.h"
#include "testing/spotdb/spot_db.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace {

using namespace devsync;
using namespace navi_import_testing;
using Texts = std::vector<std::string>;
namespace L = chartview::lumvix;

constexpr int32_t kTokyoX = 128'000'000;
constexpr int32_t kTokyoY = 32'400'000;

struct WizardRun {
    CDevSyncApp app;
    CDevSyncDlg dialog{app};
    std::unique_ptr<CNaviExportSheet> sheet;
    std::string drive;

    WizardRun() {
        EXPECT_TRUE(dialog.Initialize());
        sheet = std::make_unique<CNaviExportSheet>(app, *dialog.Engine(), dialog.EngineControl(), &dialog);
        sheet->SetDriveChooser([this](QWidget*, const std::string&) { return std::optional<std::string>(drive); });
        sheet->resize(900, 600);
        sheet->show();
        sheet->restart();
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
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                     std::abs(c.blue() - colour.blue()) <
                 40;
        }
    return n;
}

TEST(NaviExportWizard, ARouteIsBuiltFromASpotAndTheMapAndWrittenToTheCard) {
    Messages messages;
    int beeps = 0;
    ui::setBeepHook([&](ui::Icon) { ++beeps; });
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
    EXPECT_EQ(beeps, 1);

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
    messages.shown.clear();
    run.sheet->next();
    ASSERT_EQ(run.sheet->currentId(), CNaviExportSheet::kPageDestination);
    EXPECT_TRUE(run.sheet->currentPage()->isFinalPage());
    EXPECT_TRUE(run.sheet->PathEdit()->text().isEmpty());
    run.sheet->OnBrowseDrive();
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
    ui::setBeepHook({});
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
    run.sheet->OnBrowseDrive();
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
