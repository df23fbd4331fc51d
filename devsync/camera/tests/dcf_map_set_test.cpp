#include "devsync/camera/dcf_map_set.h"

#include "camera_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace camera_testing;
using devsync::DcfMapSet;

namespace {

// E139.0.0.0 to E139.1.0.0, N35.1.0.0 to N35.0.0.0: 6000 hundredths each way.
constexpr int32_t kWest = 139 * 360000;
constexpr int32_t kEast = kWest + 6000;
constexpr int32_t kSouth = 35 * 360000;
constexpr int32_t kNorth = kSouth + 6000;
constexpr const char* kArea = "E139.0.0.0 N35.1.0.0 E139.1.0.0 N35.0.0.0";

fs::path makeSet(const std::string& name, std::optional<std::string> description) {
    const fs::path folder = cardsRoot() / "card" / "MAP" / name;
    fs::create_directories(folder);
    if (description)
        writePicture(folder / "M0100000.JPG", {.description = description});
    return folder;
}

TEST(MapSetArea, ParseTable) {
    struct Case {
        const char* text;
        bool parsed;
        devsync::MapSetArea area;
    };
    const Case cases[] = {
        {kArea, true, {kWest, kNorth, kEast, kSouth}},
        {"E139.0.0.0N35.1.0.0E139.1.0.0N35.0.0.0", true, {kWest, kNorth, kEast, kSouth}},
        // One digit of fraction counts as tenths, two as hundredths.
        {"E139.45.12.5,N35.40.12.50,E140.0.0.0,N35.0.0.07", true,
         {139 * 360000 + 45 * 6000 + 1250, 35 * 360000 + 40 * 6000 + 1250, 140 * 360000, 35 * 360000 + 7}},
        {"W0.0.1.0 S0.0.1.0 E0.0.1.0 N0.0.1.0", true, {-100, -100, 100, 100}},
        {"E139.0.0.0 N35.1.0.0 E139.1.0.0", false, {}},
        {"", false, {}},
        {"E139.0.0.0 N35.1 E139.1.0.0 N35.0.0.0", false, {}},  // a coordinate cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto area = devsync::ParseMapSetArea(c.text);
        ASSERT_EQ(area.has_value(), c.parsed);
        if (area) {
            EXPECT_EQ(area->west, c.area.west);
            EXPECT_EQ(area->north, c.area.north);
            EXPECT_EQ(area->east, c.area.east);
            EXPECT_EQ(area->south, c.area.south);
        }
    }
}

TEST(DcfMapSet, CellTable) {
    const fs::path folder = makeSet("MAP00001", std::string(kArea));
    DcfMapSet set;
    int x = -100, y = -100;
    EXPECT_EQ(set.CellOf(kWest, kNorth, x, y), devsync::kMapSetNotOpen);
    ASSERT_EQ(set.Open(folder.string(), devsync::kMapSetNeedDirectoryPicture), devsync::kMapSetOk);
    EXPECT_EQ(set.AreaText(), kArea);
    struct Case {
        int32_t longitude, latitude;
        int result, x, y;
    };
    const Case cases[] = {
        {kWest, kNorth, 0, 0, 0},             // north-west corner
        {kEast, kSouth, 0, 255, 255},         // south-east corner
        {kEast, kNorth, 0, 255, 0},
        {kWest + 24, kSouth + 24, 0, 0, 255},  // cells of 23.4375: 24 - 1 still lies in the first
        {kWest + 25, kNorth - 25, 0, 1, 1},
        {kWest + 3000, kSouth + 3000, 0, 127, 128},
        {kWest - 1, kNorth, -8, 0, 0},
        {kEast + 1, kNorth, -8, 0, 0},
        {kWest, kNorth + 1, -8, 0, 0},
        {kWest, kSouth - 1, -8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.longitude - kWest << ", " << c.latitude - kSouth);
        x = y = -100;
        ASSERT_EQ(set.CellOf(c.longitude, c.latitude, x, y), c.result);
        if (c.result == 0) {
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
        }
    }
    set.Close();
    EXPECT_EQ(set.CellOf(kWest, kNorth, x, y), devsync::kMapSetNotOpen);
}

TEST(DcfMapSet, SetsWithoutAUsableAreaRefuseEveryCell) {
    const std::string texts[] = {
        "no area here",
        "E139.1.0.0 N35.1.0.0 E139.1.0.0 N35.0.0.0",  // east equals west
        "E139.0.0.0 N35.0.0.0 E139.1.0.0 N35.1.0.0",  // north below south
    };
    int n = 10;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const fs::path folder = makeSet("MAP000" + std::to_string(n++), text);
        DcfMapSet set;
        ASSERT_EQ(set.Open(folder.string(), devsync::kMapSetNeedDirectoryPicture), 0);
        int x = 0, y = 0;
        EXPECT_EQ(set.CellOf(139 * 360000 + 10, 35 * 360000 + 10, x, y), devsync::kMapSetNoArea);
    }
}

