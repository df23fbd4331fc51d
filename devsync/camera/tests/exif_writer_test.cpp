#include "devsync/camera/exif_writer.h"

#include "camera_fixture.h"
#include "devsync/camera/camera_pictures.h"

#include <QImage>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace camera_testing;
using devsync::ExifWriter;

namespace {

std::string tag(const fs::path& path, const char* key) {
    auto image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    const auto it = image->exifData().findKey(Exiv2::ExifKey(key));
    return it == image->exifData().end() ? "<none>" : it->value().toString();
}

std::vector<uint8_t> bytesOfFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> solidDib(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return devsync::PackedDib24(image);
}

TEST(CameraCoordinate, ParseTable) {
    struct Case {
        const char* text;
        bool parsed;
        char letter;
        uint32_t degrees, minutes, hundredths;
        int64_t signedValue;
    };
    const Case cases[] = {
        {"N35.40.12.5", true, 'N', 35, 40, 1250, 35 * 360000 + 40 * 6000 + 1250},
        {"N35.40.12.05", true, 'N', 35, 40, 1205, 35 * 360000 + 40 * 6000 + 1205},
        {"E139.45.12.50", true, 'E', 139, 45, 1250, 139 * 360000 + 45 * 6000 + 1250},
        {"E139.45.12.567", true, 'E', 139, 45, 1256, 139 * 360000 + 45 * 6000 + 1256},
        {"W0.0.1", true, 'W', 0, 0, 100, -100},
        {"S33.51.54.3", true, 'S', 33, 51, 5430, -(33 * 360000 + 51 * 6000 + 5430)},
        {"X35.40.12.5", false, 0, 0, 0, 0, 0},
        {"N35.40", false, 0, 0, 0, 0, 0},
        {"N35.60.0.0", false, 0, 0, 0, 0, 0},
        {"N", false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        devsync::CameraCoordinate coordinate;
        ASSERT_EQ(devsync::ParseCameraCoordinate(c.text, coordinate), c.parsed);
        if (!c.parsed)
            continue;
        EXPECT_EQ(coordinate.letter, c.letter);
        EXPECT_EQ(coordinate.degrees, c.degrees);
        EXPECT_EQ(coordinate.minutes, c.minutes);
        EXPECT_EQ(coordinate.hundredthsOfSeconds, c.hundredths);
        EXPECT_EQ(coordinate.hundredths(), c.signedValue);
    }
}

TEST(ExifWriter, NewPictureCarriesItsTags) {
    const fs::path path = cardsRoot() / "new.jpg";
    fs::create_directories(path.parent_path());
    ExifWriter writer;
    ASSERT_EQ(writer.Open(path.string(), 0), devsync::kExifOk);
    const framework::DateTime time{2024, 5, 1, 21, 2, 3};
    EXPECT_EQ(writer.SetDateTimeOriginal(time), 0);
    EXPECT_EQ(writer.SetDateTimeDigitized(time), 0);
    EXPECT_EQ(writer.SetImageDescription("ｶﾌｪ Tokyo"), 0);
    EXPECT_EQ(writer.SetMake("Maker"), 0);
    EXPECT_EQ(writer.SetModel("Model 1"), 0);
    EXPECT_EQ(writer.SetSoftware("Soft"), 0);
    EXPECT_EQ(writer.SetResolution(720000, 360000, 10000), 0);
    EXPECT_EQ(writer.SetGps("W139.45.30.0", "N35.40.12.5"), 0);
    EXPECT_EQ(writer.WriteImage(solidDib(33, 17, QColor(10, 200, 30))), 0);
    EXPECT_FALSE(fs::exists(path)) << "nothing is written before Close";
    ASSERT_EQ(writer.Close(), devsync::kExifOk);

    EXPECT_EQ(tag(path, "Exif.Photo.DateTimeOriginal"), "2024:05:01 21:02:03");
    EXPECT_EQ(tag(path, "Exif.Photo.DateTimeDigitized"), "2024:05:01 21:02:03");
    EXPECT_EQ(tag(path, "Exif.Image.ImageDescription"), "\xB6\xCC\xAA Tokyo");  // Shift-JIS bytes
    EXPECT_EQ(tag(path, "Exif.Image.Make"), "Maker");
    EXPECT_EQ(tag(path, "Exif.Image.Model"), "Model 1");
    EXPECT_EQ(tag(path, "Exif.Image.Software"), "Soft");
    EXPECT_EQ(tag(path, "Exif.Image.XResolution"), "720000/10000");
    EXPECT_EQ(tag(path, "Exif.Image.YResolution"), "360000/10000");
    EXPECT_EQ(tag(path, "Exif.GPSInfo.GPSVersionID"), "2 0 0 0");
    EXPECT_EQ(tag(path, "Exif.GPSInfo.GPSLatitudeRef"), "N");
    EXPECT_EQ(tag(path, "Exif.GPSInfo.GPSLatitude"), "35/1 40/1 1250/100");
    EXPECT_EQ(tag(path, "Exif.GPSInfo.GPSLongitudeRef"), "W");
    EXPECT_EQ(tag(path, "Exif.GPSInfo.GPSLongitude"), "139/1 45/1 3000/100");

    const QImage image(QString::fromStdString(path.string()));
    ASSERT_EQ(image.size(), QSize(33, 17));
    const QColor centre = image.pixelColor(16, 8);
    EXPECT_NEAR(centre.green(), 200, 12);
    EXPECT_NEAR(centre.red(), 10, 12);

    ExifWriter reader;
    ASSERT_EQ(reader.Open(path.string(), devsync::kExifOpenExisting), 0);
    std::string description;
    EXPECT_EQ(reader.GetImageDescription(description), 0);
    EXPECT_EQ(description, "ｶﾌｪ Tokyo");
    EXPECT_EQ(reader.Close(), 0);
}

// Every picture written carries the camera file system's thumbnail of itself, 160 x 120: a picture
// of another shape fitted in whole on black; a picture written anew replaces the one it had.
TEST(ExifWriter, EveryPictureWrittenCarriesItsThumbnail) {
    auto twoColours = [](int width, int height, QColor left, QColor right) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(left);
        for (int y = 0; y < height; ++y)
            for (int x = width / 2; x < width; ++x) image.setPixelColor(x, y, right);
        return devsync::PackedDib24(image);
    };
    auto near = [](QColor got, QColor want) {
        return std::abs(got.red() - want.red()) < 40 && std::abs(got.green() - want.green()) < 40 &&
               std::abs(got.blue() - want.blue()) < 40;
    };
    const QColor red(220, 20, 20), blue(20, 20, 220), green(20, 200, 20), yellow(230, 230, 20);
    const fs::path path = cardsRoot() / "thumbnailed.jpg";
    fs::create_directories(path.parent_path());
    ExifWriter writer;
    ASSERT_EQ(writer.Open(path.string(), 0), devsync::kExifOk);
    ASSERT_EQ(writer.WriteImage(twoColours(320, 256, red, blue)), devsync::kExifOk);
    ASSERT_EQ(writer.Close(), devsync::kExifOk);

    auto thumbnailOf = [](const fs::path& file) {
        auto image = Exiv2::ImageFactory::open(file.string());
        image->readMetadata();
        const Exiv2::DataBuf bytes = Exiv2::ExifThumbC(image->exifData()).copy();
        EXPECT_EQ(std::string(Exiv2::ExifThumbC(image->exifData()).mimeType()), "image/jpeg");
        return QImage::fromData(bytes.pData_, static_cast<int>(bytes.size_), "JPG");
    };
    QImage thumbnail = thumbnailOf(path);
    ASSERT_EQ(thumbnail.size(), QSize(160, 120));
    EXPECT_EQ(tag(path, "Exif.Thumbnail.Compression"), "6");
    // 320 x 256 fits as 150 x 120: five black columns either side.
    for (const auto& [x, colour] :
         {std::pair{1, QColor(Qt::black)}, std::pair{40, red}, std::pair{120, blue}, std::pair{158, QColor(Qt::black)}})
        EXPECT_TRUE(near(thumbnail.pixelColor(x, 60), colour))
            << x << ": " << thumbnail.pixelColor(x, 60).name().toStdString();
    QImage listed;
    ASSERT_EQ(devsync::ReadThumbnail(path.string(), listed), 1);
    EXPECT_EQ(listed.size(), QSize(160, 120));

    // A picture given anew to an opened file (a reduction in place): its thumbnail follows it.
    ASSERT_EQ(writer.Open(path.string(), devsync::kExifOpenExisting), devsync::kExifOk);
    ASSERT_EQ(writer.WriteImage(twoColours(160, 120, green, yellow)), devsync::kExifOk);
    ASSERT_EQ(writer.Close(), devsync::kExifOk);
    thumbnail = thumbnailOf(path);
    ASSERT_EQ(thumbnail.size(), QSize(160, 120));
    EXPECT_TRUE(near(thumbnail.pixelColor(40, 60), green));
    EXPECT_TRUE(near(thumbnail.pixelColor(120, 60), yellow));
}

TEST(ExifWriter, OpenedPictureKeepsItsImageAndOtherTags) {
    const fs::path path = cardsRoot() / "kept.jpg";
    writePicture(path, {.width = 40, .height = 30, .description = std::string("old"), .make = std::string("Cam")});
    const auto before = fs::last_write_time(path);
    {
        ExifWriter writer;
        ASSERT_EQ(writer.Open(path.string(), devsync::kExifOpenExisting), 0);
        EXPECT_EQ(writer.Close(), 0);  // nothing changed: the file is left alone
    }
    EXPECT_EQ(fs::last_write_time(path), before);
    ExifWriter writer;
    ASSERT_EQ(writer.Open(path.string(), devsync::kExifOpenExisting), 0);
    EXPECT_EQ(writer.SetModel("Torvek"), 0);
    ASSERT_EQ(writer.Close(), 0);
    EXPECT_EQ(tag(path, "Exif.Image.Model"), "Torvek");
    EXPECT_EQ(tag(path, "Exif.Image.Make"), "Cam");
    EXPECT_EQ(tag(path, "Exif.Image.ImageDescription"), "old");
    EXPECT_EQ(QImage(QString::fromStdString(path.string())).size(), QSize(40, 30));
}

// JPEG files whose structure the library rewrites without a readable Exif block (a scan right
// after the start marker, a scan after one APP0, start markers repeated): found by fuzzing, kept
// in the rewrite fuzz seeds. A rewrite there must not answer success: the maker's tags are read
// back from what would be written, and on a mismatch the file is left as it was.
TEST(ExifWriter, ARewriteWhoseTagsWouldNotReadBackFailsAndLeavesTheFile) {
    const fs::path seeds = "fuzz/rewrite_corpus";
    const char* names[] = {"exif_lost_scan_after_start.jpg", "exif_lost_app0_then_scan.jpg", "exif_lost_rerun_1.jpg",
                           "exif_lost_rerun_2.jpg", "exif_lost_rerun_3.jpg", "exif_lost_rerun_4.jpg"};
    for (const char* name : names) {
        const fs::path path = cardsRoot() / name;
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(fs::copy_file(seeds / name, path, fs::copy_options::overwrite_existing)) << name;
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
        const std::vector<uint8_t> before = bytesOfFile(path);
        ExifWriter writer;
        ASSERT_EQ(writer.Open(path.string(), devsync::kExifOpenExisting), 0) << name;
        writer.SetMake("QUARROW CORP.");
        writer.SetModel("Torvek");
        writer.SetSoftware("Torvek");
        EXPECT_EQ(writer.Close(), devsync::kExifWriteFailed) << name;
        EXPECT_EQ(bytesOfFile(path), before) << name;
    }
    // The 4-byte file: start marker, then the image scan, nothing else.
    EXPECT_EQ(bytesOfFile(seeds / names[0]), (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xDA}));
}

