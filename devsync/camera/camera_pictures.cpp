// Choices the callers leave open, applied here:
// - A rational with a zero denominator is a missing tag; the references S and W make a position
//   negative (southern and western pictures stay in their hemisphere).
// - Reductions fall back to the needed factor when the exact divisor of a side is far larger (a
//   1601-pixel side is prime: 533 by 400 rather than 1 by 0).
// - A picture that cannot be read leaves the field or the file alone and says so.
// - Spot pictures carry local times, as Exif defines its dates.
#include "devsync/camera/camera_pictures.h"

#include "devsync/camera/dcf_map_set.h"
#include "devsync/camera/exif_text.h"
#include "devsync/camera/exif_writer.h"
#include "devsync/exchange/navi_text_code.h"
#include "devsync/files/volume_source.h"
#include "devsync/olepicture/ole_picture_field.h"
#include "geostore/coord_text.h"
#include "geostore/coord_unit.h"
#include "platform/com/gui/packed_dib.h"
#include "platform/com/variant.h"
#include "platform/framework/big_endian.h"
#include "platform/framework/little_endian.h"
#include "platform/text/ascii_case.h"
#include "platform/text/cp932.h"
#include "platform/text/utf.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>

namespace fs = std::filesystem;

namespace devsync {

namespace {

constexpr int kThumbnailWidth = 160;
constexpr int kThumbnailHeight = 120;
constexpr int kFieldPictureWidth = 640;
constexpr int kFieldPictureHeight = 480;
constexpr uint32_t kDibInfoHeaderSize = 40;

constexpr const char* kSpotPictureMake = "QUARROW CORP.";
constexpr const char* kSpotPictureModel = "Torvek";
constexpr const char* kSpotPictureSoftware = "Torvek";
constexpr uint32_t kSpotPictureResolution = 720000;  // over 10000: 72 dots an inch
constexpr uint32_t kSpotPictureResolutionDenominator = 10000;

std::optional<int64_t> coordinateOf(const Exiv2::ExifData& exif, const char* refKey, const char* key,
                                    const int64_t (&factors)[3]) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() < 3)
        return std::nullopt;
    int64_t total = 0;
    for (long i = 0; i < 3; ++i) {
        const Exiv2::Rational r = it->toRational(i);
        if (r.second == 0 || r.first < 0 || r.second < 0)
            return std::nullopt;
        total += int64_t{r.first} * factors[i] / r.second;
    }
    const auto ref = exif.findKey(Exiv2::ExifKey(refKey));
    if (ref != exif.end()) {
        const std::string letter = ref->toString();
        if (!letter.empty() && (letter[0] == 'S' || letter[0] == 'W'))
            total = -total;
    }
    return total;
}

QImage readPicture(const std::string& path) {
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(false);
    return reader.read();
}

// A JPEG file as far as telling a whole one from one cut short needs it; every marker is 0xFF
// and a code byte, every length big-endian and counting its own two bytes:
//
//   offset  size  what
//   0       2     FF D8  start of image
//   2       ...   segments: FF <code> <length:2> <length - 2 bytes>; the Exif block (FF E1)
//                 carries a whole thumbnail JPEG of its own, end marker and all, and is skipped
//                 by its length; FF bytes may pad between segments
//   s       ...   FF DA  start of scan: its header (a length as above), then the compressed data,
//                 in which a data byte FF is always followed by 00 and a restart marker is
//                 FF D0-D7; further tables and scans of a progressive picture follow the same way
//   end-2   2     FF D9  end of image
//
// So a file is whole when FF D9 follows the first scan's header; anything may follow it (some
// cameras pad the file).
enum class JpegEnd { NotJpeg, Whole, CutShort };

