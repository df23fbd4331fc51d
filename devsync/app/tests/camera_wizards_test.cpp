// The deletion dialog and both camera wizards offscreen: the card is a temporary folder offered as
// a removable volume, the file dialog and the database are the test's, and each wizard is run
// through the modal-run hook and driven page by page as a user would.
#include "devsync/app/camera_wizards.h"
#include "devsync/app/devsync_settings.h"
#include "devsync/app/navi_import_model.h"
#include "devsync/app/tests/camera_test_support.h"
#include "devsync/files/drive_combo.h"
#include "devsync/files/volume_source.h"
#include "devsync/app/main_dialog.h"
#include "devsync/camera/camera_pictures.h"
#include "testing/spotdb/spot_db.h"

#include "platform/ui/runners.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

namespace {

using namespace devsync;
using namespace camera_testing;

class ListedVolumes final : public VolumeSource {
public:
    explicit ListedVolumes(std::vector<MountedVolume> volumes) : volumes_(std::move(volumes)) {}
    std::vector<MountedVolume> volumes() const override { return volumes_; }

private:
    std::vector<MountedVolume> volumes_;
};

// Keeps an open flag and the paths asked for, without touching a file, so a test can name a
// database that does not exist. OpenDB answers 0 for success.
class FakeEngine final : public UserDatabaseEngine {
public:
    bool open = false;
    std::vector<std::string> opened;
    bool IsDBOpen() override { return open; }
    bool CloseDB() override {
        open = false;
        return true;
    }
    int32_t OpenDB(const std::string& path) override {
        opened.push_back(path);
        open = true;
        return 0;
    }
};

// Hands the test's store to the wizard without giving it away.
class BorrowedStore final : public CameraSpotStore {
public:
    // The options must hand over a store the wizard owns. This wrapper can be destroyed with the
    // wizard while the fixture's store, which has to outlive it, keeps its records for the checks
    // afterwards.
    explicit BorrowedStore(CameraSpotStore& store) : store_(store) {}
    std::vector<CameraSpot> Spots() override { return store_.Spots(); }
    std::vector<std::vector<uint8_t>> Pictures(size_t index) override { return store_.Pictures(index); }
    std::vector<SpotAttribute> Attributes() override { return store_.Attributes(); }
    bool CreateSpots(const std::vector<recgrid::SpotObjInfoSpot>& spots) override { return store_.CreateSpots(spots); }

private:
    CameraSpotStore& store_;
};

// Installs a function that runs in place of a dialog's modal loop and removes it at the end of the
// scope. The tests' functions capture locals by reference, so the hook must not stay behind after
// them.
struct DialogHook {
    explicit DialogHook(ui::DialogHook hook) { ui::setDialogHook(std::move(hook)); }
    ~DialogHook() { ui::setDialogHook({}); }
};

template <class T>
T* child(QWidget& parent, const QString& name) {
    // The search goes through all descendants. The wizards use the same name on several pages,
    // such as 1008 for a description and for a database path, so callers pass the current page
    // where a name is not unique. A missing child is recorded as a failure and null is returned.
    T* found = parent.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// The test framework builds a new fixture for each test, and the member initializers already write
// the card with sets 1 and 2 before SetUp runs. The disk and stick folders get no map sets.
struct CameraWindows : ::testing::Test {
    CDevSyncApp app;
    FakeEngine engine;
    MemorySpotStore store;
    fs::path disk = cardsRoot() / "disk";
    fs::path stick = cardsRoot() / "stick";
    fs::path card = makeCard("card", {1, 2});
    std::vector<std::string> chosenFiles;
    std::vector<std::string> dialogFolders;

    void SetUp() override {
        fs::create_directories(disk);
        fs::create_directories(stick);
        // The chosen files are read when the dialog is asked for, so a test can set them after
        // SetUp. The starting folder of each request is kept, which also counts how often the
        // dialog was opened.
        ui::setFileChooserHook([this](const ui::FileChooserRequest& r) {
            EXPECT_EQ(r.choice, ui::FileChoice::OpenMany);
            EXPECT_EQ(r.title, kAddPicturesTitle);
            EXPECT_EQ(r.filter, kPictureFilter);
            dialogFolders.push_back(r.folder);
            return chosenFiles;
        });
    }
    void TearDown() override { ui::setFileChooserHook({}); }

    CameraWindowOptions options() {
        CameraWindowOptions o;
        // The paths are copied into the functions below, so those do not depend on the fixture.
        // The store function does: it captures the fixture and must not be called after it is
        // gone.
        const std::string diskPath = disk.string();
        const std::string cardPath = card.string();
        const std::string stickPath = stick.string();
        // A fixed disk (never offered), a stick that is no camera card, and the card.
        o.volumes = [diskPath, stickPath, cardPath] {
            return std::make_unique<ListedVolumes>(std::vector<MountedVolume>{
                {"disk", diskPath, false}, {"STICK", stickPath, true}, {"CARD", cardPath, true}});
        };
        o.store = [this] { return std::make_unique<BorrowedStore>(store); };
        // Where a picture without a position of its own is placed; the import test expects exactly
        // this point for B.JPG.
        o.homePosition = [](int32_t& lon, int32_t& lat) {
            lon = mapUnits(139, 46, 0);
            lat = mapUnits(35, 41, 0);
            return true;
        };
        const std::string pictures = (cardsRoot() / "pictures").string();
        o.picturesFolder = [pictures] { return pictures; };
        return o;
    }
};

TEST_F(CameraWindows, TheDeletionDialogListsTheCardAndItsTwoButtonsWork) {
    Messages messages;
    // Yes to questions and OK to notices. The default answer of OK would not be the Yes that a
    // deletion asks for.
    messages.answer = [](const ui::MessageBoxRequest& r) {
        return r.buttons == ui::Buttons::YesNo ? ui::IDYES : ui::IDOK;
    };
    CMapDeleteDlg dialog(app, options());
    MapSetChooser* chooser = dialog.Chooser();
    // The first volume offered (the fixed disk is not) is no camera card.
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{kNotCameraCardText}));
    EXPECT_EQ(chooser->List()->count(), 0);
    // The drives offered are the stick at 0 and the card at 1, because the fixed disk is left out.
    // Choosing the card fills the list and selects its first set.
    chooser->Drives()->setCurrentIndex(1);
    ASSERT_EQ(chooser->List()->count(), 2);
    EXPECT_EQ(chooser->List()->item(0)->text().toStdString(), "MAP00001");
    EXPECT_EQ(chooser->List()->currentRow(), 0);
    // The choice is remembered in the application with a slash at the end, though the volume's
    // path had none.
    EXPECT_EQ(app.cameraDrive, card.string() + "/");