TEST(ExifWriter, Failures) {
    const fs::path missing = cardsRoot() / "missing.jpg";
    ExifWriter writer;
    EXPECT_EQ(writer.SetMake("x"), devsync::kExifNotOpen);
    EXPECT_EQ(writer.Close(), devsync::kExifNotOpen);
    EXPECT_EQ(writer.Open(missing.string(), devsync::kExifOpenExisting), devsync::kExifFileMissing);
    EXPECT_EQ(writer.SetMake("x"), devsync::kExifNotOpen);

    touch(cardsRoot() / "junk.jpg");
    EXPECT_EQ(writer.Open((cardsRoot() / "junk.jpg").string(), devsync::kExifOpenExisting), devsync::kExifUnreadable);

    // A new file without a picture is never made.
    ASSERT_EQ(writer.Open(missing.string(), 0), 0);
    EXPECT_EQ(writer.SetMake("x"), 0);
    EXPECT_EQ(writer.Close(), devsync::kExifNoImage);
    EXPECT_FALSE(fs::exists(missing));

    ASSERT_EQ(writer.Open(missing.string(), 0), 0);
    EXPECT_EQ(writer.SetGps("N139.0.0.0", "N35.0.0.0"), devsync::kExifBadArgument);  // a latitude as longitude
    EXPECT_EQ(writer.SetGps("E139.0", "N35.0.0.0"), devsync::kExifBadArgument);
    EXPECT_EQ(writer.SetResolution(1, 1, 0), devsync::kExifBadArgument);
    const std::vector<uint8_t> damaged = {40, 0, 0};
    EXPECT_EQ(writer.WriteImage(damaged), devsync::kExifBadArgument);
}

}  // namespace
