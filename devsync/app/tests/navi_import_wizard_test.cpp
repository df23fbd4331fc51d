// The navigation import wizard offscreen over the main dialog's engine control: one run for each
// kind, page by page as the user goes, with the list and the confirmation map checked on screen and
// the stored records read back through the engine.
#include "devsync/app/navi_import_wizard.h"
#include "devsync/app/devsync_settings.h"
#include "devsync/app/main_dialog.h"
#include "devsync/app/navi_mark_icons.h"
#include "devsync/app/picture_date_folder.h"
#include "devsync/app/tests/navi_import_test_support.h"

#include "appservices/appservices_interfaces.h"
#include "chartview/chartview_ids.h"
#include "platform/framework/clock.h"
#include "platform/ui/runners.h"
#include "testing/pixel_count.h"
#include "testing/scoped_env.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QThread>
#include <QTreeWidget>

namespace {

using namespace devsync;
using namespace navi_import_testing;
namespace L = chartview::lumvix;

// The sheet over the main dialog; its file dialog answers `file`.
struct WizardRun : SheetOverDialog<CNaviImportSheet> {
    // Requests are kept in call order, so a test can check the folder, filter and suffix the sheet
    // asked for.
    std::vector<ui::FileChooserRequest> asked;
    // The hook reads this at the moment of the call, so it must be set before OnBrowse.
    std::string file;

    // The hook captures `this`, so the object has to stay at one address while the hook is
    // installed.
    WizardRun() {
        ui::setFileChooserHook([this](const ui::FileChooserRequest& r) {
            asked.push_back(r);
            return std::vector<std::string>{file};
        });
        // Nothing needs preparing, because the file chooser is answered by the hook. The sheet is
        // really shown, at a fixed size, which the pixel checks rely on.
        open(820, 520, [](CNaviImportSheet&) {});
    }
    // The hook holds a pointer to this object, so it is removed before the members and the sheet
    // go away.
    ~WizardRun() { ui::setFileChooserHook({}); }
    // Page 1: the kind and the file through 参照..., then Next.
    void chooseFile(int kindRow, const fs::path& path) {
        // Row 0 is points, 1 routes, 2 a track. The kind comes before OnBrowse because the file
        // request depends on it: the suffix is PNT for points and ROT for routes. Nothing is
        // asserted here, so callers check which page they reached.
        sheet->KindList()->setCurrentRow(kindRow);
        file = path.string();
        sheet->OnBrowse();
        sheet->next();
    }
    void selectRows(std::initializer_list<int> rows) {
        QTreeWidget* list = sheet->ItemList();
        // Clearing first makes the given rows the whole selection instead of adding to an earlier
        // one. Each row must exist, since topLevelItem gives null outside the list.
        list->clearSelection();
        for (int r : rows) list->topLevelItem(r)->setSelected(true);
    }
    void openDatabase(const std::string& path) {
        // This only fills in the path. The database is opened by the page's own check, which runs
        // on next() or accept().
        sheet->DatabasePage()->PathEdit()->setText(QString::fromStdString(path));
    }
    Texts headers() const {
        Texts out;
        QTreeWidget* list = sheet->ItemList();
        for (int c = 0; c < list->columnCount(); ++c) out.push_back(list->headerItem()->text(c).toStdString());
        return out;
    }
    std::pair<int32_t, int32_t> mapCentre() const {
        // The map writes into these two locals through by-reference variants, so they must be
        // 32-bit integers to match VT_I4. They stay 0 if the call writes nothing.
        int32_t x = 0, y = 0;
        com::call(sheet->Map(), L::GetCenter, com::Variant::byRef(com::VT_I4, &x), com::Variant::byRef(com::VT_I4, &y));
        return {x, y};
    }
};

// Each channel may differ by up to 24 inclusive, so slightly blended edge pixels still count. For
// the routes' orange (255, 128, 0) that accepts red from 231, green from 104 to 152 and blue up to
// 24.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 &&
           std::abs(a.blue() - b.blue()) <= 24;
}

int countPixels(const QImage& image, const QRect& area, QColor colour) {
    return torvek_testing::countPixels(image, area, [&](QColor c) { return near(c, colour); });
}

