// The Exif library of the original tool is replaced by libexiv2 for tags and QImage for the picture:
// - a new file exists only after Close, which encodes the picture given by WriteImage as JPEG and
//   writes it with its tags in one replacement of the file;
// - an opened file keeps its picture unless WriteImage gives a new one;
// - status codes other than 0 are this file's own (kExif...), 1900 for a picture that is missing;
// - every picture given gets the camera file system's thumbnail, made here from it.
#include "devsync/camera/exif_writer.h"

#include "devsync/camera/exif_text.h"

#include "platform/com/gui/packed_dib.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/text/cp932.h"
#include "platform/text/utf.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <exiv2/exiv2.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace devsync {

namespace {

constexpr int kJpegQuality = 90;

void muteLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

struct ExifWriter::State {
    std::string path;
    uint32_t flags = 0;
    Exiv2::ExifData exif;
    std::optional<QByteArray> jpeg;  // a new picture, encoded
    bool changed = false;
    std::set<std::string> keysSet;  // the tags this writer gave, checked in the written file

    void set(const std::string& key) {
        keysSet.insert(key);
        changed = true;
    }
};

namespace {

// Whether the written file carries every tag the writer gave, as it gave it. The library writes
// some damaged JPEG structures (an image scan right after the start marker, markers out of order)
// without complaint but also without a readable Exif block.
bool tagsReadBack(const Exiv2::DataBuf& written, const Exiv2::ExifData& given, const std::set<std::string>& keys) {
    Exiv2::Image::AutoPtr image;
    try {
        image = Exiv2::ImageFactory::open(written.pData_, written.size_);
        if (!image.get())
            return false;
        image->readMetadata();
    } catch (const std::exception&) {
        return false;  // what was written does not even read
    }
    const Exiv2::ExifData& read = image->exifData();
    for (const std::string& key : keys) {
        const Exiv2::ExifKey exifKey(key);
        const auto want = given.findKey(exifKey);
        const auto got = read.findKey(exifKey);
        if (want == given.end())
            continue;
        if (got == read.end() || got->toString() != want->toString())
            return false;
    }
    return true;
}

}  // namespace

ExifWriter::ExifWriter() = default;
ExifWriter::~ExifWriter() = default;

int ExifWriter::Open(const std::string& path, uint32_t flags) {
    muteLibraryLog();
    state_.reset();
    systemError_ = 0;
    auto state = std::make_unique<State>();
    state->path = path;
    state->flags = flags;
    if (flags & kExifOpenExisting) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error))
            return kExifFileMissing;
        try {
            auto image = Exiv2::ImageFactory::open(path);
            if (!image.get())
                return kExifUnreadable;
            image->readMetadata();
            state->exif = image->exifData();
        } catch (const std::exception&) {
            return kExifUnreadable;
        }
    }
    state_ = std::move(state);
    return kExifOk;
}

int ExifWriter::Close() {
    if (!state_)
        return kExifNotOpen;
    systemError_ = 0;
    std::unique_ptr<State> state = std::move(state_);
    if (!state->changed)
        return (state->flags & kExifOpenExisting) ? kExifOk : kExifNoImage;
    std::vector<uint8_t> picture;
    if (state->jpeg) {
        picture.assign(state->jpeg->begin(), state->jpeg->end());
    } else if (!(state->flags & kExifOpenExisting)) {
        return kExifNoImage;
    } else if (auto bytes = readWholeFile(state->path)) {
        picture = std::move(*bytes);
    } else {
        return kExifUnreadable;
    }
    try {
        auto image = Exiv2::ImageFactory::open(picture.data(), static_cast<long>(picture.size()));
        if (!image.get())
            return kExifUnreadable;
        image->readMetadata();
        image->setExifData(state->exif);
        // write-check program: Exiv2 writes the tags into bytes in memory; the file goes through FileStream
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        io.open();
        const Exiv2::DataBuf written = io.read(static_cast<long>(io.size()));
        io.close();
        // A file whose tags would not read back is not written: the picture stays as it was.
        if (!tagsReadBack(written, state->exif, state->keysSet))
            return kExifWriteFailed;
        framework::FileStream out(state->path, framework::FileStream::Mode::Replace);
        out.write(written.pData_, static_cast<std::size_t>(written.size_));
        out.commit();
    } catch (const Exiv2::AnyError&) {
        return kExifUnreadable;
    } catch (const framework::FileException& e) {
        systemError_ = e.osError();
        return kExifWriteFailed;
    } catch (const std::exception&) {
        return kExifWriteFailed;
    }
    return kExifOk;
}