JpegEnd jpegEndOf(const std::vector<uint8_t>& bytes) {
    constexpr uint8_t kMarker = 0xFF, kStart = 0xD8, kEnd = 0xD9, kScan = 0xDA;
    if (bytes.size() < 2 || bytes[0] != kMarker || bytes[1] != kStart) return JpegEnd::NotJpeg;
    size_t at = 2;
    for (;;) {
        while (at < bytes.size() && bytes[at] == kMarker && at + 1 < bytes.size() && bytes[at + 1] == kMarker) ++at;
        if (at + 2 > bytes.size()) return JpegEnd::CutShort;
        if (bytes[at] != kMarker) return JpegEnd::NotJpeg;
        const uint8_t code = bytes[at + 1];
        if (code == kEnd) return JpegEnd::Whole;  // no scan at all, but nothing is missing either
        if (at + 4 > bytes.size()) return JpegEnd::CutShort;
        const size_t length = framework::readU16BE(&bytes[at + 2]);
        if (length < 2) return JpegEnd::NotJpeg;
        at += 2 + length;
        if (code == kScan) break;
    }
    for (; at + 1 < bytes.size(); ++at)
        if (bytes[at] == kMarker && bytes[at + 1] == kEnd) return JpegEnd::Whole;
    return JpegEnd::CutShort;
}

bool isDcfFolderName(std::string_view name) {
    if (name.size() != 8 || name[0] < '1' || name[0] > '9')
        return false;
    for (std::size_t i = 1; i < 3; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    for (std::size_t i = 3; i < 8; ++i) {
        const char c = text::toUpperAscii(name[i]);
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

bool isDcfObjectName(std::string_view name) {
    if (name.size() != 12 || name[8] != '.')
        return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const char c = text::toUpperAscii(name[i]);
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    for (std::size_t i = 4; i < 8; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return name.substr(4, 4) != "0000";
}

bool holdsDcfObject(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && isDcfObjectName(it->path().filename().string()))
            return true;
    return false;
}

// The first DCF folder of a card: the lowest folder number, names ordered after it.
std::optional<fs::path> firstDcfFolder(const std::string& root) {
    const std::string dcim = FindNameIgnoringCase(root, "DCIM");
    if (dcim.empty())
        return std::nullopt;
    std::map<std::string, fs::path> folders;  // the names begin with their number: text order is number order
    std::error_code error;
    for (fs::directory_iterator it(fs::path(root) / dcim, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (isDcfFolderName(name) && it->is_directory(error))
            folders.emplace(text::toUpperAscii(name), it->path());
    }
    if (folders.empty())
        return std::nullopt;
    return folders.begin()->second;
}

}  // namespace

bool ReadExifPosition(const std::string& path, int32_t& longitude, int32_t& latitude, ExifPositionUnit unit) {
    static constexpr int64_t kMapFactors[3] = {geostore::kUnitsPerDegree, geostore::kUnitsPerMinute,
                                               geostore::kUnitsPerSecond};
    static constexpr int64_t kHundredthFactors[3] = {360000, 6000, 100};
    const auto& factors = unit == ExifPositionUnit::MapUnits ? kMapFactors : kHundredthFactors;
    try {
        auto image = Exiv2::ImageFactory::open(path);
        if (!image.get())
            return false;
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        const auto lon = coordinateOf(exif, "Exif.GPSInfo.GPSLongitudeRef", "Exif.GPSInfo.GPSLongitude", factors);
        const auto lat = coordinateOf(exif, "Exif.GPSInfo.GPSLatitudeRef", "Exif.GPSInfo.GPSLatitude", factors);
        constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
        if (!lon || !lat || *lon > kLimit || *lon < -kLimit || *lat > kLimit || *lat < -kLimit)
            return false;
        longitude = static_cast<int32_t>(*lon);
        latitude = static_cast<int32_t>(*lat);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// A tag's bytes as the file holds them (the Exif block's byte order kept).
std::optional<std::string> tagBytes(const Exiv2::ExifData& exif, const char* key, Exiv2::ByteOrder order) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->size() <= 0) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(it->size()), '\0');
    bytes.resize(static_cast<std::size_t>(it->copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), order)));
    return bytes;
}

}  // namespace

