// The camera map set written from a package: the pictures' names and content, their Exif tags read
// back through libexiv2 and DevSync's set reader and set list, and failed runs that say why and
// leave nothing they made behind.
#include "installers/chartsetupce/dsc_map_generator.h"

#include "devsync/app/camera_models.h"
#include "devsync/camera/camera_pictures.h"
#include "devsync/camera/dcf_map_set.h"
#include "devsync/camera/exif_writer.h"
#include "installers/chartsetupce/camera_range.h"
#include "installers/chartsetupce/map_package.h"
#include "installers/chartsetupce/package_document.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/clock.h"
#include "testing/data_root.h"
#include "testing/small_disk.h"

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <QImage>
#include <QPainter>

#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace chartsetupce;

constexpr int kCoarsest = 8;
constexpr uint16_t kLevels8To10 = 0x0700;
constexpr int32_t kWest = 139 * 3600 * 256 + 40 * 60 * 256;
constexpr int32_t kSouth = 35 * 3600 * 256 + 30 * 60 * 256;

std::string tag(const fs::path& path, const char* key) {
    auto image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    const auto it = image->exifData().findKey(Exiv2::ExifKey(key));
    return it == image->exifData().end() ? "<none>" : it->value().toString();
}

// Each tile gets its own colour index from its level and place, and a block of another colour in
// its north-west corner, so a picture turned or taken from the wrong tile shows.
struct TileSource {
    int skipLevel = -1;  // the first tile of that level is left out
    bool skipped = false;
};
int paintTile(CMapImage& picture, int level, int32_t west, int32_t south, int32_t spanLon, int32_t spanLat, int, int,
              void* user1, void*) {
    auto& source = *static_cast<TileSource*>(user1);
    if (level == source.skipLevel && !source.skipped) {
        source.skipped = true;
        return kPackageTileSkipped;
    }
    const int column = (west - kWest) / spanLon;
    const int row = (south - kSouth) / spanLat;
    const int index = 1 + (level - kCoarsest) * 20 + column + 4 * row;
    for (int y = 0; y < picture.Height(); ++y) {
        uint8_t* line = picture.Bits() + y * picture.Stride();
        for (int x = 0; x < picture.Width(); ++x) line[x] = static_cast<uint8_t>(x < 60 && y < 50 ? 100 : index);
    }
    return kPackageOk;
}

// Colours far apart, so JPEG's losses never blur two tiles into one.
std::vector<uint32_t> testColours() {
    std::vector<uint32_t> colours(256, 0);
    for (uint32_t i = 0; i < 256; ++i) colours[i] = ((i * 97) % 256) | ((i * 53) % 256) << 8 | ((i * 151) % 256) << 16;
    colours[100] = 0x000000;
    return colours;
}

// The mean difference of two pictures' channels (JPEG gives back a close picture, not the same one).
double meanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size()) return 1e9;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

struct Progress : SaveProgress {
    int steps = 0;
    int cancelAt = -1;
    int questions = 0;
    bool answerYes = true;
    int opened = 0, closed = 0, upper = 0;
    std::string caption, text;
    void Open(const std::string& c, int, int u, int, const std::string& t) override {
        ++opened;
        caption = c;
        upper = u;
        text = t;
    }
    void Close() override { ++closed; }
    void SetText(const std::string& t) override { text = t; }
    void Step() override { ++steps; }
    bool CancelRequested() override { return steps == cancelAt; }
    bool ConfirmCancel() override {
        ++questions;
        return answerYes;
    }
    bool EscapeHeld() override { return false; }
};

class CameraSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        card_ = torvek_testing::dataRoot() / "card";
        fs::create_directories(card_);
    }

    fs::path writePackage(TileSource source = {}) {
        CMapPackage package;
        package.Header().range = {kWest, kSouth, kWest + CameraRangeWidth(), kSouth + CameraRangeHeight()};
        package.Header().bitsPerPixel = 8;
        const auto colours = testColours();
        package.SetColorTable(256, colours.data());
        const fs::path path = torvek_testing::dataRoot() / "set.mmp";
        framework::FileStream out(path, framework::FileStream::Mode::Write);
        EXPECT_EQ(package.Write(out, kLevels8To10, paintTile, &source, nullptr), kPackageOk);
        return path;
    }
    static int32_t CameraRangeWidth() { return (2048 >> kCoarsest) * 3600; }
    static int32_t CameraRangeHeight() { return (2048 >> kCoarsest) * 2400; }

    std::set<std::string> filesIn(const fs::path& folder) {
        std::set<std::string> names;
        if (fs::exists(folder))
            for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
        return names;
    }

    fs::path card_;
};