TEST(DcfMapSet, CellsOfANarrowAreaStayOnTheGrid) {
    // One second each way: cells of 0.39 hundredths, so the edges would land cells outside.
    const fs::path folder = makeSet("MAP00030", std::string("E139.0.0.0 N35.0.1.0 E139.0.1.0 N35.0.0.0"));
    DcfMapSet set;
    ASSERT_EQ(set.Open(folder.string(), 0), 0);
    int x = -100, y = -100;
    ASSERT_EQ(set.CellOf(kWest, kSouth, x, y), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 255);
    ASSERT_EQ(set.CellOf(kWest + 100, kSouth + 100, x, y), 0);
    EXPECT_EQ(x, 253);  // 99 / 0.390625
    EXPECT_EQ(y, 2);
}

TEST(DcfMapSet, OpenResults) {
    const fs::path missing = cardsRoot() / "card" / "MAP" / "MAP00009";
    DcfMapSet set;
    EXPECT_EQ(set.Open(missing.string(), 0), devsync::kMapSetMissing);
    EXPECT_FALSE(set.IsOpen());
    EXPECT_EQ(set.Open(missing.string(), devsync::kMapSetCreate), devsync::kMapSetOk);
    EXPECT_TRUE(fs::is_directory(missing));
    EXPECT_TRUE(set.IsOpen());
    int x, y;
    EXPECT_EQ(set.CellOf(kWest, kNorth, x, y), devsync::kMapSetNoArea);

    // The folder is there, its directory picture is not.
    EXPECT_EQ(set.Open(missing.string(), devsync::kMapSetNeedDirectoryPicture), devsync::kMapSetMissing);
    EXPECT_FALSE(set.IsOpen());
    EXPECT_EQ(set.Open(missing.string(), 0x30), devsync::kMapSetOk);
    EXPECT_EQ(set.Open(missing.string(), 0), devsync::kMapSetOk);

    touch(missing / "M0100000.JPG");  // not a picture
    EXPECT_EQ(set.Open(missing.string(), devsync::kMapSetNeedDirectoryPicture), devsync::kMapSetUnreadable);
    EXPECT_EQ(set.Open(missing.string(), 0), devsync::kMapSetOk);

    // A file where the folder should be cannot be made into one.
    touch(cardsRoot() / "card" / "blocked");
    EXPECT_EQ(set.Open((cardsRoot() / "card" / "blocked" / "MAP00001").string(), devsync::kMapSetCreate),
              devsync::kMapSetCannotCreate);

    // Card names in lower case, as a FAT card may show them.
    const fs::path lower = cardsRoot() / "lower" / "map" / "map00001";
    writePicture(lower / "m0100000.jpg", {.description = std::string(kArea)});
    ASSERT_EQ(set.Open(lower.string(), devsync::kMapSetNeedDirectoryPicture), 0);
    EXPECT_EQ(set.CellOf(kEast, kSouth, x, y), 0);
    touch(lower / "maptitle.jpg");
    EXPECT_EQ(set.TitlePicturePath(), (lower / "maptitle.jpg").string());
    ASSERT_EQ(set.Open(missing.string(), 0), 0);
    EXPECT_EQ(set.TitlePicturePath(), (missing / "MAPTITLE.JPG").string());
}

