// The camera functions' rules on card trees in temporary folders: listing and deleting map sets,
// the export of spots and of camera pictures into a set, and the import of camera pictures.
#include "devsync/app/camera_models.h"
#include "devsync/app/picture_date_folder.h"
#include "devsync/app/navi_import_model.h"
#include "devsync/app/tests/area_code_map.h"
#include "devsync/app/tests/camera_test_support.h"
#include "devsync/camera/dcf_map_set.h"

#include "devsync/olepicture/ole_picture_field.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/framework/clock.h"
#include "testing/scoped_env.h"
#include "testing/small_disk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <QImage>

namespace {

using namespace devsync;
using namespace camera_testing;

// The cell of E139.0.30 N35.0.30 in the test area is column 0x7F, row 0x80.
constexpr const char* kCellPrefix = "M007F80";

std::string related(char suffix) { return std::string(kCellPrefix) + suffix + ".JPG"; }

TEST(CameraMapSets, ACardWithoutMapFolderIsNoCameraCard) {
    const fs::path card = cardsRoot() / "plain";
    fs::create_directories(card / "DCIM");
    EXPECT_FALSE(ListMapSets(card.string()));
}

TEST(CameraMapSets, SetsAreListedInNumberOrderAndStrayEntriesAreIgnored) {
    const fs::path card = makeCard("two", {3, 1});
    touch(card / "MAP" / "README.TXT");
    fs::create_directories(card / "MAP" / "OTHER");
    const auto sets = ListMapSets(card.string() + "/");
    ASSERT_TRUE(sets);
    ASSERT_EQ(sets->size(), 2u);
    EXPECT_EQ((*sets)[0].name, "MAP00001");
    EXPECT_EQ((*sets)[1].name, "MAP00003");
    EXPECT_EQ((*sets)[1].folder, setFolder(card, 3).string());
    // The blue thumbnail fills the 160 × 120 picture.
    const QImage& picture = (*sets)[0].picture;
    ASSERT_EQ(picture.size(), QSize(160, 120));
    const QColor centre = picture.pixelColor(80, 60);
    EXPECT_GT(centre.blue(), 180);
    EXPECT_LT(centre.red(), 80);
}

TEST(CameraMapSets, ASetWithoutTitlePictureShowsWhite) {
    const fs::path card = makeCard("untitled", {2});
    fs::remove(setFolder(card, 2) / "MAPTITLE.JPG");
    const auto sets = ListMapSets(card.string());
    ASSERT_TRUE(sets);
    ASSERT_EQ(sets->size(), 1u);
    EXPECT_EQ((*sets)[0].picture.pixelColor(80, 60), QColor(Qt::white));
}

TEST(CameraMapSetDeletion, WholeSet) {
    Messages messages;
    const fs::path card = makeCard("whole", {1, 2});
    EXPECT_FALSE(DeleteWholeMapSet(nullptr));
    CameraMapSet gone{setFolder(card, 7).string(), "MAP00007", {}};
    EXPECT_FALSE(DeleteWholeMapSet(&gone));
    // The question names the folder in full; No keeps it.
    CameraMapSet set{setFolder(card, 1).string(), "MAP00001", {}};
    messages.answer = [](const ui::MessageBoxRequest& r) {
        return r.buttons == ui::Buttons::YesNo ? ui::IDNO : ui::IDOK;
    };
    EXPECT_FALSE(DeleteWholeMapSet(&set));
    EXPECT_TRUE(fs::exists(setFolder(card, 1)));
    messages.answer = nullptr;
    const std::string question = std::string(kConfirmDeleteSetText) + "\n" + set.folder;
    EXPECT_EQ(messages.boxes.back().text, question);
    EXPECT_EQ(messages.boxes.back().buttons, ui::Buttons::YesNo);
    messages.answer = [](const ui::MessageBoxRequest& r) {
        return r.buttons == ui::Buttons::YesNo ? ui::IDYES : ui::IDOK;
    };
    EXPECT_TRUE(DeleteWholeMapSet(&set));
    EXPECT_FALSE(fs::exists(setFolder(card, 1)));
    EXPECT_TRUE(fs::exists(setFolder(card, 2)));
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{kNoMapSetText, kFolderMissingText, question, question,
                                                          kDeleteDoneText}));
    EXPECT_EQ(messages.boxes.back().icon, ui::Icon::Information);
}