    // The list shows the blue title thumbnails.
    dialog.resize(520, 420);
    dialog.show();
    const QImage shot = chooser->List()->grab().toImage();
    const QRect first = chooser->List()->visualItemRect(chooser->List()->item(0));
    // Counts pixels that are clearly blue, with loose bounds and not one exact colour. More than
    // 9600 of the thumbnail's 160 * 120 = 19200 pixels must match, so a small or missing picture
    // fails while selection marks and edges do not matter.
    int blue = 0;
    for (int y = first.top(); y <= first.bottom(); ++y)
        for (int x = first.left(); x <= first.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.blue() > 180 && c.red() < 80 && c.green() < 100) ++blue;
        }
    EXPECT_GT(blue, 160 * 120 / 2);

    // Forgets the notice about the stick, so the list compared at the end starts with the button
    // clicks.
    messages.boxes.clear();
    // The first click finds no related picture, although the set holds its directory, title and
    // map pictures: those do not count. After the touch below the same button finds one and
    // deletes it.
    child<QPushButton>(dialog, "1001")->click();
    touch(setFolder(card, 1) / "M007F801.JPG");
    child<QPushButton>(dialog, "1001")->click();
    EXPECT_FALSE(fs::exists(setFolder(card, 1) / "M007F801.JPG"));
    // Deletes the whole folder of the selected set. Set 2 has to survive on the card and move up
    // to the first row.
    child<QPushButton>(dialog, "1000")->click();
    EXPECT_FALSE(fs::exists(setFolder(card, 1)));
    EXPECT_TRUE(fs::exists(setFolder(card, 2)));
    ASSERT_EQ(chooser->List()->count(), 1);
    EXPECT_EQ(chooser->List()->item(0)->text().toStdString(), "MAP00002");
    // With nothing selected the button must refuse, even though a set is still listed.
    chooser->List()->clearSelection();
    child<QPushButton>(dialog, "1000")->click();
    const std::string set1 = setFolder(card, 1).string();
    // The boxes in click order: nothing to delete, then a question and a count for the one
    // picture, a question and a notice for the set, and at last the refusal without a selection.
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{kNothingToDeleteText,
                                        "次の地図データの関連情報画像1個を削除します。よろしいですか？\n" + set1,
                                        "1個削除しました", std::string(kConfirmDeleteSetText) + "\n" + set1,
                                        kDeleteDoneText, kNoMapSetText}));
}