TEST_F(CameraSetTest, LevelsEightToTenGiveTwentyTwoPicturesThatReadBack) {
    framework::TestClock clock(std::chrono::system_clock::from_time_t(1714564923));
    CDscMapGenerator generator;
    const fs::path packagePath = writePackage();
    ASSERT_TRUE(generator.Open(packagePath));
    EXPECT_EQ(generator.CoarsestLevel(), kCoarsest);
    EXPECT_EQ(generator.PictureCount(), 22);
    generator.ComposeTitle("東京都\r\n千代田区", "");
    const int32_t estimate = generator.EstimateKilobytes();

    const auto folder = devsync::DcfMapSet::FreeSetFolder(card_.string());
    ASSERT_TRUE(folder);
    Progress progress;
    ASSERT_TRUE(generator.GenerateInto(card_.string(), *folder, &progress));
    EXPECT_EQ(progress.caption, kCameraProgressCaption);
    EXPECT_EQ(progress.upper, 21);
    EXPECT_EQ(progress.steps, 21);
    EXPECT_EQ(progress.closed, 1);
    EXPECT_EQ(progress.text, "M0403030.JPG に保存中...");

    std::set<std::string> expected = {"MAPTITLE.JPG", "M0100000.JPG"};
    for (int k = 1; k <= 2; ++k)
        for (int c = 0; c < (1 << k); ++c)
            for (int r = 0; r < (1 << k); ++r) {
                char name[32];
                std::snprintf(name, sizeof name, "M%02X%02X%02X0.JPG", 1 << k, c, r);
                expected.insert(name);
            }
    EXPECT_EQ(filesIn(*folder), expected);
    // The estimate is what the pictures take, give or take a few percent.
    uint64_t written = 0;
    for (const auto& e : fs::directory_iterator(*folder)) written += fs::file_size(e.path());
    const double kilobytes = static_cast<double>(written) / 1024;
    EXPECT_NEAR(estimate, kilobytes, 1 + kilobytes / 20) << "written " << written << " bytes";

    // (02, 00, 00) is the north-west quarter: the package's level 9 tile there, with the strip.
    CMapPackage package;
    ASSERT_EQ(package.Open(packagePath), kPackageOk);
    const int32_t th9 = CameraRangeHeight() / 2;
    const int32_t north = kSouth + CameraRangeHeight();
    for (auto [name, column, row] : {std::tuple{"M0200000.JPG", 0, 0}, std::tuple{"M0201010.JPG", 1, 1}}) {
        CMapImage tile;
        ASSERT_EQ(package.ReadTile(9, kWest + column * CameraRangeWidth() / 2, north - (row + 1) * th9, tile), kPackageOk);
        QImage want(kCameraPictureWidth, kCameraPictureHeight, QImage::Format_RGB888);
        {
            QPainter painter(&want);
            painter.drawImage(0, 0, tile.Image());
            painter.drawImage(0, kCameraContentHeight, CDscMapGenerator::Strip());
        }
        const QImage got((fs::path(*folder) / name).string().c_str());
        ASSERT_EQ(got.size(), want.size()) << name;
        EXPECT_LT(meanDifference(got, want), 4.0) << name;
    }
    // The other quarters differ from the north-west one.
    EXPECT_GT(meanDifference(QImage((fs::path(*folder) / "M0200000.JPG").string().c_str()),
                             QImage((fs::path(*folder) / "M0200010.JPG").string().c_str())),
              10.0);
    EXPECT_LT(meanDifference(QImage((fs::path(*folder) / "MAPTITLE.JPG").string().c_str()), generator.TitlePicture()), 6.0);

    // Tags: only the directory picture names the area and the position; all carry maker and date.
    const fs::path first = fs::path(*folder) / "M0100000.JPG";
    EXPECT_EQ(tag(first, "Exif.Image.ImageDescription"), generator.Description());
    EXPECT_EQ(tag(first, "Exif.GPSInfo.GPSLatitudeRef"), "N");
    EXPECT_EQ(tag(first, "Exif.GPSInfo.GPSLongitudeRef"), "E");
    for (const std::string& name : expected) {
        const fs::path path = fs::path(*folder) / name;
        EXPECT_EQ(tag(path, "Exif.Image.Make"), "QUARROW CORP.") << name;
        EXPECT_EQ(tag(path, "Exif.Image.Model"), "Torvek") << name;
        EXPECT_EQ(tag(path, "Exif.Image.Software"), "Torvek") << name;
        EXPECT_EQ(tag(path, "Exif.Image.XResolution"), "720000/10000") << name;
        EXPECT_EQ(tag(path, "Exif.Photo.DateTimeOriginal"), devsync::ExifDateTimeText(framework::localDateTime())) << name;
        if (name != "M0100000.JPG") {
            EXPECT_EQ(tag(path, "Exif.Image.ImageDescription"), "<none>") << name;
            EXPECT_EQ(tag(path, "Exif.GPSInfo.GPSLatitude"), "<none>") << name;
        }
    }

    // DevSync's reader takes the folder as a set whose area is the package's range in 1/100 second.
    int counter = 0;
    const auto found = devsync::DcfMapSet::FindNextSet(card_.string(), counter);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, *folder);
    devsync::DcfMapSet set;
    ASSERT_EQ(set.Open(*folder, devsync::kMapSetNeedDirectoryPicture), devsync::kMapSetOk);
    const auto area = devsync::ParseMapSetArea(set.AreaText());
    ASSERT_TRUE(area);
    EXPECT_NEAR(area->west, int64_t{kWest} * 100 / 256, 1);
    EXPECT_NEAR(area->north, int64_t{north} * 100 / 256, 1);
    EXPECT_NEAR(area->east, int64_t{kWest + CameraRangeWidth()} * 100 / 256, 1);
    EXPECT_NEAR(area->south, int64_t{kSouth} * 100 / 256, 1);
    int x = -1, y = -1;
    EXPECT_EQ(set.CellOf(area->west + 1, area->north - 1, x, y), devsync::kMapSetOk);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