// Asks the registered folder object for the path instead of assembling one. A failed call is
// reported, but the function still returns whatever the string holds.
std::string picturesFolder() {
    auto folders = com::createInstance<appservices::ITorvekFolder>("qRC.Torvek.TorvekFolderObject.5");
    com::Bstr folder;
    EXPECT_EQ(folders->get_PicturesFolder(folder.put()), com::S_OK);
    return folder.str();
}

TEST(NaviMarkIcons, EachOfTheFiftyFourMarksHasAPictureOfItsOwn) {
    std::vector<QImage> marks;
    for (int mark = 0; mark < kNaviMarkCount; ++mark) {
        // The size is asserted before the comparison because images of different sizes are never
        // equal, which would let the difference check pass for the wrong reason. Comparing each
        // mark with those before it covers every pair once, 1431 pairs for 54 marks.
        marks.push_back(NaviMarkImage(mark, 12));
        ASSERT_EQ(marks.back().size(), QSize(12, 12));
        for (int other = 0; other < mark; ++other) EXPECT_NE(marks[other], marks.back()) << other << " " << mark;
    }
    // Numbers just past either end, 54 and -1, fall back to the picture of mark 0.
    EXPECT_EQ(NaviMarkImage(54, 12), marks[0]);
    EXPECT_EQ(NaviMarkImage(-1, 12), marks[0]);
    EXPECT_EQ(NaviMarkImage(7, 32).size(), QSize(32, 32));
    EXPECT_NE(NaviPictureFlagImage(true, 12), NaviPictureFlagImage(false, 12));
}