TEST(DcfMapSet, FindNextSetWalksExistingSetsInNumberOrder) {
    const fs::path card = cardsRoot() / "walk";
    fs::create_directories(card / "MAP" / "MAP00003");
    fs::create_directories(card / "MAP" / "MAP00001");
    touch(card / "MAP" / "MAP00002");  // a stray file of a set's name
    touch(card / "MAP" / "readme.txt");
    fs::create_directories(card / "MAP" / "MAPXXXXX");
    int counter = 0;
    auto first = DcfMapSet::FindNextSet(card.string() + "/ ", counter);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (card / "MAP" / "MAP00001").string());
    EXPECT_EQ(counter, 1);
    auto second = DcfMapSet::FindNextSet(card.string(), counter);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, (card / "MAP" / "MAP00003").string());
    EXPECT_EQ(counter, 3);
    EXPECT_FALSE(DcfMapSet::FindNextSet(card.string(), counter));
    EXPECT_GT(counter, devsync::kLastMapSetNumber);

    int fresh = 0;
    EXPECT_FALSE(DcfMapSet::FindNextSet((cardsRoot() / "no-card").string(), fresh));
}

TEST(DcfMapSet, RelatedPictureNamesRunOutAfter35) {
    const fs::path folder = makeSet("MAP00020", std::string(kArea));
    DcfMapSet set;
    ASSERT_EQ(set.Open(folder.string(), 0), 0);
    ASSERT_EQ(set.RelatedPicturePath(1, 2), (folder / "M0001021.JPG").string());
    const std::string suffixes = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (std::size_t i = 0; i < suffixes.size(); ++i) {
        // Taken names are found in either case.
        std::string name = std::string("M000102") + suffixes[i] + ".JPG";
        if (i % 2)
            name = "m000102" + std::string(1, static_cast<char>(std::tolower(suffixes[i]))) + ".jpg";
        touch(folder / name);
        const auto next = set.RelatedPicturePath(1, 2);
        if (i + 1 < suffixes.size()) {
            ASSERT_TRUE(next) << i;
            EXPECT_EQ(*next, (folder / (std::string("M000102") + suffixes[i + 1] + ".JPG")).string());
        } else {
            EXPECT_FALSE(next);
        }
    }
    EXPECT_EQ(set.RelatedPicturePath(255, 10), (folder / "M00FF0A1.JPG").string());
    EXPECT_FALSE(set.RelatedPicturePath(256, 0));
}

TEST(DcfMapSet, OnlyRelatedPicturesAreCountedAndDeleted) {
    const fs::path folder = cardsRoot() / "related" / "MAP" / "MAP00001";
    const char* related[] = {"M0001021.JPG", "m00ab12z.jpg", "M00FFFF9.JPG"};
    const char* kept[] = {"M0102030.JPG", "M0100000.JPG", "MAPTITLE.JPG", "M0001020.JPG",
                          "notes.txt",    "M0001021.JPG.bak", "M000102_.JPG", "M00GG001.JPG"};
    for (const char* name : related) touch(folder / name);
    for (const char* name : kept) touch(folder / name);
    fs::create_directories(folder / "M0001022.JPG");  // a folder of that form is no picture
    EXPECT_EQ(DcfMapSet::CountRelatedPictures(folder.string()), 3);
    EXPECT_EQ(DcfMapSet::DeleteRelatedPictures(folder.string()), 3);
    for (const char* name : related) EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const char* name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_TRUE(fs::is_directory(folder / "M0001022.JPG"));
    EXPECT_EQ(DcfMapSet::CountRelatedPictures(folder.string()), 0);
}