// Failed runs: the new set folder goes again, whatever was written of it; other sets stay.
TEST_F(CameraSetTest, AFailedRunLeavesNoHalfSet) {
    struct Case {
        const char* what;
        int skipLevel;   // a tile missing from the package at that level
        int cancelAt;    // Cancel pressed at that picture
        bool answerYes;
        bool succeeds;
        int questions;
    };
    const Case cases[] = {
        {"a tile missing", 10, -1, true, false, 0},
        {"cancel confirmed at the seventh picture", -1, 7, true, false, 1},
        {"cancel confirmed at the first picture", -1, 1, true, false, 1},
        {"cancel not confirmed", -1, 7, false, true, 1},
    };
    fs::create_directories(card_ / "MAP" / "MAP00001");
    for (const Case& c : cases) {
        TileSource source;
        source.skipLevel = c.skipLevel;
        CDscMapGenerator generator;
        ASSERT_TRUE(generator.Open(writePackage(source))) << c.what;
        generator.ComposeTitle("T", "");
        const auto folder = devsync::DcfMapSet::FreeSetFolder(card_.string());
        ASSERT_TRUE(folder) << c.what;
        EXPECT_EQ(*folder, (card_ / "MAP" / "MAP00002").string()) << c.what;
        Progress progress;
        progress.cancelAt = c.cancelAt;
        progress.answerYes = c.answerYes;
        EXPECT_EQ(generator.GenerateInto(card_.string(), *folder, &progress), c.succeeds) << c.what;
        EXPECT_EQ(progress.questions, c.questions) << c.what;
        EXPECT_EQ(progress.closed, 1) << c.what;
        EXPECT_EQ(fs::exists(*folder), c.succeeds) << c.what;
        EXPECT_TRUE(fs::is_directory(card_ / "MAP" / "MAP00001")) << c.what;
        if (c.succeeds) {
            EXPECT_EQ(filesIn(*folder).size(), 22u) << c.what;
        }
        fs::remove_all(*folder);
    }
}