TEST(NaviImportWizard, PointsOfAContainerGoIntoTheChosenAttribute) {
    // The picture folder is named after the current day, so both zone and clock are fixed. 09:00
    // UTC on 14 February is still 23:00 on the 13th in a zone ten hours behind, which would give
    // another folder name for a local date.
    torvek_testing::ScopedEnv zone("TZ", "UTC");
    framework::TestClock clock(framework::timeFromUtc({.year = 2026, .month = 2, .day = 14, .hour = 9}));
    Messages messages;
    const fs::path c = card();
    // The picture has to be on the card before the import, which copies it.
    writeJpeg(c / "NAVI_IMG/SRAM_IMG/TK000001.jpg", 32, 24, QColor(200, 30, 30));
    NaviPointFile file;
    file.groupName = "週末";
    // After the name, reading and phone come the mark, the 3D mark, the sound, the position and
    // the picture. The values 30, 0 and 2 of the second point return in its tooltip below, and it
    // leaves the picture out, so it must end up without a link.
    file.add("駅前", "えきまえ", "03-1111-2222", 12, 0, kNaviNoSound, kTokyoX, kTokyoY,
             (c / "NAVI_IMG/SRAM_IMG/TK000001.jpg").string());
    file.add("公園", "こうえん", "", 30, 0, 2, kTokyoX + 5000, kTokyoY + 3000);
    // In these tests the first argument is 3 for the .V01 files and 1 for the .ROT and .TRC files.
    // Write returns 1 when the file was written.
    ASSERT_EQ(file.Write(3, c / "point/TK000001.V01"), 1);
    const std::string database = makeDatabase();

    // Declared after the clock and the message recorder, so the sheet and dialog are destroyed
    // while both still exist.
    WizardRun run;
    EXPECT_EQ(run.sheet->currentId(), CNaviImportSheet::kPageKind);
    EXPECT_EQ(run.sheet->KindList()->count(), 3);
    EXPECT_EQ(run.sheet->KindList()->currentRow(), 0);
    run.chooseFile(0, c / "point/TK000001.V01");
    ASSERT_EQ(run.asked.size(), 1u);
    EXPECT_EQ(run.asked[0].folder, "");  // no card drive known yet
    EXPECT_EQ(run.asked[0].filter, "地点情報ファイル(*.pnt *.v01)");
    EXPECT_EQ(run.asked[0].defaultSuffix, "PNT");
    // The card is learned from the chosen file: it is the folder above `point`.
    EXPECT_EQ(run.app.cardDrive, c.string());

    ASSERT_EQ(run.sheet->currentId(), CNaviImportSheet::kPageList);
    EXPECT_EQ(run.sheet->GroupLabel()->text().toStdString(), "グループ名：週末");
    EXPECT_EQ(run.sheet->ListTitle()->text().toStdString(), "登録地点一覧");
    EXPECT_EQ(run.headers(), (Texts{"名称", "名称ヨミ", "電話番号", "画像"}));
    QTreeWidget* list = run.sheet->ItemList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "えきまえ");
    EXPECT_EQ(list->topLevelItem(1)->toolTip(0).toStdString(), "マーク 30 / 立体マーク 0 / 効果音 鐘の音");

    // On screen: each row shows its mark's own colour and the picture column tells which has one.
    QApplication::processEvents();
    // Pending layout and paint events must run before the grab. The item rectangles are in
    // viewport coordinates, which equal image pixels at a device pixel ratio of 1.
    const QImage shot = list->viewport()->grab().toImage();
    for (int row = 0; row < 2; ++row) {
        const QRect rect = list->visualItemRect(list->topLevelItem(row));
        // The centre pixel of the 12 by 12 picture serves as the mark's colour, searched for in
        // the first 24 pixels of the row where the icon sits.
        const QColor mark = NaviMarkImage(file.marks[static_cast<std::size_t>(row)], 12).pixelColor(6, 6);
        EXPECT_GT(countPixels(shot, QRect(rect.left(), rect.top(), 24, rect.height()), mark), 10) << row;
        // sectionPosition does not take horizontal scrolling into account, so this rectangle
        // covers the picture cell only while the list is unscrolled.
        const QRect pictureCell(list->header()->sectionPosition(3), rect.top(), list->header()->sectionSize(3),
                                rect.height());
        // This blue appears in the cell only when the point has a picture, so row 0 must show it
        // and row 1 must have none.
        const int sky = countPixels(shot, pictureCell, QColor(90, 160, 230));
        if (row == 0) {
            EXPECT_GT(sky, 4);
        } else {
            EXPECT_EQ(sky, 0);
        }
    }
    // Choosing a point centres the map on it.
    ASSERT_TRUE(run.sheet->Map());
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_EQ(run.mapCentre(), (std::pair{kTokyoX + 5000, kTokyoY + 3000}));

    // Nothing chosen: refused, the page stays.
    list->clearSelection();
    // Making a row current can also select it, which is why the selection was cleared just before
    // this step.
    run.sheet->next();
    EXPECT_EQ(run.sheet->currentId(), CNaviImportSheet::kPageList);
    EXPECT_EQ(messages.texts(), Texts{"読み込む地点が選択されていません"});
    run.selectRows({0, 1});
    run.sheet->next();
    ASSERT_EQ(run.sheet->currentId(), CNaviImportSheet::kPageDatabase);
    // Points still need an attribute, so another page follows. For routes the database page is the
    // last one.
    EXPECT_FALSE(run.sheet->currentPage()->isFinalPage());
    run.openDatabase(database);
    run.sheet->next();
    ASSERT_EQ(run.sheet->currentId(), CNaviImportSheet::kPageAttribute);
    // The caption shows the database's file name without its extension: user.dbm becomes user.
    EXPECT_EQ(run.sheet->AttributeCaption()->text().toStdString(), "読み込み先の種別 - user");
    QTreeWidget* tree = run.sheet->AttributeTree();
    // Read through the engine control the wizard has just opened the database in, so the list can
    // be compared with the tree.
    const std::vector<NaviImportAttribute> attributes = ReadAttributes(run.dialog.EngineControl());
    ASSERT_EQ(tree->topLevelItemCount(), static_cast<int>(attributes.size()));
    ASSERT_GE(attributes.size(), 1u);
    // The first attribute is preselected. The test accepts without touching the tree, so both
    // points must be stored under attributes[0].
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    EXPECT_EQ(tree->topLevelItem(0)->text(0).toStdString(), attributes[0].name);
    EXPECT_TRUE(run.sheet->currentPage()->isFinalPage());

    // The refusal recorded earlier would otherwise still be in the list compared after accept().
    messages.clear();
    run.sheet->accept();
    EXPECT_EQ(run.sheet->result(), QDialog::Accepted);
    ASSERT_EQ(messages.texts(), Texts{"インポートが完了しました"});
    EXPECT_EQ(messages.shown[0].icon, ui::Icon::Information);
    // Finishing closes the database and empties the file path, while the model keeps its stored
    // spots for the read-back below.
    EXPECT_FALSE(run.dialog.Engine()->IsDBOpen());
    EXPECT_TRUE(run.sheet->PathEdit()->text().isEmpty());
    EXPECT_TRUE(run.sheet->Model().filePath().empty());

    // Read back: both spots in the first attribute, the picture copied into today's folder and linked.
    const fs::path copy = fs::path(picturesFolder()) / "20260214" / "TK000001.jpg";
    EXPECT_TRUE(fs::is_regular_file(copy));
    com::IDispatch* engine = run.dialog.EngineControl();
    // accept() closed the database, so it is opened again here. OpenDB returns 0 on success.
    ASSERT_EQ(com::call(engine, recgrid::engine::OpenDB, database).toInt32(), 0);
    const auto& stored = run.sheet->Model().stored();
    ASSERT_EQ(stored.size(), 2u);
    // Only the id is taken from the kept spot object. The fields are read again through the
    // engine, so the checks see what reached the database.
    const recgrid::SpotObjInfoSpot first = readSpot(engine, recordOf(stored[0].get()).id);
    const recgrid::SpotObjInfoSpot second = readSpot(engine, recordOf(stored[1].get()).id);
    EXPECT_EQ(first.name, "駅前");
    EXPECT_EQ(first.tel, "03-1111-2222");
    EXPECT_EQ(first.attrib_id, attributes[0].id);
    // The link must name the copy in the pictures folder, not the file on the card.
    EXPECT_EQ(linksOf(first.hyper_text), Texts{copy.string()});
    EXPECT_EQ(second.name, "公園");
    EXPECT_EQ(second.longitude, kTokyoX + 5000);
    EXPECT_TRUE(linksOf(second.hyper_text).empty());
    com::call(engine, recgrid::engine::CloseDB);
}

