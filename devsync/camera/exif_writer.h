#pragma once
// The writer and reader of camera pictures (JPEG with Exif tags) that DevSync's camera functions use
// for map sets, spot pictures and camera files. Tags go through libexiv2, the picture is encoded by
// QImage; nothing reaches the file until Close. Texts are UTF-8 here; they are written in Shift-JIS,
// the cameras' own form, and read in either (exif_text.h).
#include "platform/framework/clock.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

class QByteArray;
class QImage;

namespace devsync {

// Status of every ExifWriter call.
inline constexpr int kExifOk = 0;
inline constexpr int kExifWriteAccepted = 1;   // counted as success wherever a write is checked
inline constexpr int kExifFileMissing = 1900;  // the picture to open is not there
inline constexpr int kExifNotOpen = 1901;
inline constexpr int kExifUnreadable = 1902;   // not a picture libexiv2 reads
inline constexpr int kExifBadArgument = 1903;  // a coordinate text or bitmap that cannot be used
inline constexpr int kExifWriteFailed = 1904;
inline constexpr int kExifNoImage = 1905;      // a new file closed before a picture was given

// Open flag: an existing picture is opened; without it a new one is made.
inline constexpr uint32_t kExifOpenExisting = 0x10;

class ExifWriter {
public:
    ExifWriter();
    // Changes not written by Close are dropped.
    ~ExifWriter();
    ExifWriter(const ExifWriter&) = delete;
    ExifWriter& operator=(const ExifWriter&) = delete;

    int Open(const std::string& path, uint32_t flags);
    // Writes the picture and its tags (the file is replaced as a whole) and forgets them. An
    // existing picture nothing was changed in is left as it is. The tags given are read back from
    // what would be written first: when any is missing or differs (a JPEG whose structure the
    // library rewrites without a readable Exif block), the answer is kExifWriteFailed and the file
    // is left as it was.
    int Close();

    int SetDateTimeOriginal(const framework::DateTime& time);
    int SetDateTimeDigitized(const framework::DateTime& time);
    int SetImageDescription(std::string_view utf8);
    int SetMake(std::string_view utf8);
    int SetModel(std::string_view utf8);
    int SetSoftware(std::string_view utf8);
    // Both resolutions as numerator over the common denominator.
    int SetResolution(uint32_t xNumerator, uint32_t yNumerator, uint32_t denominator);
    // GPS version 2.0.0.0, the references from the texts' letters and the positions as degrees,
    // minutes and hundredths of seconds: "N35.40.12.5" gives N, 35/1, 40/1, 1250/100.
    int SetGps(std::string_view longitude, std::string_view latitude);
    // Up to 255 characters; empty when the picture has none. Well-formed UTF-8 is read as UTF-8,
    // anything else as Shift-JIS.
    int GetImageDescription(std::string& utf8) const;
    // The picture itself, from a packed bitmap (24 bits a pixel as the cameras take them; any depth
    // a packed bitmap may have is accepted), with its thumbnail (DcfThumbnailJpeg) in place of any
    // the file had: cameras and DevSync's lists show a picture by it.
    int WriteImage(std::span<const uint8_t> dib);
    // The system's error number when the last Close could not write the file (a full or read-only
    // card), else 0.
    int SystemError() const { return systemError_; }

private:
    int setText(const char* key, std::string_view utf8);

    struct State;
    std::unique_ptr<State> state_;
    int systemError_ = 0;
};

// The thumbnail the camera file system puts in every picture's Exif: 160 x 120, the whole picture
// fitted in on black, as JPEG.
inline constexpr int kDcfThumbnailWidth = 160;
inline constexpr int kDcfThumbnailHeight = 120;
QByteArray DcfThumbnailJpeg(const QImage& picture);

// The calendar fields of a camera date ("2024:05:01 13:02:03").
std::string ExifDateTimeText(const framework::DateTime& time);

// A camera coordinate text: a letter (E or N positive, W or S negative), then degrees, minutes,
// seconds and an optional fraction of a second separated by points ("E139.45.12.50"); a fraction
// of one digit counts as tenths.
struct CameraCoordinate {
    char letter = 0;
    uint32_t degrees = 0;
    uint32_t minutes = 0;
    uint32_t hundredthsOfSeconds = 0;
    // Signed 1/100 arc-second.
    int64_t hundredths() const;
};
// Reads one coordinate from the start of the text; `used`, when given, receives its length.
bool ParseCameraCoordinate(std::string_view text, CameraCoordinate& out, std::size_t* used = nullptr);

}  // namespace devsync