namespace {

// Exif texts carry Shift-JIS bytes; characters without a Shift-JIS form become "?".
Exiv2::AsciiValue asciiOf(std::string_view utf8) {
    return Exiv2::AsciiValue(text::utf8ToCp932(utf8, u'?'));
}

}  // namespace

std::string ExifDateTimeText(const framework::DateTime& t) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d:%02d:%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buffer;
}

int ExifWriter::SetDateTimeOriginal(const framework::DateTime& time) {
    if (!state_)
        return kExifNotOpen;
    state_->exif["Exif.Photo.DateTimeOriginal"] = ExifDateTimeText(time);
    state_->set("Exif.Photo.DateTimeOriginal");
    return kExifOk;
}

int ExifWriter::SetDateTimeDigitized(const framework::DateTime& time) {
    if (!state_)
        return kExifNotOpen;
    state_->exif["Exif.Photo.DateTimeDigitized"] = ExifDateTimeText(time);
    state_->set("Exif.Photo.DateTimeDigitized");
    return kExifOk;
}

int ExifWriter::SetImageDescription(std::string_view utf8) {
    return setText("Exif.Image.ImageDescription", utf8);
}
int ExifWriter::SetMake(std::string_view utf8) {
    return setText("Exif.Image.Make", utf8);
}
int ExifWriter::SetModel(std::string_view utf8) {
    return setText("Exif.Image.Model", utf8);
}
int ExifWriter::SetSoftware(std::string_view utf8) {
    return setText("Exif.Image.Software", utf8);
}

int ExifWriter::setText(const char* key, std::string_view utf8) {
    if (!state_)
        return kExifNotOpen;
    const Exiv2::AsciiValue value = asciiOf(utf8);
    state_->exif[key].setValue(&value);
    state_->set(key);
    return kExifOk;
}

int ExifWriter::SetResolution(uint32_t xNumerator, uint32_t yNumerator, uint32_t denominator) {
    if (!state_)
        return kExifNotOpen;
    if (denominator == 0)
        return kExifBadArgument;
    state_->exif["Exif.Image.XResolution"] = Exiv2::URational(xNumerator, denominator);
    state_->exif["Exif.Image.YResolution"] = Exiv2::URational(yNumerator, denominator);
    state_->set("Exif.Image.XResolution");
    state_->set("Exif.Image.YResolution");
    return kExifOk;
}

int64_t CameraCoordinate::hundredths() const {
    const int64_t value = int64_t{degrees} * 360000 + int64_t{minutes} * 6000 + hundredthsOfSeconds;
    return letter == 'W' || letter == 'S' ? -value : value;
}

bool ParseCameraCoordinate(std::string_view text, CameraCoordinate& out, std::size_t* used) {
    if (text.empty() || (text[0] != 'E' && text[0] != 'N' && text[0] != 'W' && text[0] != 'S'))
        return false;
    std::size_t pos = 1;
    uint32_t numbers[4] = {};
    std::size_t digitsOf[4] = {};
    int count = 0;
    while (count < 4) {
        std::size_t digits = 0;
        uint64_t value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (digits < 9)
                value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
            ++digits;
            ++pos;
        }
        if (digits == 0)
            break;
        numbers[count] = static_cast<uint32_t>(value);
        digitsOf[count] = digits;
        ++count;
        if (count == 4 || pos >= text.size() || text[pos] != '.' || pos + 1 >= text.size() || text[pos + 1] < '0' ||
            text[pos + 1] > '9')
            break;
        ++pos;  // the point
    }
    if (count < 3 || numbers[1] >= 60 || numbers[2] >= 60)
        return false;
    uint32_t fraction = 0;
    if (count == 4) {
        // Hundredths: one digit counts as tenths; digits past the second are dropped.
        const std::size_t d = digitsOf[3];
        fraction = numbers[3];
        if (d == 1)
            fraction *= 10;
        for (std::size_t i = 2; i < d; ++i) fraction /= 10;
    }
    out.letter = text[0];
    out.degrees = numbers[0];
    out.minutes = numbers[1];
    out.hundredthsOfSeconds = numbers[2] * 100 + fraction;
    if (used)
        *used = pos;
    return true;
}