// Whatever a list offers, only a camera's map set is ever removed: never the card, its map folder,
// a folder of another name or one that does not open as a set; nothing is asked for them.
TEST(CameraMapSetDeletion, AnythingButAMapSetIsRefused) {
    Messages messages;
    messages.answer = [](const ui::MessageBoxRequest&) { return ui::IDYES; };
    const fs::path card = makeCard("refused", {1});
    fs::create_directories(card / "MAP" / "PHOTOS");
    fs::create_directories(card / "MAP" / "MAP00009" / "private");  // a set holds no folders
    fs::create_directories(card / "DCIM" / "MAP00001");
    std::error_code ec;
    fs::create_symlink(setFolder(card, 1), card / "MAP" / "MAP00003", ec);
    for (const fs::path& folder : {card, card / "MAP", card / "MAP" / "PHOTOS", card / "MAP" / "MAP00009",
                                   card / "DCIM" / "MAP00001", card / "MAP" / "MAP00003", fs::path("/")}) {
        SCOPED_TRACE(folder.string());
        messages.boxes.clear();
        CameraMapSet set{folder.string(), folder.filename().string(), {}};
        EXPECT_FALSE(DeleteWholeMapSet(&set));
        EXPECT_EQ(DeleteMapSetRelatedPictures(&set), 0);
        EXPECT_TRUE(fs::exists(folder));
        for (const auto& box : messages.boxes) {
            EXPECT_NE(box.buttons, ui::Buttons::YesNo);
            EXPECT_EQ(box.text, std::string(kNotMapSetText) + "\n" + folder.string());
        }
        EXPECT_EQ(messages.boxes.size(), 2u);
    }
    EXPECT_TRUE(IsCameraMapSet(setFolder(card, 1).string()));
    EXPECT_TRUE(fs::exists(setFolder(card, 1)));
}

TEST(CameraMapSetDeletion, RelatedPicturesOnly) {
    Messages messages;
    messages.answer = [](const ui::MessageBoxRequest&) { return ui::IDYES; };
    const fs::path card = makeCard("related", {1});
    const fs::path folder = setFolder(card, 1);
    CameraMapSet set{folder.string(), "MAP00001", {}};
    EXPECT_EQ(DeleteMapSetRelatedPictures(nullptr), 0);
    EXPECT_EQ(DeleteMapSetRelatedPictures(&set), 0);
    touch(folder / related('1'));
    touch(folder / "m0001022.jpg");
    EXPECT_EQ(DeleteMapSetRelatedPictures(&set), 2);
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"M0100000.JPG", "M0102030.JPG", "MAPTITLE.JPG"}));
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{kNoMapSetText, kNothingToDeleteText,
                                        "次の地図データの関連情報画像2個を削除します。よろしいですか？\n" + folder.string(),
                                        "2個削除しました"}));
}

TEST(PictureFileList, KeepsEachFileOnceWithoutRegardToCase) {
    PictureFileList list;
    EXPECT_TRUE(list.Add("/card/DCIM/100ABCDE/P0001.JPG"));
    EXPECT_FALSE(list.Add("/card/DCIM/100ABCDE/P0001.JPG"));
    EXPECT_FALSE(list.Add("/card/dcim/100abcde/p0001.jpg"));
    EXPECT_TRUE(list.Add("/card/DCIM/100ABCDE/P0002.JPG"));
    EXPECT_TRUE(list.Add("/card/DCIM/100ABCDE/P0003.JPG"));
    list.Remove({2, 0, 9});
    EXPECT_EQ(list.entries(), (std::vector<std::string>{"/card/DCIM/100ABCDE/P0002.JPG"}));
}

struct ExportFixture : ::testing::Test {
    fs::path card = makeCard("export", {1});
    fs::path folder = setFolder(card, 1);
    CameraExportModel model;
    CameraMapSet set{folder.string(), "MAP00001", {}};
    void SetUp() override { ASSERT_TRUE(model.ChooseMapSet(&set)); }
};

TEST_F(ExportFixture, AddingPicturesTakesThoseInTheAreaOnceAndWarnsOnce) {
    Messages messages;
    const fs::path dcim = cardsRoot() / "camera" / "DCIM" / "100TEST";
    writePicture(dcim / "IN.JPG", {.gps = gpsAt(139, 0, 30, 35, 0, 30)});
    writePicture(dcim / "OUT.JPG", {.gps = gpsAt(139, 2, 0, 35, 0, 30)});
    writePicture(dcim / "NOGPS.JPG", {});
    std::string cameraFolder = "/elsewhere";
    const std::string in = (dcim / "IN.JPG").string();
    EXPECT_EQ(model.AddPictures({in, (dcim / "OUT.JPG").string(), (dcim / "NOGPS.JPG").string()}, cameraFolder), 1);
    EXPECT_EQ(model.AddPictures({in}, cameraFolder), 0);
    EXPECT_EQ(model.pictures.entries(), (std::vector<std::string>{in}));
    EXPECT_EQ(cameraFolder, dcim.string());
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{kOutsideAreaText}));
}