TEST(NaviImportWizard, RoutesAreDrawnOnTheMapAndBackEmptiesTheList) {
    Messages messages;
    const fs::path c = card();
    NaviRouteFile file;
    // Route i starts at (kTokyoX + 3000i, kTokyoY - 2000i), so each has its own first point and
    // the map centre tells which one was chosen.
    for (int i = 0; i < 4; ++i) {
        file.routes.push_back(
            route("道" + std::to_string(i),
                  {{kTokyoX + i * 3000, kTokyoY - i * 2000}, {kTokyoX + i * 3000 + 9000, kTokyoY - i * 2000 + 6000}}));
    }
    ASSERT_EQ(file.Write(1, c / "route/TK000001.ROT"), 1);
    const std::string database = makeDatabase();

    WizardRun run;
    // With the card already known, the file request must start in its `route` folder instead of an
    // empty one.
    run.app.cardDrive = c.string();
    run.chooseFile(1, c / "route/TK000001.ROT");
    ASSERT_EQ(run.asked.size(), 1u);
    EXPECT_EQ(run.asked[0].folder, (c / "route").string());
    EXPECT_EQ(run.asked[0].defaultSuffix, "ROT");
    ASSERT_EQ(run.sheet->currentId(), CNaviImportSheet::kPageList);
    // The sheet itself is shown, so this tells that the label was hidden for routes.
    EXPECT_FALSE(run.sheet->GroupLabel()->isVisible());
    EXPECT_EQ(run.sheet->ListTitle()->text().toStdString(), "ルート一覧");
    EXPECT_EQ(run.headers(), Texts{"名称"});
    ASSERT_EQ(run.sheet->ItemList()->topLevelItemCount(), 4);
    ASSERT_TRUE(run.sheet->Map());
    // Each route is one object on the map, whatever its number of points.
    EXPECT_EQ(com::call(run.sheet->Map(), L::GetSpotObjectCount).toInt32(), 4);

    // Choosing a route centres the map on its first point, where its line is drawn.
    run.sheet->ItemList()->setCurrentItem(run.sheet->ItemList()->topLevelItem(2));
    // Route 2 starts at 2 * 3000 = 6000 east and 2 * 2000 = 4000 south of the base position.
    EXPECT_EQ(run.mapCentre(), (std::pair{kTokyoX + 6000, kTokyoY - 4000}));
    QWidget* map = run.sheet->MapWidget();
    ASSERT_TRUE(map);
    // The control draws on its own thread: wait for a pass that shows the routes.
    QImage shot;
    QElapsedTimer waited;
    waited.start();
    // At least one grab is made, then one about every 20 ms until more than 20 orange pixels show
    // or ten seconds have passed. Events are processed each time so that the window can repaint.
    do {
        QApplication::processEvents();
        QThread::msleep(20);
        shot = map->grab().toImage();
    } while (countPixels(shot, shot.rect(), QColor(255, 128, 0)) <= 20 && waited.elapsed() < 10000);
    // The loop also ends on a timeout, so the count is checked again to tell the two cases apart.
    EXPECT_GT(countPixels(shot, shot.rect(), QColor(255, 128, 0)), 20) << "the routes' colour on the map";

    // Back empties the list and its columns; forward again reads the file anew.
    run.sheet->back();
    EXPECT_EQ(run.sheet->currentId(), CNaviImportSheet::kPageKind);
    EXPECT_EQ(run.sheet->ItemList()->topLevelItemCount(), 0);
    EXPECT_EQ(run.sheet->ItemList()->columnCount(), 0);
    EXPECT_EQ(run.sheet->Model().RowCount(), 0u);
    EXPECT_EQ(com::call(run.sheet->Map(), L::GetSpotObjectCount).toInt32(), 0);
    // No browsing this time: the file chosen on the first page is still set, and going forward
    // reads it again.
    run.sheet->next();
    ASSERT_EQ(run.sheet->ItemList()->topLevelItemCount(), 4);

    // The rebuilt list has nothing selected, so this step is refused with the wording for routes.
    run.sheet->next();
    EXPECT_EQ(messages.texts(), Texts{"読み込むルートが選択されていません"});
    run.selectRows({1, 2});
    run.sheet->next();
    ASSERT_EQ(run.sheet->currentId(), CNaviImportSheet::kPageDatabase);
    EXPECT_TRUE(run.sheet->currentPage()->isFinalPage());
    run.openDatabase(database);
    messages.clear();
    run.sheet->accept();
    ASSERT_EQ(messages.texts(), Texts{"インポートが完了しました"});
    EXPECT_FALSE(run.dialog.Engine()->IsDBOpen());

    com::IDispatch* engine = run.dialog.EngineControl();
    ASSERT_EQ(com::call(engine, recgrid::engine::OpenDB, database).toInt32(), 0);
    Texts names;
    // The stored spots follow the order of the list. Rows 1 and 2 were selected, so routes 0 and 3
    // must be missing.
    for (const auto& spot : run.sheet->Model().stored()) {
        const com::Ptr<com::IDispatch> object = readObject(engine, recordOf(spot.get()).id);
        ASSERT_TRUE(object);
        names.push_back(com::getProperty(object.get(), chartview::spot::Label).toString());
    }
    EXPECT_EQ(names, (Texts{"道1", "道2"}));
    com::call(engine, recgrid::engine::CloseDB);
}