TEST_F(CameraWindows, TheExportWizardWritesPictureFiles) {
    Messages messages;
    // Names the card as the remembered drive, so the wizard starts on it and not on the stick
    // offered first. The final check on the messages therefore has no box about a wrong card.
    app.cameraDrive = card.string();
    const fs::path dcim = cardsRoot() / "camera" / "DCIM" / "100TEST";
    // Half a minute east and north of the corner at 139 and 35 degrees is the middle of the set's
    // area, which is one minute wide and high, so the picture can be placed.
    writePicture(dcim / "IN.JPG", {.description = std::string("Gate"), .gps = gpsAt(139, 0, 30, 35, 0, 30),
                                   .thumbnail = QSize(160, 120)});
    chosenFiles = {(dcim / "IN.JPG").string()};
    // Runs while RunCameraExport waits for its dialog, and the value returned stands for the
    // result of the modal run.
    DialogHook hook([&](QDialog& dialog) {
        auto& wizard = static_cast<CCameraExportSheet&>(dialog);
        wizard.show();
        EXPECT_EQ(wizard.currentId(), CCameraExportSheet::kPageMapSet);
        wizard.next();
        EXPECT_EQ(wizard.currentId(), CCameraExportSheet::kPageSource);
        EXPECT_TRUE(child<QRadioButton>(wizard, "1011")->isChecked());
        // The source page starts with the database chosen; this button switches to picture files
        // and so changes which page comes next.
        child<QRadioButton>(wizard, "1012")->setChecked(true);
        wizard.next();
        EXPECT_EQ(wizard.currentId(), CCameraExportSheet::kPagePictures);
        QWidget* page = wizard.currentPage();
        child<QPushButton>(*page, "1000")->click();
        child<QPushButton>(*page, "1000")->click();  // the same file again
        auto* list = child<QListWidget>(*page, "1021");
        // Adding a file that is already in the list leaves the list as it was.
        EXPECT_EQ(list->count(), 1);
        // Selecting the row loads the picture's description, thumbnail and position into the page,
        // which the next checks read back.
        list->setCurrentRow(0);
        EXPECT_EQ(child<QLineEdit>(*page, "1008")->text().toStdString(), "Gate");
        EXPECT_FALSE(child<QLabel>(*page, "4007")->pixmap().isNull());
        auto* pictures = static_cast<CameraPicturePage*>(page);
        EXPECT_EQ(pictures->mapCenter(), std::make_pair(mapUnits(139, 0, 30), mapUnits(35, 0, 30)));
        wizard.button(QWizard::FinishButton)->click();
        return wizard.result();
    });
    RunCameraExport(app, engine, options(), nullptr);
    // The wizard was left on its first set, so the picture goes into the folder of set 1.
    EXPECT_TRUE(fs::exists(setFolder(card, 1) / "M007F801.JPG"));
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{kExportDoneText}));
    // The folder the picture came from is remembered in the application, not the folder it was
    // written to.
    EXPECT_EQ(app.cameraFolder, dcim.string());
}