TEST_F(ExportFixture, PictureFilesAreCopiedIntoTheirCellTaggedAndReduced) {
    Messages messages;
    const fs::path dcim = cardsRoot() / "camera2";
    writePicture(dcim / "BIG.JPG", {.width = 1280, .height = 960, .gps = gpsAt(139, 0, 30, 35, 0, 30), .make = "Other"});
    std::string cameraFolder;
    ASSERT_EQ(model.AddPictures({(dcim / "BIG.JPG").string()}, cameraFolder), 1);
    std::vector<int> progress;
    EXPECT_EQ(model.FinishPictures([&](int p) { progress.push_back(p); }), CameraExportModel::Outcome::Done);
    const fs::path written = folder / related('1');
    ASSERT_TRUE(fs::exists(written));
    EXPECT_EQ(QImage(QString::fromStdString(written.string())).size(), QSize(640, 480));
    EXPECT_EQ(exifText(written, "Exif.Image.Make"), "QUARROW CORP.");
    EXPECT_EQ(exifText(written, "Exif.Image.Model"), "Torvek");
    EXPECT_EQ(exifText(written, "Exif.Image.Software"), "Torvek");
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{kExportDoneText}));
    EXPECT_TRUE(fs::exists(dcim / "BIG.JPG"));
}

TEST_F(ExportFixture, PictureExportRefusesAnEmptyListAndStopsWhenTheCardIsFull) {
    Messages messages;
    EXPECT_EQ(model.FinishPictures(), CameraExportModel::Outcome::Stay);
    const fs::path dcim = cardsRoot() / "camera3";
    writePicture(dcim / "A.JPG", {.gps = gpsAt(139, 0, 30, 35, 0, 30)});
    writePicture(dcim / "B.JPG", {.gps = gpsAt(139, 0, 30, 35, 0, 30)});
    std::string cameraFolder;
    model.AddPictures({(dcim / "A.JPG").string(), (dcim / "B.JPG").string()}, cameraFolder);
    // Room for the first file only.
    const uint64_t first = fs::file_size(dcim / "A.JPG");
    int calls = 0;
    model.freeSpace = [&](std::string_view) { return ++calls == 1 ? first : first - 1; };
    EXPECT_EQ(model.FinishPictures(), CameraExportModel::Outcome::Ended);
    EXPECT_TRUE(fs::exists(folder / related('1')));
    EXPECT_FALSE(fs::exists(folder / related('2')));
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{kChoosePictureText, std::string(kDiskFullText) + "\n" + folder.string() +
                                                                "\nディスクに空きがありません。"}));
}

// Two pictures of one place where the set has one picture name left there: the first is written,
// the second has no name, and the end says so instead of "done".
TEST_F(ExportFixture, PicturesWhosePlaceHasNoNameLeftAreToldNotWritten) {
    const std::string kSuffixes = "123456789ABCDEFGHIJKLMNOPQRSTUVWXY";  // all but Z taken
    for (const char suffix : kSuffixes) touch(folder / related(suffix));
    const fs::path dcim = cardsRoot() / "camera-place-full";
    writePicture(dcim / "A.JPG", {.gps = gpsAt(139, 0, 30, 35, 0, 30)});
    writePicture(dcim / "B.JPG", {.gps = gpsAt(139, 0, 30, 35, 0, 30)});
    std::string cameraFolder;
    ASSERT_EQ(model.AddPictures({(dcim / "A.JPG").string(), (dcim / "B.JPG").string()}, cameraFolder), 2);
    Messages messages;
    messages.answer = [](const ui::MessageBoxRequest& r) {
        return r.buttons == ui::Buttons::YesNo ? ui::IDNO : ui::IDOK;
    };
    EXPECT_EQ(model.FinishPictures(), CameraExportModel::Outcome::Done);
    EXPECT_TRUE(fs::exists(folder / related('Z')));
    ASSERT_FALSE(messages.texts().empty());
    EXPECT_EQ(messages.texts().back(), "エクスポートが完了しましたが、1個の画像をカードに書き込めませんでした。\n" +
                                           folder.string() + "\nその場所の画像のファイル名がすべて使われています。");
}

// A card on a disk of its own: the export's set there, and what the disk lets it write.
struct ExportOntoSmallDisk : ::testing::Test {
    torvek_testing::SmallDisk disk{"camera-card-disk", {.size = "2m"}};
    fs::path folder;
    CameraExportModel model;
    CameraMapSet set;
    void SetUp() override {
        if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
        fs::copy(makeCard("small-disk-card", {1}), disk.dir() / "card", fs::copy_options::recursive);
        folder = setFolder(disk.dir() / "card", 1);
        set = {folder.string(), "MAP00001", {}};
        ASSERT_TRUE(model.ChooseMapSet(&set));
    }
};