TEST(NaviImportWizard, AOnePointTrackIsRefusedAndALongerOneIsStored) {
    Messages messages;
    const fs::path c = card();
    NaviTrackFile one;
    one.name = "点";
    one.longitudes = {kTokyoX};
    one.latitudes = {kTokyoY};
    ASSERT_EQ(one.Write(1, c / "trace/TK000001.TRC"), 1);
    NaviTrackFile three;
    three.name = "線";
    three.longitudes = {kTokyoX, kTokyoX + 800, kTokyoX + 1600};
    three.latitudes = {kTokyoY, kTokyoY + 800, kTokyoY};
    ASSERT_EQ(three.Write(3, c / "trace/TK000002.V01"), 1);
    const std::string database = makeDatabase();

    WizardRun run;
    run.chooseFile(2, c / "trace/TK000001.TRC");
    // A track of one point can still be opened and listed. It is refused only when leaving the
    // list.
    ASSERT_EQ(run.sheet->currentId(), CNaviImportSheet::kPageList);
    EXPECT_EQ(run.sheet->ListTitle()->text().toStdString(), "ポイント一覧");
    ASSERT_EQ(run.sheet->ItemList()->topLevelItemCount(), 1);
    EXPECT_EQ(run.sheet->ItemList()->topLevelItem(0)->text(0).toStdString(), TrackPointText(kTokyoX, kTokyoY));
    // No row is selected here, yet the message is about the number of points: a track is taken
    // whole, not point by point.
    run.sheet->next();
    EXPECT_EQ(run.sheet->currentId(), CNaviImportSheet::kPageList);
    EXPECT_EQ(messages.texts(), Texts{"軌跡は２点以上でないと作成出来ません"});

    // The kind and the file are chosen on the first page, so the wizard has to go back before
    // another file can be picked.
    run.sheet->back();
    run.chooseFile(2, c / "trace/TK000002.V01");
    ASSERT_EQ(run.sheet->ItemList()->topLevelItemCount(), 3);
    // The list has three rows but the map one object, since the points form a single line.
    EXPECT_EQ(com::call(run.sheet->Map(), L::GetSpotObjectCount).toInt32(), 1);
    run.sheet->ItemList()->setCurrentItem(run.sheet->ItemList()->topLevelItem(1));
    EXPECT_EQ(run.mapCentre(), (std::pair{kTokyoX + 800, kTokyoY + 800}));
    run.sheet->next();
    ASSERT_EQ(run.sheet->currentId(), CNaviImportSheet::kPageDatabase);
    run.openDatabase(database);
    messages.clear();
    run.sheet->accept();
    ASSERT_EQ(messages.texts(), Texts{"インポートが完了しました"});
    ASSERT_EQ(run.sheet->Model().stored().size(), 1u);

    com::IDispatch* engine = run.dialog.EngineControl();
    ASSERT_EQ(com::call(engine, recgrid::engine::OpenDB, database).toInt32(), 0);
    const com::Ptr<com::IDispatch> object = readObject(engine, recordOf(run.sheet->Model().stored()[0].get()).id);
    ASSERT_TRUE(object);
    EXPECT_EQ(com::getProperty(object.get(), chartview::spot::Label).toString(), "線");
    // The points come back as one flat array, longitude before latitude, so three points give six
    // values. All three are stored although only one row was made current.
    EXPECT_EQ(valuesOf(com::call(object.get(), chartview::spot::GetObject)),
              (std::vector<int32_t>{kTokyoX, kTokyoY, kTokyoX + 800, kTokyoY + 800, kTokyoX + 1600, kTokyoY}));
    com::call(engine, recgrid::engine::CloseDB);
}