std::string ReadPictureDescription(const std::string& path) {
    try {
        auto image = Exiv2::ImageFactory::open(path);
        if (!image.get()) return {};
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        const Exiv2::ByteOrder order = image->byteOrder() == Exiv2::bigEndian ? Exiv2::bigEndian : Exiv2::littleEndian;
        std::string found;
        if (const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.ImageDescription")); it != exif.end())
            found = ExifTextToUtf8(it->toString());
        if (IsBlankExifText(found))
            if (const auto bytes = tagBytes(exif, "Exif.Image.XPTitle", order)) found = ExifXpTextToUtf8(*bytes);
        if (IsBlankExifText(found))
            if (const auto bytes = tagBytes(exif, "Exif.Photo.UserComment", order))
                found = ExifUserCommentToUtf8(*bytes, order == Exiv2::bigEndian);
        if (IsBlankExifText(found)) return {};
        return std::string(text::firstCodePoints(found, kExifDescriptionLimit));
    } catch (const std::exception&) {
        return {};  // a file the library cannot read says nothing of itself
    }
}

std::optional<std::string> FindCameraFolder(const VolumeSource& volumes) {
    for (const MountedVolume& volume : volumes.volumes()) {
        if (!volume.removable || volume.rootPath.empty())
            continue;
        const auto folder = firstDcfFolder(volume.rootPath);
        if (folder && holdsDcfObject(*folder))
            return folder->string();
    }
    return std::nullopt;
}

void FitReduce(QImage& bitmap, int maxWidth, int maxHeight) {
    const int width = bitmap.width();
    const int height = bitmap.height();
    if (bitmap.isNull() || maxWidth <= 0 || maxHeight <= 0 || (width <= maxWidth && height <= maxHeight))
        return;
    auto neededFactor = [](int size, int max) { return (size + max - 1) / max; };
    auto exactDivisor = [](int size, int from) {
        int i = std::max(from, 1);
        while (size % i != 0) ++i;
        return i;
    };
    const int neededX = neededFactor(width, maxWidth);
    const int neededY = neededFactor(height, maxHeight);
    const int needed = std::max(neededX, neededY);
    int factor = std::max(exactDivisor(width, neededX), exactDivisor(height, neededY));
    if (factor > 2 * needed)
        factor = needed;
    bitmap = bitmap.scaled(std::max(width / factor, 1), std::max(height / factor, 1), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
}

void CutToFrame(QImage& bitmap, int width, int height) {
    if (bitmap.isNull() || width <= 0 || height <= 0)
        return;
    QImage frame(width, height, QImage::Format_RGB32);
    frame.fill(Qt::white);
    QPainter painter(&frame);
    painter.drawImage(QPoint((width - bitmap.width()) / 2, (height - bitmap.height()) / 2), bitmap);
    painter.end();
    bitmap = std::move(frame);
}

int ReadThumbnail(const std::string& path, QImage& holder) {
    QImage thumbnail;
    try {
        auto image = Exiv2::ImageFactory::open(path);
        if (image.get()) {
            image->readMetadata();
            Exiv2::ExifThumbC thumb(image->exifData());
            const Exiv2::DataBuf bytes = thumb.copy();
            if (bytes.size_ > 0)
                thumbnail = QImage::fromData(bytes.pData_, static_cast<int>(bytes.size_));
        }
    } catch (const std::exception&) {
        thumbnail = QImage();
    }
    if (thumbnail.isNull()) {
        holder = QImage();
        return 0;
    }
    FitReduce(thumbnail, kThumbnailWidth, kThumbnailHeight);
    holder = std::move(thumbnail);
    return 1;
}

std::vector<uint8_t> PackedDib24(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int width = rgb.width();
    const int height = rgb.height();
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    std::vector<uint8_t> dib(kDibInfoHeaderSize + stride * static_cast<std::size_t>(height), 0);
    uint8_t* p = dib.data();
    framework::writeU32LE(p, kDibInfoHeaderSize);
    framework::writeI32LE(p + 4, width);
    framework::writeI32LE(p + 8, height);
    framework::writeU16LE(p + 12, 1);
    framework::writeU16LE(p + 14, 24);
    // Compression, image size, resolutions and colour counts stay 0.
    for (int y = 0; y < height; ++y) {
        const uchar* source = rgb.constScanLine(height - 1 - y);
        uint8_t* row = p + kDibInfoHeaderSize + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < width; ++x) {
            row[x * 3] = source[x * 3 + 2];
            row[x * 3 + 1] = source[x * 3 + 1];
            row[x * 3 + 2] = source[x * 3];
        }
    }
    return dib;
}

bool IsReadablePicture(const std::string& path) { return !readPicture(path).isNull(); }

bool IsCutShortJpeg(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return jpegEndOf(bytes) == JpegEnd::CutShort;
}

int LoadPictureField(const std::string& path, com::Variant& field) {
    QImage picture = readPicture(path);
    if (picture.isNull())
        return kPictureUnreadable;
    FitReduce(picture, kFieldPictureWidth, kFieldPictureHeight);
    COlePictureField converter;
    converter.BitmapToField(PackedDib24(picture), field);
    return kPictureDone;
}

int ReducePictureFile(const std::string& path, int maxWidth, int maxHeight, bool cut, int* systemError) {
    if (systemError) *systemError = 0;
    QImage picture = readPicture(path);
    if (picture.isNull())
        return kPictureUnreadable;
    FitReduce(picture, maxWidth, maxHeight);
    if (cut)
        CutToFrame(picture, maxWidth, maxHeight);
    ExifWriter writer;
    if (writer.Open(path, kExifOpenExisting) != kExifOk)
        return kPictureUnreadable;
    const int written = writer.WriteImage(PackedDib24(picture));
    if (written != kExifOk && written != kExifWriteAccepted)
        return kPictureNotWritten;
    const int closed = writer.Close();
    if (systemError) *systemError = writer.SystemError();
    return closed == kExifOk ? kPictureDone : kPictureNotWritten;
}

int WriteSpotPicture(const std::string& destination, int32_t longitude, int32_t latitude, std::string_view name,
                     std::span<const uint8_t> dib, int maxWidth, int maxHeight, bool cut, int* systemError) {
    if (systemError) *systemError = 0;
    QImage picture = com::imageOfPackedDib(dib);
    if (picture.isNull())
        return kExifBadArgument;
    FitReduce(picture, maxWidth, maxHeight);
    if (cut)
        CutToFrame(picture, maxWidth, maxHeight);

    ExifWriter writer;
    int status = writer.Open(destination, 0);
    if (status != kExifOk)
        return status;
    const framework::DateTime now = framework::localDateTime();
    writer.SetDateTimeOriginal(now);
    writer.SetDateTimeDigitized(now);
    writer.SetMake(kSpotPictureMake);
    writer.SetModel(kSpotPictureModel);
    writer.SetSoftware(kSpotPictureSoftware);
    writer.SetResolution(kSpotPictureResolution, kSpotPictureResolution, kSpotPictureResolutionDenominator);
    status = writer.WriteImage(PackedDib24(picture));
    if (status != kExifOk && status != kExifWriteAccepted)
        return status;
    // The cameras show only ASCII and half-width katakana.
    if (!CNaviTextCode().HasDoubleByte(name))
        writer.SetImageDescription(name);
    status = writer.SetGps(geostore::InternalFormatLongitude(longitude), geostore::InternalFormatLatitude(latitude));
    if (status != kExifOk)
        return status;
    status = writer.Close();
    if (systemError) *systemError = writer.SystemError();
    return status;
}

}  // namespace devsync