// A picture file the card cannot take, though its free space was enough for the file itself: the
// export stops naming the picture's file in the set and why, and the set holds nothing half made
// (neither an untagged full-size copy nor a temporary file).
TEST_F(ExportOntoSmallDisk, APictureTheCardCannotTakeIsNamedWithWhyAndLeavesNothing) {
    Messages messages;
    const fs::path dcim = cardsRoot() / "camera-small-disk";
    writePicture(dcim / "BIG.JPG", {.width = 1280, .height = 960, .gps = gpsAt(139, 0, 30, 35, 0, 30)});
    std::string cameraFolder;
    ASSERT_EQ(model.AddPictures({(dcim / "BIG.JPG").string()}, cameraFolder), 1);
    const uint64_t size = fs::file_size(dcim / "BIG.JPG");
    ASSERT_GT(size, 16384u);
    const std::vector<std::string> before = namesIn(folder);
    // Room for the copy, not for its tagged rewrite beside it; then a card that takes nothing.
    ASSERT_TRUE(disk.fillLeaving((size + 4095) / 4096 * 4096 + 4096));
    EXPECT_EQ(model.FinishPictures(), CameraExportModel::Outcome::Ended);
    const std::string target = (folder / related('1')).string();
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{std::string(kWriteFailedText) + "\n" + target +
                                                          "\nディスクに空きがありません。"}));
    EXPECT_EQ(namesIn(folder), before);
    disk.free();
    ASSERT_TRUE(disk.remountReadOnly());
    messages.boxes.clear();
    EXPECT_EQ(model.FinishPictures(), CameraExportModel::Outcome::Ended);
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{std::string(kWriteFailedText) + "\n" + target + "\n読み込み専用の場所です。"}));
    EXPECT_EQ(namesIn(folder), before);
}

// A spot's picture for a card that cannot take it names the file and why.
TEST_F(ExportOntoSmallDisk, ASpotPictureTheCardCannotTakeIsNamedWithWhy) {
    Messages messages;
    MemorySpotStore store;
    store.entries = {{{"Tokyo", mapUnits(139, 0, 30), mapUnits(35, 0, 30), true}, {solidDib(800, 600, Qt::red)}}};
    ASSERT_EQ(model.LoadSpots(store).size(), 1u);
    const std::vector<std::string> before = namesIn(folder);
    ASSERT_TRUE(disk.remountReadOnly());
    EXPECT_EQ(model.FinishSpots(store, {0}), CameraExportModel::Outcome::Ended);
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{std::string(kWriteFailedText) + "\n" + (folder / related('1')).string() +
                                        "\n読み込み専用の場所です。"}));
    EXPECT_EQ(namesIn(folder), before);
}

struct SpotExportFixture : ExportFixture {
    MemorySpotStore store;
    void SetUp() override {
        ExportFixture::SetUp();
        const int32_t lon = mapUnits(139, 0, 30);
        const int32_t lat = mapUnits(35, 0, 30);
        store.entries = {
            {{"Tokyo", lon, lat, true},
             {solidDib(800, 600, Qt::red), solidDib(64, 48, Qt::green), solidDib(640, 480, Qt::blue)}},
            {{"Outside", mapUnits(140, 0, 0), lat, true}, {solidDib(8, 8, Qt::red)}},
            {{"NoPicture", lon, lat, false}, {}},
        };
    }
};

TEST_F(SpotExportFixture, RowsTellWhichSpotsCanBePlaced) {
    const auto& rows = model.LoadSpots(store);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].placeable);
    EXPECT_FALSE(rows[1].placeable);
    EXPECT_TRUE(rows[2].placeable);
}

TEST_F(SpotExportFixture, SelectionsWithoutExportableSpotsAreRefused) {
    Messages messages;
    model.LoadSpots(store);
    EXPECT_EQ(model.FinishSpots(store, {}), CameraExportModel::Outcome::Stay);
    EXPECT_EQ(model.FinishSpots(store, {1, 2}), CameraExportModel::Outcome::Stay);
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{kNoSpotSelectedText, kNoExportableSpotText}));
    EXPECT_EQ(DcfMapSet::CountRelatedPictures(folder.string()), 0);
}

TEST_F(SpotExportFixture, ThreePicturesOfOneSpotLandInOneCellWithTheirTags) {
    Messages messages;
    model.LoadSpots(store);
    EXPECT_EQ(model.FinishSpots(store, {0, 1, 2}), CameraExportModel::Outcome::Done);
    for (char suffix : {'1', '2', '3'}) {
        const fs::path written = folder / related(suffix);
        ASSERT_TRUE(fs::exists(written)) << written;
        EXPECT_EQ(QImage(QString::fromStdString(written.string())).size(), QSize(640, 480));
        EXPECT_EQ(exifText(written, "Exif.Image.Make"), "QUARROW CORP.");
        EXPECT_EQ(exifText(written, "Exif.Image.ImageDescription"), "Tokyo");
        EXPECT_EQ(exifText(written, "Exif.GPSInfo.GPSLongitudeRef"), "E");
        EXPECT_EQ(exifText(written, "Exif.GPSInfo.GPSLatitude"), "35/1 0/1 3000/100");
    }
    EXPECT_FALSE(fs::exists(folder / related('4')));
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{kExportDoneText}));
}

