#include "devsync/camera/camera_pictures.h"

#include "camera_fixture.h"
#include "devsync/camera/exif_writer.h"
#include "devsync/files/volume_source.h"
#include "devsync/olepicture/picture_file_header.h"
#include "devsync/olepicture/ole_picture_field.h"
#include "geostore/coord_text.h"
#include "platform/com/variant.h"
#include "platform/framework/clock.h"
#include "platform/framework/little_endian.h"

#include <QImage>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace fs = std::filesystem;
using namespace camera_testing;

namespace {

std::vector<uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

QImage solid(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A packed bitmap as QImage reads it once its file header is put in front.
QImage imageOfDib(const std::vector<uint8_t>& dib) {
    const auto header = devsync::MakeBitmapFileHeader(dib, static_cast<uint32_t>(dib.size() + 14));
    std::vector<uint8_t> file(header.begin(), header.end());
    file.insert(file.end(), dib.begin(), dib.end());
    return QImage::fromData(file.data(), static_cast<int>(file.size()), "BMP");
}

TEST(FitReduce, SizeTable) {
    struct Case {
        int width, height, maxWidth, maxHeight, outWidth, outHeight;
    };
    const Case cases[] = {
        {1600, 1200, 640, 480, 400, 300},  // 3 does not divide 1600: 4
        {1601, 1200, 640, 480, 533, 400},  // 1601 is prime: the needed factor 3
        {1280, 480, 640, 480, 640, 240},
        {640, 480, 640, 480, 640, 480},    // not larger: unchanged
        {100, 50, 640, 480, 100, 50},
        {320, 240, 160, 120, 160, 120},
        {2000, 10, 640, 480, 500, 2},      // 2000 / 4; 10 / 4 truncated
        {3000, 1, 640, 480, 600, 1},       // a side never drops below 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        QImage image = solid(c.width, c.height, Qt::red);
        devsync::FitReduce(image, c.maxWidth, c.maxHeight);
        EXPECT_EQ(image.size(), QSize(c.outWidth, c.outHeight));
    }
}

TEST(CutToFrame, CentresOnWhiteOrCuts) {
    QImage small = solid(400, 300, Qt::red);
    devsync::CutToFrame(small, 640, 480);
    ASSERT_EQ(small.size(), QSize(640, 480));
    EXPECT_EQ(small.pixelColor(119, 89), QColor(Qt::white));
    EXPECT_EQ(small.pixelColor(120, 90), QColor(Qt::red));
    EXPECT_EQ(small.pixelColor(519, 389), QColor(Qt::red));
    EXPECT_EQ(small.pixelColor(520, 390), QColor(Qt::white));

    QImage large = solid(10, 10, Qt::blue);
    for (int x = 0; x < 10; ++x) large.setPixelColor(x, 0, Qt::green);  // the top row is cut off
    devsync::CutToFrame(large, 6, 8);
    ASSERT_EQ(large.size(), QSize(6, 8));
    EXPECT_EQ(large.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(large.pixelColor(5, 7), QColor(Qt::blue));
}

TEST(PackedDib24, QImageReadsItWithItsFileHeader) {
    QImage image = solid(5, 3, QColor(10, 20, 30));
    image.setPixelColor(0, 0, QColor(250, 0, 0));
    image.setPixelColor(4, 2, QColor(0, 0, 250));
    const auto dib = devsync::PackedDib24(image);
    ASSERT_EQ(dib.size(), 40u + 16u * 3u);  // rows of 15 bytes padded to 16
    EXPECT_EQ(framework::readU16LE(dib.data() + 14), 24);
    for (int i = 16; i < 32; ++i) EXPECT_EQ(dib[i], 0) << i;
    const QImage back = imageOfDib(dib);
    ASSERT_EQ(back.size(), QSize(5, 3));
    EXPECT_EQ(back.pixelColor(0, 0), QColor(250, 0, 0));
    EXPECT_EQ(back.pixelColor(4, 2), QColor(0, 0, 250));
    EXPECT_EQ(back.pixelColor(2, 1), QColor(10, 20, 30));
}

TEST(ReadExifPosition, PositionTable) {
    const fs::path folder = cardsRoot() / "positions";
    struct Case {
        const char* name;
        std::optional<GpsTags> gps;
        bool read;
        int32_t longitude256, latitude256, longitude100, latitude100;
    };
    const int32_t lon256 = 139 * 921600 + 45 * 15360 + 30 * 256;
    const int32_t lat256 = 35 * 921600 + 40 * 15360 + 1250 * 256 / 100;
    const int32_t lon100 = 139 * 360000 + 45 * 6000 + 3000;
    const int32_t lat100 = 35 * 360000 + 40 * 6000 + 1250;
    const GpsTags north{"N", {{35, 1}, {40, 1}, {1250, 100}}, "E", {{139, 1}, {45, 1}, {30, 1}}};
    GpsTags southWest = north;
    southWest.latitudeRef = "S";
    southWest.longitudeRef = "W";
    GpsTags zero = north;
    zero.longitude[1] = {45, 0};
    GpsTags noRefs = north;
    noRefs.latitudeRef = "";
    noRefs.longitudeRef = "";
    const Case cases[] = {
        {"north-east.jpg", north, true, lon256, lat256, lon100, lat100},
        {"south-west.jpg", southWest, true, -lon256, -lat256, -lon100, -lat100},
        {"zero-denominator.jpg", zero, false, 0, 0, 0, 0},
        {"no-gps.jpg", std::nullopt, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writePicture(folder / c.name, {.gps = c.gps});
        int32_t lon = 7, lat = 7;
        ASSERT_EQ(devsync::ReadExifPosition((folder / c.name).string(), lon, lat), c.read);
        if (!c.read) {
            EXPECT_EQ(lon, 7);
            continue;
        }
        EXPECT_EQ(lon, c.longitude256);
        EXPECT_EQ(lat, c.latitude256);
        ASSERT_TRUE(devsync::ReadExifPosition((folder / c.name).string(), lon, lat, devsync::ExifPositionUnit::Hundredths));
        EXPECT_EQ(lon, c.longitude100);
        EXPECT_EQ(lat, c.latitude100);
    }
    int32_t lon = 0, lat = 0;
    EXPECT_FALSE(devsync::ReadExifPosition((folder / "none.jpg").string(), lon, lat));
    touch(folder / "junk.jpg");
    EXPECT_FALSE(devsync::ReadExifPosition((folder / "junk.jpg").string(), lon, lat));
}

// Pictures cut at several places: only a JPEG whose end-of-image marker is missing is cut short.
// The Exif thumbnail holds an end marker of its own, which does not make a cut picture whole.
TEST(IsCutShortJpeg, OnlyAJpegWithoutItsEndIsCutShort) {
    const fs::path folder = cardsRoot() / "cut";
    writePicture(folder / "source.jpg", {.width = 320, .height = 240, .thumbnail = QSize(160, 120)});
    const std::vector<uint8_t> bytes = fileBytes(folder / "source.jpg");
    ASSERT_GT(bytes.size(), 1000u);
    // Where the thumbnail ends: the first end marker of the file.
    size_t thumbnailEnd = 0;
    for (size_t i = 2; i + 1 < bytes.size() && thumbnailEnd == 0; ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xD9) thumbnailEnd = i + 2;
    ASSERT_GT(thumbnailEnd, 0u);
    ASSERT_LT(thumbnailEnd + 100, bytes.size());
    const auto write = [&](const std::string& name, std::vector<uint8_t> content) {
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        return (folder / name).string();
    };
    const auto firstBytes = [&](size_t n) {
        return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    };
    std::vector<uint8_t> padded = bytes;
    padded.insert(padded.end(), 64, 0);
    const struct {
        const char* name;
        std::vector<uint8_t> content;
        bool cut;
    } cases[] = {
        {"whole.jpg", bytes, false},
        {"padded.jpg", padded, false},  // cameras may pad after the end marker
        {"half.jpg", firstBytes(bytes.size() / 2), true},
        {"no-end.jpg", firstBytes(bytes.size() - 2), true},
        {"after-thumbnail.jpg", firstBytes(thumbnailEnd + 40), true},
        {"header-only.jpg", firstBytes(3), true},
        {"text.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}, false},
        {"empty.jpg", {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(devsync::IsCutShortJpeg(write(c.name, c.content)), c.cut) << c.name;
    EXPECT_FALSE(devsync::IsCutShortJpeg((folder / "missing.jpg").string()));
    const QImage png = solid(8, 8, Qt::red);
    ASSERT_TRUE(png.save(QString::fromStdString((folder / "picture.png").string())));
    EXPECT_FALSE(devsync::IsCutShortJpeg((folder / "picture.png").string()));
}

TEST(ReadThumbnail, ReducedToTheListSizeOrEmptied) {
    const fs::path folder = cardsRoot() / "thumbs";
    writePicture(folder / "MAPTITLE.JPG", {.width = 640, .height = 480, .thumbnail = QSize(320, 240)});
    writePicture(folder / "plain.jpg", {});
    QImage holder = solid(3, 3, Qt::red);
    ASSERT_EQ(devsync::ReadThumbnail((folder / "MAPTITLE.JPG").string(), holder), 1);
    EXPECT_EQ(holder.size(), QSize(160, 120));
    const QColor centre = holder.pixelColor(80, 60);
    EXPECT_GT(centre.blue(), 180);
    EXPECT_LT(centre.red(), 60);

    EXPECT_EQ(devsync::ReadThumbnail((folder / "plain.jpg").string(), holder), 0);
    EXPECT_TRUE(holder.isNull());
    holder = solid(3, 3, Qt::red);
    EXPECT_EQ(devsync::ReadThumbnail((folder / "missing.jpg").string(), holder), 0);
    EXPECT_TRUE(holder.isNull());
}

TEST(LoadPictureField, ReducedTwentyFourBitBitmapInTheField) {
    const fs::path folder = cardsRoot() / "fields";
    writePicture(folder / "big.jpg", {.width = 1600, .height = 1200, .color = QColor(30, 160, 90)});
    com::Variant field;
    ASSERT_EQ(devsync::LoadPictureField((folder / "big.jpg").string(), field), devsync::kPictureDone);
    std::vector<uint8_t> dib;
    ASSERT_EQ(devsync::COlePictureField().FieldToBitmap(dib, field), 1);
    ASSERT_GE(dib.size(), 40u);
    EXPECT_EQ(framework::readI32LE(dib.data() + 4), 400);
    EXPECT_EQ(framework::readI32LE(dib.data() + 8), 300);
    EXPECT_EQ(framework::readU16LE(dib.data() + 14), 24);
    for (int i = 16; i < 32; ++i) EXPECT_EQ(dib[i], 0) << "compression, size and resolutions are zero: " << i;
    const QImage image = imageOfDib(dib);
    ASSERT_EQ(image.size(), QSize(400, 300));
    EXPECT_NEAR(image.pixelColor(200, 150).green(), 160, 10);

    touch(folder / "junk.jpg");
    com::Variant untouched(int32_t{7});
    EXPECT_EQ(devsync::LoadPictureField((folder / "junk.jpg").string(), untouched), devsync::kPictureUnreadable);
    EXPECT_EQ(untouched.toInt32(), 7);
}

TEST(ReducePictureFile, ReducesInPlaceAndKeepsTheTags) {
    const fs::path folder = cardsRoot() / "reduce";
    const GpsTags gps{"N", {{35, 1}, {40, 1}, {1250, 100}}, "E", {{139, 1}, {45, 1}, {30, 1}}};
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "cut" : "not cut");
        const fs::path path = folder / (cut ? "cut.jpg" : "plain.jpg");
        writePicture(path, {.width = 1600, .height = 1200, .color = QColor(200, 30, 30), .gps = gps,
                            .make = std::string("Cam")});
        int32_t lonBefore = 0, latBefore = 0;
        ASSERT_TRUE(devsync::ReadExifPosition(path.string(), lonBefore, latBefore));
        ASSERT_EQ(devsync::ReducePictureFile(path.string(), 640, 480, cut), devsync::kPictureDone);
        const QImage image(QString::fromStdString(path.string()));
        if (cut) {
            ASSERT_EQ(image.size(), QSize(640, 480));
            EXPECT_GT(image.pixelColor(10, 10).lightness(), 240);  // the white frame
            EXPECT_NEAR(image.pixelColor(320, 240).red(), 200, 12);
        } else {
            ASSERT_EQ(image.size(), QSize(400, 300));
        }
        int32_t lon = 0, lat = 0;
        ASSERT_TRUE(devsync::ReadExifPosition(path.string(), lon, lat));
        EXPECT_EQ(lon, lonBefore);
        EXPECT_EQ(lat, latBefore);
    }
    touch(folder / "junk.jpg");
    const auto before = fileBytes(folder / "junk.jpg");
    EXPECT_EQ(devsync::ReducePictureFile((folder / "junk.jpg").string(), 640, 480, true), devsync::kPictureUnreadable);
    EXPECT_EQ(fileBytes(folder / "junk.jpg"), before);
}

class ListedVolumes final : public devsync::VolumeSource {
public:
    explicit ListedVolumes(std::vector<devsync::MountedVolume> volumes) : volumes_(std::move(volumes)) {}
    std::vector<devsync::MountedVolume> volumes() const override { return volumes_; }

private:
    std::vector<devsync::MountedVolume> volumes_;
};

TEST(FindCameraFolder, FirstRemovableCardWithPictures) {
    const fs::path root = cardsRoot() / "volumes";
    touch(root / "disk" / "DCIM" / "100FIXED" / "IMG_0001.JPG");   // a fixed disk is never a camera
    fs::create_directories(root / "stick");                          // no DCIM
    fs::create_directories(root / "empty" / "DCIM" / "100EMPTY");    // its first folder holds nothing
    touch(root / "empty" / "DCIM" / "101FULL_" / "IMG_0001.JPG");
    touch(root / "camera" / "dcim" / "101canon" / "img_0002.jpg");
    touch(root / "camera" / "dcim" / "100canon" / "img_0001.jpg");
    touch(root / "camera" / "dcim" / "100canon" / "notes.txt");
    fs::create_directories(root / "camera" / "dcim" / "misc");
    touch(root / "later" / "DCIM" / "100LATER" / "DSC_0001.JPG");
    const ListedVolumes volumes({
        {"disk", (root / "disk").string(), false},
        {"stick", (root / "stick").string(), true},
        {"empty", (root / "empty").string(), true},
        {"camera", (root / "camera").string(), true},
        {"later", (root / "later").string(), true},
    });
    const auto folder = devsync::FindCameraFolder(volumes);
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, (root / "camera" / "dcim" / "100canon").string());

    EXPECT_FALSE(devsync::FindCameraFolder(ListedVolumes({{"disk", (root / "disk").string(), false}})));
}

struct ScopedZone {
    explicit ScopedZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            saved = old;
        setenv("TZ", zone, 1);
    }
    ~ScopedZone() {
        if (saved)
            setenv("TZ", saved->c_str(), 1);
        else
            unsetenv("TZ");
    }
    std::optional<std::string> saved;
};

std::string exivToolValues(const fs::path& path) {
    const std::string command = "exiv2 -Pkv '" + path.string() + "' 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

// The tool's "key   value" lines as key and value.
std::map<std::string, std::string> exivToolTags(const fs::path& path) {
    std::map<std::string, std::string> tags;
    const std::string text = exivToolValues(path);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t gap = line.find(' ');
        if (gap == std::string::npos)
            continue;
        const std::size_t value = line.find_first_not_of(' ', gap);
        tags.emplace(line.substr(0, gap), value == std::string::npos ? "" : line.substr(value));
    }
    return tags;
}

TEST(WriteSpotPicture, CameraTagsAsTheExifToolReadsThem) {
    ScopedZone zone("JST-9");
    // 2024-05-01 12:02:03 UTC, 21:02:03 in Japan.
    framework::TestClock clock(std::chrono::system_clock::from_time_t(1714564923));
    const fs::path path = cardsRoot() / "spot" / "M0001021.JPG";
    fs::create_directories(path.parent_path());
    const int32_t longitude = 139 * 921600 + 45 * 15360 + 30 * 256;
    const int32_t latitude = 35 * 921600 + 40 * 15360 + 12 * 256 + 128;  // 12.5 seconds
    const auto dib = devsync::PackedDib24(solid(800, 600, QColor(220, 20, 20)));
    ASSERT_EQ(devsync::WriteSpotPicture(path.string(), longitude, latitude, "Cafe ｶﾌｪ", dib, 640, 480, true),
              devsync::kExifOk);

    const auto tags = exivToolTags(path);
    ASSERT_FALSE(tags.empty()) << "the exiv2 tool did not run";
    const std::pair<const char*, const char*> expected[] = {
        {"Exif.Photo.DateTimeOriginal", "2024:05:01 21:02:03"},
        {"Exif.Photo.DateTimeDigitized", "2024:05:01 21:02:03"},
        {"Exif.Image.Make", "QUARROW CORP."},
        {"Exif.Image.Model", "Torvek"},
        {"Exif.Image.Software", "Torvek"},
        {"Exif.Image.XResolution", "720000/10000"},
        {"Exif.Image.YResolution", "720000/10000"},
        {"Exif.GPSInfo.GPSVersionID", "2 0 0 0"},
        {"Exif.GPSInfo.GPSLatitudeRef", "N"},
        {"Exif.GPSInfo.GPSLatitude", "35/1 40/1 1250/100"},
        {"Exif.GPSInfo.GPSLongitudeRef", "E"},
        {"Exif.GPSInfo.GPSLongitude", "139/1 45/1 3000/100"},
        {"Exif.Image.ImageDescription", "Cafe \xB6\xCC\xAA"},
    };
    for (const auto& [key, value] : expected) {
        const auto it = tags.find(key);
        ASSERT_NE(it, tags.end()) << key;
        EXPECT_EQ(it->second, value) << key;
    }
    EXPECT_EQ(geostore::InternalFormatLatitude(latitude), "N35.40.12.5");

    const QImage image(QString::fromStdString(path.string()));
    ASSERT_EQ(image.size(), QSize(640, 480));  // 400 x 300 framed
    EXPECT_GT(image.pixelColor(5, 5).lightness(), 240);
    EXPECT_NEAR(image.pixelColor(320, 240).red(), 220, 12);
    int32_t lon = 0, lat = 0;
    ASSERT_TRUE(devsync::ReadExifPosition(path.string(), lon, lat));
    EXPECT_EQ(lon, longitude);
    EXPECT_EQ(lat, latitude);
}

TEST(WriteSpotPicture, DescriptionOnlyForSingleByteNames) {
    const fs::path folder = cardsRoot() / "names";
    fs::create_directories(folder);
    const auto dib = devsync::PackedDib24(solid(64, 48, Qt::gray));
    struct Case {
        const char* name;
        bool written;
    };
    const Case cases[] = {{"Tokyo Tower", true}, {"ﾄｳｷｮｳ", true}, {"東京タワー", false}, {"tab\there", false}, {"", true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / ("p" + std::to_string(n++) + ".jpg");
        ASSERT_EQ(devsync::WriteSpotPicture(path.string(), 100, 100, c.name, dib, 640, 480, false), 0);
        EXPECT_EQ(QImage(QString::fromStdString(path.string())).size(), QSize(64, 48));
        devsync::ExifWriter reader;
        ASSERT_EQ(reader.Open(path.string(), devsync::kExifOpenExisting), 0);
        std::string description = "unset";
        reader.GetImageDescription(description);
        EXPECT_EQ(description, c.written ? std::string(c.name) : std::string());
    }
    EXPECT_EQ(devsync::WriteSpotPicture((folder / "bad.jpg").string(), 0, 0, "x", std::vector<uint8_t>{1, 2}, 640, 480,
                                        false),
              devsync::kExifBadArgument);
    EXPECT_FALSE(fs::exists(folder / "bad.jpg"));
}

// Pictures made by other programs, where the machine has some: their tags survive a reduction and
// a picture without GPS tags has no position.
TEST(MachinePictures, ForeignExifPicturesAreHandled) {
    std::vector<fs::path> found;
    for (const char* candidate : {"/usr/share/qt6/doc/global/template/images/Qt-header-bg.jpg",
                                  "/root/.rustup/toolchains/stable-x86_64-unknown-linux-gnu/share/doc/rust/html/"
                                  "embedded-book/assets/verify.jpeg"})
        if (fs::exists(candidate))
            found.emplace_back(candidate);
    if (found.empty())
        GTEST_SKIP() << "no Exif pictures of other programs on this machine";
    int n = 0;
    for (const fs::path& original : found) {
        SCOPED_TRACE(original.string());
        const fs::path copy = cardsRoot() / "foreign" / ("f" + std::to_string(n++) + ".jpg");
        fs::create_directories(copy.parent_path());
        fs::copy_file(original, copy);
        const QSize size = QImage(QString::fromStdString(copy.string())).size();
        ASSERT_FALSE(size.isEmpty());
        int32_t lon = 0, lat = 0;
        EXPECT_FALSE(devsync::ReadExifPosition(copy.string(), lon, lat));
        QImage thumb;
        EXPECT_EQ(devsync::ReadThumbnail(copy.string(), thumb), 0);

        com::Variant field;
        ASSERT_EQ(devsync::LoadPictureField(copy.string(), field), devsync::kPictureDone);
        std::vector<uint8_t> dib;
        ASSERT_EQ(devsync::COlePictureField().FieldToBitmap(dib, field), 1);
        EXPECT_FALSE(imageOfDib(dib).isNull());

        const auto before = exivToolTags(copy);
        ASSERT_EQ(devsync::ReducePictureFile(copy.string(), size.width() / 2, size.height() / 2, false),
                  devsync::kPictureDone);
        const QSize reduced = QImage(QString::fromStdString(copy.string())).size();
        EXPECT_LE(reduced.width(), size.width() / 2);
        EXPECT_LE(reduced.height(), size.height() / 2);
        // Every tag other than the picture's own dimensions and the offsets is still there.
        const auto after = exivToolTags(copy);
        for (const auto& [key, value] : before) {
            if (key.rfind("Exif.", 0) != 0 || key.find("Dimension") != std::string::npos ||
                key.find("Tag") == key.size() - 3)
                continue;
            const auto it = after.find(key);
            ASSERT_NE(it, after.end()) << key;
            EXPECT_EQ(it->second, value) << key;
        }
    }
}

}  // namespace