namespace {

void setGpsTriple(Exiv2::ExifData& exif, const char* refKey, const char* key, const CameraCoordinate& c) {
    exif[refKey] = std::string(1, c.letter);
    Exiv2::URationalValue value;
    value.value_.push_back({static_cast<uint32_t>(c.degrees), 1});
    value.value_.push_back({static_cast<uint32_t>(c.minutes), 1});
    value.value_.push_back({static_cast<uint32_t>(c.hundredthsOfSeconds), 100});
    exif[key].setValue(&value);
}

}  // namespace

int ExifWriter::SetGps(std::string_view longitude, std::string_view latitude) {
    if (!state_)
        return kExifNotOpen;
    CameraCoordinate lon, lat;
    if (!ParseCameraCoordinate(longitude, lon) || !ParseCameraCoordinate(latitude, lat) ||
        (lon.letter != 'E' && lon.letter != 'W') || (lat.letter != 'N' && lat.letter != 'S'))
        return kExifBadArgument;
    Exiv2::Value::AutoPtr version = Exiv2::Value::create(Exiv2::unsignedByte);
    version->read("2 0 0 0");
    state_->exif["Exif.GPSInfo.GPSVersionID"].setValue(version.get());
    setGpsTriple(state_->exif, "Exif.GPSInfo.GPSLatitudeRef", "Exif.GPSInfo.GPSLatitude", lat);
    setGpsTriple(state_->exif, "Exif.GPSInfo.GPSLongitudeRef", "Exif.GPSInfo.GPSLongitude", lon);
    for (const char* key : {"Exif.GPSInfo.GPSVersionID", "Exif.GPSInfo.GPSLatitudeRef", "Exif.GPSInfo.GPSLatitude",
                            "Exif.GPSInfo.GPSLongitudeRef", "Exif.GPSInfo.GPSLongitude"})
        state_->set(key);
    return kExifOk;
}

int ExifWriter::GetImageDescription(std::string& utf8) const {
    if (!state_)
        return kExifNotOpen;
    utf8.clear();
    const auto it = state_->exif.findKey(Exiv2::ExifKey("Exif.Image.ImageDescription"));
    if (it == state_->exif.end())
        return kExifOk;
    utf8 = std::string(text::firstCodePoints(ExifTextToUtf8(it->toString()), kExifDescriptionLimit));
    return kExifOk;
}

namespace {

QByteArray encodedJpeg(const QImage& image) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_RGB888).save(&buffer, "JPG", kJpegQuality)) return {};
    return jpeg;
}

}  // namespace

QByteArray DcfThumbnailJpeg(const QImage& picture) {
    QImage thumbnail(kDcfThumbnailWidth, kDcfThumbnailHeight, QImage::Format_RGB888);
    thumbnail.fill(Qt::black);
    if (!picture.isNull()) {
        const QSize fitted = picture.size().scaled(thumbnail.size(), Qt::KeepAspectRatio);
        QPainter painter(&thumbnail);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(
            QRect(QPoint((thumbnail.width() - fitted.width()) / 2, (thumbnail.height() - fitted.height()) / 2), fitted),
            picture);
    }
    return encodedJpeg(thumbnail);
}

int ExifWriter::WriteImage(std::span<const uint8_t> dib) {
    if (!state_)
        return kExifNotOpen;
    const QImage image = com::imageOfPackedDib(dib);
    if (image.isNull())
        return kExifBadArgument;
    QByteArray jpeg = encodedJpeg(image);
    const QByteArray thumbnail = DcfThumbnailJpeg(image);
    if (jpeg.isEmpty() || thumbnail.isEmpty()) return kExifWriteFailed;
    state_->jpeg = std::move(jpeg);
    // 72 dots an inch, as the thumbnails of cameras say.
    Exiv2::ExifThumb(state_->exif)
        .setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbnail.constData()),
                          static_cast<long>(thumbnail.size()), Exiv2::URational(72, 1), Exiv2::URational(72, 1), 2);
    state_->set("Exif.Thumbnail.Compression");
    state_->set("Exif.Thumbnail.JPEGInterchangeFormatLength");
    state_->exif["Exif.Photo.PixelXDimension"] = static_cast<uint32_t>(image.width());
    state_->exif["Exif.Photo.PixelYDimension"] = static_cast<uint32_t>(image.height());
    state_->set("Exif.Photo.PixelXDimension");
    state_->set("Exif.Photo.PixelYDimension");
    return kExifOk;
}

}  // namespace devsync