TEST_F(SpotExportFixture, ExistingRelatedPicturesStayOnNoAndGoOnYes) {
    struct Case {
        int answer;
        std::vector<char> expected;
    };
    for (const Case& c : {Case{ui::IDNO, {'1', '2', '3', '4'}}, Case{ui::IDYES, {'1', '2', '3'}}}) {
        fs::remove_all(folder);
        makeCard("export", {1});
        touch(folder / related('1'));
        Messages messages;
        messages.answer = [&](const ui::MessageBoxRequest& r) {
            return r.buttons == ui::Buttons::YesNo ? c.answer : ui::IDOK;
        };
        model.LoadSpots(store);
        EXPECT_EQ(model.FinishSpots(store, {0}), CameraExportModel::Outcome::Done);
        std::vector<std::string> expected;
        for (char s : c.expected) expected.push_back(related(s));
        expected.insert(expected.end(), {"M0100000.JPG", "M0102030.JPG", "MAPTITLE.JPG"});
        EXPECT_EQ(namesIn(folder), expected) << c.answer;
        ASSERT_FALSE(messages.boxes.empty());
        EXPECT_EQ(messages.boxes[0].text, kDeleteRelatedQuestion);
        // The old picture is the touched file on No, a written picture on Yes.
        EXPECT_EQ(fs::file_size(folder / related('1')) == 1, c.answer == ui::IDNO);
    }
}

TEST_F(SpotExportFixture, AFullCardEndsTheExportAfterThePicturesAlreadyWritten) {
    Messages messages;
    model.LoadSpots(store);
    const std::vector<uint8_t>& firstPicture = store.entries[0].pictures[0];
    int calls = 0;
    model.freeSpace = [&](std::string_view) -> uint64_t { return ++calls == 1 ? firstPicture.size() : 10; };
    EXPECT_EQ(model.FinishSpots(store, {0}), CameraExportModel::Outcome::Ended);
    EXPECT_TRUE(fs::exists(folder / related('1')));
    EXPECT_FALSE(fs::exists(folder / related('2')));
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{std::string(kDiskFullText) + "\n" + folder.string() +
                                                          "\nディスクに空きがありません。"}));
}

// A spot's three pictures where its place has one picture name left: one is written, the other two
// are told not written.
TEST_F(SpotExportFixture, PicturesBeyondThePlacesLastNameAreToldNotWritten) {
    const std::string kSuffixes = "123456789ABCDEFGHIJKLMNOPQRSTUVWXY";  // all but Z taken
    for (const char suffix : kSuffixes) touch(folder / related(suffix));
    Messages messages;
    messages.answer = [](const ui::MessageBoxRequest& r) {
        return r.buttons == ui::Buttons::YesNo ? ui::IDNO : ui::IDOK;
    };
    model.LoadSpots(store);
    EXPECT_EQ(model.FinishSpots(store, {0}), CameraExportModel::Outcome::Done);
    EXPECT_GT(fs::file_size(folder / related('Z')), 1u);
    ASSERT_FALSE(messages.texts().empty());
    EXPECT_EQ(messages.texts().back(), "エクスポートが完了しましたが、2個の画像をカードに書き込めませんでした。\n" +
                                           folder.string() + "\nその場所の画像のファイル名がすべて使われています。");
}

// Imports a whole picture and a doubtful one, answering the one question `asked` with Yes and then
// with No: Yes leaves the doubtful picture out, No takes it as it is.
void expectAskedToSkip(const std::string& whole, const std::string& doubtful, const std::string& asked) {
    for (const int answer : {ui::IDYES, ui::IDNO}) {
        SCOPED_TRACE(answer == ui::IDYES ? "yes" : "no");
        Messages messages;
        messages.answer = [answer](const ui::MessageBoxRequest&) { return answer; };
        CameraImportModel model;
        std::string cameraFolder;
        EXPECT_EQ(model.AddPictures({whole, doubtful}, cameraFolder), answer == ui::IDYES ? 1 : 2);
        EXPECT_EQ(model.pictures.entries(),
                  (answer == ui::IDYES ? std::vector<std::string>{whole} : std::vector<std::string>{whole, doubtful}));
        EXPECT_EQ(messages.texts(), (std::vector<std::string>{asked}));
        ASSERT_EQ(messages.boxes.size(), 1u);
        EXPECT_EQ(messages.boxes[0].buttons, ui::Buttons::YesNo);
    }
}

// A picture copied only in part: the user is told which file and asked; Yes leaves it out, No
// takes it as it is. Whole pictures ask nothing.
TEST(CameraImport, APictureCutShortIsNamedAndCanBeSkipped) {
    const fs::path dcim = cardsRoot() / "import-cut" / "DCIM" / "100TEST";
    writePicture(dcim / "WHOLE.JPG", {.width = 320, .height = 240});
    writePicture(dcim / "CUT.JPG", {.width = 320, .height = 240, .thumbnail = QSize(160, 120)});
    fs::resize_file(dcim / "CUT.JPG", fs::file_size(dcim / "CUT.JPG") / 2 + 200);
    const std::string whole = (dcim / "WHOLE.JPG").string();
    const std::string cut = (dcim / "CUT.JPG").string();
    expectAskedToSkip(whole, cut, std::string(kCutPictureText) + "\n" + cut + "\n" + kSkipCutPictureQuestion);
}

