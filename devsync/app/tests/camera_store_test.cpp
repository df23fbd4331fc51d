// The spot store over the program's real engine control: spots stored through it come back with
// their pictures, attributes and links, on a database made by the record library's builder.
#include "devsync/app/camera_models.h"
#include "devsync/app/camera_spot_store.h"
#include "devsync/app/devsync_settings.h"
#include "devsync/app/main_dialog.h"
#include "devsync/app/navi_import_model.h"
#include "devsync/app/tests/area_code_map.h"
#include "devsync/app/tests/camera_test_support.h"
#include "devsync/camera/camera_pictures.h"

#include "platform/com/safearray.h"
#include "reclib/mwdb_interface.h"
#include "testing/data_root.h"
#include "testing/small_disk.h"

#include <gtest/gtest.h>

namespace {

using namespace devsync;
using namespace camera_testing;

// One spot carries two pictures and the other none, so both a filled and an empty picture list are
// read back from the same database.
TEST(EngineSpotStore, StoredSpotsComeBackWithTheirPictures) {
    // Declared first so that it is destroyed last: the message box hook points into this object
    // and has to outlive the dialog and the store.
    Messages messages;
    const std::string path = (torvek_testing::dataRoot() / "camera.dbm").string();
    {
        // The builder lives in its own block, so it has closed the new file and is gone before the
        // dialog opens the same path.
        reclib::CMWDBInterface maker;
        ASSERT_EQ(maker.CreateDB(path), reclib::kOk);
        ASSERT_EQ(maker.CloseDB(), reclib::kOk);
    }
    CDevSyncApp app;
    CDevSyncDlg dialog(app);
    ASSERT_TRUE(dialog.Initialize());
    ASSERT_TRUE(dialog.OpenUserDatabase(path));
    std::unique_ptr<CameraSpotStore> store = MakeEngineSpotStore(dialog.EngineControl());

    const std::vector<SpotAttribute> attributes = store->Attributes();
    ASSERT_FALSE(attributes.empty());
    EXPECT_FALSE(attributes[0].name.empty());
    EXPECT_FALSE(attributes[0].icon.isNull());

    std::vector<recgrid::SpotObjInfoSpot> spots(2);
    spots[0].name = "写真あり";
    // The two spots take the last and the first attribute, which are different kinds as soon as
    // the database has more than one.
    spots[0].attrib_id = attributes.back().id;
    spots[0].longitude = mapUnits(139, 45, 0);
    spots[0].latitude = mapUnits(35, 40, 0);
    {
        const fs::path picture = cardsRoot() / "p.jpg";
        writePicture(picture, {.width = 64, .height = 48});
        ASSERT_EQ(LoadPictureField(picture.string(), spots[0].ole_object[0]), kPictureDone);
        // Fields 0 and 4 are filled with a gap between them. Pictures() below must still give two
        // entries, so empty fields are left out and not returned as empty pictures.
        ASSERT_EQ(LoadPictureField(picture.string(), spots[0].ole_object[4]), kPictureDone);
        com::SafeArray links(com::VT_BSTR, 1);
        links.set(0, com::Variant(picture.string()));
        spots[0].hyper_text = com::Variant(std::move(links));
    }
    spots[1].name = "写真なし";
    spots[1].attrib_id = attributes[0].id;
    spots[1].longitude = mapUnits(135, 30, 0);
    spots[1].latitude = mapUnits(34, 41, 0);
    ASSERT_TRUE(store->CreateSpots(spots));

    std::vector<CameraSpot> listed = store->Spots();
    ASSERT_EQ(listed.size(), 2u);
    // The order in which the store lists spots is not assumed. With exactly two spots, 1 -
    // withPicture is the index of the other one.
    const size_t withPicture = listed[0].name == "写真あり" ? 0 : 1;
    EXPECT_EQ(listed[withPicture].name, "写真あり");
    EXPECT_TRUE(listed[withPicture].hasPicture);
    EXPECT_EQ(listed[withPicture].longitude, mapUnits(139, 45, 0));
    EXPECT_EQ(listed[withPicture].latitude, mapUnits(35, 40, 0));
    EXPECT_FALSE(listed[1 - withPicture].hasPicture);
    const std::vector<std::vector<uint8_t>> pictures = store->Pictures(withPicture);
    ASSERT_EQ(pictures.size(), 2u);
    // A packed 24-bit bitmap is a 40-byte header and then the rows: 64 * 3 = 192 bytes each,
    // already a multiple of four and so without padding. 48 rows give 9216 bytes, 9256 with the
    // header.
    EXPECT_EQ(pictures[0].size(), 40u + 64 * 3 * 48);
    EXPECT_TRUE(store->Pictures(1 - withPicture).empty());
    EXPECT_TRUE(messages.boxes.empty());
    dialog.CloseUserDatabase();
}

// The camera import into a database whose disk is full: nothing is stored, the database stays as
// it was, and the user is told which file and why, not only that the import failed.
TEST(EngineSpotStore, AnImportIntoADatabaseOnAFullDiskNamesTheFileAndWhy) {
    // Small enough to be filled to the last block quickly. The mount needs root, so the test is
    // skipped for other users.
    torvek_testing::SmallDisk disk("camera-full-database", {.size = "16m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    Messages messages;
    const std::string path = (disk.dir() / "camera.dbm").string();
    {
        reclib::CMWDBInterface maker;
        ASSERT_EQ(maker.CreateDB(path), reclib::kOk);
        ASSERT_EQ(maker.CloseDB(), reclib::kOk);
    }
    CDevSyncApp app;
    CDevSyncDlg dialog(app);
    ASSERT_TRUE(dialog.Initialize());
    ASSERT_TRUE(dialog.OpenUserDatabase(path));
    std::unique_ptr<CameraSpotStore> store = MakeEngineSpotStore(dialog.EngineControl());
    EXPECT_EQ(store->DatabaseFile(), path);
    const std::vector<SpotAttribute> attributes = store->Attributes();
    ASSERT_FALSE(attributes.empty());

    const fs::path picture = cardsRoot() / "full-disk" / "DCIM" / "100TEST" / "P.JPG";
    writePicture(picture, {.width = 320, .height = 240, .description = std::string("写真")});
    CameraImportModel model;
    std::string cameraFolder;
    ASSERT_EQ(model.AddPictures({picture.string()}, cameraFolder), 1);
    // Taken before the disk is filled, as the mark the file must not shrink below after the failed
    // import.
    const uintmax_t before = fs::file_size(path);
    // The disk is filled after the database is open and the picture is in the model, so the
    // shortage first meets the write that Finish makes.
    ASSERT_TRUE(disk.fill());
    // Drops whatever was shown while opening, so the single box counted below is the one Finish
    // raised.
    messages.boxes.clear();
    // The spots' prefectures come from a map of the test's own (area_code_map.h): served here too,
    // whichever of this program's tests asks first.
    const devsync_testing::ServedAreaCodeMap map({});
    ASSERT_TRUE(map.served());
    EXPECT_FALSE(model.Finish(*store, attributes[0].id, mapUnits(139, 46, 0), mapUnits(35, 41, 0),
                              (cardsRoot() / "full-disk-pictures").string()));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, std::string(kImportFailedText) + "\n" + path + "\nディスクに空きがありません。");
    // Growth is allowed, since a write may extend the file before it fails; losing bytes is not.
    EXPECT_GE(fs::file_size(path), before);
    // Space is given back before the spots are read, so an empty list means that nothing was
    // stored and not that reading failed for want of room.
    disk.free();
    EXPECT_TRUE(store->Spots().empty());
    dialog.CloseUserDatabase();
}

}  // namespace