TEST(DcfMapSet, FreeSetFolderIsTheFirstNumberNotOnTheCard) {
    const fs::path card = cardsRoot() / "free";
    fs::create_directories(card);
    // No MAP folder yet: the first set, under the name a new folder gets.
    EXPECT_EQ(DcfMapSet::FreeSetFolder(card.string() + "/  "), (card / "MAP" / "MAP00001").string());
    fs::create_directories(card / "map" / "MAP00001");
    fs::create_directories(card / "map" / "map00002");
    fs::create_directories(card / "map" / "MAP00004");
    // The card's own spelling of the MAP folder, and numbers taken in either case skipped.
    EXPECT_EQ(DcfMapSet::FreeSetFolder(card.string()), (card / "map" / "MAP00003").string());
}

TEST(DcfMapSet, TilePicturesAreNamedByLevelIndexColumnAndRow) {
    const fs::path card = cardsRoot() / "tiles";
    DcfMapSet set;
    const std::string folder = (card / "MAP" / "MAP00001").string();
    ASSERT_EQ(set.Open(folder, devsync::kMapSetCreate), devsync::kMapSetOk);
    EXPECT_EQ(set.TilePicturePath(0, 0, 0), folder + "/M0100000.JPG");
    EXPECT_EQ(set.TilePicturePath(1, 1, 0), folder + "/M0201000.JPG");
    EXPECT_EQ(set.TilePicturePath(3, 7, 5), folder + "/M0807050.JPG");
    EXPECT_EQ(set.TilePicturePath(4, 15, 12), folder + "/M100F0C0.JPG");
}

TEST(DcfMapSet, RemovingASetFolderOnlyBelowTheCardRoot) {
    const fs::path card = cardsRoot() / "remove";
    const fs::path set = card / "MAP" / "MAP00007";
    fs::create_directories(set);
    { std::ofstream(set / "M0100000.JPG") << "x"; }
    // Elsewhere: a folder of the same shape outside the card, a folder of another name, a link.
    const fs::path outside = cardsRoot() / "elsewhere" / "MAP" / "MAP00001";
    fs::create_directories(outside);
    const fs::path other = card / "MAP" / "PHOTOS";
    fs::create_directories(other);
    const fs::path linked = card / "MAP" / "MAP00008";
    fs::create_directory_symlink(outside, linked);
    fs::create_directories(card / "DCIM");
    fs::create_directory_symlink(cardsRoot() / "elsewhere" / "MAP", card / "DCIM" / "MAP");

    EXPECT_EQ(DcfMapSet::RemoveSetFolder(card.string(), outside.string()), devsync::kMapSetNotASet);
    EXPECT_EQ(DcfMapSet::RemoveSetFolder(card.string(), other.string()), devsync::kMapSetNotASet);
    EXPECT_EQ(DcfMapSet::RemoveSetFolder(card.string(), linked.string()), devsync::kMapSetNotASet);
    EXPECT_EQ(DcfMapSet::RemoveSetFolder(card.string(), (card / "DCIM" / "MAP" / "MAP00001").string()), devsync::kMapSetNotASet);
    EXPECT_EQ(DcfMapSet::RemoveSetFolder(card.string(), (card / "MAP" / ".." / ".." / "elsewhere" / "MAP" / "MAP00001").string()),
              devsync::kMapSetNotASet);
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(DcfMapSet::RemoveSetFolder(card.string(), (card / "MAP" / "MAP00009").string()), devsync::kMapSetMissing);
    EXPECT_EQ(DcfMapSet::RemoveSetFolder(card.string() + "/", set.string()), devsync::kMapSetOk);
    EXPECT_FALSE(fs::exists(set));
    EXPECT_TRUE(fs::exists(card / "MAP"));
}

}  // namespace