// An empty file (a copy that never began) is named as a cut one is, in its own words: Yes leaves it
// out, No takes it as it is.
TEST(CameraImport, AnEmptyFileIsNamedAndCanBeSkipped) {
    const fs::path dcim = cardsRoot() / "import-empty" / "DCIM" / "100TEST";
    writePicture(dcim / "WHOLE.JPG", {});
    const std::string whole = (dcim / "WHOLE.JPG").string();
    const std::string empty = (dcim / "EMPTY.JPG").string();
    std::ofstream(empty, std::ios::binary).close();
    ASSERT_EQ(fs::file_size(empty), 0u);
    expectAskedToSkip(whole, empty, std::string(kEmptyPictureText) + "\n" + empty + "\n" + kSkipCutPictureQuestion);
}

// A file that only bears a picture's name (a text, random bytes) is no picture: it is named as the
// opening wizard names one and left out, not offered as a spot without name or position.
TEST(CameraImport, AFileThatGivesNoPictureIsNamedAndLeftOut) {
    const fs::path dcim = cardsRoot() / "import-fake" / "DCIM" / "100TEST";
    writePicture(dcim / "WHOLE.JPG", {});
    std::ofstream(dcim / "fake.jpg", std::ios::binary) << "これは写真ではありません。\n";
    std::string noise(3000, '\0');
    uint32_t state = 12345;
    for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
    std::ofstream(dcim / "NOISE.JPG", std::ios::binary) << noise;
    const std::string whole = (dcim / "WHOLE.JPG").string();
    for (const char* name : {"fake.jpg", "NOISE.JPG"}) {
        SCOPED_TRACE(name);
        const std::string fake = (dcim / name).string();
        Messages messages;
        CameraImportModel model;
        std::string cameraFolder;
        EXPECT_EQ(model.AddPictures({whole, fake}, cameraFolder), 1);
        EXPECT_EQ(model.pictures.entries(), std::vector<std::string>{whole});
        EXPECT_EQ(messages.texts(), std::vector<std::string>{"画像ファイルを読み込めませんでした。\n" + fake});
        ASSERT_EQ(messages.boxes.size(), 1u);
        EXPECT_EQ(messages.boxes[0].buttons, ui::Buttons::Ok);
        // Only the whole picture, without a name or position of its own, is left to ask about.
        EXPECT_EQ(model.CountUnnamedAtHome(), 1u);
    }
}

// A spot is named by what its picture says of itself in whichever form it is kept: a description in
// UTF-8 (current cameras and tools) or Shift-JIS (older ones), the Windows title, the user comment.
TEST(CameraImport, SpotsAreNamedByTheirPicturesTextsInTheirEncodings) {
    Messages messages;
    const fs::path dcim = cardsRoot() / "import-texts" / "DCIM" / "100TEST";
    const std::string station = "東京駅の写真";
    const struct {
        const char* name;
        PictureSpec spec;
    } pictures[] = {
        {"UTF8.JPG", {.description = station}},
        {"SJIS.JPG", {.description = std::string("\x93\x8C\x8B\x9E\x89\x77\x82\xCC\x8E\xCA\x90\x5E")}},
        {"TITLE.JPG", {.xpTitle = std::string("\x71\x67\xAC\x4E\xC5\x99\x6E\x30\x99\x51\x1F\x77\0\0", 14)}},
        {"COMMENT.JPG", {.userComment = std::string("UNICODE\0\x71\x67\xAC\x4E\xC5\x99\x6E\x30\x99\x51\x1F\x77", 20)}},
    };
    CameraImportModel model;
    std::string cameraFolder;
    for (const auto& p : pictures) {
        writePicture(dcim / p.name, p.spec);
        model.AddPictures({(dcim / p.name).string()}, cameraFolder);
        EXPECT_EQ(ReadPicturePreview((dcim / p.name).string()).description, station) << p.name;
    }
    // None of them is taken for a nameless picture. (The spots' names come from the same reader as
    // the preview; making the spots here would start the prefecture lookup before the test that
    // serves it a map.)
    EXPECT_EQ(model.pictures.entries().size(), std::size(pictures));
    EXPECT_EQ(model.CountUnnamedAtHome(), 0u);
}

