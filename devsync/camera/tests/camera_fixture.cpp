#include "camera_fixture.h"

#include "testing/data_root.h"

#include <QBuffer>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace camera_testing {

namespace {

Exiv2::URationalValue rationals(const std::vector<Rational>& values) {
    Exiv2::URationalValue out;
    for (const Rational& r : values) out.value_.push_back({static_cast<uint32_t>(r.first), static_cast<uint32_t>(r.second)});
    return out;
}

}  // namespace

void writePicture(const fs::path& path, const PictureSpec& spec) {
    fs::create_directories(path.parent_path());
    QImage image(spec.width, spec.height, QImage::Format_RGB32);
    image.fill(spec.color);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "JPG", 95));

    auto file = Exiv2::ImageFactory::open(path.string());
    file->readMetadata();
    Exiv2::ExifData exif = file->exifData();
    if (spec.description) {
        const Exiv2::AsciiValue value(*spec.description);
        exif["Exif.Image.ImageDescription"].setValue(&value);
    }
    const Exiv2::ByteOrder order = spec.bigEndian ? Exiv2::bigEndian : Exiv2::littleEndian;
    // Raw bytes, for the texts a test gives in the form the file keeps.
    const auto setRaw = [&](const char* key, Exiv2::TypeId type, const std::string& bytes) {
        Exiv2::Value::AutoPtr value = Exiv2::Value::create(type);
        value->read(reinterpret_cast<const Exiv2::byte*>(bytes.data()), static_cast<long>(bytes.size()), order);
        exif[key].setValue(value.get());
    };
    if (spec.xpTitle) setRaw("Exif.Image.XPTitle", Exiv2::unsignedByte, *spec.xpTitle);
    if (spec.userComment) setRaw("Exif.Photo.UserComment", Exiv2::undefined, *spec.userComment);
    if (spec.make)
        exif["Exif.Image.Make"] = *spec.make;
    if (spec.gps) {
        exif["Exif.GPSInfo.GPSLatitudeRef"] = spec.gps->latitudeRef;
        const auto lat = rationals(spec.gps->latitude);
        exif["Exif.GPSInfo.GPSLatitude"].setValue(&lat);
        exif["Exif.GPSInfo.GPSLongitudeRef"] = spec.gps->longitudeRef;
        const auto lon = rationals(spec.gps->longitude);
        exif["Exif.GPSInfo.GPSLongitude"].setValue(&lon);
    }
    if (spec.thumbnail) {
        QImage thumb(*spec.thumbnail, QImage::Format_RGB32);
        thumb.fill(QColor(20, 40, 220));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(thumb.save(&buffer, "JPG", 95));
        Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(bytes.constData()),
                                                static_cast<long>(bytes.size()));
    }
    file->setExifData(exif);
    file->setByteOrder(order);
    file->writeMetadata();
}

fs::path cardsRoot() {
    return torvek_testing::dataRoot() / "cards";
}

void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

}  // namespace camera_testing