// The spot page over the program's engine control and a database of three kinds: every spot
// listed at first, then only those of the kind clicked in the tree; Finish writes the pictures of
// exactly the spots chosen there, not those of another kind however placeable.
TEST_F(CameraWindows, TheExportWritesThePicturesOfTheSpotsOfTheKindChosenInTheTree) {
    Messages messages;
    app.cameraDrive = card.string() + "/";
    CDevSyncDlg main(app);
    ASSERT_TRUE(main.Initialize());
    // More spots than the list shows at once, the last in the list's order with a long name.
    torvek_testing::SpotDbSpec spec;
    // 39 numbered names and one long one. With the three spots added below the page has 43 rows,
    // too many to be in view together.
    spec.spotCount = 40;
    for (int i = 0; i < spec.spotCount - 1; ++i) spec.names.push_back("東京の店" + std::to_string(i));
    spec.names.push_back("鷹の台の店（駅の北口から歩いて五分の角）");
    const auto db = torvek_testing::makeSpotDb((cardsRoot() / "spots.dbm").string(), spec);
    ASSERT_EQ(db.kindIds.size(), 3u);
    const fs::path jpeg = cardsRoot() / "p.jpg";
    writePicture(jpeg, {.width = 64, .height = 48});
    {
        ASSERT_TRUE(main.OpenUserDatabase(db.path));
        std::vector<recgrid::SpotObjInfoSpot> spots(3);
        const struct {
            const char* name;
            int kind;
            int longitudeDegrees;
            std::vector<int> fields;
        } made[] = {{"Tower", 1, 139, {0, 4}}, {"Gate", 2, 139, {0}}, {"Far Tower", 1, 141, {0}}};
        for (size_t i = 0; i < spots.size(); ++i) {
            spots[i].name = made[i].name;
            spots[i].attrib_id = db.kindIds[static_cast<size_t>(made[i].kind)];
            spots[i].longitude = made[i].longitudeDegrees == 139 ? mapUnits(139, 0, 30) : mapUnits(141, 0, 0);
            spots[i].latitude = mapUnits(35, 0, 30);
            for (int field : made[i].fields)
                ASSERT_EQ(LoadPictureField(jpeg.string(), spots[i].ole_object[static_cast<size_t>(field)]), kPictureDone);
        }
        ASSERT_TRUE(MakeEngineSpotStore(main.EngineControl())->CreateSpots(spots));
        // Closed again because the wizard opens the file itself from the path typed into its page.
        main.CloseUserDatabase();
    }
    // The names expected after the click: both towers and the builder's own spots of kind 1. Both
    // sides are sorted, so the order of the rows does not matter.
    std::vector<std::string> shopNames = {"Tower", "Far Tower"};
    for (const auto& row : db.spots)
        if (row.kindId == db.kindIds[1]) shopNames.push_back(row.name);
    std::sort(shopNames.begin(), shopNames.end());

    CameraWindowOptions o = options();
    o.engineControl = main.EngineControl();
    DialogHook hook([&](QDialog& dialog) {
        auto& wizard = static_cast<CCameraExportSheet&>(dialog);
        wizard.show();
        // The second set.
        child<QListWidget>(wizard, "mapSets")->setCurrentRow(1);
        // The first step leaves the set page and the second the source page, whose default leads
        // to the database page.
        wizard.next();
        wizard.next();
        EXPECT_EQ(wizard.currentId(), CCameraExportSheet::kPageDatabase);
        child<QLineEdit>(*wizard.currentPage(), "1008")->setText(QString::fromStdString(db.path));
        wizard.next();
        EXPECT_EQ(wizard.currentId(), CCameraExportSheet::kPageSpots);
        auto* spots = wizard.currentPage()->findChild<QTreeWidget*>("spots");
        const auto listed = [spots] {
            std::vector<std::string> names;
            for (int r = 0; r < spots->topLevelItemCount(); ++r)
                names.push_back(spots->topLevelItem(r)->text(0).toStdString());
            std::sort(names.begin(), names.end());
            return names;
        };
        EXPECT_EQ(spots->topLevelItemCount(), static_cast<int>(db.spots.size() + 3));
        // The page says what its marks mean.
        auto* hint = wizard.currentPage()->findChild<QLabel*>("hint");
        // The fatal assertions of the test framework return nothing, which a function with a
        // result cannot do. The failure is recorded by hand and the wizard is given up as
        // rejected.
        if (!hint) {
            ADD_FAILURE() << "no hint on the spot page";
            return int(QDialog::Rejected);
        }
        EXPECT_TRUE(hint->isVisible());
        EXPECT_EQ(hint->text().toStdString(), kCameraSpotsHint);
        // Every name shows whole beside its mark, the long one below the rows in view too.
        EXPECT_EQ(spots->topLevelItem(spots->topLevelItemCount() - 1)->text(0).toStdString(), spec.names.back());
        // Proves that the last row is out of view, so the width check that follows also covers
        // names the user has not scrolled to.
        EXPECT_FALSE(spots->viewport()->rect().intersects(
            spots->visualItemRect(spots->topLevelItem(spots->topLevelItemCount() - 1))));
        for (int r = 0; r < spots->topLevelItemCount(); ++r) {
            const QTreeWidgetItem* item = spots->topLevelItem(r);
            EXPECT_GE(spots->columnWidth(0),
                      spots->fontMetrics().horizontalAdvance(item->text(0)) + spots->iconSize().width())
                << item->text(0).toStdString();
        }
        // The refusal is not shown over a conversion window left behind it.
        bool progressUnderRefusal = false;
        // The answer runs at the moment the box is asked for, so the windows visible then are
        // those the user would see around it.
        messages.answer = [&progressUnderRefusal](const ui::MessageBoxRequest&) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle() == QString::fromUtf8("変換中")) progressUnderRefusal = true;
            return ui::IDOK;
        };
        wizard.button(QWizard::FinishButton)->click();  // nothing selected
        EXPECT_TRUE(wizard.isVisible());
        EXPECT_FALSE(progressUnderRefusal) << "the 変換中 window stays behind the refusal";
        // Cleared because the function refers to a local of this hook, and the later box would
        // call it after its check is over.
        messages.answer = {};

        // The kind clicked in the tree, as the user does.
        QWidget* treeWidget = wizard.KindTreeWidget();
        // The widget may contain the tree or be the tree. A search for children leaves out the
        // widget itself, hence the cast as a second try.
        auto* tree = treeWidget ? treeWidget->findChild<QTreeWidget*>() : nullptr;
        if (!tree) tree = qobject_cast<QTreeWidget*>(treeWidget);
        if (!tree) {
            ADD_FAILURE() << "no kind tree";
            return int(QDialog::Rejected);
        }
        EXPECT_TRUE(tree->isVisible());
        const QList<QTreeWidgetItem*> shops = tree->findItems("お店", Qt::MatchExactly | Qt::MatchRecursive);
        if (shops.size() != 1) {
            ADD_FAILURE() << "the kind お店 is not in the tree";
            return int(QDialog::Rejected);
        }
        const QRect r = tree->visualItemRect(shops[0]);
        // A real click on the viewport, whose coordinates visualItemRect uses, passes through the
        // tree's own mouse handling; setting the current item would bypass that.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.left() + 22, r.center().y()));
        EXPECT_EQ(listed(), shopNames);
        for (int row = 0; row < spots->topLevelItemCount(); ++row) {
            const QTreeWidgetItem* item = spots->topLevelItem(row);
            // The mark in column 1 is for spots that can be exported. Of the chosen kind this is
            // Tower alone.
            EXPECT_EQ(item->text(1).toStdString(), item->text(0) == QStringLiteral("Tower") ? "可" : "")
                << item->text(0).toStdString();
            // The mark's tip says why a spot cannot go: the fixture's own spots have no picture and
            // lie far away, Far Tower lies outside the set's area.
            const char* why = item->text(0) == QStringLiteral("Tower")       ? kSpotExportableText
                              : item->text(0) == QStringLiteral("Far Tower") ? kSpotOutsideText
                                                                             : kSpotNoPictureOutsideText;
            EXPECT_EQ(item->toolTip(0).toStdString(), why) << item->text(0).toStdString();
            // The icon in column 2 stands for a picture and not for permission to export: Far
            // Tower has one although it cannot go. Both towers match the name test, the builder's
            // spots do not.
            EXPECT_EQ(item->icon(2).isNull(), !item->text(0).contains(QStringLiteral("Tower")))
                << item->text(0).toStdString();
        }
        // Selects the unplaceable rows too. The export must leave them out and still finish with
        // Tower's pictures.
        spots->selectAll();
        wizard.button(QWizard::FinishButton)->click();
        return wizard.result();
    });
    RunCameraExport(app, *main.Engine(), o, nullptr);
    // The wizard opened the database through this engine and has to close it before it returns.
    EXPECT_FALSE(main.Engine()->IsDBOpen());
    // The set's own pictures, and one picture per picture field of the one spot that could go.
    std::vector<std::string> written;
    for (const std::string& name : namesIn(setFolder(card, 2))) {
        // These three were written by makeCard and are not results of the export.
        if (name == "M0100000.JPG" || name == "M0102030.JPG" || name == "MAPTITLE.JPG") continue;
        written.push_back(name);
        EXPECT_EQ(exifText(setFolder(card, 2) / name, "Exif.Image.ImageDescription"), "Tower") << name;
    }
    // Tower has pictures in fields 0 and 4, and each becomes a file of its own with the spot's
    // name as description.
    EXPECT_EQ(written.size(), 2u);
    // Row 1 was chosen on the first page, so set 1 must hold just the files it was made with.
    EXPECT_EQ(namesIn(setFolder(card, 1)), (std::vector<std::string>{"M0100000.JPG", "M0102030.JPG", "MAPTITLE.JPG"}));
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{kNoSpotSelectedText, kExportDoneText}));
}