// Cards a set cannot be written to: the run says what it could not make and the reason the system
// gave, and leaves nothing it made on the card (the MAP folder too, when the run made it).
TEST_F(CameraSetTest, AFailedWriteSaysWhyAndLeavesNothingItMadeOnTheCard) {
    using Failure = CDscMapGenerator::Failure;
    struct Case {
        const char* what;
        bool smallDisk;       // the card lies on a small disk of its own
        bool full, readOnly;  // that disk filled, or mounted read-only
        bool mapFolderBefore;
        bool mapIsAFile;
        Failure::Kind kind;
        int error;
    };
    const Case cases[] = {
        {"a full card", true, true, false, false, false, Failure::Picture, ENOSPC},
        {"a full card with a MAP folder", true, true, false, true, false, Failure::Picture, ENOSPC},
        {"a read-only card", true, false, true, false, false, Failure::Folder, EROFS},
        {"a file named MAP", false, false, false, false, true, Failure::Folder, ENOTDIR},
    };
    const fs::path packagePath = writePackage();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<torvek_testing::SmallDisk> disk;
        fs::path card = card_ / std::to_string(n);
        if (c.smallDisk) {
            disk.emplace("disk" + std::to_string(n), torvek_testing::SmallDisk::Options{.size = "1m"});
            if (!disk->mounted()) GTEST_SKIP() << "a small disk needs root";
            card = disk->dir() / "card";
        }
        ++n;
        fs::create_directories(card);
        if (c.mapFolderBefore) fs::create_directories(card / "MAP");
        if (c.mapIsAFile) std::ofstream(card / "MAP") << "not a folder";
        if (c.full) {
            ASSERT_TRUE(disk->fill());
        }
        if (c.readOnly) {
            ASSERT_EQ(::mount(nullptr, disk->dir().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        }
        const std::set<std::string> before = filesIn(card);

        CDscMapGenerator generator;
        ASSERT_TRUE(generator.Open(packagePath));
        generator.ComposeTitle("T", "");
        const auto folder = devsync::DcfMapSet::FreeSetFolder(card.string());
        ASSERT_TRUE(folder);
        Progress progress;
        EXPECT_FALSE(generator.GenerateInto(card.string(), *folder, &progress));
        const Failure& failure = generator.LastFailure();
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_EQ(failure.systemError, c.error) << std::strerror(failure.systemError);
        EXPECT_EQ(failure.path, c.kind == Failure::Folder ? *folder : *folder + "/MAPTITLE.JPG");
        EXPECT_EQ(filesIn(card), before);
        EXPECT_FALSE(fs::exists(*folder));
        if (c.mapFolderBefore) {
            EXPECT_TRUE(fs::is_directory(card / "MAP"));
        }
    }
}

// A card that takes no more writes half-way (its lock switched, here its disk mounted again
// read-only after the third picture): the run says which picture it could not write and why, and
// names the half-written set it could not take away again, which stays for the user to remove.
TEST_F(CameraSetTest, AHalfWrittenSetThatStaysIsNamed) {
    torvek_testing::SmallDisk disk("locked", {.size = "8m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small disk needs root";
    const fs::path card = disk.dir() / "card";
    fs::create_directories(card);
    struct Locking : Progress {
        torvek_testing::SmallDisk* disk = nullptr;
        void Step() override {
            Progress::Step();
            if (steps == 3) {
                EXPECT_TRUE(disk->remountReadOnly());
            }
        }
    } progress;
    progress.disk = &disk;
    CDscMapGenerator generator;
    ASSERT_TRUE(generator.Open(writePackage()));
    generator.ComposeTitle("T", "");
    const auto folder = devsync::DcfMapSet::FreeSetFolder(card.string());
    ASSERT_TRUE(folder);
    EXPECT_FALSE(generator.GenerateInto(card.string(), *folder, &progress));
    const CDscMapGenerator::Failure& failure = generator.LastFailure();
    EXPECT_EQ(failure.kind, CDscMapGenerator::Failure::Picture);
    EXPECT_EQ(failure.systemError, EROFS) << std::strerror(failure.systemError);
    EXPECT_EQ(failure.leftBehind, *folder);
    EXPECT_FALSE(filesIn(*folder).empty());
}

// The suite's own sets show in DevSync's set list by their title picture: every picture written
// carries the camera file system's thumbnail, the title's shows the title picture.
TEST_F(CameraSetTest, DevSyncsSetListShowsTheSetByItsTitlePicture) {
    CDscMapGenerator generator;
    ASSERT_TRUE(generator.Open(writePackage()));
    const fs::path own = torvek_testing::dataRoot() / "own.bmp";
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(QColor(220, 20, 20));
    ASSERT_TRUE(red.save(QString::fromStdString(own.string())));
    generator.ComposeTitle("東京都\r\n千代田区", own.string());
    const auto folder = devsync::DcfMapSet::FreeSetFolder(card_.string());
    ASSERT_TRUE(folder);
    ASSERT_TRUE(generator.GenerateInto(card_.string(), *folder, nullptr));

    for (const std::string& name : filesIn(*folder)) {
        QImage thumbnail;
        EXPECT_EQ(devsync::ReadThumbnail((fs::path(*folder) / name).string(), thumbnail), 1) << name;
        EXPECT_EQ(thumbnail.size(), QSize(160, 120)) << name;
    }

    const auto sets = devsync::ListMapSets(card_.string());
    ASSERT_TRUE(sets);
    ASSERT_EQ(sets->size(), 1u);
    EXPECT_EQ((*sets)[0].name, "MAP00001");
    const QImage& listed = (*sets)[0].picture;
    ASSERT_EQ(listed.size(), QSize(160, 120));
    // The 320 x 256 title fits the 160 x 120 box as 150 x 120: (100, 80) of the red inset, above
    // the title's text, is (52, 37) there.
    const QColor middle = listed.pixelColor(52, 37);
    EXPECT_GT(middle.red(), 170) << middle.name().toStdString();
    EXPECT_LT(middle.green(), 80) << middle.name().toStdString();
    const QImage title = generator.TitlePicture().scaled(150, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(meanDifference(listed.copy(5, 0, 150, 120), title), 12.0);
}

// A set folder handed over outside the card root is not removed when the run fails.
TEST_F(CameraSetTest, AFolderOutsideTheRootIsNeverRemoved) {
    TileSource source;
    source.skipLevel = 9;
    CDscMapGenerator generator;
    ASSERT_TRUE(generator.Open(writePackage(source)));
    const fs::path elsewhere = torvek_testing::dataRoot() / "elsewhere" / "MAP" / "MAP00001";
    EXPECT_FALSE(generator.GenerateInto(card_.string(), elsewhere.string(), nullptr));
    EXPECT_TRUE(fs::exists(elsewhere / "MAPTITLE.JPG"));
}

TEST_F(CameraSetTest, TitlePictureInsetOwnPictureAndBackground) {
    CDscMapGenerator generator;
    ASSERT_TRUE(generator.Open(writePackage()));
    const QImage& picture = generator.TitlePicture();
    const QRgb strip = CDscMapGenerator::Strip().pixel(100, 8);

    // An own picture that does not load: the background alone (no inset shadow), the strip below.
    generator.ComposeTitle("", (torvek_testing::dataRoot() / "missing.jpg").string());
    const QRgb background = picture.pixel(0, 0);
    for (QPoint p : {QPoint(160, 128), QPoint(239, 189), QPoint(80, 70), QPoint(319, 239)})
        EXPECT_EQ(picture.pixel(p), background) << p.x() << "," << p.y();
    EXPECT_EQ(picture.pixel(100, 248), strip);

    // A loaded one fills the inset stretched, over its shadow.
    const fs::path own = torvek_testing::dataRoot() / "own.bmp";
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(QColor(220, 20, 20));
    ASSERT_TRUE(red.save(QString::fromStdString(own.string())));
    generator.ComposeTitle("", own.string());
    EXPECT_EQ(QColor(picture.pixel(80, 70)), QColor(220, 20, 20));
    EXPECT_EQ(QColor(picture.pixel(236, 186)), QColor(220, 20, 20));
    EXPECT_NE(picture.pixel(239, 189), background);
    EXPECT_EQ(picture.pixel(0, 0), background);

    // The title is drawn in black and white over the middle.
    generator.ComposeTitle("ＷＷＷＷ", (torvek_testing::dataRoot() / "missing.jpg").string());
    int white = 0, black = 0;
    for (int y = 0; y < kCameraContentHeight; ++y)
        for (int x = 0; x < kCameraPictureWidth; ++x) {
            const QRgb p = picture.pixel(x, y);
            white += p == qRgb(255, 255, 255);
            black += p == qRgb(0, 0, 0);
        }
    EXPECT_GT(white, 20);
    EXPECT_GT(black, 20);
}

TEST_F(CameraSetTest, APackageThatCannotBeReadDoesNotOpen) {
    CDscMapGenerator generator;
    EXPECT_FALSE(generator.Open(torvek_testing::dataRoot() / "none.mmp"));
    const fs::path junk = torvek_testing::dataRoot() / "junk.mmp";
    framework::FileStream out(junk, framework::FileStream::Mode::Write);
    out.write("not a package", 13);
    out.close();
    EXPECT_FALSE(generator.Open(junk));
}

}  // namespace