TEST(NaviImportWizard, CancellingClosesTheDatabaseTheWizardOpened) {
    Messages messages;
    const fs::path c = card();
    NaviRouteFile file;
    file.routes.push_back(route("R", {{kTokyoX, kTokyoY}, {kTokyoX + 10, kTokyoY}}));
    ASSERT_EQ(file.Write(1, c / "route/TK000001.ROT"), 1);
    const std::string database = makeDatabase();
    // RunNaviImportWizard makes its own sheet, so this test builds just the application and dialog
    // and reaches the sheet through the dialog hook.
    CDevSyncApp app;
    CDevSyncDlg dialog(app);
    ASSERT_TRUE(dialog.Initialize());
    int runs = 0;
    // The hook stands in for the user: it gets the dialog that would be run and its return value
    // becomes the dialog's result.
    ui::setDialogHook([&](QDialog& d) {
        ++runs;
        auto* sheet = dynamic_cast<CNaviImportSheet*>(&d);
        // ASSERT macros need a function returning void, so this lambda reports the wrong type with
        // EXPECT and leaves by hand.
        EXPECT_TRUE(sheet);
        if (!sheet) return int(QDialog::Rejected);
        ui::setFileChooserHook(
            [&](const ui::FileChooserRequest&) { return std::vector<std::string>{(c / "route/TK000001.ROT").string()}; });
        // The wizard must be started before its pages can be used, as the shared helper does after
        // showing a sheet.
        sheet->restart();
        sheet->KindList()->setCurrentRow(1);
        sheet->OnBrowse();
        sheet->next();
        // Without a selected route, next() would stay on the list page.
        sheet->ItemList()->topLevelItem(0)->setSelected(true);
        sheet->next();
        // The page's own check opens the database; then the user cancels.
        sheet->DatabasePage()->PathEdit()->setText(QString::fromStdString(database));
        // Calling the check directly opens the database without finishing the wizard, which is the
        // state a cancel has to tidy up.
        EXPECT_TRUE(sheet->currentPage()->validatePage());
        EXPECT_TRUE(dialog.Engine()->IsDBOpen());
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(RunNaviImportWizard(dialog));
    // Both hooks refer to locals of this test, so they are removed before it ends.
    ui::setDialogHook({});
    ui::setFileChooserHook({});
    // Shows that the hook really ran, since the checks inside it would otherwise be skipped
    // unnoticed.
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(dialog.Engine()->IsDBOpen());
    EXPECT_TRUE(messages.shown.empty());
    // Opening the database was enough to put it in the recent list. Cancelling does not take it
    // out.
    EXPECT_EQ(app.recent.entries(), Texts{database});
}

}  // namespace