// The camera import with the pictures folder on a full or read-only disk: the spots are stored
// with their pictures but without links, and instead of the plain completion the user reads how many
// pictures were not copied, the first one's file and why; no empty or partial copy is left.
TEST(CameraImport, PicturesThatCannotBeCopiedAreCountedAndNamedAndLeaveNothing) {
    torvek_testing::ScopedEnv zone("TZ", "UTC");
    framework::TestClock clock(framework::timeFromUtc({.year = 2026, .month = 2, .day = 14, .hour = 12}));
    const fs::path dcim = cardsRoot() / "import-refused" / "DCIM" / "100TEST";
    writePicture(dcim / "A.JPG",
                 {.width = 640, .height = 480, .description = std::string("A"), .gps = gpsAt(139, 45, 0, 35, 40, 0)});
    writePicture(dcim / "B.JPG",
                 {.width = 640, .height = 480, .description = std::string("B"), .gps = gpsAt(139, 45, 9, 35, 40, 0)});
    const devsync_testing::ServedAreaCodeMap map({});
    ASSERT_TRUE(map.served());
    const struct {
        const char* what;
        bool readOnly;
        const char* reason;
    } cases[] = {
        {"a full disk", false, "ディスクに空きがありません"},
        {"a read-only disk", true, "読み込み専用の場所です"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        torvek_testing::SmallDisk disk("import-pictures", {.size = "1m"});
        if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
        const fs::path pictures = disk.dir() / "Pictures";
        const fs::path day = PictureDateFolder(pictures);
        fs::create_directories(day);
        ASSERT_TRUE(k.readOnly ? disk.remountReadOnly() : disk.fill());
        Messages messages;
        CameraImportModel model;
        std::string cameraFolder;
        ASSERT_EQ(model.AddPictures({(dcim / "A.JPG").string(), (dcim / "B.JPG").string()}, cameraFolder), 2);
        MemorySpotStore store;
        EXPECT_TRUE(model.Finish(store, 7, mapUnits(139, 46, 0), mapUnits(35, 41, 0), pictures.string()));
        ASSERT_EQ(store.created.size(), 1u);
        ASSERT_EQ(store.created[0].size(), 2u);
        for (const auto& spot : store.created[0]) {
            EXPECT_EQ(spot.hyper_text.vt, com::VT_EMPTY) << spot.name << " links a copy that is not there";
            std::vector<uint8_t> dib;
            EXPECT_EQ(COlePictureField().FieldToBitmap(dib, spot.ole_object[0]), 1) << spot.name;
        }
        char sentence[512];
        std::snprintf(sentence, sizeof sentence, kPicturesNotCopiedFormat, 2L);
        EXPECT_EQ(messages.texts(), (std::vector<std::string>{std::string(sentence) + "\n" + (day / "A.JPG").string() +
                                                              "\n" + k.reason + "。"}));
        ASSERT_EQ(messages.boxes.size(), 1u);
        EXPECT_EQ(messages.boxes[0].icon, ui::Icon::Warning);
        EXPECT_EQ(namesIn(day), std::vector<std::string>{}) << "a partial copy was left";
    }
}

// The camera import when the folder object gives no pictures folder: nothing is copied anywhere,
// the spots are stored with their pictures but without links, and the end counts every picture as
// not copied, naming the first and why there is no folder, never the plain completion.
TEST(CameraImport, WithoutAPicturesFolderEveryPictureIsToldAsNotCopied) {
    const fs::path dcim = cardsRoot() / "import-no-folder" / "DCIM" / "100TEST";
    writePicture(dcim / "A.JPG",
                 {.width = 320, .height = 240, .description = std::string("A"), .gps = gpsAt(139, 45, 0, 35, 40, 0)});
    writePicture(dcim / "B.JPG",
                 {.width = 320, .height = 240, .description = std::string("B"), .gps = gpsAt(139, 45, 9, 35, 40, 0)});
    const devsync_testing::ServedAreaCodeMap map({});
    ASSERT_TRUE(map.served());
    const struct {
        PicturesFolder folder;
        std::string reason;
    } cases[] = {
        {PicturesFolder({}, "Torvekの登録情報に画像フォルダがありません"),
         "画像フォルダが分かりません。Torvekの登録情報に画像フォルダがありません。"},
        {PicturesFolder(), "画像フォルダが分かりません。"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.reason);
        Messages messages;
        CameraImportModel model;
        std::string cameraFolder;
        ASSERT_EQ(model.AddPictures({(dcim / "A.JPG").string(), (dcim / "B.JPG").string()}, cameraFolder), 2);
        MemorySpotStore store;
        EXPECT_TRUE(model.Finish(store, 7, mapUnits(139, 46, 0), mapUnits(35, 41, 0), k.folder));
        ASSERT_EQ(store.created.size(), 1u);
        ASSERT_EQ(store.created[0].size(), 2u);
        for (const auto& spot : store.created[0]) {
            EXPECT_EQ(spot.hyper_text.vt, com::VT_EMPTY) << spot.name;
            std::vector<uint8_t> dib;
            EXPECT_EQ(COlePictureField().FieldToBitmap(dib, spot.ole_object[0]), 1) << spot.name;
        }
        char sentence[512];
        std::snprintf(sentence, sizeof sentence, kPicturesNotCopiedFormat, 2L);
        EXPECT_EQ(messages.texts(), (std::vector<std::string>{std::string(sentence) + "\n" + (dcim / "A.JPG").string() +
                                                              "\n" + k.reason}));
        ASSERT_EQ(messages.boxes.size(), 1u);
        EXPECT_EQ(messages.boxes[0].icon, ui::Icon::Warning);
    }
}

TEST(CameraImport, PicturesBecomeSpotsAtTheirPositionOrAtHome) {
    Messages messages;
    const fs::path dcim = cardsRoot() / "import" / "DCIM" / "100TEST";
    writePicture(dcim / "GPS.JPG", {.width = 1280, .height = 960, .description = std::string("Shrine"),
                                    .gps = gpsAt(139, 45, 12, 35, 40, 6)});
    writePicture(dcim / "NOGPS.JPG", {});
    writePicture(dcim / "ZERO.JPG", {.gps = gpsAt(0, 0, 0, 35, 0, 0)});
    CameraImportModel model;
    EXPECT_FALSE(model.Next());
    std::string cameraFolder;
    const std::string gps = (dcim / "GPS.JPG").string();
    model.AddPictures({gps, (dcim / "NOGPS.JPG").string(), gps, (dcim / "ZERO.JPG").string()}, cameraFolder);
    EXPECT_EQ(model.pictures.entries().size(), 3u);
    EXPECT_TRUE(model.Next());

    MemorySpotStore store;
    const fs::path pictures = cardsRoot() / "picturesFolder";
    const int32_t homeLon = mapUnits(139, 46, 0);
    const int32_t homeLat = mapUnits(35, 41, 0);
    // Two pictures, with neither a description nor a position, would be nameless spots at home: the
    // user is asked first, and No stores nothing.
    EXPECT_EQ(model.CountUnnamedAtHome(), 2u);
    char question[256];
    std::snprintf(question, sizeof question, kUnnamedAtHomeFormat, 2L);
    messages.answer = [](const ui::MessageBoxRequest&) { return ui::IDNO; };
    EXPECT_FALSE(model.ConfirmUnnamedAtHome());
    messages.answer = [](const ui::MessageBoxRequest& r) { return r.buttons == ui::Buttons::YesNo ? ui::IDYES : ui::IDOK; };
    EXPECT_TRUE(model.ConfirmUnnamedAtHome());
    ASSERT_EQ(messages.boxes.size(), 3u);
    EXPECT_EQ(messages.boxes[1].icon, ui::Icon::Question);
    EXPECT_TRUE(store.created.empty());
    {
        // Each spot gets the prefecture of where it is stored, as Torvek's spots do (the first of
        // this program's tests to ask for one; see area_code_map.h).
        const devsync_testing::ServedAreaCodeMap map(
            {{{mapUnits(139, 45, 12), mapUnits(35, 40, 6)}, 14100}, {{homeLon, homeLat}, 13101}});
        ASSERT_TRUE(map.served());
        EXPECT_TRUE(model.Finish(store, 7, homeLon, homeLat, pictures.string()));
    }
    ASSERT_EQ(store.created.size(), 1u);
    const auto& spots = store.created[0];
    ASSERT_EQ(spots.size(), 3u);
    EXPECT_EQ(spots[0].name, "Shrine");
    EXPECT_EQ(spots[0].attrib_id, 7);
    EXPECT_EQ(spots[0].longitude, mapUnits(139, 45, 12));
    EXPECT_EQ(spots[0].latitude, mapUnits(35, 40, 6));
    EXPECT_EQ(spots[1].name, "");
    EXPECT_EQ(std::make_pair(spots[1].longitude, spots[1].latitude), std::make_pair(homeLon, homeLat));
    EXPECT_EQ(std::make_pair(spots[2].longitude, spots[2].latitude), std::make_pair(homeLon, homeLat));
    EXPECT_EQ(spots[0].pref_code, 14);
    EXPECT_EQ(spots[1].pref_code, 13);
    EXPECT_EQ(spots[2].pref_code, 13);
    // The picture field holds the picture reduced to 640 × 480.
    std::vector<uint8_t> dib;
    COlePictureField converter;
    ASSERT_EQ(converter.FieldToBitmap(dib, spots[0].ole_object[0]), 1);
    ASSERT_GE(dib.size(), 12u);
    EXPECT_EQ(dib[4] | dib[5] << 8, 640);
    // Each spot links its copy in the date folder.
    ASSERT_EQ(spots[1].hyper_text.vt, com::VT_ARRAY | com::VT_BSTR);
    const com::SafeArray links = com::SafeArray::copyOf(spots[1].hyper_text.parray);
    ASSERT_EQ(links.size(), 1u);
    const fs::path day = PictureDateFolder(pictures);
    EXPECT_EQ(links.at(0).toString(), (day / "NOGPS.JPG").string());
    EXPECT_TRUE(fs::exists(day / "GPS.JPG"));
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{kNoFilesText, question, question, kImportDoneText}));

    // Pictures that have a name or a place of their own ask nothing.
    CameraImportModel placed;
    placed.AddPictures({gps}, cameraFolder);
    EXPECT_EQ(placed.CountUnnamedAtHome(), 0u);
    messages.boxes.clear();
    EXPECT_TRUE(placed.ConfirmUnnamedAtHome());
    EXPECT_TRUE(messages.boxes.empty());
}

}  // namespace