TEST_F(CameraWindows, TheImportWizardMakesOneSpotPerPicture) {
    Messages messages;
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(Qt::red);
    // Two kinds, one without and one with an icon. The second is chosen later, so its id 5 in the
    // stored spot shows that the choice was used and not the default.
    store.attributes = {{3, "観光", {}}, {5, "食事", icon}};
    const fs::path dcim = cardsRoot() / "camera" / "DCIM" / "101TEST";
    writePicture(dcim / "A.JPG", {.description = std::string("Bridge"), .gps = gpsAt(139, 45, 0, 35, 40, 0)});
    writePicture(dcim / "B.JPG", {});
    chosenFiles = {(dcim / "A.JPG").string(), (dcim / "B.JPG").string()};
    // Kept outside the hook because it is checked after the wizard has returned.
    bool progressUnderDoneBox = false;
    DialogHook hook([&](QDialog& dialog) {
        auto& wizard = static_cast<CCameraImportSheet&>(dialog);
        wizard.show();
        // The page refuses to go on without pictures, which gives the first message in the final
        // list.
        wizard.next();  // an empty list
        EXPECT_EQ(wizard.currentId(), CCameraImportSheet::kPagePictures);
        QWidget* page = wizard.currentPage();
        child<QPushButton>(*page, "1000")->click();
        // Row 1 is B.JPG, which has no position, so the map centre falls back to the home position
        // from the options.
        child<QListWidget>(*page, "1021")->setCurrentRow(1);
        EXPECT_EQ(static_cast<CameraPicturePage*>(page)->mapCenter(),
                  std::make_pair(mapUnits(139, 46, 0), mapUnits(35, 41, 0)));
        // The page says what to do, names its description field and shows the chosen photo, whether
        // or not it carries a thumbnail of its own.
        bool instructed = false, named = false;
        for (QLabel* label : page->findChildren<QLabel*>()) {
            instructed = instructed || label->text().contains(QString::fromUtf8("追加..."));
            // A label that names the field is tied to it as its buddy, which is how Qt links the
            // two for keyboard access.
            named = named || label->buddy() == child<QLineEdit>(*page, "1008");
        }
        EXPECT_TRUE(instructed) << "no instruction on the page";
        EXPECT_TRUE(named) << "an unlabelled description field";
        for (int row : {0, 1}) {
            SCOPED_TRACE(row);
            child<QListWidget>(*page, "1021")->setCurrentRow(row);
            const QPixmap preview = child<QLabel>(*page, "4007")->pixmap();
            EXPECT_FALSE(preview.isNull()) << "no photo preview";
        }
        child<QListWidget>(*page, "1021")->setCurrentRow(1);
        wizard.next();
        // The engine is the fake one, so the file need not exist. Its name without folder and
        // extension, user, appears in the caption of the next page.
        child<QLineEdit>(*wizard.currentPage(), "1008")->setText("/data/user.dbm");
        wizard.next();
        EXPECT_EQ(wizard.currentId(), CCameraImportSheet::kPageAttribute);
        auto* caption = wizard.currentPage()->findChild<QLabel*>();
        EXPECT_EQ(caption->text().toStdString(), "読み込み先の種別 - user");
        auto* tree = child<QTreeWidget>(*wizard.currentPage(), "1024");
        // The first kind is selected on arrival, so Finish has a kind even if the user chooses
        // none.
        EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
        EXPECT_TRUE(tree->topLevelItem(0)->icon(0).isNull());
        EXPECT_FALSE(tree->topLevelItem(1)->icon(0).isNull());
        tree->setCurrentItem(tree->topLevelItem(1));
        // B.JPG has neither a description nor a position: No keeps the wizard open, storing nothing.
        messages.answer = [](const ui::MessageBoxRequest&) { return ui::IDNO; };
        wizard.button(QWizard::FinishButton)->click();
        EXPECT_TRUE(store.created.empty());
        EXPECT_EQ(wizard.currentId(), CCameraImportSheet::kPageAttribute);
        // Yes this time, so the same Finish button goes through. The windows are examined while
        // the box is being answered, because afterwards they would be gone anyway.
        messages.answer = [&progressUnderDoneBox](const ui::MessageBoxRequest& r) {
            if (r.text == kImportDoneText) {
                // The conversion's window is gone before the box that says the import is done.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible() && w->windowTitle() == QString::fromUtf8("変換中")) progressUnderDoneBox = true;
            }
            return r.buttons == ui::Buttons::YesNo ? ui::IDYES : ui::IDOK;
        };
        wizard.button(QWizard::FinishButton)->click();
        return wizard.result();
    });
    RunCameraImport(app, engine, options(), nullptr);
    EXPECT_FALSE(progressUnderDoneBox) << "the 変換中 window stays behind the done box";
    // Both pictures arrive in a single call, in the order of the list: A.JPG first and then B.JPG.
    ASSERT_EQ(store.created.size(), 1u);
    ASSERT_EQ(store.created[0].size(), 2u);
    EXPECT_EQ(store.created[0][0].name, "Bridge");
    EXPECT_EQ(store.created[0][0].attrib_id, 5);
    // B.JPG was stored at the home position, the same point the page had shown for it.
    EXPECT_EQ(store.created[0][1].longitude, mapUnits(139, 46, 0));
    EXPECT_FALSE(engine.open);
    char question[256];
    // The question counts the pictures without name and position. Just B.JPG is one, so the number
    // is 1, and it is asked twice because Finish was clicked twice.
    std::snprintf(question, sizeof question, kUnnamedAtHomeFormat, 1L);
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{kNoFilesText, question, question, kImportDoneText}));
    // One visit to the file dialog brought in both files.
    EXPECT_EQ(dialogFolders.size(), 1u);
}

}  // namespace
